// The mini-map and the grid-corner HUD. Conversions between world, map and
// control, headings, link colours and grid corners without GL; on Mesa over
// a test terrain and a mission area: the map generated section by section
// into its texture, the window drawn around the player with markers, links
// and player icons, clicks turned into world points; the grid corners'
// ground points and lines of sight.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/terrainGLFixture.h"

#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "game/game.h"
#include "game/world/missionArea.h"
#include "game/world/missionMarker.h"
#include "gui/hud/guiIconHud.h"
#include "gui/hud/guiMapHud.h"
#include "math/mathUtils.h"
#include "platform/platformTime.h"
#include "terrain/terrRender.h"

#include "hudTestObjects.h"

namespace
{
const S32 MapViewWidth = 800;
const S32 MapViewHeight = 600;

// The area is 512 wide and 1024 tall on a 1024-pixel map, so one map pixel is one world unit and
// the 512-unit width sits centred with 256 pixels of margin each side. World y is flipped: y =
// 1024 lands on map row 0, so north is at the top.
TEST(MapHudConversions, WorldMapControlAndHeadings)
{
   // A tall area: the left and right quarters of the map are margins.
   const RectI area(0, 0, 512, 1024);
   const struct
   {
      Point2F world;
      Point2I map;
   } toMap[] = {{Point2F(0, 1024), Point2I(256, 0)},
                {Point2F(512, 0), Point2I(768, 1024)},
                {Point2F(256, 512), Point2I(512, 512)}};
   for (const auto& c : toMap)
      EXPECT_EQ(GuiMapHud::worldToMap(area, 1024, c.world), c.map) << c.world.x << " " << c.world.y;

   // A 200-pixel control over the 1024 map keeps the same proportions, so the area covers control
   // x 50 to 150 and the full height. Local (100, 0) is the top centre, world (256, 1024). (50,
   // 200) is the bottom-left corner, world (0, 0). x = 40 falls in the left margin, and x = 150 is
   // already outside on the right.
   const struct
   {
      Point2I local;
      bool inside;
      Point2F world;
   } clicks[] = {{Point2I(100, 0), true, Point2F(256, 1024)},
                 {Point2I(50, 200), true, Point2F(0, 0)},
                 {Point2I(40, 100), false, Point2F()},
                 {Point2I(150, 100), false, Point2F()}};
   for (const auto& c : clicks)
   {
      // The -1 start shows whether a failed conversion leaves the output alone; only the
      // successful cases compare it.
      Point2F world(-1, -1);
      EXPECT_EQ(GuiMapHud::controlToWorld(area, Point2I(200, 200), c.local, &world), c.inside) << c.local.x;
      if (c.inside)
      {
         EXPECT_EQ(world, c.world) << c.local.x;
      }
   }
   // A zero-width area yields no world point. A zero-height area maps every point to (0, 0)
   // instead of dividing by it.
   Point2F unused;
   EXPECT_FALSE(
       GuiMapHud::controlToWorld(RectI(0, 0, 0, 100), Point2I(200, 200), Point2I(100, 100), &unused));
   EXPECT_EQ(GuiMapHud::worldToMap(RectI(0, 0, 512, 0), 1024, Point2F(1, 1)), Point2I(0, 0)) << "no area";

   // The map heading is 0 for north and grows counter-clockwise: west is 90, east 270, and
   // north-east -45 rather than 315. The radar angle is 0 for south and also grows
   // counter-clockwise: east 90, north 180. A zero vector gives 0 for the map and -1 for the
   // radar.
   const struct
   {
      F32 x, y, map, radar;
   } headings[] = {{1, 1, -45, 135}, {1, 0, 270, 90}, {-1, 0, 90, 270}, {0, 1, 0, 180},
                   {0, -1, 180, 0},  {0, 0, 0, -1},   {1, -1, 225, 45}};
   for (const auto& h : headings)
   {
      EXPECT_NEAR(GuiMapHud::mapHeading(h.x, h.y), h.map, 1e-4f) << h.x << "," << h.y;
      EXPECT_NEAR(planarAngleDegrees(h.x, h.y), h.radar, 1e-4f) << h.x << "," << h.y;
   }

   // The area is half-open: x = 0 counts as inside, x = 512 does not, and a small negative x does
   // not either.
   EXPECT_TRUE(GuiMapHud::isInArea(area, Point3F(0, 0, 0)));
   EXPECT_TRUE(GuiMapHud::isInArea(area, Point3F(511.9f, 1023.9f, 0)));
   EXPECT_FALSE(GuiMapHud::isInArea(area, Point3F(512, 10, 0)));
   EXPECT_FALSE(GuiMapHud::isInArea(area, Point3F(-0.5f, 10, 0)));
}

TEST(MapHudConversions, SectionsWindowsAndColours)
{
   // Expected section size for each pair of window height and texture size. The zero and one-row
   // windows give sections of 0 and 1, and a 10-pixel texture still gives 16.
   const struct
   {
      S32 windowHeight, textureSize, section;
   } sections[] = {{600, 1048, 512}, {600, 2048, 512}, {600, 256, 128}, {600, 5000, 512},
                   {600, 10, 16},    {1, 1048, 1},     {0, 1048, 0}};
   for (const auto& s : sections)
      EXPECT_EQ(GuiMapHud::sectionSize(s.windowHeight, s.textureSize), s.section)
          << s.windowHeight << " " << s.textureSize;

   // The 200-pixel window is centred on the given map point and then clamped into the 1024 map.
   // The far corner may be at most 1024 - 200 = 824, so (1020, 5) becomes (824, 0).
   const struct
   {
      Point2I centre, corner;
   } windows[] = {{Point2I(512, 512), Point2I(412, 412)},
                  {Point2I(20, 1000), Point2I(0, 824)},
                  {Point2I(1020, 5), Point2I(824, 0)}};
   for (const auto& w : windows)
      EXPECT_EQ(GuiMapHud::windowCorner(w.centre, 200, 1024), w.corner) << w.centre.x << " " << w.centre.y;

   // The order of the two teams matters: (1, 0) and (0, 3) give different colours. Unknown teams
   // such as 9 or -3 get their own entries, and a team linked to itself, as with (2, 2), does too.
   const struct
   {
      S32 s, t;
      ColorF color;
   } links[] = {{1, 2, ColorF(1, 0, 1, 0.5f)},    {2, 2, ColorF(1, 0, 0, 0.5f)},
                {1, 0, ColorF(0.5f, 0.5f, 1, 1)}, {0, 1, ColorF(0.5f, 0.5f, 1, 1)},
                {0, 3, ColorF(1, 0.5f, 0.5f, 1)}, {0, 0, ColorF(1, 1, 1, 0.5f)},
                {9, 0, ColorF(1, 0.5f, 1, 1)},    {-3, -3, ColorF(1, 1, 1, 0.5f)}};
   for (const auto& l : links)
   {
      const ColorF c = GuiMapHud::linkColor(l.s, l.t);
      EXPECT_TRUE(c.red == l.color.red && c.green == l.color.green && c.blue == l.color.blue &&
                  c.alpha == l.color.alpha)
          << l.s << " " << l.t;
   }
   EXPECT_EQ(GuiMapHud::teamColor(4).toColorI(), ColorI(0, 255, 0, 255));
   EXPECT_EQ(GuiMapHud::teamColor(9).toColorI(), ColorI(255, 255, 255, 255));

   // Texture sizes are clamped to the range 32 to 2048. A negative request gives 32.
   EXPECT_EQ(GuiMapHud::clampTextureSize(5000), 2048);
   EXPECT_EQ(GuiMapHud::clampTextureSize(-7), 32);
}

TEST(IconHudConversions, CornersLabelsAndFading)
{
   // Corners round down to multiples of 100 on each axis, using floor rather than truncation, so
   // -1 goes to -100.
   const Point2F corner = guiIconHud::cellCorner(250, 130);
   EXPECT_EQ(corner, Point2F(200, 100));
   EXPECT_EQ(guiIconHud::cellCorner(-1, 99.9f), Point2F(-100, 0));

   // Labels are the point's x and y divided by 10 and rounded down. That is why -5 prints as -1. z
   // is ignored.
   const struct
   {
      Point3F at;
      const char* label;
   } labels[] = {{Point3F(200, 100, 5), "20, 10"},
                 {Point3F(200, 200, 5), "20, 20"},
                 {Point3F(300, 100, 5), "30, 10"},
                 {Point3F(300, 200, 5), "30, 20"},
                 {Point3F(-5, 0, 0), "-1, 0"}};
   for (const auto& l : labels)
   {
      char text[32];
      guiIconHud::formatLabel(l.at, text);
      EXPECT_STREQ(text, l.label);
   }

   // Alpha rises linearly from 0 at distance 0 to 1 at 35, then falls linearly to 0 at 110 and
   // stays there. Halfway up, 17.5 gives 0.5; halfway down, 35 + 37.5 = 72.5 gives 0.5.
   const struct
   {
      F32 d, alpha;
   } fades[] = {{0, 0}, {17.5f, 0.5f}, {35, 1}, {72.5f, 0.5f}, {110, 0}, {500, 0}};
   for (const auto& f : fades)
      EXPECT_NEAR(guiIconHud::distanceAlpha(f.d), f.alpha, 1e-5f) << f.d;
}

// The GL terrain fixture, sized to the view every map test renders into and reads back.
struct MapGLContext : TerrainGLTest
{
   MapGLContext() : TerrainGLTest("map hud", MapViewWidth, MapViewHeight) {}
};

// Lets the test set the server object a client ghost points to. The client terrain needs it
// because it is built by hand instead of arriving over the network.
template <class T> struct HudLinked : T
{
   void linkServer(NetObject* server) { this->mServerObject = server; }
};

// Markers built like the other doubles: team, ghost index and shape data, with no scene.
typedef HudGhost<MissionMarker> HudMarker;

// The colour each section of the test map is filled with, by where its
// centre lies in the 512 x 512 area.
ColorI sectionColour(const Point3F& centre)
{
   const bool east = centre.x > 256, north = centre.y > 256;
   if (north) return east ? ColorI(0, 100, 0, 255) : ColorI(100, 0, 0, 255);
   return east ? ColorI(100, 100, 100, 255) : ColorI(0, 0, 100, 255);
}

// A map whose sections are filled with their quadrant's colour instead of
// the world, so that where each lands shows.
class QuadrantMap : public GuiMapHud
{
public:
   // Camera positions in the order the sections were rendered. The tests use them to check the
   // section count and the south-west-first order.
   std::vector<Point3F> centres;
   // Keeps the base query's result and also records the camera's position and column 1 of its
   // matrix. For a map camera looking straight down, that column's z is -1.
   bool processCameraQuery(CameraQuery* query) override
   {
      if (!GuiMapHud::processCameraQuery(query)) return false;
      mCentre = query->cameraMatrix.getPosition();
      centres.push_back(mCentre);
      Point3F down;
      query->cameraMatrix.getColumn(1, &down);
      mDown = down;
      return true;
   }
   // Stands in for the terrain: the whole viewport is cleared to the colour of the quadrant being
   // rendered.
   void renderWorld(const RectI&) override
   {
      const ColorI c = sectionColour(mCentre);
      gGLCall.glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }
   Point3F mCentre, mDown;
};

// A 3D view from the control object's camera, 90 degrees wide; no world.
class ControlView : public GuiTSCtrl
{
public:
   bool processCameraQuery(CameraQuery* query) override
   {
      GameConnection* connection = GameConnection::getServerConnection();
      MatrixF eye;
      // Without a server connection or a control camera, the query fails and nothing is drawn.
      if (!connection || !connection->getControlCameraTransform(0, &eye)) return false;
      // A 90-degree field of view over the 800-pixel view puts 400 pixels between the centre and
      // each side at unit depth. The grid-corner test's expected x and y come from this.
      query->nearPlane = 0.1f;
      query->farPlane = 1000.0f;
      query->fov = F32(M_PI) / 2.0f;
      query->cameraMatrix = eye;
      return true;
   }
   void renderWorld(const RectI&) override {}
};

class MapHudTest : public HudTest<MapGLContext>
{
protected:
   // Parent of every object the test creates beyond the base fixture, so releaseScene can delete
   // them all with one call.
   SimGroup* mOwned = nullptr;
   TerrainBlock* mServerTerrain = nullptr;

   void SetUp() override
   {
      HudTest::SetUp();
      // When the base fixture reports it is not running, setup stops here and the scene is never
      // built.
      if (!mRunning) return;
      gGLState.maxTextureUnits = 2;
      gGLState.compiledVertexArraySupported = false;
      gameRegisterVariables();
      MaterialList::registerResourceType();
      TerrainRender::init();
      // Pins the real-time clock to one value. Every "in N seconds" log line then reads 0.000, and
      // the tests can compare the log text exactly.
      Platform::setRealMillisecondsOverride(1000);
      mOwned = new SimGroup;
      mOwned->registerObject();

      // Domes of height 625 around (512, 512) and its repeats, valleys of
      // height 0 along x = 0 and y = 0; the block spans -1024 to 1024 and
      // does not repeat.
      call({"makeTestTerrain", "t/valley", "t/grass"});
      // The grass texture is a solid green, which grassSamples recognises in the rendered map.
      writeSolid("t/grass.png", ColorI(20, 160, 20, 255), 256);
      mServerTerrain = new TerrainBlock;
      mServerTerrain->setTerrainFileName("t/valley.ter");
      mServerTerrain->setModStaticFields(true);
      mServerTerrain->setDataField(gStringTable->insert("tile"), nullptr, "0");
      ASSERT_TRUE(mServerTerrain->registerObject("Terrain"));
      mOwned->addObject(mServerTerrain);

      // A 512-unit square mission area from the origin, inside the terrain block.
      setArea(RectI(0, 0, 512, 512));
      writeSolid("art/blip.png", ColorI(255, 255, 255, 255), 8);
      // Every shape made from the shared data uses this 8 x 8 white icon. What colour it shows in
      // is decided by the map when it draws the icon.
      data->radarIcon = gStringTable->insert("art/blip");
   }

   void releaseScene() override
   {
      // The terrain render cache and blend bitmap are released after the objects are gone. The
      // mission area is reset to zero so it does not carry into later tests, and the clock
      // override is lifted.
      if (mOwned) mOwned->deleteObject();
      TerrainRender::flushCache();
      TerrainRender::destroyBlendBitmap();
      setArea(RectI(0, 0, 0, 0));
      Platform::clearRealMillisecondsOverride();
   }

   // The client's copy of the terrain, in its scene graph.
   void addClientTerrain()
   {
      // The client copy is filled the way a ghost would be. The server terrain's initial update is
      // packed into a bit stream, and a second stream over the bytes written is unpacked into the
      // client object. The buffer must hold that whole update.
      HudLinked<TerrainBlock>* client = new HudLinked<TerrainBlock>;
      client->linkServer(mServerTerrain);
      client->setNetFlags(NetObject::GhostFlag);
      static U8 buffer[8192];
      BitStream out(buffer, sizeof(buffer));
      mServerTerrain->packUpdate(nullptr, TerrainBlock::InitMask, &out);
      BitStream in(buffer, out.getPosition());
      client->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(client->registerObject());
      mOwned->addObject(client);
   }

   // The rectangle set on the temporary MissionArea outlives the object. Later rebuilds see it, as
   // the zero-width and zero-height cases show.
   static void setArea(const RectI& rect)
   {
      MissionArea* area = new MissionArea;
      area->setArea(rect);
      delete area;
   }

   // Writes a size x size PNG filled with one colour under the test folder, creating directories
   // as needed. It then adds the folder to the resource paths so the name can be loaded without
   // its extension.
   void writeSolid(const std::string& name, const ColorI& color, U32 size)
   {
      GBitmap bitmap(size, size, false, GBitmap::RGBA);
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
            bitmap.setColor(x, y, color);
      std::filesystem::create_directories((mFolder / name).parent_path());
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / name).string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
      stream.close();
      gResourceManager->addPath(mFolder.string().c_str());
   }

   HudEyePlayer* eyePlayer(S32 team, S32 ghostIndex, const Point3F& at, F32 yawDegrees = 0)
   {
      // Each eye player is registered as a ghost of the connection, with no name and no damage.
      HudEyePlayer* p = ghost(new HudEyePlayer(data, team, ghostIndex));
      MatrixF m;
      // The rotation about z is the negated yaw in radians, applied before the position is set.
      m.set(Point3F(0, 0, -yawDegrees * F32(M_PI) / 180.0f));
      m.setPosition(at);
      p->place(m);
      return p;
   }

   HudEyePlayer* controlAt(const Point3F& at)
   {
      // Team 1 and ghost index 0, then made the connection's control object. The map draws the
      // control object in green.
      HudEyePlayer* p = eyePlayer(1, 0, at);
      connection->setControlObject(p);
      return p;
   }

   HudMarker* marker(const char* name, S32 team, const Point3F& at, const char* link = nullptr)
   {
      // Every marker uses ghost index 20. The optional link goes into link slot 0, which is how
      // the map knows which marker to draw a line to.
      HudMarker* m = new HudMarker(data, team, 20);
      if (link) m->mLinkName[0] = gStringTable->insert(link, true);
      EXPECT_TRUE(m->registerObject(name));
      connection->addObject(m);
      MatrixF mat(true);
      mat.setPosition(at);
      m->setWorldTransform(mat);
      m->setRenderTransform(mat);
      return m;
   }

   // Maps default to a 200 x 200 control at the origin. QuadrantMap replaces the terrain with flat
   // quadrant colours.
   template <class T = GuiMapHud> T* makeMap(const char* name = nullptr)
   {
      T* map = new T;
      map->mBounds.set(0, 0, 200, 200);
      EXPECT_TRUE(name ? map->registerObject(name) : map->registerObject());
      mOwned->addObject(map);
      return map;
   }

   // A 2 x 8 white bar.
   void writeBar()
   {
      GBitmap bitmap(2, 8, false, GBitmap::RGBA);
      for (U32 y = 0; y < 8; y++)
         for (U32 x = 0; x < 2; x++)
            bitmap.setColor(x, y, ColorI(255, 255, 255, 255));
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / "art/tallbar.png").string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
      stream.close();
      gResourceManager->addPath(mFolder.string().c_str());
   }

   std::vector<U8> pixels;
   void draw(GuiMapHud* map, S32 display)
   {
      map->mDisplaySize = display;
      map->mBounds.set(0, 0, display, display);
      dglSetClipRect(RectI(0, 0, MapViewWidth, MapViewHeight));
      dglSetCanonicalState();
      dglClearBitmapModulation();
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // The control is drawn at the origin over the full view. The read-back uses a pack alignment
      // of 1, so the rows of the 800-pixel-wide RGBA buffer have no padding, which `at` relies on.
      map->onRender(Point2I(0, 0), RectI(0, 0, MapViewWidth, MapViewHeight));
      gGLCall.glFinish();
      pixels.assign(size_t(MapViewWidth) * MapViewHeight * 4, 0);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, MapViewWidth, MapViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   }

   ColorI at(S32 x, S32 y) const
   {
      // glReadPixels returns the bottom row first, so screen row y from the top is stored at row
      // MapViewHeight - 1 - y.
      const U8* p = &pixels[(size_t(MapViewHeight - 1 - y) * MapViewWidth + size_t(x)) * 4];
      return ColorI(p[0], p[1], p[2], 255);
   }

   static bool near(const ColorI& a, const ColorI& b, S32 tolerance = 2)
   {
      // Alpha is not compared. Only the three colour channels must each be within the tolerance.
      return std::abs(S32(a.red) - S32(b.red)) <= tolerance &&
             std::abs(S32(a.green) - S32(b.green)) <= tolerance &&
             std::abs(S32(a.blue) - S32(b.blue)) <= tolerance;
   }

   S32 count(const RectI& r, const ColorI& color, S32 tolerance = 2) const
   {
      S32 n = 0;
      for (S32 y = r.point.y; y < r.point.y + r.extent.y; y++)
         for (S32 x = r.point.x; x < r.point.x + r.extent.x; x++)
            if (near(at(x, y), color, tolerance)) n++;
      return n;
   }

   // Grass-coloured samples, every fifth pixel of the 200 x 200 window.
   S32 grassSamples() const
   {
      // The grid is 40 x 40 = 1600 samples. The tests require more than 1440 of them, which is 90
      // percent, to be clearly green.
      S32 grass = 0;
      for (S32 y = 0; y < 200; y += 5)
         for (S32 x = 0; x < 200; x += 5)
         {
            const ColorI c = at(x, y);
            if (c.green > 30 && c.green > c.red + 20 && c.green > c.blue + 20) grass++;
         }
      return grass;
   }

   std::vector<std::string> printedLines() const
   {
      std::vector<std::string> lines;
      // The captured console messages, in order, as plain strings for exact comparison.
      for (const CapturedMessage& m : messages())
         lines.push_back(m.text);
      return lines;
   }
};

TEST_F(MapHudTest, GenerationRendersEachSectionOfTheTerrainIntoTheTexture)
{
   // A 600-row window gives 512-pixel sections, so the default 1048 texture holds two per side.
   // That makes four sections, each logging a render line and a capture line, and a 1024-pixel map
   // inside the 1048-wide texture.
   addClientTerrain();
   controlAt(Point3F(256, 256, 0));
   GuiMapHud* map = makeMap();
   messages().clear();
   ASSERT_TRUE(map->rebuildMap());

   // 600 rows of window: sections of 512, two per side of 1048.
   std::vector<std::string> expected = {"Proceeding with mini-map generation...",
                                        "Map generation beginning..."};
   for (S32 i = 0; i < 4; i++)
   {
      expected.push_back("Section rendered in 0.000 seconds");
      expected.push_back("Section captured in 0.000 seconds");
   }
   expected.push_back("Map generation complete in 0.000 seconds");
   EXPECT_EQ(printedLines(), expected);
   EXPECT_EQ(map->getMapSize(), 1024);
   ASSERT_TRUE(map->getMapTexture().getBitmap());
   EXPECT_EQ(map->getMapTexture().getBitmap()->getWidth(), 1048u);
   // Generation moves and resizes the control to render the sections. These checks show it is
   // restored to its original place and size afterwards.
   EXPECT_EQ(map->getPosition(), Point2I(0, 0)) << "the control is put back";
   EXPECT_EQ(map->getExtent(), Point2I(200, 200));

   // The window around the player shows grass.
   draw(map, 200);
   EXPECT_GT(grassSamples(), 40 * 40 * 9 / 10);
}

// In a normal start the HUD wakes with the connection, before the terrain's
// ghost arrives: the map is made once the terrain is there and then shows.
TEST_F(MapHudTest, MapAppearsWhenTheTerrainArrivesAfterTheWake)
{
   controlAt(Point3F(256, 256, 0));
   GuiMapHud* map = makeMap();
   // What waking does with a connection.
   EXPECT_FALSE(map->rebuildMap());
   EXPECT_FALSE(map->getMapTexture()) << "no terrain yet";
   draw(map, 200);
   EXPECT_EQ(count(RectI(0, 0, 200, 200), ColorI(0, 0, 0, 255)), 200 * 200) << "nothing before the terrain";

   addClientTerrain();
   draw(map, 200);
   // The texture appears on the first draw after the terrain exists. The next draw shows grass.
   EXPECT_TRUE(map->getMapTexture()) << "made on the first frame with the terrain";
   draw(map, 200);
   EXPECT_GT(grassSamples(), 40 * 40 * 9 / 10);
}

// The control object's ghost may come after the terrain's: the sections,
// seen through the control camera, are rendered only once it is there.
TEST_F(MapHudTest, MapWaitsForTheControlCamera)
{
   addClientTerrain();
   GuiMapHud* map = makeMap();
   // With the terrain present but no control object, there is no camera to render sections
   // through, so no map is made until controlAt supplies one.
   EXPECT_FALSE(map->rebuildMap());
   draw(map, 200);
   EXPECT_FALSE(map->getMapTexture()) << "no camera yet";

   controlAt(Point3F(256, 256, 0));
   draw(map, 200);
   EXPECT_TRUE(map->getMapTexture()) << "made on the first frame with the camera";
   draw(map, 200);
   EXPECT_GT(grassSamples(), 40 * 40 * 9 / 10);
}

TEST_F(MapHudTest, NoMapWithoutConnectionTerrainAreaOrRoom)
{
   controlAt(Point3F(256, 256, 0));
   GuiMapHud* map = makeMap();

   messages().clear();
   // Without terrain, only the opening log line is printed before the rebuild fails.
   EXPECT_FALSE(map->rebuildMap()) << "no terrain";
   EXPECT_EQ(printedLines(), std::vector<std::string>{"Proceeding with mini-map generation..."});

   addClientTerrain();
   // With no server connection, the rebuild fails without logging anything.
   NetConnection::setConnectionToServer(nullptr);
   messages().clear();
   EXPECT_FALSE(map->rebuildMap());
   EXPECT_TRUE(messages().empty()) << "nothing at all without a connection";
   NetConnection::setConnectionToServer(connection);

   // A mission area of zero width or zero height stops the rebuild before "Map generation
   // beginning..." and leaves no texture.
   for (const RectI& area : {RectI(0, 0, 0, 512), RectI(0, 0, 512, 0)})
   {
      setArea(area);
      messages().clear();
      EXPECT_FALSE(map->rebuildMap());
      EXPECT_FALSE(printed("Map generation beginning..."));
      EXPECT_FALSE(map->getMapTexture());
   }
   setArea(RectI(0, 0, 512, 512));

   // A textureSize set at creation is clamped where it is used; the
   // inspector also says so.
   map->mTextureSize = 5000;
   ASSERT_TRUE(map->rebuildMap());
   ASSERT_TRUE(map->getMapTexture().getBitmap());
   EXPECT_EQ(map->getMapTexture().getBitmap()->getWidth(), 2048u);
   EXPECT_EQ(map->getMapSize(), 2048);
   messages().clear();
   map->mDisplaySize = 150;
   map->inspectPostApply();
   EXPECT_TRUE(printed("Map texture size cannot be greater than 2048."));
   EXPECT_EQ(map->mTextureSize, 2048);
   EXPECT_EQ(map->getExtent(), Point2I(150, 150));
   // The lower bound behaves the same way: 3 becomes 32, with its own message.
   map->mTextureSize = 3;
   map->inspectPostApply();
   EXPECT_TRUE(printed("Map texture size cannot be less than 32."));
   EXPECT_EQ(map->mTextureSize, 32);
}

TEST_F(MapHudTest, SectionsLandNorthUpAndTheWindowFollowsThePlayer)
{
   addClientTerrain();
   HudEyePlayer* me = controlAt(Point3F(256, 256, 0));
   QuadrantMap* map = makeMap<QuadrantMap>();
   // Four section renders, recorded south-west first and north-east last. Each is centred on its
   // quadrant, and the camera looks straight down.
   ASSERT_TRUE(map->rebuildMap());
   ASSERT_EQ(map->centres.size(), 4u);
   EXPECT_EQ(map->centres[0], Point3F(128, 128, map->centres[0].z)) << "south-west first";
   EXPECT_EQ(map->centres[3], Point3F(384, 384, map->centres[3].z));
   EXPECT_NEAR(map->mDown.z, -1.0f, 1e-5f) << "the camera looks straight down";

   const ColorI nw(100, 0, 0, 255), ne(0, 100, 0, 255), sw(0, 0, 100, 255), se(100, 100, 100, 255);
   // Icons are turned off so the player's marker does not cover the quadrant colours being
   // counted.
   map->mDisplayIcons = false;
   // A 512 window on the 1024 map is centred on map (512, 512), so its corner is (256, 256). Each
   // quarter of the window is then exactly one quadrant, with north-west at the top left.
   draw(map, 512);
   EXPECT_EQ(map->getWindowCorner(), Point2I(256, 256));
   EXPECT_EQ(count(RectI(0, 0, 256, 256), nw), 256 * 256);
   EXPECT_EQ(count(RectI(256, 0, 256, 256), ne), 256 * 256);
   EXPECT_EQ(count(RectI(0, 256, 256, 256), sw), 256 * 256);
   EXPECT_EQ(count(RectI(256, 256, 256, 256), se), 256 * 256);

   // Near the edges the window stops at the map's.
   const struct
   {
      Point3F player;
      Point2I corner;
      ColorI colour;
   } edges[] = {{Point3F(10, 500, 0), Point2I(0, 0), nw}, {Point3F(500, 10, 0), Point2I(512, 512), se}};
   for (const auto& e : edges)
   {
      MatrixF m(true);
      m.setPosition(e.player);
      me->place(m);
      draw(map, 512);
      EXPECT_EQ(map->getWindowCorner(), e.corner);
      EXPECT_EQ(count(RectI(0, 0, 512, 512), e.colour), 512 * 512);
   }
}

TEST_F(MapHudTest, MarkersLinksAndPlayersOnTheMap)
{
   addClientTerrain();
   HudEyePlayer* me = controlAt(Point3F(256, 256, 0));
   QuadrantMap* map = makeMap<QuadrantMap>();
   ASSERT_TRUE(map->rebuildMap());

   // 2 map pixels per unit; the 200-pixel window starts at map (412, 412),
   // so world (x, y) lands at (2x - 412, 612 - 2y).
   marker("BlueMark", 1, Point3F(230, 270, 0), "NeutralMark");
   marker("NeutralMark", 0, Point3F(270, 270, 0));
   marker("RedMark", 2, Point3F(230, 240, 0), "BlueMark");
   // Team 9 is outside the team colours and draws white. FarMark lies outside the 512 area, at x =
   // 600, and must not appear anywhere.
   marker("OddMark", 9, Point3F(280, 230, 0));
   marker("FarMark", 1, Point3F(600, 260, 0)); // outside the area
   // A shape the server gave the marker bit.
   HudGenerator* impostor = ghost(new HudGenerator(data, 2, 30, 0x200000));
   MatrixF impostorAt(true);
   impostorAt.setPosition(Point3F(240, 250, 0));
   impostor->setWorldTransform(impostorAt);
   impostor->setRenderTransform(impostorAt);
   eyePlayer(2, 3, Point3F(270, 220, 0));
   // A cloaked player at (240, 220) would sit at (68, 172). The check expects the south-west
   // quadrant colour there instead of a red icon.
   HudEyePlayer* cloaked = eyePlayer(2, 4, Point3F(240, 220, 0));
   cloaked->setCloakLevel(1);

   draw(map, 200);
   const ColorI blue(0, 0, 255, 255), white(255, 255, 255, 255), red(255, 0, 0, 255), green(0, 255, 0, 255);
   // 10 x 10 squares give 100 matching pixels each.
   EXPECT_EQ(count(RectI(43, 67, 10, 10), blue), 100) << "team 1 marker, 10 x 10";
   EXPECT_EQ(count(RectI(123, 67, 10, 10), white), 100) << "team 0 marker";
   EXPECT_EQ(count(RectI(143, 147, 10, 10), white), 100) << "team 9 draws white";
   EXPECT_EQ(count(RectI(43, 127, 10, 10), red), 100) << "team 2 marker";
   // Blue to neutral: (0.5, 0.5, 1), opaque, three pixels thick.
   EXPECT_TRUE(near(at(88, 72), ColorI(128, 128, 255, 255)));
   EXPECT_TRUE(near(at(88, 71), ColorI(128, 128, 255, 255)));
   EXPECT_FALSE(near(at(88, 74), ColorI(128, 128, 255, 255)));
   // Red to blue: magenta at half over the map's north-west red.
   EXPECT_TRUE(near(at(49, 90), ColorI(178, 0, 128, 255), 3))
       << S32(at(49, 90).red) << " " << S32(at(49, 90).green) << " " << S32(at(49, 90).blue);
   EXPECT_EQ(count(RectI(200, 0, MapViewWidth - 200, MapViewHeight), blue), 0) << "nothing past the window";
   EXPECT_EQ(count(RectI(63, 107, 10, 10), red), 0) << "the marker bit alone makes no marker";

   // The player in red and the control object in green, 8 x 8 each; the
   // cloaked player is not seen.
   EXPECT_EQ(count(RectI(124, 168, 8, 8), red), 64);
   EXPECT_EQ(count(RectI(96, 96, 8, 8), green), 64);
   EXPECT_EQ(count(RectI(64, 168, 8, 8), red), 0);
   EXPECT_EQ(count(RectI(64, 168, 8, 8), ColorI(0, 0, 100, 255)), 64) << "the map shows through";

   // Icons turn with their heading: a bar-shaped icon of a player facing
   // north-east (heading -45) leans 45 degrees clockwise.
   ShapeBaseData* barData = new ShapeBaseData;
   ASSERT_TRUE(barData->assignId());
   ASSERT_TRUE(barData->registerObject());
   mOwned->addObject(barData);
   writeBar();
   barData->radarIcon = gStringTable->insert("art/tallbar");
   HudEyePlayer* leaning = ghost(new HudEyePlayer(barData, 1, 9));
   MatrixF northEast;
   northEast.set(Point3F(0, 0, F32(M_PI) / 4));
   northEast.setPosition(Point3F(256, 256, 0));
   leaning->place(northEast);
   // The bar player becomes the control object, so it is drawn green at the window centre. The old
   // control player is moved outside the area so its icon does not overlap.
   connection->setControlObject(leaning);
   MatrixF away(true);
   away.setPosition(Point3F(700, 700, 0));
   me->place(away);
   draw(map, 200);
   // With the bar tilted 45 degrees clockwise around (100, 100), pixels above-right and below-left
   // of the centre are lit. Pixels above-left and below-right are not.
   const auto greenish = [&](S32 x, S32 y) { return at(x, y).green > 150 && at(x, y).red < 60; };
   EXPECT_TRUE(greenish(102, 97)) << "the top end leans right";
   EXPECT_TRUE(greenish(97, 102));
   EXPECT_FALSE(greenish(97, 97));
   EXPECT_FALSE(greenish(102, 102));

   // With icons off, neither team-coloured markers nor the green control icon are drawn.
   map->mDisplayIcons = false;
   draw(map, 200);
   EXPECT_EQ(count(RectI(0, 0, 200, 200), blue), 0);
   EXPECT_EQ(count(RectI(0, 0, 200, 200), green), 0);
}

TEST_F(MapHudTest, ClicksBecomeWorldPointsForScripts)
{
   addClientTerrain();
   controlAt(Point3F(256, 256, 0));
   GuiMapHud* map = makeMap("MapUnderTest");
   ASSERT_TRUE(map->rebuildMap());
   // The area becomes 512 x 1024 after the map is built. The clicks below convert through the new
   // area, with the same 50-pixel margins as the first conversion test.
   setArea(RectI(0, 0, 512, 1024));
   // Script callbacks append each event and its world point to $mapClicks, which `clicks` reads
   // and then clears.
   Con::evaluate(
       "function MapUnderTest::onMouseDown(%this, %p) { $mapClicks = $mapClicks @ \"down \" @ %p @ \";\"; }"
       "function MapUnderTest::onMouseDragged(%this, %p) { $mapClicks = $mapClicks @ \"drag \" @ %p @ \";\"; "
       "}"
       "function MapUnderTest::onRightMouseDown(%this, %p) { $mapClicks = $mapClicks @ \"right \" @ %p; }");
   GuiEvent event;
   auto clicks = [&]()
   {
      const std::string text = Con::getVariable("$mapClicks");
      Con::setVariable("$mapClicks", "");
      return text;
   };

   event.mousePoint.set(100, 50);
   // A drag before any press reports nothing.
   map->onMouseDragged(event);
   EXPECT_EQ(clicks(), "") << "no drag before a press";
   messages().clear();
   // Control (100, 50) is the horizontal centre and a quarter down, so it maps to world x 256 and
   // y 1024 * (1 - 50 / 200) = 768, with z 0.
   map->onMouseDown(event);
   EXPECT_EQ(clicks(), "down 256.000000 768.000000 0.000000;");
   EXPECT_TRUE(printed("Clicked at: 256.000000 768.000000"));
   // (125, 100) is three quarters across the area's 100-pixel span, x = 0.75 * 512 = 384, and
   // halfway down, y = 512. After the mouse-up, drags report nothing again.
   event.mousePoint.set(125, 100);
   map->onMouseDragged(event);
   EXPECT_EQ(clicks(), "drag 384.000000 512.000000 0.000000;");
   map->onMouseUp(event);
   map->onMouseDragged(event);
   EXPECT_EQ(clicks(), "");

   // x = 40 lies in the left margin, so the press produces no callback.
   event.mousePoint.set(40, 100);
   map->onMouseDown(event);
   EXPECT_EQ(clicks(), "") << "in the margin";
   map->onMouseUp(event);

   // The right button reads the terrain height under the point.
   event.mousePoint.set(149, 100);
   map->onRightMouseDown(event);
   F32 x = 0, y = 0, z = 0;
   ASSERT_EQ(std::sscanf(clicks().c_str(), "right %f %f %f", &x, &y, &z), 3);
   EXPECT_NEAR(x, 506.88f, 1e-3f);
   EXPECT_EQ(y, 512.0f);
   const F32 height = F32(std::atof(Con::executeFunctionf(2, "getTerrainHeight", "506.88 512")));
   EXPECT_GT(height, 600.0f);
   EXPECT_NEAR(z, height, 0.01f);
   event.mousePoint.set(150, 100);
   map->onRightMouseDown(event);
   EXPECT_EQ(clicks(), "") << "the right margin starts at 150";

   // Pings inside the area are kept, newest first.
   Con::executef(map, 3, "createPingEvent", "100 200", "1 0 0");
   Con::executef(map, 3, "createPingEvent", "600 200", "0 1 0");
   Con::executef(map, 3, "createPingEvent", "256 512", "0 0 1");
   ASSERT_EQ(map->getPings().size(), 2u);
   EXPECT_EQ(map->getPings()[0].color.blue, 1.0f);
   EXPECT_EQ(map->getPings()[1].x, GuiMapHud::worldToMap(RectI(0, 0, 512, 1024), 1024, Point2F(100, 200)).x);
}

TEST_F(MapHudTest, GridCornersStandOnTheGroundAndHideBehindHills)
{
   // Ground points take the terrain height under x and y: 0 in the valley along x = 0 and 625 on
   // the dome at (512, 512). A point off the block gives (0, 0, 0).
   const struct
   {
      Point2F at;
      Point3F ground;
   } grounds[] = {{Point2F(0, 300), Point3F(0, 300, 0)},
                  {Point2F(512, 512), Point3F(512, 512, 625)},
                  {Point2F(2000, 0), Point3F(0, 0, 0)}}; // off the block
   for (const auto& g : grounds)
   {
      const Point3F p = guiIconHud::groundPoint(g.at.x, g.at.y);
      EXPECT_NEAR(p.x, g.ground.x, 0.01f) << g.at.x;
      EXPECT_NEAR(p.y, g.ground.y, 0.01f) << g.at.x;
      EXPECT_NEAR(p.z, g.ground.z, 1.0f) << g.at.x;
   }

   // A sight line along the x = 0 valley is clear. One crossing the dome at y = 512 is blocked,
   // and one along the y = 0 valley is clear.
   const struct
   {
      Point3F a, b;
      bool visible;
   } sights[] = {{Point3F(0, 100, 50), Point3F(0, 900, 0), true},     // along the valley
                 {Point3F(0, 512, 50), Point3F(1000, 512, 0), false}, // over the dome
                 {Point3F(-300, 0, 0), Point3F(300, 0, 0), true}};
   for (const auto& s : sights)
      EXPECT_EQ(guiIconHud::lineOfSight(s.a, s.b), s.visible) << s.b.x << " " << s.b.y;
}

TEST_F(MapHudTest, GridCornersAheadAreMarkedAndFade)
{
   // A 128 x 64 bitmap cut into 64-pixel cells.
   {
      // A 128 x 64 bitmap holds two 64-pixel cells, so mMaxIcon is 2 and the second cell starts at
      // x = 64. The 8 x 8 bitmap written next is smaller than one cell, giving 0.
      GBitmap bitmap(128, 64, false, GBitmap::RGBA);
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / "art/wide.png").string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
   }
   gResourceManager->addPath(mFolder.string().c_str());
   ControlView* view = new ControlView;
   view->mBounds.set(0, 0, MapViewWidth, MapViewHeight);
   ASSERT_TRUE(view->registerObject());
   mOwned->addObject(view);
   guiIconHud* hud = new guiIconHud;
   hud->mBounds.set(0, 0, MapViewWidth, MapViewHeight);
   ASSERT_TRUE(hud->registerObject());
   view->addObject(hud);
   hud->setBitmap("art/wide");
   EXPECT_EQ(hud->mMaxIcon, 2);
   ASSERT_EQ(hud->getCells().size(), 2u);
   EXPECT_EQ(hud->getCells()[1], RectI(64, 0, 64, 64));
   writeSolid("art/corner.png", ColorI(255, 0, 0, 255), 8);
   hud->setBitmap("art/corner");
   EXPECT_EQ(hud->mMaxIcon, 0) << "smaller than one cell";

   // A camera 2 above flat ground at (50, 130), looking north: the cell's
   // corners are (0, 100), (0, 200), (100, 100) and (100, 200); the
   // southern two are behind it. The northern ones are 86 away (alpha
   // 24 / 75) and stand 86 / 35 + 0.25 high, at x = 400 -+ 50 / 70 * 400.
   gClientSceneGraph->setVisibleDistance(1000);
   controlAt(Point3F(50, 130, 2));
   dglSetClipRect(RectI(0, 0, MapViewWidth, MapViewHeight));
   dglSetCanonicalState();
   gGLCall.glClearColor(0, 0, 0, 1);
   gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   view->onRender(Point2I(0, 0), RectI(0, 0, MapViewWidth, MapViewHeight));
   gGLCall.glFinish();
   pixels.assign(size_t(MapViewWidth) * MapViewHeight * 4, 0);
   gGLCall.glReadPixels(0, 0, MapViewWidth, MapViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

   // d = sqrt(2500 + 4900 + 4), about 86.05, including the 2-unit camera height. Alpha is 255 *
   // (110 - 86.05) / 75, about 81. The marker top sits (2.71 - 2) / 70 * 400, about 4 pixels,
   // above the centre row, at y = 295.
   const F32 d = std::sqrt(50.0f * 50.0f + 70.0f * 70.0f + 4.0f);
   const S32 y = S32(300 - (d / 35 + 0.25f - 2) / 70 * 400);
   const S32 alpha = S32(255 * (110 - d) / 75);
   S32 lit = 0;
   for (S32 py = 0; py < MapViewHeight; py++)
      for (S32 px = 0; px < MapViewWidth; px++)
         if (at(px, py).red > 0) lit++;
   // Only the two northern corners draw, each as one 8 x 8 red marker, so exactly 128 pixels have
   // any red.
   EXPECT_EQ(lit, 2 * 64) << "two corners, one 8 x 8 marker each";
   // 50 / 70 * 400 is about 285.7 pixels either side of the centre column, so the test samples x =
   // 400 -+ 285.
   for (S32 x : {400 - 2857 / 10, 400 + 2857 / 10})
   {
      const ColorI c = at(x, y);
      EXPECT_NEAR(c.red, alpha, 3) << x;
      EXPECT_EQ(c.green, 0);
   }
}
} // namespace
