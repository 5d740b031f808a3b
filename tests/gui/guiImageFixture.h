#ifndef TESTS_GUI_GUIIMAGEFIXTURE_H
#define TESTS_GUI_GUIIMAGEFIXTURE_H

// A GUI test whose current directory is a fresh temp folder with the
// resource and texture managers running (no GL: textures keep their
// bitmaps and are never uploaded), and images written into it by the test.
// The image writers serve any test with a resource manager running.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "guiTestFixture.h"

#include "dgl/dglTestUtil.h"

#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "platform/platformFont.h"

// Writes the bitmap as a PNG file through the resource manager and adds
// it as a resource.
inline void writePngResource(const std::string& file, const GBitmap& bitmap)
{
   FileStream out;
   ASSERT_TRUE(gResourceManager->openFileForWrite(out, file.c_str()));
   ASSERT_TRUE(bitmap.writePNG(out));
   out.close();
   gResourceManager->addResource(file.c_str());
}

// name + ".png" with pixels from fn(x, y) -> ColorI.
template <class Fn> void writeImageResource(const char* name, U32 width, U32 height, Fn fn)
{
   GBitmap bitmap(width, height, false, GBitmap::RGBA);
   for (U32 y = 0; y < height; y++)
      for (U32 x = 0; x < width; x++)
         bitmap.setColor(x, y, fn(x, y));
   writePngResource(std::string(name) + ".png", bitmap);
}

class GuiImageTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      mFolder.reset(new DglTest::TempWorkingFolder);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(allowUploads);
   }

   void TearDown() override
   {
      // Profiles and controls die with the Sim and give back their textures
      // and fonts first.
      GuiTest::TearDown();
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      destroyPlatformFonts();
      mFolder.reset();
   }

   template <class Fn> static void writeImage(const char* name, U32 width, U32 height, Fn fn)
   {
      writeImageResource(name, width, height, fn);
   }

   static void writeSolid(const char* name, U32 width, U32 height, ColorI color)
   {
      writeImage(name, width, height, [&](U32, U32) { return color; });
   }

   // A bitmap array: one row of cells of the given widths and height, each
   // followed by a one-pixel separator column, under a separator line (its
   // first pixel gives the separator colour, magenta) and over another; cell
   // i is filled with colour (10 * (i + 1), 0, 0) and starts at the sum of
   // the widths before it plus one pixel each.
   static void writeCells(const char* name, const std::vector<U32>& widths, U32 height)
   {
      U32 width = 0;
      for (U32 w : widths)
         width += w + 1;
      writeImage(name, width, height + 2,
                 [&](U32 x, U32 y)
                 {
                    if (y == 0 || y == height + 1) return ColorI(255, 0, 255, 255);
                    U32 left = 0;
                    for (U32 i = 0; i < widths.size(); i++)
                    {
                       if (x >= left && x < left + widths[i]) return ColorI(U8(10 * (i + 1)), 0, 0, 255);
                       left += widths[i] + 1;
                    }
                    return ColorI(255, 0, 255, 255);
                 });
   }

   bool allowUploads = false;
   std::unique_ptr<DglTest::TempWorkingFolder> mFolder;
};

#endif
