// Water drawn under a real GL (Mesa, off-screen) over a generated
// landscape: the scene graph renders the water alone and the pixels are
// compared with the terrain heights under them.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "terrainGLFixture.h"

#include "core/bitStream.h"
#include "core/fileStream.h"
#include "dgl/dglMatrix.h"
#include "dgl/gTexManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "terrain/fluid.h"
#include "terrain/waterBlock.h"

#include <algorithm>

namespace
{
const S32 c_viewSize = 64;
const F32 c_surface = 10.0f;

struct LocalWater : WaterBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

struct LocalTerrain : TerrainBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

// Packs the server's state for `mask` into a static 8192-byte buffer and unpacks it into a new
// client object, with no connection object involved. The reading stream is limited to what was
// written. The server link and GhostFlag are set before unpackUpdate, so the object is already a
// ghost while it reads. The caller registers the returned client and deletes it.
template <class Client, class Server> Client* ghostOf(Server* server, U32 mask)
{
   static U8 buffer[8192];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, mask, &out);
   BitStream in(buffer, out.getPosition());
   Client* client = new Client;
   client->linkServer(server);
   client->setNetFlags(NetObject::GhostFlag);
   client->unpackUpdate(nullptr, &in);
   return client;
}

// Every glDrawElements of the water: index count and largest index.
struct DrawCall
{
   U32 count;
   U32 maxIndex;
};
// One entry per water draw while recordDrawElements is installed; each test clears it before the
// render it inspects.
std::vector<DrawCall> sWaterDraws;
// The real GL entry, saved before the recorder replaces it in gGLCall, so the recorder can forward
// to it and the test can put it back.
decltype(gGLCall.glDrawElements) sRealWaterDrawElements = nullptr;

// Only 16-bit index buffers are scanned; any other index type is recorded with maxIndex 0. For
// indices {0, 5, 3} it records count 3 and maxIndex 5, then forwards the call so the frame still
// renders normally.
void GLAPIENTRY recordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
   U32 maxIndex = 0;
   if (type == GL_UNSIGNED_SHORT)
      for (GLsizei i = 0; i < count; i++)
         maxIndex = std::max<U32>(maxIndex, static_cast<const U16*>(indices)[i]);
   sWaterDraws.push_back({U32(count), maxIndex});
   sRealWaterDrawElements(mode, count, type, indices);
}

class WaterRenderTest : public TerrainGLTest
{
protected:
   TerrainBlock* mServerTerrain = nullptr;
   TerrainBlock* mClientTerrain = nullptr;
   // Each server is pushed before its client, so the reverse loop in releaseScene deletes every
   // client before its server.
   std::vector<WaterBlock*> mWaters; // servers and clients, deleted at the end

   WaterRenderTest() : TerrainGLTest("water", c_viewSize, c_viewSize) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      // When the base fixture is not running, nothing is built, and releaseScene's null checks and
      // empty mWaters leave nothing to delete.
      if (!mRunning)
         return;
      gGLState.compiledVertexArraySupported = false;
      // Both distances are well past the camera's 400 height, so the whole lake lies in range of
      // the view.
      gClientSceneGraph->setVisibleDistance(2000.0f);
      gClientSceneGraph->setFogDistance(2000.0f);
      // Every test starts with no liquid recorded, because the tests assert on cameraInLiquid.
      clearCameraInLiquid();

      // Four domes 625 high with the low ground between them.
      call({"makeTestTerrain", "t/hills"});
      gResourceManager->addPath(mFolder.string().c_str());
      mServerTerrain = addBlock("t/hills.ter");
      ASSERT_NE(mServerTerrain, nullptr);
      // The client terrain is built from the server's InitMask state, the same way the lakes are
      // ghosted.
      mClientTerrain = ghostOf<LocalTerrain>(mServerTerrain, TerrainBlock::InitMask);
      ASSERT_TRUE(mClientTerrain->registerObject());
      // Blue is the default lake texture; red is written outside the water folder for the
      // texture-name test.
      writeSolid("water/blue.png", ColorI(0, 0, 255, 255));
      writeSolid("waterRed.png", ColorI(255, 0, 0, 255));

      dglSetViewport(RectI(0, 0, c_viewSize, c_viewSize));
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      // With near 1 and sides at ±1, the view is 90 degrees wide, so at distance d from the eye
      // the picture spans ±d. The pixel mapping in the first test relies on this.
      dglSetFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 1000.0);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      gGLCall.glLoadIdentity();
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      gGLCall.glDisable(GL_BLEND);
      // Clearing to black makes every pixel the water does not cover read zero in all channels.
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   }

   void releaseScene() override
   {
      // The limit is static and the batch test lowers it to 60, so it is reset here to keep that
      // change from reaching later tests.
      Fluid::smMaxBatchVertices = 65536;
      if (mClientTerrain) mClientTerrain->deleteObject();
      if (mServerTerrain) mServerTerrain->deleteObject();
      for (auto it = mWaters.rbegin(); it != mWaters.rend(); ++it)
         (*it)->deleteObject();
   }

   void writeSolid(const std::string& name, const ColorI& color)
   {
      GBitmap bitmap(16, 16, false, GBitmap::RGBA);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
            bitmap.setColor(x, y, color);
      // Names such as "water/blue.png" need their subfolder before the file can be opened.
      std::filesystem::create_directories((mFolder / name).parent_path());
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / name).string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
      stream.close();
      gResourceManager->addPath(mFolder.string().c_str());
   }

   // A client lake over (-256, -256) .. (256, 256) with its surface at 10,
   // drawn with the depth mask; shallow water is fully opaque.
   WaterBlock* addLake(const char* surfaceTexture = "water/blue")
   {
      WaterBlock* server = new WaterBlock;
      MatrixF transform(true);
      // At a corner of (-256, -256, 0) with a scale of 512 × 512 × 10, the block spans -256..256
      // in x and y and reaches up to the surface at 10.
      transform.setPosition(Point3F(-256, -256, 0));
      server->setWorldTransform(transform);
      server->setObjectScale(Point3F(512, 512, c_surface));
      server->setModStaticFields(true);
      const char* fields[][2] = {{"surfaceTexture", surfaceTexture},
                                 {"MinAlpha", "0"},
                                 {"ShoreDepth", "0.5"},
                                 {"waveMagnitude", "0"},
                                 {"envMapIntensity", "0"},
                                 {"liquidType", "Quicksand"}};
      for (const auto& f : fields)
         server->setDataField(gStringTable->insert(f[0]), nullptr, f[1]);
      EXPECT_TRUE(server->registerObject());
      mWaters.push_back(server);
      // The client ghost is what the client scene graph renders, so it is the one returned.
      LocalWater* client = ghostOf<LocalWater>(server, WaterBlock::UpdateMask);
      EXPECT_TRUE(client->registerObject());
      mWaters.push_back(client);
      return client;
   }

   // The camera at (0, 0, height) looking straight down, +y up the screen.
   static void lookDown(F32 height)
   {
      MatrixF cameraToWorld(true);
      // Column 1 is set to point down -z and column 2 to point along +y; the camera-to-world
      // matrix is inverted to give the modelview.
      cameraToWorld.setColumn(1, Point3F(0, 0, -1));
      cameraToWorld.setColumn(2, Point3F(0, 1, 0));
      cameraToWorld.setPosition(Point3F(0, 0, height));
      MatrixF modelview = cameraToWorld;
      modelview.affineInverse();
      gGLCall.glMatrixMode(GL_MODELVIEW);
      dglLoadMatrix(modelview);
   }

   static std::vector<U8> readPixels()
   {
      // glFinish makes sure the frame is complete before it is read back.
      gGLCall.glFinish();
      std::vector<U8> rgba(c_viewSize * c_viewSize * 4);
      // Alignment 1 packs each row as exactly 64 × 4 bytes. Row 0 is the bottom of the picture, so
      // increasing py goes up the screen, towards +y.
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, c_viewSize, c_viewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      return rgba;
   }
};
} // namespace

TEST_F(WaterRenderTest, WaterShowsOnlyWhereTheTerrainLiesBelowTheSurface)
{
   addLake();
   const F32 height = 400.0f;
   lookDown(height);
   gClientSceneGraph->renderScene(WaterBlock::WaterObjectType);
   const std::vector<U8> pixels = readPixels();

   U32 wet = 0, dry = 0;
   for (S32 py = 0; py < c_viewSize; py++)
      for (S32 px = 0; px < c_viewSize; px++)
      {
         // The point of the surface seen through the pixel's centre.
         const F32 x = ((px + 0.5f) / (c_viewSize / 2) - 1.0f) * (height - c_surface);
         const F32 y = ((py + 0.5f) / (c_viewSize / 2) - 1.0f) * (height - c_surface);
         F32 ground = 0.0f;
         ASSERT_TRUE(mServerTerrain->getHeight(Point2F(x + 1024, y + 1024), &ground));
         // The area ends at 256; pixels along its border are left out.
         const bool inside = std::fabs(x) < 250.0f && std::fabs(y) < 250.0f;
         const bool outside = std::fabs(x) > 262.0f || std::fabs(y) > 262.0f;
         const U8* p = &pixels[(py * c_viewSize + px) * 4];
         // Ground within 3 of the surface is left unchecked in both directions, as is the band
         // from 250 to 262 around the block's edge.
         if (inside && ground < c_surface - 3.0f)
         {
            EXPECT_GT(p[2], 150) << x << "," << y << " ground " << ground;
            wet++;
         }
         else if (outside || (inside && ground > c_surface + 3.0f))
         {
            EXPECT_LT(p[2], 16) << x << "," << y << " ground " << ground;
            dry++;
         }
         // No red texture is used here, so the red channel stays zero in every pixel.
         EXPECT_EQ(p[0], 0);
      }
   // Both kinds of ground are in view.
   EXPECT_GT(wet, 100u);
   EXPECT_GT(dry, 100u);
   // Seen from above: the camera is not in the liquid.
   EXPECT_FALSE(cameraInLiquid());
}

TEST_F(WaterRenderTest, AnEyeUnderTheSurfaceRecordsTheLiquid)
{
   WaterBlock* lake = addLake();
   struct
   {
      const char* type;
      S32 value;
      bool lava;
   } cases[] = {{"Quicksand", WaterBlock::Quicksand, false},
                {"Lava", WaterBlock::Lava, true},
                {"CrustyLava", WaterBlock::CrustyLava, true},
                {"RiverWater", WaterBlock::RiverWater, false}};
   for (const auto& c : cases)
   {
      // The liquid type is changed on the client lake directly; the next render reads the new
      // value.
      lake->setModStaticFields(true);
      lake->setDataField(gStringTable->insert("liquidType"), nullptr, c.type);
      clearCameraInLiquid();
      // Low ground at the origin; the eye 5 below the surface looks along +y.
      MatrixF modelview(true);
      // With no rotation, a translation of -5 places the eye at world z 5, which is 5 below the
      // surface at 10. The later translation of -15 places it at z 15, 5 above the surface.
      modelview.setPosition(Point3F(0, 0, -5));
      dglLoadMatrix(modelview);
      gClientSceneGraph->renderScene(WaterBlock::WaterObjectType);
      S32 type = -1;
      EXPECT_TRUE(cameraInLiquid(&type)) << c.type;
      EXPECT_EQ(type, c.value);
      EXPECT_EQ(isCameraInLava(), c.lava) << c.type;
   }
   // Above the surface nothing is recorded.
   clearCameraInLiquid();
   MatrixF modelview(true);
   modelview.setPosition(Point3F(0, 0, -15));
   dglLoadMatrix(modelview);
   gClientSceneGraph->renderScene(WaterBlock::WaterObjectType);
   EXPECT_FALSE(cameraInLiquid());
   EXPECT_FALSE(isCameraInLava());
}

TEST_F(WaterRenderTest, ABigViewDrawsInSeveralCallsUnderTheIndexLimit)
{
   addLake();
   lookDown(400.0f);
   // The recorder is swapped into gGLCall for the water renders that follow and restored before
   // the split result is asserted on.
   sRealWaterDrawElements = gGLCall.glDrawElements;
   gGLCall.glDrawElements = recordDrawElements;

   // One batch: the three passes with a texture (two surface, fog).
   sWaterDraws.clear();
   gClientSceneGraph->renderScene(WaterBlock::WaterObjectType);
   ASSERT_EQ(sWaterDraws.size(), 3u);
   // The first pass's index count gives the frame's triangle count, which the split batches must
   // add up to.
   const U32 triangles = sWaterDraws[0].count / 3;
   const std::vector<U8> whole = readPixels();

   // A batch limit far below the frame's vertices splits it; every call
   // stays under the limit and the picture is the same.
   Fluid::smMaxBatchVertices = 60;
   sWaterDraws.clear();
   gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   gClientSceneGraph->renderScene(WaterBlock::WaterObjectType);
   gGLCall.glDrawElements = sRealWaterDrawElements;
   ASSERT_GT(sWaterDraws.size(), 3u);
   EXPECT_EQ(sWaterDraws.size() % 3, 0u);
   U32 split = 0;
   for (U32 i = 0; i < sWaterDraws.size(); i++)
   {
      EXPECT_LT(sWaterDraws[i].maxIndex, 60u);
      // Only the first call of each group of three is summed, so the triangles are counted once
      // per batch rather than once per pass.
      if (i % 3 == 0) split += sWaterDraws[i].count / 3;
   }
   EXPECT_EQ(split, triangles);
   // Splitting the frame into batches must leave every pixel unchanged.
   EXPECT_EQ(readPixels(), whole);
}

TEST_F(WaterRenderTest, TextureNamesLeavingTheTreeLoadNothing)
{
   // Covers a parent step, a step out of a subfolder, an absolute path and a drive letter. Each
   // one leaves the client lake without a texture.
   for (const char* name : {"../waterRed.png", "sub/../waterRed", "/waterRed.png", "c:/waterRed.png"})
   {
      // Cleared for each name, so that printed only matches this lake's message.
      messages().clear();
      WaterBlock* lake = addLake(name);
      EXPECT_FALSE(lake->getSurfaceTexture()) << name;
      // The server keeps it from its clients.
      EXPECT_TRUE(
          printed(std::string("WaterBlock::onAdd - cannot send the file name '") + name + "'; keeping ''."))
          << name;
   }
   // A plain relative name inside the tree does load.
   WaterBlock* lake = addLake("waterRed");
   EXPECT_TRUE(lake->getSurfaceTexture());
}

TEST_F(WaterRenderTest, SubmergeTexturesBecomeTheOverlayPairUntilRemoval)
{
   // No overlay texture exists before a water block is added.
   EXPECT_FALSE(getLiquidOverlayTexture(0));
   WaterBlock* server = new WaterBlock;
   server->setModStaticFields(true);
   // The second argument of setDataField is the array index, which fills overlay slots 0 and 1.
   server->setDataField(gStringTable->insert("submergeTexture"), "0", "water/blue");
   server->setDataField(gStringTable->insert("submergeTexture"), "1", "waterRed");
   ASSERT_TRUE(server->registerObject());
   LocalWater* client = ghostOf<LocalWater>(server, WaterBlock::UpdateMask);
   ASSERT_TRUE(client->registerObject());
   const TextureRef first = getLiquidOverlayTexture(0);
   ASSERT_TRUE(first);
   EXPECT_STREQ(first.getName(), "water/blue");
   EXPECT_STREQ(getLiquidOverlayTexture(1).getName(), "waterRed");
   EXPECT_FALSE(getLiquidOverlayTexture(2));
   // Removing the client clears both slots. These two blocks are not in mWaters, so the test
   // deletes them itself.
   client->deleteObject();
   EXPECT_FALSE(getLiquidOverlayTexture(0));
   EXPECT_FALSE(getLiquidOverlayTexture(1));
   server->deleteObject();
}
