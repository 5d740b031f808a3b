// Shape files of versions 18 and below, and old skins turned into objects.

#include <gtest/gtest.h>

#include <cmath>

#include "instanceTestUtil.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

using namespace instanceTest;
using shapeTest::load;

namespace
{
// Joins every loader line, one per line, for failure messages.
std::string allLines()
{
   std::string text;
   for (const std::string& l : shapeTest::lines())
      text += l + "\n";
   return text;
}

// Exact comparison of all four packed components, with no tolerance.
bool quatEqual(const Quat16& a, const Quat16& b)
{
   return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A skin bound to node 1 with one vertex.
Mesh skinMesh(F32 x)
{
   Mesh skin;
   skin.type = 1;
   skin.verts = {Point3F(0, 0, 0)};
   // Each skin's x coordinate is distinct, so tests can tell the skins apart after loading by
   // reading verts[0].x back.
   skin.initialVerts = {Point3F(x, 2, 3)};
   skin.initialNorms = {Point3F(0, 0, 1)};
   skin.initialTransforms = {MatrixF(true)};
   skin.vertexIndex = {0};
   skin.boneIndex = {0};
   skin.weight = {1.0f};
   // The skin is bound to node 1 with full weight on its one bone.
   skin.nodeIndex = {1};
   return skin;
}

// Nodes Root, Arm and Hand; objects Body and Tail on Root; one sequence
// "Wave" of three keyframes turning Arm and Hand and fading both objects,
// each member's keyframes distinct.
Shape waveShape()
{
   Shape s;
   s.names = {"Root", "Arm", "Hand", "Body", "Tail", "Detail64", "Wave"};
   s.nodes = {{0, -1}, {1, 0}, {2, 1}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0.5f, 0, 2), Point3F(1, 0, 0)};
   s.objects = {{3, 1, 0, 0}, {4, 1, 1, 0}};
   s.subShapes = {{0, 0, 0, 3, 2, 0}};
   Detail d{5, 0, 0, 64.0f};
   d.maxError = -1.0f;
   s.details = {d};
   s.meshes = {cubeMesh(), cubeMesh()};
   s.materials = {{"waveSkin"}};
   const Point3F z(0, 0, 1), x(1, 0, 0);
   // Member by member: Arm's three keys, then Hand's.
   s.nodeRotations = {quat(z, 0), quat(z, 30), quat(z, 60), quat(x, 10), quat(x, 50), quat(x, 90)};
   s.nodeTranslations = {Point3F(0.5f, 0, 2), Point3F(0.5f, 0, 3), Point3F(0.5f, 0, 4),
                         Point3F(1, 0, 0),    Point3F(2, 0, 0),    Point3F(3, 0, 0)};
   // The first two states are the objects' defaults; Body's three keyed states follow, then
   // Tail's, and baseObjectState 2 points at the first keyed one.
   s.objectStates = {{1.0f, 0, 0}, {1.0f, 0, 0}, {0.1f, 0, 0}, {0.2f, 0, 0},
                     {0.3f, 0, 0}, {0.6f, 0, 0}, {0.7f, 0, 0}, {0.8f, 0, 0}};
   // Name 6 is Wave.
   Sequence wave = sequence(6, 0, 3);
   // Arm and Hand, nodes 1 and 2, get rotation and translation keys; objects 0 and 1 get
   // visibility keys.
   setBit(wave, RotSet, 1);
   setBit(wave, RotSet, 2);
   setBit(wave, TransSet, 1);
   setBit(wave, TransSet, 2);
   setBit(wave, VisSet, 0);
   setBit(wave, VisSet, 1);
   wave.baseObjectState = 2;
   s.sequences = {wave};
   return s;
}
} // namespace

TEST(TSShapeOldRead, CubeLoadsLikeItsNewTwin)
{
   // Prefs holds the loader settings for this scope: no skipped levels and no triangle conversion.
   shapeTest::Prefs prefs(0, false);
   auto twin = load(write(cubeShape(), 24));
   ASSERT_TRUE(twin);
   // Each old version is loaded and compared field by field with the same cube written as version
   // 24.
   for (S32 version : {18, 17, 16, 15})
   {
      SCOPED_TRACE(version);
      auto shape = load(write(cubeShape(), version));
      ASSERT_TRUE(shape) << allLines();
      // The first loader line notes the old version.
      EXPECT_EQ(shapeTest::lines()[0], "... Shape with old version.");
      EXPECT_EQ(shape->mReadVersion, version);
      ASSERT_EQ(shape->numNodes, twin->numNodes);
      for (S32 i = 0; i < shape->numNodes; i++)
      {
         EXPECT_EQ(shape->nodes[i].nameIndex, twin->nodes[i].nameIndex);
         EXPECT_EQ(shape->nodes[i].parentIndex, twin->nodes[i].parentIndex);
         EXPECT_EQ(shape->nodes[i].firstChild, twin->nodes[i].firstChild);
         EXPECT_EQ(shape->defaultTranslations[i], twin->defaultTranslations[i]);
      }
      ASSERT_EQ(shape->numObjects, 1);
      EXPECT_EQ(shape->objects[0].startMeshIndex, 0);
      EXPECT_EQ(shape->smallestVisibleDL, twin->smallestVisibleDL);
      EXPECT_EQ(shape->smallestVisibleSize, 5.0f); // the last detail not below 0
      ASSERT_EQ(shape->numDetails, 3);
      // In old files the last detail has size -1 and no max error.
      EXPECT_EQ(shape->details[2].size, -1.0f);
      EXPECT_EQ(shape->details[1].maxError, -1.0f);
      ASSERT_EQ(shape->numMeshes, twin->numMeshes);
      for (S32 m = 0; m < shape->numMeshes; m++)
      {
         const TSMesh* a = shape->meshes[m];
         const TSMesh* b = twin->meshes[m];
         ASSERT_TRUE(a && b);
         ASSERT_EQ(a->verts.size(), b->verts.size());
         for (S32 v = 0; v < a->verts.size(); v++)
            EXPECT_EQ(a->verts[v], b->verts[v]);
         ASSERT_EQ(a->indices.size(), b->indices.size());
         for (S32 i = 0; i < a->indices.size(); i++)
            EXPECT_EQ(a->indices[i], b->indices[i]);
         EXPECT_EQ(a->primitives.size(), b->primitives.size());
         EXPECT_EQ(a->mBounds.min, b->mBounds.min);
         EXPECT_EQ(a->mBounds.max, b->mBounds.max);
         EXPECT_EQ(a->mCenter, b->mCenter);
         // Computed, where the file's radius is a whole number.
         EXPECT_NEAR(a->mRadius, std::sqrt(3.0f), 1e-5f);
      }
      // Twelve triangles, two for each of the cube's six faces.
      EXPECT_EQ(shape->details[0].polyCount, 12);
      ASSERT_TRUE(shape->materialList);
      EXPECT_STREQ(shape->materialList->getMaterialName(0), "cubeSkin");
      EXPECT_EQ(shape->materialList->getFlags(0), twin->materialList->getFlags(0));

      ASSERT_EQ(shape->sequences.size(), 1u);
      const TSShape::Sequence& seq = shape->sequences[0];
      EXPECT_EQ(seq.numKeyframes, 2);
      EXPECT_EQ(seq.flags, TSShape::Sequence::Cyclic);
      EXPECT_EQ(seq.baseRotation, 0);
      EXPECT_EQ(seq.baseTranslation, 0);
      EXPECT_TRUE(seq.rotationMatters.test(1));
      ASSERT_EQ(shape->groundTranslations.size(), 1u);
      EXPECT_EQ(shape->groundTranslations[0], Point3F(0, 1, 0));
      EXPECT_EQ(shape->nodeTranslations[1], Point3F(0, 0, 1));
      EXPECT_EQ(shape->triggers.size(), 1u);
      Box3F box, twinBox;
      shape->computeDetailBounds(0, box);
      twin->computeDetailBounds(0, twinBox);
      EXPECT_EQ(box.min, twinBox.min);
      EXPECT_EQ(box.max, twinBox.max);
   }
}

TEST(TSShapeOldRead, EveryMeshKindLoads)
{
   for (S32 version : {18, 16})
      for (bool triangles : {false, true})
      {
         shapeTest::Prefs prefs(0, triangles);
         Shape s = allKindsShape();
         s.meshes[1].parent = -1; // old files share nothing
         s.meshes[1].verts = s.meshes[0].verts;
         s.sequences[0].flags &= ~1u; // no scales before 22
         // The scale set's first word is cleared along with the flag.
         s.sequences[0].sets[ScaleSet][0] = 0;
         auto shape = load(write(s, version));
         ASSERT_TRUE(shape) << version << "\n" << allLines();
         EXPECT_EQ(shape->meshes[2]->getMeshType(), TSMesh::SkinMeshType);
         EXPECT_EQ(shape->meshes[3]->getMeshType(), TSMesh::SortedMeshType);
         EXPECT_EQ(shape->meshes[4]->getMeshType(), TSMesh::DecalMeshType);
         EXPECT_EQ(shape->meshes[2]->verts[0], Point3F(1, 2, 3)); // the initial pose
         // Meshes from old files carry no merge indices.
         EXPECT_EQ(shape->meshes[0]->mergeIndices.size(), 0);
      }
}

TEST(TSShapeOldRead, KeyframesRunMemberByMemberAndAnimateAlike)
{
   auto twin = load(write(waveShape(), 24));
   auto old = load(write(waveShape(), 16));
   ASSERT_TRUE(twin && old) << allLines();
   ASSERT_EQ(old->nodeRotations.size(), twin->nodeRotations.size());
   for (U32 i = 0; i < twin->nodeRotations.size(); i++)
   {
      // After loading, the old file's keys are in the same member-by-member order as the new
      // file's, down to the exact bits.
      EXPECT_TRUE(quatEqual(old->nodeRotations[i], twin->nodeRotations[i])) << i;
      EXPECT_EQ(old->nodeTranslations[i], twin->nodeTranslations[i]) << i;
   }
   ASSERT_EQ(old->numObjectStates, twin->numObjectStates);
   for (S32 i = 0; i < twin->numObjectStates; i++)
      EXPECT_EQ(old->objectStates[i].vis, twin->objectStates[i].vis) << i;
   const TSShape::Sequence& seq = old->sequences[0];
   EXPECT_EQ(seq.baseRotation, 0);
   EXPECT_EQ(seq.baseObjectState, 2);

   for (F32 pos : {0.0f, 0.25f, 0.5f, 1.0f})
   {
      // Fresh instances for each position, so no thread state carries over between positions.
      TSShapeInstance a(twin.get(), false), b(old.get(), false);
      a.setSequence(a.addThread(), 0, pos);
      b.setSequence(b.addThread(), 0, pos);
      a.animate();
      b.animate();
      for (S32 n = 0; n < 3; n++)
         EXPECT_TRUE(matricesNear(a.mNodeTransforms[n], b.mNodeTransforms[n], 1e-6f)) << pos << " " << n;
      for (S32 o = 0; o < 2; o++)
         EXPECT_EQ(a.mMeshObjects[o].visibility, b.mMeshObjects[o].visibility) << pos << " " << o;
   }
}

TEST(TSShapeOldRead, OldExportersGiveClampedTranslucentMaterialsABorder)
{
   struct Case
   {
      U32 exporter;
      U32 flags, expect;
   } cases[] = {{115, 0x4, 0x104}, {115, 0x5, 0x5}, {115, 0x6, 0x6}, {115, 0x0, 0x0}, {116, 0x4, 0x4}};
   for (const Case& c : cases)
   {
      Shape s = cubeShape();
      s.exporterVersion = c.exporter;
      s.materials[0].flags = c.flags;
      auto shape = load(write(s, 18));
      ASSERT_TRUE(shape) << allLines();
      // The exporter version written to the file is kept on the shape.
      EXPECT_EQ(shape->mExporterVersion, S32(c.exporter));
      EXPECT_EQ(shape->materialList->getFlags(0), c.expect) << c.exporter << " " << c.flags;
   }
   // Without a material list the shape has none.
   Shape bare = cubeShape();
   bare.materials.clear();
   for (Mesh& m : bare.meshes)
      m.prims[0].mat = 0x10000000; // no material
   auto shape = load(write(bare, 18));
   ASSERT_TRUE(shape) << allLines();
   EXPECT_EQ(shape->materialList, nullptr);
}

TEST(TSShapeOldRead, SkinsBecomeObjects)
{
   struct Case
   {
      const char* name;
      S32 version;
      // The n-th skin of every detail goes to new object n. With first skins {0, 1, 3}, detail 0
      // holds skin 0 and detail 1 holds skins 1 and 2, so object 1 gets {0, 1} and object 2 gets
      // {null, 2}.
      std::vector<S32> firstSkin; // per detail
      S32 skins;
      // Per new object: its mesh entries as skin numbers, -1 for null.
      std::vector<std::vector<S32>> objects;
   } cases[] = {
       {"one per detail v21", 21, {0, 1, 2}, 2, {{0, 1}}},
       {"one per detail v18", 18, {0, 1, 2}, 2, {{0, 1}}},
       {"two in the first detail", 21, {0, 2, 3}, 3, {{0, 2}, {1}}},
       {"two in the second detail", 18, {0, 1, 3}, 3, {{0, 1}, {-1, 2}}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Shape s = cubeShape();
      for (S32 i = 0; i < c.skins; i++)
         s.skins.push_back(skinMesh(F32(10 + i)));
      s.detailFirstSkin = c.firstSkin;
      auto shape = load(write(s, c.version));
      ASSERT_TRUE(shape) << allLines();
      const S32 added = S32(c.objects.size());
      ASSERT_EQ(shape->numObjects, 1 + added);
      EXPECT_EQ(shape->subShapeNumObjects[0], 1 + added);
      EXPECT_FALSE(shape->mSkinsAreObjects);
      // The new objects' meshes follow the cube's three meshes, at index 3 onward.
      S32 start = 3;
      for (S32 o = 0; o < added; o++)
      {
         const TSShape::Object& obj = shape->objects[1 + o];
         // New objects get name index 0 and no node.
         EXPECT_EQ(obj.nameIndex, 0);
         EXPECT_EQ(obj.nodeIndex, -1);
         EXPECT_EQ(obj.startMeshIndex, start);
         ASSERT_EQ(obj.numMeshes, S32(c.objects[size_t(o)].size()));
         for (S32 m = 0; m < obj.numMeshes; m++)
         {
            const S32 skin = c.objects[size_t(o)][size_t(m)];
            TSMesh* mesh = shape->meshes[obj.startMeshIndex + m];
            if (skin < 0)
               EXPECT_EQ(mesh, nullptr);
            else
            {
               ASSERT_TRUE(mesh);
               EXPECT_EQ(mesh->getMeshType(), TSMesh::SkinMeshType);
               EXPECT_EQ(mesh->verts[0].x, F32(10 + skin));
            }
         }
         start += obj.numMeshes;
      }
      // The new objects' states follow the old object's, all visible.
      ASSERT_EQ(shape->numObjectStates, 1 + added);
      for (S32 o = 0; o < added; o++)
      {
         EXPECT_EQ(shape->objectStates[1 + o].vis, 1.0f);
         EXPECT_EQ(shape->objectStates[1 + o].frameIndex, 0);
      }
      // The sequence's base object state is checked to equal the number of added objects.
      EXPECT_EQ(shape->sequences[0].baseObjectState, added);
   }
}

TEST(TSShapeOldRead, SkippedLevelsDropTheirSkins)
{
   Shape s = cubeShape();
   s.skins = {skinMesh(10), skinMesh(11)};
   s.detailFirstSkin = {0, 1, 2};
   // With one level skipped, the first detail's skin is dropped and leaves a null entry, while the
   // second detail's skin, x 11, stays.
   shapeTest::Prefs prefs(1, false);
   auto shape = load(write(s, 18));
   ASSERT_TRUE(shape) << allLines();
   ASSERT_EQ(shape->numObjects, 2);
   const TSShape::Object& obj = shape->objects[1];
   ASSERT_EQ(obj.numMeshes, 2);
   EXPECT_EQ(shape->meshes[obj.startMeshIndex], nullptr);
   ASSERT_TRUE(shape->meshes[obj.startMeshIndex + 1]);
   EXPECT_EQ(shape->meshes[obj.startMeshIndex + 1]->verts[0].x, 11.0f);
}

TEST(TSShapeOldRead, RefusesBadFiles)
{
   // The version 18 cube loads, so each case below fails only because of its one change.
   const std::vector<U8> good = write(cubeShape(), 18);
   ASSERT_TRUE(load(good));
   // Cut anywhere.
   for (size_t cut = 0; cut < good.size(); cut++)
      EXPECT_FALSE(load(std::vector<U8>(good.begin(), good.begin() + std::ptrdiff_t(cut)))) << cut;

   struct Case
   {
      const char* name;
      std::vector<U8> bytes;
   };
   std::vector<Case> cases;
   Shape s = cubeShape();
   s.names[1] = std::string(300, 'n');
   cases.push_back({"300-byte name", write(s, 18)});
   s = cubeShape();
   s.names[1] = std::string("Cu\0be", 5);
   cases.push_back({"NUL inside a name", write(s, 18)});
   // Type words 5, 7 and the all-ones word are all above the highest allowed type, 4.
   for (U32 type : {5u, 7u, 0xFFFFFFFFu})
   {
      s = cubeShape();
      s.typeOverrides = {{1, type}};
      cases.push_back({"type word above 4", write(s, 18)});
   }
   s = cubeShape();
   s.sequences[0].setWords[VisSet] = 7;
   cases.push_back({"seven-word set", write(s, 18)});
   s = cubeShape();
   s.sequences[0].sets[RotSet][0] = 4; // node 2 of 2
   cases.push_back({"set member past the nodes", write(s, 18)});
   s = cubeShape();
   // Thirty keyframes in a version 16 file point past the stored key data.
   s.sequences[0].numKeyframes = 30;
   cases.push_back({"old keyframes past the data", write(s, 16)});
   s = cubeShape();
   s.skins = {skinMesh(10)};
   // First skins must not decrease from one detail to the next; 3 followed by 1 does.
   s.detailFirstSkin = {0, 3, 1};
   cases.push_back({"first skins out of order", write(s, 18)});
   for (const Case& c : cases)
   {
      EXPECT_FALSE(load(c.bytes)) << c.name;
      ASSERT_FALSE(shapeTest::lines().empty()) << c.name;
      // Every refusal ends with a loader line containing "bad shape file".
      EXPECT_NE(shapeTest::lines().back().find("bad shape file"), std::string::npos) << c.name << "\n"
                                                                                     << allLines();
   }
}
