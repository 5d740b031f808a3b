// The world editor's drawing on GL (Mesa) through the local client's
// camera at (0, -100, 30) looking along +y: the reference plane's lines,
// the selection box, the scale face, path arrows, object texts, the popup
// numbers and the rubber band's objects.

#define KG_GL_NO_REDIRECT

#include "platform/platformGL.h"

#include "terrain/terrainGLFixture.h"

#include <algorithm>
#include <string>

#include "glRecording.h"
#include "gui/guiImageFixture.h"

#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "editors/worldEditor.h"
#include "game/gameProcess.h"
#include "game/gameTestObjects.h"
#include "platform/platformFont.h"

namespace
{
// Modifier bits for EditMouseEvent::event.modifier. Alt together with Ctrl puts the hovering
// editor in Scale mode, as the hover in the scale-face test asserts.
const U8 Alt = 0x10;
const U8 Ctrl = 0x04;
} // namespace

// Draws a 64 by 64 WorldEditor into the terrain test's GL context and records the primitives it
// emits. Rays are built from the same point as the client's fixed camera.
class WorldEditorDrawTest : public TerrainGLTest
{
protected:
   // The 64 by 64 size matches the editor's bounds and the rect that frame() renders into.
   WorldEditorDrawTest() : TerrainGLTest("world editor", 64, 64) {}

   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   // The client's control object. Its fixed camera point (0, -100, 30) is also the origin of every
   // ray built by toward().
   TestShape* mCamera = nullptr;
   // The server's control object, placed at the camera point so the gizmo's eye and the rendering
   // camera agree.
   TestShape* mEye = nullptr;
   ShapeBaseData* mData = nullptr;
   SimGroup* mMission = nullptr;
   SimGroup* mLayer = nullptr;
   WorldEditor* mEditor = nullptr;

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      // With mRunning false nothing here is set up, and TearDown skips the connection cleanup for
      // the same reason.
      if (!mRunning) return;
      GFont::registerResourceType();
      resetGameConnectionTestState();
      EditTSCtrl::consoleInit();
      // The editor's camera query takes its far plane from this preference; the camera-query test
      // shows 2100 giving a far plane of 2100.
      Con::setVariable("$pref::Editor::visibleDistance", "2100");
      gClientSceneGraph->setVisibleDistance(1000.0f);

      // The editor's registration fails when any of these cursors is missing or is not a
      // GuiCursor, so they must exist before the editor is registered.
      Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };"
                    "new GuiCursor(DefaultCursor); new GuiCursor(EditorHandCursor);"
                    "new GuiCursor(EditorRotateCursor); new GuiCursor(EditorMoveCursor);"
                    "new GuiCursor(EditorArrowCursor);");
      // The 4 by 4 handle size is what the text test's position arithmetic relies on.
      for (const char* name :
           {"common/editor/SelectHandle", "common/editor/DefaultHandle", "common/editor/LockedHandle"})
         writeImageResource(name, 4, 4, [](U32, U32) { return ColorI(255, 255, 255, 255); });

      mData = new ShapeBaseData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("WDrawShapeData"));
      mCamera = makeTestShape(mData);
      mCamera->fixedCamera = true;
      mCamera->cameraPoint.set(0.0f, -100.0f, 30.0f);
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
      // The camera shape serves only the client; the comment below explains why the server needs
      // its own shape.
      mClient->setControlObject(mCamera);
      // The local client's control object is the gizmo's eye; one object
      // cannot serve both connections.
      mEye = makeTestShape(mData);
      MatrixF eye(true);
      // World and render transforms are both set so that the eye sits at the camera point
      // whichever transform the gizmo reads.
      eye.setPosition(mCamera->cameraPoint);
      mEye->setWorldTransform(eye);
      mEye->setRenderTransform(eye);
      mServer->setControlObject(mEye);

      mMission = new SimGroup;
      // The mission group is registered as "MissionGroup"; the path test's script adds its path to
      // that name.
      ASSERT_TRUE(mMission->registerObject("MissionGroup"));
      Sim::getRootGroup()->addObject(mMission);
      mLayer = new SimGroup;
      ASSERT_TRUE(mLayer->registerObject("WDrawLayer"));
      mMission->addObject(mLayer);

      mEditor = new WorldEditor;
      mEditor->mBounds.set(0, 0, 64, 64);
      ASSERT_TRUE(mEditor->registerObject("WDraw"));
      Sim::getRootGroup()->addObject(mEditor);
      mEditor->awaken();
      // Only objects under this layer are pickable, so every shape from addShape, placed in
      // mLayer, can be hit and banded.
      mEditor->setLayer(mMission);
   }

   void TearDown() override
   {
      if (mRunning)
      {
         // The control objects are dropped before the connections are deleted.
         if (mClient) mClient->setControlObject(nullptr);
         if (mServer) mServer->setControlObject(nullptr);
         deleteGameConnections();
         gClientProcessList.reset();
         gServerProcessList.reset();
      }
      TerrainGLTest::TearDown();
      // Fonts are released only after the base TearDown has run.
      destroyPlatformFonts();
   }

   // The ±1 box makes each world box span the position ±1, so a shape at x -50 spans -51 to -49,
   // which is the box's low edge checked in the first test.
   TestShape* addShape(const Point3F& position)
   {
      TestShape* shape = makeTestShape(mData);
      mLayer->addObject(shape);
      shape->setObjBox(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)));
      MatrixF at(true);
      at.setPosition(position);
      shape->setWorldTransform(at);
      shape->addToScene();
      return shape;
   }

   void frame()
   {
      // The clear comes first so that each frame's recording holds only this frame's drawing.
      gGLCall.glClearColor(0, 0, 0, 0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      mEditor->onRender(Point2I(0, 0), RectI(0, 0, 64, 64));
   }

   // An event on the ray from the camera towards target.
   static EditMouseEvent toward(const Point3F& target, S32 x, S32 y, U8 modifier = 0)
   {
      EditMouseEvent event;
      // The origin matches the camera point, so a ray toward a point hits what the rendered view
      // shows there.
      event.pos.set(0.0f, -100.0f, 30.0f);
      event.vec = target - event.pos;
      event.vec.normalize();
      event.event.mousePoint.set(x, y);
      event.event.modifier = modifier;
      event.event.mouseClickCount = 1;
      return event;
   }

   // Counts the primitives of one GL mode that were drawn in the given colour.
   static U32 count(const Recording& rec, GLenum mode, const ColorI& colour)
   {
      U32 n = 0;
      for (const Primitive* p : rec.of(mode))
         if (sameColor(p->color, colour)) n++;
      return n;
   }
};

TEST_F(WorldEditorDrawTest, PlaneLinesAndTheSelectionBox)
{
   TestShape* a = addShape(Point3F(-50, 0, 0));
   TestShape* b = addShape(Point3F(50, 0, 0));
   mEditor->getSelection().addObject(a);
   mEditor->getSelection().addObject(b);
   {
      Recording rec;
      frame();
      // Fifty plane lines are expected on each axis.
      EXPECT_EQ(mEditor->getPlaneLineCount(0), 50u);
      EXPECT_EQ(mEditor->getPlaneLineCount(1), 50u);
      bool grid = false;
      // Fifty lines on each of the two axes is 100 segments, or 200 vertices, so one primitive of
      // that size means both sets were drawn in a single GL_LINES batch.
      for (const Primitive* p : rec.of(GL_LINES))
         if (p->vertices.size() == 200) grid = true;
      EXPECT_TRUE(grid);

      // The box spans both objects' world boxes.
      F32 low = 1e9f, high = -1e9f;
      U32 loops = 0;
      for (const Primitive* p : rec.of(GL_LINE_LOOP))
         if (sameColor(p->color, mEditor->mSelectionBoxColor))
         {
            loops++;
            for (const Point3F& v : p->vertices)
            {
               low = std::min(low, v.x);
               high = std::max(high, v.x);
            }
         }
      // The box arrives as six line loops in the selection colour.
      EXPECT_EQ(loops, 6u);
      // The shape at x -50 contributes its min x of -51, and the shape at +50 its max x of 51.
      EXPECT_EQ(low, -51.0f);
      EXPECT_EQ(high, 51.0f);
   }

   // A zero step on x leaves plane axis 0 with no lines, while axis 1 keeps its 50.
   mEditor->mGridSize.set(0, 10, 10);
   frame();
   EXPECT_EQ(mEditor->getPlaneLineCount(0), 0u);
   EXPECT_EQ(mEditor->getPlaneLineCount(1), 50u);
   // A negative step on y empties axis 1 as well.
   mEditor->mGridSize.set(10, -1, 10);
   frame();
   EXPECT_EQ(mEditor->getPlaneLineCount(1), 0u);
}

TEST_F(WorldEditorDrawTest, ScaleFaceOnlyForOneObjectOffTheGizmo)
{
   TestShape* a = addShape(Point3F(0, 0, 0));
   TestShape* b = addShape(Point3F(20, 0, 0));
   mEditor->getSelection().addObject(a);
   mEditor->mAxisGizmoActive = false;
   // The ray from (0, -100, 30) toward (0.2, 0, 0.2) reaches y = -1 at 99/100 of its length, at x
   // 0.198 and z 0.498, which lies inside a's -y face.
   const EditMouseEvent hover = toward(Point3F(0.2f, 0, 0.2f), 32, 32, Alt | Ctrl);
   mEditor->onEditMouseMove(hover);
   ASSERT_EQ(mEditor->getMode(), WorldEditor::Scale);
   {
      Recording rec;
      frame();
      // With one selected object in scale mode, the hovered face is filled as a single quad.
      EXPECT_EQ(count(rec, GL_QUADS, mEditor->mFaceSelectColor), 1u);
   }
   // A second selected object suppresses the face even though the ray still points at a.
   mEditor->getSelection().addObject(b);
   {
      Recording rec;
      frame();
      EXPECT_EQ(count(rec, GL_QUADS, mEditor->mFaceSelectColor), 0u);
   }

   // Hovering the gizmo of a single object: no face.
   mEditor->getSelection().removeObject(b);
   mEditor->mAxisGizmoActive = true;
   mEditor->computeGizmo();
   // The hover point lies halfway along the z axis's projected length from the gizmo's centre.
   const Point3F onZ =
       mEditor->getGizmoCenter() + mEditor->getGizmoAxis(2) * (mEditor->getGizmoProjectedLength() * 0.5f);
   mEditor->onEditMouseMove(toward(onZ, 32, 10, Alt | Ctrl));
   ASSERT_EQ(mEditor->getGizmoSelectedAxis(), 2);
   Recording rec;
   frame();
   EXPECT_EQ(count(rec, GL_QUADS, mEditor->mFaceSelectColor), 0u);
}

TEST_F(WorldEditorDrawTest, TextsStartUnderTheHandleOrAtThePoint)
{
   TestShape* a = addShape(Point3F(0, 0, 0));
   // The clip rect is set by hand because drawScreenObject is called outside onRender here.
   dglSetClipRect(RectI(0, 0, 64, 64));
   mEditor->drawScreenObject(a, Point2I(20, 30));
   const GFont* font = mEditor->getControlProfile()->mFont;
   ASSERT_NE(font, nullptr);
   const S32 width = S32(mEditor->getControlProfile()->mFont->getStrWidth(
       mEditor->formatObjectText(mEditor->mObjTextFormat, a)));
   // The 4 x 4 handle's top left is (18, 28).
   EXPECT_EQ(mEditor->getLastTextPosition(), Point2I(18 + 2 - width / 2, 28 + 2 + 3));
   mEditor->mRenderObjHandle = false;
   mEditor->drawScreenObject(a, Point2I(20, 30));
   // Without the handle, the text starts exactly at the point.
   EXPECT_EQ(mEditor->getLastTextPosition(), Point2I(20, 30));
}

TEST_F(WorldEditorDrawTest, SelectedMarkersShowTheirPath)
{
   Con::evaluate("new Path(WDrawPath) { isLooping = false;"
                 "  new Marker(WDrawM1) { position = \"0 0 0\"; seqNum = 1; };"
                 "  new Marker(WDrawM2) { position = \"0 21 0\"; seqNum = 2; }; };"
                 "MissionGroup.add(WDrawPath);");
   SimObject* marker = Sim::findObject("WDrawM1");
   ASSERT_NE(marker, nullptr);
   // Called directly, without a frame; nothing on the path is selected yet.
   mEditor->drawPaths(mMission);
   EXPECT_EQ(mEditor->getPathArrowCount(), 0u);

   // One arrow every 2 units along 21.
   marker->setSelected(true);
   frame();
   // Arrows fall at 0, 2 and so on up to 20 along the 21-unit segment, which makes 11.
   EXPECT_EQ(mEditor->getPathArrowCount(), 11u);

   Con::evaluate("WDrawM2.delete();");
   // One marker remains, still selected, but with no second marker there is no segment to draw
   // arrows on.
   frame();
   EXPECT_EQ(mEditor->getPathArrowCount(), 0u);
}

TEST_F(WorldEditorDrawTest, PopupNumbersWhileMovingAndTheBandInView)
{
   // With the gizmo off, the press reaches the object a rather than the gizmo.
   mEditor->mAxisGizmoActive = false;
   TestShape* a = addShape(Point3F(0, 0, 0));
   // The camera looks along +y from y -100, so a shape at y -200 lies behind it.
   TestShape* behind = addShape(Point3F(0, -200, 30));
   mEditor->getSelection().addObject(a);

   // The press alone shows nothing in move mode; a drag shows the centre.
   const EditMouseEvent onA = toward(Point3F(0, 0, 0), 32, 32);
   mEditor->onEditMouseDown(onA);
   frame();
   EXPECT_EQ(mEditor->getPopupText(), "");
   EditMouseEvent moved = toward(Point3F(2, -1, 0.3f), 40, 32);
   mEditor->onEditMouseDragged(moved);
   frame();
   const Point3F centre = mEditor->getSelection().getBoxCentroid();
   char expected[128];
   // The popup prints the selection's box centroid to three decimals.
   std::snprintf(expected, sizeof(expected), "x: %0.3f, y: %0.3f, z: %0.3f", centre.x, centre.y, centre.z);
   EXPECT_EQ(mEditor->getPopupText(), expected);
   // A non-zero x shows that the drag actually moved the selection away from the origin.
   EXPECT_NE(centre.x, 0.0f);
   mEditor->onEditMouseUp(moved);

   // A band over the whole view takes the unselected object ahead, never
   // the one behind the camera; it replaces the selection at release.
   TestShape* other = addShape(Point3F(-5, 0, 0));
   // Nothing lies on this ray, so the press begins a rubber band at pixel (0, 0).
   const EditMouseEvent sky = toward(Point3F(0, 0, 500), 0, 0);
   mEditor->onEditMouseDown(sky);
   EditMouseEvent corner = sky;
   // Dragging to (64, 64) makes the band cover the whole 64 by 64 view.
   corner.event.mousePoint.set(64, 64);
   mEditor->onEditMouseDragged(corner);
   // The band's members are gathered while drawing, so a frame must run before they are checked.
   frame();
   WorldEditor::Selection& band = mEditor->getDragSelection();
   EXPECT_TRUE(band.objInSet(other));
   EXPECT_FALSE(band.objInSet(a));
   EXPECT_FALSE(band.objInSet(behind));
   mEditor->onEditMouseUp(corner);
   ASSERT_EQ(mEditor->getSelection().size(), 1u);
   EXPECT_EQ(mEditor->getSelection()[0], other);
}
