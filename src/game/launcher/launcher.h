#ifndef GAME_LAUNCHER_LAUNCHER_H
#define GAME_LAUNCHER_LAUNCHER_H

// The launcher program's single record and its front end: command line and
// one-shot settings file, the 640 x 480 screen built in code, the dialog
// pages and the console functions its login and network-check scripts call.
//
// Two threads use the record. The launcher thread only steps the update
// state machine (processLauncherState) under the record's lock; every effect
// on controls, script variables or quit is posted with postLauncherEffect
// and runs on the main thread when runLauncherEffects drains the queue
// (once per main-loop pass). Console lines it prints directly.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "console/simObject.h"
#include "game/launcher/launcherUpdate.h"
#include "platform/childProcess.h"
#include "platform/types.h"

class GuiBitmapButtonCtrl;
class GuiBitmapCtrl;
class GuiControl;
class GuiControlProfile;
class GuiCursor;
class GuiMLTextCtrl;
class GuiProgressCtrl;
class GuiTextCtrl;
class GuiTextEditCtrl;

// Update states.
enum LauncherStateNumber
{
   CHECKING_NETWORK = 0,
   NETWORK_FAILED = 1,
   UPDATE_FAILED = 2,
   WRITE_DENIED = 3,
   LAUNCHER_CHECK = 4,
   LAUNCHER_UPDATE = 5,
   LAUNCHER_UPDATE_RSYNC = 6,
   LAUNCHER_UPDATE_BINARY = 7,
   GAME_CHECK = 8,
   GAME_UPDATE = 9,
   LAUNCHER_DONE = 10,
   DONE = 11,
   WRITE_CHECK = 12,
   SELF_UPDATE = 13,
   GAME_STARTED = 14,
};

// The child process of the update runs. The launcher's own starts real
// programs; tests hand in recorded outputs.
class LauncherChild
{
public:
   virtual ~LauncherChild() {}
   // argv[0] is the program's full path; with script it is a batch file the
   // command interpreter runs with the rest as its arguments. False, with a
   // console line, when nothing started.
   virtual bool start(const std::vector<std::string>& argv, const char* directory, bool script) = 0;
   // As ChildProcess::read: never waits.
   virtual ChildProcess::ReadResult read(void* buffer, U32 size, U32& bytesRead) = 0;
   // ChildProcess::StillActive while it runs; -1 when nothing started.
   virtual S32 getExitCode() = 0;
   // Ends a running child; false when none runs.
   virtual bool terminate() = 0;
};

// How the launcher starts programs; tests replace the entries.
struct LauncherSystem
{
   // A fresh child for each run.
   LauncherChild* (*createChild)();
   // Starts the game or the update batch file, which outlive the launcher.
   bool (*startDetached)(const std::vector<std::string>& argv, const char* directory, bool script);
};
extern LauncherSystem gLauncherSystem;

struct LauncherState
{
   enum
   {
      MaxArguments = 32,
      ArgumentSize = 256, // 255 characters and the terminator
      PassThroughSize = 1024,
      RepositorySize = 256,
      OutputSize = 1088,
   };

   LauncherState();
   ~LauncherState();

   // The profiles and controls are registered under their names, so a
   // script may delete any of them: each reads null once its object is
   // gone, and every reader checks.

   // Profiles, created in code.
   SimObjectPtr<GuiControlProfile> defaultGuiProfile;
   SimObjectPtr<GuiControlProfile> guiProgressTextProfile;
   SimObjectPtr<GuiControlProfile> errorGuiProfile;
   SimObjectPtr<GuiControlProfile> progressBarProfile;
   SimObjectPtr<GuiControlProfile> leftJustifyGuiProfile;
   SimObjectPtr<GuiControlProfile> textEditProfileClearBG;
   SimObjectPtr<GuiControlProfile> textEditProfileClearNT;

   // Screen controls, in drawing order.
   SimObjectPtr<GuiControl> mainScreenGui;
   SimObjectPtr<GuiBitmapCtrl> backgroundGui;
   SimObjectPtr<GuiTextCtrl> versionText;
   SimObjectPtr<GuiBitmapCtrl> loginPopupBG;
   SimObjectPtr<GuiBitmapButtonCtrl> loginSubmitButton;
   SimObjectPtr<GuiBitmapButtonCtrl> loginQuitButton;
   SimObjectPtr<GuiBitmapButtonCtrl> loginForgotPasswordButton;
   SimObjectPtr<GuiBitmapButtonCtrl> loginSignupButton;
   SimObjectPtr<GuiTextEditCtrl> loginUsernameTextEdit;
   SimObjectPtr<GuiTextEditCtrl> loginPasswordTextEdit;
   SimObjectPtr<GuiBitmapCtrl> dialogPopupBG;
   SimObjectPtr<GuiBitmapCtrl> dialogIcon;
   SimObjectPtr<GuiBitmapCtrl> dialogWarnIcon;
   SimObjectPtr<GuiBitmapCtrl> dialogStopIcon;
   SimObjectPtr<GuiMLTextCtrl> dialogTitle;
   SimObjectPtr<GuiMLTextCtrl> dialogText;
   SimObjectPtr<GuiTextCtrl> dialogInfoText;
   SimObjectPtr<GuiBitmapButtonCtrl> quitButton;
   SimObjectPtr<GuiBitmapButtonCtrl> cancelButton;
   SimObjectPtr<GuiBitmapButtonCtrl> acceptButton;
   SimObjectPtr<GuiBitmapButtonCtrl> okButton;
   SimObjectPtr<GuiBitmapButtonCtrl> tryAgainButton;
   SimObjectPtr<GuiBitmapButtonCtrl> launchGameButton;
   SimObjectPtr<GuiBitmapCtrl> progressBarBG;
   SimObjectPtr<GuiProgressCtrl> progressBar;
   SimObjectPtr<GuiTextCtrl> progressText;
   SimObjectPtr<GuiBitmapCtrl> forgotUsernameBG;
   SimObjectPtr<GuiTextEditCtrl> forgotUsernameTextEdit;
   SimObjectPtr<GuiCursor> cursor;

   // Last exit code read from the child (259 while it runs).
   U32 exitCode = 0;
   // From the last dry run; -1 while not yet counted.
   S32 filesToTransfer = -1;
   S32 filesTransferred = 0;
   // Written by the main thread's console functions and read by the
   // launcher thread's step.
   std::atomic<S32> state{CHECKING_NETWORK};
   char repository[RepositorySize] = {};
   char output[OutputSize] = {};
   bool dedicated = false;
   // Tokens that are not launcher options, each followed by one blank.
   char passThrough[PassThroughSize] = {};
   // Settings-file tokens, then command-line tokens.
   char arguments[MaxArguments][ArgumentSize] = {};
   S8 argumentCount = 0;
   // Tokens offered to the table, the skipped ones too: a warning numbers
   // a token by its place among them.
   S32 argumentsOffered = 0;
   bool gameRun = false;
   bool childStarted = false;

   // Progress bar value of the network-check animation (launcher thread).
   F32 progressValue = 0.0f;

   // Held by the launcher thread for a step and by the main thread while it
   // starts or stops runs: the child and the fields above it.
   std::recursive_mutex lock;
   LauncherChild* child = nullptr;
   // Full path of the installation (the launcher's working directory); the
   // runs' relative paths start there.
   std::string installFolder;
   // Taken from the script variables on the main thread when the launcher
   // dry run starts; the launcher thread's later runs use them.
   RsyncRunSettings runSettings;
   std::string contentPackList;
   // Output of the running dry run (its summary may span reads).
   std::string dryRunOutput;
   // The running real run printed its summary line.
   bool sawSummary = false;
   // Set at quit: the machine takes no further step.
   bool stopping = false;
};

// The record, built before the program entry, and the pointer every
// launcher routine reaches it through (null until the front end starts).
extern LauncherState gLauncherRecord;
extern LauncherState* gLauncherState;

// ---- command line and settings file --------------------------------------

// Appends a token to the argument table; a token beyond the 32nd or one
// longer than 255 characters gives a warning with the token's place among
// all tokens offered and is skipped (false).
bool addLauncherArgument(LauncherState& state, const char* token);
// Reads the one-shot settings file at path (lines split at blanks) into the
// table, then leaves a single blank line in it. A missing file is no error.
void readLauncherSettingsFile(LauncherState& state, const char* path);
// "%s/%s/launchersettings.dat" under the user data and save-game folders.
void getLauncherSettingsPath(char* buffer, U32 size);
// Walks the argument table: launcher options set their variables and flags,
// everything else goes to the pass-through text.
void applyLauncherArguments(LauncherState& state);

// Exports $RankServer::port (replacing launcherPrefs.cs), then
// $RankServer::protocol and $pref::allowGameToLaunch appended; with
// alwaysAppend false each append needs the file to exist.
void writeLauncherPreferences(bool alwaysAppend);

// ---- front end --------------------------------------------------------------

// Front-end start-up: single instance, defaults, data/checkNetwork.cs, the
// preferences, patcher.log, the arguments, the window and the screen, then
// CheckNetwork_tryAgain. False when the window cannot be made.
bool startLauncherFrontEnd(LauncherState& state, S32 argc, const char** argv);
// Builds the profiles and controls and makes mainScreenGui the content of
// the canvas (when there is one).
void buildLauncherScreen(LauncherState& state);
// Stops an update under way and deletes the screen.
void stopLauncherFrontEnd(LauncherState& state);

// ---- dialog pages (main thread only) --------------------------------------

enum
{
   LauncherPageCount = 16
};

// Shows one page over the background; flag picks the longer texts of pages
// 4 and 7 and shows the Launch button on them. Outside 1..15 only hides.
void setDialogPage(S32 page, bool flag);
void setLoginControlsVisible(bool visible);
// Page of a script name ("DIALOG_NOUSERNAME", ...; case counts); 0 else.
S32 dialogPageFromName(const char* name);

// ---- effects handed to the main thread --------------------------------------

void postLauncherEffect(std::function<void()> effect);
// Runs and removes every queued effect; main thread only.
void runLauncherEffects();
// Drops queued effects without running them (program end).
void clearLauncherEffects();

// ---- update machinery ------------------------------------------------------

// One step of the update state machine; launcher thread only.
void processLauncherState(LauncherState* state);

// Main thread: takes the run settings from the script variables and starts
// the dry run over the launcher files; a refused repository gives an error
// and onRsyncConnectFailed.
void startLauncherDryRun(LauncherState* state);
// The later runs; the caller holds state->lock.
void startGameDryRun(LauncherState* state);
void startWriteCheck(LauncherState* state);
void startLauncherDllUpdate(LauncherState* state);
void startLauncherExeUpdate(LauncherState* state);
// Ends a running child and starts argv (argv[0] a full path) in the
// installation folder; false when it did not start.
bool startRsyncProcess(LauncherState* state, const std::vector<std::string>& argv, bool script = false);
// Ends the child when it still runs.
void terminateRsyncProcess(LauncherState* state);
// At quit, before the launcher thread is joined: no further step, and the
// child is ended at once rather than left to its time-out.
void stopLauncherUpdates(LauncherState* state);

// Outcomes: the state changes at once, the pages and script variables on
// the main thread's next pass.
void onRsyncConnectFailed(LauncherState* state);
void onUpdateFailed(LauncherState* state);
void onWriteDenied(LauncherState* state);
void onNetworkFailed(LauncherState* state);

// ---- self-update and game start (main thread) ------------------------------

// Hands the login and options to the next launcher through
// launchersettings.dat and starts data/LauncherUpdate.bat, then quits.
// Refused (error, page 5 or 9, the launcher stays) unless the login and the
// web-service parts are plain and temp/ holds only what the update fetched.
void startSelfUpdate(LauncherState* state);
// Starts Kestrova/KestrovaGames with the web-service address and the login,
// then quits. Refused like startSelfUpdate; a game that cannot start gives
// page 5 and the launcher stays.
void startGame(LauncherState* state);

// The game program's arguments after its own name; empty (with an error)
// when a part is refused.
std::vector<std::string> buildGameArguments(const char* server, const char* protocol, const char* port,
                                            const char* user, const char* password, const char* passThrough);

#endif
