#ifndef EDITORS_EDITTSCTRL_H
#define EDITORS_EDITTSCTRL_H

// The 3D view every world editor derives from. It looks through the local
// client's camera, turns each mouse event into a world ray (EditMouseEvent)
// handed to the edit operations a derived editor overrides, draws the
// mission area walls, lets every object of "MissionGroup" draw editor
// graphics from script (onEditorRender with the drawing methods below), and
// takes the mouse over while the right button is held.

#include "core/color.h"
#include "gui/core/guiTSControl.h"
#include "gui/core/guiTypes.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class SphereMesh;

struct EditMouseEvent
{
   GuiEvent event;
   Point3F vec{0.0f, 0.0f, 0.0f}; // unit direction from the camera through the mouse point
   Point3F pos{0.0f, 0.0f, 0.0f}; // ray origin: the editor camera's position
};

class EditTSCtrl : public GuiTSCtrl
{
   typedef GuiTSCtrl Parent;

public:
   EditTSCtrl();
   ~EditTSCtrl() override;
   DeclareConsoleClass(EditTSCtrl);
   static void initPersistFields();
   // Binds $pref::Editor::visibleDistance.
   static void consoleInit();

   bool onAdd() override;
   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onInputEvent(const InputEvent& event) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   void onRightMouseUp(const GuiEvent& event) override;
   void onRightMouseDragged(const GuiEvent& event) override;
   bool processCameraQuery(CameraQuery* query) override;
   void renderWorld(const RectI& updateRect) override;

   // ---- what a derived editor overrides (all do nothing here) ----------------
   virtual void updateEditorInfo();
   // After the scene and the onEditorRender callbacks, 3D matrices in place.
   virtual void renderEditScene(const RectI& updateRect);
   virtual void onEditMouseUp(const EditMouseEvent& event);
   virtual void onEditMouseDown(const EditMouseEvent& event);
   virtual void onEditMouseMove(const EditMouseEvent& event);
   virtual void onEditMouseDragged(const EditMouseEvent& event);
   virtual void onEditMouseEnter(const EditMouseEvent& event);
   virtual void onEditMouseLeave(const EditMouseEvent& event);
   virtual void onEditRightMouseDown(const EditMouseEvent& event);
   virtual void onEditRightMouseUp(const EditMouseEvent& event);
   virtual void onEditRightMouseDragged(const EditMouseEvent& event);
   // Default: no cursor, visible.
   virtual void getEditCursor(GuiCursor*& cursor, bool& visible, const EditMouseEvent& event);

   // The record of the latest mouse event, made from event.
   void makeEditMouseEvent(const GuiEvent& event);
   const EditMouseEvent& getLastEditMouseEvent() const { return mLastEditMouseEvent; }

   // Walls of "MissionArea" from the ground up to the top of "Terrain" + 10.
   void drawMissionArea();

   // The script drawing methods; each draws only inside onEditorRender.
   bool isInEditorRender() const { return mInEditorRender; }
   void renderSphere(const Point3F& pos, F32 radius, U32 level);
   void renderCircle(const Point3F& pos, const Point3F& normal, F32 radius, S32 segments);
   void renderTriangle(const Point3F& a, const Point3F& b, const Point3F& c);
   void renderLine(const Point3F& start, const Point3F& end, S32 width);

   // The editor camera, shared by every editor view: the last good query.
   static MatrixF smEditCameraMatrix;
   static Point3F smEditCameraPosition;
   static F32 smVisibleDistance;
   // The icosahedron sphere of renderSphere, made on first use.
   static SphereMesh* getSphereMesh();
   static void freeSphereMesh();

   // Script fields.
   bool mRenderMissionArea;
   ColorI mMissionAreaFillColor;
   ColorI mMissionAreaFrameColor;
   ColorI mConsoleFrameColor;
   ColorI mConsoleFillColor;
   S32 mConsoleSphereLevel;
   S32 mConsoleCircleSegments;
   S32 mConsoleLineWidth;

protected:
   EditMouseEvent mLastEditMouseEvent;
   bool mInEditorRender;
   // The right-button take-over; always on.
   bool mRightMousePassThrough;

private:
   void renderEditorObjects(SimObject* group);
};

#endif
