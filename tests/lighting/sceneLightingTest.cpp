// Lighting a mission with a terrain block and a sun: the stepped pass, the
// ".ml" cache (written, reused, rejected, protected) and the cache purge.

#include "terrain/terrainTestFixture.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingPack.h"
#include "lighting/sceneLighting.h"
#include "lighting/shadowVolumeBSP.h"
#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneGraph.h"

#include <sys/stat.h>

namespace fs = std::filesystem;
using FileLayout = terrainTest::FileLayout;

namespace
{
// Holds one LightInfo and hands its address to the light manager whenever lights are registered.
// The sun and the static lamp both use it, so each instance must outlive any pass that reads its
// light.
class SunOwner : public SimObject
{
public:
   LightInfo light;
   // The bool argument is ignored, so the light is added on every registration request.
   void registerLights(LightManager* manager, bool) override { manager->addLight(&light); }
};

// A static shape whose collision polygons are its box.
class BoxShape : public SceneObject
{
public:
   // The object box spans 10 x 10 x 10 units from z 0 upward, so the box's foot sits at the given
   // position; the transform only translates.
   explicit BoxShape(const Point3F& position)
   {
      setObjBox(Box3F(Point3F(-5, -5, 0), Point3F(5, 5, 10)));
      MatrixF transform(true);
      transform.setPosition(position);
      setWorldTransform(transform);
   }
   // Ignores the query box and sphere and always reports the whole box, so every caller receives
   // all of its faces.
   bool buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
   {
      list->setObject(this);
      list->setTransform(getTransform(), getScale());
      list->addBox(getObjBox());
      return true;
   }
};

// Static geometry that stops rays inside its box.
class BlockerBox : public SceneObject
{
public:
   // resetWorldBox follows setObjBox so that the world box matches the box just given.
   explicit BlockerBox(const Box3F& box)
   {
      mTypeMask = 0x80000000u;
      setObjBox(box);
      resetWorldBox();
   }
   // Tests the segment against the object box. On a hit it fills the fraction t along the segment
   // and the face normal. On a miss it returns false and leaves info untouched.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      F32 t;
      Point3F normal;
      if (!getObjBox().collideLine(start, end, &t, &normal)) return false;
      info->t = t;
      info->normal = normal;
      info->object = this;
      return true;
   }
};

// Exposes mServerObject, so a ghost can be tied to its server block without a real network.
struct LocalClientBlock : TerrainBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

// Reads the whole file as bytes. If the file is missing, the stream yields nothing and the vector
// is empty.
std::vector<U8> readFile(const fs::path& path)
{
   std::ifstream in(path, std::ios::binary);
   return std::vector<U8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates any missing parent folders and truncates an existing file before writing.
void writeFile(const fs::path& path, const std::vector<U8>& bytes)
{
   fs::create_directories(path.parent_path());
   std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
} // namespace

// Builds a server terrain block and its client ghost, a connection to the server and a sun. Each
// test then drives SceneLighting against that scene.
class SceneLightingTest : public TerrainTest
{
protected:
   TerrainBlock* mServer = nullptr;
   TerrainBlock* mClient = nullptr;
   GameConnection* mConnection = nullptr;
   SunOwner* mSun = nullptr;
   // Progress values read after each step of the last finishPass, in step order.
   std::vector<F32> mProgress;

   void SetUp() override
   {
      TerrainTest::SetUp();
      // Pins the real-time clock to one constant until TearDown clears the override.
      Platform::setRealMillisecondsOverride(1000);
      gClientSceneGraph = new SceneGraph(true);
      mConnection = new GameConnection;
      ASSERT_TRUE(mConnection->registerObject());
      mConnection->setMissionCRC(0x1234);
      NetConnection::setConnectionToServer(mConnection);
      mSun = new SunOwner;
      mSun->light.mType = LightInfo::Vector;
      mSun->light.mDirection.set(0.5f, 0.5f, -0.5f);
      mSun->light.mColour.set(0.8f, 0.8f, 0.8f);
      mSun->light.mAmbient.set(0.35f, 0.35f, 0.35f);
      ASSERT_TRUE(mSun->registerObject());
      Sim::getLightSet()->addObject(mSun);
      Con::setVariable("$Client::MissionFile", "missions/test.mis");
      // cb counts completed lighting requests in $cbCount. Every test that passes "cb" reads that
      // count through callbacks().
      Con::evaluate("function cb() { $cbCount++; }");
      Con::setIntVariable("$cbCount", 0);
   }

   void TearDown() override
   {
      // The connection is unhooked and the objects are deleted before the scene graph, so no
      // registered object is left pointing into a freed graph.
      if (mConnection) mConnection->deleteObject();
      NetConnection::setConnectionToServer(nullptr);
      if (mSun) mSun->deleteObject();
      if (mClient) mClient->deleteObject();
      if (mServer) mServer->deleteObject();
      delete gClientSceneGraph;
      gClientSceneGraph = nullptr;
      Platform::clearRealMillisecondsOverride();
      // Resets the preferences that tests set, so that later tests see them empty again.
      for (const char* name : {"$pref::sceneLighting::cacheSize", "$pref::sceneLighting::purgeMethod",
                               "$pref::sceneLighting::terrainGenerateLevel"})
         Con::setVariable(name, "");
      TerrainTest::TearDown();
   }

   // The default raw height 3200 gives flat ground 100 units up, at the same 32-per-unit scale the
   // ridge test uses (32 * 300 for 300 units).
   void makeTerrain(std::function<U16(S32, S32)> height = [](S32, S32) { return U16(3200); })
   {
      FileLayout layout;
      layout.names = {};
      layout.height = std::move(height);
      addFile("t/light.ter", terrainTest::makeBytes(layout));
      mServer = addBlock("t/light.ter");
      ASSERT_NE(mServer, nullptr);
      // Packs the server block's initial state and unpacks it into a new ghost. The input stream
      // is cut to the bytes actually written.
      U8 buffer[1024];
      BitStream out(buffer, sizeof(buffer));
      mServer->packUpdate(nullptr, TerrainBlock::InitMask, &out);
      BitStream in(buffer, out.getPosition());
      LocalClientBlock* client = new LocalClientBlock;
      // The server link is set before the ghost unpacks and registers.
      client->linkServer(mServer);
      client->setNetFlags(NetObject::GhostFlag);
      client->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(client->registerObject());
      mClient = client;
   }

   // Runs the steps of a started pass, recording the progress after each.
   void finishPass()
   {
      mProgress.clear();
      // The cap of 10000 steps keeps a pass that never ends from hanging the test. The assertion
      // below then reports it as a failure.
      for (U32 i = 0; i < 10000 && SceneLighting::isLighting(); i++)
      {
         // Each step advances simulation time by 1 ms, which lets the stepped pass run.
         Sim::advanceTime(1);
         mProgress.push_back(Con::getFloatVariable("$SceneLighting::lightingProgress"));
      }
      ASSERT_FALSE(SceneLighting::isLighting());
   }

   S32 callbacks() { return Con::getIntVariable("$cbCount"); }

   // The cache files under missions/.
   std::vector<fs::path> caches()
   {
      // Only direct children of missions/ with the ".ml" extension are counted. If the folder is
      // missing, the list is empty.
      std::vector<fs::path> found;
      if (fs::exists(mFolder / "missions"))
         for (const auto& entry : fs::directory_iterator(mFolder / "missions"))
            if (entry.path().extension() == ".ml") found.push_back(entry.path());
      return found;
   }

   fs::path lightOnce()
   {
      // A true result means a stepped pass was started rather than a cache being loaded at once.
      EXPECT_TRUE(SceneLighting::lightScene("cb", 0));
      finishPass();
      const auto files = caches();
      EXPECT_EQ(files.size(), 1u);
      // Returns an empty path when no cache was written, so callers go on and fail on their own
      // checks.
      return files.empty() ? fs::path() : files[0];
   }

   // Reads one 16-bit texel of the client light map. In the values these tests expect, bit 0 is
   // set, red sits in bits 1–5, green in bits 6–10 and blue in bits 11–15.
   U16 pixel(S32 x, S32 y) const { return *reinterpret_cast<const U16*>(mClient->getLightMap()->getAddress(x, y)); }

   // Matches captured messages that begin with prefix, for lines whose tail holds a CRC or path
   // that varies.
   bool printedPrefix(const std::string& prefix)
   {
      for (const CapturedMessage& m : messages())
         if (m.text.compare(0, prefix.size(), prefix) == 0) return true;
      return false;
   }
};

TEST_F(SceneLightingTest, CacheIsWrittenThenReused)
{
   makeTerrain();
   const fs::path cache = lightOnce();
   EXPECT_EQ(callbacks(), 1);
   // The progress variable must reach 0.5 and 1.0 exactly at some step during the pass.
   EXPECT_NE(std::find(mProgress.begin(), mProgress.end(), 0.5f), mProgress.end());
   EXPECT_NE(std::find(mProgress.begin(), mProgress.end(), 1.0f), mProgress.end());
   // rfind at position 0 returning 0 means the file name begins with "test_", taken from the
   // mission file test.mis.
   EXPECT_EQ(cache.filename().string().rfind("test_", 0), 0u) << cache;
   // Flat ground, the light normalised: 0.35 + 0.8 x 0.577 = 0.81, 25 of 31.
   EXPECT_EQ(pixel(100, 100), U16((25 << 11) | (25 << 6) | (25 << 1) | 1));

   // The cache restores a light map that was changed meanwhile.
   std::vector<U16> lit(512 * 512);
   // 512 x 512 texels at 2 bytes each are saved, then the same span is overwritten with a fill
   // pattern.
   std::memcpy(lit.data(), mClient->getLightMap()->getBits(), lit.size() * 2);
   std::memset(mClient->getLightMap()->getBits(), 0x42, lit.size() * 2);
   messages().clear();
   // With a cache present and mode 0, no pass is started (false), yet the callback still runs.
   EXPECT_FALSE(SceneLighting::lightScene("cb", 0));
   EXPECT_EQ(callbacks(), 2);
   EXPECT_TRUE(printedPrefix(" Successfully loaded mission lighting file: 'missions/test_"));
   U32 wrong = 0;
   for (U32 i = 0; i < lit.size(); i++)
      wrong += reinterpret_cast<const U16*>(mClient->getLightMap()->getBits())[i] != (lit[i] | 1);
   EXPECT_EQ(wrong, 0u);
}

TEST_F(SceneLightingTest, ModesAndReadOnlyCaches)
{
   makeTerrain();
   const fs::path cache = lightOnce();
   const std::vector<U8> bytes = readFile(cache);
   // Makes the cache read-only for everyone, so any attempt to rewrite it fails.
   fs::permissions(cache, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

   messages().clear();
   // Modes are passed as strings through the console, and both the upper-case and mixed-case
   // spellings are accepted.
   Con::evaluate("$ok = lightScene(\"cb\", \"FORCEWRITABLE\");");
   // ForceWritable with an unwritable cache refuses to light and returns false. It still calls
   // back and leaves the file byte for byte unchanged.
   EXPECT_FALSE(Con::getBoolVariable("$ok"));
   EXPECT_EQ(callbacks(), 2);
   EXPECT_TRUE(printedPrefix("SceneLighting::Light: Failed to light mission.  File 'missions/test_"));
   EXPECT_EQ(readFile(cache), bytes);

   messages().clear();
   // ForceAlways still relights. It only reports that it cannot persist, and the old file stays as
   // it was.
   Con::evaluate("$ok = lightScene(\"cb\", \"forceAlways\");");
   EXPECT_TRUE(Con::getBoolVariable("$ok"));
   finishPass();
   EXPECT_TRUE(printed("SceneLighting::light: unable to persist lighting!"));
   EXPECT_EQ(callbacks(), 3);
   EXPECT_EQ(readFile(cache), bytes);

   // A restart in the middle of a pass: the old cache stays until a pass ends.
   fs::permissions(cache, fs::perms::owner_write, fs::perm_options::add);
   // The light map is zeroed so the restarted pass works from blank texels.
   std::memset(mClient->getLightMap()->getBits(), 0, 512 * 512 * 2);
   ASSERT_TRUE(SceneLighting::lightScene("cb", SceneLighting::ForceWritable));
   // Four steps leave the first pass unfinished, so the next request must restart it.
   for (int i = 0; i < 4; i++)
      Sim::advanceTime(1);
   messages().clear();
   ASSERT_TRUE(SceneLighting::lightScene("cb", SceneLighting::ForceWritable));
   EXPECT_TRUE(printed("SceneLighting:: forcing restart of lighting!"));
   EXPECT_EQ(readFile(cache), bytes);
   finishPass();
   // The count moves from 3 to 4, so the pass that was cut short never calls back.
   EXPECT_EQ(callbacks(), 4) << "only the second pass calls back";
}

// A callback that starts the next pass (a relight after the first, as a
// mission's loading script does): the finished pass is gone before it runs,
// and the second pass runs to its own callback.
TEST_F(SceneLightingTest, CallbackMayStartTheNextPass)
{
   makeTerrain();
   // again starts one ForceAlways pass only when the count first reaches 1. The second callback
   // then ends the chain.
   Con::evaluate("function again() { $cbCount++; if ($cbCount == 1) $again = lightScene(\"again\", \"forceAlways\"); }");
   struct Case
   {
      const char* name;
      U32 mode; // of the first pass
      bool steps;
   } cases[] = {
       {"after a relight", SceneLighting::ForceAlways, true},
       {"after the cache loaded", 0, false},
   };
   // The second case relies on the cache written by the first case's passes. That is why mode 0
   // there loads the cache and returns false.
   for (const Case& c : cases)
   {
      Con::setIntVariable("$cbCount", 0);
      Con::setBoolVariable("$again", false);
      messages().clear();
      EXPECT_EQ(SceneLighting::lightScene("again", c.mode), c.steps) << c.name;
      finishPass();
      EXPECT_EQ(callbacks(), 2) << c.name;
      EXPECT_TRUE(Con::getBoolVariable("$again")) << c.name;
      // The restart message would mean the callback ran while the finished pass was still counted
      // as lighting.
      EXPECT_FALSE(printed("SceneLighting:: forcing restart of lighting!")) << c.name;
   }
}

TEST_F(SceneLightingTest, NothingToLightStillCallsBack)
{
   // Without a terrain block there is nothing to light, so the call returns false, calls back once
   // and writes no cache.
   EXPECT_FALSE(SceneLighting::lightScene("cb", 0));
   EXPECT_EQ(callbacks(), 1);
   EXPECT_TRUE(caches().empty());
}

TEST_F(SceneLightingTest, RejectedCachesAreRelit)
{
   makeTerrain();
   const fs::path cache = lightOnce();
   const std::vector<U8> good = readFile(cache);
   // Header: version, chunk count, mission chunk (type, crc), terrain chunk type at 16.
   auto patched = [&](U32 offset, U32 value) {
      std::vector<U8> bytes = good;
      std::memcpy(&bytes[offset], &value, 4);
      return bytes;
   };
   // Half the file is kept, so the chunk data ends early.
   std::vector<U8> truncated(good.begin(), good.begin() + good.size() / 2);
   std::vector<U8> narrowPng = good;
   {
      // A terrain chunk whose image is 511 x 512.
      GBitmap narrow(511, 512, false, GBitmap::RGB);
      std::memset(narrow.getBits(), 0, narrow.getLevelSize(0));
      U8 buffer[1 << 16];
      MemStream stream(sizeof(buffer), buffer);
      ASSERT_TRUE(narrow.writePNG(stream));
      // The first 24 bytes of the good header are kept, and an image one column short of 512 x 512
      // takes the place of the terrain chunk's data.
      narrowPng.resize(24);
      narrowPng.insert(narrowPng.end(), buffer, buffer + stream.getPosition());
   }
   const struct
   {
      const char* name;
      std::vector<U8> bytes;
   } cases[] = {
       {"version 16", patched(0, 16)},
       {"second mission chunk", patched(16, 0)},
       {"truncated", truncated},
       {"count beyond the file", patched(4, 1000000)},
       {"511 x 512 image", narrowPng},
       {"wrong chunk kind", patched(16, 1)},
   };
   for (const auto& c : cases)
   {
      writeFile(cache, c.bytes);
      // The rewritten file is registered with the resource manager before lighting is asked for.
      gResourceManager->addResource(cache.lexically_relative(mFolder).string().c_str());
      // Each rejected cache starts a full pass (true), and that pass rewrites a file identical to
      // the first good one.
      EXPECT_TRUE(SceneLighting::lightScene("cb", 0)) << c.name;
      finishPass();
      EXPECT_EQ(readFile(cache), good) << c.name;
   }
}

TEST_F(SceneLightingTest, MissionNamesStayInsideTheTree)
{
   makeTerrain();
   // One name climbs out with "..", one is absolute and one climbs out through missions/. All
   // three are refused.
   for (const char* name : {"../x.mis", "/tmp/x.mis", "missions/../../x.mis"})
   {
      Con::setVariable("$Client::MissionFile", name);
      messages().clear();
      EXPECT_FALSE(SceneLighting::lightScene("cb", 0)) << name;
      EXPECT_TRUE(printedPrefix("Invalid filename '")) << name;
   }
   // Each refusal still calls back, giving 3 callbacks.
   EXPECT_EQ(callbacks(), 3);
   // No cache may appear in the folder above the test tree.
   for (const auto& entry : fs::directory_iterator(mFolder.parent_path()))
      EXPECT_NE(entry.path().extension(), ".ml") << entry.path();

   std::string out;
   // Both ".mis" and ".old" are dropped, and the CRC 0xabc is appended in lower-case hex after an
   // underscore.
   ASSERT_TRUE(SceneLighting::makeCacheFileName("missions/a.mis.old", 0xabc, false, out));
   EXPECT_EQ(out, "missions/a_abc.ml");
   // The raw flag inserts "-raw" before ".ml".
   ASSERT_TRUE(SceneLighting::makeCacheFileName("missions/a.mis", 0xabc, true, out));
   EXPECT_EQ(out, "missions/a_abc-raw.ml");
}

TEST_F(SceneLightingTest, PurgeKeepsTheCurrentCacheAndSkipsOtherFiles)
{
   std::vector<U8> current = {17, 0, 0, 0};
   auto cacheBytes = [](U32 version, size_t size) {
      std::vector<U8> bytes(size, 0);
      std::memcpy(bytes.data(), &version, 4);
      return bytes;
   };
   writeFile(mFolder / "missions/test_1.ml", cacheBytes(17, 10));
   writeFile(mFolder / "missions/a_2.ml", cacheBytes(17, 3000));
   writeFile(mFolder / "missions/b_3-raw.ml", cacheBytes(17, 2000));
   writeFile(mFolder / "missions/c_4.ml", cacheBytes(17, 2500));
   // old_5.ml carries version 16 while the others carry 17. notes.ml has version 3, and link_6.ml
   // is a symbolic link to a file outside the tree.
   writeFile(mFolder / "missions/old_5.ml", cacheBytes(16, 10));
   writeFile(mFolder / "missions/notes.ml", cacheBytes(3, 10));
   const fs::path outside = mFolder.parent_path() / (mFolder.filename().string() + "_outside");
   writeFile(outside / "elsewhere_6.ml", cacheBytes(16, 10));
   fs::create_symlink(outside / "elsewhere_6.ml", mFolder / "missions/link_6.ml");
   gResourceManager->addPath(mFolder.string().c_str());

   // Under a limit of 4 KB, "MAXSIZE" removes only the largest file.
   Con::setVariable("$pref::sceneLighting::cacheSize", "4");
   Con::setVariable("$pref::sceneLighting::purgeMethod", "MAXSIZE");
   // test_1.ml is named as the current cache. The test checks that the version-16 file is removed
   // with a message and that, of the sized caches, only the 3000-byte one goes.
   SceneLighting::purgeLightingCache("missions/test_1.ml");
   EXPECT_TRUE(printed("Removing old lighting file 'missions/old_5.ml'."));
   EXPECT_FALSE(fs::exists(mFolder / "missions/old_5.ml"));
   EXPECT_FALSE(fs::exists(mFolder / "missions/a_2.ml"));
   EXPECT_TRUE(fs::exists(mFolder / "missions/b_3-raw.ml"));
   EXPECT_TRUE(fs::exists(mFolder / "missions/c_4.ml"));

   // Size 0 removes every other cache.
   Con::setVariable("$pref::sceneLighting::cacheSize", "0");
   Con::setVariable("$pref::sceneLighting::purgeMethod", "");
   // With size 0 and no method set, every other current-version cache is removed. test_1.ml,
   // notes.ml and the link all remain.
   SceneLighting::purgeLightingCache("missions/test_1.ml");
   EXPECT_FALSE(fs::exists(mFolder / "missions/b_3-raw.ml"));
   EXPECT_FALSE(fs::exists(mFolder / "missions/c_4.ml"));
   EXPECT_TRUE(fs::exists(mFolder / "missions/test_1.ml"));
   EXPECT_TRUE(fs::exists(mFolder / "missions/notes.ml"));
   EXPECT_TRUE(fs::is_symlink(mFolder / "missions/link_6.ml"));
   // The link's target outside the tree is untouched, so the purge did not follow the link.
   EXPECT_TRUE(fs::exists(outside / "elsewhere_6.ml"));
   // Removes the directory this test created beside mFolder.
   fs::remove_all(outside);
}

TEST_F(SceneLightingTest, TerrainVectorLayer)
{
   makeTerrain();
   SceneLighting::TerrainProxy proxy(mClient);
   // init is called again before each layer is built, so results from one run do not carry into
   // the next.
   proxy.init();
   LightInfo sun = mSun->light;

   // Straight down: nothing is added.
   sun.mDirection.set(0.0f, 0.0f, -1.0f);
   ASSERT_TRUE(proxy.preLight(&sun));
   proxy.light(&sun);
   EXPECT_EQ(proxy.mVectorColours[1000].red, 0.0f);

   // Level 2 gathers 16 samples a pixel and divides by 16.
   sun.mDirection.set(0.5f, 0.5f, -0.5f);
   for (const char* level : {"0", "2"})
   {
      proxy.init();
      Con::setVariable("$pref::sceneLighting::terrainGenerateLevel", level);
      proxy.preLight(&sun);
      proxy.light(&sun);
      // On flat ground the light's normalised z component is 0.57735. The 16 samples at level 2
      // are therefore all equal, and their average matches level 0.
      EXPECT_NEAR(proxy.mVectorColours[1000].red, 0.35f + 0.8f * 0.57735f, 1e-3f) << level;
   }
}

TEST_F(SceneLightingTest, TerrainRidgeAndShapeShadows)
{
   // Columns 250 and 251 form a ridge 300 units high, and the rest of the ground is at 0.
   makeTerrain([](S32 x, S32) { return U16(x == 250 || x == 251 ? 32 * 300 : 0); });
   SceneLighting::TerrainProxy proxy(mClient);
   proxy.init();
   LightInfo sun = mSun->light;
   sun.mDirection.set(1.0f, 0.0f, -0.5f);
   proxy.preLight(&sun);
   proxy.light(&sun);
   // The vector map holds 2 pixels per square, so pixel 400 is square 200, in front of the ridge.
   // There the normalised direction's z of 0.447 gives about 0.35 + 0.8 x 0.447 = 0.71.
   EXPECT_GT(proxy.mVectorColours[2 * 200 + 512 * 400].red, 0.5f) << "in front of the ridge";
   // Pixel 508 is square 254, just past the ridge down the light, and it keeps only the ambient
   // 0.35.
   EXPECT_NEAR(proxy.mVectorColours[2 * 254 + 512 * 400].red, 0.35f, 1e-3f) << "behind it";

   // The square search: only the first eight planes count.
   Vector<PlaneF> planes;
   for (int i = 0; i < 8; i++)
      planes.push_back(PlaneF(1.0f, 0.0f, 0.0f, 1e6f)); // everything in front
   Vector<U16> squares;
   EXPECT_TRUE(SceneLighting::findShadowedSquares(&proxy, planes, squares));
   // 65536 is every square of the 256 x 256 grid.
   EXPECT_EQ(squares.size(), 65536u);
   planes.push_back(PlaneF(1.0f, 0.0f, 0.0f, -1e6f)); // a ninth excluding everything
   squares.clear();
   EXPECT_TRUE(SceneLighting::findShadowedSquares(&proxy, planes, squares));
   EXPECT_EQ(squares.size(), 65536u);
   // Replacing one of the first eight planes with the excluding plane empties the result, and the
   // call then returns false.
   planes[7] = PlaneF(1.0f, 0.0f, 0.0f, -1e6f);
   squares.clear();
   EXPECT_FALSE(SceneLighting::findShadowedSquares(&proxy, planes, squares));
   // A plane keeping x <= limit: only squares starting left of it.
   const F32 left = mClient->getTransform().getPosition().x;
   const F32 size = F32(mClient->getSquareSize());
   Vector<PlaneF> half;
   // With normal -x and distance left + 10.5 squares, points with x up to 10.5 squares are kept.
   // Columns 0 to 10 start inside, giving 11 x 256 = 2816 squares.
   half.push_back(PlaneF(-1.0f, 0.0f, 0.0f, left + 10.5f * size));
   squares.clear();
   EXPECT_TRUE(SceneLighting::findShadowedSquares(&proxy, half, squares));
   EXPECT_EQ(squares.size(), 11u * 256u);
}

TEST_F(SceneLightingTest, ShapeShadowsMarkSquaresAndDarkenThem)
{
   makeTerrain([](S32, S32) { return U16(0); });
   SceneLighting::TerrainProxy proxy(mClient);
   proxy.init();
   LightInfo sun = mSun->light;
   // Not along an axis, so no face is edge-on.
   sun.mDirection.set(0.8f, 0.3f, -1.0f);
   sun.mDirection.normalize();
   proxy.preLight(&sun);

   // Far above the repeating terrain's reach nothing is marked.
   BoxShape away(Point3F(0.0f, 0.0f, 1e7f));
   // A box 1e7 units up casts onto no square, so nothing is marked and the call returns false.
   EXPECT_FALSE(SceneLighting::markShapeShadow(&proxy, &away, &sun));

   const Point3F at = mClient->getTransform().getPosition() + Point3F(1000.0f, 1000.0f, 0.0f);
   BoxShape near(at);
   ASSERT_TRUE(SceneLighting::markShapeShadow(&proxy, &near, &sun));
   // Marks step 257 per row, so this is square (125, 125) below the box's foot. The light's x and
   // y are both positive, so the +1 neighbour lies down the light.
   const U32 below = U32(1000 / mClient->getSquareSize()) * 257; // square (125, 125)
   EXPECT_TRUE(proxy.isMarked(below + 1)) << "beside the foot, down the light";

   // Its polygons shade the ground behind it, not in front.
   ShadowVolumeBSP bsp;
   SceneLighting::addShapeToBSP(&near, &bsp, &sun);
   ShadowVolumeBSP::SVPoly ground;
   // Builds a 1 x 1 ground polygon at offset (x, y) from the box foot, at the foot's height, and
   // returns the fraction of it the BSP leaves lit.
   auto square = [&](F32 x, F32 y) {
      ground.winding = {at + Point3F(x, y, 0), at + Point3F(x + 1, y, 0), at + Point3F(x + 1, y + 1, 0),
                        at + Point3F(x, y + 1, 0)};
      ground.plane = PlaneF(0, 0, 1, -at.z);
      return bsp.getLitArea(&ground);
   };
   // The box spans -5 to 5, so the square from 6 to 7 lies just past its +x face, down the light,
   // and is fully shadowed.
   EXPECT_NEAR(square(6.0f, 0.0f), 0.0f, 1e-3f);
   // The square from -8 to -7 lies up the light from the box and stays fully lit.
   EXPECT_NEAR(square(-8.0f, 0.0f), 1.0f, 1e-3f);
}

// ---- static lights on the terrain -------------------------------------------------------------

TEST_F(SceneLightingTest, StaticLightBrightensTheTerrainBelowItWithinItsZones)
{
   makeTerrain(); // flat at height 100; pixel 256 lies at world 0
   SunOwner* lamp = new SunOwner;
   lamp->light.mType = LightInfo::StaticPoint;
   // The lamp sits 10 units above the ground at world 0, inside its 20-unit radius.
   lamp->light.mPosition.set(0.0f, 0.0f, 110.0f);
   lamp->light.mColour.set(1.0f, 1.0f, 1.0f);
   lamp->light.mRadius = 20.0f;
   ASSERT_TRUE(lamp->registerObject());
   Sim::getLightSet()->addObject(lamp);
   // Red is taken from bits 1–5 of the packed texel.
   auto red = [&](S32 x, S32 y) { return (pixel(x, y) >> 1) & 31; };
   struct Case
   {
      const char* name;
      bool restrict;
      S32 zone0, zone1;
      bool lit;
   };
   const Case cases[] = {
       {"anywhere", false, -1, -1, true},
       {"zone 3 only", true, 3, -1, false},
       {"zones 3 and the outside", true, 3, 0, true},
   };
   for (const Case& c : cases)
   {
      // Diffuse and ambient are restricted together. A zone of -1 leaves that slot empty.
      lamp->light.mDiffuseRestrictZone = lamp->light.mAmbientRestrictZone = c.restrict;
      lamp->light.mZone[0] = c.zone0;
      lamp->light.mZone[1] = c.zone1;
      messages().clear();
      ASSERT_TRUE(SceneLighting::lightScene("cb", SceneLighting::ForceAlways)) << c.name;
      finishPass();
      // The terrain below the lamp is brighter than a far pixel only when the lamp may reach the
      // terrain: unrestricted, or with zone 0 listed.
      EXPECT_EQ(red(256, 256) > red(400, 256), c.lit) << c.name;
      EXPECT_EQ(red(400, 256), red(100, 100)) << c.name; // far pixels keep the sun alone
      EXPECT_TRUE(printed("    Interior Object Count:               1")) << c.name;
      // When the lamp is kept out, no terrain lexels are counted. The line itself must always be
      // printed.
      EXPECT_EQ(printed("    Terrain Lexel Count:                 0"), !c.lit) << c.name;
      EXPECT_TRUE(printedPrefix("    Terrain Lexel Count:")) << c.name;
   }
   lamp->deleteObject();
}

TEST_F(SceneLightingTest, VectorLightShadowRayStartsAHundredUnitsBack)
{
   makeTerrain(); // height 100
   // The shadow flag is global, so it is saved here and restored at the end.
   const bool savedShadows = gQkLightingProfileAllowShadows;
   gQkLightingProfileAllowShadows = true;
   struct Case
   {
      const char* name;
      F32 blockerHeight; // above the ground
      bool lit;
   };
   const Case cases[] = {{"blocker 50 units up", 50.0f, false}, {"blocker 150 units up", 150.0f, true}};
   for (const Case& c : cases)
   {
      // The blocker is 40 x 40 x 10 units centred over world 0, at the given height above the
      // ground at 100.
      BlockerBox blocker(Box3F(Point3F(-20, -20, 100 + c.blockerHeight - 5), Point3F(20, 20, 100 + c.blockerHeight + 5)));
      ASSERT_TRUE(gClientContainer.addObject(&blocker));
      LightInfo light;
      light.mType = LightInfo::Vector;
      light.mDirection.set(0.0f, 0.0f, -1.0f);
      light.mColour.set(1.0f, 1.0f, 1.0f);
      light.mRadius = 10.0f;
      // The blocker only needs to be in the container while the map is built from the light, so it
      // is removed right afterwards.
      qkTerrainLightMap map(mClient);
      map.addLightSource(&light);
      gClientContainer.removeObject(&blocker);
      // If shadow rays start 100 units back along the light, they begin at z 200. The blocker at
      // 145–155 lies on that ray and shadows the pixel, while the one at 245–255 lies beyond its
      // start.
      EXPECT_EQ(map.sample(256, 256).red > 0.5f, c.lit) << c.name;
   }
   gQkLightingProfileAllowShadows = savedShadows;
}

TEST_F(SceneLightingTest, TerrainLightMapPackingAndColourLookUp)
{
   makeTerrain();
   std::vector<ColorF> vector(512 * 512, ColorF(1.0f, 0.5f, 0.0f, 1.0f));
   std::vector<ColorF> none(512 * 512, ColorF(0.0f, 0.0f, 0.0f, 0.0f));
   qkWriteTerrainLightMap(mClient, vector.data(), none.data());
   // Red 1.0 packs to 31 and green 0.5 packs to 16 in bits 6–10. With bit 0 set and blue 0, this
   // gives 0x043F.
   EXPECT_EQ(pixel(17, 300), 0x043F);

   // Four texels around a point: red only on the diagonal.
   auto put = [&](S32 x, S32 y, U16 v) { *reinterpret_cast<U16*>(mClient->getLightMap()->getAddress(x, y)) = v; };
   put(10, 20, 1 | 31 << 1);
   put(11, 20, 1);
   put(10, 21, 1);
   put(11, 21, 1 | 31 << 1 | 31 << 11);
   // A light map texel is half a square, since the map has 512 texels across 256 squares.
   const F32 texel = F32(mClient->getSquareSize()) * 0.5f;
   const Point3F position = mClient->getTransform().getPosition();
   RayInfo hit;
   hit.object = mClient;
   // The hit lies at texel coordinates (10.25, 20.5), which gives weights of 0.75 and 0.25 across
   // x and 0.5 and 0.5 across y.
   hit.point = position + Point3F((10 + 0.25f) * texel, (20 + 0.5f) * texel, 100.0f);
   const ColorF c = qkTerrainLightMap::colourAt(hit, position, texel);
   // Red comes from (10,20) at weight 0.375 and (11,21) at weight 0.125, 0.5 in all. Blue comes
   // only from (11,21), at 0.125.
   EXPECT_NEAR(c.red, 0.75f * 0.5f + 0.25f * 0.5f, 1e-5f);
   EXPECT_NEAR(c.green, 0.0f, 1e-5f);
   EXPECT_NEAR(c.blue, 0.25f * 0.5f, 1e-5f);
   EXPECT_EQ(c.alpha, 1.0f);
}
