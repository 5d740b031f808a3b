// Shape instances: detail selection by size, error and distance, the detail
// manager's frame records, re-skinning, collision mesh names and holders.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include "../core/zipTestArchive.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "instanceTestUtil.h"
#include "platform/platformWindow.h"
#include "sceneGraph/detailManager.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netStringTable.h"

using namespace instanceTest;

namespace
{
// gModelview is what scriptedModelview hands out in place of glGetFloatv, so
// selectCurrentDetailFromMatrix reads whatever matrix setModelviewDistance last built.
GLfloat gModelview[16];
// Ignores which matrix is asked for and always copies all 16 floats of gModelview.
void scriptedModelview(GLenum, GLfloat* out)
{
   std::memcpy(out, gModelview, sizeof(gModelview));
}

// Details of sizes 100, 50 and 20 over one four-mesh object; smallest
// visible size 5; sizes alone pick the detail.
Shape sizeShape()
{
   Shape s;
   s.names = {"Root", "Body", "DetailA", "DetailB", "DetailC"};
   s.nodes = {{0, -1}};
   s.objects = {{1, 3, 0, 0}};
   s.subShapes = {{0, 0, 0, 1, 1, 0}};
   // The first value of each detail is its name index, DetailA to DetailC at 2 to 4, and the last
   // is its size in pixels.
   s.details = {{2, 0, 0, 100.0f}, {3, 0, 1, 50.0f}, {4, 0, 2, 20.0f}};
   for (Detail& d : s.details)
      d.maxError = -1.0f;
   s.meshes = {cubeMesh(), cubeMesh(), cubeMesh()};
   s.materials = {{"bodySkin"}};
   s.objectStates = {{1.0f, 0, 0}};
   s.smallestVisibleSize = 5;
   // Detail 2, size 20, is the coarsest level marked visible; below 5 pixels nothing is drawn.
   s.smallestVisibleDL = 2;
   return s;
}

// A 640 x 480 view with a 90-degree frustum: 32 pixels per unit at 10.
class DetailTest : public ::testing::Test
{
protected:
   std::unique_ptr<TSShape> shape;
   std::unique_ptr<TSShapeInstance> inst;
   // The window size is saved here and restored in TearDown, because SetUp forces 640 x 480.
   S32 oldWidth = 0, oldHeight = 0;
   // Captured when the fixture is built, so a test that changes this static does not leak the
   // change into later tests.
   S32 oldSkip = TSShapeInstance::smNumSkipRenderDetails;

   void SetUp() override
   {
      // Every GL entry point is stubbed first and only then is glGetFloatv pointed at the scripted
      // matrix; in the other order the stubbing would overwrite it.
      glStubAll();
      gGLCall.glGetFloatv = scriptedModelview;
      Platform::getWindowSize(oldWidth, oldHeight);
      Platform::setWindowSize(640, 480);
      dglResetMatrixState();
      dglSetViewport(RectI(0, 0, 640, 480));
      // Width 2 at near distance 1 spread over 640 pixels gives 320 pixels per unit at distance 1,
      // so 32 at distance 10.
      dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000, false);
      // The description is encoded as a version 24 file and parsed back; a failed load stops the
      // test in SetUp.
      shape = shapeTest::load(write(sizeShape(), 24));
      ASSERT_TRUE(shape);
      inst.reset(new TSShapeInstance(shape.get(), false));
   }
   void TearDown() override
   {
      // The instance is built from shape.get(), so it goes first, while the shape it points into
      // is still alive.
      inst.reset();
      shape.reset();
      TSShapeInstance::smNumSkipRenderDetails = oldSkip;
      dglResetMatrixState();
      glStubAll();
      Platform::setWindowSize(oldWidth, oldHeight);
   }
   // Builds an identity matrix, since i % 5 == 0 hits exactly 0, 5, 10 and 15, the diagonal, then
   // sets element 13 to the distance.
   void setModelviewDistance(F32 distance)
   {
      for (S32 i = 0; i < 16; i++)
         gModelview[i] = i % 5 == 0 ? 1.0f : 0.0f;
      gModelview[13] = distance; // column-major: translation y
   }
};
} // namespace

TEST_F(DetailTest, DetailByPixelSize)
{
   // The intra fraction is the size's place between the chosen detail and the next finer one. 60
   // lies between 50 and 100, giving (60 - 50) / 50 = 0.2; 30 gives (30 - 20) / 30 = 1/3; 150
   // above the top size gives (150 - 100) / 100 = 0.5, capped at 1 for 250; 5 is not above the
   // smallest visible size, so -1.
   struct Case
   {
      F32 pixels;
      S32 detail;
      F32 intra;
   } cases[] = {{60, 1, 0.2f}, {250, 0, 1.0f}, {150, 0, 0.5f}, {30, 2, 1.0f / 3.0f}, {5, -1, 0.0f}};
   for (const Case& c : cases)
   {
      EXPECT_EQ(inst->selectCurrentDetail2(c.pixels), c.detail) << c.pixels;
      EXPECT_EQ(inst->getCurrentDetail(), c.detail) << c.pixels;
      EXPECT_NEAR(inst->getCurrentIntraDetail(), c.intra, 1e-6f) << c.pixels;
   }
}

TEST_F(DetailTest, SetCurrentDetailClampsAndSkips)
{
   // An intra value above 1 is clamped to 1.0.
   inst->setCurrentDetail(1, 1.7f);
   EXPECT_EQ(inst->getCurrentDetail(), 1);
   EXPECT_FLOAT_EQ(inst->getCurrentIntraDetail(), 1.0f);
   // With two levels skipped and level 3 allowed, detail 0 moves to 2 and the intra value is
   // forced to 1.0.
   TSShapeInstance::smNumSkipRenderDetails = 2;
   shape->smallestVisibleDL = 3;
   inst->setCurrentDetail(0, 0.4f);
   EXPECT_EQ(inst->getCurrentDetail(), 2);
   EXPECT_FLOAT_EQ(inst->getCurrentIntraDetail(), 1.0f);
   // A hidden detail, -1, is not moved by the skip.
   inst->setCurrentDetail(-1, 0.0f);
   EXPECT_EQ(inst->getCurrentDetail(), -1);
   // The smallest visible level bounds the skip.
   shape->smallestVisibleDL = 1;
   // Skipping two from detail 0 would reach 2, but the smallest visible level of 1 caps it at 1.
   inst->setCurrentDetail(0, 0.4f);
   EXPECT_EQ(inst->getCurrentDetail(), 1);
}

TEST_F(DetailTest, DetailByError)
{
   // Errors rise with coarseness; setting maxError to 0 makes the error path consider these
   // levels.
   const F32 errors[] = {0.0f, 0.1f, 0.4f};
   for (S32 i = 0; i < 3; i++)
   {
      shape->details[i].averageError = errors[i];
      shape->details[i].maxError = 0.0f;
   }
   // A tolerance above every level's error selects the coarsest level, 2, with intra-detail 0.
   EXPECT_EQ(inst->selectCurrentDetailByError(100.0f), 2);
   EXPECT_FLOAT_EQ(inst->getCurrentIntraDetail(), 0.0f);
   EXPECT_EQ(inst->selectCurrentDetailByError(2.0f), 1);
   EXPECT_NEAR(inst->getCurrentIntraDetail(), 1.0f - 1.0f / 3.0f, 1e-6f);
   // At 10 units the tolerance is 5 / 32 pixels: only detail 0 is fine enough.
   EXPECT_EQ(inst->selectCurrentDetail(10.0f), 0);
   EXPECT_NEAR(inst->getCurrentIntraDetail(), 1.0f - 5.0f / 32.0f, 1e-5f);
}

TEST_F(DetailTest, DetailByDistanceAndModelview)
{
   // At 10 units the shape covers 32 pixels, which lies in detail 2's span of 20 to 50: (32 - 20)
   // / 30 = 0.4.
   EXPECT_EQ(inst->selectCurrentDetail(10.0f), 2);
   EXPECT_NEAR(inst->getCurrentIntraDetail(), 0.4f, 1e-5f);
   // At 1 unit the shape covers 320 pixels, above the top size of 100, so detail 0.
   EXPECT_EQ(inst->selectCurrentDetail(1.0f), 0);
   // Far away the coarsest visible level shows rather than nothing.
   EXPECT_EQ(inst->selectCurrentDetail(1e6f), 2);
   // The fallback to the coarsest level comes with intra-detail 0.
   EXPECT_FLOAT_EQ(inst->getCurrentIntraDetail(), 0.0f);

   setModelviewDistance(10.0f);
   // An identity modelview moved 10 units gives the same choice as selectCurrentDetail(10).
   EXPECT_EQ(inst->selectCurrentDetailFromMatrix(), 2);
   setModelviewDistance(1e6f);
   // Unlike the direct call at the same distance, the matrix path returns -1 here.
   EXPECT_EQ(inst->selectCurrentDetailFromMatrix(), -1);
}

TEST_F(DetailTest, ManagerKeepsEachFramesChoice)
{
   DetailManager manager;
   TSShapeInstance other(shape.get(), false);

   manager.beginFrame();
   // Each instance gets a record holding its choice for this frame: inst at 1 unit, other at 10.
   manager.selectDetails(inst.get(), 1.0f, 1.0f);
   manager.selectDetails(&other, 10.0f, 1.0f);
   inst->setCurrentDetail(2, 0.0f); // anything may change it before the draw
   // Replaying the record restores detail 0, chosen at 1 unit, over the hand-set detail 2, and
   // returns true.
   EXPECT_TRUE(manager.selectCurrentDetail(inst.get()));
   EXPECT_EQ(inst->getCurrentDetail(), 0);
   EXPECT_TRUE(manager.selectCurrentDetail(&other));
   EXPECT_EQ(other.getCurrentDetail(), 2);
   // Same result as the direct selectCurrentDetail(10) in the previous test.
   EXPECT_NEAR(other.getCurrentIntraDetail(), 0.4f, 1e-5f);
   // A second selection in one frame reuses the record; the last one wins.
   manager.selectDetails(inst.get(), 10.0f, 1.0f);
   // Still two records: the second selection of inst did not add one.
   EXPECT_EQ(manager.getActiveCount(), 2u);
   EXPECT_TRUE(manager.selectCurrentDetail(inst.get()));
   // The replay now gives detail 2, from the 10-unit selection.
   EXPECT_EQ(inst->getCurrentDetail(), 2);
   manager.endFrame();
   // endFrame leaves the frame, so selections made now belong to no frame.
   EXPECT_FALSE(manager.isInFrame());

   // Frame 2: only the other instance is selected; the first one's record
   // is recycled at the frame's end.
   DetailRecord* old = inst->detailRecord;
   manager.beginFrame();
   manager.selectDetails(&other, 100.0f, 0.1f); // ten times the size at 100 units
   manager.endFrame();
   // The instance not selected this frame loses its record, which moves to the free list: 1 active
   // and 1 free.
   EXPECT_EQ(inst->detailRecord, nullptr);
   EXPECT_EQ(manager.getActiveCount(), 1u);
   EXPECT_EQ(manager.getFreeCount(), 1u);
   inst->setCurrentDetail(1, 0.5f);
   // With no record, selectCurrentDetail returns false and leaves the hand-set detail 1 as it was.
   EXPECT_FALSE(manager.selectCurrentDetail(inst.get()));
   EXPECT_EQ(inst->getCurrentDetail(), 1);
   EXPECT_TRUE(manager.selectCurrentDetail(&other));
   EXPECT_EQ(other.getCurrentDetail(), 2);

   // Frame 3: the recycled record goes to a third instance.
   TSShapeInstance third(shape.get(), false);
   manager.beginFrame();
   manager.selectDetails(&third, 1.0f, 1.0f);
   // The freed record is reused, not a new one allocated.
   EXPECT_EQ(third.detailRecord, old);
   // The recycled record now belongs to third, so inst still has none.
   EXPECT_FALSE(manager.selectCurrentDetail(inst.get()));
   EXPECT_TRUE(manager.selectCurrentDetail(&third));
   manager.endFrame();
   // The frame counter reads 3 after the third beginFrame.
   EXPECT_EQ(manager.getFrame(), 3u);
}

TEST_F(DetailTest, ManagerWithoutAnyDetailTouchesNoRecord)
{
   DetailManager manager;
   TSShapeInstance* doomed = new TSShapeInstance(shape.get(), false);
   manager.beginFrame();
   manager.selectDetails(doomed, 1.0f, 1.0f);
   DetailRecord* record = doomed->detailRecord;
   ASSERT_NE(record, nullptr);
   // An instance deleted with a live record leaves it unowned.
   delete doomed;
   // Deleting the instance clears the record's back-pointer; endFrame then runs over a record with
   // no instance.
   EXPECT_EQ(record->instance, nullptr);
   manager.endFrame();

   // With the detail count forced to 0, selectDetails hands out no record and selectCurrentDetail
   // returns false.
   shape->numDetails = 0;
   manager.beginFrame();
   manager.selectDetails(inst.get(), 1.0f, 1.0f);
   EXPECT_EQ(inst->detailRecord, nullptr);
   EXPECT_FALSE(manager.selectCurrentDetail(inst.get()));
   manager.endFrame();
   // Puts back the count of sizeShape's three details before TearDown destroys the instance and
   // the shape.
   shape->numDetails = 3;
}

namespace
{
// Filled by collectLine with every console line, so tests can search the output.
std::vector<std::string> gLines;
void collectLine(S32, const char* line)
{
   gLines.push_back(line);
}

// Console, resources over a temporary folder and textures without GL.
class InstanceTest : public ::testing::Test
{
protected:
   ZipTest::WorkingFolder folder;

   void SetUp() override
   {
      // A console left active by an earlier test is shut down so that init starts from a fresh
      // state.
      if (Con::isActive()) Con::shutdown();
      Con::init();
      gLines.clear();
      Con::addConsumer(collectLine);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      // reSkin takes ids from this table, so it must exist before any instance is re-skinned.
      NetStringTable::create();
   }
   void TearDown() override
   {
      NetStringTable::destroy();
      // The texture manager gets preDestroy before destroy, and everything is torn down in the
      // reverse of the order SetUp created it.
      TextureManager::preDestroy();
      TextureManager::destroy();
      ResourceManager::destroy();
      Con::removeConsumer(collectLine);
      Con::shutdown();
   }

   // Writes a 2 x 2 RGB PNG under the temporary folder; a failed ASSERT returns only from this
   // helper.
   void writePNG(const std::string& path)
   {
      GBitmap bitmap(2, 2, false, GBitmap::RGB);
      FileStream out;
      ASSERT_TRUE(out.open(folder.file(path).c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(out));
      out.close();
   }

   // Hands a loaded shape to the resource manager under path.
   Resource<TSShape> addShape(const char* path, const Shape& description)
   {
      std::unique_ptr<TSShape> shape = shapeTest::load(write(description, 24));
      EXPECT_TRUE(shape);
      // release passes ownership of the loaded shape to the resource manager, and load then gives
      // back a handle to it by path.
      EXPECT_TRUE(gResourceManager->add(path, shape.release()));
      return Resource<TSShape>(gResourceManager->load(path));
   }

   static std::string textureName(TSShapeInstance& inst, U32 index)
   {
      // A material with no name yields an empty string, so EXPECT_EQ can compare it with a
      // std::string.
      const char* name = inst.getMaterialList()->getMaterial(index).getName();
      return name ? name : "";
   }
};
} // namespace

TEST_F(InstanceTest, ReSkinSwapsTheBaseNameWithinTheFolder)
{
   std::filesystem::create_directories(folder.file("shapes"));
   writePNG("shapes/soldier.base.png");
   writePNG("shapes/soldier.red.png");
   writePNG("shapes/gun.png");
   writePNG("shapes/base.png");
   writePNG("evil.png"); // one folder up: must never be reached by a path in the name
   // Both the shapes folder and the folder above it are searched, so evil.png would be found if a
   // name led there.
   gResourceManager->addPath("shapes");
   gResourceManager->addPath(".");

   Shape description = sizeShape();
   description.materials = {{"soldier.base.png"}, {"gun.png"}, {"base.png"}};
   Resource<TSShape> resource = addShape("shapes/soldier.dts", description);
   ASSERT_FALSE(resource.isNull());
   TSShapeInstance inst(resource, true);
   // Before any re-skin the instance shares the shape's material list.
   EXPECT_FALSE(inst.ownMaterialList());

   // Only material 0 contains "base" with a prefix; "red" turns soldier.base.png into
   // soldier.red.png. Bases with no file, such as "blue", bases with path parts, and the empty
   // base all keep the material's own texture. gun.png has no "base", and the bare base.png is
   // never renamed.
   struct Case
   {
      const char* base;
      const char* texture;
      const char* bare; // the material named just "base.png"
   } cases[] = {
       {"red", "shapes/soldier.red.png", "shapes/base.png"},
       {"blue", "shapes/soldier.base.png", "shapes/base.png"}, // missing: the material's own
       {"../evil", "shapes/soldier.base.png", "shapes/base.png"},
       {"a/b", "shapes/soldier.base.png", "shapes/base.png"},
       {"c:\\x", "shapes/soldier.base.png", "shapes/base.png"},
       {"", "shapes/soldier.base.png", "shapes/base.png"},
   };
   for (const Case& c : cases)
   {
      // addString returns the id that reSkin looks up.
      const U32 id = gNetStringTable->addString(c.base);
      EXPECT_TRUE(inst.reSkin(id)) << c.base;
      // After the first re-skin the instance holds a list of its own.
      EXPECT_TRUE(inst.ownMaterialList()) << c.base;
      EXPECT_EQ(textureName(inst, 0), c.texture) << c.base;
      EXPECT_EQ(textureName(inst, 1), "shapes/gun.png") << c.base;
      EXPECT_EQ(textureName(inst, 2), c.bare) << c.base;
   }
   // Id 0 returns every material to its original name.
   EXPECT_TRUE(inst.reSkin(0));
   EXPECT_EQ(textureName(inst, 0), "shapes/soldier.base.png");
   // An id with no text changes nothing.
   EXPECT_TRUE(inst.reSkin(gNetStringTable->addString("red")));
   // The unknown id 999 returns false and leaves the red skin in place.
   EXPECT_FALSE(inst.reSkin(999));
   EXPECT_EQ(textureName(inst, 0), "shapes/soldier.red.png");
   // The shape's own list is untouched.
   EXPECT_EQ(resource->materialList->getMaterial(0).getName(), std::string("shapes/soldier.base.png"));
}

TEST_F(InstanceTest, CollisionMeshNamesAreChecked)
{
   Shape description = sizeShape();
   // Only LOSfoo breaks the rule; losCol2 and COLbox pass, so the prefix check ignores case. The
   // detail named Collision-1 has a negative size.
   description.names = {"Root", "LOSfoo", "losCol2", "COLbox", "Detail1", "Collision-1"};
   description.objects = {{1, 1, 0, 0}, {2, 1, 1, 0}, {3, 1, 2, 0}};
   description.subShapes = {{0, 0, 0, 1, 3, 0}};
   description.details = {{4, 0, 0, 10.0f}, {5, 0, 0, -1.0f}};
   description.objectStates = {{1.0f, 0, 0}, {1.0f, 0, 0}, {1.0f, 0, 0}};
   description.smallestVisibleDL = 0;
   Resource<TSShape> resource = addShape("shapes/crate.dts", description);
   ASSERT_FALSE(resource.isNull());
   // Loading logs lines too; clearing here keeps only the lines the constructor prints.
   gLines.clear();
   TSShapeInstance inst(resource, false);
   std::vector<std::string> complaints;
   for (const std::string& line : gLines)
      if (line.find("Collision mesh names") != std::string::npos) complaints.push_back(line);
   ASSERT_EQ(complaints.size(), 1u);
   // The message names the file without its folder and gives detail level 1, the negative-size
   // level.
   EXPECT_EQ(complaints[0], "crate.dts - Collision mesh names should start with Col or LOSCol, encountered "
                            "'LOSfoo' in detail level 1");
}

TEST_F(InstanceTest, HoldersTranslucencyAndPreferences)
{
   Shape empty = sizeShape();
   empty.details.clear();
   empty.smallestVisibleDL = -1;
   auto shape = shapeTest::load(write(empty, 24));
   // On failure the first loader line is printed to show why.
   ASSERT_TRUE(shape) << (shapeTest::lines().empty() ? "" : shapeTest::lines()[0]);
   TSShapeInstance inst(shape.get(), false);
   EXPECT_FALSE(inst.hasTranslucency());
   EXPECT_FALSE(inst.hasSolid());
   // With no details, any pixel size gives -1.
   EXPECT_EQ(inst.selectCurrentDetail2(100.0f), -1);

   auto solid = shapeTest::load(write(sizeShape(), 24));
   TSShapeInstance solidInst(solid.get(), false);
   EXPECT_TRUE(solidInst.hasSolid());
   EXPECT_FALSE(solidInst.hasTranslucency());

   // The count never goes below 0: decrementing at 0 stays 0.
   EXPECT_EQ(inst.decRefCount(), 0);
   EXPECT_EQ(inst.incRefCount(), 1);
   EXPECT_EQ(inst.decRefCount(), 0);
   EXPECT_EQ(inst.decRefCount(), 0);

   // 0.5 turns the always-alpha flag on; 0.995 turns it off.
   inst.setAlphaAlways(0.5f);
   EXPECT_TRUE(inst.mAlphaAlways);
   inst.setAlphaAlways(0.995f);
   EXPECT_FALSE(inst.mAlphaAlways);

   // init binds the $pref::TS variables to these statics, so setting a variable updates the
   // matching static.
   TSShapeInstance::init();
   Con::setVariable("$pref::TS::detailAdjust", "0.5");
   Con::setVariable("$pref::TS::skipRenderDLs", "1");
   Con::setVariable("$pref::TS::screenError", "2.5");
   Con::setVariable("$pref::TS::fogTexture", "1");
   EXPECT_FLOAT_EQ(TSShapeInstance::smDetailAdjust, 0.5f);
   EXPECT_EQ(TSShapeInstance::smNumSkipRenderDetails, 1);
   EXPECT_FLOAT_EQ(TSShapeInstance::smScreenError, 2.5f);
   EXPECT_TRUE(TSShapeInstance::smFogTexture);
   // The statics are set back by hand so later tests in the same process see these values.
   TSShapeInstance::smDetailAdjust = 1.0f;
   TSShapeInstance::smNumSkipRenderDetails = 0;
   TSShapeInstance::smScreenError = 5.0f;
   TSShapeInstance::smFogTexture = false;
   TSShapeInstance::destroyStatics();
}

// Decal "Mark" over the four-mesh object Body whose detail-1 mesh is empty:
// decal slots 0, 1 and 3 hold decal meshes, slot 2 none. Slot 1 has no
// mesh under it and slot 3 lies past Body's three meshes.
TEST(InstanceDecalTest, DecalMeshesFindTheirTargetOrGo)
{
   Shape description = sizeShape();
   description.names.push_back("Mark");
   description.subShapes[0].numDecals = 1;
   // Name 5 is Mark, appended after the five shape names; the four decal meshes pushed below take
   // mesh indices 3 to 6.
   description.decals = {{5, 4, 3, 0}};
   // The single decal state becomes the decal object's frame, 2.
   description.decalStates = {2};
   Mesh decal;
   decal.type = 2;
   decal.prims = {{0, 3, 0}};
   decal.indices = {0, 1, 2};
   for (S32 i = 0; i < 4; i++)
      description.meshes.push_back(decal);
   // Type 4 overrides on meshes 1 and 5 make both load as null: Body's detail-1 mesh and decal
   // slot 2.
   description.typeOverrides = {{1, 4}, {5, 4}};
   auto shape = shapeTest::load(write(description, 24));
   ASSERT_TRUE(shape) << (shapeTest::lines().empty() ? "" : shapeTest::lines()[0]);
   ASSERT_EQ(shape->meshes[1], nullptr);
   for (S32 m : {3, 4, 6})
      ASSERT_NE(shape->meshes[m], nullptr) << m;

   {
      TSShapeInstance inst(shape.get(), false);
      const TSShapeInstance::DecalObjectInstance& mark = inst.mDecalObjects[0];
      // The decal object targets mesh object 0, Body.
      EXPECT_EQ(mark.targetObject, &inst.mMeshObjects[0]);
      EXPECT_EQ(mark.nodeIndex, 0);
      EXPECT_EQ(mark.frame, 2);
      ASSERT_EQ(mark.meshList, &shape->meshes[3]);
      ASSERT_NE(mark.meshList[0], nullptr);
      // Slot 0's decal mesh targets Body's first mesh.
      EXPECT_EQ(static_cast<TSDecalMesh*>(mark.meshList[0])->targetMesh, shape->meshes[0]);
      // Slots 1 and 3 lose their decal meshes because no target mesh exists for them.
      EXPECT_EQ(mark.meshList[1], nullptr);
      EXPECT_EQ(mark.meshList[2], nullptr);
      EXPECT_EQ(mark.meshList[3], nullptr);
   }
   // A second instance of the same shape finds the slots already settled;
   // the shape then destroys each remaining mesh once.
   TSShapeInstance again(shape.get(), false);
   EXPECT_EQ(static_cast<TSDecalMesh*>(shape->meshes[3])->targetMesh, shape->meshes[0]);
   // The dropped decal meshes were removed from the shape's own table, so the second instance sees
   // nulls there.
   EXPECT_EQ(shape->meshes[4], nullptr);
   EXPECT_EQ(shape->meshes[6], nullptr);
}
