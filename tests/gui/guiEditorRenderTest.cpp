// What the GUI editor and its ruler draw, read back from Mesa: the add
// set's frame, the knobs and guide lines of a selected control, and the
// ruler's ticks.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"

#include "gui/editor/guiEditCtrl.h"
#include "gui/editor/guiEditorRuler.h"

namespace
{
class GuiEditorDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   static const S32 Width = 200;
   static const S32 Height = 150;

   GuiEditorDrawTest() : GuiDrawTest("gui editor", Width, Height) {}

   bool near(S32 x, S32 y, ColorI expected) const
   {
      const ColorI got = at(x, y);
      return std::abs(got.red - expected.red) <= 3 && std::abs(got.green - expected.green) <= 3 &&
             std::abs(got.blue - expected.blue) <= 3;
   }
};
} // namespace

TEST_F(GuiEditorDrawTest, TheSelectionShowsKnobsGuidesAndTheAddSetFrame)
{
   GuiControl* root = makeControl(0, 0, Width, Height);
   GuiEditCtrl* editor = makeControl<GuiEditCtrl>(0, 0, Width, Height, root);
   GuiControl* target = makeControl(40, 30, 61, 41, root);
   editor->setRoot(root);
   editor->addSelection(target);
   drawOnWindow(editor);

   const ColorI grey(128, 128, 128, 255), white(255, 255, 255, 255), black(0, 0, 0, 255);
   struct Case
   {
      const char* name;
      S32 x, y;
      ColorI colour;
   };
   // The control spans 40..100 x 30..70: knobs at the corners and the
   // middles of its edges. Without the mouse capture the fill is grey; one
   // selected control has a white outline.
   const Case cases[] = {
       {"top-left knob", 40, 30, grey},
       {"middle-left knob", 40, 50, grey},
       {"bottom-right knob", 100, 70, grey},
       {"top-centre knob", 70, 30, grey},
       {"knob outline", 37, 27, white},
       {"knob outline, far corner", 103, 73, white},
       {"between knobs", 55, 40, black},
       {"guide to the left edge", 20, 30, ColorI(0, 153, 0, 255)},
       {"guide to the top edge", 40, 10, ColorI(0, 153, 0, 255)},
       {"guide to the editor's right edge", 150, 70, ColorI(0, 76, 0, 255)},
       {"add set frame, third outline", 120, 0, ColorI(0, 140, 0, 255)},
       {"add set frame, fourth outline", 120, 1, ColorI(140, 140, 0, 255)},
   };
   for (const Case& c : cases)
      EXPECT_TRUE(near(c.x, c.y, c.colour)) << c.name << ": " << S32(at(c.x, c.y).red) << " "
                                            << S32(at(c.x, c.y).green) << " " << S32(at(c.x, c.y).blue);

   // An inactive editor draws nothing of its own.
   editor->toggle();
   editor->addSelection(target);
   drawOnWindow(editor);
   EXPECT_TRUE(near(40, 30, black));
   EXPECT_TRUE(near(120, 0, black));
}

TEST_F(GuiEditorDrawTest, RulersTickEveryTenPixels)
{
   GuiEditorRuler* across = makeControl<GuiEditorRuler>(0, 0, Width, 20);
   drawOnWindow(across);
   const ColorI white(255, 255, 255, 255), black(0, 0, 0, 255);
   struct Case
   {
      const char* name;
      S32 x, y;
      ColorI colour;
   };
   const Case horizontal[] = {
       {"100s start at 1", 100, 2, black}, {"20s start at 4", 20, 4, black},
       {"20s not above 4", 20, 3, white},  {"10s start at 6", 10, 6, black},
       {"10s not above 6", 10, 5, white},  {"between ticks", 15, 8, white},
       {"ticks end at 10", 10, 11, white},
   };
   for (const Case& c : horizontal)
      EXPECT_TRUE(near(c.x, c.y, c.colour)) << "horizontal " << c.name;

   GuiEditorRuler* down = makeControl<GuiEditorRuler>(0, 0, 20, Height);
   drawOnWindow(down);
   for (const Case& c : horizontal)
      EXPECT_TRUE(near(c.y, c.x, c.colour)) << "vertical " << c.name;
}
