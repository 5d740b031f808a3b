// The world editor's mouse over a local pair: clicks and the rubber band,
// moving along the gizmo's axes, turning and scaling, with synthetic events
// of chosen rays and modifier keys. The local control object (the fixture's
// camera shape at the origin) is the eye of the gizmo.

#include "worldEditorFixture.h"

#include <cmath>
#include <string>

namespace
{
const U8 Shift = 0x01;
const U8 Ctrl = 0x04;
const U8 Alt = 0x10;
const F32 Pi = 3.14159265358979f;

std::string idOf(SimObject* object)
{
   return std::to_string(object->getId());
}

bool finite3(const Point3F& p)
{
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void expectNear(const Point3F& a, const Point3F& b, F32 tolerance = 1e-3f)
{
   EXPECT_NEAR(a.x, b.x, tolerance);
   EXPECT_NEAR(a.y, b.y, tolerance);
   EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

class WorldEditorMouseTest : public WorldEditorTest
{
protected:
   void SetUp() override
   {
      WorldEditorTest::SetUp();
      ASSERT_TRUE(makeEditor());
      mEditor->mBounds.set(0, 0, 200, 200);
      eval("WEdit.setLayer(MissionGroup);");
      eval("function WEdit::onSelect(%this, %id) { $weLog = $weLog @ \"select \" @ %id @ \";\"; }"
           "function WEdit::onUnSelect(%this, %id) { $weLog = $weLog @ \"unselect \" @ %id @ \";\"; }"
           "function WEdit::onClearSelection(%this) { $weLog = $weLog @ \"clear;\"; }"
           "function WEdit::onClick(%this, %id) { $weLog = $weLog @ \"click \" @ %id @ \";\"; }");
      Con::setVariable("$weLog", "");
   }

   // An event on the ray from eye (the origin unless given) towards target.
   static EditMouseEvent toward(const Point3F& target, S32 x, S32 y, U8 modifier = 0,
                                const Point3F& eye = Point3F(0, 0, 0))
   {
      EditMouseEvent event;
      event.pos = eye;
      event.vec = target - eye;
      event.vec.normalize();
      event.event.mousePoint.set(x, y);
      event.event.modifier = modifier;
      event.event.mouseClickCount = 1;
      return event;
   }

   // A press at from, one drag event per mouse point, and the release.
   void press(const EditMouseEvent& at) { mEditor->onEditMouseDown(at); }
   void drag(EditMouseEvent at, S32 x, S32 y)
   {
      at.event.mousePoint.set(x, y);
      mEditor->onEditMouseDragged(at);
   }
   void release(const EditMouseEvent& at) { mEditor->onEditMouseUp(at); }

   // An event on the middle of gizmo axis i (computeGizmo first).
   EditMouseEvent onAxis(U32 i, S32 x, S32 y, U8 modifier = 0)
   {
      mEditor->computeGizmo();
      mEditor->pickGizmo(toward(mEditor->getGizmoCenter(), x, y));
      const Point3F target =
          mEditor->getGizmoCenter() + mEditor->getGizmoAxis(i) * (mEditor->getGizmoProjectedLength() * 0.5f);
      EditMouseEvent event = toward(target, x, y, modifier);
      EXPECT_TRUE(mEditor->pickGizmo(event));
      EXPECT_EQ(mEditor->getGizmoSelectedAxis(), S32(i));
      return event;
   }

   void select(SceneObject* object) { mEditor->getSelection().addObject(object); }
};

TEST_F(WorldEditorMouseTest, ClicksSelectAndTheirPressDoesNotDrag)
{
   // Presses on the selection must reach the objects, not the gizmo.
   mEditor->mAxisGizmoActive = false;
   TestShape* a = addShape(Point3F(0, 50, 0), mLayer);
   TestShape* b = addShape(Point3F(10, 50, 0), mLayer);
   const Point3F eye(0, 0, 10);
   const EditMouseEvent onA = toward(Point3F(0, 50, 0), 100, 100, 0, eye);

   // A click on a new object selects it; its drag does nothing.
   press(onA);
   drag(onA, 100, 60);
   release(onA);
   EXPECT_EQ(Con::getVariable("$weLog"), "select " + idOf(a) + ";click " + idOf(a) + ";");
   ASSERT_EQ(mEditor->getSelection().size(), 1u);
   EXPECT_EQ(a->getTransformPosition(), Point3F(0, 50, 0));
   EXPECT_TRUE(mEditor->getUndoStack().empty());

   // The next press moves it over the plane at the hit height (the -y face
   // at y 49, z 0.2), one undo state for the whole press.
   press(onA);
   drag(toward(Point3F(5, 49, 0.2f), 110, 100, 0, eye), 110, 100);
   drag(toward(Point3F(8, 49, 0.2f), 120, 100, 0, eye), 120, 100);
   release(onA);
   expectNear(a->getTransformPosition(), Point3F(8, 50, 0));
   EXPECT_EQ(mEditor->getUndoStack().size(), 1u);

   // Shift-click on a selected object removes it; that drag does nothing.
   select(b);
   Con::setVariable("$weLog", "");
   const Point3F before = a->getTransformPosition();
   const EditMouseEvent shiftOnA = toward(before, 100, 100, Shift, eye);
   press(shiftOnA);
   drag(toward(before + Point3F(5, -1, 0.2f), 130, 100, Shift, eye), 130, 100);
   release(shiftOnA);
   EXPECT_EQ(Con::getVariable("$weLog"), "unselect " + idOf(a) + ";click " + idOf(a) + ";");
   EXPECT_EQ(a->getTransformPosition(), before);
   ASSERT_EQ(mEditor->getSelection().size(), 1u);
   EXPECT_EQ(mEditor->getSelection()[0], b);
}

TEST_F(WorldEditorMouseTest, PressOnEmptySpaceStartsTheRubberBand)
{
   TestShape* a = addShape(Point3F(0, 50, 0), mLayer);
   TestShape* b = addShape(Point3F(10, 50, 0), mLayer);
   TestShape* c = addShape(Point3F(20, 50, 0), mLayer);
   select(a);
   const EditMouseEvent empty = toward(Point3F(0, 0, 1), 10, 10);

   // Without Shift the selection goes at once, and again with the callback
   // at release; the band's objects are reported in order.
   press(empty);
   EXPECT_EQ(mEditor->getSelection().size(), 0u);
   EXPECT_TRUE(mEditor->isDragSelecting());
   EditMouseEvent corner = empty;
   corner.event.mousePoint.set(4, 30);
   mEditor->onEditMouseDragged(corner);
   EXPECT_EQ(mEditor->getDragRect().point, Point2I(4, 10));
   EXPECT_EQ(mEditor->getDragRect().extent, Point2I(6, 20));
   // The drawing collects the band's objects; here they are put in by hand.
   mEditor->getDragSelection().addObject(c);
   mEditor->getDragSelection().addObject(b);
   release(corner);
   EXPECT_EQ(Con::getVariable("$weLog"),
             "clear;select " + idOf(c) + ";select " + idOf(b) + ";click " + idOf(c) + ";");
   ASSERT_EQ(mEditor->getSelection().size(), 2u);
   EXPECT_EQ(mEditor->getSelection()[0], c);
   EXPECT_EQ(mEditor->getDragSelection().size(), 0u);
   EXPECT_TRUE(mEditor->getUndoStack().empty());

   // With Shift the selection stays until release.
   press(toward(Point3F(0, 0, 1), 10, 10, Shift));
   EXPECT_EQ(mEditor->getSelection().size(), 2u);
   release(empty);
}

TEST_F(WorldEditorMouseTest, GizmoMovesAlongWorldOrOwnAxes)
{
   mEditor->mSnapToGrid = true;
   mEditor->mGridSize.set(3, 3, 3);
   TestShape* a = addShape(Point3F(25, 100, 20), mLayer);
   TestShape* b = addShape(Point3F(35, 100, 20), mLayer);
   select(a);
   select(b);

   // Two objects: world x, -2 by the camera rule (forward y across x points
   // down), and the target snapped: 28 becomes 27.
   EditMouseEvent at = onAxis(0, 100, 100);
   press(at);
   drag(at, 110, 100);
   release(at);
   expectNear(a->getTransformPosition(), Point3F(22, 100, 20));
   expectNear(b->getTransformPosition(), Point3F(32, 100, 20));

   // z: ten pixels up raises by 2.
   mEditor->mSnapToGrid = false;
   at = onAxis(2, 100, 100);
   press(at);
   drag(at, 100, 90);
   release(at);
   EXPECT_NEAR(a->getTransformPosition().z, 22.0f, 1e-3f);
   EXPECT_EQ(mEditor->getUndoStack().size(), 2u);

   // A locked member stops every drag (the press still leaves its state).
   b->setLocked(true);
   at = onAxis(0, 100, 100);
   press(at);
   drag(at, 150, 100);
   release(at);
   EXPECT_NEAR(a->getTransformPosition().x, 22.0f, 1e-3f);
   b->setLocked(false);

   // One object turned a quarter about z: the gizmo follows its own x axis
   // (world y) and the move is not snapped.
   mEditor->getSelection().clear();
   mEditor->mSnapToGrid = true;
   MatrixF turned(true);
   turned.set(Point3F(0, 0, Pi / 2));
   turned.setPosition(Point3F(25, 100, 20));
   a->setWorldTransform(turned);
   select(a);
   at = onAxis(0, 100, 100);
   expectNear(mEditor->getGizmoAxis(0), turned.getColumn(0));
   press(at);
   drag(at, 110, 100);
   release(at);
   const Point3F moved = a->getTransformPosition();
   EXPECT_NEAR(moved.x, 25.0f, 1e-3f);
   EXPECT_NEAR(std::fabs(moved.y - 100.0f), 2.0f, 1e-3f);
}

TEST_F(WorldEditorMouseTest, TurningSnapsAndTurnsGroupsAboutTheirCentre)
{
   mEditor->mSnapRotations = true;
   mEditor->mAxisGizmoActive = false;
   TestShape* a = addShape(Point3F(-10, 100, 0), mLayer);
   TestShape* b = addShape(Point3F(10, 100, 0), mLayer);
   MatrixF tilted(true);
   tilted.set(Point3F(0, 0, 10.0f * Pi / 180.0f));
   tilted.setPosition(Point3F(-10, 100, 0));
   a->setWorldTransform(tilted);
   select(a);

   // One object at 10 degrees lands on 0 at the first drag event.
   const EditMouseEvent onA = toward(Point3F(-10, 100, 0), 100, 100, Alt);
   press(onA);
   drag(onA, 101, 100);
   EXPECT_NEAR(a->getTransform().toEuler().z, 0.0f, 1e-4f);
   release(onA);

   // Two objects turn about their centre around world z: a quarter turn
   // for 100 pixels.
   mEditor->mSnapRotations = false;
   mEditor->mMouseRotateScale = Pi / 2.0f / 100.0f;
   select(b);
   press(onA);
   drag(onA, 200, 100);
   release(onA);
   const Point3F pa = a->getTransformPosition(), pb = b->getTransformPosition();
   EXPECT_NEAR(pa.x, 0.0f, 1e-3f);
   EXPECT_NEAR(pb.x, 0.0f, 1e-3f);
   EXPECT_NEAR(std::fabs(pa.y - 100.0f), 10.0f, 1e-3f);
   EXPECT_NEAR(pa.y + pb.y, 200.0f, 1e-3f);
   EXPECT_NEAR(std::fabs(b->getTransform().toEuler().z), Pi / 2.0f, 1e-3f);
}

TEST_F(WorldEditorMouseTest, ScalingObeysLimitsAndKeepsTheFarFace)
{
   TestShape* a = addShape(Point3F(30, 100, 20), mLayer);
   TestShape* b = addShape(Point3F(-30, 100, 20), mLayer);
   select(a);
   select(b);

   // Two objects: scale mode does nothing.
   EditMouseEvent at = onAxis(0, 100, 100, Alt | Ctrl);
   press(at);
   drag(at, 50, 100);
   release(at);
   EXPECT_EQ(a->getScale(), Point3F(1, 1, 1));

   // One object of scale 0.2 stops at 0.1 on the dragged axis.
   mEditor->getSelection().clear();
   select(a);
   a->setObjectScale(Point3F(0.2f, 1, 1));
   at = onAxis(0, 100, 100, Alt | Ctrl);
   press(at);
   drag(at, 190, 100);
   release(at);
   expectNear(a->getScale(), Point3F(0.1f, 1, 1), 1e-5f);

   // A face drag: the -y face is pulled towards the camera, the +y face
   // stays. The press must reach the box, not the gizmo.
   mEditor->mAxisGizmoActive = false;
   a->setObjectScale(Point3F(1, 1, 1));
   const EditMouseEvent face = toward(Point3F(30.2f, 99, 20.2f), 100, 100, Alt | Ctrl);
   press(face);
   drag(toward(Point3F(30.2f, 97, 21.0f), 100, 90, Alt | Ctrl), 100, 90);
   release(face);
   EXPECT_GT(a->getScale().y, 1.0f);
   EXPECT_NEAR(a->getWorldBox().max.y, 101.0f, 1e-3f);
   EXPECT_EQ(a->getScale().x, 1.0f);
}

TEST_F(WorldEditorMouseTest, FlatOrZeroScaledBoxesStayUnchanged)
{
   // A face drag on a box without depth on y has no size to scale from.
   mEditor->mAxisGizmoActive = false;
   const Box3F flat(Point3F(-1, 0, -1), Point3F(1, 0, 1));
   TestShape* thin = addShape(Point3F(0, 100, 0), mLayer, nullptr, &flat);
   select(thin);
   const EditMouseEvent face = toward(Point3F(0.2f, 100, 0.2f), 100, 100, Alt | Ctrl);
   press(face);
   drag(toward(Point3F(0.2f, 97, 1.0f), 100, 90, Alt | Ctrl), 100, 90);
   release(face);
   EXPECT_EQ(thin->getScale(), Point3F(1, 1, 1));
   EXPECT_EQ(thin->getTransformPosition(), Point3F(0, 100, 0));

   // A scale of 0 on the dragged gizmo axis has no factor to reach the limit.
   mEditor->mAxisGizmoActive = true;
   mEditor->getSelection().clear();
   TestShape* squashed = addShape(Point3F(30, 100, 20), mLayer);
   squashed->setObjectScale(Point3F(0, 1, 1));
   select(squashed);
   const EditMouseEvent at = onAxis(0, 100, 100, Alt | Ctrl);
   press(at);
   drag(at, 150, 100);
   release(at);
   EXPECT_TRUE(finite3(squashed->getScale()));
   EXPECT_EQ(squashed->getScale(), Point3F(0, 1, 1));
}

TEST_F(WorldEditorMouseTest, GizmoNeedsASelectionAndAControlObject)
{
   TestShape* a = addShape(Point3F(30, 100, 20), mLayer);
   const EditMouseEvent ray = toward(Point3F(30, 100, 20), 0, 0);
   EXPECT_FALSE(mEditor->pickGizmo(ray));
   select(a);
   mEditor->computeGizmo();
   EXPECT_NEAR(mEditor->getGizmoProjectedLength(), Point3F(30, 100, 20).len(), 1e-3f);
   mEditor->mAxisGizmoActive = false;
   const Point3F onX = mEditor->getGizmoCenter() + Point3F(mEditor->getGizmoProjectedLength() * 0.5f, 0, 0);
   EXPECT_FALSE(mEditor->pickGizmo(toward(onX, 0, 0)));
   mEditor->mAxisGizmoActive = true;
   EXPECT_TRUE(mEditor->pickGizmo(toward(onX, 0, 0)));
   mServer->setControlObject(nullptr);
   const F32 kept = mEditor->getGizmoProjectedLength();
   mEditor->computeGizmo();
   EXPECT_FALSE(mEditor->pickGizmo(ray));
   EXPECT_EQ(mEditor->getGizmoProjectedLength(), kept);
}

TEST_F(WorldEditorMouseTest, FreeMovesWithCtrlOrOverSurfaces)
{
   mEditor->mAxisGizmoActive = false;
   TestShape* a = addShape(Point3F(0, 50, 0), mLayer);
   TestShape* wall = addShape(Point3F(0, 70, 0), mLayer);
   select(a);
   const Point3F eye(0, 0, 10);

   // Ctrl over planes: up a vertical plane through the hit point (the -y
   // face at (0, 49, 0.2)), facing the camera.
   EditMouseEvent at = toward(Point3F(0, 50, 0), 100, 100, Ctrl, eye);
   press(at);
   drag(toward(Point3F(0, 49, 5), 100, 80, Ctrl, eye), 100, 80);
   release(at);
   expectNear(a->getTransformPosition(), Point3F(0, 50, 4.8f));

   // Ctrl without planes: up by the mouse's leftward travel since the last event.
   mEditor->mPlanarMovement = false;
   at = toward(a->getTransformPosition(), 100, 100, Ctrl, eye);
   press(at);
   drag(at, 95, 100);
   drag(at, 90, 100);
   release(at);
   EXPECT_NEAR(a->getTransformPosition().z, 6.8f, 1e-3f);

   // Neither: the selection follows the surface under the mouse (the wall's
   // -y face at y 69), keeping the press's offset.
   const Point3F start = a->getTransformPosition();
   at = toward(start, 100, 100, 0, eye);
   press(at);
   drag(toward(Point3F(0, 69, 0.5f), 100, 90, 0, eye), 100, 90);
   release(at);
   EXPECT_NEAR(a->getTransformPosition().y, 70.0f, 1e-2f);
   EXPECT_TRUE(a->isCollisionEnabled());
   EXPECT_TRUE(wall->isCollisionEnabled());
}
