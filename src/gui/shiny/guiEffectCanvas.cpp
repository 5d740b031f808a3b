/*
 * A canvas that plays a short screen transition. requestCapture only sets a flag; the next
 * renderFrame draws the GUI, copies the back buffer into a texture and starts the effect. While
 * the effect runs, each frame draws that texture through a mesh whose texture coordinates
 * shiftRight moves, multiplied by a blend colour. processTick asks for a fresh copy after each
 * frame for EffectTicks ticks, then ends the effect. The copy and mesh are rebuilt when the window
 * size changes.
 */
#include "gui/shiny/guiEffectCanvas.h"

#include "console/console.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiEffectCanvas);
ConsoleClassDoc(
    GuiEffectCanvas,
    "A canvas that can play a screen transition: it copies the drawn frame into a texture and draws it back "
    "through a distortion for a short while. Made with createEffectCanvas in place of the plain canvas.");

namespace
{
// Every pass moves the picture a hundredth of its width.
void shiftRight(S32, S32, VectorField*, F32, F32, Point2F& texCoord)
{
   texCoord.x += 0.01f;
}
} // namespace

// mLastWindowSize starts at the canvas bounds, which is why the rebuild test also checks whether
// the back buffer is active.
GuiEffectCanvas::GuiEffectCanvas()
    : mEffectActive(false), mCaptureRequested(false), mRecaptureAfterFrame(false), mTickCount(0),
      mMesh(16, 12), mBlendColor(1.0f, 0.0f, 0.0f, 1.0f), mLastWindowSize(mBounds.extent)
{
   // The effect's clock; without ticks a started effect would never end.
   setProcessTicks(true);
}

void GuiEffectCanvas::renderFrame(bool preRenderOnly, bool)
{
   if (mEffectActive) resetUpdateRegions();
   // The buffers are swapped only at the end of this method, after the effect is drawn over the
   // frame.
   Parent::renderFrame(preRenderOnly, false);

   S32 width = 0;
   S32 height = 0;
   Platform::getWindowSize(width, height);
   // Nothing was drawn, so there is nothing to copy or show.
   if (width <= 0 || height <= 0) return;

   // A window that opens at the starting size still needs its copy.
   if (width != mLastWindowSize.x || height != mLastWindowSize.y || !mBackBuffer.isActive())
   {
      rebuildEffect();
      mLastWindowSize.set(width, height);
   }

   if (mCaptureRequested)
   {
      // The copy comes from the frame just drawn, and the effect starts showing it on this same
      // frame.
      mCaptureRequested = false;
      mBackBuffer.copyBackBuffer();
      mEffectActive = true;
   }

   if (mEffectActive)
   {
      glDisable(GL_LIGHTING);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBindTexture(GL_TEXTURE_2D, mBackBuffer.getTexture().getGLName());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      // Texture edges are clamped, so the shifted picture repeats its edge rather than wrapping
      // round.
      glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, &mBlendColor.red);
      // The copied picture multiplied by the constant colour.
      if (gGLState.blendColorSupported)
      {
         glBlendColorEXT(mBlendColor.red, mBlendColor.green, mBlendColor.blue, mBlendColor.alpha);
         glBlendFunc(GL_CONSTANT_COLOR_EXT, GL_ZERO);
         // The colour is read back from GL, so mBlendColor holds the value GL actually kept.
         glGetFloatv(GL_BLEND_COLOR_EXT, &mBlendColor.red);
      }
      // The mesh covers the viewport: the whole window, not the last clip.
      glViewport(0, 0, width, height);
      mMesh.render(true);
      glDisable(GL_TEXTURE_2D);
   }

   if (mRecaptureAfterFrame)
   {
      // The copy is taken after the mesh is drawn, so the next frame starts from the picture as
      // already shifted and the shift builds up tick by tick.
      mBackBuffer.copyBackBuffer();
      mRecaptureAfterFrame = false;
   }

   swapBuffers();
}

void GuiEffectCanvas::setContent(GuiControl* control)
{
   Parent::setContent(control);
   // New content restarts the count, so a running effect gets its full length again.
   mTickCount = 0;
}

void GuiEffectCanvas::rebuildEffect()
{
   mBackBuffer.rebuild(mBounds);
   // The texture can be larger than the window, so the mesh maps only the used share of its
   // coordinates.
   const Point2F& used = mBackBuffer.getTexScale();
   mMesh.reset(used.x, used.y, shiftRight);
}

void GuiEffectCanvas::requestCapture()
{
   mCaptureRequested = true;
   mTickCount = 0;
}

void GuiEffectCanvas::processTick()
{
   if (!mEffectActive) return;
   // Post-increment: with EffectTicks N, ticks with counts 0 to N-1 each ask for a recapture, and
   // the tick after that ends the effect.
   if (mTickCount++ < EffectTicks)
      mRecaptureAfterFrame = true;
   else
      mEffectActive = false;
}

// Ticks alone drive the effect; there is nothing to interpolate between them.
void GuiEffectCanvas::interpolateTick(F32) {}

void GuiEffectCanvas::advanceTime(F32) {}

ConsoleMethod(GuiEffectCanvas, requestCapture, void, 2, 2,
              "() Copy the next frame and play the screen effect over it.")
{
   object->requestCapture();
}

ConsoleFunction(createEffectCanvas, bool, 2, 2,
                "(string windowTitle)Create the game window/canvas, with the specified window title.")
{
   // The factory lambda lets the shared window-creation code build this canvas class instead of
   // the plain one.
   return GuiCanvas::createWindowCanvas("createEffectCanvas", argv[1],
                                        []() -> GuiCanvas* { return new GuiEffectCanvas; });
}
