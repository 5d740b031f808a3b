/*
 * Shows a loaded player shape, optionally with a second shape fixed to it, in a small 3D view the
 * user can orbit. setModel loads both shapes, centres the orbit on the player's bounds and uses
 * its radius as the nearest zoom. Left drags change the two angles in mCameraRot and right drags
 * change the orbit distance; the mouse state ties each drag to the button that started it. Each
 * frame, processCameraQuery clamps that distance and builds the camera from the angles.
 * renderWorld then animates and draws the player, followed by the mounted shape with its mount
 * node placed on the player's.
 */
#include "game/views/guiPlayerView.h"

#include <cstdlib>

#include "console/console.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "platform/platformGL.h"
#include "platform/platformTime.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiPlayerView);
ConsoleClassDoc(GuiPlayerView,
                "A control that shows a player model, with an optional shape mounted on it, that the user "
                "turns by dragging with the left button and zooms with the right.");

namespace
{
// The farthest zoom allowed, unless the shape's radius is larger.
const F32 MaxOrbitDistance = 5.0f;
// Radians of turn, or units of zoom, per pixel dragged.
const F32 DragScale = 0.01f;
// setSequence keeps only indices 0 to 6.
const S32 SequenceCount = 7;
} // namespace

GuiPlayerView::GuiPlayerView()
    : mMouseState(None), mPlayer(nullptr), mMounted(nullptr), mCameraPos(0.0f, 0.0f, 0.0f), mCameraMatrix(true),
      mCameraRot(0.0f, 0.0f, 0.0f), mOrbitPos(0.0f, 0.0f, 0.0f), mMinOrbitDist(0.0f), mOrbitDist(0.0f),
      mMountNode(-1), mPlayerMountNode(-1), mIdleThread(nullptr), mLastRenderTime(0), mSequence(0),
      mLastMousePoint(0, 0)
{
}

GuiPlayerView::~GuiPlayerView()
{
   clearModel();
}

// Deletes both instances and releases both shape resources; every pointer goes back to null, so a
// second call does nothing more.
void GuiPlayerView::clearModel()
{
   delete mPlayer;
   delete mMounted;
   mPlayer = nullptr;
   mMounted = nullptr;
   mIdleThread = nullptr;
   mPlayerShape = Resource<TSShape>();
   mMountedShape = Resource<TSShape>();
}

bool GuiPlayerView::onWake()
{
   if (!Parent::onWake()) return false;
   // Each wake resets the view: rotation 3.9 about z with no pitch, the orbit centre at the origin
   // and a distance of 2.5, which processCameraQuery then clamps to the loaded shape's radius.
   mCameraMatrix.identity();
   mCameraRot.set(0.0f, 0.0f, 3.9f);
   mCameraPos.set(0.0f, 1.75f, 1.25f);
   mCameraMatrix.setPosition(mCameraPos);
   mOrbitPos.set(0.0f, 0.0f, 0.0f);
   mOrbitDist = 2.5f;
   return true;
}

void GuiPlayerView::onMouseDown(const GuiEvent& event)
{
   // Only an active, visible, awake control starts rotating; the mouse is locked so drags that
   // leave the control still reach it.
   if (!isActive() || !isVisible() || !isAwake()) return;
   mMouseState = Rotating;
   mLastMousePoint = event.mousePoint;
   mouseLock();
}

void GuiPlayerView::onMouseUp(const GuiEvent&)
{
   mouseUnlock();
   mMouseState = None;
}

void GuiPlayerView::onMouseDragged(const GuiEvent& event)
{
   if (mMouseState != Rotating) return;
   const Point2I delta = event.mousePoint - mLastMousePoint;
   mLastMousePoint = event.mousePoint;
   // Vertical movement pitches about x and horizontal movement turns about z: 100 pixels to the
   // right adds 1 radian.
   mCameraRot.x += F32(delta.y) * DragScale;
   mCameraRot.z += F32(delta.x) * DragScale;
}

void GuiPlayerView::onRightMouseDown(const GuiEvent& event)
{
   mMouseState = Zooming;
   mLastMousePoint = event.mousePoint;
   mouseLock();
}

void GuiPlayerView::onRightMouseUp(const GuiEvent&)
{
   mouseUnlock();
   mMouseState = None;
}

void GuiPlayerView::onRightMouseDragged(const GuiEvent& event)
{
   if (mMouseState != Zooming) return;
   const S32 dy = event.mousePoint.y - mLastMousePoint.y;
   mLastMousePoint = event.mousePoint;
   // Dragging down moves the camera out: 50 pixels adds 0.5 units, before the clamp in
   // processCameraQuery.
   mOrbitDist += F32(dy) * DragScale;
}

void GuiPlayerView::onMouseEnter(const GuiEvent&)
{
   // Calls the script method onMouseEnter on this control with no further arguments.
   Con::executef(this, 1, "onMouseEnter");
}

void GuiPlayerView::onMouseLeave(const GuiEvent&)
{
   Con::executef(this, 1, "onMouseLeave");
}

bool GuiPlayerView::processCameraQuery(CameraQuery* query)
{
   // Between the shape's radius and 5 units, or at the radius when that is
   // larger.
   const F32 farthest = mMinOrbitDist > MaxOrbitDistance ? mMinOrbitDist : MaxOrbitDistance;
   // A radius of 2 allows distances from 2 to 5; a radius of 8 pins the distance at 8.
   if (mOrbitDist < mMinOrbitDist) mOrbitDist = mMinOrbitDist;
   if (mOrbitDist > farthest) mOrbitDist = farthest;

   MatrixF xRot, zRot;
   xRot.set(Point3F(mCameraRot.x, 0.0f, 0.0f));
   zRot.set(Point3F(0.0f, 0.0f, mCameraRot.z));
   // The camera is zRot × xRot, so the pitch is taken in the turned frame. Column 1 is its forward
   // axis, and the camera sits mOrbitDist back along it, facing the orbit centre.
   mCameraMatrix.mul(zRot, xRot);
   Point3F forward;
   mCameraMatrix.getColumn(1, &forward);
   mCameraPos = mOrbitPos - forward * mOrbitDist;
   mCameraMatrix.setPosition(mCameraPos);

   query->nearPlane = 0.1f;
   query->farPlane = 2100.0f;
   query->fov = 0.8975714f;
   query->cameraMatrix = mCameraMatrix;
   return true;
}

void GuiPlayerView::renderWorld(const RectI& updateRect)
{
   // Nothing is drawn until setModel has made a player.
   if (!mPlayer) return;
   mLastRenderTime = Platform::getVirtualTimeMs();
   glClear(GL_DEPTH_BUFFER_BIT);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   // The player is animated before it is drawn, so the node transforms read below are this
   // frame's.
   mPlayer->animate();
   mPlayer->render();

   // The mounted shape's "mountPoint" node sits on the player's "Mount0".
   if (mMounted && mMountNode >= 0 && mPlayerMountNode >= 0 &&
       mPlayerMountNode < S32(mPlayer->mNodeTransforms.size()))
   {
      mMounted->animate();
      // The mounted shape's node index is checked against its own transforms after that shape is
      // animated.
      if (mMountNode < S32(mMounted->mNodeTransforms.size()))
      {
         // The player's Mount0 transform is shifted by the mountPoint offset, negated and turned
         // into that node's frame, so the mounted shape's mountPoint lands on Mount0.
         MatrixF mount = mPlayer->mNodeTransforms[mPlayerMountNode];
         Point3F offset = -mMounted->mNodeTransforms[mMountNode].getPosition();
         mount.mulV(offset);
         mount.setPosition(mount.getPosition() + offset);
         glMatrixMode(GL_MODELVIEW);
         // Pushed and popped so the mount matrix doesn't affect later drawing.
         glPushMatrix();
         dglMultMatrix(mount);
         mMounted->render();
         glPopMatrix();
      }
   }
   glDisable(GL_DEPTH_TEST);
   // The clip rectangle and canonical state are restored for the rest of the GUI.
   dglSetClipRect(updateRect);
   dglSetCanonicalState();
}

void GuiPlayerView::setModel(const char* shapeName, const char* mountedName)
{
   // clearModel runs first, so a failed load leaves the view empty.
   clearModel();
   if (!gResourceManager) return;
   mPlayerShape = gResourceManager->load(shapeName);
   if (mPlayerShape.isNull())
   {
      Con::printf("GuiPlayerView: Failed to load model %s. Please check your model name and load a valid model.",
                  shapeName);
      return;
   }
   TSShape* shape = mPlayerShape;
   mPlayer = new TSShapeInstance(mPlayerShape, true);
   mPlayer->cloneMaterialList();
   // The orbit centres on the middle of the shape's bounds, and its radius becomes the nearest
   // zoom.
   shape->bounds.getCenter(&mOrbitPos);
   mMinOrbitDist = shape->radius;

   // When the shape has a viewidle sequence, it is set on its own thread from time 0 at normal
   // speed.
   const S32 idle = shape->findSequence(shape->findName("viewidle"));
   if (idle >= 0)
   {
      mIdleThread = mPlayer->addThread();
      mPlayer->setSequence(mIdleThread, idle, 0.0f);
      mPlayer->setTimeScale(mIdleThread, 1.0f);
   }

   // A null or empty name means no mounted shape.
   if (!mountedName || !mountedName[0]) return;
   mMountedShape = gResourceManager->load(mountedName);
   if (mMountedShape.isNull()) return;
   TSShape* mounted = mMountedShape;
   // Either node may be missing (−1); renderWorld then leaves the mounted shape out.
   mPlayerMountNode = shape->findNode(shape->findName("Mount0"));
   mMountNode = mounted->findNode(mounted->findName("mountPoint"));
   mMounted = new TSShapeInstance(mMountedShape, true);
   mLastRenderTime = Platform::getVirtualTimeMs();
}

void GuiPlayerView::setSequence(S32 index)
{
   if (index >= 0 && index < SequenceCount) mSequence = index;
}

ConsoleMethod(GuiPlayerView, setModel, void, 4, 4, "playerView.setModel( shape, skin )")
{
   // The third argument is passed in as the mounted shape's file name.
   object->setModel(argv[2], argv[3]);
}

ConsoleMethod(GuiPlayerView, setSeq, void, 3, 3, "playerView.setSeq( index )")
{
   // Text that isn't a number reads as 0; setSequence ignores indices out of range.
   object->setSequence(std::atoi(argv[2]));
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiPlayerView, onMouseEnter, "%this", "the control",
                   "When the mouse pointer moves onto the control.");
ConsoleCallbackDoc(GuiPlayerView, onMouseLeave, "%this", "the control",
                   "When the mouse pointer leaves the control.");
