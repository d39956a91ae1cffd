/* What the start-up learns before the wizard opens, in its order: the
 * script's [SETUP] keys, the installation, the start message, the
 * installed SETUP.INI and the caption.  The program finds the
 * installation through the registry; the publisher's preview (qpk try)
 * gives it instead, and so goes through the very same steps. */
#ifndef APP_UPDATE_SETTINGS_H
#define APP_UPDATE_SETTINGS_H

/* Fills InstallSettings' InstPath, DataPath and InstMode; 1 when the game
 * counts as installed. */
typedef int (*FindInstallationFunction)(void);

/* With the script at InstallSettings.ScriptPath: reads the four required
 * [SETUP] keys (the reader reports the first one missing, under
 * ReportMissingKeys, and nothing after it is read), switches the report
 * off, reads the optional keys, finds the installation (or shows that the
 * game is not installed), shows the start message if there is one, makes
 * sure of the installed SETUP.INI and loads it, and builds
 * UpdaterCaption.  Returns 1 when the update may go on; 0 when it must
 * stop, with every box already shown and UpdateSettingsStop saying where. */
int LoadUpdateSettings(FindInstallationFunction find_installation);

/* Where the last LoadUpdateSettings stopped, in a few words, for the
 * tools; "" when it got through. */
extern const char *UpdateSettingsStop;

/* The installed settings' file name, at the top of the installation. */
extern const char SetupIniName[];

#endif
