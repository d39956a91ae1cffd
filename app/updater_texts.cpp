/* The program's texts (updater_texts.h). */
#include "app/updater_texts.h"

// These start-up texts contain no conversion specifiers, so a format call prints them unchanged.
const char MsgArchiveMissing[] = "UPDATE.QPK not found";
const char MsgArchiveUnreadable[] = "RESOURCE READ ERROR";
const char MsgScriptMissing[] = "UPDATE.INI not found at UPDATE.QPK";
const char MsgNotInstalled[] = "「%s」がインストールされていません";
const char MsgNoSetupIni[] = "インストール先に \"SETUP.INI\" ファイルが見つかりません";
const char MsgAborted[] = "アップデートが中断されました";
// Argument order matters: GameTitle fills the first %s and UpdaterVersion the second.
const char CaptionFormat[] = "%s アップデータ %s";
const char GameRunningPrompt[] =
    "「%s」が実行中です。アップデートを続行する場合はゲームを終了してから [OK] を、"
    "アップデートを中止する場合は [キャンセル] を押して下さい";

// SetInfoText formats this with wvsprintfA into a 1024-byte buffer before placing it on the
// wizard's information line.
const char OpeningText[] = "「%s」のアップデートを開始します";
const char ConfirmationText[] = "アップデートを実行します";

// The \r starts the message's second line.
const char MsgSpaceShort[] =
    "ディスク容量が足りません。\r%s ドライブに %i バイトの空き容量が必要です";
const char MsgRunning[] = "アップデートを実行しています";
const char MsgNoEntries[] = "No 'UpdateFileXX' and 'CopyFileXX'";
const char MsgWriteFailed[] = "ファイルの書き込みに失敗しました";
// GameTitle comes before the disk number in the argument list.
const char MsgInsertDisk[] = "ＣＤ－ＲＯＭドライブに「%s」ディスク %i を入れて下さい";
const char MsgCopying[] = "%s をコピーしています";
const char MsgCopyFailed[] = "SETUP.INI : \"%s\" のコピーに失敗しました";
const char MsgCompleted[] = "アップデートは完了しました";
