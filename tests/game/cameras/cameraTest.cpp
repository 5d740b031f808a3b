// The free camera: flying under moves, the pitch limit, orbiting a point or
// an object at a distance kept in front of walls, and losing the object.

#include <gtest/gtest.h>

#include <cmath>

#include "../../console/folderSimTestFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "game/cameras/camera.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "sceneGraph/sceneObject.h"
#include "sim/netStringTable.h"

#include "../gameTestBox.h"
#include "../gameTestObjects.h"

namespace
{
// A static shape's type bit on the test box, so the eye ray stops on it.
class CameraTestWall : public GameTestBox
{
   typedef GameTestBox Parent;

public:
   DeclareConsoleClass(CameraTestWall);
   CameraTestWall() { mTypeMask |= 0x2000; }
};
} // namespace
// Registering the wall as a network class in the game group lets the script's new CameraTestWall
// create it by name.
ImplementNetworkClass(CameraTestWall, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

class CameraTest : public FolderSimTest
{
protected:
   CameraTest() : FolderSimTest("camera") {}

   // This is set only when SetUp had to create the net string table, so TearDown destroys only a
   // table this fixture made.
   bool mOwnStrings = false;

   void SetUp() override
   {
      FolderSimTest::SetUp();
      gServerProcessList.reset();
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      // Console setup runs before the datablock script. The Observer datablock is what every
      // camera here uses.
      ShapeBase::consoleInit();
      Con::evaluate("datablock CameraData(Observer) { mass = 1; };");
      ASSERT_NE(Sim::findObject("Observer"), nullptr);
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      // Root-group objects are deleted from the back until the group is empty, which removes
      // cameras, boxes and walls between tests.
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      FolderSimTest::TearDown();
   }

   Camera* makeCamera(const char* name = "Cam")
   {
      Camera* camera = new Camera;
      camera->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("Observer")));
      EXPECT_TRUE(camera->registerObject(name));
      Sim::getRootGroup()->addObject(camera);
      return camera;
   }

   // Builds a move from the null move with the given translation. trigger[0] doubles the flying
   // speed, as the second case shows.
   static Move move(F32 x, F32 y, F32 z, bool trigger = false)
   {
      Move m = NullMove;
      m.x = x;
      m.y = y;
      m.z = z;
      m.trigger[0] = trigger;
      return m;
   }

   static void tick(Camera* camera, const Move& m, int count)
   {
      for (int i = 0; i < count; i++)
         camera->processTick(&m);
   }
};

TEST_F(CameraTest, FliesAtItsSpeedAndKeepsThePitchLimit)
{
   Camera* camera = makeCamera();
   EXPECT_EQ(camera->getMode(), Camera::FlyMode);
   EXPECT_FLOAT_EQ(camera->getTransform().getPosition().z, 100.0f);

   struct Case
   {
      Move move;
      Point3F travel;
   };
   // Ten ticks at full input cover 12.8 units, 1.28 per tick; with the trigger held they cover
   // 25.6. After the four cases, y has gained 12.8 + 25.6 = 38.4 and z is back at 100.
   const Case cases[] = {
       {move(0, 1, 0), Point3F(0, 12.8f, 0)},
       {move(0, 1, 0, true), Point3F(0, 25.6f, 0)},
       // An out-of-range climb counts as a full one.
       {move(0, 0, 1000), Point3F(0, 0, 12.8f)},
       {move(0, 0, -1000), Point3F(0, 0, -12.8f)},
   };
   for (const Case& c : cases)
   {
      const Point3F start = camera->getTransform().getPosition();
      tick(camera, c.move, 10);
      const Point3F travel = camera->getTransform().getPosition() - start;
      EXPECT_NEAR(travel.x, c.travel.x, 1e-3f);
      EXPECT_NEAR(travel.y, c.travel.y, 1e-3f);
      EXPECT_NEAR(travel.z, c.travel.z, 1e-3f);
   }

   Move look = NullMove;
   look.pitch = 1.0f;
   look.yaw = 4.0f;
   // Two ticks with pitch 1 would reach 2 rad, but pitch is clamped at 1.3962. Yaw is not clamped:
   // 2 × 4 = 8.
   tick(camera, look, 2);
   EXPECT_FLOAT_EQ(camera->getRotation().x, 1.3962f);
   EXPECT_FLOAT_EQ(camera->getRotation().z, 8.0f);
   look.pitch = -3.0f;
   // Pitch goes from 1.3962 by −3, which clamps at −1.3962, the same limit mirrored.
   tick(camera, look, 1);
   EXPECT_FLOAT_EQ(camera->getRotation().x, -1.3962f);
   EXPECT_STREQ(Con::evaluate("return Cam.getPosition();"), "0 38.4 100");
}

TEST_F(CameraTest, OrbitKeepsTheEyeInFrontOfWalls)
{
   Camera* camera = makeCamera();
   Con::evaluate("new GameTestBox(Target) { dataBlock = Observer; position = \"0 0 0\"; };");
   ASSERT_NE(Sim::findObject("Target"), nullptr);

   // Looking along +y from the box's centre, the eye backs off along -y.
   Con::evaluate("Cam.setOrbitMode(Target, \"0 0 0 0 0 1 0\", 2, 10, 5);");
   EXPECT_EQ(camera->getMode(), Camera::OrbitObjectMode);
   tick(camera, NullMove, 1);
   // With nothing in the way, the eye settles 8 units back along −y.
   EXPECT_NEAR(camera->getTransform().getPosition().y, -8.0f, 1e-4f);

   Con::evaluate("new CameraTestWall(Wall) { dataBlock = Observer; };");
   CameraTestWall* wall = dynamic_cast<CameraTestWall*>(Sim::findObject("Wall"));
   ASSERT_NE(wall, nullptr);
   wall->setObjBox(Box3F(Point3F(-10, -5, -10), Point3F(10, -4, 10)));
   wall->setWorldTransform(MatrixF(true));
   // The wall's face nearest the target lies at y = −4. The ray stops on it, and the eye is put
   // 0.05 short of it, at −3.95.
   tick(camera, NullMove, 1);
   EXPECT_NEAR(camera->getTransform().getPosition().y, -3.95f, 1e-4f);

   // The object going away leaves the camera orbiting its last point.
   Sim::findObject("Target")->deleteObject();
   // Deleting the orbited object switches the camera to orbiting a point and clears its object
   // reference.
   EXPECT_EQ(camera->getMode(), Camera::OrbitPointMode);
   EXPECT_EQ(camera->getOrbitObject(), nullptr);

   // An unknown object prints the error and leaves the camera flying, instead of in any orbit
   // mode.
   Con::evaluate("Cam.setOrbitMode(Nobody, \"0 0 0\", 2, 10, 5);");
   EXPECT_TRUE(printed("Cannot orbit non-existing object."));
   EXPECT_EQ(camera->getMode(), Camera::FlyMode);
}
