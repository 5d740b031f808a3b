// The animation passes: node transforms with masks, priorities and blends,
// object visibility and frames, image-list frames and ground motion.

#include <gtest/gtest.h>

#include "../core/zipTestArchive.h"
#include "core/resManager.h"
#include "instanceTestUtil.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

using namespace instanceTest;

namespace
{
// Unit axes for the rotation() expectations below.
const Point3F kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Each test starts from a fresh anim shape with one instance and a single thread, th. TearDown
// releases the instance before the shape it was built from.
class TSAnimateTest : public ::testing::Test
{
protected:
   std::unique_ptr<TSShape> shape;
   std::unique_ptr<TSShapeInstance> inst;
   TSThread* th = nullptr;

   void SetUp() override
   {
      shape = loadAnimShape();
      ASSERT_TRUE(shape);
      inst.reset(new TSShapeInstance(shape.get(), false));
      th = inst->addThread();
   }
   void TearDown() override
   {
      inst.reset();
      shape.reset();
   }
   // The indices follow animShape: 0 is Root, 1 is Arm and 2 is Hand.
   const MatrixF& node(S32 i) const { return inst->mNodeTransforms[i]; }
};
} // namespace

TEST_F(TSAnimateTest, ChildFollowsTheInterpolatedParent)
{
   // SeqTurn has two keys, at 0 and 90 degrees about z, so position 0.5 should give 45 degrees on
   // top of Arm's default offset.
   inst->setSequence(th, SeqTurn, 0.5f);
   inst->animate();
   MatrixF arm;
   arm.mul(translation(Point3F(0.5f, 0, 2)), rotation(kZ, 45));
   // The blend is renormalised by a polynomial, keys are 16-bit.
   EXPECT_TRUE(matricesNear(node(1), arm, 2e-3f));
   // Hand has no keys, so its transform is exactly Arm's times its own offset, which allows the
   // tighter tolerance.
   MatrixF hand;
   hand.mul(node(1), translation(Point3F(1, 0, 0)));
   EXPECT_TRUE(matricesNear(node(2), hand, 1e-5f));
   // A full animate pass is expected to clear every dirty bit for detail 0.
   EXPECT_EQ(inst->getDirtyFlags(0), 0u);

   // Nothing runs for no detail, and the dirty word stays.
   inst->setPos(th, 1.0f);
   // This is Arm's 45-degree pose, which animateDetail(-1) must leave untouched.
   const MatrixF before = node(1);
   inst->animateDetail(-1);
   EXPECT_NE(inst->getDirtyFlags(0), 0u);
   EXPECT_TRUE(matricesNear(node(1), before, 0.0f));
   inst->animate();
   // At position 1 the second key gives the full 90 degrees.
   EXPECT_TRUE(matricesNear(node(1), MatrixF(translation(Point3F(0.5f, 0, 2))).mul(rotation(kZ, 90)), 2e-3f));
}

TEST_F(TSAnimateTest, BillboardDetailChangesNothing)
{
   // A sub-shape number of -1 makes detail 0 a billboard detail for this test only.
   shape->details[0].subShapeNum = -1;
   inst->setSequence(th, SeqTurn, 1.0f);
   const MatrixF before = node(1);
   inst->animateDetail(0);
   EXPECT_TRUE(matricesNear(node(1), before, 0.0f));
   EXPECT_NE(inst->getDirtyFlags(0), 0u);
   shape->details[0].subShapeNum = 0;
}

TEST_F(TSAnimateTest, NodeAnimationStates)
{
   inst->animate();
   // Setting 0x20 reads back with 0x10 also set, and a changed state marks all seven dirty bits.
   inst->setNodeAnimationState(1, 0x20);
   EXPECT_EQ(inst->getNodeAnimationState(1), 0x30u);
   EXPECT_EQ(inst->getDirtyFlags(0), 0x7Fu);
   inst->animate();
   // Setting the same state again after animate leaves the dirty word at 0.
   inst->setNodeAnimationState(1, 0x20);
   EXPECT_EQ(inst->getDirtyFlags(0), 0u);
   inst->setNodeAnimationState(1, 0x40);
   // 0x40 likewise brings 0x10 along, giving 0x50.
   EXPECT_EQ(inst->getNodeAnimationState(1), 0x50u);
   inst->setNodeAnimationState(1, 0x7F);
   EXPECT_EQ(inst->getNodeAnimationState(1), 0x7Fu);
   inst->setNodeAnimationState(1, 0);
   EXPECT_EQ(inst->getNodeAnimationState(1), 0u);
   // Nodes past the shape are ignored.
   inst->setNodeAnimationState(3, 0x20);
   inst->setNodeAnimationState(-1, 0x20);
   EXPECT_EQ(inst->getNodeAnimationState(3), 0u);
}

TEST_F(TSAnimateTest, HandsOffRootKeepsItsMatrix)
{
   // With Root hands-off, a matrix written straight into it must survive animate.
   inst->setNodeAnimationState(0, 0x20);
   const MatrixF placed = translation(Point3F(10, 20, 30));
   inst->mNodeTransforms[0] = placed;
   inst->setSequence(th, SeqTurn, 0.0f);
   inst->animate();
   EXPECT_TRUE(matricesNear(node(0), placed, 0.0f));
   // Its children still hang from it.
   EXPECT_TRUE(matricesNear(node(1), translation(Point3F(10.5f, 20, 32)), 1e-5f));
}

TEST_F(TSAnimateTest, MaskedAxisKeepsItsDefault)
{
   // SeqSlide moves Arm to (5, 6, 7), and state 0x02 keeps only x at its default of 0.5.
   inst->setSequence(th, SeqSlide, 0.0f);
   inst->setNodeAnimationState(1, 0x02);
   inst->animate();
   const Point3F p = node(1).getPosition();
   EXPECT_FLOAT_EQ(p.x, 0.5f);
   EXPECT_FLOAT_EQ(p.y, 6.0f);
   EXPECT_FLOAT_EQ(p.z, 7.0f);
   inst->setNodeAnimationState(1, 0);
   inst->animate();
   EXPECT_FLOAT_EQ(node(1).getPosition().x, 5.0f);
}

TEST_F(TSAnimateTest, PriorityWinsAndBlendAppliesOnTop)
{
   // SeqLow (priority 1, about y) and SeqHigh (priority 5, about x) both key Arm, and the expected
   // pose is High's alone.
   inst->setSequence(th, SeqLow, 0.0f);
   TSThread* high = inst->addThread();
   inst->setSequence(high, SeqHigh, 0.0f);
   inst->animate();
   MatrixF expected;
   expected.mul(translation(Point3F(0.5f, 0, 2)), rotation(kX, 90));
   EXPECT_TRUE(matricesNear(node(1), expected, 2e-3f));

   // SeqNod has the blend flag, so its 90 degrees about z is multiplied after the winning pose.
   TSThread* blend = inst->addThread();
   inst->setSequence(blend, SeqNod, 0.0f);
   inst->animate();
   expected.mul(rotation(kZ, 90));
   EXPECT_TRUE(matricesNear(node(1), expected, 2e-3f));

   // A blend thread with blending off is skipped, and so is a node with
   // blending disabled.
   inst->setBlendEnabled(blend, false);
   // Marking everything dirty makes the next animate recompute Arm.
   inst->setDirty(0x7F);
   inst->animate();
   MatrixF unblended;
   unblended.mul(translation(Point3F(0.5f, 0, 2)), rotation(kX, 90));
   EXPECT_TRUE(matricesNear(node(1), unblended, 2e-3f));
   inst->setBlendEnabled(blend, true);
   inst->setNodeAnimationState(1, 0x10);
   inst->animate();
   EXPECT_TRUE(matricesNear(node(1), unblended, 2e-3f));
}

TEST_F(TSAnimateTest, VisibilityAndFrameKeys)
{
   // Each case gives the expected visibility and frame of object Body after animating to pos.
   struct Case
   {
      const char* name;
      S32 seq;
      F32 pos;
      F32 vis;
      S32 frame;
   } cases[] = {
       {"jump before half", SeqBlink, 0.49f, 0.0f, 0},
       {"jump at half", SeqBlink, 0.5f, 1.0f, 0},
       {"fade", SeqFade, 0.25f, 0.3f, 0},
       {"frame before half", SeqFlip, 0.4f, 1.0f, 0},
       {"frame at half", SeqFlip, 0.5f, 1.0f, 3},
       {"defaults", SeqTurn, 0.5f, 1.0f, 0},
   };
   // Blink's visibility and Flip's frame switch at 0.5 rather than interpolating. Fade does
   // interpolate: 0.2 + 0.25 × (0.6 − 0.2) = 0.3. SeqTurn has no object keys, so Body keeps its
   // default state of 1 and 0.
   for (const Case& c : cases)
   {
      inst->setSequence(th, c.seq, c.pos);
      inst->animate();
      EXPECT_NEAR(inst->mMeshObjects[0].visibility, c.vis, 1e-6f) << c.name;
      EXPECT_EQ(inst->mMeshObjects[0].frame, c.frame) << c.name;
   }
}

TEST_F(TSAnimateTest, GroundAccumulatesEveryWrap)
{
   // Starting at 0.5 and advancing 2.25 cycles ends at 2.75, crossing the wrap point twice.
   inst->setSequence(th, SeqWalk, 0.5f);
   inst->advancePos(th, 2.25f);
   ASSERT_EQ(th->pathWraps, 2);
   inst->animateGround();
   // 0.5..1, 0..1 and 0..0.75 of one unit along y per cycle.
   EXPECT_NEAR(inst->getGroundTransform().getPosition().y, 2.25f, 1e-4f);
   // animateGround consumes the wraps, so the second call finds no motion and yields identity.
   EXPECT_EQ(th->pathWraps, 0);
   inst->animateGround();
   EXPECT_TRUE(inst->getGroundTransform().isIdentity());

   MatrixF delta;
   // Half a cycle of one unit per cycle gives 0.5 along y.
   inst->deltaGround(th, 0.0f, 0.5f, delta);
   EXPECT_NEAR(delta.getPosition().y, 0.5f, 1e-5f);
   // A sequence without ground frames moves nothing (ground frame 0 belongs
   // to another sequence).
   inst->setSequence(th, SeqBlink, 0.0f);
   inst->deltaGround(th, 0.0f, 0.5f, delta);
   EXPECT_TRUE(delta.isIdentity());
}

namespace
{
// Each test gets its own working folder and resource manager.
class TSIflAnimateTest : public ::testing::Test
{
protected:
   ZipTest::WorkingFolder folder;

   void SetUp() override { ResourceManager::create(); }
   void TearDown() override { ResourceManager::destroy(); }

   // Builds the cube shape with material 0 tied to the named list. A two-key sequence whose IflSet
   // bit 0 animates that list is added, and the cube's triggers are dropped.
   static Shape flickerShape(const std::string& listName)
   {
      Shape s = cubeShape();
      s.names.push_back(listName);
      s.names.push_back("Flicker");
      s.materials[0].flags = 0x08000003u;
      s.ifls = {{S32(s.names.size() - 2), 0}};
      Sequence flicker = sequence(S32(s.names.size() - 1), 0, 2);
      setBit(flicker, IflSet, 0);
      s.sequences = {flicker};
      s.triggers.clear();
      return s;
   }
};
} // namespace

TEST_F(TSIflAnimateTest, FrameByOffTimeWrapsAtTheLast)
{
   // Three frames of 3/30 s each: off-times 0.1, 0.2, 0.3.
   ZipTest::writeFile(folder.file("data/FlickerFrames.ifl"), ZipTest::toBytes("a 3\nb 3\nc 3\n"));
   gResourceManager->addPath("data");
   auto shape = shapeTest::load(write(flickerShape("FlickerFrames.ifl"), 24));
   ASSERT_TRUE(shape);
   TSShapeInstance inst(shape.get(), true, "data");
   ASSERT_EQ(inst.mIflMaterialInstances.size(), 1u);
   EXPECT_EQ(shape->iflMaterials[0].numFrames, 3);
   TSThread* th = inst.addThread();
   struct Case
   {
      F32 time;
      S32 frame;
   } cases[] = {{0.05f, 0}, {0.15f, 1}, {0.25f, 2}, {0.35f, 0}, {0.55f, 2}};
   for (const Case& c : cases)
   {
      inst.setSequence(th, 0, c.time);
      inst.animate();
      EXPECT_EQ(inst.mIflMaterialInstances[0].frame, c.frame) << c.time;
   }
   // After the last animate no dirty bits remain.
   EXPECT_EQ(inst.getDirtyFlags(0), 0u);
}

TEST_F(TSIflAnimateTest, MissingListShowsItsSlotsOwnMaterial)
{
   // Nothing is written under this name, so the list is missing.
   auto shape = shapeTest::load(write(flickerShape("FlickerGone.ifl"), 24));
   ASSERT_TRUE(shape);
   TSShapeInstance inst(shape.get(), true, "data");
   TSThread* th = inst.addThread();
   inst.setSequence(th, 0, 0.5f);
   inst.animate();
   EXPECT_EQ(shape->iflMaterials[0].numFrames, 0);
   // Frame 0 from the first frame, which is the slot itself.
   EXPECT_EQ(inst.mIflMaterialInstances[0].frame, 0);
   EXPECT_EQ(shape->iflMaterials[0].firstFrame, shape->iflMaterials[0].materialSlot);
}
