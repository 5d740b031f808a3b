// The demo's start screen (demo/ui/startScreen.cs) driven by input events the
// way the main loop passes them on: the keys choose panels and quit, Tab moves
// the focus, the mouse finds the panel whose tooltip shows. No window: the
// canvas is made here and nothing is drawn.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "console/simTestFixture.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiCanvas.h"
#include "gui/controls/guiMathMLCtrl.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformFont.h"
#include "platform/platformUtil.h"
#include "platform/platformWindow.h"
#include "sim/actionMap.h"

namespace
{
const U16 c_key1 = KEY_0 + 1;
const U16 c_keyQ = KEY_A + ('q' - 'a');

class DemoInputTest : public SimTest
{
protected:
   ZipTest::WorkingFolder* folder = nullptr;
   GuiCanvas* canvas = nullptr;
   S32 savedWidth = 0;
   S32 savedHeight = 0;

   void SetUp() override
   {
      SimTest::SetUp();
      const char* sourceVariable = std::getenv("KG_TEST_SOURCE_DIR");
      if (!sourceVariable) GTEST_SKIP() << "needs KG_TEST_SOURCE_DIR";
      // A copy: changing the environment may move getenv's text (Windows).
      const std::string source = sourceVariable;
      folder = new ZipTest::WorkingFolder;
      for (const char* part : {"ui", "art"})
         std::filesystem::copy(std::filesystem::path(source) / "demo" / part, folder->file(part),
                               std::filesystem::copy_options::recursive);
      // A compiled script left in the source folder would be as new as its
      // copied script and run instead of it.
      for (const auto& entry : std::filesystem::directory_iterator(folder->file("ui")))
         if (entry.path().extension() == ".dso") std::filesystem::remove(entry.path());

      ResourceManager::create();
      gResourceManager->addPath(Platform::getCurrentDirectory());
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      Platform::getWindowSize(savedWidth, savedHeight);
      Platform::setWindowSize(800, 600);
      ActionMap::clearPressedBindings();

      canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
      Con::evaluate("exec(\"ui/startScreen.cs\"); exec(\"ui/optionsScreen.cs\"); demoStart(false);");
      ASSERT_TRUE(printed("Start screen: 133 title blocks, 3 panels, keys 1-3, Tab, Ctrl+Q, Escape."));
   }

   void TearDown() override
   {
      if (!folder)
      {
         SimTest::TearDown();
         return;
      }
      if (Canvas) Canvas->deleteObject();
      Canvas = nullptr;
      ActionMap::clearPressedBindings();
      // Profiles die with the Sim and give back their fonts and textures first.
      SimTest::TearDown();
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      destroyPlatformFonts();
      Platform::setWindowSize(savedWidth, savedHeight);
      delete folder;
   }

   // The main loop's order: the global action map, the canvas, then the
   // active action maps.
   static void press(U16 code, U8 modifier = 0, U16 character = 0)
   {
      for (U8 action : {U8(ActionMake), U8(ActionBreak)})
      {
         InputEvent event;
         event.deviceType = KeyboardDevice;
         event.objectType = SI_KEY;
         event.objectCode = code;
         event.modifier = modifier;
         event.character = character;
         event.action = action;
         event.value = action == ActionMake ? 1.0f : 0.0f;
         if (!ActionMap::handleEventGlobal(&event) && !Canvas->processInputEvent(&event))
            ActionMap::handleEvent(&event);
      }
   }

   static GuiControl* control(const char* name) { return dynamic_cast<GuiControl*>(Sim::findObject(name)); }

   static std::string profileOf(const char* name)
   {
      GuiControl* ctrl = control(name);
      return ctrl && ctrl->getControlProfile() ? ctrl->getControlProfile()->getName() : "";
   }

   // "1" for the chosen panel (the radio button that is on).
   static std::string valueOf(const char* name)
   {
      GuiControl* ctrl = control(name);
      const char* value = ctrl ? ctrl->getScriptValue() : nullptr;
      return value ? value : "";
   }

   void moveTo(S32 x, S32 y)
   {
      MouseMoveEvent move;
      move.x = x;
      move.y = y;
      canvas->processMouseMoveEvent(&move);
   }

   void leftButton(bool down)
   {
      InputEvent event;
      event.deviceType = MouseDevice;
      event.objectType = SI_BUTTON;
      event.objectCode = KEY_BUTTON0;
      event.action = down ? ActionMake : ActionBreak;
      event.value = down ? 1.0f : 0.0f;
      canvas->processInputEvent(&event);
   }
};
} // namespace

// The formula control lets its picture go while another screen holds the
// canvas; the start screen draws it again when it comes back.
TEST_F(DemoInputTest, FormulaIsDrawnAgainAfterTheQuestionScreen)
{
   GuiMathMLCtrl* formula = dynamic_cast<GuiMathMLCtrl*>(Sim::findObject("FormulaBox"));
   ASSERT_NE(formula, nullptr);
   EXPECT_TRUE(bool(formula->getTexture())) << "drawn at the start";
   // The question screen draws its page from the demo's question bank.
   std::filesystem::copy(std::filesystem::path(std::getenv("KG_TEST_SOURCE_DIR")) / "demo" / "topics",
                         folder->file("topics"), std::filesystem::copy_options::recursive);
   Con::evaluate("exec(\"ui/questionScreen.cs\"); questionOpen();");
   ASSERT_STREQ(Con::evaluate("return questionIsOpen();"), "1");
   EXPECT_FALSE(bool(formula->getTexture())) << "asleep under the question screen";
   Con::evaluate("questionClose();");
   ASSERT_TRUE(printed("Question screen closed."));
   EXPECT_TRUE(bool(formula->getTexture())) << "drawn again on the start screen";
}

TEST_F(DemoInputTest, NumberKeysChooseTheirPanel)
{
   // Options opens the options screen; Escape there returns.
   struct Case
   {
      U16 key;
      const char* message;
      const char* chosen;
      const char* screen;
   } cases[] = {
       {c_key1, "Play chosen.", "PlayPanel", "StartScreen"},
       {U16(KEY_0 + 2), "Options screen opened.", "OptionsPanel", "OptionsScreen"},
       {KEY_ESCAPE, "Options screen closed.", "OptionsPanel", "StartScreen"},
       {c_key1, "Play chosen.", "PlayPanel", "StartScreen"},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      press(c.key);
      EXPECT_TRUE(printed(c.message)) << c.message;
      for (const char* panel : {"PlayPanel", "OptionsPanel", "QuitPanel"})
         EXPECT_EQ(valueOf(panel), std::strcmp(panel, c.chosen) == 0 ? "1" : "0") << c.message << " " << panel;
      EXPECT_EQ(canvas->getContent(), control(c.screen)) << c.message;
      EXPECT_EQ(profileOf("StartScreen"), "DemoBackdropProfile0") << c.message;
   }
   EXPECT_FALSE(Con::getBoolVariable("$Demo::quitting"));
}

TEST_F(DemoInputTest, MouseClicksChooseAPanelOnlyWhenReleasedOverIt)
{
   struct Case
   {
      const char* name;
      S32 downX, downY, upX, upY;
      const char* message; // null: nothing chosen
      const char* chosen;
   };
   const Case cases[] = {
      {"click on Options", 452, 300, 452, 300, "Options screen opened.", "OptionsPanel"},
      {"click on the Play icon", 270, 200, 270, 200, "Play chosen.", "PlayPanel"},
      {"press on Options, release off it", 452, 300, 452, 500, nullptr, "PlayPanel"},
      {"press beside the panels", 100, 300, 452, 300, nullptr, "PlayPanel"},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      moveTo(c.downX, c.downY);
      leftButton(true);
      moveTo(c.upX, c.upY);
      leftButton(false);
      if (c.message)
         EXPECT_TRUE(printed(c.message)) << c.name;
      else
         for (const auto& message : messages())
            EXPECT_EQ(message.text.find("chosen"), std::string::npos) << c.name << ": " << message.text;
      for (const char* panel : {"PlayPanel", "OptionsPanel", "QuitPanel"})
         EXPECT_EQ(valueOf(panel), std::strcmp(panel, c.chosen) == 0 ? "1" : "0") << c.name << " " << panel;
      if (canvas->getContent() == control("OptionsScreen")) press(KEY_ESCAPE);
   }
   EXPECT_FALSE(Con::getBoolVariable("$Demo::quitting"));
}

TEST_F(DemoInputTest, OptionsScreenTakesClicksKeysAndDrags)
{
   press(U16(KEY_0 + 2));
   ASSERT_EQ(canvas->getContent(), control("OptionsScreen"));

   // A click on the fourth row of the backdrop list recolours both screens.
   GuiControl* list = control("OptionsBackdropList");
   ASSERT_NE(list, nullptr);
   const S32 row = list->getExtent().y / 24;
   Point2I at = list->toScreenPoint(Point2I(40, 3 * row + row / 2));
   messages().clear();
   moveTo(at.x, at.y);
   leftButton(true);
   leftButton(false);
   EXPECT_TRUE(printed("Options: backdrop Slate."));
   EXPECT_EQ(profileOf("StartScreen"), "DemoBackdropProfile3");
   EXPECT_EQ(profileOf("OptionsScreen"), "DemoBackdropProfile3");

   // Typing into the name field after a click on it.
   GuiControl* name = control("OptionsName");
   at = name->toScreenPoint(Point2I(200, 10));
   moveTo(at.x, at.y);
   leftButton(true);
   leftButton(false);
   EXPECT_EQ(canvas->getFirstResponder(), name);
   press(KEY_END);
   for (char letter : {'b', 'o'})
      press(U16(KEY_A + (letter - 'a')), 0, U16(letter));
   EXPECT_EQ(valueOf("OptionsName"), "Playerbo");

   // A press on the slider's right end and a drag back to its middle; the
   // label follows the value.
   GuiControl* slider = control("OptionsVolume");
   at = slider->toScreenPoint(Point2I(slider->getExtent().x - 6, 10));
   moveTo(at.x, at.y);
   leftButton(true);
   EXPECT_EQ(valueOf("OptionsVolumeValue"), "100");
   at = slider->toScreenPoint(Point2I(5 + (slider->getExtent().x - 10) / 2, 10));
   moveTo(at.x, at.y);
   leftButton(false);
   EXPECT_EQ(valueOf("OptionsVolumeValue"), "50");

   // The drop-down opens a list over the screen; a click on its third row
   // chooses it and closes the list.
   GuiControl* menu = control("OptionsDifficulty");
   at = menu->toScreenPoint(Point2I(20, 10));
   moveTo(at.x, at.y);
   leftButton(true);
   leftButton(false);
   ASSERT_EQ(canvas->size(), 2u) << "the open list is a dialog over the screen";
   GuiControl* open = dynamic_cast<GuiControl*>(canvas->at(1));
   ASSERT_NE(open, nullptr);
   EXPECT_EQ(open->getLayer(), 99);
   const S32 top = menu->toScreenPoint(Point2I(0, menu->getExtent().y)).y;
   messages().clear();
   moveTo(at.x, top + 2 * 20 + 10);
   leftButton(true);
   leftButton(false);
   EXPECT_TRUE(printed("Options: difficulty Hard."));
   EXPECT_EQ(canvas->size(), 1u);

   // Escape returns; Options opens the screen again and its close button
   // closes it.
   press(KEY_ESCAPE);
   EXPECT_EQ(canvas->getContent(), control("StartScreen"));
   press(U16(KEY_0 + 2));
   ASSERT_EQ(canvas->getContent(), control("OptionsScreen"));
   GuiControl* window = control("OptionsWindow");
   at = window->toScreenPoint(Point2I(window->getExtent().x - 14, 10));
   moveTo(at.x, at.y);
   leftButton(true);
   leftButton(false);
   EXPECT_EQ(canvas->getContent(), control("StartScreen"));
   EXPECT_FALSE(Con::getBoolVariable("$Demo::quitting"));
}

TEST_F(DemoInputTest, NewsLinkPrintsItsTarget)
{
   // The link is the news box's third line; its first line is plain text.
   const struct
   {
      S32 x, y;
      bool link;
   } cases[] = {{300, 456, false}, {290, 489, true}};
   for (const auto& c : cases)
   {
      messages().clear();
      moveTo(c.x, c.y);
      leftButton(true);
      leftButton(false);
      EXPECT_EQ(printed("NewsText link: news"), c.link) << c.y;
   }
   EXPECT_EQ(valueOf("PlayPanel"), "0");
   EXPECT_FALSE(Con::getBoolVariable("$Demo::quitting"));
}

TEST_F(DemoInputTest, QuitKeys)
{
   struct Case
   {
      const char* name;
      U16 key;
      U8 modifier;
      bool quits;
   } cases[] = {
       {"3", U16(KEY_0 + 3), 0, true},
       {"escape", KEY_ESCAPE, 0, true},
       {"ctrl q", c_keyQ, ModifierLCtrl, true},
       {"right ctrl q", c_keyQ, ModifierRCtrl, true},
       {"q", c_keyQ, 0, false},
       {"alt q", c_keyQ, ModifierLAlt, false},
   };
   for (const Case& c : cases)
   {
      Con::setVariable("$Demo::quitting", "0");
      press(c.key, c.modifier);
      EXPECT_EQ(Con::getBoolVariable("$Demo::quitting"), c.quits) << c.name;
   }
}

TEST_F(DemoInputTest, TabCyclesThePanels)
{
   EXPECT_EQ(canvas->getFirstResponder(), control("PlayPanel"));
   const struct
   {
      U8 modifier;
      const char* focus;
   } steps[] = {
       {0, "OptionsPanel"},
       {0, "QuitPanel"},
       {0, "PlayPanel"},
       {ModifierLShift, "QuitPanel"},
       {ModifierLShift, "OptionsPanel"},
   };
   for (const auto& step : steps)
   {
      press(KEY_TAB, step.modifier);
      EXPECT_EQ(canvas->getFirstResponder(), control(step.focus)) << step.focus;
   }
}

TEST_F(DemoInputTest, MouseFindsTheControlWhoseTooltipShows)
{
   const struct
   {
      S32 x, y;
      const char* name;
      const char* tooltip;
   } cases[] = {
       {452, 318, "OptionsPanel", "Options (key 2): change the backdrop colour"},
       {300, 200, "PlayPanel", "Play (key 1)"},
       // The icon and the pips pass hit tests on to their panel.
       {270, 390, "QuitPanel", "Quit (key 3, Ctrl+Q or Escape)"},
       {400, 40, "TitleLogo", "Kestrova Games: start screen demo"},
       {120, 500, "StartScreen", ""},
   };
   for (const auto& c : cases)
   {
      MouseMoveEvent move;
      move.x = c.x;
      move.y = c.y;
      canvas->processMouseMoveEvent(&move);
      GuiControl* hit = canvas->getMouseControl();
      ASSERT_NE(hit, nullptr) << c.name;
      EXPECT_EQ(hit, control(c.name)) << c.name;
      EXPECT_STREQ(hit->mTooltip ? hit->mTooltip : "", c.tooltip) << c.name;
   }
}
