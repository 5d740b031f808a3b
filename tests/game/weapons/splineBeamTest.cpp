// Beams from a carrier's gun: locking on an invincible shape, the target and
// control points, reports at most once a second, and data from a server that
// must neither divide by zero nor hang.

#include <cmath>

#include "collision/collision.h"
#include "game/weapons/splineBeam.h"

#include "../shapeBase/shapeImageFixture.h"

namespace
{
// A shape that answers rays with its box.
class BoxShape : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   BoxShape()
   {
      mObjectBox.min.set(-1, -1, -1);
      mObjectBox.max.set(1, 1, 1);
   }
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      addToScene();
      return true;
   }
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      return collideBox(start, end, info);
   }
};
} // namespace

// Each test has a carrier with Gun mounted in slot 0. Its muzzle point and aim vector are kept so
// walls and expected points can be placed along the line of fire.
class SplineBeamTest : public ShapeImageTest
{
protected:
   ShapeBase* mCarrier = nullptr;
   Point3F mMuzzle;
   Point3F mDirection;

   void SetUp() override
   {
      ShapeImageTest::SetUp();
      Con::evaluate(shapeImageTest::kGun);
      Con::evaluate("datablock ShapeBaseData(Wall) { isInvincible = true; };"
                    "datablock ShapeBaseData(SoftWall) { isInvincible = false; };"
                    "datablock SplineBeamData(Ray) { beamLength = 100; };"
                    "function Ray::onCollision(%db, %b, %o) { $log = $log @ \"contact;\"; }");
      mCarrier = makeShape();
      ASSERT_TRUE(mCarrier->mountImage(image("Gun"), 0, true, 0));
      mMuzzle = mCarrier->getMuzzlePoint(0);
      VectorF direction;
      mCarrier->getMuzzleVector(0, &direction);
      mDirection = direction;
   }

   // The wall's centre sits the given distance along the muzzle vector from the muzzle point.
   BoxShape* addWall(const char* data, F32 distance)
   {
      BoxShape* wall = new BoxShape;
      wall->setDataBlock(dynamic_cast<ShapeBaseData*>(Sim::findObject(data)));
      MatrixF at(true);
      at.setPosition(mMuzzle + mDirection * distance);
      wall->setWorldTransform(at);
      EXPECT_TRUE(wall->registerObject());
      Sim::getRootGroup()->addObject(wall);
      return wall;
   }

   // The source and slot are set as fields before registration, and a slot of -1 gives a beam with
   // no muzzle.
   SplineBeam* makeBeam(const char* data, S32 slot = 0)
   {
      SplineBeam* beam = new SplineBeam;
      beam->setModStaticFields(true);
      beam->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(data)));
      beam->setDataField(gStringTable->insert("sourceObject"), nullptr, std::to_string(mCarrier->getId()).c_str());
      beam->setDataField(gStringTable->insert("sourceSlot"), nullptr, std::to_string(slot).c_str());
      EXPECT_TRUE(beam->registerObject());
      Sim::getRootGroup()->addObject(beam);
      return beam;
   }
};

TEST_F(SplineBeamTest, LocksOnAnInvincibleShapeAndReportsOncePerSecond)
{
   BoxShape* wall = addWall("Wall", 50);
   SplineBeam* beam = makeBeam("Ray");
   Sim::advanceToTime(500);
   beam->processTick(nullptr);
   ASSERT_TRUE(beam->hasTarget());
   Point3F target = wall->getWorldBox().getCenter();
   // The expected target lies 4 units below the wall box's centre.
   target.z -= 4;
   EXPECT_EQ(beam->getTargetPoint(), target);
   // c is the target's distance along the aim, and the control point sits halfway along that
   // distance on the aim line.
   const F32 c = mDot(target - mMuzzle, mDirection);
   const Point3F control = mMuzzle + mDirection * (c * 0.5f);
   EXPECT_NEAR((beam->getControlPoint() - control).len(), 0.0f, 1e-4f);
   // The wall's centre is 50 units out and its box half size is 1, and the expected length of 49
   // matches its near face.
   EXPECT_NEAR(beam->getBeamLength(), 49.0f, 1e-3f);
   EXPECT_EQ(log(), ""); // not yet past 1000 ms

   struct Step
   {
      U32 time;
      const char* log;
   };
   // A report comes at 1001 but not at 1000, and again at 2002 but not at 2001, so each needs more
   // than 1000 ms since the last one, with the first counted from 0.
   const Step steps[] = {{1000, ""}, {1001, "contact;"}, {2001, "contact;"}, {2002, "contact;contact;"}};
   for (const Step& step : steps)
   {
      Sim::advanceToTime(step.time);
      beam->processTick(nullptr);
      EXPECT_EQ(log(), step.log) << step.time;
   }

   // A shape that is not invincible gets neither ribbon nor report.
   wall->deleteObject();
   addWall("SoftWall", 50);
   SplineBeam* other = makeBeam("Ray");
   Con::setVariable("log", "");
   Sim::advanceToTime(5000);
   other->processTick(nullptr);
   EXPECT_FALSE(other->hasTarget());
   EXPECT_EQ(log(), "");
}

TEST_F(SplineBeamTest, DataFromAServerNeitherDividesNorHangs)
{
   addWall("Wall", 50);
   struct Case
   {
      const char* fields;
      U32 points; // ribbon vertices
   };
   // A count of 1 is raised to MinSegments and 1000000000 is cut to MaxSegments. A uvOffset of 0
   // must still give finite uv values. Each case expects two ribbon vertices per segment.
   const Case cases[] = {
       {"numberofSegments = 1;", 2 * SplineBeamData::MinSegments},
       {"numberofSegments = 1000000000;", 2 * SplineBeamData::MaxSegments},
       {"uvOffset = 0;", 2 * 5},
   };
   for (U32 i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
   {
      const std::string name = "Odd" + std::to_string(i);
      Con::evaluate(("datablock SplineBeamData(" + name + ") { " + cases[i].fields + " };").c_str());
      SplineBeam* beam = makeBeam(name.c_str());
      beam->processTick(nullptr);
      ASSERT_TRUE(beam->hasTarget()) << cases[i].fields;
      Vector<Point3F> points;
      Vector<Point2F> uv;
      beam->buildRibbon(mMuzzle + Point3F(30, 0, 0), 12345, points, uv);
      EXPECT_EQ(points.size(), cases[i].points) << cases[i].fields;
      for (U32 k = 0; k < points.size(); k++)
      {
         EXPECT_TRUE(std::isfinite(points[k].x) && std::isfinite(points[k].y) && std::isfinite(points[k].z));
         EXPECT_TRUE(std::isfinite(uv[k].x)) << cases[i].fields;
      }
      // No frames: the frame index stays 0.
      beam->advanceFrame(100000);
      EXPECT_EQ(beam->getFrameIndex(), 0u);
   }

   // Slot -1, the default, has no muzzle: the beam keeps its end point.
   SplineBeam* unaimed = makeBeam("Ray", -1);
   unaimed->processTick(nullptr);
   EXPECT_FALSE(unaimed->hasTarget());
   EXPECT_EQ(unaimed->getCurrPosition(), Point3F(0, 0, 0));
}
