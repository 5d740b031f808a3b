// Static lights baked into a placed building's light maps (zones, shadow
// rays past an adjacent surface, saturation, sub-sampling, lights behind a
// surface, corrupt offsets) and the light-map colour an object takes from
// the floor below it, eased on the virtual clock.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "glTestContext.h"

#include "../interior/buildingFiles.h"
#include "console/consoleTestFixture.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingPack.h"
#include "lighting/sceneLighting.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"

using namespace buildingFiles;

namespace
{
// Absolute slack for the colours read back through getLightMapColorBelow, which lie in 0..1, so
// the eased values below compare exactly to four places.
const F32 Tolerance = 1e-4f;

// Light-map placement of one surface in the 32 x 32 map.
struct MapRect
{
   U16 code; // axis pair << 13 | s exponent << 6 | t exponent
   // Copied into the d terms of the surface's planeS and planeT in lightMapMappings; with the
   // code, they set the texel each world point lands on, as the per-row comments give it.
   F32 distanceS, distanceT;
   // Texel rectangle of the surface in the 32 x 32 map, copied into mapOffsetX/Y and mapSizeX/Y;
   // the tests read texels by these coordinates, e.g. (3, 4) inside floor 0 and (19, 4) inside
   // floor 3.
   U8 x, y, width, height;
};

// The two-room building on a black 32 x 32 light map, two texels per unit
// (four along x on the zone 1 floor). Floor 0's map runs half a unit into
// the wall at y = 4, whose face (surface 2) covers x -2..0 only; with
// sharedEdge that face's bottom corners are floor 0's own points.
interiorWriter::File litBuilding(bool sharedEdge)
{
   // Starts from the shared two-room building and edits its first level in place before the file
   // is written.
   interiorWriter::File f = building();
   Interior& l = *f.levels[0].level;
   // The file's own light map is freed before a blank 32 x 32 one takes its slot, so the old
   // bitmap does not leak.
   delete l.lightMaps[0];
   l.lightMaps[0] = new GBitmap(32, 32);
   // Every byte of level 0 is zeroed, so a texel read as nonzero later can only have come from the
   // lighting under test.
   std::memset(l.lightMaps[0]->getBits(), 0, l.lightMaps[0]->getLevelSize(0));
   // One entry per surface index 0..4, in the order the loop writes them.
   const MapRect rects[5] = {
       {0 << 13 | 3 << 6 | 4, 0.25f, 0.0f, 0, 0, 8, 9},       // floor 0: 4x + 8, 2y
       {0 << 13 | 3 << 6 | 4, 0.25f, 0.0f, 8, 0, 8, 8},       // floor 1: 4x + 8, 2y
       {1 << 13 | 4 << 6 | 4, 0.125f, 0.28125f, 0, 9, 8, 6},  // wall y = 4: 2x + 4, 2z + 9
       {0 << 13 | 4 << 6 | 4, 0.625f, -0.3125f, 16, 0, 8, 8}, // floor 3: 2x + 20, 2y - 10
       {1 << 13 | 4 << 6 | 4, 0.375f, 0.28125f, 8, 9, 8, 6},  // wall y = 5: 2x + 12, 2z + 9
   };
   // Each surface gets its code in the written file's lightMapCodes, its mapping plane offsets and
   // its rectangle, all from the same entry.
   for (U32 s = 0; s < 5; s++)
   {
      f.levels[0].lightMapCodes[s] = rects[s].code;
      l.lightMapMappings[s].planeS.d = rects[s].distanceS;
      l.lightMapMappings[s].planeT.d = rects[s].distanceT;
      l.surfaces[s].mapOffsetX = rects[s].x;
      l.surfaces[s].mapOffsetY = rects[s].y;
      l.surfaces[s].mapSizeX = rects[s].width;
      l.surfaces[s].mapSizeY = rects[s].height;
   }
   // No animated lights: their intensity maps follow the old rectangles.
   setLights(l, {});
   // Together with setLights(l, {}), no key-frame surface or intensity data is left to refer to
   // rectangles that no longer exist.
   l.keyFrameSurfaces.clear();
   l.intensityMapBuffer.clear();
   // windingStart indexes l.windings, whose entries are indices into l.points; the edits below
   // work on those indices.
   const U32 floor = l.surfaces[0].windingStart, wall = l.surfaces[2].windingStart;
   if (sharedEdge)
   {
      // Reusing floor 0's point indices makes the wall's bottom corners the very same points, so
      // the shared edge has no gap from rounding.
      l.windings[wall] = l.windings[floor + 2];     // (-2, 4, 0)
      l.windings[wall + 1] = l.windings[floor + 3]; // (0, 4, 0)
   }
   else
      l.points[l.windings[wall + 1]].point.set(0, 4, 0);
   // In both branches the face's right edge ends up at x = 0: its bottom through floor 0's point
   // or the moved point, its top here at z = 3.
   l.points[l.windings[wall + 3]].point.set(0, 4, 3);
   return f;
}

// A solid 8 x 8 bitmap, written at three bytes a pixel; SetUp saves it as art/stone.png and
// art/wood.png.
GBitmap* flat(U8 r, U8 g, U8 b)
{
   GBitmap* map = new GBitmap(8, 8);
   for (U32 i = 0; i < 64; i++)
   {
      map->getBits()[i * 3] = r;
      map->getBits()[i * 3 + 1] = g;
      map->getBits()[i * 3 + 2] = b;
   }
   return map;
}

// Grey light of full alpha; the StaticPoint type is what the static light-map pass takes.
LightInfo staticPoint(const Point3F& position, F32 grey, F32 radius)
{
   LightInfo light;
   light.mType = LightInfo::StaticPoint;
   light.mPosition = position;
   light.mColour.set(grey, grey, grey, 1.0f);
   light.mRadius = radius;
   return light;
}

// A client object that stands somewhere and asks for the colour below it.
class Walker : public SceneObject
{
   typedef SceneObject Parent;

public:
   // GhostFlag makes the walker a client object; its box is a unit cube centred on its position.
   Walker()
   {
      setNetFlags(GhostFlag);
      mObjectBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
   }
   // The walker enters the scene only once the parent's onAdd has succeeded, so a failed
   // registration leaves the scene untouched.
   bool onAdd() override
   {
      if (!Parent::onAdd()) return false;
      addToScene();
      return true;
   }
   // Leaves the scene before the parent's teardown, the reverse of onAdd.
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
   // Identity rotation, position only; each call counts as a move, even to the same point.
   void moveTo(const Point3F& p)
   {
      MatrixF transform(true);
      transform.setPosition(p);
      setWorldTransform(transform);
   }
   // The colour starts at -1 so an untouched result shows up, and the EXPECT_TRUE reports a lookup
   // that found nothing.
   F32 red()
   {
      ColorF c(-1, -1, -1, -1);
      EXPECT_TRUE(getLightMapColorBelow(&c));
      return c.red;
   }
};
} // namespace

class StaticLightMapTest : public ConsoleTest
{
protected:
   // SetUp binds a test context over gGLCall; TearDown puts this copy back last.
   GLCallTable mSavedGL;
   // Set only once a GL context opened; GTEST_SKIP leaves SetUp early, and TearDown then undoes
   // nothing but the console fixture.
   bool mRunning = false;
   std::unique_ptr<BuildingFolder> mFolder;
   // Client copies deleted in TearDown; a test that deletes one itself must drop it from here
   // first.
   std::vector<InteriorInstance*> mCopies;
   SceneRoot* mRoot = nullptr;
   // Lighting profile globals as they were before the test, restored in TearDown because tests
   // change them.
   S32 mSavedQuality = 0;
   bool mSavedShadows = true;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      // A named context kept between tests, 16 x 16 pixels.
      GLTestContext& gl = GLTestContext::kept("staticLightMaps", 16, 16);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      mSavedGL = gGLCall;
      gl.bind();
      mRunning = true;
      mFolder.reset(new BuildingFolder);
      // Bitmap loading, the texture manager and the light-map callback are set up before any
      // building is loaded.
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      registerInteriorLightmapCallback();
      // Both texture files are written before Sim starts, so they exist by the time a building is
      // placed.
      std::filesystem::create_directories("art");
      for (const char* name : {"art/stone.png", "art/wood.png"})
      {
         std::unique_ptr<GBitmap> texture(flat(200, 100, 50));
         FileStream out;
         ASSERT_TRUE(out.open(name, FileStream::AccessWrite));
         texture->writePNG(out);
      }
      Sim::init();
      InteriorInstance::consoleInit();
      // Client scene graph that copies and the walker register into; SceneRoot added next stands
      // for zone 0.
      gClientSceneGraph = new SceneGraph(true);
      // The outside is zone 0.
      mRoot = new SceneRoot;
      gClientSceneGraph->addObjectToScene(mRoot);
      mSavedQuality = gQkLightingProfileQuality;
      mSavedShadows = gQkLightingProfileAllowShadows;
      // Quality 0 with shadows on is the baseline; single tests lower shadows or raise quality.
      gQkLightingProfileQuality = 0;
      gQkLightingProfileAllowShadows = true;
      // Counters start from zero so each test's expectations on them stand alone.
      qkGetLightingStats() = qkLightingStats();
   }

   void TearDown() override
   {
      if (mRunning)
      {
         gQkLightingProfileQuality = mSavedQuality;
         gQkLightingProfileAllowShadows = mSavedShadows;
         // Copies go before the scene graph they sit in, and the root is taken out of it before
         // both are deleted.
         for (InteriorInstance* copy : mCopies)
            copy->deleteObject();
         mCopies.clear();
         gClientSceneGraph->removeObjectFromScene(mRoot);
         delete mRoot;
         delete gClientSceneGraph;
         gClientSceneGraph = nullptr;
         Sim::shutdown();
         unregisterInteriorLightmapCallback();
         // Textures are released before the building folder goes, then the manager itself.
         TextureManager::preDestroy();
         mFolder.reset();
         TextureManager::destroy();
         gGLCall = mSavedGL;
      }
      ConsoleTest::TearDown();
   }

   // A client copy of the building written as name.
   InteriorInstance* place(const char* name, bool sharedEdge = true)
   {
      // Writes the edited building, creates a server instance by script, packs its full state and
      // unpacks it into a fresh client copy.
      const std::string file = mFolder->write(name, litBuilding(sharedEdge));
      // Names carry the current copy count, so each place in a test gets a new name.
      const std::string objectName = std::string("LitBuilding") + std::to_string(mCopies.size());
      Con::evaluate(
          ("new InteriorInstance(" + objectName + ") { interiorFile = \"" + file + "\"; };").c_str());
      InteriorInstance* server = dynamic_cast<InteriorInstance*>(Sim::findObject(objectName.c_str()));
      // Without the server object, each captured console message is reported as its own failure.
      if (!server)
      {
         for (const CapturedMessage& m : messages())
            ADD_FAILURE() << m.text;
         return nullptr;
      }
      // One 4096-byte buffer shared by every call; the reading stream sees only the bytes just
      // written.
      static U8 buffer[4096];
      BitStream out(buffer, sizeof(buffer));
      // All mask bits set asks for every part of the state, as for a first update.
      server->packUpdate(nullptr, 0xFFFFFFFF, &out);
      BitStream in(buffer, out.getPosition());
      InteriorInstance* copy = new InteriorInstance;
      // Marked as a ghost before unpacking and registering, so the copy is a client object.
      copy->setNetFlags(NetObject::GhostFlag);
      copy->unpackUpdate(nullptr, &in);
      if (!copy->registerObject())
      {
         delete copy;
         return nullptr;
      }
      mCopies.push_back(copy);
      // Maps of its own, as a lighting pass starts them: the file's stay black.
      clearMaps(copy);
      return copy;
   }

   // Looks up the copy's own map 0 by the level's store key and the copy's slot; null when the
   // store has none.
   static GBitmap* litMap(InteriorInstance* copy)
   {
      Interior* level = copy->getDetailLevel(0);
      TextureObject* map =
          InteriorLightMapStore::getLightMap(U32(level->lightMapStoreKey), 0, U32(copy->getLightMapSlot()));
      return map ? map->bitmap : nullptr;
   }

   // Red byte of the texel, or -1 without a map, which fails every > 0 and == 255 check.
   static S32 texel(InteriorInstance* copy, S32 x, S32 y)
   {
      GBitmap* map = litMap(copy);
      return map ? map->getAddress(x, y)[0] : -1;
   }

   // The instance's own maps again, as the file has them.
   static void clearMaps(InteriorInstance* copy)
   {
      Interior* level = copy->getDetailLevel(0);
      InteriorLightMapStore::clearInstanceLightMaps(U32(level->lightMapStoreKey),
                                                    U32(copy->getLightMapSlot()));
   }

   // The static-light pass of the lighting proxy for these lights.
   static void lightWith(InteriorInstance* copy, std::vector<LightInfo*> lights)
   {
      // Every light gets preLight before any gets light, the order a full pass uses; no postLight
      // follows.
      SceneLighting::InteriorProxy proxy(copy);
      ASSERT_TRUE(proxy.loadResources());
      proxy.init();
      for (LightInfo* light : lights)
         proxy.preLight(light);
      for (LightInfo* light : lights)
         proxy.light(light);
   }
};

TEST_F(StaticLightMapTest, ZoneRestrictedLightsReachOnlyTheirZones)
{
   InteriorInstance* copy = place("zones.dif");
   ASSERT_NE(copy, nullptr);
   // The building's zones 1 and 2 are the scene's zones 1 and 2.
   ASSERT_EQ(copy->getFirstManagedZone(), 1u);
   // Shadows off, so only the zone rules decide which room is lit.
   gQkLightingProfileAllowShadows = false;
   struct Case
   {
      const char* name;
      bool restrict;
      S32 zone0, zone1;
      bool room1Lit, room2Lit;
   };
   // -1 leaves a zone slot unused; the third case puts a zone the building lacks first and zone 2
   // second, so either slot counts.
   const Case cases[] = {
       {"no restriction", false, -1, -1, true, true},
       {"zone 1", true, 1, -1, true, false},
       {"zone 2 as the second id", true, 5, 2, false, true},
       {"zone 3", true, 3, -1, false, false},
   };
   for (const Case& c : cases)
   {
      // Maps and counters are reset each case, so an earlier case's light cannot show through.
      clearMaps(copy);
      qkGetLightingStats() = qkLightingStats();
      // Radius 20 from above the gap between the walls at y = 4 and y = 5 reaches both floors when
      // unrestricted.
      LightInfo light = staticPoint(Point3F(0, 4.5f, 5), 1.0f, 20.0f);
      light.mDiffuseRestrictZone = light.mAmbientRestrictZone = c.restrict;
      light.mZone[0] = c.zone0;
      light.mZone[1] = c.zone1;
      lightWith(copy, {&light});
      EXPECT_EQ(texel(copy, 3, 4) > 0, c.room1Lit) << c.name;  // floor 0
      EXPECT_EQ(texel(copy, 19, 4) > 0, c.room2Lit) << c.name; // floor 3
      const qkLightingStats& stats = qkGetLightingStats();
      // Object and all five surfaces are counted even when no texel is lit; only the lexel count
      // follows whether a room was lit.
      EXPECT_EQ(stats.interiorObjectIncludedCount, 1u) << c.name;
      EXPECT_EQ(stats.interiorSurfaceIncludedCount, 5u) << c.name;
      EXPECT_EQ(stats.interiorLexelCount > 0, c.room1Lit || c.room2Lit) << c.name;
   }
}

TEST_F(StaticLightMapTest, AdjacentSurfaceAlongAnEdgeCastsNoShadow)
{
   // The light stands over floor 0; samples past y = 4 lie inside the wall,
   // and the ray to them enters it through the wall's face.
   S32 edgeRow[2] = {0, 0};
   // i = 0 builds the wall with moved points of its own ("apart"), i = 1 with floor 0's points
   // ("edge").
   for (U32 i = 0; i < 2; i++)
   {
      InteriorInstance* copy = place(i ? "edge.dif" : "apart.dif", i == 1);
      ASSERT_NE(copy, nullptr);
      qkInteriorLighting record;
      LightInfo light = staticPoint(Point3F(-1, 2, 2), 1.0f, 10.0f);
      record.addLight(&light, copy);
      // Lights surface 0 alone, straight through the planar light map, without the proxy.
      qkPlanarLightMap::lightSurface(record, 0, copy->getDetailLevel(0), false);
      // With rows at 2y, row 8 is the half unit of floor 0 past y = 4, inside the wall.
      edgeRow[i] = texel(copy, 3, 8);
      // Lit like the row before it, or with two of its four samples dark.
      EXPECT_EQ(texel(copy, 3, 7), 255) << (i ? "edge" : "apart");
      // The other building would shadow this one.
      copy->deleteObject();
      mCopies.clear();
   }
   // Sharing the edge leaves the row fully lit; apart, about half its samples are dark, near 127.
   EXPECT_EQ(edgeRow[1], 255);
   EXPECT_NEAR(edgeRow[0], 127, 1);
}

TEST_F(StaticLightMapTest, OccluderDeletedByAScriptBetweenLightingStepsCastsNoShadow)
{
   InteriorInstance* copy = place("lit.dif");
   InteriorInstance* shade = place("shade.dif");
   ASSERT_NE(copy, nullptr);
   ASSERT_NE(shade, nullptr);
   // Logs the class name before deleting, so the log proves the object was still alive when the
   // script ran.
   Con::evaluate(
       "function deleteShade() { $log = $log @ $shade.getClassName() @ \" deleted;\"; $shade.delete(); }");
   Con::setVariable("$log", "");
   Con::setIntVariable("$shade", S32(shade->getId()));
   LightInfo light = staticPoint(Point3F(-1, 2, 2), 1.0f, 10.0f);
   SceneLighting::InteriorProxy proxy(copy);
   ASSERT_TRUE(proxy.loadResources());
   proxy.init();
   // preLight runs while the shading building still exists.
   ASSERT_TRUE(proxy.preLight(&light));

   // Scheduled scripts run between the steps of a lighting pass.
   mCopies.erase(std::find(mCopies.begin(), mCopies.end(), shade));
   // mCopies no longer holds the shade, so TearDown will not delete it a second time.
   Con::evaluate("deleteShade();");
   EXPECT_STREQ(Con::getVariable("$log"), "InteriorInstance deleted;");
   EXPECT_EQ(Sim::findObject(Con::getVariable("$shade")), nullptr);
   // Lighting runs after the deletion and must not use the gone building.
   proxy.light(&light);
   EXPECT_EQ(texel(copy, 3, 7), 255) << "no shadow of the building that went";
}

TEST_F(StaticLightMapTest, BytesSaturateWhenLightsAddUp)
{
   InteriorInstance* copy = place("bright.dif");
   ASSERT_NE(copy, nullptr);
   gQkLightingProfileAllowShadows = false;
   // Three equal lights at 0.5 at one spot: one gives about 127, three sum past 1 and the byte
   // holds at 255.
   LightInfo lights[3] = {staticPoint(Point3F(-1, 2, 1), 0.5f, 10.0f),
                          staticPoint(Point3F(-1, 2, 1), 0.5f, 10.0f),
                          staticPoint(Point3F(-1, 2, 1), 0.5f, 10.0f)};
   // Texel (3, 4) lies under the lights: with 4x + 8 and 2y, x = -1 gives column 4 and y = 2 row
   // 4.
   lightWith(copy, {&lights[0]});
   EXPECT_NEAR(texel(copy, 3, 4), 127, 2);
   clearMaps(copy);
   lightWith(copy, {&lights[0], &lights[1], &lights[2]});
   EXPECT_EQ(texel(copy, 3, 4), 255);
}

TEST_F(StaticLightMapTest, LightsBehindTheSurfaceNeedALocalAmbient)
{
   InteriorInstance* copy = place("behind.dif");
   ASSERT_NE(copy, nullptr);
   struct Case
   {
      const char* name;
      F32 z;
      F32 localAmbient;
      U32 illuminations;
   };
   const Case cases[] = {
       {"in front", 1.0f, 0.0f, 1},
       {"behind", -1.0f, 0.0f, 0},
       {"behind with a local ambient", -1.0f, 0.5f, 1},
   };
   for (const Case& c : cases)
   {
      // Counters reset each case, so the illumination count belongs to that case alone.
      qkGetLightingStats() = qkLightingStats();
      qkInteriorLighting record;
      // z = -1 puts the light below floor 0, whose face is at z = 0.
      LightInfo light = staticPoint(Point3F(-1, 2, c.z), 1.0f, 10.0f);
      light.mLocalAmbientAmount = c.localAmbient;
      record.addLight(&light, copy);
      qkPlanarLightMap::lightSurface(record, 0, copy->getDetailLevel(0), false);
      // A light behind counts as an illumination only with a nonzero local ambient.
      EXPECT_EQ(qkGetLightingStats().interiorSurfaceIlluminationCount, c.illuminations) << c.name;
   }
}

TEST_F(StaticLightMapTest, QualityTwoComputesEveryFourthSampleAndCopiesTheRest)
{
   InteriorInstance* copy = place("quality.dif");
   ASSERT_NE(copy, nullptr);
   gQkLightingProfileQuality = 2;
   // Surface 3's 8 x 8 rectangle gives a 9 x 9 sample grid, one more than the texels each way.
   qkPlanarLightMap map(copy, copy->getDetailLevel(0), 3);
   ASSERT_TRUE(map.setup());
   ASSERT_EQ(map.width, 9u);
   ASSERT_EQ(map.height, 9u);
   map.buildSamples();
   std::set<std::pair<U32, U32>> computed;
   for (const Vector<qkPlanarLightMap::Sample>* list : {&map.innerSamples, &map.borderSamples})
      for (const qkPlanarLightMap::Sample& s : *list)
         computed.insert({U32(s.column), U32(s.row)});
   std::set<std::pair<U32, U32>> expected;
   for (U32 r : {0u, 4u, 8u})
      for (U32 c : {0u, 4u, 8u})
         expected.insert({c, r});
   EXPECT_EQ(computed, expected);

   // Each computed sample holds its own column in red and row in green, so a copied sample shows
   // its source.
   for (const auto& at : computed)
      map.sample(at.first, at.second).set(F32(at.first), F32(at.second), 0.0f, 1.0f);
   map.fillSubsampled();
   for (U32 r = 0; r < 9; r++)
      for (U32 c = 0; c < 9; c++)
      {
         // A copied sample takes the computed one at the lower multiple of 4 in both directions,
         // e.g. (6, 3) reads red 4, green 0.
         EXPECT_EQ(map.sample(c, r).red, F32(c - c % 4)) << c << ", " << r;
         EXPECT_EQ(map.sample(c, r).green, F32(r - r % 4)) << c << ", " << r;
      }
}

TEST_F(StaticLightMapTest, CorruptOffsetsWriteOnlyInsideTheBitmap)
{
   InteriorInstance* copy = place("offsets.dif");
   ASSERT_NE(copy, nullptr);
   struct Case
   {
      const char* name;
      S32 x, y;
      U32 written;
   };
   // Floor 0 spans 8 x 9 texels.
   const Case cases[] = {
       {"inside", 2, 2, 72},
       {"over the right edge, above the top", 28, -3, 4 * 6},
       {"past the bitmap", 250, 250, 0},
       {"far before it", -300, 0, 0},
   };
   for (const Case& c : cases)
   {
      qkPlanarLightMap map(copy, copy->getDetailLevel(0), 0);
      ASSERT_TRUE(map.setup());
      // All samples white, so every written texel is nonzero and can be counted.
      for (ColorF& s : map.samples)
         s.set(1.0f, 1.0f, 1.0f, 1.0f);
      map.rectX = c.x;
      map.rectY = c.y;
      GBitmap bitmap(32, 32);
      std::memset(bitmap.getBits(), 0, bitmap.getLevelSize(0));
      map.writeToBitmap(&bitmap);
      U32 written = 0;
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
            if (bitmap.getAddress(S32(x), S32(y))[0]) written++;
      EXPECT_EQ(written, c.written) << c.name;
   }
}

TEST_F(StaticLightMapTest, SunLightsEveryTexelOfTheSurfacesFacingIt)
{
   // From -y and above at 45 degrees, shadows off: surfaces facing the sun
   // take colour x cos + ambient in every texel of their rectangle, the wall
   // face at y = 5 (turned away) the ambient colour alone.
   InteriorInstance* copy = place("sun.dif");
   ASSERT_NE(copy, nullptr);
   gQkLightingProfileAllowShadows = false;
   // Surface 3 is flagged as seen from outside; floor 0 is not, and its case expects 0.
   copy->getDetailLevel(0)->surfaces[3].surfaceFlags |= Interior::SurfaceOutsideVisible;
   LightInfo sun;
   sun.mType = LightInfo::Vector;
   // Down and toward +y at 45 degrees; the lit value uses its cosine, 0.70711, against a facing
   // surface.
   sun.mDirection.set(0.0f, 1.0f, -1.0f);
   sun.mDirection.normalize();
   sun.mColour.set(0.5f, 0.5f, 0.5f);
   sun.mAmbient.set(0.2f, 0.2f, 0.2f);
   SceneLighting::InteriorProxy proxy(copy);
   ASSERT_TRUE(proxy.loadResources());
   proxy.init();
   ASSERT_TRUE(proxy.preLight(&sun));
   proxy.light(&sun);
   // postLight(true) completes the pass before the texels are read.
   proxy.postLight(true);
   // lit = (0.35355 + 0.2) x 255 + 0.5 = 141.66, stored as 141; ambient = 51 + 0.5, stored as 51.
   const S32 lit = S32((0.5f * 0.70711f + 0.2f) * 255.0f + 0.5f), ambient = S32(0.2f * 255.0f + 0.5f);
   struct Case
   {
      const char* name;
      S32 x0, y0, x1, y1; // texel rectangle
      S32 value;
   };
   const Case cases[] = {
       {"floor 3", 16, 0, 24, 8, lit},
       {"wall face at y = 4", 0, 9, 8, 15, lit},
       {"wall face at y = 5", 8, 9, 16, 15, ambient},
       {"floor 0, seen from inside only", 0, 0, 8, 9, 0},
   };
   for (const Case& c : cases)
      for (S32 y = c.y0; y < c.y1; y++)
         for (S32 x = c.x0; x < c.x1; x++)
            ASSERT_NEAR(texel(copy, x, y), c.value, 2) << c.name << " at " << x << ", " << y;
}

// ---- the colour below an object ----------------------------------------------------------

class ColourBelowTest : public StaticLightMapTest
{
protected:
   InteriorInstance* mCopy = nullptr;
   Walker* mWalker = nullptr;

   void SetUp() override
   {
      StaticLightMapTest::SetUp();
      // A skipped base setup leaves no scene to place in.
      if (!mRunning) return;
      mCopy = place("below.dif");
      ASSERT_NE(mCopy, nullptr);
      // Floor 0 white, floor 1 black, the alarm colours red.
      Interior* level = mCopy->getDetailLevel(0);
      // Vertex colours are built before setColours overwrites the two surfaces' entries.
      mCopy->rebuildVertexColors();
      setColours(0, ColorI(255, 255, 255, 255), ColorI(255, 0, 0, 255));
      setColours(1, ColorI(0, 0, 0, 255), ColorI(0, 0, 0, 255));
      // The alarm cases need the level to have alarm light maps.
      ASSERT_TRUE(level->hasAlarmLightMaps);
      mWalker = new Walker;
      ASSERT_TRUE(mWalker->registerObject());
   }

   void TearDown() override
   {
      // The walker goes before the base TearDown shuts Sim down.
      if (mWalker) mWalker->deleteObject();
      StaticLightMapTest::TearDown();
   }

   void setColours(U32 surface, const ColorI& normal, const ColorI& alarm)
   {
      Interior* level = mCopy->getDetailLevel(0);
      Vector<ColorI>* normals = mCopy->getNormalVertexColours(0);
      Vector<ColorI>* alarms = mCopy->getAlarmVertexColours(0);
      // Both colour lists are sized to the winding count, so each winding entry of the surface has
      // a slot.
      normals->setSize(level->windings.size());
      alarms->setSize(level->windings.size());
      const Interior::Surface& s = level->surfaces[surface];
      for (U32 k = 0; k < s.windingCount; k++)
      {
         (*normals)[s.windingStart + k] = normal;
         (*alarms)[s.windingStart + k] = alarm;
      }
   }
};

TEST_F(ColourBelowTest, EasesOverHalfASecondOnTheVirtualClock)
{
   // Over floor 0, white; the first sample is returned as it is.
   mWalker->moveTo(Point3F(-1, 2, 1));
   EXPECT_NEAR(mWalker->red(), 1.0f, Tolerance); // the first sample is taken as it is
   mWalker->moveTo(Point3F(1, 2, 1));
   // Cumulative times 0, 100, 250, 450, 500, 600 ms against a linear fade from 1 to 0 over 500 ms:
   // 1, 0.8, 0.5, 0.1, 0, 0.
   const U32 steps[] = {0, 100, 150, 200, 50, 100};
   const F32 expected[] = {1.0f, 0.8f, 0.5f, 0.1f, 0.0f, 0.0f};
   for (U32 i = 0; i < 6; i++)
   {
      Platform::advanceVirtualTime(steps[i]);
      EXPECT_NEAR(mWalker->red(), expected[i], Tolerance) << "step " << i;
   }
}

TEST_F(ColourBelowTest, StandingStillTakesNoNewSample)
{
   mWalker->moveTo(Point3F(-1, 2, 1));
   EXPECT_NEAR(mWalker->red(), 1.0f, Tolerance);
   // Repainting floor 0 black changes nothing while the walker stands still.
   setColours(0, ColorI(0, 0, 0, 255), ColorI(0, 0, 0, 255));
   Platform::advanceVirtualTime(1000);
   EXPECT_NEAR(mWalker->red(), 1.0f, Tolerance);
   // A move to the same point takes a new sample: 100 ms into the 500 ms fade gives 0.8.
   mWalker->moveTo(Point3F(-1, 2, 1));
   Platform::advanceVirtualTime(100);
   EXPECT_NEAR(mWalker->red(), 0.8f, Tolerance);
}

TEST_F(ColourBelowTest, SettingsAlarmHeightAndLongWindings)
{
   // Without light-map lighting the colour fades toward black.
   mWalker->moveTo(Point3F(-1, 2, 1));
   EXPECT_NEAR(mWalker->red(), 1.0f, Tolerance);
   // Same fade rate as a move onto black: 0.8 after 100 ms.
   mWalker->getLightingSettings().receiveLMLighting = false;
   Platform::advanceVirtualTime(100);
   EXPECT_NEAR(mWalker->red(), 0.8f, Tolerance);
   mWalker->getLightingSettings().receiveLMLighting = true;

   // In alarm mode the alarm colours count.
   mCopy->setAlarmMode(true);
   ColorF c;
   mWalker->moveTo(Point3F(-1, 2, 1));
   Platform::advanceVirtualTime(1000);
   ASSERT_TRUE(mWalker->getLightMapColorBelow(&c));
   EXPECT_NEAR(c.red, 1.0f, Tolerance);
   EXPECT_NEAR(c.green, 0.0f, Tolerance);
   mCopy->setAlarmMode(false);

   // More than 100 units up nothing is hit: the last colour stays.
   mWalker->moveTo(Point3F(-1, 2, 150));
   Platform::advanceVirtualTime(1000);
   ASSERT_TRUE(mWalker->getLightMapColorBelow(&c));
   EXPECT_NEAR(c.red, 1.0f, Tolerance);
   EXPECT_NEAR(c.green, 0.0f, Tolerance);

   // Floor 0 as a strip of 200 points, grey.
   Interior* level = mCopy->getDetailLevel(0);
   const U32 start = level->windings.size();
   for (U32 k = 0; k < 200; k++)
   {
      // Pairs k = 2j, 2j + 1 share y = j x 4 / 99, j from 0 to 99, spanning 0..4, while x
      // alternates -2 and 0: a zigzag strip over floor 0.
      const F32 y = F32(k / 2) * 4.0f / 99.0f;
      level->points.push_back(Interior::PaddedPoint{Point3F(k & 1 ? 0.0f : -2.0f, y, 0.0f), 0.0f});
      level->windings.push_back(level->points.size() - 1);
   }
   // Surface 0 now uses the 200 new entries appended past the old ones.
   level->surfaces[0].windingStart = start;
   level->surfaces[0].windingCount = 200;
   level->surfaces[0].outlineMask = 0xFFFFFFFFu;
   setColours(0, ColorI(128, 128, 128, 255), ColorI(128, 128, 128, 255));
   // A point over the strip; after 1000 ms the eased colour has reached grey, 128 / 255.
   mWalker->moveTo(Point3F(-1, 0.3f, 1));
   Platform::advanceVirtualTime(1000);
   ASSERT_TRUE(mWalker->getLightMapColorBelow(&c));
   EXPECT_NEAR(c.red, 128.0f / 255.0f, Tolerance);
   EXPECT_NEAR(c.green, 128.0f / 255.0f, Tolerance);
}
