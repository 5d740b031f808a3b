// Drawing interior levels on Mesa: a floor seen from above under a grey
// light map keeps its texture's colour, light-mapped and vertex-lit; the
// alarm map tints it; full fog gives the fog colour; strips become
// consistently wound triangles in as few draws as the batch limits allow.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "glTestContext.h"

#include "console/consoleTestFixture.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "dgl/materialList.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "platform/platformWindow.h"
#include "editors/missionEditing.h"
#include "interior/interior.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLightmaps.h"
#include "sceneGraph/sceneState.h"

#include "buildingFiles.h"

using namespace buildingFiles;

namespace
{
const int kViewSize = 32;
decltype(gGLCall.glDrawElements) sRealDrawElements;
// Counter for the hooked glDrawElements; the batching test zeroes it right before the single
// render it measures.
U32 sDraws = 0;
// Counts each indexed draw and then forwards it, so the frame is still drawn while the test learns
// how many batches the renderer issued.
void GLAPIENTRY countingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
   sDraws++;
   sRealDrawElements(mode, count, type, indices);
}

// Builds an 8 x 8 RGB bitmap of one colour, writing three bytes a pixel. The caller owns the
// result: PNG writers wrap it in a unique_ptr, and light-map callers store it in the level in
// place of the map they deleted.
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
} // namespace

// Fixture that draws real interiors into a small kept GL context, with an orthographic view over x
// -2..2 and y 0..4 so a floor at z = 0 fills the image. Tests read single pixels back and compare
// colours.
class InteriorRenderTest : public ConsoleTest
{
protected:
   // The global call table and state as they were before this fixture changed them; TearDown
   // restores both so later tests see the original table.
   GLCallTable mSavedGL;
   GLState mSavedState;
   // True only once SetUp has passed both skip points; TearDown undoes the GL and texture setup
   // only in that case.
   bool mRunning = false;
   std::unique_ptr<BuildingFolder> mFolder;

   void SetUp() override
   {
      ConsoleTest::SetUp();
      GLTestContext& gl = GLTestContext::kept("interiorRender", kViewSize, kViewSize);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      // Saved before bind() and the entry-point lookups below write into gGLCall.
      mSavedGL = gGLCall;
      mSavedState = gGLState;
      gl.bind();
      gGLCall.glFogCoordPointerEXT =
          reinterpret_cast<PFNGLFOGCOORDPOINTEREXTPROC>(SDL_GL_GetProcAddress("glFogCoordPointerEXT"));
      if (!gl.bindMultitexture() || !gGLCall.glFogCoordPointerEXT)
      {
         // mRunning is still false here, so TearDown will not restore the table; it has to be put
         // back before skipping.
         gGLCall = mSavedGL;
         GTEST_SKIP() << "GL entry points missing";
      }
      mRunning = true;
      // Forces the renderer onto its multitexture, combiner and fog-coordinate paths, whose entry
      // points were just checked, and keeps compiled vertex arrays out of the picture.
      gGLState.multitextureSupported = true;
      gGLState.texEnvCombineSupported = true;
      gGLState.fogCoordSupported = true;
      gGLState.compiledVertexArraySupported = false;
      mFolder.reset(new BuildingFolder);
      // Bitmap resource types and the texture manager must exist before preparedLevel loads the
      // building and its PNG textures.
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      registerInteriorLightmapCallback();
      // Both materials in the texture colour.
      std::filesystem::create_directories("art");
      for (const char* name : {"art/stone.png", "art/wood.png"})
      {
         // Both materials get the same colour, so a pixel shows 200, 100, 50 whichever surface
         // lies under it.
         std::unique_ptr<GBitmap> texture(flat(200, 100, 50));
         FileStream out;
         ASSERT_TRUE(out.open(name, FileStream::AccessWrite));
         texture->writePNG(out);
      }
      Platform::setWindowSize(kViewSize, kViewSize);
      dglSetViewport(RectI(0, 0, kViewSize, kViewSize));
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      // The 32 pixels span 4 units on each axis, 8 pixels a unit; with an identity modelview,
      // world z only has to lie within -10..10, which the floor at z = 0 does.
      gGLCall.glOrtho(-2, 2, 0, 4, -10, 10);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      // Without depth testing or culling every visible surface reaches the image whatever its
      // winding or draw order.
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      gGLCall.glDisable(GL_BLEND);
   }

   void TearDown() override
   {
      if (mRunning)
      {
         // The resource is released first, while the texture manager still exists for the level's
         // textures, and the manager is destroyed only after the building folder is gone.
         mResource = Resource<InteriorResource>();
         unregisterInteriorLightmapCallback();
         TextureManager::preDestroy();
         mFolder.reset();
         TextureManager::destroy();
         dglResetMatrixState();
         gGLCall = mSavedGL;
         gGLState = mSavedState;
      }
      ConsoleTest::TearDown();
   }

   // Holds the loaded building; the Interior pointers the tests use stay valid only while this
   // handle does.
   Resource<InteriorResource> mResource;

   // The building with a grey normal map and a dark red alarm map; level 0
   // prepared for drawing.
   Interior* preparedLevel()
   {
      interiorWriter::File f = building();
      Interior& l = *f.levels[0].level;
      // Map 0 becomes plain grey 128 and a dark red map 1 is appended; for the tests' expectations
      // to hold, 128 must leave the texture unchanged (200 x 128/255 x 2 is about 200).
      delete l.lightMaps[0];
      l.lightMaps[0] = flat(128, 128, 128);
      l.lightMaps.push_back(flat(128, 0, 0));
      // The new map is marked kept, so dropUnkeptBitmaps spares it unless its flag is cleared.
      l.lightMapKeep.push_back(true);
      // Every alarm index points at map 1, so alarm drawing uses the dark red map everywhere.
      for (U8& index : l.alarmLightMapIndices)
         index = 1;
      // The building goes through a file and the resource manager, so loading is exercised as well
      // as drawing.
      const std::string file = mFolder->write("rooms.dif", f);
      mResource = gResourceManager->load(file.c_str());
      if (mResource.isNull()) return nullptr;
      Interior* level = mResource->detailLevels[0];
      // Textures are looked up under "art", where SetUp wrote the PNGs; failure gives nullptr and
      // the caller's ASSERT stops the test.
      if (!level->prepForRendering("art")) return nullptr;
      // Both light maps of the level's store entry are refreshed before any draw.
      InteriorLightMapStore::getEntry(U32(level->lightMapStoreKey))->items[0]->maps[0]->refresh();
      InteriorLightMapStore::getEntry(U32(level->lightMapStoreKey))->items[0]->maps[1]->refresh();
      Interior::ZoneViewSetup all;
      level->computeZoneViews(all, -1);
      return level;
   }

   // Reads the pixel at (12, 16), whose centre lies at x = -2 + 12.5 / 8 = -0.44, y = 16.5 / 8 =
   // 2.06: on the floor left of x = 0.
   static ColorI pixel()
   {
      U8 rgba[4];
      gGLCall.glReadPixels(kViewSize / 2 - 4, kViewSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   }

   // A tolerance of 3 per channel absorbs rounding in the texture combiners.
   static void expectColour(const ColorI& got, U8 r, U8 g, U8 b, const char* what)
   {
      EXPECT_NEAR(got.red, r, 3) << what;
      EXPECT_NEAR(got.green, g, 3) << what;
      EXPECT_NEAR(got.blue, b, 3) << what;
   }
};

TEST_F(InteriorRenderTest, GreyLightMapKeepsTheTextureColour)
{
   Interior* level = preparedLevel();
   ASSERT_NE(level, nullptr);
   // From above: the floor halves face the camera; the inner room's floor
   // does too, the wall faces only from their own sides.
   level->setupRender(nullptr, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
   const Vector<U16>& visible = Interior::getVisibleSurfaces();
   // Exactly surfaces 0 to 3, in this order, are picked from the camera at (0, 2, 5).
   EXPECT_EQ(std::vector<U16>(visible.begin(), visible.end()), (std::vector<U16>{0, 1, 2, 3}));
   // With no scene state there is no fog distance, so no fog pass is wanted.
   EXPECT_FALSE(Interior::isFogNeeded());

   struct Case
   {
      const char* name;
      bool alarm;
      bool vertexLit;
      U8 r, g, b;
   };
   Vector<ColorI> normal, alarm;
   // One colour per winding: the grey map gives red 128 in the normal set, the dark red map green
   // 0 in the alarm set.
   level->computeVertexColors(0, normal, alarm);
   ASSERT_EQ(normal.size(), level->windings.size());
   EXPECT_EQ(normal[0].red, 128);
   EXPECT_EQ(alarm[0].green, 0);
   // Each case must reproduce the texture colour, or its red channel alone under alarm (128, 0, 0
   // doubled is 255, 0, 0 times the texture).
   for (const Case& c :
        {Case{"light-mapped", false, false, 200, 100, 50}, Case{"vertex-lit", false, true, 200, 100, 50},
         Case{"alarm", true, false, 200, 0, 0}, Case{"alarm vertex-lit", true, true, 200, 0, 0}})
   {
      // Clearing to opaque black each time means a case that draws nothing reads black and fails.
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      level->render(c.alarm, 0, level->materialList, &normal, &alarm, c.vertexLit);
      expectColour(pixel(), c.r, c.g, c.b, c.name);
   }

   // A lighting pass dropped the normal map's bitmap: its surfaces read
   // black instead of freed memory; the kept alarm map still reads.
   level->lightMapKeep[0] = false;
   // Only map 0's bitmap is dropped; map 1 is still kept.
   InteriorLightMapStore::dropUnkeptBitmaps();
   level->computeVertexColors(0, normal, alarm);
   // The dropped map now yields black vertex colours while the kept alarm map still reads 128.
   EXPECT_EQ(normal[0].red, 0);
   EXPECT_EQ(alarm[0].red, 128);
}

TEST_F(InteriorRenderTest, GLLightingLightsTheTexture)
{
   Interior* level = preparedLevel();
   ASSERT_NE(level, nullptr);
   level->setupRender(nullptr, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
   // One light of plain white ambient: the texture as it is.
   const GLfloat none[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
   // With the global ambient zero and light 0 giving only white ambient, lighting multiplies the
   // texture by one.
   gGLCall.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
   gGLCall.glLightfv(GL_LIGHT0, GL_AMBIENT, white);
   gGLCall.glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
   gGLCall.glEnable(GL_LIGHT0);
   gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   level->renderGLLit(level->materialList);
   gGLCall.glDisable(GL_LIGHT0);
   expectColour(pixel(), 200, 100, 50, "GL-lit");
   // renderGLLit must leave GL lighting off when it returns.
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_LIGHTING));
}

TEST_F(InteriorRenderTest, FullFogGivesTheFogColour)
{
   Interior* level = preparedLevel();
   ASSERT_NE(level, nullptr);
   // Everything past one unit is wholly fogged.
   SceneState state(nullptr, 1, -1, 1, -1, 1, 0.1, 100, RectI(0, 0, kViewSize, kViewSize), Point3F(0, 2, 5),
                    MatrixF(true), 0.1f, 1.0f, ColorF(0, 0, 1, 1), 0, nullptr, TextureRef(), 1.0f);
   level->setupRender(&state, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
   ASSERT_TRUE(Interior::isFogNeeded());
   for (bool vertexLit : {false, true})
   {
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      Vector<ColorI> normal, alarm;
      level->computeVertexColors(0, normal, alarm);
      // setupFog and clearFog bracket each render; the check after the loop shows clearFog turns
      // GL fog off again.
      level->setupFog(state.getFogColor());
      level->render(false, 0, level->materialList, &normal, &alarm, vertexLit);
      level->clearFog();
      expectColour(pixel(), 0, 0, 255, vertexLit ? "vertex-lit" : "light-mapped");
   }
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_FOG));
}

// The textured variant blends the scene's fog texture over the surfaces at
// s = 1 - distance x scale, t = (height - offset) x inverse range.
TEST_F(InteriorRenderTest, TexturedFogBlendsTheFogTexture)
{
   Interior* level = preparedLevel();
   ASSERT_NE(level, nullptr);
   // Fog colour blue: opaque in the far half of the columns (s < 0.5),
   // clear in the near half.
   std::vector<U8> texels(64 * 64 * 4);
   for (U32 y = 0; y < 64; y++)
      for (U32 x = 0; x < 64; x++)
      {
         U8* t = &texels[(y * 64 + x) * 4];
         t[0] = 0, t[1] = 0, t[2] = 255, t[3] = x < 32 ? 255 : 0;
      }
   GLuint fogTexture = 0;
   gGLCall.glGenTextures(1, &fogTexture);
   gGLCall.glBindTexture(GL_TEXTURE_2D, fogTexture);
   // Nearest filtering keeps the alpha step sharp at column 32; it also avoids the default
   // mipmapped minification, which would leave this single-level texture incomplete.
   gGLCall.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
   gGLCall.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
   gGLCall.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

   // Everything past one unit is wholly fogged; the floor is 5 away.
   SceneState fogged(nullptr, 1, -1, 1, -1, 1, 0.1, 100, RectI(0, 0, kSize, kSize), Point3F(0, 2, 5),
                     MatrixF(true), 0.1f, 1.0f, ColorF(0, 0, 1, 1), 0, nullptr, TextureRef(), 1.0f);
   struct Case
   {
      const char* name;
      bool fogged;
      bool textured;
      // With scale 1/8, s = 1 - 5/8 = 0.375, column 24, opaque blue; with 1/100, s = 0.95, column
      // 60, transparent, so the texture shows.
      F32 distanceScale; // s about 1 - 5 x scale at the floor
      U32 texture;
      U8 r, g, b;
   };
   // t = (0 + 5) x 0.1 = 0.5 for the floor, but rows do not differ, so only the distance scale
   // picks blue or texture.
   const Case cases[] = {
       {"far columns", true, true, 1.0f / 8.0f, fogTexture, 0, 0, 255},
       {"near columns", true, true, 1.0f / 100.0f, fogTexture, 200, 100, 50},
       {"fog coordinates despite a texture", true, false, 1.0f / 100.0f, fogTexture, 0, 0, 255},
       {"no fog texture: no pass", true, true, 1.0f / 8.0f, 0, 200, 100, 50},
       {"unfogged: no pass", false, true, 1.0f / 8.0f, fogTexture, 200, 100, 50},
   };
   // Vertex colours are computed once and shared by every case and both lighting paths.
   Vector<ColorI> normal, alarm;
   level->computeVertexColors(0, normal, alarm);
   for (const Case& c : cases)
      for (bool vertexLit : {false, true})
      {
         const std::string what = std::string(c.name) + (vertexLit ? ", vertex-lit" : ", light-mapped");
         // Selects the textured fog pass when true, GL fog coordinates when false; reset at the
         // end so later tests start without it.
         InteriorInstance::smTexturedFog = c.textured;
         // A texture of 0 means no fog texture, which the fourth case expects to skip the pass
         // entirely.
         Interior::setFogTexture(c.texture, c.distanceScale, -5.0f, 0.1f);
         level->setupRender(c.fogged ? &fogged : nullptr, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
         ASSERT_EQ(Interior::isFogNeeded(), c.fogged) << what;
         gGLCall.glClear(GL_COLOR_BUFFER_BIT);
         // setupFog is called even for the unfogged case, where GL fog must still stay off.
         level->setupFog(fogged.getFogColor());
         // Only the coordinate variant turns GL fog on.
         EXPECT_EQ(gGLCall.glIsEnabled(GL_FOG) != 0, c.fogged && !c.textured) << what;
         level->render(false, 0, level->materialList, &normal, &alarm, vertexLit);
         level->clearFog();
         expectColour(pixel(), c.r, c.g, c.b, what.c_str());
         // The fog pass blends over the image, so blending must be off again after render.
         EXPECT_FALSE(gGLCall.glIsEnabled(GL_BLEND)) << what;
      }
   // The GL-lit pass takes the fog pass too: unlit black under blue fog.
   InteriorInstance::smTexturedFog = true;
   // Scale 1/8 puts the floor in the opaque columns, so the fog pass covers whatever colour the
   // GL-lit pass produced.
   Interior::setFogTexture(fogTexture, 1.0f / 8.0f, -5.0f, 0.1f);
   level->setupRender(&fogged, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
   gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   level->renderGLLit(level->materialList);
   expectColour(pixel(), 0, 0, 255, "GL-lit");

   InteriorInstance::smTexturedFog = false;
   Interior::setFogTexture(0, 0.0f, 0.0f, 0.0f);
   gGLCall.glDeleteTextures(1, &fogTexture);
}

TEST_F(InteriorRenderTest, StripsBatchIntoFewDraws)
{
   Vector<U32> triangles;
   // A four-point strip 0, 1, 2, 3 becomes triangles (0, 1, 2) and (2, 1, 3); the second swaps its
   // first two points so both keep the same winding.
   Interior::stripToTriangles(4, 0, triangles);
   EXPECT_EQ(std::vector<U32>(triangles.begin(), triangles.end()), (std::vector<U32>{0, 1, 2, 2, 1, 3}));
   triangles.clear();
   // A three-point strip is a single triangle, three indices, whatever base index is given.
   Interior::stripToTriangles(3, 10, triangles);
   EXPECT_EQ(triangles.size(), 3u);

   // 300 four-point strips of one texture: 127 fit a batch of 511 vertices.
   Interior level;
   // 300 strips of 4 vertices: at 127 strips (508 vertices) a batch is full, so 127 + 127 + 46
   // needs 3 draws.
   for (U32 i = 0; i < 300; i++)
   {
      // Twenty columns 0.2 wide from x = -2 and fifteen rows 0.25 high from y = 0 keep every quad
      // inside the view.
      const F32 x = -2.0f + F32(i % 20) * 0.2f, y = F32(i / 20) * 0.25f;
      const U32 first = level.points.size();
      for (const Point3F& p : {Point3F(x, y, 0), Point3F(x + 0.2f, y, 0), Point3F(x, y + 0.25f, 0),
                               Point3F(x + 0.2f, y + 0.25f, 0)})
      {
         level.points.push_back(Interior::PaddedPoint{p, 0.0f});
         // Winding entries equal point indices, so each strip's windings address its own four
         // points.
         level.windings.push_back(level.windings.size());
      }
      // Value-initialised so fields not set below are zero.
      Interior::Surface s = {};
      s.windingStart = first;
      s.windingCount = 4;
      s.planeIndex = 0;
      level.surfaces.push_back(s);
      level.zoneSurfaces.push_back(U16(i));
   }
   // One plane z = 0 facing +z, towards the camera at z = 5, shared by all surfaces.
   level.planes.push_back(PlaneF(0, 0, 1, 0));
   level.zonePlanes.push_back(0);
   level.zones.push_back(Interior::Zone{0, 0, 0, 0, 300, 1, 0, 0});
   // Texture coordinates are s = x and t = y.
   Interior::TexMapping mapping = {PlaneF(1, 0, 0, 0), PlaneF(0, 1, 0, 0)};
   level.texMappings.push_back(mapping);
   Interior::ZoneViewSetup all;
   level.computeZoneViews(all, -1);
   level.setupRender(nullptr, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
   // All 300 surfaces must be visible, or the draw count below would not measure batching.
   ASSERT_EQ(Interior::getVisibleSurfaces().size(), 300u);

   sRealDrawElements = gGLCall.glDrawElements;
   // The hook stays in place only for the one render call and is removed before any assertion can
   // end the test.
   gGLCall.glDrawElements = countingDrawElements;
   sDraws = 0;
   const S32 before = gGLState.primCount[2];
   // No material list and no vertex colour arrays are passed; only the number of draws matters
   // here.
   level.render(false, 0, nullptr, nullptr, nullptr, true);
   gGLCall.glDrawElements = sRealDrawElements;
   EXPECT_EQ(sDraws, 3u);
   // The renderer's own counter at index 2 of primCount must grow by the same 3 draws.
   EXPECT_EQ(gGLState.primCount[2] - before, 3);
}

// A placed building's client copy, made from the server object's first
// update without a connection.
class InteriorInstanceDrawTest : public InteriorRenderTest
{
protected:
   // Client copies made by clientCopy; they are registered but in no group, so the fixture deletes
   // them itself.
   std::vector<InteriorInstance*> mCopies;

   void SetUp() override
   {
      InteriorRenderTest::SetUp();
      if (!mRunning) return;
      Sim::init();
      InteriorInstance::consoleInit();
   }

   void TearDown() override
   {
      if (mRunning)
      {
         // Copies belong to no group: they go before the Sim does.
         for (InteriorInstance* copy : mCopies)
            copy->deleteObject();
         mCopies.clear();
         // Globals the tests change are reset before Sim shutdown so the next test starts clean.
         gMissionEditing = false;
         delete gClientSceneGraph;
         gClientSceneGraph = nullptr;
         Sim::shutdown();
         TextureManager::smDisableSubImage = false;
      }
      InteriorRenderTest::TearDown();
   }

   // Makes a client copy of a building: a named server object is created from script, its full
   // update (every mask bit set) is packed into a buffer and unpacked into a new ghost-flagged
   // instance. Returns nullptr if the server object is missing or the copy fails to register.
   InteriorInstance* clientCopy(const std::string& file)
   {
      Con::evaluate(("new InteriorInstance(Building) { interiorFile = \"" + file + "\"; };").c_str());
      InteriorInstance* server = dynamic_cast<InteriorInstance*>(Sim::findObject("Building"));
      if (!server) return nullptr;
      // One static buffer serves every call; the full update has to fit in 4096 bytes.
      static U8 buffer[4096];
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(nullptr, 0xFFFFFFFF, &out);
      // The reader sees only what was written, up to the writer's position.
      BitStream in(buffer, out.getPosition());
      InteriorInstance* copy = new InteriorInstance;
      // The ghost flag is set before unpacking and registering, so the object is handled as a
      // client copy.
      copy->setNetFlags(NetObject::GhostFlag);
      copy->unpackUpdate(nullptr, &in);
      if (!copy->registerObject())
      {
         delete copy;
         return nullptr;
      }
      mCopies.push_back(copy);
      return copy;
   }
};

namespace
{
decltype(gGLCall.glTexSubImage2D) sRealTexSubImage;
decltype(gGLCall.glTexImage2D) sRealTexImage;
U32 sSubImages = 0, sWholeImages = 0;
// Counts partial texture uploads and forwards them.
void GLAPIENTRY countingTexSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                    GLenum format, GLenum type, const void* pixels)
{
   sSubImages++;
   sRealTexSubImage(target, level, x, y, w, h, format, type, pixels);
}
// Counts whole-image texture uploads and forwards them.
void GLAPIENTRY countingTexImage(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h,
                                 GLint border, GLenum format, GLenum type, const void* pixels)
{
   sWholeImages++;
   sRealTexImage(target, level, internal, w, h, border, format, type, pixels);
}
} // namespace

TEST_F(InteriorInstanceDrawTest, AnimatedLightBrightensItsRectangle)
{
   interiorWriter::File f = building();
   Interior& l = *f.levels[0].level;
   delete l.lightMaps[0];
   l.lightMaps[0] = flat(128, 128, 128);
   // Every intensity value is set to 128.
   for (U8& v : l.intensityMapBuffer)
      v = 128;
   // The floor maps onto the whole light map: s = (x + 2) / 4, t = y / 4.
   for (U32 s = 0; s < l.surfaces.size(); s++)
   {
      f.levels[0].lightMapCodes[s] = (2 << 6) | 2;
      // With planeS.d = 0.5 and planeT.d = 0, s = (x + 2) / 4 and t = y / 4 as stated above.
      l.lightMapMappings[s].planeS.d = 0.5f;
      l.lightMapMappings[s].planeT.d = 0.0f;
   }
   // One triggerable light over surface 0's 2 x 2 rectangle at (0, 0).
   l.keyFrameSurfaces.clear();
   l.keyFrameSurfaces.push_back(Interior::KeyFrameSurface{0, 0, 0});
   setLights(l, {{0, 100, {Interior::LightKeyFrame{200, 200, 200, 0, 0, 1}}, "lamp"}});
   InteriorInstance* copy = clientCopy(mFolder->write("lamp.dif", f));
   ASSERT_NE(copy, nullptr);
   Interior* level = copy->getDetailLevel(0);
   ASSERT_TRUE(level->prepared);
   // A slot of -1 would mean the copy has no light-map slot to render with.
   ASSERT_NE(copy->getLightMapSlot(), -1);
   InteriorLightMapStore::reloadAllTextures();

   Interior::ZoneViewSetup all;
   level->computeZoneViews(all, -1);
   level->setupRender(nullptr, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
   sRealTexSubImage = gGLCall.glTexSubImage2D;
   sRealTexImage = gGLCall.glTexImage2D;
   gGLCall.glTexSubImage2D = countingTexSubImage;
   gGLCall.glTexImage2D = countingTexImage;
   // Zeroes both counters and uploads the light maps of detail level 0, so each check sees only
   // that upload.
   auto upload = [&]()
   {
      sSubImages = sWholeImages = 0;
      copy->uploadLightMaps(0);
   };
   auto draw = [&]()
   {
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      level->render(false, U32(copy->getLightMapSlot()), copy->getMaterialList(0), nullptr, nullptr, false);
      U8 rgba[4];
      // Pixel (4, 4) lies inside surface 0's lamp rectangle.
      gGLCall.glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba); // x -1.5, y 0.5
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   };

   // Added once (no light was on yet): the rectangle goes up alone.
   upload();
   // Only the changed rectangle is uploaded, never the whole map.
   EXPECT_EQ(sSubImages, 1u);
   EXPECT_EQ(sWholeImages, 0u);
   upload();
   EXPECT_EQ(sSubImages, 0u); // nothing changed since
   const ColorI lit = draw();
   // Grey 128 plus the lamp saturates red at 255.
   EXPECT_EQ(lit.red, 255);
   EXPECT_GT(lit.green, 150);

   // With sub-images off the whole image is sent.
   TextureManager::smDisableSubImage = true;
   // Activating the light changes the map again, so an upload is due, now as a whole image.
   copy->activateLight(0, 0);
   upload();
   EXPECT_EQ(sSubImages, 0u);
   EXPECT_EQ(sWholeImages, 1u);

   // After a lighting pass dropped the bitmap there is nothing to patch.
   TextureManager::smDisableSubImage = false;
   level->lightMapKeep[0] = false;
   InteriorLightMapStore::dropUnkeptBitmaps();
   // Deactivating would change the map, but with its bitmap dropped there is nothing to upload in
   // either form.
   copy->deactivateLight(0, 0);
   upload();
   EXPECT_EQ(sSubImages + sWholeImages, 0u);
   // The real upload functions are restored.
   gGLCall.glTexSubImage2D = sRealTexSubImage;
   gGLCall.glTexImage2D = sRealTexImage;
}

TEST_F(InteriorInstanceDrawTest, SkinsSwapTheBlendedMaterials)
{
   // Texture files for the base and "red" names of both materials, so a red skin exists for each.
   for (const char* name : {"art/wall.blnd.png", "art/wall.red.png", "art/.blnd.png", "art/.red.png"})
   {
      std::unique_ptr<GBitmap> texture(flat(10, 20, 30));
      FileStream out;
      ASSERT_TRUE(out.open(name, FileStream::AccessWrite));
      texture->writePNG(out);
   }
   interiorWriter::File f = building();
   Interior& l = *f.levels[0].level;
   delete l.materialList;
   l.materialList = new MaterialList;
   l.materialList->addMaterial("wall.blnd");
   l.materialList->addMaterial(".blnd");
   InteriorInstance* copy = clientCopy(mFolder->write("skins.dif", f));
   ASSERT_NE(copy, nullptr);
   MaterialList& materials = *copy->getMaterialList(0);
   // Material names come back with the "art/" directory in front.
   EXPECT_STREQ(materials.getMaterial(0).getName(), "art/wall.blnd");

   copy->setSkinBase("red");
   // The "blnd" part of the name is replaced by the skin base when that skin's texture exists.
   EXPECT_STREQ(materials.getMaterial(0).getName(), "art/wall.red");
   EXPECT_STREQ(materials.getMaterial(1).getName(), "art/.blnd"); // a bare ".blnd" keeps its own
   copy->setSkinBase("blue");                                     // no such skin: the material's own texture
   EXPECT_STREQ(materials.getMaterial(0).getName(), "art/wall.blnd");
   copy->setSkinBase("red");
   // "red" is applied first, so this check shows a path-like base actively restores the base
   // textures rather than leaving red in place.
   copy->setSkinBase("../red"); // not a plain name: the base textures
   EXPECT_STREQ(materials.getMaterial(0).getName(), "art/wall.blnd");
}

TEST_F(InteriorInstanceDrawTest, DrawnImageTakesDynamicLightsAndHides)
{
   // A white falloff texture is written where the dynamic-light code looks for it.
   std::filesystem::create_directories("common/lighting");
   {
      std::unique_ptr<GBitmap> falloff(flat(255, 255, 255));
      FileStream out;
      ASSERT_TRUE(out.open("common/lighting/lightFalloffMono.png", FileStream::AccessWrite));
      falloff->writePNG(out);
   }
   // A client scene graph with a root object is required for the light manager and zone traversal
   // used below.
   gClientSceneGraph = new SceneGraph(true);
   SceneRoot root;
   gClientSceneGraph->addObjectToScene(&root);
   interiorWriter::File f = building();
   delete f.levels[0].level->lightMaps[0];
   f.levels[0].level->lightMaps[0] = flat(128, 128, 128);
   InteriorInstance* copy = clientCopy(mFolder->write("rooms.dif", f));
   ASSERT_NE(copy, nullptr);
   InteriorLightMapStore::reloadAllTextures();
   Interior::ZoneViewSetup all;
   copy->getDetailLevel(0)->computeZoneViews(all, -1);

   // Zone count + 1 gives the building's own zones room; fog starts at 500, far beyond the floor 5
   // away.
   SceneState state(nullptr, gClientSceneGraph->getZoneCount() + 1, -1, 1, -1, 1, 0.1, 100,
                    RectI(0, 0, kViewSize, kViewSize), Point3F(0, 2, 5), MatrixF(true), 500.0f, 1000.0f,
                    ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
   InteriorRenderImage image;
   image.object = copy;
   auto draw = [&]()
   {
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      copy->renderObject(&state, &image);
      U8 rgba[4];
      // Pixel (8, 16) is at x = -0.94, y = 2.06, on the floor.
      gGLCall.glReadPixels(8, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba); // x -1, y 2
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   };
   expectColour(draw(), 200, 100, 50, "no light");

   // A radius-5 light 4 units above the floor brightens it; 6 above not.
   LightManager* manager = gClientSceneGraph->getLightManager();
   ::LightInfo light;
   light.mType = ::LightInfo::Point;
   light.mRadius = 5.0f;
   light.mColour = ColorF(1, 1, 1, 1);
   // 4 units above the floor is inside the radius of 5; at 6 the light cannot reach it and the
   // colour is unchanged.
   light.mPosition = Point3F(-1, 2, 4);
   manager->addLight(&light);
   const ColorI near = draw();
   EXPECT_GT(near.green, 110);
   light.mPosition = Point3F(-1, 2, 6);
   expectColour(draw(), 200, 100, 50, "light out of reach");
   manager->removeLight(&light);

   // While editing, a hidden building is not drawn.
   gMissionEditing = true;
   // The hidden field is only honoured while gMissionEditing is set; clearing that flag draws the
   // building again.
   copy->setDataField(gStringTable->insert("hidden"), nullptr, "true");
   expectColour(draw(), 0, 0, 0, "hidden");
   gMissionEditing = false;
   expectColour(draw(), 200, 100, 50, "shown");

   // Through the traversal: a camera in room 1 sees room 1's scene zone and
   // files the building's image, which then draws.
   SceneState view(nullptr, gClientSceneGraph->getZoneCount(), -1, 1, -1, 1, 0.1, 100,
                   RectI(0, 0, kViewSize, kViewSize), Point3F(0, 2, 1), MatrixF(true), 500.0f, 1000.0f,
                   ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
   // Zone 0, the outside zone, is marked visible with the full frustum and viewport so the
   // traversal can pass into the building.
   SceneState::ZoneState& outside = view.getZoneState(0);
   outside.render = true;
   const F64 frustum[4] = {-1, 1, -1, 1};
   std::copy(frustum, frustum + 4, outside.frustum);
   outside.viewport = RectI(0, 0, kViewSize, kViewSize);
   copy->prepRenderImage(&view, 1, 0xFFFFFFFFu, true);
   EXPECT_TRUE(view.getZoneState(copy->getFirstManagedZone()).render);
   // A second call with the same state and key 1 files nothing and returns false.
   EXPECT_FALSE(copy->prepRenderImage(&view, 1, 0xFFFFFFFFu, true)); // once per state and key
   view.renderCurrentImages();

   // The copy is deleted before the stack root leaves the scene; mCopies is cleared so TearDown
   // does not delete it again.
   copy->deleteObject();
   mCopies.clear();
   gClientSceneGraph->removeObjectFromScene(&root);
}

TEST_F(InteriorInstanceDrawTest, EnvironmentMapsOnlyWhenShown)
{
   {
      std::unique_ptr<GBitmap> white(flat(255, 255, 255));
      FileStream out;
      ASSERT_TRUE(out.open("art/shine.png", FileStream::AccessWrite));
      white->writePNG(out);
   }
   // The environment pass needs this entry point, which SetUp does not look up.
   gGLCall.glMultiTexCoord2fARB =
       reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(SDL_GL_GetProcAddress("glMultiTexCoord2fARB"));
   ASSERT_NE(gGLCall.glMultiTexCoord2fARB, nullptr);
   // Maps the stone material to the white shine texture at full strength, before the level is
   // loaded so the mapping applies.
   Con::evaluate("new MaterialPropertyMap(MaterialPropertyMap);"
                 "addMaterialMapping(\"stone\", \"environment: art/shine 1.0\");");
   Interior* level = preparedLevel();
   ASSERT_NE(level, nullptr);
   EXPECT_EQ(level->environmentMapCount, 1u);
   ASSERT_NE(level->environmentMaps[0], nullptr);
   // The eye point is set before the environment pass computes its coordinates.
   Interior::setEyePoint(Point3F(0, 2, 5));
   Vector<ColorI> normal, alarm;
   level->computeVertexColors(0, normal, alarm);
   // Surface 0 (x < 0) is stone and shines white at full strength.
   for (bool shown : {true, false})
   {
      InteriorInstance::smShowEnvironmentMaps = shown;
      level->setupRender(nullptr, Point3F(0, 2, 5), MatrixF(true), Point3F(1, 1, 1));
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      level->render(false, 0, level->materialList, &normal, &alarm, false);
      if (shown)
         expectColour(pixel(), 255, 255, 255, "shown");
      else
         expectColour(pixel(), 200, 100, 50, "not shown");
   }
   // The global switch is put back on and the resource released before teardown.
   InteriorInstance::smShowEnvironmentMaps = true;
   mResource = Resource<InteriorResource>();
}

namespace
{
decltype(gGLCall.glBindTexture) sRealBindTexture;
std::vector<GLuint> sBound;
// Records every bound texture name and forwards the call, so the test can tell full from reduced
// copies.
void GLAPIENTRY recordingBindTexture(GLenum target, GLuint name)
{
   sBound.push_back(name);
   sRealBindTexture(target, name);
}
} // namespace

// Seen from so far that a texel covers under a sixteenth of a pixel, the
// building binds its textures' reduced copies for its own draw only.
TEST_F(InteriorInstanceDrawTest, FarBuildingDrawsReducedTexturesForItselfOnly)
{
   // Big enough textures to have reduced copies.
   for (const char* name : {"art/stone.png", "art/wood.png"})
   {
      // 64 x 64 textures replace the 8 x 8 ones from SetUp, large enough for reduced copies to
      // exist.
      GBitmap texture(64, 64);
      for (U32 i = 0; i < 64 * 64; i++)
      {
         texture.getBits()[i * 3] = 200;
         texture.getBits()[i * 3 + 1] = 100;
         texture.getBits()[i * 3 + 2] = 50;
      }
      FileStream out;
      ASSERT_TRUE(out.open(name, FileStream::AccessWrite));
      texture.writePNG(out);
   }
   interiorWriter::File f = building();
   delete f.levels[0].level->lightMaps[0];
   f.levels[0].level->lightMaps[0] = flat(128, 128, 128);
   InteriorInstance* copy = clientCopy(mFolder->write("rooms.dif", f));
   ASSERT_NE(copy, nullptr);
   Interior* level = copy->getDetailLevel(0);
   ASSERT_GT(level->averageTexelDensity, 0.0f);
   const TextureObject* stone = copy->getMaterialList(0)->getMaterial(0).object();
   ASSERT_NE(stone, nullptr);
   ASSERT_NE(stone->reducedGLName, 0u);
   Interior::ZoneViewSetup all;
   level->computeZoneViews(all, -1);

   // 32 pixels over a frustum two wide at distance 1: 16 pixels a unit at
   // distance 1, so the switch comes past 256 / density.
   dglSetFrustum(-1, 1, -1, 1, 1, 1000);
   gGLCall.glMatrixMode(GL_PROJECTION);
   gGLCall.glLoadIdentity();
   gGLCall.glOrtho(-2, 2, 0, 4, -10, 10);
   gGLCall.glMatrixMode(GL_MODELVIEW);
   // A unit at distance d covers 16 / d pixels, so a texel of density D covers 16 / (d x D)
   // pixels, under a sixteenth of a pixel once d > 256 / D.
   const F32 threshold = 256.0f / level->averageTexelDensity;
   const F32 top = copy->getWorldBox().max.z;

   struct Case
   {
      const char* name;
      F32 height; // of the camera above the building's top
      bool before;
      bool reduced;
   };
   const Case cases[] = {
       {"near", 0.5f * threshold, false, false},
       {"far", 2.0f * threshold, false, true},
       {"near, raised by another pass", 0.5f * threshold, true, true},
   };
   InteriorRenderImage image;
   image.object = copy;
   sRealBindTexture = gGLCall.glBindTexture;
   gGLCall.glBindTexture = recordingBindTexture;
   for (const Case& c : cases)
   {
      SceneState state(nullptr, 1, -1, 1, -1, 1, 0.1, 1e6, RectI(0, 0, kSize, kSize),
                       Point3F(0, 2, top + c.height), MatrixF(true), 1e6f, 2e6f, ColorF(0, 0, 0, 1), 0,
                       nullptr, TextureRef(), 1.0f);
      // The global flag is set before drawing and must read the same afterwards: the building
      // changes it for its own draw only.
      TextureManager::smUseReducedTextures = c.before;
      sBound.clear();
      copy->renderObject(&state, &image);
      // Exactly one of the stone texture's two GL names must be bound, matching the case.
      const bool boundReduced = std::count(sBound.begin(), sBound.end(), stone->reducedGLName) > 0;
      const bool boundFull = std::count(sBound.begin(), sBound.end(), stone->texGLName) > 0;
      EXPECT_EQ(boundReduced, c.reduced) << c.name;
      EXPECT_EQ(boundFull, !c.reduced) << c.name;
      EXPECT_EQ(TextureManager::smUseReducedTextures, c.before) << c.name;
   }
   gGLCall.glBindTexture = sRealBindTexture;
   // Restores the global flag.
   TextureManager::smUseReducedTextures = false;
}

// From inside, a building that shows the terrain gives it the whole view.
TEST_F(InteriorInstanceDrawTest, ShowTerrainInsideOverridesTheTerrainsZones)
{
   gClientSceneGraph = new SceneGraph(true);
   SceneRoot root;
   gClientSceneGraph->addObjectToScene(&root);
   InteriorInstance* copy = clientCopy(mFolder->write("rooms.dif", building()));
   ASSERT_NE(copy, nullptr);
   // Static field changes made through setDataField below are applied while this is on.
   copy->setModStaticFields(true);

   struct Case
   {
      bool show;
      bool modifyBase;
      bool overridden;
   };
   U32 key = 1;
   // The override comes only when the field is on and the call may modify the base zone state.
   for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}})
   {
      copy->setDataField(gStringTable->insert("showTerrainInside"), nullptr, c.show ? "1" : "0");
      SceneState view(nullptr, gClientSceneGraph->getZoneCount(), -1, 1, -1, 1, 0.1, 100,
                      RectI(0, 0, kSize, kSize), Point3F(0, 2, 1), MatrixF(true), 500.0f, 1000.0f,
                      ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
      SceneState::ZoneState& outside = view.getZoneState(0);
      outside.render = true;
      const F64 frustum[4] = {-1, 1, -1, 1};
      std::copy(frustum, frustum + 4, outside.frustum);
      outside.viewport = RectI(0, 0, kSize, kSize);
      // Each case gets a fresh key, since a repeated key files nothing.
      copy->prepRenderImage(&view, key++, 0xFFFFFFFFu, c.modifyBase);
      EXPECT_EQ(view.getTerrainOverride(), c.overridden) << c.show << c.modifyBase;
   }
   // The copy is removed before the root leaves the scene, and mCopies cleared so TearDown skips
   // it.
   copy->deleteObject();
   mCopies.clear();
   gClientSceneGraph->removeObjectFromScene(&root);
}
