#ifndef EDITORS_MISSIONAREAEDITOR_H
#define EDITORS_MISSIONAREAEDITOR_H

// A map of the mission's terrain from above on which the mission area is
// moved and resized by its edges and corners, snapped to whole squares.
// It marks the world's objects and the camera, and can recentre the whole
// mission on the area. With editing off (or mirroring on) a click moves the
// player's control object to the spot instead.

#include "gui/controls/guiBitmapCtrl.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class GBitmap;
class GuiCursor;
class MissionArea;
class TerrainBlock;

class MissionAreaEditor : public GuiBitmapCtrl
{
   typedef GuiBitmapCtrl Parent;

public:
   // Hit codes: edge bits, corners are their sums.
   enum
   {
      HitNone = 0,
      HitLeft = 1,
      HitRight = 2,
      HitTop = 4,
      HitBottom = 8,
      HitInside = 16
   };
   enum CursorSlot
   {
      DefaultCursor = 0,
      HandCursor,
      MoveCursor,
      UpDownCursor,
      LeftRightCursor,
      DiagRightCursor,
      DiagLeftCursor,
      NumCursors
   };

   MissionAreaEditor();
   ~MissionAreaEditor() override;
   DeclareConsoleClass(MissionAreaEditor);
   static void initPersistFields();

   bool onAdd() override;
   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   MissionArea* getMissionArea() const;
   TerrainBlock* getTerrain() const;
   RectI currentArea() const;
   bool snapArea(RectI& area) const;
   void applyArea(const RectI& area);
   // The map transform for a control drawn at offset; onRender calls it.
   void updateMapTransform(const Point2I& offset);
   Point2F worldToControl(const Point2F& world) const;
   Point2F controlToWorld(const Point2F& control) const;
   RectI areaToControlRect() const;
   RectF areaToControlRectF() const;
   S32 hitTestArea(const Point2I& point, const RectI& rect) const;
   void setCursor(U32 index);
   void cursorForHit(S32 code);
   U32 getCursorIndex() const { return mCursorIndex; }
   S32 getDragMode() const { return mDragMode; }
   void setControlObjPos(const Point2F& world);
   // 256 x 256 gray heights; null without a terrain.
   GBitmap* createTerrainBitmap() const;
   void updateTerrainBitmap();
   bool grabCursors();
   // Recentres every object of the mission on the area; false on an error.
   bool centerWorld();
   // The mirror direction shown for index (any integer): 0..7.
   static U32 mirrorDirection(S32 index);
   // Ends of the mirror line within rect, for direction k.
   static void mirrorLine(U32 k, const RectI& rect, Point2I* start, Point2I* end);

   bool mEnableMirroring;
   S32 mMirrorIndex;
   ColorI mMirrorLineColor;
   ColorI mMirrorArrowColor;
   ColorI mHandleFrameColor;
   ColorI mHandleFillColor;
   ColorI mDefaultObjectColor;
   ColorI mWaterObjectColor;
   ColorI mMissionBoundsColor;
   ColorI mCameraColor;
   bool mSquareBitmap;
   bool mEnableEditing;
   bool mRenderCamera;

private:
   void renderObjects();
   void renderCameraMarker();
   void renderMirror(const RectI& rect);
   S32 squareSize() const;

   SimObjectPtr<MissionArea> mMissionArea;
   SimObjectPtr<TerrainBlock> mTerrain;
   // Cursors are script objects found by name: a script may delete them.
   SimObjectPtr<GuiCursor> mCursors[NumCursors];
   U32 mCursorIndex;
   S32 mDragMode;
   Point2I mLastMousePoint;
   Point2F mScale;
   Point2F mOffset;
};

#endif
