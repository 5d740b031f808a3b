// The GL entry-point table: stubs, binding by name, extension detection and
// the two debug modes (outline and metrics) that swap call pointers.
//
// Swap control: detection searches the GL extension string for
// "WGL_EXT_swap_control". Drivers whose window-system extensions are not in
// that string (Mesa among them) report swap control disabled, and vertical
// sync then stays at the driver's default.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platformAssert.h"
#include "platform/platformGLDriver.h"
#include "platform/platformString.h"

// Every engine GL call goes through these call pointers. They equal the driver pointers except
// while a debug mode has swapped in a wrapper. The WGL extension entries live only here.
GLCallTable gGLCall;
// Pointers exactly as found in the libraries, or the stubs. The debug wrappers call these
// directly, so they never re-enter themselves.
GLDriverTable gGLDriver;
// Filled by glExtensionInit and by the metrics counters; the console variables registered in
// glEnableMetrics point into its count arrays.
GLState gGLState;

namespace
{
   // ---- entry indices, names and stubs ---------------------------------------

   enum EntryIndex
   {
// The entry list is expanded in one order with different macros, so index k names the same entry
// here, in gEntryNames and in gEntryFamilies, and each Stub instantiation knows which entry it
// stands for.
#define GL_CORE(name) E_##name,
#define GL_VBUF(name, type) E_##name,
#define GL_EXTN(group, name, type) E_##name,
#define GL_GLU(name) E_##name,
// Prefixed entries are indexed under their wgl form, whatever prefix glBindWGL later uses to look
// them up.
#define GL_WGLP(base, type) E_wgl##base,
#define GL_WGL(name, type) E_##name,
#define GL_WGLX(group, name, type) E_##name,
#include "platform/platformGLEntries.h"
      // Number of entries; it sizes the name and family tables.
      EntryCount
   };

   // Name each stub reports (the prefixed WGL family always as "wgl" + base).
   const char* const gEntryNames[EntryCount] = {
#define GL_CORE(name) #name,
#define GL_VBUF(name, type) #name,
#define GL_EXTN(group, name, type) #name,
#define GL_GLU(name) #name,
#define GL_WGLP(base, type) "wgl" #base,
#define GL_WGL(name, type) #name,
#define GL_WGLX(group, name, type) #name,
#include "platform/platformGLEntries.h"
   };

   // Selects the wording of the missing-function message.
   enum StubFamily
   {
      FamilyGL = 0,
      FamilyWGLPrefixed = 1,
      FamilyWGL = 2,
      FamilyWGLExt = 3,
   };

   // Family of each entry, stored as a U8 and read only by printStub.
   const U8 gEntryFamilies[EntryCount] = {
#define GL_CORE(name) FamilyGL,
#define GL_VBUF(name, type) FamilyGL,
#define GL_EXTN(group, name, type) FamilyGL,
#define GL_GLU(name) FamilyGL,
#define GL_WGLP(base, type) FamilyWGLPrefixed,
#define GL_WGL(name, type) FamilyWGL,
#define GL_WGLX(group, name, type) FamilyWGLExt,
#include "platform/platformGLEntries.h"
   };

   // Every stub calls this with its compile-time index, so the message names the exact entry;
   // family 0 and any unknown value get the GL wording.
   void printStub(S32 index)
   {
      const char* name = gEntryNames[index];
      switch (gEntryFamilies[index])
      {
         case FamilyWGLPrefixed:
            Con::printf("Could not load this WGLD3D function: %s", name);
            break;
         case FamilyWGL:
            Con::printf("Could not load this WGL function: %s", name);
            break;
         case FamilyWGLExt:
            Con::printf("Could not load this WGLEXT function: %s", name);
            break;
         default:
            Con::printf("Could not load this GL function: %s", name);
            break;
      }
   }

   template <S32 Index, class F> struct Stub;
   // One distinct function per entry and signature. It prints which entry is missing and returns a
   // value-initialised R: 0, null or false, or nothing for void.
   template <S32 Index, class R, class... A> struct Stub<Index, R (*)(A...)>
   {
      static R call(A...)
      {
         printStub(Index);
         return R();
      }
   };

   // ---- libraries ---------------------------------------------------------------

   void* gGLLibrary = nullptr;
   // Both handles stay null until glLoadLibraries loads them; glUnloadLibraries frees them and
   // sets them to null again.
   void* gGLULibrary = nullptr;

   // Looks one name up; on success stores it in driver. A missing optional
   // name is accepted silently; any other prints errorFormat. The driver
   // pointer keeps the stub when nothing is found.
   template <class F>
   bool bindEntry(void* library, const char* lookupName, F& driver, F stub, bool optional,
                  const char* errorFormat)
   {
      // A null library handle is treated like a name that was not found, so the entry falls back
      // to its stub.
      void* address = library ? GLDriver::findSymbol(library, lookupName) : nullptr;
      if (address)
      {
         driver = reinterpret_cast<F>(address);
         return true;
      }
      driver = stub;
      // Optional entries count as success even when missing, so they never clear the caller's ok
      // flag.
      if (optional)
         return true;
      Con::errorf(errorFormat, lookupName);
      return false;
   }

   // Looks a name up through the table's own GetProcAddress (context
   // families).
   void* contextProcAddress(const char* name)
   {
      // Goes through the bound call pointer, so the WGL family must be bound first. While that
      // pointer is still a stub the answer is null, and every entry looked up this way is reported
      // missing.
      return gGLCall.wglGetProcAddress(name);
   }

   // ---- debug modes -------------------------------------------------------------

   bool gOutlineOn = false;
   bool gMetricsOn = false;
   // Set once the counter variables are registered with the console.
   bool gMetricsVariablesBound = false;

   // Vertex k of the draw being outlined.
   struct VertexSource
   {
      bool indexed;
      GLint first;
      GLenum type;
      const void* indices;

      // Without indices, vertex k is first + k. With indices, k indexes the client index array,
      // read as bytes, as shorts or, for any other type, as 32-bit unsigned ints.
      GLint vertex(GLint k) const
      {
         if (!indexed)
            return first + k;
         if (type == GL_UNSIGNED_BYTE)
            return static_cast<const GLubyte*>(indices)[k];
         if (type == GL_UNSIGNED_SHORT)
            return static_cast<const GLushort*>(indices)[k];
         return GLint(static_cast<const GLuint*>(indices)[k]);
      }
   };

   void outlineEdge(const VertexSource& source, GLint a, GLint b)
   {
      // Emits one segment as two array elements, read from whatever client arrays are enabled,
      // inside the glBegin(GL_LINES) opened by drawOutline.
      gGLDriver.glArrayElement(source.vertex(a));
      gGLDriver.glArrayElement(source.vertex(b));
   }

   // True when mode was turned into an edge batch.
   bool drawOutline(GLenum mode, GLsizei count, const VertexSource& source)
   {
      // Only filled modes are rewritten. Points, lines and line loops return false, so the caller
      // issues the original draw.
      switch (mode)
      {
         case GL_TRIANGLES:
         case GL_TRIANGLE_STRIP:
         case GL_TRIANGLE_FAN:
         case GL_QUADS:
         case GL_QUAD_STRIP:
            break;
         default:
            return false;
      }

      // These calls go to gGLDriver, not gGLCall, so the outline wrappers are not re-entered.
      gGLDriver.glBegin(GL_LINES);
      switch (mode)
      {
         case GL_TRIANGLES:
            // Each whole triangle gives its three edges and leftover vertices are skipped; count 7
            // outlines triangles 0-2 and 3-5 and ignores vertex 6.
            if (count >= 3)
               for (GLint a = 0; a + 2 < count; a += 3)
               {
                  outlineEdge(source, a, a + 1);
                  outlineEdge(source, a + 1, a + 2);
                  outlineEdge(source, a, a + 2);
               }
            break;
         case GL_TRIANGLE_STRIP:
            // Each vertex joins its successor and, unless it is second-to-last, the vertex after
            // that; count 4 gives edges 0-1, 0-2, 1-2, 1-3, 2-3.
            if (count >= 2)
               for (GLint j = 0; j <= count - 2; ++j)
               {
                  outlineEdge(source, j, j + 1);
                  if (j + 2 != count)
                     outlineEdge(source, j, j + 2);
               }
            break;
         case GL_TRIANGLE_FAN:
            // Every vertex joins hub vertex 0 and, except the last, its successor, so each
            // triangle edge is drawn once.
            if (count >= 2)
               for (GLint i = 1; i <= count - 1; ++i)
               {
                  outlineEdge(source, 0, i);
                  if (i != count - 1)
                     outlineEdge(source, i, i + 1);
               }
            break;
         case GL_QUADS:
            // Each quad's four sides are drawn around it; an incomplete final quad is skipped.
            if (count >= 4)
               for (GLint a = 0; a + 3 < count; a += 4)
               {
                  outlineEdge(source, a, a + 1);
                  outlineEdge(source, a + 1, a + 2);
                  outlineEdge(source, a + 2, a + 3);
                  outlineEdge(source, a, a + 3);
               }
            break;
         case GL_QUAD_STRIP:
            // Each step adds both rails and the cross rung; count 6 gives 0-1, then 0-2, 1-3, 2-3,
            // then 2-4, 3-5, 4-5.
            if (count >= 4)
            {
               outlineEdge(source, 0, 1);
               GLint s = 2;
               for (GLint step = 0; step < (count - 2) / 2; ++step, s += 2)
               {
                  outlineEdge(source, s - 2, s);
                  outlineEdge(source, s - 1, s + 1);
                  outlineEdge(source, s, s + 1);
               }
            }
            break;
         default:
            break;
      }
      // Returns true even when count was too small to form any edge, and then nothing at all is
      // drawn.
      gGLDriver.glEnd();
      return true;
   }

   void outlineDrawArrays(GLenum mode, GLint first, GLsizei count)
   {
      // A polygon becomes a line loop, which drawOutline declines, so the driver's own draw call
      // outlines its border.
      if (mode == GL_POLYGON)
         mode = GL_LINE_LOOP;
      VertexSource source = {false, first, 0, nullptr};
      if (!drawOutline(mode, count, source))
         gGLDriver.glDrawArrays(mode, first, count);
   }

   void outlineDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      if (mode == GL_POLYGON)
         mode = GL_LINE_LOOP;
      VertexSource source = {true, 0, type, indices};
      // With null indices there is no client index array to read, so the draw passes through
      // unchanged.
      if (!indices || !drawOutline(mode, count, source))
         gGLDriver.glDrawElements(mode, count, type, indices);
   }

   GLboolean outlineSwapBuffers(GLDeviceContext dc)
   {
      const GLboolean swapped = gGLDriver.wglSwapBuffers(dc);
      // Clearing right after the swap starts each frame on an empty colour and depth buffer, so
      // only this frame's outlines appear.
      gGLDriver.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      return swapped;
   }

   void countDraw(GLenum mode, GLsizei count)
   {
      // Bins outside 0..3 are counted in bin 0, so a bad metricsBin cannot index past the arrays.
      S32 bin = gGLState.metricsBin;
      if (bin < 0 || bin > 3)
         bin = 0;
      gGLState.primCount[bin] += 1;
      // Every call adds one primitive. Triangles add count / 3 for lists and count - 2 for strips
      // and fans; a 5-vertex strip adds 3, while quads and lines add none.
      if (mode == GL_TRIANGLES)
         gGLState.triCount[bin] += count / 3;
      else if ((mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN) && count >= 2)
         gGLState.triCount[bin] += count - 2;
   }

   void metricsDrawArrays(GLenum mode, GLint first, GLsizei count)
   {
      countDraw(mode, count);
      // Counts first and then draws through the driver pointer, so metrics never change what is
      // rendered.
      gGLDriver.glDrawArrays(mode, first, count);
   }

   void metricsDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      countDraw(mode, count);
      gGLDriver.glDrawElements(mode, count, type, indices);
   }

   // Puts the wrappers of the active mode back over freshly bound pointers.
   void applyDebugModes()
   {
      // The enable functions keep the two modes exclusive, so at most one branch applies.
      if (gOutlineOn)
      {
         gGLCall.glDrawArrays = outlineDrawArrays;
         gGLCall.glDrawElements = outlineDrawElements;
         gGLCall.wglSwapBuffers = outlineSwapBuffers;
      }
      else if (gMetricsOn)
      {
         gGLCall.glDrawArrays = metricsDrawArrays;
         gGLCall.glDrawElements = metricsDrawElements;
      }
   }

   void restoreDrawPointers()
   {
      // All three pointers are copied back whichever mode was on; for a pointer no mode swapped,
      // the copy changes nothing.
      gGLCall.glDrawArrays = gGLDriver.glDrawArrays;
      gGLCall.glDrawElements = gGLDriver.glDrawElements;
      gGLCall.wglSwapBuffers = gGLDriver.wglSwapBuffers;
   }

   bool hasExtension(const char* extensions, const char* name)
   {
      // Matches a substring anywhere in the list; a null list means every extension is absent.
      return extensions && std::strstr(extensions, name) != nullptr;
   }

   // Table starts at its stubs before any code runs.
   struct StubAtStart
   {
      // Runs during static initialisation of this file, after the tables above, so a GL call made
      // before any library is bound reaches a stub and not a null pointer.
      StubAtStart() { glStubAll(); }
   } gStubAtStart;
}

// ---- stubs and binding ----------------------------------------------------------

bool glEntryPointsBound()
{
   // Tests one representative core entry; glBindAll replaces its stub whenever the library
   // provides it, and no debug mode swaps it.
   return gGLCall.glGenTextures != &Stub<E_glGenTextures, decltype(gGLCall.glGenTextures)>::call;
}

void glStubAll()
{
// Each entry's call and driver pointers get the same stub; the WGL extension family has only a
// call pointer.
#define GL_CORE(name) gGLCall.name = gGLDriver.name = &Stub<E_##name, decltype(gGLCall.name)>::call;
#define GL_VBUF(name, type) gGLCall.name = gGLDriver.name = &Stub<E_##name, type>::call;
#define GL_EXTN(group, name, type) gGLCall.name = gGLDriver.name = &Stub<E_##name, type>::call;
#define GL_GLU(name) gGLCall.name = gGLDriver.name = &Stub<E_##name, decltype(gGLCall.name)>::call;
#define GL_WGLP(base, type) gGLCall.wgl##base = gGLDriver.wgl##base = &Stub<E_wgl##base, type>::call;
#define GL_WGL(name, type) gGLCall.name = gGLDriver.name = &Stub<E_##name, type>::call;
#define GL_WGLX(group, name, type) gGLCall.name = &Stub<E_##name, type>::call;
#include "platform/platformGLEntries.h"
}

// Core entries are required and reported when missing; vertex-buffer entries are optional. Each
// call pointer is then copied from its driver pointer.
bool glBindAll()
{
   bool ok = true;
#define GL_CORE(name)                                                                       \
   ok &= bindEntry(gGLLibrary, #name, gGLDriver.name,                                      \
                   decltype(gGLCall.name)(&Stub<E_##name, decltype(gGLCall.name)>::call), \
                   false, " Missing OpenGL function '%s'");                                \
   gGLCall.name = gGLDriver.name;
#define GL_VBUF(name, type)                                                                  \
   ok &= bindEntry(gGLLibrary, #name, gGLDriver.name, type(&Stub<E_##name, type>::call), true, \
                   " Missing OpenGL function '%s'");                                         \
   gGLCall.name = gGLDriver.name;
#include "platform/platformGLEntries.h"
   // Rebinding overwrote the draw pointers, so an active outline or metrics mode is put back on
   // top.
   applyDebugModes();
   return ok;
}

bool glBindGLU()
{
   // GLU entries are all required and are looked up in the GLU library.
   bool ok = true;
#define GL_GLU(name)                                                                        \
   ok &= bindEntry(gGLULibrary, #name, gGLDriver.name,                                     \
                   decltype(gGLCall.name)(&Stub<E_##name, decltype(gGLCall.name)>::call), \
                   false, " Missing GLU function '%s'");                                   \
   gGLCall.name = gGLDriver.name;
#include "platform/platformGLEntries.h"
   return ok;
}

// A prefixed entry with base B is looked up as prefix + B, for example "wd3d" + B, but it is
// stored and reported under its wgl name.
bool glBindWGL(const char* prefix)
{
   bool ok = true;
   char lookupName[64];
#define GL_WGLP(base, type)                                                                \
   Platform::stringPrintf(lookupName, sizeof(lookupName), "%s%s", prefix, #base);          \
   ok &= bindEntry(gGLLibrary, lookupName, gGLDriver.wgl##base,                            \
                   type(&Stub<E_wgl##base, type>::call), false, " Missing WGL function '%s'"); \
   gGLCall.wgl##base = gGLDriver.wgl##base;
#define GL_WGL(name, type)                                                                   \
   ok &= bindEntry(gGLLibrary, #name, gGLDriver.name, type(&Stub<E_##name, type>::call), false, \
                   " Missing WGL function '%s'");                                            \
   gGLCall.name = gGLDriver.name;
#include "platform/platformGLEntries.h"
   // Reapplies the debug wrappers after rebinding, as glBindAll does.
   applyDebugModes();
   return ok;
}

bool glBindExtensions(U32 groupMask)
{
   bool ok = true;
// Only groups in groupMask are touched; the others keep what they held, a stub or an earlier
// binding. A missing entry keeps its previous driver pointer, which is then copied to the call
// pointer.
#define GL_EXTN(group, name, type)                                  \
   if (groupMask & (group))                                         \
   {                                                                \
      if (void* address = contextProcAddress(#name))               \
         gGLDriver.name = reinterpret_cast<type>(address);          \
      else                                                          \
      {                                                             \
         Con::errorf(" Missing OpenGL extension '%s'", #name);      \
         ok = false;                                                \
      }                                                             \
      gGLCall.name = gGLDriver.name;                                \
   }
#include "platform/platformGLEntries.h"
   return ok;
}

bool glBindWGLExtensions(U32 groupMask)
{
   bool ok = true;
// These entries have no driver pointer, so the address goes straight into the call table; a
// missing one keeps its old call pointer.
#define GL_WGLX(group, name, type)                                  \
   if (groupMask & (group))                                         \
   {                                                                \
      if (void* address = contextProcAddress(#name))               \
         gGLCall.name = reinterpret_cast<type>(address);            \
      else                                                          \
      {                                                             \
         Con::errorf(" Missing WGLEXT function '%s'", #name);       \
         ok = false;                                                \
      }                                                             \
   }
#include "platform/platformGLEntries.h"
   return ok;
}

const char* glWGLPrefix(const char* glLibraryName)
{
   // The match is case-sensitive, so a name containing "D3D" in capitals still gets "wgl".
   return glLibraryName && std::strstr(glLibraryName, "d3d") ? "wd3d" : "wgl";
}

bool glLibrariesLoaded()
{
   // Stays false after a partial load failure, when only one handle is set.
   return gGLLibrary && gGLULibrary;
}

bool glLoadLibraries(const char* glLibraryName, const char* gluLibraryName)
{
   // Each handle is loaded only if still null, so after a partial failure a later call retries
   // just the missing library. The GL handle stays loaded even when loading GLU fails.
   if (gGLLibrary && gGLULibrary)
      return true;

   if (!gGLLibrary)
   {
      gGLLibrary = GLDriver::loadLibrary(glLibraryName);
      if (!gGLLibrary)
         return false;
   }
   if (!gGLULibrary)
   {
      gGLULibrary = GLDriver::loadLibrary(gluLibraryName);
      if (!gGLULibrary)
         return false;
   }

   // Binding runs only once both libraries are present. Missing functions are only reported, and
   // the result is still true.
   if (!glBindAll())
      Con::errorf("You are missing some OpenGL functions.  That's bad.");
   if (!glBindGLU())
      Con::errorf("You are missing some GLU functions.  That's bad.");
   if (!glBindWGL(glWGLPrefix(glLibraryName)))
      Con::errorf("You are missing some WGL Functions.  That's REALLY bad.");
   return true;
}

void glUnloadLibraries()
{
   if (gGLLibrary)
      GLDriver::freeLibrary(gGLLibrary);
   if (gGLULibrary)
      GLDriver::freeLibrary(gGLULibrary);
   gGLLibrary = nullptr;
   gGLULibrary = nullptr;
   // Entries point at stubs again, which also drops any debug wrapper until the next binding
   // reapplies it. Swap control stays unsupported until glExtensionInit runs again.
   glStubAll();
   gGLState.swapIntervalSupported = false;
}

// ---- extension detection ----------------------------------------------------------

bool glExtensionInit()
{
   // glGetString goes through the table; a stubbed call returns null, which leaves isDirect3D
   // false and every extension absent.
   const char* renderer = reinterpret_cast<const char*>(gGLCall.glGetString(GL_RENDERER));
   gGLState.isDirect3D = renderer && std::strstr(renderer, "Direct3D") != nullptr;

   const char* ext = reinterpret_cast<const char*>(gGLCall.glGetString(GL_EXTENSIONS));

   struct Detect
   {
      const char* text;
      bool* flag;
      U32 group;
   };
   // Each row sets its capability flag and, when the extension is found, adds its binding group;
   // the rows with group 0 only set the flag.
   const Detect detects[] = {
      {"GL_EXT_paletted_texture", &gGLState.palettedTextureSupported, GLExtPalettedTexture},
      {"GL_EXT_compiled_vertex_array", &gGLState.compiledVertexArraySupported,
       GLExtCompiledVertexArray},
      {"GL_ARB_multitexture", &gGLState.multitextureSupported, GLExtMultitexture},
      {"GL_EXT_blend_color", &gGLState.blendColorSupported, GLExtBlendColor},
      {"GL_EXT_blend_minmax", &gGLState.blendMinmaxSupported, GLExtBlendEquation},
      {"GL_EXT_fog_coord", &gGLState.fogCoordSupported, GLExtFogCoord},
      {"GL_EXT_texture_compression_s3tc", &gGLState.s3tcSupported, 0},
      {"GL_ARB_texture_compression", &gGLState.textureCompressionSupported,
       GLExtTextureCompression},
      {"NV_vertex_array_range", &gGLState.vertexArrayRangeSupported, GLExtVertexArrayRange},
      {"3DFX_texture_compression_FXT1", &gGLState.fxt1Supported, 0},
   };
   U32 groupMask = 0;
   for (const Detect& detect : detects)
   {
      *detect.flag = hasExtension(ext, detect.text);
      if (*detect.flag)
         groupMask |= detect.group;
   }
   // Entries outside the mask are not looked up, so an unsupported extension keeps its stub and
   // produces no missing-entry report.
   if (!glBindExtensions(groupMask))
      Con::warnf("You are missing some OpenGL Extensions.  This is bad.");

   gGLState.packedPixelsSupported = hasExtension(ext, "GL_EXT_packed_pixels");
   gGLState.texEnvCombineSupported = hasExtension(ext, "GL_EXT_texture_env_combine");
   gGLState.edgeClampSupported = hasExtension(ext, "GL_EXT_texture_edge_clamp") ||
                                 hasExtension(ext, "GL_SGIS_texture_edge_clamp");
   gGLState.texEnvAddSupported = hasExtension(ext, "GL_ARB_texture_env_add") ||
                                 hasExtension(ext, "GL_EXT_texture_env_add");
   gGLState.anisotropySupported = hasExtension(ext, "GL_EXT_texture_filter_anisotropic");
   // maxAnisotropy is queried only when supported; otherwise it keeps its previous value, and the
   // report prints it only in the enabled case.
   if (gGLState.anisotropySupported)
      gGLCall.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &gGLState.maxAnisotropy);

   if (gGLState.multitextureSupported)
   {
      // Starts at 1 so a failed query still leaves one unit.
      GLint units = 1;
      gGLCall.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
      gGLState.maxTextureUnits = units;
   }
   else
      gGLState.maxTextureUnits = 1;

   gGLState.swapIntervalSupported = hasExtension(ext, "WGL_EXT_swap_control");
   // Only the swap-control group is ever requested; the other WGL extension groups stay unbound
   // here.
   if (!glBindWGLExtensions(gGLState.swapIntervalSupported ? WGLExtSwapControl : 0))
      Con::warnf("You are missing some WGLEXT Functions.  That's possibly VERY bad.");

   // The report: every item in one order, enabled ones first.
   struct ReportItem
   {
      bool on;
      const char* text;
   };
   char multitextureText[64];
   Platform::stringPrintf(multitextureText, sizeof(multitextureText),
                          "  ARB_multitexture (Max Texture Units: %d)", gGLState.maxTextureUnits);
   char anisotropyText[80];
   Platform::stringPrintf(anisotropyText, sizeof(anisotropyText),
                          "  EXT_texture_filter_anisotropic (Max anisotropy: %g)",
                          gGLState.maxAnisotropy);
   // Rows 0 and 13 have no fixed text, because their line is built above when enabled or chosen
   // below when disabled. The loops find them by index, so reordering the rows breaks the report.
   const ReportItem items[] = {
      {gGLState.multitextureSupported, nullptr},
      {gGLState.blendColorSupported, "  EXT_blend_color"},
      {gGLState.blendMinmaxSupported, "  EXT_blend_minmax"},
      {gGLState.palettedTextureSupported, "  EXT_paletted_texture"},
      {gGLState.compiledVertexArraySupported, "  EXT_compiled_vertex_array"},
      {gGLState.vertexArrayRangeSupported, "  NV_vertex_array_range"},
      {gGLState.texEnvCombineSupported, "  EXT_texture_env_combine"},
      {gGLState.packedPixelsSupported, "  EXT_packed_pixels"},
      {gGLState.fogCoordSupported, "  EXT_fog_coord"},
      {gGLState.textureCompressionSupported, "  ARB_texture_compression"},
      {gGLState.s3tcSupported, "  EXT_texture_compression_s3tc"},
      {gGLState.fxt1Supported, "  3DFX_texture_compression_FXT1"},
      {gGLState.texEnvAddSupported, "  (ARB|EXT)_texture_env_add"},
      {gGLState.anisotropySupported, nullptr},
      {gGLState.swapIntervalSupported, "  WGL_EXT_swap_control"},
   };
   const U32 itemCount = sizeof(items) / sizeof(items[0]);

   Con::printf("OpenGL Init: Enabled Extensions");
   for (U32 i = 0; i < itemCount; ++i)
   {
      if (!items[i].on)
         continue;
      const char* text = items[i].text;
      if (i == 0)
         text = multitextureText;
      else if (i == 13)
         text = anisotropyText;
      Con::printf("%s", text);
   }
   Con::warnf("OpenGL Init: Disabled Extensions");
   for (U32 i = 0; i < itemCount; ++i)
   {
      if (items[i].on)
         continue;
      const char* text = items[i].text;
      if (i == 0)
         text = "  ARB_multitexture";
      else if (i == 13)
         text = "  EXT_texture_filter_anisotropic";
      Con::warnf("%s", text);
   }
   // Prints an empty line to close the report.
   Con::printf("%s", "");

   // Mirrors selected capabilities into script variables each time a context is initialised.
   Con::setBoolVariable("$FogCoordSupported", gGLState.fogCoordSupported);
   Con::setBoolVariable("$TextureCompressionSupported", gGLState.textureCompressionSupported);
   Con::setBoolVariable("$AnisotropySupported", gGLState.anisotropySupported);
   Con::setBoolVariable("$PalettedTextureSupported", gGLState.palettedTextureSupported);
   Con::setBoolVariable("$SwapIntervalSupported", gGLState.swapIntervalSupported);

   // A preference that forces paletted textures on hardware without them is switched off, and
   // 16-bit textures are forced instead.
   if (!gGLState.palettedTextureSupported &&
       Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture", false))
   {
      Con::setBoolVariable("$pref::OpenGL::forcePalettedTexture", false);
      Con::setBoolVariable("$pref::OpenGL::force16BitTexture", true);
   }
   return true;
}

// ---- debug modes -------------------------------------------------------------------

void glEnableOutline(bool on)
{
   // Repeated requests are ignored, and outline cannot start while metrics runs; turning it off
   // restores the driver pointers.
   if (on == gOutlineOn)
      return;
   if (on && gMetricsOn)
      return;
   gOutlineOn = on;
   if (on)
      applyDebugModes();
   else
      restoreDrawPointers();
}

void glEnableMetrics(bool on)
{
   // Bound once per console: a restarted console has lost the bindings.
   if (!gMetricsVariablesBound || !*Con::getVariable("$OpenGL::triCount0"))
   {
      gMetricsVariablesBound = true;
      char name[32];
      // Registers four triangle and four draw counters, OpenGL::triCount0..3 and
      // OpenGL::primCount0..3, matching the metricsBin range.
      for (S32 i = 0; i < 4; ++i)
      {
         Platform::stringPrintf(name, sizeof(name), "OpenGL::triCount%d", i);
         Con::addVariable(name, TypeS32, &gGLState.triCount[i]);
         Platform::stringPrintf(name, sizeof(name), "OpenGL::primCount%d", i);
         Con::addVariable(name, TypeS32, &gGLState.primCount[i]);
      }
   }
   // Registration above happens even when the mode does not change.
   if (on == gMetricsOn)
      return;
   if (on && gOutlineOn)
      return;
   gMetricsOn = on;
   if (on)
      applyDebugModes();
   else
      restoreDrawPointers();
}

bool glIsOutlineEnabled()
{
   return gOutlineOn;
}

bool glIsMetricsEnabled()
{
   return gMetricsOn;
}

ConsoleFunction(GLEnableOutline, void, 2, 2, "GLEnableOutline(bool);")
{
   // Exactly one argument is accepted and converted with stringToBool.
   glEnableOutline(Platform::stringToBool(argv[1]));
}

ConsoleFunction(GLEnableMetrics, void, 2, 2, "GLEnableMetrics(bool);")
{
   glEnableMetrics(Platform::stringToBool(argv[1]));
}

void* GLDriver::findOwnFunction(const OwnFunction* table, unsigned count, const char* name)
{
   // Linear search by exact name; the first match wins, and an unknown name gives null.
   for (unsigned i = 0; i < count; ++i)
      if (std::strcmp(table[i].name, name) == 0)
         return table[i].address;
   return nullptr;
}
