#ifndef GAME_VIEWS_GUIPLAYERVIEW_H
#define GAME_VIEWS_GUIPLAYERVIEW_H

// A player model, optionally with a second shape mounted on it, that the
// user turns (left drag) and zooms (right drag).

#include "core/resManager.h"
#include "gui/core/guiTSControl.h"

class TSShape;
class TSShapeInstance;
class TSThread;

class GuiPlayerView : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   enum MouseMode
   {
      None = 0,
      Rotating = 1,
      Zooming = 2,
   };

   GuiPlayerView();
   ~GuiPlayerView() override;
   DeclareConsoleClass(GuiPlayerView);

   bool onWake() override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void onRightMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   bool processCameraQuery(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;

   // Loads the player and the shape mounted on it; a missing player leaves
   // the view empty, a missing mounted shape the player alone.
   void setModel(const char* shapeName, const char* mountedName);
   void setSequence(S32 index);

   const Point3F& getCameraRotation() const { return mCameraRot; }
   F32 getOrbitDistance() const { return mOrbitDist; }
   F32 getShapeRadius() const { return mMinOrbitDist; }
   S32 getSequence() const { return mSequence; }
   TSShapeInstance* getPlayer() const { return mPlayer; }
   TSShapeInstance* getMounted() const { return mMounted; }

private:
   void clearModel();

   S32 mMouseState;
   TSShapeInstance* mPlayer;
   TSShapeInstance* mMounted;
   Resource<TSShape> mPlayerShape;
   Resource<TSShape> mMountedShape;
   Point3F mCameraPos;
   MatrixF mCameraMatrix;
   Point3F mCameraRot;
   Point3F mOrbitPos;
   F32 mMinOrbitDist;
   F32 mOrbitDist;
   S32 mMountNode;
   S32 mPlayerMountNode;
   TSThread* mIdleThread;
   U32 mLastRenderTime;
   S32 mSequence;
   Point2I mLastMousePoint;
};

#endif
