// Cursor drawing on a real GL (Mesa, offscreen), read back with glReadPixels.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include "gui/guiTestFixture.h"

#include "dgl/dglTestUtil.h"

#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "platform/platformWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
const S32 c_size = 32;

struct CursorGL : GLTestContext
{
   CursorGL() : GLTestContext("cursor", c_size, c_size) {}
   static CursorGL& get()
   {
      static CursorGL* instance = new CursorGL;
      return *instance;
   }
};

class GuiCursorDrawTest : public GuiTest
{
protected:
   std::unique_ptr<DglTest::TempWorkingFolder> folder;
   GLCallTable saved;
   bool running = false;
   std::vector<U8> pixels;

   void SetUp() override
   {
      CursorGL& gl = CursorGL::get();
      if (!gl.open())
         GTEST_SKIP() << "no GL context: " << gl.error;
      saved = gGLCall;
      gl.bind();
      if (!gGLCall.glReadPixels || !gGLCall.glClear || !gGLCall.glDrawArrays)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;
      GuiTest::SetUp();
      folder.reset(new DglTest::TempWorkingFolder);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      Platform::setWindowSize(c_size, c_size);
      dglSetClipRect(RectI(0, 0, c_size, c_size));
      dglSetCanonicalState();
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }

   void TearDown() override
   {
      if (!running)
         return;
      GuiTest::TearDown();
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      folder.reset();
      dglClearBitmapModulation();
      gGLCall = saved;
   }

   // A solid RGBA image at path + ".png".
   static void writeImage(const char* path, U32 width, U32 height, ColorI color)
   {
      GBitmap bitmap(width, height, false, GBitmap::RGBA);
      for (U32 y = 0; y < height; y++)
         for (U32 x = 0; x < width; x++)
            bitmap.setColor(x, y, color);
      const std::string file = std::string(path) + ".png";
      FileStream out;
      ASSERT_TRUE(gResourceManager->openFileForWrite(out, file.c_str()));
      ASSERT_TRUE(bitmap.writePNG(out));
      out.close();
      gResourceManager->addResource(file.c_str());
   }

   void readBack()
   {
      gGLCall.glFinish();
      pixels.assign(c_size * c_size * 4, 0);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_size, c_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   }

   // Window pixel with y growing downwards.
   ColorI at(S32 x, S32 y) const
   {
      const U8* p = &pixels[((c_size - 1 - y) * c_size + x) * 4];
      return ColorI(p[0], p[1], p[2], p[3]);
   }

   // Drawn pixels as a rectangle (empty when none).
   RectI drawnBounds() const
   {
      S32 left = c_size, top = c_size, right = -1, bottom = -1;
      for (S32 y = 0; y < c_size; y++)
         for (S32 x = 0; x < c_size; x++)
            if (at(x, y).green > 128)
            {
               left = std::min(left, x);
               top = std::min(top, y);
               right = std::max(right, x);
               bottom = std::max(bottom, y);
            }
      return right < 0 ? RectI(0, 0, 0, 0) : RectI(left, top, right - left + 1, bottom - top + 1);
   }
};
} // namespace

TEST_F(GuiCursorDrawTest, LoadsOnFirstDrawAndPlacesTheImageByItsRenderOffset)
{
   writeImage("art/arrow", 6, 3, ColorI(0, 255, 0, 255));
   eval("new GuiCursor(Arrow) { bitmapName = \"art/arrow\"; hotSpot = \"1 1\"; renderOffset = \"0.25 0.5\"; };");
   GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject("Arrow"));
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(Point2I(1, 1), cursor->getExtent()) << "nothing loaded before the first draw";

   // A black modulation left by earlier drawing does not tint the cursor.
   dglSetBitmapModulation(ColorF(0, 0, 0, 1));
   cursor->render(Point2I(20, 10));
   readBack();
   EXPECT_EQ(Point2I(6, 3), cursor->getExtent());
   // x = 20 - 6 * 0.25 = 18.5 and y = 10 - 3 * 0.5 = 8.5, both truncated.
   EXPECT_EQ(RectI(18, 8, 6, 3), drawnBounds());
   EXPECT_EQ(ColorI(0, 255, 0, 255), at(20, 9));
}

TEST_F(GuiCursorDrawTest, CursorsWithoutAnImageDrawNothing)
{
   struct Case
   {
      const char* name;
      const char* declaration;
   };
   const Case cases[] = {
      {"NoName", "new GuiCursor(NoName);"},
      {"Missing", "new GuiCursor(Missing) { bitmapName = \"art/none\"; };"},
   };
   for (const Case& c : cases)
   {
      eval(c.declaration);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      GuiCursor* cursor = dynamic_cast<GuiCursor*>(Sim::findObject(c.name));
      ASSERT_NE(cursor, nullptr) << c.declaration;
      cursor->render(Point2I(10, 10));
      cursor->render(Point2I(10, 10));
      readBack();
      EXPECT_EQ(RectI(0, 0, 0, 0), drawnBounds()) << c.declaration;
      EXPECT_EQ(Point2I(1, 1), cursor->getExtent()) << c.declaration;
   }
}
