/* The texts the program shows in its boxes and on its wizard's
 * information line, in one place: the publisher's preview (qpk try) tells
 * what the player sees from these very constants.  The messages of
 * extraction and of the settings readers stay with the code that finds
 * their failures (archive/extract_decision.cpp, settings/).  Formats take
 * outside data as arguments only. */
#ifndef APP_UPDATER_TEXTS_H
#define APP_UPDATER_TEXTS_H

/* Start-up. */
extern const char MsgArchiveMissing[];
extern const char MsgArchiveUnreadable[];
extern const char MsgScriptMissing[];
extern const char MsgNotInstalled[]; /* %s: the script's GameTitle */
extern const char MsgNoSetupIni[];
extern const char MsgAborted[];
extern const char CaptionFormat[];     /* %s GameTitle, %s UpdaterVersion */
extern const char GameRunningPrompt[]; /* %s: the title searched for */

/* The wizard's pages. */
extern const char OpeningText[]; /* %s: GameTitle */
extern const char ConfirmationText[];

/* The update run. */
extern const char MsgSpaceShort[]; /* %s the drive, %i the bytes short */
extern const char MsgRunning[];
extern const char MsgNoEntries[];
extern const char MsgWriteFailed[];
extern const char MsgInsertDisk[]; /* %s GameTitle, %i the disk */
extern const char MsgCopying[];    /* %s: the copy entry's path */
extern const char MsgCopyFailed[]; /* %s: the copy entry's path (or value) */
extern const char MsgCompleted[];

#endif
