#ifndef PLATFORM_PLATFORMGL_H
#define PLATFORM_PLATFORMGL_H

// The GL entry-point table. Every GL, GLU and WGL call of the engine goes
// through a call pointer of this table, filled at run time by name from the
// GL driver library of the active display device. Unbound entries point at
// stubs that print which function is missing and return 0.
//
// Include this header instead of the GL headers: after it, glBegin(...) and
// friends are calls through the table.

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glext.h>

#include "platform/types.h"

// ---- window-system side of GL ------------------------------------------------

// Opaque handles of the window layer: a drawing surface and a rendering
// context.
typedef void* GLDeviceContext;
typedef void* GLRenderContext;

// Pixel-format descriptor of the window layer (the fields the engine uses).
struct PixelFormatDescriptor
{
   enum Flags
   {
      DoubleBuffer = 0x01,
      DrawToWindow = 0x04,
      SupportOpenGL = 0x20,
      GenericFormat = 0x40, // software renderer
   };
   enum PixelType
   {
      TypeRGBA = 0,
      TypeColorIndex = 1,
   };

   U16 size;
   U16 version;
   U32 flags;
   U8 pixelType;
   U8 colorBits;
   U8 alphaBits;
   U8 accumBits;
   U8 depthBits;
   U8 stencilBits;
   U8 auxBuffers;
   U8 layerType;
};

// Entry types the GL headers do not declare.
typedef GLint (*PFNKGAVAILABLEVERTEXBUFFEREXTPROC)();
typedef GLint (*PFNKGALLOCATEVERTEXBUFFEREXTPROC)(GLsizei size, GLint format, GLboolean preserve);
typedef void* (*PFNKGLOCKVERTEXBUFFEREXTPROC)(GLint handle, GLsizei size);
typedef void (*PFNKGUNLOCKVERTEXBUFFEREXTPROC)(GLint handle);
typedef void (*PFNKGSETVERTEXBUFFEREXTPROC)(GLint handle);
typedef void (*PFNKGOFFSETVERTEXBUFFEREXTPROC)(GLint handle, GLuint offset);
typedef void (*PFNKGFILLVERTEXBUFFEREXTPROC)(GLint handle, GLint first, GLsizei count);
typedef void (*PFNKGFREEVERTEXBUFFEREXTPROC)(GLint handle);
typedef void* (*PFNKGALLOCATEMEMORYNVPROC)(GLsizei size, GLfloat readFrequency,
                                           GLfloat writeFrequency, GLfloat priority);
typedef void (*PFNKGFREEMEMORYNVPROC)(void* pointer);

typedef GLboolean (*PFNKGCOPYCONTEXTPROC)(GLRenderContext source, GLRenderContext target, GLuint mask);
typedef GLRenderContext (*PFNKGCREATECONTEXTPROC)(GLDeviceContext dc);
typedef GLboolean (*PFNKGDELETECONTEXTPROC)(GLRenderContext rc);
typedef GLRenderContext (*PFNKGGETCURRENTCONTEXTPROC)();
typedef GLDeviceContext (*PFNKGGETCURRENTDCPROC)();
typedef void* (*PFNKGGETPROCADDRESSPROC)(const char* name);
typedef GLboolean (*PFNKGMAKECURRENTPROC)(GLDeviceContext dc, GLRenderContext rc);
typedef GLboolean (*PFNKGSHARELISTSPROC)(GLRenderContext first, GLRenderContext second);
typedef GLboolean (*PFNKGDESCRIBELAYERPLANEPROC)(GLDeviceContext dc, GLint pixelFormat,
                                                 GLint layerPlane, GLuint bytes, void* descriptor);
typedef GLint (*PFNKGCHOOSEPIXELFORMATPROC)(GLDeviceContext dc, const PixelFormatDescriptor* pfd);
// Returns the number of formats of dc; fills pfd (when not null) for format
// (numbered from 1).
typedef GLint (*PFNKGDESCRIBEPIXELFORMATPROC)(GLDeviceContext dc, GLint format, GLuint bytes,
                                              PixelFormatDescriptor* pfd);
typedef GLint (*PFNKGGETPIXELFORMATPROC)(GLDeviceContext dc);
typedef GLboolean (*PFNKGSETPIXELFORMATPROC)(GLDeviceContext dc, GLint format,
                                             const PixelFormatDescriptor* pfd);
typedef GLboolean (*PFNKGSWAPBUFFERSPROC)(GLDeviceContext dc);
typedef const char* (*PFNKGGETEXTENSIONSSTRINGARBPROC)(GLDeviceContext dc);
typedef GLboolean (*PFNKGSWAPINTERVALEXTPROC)(GLint interval);
typedef GLint (*PFNKGGETSWAPINTERVALEXTPROC)();
typedef GLboolean (*PFNKGGETDEVICEGAMMARAMP3DFXPROC)(GLDeviceContext dc, void* ramp);
typedef GLboolean (*PFNKGSETDEVICEGAMMARAMP3DFXPROC)(GLDeviceContext dc, void* ramp);

// ---- the table -----------------------------------------------------------------

// Call pointers: what every caller calls. The WGL extension entries have only
// this pointer.
struct GLCallTable
{
#define GL_CORE(name) decltype(&::name) name;
#define GL_VBUF(name, type) type name;
#define GL_EXTN(group, name, type) type name;
#define GL_GLU(name) decltype(&::name) name;
#define GL_WGLP(base, type) type wgl##base;
#define GL_WGL(name, type) type name;
#define GL_WGLX(group, name, type) type name;
#include "platform/platformGLEntries.h"
};

// Driver pointers: what the driver library returned, or the stub.
struct GLDriverTable
{
#define GL_CORE(name) decltype(&::name) name;
#define GL_VBUF(name, type) type name;
#define GL_EXTN(group, name, type) type name;
#define GL_GLU(name) decltype(&::name) name;
#define GL_WGLP(base, type) type wgl##base;
#define GL_WGL(name, type) type name;
#include "platform/platformGLEntries.h"
};

extern GLCallTable gGLCall;
extern GLDriverTable gGLDriver;

// Capabilities of the current rendering context and the draw counters.
struct GLState
{
   bool multitextureSupported;
   bool blendColorSupported;
   bool blendMinmaxSupported;
   bool packedPixelsSupported;
   bool texEnvAddSupported;
   bool compiledVertexArraySupported;
   bool texEnvCombineSupported;
   bool vertexArrayRangeSupported;
   bool fogCoordSupported;
   bool edgeClampSupported;
   bool textureCompressionSupported;
   bool s3tcSupported;
   bool fxt1Supported;
   bool anisotropySupported;
   bool palettedTextureSupported;
   bool vertexBufferSupported; // never set: no vertex-buffer path is taken
   bool swapIntervalSupported;
   S32 triCount[4];  // triangles drawn per metrics bin
   S32 primCount[4]; // draw calls per metrics bin
   S32 metricsBin;   // 0 general, 1 terrain, 2 interiors, 3 shapes
   F32 maxAnisotropy;
   S32 maxTextureUnits;
   bool isDirect3D;
};

extern GLState gGLState;

// Binding groups of the context families.
enum GLExtensionGroups
{
   GLExtMultitexture = 0x01,
   GLExtTextureCompression = 0x02,
   GLExtCompiledVertexArray = 0x04,
   GLExtFogCoord = 0x08,
   GLExtPalettedTexture = 0x10,
   GLExtVertexArrayRange = 0x20,
   GLExtBlendColor = 0x40,
   GLExtBlendEquation = 0x80,

   WGLExtExtensionsString = 0x01,
   WGLExtSwapControl = 0x02,
   WGLExt3DFXGamma = 0x04,
};

// Loads both libraries (GL first) and binds the core, vertex-buffer, GLU,
// prefixed-WGL and WGL families. False only when a library cannot be loaded;
// missing functions are reported and keep their stubs.
bool glLoadLibraries(const char* glLibraryName, const char* gluLibraryName);
// Frees both libraries and returns every entry to its stub.
void glUnloadLibraries();
// Detects the extensions of the current rendering context, binds them, fills
// gGLState, prints the report and sets the script variables. Always true.
bool glExtensionInit();
// Points every entry at its stub.
void glStubAll();
// False while the table's GL calls are the stubs (no device has bound a
// driver): a call would only print "Could not load this GL function".
bool glEntryPointsBound();

// Each binder binds every entry it covers and returns true when all were
// found.
bool glBindAll();
bool glBindGLU();
bool glBindWGL(const char* prefix);
bool glBindExtensions(U32 groupMask);
bool glBindWGLExtensions(U32 groupMask);

// Debug modes (console functions GLEnableOutline and GLEnableMetrics).
void glEnableOutline(bool on);
void glEnableMetrics(bool on);
bool glIsOutlineEnabled();
bool glIsMetricsEnabled();

// True when the library handles are set.
bool glLibrariesLoaded();

// Prefix of the prefixed WGL family for a GL library name: "wd3d" when the
// name contains "d3d", else "wgl".
const char* glWGLPrefix(const char* glLibraryName);

#ifndef KG_GL_NO_REDIRECT
#include "platform/platformGLRedirect.h"
#endif

#endif
