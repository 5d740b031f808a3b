#ifndef GUI_CORE_GUITSCONTROL_H
#define GUI_CORE_GUITSCONTROL_H

// Base of every control showing the 3D world in its rectangle: each frame it
// asks the subclass for a camera, sets the viewport and the projection of the
// redrawn part, lets the subclass draw the world and keeps the matrices, so
// that HUD code can project points between world and screen afterwards.

#include "gui/core/guiControl.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

struct CameraQuery
{
   SimObject* object = nullptr;
   F32 nearPlane = 0.0f;
   F32 farPlane = 0.0f;
   F32 fov = 0.0f; // horizontal, radians
   MatrixF cameraMatrix = MatrixF(true);
   F32 leftRight = 0.0f;
   F32 topBottom = 0.0f;
   bool ortho = false;
};

class GuiTSCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiTSCtrl();
   DeclareConsoleClass(GuiTSCtrl);
   static void initPersistFields();
   static void consoleInit();

   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   virtual bool processCameraQuery(CameraQuery* query);
   virtual void renderWorld(const RectI& updateRect);

   // Window coordinates (y down from the top, depth 0..1) of a world point;
   // false behind the eye or past the far plane.
   bool worldToScreen(const Point3F& world, Point3F* screen) const;
   bool screenToWorld(const Point3F& screen, Point3F* world) const;

   // The frustum of updateRect's slice of the whole view (perspective or
   // orthographic), as step 5 of a frame computes it.
   static void computeFrustum(const CameraQuery& query, const Point2I& extent, const Point2I& offset,
                              const RectI& updateRect, F64* left, F64* right, F64* bottom, F64* top);

   const CameraQuery& getLastCameraQuery() const { return mLastCameraQuery; }
   // Frames that drew the world ($TSControl::frameCount).
   static S32 getFrameCount() { return smFrameCount; }

   // Script fields.
   bool mApplyFilterToChildren;
   F32 mCameraZRot; // degrees about the camera's own z
   F32 mForceFOV;   // degrees; 0 keeps the camera's

protected:
   CameraQuery mLastCameraQuery;
   bool mHasCamera;
   F64 mSaveModelview[16];
   F64 mSaveProjection[16];
   S32 mSaveViewport[4];

   static S32 smFrameCount;
};

#endif
