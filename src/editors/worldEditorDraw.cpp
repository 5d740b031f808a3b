// The world editor's drawing over its 3D view: object and selection boxes,
// the scale face, the reference plane, path arrows, and in screen space the
// handle icons, object texts, gizmo labels, the popup numbers and the
// rubber band (whose objects are collected here as well).

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "editors/worldEditor.h"
#include "game/cameras/cameraSpline.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/qkLightingPack.h"
#include "math/mQuat.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/simPath.h"
#include "sim/netConnection.h"

namespace
{
// For each box corner, whether it takes the max of x, y and z.
const U8 BoxCorners[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1},
                             {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
// Corners of each face in drawing order, by dominantFace index.
const U8 BoxFaces[6][4] = {{0, 2, 3, 1}, {7, 6, 4, 5}, {0, 1, 5, 4},
                           {3, 2, 6, 7}, {0, 4, 6, 2}, {3, 7, 5, 1}};

// The path walk's arrows stand this far apart along the path.

Point3F boxCorner(const Box3F& box, U32 corner)
{
   // Row i of BoxCorners picks min or max per axis, so corner 5 ({1, 0, 1}) is (max.x, min.y,
   // max.z); the index reads x as its 4 bit, y as 2 and z as 1, which is the numbering BoxFaces
   // relies on.
   return Point3F(BoxCorners[corner][0] ? box.max.x : box.min.x,
                  BoxCorners[corner][1] ? box.max.y : box.min.y,
                  BoxCorners[corner][2] ? box.max.z : box.min.z);
}

// The eight corners of the object's scaled box in the world.
void worldCorners(SceneObject* object, Point3F corners[8])
{
   // Each corner is scaled per axis in object space before mulP takes it into the world. For a box
   // from -1 to 1 with scale (2, 1, 1), corner 0 becomes (-2, -1, -1) before the transform.
   const Box3F& box = object->getObjBox();
   const Point3F& scale = object->getScale();
   for (U32 i = 0; i < 8; i++)
   {
      Point3F p = boxCorner(box, i);
      p.x *= scale.x;
      p.y *= scale.y;
      p.z *= scale.z;
      object->getTransform().mulP(p);
      corners[i] = p;
   }
}

// Draws the outline of each of the six faces as its own line loop, so every box edge is drawn
// twice, once for each face that shares it.
void drawBoxFaces(const Point3F corners[8])
{
   for (const U8* face : BoxFaces)
   {
      glBegin(GL_LINE_LOOP);
      for (U32 k = 0; k < 4; k++)
         glVertex3f(corners[face[k]].x, corners[face[k]].y, corners[face[k]].z);
      glEnd();
   }
}

// The control object of the local client connection. It is null when there is no local connection,
// when that connection is not a GameConnection, or when it controls nothing.
ShapeBase* localControl()
{
   GameConnection* connection = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   return connection ? connection->getControlObject() : nullptr;
}

// The mean of the eight world corners, which is the centre of the scaled, transformed box. It
// differs from the transform position when the object box is not centred on the object's origin.
Point3F boxCenterOf(SceneObject* object)
{
   Point3F corners[8];
   worldCorners(object, corners);
   Point3F sum(0.0f, 0.0f, 0.0f);
   for (const Point3F& p : corners)
      sum += p;
   return sum * 0.125f;
}

// Collects the results of a container query: the static callback gets the list back through its
// data pointer.
struct ObjectList
{
   Vector<SceneObject*> objects;
   static void add(SceneObject* object, void* data)
   {
      static_cast<ObjectList*>(data)->objects.push_back(object);
   }
};
} // namespace

// The 3D passes run first with depth testing; the 2D passes follow under the clip rect. Each frame
// rebuilds the rubber-band set from the objects whose screen point lies in the rectangle, so
// onEditMouseUp sees the set from the last drawn frame.
void WorldEditor::renderEditScene(const RectI& updateRect)
{
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);

   qkHighlightRelightInteriors(this);
   // Reset before the walk, so getPathArrowCount counts only this frame's arrows.
   mPathArrows = 0;
   if (SimObject* mission = Sim::findObject("MissionGroup")) drawPaths(mission);

   // The hovered object is left out here and drawn once below in a mouse-over colour.
   for (U32 i = 0; i < mSelected.size(); i++)
      if (mSelected[i] != mHitObject.getObject()) drawObjectBox(mObjSelectColor, mSelected[i]);
   for (U32 i = 0; i < mDragSelected.size(); i++)
      drawObjectBox(mObjSelectColor, mDragSelected[i]);

   if (SceneObject* hit = mHitObject)
   {
      drawObjectBox(mSelected.objInSet(hit) ? mObjMouseOverSelectColor : mObjMouseOverColor, hit);
      // The scale face needs the hit normal from the last pick. It is shown only for a single
      // selected object when no gizmo axis is in use.
      if (mCurrentMode == Scale && !mGizmoInUse && mSelected.size() == 1)
         drawScaleFace(mHitInfo.normal, hit, mFaceSelectColor);
   }

   if (mSelected.size() > 0)
   {
      if (mAxisGizmoActive) drawGizmo();
      drawSelectionBox(mSelected);
      drawPlane(mObjectsUseBoxCenter ? mSelected.getBoxCentroid() : mSelected.getCentroid());
   }

   // Everything after this point draws in screen space.
   dglSetClipRect(updateRect);
   if (mSelected.size() > 0 && mAxisGizmoActive) drawGizmoLabels();
   // Emptied here so the object loop below refills it from the current rectangle.
   if (mDragSelect) mDragSelected.clear();

   ObjectList list;
   // Every server object, with all type bits in the mask.
   gServerContainer.findAllObjects(0xFFFFFFFF, &ObjectList::add, &list);
   // Selected objects first: their labels keep their places under their handles.
   std::stable_partition(list.objects.begin(), list.objects.end(),
                         [this](SceneObject* object) { return mSelected.objInSet(object); });
   // The labels vector lives only for this loop. The pointer is cleared afterwards so a later lone
   // drawScreenObject call never touches it.
   Vector<RectI> labels;
   mDrawnLabels = &labels;
   for (SceneObject* object : list.objects)
   {
      if (isClassIgnored(object) || !isInActiveLayer(object)) continue;
      const Point3F p = mObjectsUseBoxCenter ? boxCenterOf(object) : object->getTransformPosition();
      Point3F screen;
      if (!worldToScreen(p, &screen)) continue;
      const Point2I at(S32(screen.x), S32(screen.y));
      // The test is half-open, with x in [point.x, point.x + extent.x). A zero-size rectangle (a
      // press with no drag yet) therefore catches nothing, and members already selected are not
      // added twice.
      if (mDragSelect && at.x >= mDragRect.point.x && at.x < mDragRect.point.x + mDragRect.extent.x &&
          at.y >= mDragRect.point.y && at.y < mDragRect.point.y + mDragRect.extent.y &&
          !mSelected.objInSet(object))
         mDragSelected.addObject(object);
      drawScreenObject(object, at);
   }
   mDrawnLabels = nullptr;

   // Cleared every frame, so getPopupText is empty whenever no popup was drawn.
   mPopupText.clear();
   if (mShowMousePopupInfo && mMouseDown) drawMousePopupInfo();
   // The rubber band is drawn last, over the labels.
   if (mDragSelect) dglDrawRect(mDragRect, mDragRectColor);
}

// A null object draws nothing. The GL state is reset to canonical after drawing.
void WorldEditor::drawObjectBox(const ColorI& colour, SceneObject* object)
{
   if (!object) return;
   glDisable(GL_CULL_FACE);
   glColor4ub(colour.red, colour.green, colour.blue, colour.alpha);
   Point3F corners[8];
   worldCorners(object, corners);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   drawBoxFaces(corners);
   dglSetCanonicalState();
}

// The box is the axis-aligned union of the members' world boxes. World boxes spanning x from 0 to
// 1 and from 2 to 3 give 0 to 3.
void WorldEditor::drawSelectionBox(Selection& selection)
{
   if (!mRenderSelectionBox || selection.size() == 0) return;
   Box3F box = selection[0]->getWorldBox();
   for (U32 i = 1; i < selection.size(); i++)
   {
      const Box3F& other = selection[i]->getWorldBox();
      box.min.set(getMin(box.min.x, other.min.x), getMin(box.min.y, other.min.y),
                  getMin(box.min.z, other.min.z));
      box.max.set(getMax(box.max.x, other.max.x), getMax(box.max.y, other.max.y),
                  getMax(box.max.z, other.max.z));
   }
   glDisable(GL_CULL_FACE);
   glColor4ub(mSelectionBoxColor.red, mSelectionBoxColor.green, mSelectionBoxColor.blue,
              mSelectionBoxColor.alpha);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   Point3F corners[8];
   for (U32 i = 0; i < 8; i++)
      corners[i] = boxCorner(box, i);
   drawBoxFaces(corners);
}

// The hit normal is carried into object space, and dominantFace then chooses which BoxFaces entry
// to fill. The quad is drawn with depth testing off, so it shows through other geometry.
void WorldEditor::drawScaleFace(const Point3F& normal, SceneObject* object, const ColorI& colour)
{
   if (!object) return;
   MatrixF toObject = object->getTransform();
   toObject.setPosition(Point3F(0.0f, 0.0f, 0.0f));
   toObject.inverse();
   Point3F local = normal;
   toObject.mulV(local);
   const U8* face = BoxFaces[dominantFace(local)];
   Point3F corners[8];
   worldCorners(object, corners);

   glDisable(GL_CULL_FACE);
   glColor4ub(colour.red, colour.green, colour.blue, colour.alpha);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_DEPTH_TEST);
   glBegin(GL_QUADS);
   for (U32 k = 0; k < 4; k++)
      glVertex3f(corners[face[k]].x, corners[face[k]].y, corners[face[k]].z);
   glEnd();
   glDisable(GL_BLEND);
}

// Draws a square of side mPlaneDim centred on c in x and y, at height c.z. The line counts are
// zeroed first, so they read 0 when nothing is drawn.
void WorldEditor::drawPlane(const Point3F& c)
{
   mPlaneLines[0] = mPlaneLines[1] = 0;
   if (!mRenderPlane && !mRenderPlaneHashes) return;
   glDisable(GL_CULL_FACE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4ub(mGridColor.red, mGridColor.green, mGridColor.blue, mGridColor.alpha);
   const F32 d = mPlaneDim;
   const F32 x0 = c.x - d / 2.0f, y0 = c.y - d / 2.0f, z = c.z;

   if (mRenderPlane)
   {
      glBegin(GL_QUADS);
      glVertex3f(x0, y0, z);
      glVertex3f(x0, y0 + d, z);
      glVertex3f(x0 + d, y0 + d, z);
      glVertex3f(x0 + d, y0, z);
      glEnd();
   }
   if (mRenderPlaneHashes)
   {
      // The lines are raised slightly above the quad so the two do not fight in the depth buffer.
      const F32 lift = z + 0.001f;
      glBegin(GL_LINES);
      if (mGridSize.x > 0.0f)
      {
         const F32 gx = mGridSize.x;
         // start is the first grid multiple at or above x0. With x0 = -2.5, gx = 1 and d = 5,
         // count is 5, so lines are drawn at -2, -1, 0, 1 and 2.
         const F32 start = std::ceil(x0 / gx) * gx;
         const F32 count = d / gx;
         // A plane of absurd size against the grid would draw for ever.
         const U32 n = (count > 0.0f && count < 100000.0f) ? U32(count) : 0;
         for (U32 i = 0; i < n; i++)
         {
            glVertex3f(start + F32(i) * gx, y0, lift);
            glVertex3f(start + F32(i) * gx, y0 + d, lift);
         }
         mPlaneLines[0] = n;
      }
      // The same for the lines of constant y, which run along x.
      if (mGridSize.y > 0.0f)
      {
         const F32 gy = mGridSize.y;
         const F32 start = std::ceil(y0 / gy) * gy;
         const F32 count = d / gy;
         const U32 n = (count > 0.0f && count < 100000.0f) ? U32(count) : 0;
         for (U32 i = 0; i < n; i++)
         {
            glVertex3f(x0, start + F32(i) * gy, lift);
            glVertex3f(x0 + d, start + F32(i) * gy, lift);
         }
         mPlaneLines[1] = n;
      }
      glEnd();
   }
   glDisable(GL_BLEND);
}

// Recurses through sets first, then draws a path if it is selected or if any of its direct members
// is selected.
void WorldEditor::drawPaths(SimObject* object)
{
   bool memberSelected = false;
   if (SimSet* set = dynamic_cast<SimSet*>(object))
   {
      // A copy: drawing runs no script, but the list must not shift under us.
      Vector<SimObject*> members;
      for (SimObject* member : *set)
         members.push_back(member);
      for (SimObject* member : members)
      {
         drawPaths(member);
         if (member->isSelected()) memberSelected = true;
      }
   }
   if (dynamic_cast<Path*>(object) && (object->isSelected() || memberSelected)) drawPathSpline(object);
}

// Knots come from the path's Marker members in set order, and other members are skipped. Knot
// types other than position-only and kink become NORMAL. A path with fewer than two markers draws
// nothing.
void WorldEditor::drawPathSpline(SimObject* object)
{
   Path* path = dynamic_cast<Path*>(object);
   if (!path) return;
   CameraSpline spline;
   for (SimObject* member : *path)
   {
      Marker* marker = dynamic_cast<Marker*>(member);
      if (!marker) continue;
      const QuatF rotation(marker->getTransform());
      const CameraSpline::Knot::Type type =
          (marker->mKnotType == Marker::KnotPositionOnly || marker->mKnotType == Marker::KnotKink)
              ? CameraSpline::Knot::Type(marker->mKnotType)
              : CameraSpline::Knot::NORMAL;
      const CameraSpline::Knot::Path pathType = marker->mSmoothingType == Marker::SmoothingSpline
                                                    ? CameraSpline::Knot::SPLINE
                                                    : CameraSpline::Knot::LINEAR;
      spline.push_back(
          new CameraSpline::Knot(marker->getTransformPosition(), rotation, 1.0f, type, pathType));
   }
   if (spline.size() < 2) return;

   F32 t = 0.0f;
   U32 count = spline.size();
   // For a looping path, copies of the first two knots are appended and the walk starts at t = 1,
   // so the closing stretch back to the first knot is drawn. With three markers, count becomes 5
   // and t runs from 1 while it is below 4.
   if (path->isLooping())
   {
      const CameraSpline::Knot* first = spline.getKnot(0);
      const CameraSpline::Knot* second = spline.getKnot(1);
      spline.push_back(new CameraSpline::Knot(*first));
      spline.push_back(new CameraSpline::Knot(*second));
      t = 1.0f;
      count += 2;
   }

   // The arrow is a triangle in the knot's own frame, pointing along +y. It is 0.5 long and 0.3
   // wide.
   static const Point3F arrow[3] = {Point3F(-0.15f, -0.25f, 0.0f), Point3F(0.0f, 0.25f, 0.0f),
                                    Point3F(0.15f, -0.25f, 0.0f)};
   // t is measured in knot indices, and the walk stops before the last knot.
   while (t < F32(count - 1))
   {
      CameraSpline::Knot here;
      spline.value(t, &here);
      const Point3F& position = here.mPosition;
      const QuatF& rotation = here.mRotation;
      MatrixF at;
      rotation.setMatrix(&at);
      at.setPosition(position);
      Point3F points[3];
      for (U32 k = 0; k < 3; k++)
         at.mulP(arrow[k], &points[k]);

      // Each arrow is drawn twice: once as an opaque green outline, then as a fill at 0.2 alpha.
      // The polygon mode is left at fill afterwards.
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
      glLineWidth(1.0f);
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glBegin(GL_TRIANGLES);
      for (const Point3F& p : points)
         glVertex3f(p.x, p.y, p.z);
      glEnd();
      glColor4f(0.0f, 1.0f, 0.0f, 0.2f);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glBegin(GL_TRIANGLES);
      for (const Point3F& p : points)
         glVertex3f(p.x, p.y, p.z);
      glEnd();
      glDisable(GL_BLEND);
      mPathArrows++;

      // Arrows stand 2 world units apart, the spline's own step.
      const F32 next = spline.advanceDist(t);
      // A walk that cannot move (knots on one spot) ends.
      if (!(next > t)) break;
      t = next;
   }
}

// Null objects, the local player's control object and hidden objects are not drawn. Classes
// without an entry use the default entry.
void WorldEditor::drawScreenObject(SceneObject* object, const Point2I& at)
{
   if (!object || object == localControl() || object->isHidden()) return;
   IgnoreClassEntry* entry = findClassEntry(object->getClassName());
   if (!entry) entry = &mDefaultClassEntry;

   bool drewHandle = false;
   Point2I handleTopLeft(0, 0);
   Point2I handleSize(0, 0);
   if (mRenderObjHandle)
   {
      // A locked object takes the locked handle, then a selected one the select handle, else the
      // default handle. When the class entry has no texture for that state, the default entry's
      // texture for the same state is used.
      TextureRef* pick = object->isLocked()           ? &entry->lockedHandle
                         : mSelected.objInSet(object) ? &entry->selectHandle
                                                      : &entry->defaultHandle;
      TextureRef* fallback = object->isLocked()           ? &mDefaultClassEntry.lockedHandle
                             : mSelected.objInSet(object) ? &mDefaultClassEntry.selectHandle
                                                          : &mDefaultClassEntry.defaultHandle;
      TextureRef& texture = pick->isNull() ? *fallback : *pick;
      if (!texture.isNull())
      {
         handleSize.set(S32(texture.getWidth()), S32(texture.getHeight()));
         // The handle is centred on the screen point.
         handleTopLeft.set(at.x - handleSize.x / 2, at.y - handleSize.y / 2);
         dglClearBitmapModulation();
         dglDrawBitmap(texture, handleTopLeft);
         drewHandle = true;
      }
   }

   if (mRenderObjText)
   {
      GuiControlProfile* profile = getControlProfile();
      // With no profile or font, the handle may already have been drawn but no text follows.
      if (!profile || !profile->mFont) return;
      const char* text = formatObjectText(mObjTextFormat, object);
      const S32 width = S32(profile->mFont->getStrWidth(text));
      Point2I position = at;
      // Under a handle, the text is centred horizontally on the point and its top sits 3 pixels
      // below it. Without a handle, the text's top-left corner is the point itself.
      if (drewHandle)
         position.set(handleTopLeft.x + handleSize.x / 2 - width / 2, handleTopLeft.y + handleSize.y / 2 + 3);
      // Below any label already drawn where this one would go, so no two
      // names print over each other.
      const S32 height = S32(profile->mFont->getHeight());
      RectI label(position, Point2I(width, height));
      // The loop repeats until a pass moves nothing. Each overlap moves the label to 1 pixel below
      // the label it hits: a 14-high label at y 100 meeting one drawn at y 95 with height 14 moves
      // to y 110. Labels only move down, so the loop ends.
      for (bool moved = mDrawnLabels != nullptr; moved;)
      {
         moved = false;
         for (const RectI& drawn : *mDrawnLabels)
            if (label.point.x < drawn.point.x + drawn.extent.x && drawn.point.x < label.point.x + label.extent.x &&
                label.point.y < drawn.point.y + drawn.extent.y && drawn.point.y < label.point.y + label.extent.y)
            {
               label.point.y = drawn.point.y + drawn.extent.y + 1;
               moved = true;
            }
      }
      if (mDrawnLabels) mDrawnLabels->push_back(label);
      position = label.point;
      // The recorded position is the one after any move.
      mLastTextPosition = position;
      dglSetBitmapModulation(mObjectTextColor.toColorF());
      dglDrawText(profile->mFont, position, text);
      dglClearBitmapModulation();
   }
}

// The popup anchor is the mouse point lowered by the cursor's height below its hot spot. Each mode
// returns early without text when its conditions fail, leaving mPopupText empty.
void WorldEditor::drawMousePopupInfo()
{
   Point2I anchor = mLastMouseEvent.event.mousePoint;
   if (mCurrentCursor) anchor.y += mCurrentCursor->getExtent().y - mCurrentCursor->getHotSpot().y;

   char text[256];
   text[0] = 0;
   switch (mCurrentMode)
   {
   case Move:
   {
      if (!mMouseDragged || mSelected.size() == 0) return;
      const Point3F c = mObjectsUseBoxCenter ? mSelected.getBoxCentroid() : mSelected.getCentroid();
      std::snprintf(text, sizeof(text), "x: %0.3f, y: %0.3f, z: %0.3f", c.x, c.y, c.z);
      break;
   }
   case Rotate:
   {
      if (!mHitObject || mSelected.size() != 1) return;
      // The axis and angle of the hit object's rotation, with the angle shown in degrees.
      const AngAxisF aa(mHitObject->getTransform());
      std::snprintf(text, sizeof(text), "x: %0.3f, y: %0.3f, z: %0.3f, a: %0.3f", aa.axis.x, aa.axis.y,
                    aa.axis.z, aa.angle * 180.0f / 3.14159265358979f);
      break;
   }
   case Scale:
   {
      if (!mHitObject || mSelected.size() != 1) return;
      const Box3F& box = mHitObject->getObjBox();
      const Point3F& s = mHitObject->getScale();
      // The object box's size on each axis, multiplied by the object's scale.
      std::snprintf(text, sizeof(text), "w: %0.3f, h: %0.3f, d: %0.3f", (box.max.x - box.min.x) * s.x,
                    (box.max.y - box.min.y) * s.y, (box.max.z - box.min.z) * s.z);
      break;
   }
   default:
      return;
   }
   // The text is stored before the font check, so getPopupText reports it even when no font can
   // draw it.
   mPopupText = text;

   GuiControlProfile* profile = getControlProfile();
   if (!profile || !profile->mFont) return;
   const S32 width = S32(profile->mFont->getStrWidth(text));
   // The background reaches 2 pixels beyond the text on each side and 1 pixel above and below it.
   if (mRenderPopupBackground)
      dglDrawRectFillCorners(
          Point2I(anchor.x - width / 2 - 2, anchor.y - 1),
          Point2I(anchor.x + width / 2 + 2, anchor.y + S32(profile->mFont->getHeight()) + 1),
          mPopupBackgroundColor);
   dglSetBitmapModulation(mPopupTextColor.toColorF());
   dglDrawText(profile->mFont, Point2I(anchor.x - width / 2, anchor.y), text);
   dglClearBitmapModulation();
}
