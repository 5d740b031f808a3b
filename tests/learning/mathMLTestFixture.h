#ifndef TESTS_LEARNING_MATHMLTESTFIXTURE_H
#define TESTS_LEARNING_MATHMLTESTFIXTURE_H

// Formulas parsed, laid out and drawn into alpha bitmaps with a profile of
// fixed DejaVu faces (fonts-dejavu-core). Each math font names its own face
// pattern, so that each gets its own glyph map while fontconfig still
// matches DejaVu Sans.

#include "learningTestFixture.h"

#include "console/console.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "learning/mathDrawTarget.h"
#include "learning/mathElement.h"
#include "learning/mathMLProfile.h"
#include "platform/platformFont.h"

#include <memory>
#include <string>

class MathMLTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      Con::setVariable("$GUI::fontCacheDirectory", "fonts");
   }

   void TearDown() override
   {
      for (SimObject* object : mObjects)
         object->deleteObject();
      mObjects.clear();
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      destroyPlatformFonts();
      mFolder.reset();
      SimTest::TearDown();
   }

   static std::string mathFace(S32 n) { return "DejaVu Sans:mathfont=" + std::to_string(n); }

   // Regular DejaVu Serif and italic DejaVu Sans Mono at 16, 12 and 9
   // pixels; math fonts 1-6 DejaVu Sans at the same sizes.
   MathMLProfile* makeProfile(const char* name = nullptr)
   {
      MathMLProfile* profile = new MathMLProfile;
      static const char* const sizes[3] = {"16", "12", "9"};
      for (S32 level = 0; level < 3; level++)
      {
         const std::string l = std::to_string(level);
         set(profile, "fontType" + l, "DejaVu Serif");
         set(profile, "fontSize" + l, sizes[level]);
         set(profile, "fontItalicType" + l, "DejaVu Sans Mono");
         set(profile, "fontItalicSize" + l, sizes[level]);
         for (S32 n = 1; n <= 6; n++)
         {
            const std::string m = "fontMath" + std::to_string(n);
            set(profile, m + "Type" + l, mathFace(n));
            set(profile, m + "Size" + l, sizes[level]);
         }
      }
      EXPECT_TRUE(name ? profile->registerObject(name) : profile->registerObject());
      mObjects.push_back(profile);
      return profile;
   }

   static void set(SimObject* object, const std::string& field, const std::string& value)
   {
      EXPECT_TRUE(SimObject::setClassFieldByName(object, field.c_str(), value.c_str())) << field;
   }

   // Parses a formula; the error text on failure.
   static std::string parseError(const std::string& text)
   {
      MathFormula formula;
      formula.parse(text.c_str());
      return formula.errorText;
   }

   // A parsed formula, laid out with the profile (no fonts when null).
   std::unique_ptr<MathFormula> layOut(const std::string& text, MathMLProfile* profile = nullptr)
   {
      std::unique_ptr<MathFormula> formula(new MathFormula);
      EXPECT_GT(formula->parse(text.c_str()), 0) << text << ": " << formula->errorText;
      if (!profile) profile = emptyProfile();
      GBitmap scratch(4, 4, false, GBitmap::Alpha);
      MathDrawTarget target(scratch, *profile);
      formula->layout(target);
      return formula;
   }

   MathMLProfile* emptyProfile()
   {
      if (!mEmpty)
      {
         mEmpty = new MathMLProfile;
         EXPECT_TRUE(mEmpty->registerObject());
         mObjects.push_back(mEmpty);
      }
      return mEmpty;
   }

   // The formula drawn at (x, y) into a cleared alpha bitmap.
   std::unique_ptr<GBitmap> draw(MathFormula& formula, MathMLProfile& profile, U32 width, U32 height, S32 x,
                                 S32 y)
   {
      std::unique_ptr<GBitmap> bitmap(new GBitmap(width, height, false, GBitmap::Alpha));
      bitmap->clear();
      MathDrawTarget target(*bitmap, profile);
      formula.layout(target);
      formula.render(x, y, target);
      return bitmap;
   }

   static U8 alphaAt(const GBitmap& bitmap, S32 x, S32 y) { return *bitmap.getAddress(x, y); }

   static U32 inkCount(const GBitmap& bitmap)
   {
      U32 count = 0;
      for (U32 y = 0; y < bitmap.getHeight(); y++)
         for (U32 x = 0; x < bitmap.getWidth(); x++)
            count += *bitmap.getAddress(x, y) != 0;
      return count;
   }

   static bool samePixels(const GBitmap& a, const GBitmap& b)
   {
      if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
      for (U32 y = 0; y < a.getHeight(); y++)
         if (std::memcmp(a.getAddress(0, y), b.getAddress(0, y), a.getWidth()) != 0) return false;
      return true;
   }

   MathMLProfile* mEmpty = nullptr;
};

#endif
