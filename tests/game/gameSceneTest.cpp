// The game view over a whole scene on Mesa: a test terrain's valley, a sky
// of solid-colour faces and water to one side, seen level from the control
// object's eye; then from just under the water, where the view tints the
// world with the water colour.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/terrainGLFixture.h"

#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "platform/platformWindow.h"
#include "game/cameras/cameraFov.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/fx/liquidOverlay.h"
#include "game/views/gameTSCtrl.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sim/netStringTable.h"
#include "terrain/sky.h"
#include "terrain/terrRender.h"
#include "terrain/waterBlock.h"

#include "gameTestObjects.h"

namespace
{
// Every frame is drawn, read back and indexed at this size; draw() reads Width by Height RGBA
// pixels and at() assumes the same row length.
const S32 Width = 320;
const S32 Height = 240;
// All seven sky faces are filled with this one colour, so any sky pixel should match it whichever
// face it comes from.
const ColorI SkyColour(40, 60, 200, 255);
// The water's surface texture; the water counts below treat pixels within 40 of it on every
// channel as water.
const ColorI WaterColour(250, 250, 0, 255);
// Used as the water block's z scale, so the surface height follows from it; the under-water test
// places the eye 1 unit below it.
const F32 WaterSurface = 5.0f;

// A control object whose eye the test places.
class EyeShape : public ShapeBase
{
public:
   // Starts as the identity; getCameraTransform ignores its first argument and returns this
   // matrix, so the camera sits wherever placeEye put it.
   MatrixF eye = MatrixF(true);
   void getCameraTransform(F32*, MatrixF* transform) override { *transform = eye; }
};

// Exposes mServerObject so that ghostOf can tie a client copy to its server object before
// unpacking.
template <class T> struct Linked : T
{
   void linkServer(NetObject* server) { this->mServerObject = server; }
};

// Builds a client ghost without a network: packs the server object's update for the given mask,
// then unpacks it into a new object flagged as a ghost. No connection is passed to either side,
// and the caller must register the result and own it.
template <class Client, class Server> Client* ghostOf(Server* server, U32 mask)
{
   // Static, so every call reuses the same 8192 bytes; each update is unpacked before the next
   // call writes over it.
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

// What a plain 3D view of the same camera draws: the world alone.
class WorldOnlyCtrl : public GuiTSCtrl
{
public:
   // Fails when no server connection is installed or it has no control camera. Otherwise it uses a
   // fixed 90 degree view with the control object's eye, the same eye the game view gets.
   bool processCameraQuery(CameraQuery* query) override
   {
      GameConnection* connection = GameConnection::getServerConnection();
      MatrixF eye;
      if (!connection || !connection->getControlCameraTransform(0.032f, &eye)) return false;
      query->nearPlane = 0.1f;
      query->farPlane = 1000.0f;
      query->fov = F32(M_PI) / 2.0f;
      query->cameraMatrix = eye;
      return true;
   }
   // Renders the scene with depth testing and adds no tint. It clears the camera-in-liquid flag
   // afterwards so the flag this frame sets does not reach the next draw.
   void renderWorld(const RectI&) override
   {
      gGLCall.glEnable(GL_DEPTH_TEST);
      gGLCall.glDepthFunc(GL_LEQUAL);
      gGLCall.glClear(GL_DEPTH_BUFFER_BIT);
      gClientSceneGraph->renderScene();
      gGLCall.glDisable(GL_DEPTH_TEST);
      clearCameraInLiquid();
   }
};

class GameSceneTest : public TerrainGLTest
{
protected:
   SimGroup* mOwned = nullptr;
   CraftedGameConnection* mConnection = nullptr;
   EyeShape* mEye = nullptr;
   std::vector<WaterBlock*> mWaters;

   GameSceneTest() : TerrainGLTest("game scene", Width, Height) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      // Everything below needs the GL context the base set-up tried to open.
      if (!mRunning)
         return;
      // Fixes the capabilities the renderers read, whatever the Mesa context reports.
      gGLState.maxTextureUnits = 2;
      gGLState.compiledVertexArraySupported = false;
      NetStringTable::create();
      gameRegisterVariables();
      MaterialList::registerResourceType();
      Sky::consoleInit();
      TerrainRender::init();
      // The flag may still be set from an earlier test.
      clearCameraInLiquid();
      mOwned = new SimGroup;
      mOwned->registerObject();
      // Gives the game view the same 90 degrees that WorldOnlyCtrl asks for; the tint test
      // compares the two views pixel by pixel.
      resetFov(90.0f);

      // Four domes with a flat valley along x = 0 and y = 0.
      call({"makeTestTerrain", "t/valley", "t/grass"});
      writeSolid("t/grass.png", ColorI(20, 160, 20, 255), 256);
      gResourceManager->addPath(mFolder.string().c_str());
      TerrainBlock* terrain = addBlock("t/valley.ter");
      ASSERT_NE(terrain, nullptr);
      mOwned->addObject(terrain);
      // The server block is not drawn directly; this ghost is the copy the client scene uses, and
      // the altitude test finds it as the current terrain.
      TerrainBlock* clientTerrain = ghostOf<Linked<TerrainBlock>>(terrain, TerrainBlock::InitMask);
      ASSERT_TRUE(clientTerrain->registerObject());
      mOwned->addObject(clientTerrain);

      std::string list;
      // The material list names one face per line; all seven point at identical solid images.
      for (U32 i = 0; i < 7; i++)
      {
         const std::string name = "face" + std::to_string(i);
         writeSolid("sky/" + name + ".png", SkyColour, 8);
         list += name + "\n";
      }
      writeText("sky/sky.dml", list);
      Sky* sky = new Sky;
      sky->setModStaticFields(true);
      const char* skyFields[][2] = {{"materialList", "sky/sky.dml"}, {"visibleDistance", "800"},
                                    {"fogDistance", "700"}, {"fogColor", "0 0 0 1"}};
      for (const auto& f : skyFields)
         sky->setDataField(gStringTable->insert(f[0]), nullptr, f[1]);
      ASSERT_TRUE(sky->registerObject());
      mOwned->addObject(sky);
      // InitMask carries the material list and VisibilityMask carries the distances set above; the
      // ghost needs both to draw.
      Sky* clientSky = ghostOf<Linked<Sky>>(sky, Sky::InitMask | Sky::VisibilityMask);
      ASSERT_TRUE(clientSky->registerObject());
      mOwned->addObject(clientSky);

      writeSolid("water/yellow.png", WaterColour, 16);

      // The server connection with the eye as control object.
      ShapeBaseData* data = new ShapeBaseData;
      // The datablock gets an id before it is registered.
      ASSERT_TRUE(data->assignId());
      ASSERT_TRUE(data->registerObject());
      mEye = new EyeShape;
      mEye->setDataBlock(data);
      ASSERT_TRUE(mEye->registerObject());
      mOwned->addObject(mEye);
      mConnection = new CraftedGameConnection;
      ASSERT_TRUE(mConnection->registerObject());
      // Marks it as the connection to the server and installs it, so
      // GameConnection::getServerConnection returns it in both views.
      mConnection->setTypeFlag(NetConnection::ConnectionToServer);
      NetConnection::setConnectionToServer(mConnection);
      mConnection->setControlObject(mEye);
   }

   // The control object is detached before its connection is deleted. Water blocks are not in
   // mOwned, so they are deleted one by one. Deleting mOwned removes the terrain, sky, eye and
   // views.
   void releaseScene() override
   {
      if (mConnection)
      {
         mConnection->setControlObject(nullptr);
         mConnection->deleteObject();
      }
      for (WaterBlock* water : mWaters)
         water->deleteObject();
      if (mOwned) mOwned->deleteObject();
      TerrainRender::flushCache();
      TerrainRender::destroyBlendBitmap();
      NetStringTable::destroy();
   }

   // Water over the valley to the right of the view, surface at 5; the
   // previous water goes.
   void addWater(const char* liquidType)
   {
      // Both the server block and its ghost from the last call go.
      for (WaterBlock* old : mWaters)
         old->deleteObject();
      mWaters.clear();
      WaterBlock* water = new WaterBlock;
      MatrixF at(true);
      at.setPosition(Point3F(10, 0, 0));
      water->setWorldTransform(at);
      // Placed at x = 10 with a 400 by 400 footprint. The valley view counts yellow only right of
      // the middle, and the under-water eye at (30, 20) must lie inside.
      water->setObjectScale(Point3F(400, 400, WaterSurface));
      water->setModStaticFields(true);
      // Alpha 1 at both ends, no waves and no environment map keep the surface flat and opaque, so
      // it shows close to the texture's yellow.
      const char* waterFields[][2] = {{"surfaceTexture", "water/yellow"}, {"MinAlpha", "1"}, {"MaxAlpha", "1"},
                                      {"waveMagnitude", "0"},           {"envMapIntensity", "0"},
                                      {"liquidType", liquidType}};
      for (const auto& f : waterFields)
         water->setDataField(gStringTable->insert(f[0]), nullptr, f[1]);
      ASSERT_TRUE(water->registerObject());
      mWaters.push_back(water);
      WaterBlock* clientWater = ghostOf<Linked<WaterBlock>>(water, WaterBlock::UpdateMask);
      ASSERT_TRUE(clientWater->registerObject());
      mWaters.push_back(clientWater);
   }

   void writeSolid(const std::string& name, const ColorI& color, U32 size)
   {
      GBitmap bitmap(size, size, false, GBitmap::RGB);
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
            bitmap.setColor(x, y, color);
      std::filesystem::create_directories((mFolder / name).parent_path());
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / name).string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
      stream.close();
      // Registered again after each write so the resource manager can find the new file.
      gResourceManager->addPath(mFolder.string().c_str());
   }

   void writeText(const std::string& name, const std::string& text)
   {
      std::filesystem::create_directories((mFolder / name).parent_path());
      std::ofstream(mFolder / name, std::ios::binary) << text;
      gResourceManager->addPath(mFolder.string().c_str());
   }

   // Level along +y from position.
   void placeEye(const Point3F& position)
   {
      mEye->eye.identity();
      mEye->eye.setPosition(position);
   }

   // Clears to black first, so undrawn pixels stay black; glFinish completes rendering before the
   // read. Pack alignment 1 reads rows without padding, and the rows come back bottom row first.
   std::vector<U8> draw(GuiTSCtrl* view)
   {
      dglSetClipRect(RectI(0, 0, Width, Height));
      dglSetCanonicalState();
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      view->onRender(Point2I(0, 0), RectI(0, 0, Width, Height));
      gGLCall.glFinish();
      std::vector<U8> rgba(Width * Height * 4);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      return rgba;
   }

   // y grows downwards.
   static ColorI at(const std::vector<U8>& rgba, S32 x, S32 y)
   {
      // Flips the row: for x = 160, y = 2 it reads GL row 237, at byte offset (237 * 320 + 160) *
      // 4.
      const U8* p = &rgba[(size_t(Height - 1 - y) * Width + size_t(x)) * 4];
      return ColorI(p[0], p[1], p[2], 255);
   }

   static bool near(const ColorI& a, const ColorI& b, S32 tolerance)
   {
      return std::abs(S32(a.red) - S32(b.red)) <= tolerance && std::abs(S32(a.green) - S32(b.green)) <= tolerance &&
             std::abs(S32(a.blue) - S32(b.blue)) <= tolerance;
   }

   // Owned by mOwned, so releaseScene deletes the view with the scene.
   template <class T> T* makeView()
   {
      T* view = new T;
      view->mBounds.set(0, 0, Width, Height);
      EXPECT_TRUE(view->registerObject());
      mOwned->addObject(view);
      return view;
   }
};

TEST_F(GameSceneTest, SkyTerrainAndWaterShowThroughTheGameView)
{
   addWater("Water");
   GameTSCtrl* view = makeView<GameTSCtrl>();
   placeEye(Point3F(0, 0, 20));
   const std::vector<U8> frame = draw(view);
   // With the eye level at height 20 and a 90 degree view, row 2 looks up into the sky and row
   // Height - 2 looks down at the ground.
   const ColorI top = at(frame, Width / 2, 2);
   const ColorI bottom = at(frame, Width / 2, Height - 2);
   EXPECT_TRUE(near(top, SkyColour, 2)) << "above the horizon: " << S32(top.red) << " " << S32(top.green) << " "
                                        << S32(top.blue);
   EXPECT_FALSE(near(bottom, SkyColour, 10));
   EXPECT_FALSE(near(bottom, ColorI(0, 0, 0), 10)) << "the ground is drawn";
   EXPECT_GT(bottom.green, bottom.blue) << "grass below";
   // The water lies to the right of the valley line: yellow pixels there,
   // none on the left.
   U32 rightWater = 0, leftWater = 0;
   // Only the lower half is scanned, where the ground and water lie; x is compared with the
   // screen's middle column.
   for (S32 y = Height / 2; y < Height; y++)
      for (S32 x = 0; x < Width; x++)
         if (near(at(frame, x, y), WaterColour, 40)) (x > Width / 2 ? rightWater : leftWater)++;
   EXPECT_GT(rightWater, 0u);
   EXPECT_EQ(leftWater, 0u);
}

TEST_F(GameSceneTest, UnderTheSurfaceTheWorldIsTintedWithWater)
{
   // Inside the water area, 1 unit under its surface.
   addWater("Water");
   placeEye(Point3F(30, 20, WaterSurface - 1.0f));
   WorldOnlyCtrl* plain = makeView<WorldOnlyCtrl>();
   const std::vector<U8> world = draw(plain);
   GameTSCtrl* view = makeView<GameTSCtrl>();
   const std::vector<U8> tinted = draw(view);
   S32 checked = 0;
   // Steps of 37 and 41 give 7 rows (10 to 232) and 8 columns (10 to 297), so 56 samples.
   for (S32 y = 10; y < Height; y += 37)
      for (S32 x = 10; x < Width; x += 41)
      {
         const ColorI w = at(world, x, y);
         // Expected tint is 0.7 of the plain pixel plus 0.3 of (51, 153, 153). A sky pixel (40,
         // 60, 200) gives 43.3, 87.9 and 185.9, rounded to (43, 88, 186).
         const ColorI expected(U8(std::lround(0.7 * w.red + 0.3 * 51)), U8(std::lround(0.7 * w.green + 0.3 * 153)),
                               U8(std::lround(0.7 * w.blue + 0.3 * 153)), 255);
         const ColorI got = at(tinted, x, y);
         EXPECT_TRUE(near(got, expected, 2)) << x << "," << y << ": " << S32(got.red) << " " << S32(got.green)
                                             << " " << S32(got.blue);
         checked++;
      }
   EXPECT_GT(checked, 0);
   // GameTSCtrl clears the flag after drawing, as WorldOnlyCtrl does.
   EXPECT_FALSE(cameraInLiquid()) << "the view clears the flag for the next frame";

   // Lava hands over to the overlay; quicksand tints nothing.
   for (const char* type : {"Lava", "Quicksand"})
   {
      addWater(type);
      const std::vector<U8> base = draw(plain);
      // Counted just before the game view's draw, so the difference counts only requests made
      // during that frame.
      const U32 overlays = getLiquidOverlayRequests();
      const std::vector<U8> shown = draw(view);
      EXPECT_EQ(getLiquidOverlayRequests() - overlays, std::string(type) == "Lava" ? 1u : 0u) << type;
      const ColorI w = at(base, Width / 2, Height / 2);
      const ColorI got = at(shown, Width / 2, Height / 2);
      // Neither type changes the centre pixel; only the overlay request count tells them apart.
      EXPECT_TRUE(near(got, w, 2)) << type;
   }
}
} // namespace

namespace
{
TEST_F(GameSceneTest, AltitudeIsMeasuredFromTheTerrainBelow)
{
   // A ghost eye 30 units up, over the slope of a dome where the ground is
   // about 12 high.
   EyeShape* ghost = new EyeShape;
   // Shares the eye's datablock; the ghost flag makes it a client-side object for the altitude
   // query.
   ghost->setDataBlock(mEye->getShapeBaseData());
   ghost->setNetFlags(NetObject::GhostFlag);
   MatrixF at(true);
   at.setPosition(Point3F(-200, -200, 30));
   ghost->setWorldTransform(at);
   ASSERT_TRUE(ghost->registerObject());
   mOwned->addObject(ghost);
   mConnection->setControlObject(ghost);
   TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain());
   ASSERT_NE(terrain, nullptr);
   Point3F local(-200, -200, 0);
   // The query point is passed through the terrain's world transform before getHeight, which the
   // test expects to give about 12.
   terrain->getWorldTransform().mulP(local);
   F32 ground = 0.0f;
   ASSERT_TRUE(terrain->getHeight(Point2F(local.x, local.y), &ground));
   EXPECT_NEAR(ground, 12.0f, 0.5f);
   // The script's result is compared as text with the whole part of the height above ground; for
   // example, ground at 12.3 gives 17.7 and then "17".
   EXPECT_EQ(std::string(Con::evaluate("return getControlObjectAltitude();")),
             std::to_string(S32(std::floor(30.0f - ground))));
   // Puts the original eye back as control object; the ghost is deleted later with mOwned.
   mConnection->setControlObject(mEye);
}
} // namespace
