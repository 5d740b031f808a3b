// Text controls drawn on the machine's GL (Mesa, off-screen) and read back:
// the label's modulated text, the text's opacity, the edit line's
// selection, cursor and mask, and the number field's arrow box.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiRenderFixture.h"
#include "guiTextTestFixture.h"

#include "dgl/dgl.h"
#include "gui/controls/guiButtonCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextEditSliderCtrl.h"

namespace
{
const S32 TextWidth = 256;
const S32 TextHeight = 64;

class GuiTextRenderTest : public GuiDrawTest<GuiTextTest>
{
protected:
   GuiControlProfile* look = nullptr;

   GuiTextRenderTest() : GuiDrawTest("gui text", TextWidth, TextHeight) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      eval("new GuiControlProfile(LookProfile) { fontType = \"DejaVu Sans\"; fontSize = 14;"
           " fontColor = \"255 255 255 255\"; fontColorHL = \"255 255 0 255\"; fillColor = \"0 128 0 255\";"
           " fillColorHL = \"0 0 255 255\"; cursorColor = \"255 0 0 255\"; canKeyFocus = true; };");
      look = dynamic_cast<GuiControlProfile*>(Sim::findObject("LookProfile"));
   }

   template <class T> T* make(S32 x, S32 y, S32 w, S32 h)
   {
      T* control = makeControl<T>(x, y, w, h, content);
      control->setControlProfile(look);
      return control;
   }

   void clear()
   {
      dglClearBitmapModulation();
      clearWindow();
   }

   void draw(GuiControl* control)
   {
      dglSetClipRect(control->getBounds());
      control->onRender(control->getPosition(), control->getBounds());
   }

   void readBack() { readWindow(); }

   static bool lit(const ColorI& c) { return c.red > 0 || c.green > 0 || c.blue > 0; }

   // Columns [left, right] of lit pixels within a rectangle; -1 when none.
   void litColumns(const RectI& area, S32& left, S32& right) const
   {
      left = right = -1;
      for (S32 x = area.point.x; x < area.point.x + area.extent.x; x++)
         for (S32 y = area.point.y; y < area.point.y + area.extent.y; y++)
            if (lit(at(x, y)))
            {
               if (left < 0) left = x;
               right = x;
            }
   }
};
} // namespace

TEST_F(GuiTextRenderTest, LabelTextIsModulatedAndJustified)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   look->mAlignment = GuiControlProfile::CenterJustify;
   GuiTextCtrl* label = make<GuiTextCtrl>(0, 0, 128, 24);
   label->setText("Hi");
   label->setModulationColor(1.0f, 0.0f, 0.0f);

   clear();
   draw(label);
   readBack();

   S32 left, right;
   litColumns(RectI(0, 0, 128, 24), left, right);
   ASSERT_GE(left, 0) << "no text drawn";
   const S32 textWidth = S32(look->mFont->getStrWidth("Hi"));
   EXPECT_NEAR((left + right) / 2, 64, 3);
   EXPECT_LE(right - left + 1, textWidth + 2);
   bool sawRed = false;
   for (S32 y = 0; y < 24; y++)
      for (S32 x = left; x <= right; x++)
      {
         const ColorI c = at(x, y);
         EXPECT_EQ(c.green, 0) << x << "," << y;
         EXPECT_EQ(c.blue, 0) << x << "," << y;
         sawRed = sawRed || c.red > 200;
      }
   EXPECT_TRUE(sawRed);
   // Nothing below the label.
   litColumns(RectI(0, 24, TextWidth, TextHeight - 24), left, right);
   EXPECT_EQ(left, -1);
}

// White text on black: a label's and a button's text, and a colour switched
// to inside the text, fade with the control's alpha.
TEST_F(GuiTextRenderTest, LabelAndButtonTextFollowTheControlsAlpha)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   look->mFontColors[1].set(255, 255, 255, 255);
   GuiTextCtrl* label = make<GuiTextCtrl>(0, 0, 128, 24);
   label->setText("HH");
   GuiButtonCtrl* button = make<GuiButtonCtrl>(0, 24, 128, 24);
   button->setText("HH");
   GuiTextCtrl* coded = make<GuiTextCtrl>(128, 0, 128, 24);
   coded->setText("\x02HH");
   struct Row
   {
      const char* name;
      GuiControl* control;
   };
   const Row rows[] = {{"label", label}, {"button", button}, {"colour code", coded}};
   for (const Row& row : rows)
   {
      // Its fields take script values as those of a control made by script.
      row.control->setModStaticFields(true);
      // The brightest text pixel at each alpha; alpha above 1 or below 0
      // counts as 1 or 0.
      const char* alphas[] = {"1", "0.5", "0", "2", "-1"};
      S32 brightest[5];
      for (U32 i = 0; i < 5; i++)
      {
         eval((std::string(row.control->getIdString()) + ".alpha = " + alphas[i] + ";").c_str());
         clear();
         draw(row.control);
         readBack();
         brightest[i] = 0;
         const RectI& box = row.control->getBounds();
         for (S32 y = box.point.y; y < box.point.y + box.extent.y; y++)
            for (S32 x = box.point.x; x < box.point.x + box.extent.x; x++)
               brightest[i] = getMax(brightest[i], S32(at(x, y).red));
      }
      SCOPED_TRACE(row.name);
      EXPECT_GE(brightest[0], 250);
      EXPECT_NEAR(brightest[1], brightest[0] / 2, 3);
      EXPECT_EQ(brightest[2], 0);
      EXPECT_EQ(brightest[3], brightest[0]);
      EXPECT_EQ(brightest[4], 0);
   }
}

TEST_F(GuiTextRenderTest, EditLineDrawsSelectionCursorAndMask)
{
   if (!haveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
   look->mBorderColorHL.set(255, 0, 255, 255);
   GuiTextEditCtrl* edit = make<GuiTextEditCtrl>(0, 0, 200, 24);
   edit->mFocusBorder = true;
   edit->setText("hello");
   edit->setFirstResponder();
   ASSERT_TRUE(edit->isFirstResponder());
   press(edit, "<home><right><+right><+right>");
   // Four frames and more than 500 ms turn the cursor on.
   for (S32 i = 0; i < 4; i++)
   {
      advanceTime(200);
      canvas->renderFrame(true, false);
   }

   clear();
   draw(edit);
   readBack();

   GFont* font = look->mFont;
   const S32 spacing = look->mFontSpacing;
   const S32 textLeft = 3;
   const S32 selLeft = textLeft + S32(font->getStrWidth("h")) + spacing;
   const S32 selRight = textLeft + S32(font->getStrWidth("hel")) + 3 * spacing; // exclusive
   const S32 textTop = (24 - S32(font->getHeight())) / 2;

   // The selection's background covers the control's full height.
   EXPECT_EQ(colourText(at(selLeft, 0)), "0 0 255");
   EXPECT_EQ(colourText(at(selRight - 1, 23)), "0 0 255");
   EXPECT_EQ(colourText(at(selLeft - 1, 1)), "0 0 0");
   // The focus outline.
   EXPECT_EQ(colourText(at(0, 12)), "255 0 255");
   EXPECT_EQ(colourText(at(199, 12)), "255 0 255");
   EXPECT_EQ(colourText(at(100, 23)), "255 0 255");
   // The cursor line at the selection's end.
   EXPECT_EQ(colourText(at(selRight, textTop + 2)), "255 0 0");
   EXPECT_EQ(colourText(at(selRight, textTop + S32(font->getHeight()) - 1)), "255 0 0");

   // Selected glyphs in fontColorHL, the others in fontColor.
   bool yellow = false, white = false;
   for (S32 y = 0; y < 24; y++)
   {
      for (S32 x = selLeft; x < selRight; x++)
         yellow = yellow || (at(x, y).red > 200 && at(x, y).green > 200 && at(x, y).blue < 100);
      for (S32 x = 0; x < selLeft; x++)
         white = white || (at(x, y).red > 200 && at(x, y).green > 200 && at(x, y).blue > 200);
   }
   EXPECT_TRUE(yellow);
   EXPECT_TRUE(white);

   // Password mode draws one mask per unit and no selection without focus.
   GuiTextEditCtrl* secret = make<GuiTextEditCtrl>(0, 32, 200, 24);
   secret->mPasswordText = true;
   secret->setText("WWWW");
   press(secret, "<^a>");
   clear();
   draw(secret);
   readBack();
   S32 left, right;
   litColumns(RectI(0, 32, 200, 24), left, right);
   ASSERT_GE(left, 0);
   const S32 maskRun = 4 * (S32(font->getStrWidth("*")) + spacing);
   EXPECT_LE(right - left + 1, maskRun);
   EXPECT_LT(maskRun, S32(font->getStrWidth("WWWW")));
   for (S32 y = 32; y < 56; y++)
      for (S32 x = 0; x < 200; x++)
         ASSERT_NE(colourText(at(x, y)), "0 0 255") << x << "," << y;
}

TEST_F(GuiTextRenderTest, NumberFieldArrows)
{
   GuiTextEditSliderCtrl* slider = make<GuiTextEditSliderCtrl>(0, 0, 100, 20);
   slider->mRange.set(0.0f, 10.0f);
   slider->setText("5");

   // The box is x 86..99; arrows centred on x 93, four rows each: the
   // upper one on rows 3..6 (2 to 8 wide), the lower one on rows 13..16.
   struct Probe
   {
      S32 x, y;
      const char* color;
   };
   const Probe idle[] = {
       {93, 3, "0 0 0"},   {92, 3, "0 0 0"},    {91, 3, "0 128 0"},     {89, 6, "0 0 0"},
       {96, 6, "0 0 0"},   {88, 6, "0 128 0"},  {89, 13, "0 0 0"},      {96, 13, "0 0 0"},
       {93, 16, "0 0 0"},  {91, 16, "0 128 0"}, {86, 1, "255 255 255"}, {90, 10, "255 255 255"},
       {99, 0, "0 128 0"}, {93, 17, "0 128 0"},
   };
   clear();
   draw(slider);
   readBack();
   for (const Probe& p : idle)
      EXPECT_EQ(colourText(at(p.x, p.y)), p.color) << p.x << "," << p.y;

   // A held lower arrow sits one row lower.
   slider->onMouseDown(mouseEvent(95, 15));
   const Probe held[] = {{93, 17, "0 0 0"}, {89, 13, "0 128 0"}, {89, 14, "0 0 0"}, {93, 3, "0 0 0"}};
   clear();
   draw(slider);
   readBack();
   for (const Probe& p : held)
      EXPECT_EQ(colourText(at(p.x, p.y)), p.color) << p.x << "," << p.y;
   slider->onMouseUp(mouseEvent(95, 15));
}
