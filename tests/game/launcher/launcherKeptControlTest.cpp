// The launcher keeps its named controls between calls; its scripts may
// delete any of them. A click on Try Again runs CheckNetwork_tryAgain, which
// deletes one control; the launcher then ticks, shows every page, logs in,
// starts an update, takes the next click and shuts its screen down.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "console/simTestFixture.h"
#include "core/zipTestArchive.h"
#include "game/launcher/launcher.h"
#include "game/launcher/launcherFakeSystem.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiProgressCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"

namespace
{
// What the record holds now, by object name.
std::map<std::string, SimObject*> keptObjects(LauncherState& s)
{
   return {{"mainScreenGui", s.mainScreenGui},
           {"backgroundGui", s.backgroundGui},
           {"versionText", s.versionText},
           {"loginPopupBG", s.loginPopupBG},
           {"loginSubmitButton", s.loginSubmitButton},
           {"loginQuitButton", s.loginQuitButton},
           {"loginForgotPasswordButton", s.loginForgotPasswordButton},
           {"loginSignupButton", s.loginSignupButton},
           {"loginUsernameTextEdit", s.loginUsernameTextEdit},
           {"loginPasswordTextEdit", s.loginPasswordTextEdit},
           {"dialogPopupBG", s.dialogPopupBG},
           {"dialogIcon", s.dialogIcon},
           {"dialogWarnIcon", s.dialogWarnIcon},
           {"dialogStopIcon", s.dialogStopIcon},
           {"dialogTitle", s.dialogTitle},
           {"dialogText", s.dialogText},
           {"dialogInfoText", s.dialogInfoText},
           {"quitButton", s.quitButton},
           {"cancelButton", s.cancelButton},
           {"acceptButton", s.acceptButton},
           {"okButton", s.okButton},
           {"tryAgainButton", s.tryAgainButton},
           {"launchGameButton", s.launchGameButton},
           {"progressBarBG", s.progressBarBG},
           {"progressBar", s.progressBar},
           {"progressText", s.progressText},
           {"forgotUsernameBG", s.forgotUsernameBG},
           {"forgotUsernameTextEdit", s.forgotUsernameTextEdit},
           {"defaultCursor", s.cursor}};
}

class LauncherKeptControlTest : public SimTest
{
protected:
   LauncherState state;
   GuiCanvas* canvas = nullptr;
   ZipTest::TempFolder documents;
   LauncherFake::System system;
   LauncherFake::Installed installed{system};
   S32 savedWidth = 0;
   S32 savedHeight = 0;

   void SetUp() override
   {
      SimTest::SetUp();
      LauncherFake::pointDocumentsAt(documents.path());
      Platform::getWindowSize(savedWidth, savedHeight);
      Platform::setWindowSize(640, 480);
      canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
      gLauncherState = &state;
      buildLauncherScreen(state);
      Con::evaluate("function loginToLauncher() { $kept::logins++; }"
                    "function checkLauncherVersion() {}"
                    "function CheckNetwork_tryAgain() {} $kept::logins = 0;");
   }

   void TearDown() override
   {
      clearLauncherEffects();
      if (gLauncherState) stopLauncherFrontEnd(state);
      if (canvas) canvas->deleteObject();
      Canvas = nullptr;
      Platform::setWindowSize(savedWidth, savedHeight);
      SimTest::TearDown();
   }

   // A press and release far enough in time from the last to be a click.
   void clickAt(S32 x, S32 y)
   {
      Platform::advanceVirtualTime(1000);
      MouseMoveEvent move;
      move.x = x;
      move.y = y;
      canvas->processMouseMoveEvent(&move);
      for (U8 action : {U8(ActionMake), U8(ActionBreak)})
      {
         InputEvent event;
         event.deviceType = MouseDevice;
         event.objectType = SI_BUTTON;
         event.objectCode = KEY_BUTTON0;
         event.action = action;
         event.modifier = 0;
         event.value = 0.0f;
         canvas->processInputEvent(&event);
      }
   }

   // The network check failed: page 6, where Try Again is clicked.
   void clickTryAgain()
   {
      Con::evaluate("CheckNetwork_PortDetectionDone(false, \"\");");
      clickAt(408 + 40, 338 + 17);
   }

   // The launcher goes on with every use it makes of its controls.
   void goOn()
   {
      // The launcher thread's animation of the network check.
      state.state = CHECKING_NETWORK;
      processLauncherState(&state);
      processLauncherState(&state);
      runLauncherEffects();
      for (S32 page = 0; page < LauncherPageCount; ++page)
         for (bool flag : {false, true})
            setDialogPage(page, flag);
      Con::evaluate("forgotPasswordClicked(); showDialogPage(\"DIALOG_WRONGPASSWORD\");"
                    "$LoggedIn_username = \"ann\"; $LoggedIn_password = \"pw\"; showLoginPage(true);");
      // An update starts and reports its progress to the main thread.
      system.recordings.push_back({"", 0, true, true});
      Con::evaluate("CheckNetwork_PortDetectionDone(true, \"127.0.0.1::kg\");");
      runLauncherEffects();
      clickTryAgain();
   }
};

struct KeptControlRow
{
   const char* name;
   // Statements of CheckNetwork_tryAgain's first call, before its own
   // deletion of the control.
   const char* before;
};

const KeptControlRow KeptControlRows[] = {
    {"progressText", ""},
    {"progressBar", ""},
    {"progressBarBG", ""},
    {"mainScreenGui", ""},
    {"backgroundGui", ""},
    {"versionText", ""},
    {"loginPopupBG", ""},
    {"loginSubmitButton", ""},
    {"loginQuitButton", ""},
    {"loginForgotPasswordButton", ""},
    {"loginSignupButton", ""},
    {"loginUsernameTextEdit", ""},
    {"loginPasswordTextEdit", ""},
    // The field with the keyboard, as every page gives it.
    {"loginPasswordTextEdit", "loginPasswordTextEdit.makeFirstResponder(true);"},
    {"dialogPopupBG", ""},
    {"dialogIcon", ""},
    {"dialogWarnIcon", ""},
    {"dialogStopIcon", ""},
    {"dialogTitle", ""},
    {"dialogText", ""},
    {"dialogInfoText", ""},
    {"quitButton", ""},
    {"cancelButton", ""},
    {"acceptButton", ""},
    {"okButton", ""},
    // The button whose click runs the script.
    {"tryAgainButton", ""},
    {"launchGameButton", ""},
    {"forgotUsernameBG", ""},
    {"forgotUsernameTextEdit", ""},
    {"defaultCursor", ""},
};

class LauncherKeptControlDeleteTest : public LauncherKeptControlTest,
                                      public ::testing::WithParamInterface<KeptControlRow>
{
};

std::string rowName(const ::testing::TestParamInfo<KeptControlRow>& info)
{
   return std::string(info.param.name) + (info.param.before[0] ? "WithTheKeyboard" : "");
}
} // namespace

// Each row deletes one control from the script the launcher calls when the
// network check starts again; the launcher goes on and ends without it.
TEST_P(LauncherKeptControlDeleteTest, ScriptDeletesAKeptControl)
{
   const KeptControlRow& row = GetParam();
   for (const auto& [name, object] : keptObjects(state))
      ASSERT_NE(object, nullptr) << name;
   Con::evaluate((std::string("$kept::tries = 0; function CheckNetwork_tryAgain() { $kept::tries++;"
                              " if ($kept::tries == 1) { ") +
                  row.before + row.name + ".delete(); } }")
                     .c_str());

   clickTryAgain();
   EXPECT_EQ(Con::getIntVariable("$kept::tries"), 1) << "the click ran the script";
   EXPECT_EQ(Sim::findObject(row.name), nullptr);
   EXPECT_EQ(keptObjects(state)[row.name], nullptr);

   goOn();
   EXPECT_EQ(Sim::findObject(row.name), nullptr);
   EXPECT_EQ(Con::getIntVariable("$kept::logins"), 1) << "the login went on";
   // Try Again goes on working while it is there.
   const std::string name = row.name;
   if (name != "tryAgainButton" && name != "mainScreenGui")
   {
      EXPECT_EQ(Con::getIntVariable("$kept::tries"), 2);
   }

   clearLauncherEffects();
   stopLauncherFrontEnd(state);
   EXPECT_EQ(gLauncherState, nullptr);
   for (const auto& [kept, object] : keptObjects(state))
      EXPECT_EQ(object, nullptr) << kept << " is let go at the end";
   EXPECT_EQ(Sim::findObject("mainScreenGui"), nullptr);
   EXPECT_EQ(Sim::findObject("progressText"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EachControl, LauncherKeptControlDeleteTest, ::testing::ValuesIn(KeptControlRows),
                         rowName);

namespace
{
// A control's onAdd, run while the screen is built, deletes a control.
struct BuiltControlRow
{
   const char* label;
   const char* className; // whose onAdd runs the script
   const char* added;     // the control whose onAdd deletes
   const char* deleted;
};

const BuiltControlRow BuiltControlRows[] = {
    {"ButtonDeletesItself", "GuiBitmapButtonCtrl", "tryAgainButton", "tryAgainButton"},
    {"TextDeletesTheBarBuiltBeforeIt", "GuiTextCtrl", "progressText", "progressBar"},
    {"FieldDeletesTheScreen", "GuiTextEditCtrl", "loginUsernameTextEdit", "mainScreenGui"},
};

class LauncherBuiltControlDeleteTest : public LauncherKeptControlTest,
                                       public ::testing::WithParamInterface<BuiltControlRow>
{
};

std::string builtRowName(const ::testing::TestParamInfo<BuiltControlRow>& info)
{
   return info.param.label;
}
} // namespace

TEST_P(LauncherBuiltControlDeleteTest, ScriptDeletesAControlWhileTheScreenIsBuilt)
{
   const BuiltControlRow& row = GetParam();
   stopLauncherFrontEnd(state);
   Con::evaluate((std::string("$kept::built = 0; function ") + row.className +
                  "::onAdd(%this) { if (%this.getName() $= \"" + row.added + "\") { $kept::built++; " +
                  row.deleted + ".delete(); } }")
                     .c_str());
   gLauncherState = &state;
   buildLauncherScreen(state);
   EXPECT_EQ(Con::getIntVariable("$kept::built"), 1) << "the onAdd ran";
   EXPECT_EQ(Sim::findObject(row.deleted), nullptr);
   EXPECT_EQ(keptObjects(state)[row.deleted], nullptr);

   goOn();
   EXPECT_EQ(Con::getIntVariable("$kept::logins"), 1) << "the login went on";
   clearLauncherEffects();
   stopLauncherFrontEnd(state);
   for (const auto& [kept, object] : keptObjects(state))
      EXPECT_EQ(object, nullptr) << kept << " is let go at the end";
}

INSTANTIATE_TEST_SUITE_P(EachBuild, LauncherBuiltControlDeleteTest, ::testing::ValuesIn(BuiltControlRows),
                         builtRowName);
