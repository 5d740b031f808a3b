/*
 * Reads shape byte images built by the test writer at versions 22 and 24, and checks what the
 * loader builds from them: node links, name lookups, fade values, scale modes, skipped detail
 * levels, and mesh data that is either shared or copied. Each load goes through shapeTest::load. A
 * Prefs object sets the skipped-detail count and the triangle preference for its own scope, and
 * shapeTest::lines() holds what the loader printed, which failing asserts show through allPrinted.
 * The refusal cases damage a good file, either by patching little-endian words at fixed offsets or
 * by writing an inconsistent shape, and each must fail with exactly one printed line. The last
 * tests cover the material list reader, the preferences as console variables, and loading from
 * disk through the resource manager.
 */
#include <gtest/gtest.h>

#include "../core/zipTestArchive.h"
#include "core/resManager.h"
#include "shapeTestUtil.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsMaterialList.h"

using namespace shapeWriter;
using shapeTest::load;
using shapeTest::Prefs;

namespace
{
std::string allPrinted()
{
   std::string text;
   // Joins every captured loader line, one per line, for failure messages.
   for (const std::string& l : shapeTest::lines())
      text += l + "\n";
   return text;
}
} // namespace

TEST(TSShapeRead, CubeShapeLoadsAtBothVersions)
{
   for (S32 version : {22, 24})
   {
      SCOPED_TRACE(version);
      Prefs prefs(0, false);
      auto shape = load(write(cubeShape(), version));
      ASSERT_TRUE(shape) << allPrinted();
      // mReadVersion holds the version word the file carried.
      EXPECT_EQ(shape->mReadVersion, version);
      ASSERT_EQ(shape->numNodes, 2);
      EXPECT_EQ(shape->nodes[0].firstChild, 1);
      EXPECT_EQ(shape->nodes[1].nextSibling, -1);
      EXPECT_EQ(shape->nodes[1].firstObject, 0);
      // Lookups ignore case: "ROOT" finds name 0, which reads back as "Root".
      EXPECT_EQ(shape->findName("ROOT"), 0);
      EXPECT_STREQ(shape->getName(0), "Root");
      EXPECT_EQ(shape->findNode(shape->findName("cube")), 1);
      EXPECT_EQ(shape->findDetail(shape->findName("Collision-1")), 2);
      EXPECT_EQ(shape->findSequence(shape->findName("Spin")), 0);
      EXPECT_EQ(shape->findName("Missing"), -1);
      const F32 expectIn[3] = {-1.0f, 0.0f, 0.0f}, expectOut[3] = {-1.0f, -1.0f, 0.0f};
      for (S32 d = 0; d < 3; d++)
      {
         EXPECT_EQ(shape->alphaIn[d], expectIn[d]) << d;
         EXPECT_EQ(shape->alphaOut[d], expectOut[d]) << d;
         EXPECT_EQ(shape->details[d].polyCount, 12) << d;
      }
      ASSERT_EQ(shape->sequences.size(), 1u);
      const TSShape::Sequence& seq = shape->sequences[0];
      EXPECT_EQ(seq.flags, TSShape::Sequence::Cyclic);
      EXPECT_EQ(seq.dirtyFlags, 1u);
      // Both versions end with the one ground frame in its own list.
      ASSERT_EQ(shape->groundTranslations.size(), 1u);
      EXPECT_EQ(shape->groundTranslations[0], Point3F(0, 1, 0));
      EXPECT_EQ(seq.firstGroundFrame, 0);
      // For the same shape, version 22 reads three node rotations where version 24 reads two.
      EXPECT_EQ(shape->nodeRotations.size(), version == 24 ? 2u : 3u);
      EXPECT_EQ(shape->triggers.size(), 1u);
      ASSERT_TRUE(shape->materialList);
      EXPECT_STREQ(shape->materialList->getMaterialName(0), "cubeSkin");
      Box3F box;
      shape->computeDetailBounds(0, box);
      // Detail 0's bounds span z from 1 to 3.
      EXPECT_EQ(box.min, Point3F(-1, -1, 1));
      EXPECT_EQ(box.max, Point3F(1, 1, 3));
   }
}

TEST(TSShapeRead, EveryMeshKindLoads)
{
   for (S32 version : {22, 24})
      for (S32 skip : {0, 1})
         for (bool triangles : {false, true})
         {
            // Every combination of version, skipped-detail count and triangle preference.
            Prefs prefs(skip, triangles);
            auto shape = load(write(allKindsShape(), version));
            ASSERT_TRUE(shape) << version << " " << skip << " " << triangles << "\n" << allPrinted();
            EXPECT_EQ(shape->numMeshes, 5);
            // One skipped detail drops mesh 0 only; mesh 1 still holds its vertices, including
            // those it takes from its parent.
            EXPECT_EQ(shape->meshes[0] == nullptr, skip == 1);
            ASSERT_TRUE(shape->meshes[1]);
            EXPECT_EQ(shape->meshes[1]->verts[3], Point3F(1, 1, 0)); // the parent's data
            EXPECT_EQ(shape->meshes[2]->getMeshType(), TSMesh::SkinMeshType);
            EXPECT_EQ(shape->meshes[3]->getMeshType(), TSMesh::SortedMeshType);
            EXPECT_EQ(shape->meshes[4]->getMeshType(), TSMesh::DecalMeshType);
            EXPECT_EQ(shape->mFlags & TSShape::ScaleMask, 1u);
         }
}

TEST(TSShapeRead, FadeValuesBeforeABillboard)
{
   Shape s = cubeShape();
   s.details = {{2, 0, 0, 10.0f}, {3, -1, 0, 5.0f}};
   s.smallestVisibleDL = 0;
   auto shape = load(write(s, 24));
   ASSERT_TRUE(shape) << allPrinted();
   EXPECT_FLOAT_EQ(shape->alphaIn[0], 0.15f);
   EXPECT_FLOAT_EQ(shape->alphaOut[0], 0.1f);
}

TEST(TSShapeRead, ScaleModeIsTheLargestSequenceNeeds)
{
   struct Case
   {
      std::vector<U32> flags;
      U32 mode;
   } cases[] = {{{}, 0}, {{1}, 1}, {{1, 2}, 2}, {{1, 2, 4}, 4}, {{4, 1}, 4}};
   for (const Case& c : cases)
   {
      Shape s = cubeShape();
      s.uniformScales = {1.0f};
      s.alignedScales = {Point3F(1, 1, 1)};
      s.arbitraryFactors = {Point3F(1, 1, 1)};
      s.arbitraryRotations = {Quat()};
      s.sequences.clear();
      for (U32 f : c.flags)
      {
         Sequence q;
         q.name = 5;
         q.flags = f;
         s.sequences.push_back(q);
      }
      auto shape = load(write(s, 24));
      ASSERT_TRUE(shape) << allPrinted();
      EXPECT_EQ(shape->mFlags & TSShape::ScaleMask, c.mode);
   }
}

TEST(TSShapeRead, NamesDifferingInCaseShareOnePointer)
{
   Shape a = cubeShape();
   a.names[0] = "ShapeTestRootNode";
   Shape b = cubeShape();
   b.names[0] = "SHAPETESTROOTNODE";
   auto first = load(write(a, 24));
   auto second = load(write(b, 24));
   ASSERT_TRUE(first && second);
   // Both loads return one pointer for the two spellings, and that pointer keeps the spelling
   // loaded first.
   EXPECT_EQ(first->getName(0), second->getName(0));
   EXPECT_STREQ(second->getName(0), "ShapeTestRootNode");
}

TEST(TSShapeRead, VersionWord)
{
   std::vector<U8> bytes = write(cubeShape(), 24);
   bytes[2] = 23; // exporter version in the upper half
   auto shape = load(bytes);
   ASSERT_TRUE(shape);
   EXPECT_EQ(shape->mReadVersion, 24);
   EXPECT_EQ(shape->mExporterVersion, 23);

   // Version 25 is above the supported 24, so the load is refused with a single error line.
   bytes[0] = 25;
   EXPECT_FALSE(load(bytes));
   ASSERT_EQ(shapeTest::lines().size(), 1u);
   EXPECT_EQ(shapeTest::lines()[0],
             "Error: attempt to load a version 25 dts-shape, can currently only load version 24 and before.");

   // Old versions go to the old-layout reader, which refuses this one.
   bytes[0] = 18;
   // The old-layout path prints two lines, and the first is the notice checked here.
   EXPECT_FALSE(load(bytes));
   ASSERT_EQ(shapeTest::lines().size(), 2u);
   EXPECT_EQ(shapeTest::lines()[0], "... Shape with old version.");
}

TEST(TSShapeRead, SkipLoadDetailsDropsTheMostDetailedMeshes)
{
   Shape s = cubeShape();
   s.smallestVisibleDL = 1;
   size_t fullBlock = 0;
   {
      Prefs prefs(0, false);
      auto shape = load(write(s, 24));
      ASSERT_TRUE(shape);
      // Block size of the unskipped load, which the skipped load must come in under.
      fullBlock = shape->mMemoryBlockSize;
      EXPECT_TRUE(shape->meshes[0]);
   }
   Prefs prefs(1, false);
   auto shape = load(write(s, 24));
   ASSERT_TRUE(shape) << allPrinted();
   // The mesh array keeps all three slots; the dropped mesh's slot is null.
   EXPECT_EQ(shape->numMeshes, 3);
   EXPECT_FALSE(shape->meshes[0]);
   EXPECT_TRUE(shape->meshes[1]);
   EXPECT_LT(shape->mMemoryBlockSize, fullBlock);
   // Detail 0 draws detail 1's meshes.
   EXPECT_EQ(shape->details[0].objectDetailNum, 1);
   EXPECT_EQ(shape->details[0].polyCount, 12);
}

TEST(TSShapeRead, SkipLoadDetailsStopsAtTheSmallestVisibleLevel)
{
   Shape s = cubeShape();
   s.names.push_back("Detail2");
   s.objects[0].numMeshes = 4;
   s.meshes.push_back(cubeMesh());
   s.details = {{2, 0, 0, 40.0f}, {3, 0, 1, 20.0f}, {6, 0, 2, 10.0f}, {4, 0, 3, -1.0f}};
   // With the smallest visible level at 3, skipping two details drops meshes 0 and 1 and points
   // details 0 and 1 at object detail 2.
   s.smallestVisibleDL = 3;
   {
      Prefs prefs(2, false);
      auto shape = load(write(s, 24));
      ASSERT_TRUE(shape) << allPrinted();
      EXPECT_FALSE(shape->meshes[0]);
      EXPECT_FALSE(shape->meshes[1]);
      EXPECT_TRUE(shape->meshes[2]);
      EXPECT_EQ(shape->details[0].objectDetailNum, 2);
      EXPECT_EQ(shape->details[1].objectDetailNum, 2);
   }
   // With the smallest visible level at 0, the same skip count drops nothing.
   s.smallestVisibleDL = 0;
   Prefs prefs(2, false);
   auto shape = load(write(s, 24));
   ASSERT_TRUE(shape);
   for (S32 i = 0; i < 4; i++)
      EXPECT_TRUE(shape->meshes[i]) << i;
}

TEST(TSShapeRead, ChildOfASkippedParentOwnsACopy)
{
   Shape s = cubeShape();
   s.meshes[1] = cubeMesh();
   s.meshes[1].parent = 0;
   s.meshes[1].verts = s.meshes[0].verts; // counts only: the data are shared
   s.smallestVisibleDL = 1;
   Prefs prefs(1, false);
   auto shape = load(write(s, 24));
   ASSERT_TRUE(shape) << allPrinted();
   ASSERT_FALSE(shape->meshes[0]);
   TSMesh* child = shape->meshes[1];
   ASSERT_TRUE(child);
   const U8* block = shape->mMemoryBlock;
   const U8* at = reinterpret_cast<const U8*>(child->verts.address);
   // The dropped parent's data was copied into the shape's own memory block, so the child's
   // vertices lie inside it.
   EXPECT_TRUE(at >= block && at < block + shape->mMemoryBlockSize);
   EXPECT_EQ(child->verts[7], Point3F(1, 1, 1));

   // With the parent kept, the child points at the parent's array.
   Prefs keep(0, false);
   auto whole = load(write(s, 24));
   ASSERT_TRUE(whole);
   // With the parent kept, no copy is made and both meshes share one vertex address.
   EXPECT_EQ(whole->meshes[1]->verts.address, whole->meshes[0]->verts.address);
}

TEST(TSShapeRead, MaterialListFlagsAndImageLists)
{
   TSMaterialList list;
   std::vector<U8> bytes = {1, 2,   0,   0,   0,   4,   'g', 'l', 'a', 's',
                            9, 'w', 'a', 't', 'e', 'r', '.', 'I', 'F', 'L'};
   // Two flag words, 0x7 then 0x3, in little-endian byte order.
   for (U32 flags : {0x7u, 0x3u})
      for (S32 i = 0; i < 4; i++)
         bytes.push_back(U8(flags >> (8 * i)));
   // Versions 5 to 11 add three S32 arrays.
   for (S32 i = 0; i < 6 * 4; i++)
      bytes.push_back(0);
   struct Case
   {
      S32 version;
      U32 flags0, flags1;
   } cases[] = {{15, 0x47, 0x3}, {16, 0x7, 0x3}, {5, 0x47, 0x08000003}};
   for (const Case& c : cases)
   {
      std::vector<U8> copy = bytes;
      // Versions 12 and up read eight more bytes, appended here as zeros.
      if (c.version >= 12)
         for (S32 i = 0; i < 8; i++)
            copy.push_back(0);
      // Each case reads its own copy, so extra bytes appended for one version do not carry into
      // the next.
      MemStream stream(U32(copy.size()), copy.data(), true, false);
      ASSERT_TRUE(list.read(stream, c.version)) << c.version;
      EXPECT_EQ(list.getFlags(0), c.flags0) << c.version;
      EXPECT_EQ(list.getFlags(1), c.flags1) << c.version;
   }
}

// ---- refusing bad files

namespace
{
// Offsets in a v24 file: four header words, then the 32-bit part, whose
// counts come first.
constexpr size_t CountsAt = 16;
enum CountWord
{
   NodesWord = 0,
   ObjectsWord = 1,
   MeshesWord = 15
};

void putWord(std::vector<U8>& bytes, size_t offset, U32 value)
{
   for (S32 i = 0; i < 4; i++)
      bytes[offset + i] = U8(value >> (8 * i));
}
} // namespace

TEST(TSShapeRead, RefusesBadFiles)
{
   const std::vector<U8> good = write(cubeShape(), 24);
   // The unchanged file loads, so each refusal below comes from its own change.
   ASSERT_TRUE(load(good));

   struct Case
   {
      const char* name;
      std::vector<U8> bytes;
   };
   std::vector<Case> cases;
   // Cuts fall inside the header, inside the counts, mid-file and one byte short of the end.
   for (size_t cut : {size_t(3), size_t(15), size_t(40), good.size() / 2, good.size() - 1})
      cases.push_back({"truncated", std::vector<U8>(good.begin(), good.begin() + cut)});
   {
      std::vector<U8> b = good;
      putWord(b, 4, 0x10000000u); // buffer larger than the stream
      cases.push_back({"buffer size", b});
      b = good;
      putWord(b, 8, 0xFFFFFFu); // 16-bit start past the 8-bit start
      cases.push_back({"part order", b});
      b = good;
      putWord(b, CountsAt + 4 * NodesWord, 0x7FFFFFF0u);
      cases.push_back({"node count", b});
      b = good;
      putWord(b, CountsAt + 4 * NodesWord, U32(-2));
      cases.push_back({"negative count", b});
      b = good;
      putWord(b, CountsAt + 4 * MeshesWord, 1000);
      cases.push_back({"mesh count", b});
   }
   {
      Shape s = cubeShape();
      // Node 0 names node 1, which comes after it, as its parent.
      s.nodes = {{0, 1}, {1, 0}};
      cases.push_back({"forward parent", write(s, 24)});
      s = cubeShape();
      s.nodes[1].parent = 2;
      cases.push_back({"parent past the nodes", write(s, 24)});
      s = cubeShape();
      s.sequences[0].setWords[VisSet] = 7;
      cases.push_back({"seven-word set", write(s, 24)});
      s = cubeShape();
      // 193 nodes, all children of node 0, with the sub-shape count matching.
      s.nodes.assign(193, Node{0, -1});
      s.subShapes[0].numNodes = 193;
      cases.push_back({"193 nodes", write(s, 24)});
      s = cubeShape();
      s.objects[0].numMeshes = 4;
      cases.push_back({"object mesh range", write(s, 24)});
      s = cubeShape();
      s.objects[0].node = 5;
      cases.push_back({"object node", write(s, 24)});
      s = cubeShape();
      s.meshes[1].indices[4] = 8;
      cases.push_back({"index past the frame", write(s, 24)});
      s = cubeShape();
      s.meshes[1].prims[0].count = 40;
      cases.push_back({"primitive past the indices", write(s, 24)});
      s = cubeShape();
      s.meshes[1].prims[0].mat = 1;
      cases.push_back({"material index", write(s, 24)});
      s = cubeShape();
      s.meshes[1].parent = 1;
      cases.push_back({"mesh is its own parent", write(s, 24)});
      s = cubeShape();
      s.meshes[1].merge = {9};
      cases.push_back({"merge index", write(s, 24)});
      s = cubeShape();
      s.meshes[1].numFrames = 2;
      cases.push_back({"frames past the vertices", write(s, 24)});
      s = cubeShape();
      s.sequences[0].numKeyframes = 3;
      cases.push_back({"keyframes past the rotations", write(s, 24)});
      s = cubeShape();
      s.sequences[0].numTriggers = 2;
      cases.push_back({"triggers", write(s, 24)});
      s = cubeShape();
      s.sequences[0].numGround = 2;
      cases.push_back({"ground frames v24", write(s, 24)});
      cases.push_back({"ground frames v22", write(s, 22)});
      s = cubeShape();
      s.sequences[0].sets[RotSet][0] = 4; // node 2 of 2
      cases.push_back({"set member past the nodes", write(s, 24)});
      s = cubeShape();
      s.details[0].subShape = 1;
      cases.push_back({"detail sub-shape", write(s, 24)});
      s = cubeShape();
      s.smallestVisibleDL = 3;
      cases.push_back({"smallest visible detail", write(s, 24)});
      s = cubeShape();
      s.subShapes[0].numObjects = 2;
      cases.push_back({"sub-shape range", write(s, 24)});
      s = cubeShape();
      s.nodes[1].name = 6;
      cases.push_back({"name index", write(s, 24)});
   }
   {
      // The last name loses its terminator.
      std::vector<U8> b = good;
      const size_t lastZero = b.size();
      (void)lastZero;
      Shape s = cubeShape();
      s.names.back() = "Spin";
      std::vector<U8> bytes = write(s, 24);
      // "Spin\0" is the last name; the 8-bit part ends with the checkpoint
      // byte and padding, so overwrite from the name to the part's end.
      const char* needle = "Spin";
      for (size_t i = 0; i + 4 < bytes.size(); i++)
         if (std::memcmp(&bytes[i], needle, 4) == 0 && bytes[i + 4] == 0)
         {
            // Writes 'x' over up to four bytes, starting at the name's zero terminator, so no zero
            // ends the name before the part does.
            for (size_t j = i + 4; j < bytes.size() && j < i + 8; j++)
               bytes[j] = 'x';
            break;
         }
      cases.push_back({"unterminated name", bytes});
   }
   for (const Case& c : cases)
   {
      // Each bad file must be refused with exactly one printed line; any extra message for the
      // same fault fails the case.
      EXPECT_FALSE(load(c.bytes)) << c.name;
      EXPECT_EQ(shapeTest::lines().size(), 1u) << c.name << "\n" << allPrinted();
   }
}

TEST(TSShapeRead, GuardMismatchesAreTolerated)
{
   std::vector<U8> bytes = write(cubeShape(), 24);
   // The first guard word follows the 19 count words.
   putWord(bytes, CountsAt + 19 * 4, 77);
   EXPECT_TRUE(load(bytes));
}

TEST(TSShapeRead, PreferencesAreScriptVariables)
{
   Prefs prefs(0, false);
   // After init, setting the console variables changes the two statics directly.
   TSShapeInstance::init();
   Con::setVariable("$pref::TS::UseTriangles", "1");
   Con::setVariable("$pref::TS::skipLoadDLs", "2");
   EXPECT_TRUE(TSMesh::smUseTriangles);
   EXPECT_EQ(TSShape::smNumSkipLoadDetails, 2);
}

TEST(TSShapeRead, LoadsThroughTheResourceManagerFromDisk)
{
   ZipTest::WorkingFolder folder;
   ResourceManager::create();
   // Files ending in .dts are built by constructTSShape when loaded through the manager.
   gResourceManager->registerExtension(".dts", constructTSShape);
   const std::vector<U8> bytes = write(cubeShape(), 24);
   ZipTest::writeFile(folder.file("shapes/cube.dts"), bytes);
   // A copy that ends inside its material list.
   ZipTest::writeFile(folder.file("shapes/short.dts"), std::vector<U8>(bytes.begin(), bytes.end() - 3));
   gResourceManager->addPath("shapes");
   {
      Resource<TSShape> shape = gResourceManager->load("shapes/cube.dts");
      ASSERT_FALSE(shape.isNull());
      EXPECT_EQ(shape->numNodes, 2);
      // The shortened file yields a null resource instead of a partial shape.
      EXPECT_TRUE(gResourceManager->load("shapes/short.dts") == nullptr);
   }
   // The loaded Resource has left scope above, so nothing still refers to the manager when it is
   // destroyed.
   ResourceManager::destroy();
}
