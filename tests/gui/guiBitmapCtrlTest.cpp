// Bitmap controls: tiling origin, resizing to the bitmap and text bitmaps
// without GL; tiles, the eight-piece border and the check box drawn on the
// machine's GL (Mesa, off-screen) and read back.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "guiImageFixture.h"
#include "guiRenderFixture.h"

#include "dgl/dgl.h"
#include "gui/controls/guiBitmapBorderCtrl.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiBitmapTextCtrl.h"
#include "gui/controls/guiCheckBoxCtrl.h"
#include "gui/controls/guiRotateBitmapCtrl.h"
#include "platform/platformWindow.h"

namespace
{
const char* const FontFace = "DejaVu Sans";

class BitmapCtrlTest : public GuiImageTest
{
protected:
   void SetUp() override
   {
      GuiImageTest::SetUp();
      ASSERT_NE(makeProfile(), nullptr);
   }
};
} // namespace

TEST_F(BitmapCtrlTest, TileOriginWrapsIntoAByte)
{
   writeSolid("art/tile", 32, 20, ColorI(9, 9, 9, 255));
   struct Case
   {
      const char* name;
      bool texture;
      S32 x, y;
      Point2I origin;
   };
   const Case cases[] = {
       {"no texture", false, -1, 300, Point2I(255, 44)},
       {"no texture, below -256 and above 256", false, -257, 511, Point2I(255, 255)},
       {"texture adds its half size", true, 0, 0, Point2I(16, 10)},
       {"texture, wrapped", true, 250, -11, Point2I(10, 255)},
   };
   for (const Case& c : cases)
   {
      GuiBitmapCtrl* control = makeControl<GuiBitmapCtrl>(0, 0, 50, 50, nullptr, "Tiled");
      if (c.texture) eval("Tiled.setBitmap(\"art/tile\");");
      eval(("Tiled.setValue(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ");").c_str());
      EXPECT_EQ(control->getTileOrigin(), c.origin) << c.name;
      control->deleteObject();
   }
}

TEST_F(BitmapCtrlTest, SetBitmapAndResizeTakesTheBitmapSize)
{
   writeSolid("art/picture", 64, 40, ColorI(9, 9, 9, 255));
   GuiControl* parent = makeControl(0, 0, 200, 100);
   GuiBitmapCtrl* control = makeControl<GuiBitmapCtrl>(0, 0, 10, 10, parent, "Picture");
   control->mHorizSizing = GuiControl::horizResizeCenter;

   eval("Picture.setBitmap(\"art/picture\");");
   EXPECT_EQ(control->getExtent(), Point2I(10, 10));
   eval("Picture.setBitmapAndResize(\"art/picture\");");
   EXPECT_EQ(control->getExtent(), Point2I(64, 40));
   // The sizing rules run again: centred in the 200-wide parent.
   EXPECT_EQ(control->getPosition(), Point2I(68, 0));

   // A missing bitmap keeps the size and leaves no texture.
   eval("Picture.setBitmapAndResize(\"art/absent\");");
   EXPECT_EQ(control->getExtent(), Point2I(64, 40));
   EXPECT_FALSE(control->getTexture());

   // After an inspector change a 0 x 0 control takes the bitmap's size.
   eval("Picture.setBitmap(\"art/picture\");");
   control->mBounds.extent.set(0, 0);
   control->inspectPostApply();
   EXPECT_EQ(control->getExtent(), Point2I(64, 40));

   // setTexture shows a texture made elsewhere and keeps the name.
   GuiBitmapCtrl* other = makeControl<GuiBitmapCtrl>(0, 0, 10, 10);
   other->setTexture(control->getTexture());
   EXPECT_EQ(other->getTexture().object(), control->getTexture().object());
   EXPECT_STREQ(other->mBitmapName, "");
}

TEST_F(BitmapCtrlTest, BitmapTextWrapsWithAnySecondArgument)
{
   eval(R"(new GuiControlProfile(LabelProfile) { fontType = "DejaVu Sans"; fontSize = 14; };
           new GuiBitmapTextCtrl(Label) { profile = LabelProfile; extent = "80 40"; };)");
   GuiBitmapTextCtrl* label = dynamic_cast<GuiBitmapTextCtrl*>(Sim::findObject("Label"));
   ASSERT_NE(label, nullptr);
   if (!label->getControlProfile()->mFont) GTEST_SKIP() << "the DejaVu faces are not installed";
   struct Case
   {
      const char* call;
      bool texture;
      bool wrap;
   };
   const Case cases[] = {
       {"Label.setBitmapText(\"x\", \"0\");", true, true},
       {"Label.setBitmapText(\"x\");", true, false},
       {"Label.setBitmapText(\"x\", \"\");", true, true},
       {"Label.setBitmapText(\"\");", false, false},
   };
   for (const Case& c : cases)
   {
      eval(c.call);
      EXPECT_EQ(bool(label->getTexture()), c.texture) << c.call;
      if (c.texture)
      {
         EXPECT_EQ(label->getWrap(), c.wrap) << c.call;
         EXPECT_EQ(label->getTexture().object()->owner, label) << c.call;
         EXPECT_EQ(label->getTexture().getWidth(), 80u) << c.call;
      }
   }

   // After a device change the texture manager asks the control again.
   eval("Label.setBitmapText(\"one two three four\", 1);");
   GBitmap* rebuilt = label->rebuildTexture(nullptr);
   ASSERT_NE(rebuilt, nullptr);
   EXPECT_EQ(rebuilt->getWidth(), 80u);
   EXPECT_EQ(rebuilt->getHeight(), 40u);
   delete rebuilt;
   eval("Label.setValue(5, 5);"); // reads its arguments, moves nothing
   EXPECT_TRUE(label->getTexture());
}

TEST_F(BitmapCtrlTest, RotateFieldsAndSpinMethods)
{
   eval("new GuiRotateBitmapCtrl(Spinner) { angle = 30; center = \"1.5 2\"; };"
        "Spinner.setSpinOffset(3.7, -2.9); Spinner.setSpinAngle(45.5);");
   GuiRotateBitmapCtrl* spinner = dynamic_cast<GuiRotateBitmapCtrl*>(Sim::findObject("Spinner"));
   ASSERT_NE(spinner, nullptr);
   EXPECT_FLOAT_EQ(spinner->mAngle, 45.5f);
   EXPECT_EQ(spinner->mOffset, Point2F(3.0f, -2.0f));
   EXPECT_EQ(spinner->mCenter, Point2F(1.5f, 2.0f));
   eval("Spinner.setSpinCenter(-7.9, 8.2);");
   EXPECT_EQ(spinner->mCenter, Point2F(-7.0f, 8.0f));
}

// ---------------------------------------------------------------------------
// Drawn on GL

namespace
{
const S32 c_width = 160;
const S32 c_height = 120;
const ColorI Separator(255, 0, 255, 255);
const ColorI Black(0, 0, 0, 255);

class BitmapDrawTest : public GuiDrawTest<GuiImageTest>
{
protected:
   BitmapDrawTest() : GuiDrawTest("bitmap controls", c_width, c_height) {}

   void SetUp() override
   {
      GuiDrawTest::SetUp();
      if (IsSkipped()) return;
      ASSERT_NE(makeProfile(), nullptr);
      clear();
   }

   void clear() { clearWindow(); }

   void draw(GuiControl* control) { drawClipped(control); }

   // Window pixel with y growing downwards, alpha as read.
   ColorI at(S32 x, S32 y) const { return rgba(x, y); }

   static std::string text(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
   }
};
} // namespace

// Five columns and three rows of 32 x 32 tiles cover 100 x 50 only when
// the origin shifts them by 31: every pixel shows texel ((x + 31) % 32,
// (y + 31) % 32).
TEST_F(BitmapDrawTest, WrappedTilesCoverTheControlFromTheOrigin)
{
   writeImage("art/tile", 32, 32, [](U32 x, U32 y) { return ColorI(U8(x * 8), U8(y * 8), 100, 255); });
   GuiBitmapCtrl* control = makeControl<GuiBitmapCtrl>(10, 20, 100, 50);
   control->mWrap = true;
   control->mBitmapName = gStringTable->insert("art/tile");
   control->awaken();
   ASSERT_TRUE(control->getTexture());
   struct Case
   {
      const char* name;
      S32 valueX, valueY; // setValue arguments (the texture adds 16)
      S32 shiftX, shiftY;
   };
   const Case cases[] = {
       {"no shift", -16, -16, 0, 0},
       {"shift 31", 15, 15, 31, 31},
       {"shift 5 and 20", -11, 4, 5, 20},
   };
   for (const Case& c : cases)
   {
      control->setValue(c.valueX, c.valueY);
      draw(control);
      S32 wrong = 0;
      for (S32 y = 0; y < 50; y++)
         for (S32 x = 0; x < 100; x++)
         {
            const S32 tx = (x + c.shiftX) % 32;
            const S32 ty = (y + c.shiftY) % 32;
            if (at(10 + x, 20 + y) != ColorI(U8(tx * 8), U8(ty * 8), 100, 255) && wrong++ < 3)
               ADD_FAILURE() << c.name << " at (" << x << ", " << y << "): " << text(at(10 + x, 20 + y));
         }
      EXPECT_EQ(wrong, 0) << c.name;
      // Nothing outside the control.
      EXPECT_EQ(at(9, 20), Black) << c.name;
      EXPECT_EQ(at(110, 69), Black) << c.name;
   }

   // Stretched, without wrap: dark top-left, bright bottom-right, the
   // constant blue everywhere (a pixel in from the edges, which blend with
   // the clamped border).
   control->mWrap = false;
   draw(control);
   const ColorI topLeft = at(12, 22);
   const ColorI bottomRight = at(107, 67);
   EXPECT_LT(topLeft.red, 30);
   EXPECT_LT(topLeft.green, 30);
   EXPECT_EQ(topLeft.blue, 100);
   EXPECT_GT(bottomRight.red, 215);
   EXPECT_GT(bottomRight.green, 215);
   EXPECT_EQ(bottomRight.blue, 100);
}

namespace
{
// The eight border pieces in one row (cell order 0-7): corners 4 x 4 in
// their own colours, edges 5 long with grey end pixels (which must never
// show) and their own middle colour.
const ColorI EndPixel(128, 128, 128, 255);
const ColorI PieceColor[8] = {
    ColorI(250, 0, 0, 255),   ColorI(0, 250, 0, 255),   ColorI(0, 0, 250, 255),  ColorI(250, 250, 0, 255),
    ColorI(0, 250, 250, 255), ColorI(250, 0, 250, 255), ColorI(90, 40, 10, 255), ColorI(10, 90, 40, 255),
};
const Point2I PieceSize[8] = {{4, 4}, {4, 4}, {5, 4}, {4, 5}, {4, 5}, {4, 4}, {5, 4}, {4, 4}};

ColorI piecePixel(S32 piece, S32 x, S32 y)
{
   const bool horizontalEdge = piece == 2 || piece == 6;
   const bool verticalEdge = piece == 3 || piece == 4;
   if ((horizontalEdge && (x == 0 || x == 4)) || (verticalEdge && (y == 0 || y == 4))) return EndPixel;
   return PieceColor[piece];
}
} // namespace

TEST_F(BitmapDrawTest, BitmapBorderPlacesCornersAndStretchesEdges)
{
   auto writeBorder = [&](const char* name, S32 pieces)
   {
      S32 width = 0;
      for (S32 i = 0; i < pieces; i++)
         width += PieceSize[i].x + 1;
      writeImage(name, U32(width), 7,
                 [&](U32 x, U32 y)
                 {
                    S32 left = 0;
                    for (S32 i = 0; i < pieces; i++)
                    {
                       if (S32(x) >= left && S32(x) < left + PieceSize[i].x && y >= 1 &&
                           S32(y) < 1 + PieceSize[i].y)
                          return piecePixel(i, S32(x) - left, S32(y) - 1);
                       left += PieceSize[i].x + 1;
                    }
                    return Separator;
                 });
   };
   writeBorder("art/border8", 8);
   writeBorder("art/border7", 7);
   eval(R"(
      new GuiControlProfile(Border8Profile) { hasBitmapArray = true; bitmap = "art/border8"; };
      new GuiControlProfile(Border8OpaqueProfile)
         { hasBitmapArray = true; bitmap = "art/border8"; opaque = true; fillColor = "30 60 90 255"; };
      new GuiControlProfile(Border7Profile) { hasBitmapArray = true; bitmap = "art/border7"; };
      new GuiBitmapBorderCtrl(Frame) { profile = Border8Profile; position = "20 20"; extent = "60 40"; };
      new GuiBitmapBorderCtrl(Frame7) { profile = Border7Profile; position = "20 20"; extent = "60 40"; };
   )");
   GuiBitmapBorderCtrl* frame = dynamic_cast<GuiBitmapBorderCtrl*>(Sim::findObject("Frame"));
   ASSERT_NE(frame, nullptr);
   frame->awaken();
   ASSERT_EQ(Sim::findObject("Frame"), frame) << "the wake failed";
   ASSERT_TRUE(frame->isAwake());
   GuiControlProfile* profile = frame->getControlProfile();
   ASSERT_EQ(profile->mBitmapArrayRects.size(), 8u);
   // Nearest sampling: a stretched edge shows exactly the texels it uses.
   profile->mTextureHandle.setFilterNearest();

   // Pieces in the 60 x 40 frame: corners at their own size in the corners,
   // edges between them, the inside left alone (or filled when opaque).
   auto expected = [](S32 x, S32 y, const ColorI& inside)
   {
      const bool left = x < 4, right = x >= 56, top = y < 4, bottom = y >= 36;
      S32 piece = -1;
      if (top)
         piece = left ? 0 : right ? 1 : 2;
      else if (bottom)
         piece = left ? 5 : right ? 7 : 6;
      else if (left)
         piece = 3;
      else if (right)
         piece = 4;
      if (piece < 0) return inside;
      return PieceColor[piece];
   };
   struct Case
   {
      const char* profile;
      ColorI inside;
   };
   const Case cases[] = {
       {"Border8Profile", Black},
       {"Border8OpaqueProfile", ColorI(30, 60, 90, 255)},
   };
   for (const Case& c : cases)
   {
      eval((std::string("Frame.setProfile(") + c.profile + ");").c_str());
      frame->inspectPreApply();
      frame->inspectPostApply();
      frame->getControlProfile()->mTextureHandle.setFilterNearest();
      draw(frame);
      S32 wrong = 0;
      for (S32 y = 0; y < 40; y++)
         for (S32 x = 0; x < 60; x++)
         {
            const ColorI want = expected(x, y, c.inside);
            const ColorI got = at(20 + x, 20 + y);
            if (text(got) != text(want) && wrong++ < 3)
               ADD_FAILURE() << c.profile << " at (" << x << ", " << y << "): " << text(got) << " not "
                             << text(want);
         }
      EXPECT_EQ(wrong, 0) << c.profile;
   }

   // Seven pieces: the wake fails and the control goes.
   dynamic_cast<GuiControl*>(Sim::findObject("Frame7"))->awaken();
   EXPECT_EQ(Sim::findObject("Frame7"), nullptr);
   EXPECT_TRUE(printed("GuiControl::awaken: failed onWake for obj: Frame7"));
}

TEST_F(BitmapDrawTest, CheckBoxWithoutFourCellsDrawsOnlyItsText)
{
   writeCells("art/box3", {10, 10, 10}, 10);
   writeCells("art/box4", {10, 10, 10, 10}, 10);
   eval(R"(
      new GuiControlProfile(Box3Profile)
         { hasBitmapArray = true; bitmap = "art/box3"; fontType = "DejaVu Sans"; fontSize = 14; fontColor = "255 255 255"; };
      new GuiControlProfile(Box4Profile)
         { hasBitmapArray = true; bitmap = "art/box4"; fontType = "DejaVu Sans"; fontSize = 14; fontColor = "255 255 255"; };
      new GuiCheckBoxCtrl(Box) { profile = Box3Profile; text = "Hi"; position = "30 30"; extent = "100 30"; };
   )");
   GuiCheckBoxCtrl* box = dynamic_cast<GuiCheckBoxCtrl*>(Sim::findObject("Box"));
   ASSERT_NE(box, nullptr);
   box->awaken();
   if (!box->getControlProfile()->mFont) GTEST_SKIP() << "the DejaVu faces are not installed";

   // Leftmost lit pixel and whether any pixel shows a box cell colour.
   auto scan = [&](S32& leftmost, bool& cells)
   {
      leftmost = 1000;
      cells = false;
      for (S32 y = 30; y < 60; y++)
         for (S32 x = 30; x < 130; x++)
         {
            const ColorI c = at(x, y);
            if (c.green == 0 && c.blue == 0 && c.red >= 10 && c.red <= 40)
               cells = true;
            else if (c.red > 128 && c.green > 128)
               leftmost = std::min(leftmost, x);
         }
   };
   S32 leftmost;
   bool cells;
   draw(box);
   scan(leftmost, cells);
   EXPECT_FALSE(cells) << "three cells: no box";
   EXPECT_LT(leftmost, 30 + 3) << "the text starts at the left edge";

   // With four cells the box (cell 0, off) comes first at boxOffset, the text after it.
   eval("Box.setProfile(Box4Profile);");
   box->setBoxOffset(4);
   draw(box);
   scan(leftmost, cells);
   EXPECT_TRUE(cells);
   EXPECT_EQ(text(at(34, 40)), text(ColorI(10, 0, 0)));
   EXPECT_GE(leftmost, 30 + 4 + 10 + 2);
   // On: cell 1.
   box->setScriptValue("1");
   draw(box);
   EXPECT_EQ(text(at(34, 40)), text(ColorI(20, 0, 0)));
}

TEST_F(BitmapDrawTest, BitmapButtonDrawsTheCellOfItsState)
{
   // Cells 0-3 are (10, 0, 0) .. (40, 0, 0); each is stretched over the
   // whole button (a 6 x 6 cell over 40 x 30: the middle pixel is the cell
   // colour whatever the filter).
   writeCells("art/states", {6, 6, 6, 6}, 6);
   GuiBitmapButtonCtrl* button = makeControl<GuiBitmapButtonCtrl>(20, 20, 40, 30);
   button->mUseBitmapArray = true;
   button->setBitmap("art/states");
   button->awaken();
   ASSERT_EQ(button->getStateRects().size(), 4u);

   struct Case
   {
      const char* name;
      std::function<void()> set;
      U8 red;
   };
   GuiEvent event;
   const Case cases[] = {
       {"normal", [] {}, 10},
       {"hovered", [&] { button->onMouseEnter(event); }, 20},
       {"on",
        [&]
        {
           button->onMouseLeave(event);
           button->setScriptValue("1");
        },
        30},
       {"inactive", [&] { button->setActive(false); }, 40},
   };
   for (const Case& c : cases)
   {
      c.set();
      draw(button);
      EXPECT_EQ(text(at(40, 35)), text(ColorI(c.red, 0, 0))) << c.name;
   }

   // The modulation colour and the alpha tint the bitmap.
   button->setModulationColor(0.5f, 1.0f, 1.0f);
   draw(button);
   EXPECT_NEAR(at(40, 35).red, 20, 1);

   // Without any bitmap it is drawn as a text button: the filled border.
   eval("new GuiControlProfile(PlainButtonProfile) { border = 1; borderColor = \"0 0 200\"; "
        "fillColor = \"0 120 0\"; };");
   GuiBitmapButtonCtrl* plain = makeControl<GuiBitmapButtonCtrl>(20, 20, 40, 30);
   plain->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("PlainButtonProfile")));
   plain->setBitmap("art/none");
   plain->awaken();
   draw(plain);
   EXPECT_EQ(text(at(20, 20)), text(ColorI(0, 0, 200)));
   EXPECT_EQ(text(at(40, 35)), text(ColorI(0, 120, 0)));
}
