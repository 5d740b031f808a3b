// The sky drawn through the client scene graph on Mesa (off-screen): the
// test writes solid-colour faces and cloud textures, points the camera and
// reads pixels back.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include "skyTestFixture.h"

#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "math/mMath.h"
#include "platform/platformWindow.h"

namespace
{
// Side of the square viewport in pixels; render's default pixel is the centre, (32, 32).
const S32 c_size = 64;

// Faces 0-3 (sides), top, bottom, environment map, then three clouds.
const ColorI c_south(200, 0, 0), c_east(0, 200, 0), c_north(200, 200, 0), c_west(0, 200, 200);
const ColorI c_top(0, 0, 255), c_bottom(255, 0, 255), c_environment(10, 10, 10);
const ColorI c_cloud0(255, 255, 255), c_cloud1(255, 128, 0), c_cloud2(128, 0, 255);
// fogColor "0.2 0.4 0.6": bytes ceil(51), ceil(102), ceil(153).
const ColorI c_fog(51, 102, 153);

// A game's own sky class: it notes the environment texture of the states it
// is drawn in.
class NotingSky : public Sky
{
   typedef Sky Parent;

public:
   DeclareConsoleClass(NotingSky);
   // Notes the environment texture the scene state carries, once per call, before handing on to
   // Sky.
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override
   {
      environments.push_back(state->getEnvironmentTexture().object());
      return Parent::prepRenderImage(state, stateKey, startZone, modifyBaseZoneState);
   }
   std::vector<TextureObject*> environments;
};

ImplementConsoleClass(NotingSky);

class SkyRenderTest : public SkyTest
{
protected:
   GLCallTable saved;
   // True only once SetUp has got past both skips; gtest still runs TearDown after a skip in
   // SetUp, and TearDown then returns at once, since SkyTest::SetUp never ran.
   bool running = false;

   void SetUp() override
   {
      GLTestContext& gl = GLTestContext::kept("skyRender", c_size, c_size);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      // Saved before the test context is bound, and restored in TearDown or just before skipping
      // below.
      saved = gGLCall;
      gl.bind();
      if (!gGLCall.glReadPixels || !gGLCall.glBegin)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;
      allowUploads = true;
      SkyTest::SetUp();
      Platform::setWindowSize(c_size, c_size);
      Sky::smCloudsOn = true;
      Sky::smNumCloudLayers = 3;
      Sky::smSkyOn = true;
   }

   void TearDown() override
   {
      if (!running) return;
      SkyTest::TearDown();
      gGLCall = saved;
   }

   // A client sky on a list of count entries, with the server's fields.
   Sky* makeSky(U32 count, std::vector<std::pair<const char*, const char*>> fields = {})
   {
      // count picks how many of the ten colours the list gets: 7 is the six faces and the
      // environment map, 10 adds the three clouds. The four fields below go ahead of the caller's.
      const std::vector<ColorI> all = {c_south,  c_east,        c_north,  c_west,   c_top,
                                       c_bottom, c_environment, c_cloud0, c_cloud1, c_cloud2};
      writeSkyList(std::vector<ColorI>(all.begin(), all.begin() + count));
      fields.insert(fields.begin(), {{"materialList", "sky/sky.dml"},
                                     {"fogColor", "0.2 0.4 0.6 1"},
                                     {"visibleDistance", "500"},
                                     {"fogDistance", "400"}});
      Sky* server = makeServerSky(fields);
      EXPECT_TRUE(server);
      if (!server) return nullptr;
      Sky* client = makeClientSky(server);
      EXPECT_TRUE(client);
      return client;
   }

   // Renders the scene from (0, 0, z) looking north, pitched up by the angle
   // (degrees), and returns the pixel (x, y) counted from the bottom left.
   ColorI render(F32 pitch, S32 x = c_size / 2, S32 y = c_size / 2, F32 z = 0.0f)
   {
      dglSetViewport(RectI(0, 0, c_size, c_size));
      gGLCall.glMatrixMode(GL_PROJECTION);
      gGLCall.glLoadIdentity();
      // Edges at ±1 at a near distance of 1 give 45 degrees each way from the axis, so row y looks
      // atan((y + 0.5) / 32 - 1) off the axis: row 29 about 4.5 degrees below it and row 62 about
      // 44 degrees above it.
      dglSetFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 1000.0);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      MatrixF cameraToWorld;
      // A rotation about x by minus the pitch; render(90) is expected to see the top face.
      cameraToWorld.set(Point3F(-mDegToRad(pitch), 0.0f, 0.0f));
      cameraToWorld.setPosition(Point3F(0.0f, 0.0f, z));
      MatrixF modelview = cameraToWorld;
      // The modelview is the inverse of the camera's transform.
      modelview.affineInverse();
      dglLoadMatrix(modelview);
      // With no depth test or culling, the pixel shows whatever is drawn last, whichever way its
      // face winds; the cloud cases rest on this.
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      // Black wherever nothing is drawn.
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gClientSceneGraph->renderScene();
      // Drawing must finish before the pixel is read.
      gGLCall.glFinish();
      U8 rgba[4] = {};
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      // Alpha is not read back; 255 is set so the colours compare on RGB alone.
      return ColorI(rgba[0], rgba[1], rgba[2], 255);
   }
};

::testing::AssertionResult near(const ColorI& got, const ColorI& want, S32 tolerance = 2)
{
   // Red, green and blue must each lie within the tolerance, 2 by default; alpha is ignored, and
   // the failure message gives both colours.
   if (std::abs(got.red - want.red) <= tolerance && std::abs(got.green - want.green) <= tolerance &&
       std::abs(got.blue - want.blue) <= tolerance)
      return ::testing::AssertionSuccess();
   return ::testing::AssertionFailure()
          << "got (" << S32(got.red) << ", " << S32(got.green) << ", " << S32(got.blue) << "), want ("
          << S32(want.red) << ", " << S32(want.green) << ", " << S32(want.blue) << ")";
}
} // namespace

TEST_F(SkyRenderTest, TheBoxAboveTheFogColourBelowTheHorizon)
{
   // Seven entries: the box and the environment map, no clouds.
   ASSERT_TRUE(makeSky(7));
   EXPECT_TRUE(near(render(90.0f), c_top)) << "straight up";
   // Row 29 looks about 4.5 degrees down and row 62 about 44 degrees up, by the trace in render.
   EXPECT_TRUE(near(render(0.0f, c_size / 2, c_size / 2 - 3), c_fog)) << "just below the horizon";
   EXPECT_TRUE(near(render(0.0f, c_size / 2, c_size - 2), c_north)) << "high in the north";
   EXPECT_TRUE(near(render(-60.0f), c_fog)) << "looking down";
}

TEST_F(SkyRenderTest, UntexturedSkyShowsTheSolidColour)
{
   // With useSkyTextures off, the top shows SkySolidColor, green here.
   ASSERT_TRUE(makeSky(7, {{"useSkyTextures", "0"}, {"SkySolidColor", "0 1 0 1"}}));
   EXPECT_TRUE(near(render(90.0f), ColorI(0, 255, 0)));
}

TEST_F(SkyRenderTest, DeepInFogOnlyTheFogColourRemains)
{
   // The camera starts inside this volume and at 1500 is above it.
   Sky* sky = makeSky(10, {{"fogVolume1", "10 0 1000"}, {"cloudHeightPer", "0.5"}});
   ASSERT_TRUE(sky);
   for (F32 pitch : {90.0f, 30.0f, 0.0f})
      EXPECT_TRUE(near(render(pitch), c_fog)) << pitch;
   // Above the fog the box and the cloud over it are back.
   EXPECT_TRUE(near(render(90.0f, c_size / 2, c_size / 2, 1500.0f), c_cloud0));
   // With the clouds off, the top face shows at that height.
   Sky::smCloudsOn = false;
   EXPECT_TRUE(near(render(90.0f, c_size / 2, c_size / 2, 1500.0f), c_top));
}

TEST_F(SkyRenderTest, CloudLayersFollowThePreferences)
{
   Sky* sky = makeSky(10);
   ASSERT_TRUE(sky);
   ASSERT_EQ(sky->getCloudLayerCount(), 3u);
   // Heights as in a mission: every layer's middle above the camera.
   for (U32 i = 0; i < 3; i++)
   {
      // Heights 0.40, 0.45 and 0.50, one per layer.
      sky->getCloudLayer(i).setHeights(0.4f + 0.05f * F32(i));
      sky->getCloudLayer(i).setPoints();
   }
   struct Case
   {
      const char* name;
      bool cloudsOn;
      S32 layers;
      ColorI centre; // the last layer drawn covers the middle
   };
   // With n layers on, the centre shows layer n - 1's colour; with the clouds off it shows the top
   // face, whatever the layer count.
   const Case cases[] = {
       {"all three", true, 3, c_cloud2},
       {"one layer", true, 1, c_cloud0},
       {"two layers", true, 2, c_cloud1},
       {"clouds off", false, 3, c_top},
   };
   for (const Case& c : cases)
   {
      Sky::smCloudsOn = c.cloudsOn;
      Sky::smNumCloudLayers = c.layers;
      EXPECT_TRUE(near(render(90.0f), c.centre)) << c.name;
   }
}

TEST_F(SkyRenderTest, AStormRollsTheLayersInFromTheLowest)
{
   Sky* sky = makeSky(10);
   ASSERT_TRUE(sky);
   for (U32 i = 0; i < 3; i++)
   {
      sky->getCloudLayer(i).setHeights(0.4f + 0.05f * F32(i));
      sky->getCloudLayer(i).setPoints();
   }
   // The server sky is found by its name, "Sky".
   Sky* server = static_cast<Sky*>(Sim::findObject("Sky"));
   ASSERT_TRUE(server);
   // Clouds on, with a duration of 10 seconds.
   server->stormClouds(true, 10.0f);
   transfer(server, sky, Sky::StormCloudMask);
   ASSERT_TRUE(SkyCloudLayer::storm().active);

   // The first layer's disc starts 2r away: the middle shows the box.
   EXPECT_TRUE(near(render(90.0f), c_top)) << "storm on its way";
   std::vector<S32> layers;
   bool sawFirstLayerAlone = false;
   // Up to 400 frames of 100 ms (40 s), stopping as soon as the storm ends.
   for (U32 frame = 0; frame < 400 && SkyCloudLayer::storm().active; frame++)
   {
      Sim::advanceTime(100);
      const ColorI centre = render(90.0f);
      const S32 layer = SkyCloudLayer::storm().layer;
      // Each change of storm().layer is recorded once, so the expected list holds the layers in
      // the order they came.
      if (layers.empty() || layers.back() != layer) layers.push_back(layer);
      // While storm().layer is 1, a centre in cloud 0's colour means only the lowest layer has
      // come in.
      if (layer == 1 && near(centre, c_cloud0)) sawFirstLayerAlone = true;
   }
   EXPECT_FALSE(SkyCloudLayer::storm().active);
   EXPECT_EQ(layers, (std::vector<S32>{0, 1, 2, 3}));
   EXPECT_TRUE(sawFirstLayerAlone) << "layer 0 in, the layers above still hidden";
   EXPECT_TRUE(near(render(90.0f), c_cloud2)) << "all layers in";
}

TEST_F(SkyRenderTest, ADerivedSkyIsCurrentAndGivesTheStateItsEnvironmentMap)
{
   writeSkyList({c_south, c_east, c_north, c_west, c_top, c_bottom, c_environment});
   Sky* server = makeServerSky({{"materialList", "sky/sky.dml"}});
   ASSERT_TRUE(server);
   NotingSky* client = new NotingSky;
   // The ghost flag makes this a client copy; transfer fills it before it is registered.
   client->setNetFlags(NetObject::GhostFlag);
   transfer(server, client, Sky::InitMask | Sky::VisibilityMask);
   ASSERT_TRUE(client->registerObject());
   own(client);
   EXPECT_EQ(gClientSceneGraph->getCurrentSky(), client);

   render(90.0f);
   ASSERT_FALSE(client->environments.empty());
   const TextureRef environment = client->getEnvironmentMap();
   ASSERT_TRUE(environment);
   // The state handed to prepRenderImage carries the sky's own environment map.
   EXPECT_EQ(client->environments.back(), environment.object());
   // The seventh entry of the list, not one of the box's faces.
   EXPECT_NE(std::string(environment.getName()).find("material6"), std::string::npos) << environment.getName();

   client->deleteObject();
   // Deleting the current sky leaves the graph with none.
   EXPECT_EQ(gClientSceneGraph->getCurrentSky(), nullptr);
}
