#ifndef GAME_LAUNCHER_H
#define GAME_LAUNCHER_H

// The launcher program's single record and its front end: command line and
// one-shot settings file, the 640 x 480 screen built in code, the dialog
// pages and the console functions its login and network-check scripts call.
//
// Two threads use the record. The launcher thread only steps the update
// state machine (processLauncherState); every effect on controls, script
// variables, the console or quit is posted with postLauncherEffect and runs
// on the main thread when runLauncherEffects drains the queue (once per
// main-loop pass).

#include <atomic>
#include <functional>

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

// Update states; the step functions of the synchronisation runs fill in
// 4 to 12.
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

   // Profiles, created in code.
   GuiControlProfile* defaultGuiProfile = nullptr;
   GuiControlProfile* guiProgressTextProfile = nullptr;
   GuiControlProfile* errorGuiProfile = nullptr;
   GuiControlProfile* progressBarProfile = nullptr;
   GuiControlProfile* leftJustifyGuiProfile = nullptr;
   GuiControlProfile* textEditProfileClearBG = nullptr;
   GuiControlProfile* textEditProfileClearNT = nullptr;

   // Screen controls, in drawing order.
   GuiControl* mainScreenGui = nullptr;
   GuiBitmapCtrl* backgroundGui = nullptr;
   GuiTextCtrl* versionText = nullptr;
   GuiBitmapCtrl* loginPopupBG = nullptr;
   GuiBitmapButtonCtrl* loginSubmitButton = nullptr;
   GuiBitmapButtonCtrl* loginQuitButton = nullptr;
   GuiBitmapButtonCtrl* loginForgotPasswordButton = nullptr;
   GuiBitmapButtonCtrl* loginSignupButton = nullptr;
   GuiTextEditCtrl* loginUsernameTextEdit = nullptr;
   GuiTextEditCtrl* loginPasswordTextEdit = nullptr;
   GuiBitmapCtrl* dialogPopupBG = nullptr;
   GuiBitmapCtrl* dialogIcon = nullptr;
   GuiBitmapCtrl* dialogWarnIcon = nullptr;
   GuiBitmapCtrl* dialogStopIcon = nullptr;
   GuiMLTextCtrl* dialogTitle = nullptr;
   GuiMLTextCtrl* dialogText = nullptr;
   GuiTextCtrl* dialogInfoText = nullptr;
   GuiBitmapButtonCtrl* quitButton = nullptr;
   GuiBitmapButtonCtrl* cancelButton = nullptr;
   GuiBitmapButtonCtrl* acceptButton = nullptr;
   GuiBitmapButtonCtrl* okButton = nullptr;
   GuiBitmapButtonCtrl* tryAgainButton = nullptr;
   GuiBitmapButtonCtrl* launchGameButton = nullptr;
   GuiBitmapCtrl* progressBarBG = nullptr;
   GuiProgressCtrl* progressBar = nullptr;
   GuiTextCtrl* progressText = nullptr;
   GuiBitmapCtrl* forgotUsernameBG = nullptr;
   GuiTextEditCtrl* forgotUsernameTextEdit = nullptr;
   GuiCursor* cursor = nullptr;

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
   bool gameRun = false;
   bool childStarted = false;

   // Progress bar value of the network-check animation (launcher thread).
   F32 progressValue = 0.0f;
};

// The record, built before the program entry, and the pointer every
// launcher routine reaches it through (null until the front end starts).
extern LauncherState gLauncherRecord;
extern LauncherState* gLauncherState;

// ---- command line and settings file --------------------------------------

// Appends a token to the argument table; a 33rd token or one longer than
// 255 characters gives a warning and is skipped (false).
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

// ---- update machinery (filled in with the synchronisation tool) ----------

// One step of the update state machine; launcher thread only.
void processLauncherState(LauncherState* state);
// Starts the dry run over the launcher files.
void startLauncherDryRun(LauncherState* state);
// Starts the game program and quits.
void startGame(LauncherState* state);

#endif
