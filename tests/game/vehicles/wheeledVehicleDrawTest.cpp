// A car drawn on Mesa over the lit ground of the shape drawing fixture: its
// wheels are drawn and pick their detail with the body's distance and
// scale, and its shadow holds the wheels as well as the body.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"
#include "terrain/terrainGLFixture.h"

#include "../shapeBase/shapeDrawFixture.h"

#include "carShape.h"
#include "game/vehicles/wheeledVehicle.h"

using namespace shapeDrawTest;

namespace
{
const ColorI TyreColour(30, 220, 30, 255);
const ColorI CarColour(30, 30, 220, 255);
// The car stands with its body (x +-1, y +-2, z 0.5..1.5 of its own) 3
// above the ground.
const Point3F CarAt(100, 100, 2.5f);

// Details chosen by projected size alone, not by error.
void bySize(shapeWriter::Shape& s)
{
   for (shapeWriter::Detail& detail : s.details)
      detail.maxError = -1.0f;
}

// The test car with a second, coarser detail from 5 pixels on.
shapeWriter::Shape carShape()
{
   shapeWriter::Shape s = vehicleTest::carShape();
   s.names.push_back("Detail1");
   s.details = {{vehicleTest::NDetail, 0, 0, 10.0f},
                {S32(s.names.size()) - 1, 0, 1, 5.0f},
                {vehicleTest::NCollision, 0, 2, -1.0f}};
   s.meshes.push_back(s.meshes[0]);
   s.objects[0].numMeshes = 3;
   s.smallestVisibleDL = 1;
   bySize(s);
   return s;
}

// The tyre: a box centred on the hub, 2 long along its own y (which the
// side turn lays along the car's x) and 1 across, with the body's detail
// sizes (10 and 5) and radius, so both choose alike from one distance.
shapeWriter::Shape tyreShape()
{
   shapeWriter::Shape s = shapeWriter::cubeShape();
   s.radius = vehicleTest::carShape().radius;
   bySize(s);
   for (shapeWriter::Mesh& mesh : s.meshes)
      for (Point3F& v : mesh.verts)
         v.set(v.x * 0.5f, v.y, v.z * 0.5f);
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 0)};
   s.nodeRotations.clear();
   s.nodeTranslations.clear();
   s.groundRotations.clear();
   s.groundTranslations.clear();
   s.triggers.clear();
   s.sequences.clear();
   s.materials = {{"tyreSkin"}};
   return s;
}

bool isTyre(const U8* p)
{
   return p[1] > 2 * p[0] && p[1] > 2 * p[2] && p[1] > 20;
}
} // namespace

class WheeledVehicleDrawTest : public ShapeBaseRenderTest
{
protected:
   void SetUp() override
   {
      ShapeBaseRenderTest::SetUp();
      if (!mRunning) return;
      ShapeBase::consoleInit();
      addFile("car.dts", shapeWriter::write(carShape(), 24));
      addFile("tyre.dts", shapeWriter::write(tyreShape(), 24));
      writeSolid("carSkin.png", CarColour, 8);
      writeSolid("tyreSkin.png", TyreColour, 8);
      Con::evaluate("datablock WheeledVehicleData(DrawnCar) { shapeFile = \"car.dts\"; mass = 100;"
                    "   massBox = \"2 4 1\"; integration = 4; maxSteeringAngle = 0.5; };"
                    "datablock WheeledVehicleTire(DrawnTyre) { shapeFile = \"tyre.dts\"; radius = 0.5; };"
                    "datablock WheeledVehicleTire(BareTyre) { radius = 0.5; };"
                    "datablock WheeledVehicleSpring(DrawnSpring) { length = 0.5; force = 3000; };");
      WheeledVehicleData* data = dynamic_cast<WheeledVehicleData*>(Sim::findObject("DrawnCar"));
      ASSERT_NE(data, nullptr);
      data->noShadowLevel = 0.01f;
      data->genericShadowLevel = 0.0f;
   }

   // A client car at CarAt (in the scene once added), its wheels fitted
   // with the tyre as a server's update would fit them.
   WheeledVehicle* addCar(const char* tyre, F32 scale = 1)
   {
      MatrixF at(true);
      at.setPosition(CarAt);
      WheeledVehicle* cars[2] = {new WheeledVehicle, new WheeledVehicle};
      for (WheeledVehicle* car : cars)
      {
         if (car == cars[1]) car->setNetFlags(NetObject::GhostFlag);
         car->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("DrawnCar")));
         car->setWorldTransform(at);
         car->setObjectScale(Point3F(scale, scale, scale));
         EXPECT_TRUE(car->registerObject());
         mOwned->addObject(car);
      }
      for (S32 i = 0; i < cars[0]->getWheelCount(); i++)
      {
         cars[0]->setWheelTire(i, dynamic_cast<WheeledVehicleTire*>(Sim::findObject(tyre)));
         cars[0]->setWheelSpring(i, dynamic_cast<WheeledVehicleSpring*>(Sim::findObject("DrawnSpring")));
      }
      U8 buffer[1024] = {};
      BitStream out(buffer, sizeof(buffer));
      cars[0]->packUpdate(nullptr, WheeledVehicle::WheelMask, &out);
      BitStream in(buffer, sizeof(buffer));
      cars[1]->unpackUpdate(nullptr, &in);
      cars[1]->setRenderTransform(cars[1]->getTransform());
      return cars[1];
   }
};

TEST_F(WheeledVehicleDrawTest, WheelsShowAndCastShadowsBesideTheBody)
{
   ShapeShadow::setDetailLevel(1);
   // The ground below the left front wheel (hub at x -1, y 1.5; the tyre
   // reaches x -2), outside the body's outline (x -1).
   const Point2I belowWheel = mView->toScreen(Point3F(CarAt.x - 1.6f, CarAt.y + 1.5f, 0));

   struct Case
   {
      const char* tyre;
      bool wheels;
   };
   std::vector<S32> ground;
   for (const Case& c : {Case{"DrawnTyre", true}, Case{"BareTyre", false}})
   {
      WheeledVehicle* car = addCar(c.tyre);
      ASSERT_EQ(car->getWheelCount(), 4);
      ASSERT_EQ(car->getWheel(0)->shapeInstance != nullptr, c.wheels) << c.tyre;
      const std::vector<U8> frame = draw();
      U32 tyrePixels = 0;
      for (size_t i = 0; i < frame.size(); i += 4)
         if (isTyre(&frame[i])) tyrePixels++;
      if (c.wheels)
         EXPECT_GT(tyrePixels, 100u) << c.tyre;
      else
         EXPECT_EQ(tyrePixels, 0u) << c.tyre;
      ground.push_back(at(frame, belowWheel).green);
      car->deleteObject();
   }
   // The body's shadow is the same in both frames; only the wheel darkens
   // the ground below it.
   EXPECT_GT(ground[1], 120) << "lit ground without wheels";
   EXPECT_LT(ground[0] + 40, ground[1]) << "below the wheel " << ground[0] << ", without it " << ground[1];
}

TEST_F(WheeledVehicleDrawTest, WheelsTakeTheBodysDistanceAndScale)
{
   // No shadow: its buffer picks details of its own.
   dynamic_cast<WheeledVehicleData*>(Sim::findObject("DrawnCar"))->noShadowLevel = 2.0f;
   struct Case
   {
      F32 scale;
      S32 detail; // of the body and so of every wheel
   };
   // About 14 detail pixels across at full size: the finer detail; half
   // the size looks like the car twice as far, under 10: the coarser.
   for (const Case& c : {Case{1.0f, 0}, Case{0.5f, 1}})
   {
      WheeledVehicle* car = addCar("DrawnTyre", c.scale);
      draw();
      EXPECT_EQ(car->getShapeInstance()->getCurrentDetail(), c.detail) << c.scale;
      for (S32 i = 0; i < car->getWheelCount(); i++)
         EXPECT_EQ(car->getWheel(i)->shapeInstance->getCurrentDetail(), c.detail) << c.scale << " " << i;
      car->deleteObject();
   }
}
