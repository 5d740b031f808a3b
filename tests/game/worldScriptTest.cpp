// The world script of tests/scripts (world.cs, run by the game program as
// a script test too) looked at in its picture: sky over the valley, grass
// below, the lake only on the east side where it lies, and the orange box
// shape where it stands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shapeWriter.h"
#include "core/fileStream.h"
#include "core/zipTestArchive.h"
#include "dgl/gBitmap.h"

namespace
{
enum Kind
{
   Other,
   SkyKind,
   GrassKind,
   WaterKind,
   BoxKind,
};

// The script's textures: light blue sky faces, green grass, deep blue water.
Kind kindOf(const ColorI& c)
{
   if (c.blue > 170 && c.blue > c.green && c.green > c.red) return SkyKind;
   if (c.blue > 100 && c.blue < 200 && c.red < 80 && c.blue > c.green + 40) return WaterKind;
   if (c.green > c.red + 20 && c.green > c.blue + 20) return GrassKind;
   if (c.red > 120 && c.green > 40 && c.green < 130 && c.blue < 60) return BoxKind;
   return Other;
}

// Pixels of the kind in the rectangle (y from the top), in hundredths.
S32 share(const GBitmap& picture, Kind kind, S32 left, S32 top, S32 right, S32 bottom)
{
   S32 hits = 0, total = 0;
   for (S32 y = top; y < bottom; y++)
      for (S32 x = left; x < right; x++)
      {
         ColorI c;
         if (!picture.getColor(U32(x), U32(y), c)) continue;
         total++;
         if (kindOf(c) == kind) hits++;
      }
   return total ? hits * 100 / total : 0;
}
} // namespace

TEST(WorldScriptTest, PictureShowsSkyAboveGrassAndTheLakeToTheEast)
{
   const std::filesystem::path program = std::filesystem::current_path().parent_path() / "KestrovaGames";
   const char* source = std::getenv("KG_TEST_SOURCE_DIR");
   if (!source || !std::filesystem::exists(program))
      GTEST_SKIP() << "needs the game program next to the tests and KG_TEST_SOURCE_DIR";

   ZipTest::TempFolder folder;
   const std::filesystem::path work(folder.path());
   const std::filesystem::path scripts = std::filesystem::path(source) / "tests/scripts";
   std::filesystem::copy(scripts / "world.cs", work / "world.cs");
   std::filesystem::copy(scripts / "world.files", work, std::filesystem::copy_options::recursive);
   // The box is the writer's cube without its collision detail; the copy
   // beside the script for the script test is the same file.
   shapeWriter::Shape box = shapeWriter::cubeShape();
   box.details.resize(2);
   const std::vector<U8> bytes = shapeWriter::write(box, 24);
   const std::string written(bytes.begin(), bytes.end());
   std::ifstream kept(scripts / "world.files/world/box.dts", std::ios::binary);
   std::stringstream keptText;
   keptText << kept.rdbuf();
   EXPECT_TRUE(keptText.str() == written) << "world.files/world/box.dts is not the writer's box";
   std::ofstream(work / "world/box.dts", std::ios::binary) << written;
   const std::filesystem::path runtime = work / "run";
   std::filesystem::create_directories(runtime);
   std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
   const std::string command = "cd '" + work.string() + "' && XDG_RUNTIME_DIR='" + runtime.string() +
                               "' timeout 90 '" + program.string() + "' world.cs > world.log 2>&1";
   ASSERT_EQ(std::system(command.c_str()), 0);
   std::ifstream log(work / "world.log");
   std::stringstream text;
   text << log.rdbuf();
   ASSERT_NE(text.str().find("5 s later: control object is the eye: 1, ghosts 6 for 6 server objects"),
             std::string::npos)
       << text.str();

   FileStream stream;
   ASSERT_TRUE(stream.open((work / "screenshots/world.png").string().c_str(), FileStream::AccessRead));
   GBitmap picture;
   ASSERT_TRUE(picture.readPNG(stream));
   const S32 w = S32(picture.getWidth()), h = S32(picture.getHeight());
   ASSERT_GT(w, 100);
   ASSERT_GT(h, 100);

   // Above the valley's far end: sky. Along the bottom to the west: grass.
   EXPECT_GE(share(picture, SkyKind, w * 2 / 5, h / 50, w * 3 / 5, h / 5), 95);
   EXPECT_GE(share(picture, GrassKind, w / 50, h * 9 / 10, w * 2 / 5, h * 49 / 50), 95);
   // The lake lies east of the valley below the horizon, and only there.
   EXPECT_GE(share(picture, WaterKind, w * 4 / 5, h * 7 / 10, w * 49 / 50, h * 19 / 20), 95);
   EXPECT_EQ(share(picture, WaterKind, 0, h / 2, w / 2, h), 0);
   // Nothing under the sky line is sky, nothing above the horizon is water.
   EXPECT_EQ(share(picture, SkyKind, 0, h * 3 / 5, w, h), 0);
   EXPECT_EQ(share(picture, WaterKind, 0, 0, w, h / 2), 0);
   // The box stands in the valley 120 north and 20 west of the eye, 16
   // high: left of the middle, below the horizon; nowhere east of it.
   EXPECT_GE(share(picture, BoxKind, w * 39 / 100, h * 65 / 100, w * 44 / 100, h * 71 / 100), 90);
   EXPECT_EQ(share(picture, BoxKind, w / 2, 0, w, h), 0);
   EXPECT_EQ(share(picture, BoxKind, 0, 0, w, h / 2), 0);
}
