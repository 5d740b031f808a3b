/*
 * Holds the table of OpenAL function pointers declared by the entry macros and binds it to a
 * loaded library. Until bind succeeds, and again after unbind, every pointer calls a default that
 * does nothing and answers zero, except three error and enum queries that have their own answers.
 * bind loads the library and requires every core entry. It then fetches each extension entry
 * through alGetProcAddress and notes the missing ones for reportMissingExtensions. setLibraryName
 * and setSymbolResolver only take effect at the next bind.
 */
#include "audio/audioOpenAL.h"

#include "console/console.h"
#include "platform/platformLibrary.h"

#include <cstring>

namespace
{
   // Defaults installed while unbound: nothing happens, zero answers.
   template <class F> struct DefaultEntry;
   // Specialised on the entry's function pointer type, so one template serves every signature; R()
   // gives zero, null or false, and for a void entry it returns nothing.
   template <class R, class... A> struct DefaultEntry<R (*)(A...)>
   {
      static R call(A...) { return R(); }
   };

   // These three answer with their own values instead of the generic zero.
   ALenum defaultGetError() { return 0xA003; }
   ALenum defaultGetEnumValue(const ALchar*) { return AL_INVALID_ENUM; }
   ALCenum defaultAlcGetError(ALCdevice*) { return ALC_INVALID_DEVICE; }

   // Empty: the system's own OpenAL library.
   char gLibraryName[128] = "";
   void* gLibrary = nullptr;
   OpenAL::SymbolResolver gResolver = nullptr;
   // Extension entries the last bind did not find, told once the driver
   // has started (a driver that does not start says nothing of them).
#define OPENAL_COUNT_ENTRY(name, ret, params) +1
   // Each extension entry expands to +1, so three entries give 0 + 1 + 1 + 1 = 3, which sizes the
   // missing-name array for all of them.
   constexpr U32 ExtensionCount = 0 OPENAL_EXTENSION_ENTRIES(OPENAL_COUNT_ENTRY);
#undef OPENAL_COUNT_ENTRY
   const char* gMissingExtensions[ExtensionCount] = {};
   U32 gMissingExtensionCount = 0;

   void installDefaults()
   {
#define OPENAL_INSTALL_DEFAULT(name, ret, params) \
   OpenAL::name = &DefaultEntry<OpenAL::name##_fn>::call;
      OPENAL_CORE_ENTRIES(OPENAL_INSTALL_DEFAULT)
      OPENAL_EXTENSION_ENTRIES(OPENAL_INSTALL_DEFAULT)
#undef OPENAL_INSTALL_DEFAULT
      OpenAL::alGetError = &defaultGetError;
      OpenAL::alGetEnumValue = &defaultGetEnumValue;
      OpenAL::alcGetError = &defaultAlcGetError;
   }

   struct DefaultsInstaller
   {
      DefaultsInstaller() { installDefaults(); }
   };
}

namespace OpenAL
{
// Each pointer starts at its generic default; gDefaultsInstaller then adds the three special
// defaults.
#define OPENAL_DEFINE_ENTRY(name, ret, params) \
   name##_fn name = &DefaultEntry<name##_fn>::call;
   OPENAL_CORE_ENTRIES(OPENAL_DEFINE_ENTRY)
   OPENAL_EXTENSION_ENTRIES(OPENAL_DEFINE_ENTRY)
#undef OPENAL_DEFINE_ENTRY
}

// After the table's own initialisers in this file.
static DefaultsInstaller gDefaultsInstaller;

bool OpenAL::bind()
{
   // Unbinding first frees any earlier library and clears the missing list, so bind can be called
   // again.
   unbind();
   gLibrary = Platform::loadLibrary(gLibraryName[0] ? gLibraryName : Platform::getOpenALLibraryName());
   if (!gLibrary)
      return false;

   // A null resolver from setSymbolResolver means Platform::findSymbol.
   SymbolResolver resolve = gResolver ? gResolver : &Platform::findSymbol;
   bool missing = false;
#define OPENAL_LOOK_UP(name, ret, params)                                  \
   {                                                                       \
      void* symbol = resolve(gLibrary, #name);                             \
      if (symbol)                                                          \
         OpenAL::name = reinterpret_cast<OpenAL::name##_fn>(symbol);       \
      else                                                                 \
      {                                                                    \
         Con::errorf(" Missing OpenAL function '%s'", #name);              \
         missing = true;                                                   \
      }                                                                    \
   }
   OPENAL_CORE_ENTRIES(OPENAL_LOOK_UP)
#undef OPENAL_LOOK_UP
   if (missing)
   {
      // One missing core entry fails the whole bind: every missing name is logged first, then the
      // library is freed and all defaults return.
      unbind();
      return false;
   }

// Extensions come through alGetProcAddress, which the core pass has just bound; a missing
// extension keeps its default and is only recorded.
#define OPENAL_LOOK_UP_EXTENSION(name, ret, params)                        \
   {                                                                       \
      void* symbol = OpenAL::alGetProcAddress(#name);                      \
      if (symbol)                                                          \
         OpenAL::name = reinterpret_cast<OpenAL::name##_fn>(symbol);       \
      else if (gMissingExtensionCount < ExtensionCount) /* default stays */ \
         gMissingExtensions[gMissingExtensionCount++] = #name;              \
   }
   OPENAL_EXTENSION_ENTRIES(OPENAL_LOOK_UP_EXTENSION)
#undef OPENAL_LOOK_UP_EXTENSION
   return true;
}

void OpenAL::reportMissingExtensions()
{
   for (U32 i = 0; i < gMissingExtensionCount; i++)
      Con::errorf(" Missing OpenAL Extension function '%s'", gMissingExtensions[i]);
   // Clearing the count means the missing extensions are reported once per bind.
   gMissingExtensionCount = 0;
}

void OpenAL::unbind()
{
   gMissingExtensionCount = 0;
   if (gLibrary)
   {
      Platform::freeLibrary(gLibrary);
      gLibrary = nullptr;
   }
   installDefaults();
}

bool OpenAL::isBound()
{
   return gLibrary != nullptr;
}

void OpenAL::setLibraryName(const char* name)
{
   if (!name)
      name = "";
   // Names longer than 127 characters are cut; a null or empty name selects the platform's OpenAL
   // library at the next bind.
   std::strncpy(gLibraryName, name, sizeof(gLibraryName) - 1);
   gLibraryName[sizeof(gLibraryName) - 1] = 0;
}

void OpenAL::setSymbolResolver(SymbolResolver resolver)
{
   gResolver = resolver;
}
