// The launcher's dialog pages, its login panel and the console functions its
// login and network-check scripts call. Main thread only.

#include "game/launcher/launcher.h"

#include <cstring>
#include <string>

#include "console/console.h"
#include "core/stringTable.h"
#include "core/version.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiProgressCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "platform/platformString.h"

namespace
{
// Every title and body string is prefixed with one of these two markup strings; setMarkup joins
// prefix and text before handing them to the text control.
const char* const TitlePrefix = "<font:Arial:20><color:30ECF7>";
const char* const BodyPrefix = "<font:Arial:14><color:FFFFFF>";
// The body's place under a one-line title, and the height such a title
// is laid out with (its control's extent).
const S32 BodyTop = 229;
// Used by placeBodyBelowTitle: any part of the title's extent beyond this height is added to the
// body's offset.
const S32 TitleLineHeight = 24;
const char* const SiteLink = "<a:www.kestrovagames.com>KestrovaGames.com</a>";

// One row per page index; a null body gives an empty body unless pageBody's switch builds the text
// itself.
struct PageText
{
   const char* title;
   const char* body;
   // Pages 4 and 7 with the flag set.
   const char* flagBody;
};

// Pages 2, 8 and 11 are built in the switch because their text joins a link or a longer sentence;
// their table rows hold null bodies. The flag picks flagBody only where a row has one: page 4 with
// the flag set gets the text ending "Click Launch to play", while page 5 with the flag set still
// gets its plain body. The page must index the table; setDialogPage only calls this for 1 up to
// LauncherPageCount - 1.
std::string pageBody(S32 page, bool flag)
{
   switch (page)
   {
   case 2:
      return "Updates are being downloaded to your computer.  If you don't want to download these updates "
             "now, you can click \"Exit\" now and resume them later.";
   case 8:
      return std::string("The username you entered is for an inactive account.  Please visit ") + SiteLink +
             " to learn how to reactivate your account.";
   case 11:
      return std::string("The username you entered is not authorized to play Kestrova Games.  You can play "
                         "our web-based games or upgrade your account at ") +
             SiteLink + ".";
   default:
      break;
   }
   // The titles here repeat those in pageTitle, and only pageTitle's reach the screen, so a title
   // change belongs in both.
   static const PageText texts[LauncherPageCount] = {
       {nullptr, nullptr, nullptr},
       {"Downloading Launcher Updates",
        "The Kestrova Games Launcher is currently being updated.  Once finished, the Launcher will restart "
        "itself.  Press Exit to cancel update.",
        nullptr},
       {"Downloading Updates", nullptr, nullptr},
       {"Checking Network Connection", "Please wait while your network connection is being detected.",
        nullptr},
       {"Can't Connect to Update Server", "Could not connect to the update server.",
        "Could not connect to the update server.  Click Launch to play, though you may have limited "
        "functionality."},
       {"Update Failed",
        "The software update was interrupted.  The game cannot be played until the update completes "
        "successfully.",
        nullptr},
       {"Network Connection Failed",
        "Could not establish a network connection.  Please check your internet settings or contact your "
        "network administrator.",
        nullptr},
       {"Write Access Denied",
        "The game is installed in a directory to which it cannot write.  Administrative access will be "
        "required to update the game.",
        "The game is installed in a directory to which it cannot write.  Administrative access will be "
        "required to update the game.  Click Launch to play, though you may have limited functionality."},
       {"Inactive Account", nullptr, nullptr},
       {"Invalid Username or Password",
        "The username or password you entered does not match a valid Kestrova account.  Please check your "
        "username and password and try again.",
        nullptr},
       {"No Password Provided", "You must enter a password to play.  Please enter a password and try again.",
        nullptr},
       {"Not Authorized", nullptr, nullptr},
       {"No Username Provided!", "You must enter a username to play.  Please enter a username and try again.",
        nullptr},
       {"Remind Me",
        "Please enter your username in the box below and click Accept to have your password emailed to you.",
        nullptr},
       {"Logging In...", "Please wait while you are logged into the server.", nullptr},
       {"Checking for Updates...",
        "Checking for Updates to Kestrova Games Launcher and game.  Please wait...", nullptr},
   };
   const PageText& text = texts[page];
   const char* body = flag && text.flagBody ? text.flagBody : text.body;
   return body ? body : "";
}

// Same index range as pageBody, with no check of its own; index 0 gives an empty title.
const char* pageTitle(S32 page)
{
   static const char* const titles[LauncherPageCount] = {
       "",
       "Downloading Launcher Updates",
       "Downloading Updates",
       "Checking Network Connection",
       "Can't Connect to Update Server",
       "Update Failed",
       "Network Connection Failed",
       "Write Access Denied",
       "Inactive Account",
       "Invalid Username or Password",
       "No Password Provided",
       "Not Authorized",
       "No Username Provided!",
       "Remind Me",
       "Logging In...",
       "Checking for Updates...",
   };
   return titles[page];
}

// The field name is interned in the global string table before the field is set; a null object is
// ignored, as in the other helpers.
void setField(SimObject* object, const char* field, const char* value)
{
   if (object) object->setDataField(gStringTable->insert(field), nullptr, value);
}

void show(GuiControl* control, bool visible = true)
{
   if (control) control->setVisible(visible);
}

void focus(GuiControl* control)
{
   if (control) control->setFirstResponder();
}

void setMarkup(GuiMLTextCtrl* control, const char* prefix, const std::string& text)
{
   if (!control) return;
   const std::string markup = prefix + text;
   control->setText(markup.c_str(), U32(markup.size()));
}

// Each pointer is read when its turn comes: showing, hiding or focusing a
// control may run a script that deletes the ones after it.
template <class... Controls> void showAll(bool visible, const Controls&... controls)
{
   (show(controls, visible), ...);
}

// Hides every dialog control and puts the page controls back as they
// start.
void resetDialog(LauncherState& s)
{
   showAll(false, s.dialogPopupBG, s.dialogIcon, s.dialogWarnIcon, s.dialogStopIcon, s.dialogTitle,
           s.dialogText, s.dialogInfoText, s.quitButton, s.cancelButton, s.acceptButton);
   if (s.acceptButton) s.acceptButton->setActive(true);
   show(s.okButton, false);
   show(s.tryAgainButton, false);
   // Page 4 moves Try Again to x 279; putting it back at 408 here means every other page finds it
   // in its usual place.
   if (s.tryAgainButton) s.tryAgainButton->setPosition(Point2I(408, 338));
   showAll(false, s.launchGameButton, s.progressBarBG, s.progressBar, s.progressText, s.forgotUsernameBG,
           s.forgotUsernameTextEdit);
   // The password field holds the focus by default; the pages that show OK, Quit or the reminder
   // box move it after this.
   focus(s.loginPasswordTextEdit);
   // Page 13 binds Enter and an alternate command to Accept; clearing both here keeps them from
   // firing on any later page.
   setField(s.cancelButton, "Accelerator", "");
   setField(s.cancelButton, "AltCommand", "");
   setField(s.acceptButton, "Accelerator", "");
   setField(s.acceptButton, "AltCommand", "");
}

// A title too long for one line wraps and grows downward: the body moves
// down by as much, so the two never overlap. A one-line title leaves the
// body where the screen puts it.
void placeBodyBelowTitle(LauncherState& s)
{
   // Example: a title at y 200 gives a gap of 29. An awake title two lines tall with an extent of
   // 48 gives max(29, 48 + 29 - 24) = 53, so the body moves to y 253. A one-line title, with an
   // extent of 24, or a title that is not awake keeps 29, which puts the body at BodyTop.
   if (!s.dialogTitle || !s.dialogText) return;
   const Point2I title = s.dialogTitle->getPosition();
   const S32 gap = BodyTop - title.y;
   S32 height = gap;
   // Laid out now rather than at the next frame, to know its height.
   if (s.dialogTitle->isAwake())
   {
      s.dialogTitle->reflow();
      height = getMax(gap, s.dialogTitle->getExtent().y + gap - TitleLineHeight);
   }
   s.dialogText->setPosition(Point2I(s.dialogText->getPosition().x, title.y + height));
}

void showFrame(LauncherState& s, const SimObjectPtr<GuiBitmapCtrl>& icon)
{
   show(s.dialogPopupBG);
   show(icon);
   show(s.dialogTitle);
   show(s.dialogText);
}
} // namespace

void setDialogPage(S32 page, bool flag)
{
   if (!gLauncherState) return;
   LauncherState& s = *gLauncherState;
   resetDialog(s);
   // Page 0, or any number outside the table, stops after the reset, so the whole dialog stays
   // hidden; showLoginPage passes 0 for this, and an unknown name from dialogPageFromName ends the
   // same way.
   if (page < 1 || page >= LauncherPageCount) return;

   setMarkup(s.dialogTitle, TitlePrefix, pageTitle(page));
   setMarkup(s.dialogText, BodyPrefix, pageBody(page, flag));
   // This runs after the new title is set, so the height it measures belongs to this page's title.
   placeBodyBelowTitle(s);

   switch (page)
   {
   case 1:
   case 2:
   case 3:
      show(s.quitButton);
      show(s.progressBarBG);
      show(s.progressBar);
      show(s.progressText);
      showFrame(s, s.dialogIcon);
      // Page 3 shares the progress controls with the download pages but shows this fixed text in
      // place of a transfer count.
      if (page == 3 && s.progressText) s.progressText->setText("Detecting Network Settings...");
      break;
   case 4:
      show(s.quitButton);
      // Placed before it is shown; the launch button appears only when the flag is set.
      if (s.tryAgainButton) s.tryAgainButton->setPosition(Point2I(279, 338));
      show(s.tryAgainButton);
      show(s.launchGameButton, flag);
      showFrame(s, s.dialogWarnIcon);
      break;
   case 5:
   case 6:
      show(s.quitButton);
      show(s.tryAgainButton);
      showFrame(s, s.dialogStopIcon);
      break;
   case 7:
      show(s.quitButton);
      show(s.launchGameButton, flag);
      showFrame(s, s.dialogWarnIcon);
      break;
   case 8:
   case 9:
   case 10:
   case 11:
   case 12:
      show(s.okButton);
      showFrame(s, s.dialogWarnIcon);
      focus(s.okButton);
      break;
   case 13:
      if (s.forgotUsernameTextEdit) s.forgotUsernameTextEdit->setText("");
      show(s.forgotUsernameBG);
      show(s.forgotUsernameTextEdit);
      show(s.cancelButton);
      // Enter (through Accelerator), the click and AltCommand all run the same reminder script
      // call.
      setField(s.acceptButton, "Command", "sendPasswordReminder();");
      show(s.acceptButton);
      showFrame(s, s.dialogWarnIcon);
      setField(s.acceptButton, "Accelerator", "enter");
      setField(s.acceptButton, "AltCommand", "sendPasswordReminder();");
      // Focus ends on the reminder text box, the later of the two calls.
      focus(s.cancelButton);
      focus(s.forgotUsernameTextEdit);
      break;
   case 14:
   case 15:
      show(s.quitButton);
      showFrame(s, s.dialogIcon);
      focus(s.quitButton);
      break;
   default:
      break;
   }
}

void setLoginControlsVisible(bool visible)
{
   if (!gLauncherState) return;
   LauncherState& s = *gLauncherState;
   showAll(visible, s.loginPopupBG, s.loginSubmitButton, s.loginQuitButton, s.loginForgotPasswordButton,
           s.loginSignupButton, s.loginUsernameTextEdit, s.loginPasswordTextEdit);
}

// Lookup is a linear scan for the first exact, case-sensitive match; a null or unknown name gives
// 0, which hides the dialog.
S32 dialogPageFromName(const char* name)
{
   struct NamedPage
   {
      const char* name;
      S32 page;
   };
   static const NamedPage pages[] = {
       {"DIALOG_NOUSERNAME", 12},      {"DIALOG_NOPASSWORD", 10},    {"DIALOG_WRONGUSERNAME", 9},
       {"DIALOG_WRONGPASSWORD", 8},    {"DIALOG_NOTAUTHORIZED", 11}, {"DIALOG_LOGGINGIN", 14},
       {"DIALOG_CHECKINGUPDATES", 15}, {"DIALOG_FAILEDPORT", 6},
   };
   if (!name) return 0;
   for (const NamedPage& entry : pages)
      if (std::strcmp(name, entry.name) == 0) return entry.page;
   return 0;
}

// ---- console functions ------------------------------------------------------------

ConsoleFunctionGroupBegin(Launcher, "Functions of the launcher's login and network-check scripts.");

ConsoleFunction(isRetailBuild, bool, 1, 1, "isRetailBuild()")
{
   // Case-insensitive comparison of the current game type against one fixed string.
   return Platform::stringCompareNoCase(currentGameTypeString(), "PELLOVIA_MP") == 0;
}

ConsoleFunction(CheckNetwork_retryAgain, void, 1, 1, "tries connection again")
{
   LauncherState* s = gLauncherState;
   if (!s) return;
   // The launcher thread steps the same record.
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // The state changes under the lock before the page and the script call, so a step of the
   // launcher thread sees either the old state or the whole change.
   s->state = CHECKING_NETWORK;
   setDialogPage(3, false);
   setLoginControlsVisible(true);
   // Overrides the text that page 3 sets in setDialogPage.
   if (s->progressText) s->progressText->setText("Detecting Network Settings ...");
   // Port "-1" goes into the script variable before CheckNetwork_tryAgain runs; the transfer
   // counters are reset after that call returns.
   Con::setVariable("$RankServer::port", "-1");
   Con::executeFunctionf(1, "CheckNetwork_tryAgain");
   s->filesToTransfer = -1;
   s->filesTransferred = 0;
}

ConsoleFunction(LaunchGame, void, 1, 1, "launches game")
{
   if (gLauncherState) startGame(gLauncherState);
}

ConsoleFunction(showLoginPage, void, 2, 2, "show the login page")
{
   LauncherState* s = gLauncherState;
   if (!s) return;
   setDialogPage(0, false);
   setLoginControlsVisible(true);
   // Automatic login happens only when argv[1] reads true and both saved login values are
   // non-empty; it fills the two fields first because the loginToLauncher script is then run.
   if (!Platform::stringToBool(argv[1])) return;
   const std::string user = Con::getVariable("$LoggedIn_username");
   const std::string password = Con::getVariable("$LoggedIn_password");
   if (user.empty() || password.empty()) return;
   if (s->loginUsernameTextEdit) s->loginUsernameTextEdit->setText(user.c_str());
   if (s->loginPasswordTextEdit) s->loginPasswordTextEdit->setText(password.c_str());
   Con::executeFunctionf(1, "loginToLauncher");
}

ConsoleFunction(showDialogPage, void, 2, 2, "show the dialog passed in")
{
   if (gLauncherState) setDialogPage(dialogPageFromName(argv[1]), false);
}

ConsoleFunction(launcherLoginSuccessful, void, 1, 1, "logged in successfully")
{
   if (!gLauncherState) return;
   Con::printf("@@@ContentPacks: %s", Con::getVariable("$LoggedIn_contentPacks"));
   // The patching variable defaults to false here, so when it is absent the game starts with no
   // version check.
   if (Con::getBoolVariable("$LoggedIn_patchingEnabled", false))
      Con::executeFunctionf(1, "checkLauncherVersion");
   else
      startGame(gLauncherState);
}

ConsoleFunction(forgotPasswordClicked, void, 1, 1, "user clicked forgot password")
{
   if (!gLauncherState) return;
   setDialogPage(13, false);
   setLoginControlsVisible(true);
}

ConsoleFunction(updateLauncherVersionCheckPort, void, 3, 3,
                "lets game know what port we are trying so gui can be updated")
{
   // Both script arguments are accepted but unused; only page 3 and the login controls are shown.
   if (!gLauncherState) return;
   setDialogPage(3, false);
   setLoginControlsVisible(true);
}

ConsoleFunction(CheckNetwork_PortDetectionDone, void, 3, 3,
                "lets us know when database check is complete and what rsync repo to use")
{
   Con::printf("Value Returned from Database: %s", argv[2]);
   LauncherState* s = gLauncherState;
   if (!s) return;
   std::lock_guard<std::recursive_mutex> guard(s->lock);
   // argv[1] reports whether the check succeeded; argv[2] holds the database value, which is
   // printed above in either case.
   if (Platform::stringToBool(argv[1]))
   {
      // The repository is the text before the first "^", cut to the record.
      const char* value = argv[2];
      // Example: "repoA^extra" gives length 5, so the record holds "repoA". Text without a "^" is
      // taken whole, cut to RepositorySize - 1 characters so the terminator fits.
      const char* caret = std::strchr(value, '^');
      size_t length = caret ? size_t(caret - value) : std::strlen(value);
      if (length >= LauncherState::RepositorySize) length = LauncherState::RepositorySize - 1;
      std::memcpy(s->repository, value, length);
      s->repository[length] = 0;
      // The state is set under the lock before the dry run starts, so the launcher thread never
      // steps the new run under the old state.
      s->state = LAUNCHER_CHECK;
      startLauncherDryRun(s);
   }
   else
   {
      // A failed check leaves the launcher on page 6, with Quit, Try Again and the login controls
      // shown.
      s->state = NETWORK_FAILED;
      setDialogPage(6, Con::getBoolVariable("$pref::allowGameToLaunch", false));
      setLoginControlsVisible(true);
   }
}

ConsoleFunctionGroupEnd(Launcher);
