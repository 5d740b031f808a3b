// A whole frame through the canvas on the machine's GL (Mesa, off-screen
// window): borders of every style and the cursor stand-in, read back from
// the back buffer before any swap.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <string>

#include "guiRenderFixture.h"

#include "gui/core/guiCanvas.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace
{
   // Role colours shared by every border profile.
   const ColorI CanvasFill(0, 0, 0, 255);
   const ColorI BorderColor(200, 0, 0, 255);
   const ColorI BorderHL(0, 200, 0, 255);
   const ColorI BorderNA(0, 0, 200, 255);
   const ColorI BevelHL(200, 200, 0, 255);
   const ColorI BevelLL(0, 200, 200, 255);
   const ColorI Fill(200, 0, 200, 255);
   const ColorI Red(255, 0, 0, 255);

   // Border style n is drawn by a control at (BoxX(n), BoxY), BoxW x BoxH.
   const S32 BoxY = 20;
   const S32 BoxW = 40;
   const S32 BoxH = 30;
   S32 boxX(S32 style)
   {
      return 20 + (style - 1) * 60;
   }

   // A pixel of the box of a border style (see colorAt).
   struct PixelProbe
   {
      S32 style;
      S32 dx;
      S32 dy;
      ColorI expected;
   };

   const char* const BorderScript = R"(
      new GuiControlProfile(GuiDefaultProfile)
      {
         opaque = true;
         fillColor = "0 0 0 255";
         modal = true;
      };
      function makeBorderProfile(%style)
      {
         return new GuiControlProfile("Border" @ %style @ "Profile")
         {
            opaque = false;
            border = %style;
            borderColor = "200 0 0 255";
            borderColorHL = "0 200 0 255";
            borderColorNA = "0 0 200 255";
            bevelColorHL = "200 200 0 255";
            bevelColorLL = "0 200 200 255";
            fillColor = "200 0 200 255";
         };
      }
      // Locals need a function frame.
      function buildScene()
      {
         for (%i = 1; %i <= 5; %i++)
            makeBorderProfile(%i);

         if (!createCanvas("Render Test"))
            return false;

         new GuiControl(Content)
         {
            profile = "GuiDefaultProfile";
            position = "0 0";
            extent = "800 600";
         };
         for (%i = 1; %i <= 5; %i++)
            Content.add(new GuiControl()
            {
               profile = "Border" @ %i @ "Profile";
               position = (20 + (%i - 1) * 60) SPC 20;
               extent = "40 30";
            });
         Canvas.setContent(Content);
         Canvas.setCursorPos(500, 300);
         return true;
      }
      return buildScene();
   )";

   class GuiRenderTest : public GuiWindowTest
   {
   protected:
      GuiRenderTest() : GuiWindowTest("kg-gui-render-") {}

      // Runs the scene script; false when this machine has no GL window.
      bool buildScene()
      {
         const bool built = Platform::stringToBool(eval(BorderScript));
         return built && Canvas && Video::getCurrentDevice();
      }

      void renderAndRead()
      {
         Canvas->renderFrame(false, false);
         readBackBuffer();
      }

      ColorI colorAt(const PixelProbe& p) const
      {
         const S32 x = p.dx >= 0 ? boxX(p.style) + p.dx : boxX(p.style) + BoxW + p.dx;
         const S32 y = p.dy >= 0 ? BoxY + p.dy : BoxY + BoxH + p.dy;
         return at(x, y);
      }

      // Window pixel, y growing downwards, alpha as read.
      ColorI at(S32 x, S32 y) const { return rgba(x, y); }
   };

   std::string rgbaText(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + " " +
             std::to_string(c.alpha);
   }
}

TEST_F(GuiRenderTest, BordersAndCursorSquare)
{
   if (!buildScene())
      GTEST_SKIP() << "no GL window can be created on this machine";
   ASSERT_STREQ(Canvas->getName(), "Canvas");
   EXPECT_EQ(Sim::findObject("Canvas"), Canvas);

   renderAndRead();
   ASSERT_EQ(width, 800);
   ASSERT_EQ(height, 600);
   EXPECT_EQ(Canvas->getBounds(), RectI(0, 0, 800, 600));

   // dx, dy from the box's left and top edges; negative values count from the
   // right and bottom edges (-1 is the edge itself).
   const PixelProbe probes[] = {
      // 1: outline in borderColor.
      {1, 0, 0, BorderColor}, {1, -1, 0, BorderColor}, {1, 0, -1, BorderColor},
      {1, 10, 0, BorderColor}, {1, 0, 10, BorderColor}, {1, -1, 10, BorderColor},
      {1, 10, -1, BorderColor}, {1, 1, 1, CanvasFill}, {1, 10, 10, CanvasFill},
      // 2: inner highlight, outer right/bottom highlight, top/left in borderColorNA.
      {2, 1, -3, BevelHL}, {2, 1, 10, BevelHL}, {2, 10, 1, BevelHL}, {2, -3, 1, BevelHL},
      {2, -1, 0, BevelHL}, {2, -1, -1, BevelHL}, {2, 0, -1, BevelHL}, {2, 0, 0, BorderNA},
      {2, -2, 0, BorderNA}, {2, 0, 10, BorderNA}, {2, 1, -2, BorderNA}, {2, -2, 10, BorderNA},
      {2, -2, -3, BorderNA}, {2, 2, 2, CanvasFill},
      // 3: sunken.
      {3, 0, -1, BevelHL}, {3, -1, 0, BevelHL}, {3, -1, -1, BevelHL}, {3, 1, -2, Fill},
      {3, -2, 10, Fill}, {3, -2, -3, Fill}, {3, 0, 0, BorderNA}, {3, 10, 0, BorderNA},
      {3, 0, -2, BorderNA}, {3, 1, 10, BevelLL}, {3, 1, -3, BevelLL}, {3, 10, 1, BevelLL},
      {3, 2, 2, CanvasFill},
      // 4: raised.
      {4, 0, 0, BevelHL}, {4, 0, 10, BevelHL}, {4, -1, 0, BevelHL}, {4, 0, -1, BevelLL},
      {4, -1, -1, BevelLL}, {4, -1, 10, BevelLL}, {4, -1, -2, BevelLL}, {4, 1, -2, BorderColor},
      {4, -2, 10, BorderColor}, {4, -2, -3, BorderColor}, {4, 2, 2, CanvasFill},
      // 5: outline in borderColorHL filled with fillColor.
      {5, 0, 0, BorderHL}, {5, -1, -1, BorderHL}, {5, 10, 0, BorderHL}, {5, 1, 1, Fill},
      {5, -2, -2, Fill}, {5, 10, 10, Fill},
   };
   for (const PixelProbe& p : probes)
      EXPECT_EQ(rgbaText(colorAt(p)), rgbaText(p.expected))
          << "border " << p.style << " at (" << p.dx << ", " << p.dy << ")";

   // Around the boxes only the content's fill.
   EXPECT_EQ(rgbaText(at(boxX(1) - 1, BoxY)), rgbaText(CanvasFill));
   EXPECT_EQ(rgbaText(at(boxX(5) + BoxW, BoxY + BoxH)), rgbaText(CanvasFill));

   // No cursor object: a 2 x 2 red square at the cursor.
   EXPECT_EQ(rgbaText(at(500, 300)), rgbaText(Red));
   EXPECT_EQ(rgbaText(at(501, 301)), rgbaText(Red));
   EXPECT_EQ(rgbaText(at(502, 300)), rgbaText(CanvasFill));
   EXPECT_EQ(rgbaText(at(500, 302)), rgbaText(CanvasFill));
   EXPECT_EQ(rgbaText(at(499, 299)), rgbaText(CanvasFill));
}

TEST_F(GuiRenderTest, CursorSquareOnlyWithoutCursorAndWhileShown)
{
   if (!buildScene())
      GTEST_SKIP() << "no GL window can be created on this machine";

   eval("Canvas.hideCursor();");
   renderAndRead();
   EXPECT_EQ(rgbaText(at(500, 300)), rgbaText(CanvasFill));

   eval("Canvas.showCursor(); Canvas.setCursorPos(\"100 200\");");
   renderAndRead();
   EXPECT_EQ(rgbaText(at(100, 200)), rgbaText(Red));
   EXPECT_EQ(rgbaText(at(500, 300)), rgbaText(CanvasFill));

   // A cursor object replaces the square (this one has no bitmap to draw).
   eval("new GuiCursor(EmptyCursor); Canvas.setCursor(EmptyCursor);");
   renderAndRead();
   EXPECT_EQ(rgbaText(at(100, 200)), rgbaText(CanvasFill));

   // A second canvas is refused while this one exists.
   EXPECT_STREQ(eval("return createCanvas(\"Again\");"), "0");
}

// The first pixel of some one-pixel lines (the start of a line or of a
// loop segment, placed on a pixel centre) is left out by Mesa's line
// rasterisation; the drawing layer has to light it for these to hold.
TEST_F(GuiRenderTest, LineStartPixels)
{
   if (!buildScene())
      GTEST_SKIP() << "no GL window can be created on this machine";
   renderAndRead();
   const PixelProbe probes[] = {
      {1, -1, -1, BorderColor}, {2, 1, 1, BevelHL}, {2, -2, 1, BorderNA}, {3, -2, 1, Fill},
      {3, 1, 1, BevelLL},       {4, -1, 1, BevelLL}, {4, -2, 1, BorderColor},
   };
   for (const PixelProbe& p : probes)
      EXPECT_EQ(rgbaText(colorAt(p)), rgbaText(p.expected))
          << "border " << p.style << " at (" << p.dx << ", " << p.dy << ")";
}

// A mode the display device refuses opens no window: createCanvas answers
// false so the script's fallback runs, and a later call with a mode the
// device takes still opens the window.
TEST_F(GuiRenderTest, RefusedModeMakesNoCanvas)
{
   const char* const refused[] = {"320 240 32", "640 300 32"};
   for (const char* mode : refused)
   {
      Con::setVariable("$pref::Video::resolution", mode);
      EXPECT_STREQ(eval("return createCanvas(\"Refused\");"), "0") << mode;
      EXPECT_TRUE(printed(std::string("createCanvas - no display device accepts the mode '") + mode +
                          "' ($pref::Video::resolution); no window was opened."))
          << mode;
      EXPECT_EQ(Canvas, nullptr) << mode;
      EXPECT_EQ(Sim::findObject("Canvas"), nullptr) << mode;
   }
   Con::setVariable("$pref::Video::resolution", "800 600 32");
   messages().clear();
   if (!Platform::stringToBool(eval("return createCanvas(\"Accepted\");")))
   {
      // Only a machine without a GL window refuses this mode; a canvas or
      // the single-instance lock left by the refused tries is a fault.
      ASSERT_TRUE(printed("createCanvas - no display device accepts the mode '800 600 32' "
                          "($pref::Video::resolution); no window was opened."));
      GTEST_SKIP() << "no GL window can be created on this machine";
   }
   EXPECT_NE(Canvas, nullptr);
   EXPECT_NE(Video::getCurrentDevice(), nullptr);
}
