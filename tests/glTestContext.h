#ifndef TESTS_GLTESTCONTEXT_H
#define TESTS_GLTESTCONTEXT_H

// A hidden off-screen window with a GL context, for tests that draw through
// the GL table and read the pixels back. A test file keeps one for the whole
// program (the GL driver is never unloaded, so its own allocations stay
// attributable); its tests bind the table to it and restore the table after.
// The context is the kind the program asks for (8-bit colour channels, a
// 24-bit depth buffer, 8 stencil bits), and binding it turns on edge clamping
// of textures when the driver offers it, as the program's start does: with
// less, pictures show depth bands and tile seams the program never shows.
// Binding also clears every other capability flag: a window made by an
// earlier test (the program's display device) leaves multitexturing and
// texture combining on, which would send a drawing test down another path.

#ifndef KG_GL_NO_REDIRECT
#error "Define KG_GL_NO_REDIRECT before including glTestContext.h: bind() names the real entry points."
#endif

#include "platform/platformGL.h"

#include <SDL.h>

#include <cstdlib>
#include <map>
#include <string>

class GLTestContext
{
public:
   SDL_Window* window = nullptr;
   SDL_GLContext context = nullptr;
   std::string error; // why no context could be made

   GLTestContext(const char* title, int width, int height, bool doubleBuffer = false)
      : mTitle(title), mWidth(width), mHeight(height), mDoubleBuffer(doubleBuffer)
   {
   }

   // The program's context of this title, made (not opened) on first use
   // and kept to the end; title must outlive the program (a literal).
   static GLTestContext& kept(const char* title, int width, int height)
   {
      static std::map<std::string, GLTestContext*>* all = new std::map<std::string, GLTestContext*>;
      GLTestContext*& context = (*all)[title];
      if (!context)
         context = new GLTestContext(title, width, height);
      return *context;
   }

   // Makes the window and context on first use; false (with error set) when
   // this machine cannot, and on every later call after that.
   bool open()
   {
      if (context)
         return true;
      if (!error.empty())
         return false;
      if (!getenv("SDL_VIDEODRIVER"))
         setenv("SDL_VIDEODRIVER", "offscreen", 1);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
      {
         SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
         SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
         SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
         SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
         SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
         SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
         if (mDoubleBuffer)
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
         window = SDL_CreateWindow(mTitle, 0, 0, mWidth, mHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
         if (window)
            context = SDL_GL_CreateContext(window);
      }
      if (!context)
         error = SDL_GetError();
      return context != nullptr;
   }

   // Makes the context current and points the GL table at its entry points;
   // the capability flags are all off but edge clamping, which follows the
   // driver's extensions.
   void bind()
   {
      SDL_GL_MakeCurrent(window, context);
#define GL_CORE(name) gGLCall.name = reinterpret_cast<decltype(gGLCall.name)>(SDL_GL_GetProcAddress(#name));
#include "platform/platformGLEntries.h"
      gGLState = GLState();
      gGLState.edgeClampSupported = SDL_GL_ExtensionSupported("GL_EXT_texture_edge_clamp") ||
                                    SDL_GL_ExtensionSupported("GL_SGIS_texture_edge_clamp");
   }

   // Also the multitexture entry points (an extension of the table); false
   // when the driver lacks them.
   bool bindMultitexture()
   {
      gGLCall.glActiveTextureARB =
          reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(SDL_GL_GetProcAddress("glActiveTextureARB"));
      gGLCall.glClientActiveTextureARB = reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(
          SDL_GL_GetProcAddress("glClientActiveTextureARB"));
      return gGLCall.glActiveTextureARB && gGLCall.glClientActiveTextureARB;
   }

private:
   const char* mTitle;
   int mWidth;
   int mHeight;
   bool mDoubleBuffer;
};

#endif
