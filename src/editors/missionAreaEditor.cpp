/*
 * Draws a top-down map of the terrain, a grey image built from the height map and stretched over
 * the control, with the footprints of server objects, the camera's view lines, and the mission
 * area's outline and eight handles. Dragging a handle or the inside resizes or moves the area,
 * which is snapped to terrain squares and reported to script through onUpdate whenever applyArea
 * stores it. On waking, the editor finds the MissionArea and TerrainBlock in the ghost-always set,
 * and it drops them on sleep. The world-to-pixel transform is recomputed on each render, and the
 * mouse handlers use the one from the last render. With editing off or mirroring on, a click moves
 * the server connection's control object instead, and centerWorld shifts the mission group's
 * objects and rolls the terrain's maps so that the area's centre becomes the origin.
 */
#include "editors/missionAreaEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/gameConnection.h"
#include "game/views/gameViewFunctions.h"
#include "game/world/missionArea.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "gui/core/guiTypes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(MissionAreaEditor);
ConsoleClassDoc(MissionAreaEditor, "A map of the mission's terrain from above on which the mission area is "
                                   "moved and resized by its edges and corners. It marks the objects and the "
                                   "camera; with editing off a click moves the player to the spot instead.");

namespace
{
// The terrain is treated as a 256 by 256 grid of squares, both for the image and for centring.
const U32 MapSize = 256;
const U32 MapCount = MapSize * MapSize;
// Interiors, water, triggers, static shapes, players and vehicles.
const U32 FootprintMask = 0x16038;
const U32 WaterBit = 0x10;
// World length of each of the two camera view lines, before they are mapped to the control.
const F32 CameraMarkerLength = 500.0f;
// How far above the ground setControlObjPos places an object that would otherwise be below it.
const F32 ControlLift = 10.0f;
// A handle is hit within this many pixels on both axes.
const S32 HandleReach = 3;

// grabCursors looks these names up in this order and stores each at the same index, so each name
// must sit at the position of the cursor index it serves.
const char* const CursorNames[MissionAreaEditor::NumCursors] = {
    "DefaultCursor",         "EditorHandCursor",      "EditorMoveCursor",    "EditorUpDownCursor",
    "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor"};

// The margins the first resize measured, shared by every editor.
bool gMarginsKnown = false;
Point2I gMargins(0, 0);

// Scratch maps of centring, kept once made.
std::unique_ptr<U16[]> gScratchHeights;
std::unique_ptr<U8[]> gScratchBase;
std::unique_ptr<SquareMaterial[]> gScratchMaterials;

// Mirror table: fractions of the map's width and height.
const F32 MirrorPoints[8][2] = {{0.5f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 1.0f},
                                {0.5f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.5f}, {0.0f, 0.0f}};
// Points in fractions of the map's size around its centre; renderMirror rotates them, fills
// ArrowTriangles, and outlines the points in order.
const F32 ArrowPoints[8][2] = {{-0.375f, 0.0f},  {0.0f, -0.375f},   {0.375f, 0.0f},  {0.125f, 0.0f},
                               {0.125f, 0.375f}, {-0.125f, 0.375f}, {-0.125f, 0.0f}, {-0.375f, 0.0f}};
const U8 ArrowTriangles[5][3] = {{0, 1, 6}, {6, 1, 3}, {3, 1, 2}, {6, 3, 5}, {3, 4, 5}};

F32 roundAway(F32 v)
{
   // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
   return std::round(v);
}

F32 snapTo(F32 v, F32 m)
{
   // Nearest multiple of m: snapTo(70, 32) is 64, and snapTo(80, 32) is 96 because 2.5 rounds to
   // 3.
   return m * roundAway(v / m);
}

struct ObjectList
{
   Vector<SceneObject*> objects;
   // Callback for findAllObjects, where data is the ObjectList being filled.
   static void add(SceneObject* object, void* data)
   {
      static_cast<ObjectList*>(data)->objects.push_back(object);
   }
};
} // namespace

// A scale of 1 and an offset of 0 map world units straight to pixels until the first render
// computes the real transform.
MissionAreaEditor::MissionAreaEditor()
    : mEnableMirroring(false), mMirrorIndex(0), mMirrorLineColor(255, 0, 255, 128),
      mMirrorArrowColor(255, 0, 255, 128), mHandleFrameColor(255, 255, 255, 255),
      mHandleFillColor(0, 0, 0, 255), mDefaultObjectColor(0, 255, 0, 100), mWaterObjectColor(0, 0, 255, 100),
      mMissionBoundsColor(255, 0, 0, 255), mCameraColor(255, 0, 0, 255), mSquareBitmap(true),
      mEnableEditing(true), mRenderCamera(true), mCursorIndex(DefaultCursor), mDragMode(HitNone),
      mLastMousePoint(0, 0), mScale(1.0f, 1.0f), mOffset(0.0f, 0.0f)
{
}

MissionAreaEditor::~MissionAreaEditor() = default;

void MissionAreaEditor::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Mirror", "The mirror line shown while mirroring.");
   addField(
       "enableMirroring", TypeBool, Offset(mEnableMirroring, MissionAreaEditor), 1, nullptr,
       "Show the mirror line and arrow instead of the area's handles; the area cannot be edited meanwhile, "
       "and a click moves the player's control object there as with enableEditing off.");
   addField("mirrorIndex", TypeS32, Offset(mMirrorIndex, MissionAreaEditor), 1, nullptr,
            "Direction of the mirror line in steps of 45 degrees, 0 to 7.");
   addField("mirrorLineColor", TypeColorI, Offset(mMirrorLineColor, MissionAreaEditor), 1, nullptr,
            "Colour of the mirror line.");
   addField("mirrorArrowColor", TypeColorI, Offset(mMirrorArrowColor, MissionAreaEditor), 1, nullptr,
            "Colour of the arrow that shows the mirrored side.");
   endGroup("Mirror");
   addGroup("Misc", "Colours and behaviour of the map.");
   addField("handleFrameColor", TypeColorI, Offset(mHandleFrameColor, MissionAreaEditor), 1, nullptr,
            "Outline colour of the handles at the area's edges and corners.");
   addField("handleFillColor", TypeColorI, Offset(mHandleFillColor, MissionAreaEditor), 1, nullptr,
            "Fill colour of the handles at the area's edges and corners.");
   addField("defaultObjectColor", TypeColorI, Offset(mDefaultObjectColor, MissionAreaEditor), 1, nullptr,
            "Colour of the marks of objects on the map.");
   addField("waterObjectColor", TypeColorI, Offset(mWaterObjectColor, MissionAreaEditor), 1, nullptr,
            "Colour of the marks of water blocks on the map.");
   addField("missionBoundsColor", TypeColorI, Offset(mMissionBoundsColor, MissionAreaEditor), 1, nullptr,
            "Colour of the mission area's outline.");
   addField("cameraColor", TypeColorI, Offset(mCameraColor, MissionAreaEditor), 1, nullptr,
            "Colour of the camera's mark and view direction.");
   addField("squareBitmap", TypeBool, Offset(mSquareBitmap, MissionAreaEditor), 1, nullptr,
            "Keep the map square, as large as the control's shorter side.");
   addField("enableEditing", TypeBool, Offset(mEnableEditing, MissionAreaEditor), 1, nullptr,
            "Let the area be moved and resized with the mouse; false makes a click move the player's control "
            "object there.");
   addField("renderCamera", TypeBool, Offset(mRenderCamera, MissionAreaEditor), 1, nullptr,
            "Mark the camera's position and view direction on the map.");
   endGroup("Misc");
}

// ---- life -----------------------------------------------------------------------------

bool MissionAreaEditor::grabCursors()
{
   for (U32 i = 0; i < NumCursors; i++)
   {
      // A missing or mistyped cursor fails the whole grab, and onAdd with it.
      SimObject* object = Sim::findObject(CursorNames[i]);
      if (!object)
      {
         Con::typedErrorf(2, "MissionAreaEditor::grabCursors: failed to find cursor '%s'.", CursorNames[i]);
         return false;
      }
      GuiCursor* cursor = dynamic_cast<GuiCursor*>(object);
      if (!cursor)
      {
         Con::typedErrorf(2, "MissionAreaEditor::grabCursors: object is not a cursor '%s'.", CursorNames[i]);
         return false;
      }
      mCursors[i] = cursor;
   }
   mCursorIndex = DefaultCursor;
   return true;
}

bool MissionAreaEditor::onAdd()
{
   if (!Parent::onAdd()) return false;
   return grabCursors();
}

bool MissionAreaEditor::onWake()
{
   if (!Parent::onWake()) return false;
   MissionArea* area = nullptr;
   TerrainBlock* terrain = nullptr;
   // Takes the first MissionArea and the first TerrainBlock in the ghost-always set and ignores
   // any later ones.
   if (SimSet* set = Sim::getGhostAlwaysSet())
      for (SimObject* object : *set)
      {
         if (!area) area = dynamic_cast<MissionArea*>(object);
         if (!terrain) terrain = dynamic_cast<TerrainBlock*>(object);
      }
   if (!area)
   {
      Con::errorf("MissionAreaEditor::onWake: no MissionArea object.");
      // Without an area the control refuses to wake.
      return false;
   }
   mMissionArea = area;
   mTerrain = terrain;
   if (!terrain)
   {
      Con::errorf("MissionAreaEditor::onWake: no TerrainBlock object.");
      // Without terrain the control still wakes, but onRender only draws a cross because mTerrain
      // is null.
      return true;
   }
   updateTerrainBitmap();
   // Snaps the current area and writes it back, and applyArea reports it with onUpdate when it
   // succeeds; the block below reports the area once more on every wake.
   applyArea(currentArea());
   if (mMissionArea)
   {
      const RectI& now = mMissionArea->getArea();
      char text[64];
      std::snprintf(text, sizeof(text), "%d %d %d %d", now.point.x, now.point.y, now.extent.x, now.extent.y);
      Con::executef(this, 2, "onUpdate", text);
   }
   setActive(true);
   return true;
}

void MissionAreaEditor::onSleep()
{
   // Releases the map texture, which the next wake rebuilds from the terrain.
   mTextureHandle = TextureRef();
   mMissionArea = nullptr;
   mTerrain = nullptr;
   Parent::onSleep();
}

MissionArea* MissionAreaEditor::getMissionArea() const
{
   return mMissionArea;
}

TerrainBlock* MissionAreaEditor::getTerrain() const
{
   return mTerrain;
}

S32 MissionAreaEditor::squareSize() const
{
   TerrainBlock* terrain = mTerrain;
   // Returns 0 without terrain, which makes snapArea and updateMapTransform give up.
   return terrain ? terrain->getSquareSize() : 0;
}

// ---- the area -------------------------------------------------------------------------

RectI MissionAreaEditor::currentArea() const
{
   MissionArea* area = mMissionArea;
   // Without an area held by the editor, this falls back to MissionArea::currentMissionArea().
   return area ? area->getArea() : MissionArea::currentMissionArea();
}

bool MissionAreaEditor::snapArea(RectI& area) const
{
   const S32 s = squareSize();
   if (s <= 0) return false;
   const F32 square = F32(s);
   // Corners snap to the nearest square and extents to the nearest even number of squares, so the
   // centre lies on a square boundary, and an extent under one square becomes 0. With 8-unit
   // squares, point 13 becomes 16, extent 20 becomes 16 (1.25 rounds to 1), extent 24 becomes 32
   // (1.5 rounds to 2), and extent 5 becomes 0.
   area.point.x = S32(snapTo(F32(area.point.x), square));
   area.point.y = S32(snapTo(F32(area.point.y), square));
   area.extent.x = area.extent.x < s ? 0 : S32(snapTo(F32(area.extent.x), 2.0f * square));
   area.extent.y = area.extent.y < s ? 0 : S32(snapTo(F32(area.extent.y), 2.0f * square));
   return true;
}

void MissionAreaEditor::applyArea(const RectI& area)
{
   MissionArea* missionArea = mMissionArea;
   if (!missionArea) return;
   RectI snapped = area;
   // Nothing is stored or reported when there is no terrain to snap against.
   if (!snapArea(snapped)) return;
   missionArea->setArea(snapped);
   // Reports what the MissionArea now holds rather than the rectangle that was asked for.
   const RectI& now = missionArea->getArea();
   char text[64];
   std::snprintf(text, sizeof(text), "%d %d %d %d", now.point.x, now.point.y, now.extent.x, now.extent.y);
   Con::executef(this, 2, "onUpdate", text);
}

// ---- map transform --------------------------------------------------------------------

void MissionAreaEditor::updateMapTransform(const Point2I& offset)
{
   TerrainBlock* terrain = mTerrain;
   const S32 s = squareSize();
   if (!terrain || s <= 0) return;
   Point2I extent = getExtent();
   // With squareBitmap both axes use the shorter side, matching the clip rectangle onRender draws
   // in.
   if (mSquareBitmap) extent.x = extent.y = getMin(extent.x, extent.y);
   // Pixels per world unit, with the map spanning 256 squares; a 512-pixel control over 8-unit
   // squares gives 512 / 2048 = 0.25.
   mScale.set(F32(extent.x) / (F32(s) * F32(MapSize)), F32(extent.y) / (F32(s) * F32(MapSize)));
   const Point3F position = terrain->getTransform().getPosition();
   // The terrain's corner lands at the control's offset, so a world x maps to offset.x + (x -
   // corner.x) * scale.
   mOffset.set(F32(offset.x) - position.x * mScale.x, F32(offset.y) - position.y * mScale.y);
}

Point2F MissionAreaEditor::worldToControl(const Point2F& world) const
{
   return Point2F(world.x * mScale.x + mOffset.x, world.y * mScale.y + mOffset.y);
}

Point2F MissionAreaEditor::controlToWorld(const Point2F& control) const
{
   // A zero scale, from a control of zero width or height, maps every point to the origin instead
   // of dividing by zero.
   if (mScale.x == 0.0f || mScale.y == 0.0f) return Point2F(0.0f, 0.0f);
   return Point2F((control.x - mOffset.x) / mScale.x, (control.y - mOffset.y) / mScale.y);
}

RectF MissionAreaEditor::areaToControlRectF() const
{
   const RectI area = currentArea();
   const Point2F a = worldToControl(Point2F(F32(area.point.x), F32(area.point.y)));
   const Point2F b =
       worldToControl(Point2F(F32(area.point.x + area.extent.x), F32(area.point.y + area.extent.y)));
   return RectF(a.x, a.y, b.x - a.x, b.y - a.y);
}

RectI MissionAreaEditor::areaToControlRect() const
{
   const RectF rect = areaToControlRectF();
   // Position and size are rounded separately, so the far edge can sit a pixel away from the
   // rounded far corner.
   return RectI(S32(roundAway(rect.point.x)), S32(roundAway(rect.point.y)), S32(roundAway(rect.extent.x)),
                S32(roundAway(rect.extent.y)));
}

// ---- mouse ----------------------------------------------------------------------------

S32 MissionAreaEditor::hitTestArea(const Point2I& p, const RectI& rect) const
{
   // With mirroring on or editing off there are no handles, and onRender draws none either.
   if (!mEnableEditing || mEnableMirroring) return HitNone;
   const S32 x = rect.point.x, y = rect.point.y;
   // right and bottom are the last pixels inside the rectangle, and the handles sit on those edges
   // and at their midpoints.
   const S32 right = x + rect.extent.x - 1;
   const S32 bottom = y + rect.extent.y - 1;
   const S32 midX = (x + right) >> 1;
   const S32 midY = (y + bottom) >> 1;
   const struct
   {
      S32 x, y, code;
   } handles[8] = {{x, y, HitLeft | HitTop},
                   {midX, y, HitTop},
                   {right, y, HitRight | HitTop},
                   {x, bottom, HitLeft | HitBottom},
                   {midX, bottom, HitBottom},
                   {right, bottom, HitRight | HitBottom},
                   {x, midY, HitLeft},
                   {right, midY, HitRight}};
   // Corners come first in the table and win wherever a small area makes handles overlap.
   for (const auto& handle : handles)
      if (std::abs(p.x - handle.x) <= HandleReach && std::abs(p.y - handle.y) <= HandleReach)
         return handle.code;
   // A point inside counts as a move only when no handle is near it.
   if (p.x >= x && p.x < x + rect.extent.x && p.y >= y && p.y < y + rect.extent.y) return HitInside;
   return HitNone;
}

void MissionAreaEditor::setCursor(U32 index)
{
   // Indices out of range are ignored, which keeps getCursor's lookup in bounds.
   if (index < NumCursors) mCursorIndex = index;
}

void MissionAreaEditor::cursorForHit(S32 code)
{
   switch (code)
   {
   case HitNone:
      setCursor(DefaultCursor);
      break;
   case HitInside:
      setCursor(HandCursor);
      break;
   case HitTop:
   case HitBottom:
      setCursor(UpDownCursor);
      break;
   case HitLeft:
   case HitRight:
      setCursor(LeftRightCursor);
      break;
   case HitRight | HitTop:
   case HitLeft | HitBottom:
      setCursor(DiagRightCursor);
      break;
   case HitLeft | HitTop:
   case HitRight | HitBottom:
      setCursor(DiagLeftCursor);
      break;
   // Any other code leaves the cursor as it is.
   default:
      break;
   }
}

void MissionAreaEditor::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent&)
{
   // mCursors is filled by grabCursors during onAdd, which fails when any cursor is missing.
   cursor = mCursors[mCursorIndex];
   visible = true;
}

void MissionAreaEditor::onMouseMove(const GuiEvent& event)
{
   if (!mMissionArea) return;
   // Hovering also sets mDragMode, so the drag that follows a press works from what the press
   // found.
   mDragMode = hitTestArea(event.mousePoint, areaToControlRect());
   cursorForHit(mDragMode);
}

void MissionAreaEditor::onMouseUp(const GuiEvent& event)
{
   // Releasing recomputes the hover state and the cursor from where the pointer now is.
   onMouseMove(event);
}

void MissionAreaEditor::onMouseDown(const GuiEvent& event)
{
   if (!mMissionArea) return;
   if (!mEnableEditing || mEnableMirroring)
   {
      // The click is converted with the transform from the last render.
      setControlObjPos(controlToWorld(Point2F(F32(event.mousePoint.x), F32(event.mousePoint.y))));
      return;
   }
   mDragMode = hitTestArea(event.mousePoint, areaToControlRect());
   // Only a move gets its own cursor while pressed; pressing a handle keeps the hover cursor.
   if (mDragMode == HitInside) setCursor(MoveCursor);
   mLastMousePoint = event.mousePoint;
}

void MissionAreaEditor::onMouseDragged(const GuiEvent& event)
{
   if (!mMissionArea || mDragMode == HitNone) return;
   const RectF rect = areaToControlRectF();
   F32 x = rect.point.x, y = rect.point.y, w = rect.extent.x, h = rect.extent.y;
   // Motion since the previous event, in control pixels; the rectangle is rebuilt from the current
   // area on each event.
   F32 dx = F32(event.mousePoint.x - mLastMousePoint.x);
   F32 dy = F32(event.mousePoint.y - mLastMousePoint.y);
   if (mDragMode == HitInside)
   {
      x += dx;
      y += dy;
   }
   else
   {
      if (mDragMode & HitLeft)
      {
         // A left drag stops one pixel short of the right edge: with w = 40 and dx = 50, dx
         // becomes 39, which leaves w = 1.
         if (dx >= w) dx = w - 1.0f;
         x += dx;
         w -= dx;
      }
      if (mDragMode & HitRight)
      {
         // Dragging the right edge past the left one leaves a width of 1 pixel instead of a
         // negative width.
         if (w + dx <= 0.0f)
            w = 1.0f;
         else
            w += dx;
      }
      if (mDragMode & HitTop)
      {
         if (dy >= h) dy = h - 1.0f;
         y += dy;
         h -= dy;
      }
      if (mDragMode & HitBottom)
      {
         if (h + dy <= 0.0f)
            h = 1.0f;
         else
            h += dy;
      }
   }
   // Both corners go back to world units before rounding, and applyArea then snaps the result to
   // squares.
   const Point2F a = controlToWorld(Point2F(x, y));
   const Point2F b = controlToWorld(Point2F(x + w, y + h));
   applyArea(
       RectI(S32(roundAway(a.x)), S32(roundAway(a.y)), S32(roundAway(b.x - a.x)), S32(roundAway(b.y - a.y))));
   mLastMousePoint = event.mousePoint;
}

void MissionAreaEditor::onMouseEnter(const GuiEvent&)
{
   // Entering or leaving the control ends any drag and shows the default cursor.
   mDragMode = HitNone;
   setCursor(DefaultCursor);
}

void MissionAreaEditor::onMouseLeave(const GuiEvent& event)
{
   onMouseEnter(event);
}

void MissionAreaEditor::setControlObjPos(const Point2F& world)
{
   GameConnection* connection = GameConnection::getServerConnection();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!control)
   {
      Con::errorf("MissionAreaEditor::setControlObjPos: could not get a control object!");
      return;
   }
   MatrixF transform = control->getTransform();
   Point3F position = transform.getPosition();
   position.x = world.x;
   position.y = world.y;
   if (TerrainBlock* terrain = mTerrain)
   {
      // The terrain answers heights relative to its own corner. Over an empty
      // square there is no ground to lift above: the height stays.
      const Point3F corner = terrain->getTransform().getPosition();
      F32 height = 0.0f;
      // Only an object below the ground is lifted, to 10 units above it: with ground at 120, an
      // object at z 100 ends at 130, while one at 150 keeps its height.
      if (terrain->getHeight(Point2F(world.x - corner.x, world.y - corner.y), &height) && position.z < height)
         position.z = height + ControlLift;
   }
   transform.setPosition(position);
   control->setWorldTransform(transform);
}

// ---- the image ------------------------------------------------------------------------

GBitmap* MissionAreaEditor::createTerrainBitmap() const
{
   TerrainBlock* terrain = mTerrain;
   if (!terrain || !terrain->getFile()) return nullptr;
   const TerrainFile* file = terrain->getFile();
   F32 lowest = 0.0f, highest = 0.0f;
   terrain->getSceneHeightRange(&lowest, &highest);
   GBitmap* bitmap = new GBitmap(MapSize, MapSize, false, GBitmap::RGB);
   U8* bits = bitmap->getBits();
   // The grey scale spans the terrain's scene height range, from black at the lowest point to
   // white at the highest.
   const F32 range = highest - lowest;
   for (U32 i = 0; i < MapSize; i++)
      for (U32 j = 0; j < MapSize; j++)
      {
         // Row i of the image is row i of the height map, with one pixel per square.
         const F32 h = F32(file->mHeightMap[i * MapSize + j]) / 32.0f;
         U8 grey = 0;
         // A flat terrain, with zero range, stays black instead of dividing by zero.
         if (range > 0.0f)
         {
            const F32 value = (h - lowest) / range * 255.0f;
            // Clamped because heights outside the scene range would not fit in a U8.
            grey = U8(getMax(0.0f, getMin(value, 255.0f)));
         }
         U8* pixel = bits + (i * MapSize + j) * 3;
         pixel[0] = pixel[1] = pixel[2] = grey;
      }
   return bitmap;
}

void MissionAreaEditor::updateTerrainBitmap()
{
   GBitmap* bitmap = createTerrainBitmap();
   if (!bitmap) return;
   // Replaces the previous map texture; when there is no terrain file, the old texture stays.
   setTexture(TextureRef("maTerrain", bitmap, KeptBitmapTexture));
}

// ---- drawing --------------------------------------------------------------------------

U32 MissionAreaEditor::mirrorDirection(S32 index)
{
   // A negative index counts back from 0 rather than indexing before the table.
   return U32(((index % 8) + 8) % 8);
}

void MissionAreaEditor::mirrorLine(U32 k, const RectI& rect, Point2I* start, Point2I* end)
{
   // The ends are the table points six and two steps past k, which face each other across the map,
   // so the line passes through its centre; k = 0 uses points 6 and 2, the midpoints of the left
   // and right sides.
   const U32 a = (k + 6) % 8, b = (k + 2) % 8;
   start->set(rect.point.x + S32(MirrorPoints[a][0] * F32(rect.extent.x)),
              rect.point.y + S32(MirrorPoints[a][1] * F32(rect.extent.y)));
   end->set(rect.point.x + S32(MirrorPoints[b][0] * F32(rect.extent.x)),
            rect.point.y + S32(MirrorPoints[b][1] * F32(rect.extent.y)));
}

void MissionAreaEditor::onRender(Point2I offset, const RectI& updateRect)
{
   // Drawn again every frame, so that the camera marker follows the camera.
   requestRedraw();
   if (!mMissionArea || !mTerrain)
   {
      // Without an area or terrain, a black cross over the update rectangle marks the empty map.
      dglDrawLine(updateRect.point, updateRect.point + updateRect.extent, ColorI(0, 0, 0, 255));
      dglDrawLine(Point2I(updateRect.point.x, updateRect.point.y + updateRect.extent.y),
                  Point2I(updateRect.point.x + updateRect.extent.x, updateRect.point.y),
                  ColorI(0, 0, 0, 255));
      return;
   }

   // The transform is refreshed before anything maps coordinates, and the mouse handlers use the
   // one left by this render.
   updateMapTransform(offset);
   RectI rect = updateRect;
   // Clipping to the square keeps marks off the unused strip of a control that is not square.
   if (mSquareBitmap) rect.extent.x = rect.extent.y = getMin(rect.extent.x, rect.extent.y);
   dglSetClipRect(rect);
   if (!mTextureHandle.isNull())
   {
      dglClearBitmapModulation();
      dglDrawBitmapStretch(mTextureHandle, rect);
   }

   renderObjects();

   // The outline uses unrounded control coordinates, while the handles below use the rounded
   // rectangle that hitTestArea tests against.
   const RectF bounds = areaToControlRectF();
   glColor4ub(mMissionBoundsColor.red, mMissionBoundsColor.green, mMissionBoundsColor.blue,
              mMissionBoundsColor.alpha);
   glBegin(GL_LINE_LOOP);
   glVertex2f(bounds.point.x, bounds.point.y);
   glVertex2f(bounds.point.x + bounds.extent.x, bounds.point.y);
   glVertex2f(bounds.point.x + bounds.extent.x, bounds.point.y + bounds.extent.y);
   glVertex2f(bounds.point.x, bounds.point.y + bounds.extent.y);
   glEnd();

   if (mEnableEditing && !mEnableMirroring)
   {
      const RectI area = areaToControlRect();
      const S32 x = area.point.x, y = area.point.y;
      const S32 right = x + area.extent.x - 1, bottom = y + area.extent.y - 1;
      const S32 midX = (x + right) >> 1, midY = (y + bottom) >> 1;
      const Point2I handles[8] = {{x, y},         {midX, y},       {right, y}, {x, bottom},
                                  {midX, bottom}, {right, bottom}, {x, midY},  {right, midY}};
      for (const Point2I& p : handles)
      {
         // A 7-pixel frame with a fill inside it, around the handle point, matching hitTestArea's
         // 3-pixel reach.
         dglDrawRect(RectI(p.x - 3, p.y - 3, 7, 7), mHandleFrameColor);
         dglDrawRectFill(RectI(p.x - 2, p.y - 2, 6, 6), mHandleFillColor);
      }
   }

   if (mRenderCamera) renderCameraMarker();
   if (mEnableMirroring) renderMirror(rect);
   // Children draw last, over the map.
   renderChildren(offset, updateRect);
}

void MissionAreaEditor::renderObjects()
{
   ObjectList list;
   // Only objects whose type matches FootprintMask are marked.
   gServerContainer.findAllObjects(FootprintMask, &ObjectList::add, &list);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glBegin(GL_QUADS);
   for (SceneObject* object : list.objects)
   {
      const ColorI& colour = (object->getTypeMask() & WaterBit) ? mWaterObjectColor : mDefaultObjectColor;
      glColor4ub(colour.red, colour.green, colour.blue, colour.alpha);
      const Box3F& box = object->getObjBox();
      const Point3F& scale = object->getScale();
      // Faces +x, -x, +y, -y, +z, -z as an axis, a side and four corners.
      static const U8 faces[6][4] = {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6},
                                     {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}};
      static const F32 normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      Point3F corners[8];
      for (U32 c = 0; c < 8; c++)
      {
         // Bit 4 of c selects max x, bit 2 max y and bit 1 max z; each corner is scaled and then
         // moved into the world.
         Point3F p((c & 4) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                   (c & 1) ? box.max.z : box.min.z);
         p.x *= scale.x;
         p.y *= scale.y;
         p.z *= scale.z;
         object->getTransform().mulP(p);
         corners[c] = p;
      }
      U32 taken = 0;
      // At most three faces of a box can point upward, and those faces together cover the box's
      // footprint seen from above; a face whose world normal does not point up, NaN included, is
      // skipped.
      for (U32 f = 0; f < 6 && taken < 3; f++)
      {
         Point3F n(normals[f][0], normals[f][1], normals[f][2]);
         // Normals go through the inverse-transpose; scale and turn flip the same way.
         n.x /= scale.x == 0.0f ? 1.0f : scale.x;
         n.y /= scale.y == 0.0f ? 1.0f : scale.y;
         n.z /= scale.z == 0.0f ? 1.0f : scale.z;
         object->getTransform().mulV(n);
         if (!(n.z > 0.0f)) continue;
         taken++;
         for (U32 k = 0; k < 4; k++)
         {
            const Point3F& p = corners[faces[f][k]];
            const Point2F s = worldToControl(Point2F(p.x, p.y));
            glVertex2f(s.x, s.y);
         }
      }
   }
   glEnd();
   glDisable(GL_BLEND);
}

void MissionAreaEditor::renderCameraMarker()
{
   CameraQuery query;
   // Without a camera there is nothing to mark.
   if (!gameProcessCameraQuery(&query)) return;
   const Point3F position = query.cameraMatrix.getPosition();
   const Point2F from = worldToControl(Point2F(position.x, position.y));
   glColor4ub(mCameraColor.red, mCameraColor.green, mCameraColor.blue, mCameraColor.alpha);
   glBegin(GL_LINES);
   // Two lines at 30 degrees either side of the camera's forward axis, +y in camera space, show a
   // 60-degree view.
   for (F32 degrees : {30.0f, -30.0f})
   {
      const F32 a = degrees * 3.14159265358979f / 180.0f;
      Point3F ray(-CameraMarkerLength * std::sin(a), CameraMarkerLength * std::cos(a), 0.0f);
      // mulV rotates without translating, so the camera position is added afterwards.
      query.cameraMatrix.mulV(ray);
      const Point2F to = worldToControl(Point2F(position.x + ray.x, position.y + ray.y));
      glVertex2f(from.x, from.y);
      glVertex2f(to.x, to.y);
   }
   glEnd();
}

void MissionAreaEditor::renderMirror(const RectI& rect)
{
   // mirrorIndex 9 gives direction 1, and -1 gives 7.
   const U32 k = mirrorDirection(mMirrorIndex);
   Point2I start, end;
   mirrorLine(k, rect, &start, &end);
   dglDrawLine(start, end, mMirrorLineColor);

   // Steps of 45 degrees, so k = 2 turns the arrow by 90 degrees.
   const F32 angle = F32(k) * 3.14159265358979f / 4.0f;
   const F32 c = std::cos(angle), s = std::sin(angle);
   const Point2I centre((rect.point.x + rect.extent.x / 2), (rect.point.y + rect.extent.y / 2));
   Point2F points[8];
   for (U32 i = 0; i < 8; i++)
   {
      const F32 x = ArrowPoints[i][0], y = ArrowPoints[i][1];
      // Clockwise on the screen, whose y runs down.
      points[i].set(F32(centre.x) + (x * c - y * s) * F32(rect.extent.x),
                    F32(centre.y) + (x * s + y * c) * F32(rect.extent.y));
   }
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4ub(mMirrorArrowColor.red, mMirrorArrowColor.green, mMirrorArrowColor.blue,
              mMirrorArrowColor.alpha);
   // A translucent fill from the five triangles comes first, then an opaque outline through the
   // eight points in table order.
   glBegin(GL_TRIANGLES);
   for (const U8* triangle : ArrowTriangles)
      for (U32 v = 0; v < 3; v++)
         glVertex2f(points[triangle[v]].x, points[triangle[v]].y);
   glEnd();
   glColor4ub(mMirrorArrowColor.red, mMirrorArrowColor.green, mMirrorArrowColor.blue, 255);
   glBegin(GL_LINE_STRIP);
   for (const Point2F& p : points)
      glVertex2f(p.x, p.y);
   glEnd();
   glDisable(GL_BLEND);
}

void MissionAreaEditor::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   const Point2I& position = getPosition();
   // The first resize of any editor records the gap between its right and bottom edges and the old
   // parent's, and every later resize keeps those gaps: with a parent 800 wide, x 100 and width
   // 600, the margin is 100, so a parent of 1000 gives a width of 800.
   if (!gMarginsKnown)
   {
      gMargins.set(oldParentExtent.x - position.x - getExtent().x,
                   oldParentExtent.y - position.y - getExtent().y);
      gMarginsKnown = true;
   }
   resize(position,
          Point2I(newParentExtent.x - position.x - gMargins.x, newParentExtent.y - position.y - gMargins.y));
}

// ---- centring -------------------------------------------------------------------------

bool MissionAreaEditor::centerWorld()
{
   if (!mMissionArea)
   {
      Con::errorf("MissionAreaEditor::cCenterWorld: no MissionArea obj!");
      return false;
   }
   SimSet* missionGroup = dynamic_cast<SimSet*>(Sim::findObject("missionGroup"));
   if (!missionGroup)
   {
      Con::errorf("MissionAreaEditor::cCenterWorld: no mission group found!");
      return false;
   }
   // The scratch maps are allocated once, without exceptions; if any allocation fails, all three
   // are dropped and nothing moves.
   if (!gScratchHeights || !gScratchBase || !gScratchMaterials)
   {
      gScratchHeights.reset(new (std::nothrow) U16[MapCount]);
      gScratchBase.reset(new (std::nothrow) U8[MapCount]);
      gScratchMaterials.reset(new (std::nothrow) SquareMaterial[MapCount]);
      if (!gScratchHeights || !gScratchBase || !gScratchMaterials)
      {
         gScratchHeights.reset();
         gScratchBase.reset();
         gScratchMaterials.reset();
         Con::errorf("MissionAreaEditor::cCenterWorld: out of memory!");
         return false;
      }
   }

   // Snaps the area first, so that its centre lies on a square boundary and the terrain can roll
   // by whole squares.
   applyArea(currentArea());
   const RectI area = currentArea();
   // An area at (-256, 128) that is 1024 by 512 has its centre at (256, 384).
   const S32 cx = area.point.x + (area.extent.x >> 1);
   const S32 cy = area.point.y + (area.extent.y >> 1);
   if (cx == 0 || cy == 0) return true;

   // Taken first: moving objects must not disturb the walk. An object the
   // walk meets again (also held by a set under the group) moves once.
   Vector<SimObjectPtr<SceneObject>> objects;
   std::unordered_set<SceneObject*> taken;
   for (SimSetIterator it(missionGroup); *it; ++it)
      if (SceneObject* object = dynamic_cast<SceneObject*>(*it))
         if (taken.insert(object).second) objects.push_back(object);

   for (SimObjectPtr<SceneObject>& entry : objects)
   {
      // The pointer reads null when the object was deleted after it was collected.
      SceneObject* object = entry;
      if (!object) continue;
      if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(object))
      {
         const S32 s = terrain->getSquareSize();
         TerrainFile* file = terrain->getFile();
         if (s <= 0 || !file) continue;
         // The shift in whole squares, wrapped to the 256-square grid, with negative shifts
         // wrapping the same way; cx = 256 with 8-unit squares gives 32 squares.
         const U32 sx = U32(cx / s) & 0xFF;
         const U32 sy = U32(cy / s) & 0xFF;
         if (sx || sy)
         {
            for (U32 i = 0; i < MapSize; i++)
               for (U32 j = 0; j < MapSize; j++)
               {
                  // Rolls the maps: square (i, j) takes the source square (i + sy, j + sx), modulo
                  // 256, so the square that was sx across and sy down now sits at square 0.
                  const U32 from = ((i + sy) % MapSize) * MapSize + (j + sx) % MapSize;
                  const U32 to = i * MapSize + j;
                  gScratchHeights[to] = file->mHeightMap[from];
                  gScratchBase[to] = file->mBaseMaterialMap[from];
                  gScratchMaterials[to] = file->mMaterialMap[from];
               }
            // Written back only after the whole roll, because copying within the same maps would
            // overwrite source squares that are still needed.
            std::memcpy(file->mHeightMap, gScratchHeights.get(), sizeof(U16) * MapCount);
            std::memcpy(file->mBaseMaterialMap, gScratchBase.get(), MapCount);
            std::memcpy(file->mMaterialMap, gScratchMaterials.get(), sizeof(SquareMaterial) * MapCount);
            // The derived grids are rebuilt from the moved maps.
            terrain->buildGridMap();
            terrain->rebuildEmptyGrid();
            terrain->packEmptySquares();
         }
         // The map image is refreshed even when the shift was zero.
         updateTerrainBitmap();
      }
      else
      {
         MatrixF transform = object->getTransform();
         Point3F position = transform.getPosition();
         // Every other scene object moves by the opposite of the centre.
         position.x -= F32(cx);
         position.y -= F32(cy);
         transform.setPosition(position);
         object->setWorldTransform(transform);
      }
   }

   char text[64];
   // The offset given to script is the move itself, (-cx, -cy, 0).
   std::snprintf(text, sizeof(text), "%g %g %g", F64(-cx), F64(-cy), 0.0);
   // The script may delete this editor.
   GuiChainHold hold(this);
   Con::executef(this, 2, "onWorldOffset", text);
   // If the script deleted the editor, the area is left where it is.
   if (hold.isGone()) return true;

   // The area moves by the same offset, so it stays over the same ground and is now centred on the
   // origin.
   RectI moved = currentArea();
   moved.point.x -= cx;
   moved.point.y -= cy;
   applyArea(moved);
   return true;
}

// ---- console methods ------------------------------------------------------------------

ConsoleMethod(
    MissionAreaEditor, centerWorld, void, 2, 2,
    "Realign the world so that the mission area is centered.\n\nThis method moves every SceneObject "
    "(including terrain) in the world so that the center of the world is the center of the mission area.")
{
   object->centerWorld();
}

ConsoleMethod(MissionAreaEditor, getArea, const char*, 2, 2,
              "Return a 4-tuple: area_x area_y area_width are_height")
{
   if (!object->getMissionArea())
   {
      Con::errorf("MissionAreaEditor::cGetArea: no MissionArea obj!");
      return "";
   }
   // Reports the area as it is held, without snapping it again.
   const RectI area = object->currentArea();
   char* buffer = Con::getReturnBuffer(64);
   std::snprintf(buffer, 64, "%d %d %d %d", area.point.x, area.point.y, area.extent.x, area.extent.y);
   return buffer;
}

ConsoleMethod(MissionAreaEditor, setArea, void, 3, 6,
              "(int x, int y, int w, int h)Set the mission area to the specified co-ordinates/extents.")
{
   if (!object->getMissionArea())
   {
      Con::errorf("MissionAreaEditor::cSetArea: no MissionArea obj!");
      return;
   }
   RectI area;
   if (argc == 3)
   {
      // All four numbers or nothing: a short list would leave values unset.
      if (std::sscanf(argv[2], "%d %d %d %d", &area.point.x, &area.point.y, &area.extent.x, &area.extent.y) !=
          4)
      {
         Con::errorf("MissionAreaEditor::cSetArea: invalid number of arguments!");
         return;
      }
   }
   else if (argc == 6)
      area = RectI(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
   else
   {
      Con::errorf("MissionAreaEditor::cSetArea: invalid number of arguments!");
      return;
   }
   // applyArea snaps before storing, so getArea can return numbers other than the ones set here.
   object->applyArea(area);
}

ConsoleMethod(MissionAreaEditor, updateTerrain, void, 2, 2,
              "Update the terrain bitmap that is rendered as background in the control.")
{
   // This only checks that some terrain is ghost-always; the image is rebuilt from the terrain
   // found at wake.
   bool found = false;
   if (SimSet* set = Sim::getGhostAlwaysSet())
      for (SimObject* member : *set)
         if (dynamic_cast<TerrainBlock*>(member)) found = true;
   if (!found)
   {
      Con::errorf("MissionAreaEditor::cUpdateTerrain: no terrain found!");
      return;
   }
   object->updateTerrainBitmap();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(MissionAreaEditor, onUpdate, "%this, %area", "the editor",
                   "When the editor wakes, and when the mission area changes through it (dragged or set by "
                   "script); %area is \"x y width height\".");
ConsoleCallbackDoc(MissionAreaEditor, onWorldOffset, "%this, %offset", "the editor",
                   "After centerWorld moved every object; %offset is the move, \"x y 0\".");
