// The colour picker: its value by mode, where the selector may go, the
// dropper's mouse handling, and, drawn on the machine's GL (Mesa,
// off-screen), the colour read back under the selector, the selector's gap
// and a command run from the draw that deletes the picker.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <vector>

#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "dgl/dgl.h"
#include "gui/controls/guiColorPickerCtrl.h"

namespace
{
// Size of the off-screen drawing surface used by the draw tests.
const S32 Width = 128;
const S32 Height = 64;

class GuiColorPickerTest : public GuiTextTest
{
protected:
   // Places the picker at 10 10 (100x40) in content, named LstPickerProbe so scripts can reach it.
   // It resets both counters, so each command run shows up as one increment.
   GuiColorPickerCtrl* makePicker(S32 mode)
   {
      GuiColorPickerCtrl* picker =
          makeControl<GuiColorPickerCtrl>(10, 10, 100, 40, content, "LstPickerProbe");
      picker->mDisplayMode = mode;
      eval("$lstPickCmd = 0; $lstPickAlt = 0;");
      picker->mConsoleCommand = gStringTable->insert("$lstPickCmd++;");
      picker->mAltConsoleCommand = gStringTable->insert("$lstPickAlt++;");
      return picker;
   }

   // Returns a std::string copy of the result, so results compare with == against literals.
   static std::string call(const char* script) { return eval(script); }
};

class GuiColorPickerDrawTest : public GuiDrawTest<GuiColorPickerTest>
{
protected:
   GuiColorPickerDrawTest() : GuiDrawTest("gui colour picker", Width, Height) {}

   // Draws the control on the test window so that pixels, and the picker's read-back colour, can
   // be inspected.
   void draw(GuiControl* control) { drawOnWindow(control); }

   // Brightness (red) at a point; y grows downwards.
   S32 red(S32 x, S32 y) const { return channel(x, y, 0); }
};
} // namespace

TEST_F(GuiColorPickerTest, ValueAndSelectorFollowTheMode)
{
   GuiColorPickerCtrl* picker = makePicker(GuiColorPickerCtrl::Pallet);
   // The extent given to makeControl is kept.
   EXPECT_EQ(picker->getExtent(), Point2I(100, 40));
   EXPECT_EQ(call("return LstPickerProbe.getValue();"), "1.000000 0.000000 1.000000 1.000000");
   eval("LstPickerProbe.setValue(\"0 0.5 1\");");
   EXPECT_EQ(call("return LstPickerProbe.getValue();"), "0.000000 0.500000 1.000000 1.000000")
       << "a missing alpha keeps its value";

   // A refused point leaves the selector where it was, 3 3. Examples: VertAlpha takes x 97 but not
   // 98; BlendColor takes 96 38 but not 5 39; Dropper takes anything from 0 0 to 99 39 but not x
   // 100. The colour modes refuse x 0, and HorizAlpha refuses y 0.
   const struct
   {
      S32 mode;
      const char* point;
      const char* result;
   } cases[] = {
       {GuiColorPickerCtrl::HorizColor, "0 5", "3 3"},     {GuiColorPickerCtrl::VertColor, "0 5", "3 3"},
       {GuiColorPickerCtrl::BlendColor, "0 5", "3 3"},     {GuiColorPickerCtrl::HorizAlpha, "5 0", "3 3"},
       {GuiColorPickerCtrl::VertAlpha, "98 5", "3 3"},     {GuiColorPickerCtrl::VertAlpha, "97 5", "97 5"},
       {GuiColorPickerCtrl::BlendColor, "96 38", "96 38"}, {GuiColorPickerCtrl::BlendColor, "5 39", "3 3"},
       {GuiColorPickerCtrl::Dropper, "0 5", "0 5"},        {GuiColorPickerCtrl::Dropper, "99 39", "99 39"},
       {GuiColorPickerCtrl::Dropper, "100 5", "3 3"},
   };
   for (const auto& c : cases)
   {
      picker->mDisplayMode = c.mode;
      // Set directly in C++ before each script call, so a refused point shows up as 3 3.
      picker->setSelectorPos(Point2I(3, 3));
      eval((std::string("LstPickerProbe.setSelectorPos(\"") + c.point + "\");").c_str());
      EXPECT_EQ(call("return LstPickerProbe.getSelectorPos();"), c.result) << c.mode << " " << c.point;
   }
}

TEST_F(GuiColorPickerTest, DropperFollowsThePointerAndReleaseRunsAltCommand)
{
   GuiColorPickerCtrl* picker = makePicker(GuiColorPickerCtrl::Dropper);
   const Point2I at = picker->toScreenPoint(Point2I(20, 7));
   // In Dropper mode a move alone moves the selector; the release then runs only the alt command.
   picker->onMouseMove(mouseEvent(at.x, at.y));
   EXPECT_EQ(picker->getSelectorPos(), Point2I(20, 7)) << "no press needed";
   picker->onMouseDown(mouseEvent(at.x, at.y));
   picker->onMouseUp(mouseEvent(at.x, at.y));
   EXPECT_STREQ(Con::getVariable("$lstPickAlt"), "1");
   EXPECT_STREQ(Con::getVariable("$lstPickCmd"), "0");

   // Other modes move on a press and run Command on the release.
   picker->mDisplayMode = GuiColorPickerCtrl::HorizColor;
   const Point2I press = picker->toScreenPoint(Point2I(30, 9));
   // In HorizColor mode a move leaves the selector at 20 7; the press moves it.
   picker->onMouseMove(mouseEvent(press.x, press.y));
   EXPECT_EQ(picker->getSelectorPos(), Point2I(20, 7));
   picker->onMouseDown(mouseEvent(press.x, press.y));
   EXPECT_EQ(picker->getSelectorPos(), Point2I(30, 9));
   picker->onMouseUp(mouseEvent(press.x, press.y));
   // The release ran Command once; the alt count stays at 1 from the dropper steps.
   EXPECT_STREQ(Con::getVariable("$lstPickCmd"), "1");
   EXPECT_STREQ(Con::getVariable("$lstPickAlt"), "1");
}

TEST_F(GuiColorPickerDrawTest, PickColorIsReadUnderTheSelector)
{
   GuiColorPickerCtrl* picker = makePicker(GuiColorPickerCtrl::BlendColor);
   // With a red base in blend mode, the point 1 1 reads close to white on all three channels.
   picker->mBaseColor.set(1.0f, 0.0f, 0.0f, 1.0f);
   eval("LstPickerProbe.setSelectorPos(\"1 1\");");
   draw(picker);
   EXPECT_GE(picker->mPickColor.red, 0.9f);
   EXPECT_GE(picker->mPickColor.green, 0.9f);
   EXPECT_GE(picker->mPickColor.blue, 0.9f);

   // Mode 0 never reads back.
   picker->mDisplayMode = GuiColorPickerCtrl::Pallet;
   picker->mPickColor.set(0.0f, 0.0f, 0.0f, 1.0f);
   // The requested update still does not change the colour in mode 0, which stays at the 0 set
   // above.
   eval("LstPickerProbe.updateColor();");
   draw(picker);
   EXPECT_EQ(picker->mPickColor.red, 0.0f);
}

TEST_F(GuiColorPickerDrawTest, SelectorLinesLeaveAGap)
{
   // The horizontal selector line over the black-to-white ramp, at row
   // selector y - 1 of the box (screen row 10 + 1 + 20 - 1).
   GuiColorPickerCtrl* picker = makePicker(GuiColorPickerCtrl::VertAlpha);
   picker->setSelectorPos(Point2I(40, 20));
   draw(picker);
   const S32 row = 10 + 1 + 20 - 1;
   const S32 selX = 10 + 1 + 40;
   std::string marks;
   for (S32 x = selX - 5; x <= selX + 5; x++)
      marks += red(x, row) > red(x, row + 2) + 30 ? '#' : '.';
   EXPECT_EQ(marks, "####...####") << "the line ends 2 pixels either side of the selector";
}

TEST_F(GuiColorPickerDrawTest, CommandRunFromTheDrawMayDeleteThePicker)
{
   // Picking on move runs the command as the moved selector is drawn.
   GuiColorPickerCtrl* picker = makePicker(GuiColorPickerCtrl::BlendColor);
   // With action on move set, drawing the moved selector runs Command, which here deletes the
   // picker in the middle of the draw.
   picker->mActionOnMove = true;
   picker->mConsoleCommand = gStringTable->insert("$lstPickCmd++; LstPickerProbe.delete();");
   eval("LstPickerProbe.setSelectorPos(\"1 1\");");
   draw(picker);
   // The command ran exactly once, and the picker is gone afterwards.
   EXPECT_EQ(call("return $lstPickCmd;"), "1");
   EXPECT_EQ(Sim::findObject("LstPickerProbe"), nullptr);
}
