// Buttons driven by synthetic input through a canvas without a window: the
// press state machine, the three button types, keys and accelerators, the
// profile sounds on OpenAL Soft's null output, and the state bitmaps of the
// bitmap button (loaded without GL).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "guiContainerFixture.h"

#include "audio/audioTestUtil.h"

#include "audio/audio.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiButtonCtrl.h"
#include "gui/controls/guiCheckBoxCtrl.h"
#include "gui/controls/guiRadioCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

namespace
{
// Each test gets a 640 x 480 canvas without a window, with a content control to place buttons in;
// the input helpers feed it events.
class ButtonTest : public GuiCanvasTest<GuiImageTest>
{
protected:
   ButtonTest() : GuiCanvasTest(640, 480) {}
};
} // namespace

TEST_F(ButtonTest, ReleaseFiresOnlyOverTheButton)
{
   GuiButtonCtrl* button = makeControl<GuiButtonCtrl>(100, 100, 100, 30, content, "Push");
   ASSERT_NE(button, nullptr);
   // Each click adds one to $clicks, so the count shows how many releases fired.
   button->mConsoleCommand = gStringTable->insert("$clicks++;");

   struct Step
   {
      char what; // 'm' move, 'd' press, 'u' release
      S32 x, y;
   };
   struct Case
   {
      const char* name;
      std::vector<Step> steps;
      S32 clicks;
   };
   // The button covers 100–200 by 100–130. A click counts only if the press began over the button
   // and the release happens over it, even after the cursor left and came back.
   const Case cases[] = {
       {"press and release inside", {{'m', 150, 110}, {'d', 0, 0}, {'u', 0, 0}}, 1},
       {"press, drag out, release outside", {{'m', 150, 110}, {'d', 0, 0}, {'m', 300, 300}, {'u', 0, 0}}, 0},
       {"press, drag out and back in, release",
        {{'m', 150, 110}, {'d', 0, 0}, {'m', 300, 300}, {'m', 120, 120}, {'u', 0, 0}},
        1},
       {"press outside, release inside", {{'m', 300, 300}, {'d', 0, 0}, {'m', 150, 110}, {'u', 0, 0}}, 0},
   };
   for (const Case& c : cases)
   {
      Con::setIntVariable("$clicks", 0);
      // Each case starts with the cursor outside the button, so its first move is an entry.
      moveTo(400, 400);
      for (const Step& s : c.steps)
      {
         // Press and release steps act at the current cursor position; their coordinates are not
         // read.
         if (s.what == 'm')
            moveTo(s.x, s.y);
         else
            mouseButton(s.what == 'd');
      }
      EXPECT_EQ(Con::getIntVariable("$clicks"), c.clicks) << c.name;
      // Every case must leave the button unpressed and the mouse unlocked, or the next case would
      // start mid-press.
      EXPECT_FALSE(button->isPressed()) << c.name;
      EXPECT_EQ(canvas->getMouseLockedControl(), nullptr) << c.name;
   }
}

TEST_F(ButtonTest, RadioClickTurnsOffItsGroupUnderTheSameParentOnly)
{
   eval(R"(
      function buildRadios()
      {
         %a = new GuiControl(GroupA) { position = "0 0"; extent = "300 100"; };
         %a.add(new GuiRadioCtrl(R1) { variable = "$r1"; command = "$radioCommand = $ThisControl;"; });
         %a.add(new GuiRadioCtrl(R2) { variable = "$r2"; });
         // Another group number and a push button of the same group stay as they are.
         %a.add(new GuiRadioCtrl(R5) { groupNum = 5; });
         %a.add(new GuiButtonCtrl(RadioLikeButton) { buttonType = "RadioButton"; groupNum = 7; });
         %b = new GuiControl(GroupB) { position = "0 200"; extent = "300 100"; };
         %b.add(new GuiRadioCtrl(R3));
         Content.add(%a);
         Content.add(%b);
      }
   )");
   // The script below adds to Content by name, so the fixture's content control needs that name
   // before buildRadios runs.
   content->assignName("Content");
   eval("buildRadios();");
   auto on = [&](const char* name) { return find<GuiButtonBaseCtrl>(name)->getStateOn(); };
   // R2, R3 and R5 start on; the click below must turn off only the one in R1's parent and group.
   for (const char* name : {"R2", "R3", "R5"})
      find<GuiButtonBaseCtrl>(name)->setScriptValue("1");
   EXPECT_STREQ(Con::getVariable("$r2"), "1");

   // A sentinel, so a radio click that wrote $ThisControl would show up.
   Con::setVariable("$ThisControl", "none");
   eval("R1.performClick();");
   EXPECT_TRUE(on("R1"));
   EXPECT_FALSE(on("R2"));
   EXPECT_TRUE(on("R3")) << "under another parent";
   EXPECT_TRUE(on("R5")) << "another group number";
   // Radio clicks run the command without "$ThisControl" and write no variable.
   EXPECT_STREQ(Con::getVariable("$radioCommand"), "none");
   EXPECT_STREQ(Con::getVariable("$r1"), "");
   EXPECT_STREQ(Con::getVariable("$r2"), "1");

   eval("R2.performClick();");
   EXPECT_FALSE(on("R1"));
   EXPECT_TRUE(on("R2"));
}

TEST_F(ButtonTest, EachTypeRunsItsCommandItsOwnWay)
{
   eval(R"(
      function ScriptedPush::onAction(%this) { $scriptAction++; }
      function ScriptedToggle::onAction(%this) { $scriptAction++; }
      new GuiButtonCtrl(Pusher) { command = "$ran++;"; };
      new GuiButtonCtrl(Toggler) { buttonType = "ToggleButton"; command = "$ran++;"; variable = "$toggled"; };
      new GuiButtonCtrl(ScriptedPush);
      new GuiButtonCtrl(ScriptedToggle) { buttonType = "ToggleButton"; };
   )");
   struct Case
   {
      const char* button;
      const char* thisControl; // after the click; "-" when untouched
      const char* variable;    // $toggled after the click
      S32 ran;
      S32 scriptAction;
   };
   // Toggler runs twice in a row and flips $toggled from 1 to 0, so the case order matters. A push
   // button sets $ThisControl to its id. With no command, ScriptedPush calls onAction, while
   // ScriptedToggle calls neither.
   const Case cases[] = {
       {"Toggler", "-", "1", 1, 0},     {"Toggler", "-", "0", 1, 0},       {"Pusher", "Pusher", "", 1, 0},
       {"ScriptedPush", "-", "", 0, 1}, {"ScriptedToggle", "-", "", 0, 0},
   };
   Con::setVariable("$toggled", "");
   for (const Case& c : cases)
   {
      Con::setVariable("$ThisControl", "-");
      Con::setIntVariable("$ran", 0);
      Con::setIntVariable("$scriptAction", 0);
      // $toggled is kept between the Toggler cases so the second one sees the value the first
      // left.
      if (std::string(c.button) != "Toggler") Con::setVariable("$toggled", "");
      eval((std::string(c.button) + ".performClick();").c_str());
      std::string expected = c.thisControl;
      // The id is only known after the objects exist, so the expected name is turned into the id
      // string here.
      if (expected != "-") expected = std::to_string(find<GuiControl>(c.thisControl)->getId());
      EXPECT_EQ(std::string(Con::getVariable("$ThisControl")), expected) << c.button;
      EXPECT_STREQ(Con::getVariable("$toggled"), c.variable) << c.button;
      EXPECT_EQ(Con::getIntVariable("$ran"), c.ran) << c.button;
      EXPECT_EQ(Con::getIntVariable("$scriptAction"), c.scriptAction) << c.button;
   }

   // An inactive button does nothing; the value follows the bound variable at wake.
   Con::setVariable("$toggled", "0");
   eval("Toggler.setActive(false); Toggler.performClick();");
   EXPECT_STREQ(Con::getVariable("$toggled"), "0");
   Con::setVariable("$toggled", "1");
   // Adding to the awake content wakes Toggler, which then reads 1 from its bound variable.
   content->addObject(Sim::findObject("Toggler"));
   EXPECT_STREQ(eval("return Toggler.getValue();"), "1");
}

TEST_F(ButtonTest, KeysAndAccelerators)
{
   GuiButtonCtrl* button = makeControl<GuiButtonCtrl>(10, 10, 100, 30, content, "Keyed");
   button->mConsoleCommand = gStringTable->insert("$clicks++;");
   button->mAcceleratorKey = gStringTable->insert("k");
   canvas->setContent(content); // rebuilds the accelerator map
   // The letter code is taken as an offset from KEY_A by the letter's place in the alphabet.
   const U16 keyK = KEY_A + ('k' - 'a');

   struct Case
   {
      const char* name;
      bool pressFirst; // accelerator press leaves the button pressed
      U16 key;
      U8 modifier;
      S32 clicks;
   };
   // A release of Return or Space clicks only when the button was left pressed by its accelerator
   // and no modifier is held.
   const Case cases[] = {
       {"return while pressed", true, KEY_RETURN, 0, 1},
       {"space while pressed", true, KEY_SPACE, 0, 1},
       {"return with shift", true, KEY_RETURN, ModifierLShift, 0},
       {"return while not pressed", false, KEY_RETURN, 0, 0},
   };
   for (const Case& c : cases)
   {
      Con::setIntVariable("$clicks", 0);
      if (c.pressFirst) button->acceleratorKeyPress(0);
      GuiEvent event;
      event.keyCode = U8(c.key);
      event.modifier = c.modifier;
      // onKeyUp reports the key as consumed exactly when it clicked.
      const bool consumed = button->onKeyUp(event);
      EXPECT_EQ(consumed, c.clicks == 1) << c.name;
      EXPECT_EQ(Con::getIntVariable("$clicks"), c.clicks) << c.name;
      // Releasing the accelerator resets the pressed state so that the next case starts fresh.
      button->acceleratorKeyRelease(0);
   }

   // Through the canvas: the press arms it, the release fires once.
   Con::setIntVariable("$clicks", 0);
   // key() goes through the canvas, which finds the button by the accelerator map built in
   // setContent.
   EXPECT_TRUE(key(keyK, ActionMake));
   EXPECT_TRUE(button->isPressed());
   EXPECT_EQ(Con::getIntVariable("$clicks"), 0);
   EXPECT_TRUE(key(keyK, ActionBreak));
   EXPECT_FALSE(button->isPressed());
   EXPECT_EQ(Con::getIntVariable("$clicks"), 1);

   // An inactive button swallows keys and ignores its accelerator.
   button->setActive(false);
   GuiEvent event;
   event.keyCode = KEY_RETURN;
   // While inactive, both key calls still return true, and the accelerator below leaves the count
   // at 1.
   EXPECT_TRUE(button->onKeyDown(event));
   EXPECT_TRUE(button->onKeyUp(event));
   key(keyK, ActionMake);
   key(keyK, ActionBreak);
   EXPECT_EQ(Con::getIntVariable("$clicks"), 1);
}

TEST_F(ButtonTest, TextAndLanguageStrings)
{
   GuiButtonCtrl* button = makeControl<GuiButtonCtrl>(0, 0, 140, 30, nullptr, "Texty");
   // The default text is "Button", and the extent given at creation is kept.
   EXPECT_STREQ(button->getText(), "Button");
   EXPECT_EQ(button->getExtent(), Point2I(140, 30));
   eval("Texty.setText(\"Play\");");
   EXPECT_STREQ(eval("return Texty.getText();"), "Play");
   // An unset id variable changes nothing.
   eval("Texty.setTextID(\"NoSuchId\");");
   EXPECT_STREQ(button->getText(), "Play");
   EXPECT_STREQ(button->mButtonTextID, "");

   // The subclasses start with their own defaults: empty text, the check type with a zero box
   // offset, and the radio type.
   GuiBitmapButtonCtrl* bitmapButton = makeControl<GuiBitmapButtonCtrl>(0, 0, 10, 10);
   EXPECT_STREQ(bitmapButton->getText(), "");
   GuiCheckBoxCtrl* box = makeControl<GuiCheckBoxCtrl>(0, 0, 10, 10);
   EXPECT_EQ(box->mButtonType, GuiButtonBaseCtrl::ButtonTypeCheck);
   EXPECT_EQ(box->getBoxOffset(), 0);
   GuiRadioCtrl* radio = makeControl<GuiRadioCtrl>(0, 0, 10, 10);
   EXPECT_EQ(radio->mButtonType, GuiButtonBaseCtrl::ButtonTypeRadio);
}

// ---------------------------------------------------------------------------
// Sounds

namespace
{
class ButtonSoundTest : public ButtonTest
{
protected:
   void SetUp() override
   {
      ButtonTest::SetUp();
      // The WAV goes under the test folder, which is added to the resource paths so that
      // "sounds/click.wav" in the profiles resolves.
      AudioTest::writeFile("sounds/click.wav",
                           AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 2.0, 440.0)));
      gResourceManager->addPath(mFolder->path().c_str());
      AudioTest::useOutput("null");
      // The test is skipped when no OpenAL device opens on the null output.
      if (!Audio::OpenALInit()) GTEST_SKIP() << "no OpenAL output";
      eval(R"(
            datablock AudioDescription(ClickDescription) { volume = 1; };
            datablock AudioProfile(DownSound) { description = ClickDescription; filename = "sounds/click.wav"; };
            datablock AudioProfile(OverSound) { description = ClickDescription; filename = "sounds/click.wav"; };
            new GuiControlProfile(SoundProfile) { modal = true; soundButtonDown = DownSound; soundButtonOver = OverSound; };
         )");
   }

   void TearDown() override
   {
      Audio::OpenALShutdown();
      ButtonTest::TearDown();
   }

   // Sounds started since the serial counter was set to first.
   static S32 soundsSince(U32 first)
   {
      S32 count = 0;
      for (U32 serial = first; serial < first + 8; serial++)
         if (alxIsPlaying(serial)) count++;
      return count;
   }
};
} // namespace

TEST_F(ButtonSoundTest, HoverAndPressPlayTheProfileSounds)
{
   GuiButtonCtrl* button = makeControl<GuiButtonCtrl>(100, 100, 100, 30, content);
   button->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("SoundProfile")));
   button->mAcceleratorKey = gStringTable->insert("k");
   canvas->setContent(content);
   moveTo(400, 400);

   struct Case
   {
      const char* name;
      std::function<void()> act;
      S32 sounds;
   };
   const U16 keyK = KEY_A + ('k' - 'a');
   // The cases run in order and share the cursor and button state, so each depends on the one
   // before. Entering plays the over sound once, a press plays the down sound, and an accelerator
   // plays it on its release.
   const Case cases[] = {
       {"entering plays the hover sound", [&] { moveTo(150, 110); }, 1},
       {"moving inside plays nothing", [&] { moveTo(160, 112); }, 0},
       {"a press plays the down sound", [&] { mouseButton(true); }, 1},
       {"the release plays nothing", [&] { mouseButton(false); }, 0},
       {"leaving plays nothing", [&] { moveTo(400, 400); }, 0},
       {"an accelerator plays the down sound on release",
        [&]
        {
           key(keyK, ActionMake);
           key(keyK, ActionBreak);
        },
        1},
       {"an inactive button stays quiet",
        [&]
        {
           button->setActive(false);
           moveTo(150, 110);
           mouseButton(true);
           mouseButton(false);
        },
        0},
   };
   // Moving the serial window by 100 per case, and stopping all sounds after each, keeps one
   // case's sounds out of the next count.
   U32 serial = 100;
   for (const Case& c : cases)
   {
      Audio::setNextSerial(serial);
      c.act();
      EXPECT_EQ(soundsSince(serial), c.sounds) << c.name;
      alxStopAll();
      serial += 100;
   }
}

// ---------------------------------------------------------------------------
// Bitmap buttons

TEST_F(ButtonTest, StateBitmapsFallBackInOrder)
{
   struct Case
   {
      const char* name;
      std::vector<const char*> files; // suffixes present ("" is the bare name)
      const char* states[4];          // suffix each state shows, "x" for none
   };
   // States 0–3 take the suffixes _n, _h, _d and _i. A missing highlight falls back to normal, a
   // missing pressed to highlight and then normal, and a missing inactive to normal. A bare name
   // alone serves all four, and with no file at all every state is empty.
   const Case cases[] = {
       {"all four", {"_n", "_h", "_d", "_i"}, {"_n", "_h", "_d", "_i"}},
       {"bare name only", {""}, {"", "", "", ""}},
       {"no highlight: pressed falls to normal", {"_n", "_d"}, {"_n", "_n", "_d", "_n"}},
       {"no pressed: falls to highlight", {"_n", "_h"}, {"_n", "_h", "_h", "_n"}},
       {"nothing at all", {}, {"x", "x", "x", "x"}},
   };
   S32 index = 0;
   for (const Case& c : cases)
   {
      // Each case uses its own base name so files written for earlier cases cannot be found.
      const std::string base = "art/b" + std::to_string(index++);
      for (const char* suffix : c.files)
         writeSolid((base + suffix).c_str(), 8, 4, ColorI(1, 2, 3, 255));
      GuiBitmapButtonCtrl* button = makeControl<GuiBitmapButtonCtrl>(0, 0, 20, 20);
      button->setBitmap(base.c_str());
      EXPECT_FALSE(button->getStateTexture(0)) << "asleep: nothing loads yet";
      // Adding to the awake content wakes the button, which loads the state textures.
      content->addObject(button);
      for (S32 state = 0; state < 4; state++)
      {
         const TextureRef& texture = button->getStateTexture(state);
         if (std::string(c.states[state]) == "x")
            EXPECT_FALSE(texture) << c.name << " state " << state;
         else
         {
            ASSERT_TRUE(texture) << c.name << " state " << state;
            EXPECT_STREQ(texture.getName(), (base + c.states[state]).c_str()) << c.name << " state " << state;
         }
      }
      button->deleteObject();
   }
}

TEST_F(ButtonTest, OverlongStateNamesLoadAsMissingFiles)
{
   GuiBitmapButtonCtrl* button = makeControl<GuiBitmapButtonCtrl>(0, 0, 20, 20, content);
   // Names around 1024 characters and far longer all end with every state empty; no such files
   // exist.
   for (size_t length : {1021u, 1022u, 1023u, 1024u, 4000u})
   {
      const std::string name(length, 'a');
      button->setBitmap(name.c_str());
      for (S32 state = 0; state < 4; state++)
         EXPECT_FALSE(button->getStateTexture(state)) << length;
   }
}

TEST_F(ButtonTest, BitmapArrayAlwaysHasFourStates)
{
   // The image has two cells, 6 and 9 wide and 5 high. The rects start one row down and one
   // separator column apart (x 0 and 7), and states 2 and 3 reuse cell 0.
   writeCells("art/two", {6, 9}, 5);
   // An image entirely in the separator colour yields no cells, so the button switches to separate
   // files and finds the _n one.
   writeSolid("art/allSeparator", 4, 4, ColorI(255, 0, 255, 255));
   writeSolid("art/allSeparator_n", 4, 4, ColorI(1, 1, 1, 255));

   GuiBitmapButtonCtrl* two = makeControl<GuiBitmapButtonCtrl>(0, 0, 20, 20);
   two->mUseBitmapArray = true;
   two->setBitmap("art/two");
   content->addObject(two);
   ASSERT_EQ(two->getStateRects().size(), 4u);
   EXPECT_EQ(two->getStateRects()[0], RectI(0, 1, 6, 5));
   EXPECT_EQ(two->getStateRects()[1], RectI(7, 1, 9, 5));
   EXPECT_EQ(two->getStateRects()[2], two->getStateRects()[0]);
   EXPECT_EQ(two->getStateRects()[3], two->getStateRects()[0]);
   EXPECT_TRUE(two->mUseBitmapArray);

   // Nothing to cut (all separator colour): separate state files after all.
   GuiBitmapButtonCtrl* flat = makeControl<GuiBitmapButtonCtrl>(0, 0, 20, 20);
   flat->mUseBitmapArray = true;
   flat->setBitmap("art/allSeparator");
   content->addObject(flat);
   EXPECT_FALSE(flat->mUseBitmapArray);
   EXPECT_TRUE(flat->getStateRects().empty());
   ASSERT_TRUE(flat->getStateTexture(0));
   EXPECT_STREQ(flat->getStateTexture(0).getName(), "art/allSeparator_n");
}

TEST_F(ButtonTest, ZeroExtentTakesTheNormalBitmapSizeAfterAnInspectorChange)
{
   // Only the normal-state file exists, and its 48 x 36 size is what the zero extent takes.
   writeSolid("art/icon_n", 48, 36, ColorI(0, 200, 0, 255));
   GuiBitmapButtonCtrl* button = makeControl<GuiBitmapButtonCtrl>(5, 5, 20, 20, content);
   button->setBitmap("art/icon");
   button->inspectPreApply();
   button->mBounds.extent.set(0, 0);
   button->inspectPostApply();
   EXPECT_EQ(button->getExtent(), Point2I(48, 36));

   // Any other extent is left alone.
   button->inspectPreApply();
   // Only a zero extent in both directions is replaced; 0 x 10 stays as it is.
   button->mBounds.extent.set(0, 10);
   button->inspectPostApply();
   EXPECT_EQ(button->getExtent(), Point2I(0, 10));

   // Sleep drops the textures; a wake loads them again.
   content->removeObject(button);
   EXPECT_FALSE(button->getStateTexture(0));
   content->addObject(button);
   EXPECT_TRUE(button->getStateTexture(0));
}
