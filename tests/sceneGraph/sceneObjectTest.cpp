// Scene objects: defaults, transform and scale bookkeeping, the script
// methods and fields, collision counting and the object-box ray test.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision/collision.h"
#include "core/color.h"
#include "interpreter/interpreterFixture.h"
#include "math/mMath.h"
#include "math/mQuat.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneTestBox.h"

namespace
{
// eval sends every expression through one global console variable, so each script result comes
// back as text and each call overwrites the last one.
class SceneObjectTest : public ScriptRunTest
{
protected:
   // Evaluates one expression and hands back its value as text.
   std::string eval(const std::string& expression)
   {
      // The expression is spliced into an assignment, so it must be a single expression without a
      // trailing semicolon of its own.
      Con::evaluate(("$SceneObjectTest::result = " + expression + ";").c_str());
      return Con::getVariable("$SceneObjectTest::result");
   }

   // All three axes are checked against one absolute tolerance, 1e-5 unless a caller passes
   // another.
   static void expectNear(const Point3F& actual, const Point3F& expected, F32 tolerance = 1e-5f)
   {
      EXPECT_NEAR(actual.x, expected.x, tolerance);
      EXPECT_NEAR(actual.y, expected.y, tolerance);
      EXPECT_NEAR(actual.z, expected.z, tolerance);
   }
};

// Three numbers of a text.
Point3F parsePoint(const std::string& text)
{
   // Components start at NaN, so any number sscanf fails to read stays NaN and a later EXPECT_NEAR
   // on it fails instead of passing on a zero.
   Point3F p(NAN, NAN, NAN);
   std::sscanf(text.c_str(), "%g %g %g", &p.x, &p.y, &p.z);
   return p;
}
} // namespace

TEST_F(SceneObjectTest, NewObjectReportsZeroBoxesAndUnitScale)
{
   // The assignment yields the new object's handle; the check only rules out 0.
   ASSERT_NE(eval("$plainScene = new SceneObject()"), "0");
   EXPECT_EQ(eval("$plainScene.getWorldBox()"), "0 0 0 0 0 0");
   EXPECT_EQ(eval("$plainScene.getObjectBox()"), "0 0 0 0 0 0");
   EXPECT_EQ(eval("$plainScene.getScale()"), "1 1 1");
   EXPECT_EQ(eval("$plainScene.getPosition()"), "0 0 0");
   // Transform text is the position followed by axis and angle, seven numbers; with no rotation
   // the axis reads 1 0 0 and the angle 0.
   EXPECT_EQ(eval("$plainScene.getTransform()"), "0 0 0 1 0 0 0");
   // With no rotation, forward is the +y axis.
   EXPECT_EQ(eval("$plainScene.getForwardVector()"), "0 1 0");
   EXPECT_EQ(eval("$plainScene.getClassName()"), "SceneObject");
   // A plain scene object joins no container by itself.
   SceneObject* object = dynamic_cast<SceneObject*>(Sim::findObject(eval("$plainScene").c_str()));
   ASSERT_NE(object, nullptr);
   EXPECT_EQ(object->getContainer(), nullptr);
}

TEST_F(SceneObjectTest, ScriptSettersScanWhatIsGivenAndKeepTheRest)
{
   eval("$movedScene = new SceneObject()");
   // Position only: the rotation set before stays.
   eval("$movedScene.setTransform(\"0 0 0 0 0 1 1.5707963\")");
   // Three numbers set only the position.
   eval("$movedScene.setTransform(\"4 5 6\")");
   EXPECT_EQ(eval("$movedScene.getPosition()"), "4 5 6");
   const std::string transform = eval("$movedScene.getTransform()");
   F32 values[7] = {};
   ASSERT_EQ(std::sscanf(transform.c_str(), "%g %g %g %g %g %g %g", &values[0], &values[1], &values[2],
                         &values[3], &values[4], &values[5], &values[6]),
             7);
   // Only the axis z component is checked, by magnitude; the angle gets a looser 1e-4 tolerance
   // for the trip through text.
   EXPECT_NEAR(std::fabs(values[5]), 1.0f, 1e-5f);
   EXPECT_NEAR(values[6], 1.5707963f, 1e-4f);

   // Missing scale values are 0, not the current ones.
   eval("$movedScene.setScale(\"2\")");
   // Example: "2" reads as x = 2, and y and z come back as 0.
   EXPECT_EQ(eval("$movedScene.getScale()"), "2 0 0");
   eval("$movedScene.setScale(\"1 2 3\")");
   EXPECT_EQ(eval("$movedScene.getScale()"), "1 2 3");
}

TEST_F(SceneObjectTest, RotationFieldIsInDegreesAndTransformInRadians)
{
   // Both forms turn +y onto -x (a positive angle turns clockwise seen from
   // above): forward is the object's +y axis.
   eval("$fieldTurned = new SceneObject() { rotation = \"0 0 -1 90\"; }");
   // The field's 90 degrees match the 1.5707963 radians passed to setTransform below.
   const Point3F fromField = parsePoint(eval("$fieldTurned.getForwardVector()"));
   eval("$methodTurned = new SceneObject()");
   eval("$methodTurned.setTransform(\"0 0 0 0 0 -1 1.5707963\")");
   const Point3F fromMethod = parsePoint(eval("$methodTurned.getForwardVector()"));
   expectNear(fromField, fromMethod);
   expectNear(fromMethod, Point3F(-1.0f, 0.0f, 0.0f));

   // Reading the field after setTransform gives the radians back as degrees.
   EXPECT_EQ(eval("$methodTurned.rotation"), "0 0 -1 90");
   eval("$fieldTurned.position = \"7 8 9\"");
   EXPECT_EQ(eval("$fieldTurned.getPosition()"), "7 8 9");
}

TEST_F(SceneObjectTest, ScaleGrowsTheWorldBoxAndSphere)
{
   // A SceneTestBox starts with an object box of -1..1 on every axis.
   SceneTestBox* box = new SceneTestBox;
   // Registering runs onAdd, which adds the box to the scene, so the world box is built from the
   // object box.
   ASSERT_TRUE(box->registerObject());
   EXPECT_EQ(box->getWorldBox().min, Point3F(-1.0f, -1.0f, -1.0f));
   box->setObjectScale(Point3F(2.0f, 2.0f, 2.0f));
   // Scale 2 doubles each extent: -2..2.
   expectNear(box->getWorldBox().min, Point3F(-2.0f, -2.0f, -2.0f));
   expectNear(box->getWorldBox().max, Point3F(2.0f, 2.0f, 2.0f));
   // The sphere reaches the box corners: radius sqrt(2² + 2² + 2²) = sqrt(12).
   EXPECT_NEAR(box->getWorldSphere().radius, std::sqrt(12.0f), 1e-5f);
   expectNear(box->getWorldSphere().center, Point3F(0.0f, 0.0f, 0.0f));
   // Scale is a dirty bit for the network.
   EXPECT_NE(box->getDirtyMask() & SceneObject::ScaleMask, 0u);

   // A turn of 90 degrees about z and a move: the axis-aligned world box
   // swaps the x and y extents of a long box.
   box->setObjectScale(Point3F(3.0f, 1.0f, 1.0f));
   MatrixF turn(true);
   turn.set(AngAxisF(Point3F(0.0f, 0.0f, 1.0f), M_HALFPI_F));
   turn.setColumn(3, Point3F(10.0f, 0.0f, 0.0f));
   box->setWorldTransform(turn);
   expectNear(box->getWorldBox().min, Point3F(9.0f, -3.0f, -1.0f));
   expectNear(box->getWorldBox().max, Point3F(11.0f, 3.0f, 1.0f));
   // The render transform follows, and both inverses hold.
   expectNear(box->getRenderWorldBox().min, box->getWorldBox().min);
   Point3F back;
   // getWorldTransform maps world to object here: the world point 10 0 0, the translation, comes
   // back to the object origin.
   box->getWorldTransform().mulP(Point3F(10.0f, 0.0f, 0.0f), &back);
   expectNear(back, Point3F(0.0f, 0.0f, 0.0f));
   box->deleteObject();
}

TEST_F(SceneObjectTest, CollisionDisableCountNestsAndStopsAtZero)
{
   // A stack object that is never registered is enough for the counter.
   SceneObject object;
   struct Step
   {
      const char* name;
      bool disable;
      U32 countAfter;
   } steps[] = {
       {"enable at zero stays zero", false, 0}, {"first disable", true, 1}, {"second disable", true, 2},
       {"one enable leaves it off", false, 1},  {"last enable", false, 0},  {"extra enable", false, 0},
   };
   for (const Step& step : steps)
   {
      if (step.disable)
         object.disableCollision();
      else
         object.enableCollision();
      EXPECT_EQ(object.getCollisionDisableCount(), step.countAfter) << step.name;
      EXPECT_EQ(object.isCollisionEnabled(), step.countAfter == 0) << step.name;
   }
}

TEST_F(SceneObjectTest, CollideBoxTable)
{
   // Unregistered box, identity transform, object box -1..1.
   SceneTestBox box;
   struct Case
   {
      const char* name;
      Point3F start, end;
      bool hit;
      F32 t;
      Point3F normal;
   } cases[] = {
       {"along +y enters face 3", Point3F(0, -5, 0), Point3F(0, 5, 0), true, 0.4f, Point3F(0, -1, 0)},
       {"along -y enters face 2", Point3F(0, 5, 0), Point3F(0, -5, 0), true, 0.4f, Point3F(0, 1, 0)},
       {"along -z enters face 4", Point3F(0.5f, 0.5f, 3), Point3F(0.5f, 0.5f, -1), true, 0.5f,
        Point3F(0, 0, 1)},
       {"diagonal enters face 1", Point3F(-3, -2, 0), Point3F(1, 2, 0), true, 0.5f, Point3F(-1, 0, 0)},
       {"start inside", Point3F(0, 0, 0), Point3F(0, 5, 0), false, 0, Point3F()},
       {"parallel outside", Point3F(2, -5, 0), Point3F(2, 5, 0), false, 0, Point3F()},
       {"stops short", Point3F(0, -5, 0), Point3F(0, -2, 0), false, 0, Point3F()},
       {"passes beside", Point3F(-5, 3, 0), Point3F(5, 4, 0), false, 0, Point3F()},
   };
   for (const Case& c : cases)
   {
      RayInfo info;
      // The sentinel t shows that a miss leaves info untouched.
      info.t = -7.0f;
      EXPECT_EQ(box.collideBox(c.start, c.end, &info), c.hit) << c.name;
      if (!c.hit)
      {
         EXPECT_EQ(info.t, -7.0f) << c.name;
         continue;
      }
      EXPECT_NEAR(info.t, c.t, 1e-6f) << c.name;
      EXPECT_EQ(info.object, &box) << c.name;
      EXPECT_EQ(info.material, 0u) << c.name;
      expectNear(info.normal, c.normal);
   }

   // The face normal is turned by the object's rotation.
   MatrixF turn(true);
   turn.set(AngAxisF(Point3F(0.0f, 0.0f, 1.0f), M_HALFPI_F));
   box.setWorldTransform(turn);
   RayInfo info;
   ASSERT_TRUE(box.collideBox(Point3F(0, -5, 0), Point3F(0, 5, 0), &info));
   Point3F expected;
   // The expected normal is the unturned one run through the same rotation; mulV ignores
   // translation.
   turn.mulV(Point3F(0, -1, 0), &expected);
   expectNear(info.normal, expected);
}

TEST_F(SceneObjectTest, InspectorChangesApplyOnTheServerOnly)
{
   SceneTestBox* server = new SceneTestBox;
   ASSERT_TRUE(server->registerObject());
   // The fields are written as an inspector would write them; the box only moves once
   // inspectPostApply runs.
   server->setModStaticFields(true);
   server->setDataField(gStringTable->insert("position"), nullptr, "100 0 0");
   server->setDataField(gStringTable->insert("scale"), nullptr, "2 2 2");
   // Written into the members but not applied yet.
   EXPECT_EQ(server->getWorldBox().max.x, 1.0f);
   server->inspectPostApply();
   // Position 100 and scale 2 give x 98..102 and y and z -2..2.
   expectNear(server->getWorldBox().min, Point3F(98.0f, -2.0f, -2.0f));
   // Rebinned at the new place.
   EXPECT_EQ(server->getBinReferences()->object, server);
   // A query box around the new position must find exactly this one object.
   Box3F farBox(Point3F(99, -1, -1), Point3F(101, 1, 1));
   U32 found = 0;
   gServerContainer.findObjects(
       farBox, ~0u, [](SceneObject*, void* data) { ++*static_cast<U32*>(data); }, &found);
   EXPECT_EQ(found, 1u);
   server->deleteObject();

   SceneTestBox* client = new SceneTestBox;
   // With the ghost flag set, onAdd puts the box in the client container, as the next check shows.
   client->makeGhost();
   ASSERT_TRUE(client->registerObject());
   EXPECT_EQ(client->getContainer(), &gClientContainer);
   client->setModStaticFields(true);
   client->setDataField(gStringTable->insert("position"), nullptr, "100 0 0");
   client->inspectPostApply();
   // On the ghost, inspectPostApply leaves the world box as the unit box.
   EXPECT_EQ(client->getWorldBox().max.x, 1.0f);
   client->deleteObject();
}

TEST_F(SceneObjectTest, InfiniteBoundsKeepTheOldWorldBoxUntilTheNextTransform)
{
   SceneTestBox* box = new SceneTestBox;
   ASSERT_TRUE(box->registerObject());
   // Only the object box becomes ±1e10; the world box keeps its old value until the next
   // transform.
   box->setInfiniteBounds();
   EXPECT_TRUE(box->isGlobalBounds());
   EXPECT_EQ(box->getObjBox().max, Point3F(1e10f, 1e10f, 1e10f));
   EXPECT_EQ(box->getWorldBox().max, Point3F(1.0f, 1.0f, 1.0f));
   // Still in the bins of its small box, where any query box finds it.
   auto count = [](const Box3F& query)
   {
      U32 found = 0;
      gServerContainer.findObjects(
          query, ~0u, [](SceneObject*, void* data) { ++*static_cast<U32*>(data); }, &found);
      return found;
   };
   ASSERT_NE(box->getBinReferences(), nullptr);
   EXPECT_NE(box->getBinReferences()->prev, gServerContainer.getOverflowBin());
   EXPECT_EQ(count(Box3F(Point3F(10, 10, 10), Point3F(11, 11, 11))), 1u);
   // A query this far off misses it while it is binned by its small box.
   EXPECT_EQ(count(Box3F(Point3F(5000, 5000, 5000), Point3F(5001, 5001, 5001))), 0u);
   // Any transform change rebuilds the world box from the infinite object box.
   box->setPosition(Point3F(0.0f, 0.0f, 0.0f));
   EXPECT_EQ(box->getWorldBox().max, Point3F(1e10f, 1e10f, 1e10f));
   // Too wide for the grid on both axes: found everywhere.
   EXPECT_EQ(box->getBinReferences()->prev, gServerContainer.getOverflowBin());
   EXPECT_EQ(count(Box3F(Point3F(5000, 5000, 5000), Point3F(5001, 5001, 5001))), 1u);
   box->deleteObject();
}

TEST_F(SceneObjectTest, DestroyingAnObjectTakesItOutOfItsContainer)
{
   SceneTestBox* box = new SceneTestBox;
   // The box is added to the container without being registered; deleting it must unlink it.
   gServerContainer.addObject(box);
   EXPECT_EQ(box->getContainer(), &gServerContainer);
   delete box;
   // Nothing is left to find.
   U32 found = 0;
   gServerContainer.findObjects(
       Box3F(Point3F(-2, -2, -2), Point3F(2, 2, 2)), ~0u,
       [](SceneObject*, void* data) { ++*static_cast<U32*>(data); }, &found);
   EXPECT_EQ(found, 0u);
   // An empty object list has the head's next equal to the end marker.
   EXPECT_EQ(gServerContainer.getListHead()->next, gServerContainer.getListEnd());
}

TEST_F(SceneObjectTest, LightingHooksOnAnObjectThatNeverSampled)
{
   // A server object takes no sample: the colour below stays the first grey.
   SceneObject object;
   // Installing and uninstalling lights on an object that never sampled must not fail.
   object.installLights();
   object.uninstallLights();
   ColorF colour(1.0f, 0.0f, 0.0f, 0.0f);
   // The call returns true and overwrites the red input with grey 0.5 at alpha 1.
   EXPECT_TRUE(object.getLightMapColorBelow(&colour));
   EXPECT_EQ(colour, ColorF(0.5f, 0.5f, 0.5f, 1.0f));
}
