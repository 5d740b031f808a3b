#ifndef LIGHTING_FULLSCREENFILTER_H
#define LIGHTING_FULLSCREENFILTER_H

// A GUI control drawn over the 3D view that brightens the picture when the
// player looks into a dark scene, easing toward the target like an eye
// adapting. The picture is multiplied by 2 x exposure x qkExposure, so the
// default 0.5 grey at exposure 1 leaves it unchanged.

#include "core/color.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"
#include "math/mMatrix.h"

class LightInfo;

class qkGuiFullScreenFilter : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      UpdateInterval = 20, // ms of the system tick count between updates
   };

   qkGuiFullScreenFilter();
   DeclareConsoleClass(qkGuiFullScreenFilter);
   static void initPersistFields();

   void onRender(Point2I offset, const RectI& updateRect) override;

   // At most one update per UpdateInterval (Platform::getRealMilliseconds);
   // needs the view, else the exposure stays.
   F32 computeExposure();
   // One easing step toward the target the lights give from the eye.
   F32 updateExposure(const MatrixF& eye, const Vector<LightInfo*>& lights);
   // Weighted brightness of the lights that reach the eye unblocked.
   static F32 getLightTotal(const MatrixF& eye, const Vector<LightInfo*>& lights);

   F32 getExposure() const { return mExposure; }

   // The eye transform of the player's view; false without one. The default
   // takes the control object of the connection to the server.
   typedef bool (*ViewSource)(MatrixF* eye);
   static ViewSource smViewSource;

   ColorF mExposureColor; // qkExposure

private:
   F32 mLastUpdate; // ms
   F32 mExposure;
   Vector<LightInfo*> mLights;
};

#endif
