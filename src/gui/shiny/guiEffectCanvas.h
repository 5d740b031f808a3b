#ifndef GUI_SHINY_GUIEFFECTCANVAS_H
#define GUI_SHINY_GUIEFFECTCANVAS_H

// A canvas that can copy its rendered frame into a texture and draw it
// back through a distortion mesh for 101 ticks, a screen transition. Each
// frame of the effect starts from the previous frame's distorted picture.
// Made by the console function "createEffectCanvas".

#include "core/iTickable.h"
#include "dgl/gChunkedTexManager.h"
#include "gui/core/guiCanvas.h"
#include "math/mPoint.h"
#include "core/color.h"

class GuiEffectCanvas : public GuiCanvas, public virtual ITickable
{
   typedef GuiCanvas Parent;

public:
   // Ticks of one effect run.
   static const S32 EffectTicks = 101;

   GuiEffectCanvas();

   DeclareConsoleClass(GuiEffectCanvas);

   // Swaps once per call whatever bufferSwap says.
   void renderFrame(bool preRenderOnly, bool bufferSwap = true) override;
   // Also restarts the tick count of a running effect.
   void setContent(GuiControl* control) override;
   // Fits the copy texture and the mesh to the canvas bounds.
   virtual void rebuildEffect();

   // Starts the effect: the next rendered frame is copied and drawn back
   // distorted from then on; the tick count starts again.
   void requestCapture();

   // The effect's clock.
   void processTick() override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 timeDelta) override;

   bool isEffectActive() const { return mEffectActive; }
   bool isCaptureRequested() const { return mCaptureRequested; }
   bool isRecaptureRequested() const { return mRecaptureAfterFrame; }
   S32 getTickCount() const { return mTickCount; }
   const ColorF& getBlendColor() const { return mBlendColor; }
   const Point2I& getLastWindowSize() const { return mLastWindowSize; }
   const BackBufferTexture& getBackBuffer() const { return mBackBuffer; }
   const VectorField& getMesh() const { return mMesh; }

protected:
   bool mEffectActive;
   bool mCaptureRequested;
   bool mRecaptureAfterFrame;
   S32 mTickCount; // ticks since the effect started
   BackBufferTexture mBackBuffer;
   VectorField mMesh;
   ColorF mBlendColor;
   Point2I mLastWindowSize; // the copy and the mesh were built for it
};

#endif
