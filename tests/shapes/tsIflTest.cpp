/*
 * Tests how image-file-list materials are read. Each test writes the list text into a working
 * folder and registers "data" with the resource manager. It then loads the cube shape with
 * material 0 tied to that list and calls readIflMaterials. The checks cover the frame names
 * appended to the material list, the off-times built up in thirtieths of a second, repeated reads
 * that add nothing, and a missing list that leaves no frames.
 */
#include <gtest/gtest.h>

#include "../core/zipTestArchive.h"
#include "core/resManager.h"
#include "shapeTestUtil.h"
#include "shapes/tsMaterialList.h"

using namespace shapeWriter;

namespace
{
// A resource manager is created and destroyed for each test, so paths added in one test do not
// carry into the next.
class TSIflTest : public ::testing::Test
{
protected:
   ZipTest::WorkingFolder folder;

   void SetUp() override { ResourceManager::create(); }
   void TearDown() override { ResourceManager::destroy(); }

   // The cube with material 0 animated by the list named `listName`.
   static Shape animatedCube(const std::string& listName)
   {
      // The list's name is pushed last, so its name index is names.size() - 1, and the ifl entry
      // ties it to material slot 0.
      Shape s = cubeShape();
      s.names.push_back(listName);
      s.materials[0].flags = 0x08000003u;
      s.ifls = {{S32(s.names.size() - 1), 0}};
      return s;
   }
};
} // namespace

TEST_F(TSIflTest, FramesBecomeMaterialsOnce)
{
   // Tabs, a blank line and a last line without its newline.
   ZipTest::writeFile(folder.file("data/anim/ShapeIflSky.ifl"),
                      ZipTest::toBytes("sky1.png 2\r\n\tsky2\n\n  sky3.jpg 0"));
   // The list file is written under data/, so "data" must be on the resource path before the read
   // looks it up.
   gResourceManager->addPath("data");
   // The name uses a backslash while the file sits in the folder data/anim/, and the read still
   // finds it there.
   auto shape = shapeTest::load(write(animatedCube("anim\\ShapeIflSky.ifl"), 24));
   ASSERT_TRUE(shape);

   // The second pass must give the same four materials and three off-times, so reading again
   // appends no further frames.
   for (S32 pass = 0; pass < 2; pass++)
   {
      shape->readIflMaterials("data");
      TSMaterialList& list = *shape->materialList;
      // The slot's own material plus the three frames makes four, and the frames are stored
      // without their extensions.
      ASSERT_EQ(list.size(), 4u);
      EXPECT_STREQ(list.getMaterialName(1), "sky1");
      EXPECT_STREQ(list.getMaterialName(2), "sky2");
      EXPECT_STREQ(list.getMaterialName(3), "sky3");
      EXPECT_EQ(list.getFlags(3), 0x10000000u);
      ASSERT_EQ(shape->iflFrameOffTimes.size(), 3u);
      // Off-times add up per frame: sky1 counts 2 (2/30), sky2 has no count and adds 1 (3/30), and
      // sky3's 0 also adds 1 (4/30).
      EXPECT_FLOAT_EQ(shape->iflFrameOffTimes[0], 2.0f / 30.0f);
      EXPECT_FLOAT_EQ(shape->iflFrameOffTimes[1], 3.0f / 30.0f);
      EXPECT_FLOAT_EQ(shape->iflFrameOffTimes[2], 4.0f / 30.0f);
      EXPECT_EQ(shape->iflMaterials[0].firstFrame, 1);
      EXPECT_EQ(shape->iflMaterials[0].numFrames, 3);
   }
   // The shared name is left as the file had it.
   EXPECT_STREQ(shape->getName(shape->iflMaterials[0].nameIndex), "anim\\ShapeIflSky.ifl");
}

TEST_F(TSIflTest, MissingListShowsTheSlot)
{
   // No file is written for this name, so the read fails and leaves firstFrame and numFrames at 0
   // with the material list unchanged.
   auto shape = shapeTest::load(write(animatedCube("ShapeIflMissing.ifl"), 24));
   ASSERT_TRUE(shape);
   shape->readIflMaterials("data");
   EXPECT_EQ(shape->iflMaterials[0].firstFrame, 0);
   EXPECT_EQ(shape->iflMaterials[0].numFrames, 0);
   EXPECT_EQ(shape->materialList->size(), 1u);
}
