// The "Containers" console functions as scripts call them, against boxes
// made by script.

#include <gtest/gtest.h>

#include <string>

#include "interpreter/interpreterFixture.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneTestBox.h"

namespace
{
class ContainerScriptTest : public ScriptRunTest
{
protected:
   // Scripts return their values through a global variable, so every result is compared as the
   // console's text. Object ids come back as decimal strings and "0" means no object.
   std::string eval(const std::string& expression)
   {
      Con::evaluate(("$ContainerScriptTest::result = " + expression + ";").c_str());
      return Con::getVariable("$ContainerScriptTest::result");
   }
};
} // namespace

TEST_F(ContainerScriptTest, RayCastAnswersIdPointAndNormal)
{
   // A new SceneTestBox is a cube of half size 1 at the origin, and its id becomes the expected
   // first word of each hit.
   const std::string id = eval("$rayBox = new SceneTestBox()");
   ASSERT_NE(id, "0");
   // A hit answers "id point normal". The ray from y = -5 meets the face at y = -1, whose normal
   // faces back along -y.
   EXPECT_EQ(eval("containerRayCast(\"0 -5 0\", \"0 5 0\", -1)"), id + " 0 -1 0 0 -1 0");
   // From above, onto a box placed by its fields.
   const std::string moved =
       eval("$movedBox = new SceneTestBox() { position = \"10 0 0\"; scale = \"2 2 2\"; }");
   // At position (10, 0, 0) with scale 2 the box reaches z = 2, so a ray from z = 9 downward meets
   // that top face with normal +z.
   EXPECT_EQ(eval("containerRayCast(\"10 0 9\", \"10 0 -9\", -1)"), moved + " 10 0 2 0 0 1");

   struct Case
   {
      const char* name;
      const char* call;
      const char* result;
   } cases[] = {
       {"miss", "containerRayCast(\"5 -5 0\", \"5 5 0\", -1)", "0"},
       {"start inside", "containerRayCast(\"0 0 0\", \"0 5 0\", -1)", "0"},
       {"other type", "containerRayCast(\"0 -5 0\", \"0 5 0\", 2)", "0"},
       {"exempt", "containerRayCast(\"0 -5 0\", \"0 5 0\", -1, $rayBox)", "0"},
       {"nan coordinate", "containerRayCast(\"nan -5 0\", \"0 5 0\", -1)", "0"},
       {"infinite coordinate", "containerRayCast(\"0 -5 0\", \"0 inf 0\", -1)", "0"},
       {"past the world's edge", "containerRayCast(\"0 -5 0\", \"0 2e10 0\", -1)", "0"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(eval(c.call), c.result) << c.name;
   // A ray from far across the world still meets the box.
   EXPECT_EQ(eval("getWord(containerRayCast(\"0 -1e9 0\", \"0 1e9 0\", -1), 0)"), id);

   // The exempt object collides again afterwards; an exempt id naming no
   // scene object exempts nothing.
   SceneObject* box = dynamic_cast<SceneObject*>(Sim::findObject(id.c_str()));
   // The id text names a SceneObject. The dynamic_cast turns null for any other kind of object.
   ASSERT_NE(box, nullptr);
   // After being exempt from the earlier cast, the box's collision is enabled again.
   EXPECT_TRUE(box->isCollisionEnabled());
   EXPECT_EQ(eval("containerRayCast(\"0 -5 0\", \"0 5 0\", -1, 999999)"), id + " 0 -1 0 0 -1 0");

   // Argument counts outside 4..5 print the usage text and answer "".
   EXPECT_EQ(eval("containerRayCast(\"0 -5 0\", \"0 5 0\")"), "");
   // The error line names the script's input source and the function.
   EXPECT_TRUE(ConsoleTest::printed("<input> (1): ::containerRayCast - wrong number of arguments."));
}

TEST_F(ContainerScriptTest, BoxEmptyTestsTheBoxOfTheGivenHalfExtents)
{
   // The box is the unit cube at the origin. A "1" answer means empty, and "0" means some object
   // of the mask overlaps.
   eval("$emptyTestBox = new SceneTestBox()");
   struct Case
   {
      const char* name;
      const char* call;
      const char* result;
   } cases[] = {
       {"cube around the box", "containerBoxEmpty(-1, \"0 0 0\", 5)", "0"},
       {"cube beside it", "containerBoxEmpty(-1, \"7 0 0\", 5)", "1"},
       {"cube reaching its face", "containerBoxEmpty(-1, \"5.5 0 0\", 5)", "0"},
       {"one radius reaches in y", "containerBoxEmpty(-1, \"0 5.5 0\", 5)", "0"},
       {"y radius 2 stays clear", "containerBoxEmpty(-1, \"0 5.5 0\", 5, 2)", "1"},
       {"z radius defaults to x", "containerBoxEmpty(-1, \"0 0 5.5\", 5, 2)", "0"},
       {"z radius 2 stays clear", "containerBoxEmpty(-1, \"0 0 5.5\", 5, 5, 2)", "1"},
       {"other type", "containerBoxEmpty(2, \"0 0 0\", 5)", "1"},
   };
   // Examples along x with half extent 5: a centre at 7 covers 2..12, clear of the face at 1, but
   // a centre at 5.5 covers 0.5..10.5 and reaches into it. The y and z radii follow the same sums,
   // with 2 giving 3.5..7.5.
   for (const Case& c : cases)
      EXPECT_EQ(eval(c.call), c.result) << c.name;
}

TEST_F(ContainerScriptTest, RadiusSearchThroughScript)
{
   const std::string nearId = eval("$nearBox = new SceneTestBox() { position = \"3 0 0\"; }");
   const std::string farId = eval("$farBox = new SceneTestBox() { position = \"0 6 0\"; }");
   eval("$outBox = new SceneTestBox() { position = \"0 0 40\"; }");

   // The near box (3 away) and the far box (6 away) lie inside radius 10; the box 40 up does not.
   eval("initContainerRadiusSearch(\"0 0 0\", 10, -1)");
   // Before the first containerSearchNext the current distance reads 0.
   EXPECT_EQ(eval("containerSearchCurrDist()"), "0");
   EXPECT_EQ(eval("containerSearchNext()"), nearId);
   EXPECT_EQ(eval("containerSearchCurrDist()"), "3");
   // The radius distance falls below the centre distance of 3 by an amount taken from the object's
   // box.
   EXPECT_EQ(eval("containerSearchCurrRadiusDist()"), "1");
   // A deleted object is skipped.
   eval("$farBox.delete()");
   // With farBox deleted and outBox out of reach, the search is used up. Further calls keep
   // answering 0 and reset the current distance to 0.
   EXPECT_EQ(eval("containerSearchNext()"), "0");
   EXPECT_EQ(eval("containerSearchNext()"), "0");
   EXPECT_EQ(eval("containerSearchCurrDist()"), "0");
   (void)farId;
}
