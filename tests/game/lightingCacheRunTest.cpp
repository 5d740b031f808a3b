// The lighting cache across runs of the game program: a mission of terrain,
// a sun and two buildings lit by one run and loaded by the next in the same
// folder (the same picture, no relight), a read-only cache used as it is,
// and damaged caches that leave exactly what a clean relight makes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/zipTestArchive.h"
#include "platform/types.h"

namespace fs = std::filesystem;

namespace
{
// Terrain, sun, two copies of the demo's house and an eye looking at them.
// "mode.cs" says whether to save a picture; without one the run ends once
// the scene is lit.
const char* kMissionScript = R"(
$timeAdvance = 100;
$pref::Net::PacketRateToClient = 32;
$pref::Video::resolution = "640 480 32";
$pref::Video::fullScreen = false;
if (!createCanvas("Lighting cache"))
{
   echo("no display device");
   quit();
}
exec("mode.cs");
if (!isFile("m/hills.ter"))
   makeTestTerrain("m/hills", "m/grass");
new TerrainBlock(Terrain) { terrainFile = "m/hills.ter"; squareSize = 8; };
new Sun(MissionSun) { azimuth = 30; elevation = 50; color = "0.75 0.72 0.62 1"; ambient = "0.3 0.3 0.3 1"; };
new InteriorInstance(HouseA) { interiorFile = "m/building.dif"; position = "-12 40 -8"; rotation = "0 0 1 35"; };
new InteriorInstance(HouseB) { interiorFile = "m/building.dif"; position = "12 44 -8"; rotation = "0 0 1 -20"; };
datablock ShapeBaseData(EyeData) { cameraDefaultFov = 90; };
new ShapeBase(Eye) { dataBlock = EyeData; position = "0 0 6"; };

function GameConnection::onConnect(%client)
{
   %client.setControlObject(Eye);
   %client.activateGhosting();
}

function GameConnection::onGhostAlwaysObjectsReceived(%this)
{
   $Client::MissionFile = "m/cached.mis";
   lightScene("onLit", "");
}

function onLit()
{
   echo("Lit.");
   if (!$Test::picture)
      quit();
   else
      waitForEye(getRealTime());
}

function eyeGhost()
{
   return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(Eye));
}

function waitForEye(%start)
{
   if (!ServerConnection.getControlObject() && getRealTime() - %start < 20000)
      return schedule(100, 0, waitForEye, %start);
   if (eyeGhost())
      eyeGhost().setTransform(Eye.getTransform());
   schedule(1000, 0, finish);
}

function finish()
{
   screenShot("shot.png", "PNG");
   quit();
}

new GameConnection(ServerConnection);
ServerConnection.connectLocal();
new GuiControlProfile(GuiDefaultProfile);
Canvas.setContent(new GameTSCtrl(View) { extent = "320 240"; });
)";

std::string readText(const fs::path& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

std::vector<U8> readBytes(const fs::path& path)
{
   const std::string text = readText(path);
   return std::vector<U8>(text.begin(), text.end());
}

void writeBytes(const fs::path& path, const std::vector<U8>& bytes)
{
   std::ofstream(path, std::ios::binary | std::ios::trunc)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

U32 wordAt(const std::vector<U8>& bytes, size_t offset)
{
   U32 value = 0;
   if (offset + 4 <= bytes.size()) std::memcpy(&value, &bytes[offset], 4);
   return value;
}

void putWord(std::vector<U8>& bytes, size_t offset, U32 value)
{
   std::memcpy(&bytes[offset], &value, 4);
}

// Where each interior chunk of a cache file keeps its light-map section
// size word and its vertex section size word.
struct InteriorChunkPlace
{
   size_t start, lightMapSize, vertexSize, end;
};

std::vector<InteriorChunkPlace> interiorChunks(const std::vector<U8>& bytes)
{
   std::vector<InteriorChunkPlace> found;
   const U32 count = wordAt(bytes, 4);
   size_t at = 16; // version, count, the mission chunk's type and CRC
   for (U32 i = 1; i < count && at + 8 <= bytes.size(); i++)
   {
      const U32 type = wordAt(bytes, at);
      if (type == 2)
      {
         // The terrain's PNG: chunks up to and including IEND.
         size_t p = at + 8 + 8;
         for (;;)
         {
            const U32 length = U32(bytes[p]) << 24 | U32(bytes[p + 1]) << 16 | U32(bytes[p + 2]) << 8 | bytes[p + 3];
            const bool end = std::memcmp(&bytes[p + 4], "IEND", 4) == 0;
            p += 12 + length;
            if (end) break;
         }
         at = p;
         continue;
      }
      InteriorChunkPlace place;
      place.start = at;
      place.lightMapSize = at + 8;
      place.vertexSize = place.lightMapSize + 4 + wordAt(bytes, place.lightMapSize);
      place.end = place.vertexSize + 4 + wordAt(bytes, place.vertexSize);
      found.push_back(place);
      at = place.end;
   }
   return found;
}

class LightingCacheRunTest : public ::testing::Test
{
protected:
   ZipTest::TempFolder mFolder;
   fs::path mProgram, mWork, mRuntime;

   void SetUp() override
   {
      mProgram = fs::current_path().parent_path() / "KestrovaGames";
      const char* sourceDir = std::getenv("KG_TEST_SOURCE_DIR");
      if (!sourceDir || !fs::exists(mProgram)) GTEST_SKIP() << "needs the game program and KG_TEST_SOURCE_DIR";
      mWork = fs::path(mFolder.path()) / "mission";
      mRuntime = fs::path(mFolder.path()) / "run";
      fs::create_directories(mWork / "m");
      fs::create_directories(mRuntime);
      fs::permissions(mRuntime, fs::perms::owner_all);
      const fs::path art = fs::path(sourceDir) / "demo/art/scene";
      for (const char* name : {"building.dif", "buildingDoor.png", "buildingRoof.png", "buildingWall.png", "grass.png"})
         fs::copy_file(art / name, mWork / "m" / name);
      std::ofstream(mWork / "mission.cs") << kMissionScript;
   }

   // One run of the program in the mission folder; its messages.
   std::string run(bool picture)
   {
      std::ofstream(mWork / "mode.cs", std::ios::trunc) << "$Test::picture = " << (picture ? 1 : 0) << ";\n";
      fs::remove(mWork / "shot.png");
      const std::string command = "cd '" + mWork.string() + "' && XDG_RUNTIME_DIR='" + mRuntime.string() +
                                  "' SDL_VIDEODRIVER=offscreen timeout 100 '" + mProgram.string() +
                                  "' mission.cs > run.log 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << readText(mWork / "run.log");
      return readText(mWork / "run.log");
   }

   fs::path cacheFile()
   {
      for (const auto& entry : fs::directory_iterator(mWork / "m"))
         if (entry.path().extension() == ".ml") return entry.path();
      return {};
   }
};

bool has(const std::string& log, const char* text)
{
   return log.find(text) != std::string::npos;
}
} // namespace

TEST_F(LightingCacheRunTest, NextRunLoadsTheCacheAndDamagedOnesAreRelitCleanly)
{
   const std::string first = run(true);
   ASSERT_TRUE(has(first, "Lit.")) << first;
   EXPECT_TRUE(has(first, "Starting scene lighting...")) << first;
   EXPECT_TRUE(has(first, "Successfully saved mission lighting file: 'm/cached_")) << first;
   const fs::path cache = cacheFile();
   ASSERT_FALSE(cache.empty()) << first;
   const std::vector<U8> clean = readBytes(cache);
   const std::vector<U8> firstPicture = readBytes(mWork / "shot.png");
   ASSERT_FALSE(firstPicture.empty()) << first;
   const std::vector<InteriorChunkPlace> buildings = interiorChunks(clean);
   ASSERT_EQ(buildings.size(), 2u);

   // The second run loads what the first saved, before the scene is drawn,
   // and sees the same picture; the cache stays as it was.
   const auto written = fs::last_write_time(cache);
   const std::string second = run(true);
   EXPECT_TRUE(has(second, " Successfully loaded mission lighting file: 'm/cached_")) << second;
   EXPECT_FALSE(has(second, "Starting scene lighting...")) << second;
   EXPECT_FALSE(has(second, "Successfully saved")) << second;
   EXPECT_EQ(fs::last_write_time(cache), written);
   EXPECT_EQ(readBytes(cache), clean);
   EXPECT_TRUE(readBytes(mWork / "shot.png") == firstPicture) << "the loaded lighting draws differently";

   // Read-only, it is still used.
   fs::permissions(cache, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
   const std::string readOnly = run(false);
   EXPECT_TRUE(has(readOnly, " Successfully loaded mission lighting file: 'm/cached_")) << readOnly;
   EXPECT_FALSE(has(readOnly, "cannot be written to")) << readOnly;
   EXPECT_FALSE(has(readOnly, "Starting scene lighting...")) << readOnly;
   fs::permissions(cache, fs::perms::owner_write, fs::perm_options::add);

   // Damaged after a good first building: each is refused whole, and the
   // relight saves the clean run's light maps byte for byte.
   const InteriorChunkPlace& house = buildings[1];
   // The second building's vertex section replaced, what follows it kept.
   auto vertexSection = [&](const std::vector<U8>& section) {
      std::vector<U8> bytes(clean.begin(), clean.begin() + std::ptrdiff_t(house.vertexSize));
      const U32 size = U32(section.size());
      bytes.insert(bytes.end(), reinterpret_cast<const U8*>(&size), reinterpret_cast<const U8*>(&size) + 4);
      bytes.insert(bytes.end(), section.begin(), section.end());
      bytes.insert(bytes.end(), clean.begin() + std::ptrdiff_t(house.end), clean.end());
      return bytes;
   };
   const std::vector<U8> emptyVertices = vertexSection({});
   const std::vector<U8> zeroVertices = vertexSection(std::vector<U8>(1000000, 0));
   std::vector<U8> badIndex = clean;
   const U32 levels = wordAt(clean, house.lightMapSize + 4);
   putWord(badIndex, house.lightMapSize + 4 + 4 * (levels + 1) + 4, 999);
   const std::vector<U8> truncated(clean.begin(), clean.begin() + std::ptrdiff_t((house.start + house.end) / 2));
   const struct
   {
      const char* name;
      std::vector<U8> bytes;
   } cases[] = {
       {"empty vertex section", emptyVertices},
       {"1 MB of zeros for a vertex section", zeroVertices},
       {"light-map index beyond the building's maps", badIndex},
       {"cut off in the second building", truncated},
   };
   for (const auto& c : cases)
   {
      writeBytes(cache, c.bytes);
      const std::string log = run(false);
      EXPECT_TRUE(has(log, "Starting scene lighting...")) << c.name << "\n" << log;
      EXPECT_TRUE(readBytes(cache) == clean) << c.name;
   }
}
