// A moving building part drawn under a real GL (Mesa, off-screen) on a
// local pair: the client's copy is drawn where the server moved it along
// its path, and a part without a path is not drawn.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include <memory>
#include <string>
#include <vector>

#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/gameProcess.h"
#include "interior/pathedInterior.h"
#include "sim/netConnection.h"
#include "sim/pathManager.h"

#include "../../interior/buildingFiles.h"
#include "../gameTestObjects.h"

namespace
{
const S32 kDoorViewSize = 64; // the fixture's view: 90 degrees each way

// Pixel (x right, y up) of a point before the camera at the origin looking along +y.
Point2F projectDoorPoint(const Point3F& p)
{
   // A point at distance y scales its x and z by 32 / y; (-7, 10, 0) lands at column 32 - 0.7 * 32
   // = 9.6, row 32.
   const F32 half = kDoorViewSize / 2.0f;
   return Point2F(half + p.x / p.y * half, half + p.z / p.y * half);
}

class PathedInteriorDrawTest : public SceneGLFixture
{
protected:
   PathedInteriorDrawTest() : SceneGLFixture("pathedInteriorDraw") {}

   // Holds the written building; it is reset in TearDown after the texture manager is gone.
   std::unique_ptr<buildingFiles::BuildingFolder> mFolder;
   // The server and client path stores replace the globals while a test runs, and the saved
   // pointers bring the old ones back.
   PathManager mServerStore{false};
   PathManager mClientStore{true};
   PathManager* mSavedServer = nullptr;
   PathManager* mSavedClient = nullptr;
   SceneGraph* mSavedGraph = nullptr;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;
   std::string mFile;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      // When the fixture's running flag is false, SetUp stops here and TearDown returns early to
      // match.
      if (!running) return;
      mSavedGraph = gClientSceneGraph;
      // The fixture's graph becomes the client's graph, so renderScene draws the ghosted copy.
      gClientSceneGraph = graph;
      mSavedServer = gServerPathManager;
      mSavedClient = gClientPathManager;
      gServerPathManager = &mServerStore;
      gClientPathManager = &mClientStore;
      resetGameConnectionTestState();
      mFolder.reset(new buildingFiles::BuildingFolder);
      GBitmap::registerResourceTypes();
      TextureManager::create();
      // Uploads are allowed so the textures reach GL and the drawn wall has colour.
      TextureManager::setUploadsAllowed(true);

      // The moving part is the two-room level itself: its wall (x -2..2,
      // z 0..3) stands 4 along y from the part's origin, facing -y.
      interiorWriter::File file = buildingFiles::building();
      file.subLevels[0] = interiorWriter::twoRoomLevel();
      mFile = mFolder->write("rooms.dif", file);
      // Opaque 8x8 textures written at relative paths, in a colour whose red, green and blue are
      // all nonzero, so every textured pixel counts as lit.
      for (const char* name : {"art/stone.png", "art/wood.png"})
      {
         GBitmap texture(8, 8);
         for (U32 y = 0; y < 8; y++)
            for (U32 x = 0; x < 8; x++)
               texture.setColor(x, y, ColorI(200, 100, 50, 255));
         FileStream out;
         ASSERT_TRUE(out.open(name, FileStream::AccessWrite));
         ASSERT_TRUE(texture.writePNG(out));
      }
      Con::evaluate("datablock PathedInteriorData(DrawnDoorData) { category = \"door\"; };");
   }

   void TearDown() override
   {
      if (!running) return;
      deleteGameConnections();
      SimGroup* rootGroup = Sim::getRootGroup();
      while (rootGroup->size())
         rootGroup->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      // preDestroy runs before destroy.
      TextureManager::preDestroy();
      TextureManager::destroy();
      mFolder.reset();
      gServerPathManager = mSavedServer;
      gClientPathManager = mSavedClient;
      gClientSceneGraph = mSavedGraph;
      SceneGLFixture::TearDown();
   }

   // A part at (-5, 6, 0) on knots (-5, 6, 0) and (5, 6, 0), 1000 ms each;
   // withPath false leaves the path out.
   PathedInterior* makeDoor(bool withPath)
   {
      const std::string path = withPath
                                   ? "new Path() {"
                                     "  new Marker() { seqNum = 0; msToNext = 1000; position = \"-5 6 0\"; };"
                                     "  new Marker() { seqNum = 1; msToNext = 1000; position = \"5 6 0\"; };"
                                     "};"
                                   : "";
      // The path sits in the same group as the part, and pathOnMissionLoadDone runs after both
      // exist.
      Con::evaluate(("new SimGroup(MissionGroup) { new SimGroup(DrawnDoorGroup) {" + path +
                     "  new PathedInterior(DrawnDoor) { dataBlock = DrawnDoorData; interiorResource = \"" +
                     mFile +
                     "\"; interiorIndex = 0; basePosition = \"-5 6 0\"; baseScale = \"1 1 1\"; };"
                     "}; }; pathOnMissionLoadDone();")
                        .c_str());
      PathedInterior* door = dynamic_cast<PathedInterior*>(Sim::findObject("DrawnDoor"));
      // No camera scopes the part, so it is kept in scope always.
      if (door) door->setScopeAlways();
      return door;
   }

   PathedInterior* connectAndGhost(PathedInterior* door)
   {
      // A failed connect gives null, like a part that was never ghosted.
      if (connectLocalPair(mClient, mServer) != "") return nullptr;
      // The paths are sent and exchanged before ghosting starts.
      gServerPathManager->sendAllPaths(mServer.getObject());
      exchangePackets(mServer, mClient, 2);
      mServer->activateGhosting();
      exchangePackets(mServer, mClient, 8);
      const S32 index = mServer->getGhostIndex(door);
      return index < 0 ? nullptr : dynamic_cast<PathedInterior*>(mClient->resolveGhost(index));
   }

   // Columns and rows (y up) of the pixels a fresh frame lights.
   std::vector<Point2I> drawLit()
   {
      // glClear honours the depth write mask, so it is turned on to be sure the depth buffer is
      // cleared too.
      gGLCall.glDepthMask(GL_TRUE);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      graph->renderScene();
      std::vector<U8> rgba(kDoorViewSize * kDoorViewSize * 4);
      gGLCall.glFinish();
      // Rows are packed tightly to match the index math below.
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      // glReadPixels starts at the bottom row, so y grows upward, as in projectDoorPoint.
      gGLCall.glReadPixels(0, 0, kDoorViewSize, kDoorViewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      std::vector<Point2I> lit;
      for (S32 y = 0; y < kDoorViewSize; y++)
         for (S32 x = 0; x < kDoorViewSize; x++)
         {
            const U8* p = &rgba[size_t(y * kDoorViewSize + x) * 4];
            // Any nonzero red, green or blue counts as lit; alpha is ignored.
            if (p[0] || p[1] || p[2]) lit.push_back(Point2I(x, y));
         }
      return lit;
   }
};
} // namespace

TEST_F(PathedInteriorDrawTest, CopyIsDrawnWhereThePathPutsIt)
{
   PathedInterior* door = makeDoor(true);
   ASSERT_NE(door, nullptr);
   PathedInterior* copy = connectAndGhost(door);
   ASSERT_NE(copy, nullptr);

   struct Case
   {
      S32 time;
      F32 x; // of the part's origin on the path
   };
   // At 1000 ms for each knot, 500 is halfway to the second knot (x 0), 1000 is on it (x 5), and
   // 1500 is halfway back along the leg toward the first knot (x 0).
   for (const Case& c : {Case{0, -5}, Case{500, 0}, Case{1000, 5}, Case{1500, 0}})
   {
      door->setPathPosition(c.time);
      exchangePackets(mServer, mClient, 4);
      // The server sets the time, and after four exchanges the copy holds the same time.
      ASSERT_EQ(copy->getPathPosition(), c.time);
      const std::vector<Point2I> lit = drawLit();
      ASSERT_FALSE(lit.empty()) << c.time;
      // The wall's face, 10 units ahead, spans 4 x 3 units around its middle.
      const Point2F low = projectDoorPoint(Point3F(c.x - 2, 10, 0));
      const Point2F high = projectDoorPoint(Point3F(c.x + 2, 10, 3));
      S32 inside = 0;
      for (const Point2I& p : lit)
      {
         // Pixel centres are tested, with one pixel of slack on each side.
         const F32 x = F32(p.x) + 0.5f, y = F32(p.y) + 0.5f;
         EXPECT_TRUE(x > low.x - 1 && x < high.x + 1 && y > low.y - 1 && y < high.y + 1)
             << c.time << ": " << p.x << "," << p.y;
         // Counts every lit pixel; any lit pixel outside the box has already failed the check
         // above.
         inside++;
      }
      // 12.8 x 9.6 pixels.
      EXPECT_GT(inside, 100) << c.time;
   }
   // A frame leaves lighting and face culling switched off.
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_LIGHTING));
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_CULL_FACE));
}

TEST_F(PathedInteriorDrawTest, PartWithoutAPathIsNotDrawn)
{
   PathedInterior* door = makeDoor(false);
   ASSERT_NE(door, nullptr);
   PathedInterior* copy = connectAndGhost(door);
   ASSERT_NE(copy, nullptr);
   // A part with no path has key -1, and the frame stays black.
   EXPECT_EQ(copy->getPathKey(), -1);
   EXPECT_TRUE(drawLit().empty());
}
