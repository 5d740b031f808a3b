// Turrets: aim from moves, the head's limited rate, posing the turret node,
// activation, camera shakes on a local pair and refused control cycles.

#include <cmath>

#include "game/fx/cameraFXMgr.h"
#include "game/weapons/turret.h"
#include "math/mMath.h"
#include "shapes/tsShapeInstance.h"

#include "../shapeBase/shapeImageFixture.h"

namespace
{
// A cube with "codeTurret" at (0, 0, 1) under the root and "codeWeapon",
// "codeCam1", "codeCam2" under it.
shapeWriter::Shape turretShape()
{
   // Builds on the carrier shape, replacing its names, node tree and default translations.
   shapeWriter::Shape s = shapeImageTest::carrierShape();
   s.names = {"Root", "Cube", "detail2", "codeTurret", "codeWeapon", "codeCam1", "codeCam2", "a", "b"};
   s.nodes = {{0, -1}, {3, 0}, {4, 1}, {5, 0}, {6, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 1), Point3F(0, 0.5f, 0), Point3F(0, 0, 2),
                            Point3F(0, 0, 2)};
   s.subShapes = {{0, 0, 0, 5, 1, 0}};
   s.sequences.clear();
   return s;
}
} // namespace

class TurretTest : public ShapeImageTest
{
protected:
   bool mOwnFX = false;

   void SetUp() override
   {
      ShapeImageTest::SetUp();
      shapeImageTest::writeBytes(mFolder / "shapes" / "turret.dts", shapeWriter::write(turretShape(), 24));
      // A manager is created only when none exists yet; mOwnFX records that, so TearDown deletes
      // only a manager this fixture made.
      if (!camFXMgr)
      {
         camFXMgr = new CameraFXManager;
         mOwnFX = true;
      }
      // Cleared so the shake counts checked later start from the shakes of the current test alone.
      camFXMgr->clear();
      // A turretHorRate of 25 gives the per-tick step used in the aim test. The two shake flags
      // let taking control and recoil add camera shakes.
      Con::evaluate("datablock TurretData(Gunner) { shapeFile = \"shapes/turret.dts\"; turretHorRate = 25;"
                    "   recoilShake = true; engineShake = true; engineShakeAmp = \"2 2 2\"; };");
   }

   void TearDown() override
   {
      if (mOwnFX)
      {
         delete camFXMgr;
         camFXMgr = nullptr;
      }
      ShapeImageTest::TearDown();
   }

   Turret* makeTurret(bool ghost = false)
   {
      Turret* turret = new Turret;
      // The ghost flag is set before the data block and registration, so this becomes the client
      // copy used by the local-control test.
      if (ghost) turret->setNetFlags(NetObject::GhostFlag);
      turret->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("Gunner")));
      EXPECT_TRUE(turret->registerObject());
      Sim::getRootGroup()->addObject(turret);
      return turret;
   }

   static Move yawPitch(F32 yaw, F32 pitch)
   {
      Move move = NullMove;
      move.yaw = yaw;
      move.pitch = pitch;
      return move;
   }
};

TEST_F(TurretTest, AimWrapsYawStopsPitchAndTheHeadFollowsAtItsRate)
{
   Turret* turret = makeTurret();
   // poseNodes results are read from mNodeTransforms at this index, so the shape must contain
   // "codeTurret".
   ASSERT_NE(dynamic_cast<TurretData*>(turret->getDataBlock())->turretNode, -1);
   struct Case
   {
      Point3F aim;
      F32 moveYaw, movePitch;
      Point3F expected;
   };
   // A move of 0.5π radians adds 0.5 to the aim, so the aim counts in units of π. Yaw (z) 0.9 +
   // 0.5 = 1.4 wraps to −0.6, and pitch (x) 0.9 + 0.5 = 1.4 stops at 1. The last two rows mirror
   // these downward.
   const Case cases[] = {
       {Point3F(0, 0, 0.9f), 0.5f * M_PI_F, 0, Point3F(0, 0, -0.6f)},
       {Point3F(0.9f, 0, 0), 0, 0.5f * M_PI_F, Point3F(1, 0, 0)},
       {Point3F(-0.9f, 0, 0), 0, -0.5f * M_PI_F, Point3F(-1, 0, 0)},
       {Point3F(0, 0, -0.9f), -0.5f * M_PI_F, 0, Point3F(0, 0, 0.6f)},
   };
   for (const Case& c : cases)
   {
      turret->setAim(c.aim);
      turret->updateAim(yawPitch(c.moveYaw, c.movePitch));
      EXPECT_NEAR(turret->getAim().x, c.expected.x, 1e-5f);
      EXPECT_NEAR(turret->getAim().z, c.expected.z, 1e-5f);
   }

   // The head takes one rate step a tick, the short way round.
   const F32 step = 25 * M_PI_F / 180 * 0.032f;
   // From yaw 0.9 to −0.9 is 1.8 going down but only 0.2 going up through the wrap, so the head
   // moves up by 25° a second over one 0.032 s tick.
   turret->setHead(Point2F(0.9f, 0));
   turret->setAim(Point3F(0, 0, -0.9f));
   turret->updateHead();
   EXPECT_NEAR(turret->getHead().x, 0.9f + step, 1e-5f);

   // "codeTurret" turns by head yaw x turretHorRange degrees.
   turret->setHead(Point2F(0.25f, 0));
   // The expected turn is 0.25 × 180 = 45° about z, and the node keeps its default height of 1.
   turret->poseNodes();
   const S32 node = dynamic_cast<TurretData*>(turret->getDataBlock())->turretNode;
   const MatrixF& pose = turret->getShapeInstance()->mNodeTransforms[node];
   const Point3F forward = pose.getColumn(1);
   EXPECT_NEAR(std::atan2(forward.x, forward.y), mDegToRad(0.25f * 180), 1e-4f);
   EXPECT_NEAR(pose.getPosition().z, 1.0f, 1e-5f);
}

TEST_F(TurretTest, MountingActivatesAndScriptsReadTheFlags)
{
   Turret* turret = makeTurret();
   const std::string id = std::to_string(turret->getId());
   // Before any mount, the turret reports itself inactive to script.
   EXPECT_STREQ(Con::evaluate(("return " + id + ".getActive();").c_str()), "0");
   ShapeBase* rider = makeShape();
   turret->mountObject(rider, 0);
   // Mounting a rider switches the turret on and marks ActiveMask dirty, so the change is queued
   // for the next update.
   EXPECT_TRUE(turret->getActive());
   EXPECT_TRUE(turret->getDirtyMask() & Turret::ActiveMask);
   for (const char* method : {"isActivated", "isDeactivated"})
      EXPECT_STREQ(Con::evaluate(("return " + id + "." + method + "();").c_str()), "1") << method;
   // Clearing the flag from script turns getActive off, but isActivated still returns 1, so
   // isActivated does not follow the current flag.
   Con::evaluate((id + ".setActive(false);").c_str());
   EXPECT_FALSE(turret->getActive());
   EXPECT_STREQ(Con::evaluate(("return " + id + ".isActivated();").c_str()), "1");
   rider->unmount();
}

TEST_F(TurretTest, LocalControlClearsAndShakesTheCamera)
{
   connect();
   Turret* ghost = makeTurret(true);
   // A shake that exists before control is taken lets the test see that taking control clears the
   // manager.
   camFXMgr->addFX(new CameraShake);
   messages().clear();
   mClient->setControlObject(ghost);
   EXPECT_TRUE(printed("Clear camFXMgr"));
   // After the clear, exactly one shake is left, with a duration of 6000.
   ASSERT_EQ(camFXMgr->getCount(), 1u);
   EXPECT_EQ(camFXMgr->getFX(0)->getDuration(), 6000.0f);
   // A light recoil on the controlled turret appends a second shake, with a duration of 1.5.
   ghost->onImageRecoil(0, ShapeBaseImageData::StateData::LightRecoil);
   ASSERT_EQ(camFXMgr->getCount(), 2u);
   EXPECT_EQ(camFXMgr->getFX(1)->getDuration(), 1.5f);
   // Control is released before teardown.
   mClient->setControlObject(nullptr);
}

TEST_F(TurretTest, ControlCyclesAreRefused)
{
   Turret* first = makeTurret();
   Turret* second = makeTurret();
   // Control is recorded both ways: the controller holds its target, and the target points back at
   // its controller.
   first->setControlObject(second);
   EXPECT_EQ(first->getControlObject(), second);
   EXPECT_EQ(second->getControllingObject(), first);
   messages().clear();
   // Letting second control first would close a loop. So the call is refused and logged with
   // first's id, and second's control stays empty.
   second->setControlObject(first);
   EXPECT_EQ(second->getControlObject(), nullptr);
   EXPECT_TRUE(printed("Turret::setControlObject - " + std::to_string(first->getId()) +
                       " already controls this turret."));
   // Releasing control also clears the back pointer held by second.
   first->setControlObject(nullptr);
   EXPECT_EQ(second->getControllingObject(), nullptr);
}
