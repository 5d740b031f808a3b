#ifndef GAME_LAUNCHER_LAUNCHERUPDATE_H
#define GAME_LAUNCHER_LAUNCHERUPDATE_H

// The process-free half of the launcher's updater: reading the
// synchronisation tool's output, checking the web-service texts that reach
// command lines, and building the tool's argument vectors. Nothing here
// starts a process or touches LauncherState.

#include <string>
#include <vector>

#include "platform/types.h"

// ---- tool output -----------------------------------------------------------

// The count of the dry run's summary: "Number of files transferred: 3" or
// "Number of regular files transferred: 1,234"; -1 without such a line or
// without digits after it. Too large a number stays at 0x7fffffff.
S32 parseRsyncFileCount(const char* text);

// Files finished in a piece of progress output: the number of "(" in it when
// "(xfer#" or "(xfr#" first occurs after its first character, else 0.
S32 countRsyncTransfers(const char* text);

// (int)(transferred / toTransfer * 100) in 0..100; 0 while nothing is
// counted (toTransfer <= 0).
S32 rsyncPercent(S32 transferred, S32 toTransfer);
// transferred / toTransfer in [0, 1] for the progress bar; 0 while nothing
// is counted.
F32 rsyncProgressFraction(S32 transferred, S32 toTransfer);

enum RsyncOutputEvent
{
   RsyncOutputNothing = 0,
   // "rsync: failed to connect to" or "rsync: [Receiver] failed to connect to"
   RsyncOutputConnectFailed,
   // "Permission denied" from the tool or "Access is denied" from the write
   // check
   RsyncOutputWriteDenied,
   // "bytes/sec": the summary line, printed also before a failing exit
   RsyncOutputSummary,
};

// What a piece of output says, in the order the step functions test it.
RsyncOutputEvent classifyRsyncOutput(const char* text);

// A run is complete only when its summary was seen and it exited with 0;
// rsync prints the summary before exiting with 23 too.
bool isRsyncRunComplete(bool sawSummary, U32 exitCode);

// Dialog pages of the outcomes: cannot connect, incomplete, write denied.
enum
{
   LauncherPageCannotConnect = 4,
   LauncherPageUpdateFailed = 5,
   LauncherPageWriteDenied = 7,
   LauncherPageLoginRefused = 9,
};

// ---- web-service texts that reach command lines -------------------------

// host::module[/path] or rsync://host[:port]/module[/path] of letters,
// digits and . _ / - (":" only there), no "..", no part starting with "-",
// at most 255 characters.
bool isValidRsyncRepository(const char* repository);
// A content-pack id: one or more letters, digits, "_" or "-".
bool isValidContentPackId(const char* id);
// A user name or password for the game's command line, which is split at
// white space: no white space or control characters.
bool isValidLoginText(const char* text);
// Letters, digits, "." and "-" in dot-separated labels that neither start
// nor end with "-"; at most 253 characters.
bool isValidHostName(const char* text);
// One or more letters, digits or "_" (a protocol such as "http").
bool isValidWord(const char* text);
// Decimal 1..65535, digits only: the port handed to the update batch file.
bool isValidPortText(const char* text);

// The web-service port of the command lines: empty gives 80, text that is
// not a number 0, otherwise its leading decimal value.
S32 parseLauncherPort(const char* text);

// Text of "data/excludes/cppacks.dcp" for "$LoggedIn_contentPacks": for each
// comma-separated entry the id before its first ":" as "pack_<id>.dat", then
// "rewards.dat", every line ended by CR LF. Invalid ids, and ids too long
// for a 63-character line, are skipped with a warning.
std::string buildContentPackList(const char* packs);

// ---- argument vectors of the synchronisation runs ------------------------

enum RsyncRun
{
   RsyncLauncherDryRun,
   RsyncLauncherRun,
   RsyncLauncherLibrariesRun,
   RsyncLauncherExecutableRun,
   RsyncGameDryRun,
   RsyncGameRun,
};

struct RsyncRunSettings
{
   // Full path of the tool; argument 0.
   std::string program = "rsync";
   // ".exe" on Windows, "" elsewhere; added to the program names the runs
   // fetch (the launcher and the tool).
   std::string exeSuffix;
   S32 port = 80;
   S32 bwlimit = 150;
   S32 timeout = 160;
   std::string repository;
   bool dedicated = false;
   bool developer = false;
};

// The exclude list of the game runs.
const char* getGameExcludeList(bool dedicated, bool developer);

// The argument vector of one run, argument 0 first; empty (with an error)
// when the repository is not valid.
std::vector<std::string> buildRsyncArguments(RsyncRun run, const RsyncRunSettings& settings);

// The vector joined with single blanks (for the log and for tests).
std::string joinArguments(const std::vector<std::string>& arguments);

#endif
