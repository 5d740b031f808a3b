// The launcher's screen, its dialog pages and the console functions of its
// scripts, on a canvas without a window; and the effects the launcher
// thread hands to the main thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "console/simTestFixture.h"
#include "core/zipTestArchive.h"
#include "game/launcher/launcher.h"
#include "game/launcher/launcherFakeSystem.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiProgressCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiCanvas.h"

namespace
{
// Every control the pages show or hide.
const char* const DialogControls[] = {"dialogPopupBG",    "dialogIcon",       "dialogWarnIcon",
                                      "dialogStopIcon",   "dialogTitle",      "dialogText",
                                      "dialogInfoText",   "quitButton",       "cancelButton",
                                      "acceptButton",     "okButton",         "tryAgainButton",
                                      "launchGameButton", "progressBarBG",    "progressBar",
                                      "progressText",     "forgotUsernameBG", "forgotUsernameTextEdit"};

// The seven login-panel controls; loginPanelVisible() requires every one of them to exist and to
// match the asked visibility.
const char* const LoginPanel[] = {
    "loginPopupBG",      "loginSubmitButton",     "loginQuitButton",      "loginForgotPasswordButton",
    "loginSignupButton", "loginUsernameTextEdit", "loginPasswordTextEdit"};

// Each test builds the launcher screen into a fresh LauncherState on a canvas registered as
// "Canvas", and replaces three launcher script functions with stubs whose echoes show that they
// were called.
class LauncherPagesTest : public SimTest
{
protected:
   // Launcher state the screen is built into; SetUp publishes it through gLauncherState, and most
   // tests read its fields and control pointers directly.
   LauncherState state;
   GuiCanvas* canvas = nullptr;
   // Temporary folder that the launcher's documents path points at for the length of one test.
   ZipTest::TempFolder documents;
   // Nothing is started for real: the runs and the game are recorded.
   LauncherFake::System system;
   // Declared after system so that system is already constructed when installed receives it, since
   // members initialize in declaration order.
   LauncherFake::Installed installed{system};

   // The canvas must be registered and assigned to the global Canvas, and gLauncherState must be
   // set, before buildLauncherScreen runs; ScreenIsBuiltInDrawingOrder then finds the built screen
   // as the canvas content.
   void SetUp() override
   {
      SimTest::SetUp();
      LauncherFake::pointDocumentsAt(documents.path());
      canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
      gLauncherState = &state;
      buildLauncherScreen(state);
      // Stubs for the functions the launcher calls to retry the network check, log in and check
      // its version; each echoes a fixed line that printed() can find.
      Con::evaluate("function CheckNetwork_tryAgain() { echo(\"tryAgain called\"); }"
                    "function loginToLauncher() { echo(\"login called\"); }"
                    "function checkLauncherVersion() { echo(\"version check called\"); }");
      // Clears the output of building and stubbing, so printed() only sees lines a test itself
      // causes.
      messages().clear();
   }

   // Pending launcher effects are discarded before the front end stops, and the canvas is deleted
   // and the global reset before the simulation is torn down.
   void TearDown() override
   {
      clearLauncherEffects();
      stopLauncherFrontEnd(state);
      if (canvas) canvas->deleteObject();
      Canvas = nullptr;
      SimTest::TearDown();
   }

   // Returns null both when no object has that name and when the object is not a GuiControl.
   static GuiControl* control(const char* name) { return dynamic_cast<GuiControl*>(Sim::findObject(name)); }

   // A control that cannot be found is skipped rather than reported, so a missing control looks
   // the same as a hidden one.
   static std::set<std::string> visibleDialogControls()
   {
      std::set<std::string> visible;
      for (const char* name : DialogControls)
         if (GuiControl* c = control(name); c && c->isVisible()) visible.insert(name);
      return visible;
   }

   // False means only that some panel control is missing or differs; it does not mean the panel
   // shows the opposite state.
   static bool loginPanelVisible(bool visible)
   {
      for (const char* name : LoginPanel)
         if (!control(name) || control(name)->isVisible() != visible) return false;
      return true;
   }

   // Reads the text through the console, so the value includes any markup tags the launcher wrote,
   // such as the font and color prefix.
   static std::string text(const char* name)
   {
      return Con::evaluate((std::string("return ") + name + ".getText();").c_str());
   }
};

// Builds a set from literal names; a repeated name collapses into one entry.
std::set<std::string> names(std::initializer_list<const char*> list)
{
   return std::set<std::string>(list.begin(), list.end());
}
} // namespace

TEST_F(LauncherPagesTest, ScreenIsBuiltInDrawingOrder)
{
   ASSERT_TRUE(state.mainScreenGui);
   EXPECT_EQ(canvas->getContent(), state.mainScreenGui);
   const char* const order[] = {"backgroundGui", "versionText", "loginPopupBG", "loginSubmitButton"};
   for (S32 i = 0; i < 4; ++i)
      EXPECT_EQ(state.mainScreenGui->at(U32(i)), control(order[i])) << order[i];
   // The screen holds 27 children; only the first four and the last are checked by name.
   EXPECT_EQ(state.mainScreenGui->size(), 27u);
   EXPECT_EQ(state.mainScreenGui->last(), control("forgotUsernameTextEdit"));
   // Only the background, the version and the (empty) info text start shown.
   EXPECT_EQ(visibleDialogControls(), names({"dialogInfoText"}));
   EXPECT_TRUE(loginPanelVisible(false));
   EXPECT_EQ(Sim::findObject("defaultCursor"), static_cast<SimObject*>(state.cursor));
   // The progress bar's fixed position on the dialog, at (252, 347).
   EXPECT_EQ(control("progressBar")->getPosition(), Point2I(252, 347));
}

TEST_F(LauncherPagesTest, EachPageShowsItsControls)
{
   const std::set<std::string> progress = names({"quitButton", "progressBarBG", "progressBar", "progressText",
                                                 "dialogPopupBG", "dialogIcon", "dialogTitle", "dialogText"});
   const std::set<std::string> stop = names(
       {"quitButton", "tryAgainButton", "dialogPopupBG", "dialogStopIcon", "dialogTitle", "dialogText"});
   const std::set<std::string> notice =
       names({"okButton", "dialogPopupBG", "dialogWarnIcon", "dialogTitle", "dialogText"});
   const std::set<std::string> wait =
       names({"quitButton", "dialogPopupBG", "dialogIcon", "dialogTitle", "dialogText"});
   // One page to show: flag is the second argument to setDialogPage, and a null focus or title
   // leaves that check out.
   struct Case
   {
      S32 page;
      bool flag;
      std::set<std::string> visible;
      const char* focus;
      const char* title;
   };
   // Pages 0, -1 and 16 show no dialog control, so any page outside 1 to 15 is treated like page
   // 0; only pages 4 and 7 change with the flag, which adds the launch button.
   const Case cases[] = {
       {0, false, {}, nullptr, nullptr},
       {-1, true, {}, nullptr, nullptr},
       {16, true, {}, nullptr, nullptr},
       {1, false, progress, nullptr, "Downloading Launcher Updates"},
       {2, false, progress, nullptr, "Downloading Updates"},
       {3, false, progress, nullptr, "Checking Network Connection"},
       {4, false,
        names(
            {"quitButton", "tryAgainButton", "dialogPopupBG", "dialogWarnIcon", "dialogTitle", "dialogText"}),
        nullptr, "Can't Connect to Update Server"},
       {4, true,
        names({"quitButton", "tryAgainButton", "launchGameButton", "dialogPopupBG", "dialogWarnIcon",
               "dialogTitle", "dialogText"}),
        nullptr, "Can't Connect to Update Server"},
       {5, false, stop, nullptr, "Update Failed"},
       {6, false, stop, nullptr, "Network Connection Failed"},
       {7, false, names({"quitButton", "dialogPopupBG", "dialogWarnIcon", "dialogTitle", "dialogText"}),
        nullptr, "Write Access Denied"},
       {7, true,
        names({"quitButton", "launchGameButton", "dialogPopupBG", "dialogWarnIcon", "dialogTitle",
               "dialogText"}),
        nullptr, "Write Access Denied"},
       {8, false, notice, "okButton", "Inactive Account"},
       {9, false, notice, "okButton", "Invalid Username or Password"},
       {10, false, notice, "okButton", "No Password Provided"},
       {11, false, notice, "okButton", "Not Authorized"},
       {12, false, notice, "okButton", "No Username Provided!"},
       {13, false,
        names({"forgotUsernameBG", "forgotUsernameTextEdit", "cancelButton", "acceptButton", "dialogPopupBG",
               "dialogWarnIcon", "dialogTitle", "dialogText"}),
        "forgotUsernameTextEdit", "Remind Me"},
       {14, false, wait, "quitButton", "Logging In..."},
       {15, false, wait, "quitButton", "Checking for Updates..."},
   };
   // Cases run in table order without a reset, so each exact set comparison also proves that a
   // page hides whatever the page before it showed.
   for (const Case& c : cases)
   {
      SCOPED_TRACE("page " + std::to_string(c.page) + (c.flag ? " with the flag" : ""));
      setDialogPage(c.page, c.flag);
      EXPECT_EQ(visibleDialogControls(), c.visible);
      EXPECT_TRUE(loginPanelVisible(false)) << "pages leave the login panel alone";
      if (c.focus)
      {
         EXPECT_TRUE(control(c.focus)->isFirstResponder());
      }
      if (c.title)
      {
         // Every title is written with the same font and color markup in front of it.
         EXPECT_EQ(text("dialogTitle"), std::string("<font:Arial:20><color:30ECF7>") + c.title);
      }
      // Only page 4, with or without the flag, moves the try-again button to x 279; every other
      // page puts it back at 408.
      EXPECT_EQ(control("tryAgainButton")->getPosition(), Point2I(c.page == 4 ? 279 : 408, 338));
   }
}

TEST_F(LauncherPagesTest, PageFourWithTheFlagThenTheNextPage)
{
   setDialogPage(4, true);
   // With the flag, page 4 lays out quit, try-again and launch left to right at x 154, 279 and 408
   // on row 338.
   EXPECT_EQ(control("quitButton")->getPosition(), Point2I(154, 338));
   EXPECT_EQ(control("tryAgainButton")->getPosition(), Point2I(279, 338));
   EXPECT_EQ(control("launchGameButton")->getPosition(), Point2I(408, 338));
   EXPECT_EQ(text("dialogText"),
             "<font:Arial:14><color:FFFFFF>Could not connect to the update server.  Click Launch "
             "to play, though you may have limited functionality.");
   // Showing page 5 after page 4 returns the try-again button to x 408.
   setDialogPage(5, false);
   EXPECT_EQ(control("tryAgainButton")->getPosition(), Point2I(408, 338));

   // The remind-me page gives Accept its command and Enter; the next page
   // takes them back.
   setDialogPage(13, false);
   EXPECT_STREQ(state.acceptButton->mConsoleCommand, "sendPasswordReminder();");
   EXPECT_STREQ(state.acceptButton->mAcceleratorKey, "enter");
   setDialogPage(0, false);
   EXPECT_STREQ(state.acceptButton->mAcceleratorKey, "");
   EXPECT_STREQ(state.acceptButton->mAltConsoleCommand, "");
}

// Names map to page numbers by exact match: lowercase, empty, or with a trailing space, a name
// falls back to page 0.
TEST_F(LauncherPagesTest, ScriptPageNamesAreCaseSensitive)
{
   const std::map<std::string, S32> pages = {{"DIALOG_NONE", 0},
                                             {"DIALOG_NOUSERNAME", 12},
                                             {"DIALOG_NOPASSWORD", 10},
                                             {"DIALOG_WRONGUSERNAME", 9},
                                             {"DIALOG_WRONGPASSWORD", 8},
                                             {"DIALOG_NOTAUTHORIZED", 11},
                                             {"DIALOG_LOGGINGIN", 14},
                                             {"DIALOG_CHECKINGUPDATES", 15},
                                             {"DIALOG_FAILEDPORT", 6},
                                             {"dialog_nousername", 0},
                                             {"", 0},
                                             {"DIALOG_NOUSERNAME ", 0}};
   for (const auto& [name, page] : pages)
      EXPECT_EQ(dialogPageFromName(name.c_str()), page) << name;

   // DIALOG_WRONGPASSWORD maps to page 8, so its title is "Inactive Account" and not the
   // invalid-password message of page 9.
   Con::evaluate("showDialogPage(\"DIALOG_WRONGPASSWORD\");");
   EXPECT_EQ(text("dialogTitle"), "<font:Arial:20><color:30ECF7>Inactive Account");
   EXPECT_NE(text("dialogText").find("inactive account.  Please visit <a:"), std::string::npos);
   // An unknown name reaches page 0, which hides every dialog control.
   Con::evaluate("showDialogPage(\"dialog_nousername\");");
   EXPECT_TRUE(visibleDialogControls().empty());
}

TEST_F(LauncherPagesTest, RetryReturnsToTheNetworkCheck)
{
   // Starts from a failed update with transfer counters part way through, 7 of 12, so that the
   // reset is visible.
   state.state = UPDATE_FAILED;
   state.filesToTransfer = 12;
   state.filesTransferred = 7;
   // Retrying shows the network-check page and the login panel, sets the rank server port to -1,
   // resets the counters to -1 and 0 and calls CheckNetwork_tryAgain.
   Con::evaluate("CheckNetwork_retryAgain();");
   EXPECT_EQ(state.state, CHECKING_NETWORK);
   EXPECT_TRUE(visibleDialogControls().count("progressBar"));
   EXPECT_EQ(text("dialogTitle"), "<font:Arial:20><color:30ECF7>Checking Network Connection");
   EXPECT_TRUE(loginPanelVisible(true));
   EXPECT_STREQ(state.progressText->getText(), "Detecting Network Settings ...");
   EXPECT_STREQ(Con::getVariable("$RankServer::port"), "-1");
   EXPECT_TRUE(printed("tryAgain called"));
   EXPECT_EQ(state.filesToTransfer, -1);
   EXPECT_EQ(state.filesTransferred, 0);

   // The port check shows the same page whatever it is told.
   for (const char* call :
        {"updateLauncherVersionCheckPort(\"http\", 80);", "updateLauncherVersionCheckPort(1, \"\");"})
   {
      // Page 9 and a hidden login panel are set before each call, so the checks only pass if that
      // call changed them.
      setDialogPage(9, false);
      setLoginControlsVisible(false);
      Con::evaluate(call);
      EXPECT_EQ(text("dialogTitle"), "<font:Arial:20><color:30ECF7>Checking Network Connection") << call;
      EXPECT_TRUE(loginPanelVisible(true)) << call;
   }
}

TEST_F(LauncherPagesTest, LoginPageLogsInOnlyWithBothNames)
{
   // The username is set but the password is empty, so the first showLoginPage(true) must not log
   // in.
   Con::setVariable("$LoggedIn_username", "ann");
   Con::setVariable("$LoggedIn_password", "");
   setDialogPage(9, false);
   // With only one of the two stored values present, the panel is shown and the dialog is cleared,
   // but loginToLauncher is not called.
   Con::evaluate("showLoginPage(true);");
   EXPECT_TRUE(loginPanelVisible(true));
   EXPECT_TRUE(visibleDialogControls().empty());
   EXPECT_FALSE(printed("login called"));

   Con::setVariable("$LoggedIn_password", "pw");
   // An argument of false never logs in, even with both values stored.
   Con::evaluate("showLoginPage(false);");
   EXPECT_FALSE(printed("login called"));
   Con::evaluate("showLoginPage(true);");
   EXPECT_TRUE(printed("login called"));
   // The login fields are filled from $LoggedIn_username and $LoggedIn_password.
   EXPECT_STREQ(state.loginUsernameTextEdit->getTextUTF8(), "ann");
   EXPECT_STREQ(state.loginPasswordTextEdit->getTextUTF8(), "pw");

   // The login fields select their text when they gain the focus.
   state.loginUsernameTextEdit->setFirstResponder();
   // Selection 0 to 3 covers all of "ann".
   EXPECT_EQ(state.loginUsernameTextEdit->getSelectionStart(), 0);
   EXPECT_EQ(state.loginUsernameTextEdit->getSelectionEnd(), 3);

   // Leads to the remind-me page, page 13, with its username field focused.
   Con::evaluate("forgotPasswordClicked();");
   EXPECT_TRUE(state.forgotUsernameTextEdit->isFirstResponder());
   EXPECT_EQ(text("dialogTitle"), "<font:Arial:20><color:30ECF7>Remind Me");
}

TEST_F(LauncherPagesTest, PortDetectionResult)
{
   // Queues one recorded outcome for the fake system to use for the process it is asked to start.
   system.recordings.push_back({"", 0, true, true});
   // Everything before "^" becomes the repository, while the full value is printed; the launcher
   // moves to LAUNCHER_CHECK with the file count unknown, -1.
   Con::evaluate("CheckNetwork_PortDetectionDone(true, \"127.0.0.1::kg^x\");");
   EXPECT_TRUE(printed("Value Returned from Database: 127.0.0.1::kg^x"));
   EXPECT_STREQ(state.repository, "127.0.0.1::kg");
   EXPECT_EQ(state.state, LAUNCHER_CHECK);
   EXPECT_EQ(state.filesToTransfer, -1);
   runLauncherEffects();
   EXPECT_STREQ(state.progressText->getText(), "Downloading Updates 0%");
   ASSERT_EQ(system.children.size(), 1u);
   EXPECT_EQ(system.children[0].argv.end()[-2], "127.0.0.1::kg/Launcher/*");

   // The repository reaches a command line: one the checks refuse starts
   // nothing and shows the cannot-connect page.
   Con::evaluate("CheckNetwork_PortDetectionDone(true, \"repo^x\");");
   // "repo" is still stored, but the launcher refuses it, moves to UPDATE_FAILED and starts no
   // second child.
   EXPECT_STREQ(state.repository, "repo");
   EXPECT_EQ(state.state, UPDATE_FAILED);
   EXPECT_TRUE(printed("startRsyncProcess - refusing repository 'repo'."));
   runLauncherEffects();
   EXPECT_EQ(text("dialogTitle"), "<font:Arial:20><color:30ECF7>Can't Connect to Update Server");
   EXPECT_EQ(system.children.size(), 1u);
   EXPECT_EQ(system.terminated, 1); // the first dry run, still running

   // A value without "^" is the repository; one too long is cut to the record.
   const std::string longValue(300, 'r');
   Con::evaluate(("CheckNetwork_PortDetectionDone(true, \"" + longValue + "\");").c_str());
   // A 300-character value is kept as its first 255 characters.
   EXPECT_EQ(std::string(state.repository), longValue.substr(0, 255));
   // Drains the effects queued by the long value before the failure case below.
   runLauncherEffects();

   // With game launch turned off, a failed detection moves to NETWORK_FAILED and shows page 6
   // together with the login panel.
   Con::setBoolVariable("$pref::allowGameToLaunch", false);
   Con::evaluate("CheckNetwork_PortDetectionDone(false, \"\");");
   EXPECT_EQ(state.state, NETWORK_FAILED);
   EXPECT_EQ(text("dialogTitle"), "<font:Arial:20><color:30ECF7>Network Connection Failed");
   EXPECT_TRUE(loginPanelVisible(true));

   // Before the front end starts only the line is printed.
   gLauncherState = nullptr;
   messages().clear();
   // With no published state, the detection only prints its line and the retry does nothing:
   // tryAgain is not echoed and the repository keeps its earlier value.
   Con::evaluate("CheckNetwork_PortDetectionDone(true, \"later^1\"); CheckNetwork_retryAgain();");
   EXPECT_TRUE(printed("Value Returned from Database: later^1"));
   EXPECT_FALSE(printed("tryAgain called"));
   EXPECT_STREQ(state.repository, longValue.substr(0, 255).c_str());
   // Restores the pointer so that TearDown stops this test's front end.
   gLauncherState = &state;
}

TEST_F(LauncherPagesTest, SuccessfulLoginChecksTheVersionOnlyWithPatching)
{
   // The content packs are printed with a "@@@ContentPacks: " prefix on each successful login.
   Con::setVariable("$LoggedIn_contentPacks", "A:1,C:2");
   Con::setBoolVariable("$LoggedIn_patchingEnabled", true);
   // With patching on, success hands off to checkLauncherVersion and the game is not started.
   Con::evaluate("launcherLoginSuccessful();");
   EXPECT_TRUE(printed("@@@ContentPacks: A:1,C:2"));
   EXPECT_TRUE(printed("version check called"));
   EXPECT_NE(state.state, GAME_STARTED);

   messages().clear();
   Con::setVariable("$RankServer::server", "127.0.0.1");
   Con::setVariable("$RankServer::protocol", "http");
   Con::setVariable("$LoggedIn_username", "ann");
   Con::setVariable("$LoggedIn_password", "pw");
   // An empty patching value counts as off, so the game starts directly: one detached process,
   // state GAME_STARTED and $pref::allowGameToLaunch left true.
   Con::setVariable("$LoggedIn_patchingEnabled", "");
   Con::evaluate("launcherLoginSuccessful();");
   EXPECT_TRUE(printed("@@@ContentPacks: A:1,C:2"));
   EXPECT_FALSE(printed("version check called"));
   EXPECT_EQ(state.state, GAME_STARTED);
   EXPECT_EQ(system.detached.size(), 1u);
   EXPECT_TRUE(Con::getBoolVariable("$pref::allowGameToLaunch", false));
}

TEST_F(LauncherPagesTest, LauncherThreadEffectsWaitForTheMainThread)
{
   state.state = CHECKING_NETWORK;
   // The bar starts at 0 so that any change made by the thread would show.
   state.progressBar->setScriptValue("0.0");
   // Three network-check steps run on another thread; the join comes before any read, so the check
   // below sees everything they did.
   std::thread launcherThread(
       [this]()
       {
          for (S32 i = 0; i < 3; ++i)
             processLauncherState(&state);
       });
   launcherThread.join();
   // Nothing touched the control from the other thread.
   EXPECT_FLOAT_EQ(float(std::atof(state.progressBar->getScriptValue())), 0.0f);
   runLauncherEffects();
   // Running the queued effects on this thread leaves the bar at 0.015 after the three steps.
   EXPECT_NEAR(std::atof(state.progressBar->getScriptValue()), 0.015, 1e-4);

   // The animation wraps to 0 after passing 1; other states do nothing.
   state.progressValue = 0.999f;
   processLauncherState(&state);
   runLauncherEffects();
   EXPECT_FLOAT_EQ(float(std::atof(state.progressBar->getScriptValue())), 0.0f);
   // These six states queue nothing: the bar is set to 0.5 after their steps, and running the
   // effects leaves it at 0.5.
   for (S32 quiet : {NETWORK_FAILED, UPDATE_FAILED, WRITE_DENIED, LAUNCHER_DONE, SELF_UPDATE, GAME_STARTED})
   {
      state.state = quiet;
      processLauncherState(&state);
   }
   state.progressBar->setScriptValue("0.5");
   runLauncherEffects();
   EXPECT_FLOAT_EQ(float(std::atof(state.progressBar->getScriptValue())), 0.5f);
}
