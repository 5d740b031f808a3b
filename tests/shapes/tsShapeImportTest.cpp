// Sequence files imported into a loaded shape by node name.

#include <gtest/gtest.h>

#include "instanceTestUtil.h"
#include "shapes/tsShapeInstance.h"

using namespace instanceTest;

namespace
{
const Point3F kAxisX(1, 0, 0), kAxisZ(0, 0, 1);

// Nodes Root, Arm (child of Root) and Hand (child of Arm); object Body; one
// sequence "Idle"; one uniform and two aligned scales, a trigger and a
// ground frame of its own.
Shape baseShape()
{
   // The names are addressed by index: 0 to 2 are the nodes, 3 is the object, 4 is the detail and
   // 5 is the sequence.
   Shape s;
   s.names = {"Root", "Arm", "Hand", "Body", "Detail64", "Idle"};
   s.nodes = {{0, -1}, {1, 0}, {2, 1}};
   // Arm sits at (0.5, 0, 2) from Root and Hand at (1, 0, 0) from Arm; the expected poses compose
   // exactly these offsets.
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0.5f, 0, 2), Point3F(1, 0, 0)};
   s.objects = {{3, 1, 0, 0}};
   s.subShapes = {{0, 0, 0, 3, 1, 0}};
   Detail d{4, 0, 0, 64.0f};
   d.maxError = -1.0f;
   s.details = {d};
   s.meshes = {cubeMesh()};
   s.materials = {{"importSkin"}};
   s.nodeRotations = {Quat()};
   s.nodeTranslations = {Point3F(0, 0, 0)};
   s.uniformScales = {1.0f};
   // There is one uniform scale and two aligned scales, which become the base scale expected for
   // each flag in the scale test.
   s.alignedScales = {Point3F(1, 1, 1), Point3F(2, 2, 2)};
   s.objectStates = {{1.0f, 0, 0}};
   s.triggers = {{0x80000001u, 0.5f}};
   s.groundRotations = {Quat()};
   s.groundTranslations = {Point3F(0, 7, 0)};
   s.sequences = {sequence(5, 0, 1)};
   return s;
}

// File nodes Arm and Hand; sequence "Wave" turns both over two keys (Arm
// about z to 90, Hand about x to 40), with a trigger and a ground frame.
SequenceFile waveSequence()
{
   SequenceFile f;
   // The lowercase and uppercase spellings still reach Arm and Hand, so node lookup ignores case.
   f.nodes = {"arm", "HAND"};
   f.objectStateCount = 1;
   // Keys are stored node by node: Arm's two keys, then Hand's two.
   f.rotations = {quat(kAxisZ, 0), quat(kAxisZ, 90), quat(kAxisX, 0), quat(kAxisX, 40)};
   // Before 22 the translations animate with the rotations.
   f.translations = {Point3F(0.5f, 0, 2), Point3F(0.5f, 0, 2), Point3F(1, 0, 0), Point3F(1, 0, 0)};
   f.groundRotations = {Quat()};
   f.groundTranslations = {Point3F(0, 3, 0)};
   Sequence wave = sequence(0, 0, 2);
   setBit(wave, RotSet, 0);
   setBit(wave, RotSet, 1);
   wave.numGround = 1;
   wave.numTriggers = 1;
   f.sequenceNames = {"ImportWave"};
   f.sequences = {wave};
   f.triggers = {{0x80000002u, 0.25f}};
   return f;
}

// What an import may change.
struct Counts
{
   U32 sequences, names, rotations, translations, triggers, ground, aligned;
   bool operator==(const Counts& o) const
   {
      return sequences == o.sequences && names == o.names && rotations == o.rotations &&
             translations == o.translations && triggers == o.triggers && ground == o.ground &&
             aligned == o.aligned;
   }
};

Counts counts(const TSShape& s)
{
   return {s.sequences.size(),        s.names.size(),    s.nodeRotations.size(),
           s.nodeTranslations.size(), s.triggers.size(), s.groundTranslations.size(),
           s.nodeAlignedScales.size()};
}

class TSShapeImportTest : public ::testing::Test
{
protected:
   std::unique_ptr<TSShape> shape;

   void SetUp() override
   {
      shape = shapeTest::load(write(baseShape(), 24));
      ASSERT_TRUE(shape);
   }

   // The bytes are copied into a stream (a null buffer when empty), and console output is captured
   // only during the import so lastLine shows its failure message.
   bool import(const std::vector<U8>& bytes)
   {
      shapeTest::lines().clear();
      Con::addConsumer(shapeTest::capture);
      std::vector<U8> copy = bytes;
      MemStream stream(U32(copy.size()), copy.empty() ? nullptr : copy.data(), true, false);
      const bool ok = shape->importSequences(stream);
      Con::removeConsumer(shapeTest::capture);
      return ok;
   }

   std::string lastLine() const
   {
      return shapeTest::lines().empty() ? std::string() : shapeTest::lines().back();
   }

   // Builds a fresh instance with one thread at pos, animates it, and returns the given node's
   // transform.
   MatrixF pose(S32 sequenceIndex, F32 pos, S32 node)
   {
      TSShapeInstance inst(shape.get(), false);
      inst.setSequence(inst.addThread(), sequenceIndex, pos);
      inst.animate();
      return inst.mNodeTransforms[node];
   }
};
} // namespace

TEST_F(TSShapeImportTest, SequencesJoinByNodeName)
{
   for (S32 version : {24, 21})
   {
      SCOPED_TRACE(version);
      // SetUp is called again so each version imports into a freshly loaded shape rather than one
      // already extended.
      SetUp();
      const Counts before = counts(*shape);
      ASSERT_TRUE(import(writeSequenceFile(waveSequence(), version))) << lastLine();
      ASSERT_EQ(shape->sequences.size(), 2u);
      const TSShape::Sequence& seq = shape->sequences[1];
      EXPECT_STREQ(shape->getName(seq.nameIndex), "ImportWave");
      EXPECT_EQ(shape->names.size(), before.names + 1);
      // Root is untouched, while the file's Arm and Hand map to shape nodes 1 and 2.
      EXPECT_FALSE(seq.rotationMatters.test(0));
      EXPECT_TRUE(seq.rotationMatters.test(1));
      EXPECT_TRUE(seq.rotationMatters.test(2));
      // The new rotations, trigger and ground frame are appended after the base shape's single
      // existing entry of each, so each starts at index 1.
      EXPECT_EQ(seq.baseRotation, 1);
      EXPECT_EQ(seq.firstTrigger, 1);
      ASSERT_EQ(shape->triggers.size(), 2u);
      EXPECT_EQ(shape->triggers[1].state, 0x80000002u);
      ASSERT_EQ(shape->groundTranslations.size(), 2u);
      EXPECT_EQ(seq.firstGroundFrame, 1);
      EXPECT_EQ(shape->groundTranslations[1], Point3F(0, 3, 0));

      MatrixF arm, hand;
      // Arm is its offset followed by a 90° turn about z; Hand adds its own offset and a 40° turn
      // about x on top of Arm.
      arm.mul(translation(Point3F(0.5f, 0, 2)), rotation(kAxisZ, 90));
      hand.mul(arm, MatrixF(translation(Point3F(1, 0, 0))).mul(rotation(kAxisX, 40)));
      EXPECT_TRUE(matricesNear(pose(1, 1.0f, 1), arm, 2e-3f));
      EXPECT_TRUE(matricesNear(pose(1, 1.0f, 2), hand, 2e-3f));
   }
}

TEST_F(TSShapeImportTest, FileNodesInAnotherOrderKeepTheirKeys)
{
   SequenceFile f = waveSequence();
   f.nodes = {"Hand", "Arm"};
   // The file's member order is its node order: Hand's keys first.
   f.rotations = {quat(kAxisX, 0), quat(kAxisX, 40), quat(kAxisZ, 0), quat(kAxisZ, 90)};
   ASSERT_TRUE(import(writeSequenceFile(f, 24))) << lastLine();
   MatrixF arm;
   arm.mul(translation(Point3F(0.5f, 0, 2)), rotation(kAxisZ, 90));
   EXPECT_TRUE(matricesNear(pose(1, 1.0f, 1), arm, 2e-3f));
}

TEST_F(TSShapeImportTest, NodeNamedTwiceMapsToTheFirstAndSecondOfThatName)
{
   Shape twoLimbs = baseShape();
   twoLimbs.names[1] = "ImportLimb";
   // Setting node 2's name to 1 gives both Arm and Hand the name ImportLimb; the file's two names
   // map in order to the first and second of these.
   twoLimbs.nodes[2].name = 1; // Arm and Hand both "ImportLimb"
   shape = shapeTest::load(write(twoLimbs, 24));
   ASSERT_TRUE(shape);
   SequenceFile f = waveSequence();
   f.nodes = {"ImportLimb", "importlimb"};
   ASSERT_TRUE(import(writeSequenceFile(f, 24))) << lastLine();
   EXPECT_TRUE(shape->sequences[1].rotationMatters.test(1));
   EXPECT_TRUE(shape->sequences[1].rotationMatters.test(2));

   // With one such node in the shape the second has nowhere to go.
   shape = shapeTest::load(write(baseShape(), 24));
   // The file names Arm twice while the shape has one Arm, so the import fails and every count
   // stays as it was.
   f.nodes = {"Arm", "Arm"};
   const Counts before = counts(*shape);
   EXPECT_FALSE(import(writeSequenceFile(f, 24)));
   EXPECT_EQ(lastLine(),
             "Sequence import failed: sequence node \"Arm\" duplicated more in sequence than in shape.");
   EXPECT_TRUE(counts(*shape) == before);
}

TEST_F(TSShapeImportTest, MissingNodeChangesNothing)
{
   SequenceFile f = waveSequence();
   f.nodes = {"Arm", "ImportNoSuchNode"};
   const Counts before = counts(*shape);
   EXPECT_FALSE(import(writeSequenceFile(f, 24)));
   EXPECT_EQ(lastLine(),
             "Sequence import failed:  sequence node \"ImportNoSuchNode\" not found in base shape.");
   EXPECT_TRUE(counts(*shape) == before);
   EXPECT_EQ(shape->findName("ImportNoSuchNode"), -1);

   // An empty node name is also not found, and gives the same message.
   f.nodes = {"Arm", ""};
   EXPECT_FALSE(import(writeSequenceFile(f, 24)));
   EXPECT_EQ(lastLine(), "Sequence import failed:  sequence node \"\" not found in base shape.");
}

TEST_F(TSShapeImportTest, ScaleBaseGrowsByTheListTheSequenceUses)
{
   struct Case
   {
      U32 flags;
      S32 base; // the shape's count of that kind
   } cases[] = {{1, 1}, {2, 2}};
   for (const Case& c : cases)
   {
      SetUp();
      SequenceFile f = waveSequence();
      f.uniformScales = {3.0f, 4.0f};
      f.alignedScales = {Point3F(3, 3, 3), Point3F(4, 4, 4)};
      f.sequences[0].flags = c.flags;
      setBit(f.sequences[0], ScaleSet, 0);
      ASSERT_TRUE(import(writeSequenceFile(f, 24))) << lastLine();
      EXPECT_EQ(shape->sequences[1].baseScale, c.base) << c.flags;
      EXPECT_EQ(shape->mFlags & TSShape::ScaleMask, c.flags);
   }
}

TEST_F(TSShapeImportTest, ImportingTwiceAddsTwice)
{
   const std::vector<U8> file = writeSequenceFile(waveSequence(), 24);
   ASSERT_TRUE(import(file));
   ASSERT_TRUE(import(file));
   ASSERT_EQ(shape->sequences.size(), 3u);
   EXPECT_EQ(shape->sequences[1].nameIndex, shape->sequences[2].nameIndex);
   // The second copy's rotations start after 1 + 4, and its trigger after 1 + 1; in total there
   // are 1 + 4 + 4 = 9 rotations and translations, and the name is reused.
   EXPECT_EQ(shape->sequences[2].baseRotation, 5);
   EXPECT_EQ(shape->sequences[2].firstTrigger, 2);
   EXPECT_EQ(shape->nodeRotations.size(), 9u);
   EXPECT_EQ(shape->nodeTranslations.size(), 9u);
}

TEST_F(TSShapeImportTest, RefusedFilesChangeNothing)
{
   const std::vector<U8> good = writeSequenceFile(waveSequence(), 24);
   std::vector<U8> newer = good;
   // Byte 0 holds the version, and 25 is above the newest version the reader accepts.
   newer[0] = 25;
   Counts before = counts(*shape);
   EXPECT_FALSE(import(newer));
   EXPECT_EQ(lastLine(), "Sequence import failed:  shape exporter newer than running executable.");
   EXPECT_TRUE(counts(*shape) == before);

   struct Case
   {
      std::string name;
      std::vector<U8> bytes;
   };
   std::vector<Case> cases;
   // Every truncated prefix of the good file, the empty one included, must fail with exactly one
   // console line and leave the shape unchanged.
   for (size_t cut = 0; cut < good.size(); cut++)
      cases.push_back({"cut at " + std::to_string(cut),
                       std::vector<U8>(good.begin(), good.begin() + std::ptrdiff_t(cut))});
   for (S32 version : {24, 21})
   {
      SequenceFile f = waveSequence();
      // Each remaining case breaks one count or bit at both versions, while the file stays
      // otherwise well formed.
      f.sequenceNames[0] = std::string(300, 'w');
      cases.push_back({"300-byte name", writeSequenceFile(f, version)});
      f = waveSequence();
      f.sequences[0].setWords[VisSet] = 7;
      cases.push_back({"seven-word set", writeSequenceFile(f, version)});
      f = waveSequence();
      setBit(f.sequences[0], RotSet, 2); // the file has two nodes
      cases.push_back({"bit past the file's nodes", writeSequenceFile(f, version)});
      f = waveSequence();
      f.sequences[0].numKeyframes = 3;
      cases.push_back({"keys past the rotations", writeSequenceFile(f, version)});
      f = waveSequence();
      f.sequences[0].numTriggers = 3;
      cases.push_back({"triggers past the list", writeSequenceFile(f, version)});
      f = waveSequence();
      f.sequences[0].numGround = 2;
      cases.push_back({"ground frames past the list", writeSequenceFile(f, version)});
      f = waveSequence();
      setBit(f.sequences[0], VisSet, 1); // the shape has one object
      cases.push_back({"object past the shape's", writeSequenceFile(f, version)});
   }
   before = counts(*shape);
   for (const Case& c : cases)
   {
      EXPECT_FALSE(import(c.bytes)) << c.name;
      EXPECT_EQ(shapeTest::lines().size(), 1u) << c.name;
      EXPECT_TRUE(counts(*shape) == before) << c.name;
   }
}
