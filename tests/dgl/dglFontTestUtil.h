/*
 * A scripted font and a base fixture for the font and drawing tests. FakePlatformFont answers
 * every glyph query from its four size fields, so the tests can work out glyph placement by hand.
 * FontTestBase gives each test a fresh temporary working folder and a restarted console whose
 * output lines are collected in gFontMessages for sawMessage. It also creates new resource and
 * texture managers with uploads off. TearDown clears the font factory and shuts all of these down
 * again.
 */
#ifndef TESTS_DGL_DGLFONTTESTUTIL_H
#define TESTS_DGL_DGLFONTTESTUTIL_H

// A scripted platform font for the font and 2D drawing tests, and a fixture
// with the console, resource manager and texture manager running.

#include "dglTestUtil.h"

#include "console/console.h"
#include "core/resManager.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "platform/platformFont.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace DglTest
{
// Glyphs of 'a'..'z': glyphWidth x glyphHeight, every pixel 255, origin
// (0, glyphHeight), increment glyphWidth + 2. Space: no image, increment 4.
// Other units are invalid.
class FakePlatformFont : public PlatformFont
{
public:
   U32 height = 10;
   U32 baseline = 8;
   U8 glyphWidth = 4;
   U8 glyphHeight = 6;

   bool isValidChar(UTF16 unit) override { return unit == ' ' || (unit >= 'a' && unit <= 'z'); }
   U32 getFontHeight() const override { return height; }
   U32 getFontBaseline() const override { return baseline; }
   const CharInfo& getCharInfo(UTF16 unit) override
   {
      // The same member is returned on every call, so it is cleared first; otherwise a previous
      // glyph's fields would carry over into a space or an invalid unit.
      std::memset(&mInfo, 0, sizeof(mInfo));
      mInfo.bitmapIndex = 0xFFFF;
      if (unit == ' ')
      {
         mInfo.bitmapIndex = 0;
         mInfo.xIncrement = 4;
         return mInfo;
      }
      mInfo.width = glyphWidth;
      mInfo.height = glyphHeight;
      mInfo.xOrigin = 0;
      mInfo.yOrigin = S8(glyphHeight);
      mInfo.xIncrement = S8(glyphWidth + 2);
      // A new buffer on every call, filled with 255 so each glyph pixel is at full alpha.
      mInfo.bitmapData = new U8[glyphWidth * glyphHeight];
      std::memset(mInfo.bitmapData, 255, glyphWidth * glyphHeight);
      return mInfo;
   }
   bool create(const char*, U32, U32) override { return true; }

private:
   CharInfo mInfo = {};
};

// Inline, so every test file shares one list; each SetUp clears it.
inline std::vector<std::string> gFontMessages;
inline void collectFontMessages(S32, const char* text)
{
   gFontMessages.push_back(text);
}

class FontTestBase : public ::testing::Test
{
protected:
   std::unique_ptr<TempWorkingFolder> folder;

   void SetUp() override
   {
      folder.reset(new TempWorkingFolder);
      // A console left running by an earlier test is shut down, so each test starts from a fresh
      // one.
      if (Con::isActive()) Con::shutdown();
      Con::init();
      gFontMessages.clear();
      Con::addConsumer(collectFontMessages);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
   }

   void TearDown() override
   {
      GFont::setPlatformFontFactory(nullptr);
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      Con::removeConsumer(collectFontMessages);
      Con::shutdown();
      destroyPlatformFonts();
      folder.reset();
   }

   // Substring search over every line collected since SetUp.
   bool sawMessage(const std::string& text) const
   {
      for (const std::string& m : gFontMessages)
         if (m.find(text) != std::string::npos) return true;
      return false;
   }
};
} // namespace DglTest

#endif
