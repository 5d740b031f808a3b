// Fuzz target: arbitrary text through the MathML parser, then layout and
// drawing into an alpha bitmap with DejaVu fonts, directly and through the
// graphics layer's formula bitmap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/bitmapMathML.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "fuzzUse.h"
#include "learning/mathDrawTarget.h"
#include "learning/mathElement.h"
#include "learning/mathFormulaEngine.h"
#include "learning/mathMLProfile.h"
#include "platform/platformFont.h"

// The font library keeps a little of its configuration for good when it
// first loads it; that is not a leak of an input.
extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libfontconfig.so\n";
}

namespace
{
MathMLProfile* gProfile = nullptr;

void set(const std::string& field, const char* value)
{
   SimObject::setClassFieldByName(gProfile, field.c_str(), value);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   ResourceManager::create();
   GBitmap::registerResourceTypes();
   GFont::registerResourceType();
   TextureManager::create();
   TextureManager::setUploadsAllowed(false);
   installMathFormulaEngine();

   gProfile = new MathMLProfile;
   static const char* const sizes[3] = {"16", "12", "9"};
   for (int level = 0; level < 3; level++)
   {
      const std::string l = std::to_string(level);
      set("fontType" + l, "DejaVu Serif");
      set("fontSize" + l, sizes[level]);
      set("fontItalicType" + l, "DejaVu Sans Mono");
      set("fontItalicSize" + l, sizes[level]);
      for (int n = 1; n <= 6; n++)
      {
         const std::string m = "fontMath" + std::to_string(n);
         set(m + "Type" + l, ("DejaVu Sans:mathfont=" + std::to_string(n)).c_str());
         set(m + "Size" + l, sizes[level]);
      }
   }
   gProfile->registerObject();
   // Fonts and the font library's state are freed at exit, so that the leak
   // check sees only what an input lost.
   std::atexit(
       []()
       {
          gProfile->deleteObject();
          Sim::shutdown();
          TextureManager::preDestroy();
          ResourceManager::destroy();
          TextureManager::destroy();
          destroyPlatformFonts();
       });
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const std::string text(reinterpret_cast<const char*>(data), size);

   MathFormula formula;
   if (formula.parse(text.c_str()) > 0)
   {
      GBitmap bitmap(160, 120, false, GBitmap::Alpha);
      bitmap.clear();
      MathDrawTarget target(bitmap, *gProfile);
      formula.layout(target);
      // Boxes may be far larger than the bitmap or negative; drawing clips.
      formula.render(-7, 3, target);
      fuzzUseBytes(bitmap.getBits(), 160 * 120);
   }
   fuzzUseBytes(formula.errorText.data(), formula.errorText.size());

   BitmapMathML formulas(*gProfile, 120, 90);
   if (formulas.addFormula(text.c_str(), 90, true))
   {
      formulas.render();
      fuzzUseBytes(formulas.getBits(), 120 * 90);
   }
   return 0;
}
