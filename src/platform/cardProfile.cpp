// Card profile rows registered by profile scripts and the profiling that
// applies them.

#include "platform/cardProfile.h"

#include <cstring>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/tVector.h"
#include "platform/platformGL.h"
#include "platform/platformProcessor.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

namespace
{
   // One row added by addCardProfile. vendor, renderer and proFile are heap copies owned by the
   // list and freed by clearLists.
   struct CardProfile
   {
      char* vendor;
      char* renderer;
      bool safeMode;
      bool lockArray;
      bool subImage;
      bool fogTexture;
      bool noEnvColor;
      bool clipHigh;
      bool deleteContext;
      bool texCompress;
      bool interiorLock;
      bool skipFirstFog;
      bool only16;
      bool noArraysAlpha;
      char* proFile; // null when none
   };

   // One row added by addOSCardProfile; it is looked up only after the quality script has run.
   struct OSCardProfile
   {
      char* vendor;
      char* renderer;
      bool allowOpenGL;
      bool allowD3D;
      bool preferOpenGL;
   };

   // Filled by the profile scripts while profileSystem runs and emptied at its end, so rows never
   // outlive one profiling.
   Vector<CardProfile> gCardProfiles;
   Vector<OSCardProfile> gOSCardProfiles;

   // vendor must contain the row's vendor, and renderer must contain the row's renderer unless the
   // row gives "*". For example, a row "ATI" matches the vendor "ATI Technologies Inc.".
   bool rowMatches(const char* rowVendor, const char* rowRenderer, const char* vendor,
                   const char* renderer)
   {
      if (!std::strstr(vendor, rowVendor))
         return false;
      return std::strcmp(rowRenderer, "*") == 0 || std::strstr(renderer, rowRenderer) != nullptr;
   }

   // Frees each string with Platform::memoryFree, the counterpart of stringDuplicate in the
   // console functions below.
   void clearLists()
   {
      for (U32 i = 0; i < gCardProfiles.size(); ++i)
      {
         Platform::memoryFree(gCardProfiles[i].vendor);
         Platform::memoryFree(gCardProfiles[i].renderer);
         Platform::memoryFree(gCardProfiles[i].proFile);
      }
      gCardProfiles.clear();
      for (U32 i = 0; i < gOSCardProfiles.size(); ++i)
      {
         Platform::memoryFree(gOSCardProfiles[i].vendor);
         Platform::memoryFree(gOSCardProfiles[i].renderer);
      }
      gOSCardProfiles.clear();
   }

   // Releases the lists' storage at exit.
   struct ListRelease
   {
      ~ListRelease()
      {
         // compact after clear releases the storage itself, not only the elements.
         clearLists();
         gCardProfiles.compact();
         gOSCardProfiles.compact();
      }
   } gListRelease;
}

S32 CardProfiles::cardScore(const GLState& state)
{
   // Multitexture counts 10 when present and 5 when absent. For example, multitexture plus
   // compiled arrays alone give 10 + 3 = 13 points and a score of 65.
   const S32 points = 5 * (state.multitextureSupported ? 2 : 1) +
                      3 * (state.compiledVertexArraySupported ? 1 : 0) +
                      2 * (state.vertexArrayRangeSupported ? 1 : 0) + (state.fxt1Supported ? 1 : 0) +
                      (state.s3tcSupported ? 1 : 0) + (state.textureCompressionSupported ? 1 : 0) +
                      (state.packedPixelsSupported ? 1 : 0) +
                      (state.texEnvCombineSupported ? 1 : 0);
   return 5 * points;
}

S32 CardProfiles::processorPoints(U32 mhz)
{
   // Steps at 400, 600 and 800 MHz, e.g. 500 MHz gives 5 and 1000 MHz gives 15.
   if (mhz < 400)
      return 0;
   if (mhz < 600)
      return 5;
   if (mhz < 800)
      return 10;
   return 15;
}

const char* CardProfiles::profileScript(S32 total)
{
   // A card scoring 65 on a 700 MHz processor totals 75 and gets the high script.
   if (total <= 33)
      return "LowProfile.cs";
   if (total <= 66)
      return "MediumProfile.cs";
   return "HighProfile.cs";
}

void CardProfiles::execProfileScript(const char* fileName)
{
   FileStream stream;
   if (!stream.open(fileName, FileStream::AccessRead))
      return;
   const U32 size = stream.getStreamSize();
   // One byte more than the file, for the terminating zero that lets the text be passed as a C
   // string.
   char* text = new char[size + 1];
   // An empty file skips the read and evaluates an empty text.
   if (size && !stream.read(size, text))
   {
      delete[] text;
      return;
   }
   text[size] = 0;
   stream.close();
   Con::evaluate(text, fileName);
   delete[] text;
}

void CardProfiles::profileSystem(const char* renderer, const char* vendor)
{
   const ProcessorInfo& processor = Platform::getProcessorInfo();
   profileSystem(renderer, vendor, gGLState, processor.mhz, processor.name);
}

void CardProfiles::profileSystem(const char* renderer, const char* vendor, const GLState& state,
                                 U32 mhz, const char* processorName)
{
   // Null names become empty strings so that the strstr and strcmp calls below always get a
   // string.
   if (!renderer)
      renderer = "";
   if (!vendor)
      vendor = "";

   // Runs first because its addCardProfile calls fill gCardProfiles, which the loop below
   // searches.
   execProfileScript("CardProfiles.cs");
   // The processor and OS scripts are named after the desktop OS releases;
   // this system has none of them, so no OS script runs.
   (void)processorName;

   const CardProfile* match = nullptr;
   // The first matching row wins, so more specific rows must be added before general ones.
   for (U32 i = 0; i < gCardProfiles.size(); ++i)
      if (rowMatches(gCardProfiles[i].vendor, gCardProfiles[i].renderer, vendor, renderer))
      {
         match = &gCardProfiles[i];
         break;
      }

   // The row's flags go into prefs. lockArray, subImage and texCompress are inverted because their
   // prefs name what to disable.
   if (match)
   {
      Con::setBoolVariable("$pref::Video::safeModeOn", match->safeMode);
      Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", !match->lockArray);
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", !match->subImage);
      Con::setBoolVariable("$pref::TS::fogTexture", match->fogTexture);
      Con::setBoolVariable("$pref::OpenGL::noEnvColor", match->noEnvColor);
      Con::setBoolVariable("$pref::Video::clipHigh", match->clipHigh);
      // Contexts are always deleted on this system.
      Con::setBoolVariable("$pref::Video::deleteContext", true);
      Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", !match->texCompress);
      Con::setBoolVariable("$pref::Interior::lockArrays", match->interiorLock);
      Con::setBoolVariable("$pref::TS::skipFirstFog", match->skipFirstFog);
      Con::setBoolVariable("$pref::Video::only16", match->only16);
      Con::setBoolVariable("$pref::OpenGL::noDrawArraysAlpha", match->noArraysAlpha);
   }

   S32 score = 0;
   // Without a row that names its own script, the defaults below are written and the card's
   // feature score is kept to choose a quality script.
   if (!match || !match->proFile)
   {
      Con::setBoolVariable("$pref::Video::safeModeOn", true);
      Con::setBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray", false);
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
      Con::setBoolVariable("$pref::TS::fogTexture", false);
      Con::setBoolVariable("$pref::OpenGL::noEnvColor", false);
      Con::setBoolVariable("$pref::Video::clipHigh", false);
      Con::setBoolVariable("$pref::Video::deleteContext", true);
      Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", false);
      Con::setBoolVariable("$pref::Interior::lockArrays", true);
      Con::setBoolVariable("$pref::TS::skipFirstFog", false);
      Con::setBoolVariable("$pref::Video::only16", false);
      Con::setBoolVariable("$pref::OpenGL::noDrawArraysAlpha", false);
      score = cardScore(state);
   }

   Con::setVariable("$pref::Video::profiledVendor", vendor);
   Con::setVariable("$pref::Video::profiledRenderer", renderer);

   // Runs only when profiling is not disabled and the card differs from the one the defaults were
   // last made for. Storing the names at the end makes the next run on the same card skip this
   // block.
   if (!Con::getBoolVariable("$DisableSystemProfiling") &&
       (std::strcmp(vendor, Con::getVariable("$pref::Video::defaultsVendor")) != 0 ||
        std::strcmp(renderer, Con::getVariable("$pref::Video::defaultsRenderer")) != 0))
   {
      if (match && match->proFile)
      {
         char name[512];
         // proFile names the script without its extension: "Fast" runs "Fast.cs".
         Platform::stringPrintf(name, sizeof(name), "%s.cs", match->proFile);
         execProfileScript(name);
      }
      else
         execProfileScript(profileScript(score + processorPoints(mhz)));

      // The quality script may add rows: look the device row up afterwards.
      const OSCardProfile* osMatch = nullptr;
      for (U32 i = 0; i < gOSCardProfiles.size(); ++i)
         if (rowMatches(gOSCardProfiles[i].vendor, gOSCardProfiles[i].renderer, vendor, renderer))
         {
            osMatch = &gOSCardProfiles[i];
            break;
         }
      // Without a device row, every mode is allowed and OpenGL is preferred.
      Con::setBoolVariable("$pref::Video::allowOpenGL", osMatch ? osMatch->allowOpenGL : true);
      Con::setBoolVariable("$pref::Video::allowD3D", osMatch ? osMatch->allowD3D : true);
      Con::setBoolVariable("$pref::Video::preferOpenGL", osMatch ? osMatch->preferOpenGL : true);

      Con::setVariable("$pref::Video::defaultsVendor", vendor);
      Con::setVariable("$pref::Video::defaultsRenderer", renderer);
   }

   // Emptied so that a later profiling starts only with the rows its own scripts add.
   clearLists();
}

U32 CardProfiles::cardProfileCount()
{
   return gCardProfiles.size();
}

U32 CardProfiles::osCardProfileCount()
{
   return gOSCardProfiles.size();
}

// argc 16 means exactly 15 arguments after the function name. The strings are copied into the row,
// and an empty proFile is stored as null, which profileSystem reads as no row script.
ConsoleFunction(addCardProfile, void, 16, 16,
                "(string vendor, string renderer,bool safeMode, bool lockArray, bool subImage, bool "
                "fogTexture,bool noEnvColor, bool clipHigh, bool deleteContext, bool "
                "texCompressbool interiorLock, bool skipFirstFog, bool only16,bool noArraysAlpha, "
                "string proFile)Register a card profile with the card profile manager")
{
   CardProfile row;
   row.vendor = Platform::stringDuplicate(argv[1]);
   row.renderer = Platform::stringDuplicate(argv[2]);
   row.safeMode = Platform::stringToBool(argv[3]);
   row.lockArray = Platform::stringToBool(argv[4]);
   row.subImage = Platform::stringToBool(argv[5]);
   row.fogTexture = Platform::stringToBool(argv[6]);
   row.noEnvColor = Platform::stringToBool(argv[7]);
   row.clipHigh = Platform::stringToBool(argv[8]);
   row.deleteContext = Platform::stringToBool(argv[9]);
   row.texCompress = Platform::stringToBool(argv[10]);
   row.interiorLock = Platform::stringToBool(argv[11]);
   row.skipFirstFog = Platform::stringToBool(argv[12]);
   row.only16 = Platform::stringToBool(argv[13]);
   row.noArraysAlpha = Platform::stringToBool(argv[14]);
   row.proFile = argv[15][0] ? Platform::stringDuplicate(argv[15]) : nullptr;
   gCardProfiles.push_back(row);
}

// argc 6 means five arguments after the function name.
ConsoleFunction(addOSCardProfile, void, 6, 6,
                "(string vendor, string renderer, bool allowOpenGL, bool allowD3D, bool "
                "preferOpenGL) Register with the profile manager what rendering mode is preferred "
                "with the specified card.")
{
   OSCardProfile row;
   row.vendor = Platform::stringDuplicate(argv[1]);
   row.renderer = Platform::stringDuplicate(argv[2]);
   row.allowOpenGL = Platform::stringToBool(argv[3]);
   row.allowD3D = Platform::stringToBool(argv[4]);
   row.preferOpenGL = Platform::stringToBool(argv[5]);
   gOSCardProfiles.push_back(row);
}
