// The mission-area editor over a local pair with a terrain of square size 8
// (standing at -1024, -1024): snapping and dragging the area, hit tests of
// the handles, moving the control object, recentring the mission, the
// height image and the mirror directions.

#include "worldEditorFixture.h"

#include <string>

#include "editors/missionAreaEditor.h"
#include "game/world/missionArea.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "terrain/terrainTestFixture.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

// Each test builds its mission in order, terrain first, then the area, then makeMap, because the
// editor's wake fails without a MissionArea.
class MissionAreaEditorTest : public WorldEditorTest
{
protected:
   // Once set, the editor belongs to the test and TearDown deletes it, so a test that deletes it
   // itself must set it back to null.
   MissionAreaEditor* mMap = nullptr;
   TerrainBlock* mTerrain = nullptr;
   MissionArea* mArea = nullptr;

   void SetUp() override
   {
      WorldEditorTest::SetUp();
      // The four resize cursors are made here because registering the editor fails when any one of
      // them is missing; the hand cursor is not made here, and only the last test creates it.
      for (const char* name :
           {"EditorUpDownCursor", "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor"})
         eval((std::string("new GuiCursor(") + name + ");").c_str());
      gResourceManager->registerExtension(".ter", constructTerrainFile);
      TerrainBlock::consoleInit();
      // Script callbacks on the editor's name append each reported area and world offset to
      // $maLog, so tests can check what was reported and in which order.
      eval("function MapEd::onUpdate(%this, %area) { $maLog = $maLog @ \"update \" @ %area @ \";\"; }"
           "function MapEd::onWorldOffset(%this, %offset) { $maLog = $maLog @ \"offset \" @ %offset @ \";\"; "
           "}");
      Con::setVariable("$maLog", "");
   }

   void TearDown() override
   {
      // The pointer is null when the test already deleted the editor or never made one.
      if (mMap) mMap->deleteObject();
      // The static convex list is emptied so no entries carry over into the next test.
      TerrainBlock::sTerrainConvexList.deleteList();
      WorldEditorTest::TearDown();
   }

   void addTerrain(const FileLayout& layout, const std::string& file = "map.ter")
   {
      // The bytes are stored and registered as a resource before the block that names them is
      // made; an ASSERT failure here returns only from this helper.
      const std::vector<U8> bytes = makeBytes(layout);
      FileStream out;
      ASSERT_TRUE(gResourceManager->openFileForWrite(out, file.c_str()));
      ASSERT_TRUE(out.write(U32(bytes.size()), bytes.data()));
      out.close();
      gResourceManager->addResource(file.c_str());
      // A square size of 8 over 256 squares gives the 2048 units that the map shows in 256 pixels
      // at 8 units per pixel.
      eval(("new TerrainBlock(MapTerrain) { terrainFile = \"" + file + "\"; squareSize = 8; };").c_str());
      mTerrain = dynamic_cast<TerrainBlock*>(Sim::findObject("MapTerrain"));
      ASSERT_NE(mTerrain, nullptr);
      mMission->addObject(mTerrain);
   }

   void addArea(const char* area)
   {
      // The script object takes its class's name, and the area string goes in unsnapped.
      eval((std::string("new MissionArea(MissionArea) { area = \"") + area + "\"; };").c_str());
      mArea = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
      ASSERT_NE(mArea, nullptr);
      mMission->addObject(mArea);
   }

   // The editor awake over a 256 x 256 map at the screen's origin: one
   // pixel is 8 world units and world (0, 0) is pixel (128, 128).
   void makeMap()
   {
      mMap = new MissionAreaEditor;
      mMap->mBounds.set(0, 0, 256, 256);
      ASSERT_TRUE(mMap->registerObject("MapEd"));
      mMap->awaken();
      mMap->updateMapTransform(Point2I(0, 0));
   }

   // Asks through script, so the result is the console string, which is empty when there is no
   // area.
   std::string area() const { return eval("return MapEd.getArea();"); }

   static GuiEvent at(S32 x, S32 y)
   {
      // Only the mouse point is set; the other event fields keep their defaults.
      GuiEvent event;
      event.mousePoint.set(x, y);
      return event;
   }
};

TEST_F(MissionAreaEditorTest, AreasSnapToSquares)
{
   addTerrain(FileLayout());
   addArea("0 0 256 256");
   makeMap();
   // Waking snaps the area and reports it.
   EXPECT_EQ(Con::getVariable("$maLog"), std::string("update 0 0 256 256;update 0 0 256 256;"));

   // The expected values fit positions rounded to the nearest 8 units (one square) and extents
   // rounded to the nearest 16 (two squares), with halves going away from zero: 3 to 0, 4 to 8, -4
   // to -8, 7 to 0, 56 to 64, 8 to 16. Both one quoted string and four separate arguments are
   // taken.
   struct Case
   {
      const char* set;
      const char* snapped;
   } cases[] = {{"\"0 0 28 7\"", "0 0 32 0"},
                {"\"3 4 56 16\"", "0 8 64 16"},
                {"-4, -3, 8, 24", "-8 0 16 32"},
                {"\"0 0 256 256\"", "0 0 256 256"},
                {"0, 0, 256, 256", "0 0 256 256"}};
   for (const Case& c : cases)
   {
      eval((std::string("MapEd.setArea(") + c.set + ");").c_str());
      EXPECT_EQ(area(), c.snapped) << c.set;
   }

   // A short list or a wrong count changes nothing.
   eval("MapEd.setArea(\"16 16 256\");");
   EXPECT_TRUE(printed("MissionAreaEditor::cSetArea: invalid number of arguments!"));
   // Two separate arguments leave the area as the last case set it.
   eval("MapEd.setArea(16, 16);");
   EXPECT_EQ(area(), "0 0 256 256");
}

TEST_F(MissionAreaEditorTest, HandlesAreHitWithinThreePixels)
{
   addTerrain(FileLayout());
   addArea("0 0 256 256");
   makeMap();
   const RectI rect(100, 100, 50, 40); // right 149, bottom 139, middles 124 and 119
   // In these cases the codes combine as flags, 1 left, 2 right, 4 top and 8 bottom, with 16 for
   // inside, so a corner gives 5, 6, 9 or 10. Handles are the corners and the edge middles, hit up
   // to 3 pixels outside: x 97 hits, 96 misses, and 153 or y 143 (4 past the edge) miss. A point
   // near an edge but away from its handles, as at (104, 110), counts as inside.
   struct Case
   {
      S32 x, y, code;
   } cases[] = {{97, 100, 5},   {96, 100, 0},   {102, 102, 5},  {124, 103, 4}, {149, 100, 6},
                {100, 139, 9},  {124, 139, 8},  {152, 142, 10}, {100, 119, 1}, {149, 119, 2},
                {120, 120, 16}, {104, 110, 16}, {150, 117, 2},  {153, 110, 0}, {120, 143, 0}};
   for (const Case& c : cases)
      EXPECT_EQ(mMap->hitTestArea(Point2I(c.x, c.y), rect), c.code) << c.x << "," << c.y;
   // With mirroring on, the inside gives no move hit, and with editing off even a corner misses.
   mMap->mEnableMirroring = true;
   EXPECT_EQ(mMap->hitTestArea(Point2I(120, 120), rect), 0);
   mMap->mEnableMirroring = false;
   mMap->mEnableEditing = false;
   EXPECT_EQ(mMap->hitTestArea(Point2I(97, 100), rect), 0);
}

TEST_F(MissionAreaEditorTest, DraggingMovesAndResizesTheArea)
{
   addTerrain(FileLayout());
   addArea("0 0 256 256");
   makeMap();
   // 256 units at 8 per pixel is 32 pixels, starting at the pixel of world (0, 0).
   EXPECT_EQ(mMap->areaToControlRect().point, Point2I(128, 128));
   EXPECT_EQ(mMap->areaToControlRect().extent, Point2I(32, 32));

   // Inside: the move cursor and 8 pixels are 64 units.
   mMap->onMouseMove(at(140, 140));
   // Hovering shows the hand cursor, and pressing switches to the move cursor.
   EXPECT_EQ(mMap->getCursorIndex(), U32(MissionAreaEditor::HandCursor));
   mMap->onMouseDown(at(140, 140));
   EXPECT_EQ(mMap->getCursorIndex(), U32(MissionAreaEditor::MoveCursor));
   mMap->onMouseDragged(at(148, 140));
   mMap->onMouseUp(at(148, 140));
   EXPECT_EQ(area(), "64 0 256 256");

   // The left edge dragged past the right leaves one pixel (8 units), which
   // snaps to two squares.
   mMap->onMouseDown(at(136, 143));
   EXPECT_EQ(mMap->getDragMode(), MissionAreaEditor::HitLeft);
   mMap->onMouseDragged(at(236, 143));
   // The right edge stays at 320 units, so the area starts one pixel before it at 312, and its
   // 8-unit extent snaps to 16.
   EXPECT_EQ(area(), "312 0 16 256");

   // The bottom edge dragged far up gives one pixel too.
   eval("MapEd.setArea(0, 0, 256, 256);");
   // The bottom row is 128 + 32 - 1 = 159, and column 140 is 3 pixels from the middle column 143.
   mMap->onMouseDown(at(140, 159));
   EXPECT_EQ(mMap->getDragMode(), MissionAreaEditor::HitBottom);
   mMap->onMouseDragged(at(140, 0));
   // The top stays at 0, and the one-pixel extent snaps to 16.
   EXPECT_EQ(area(), "0 0 256 16");

   // Enter and leave forget the drag.
   mMap->onMouseEnter(at(0, 0));
   EXPECT_EQ(mMap->getDragMode(), 0);
   EXPECT_EQ(mMap->getCursorIndex(), U32(MissionAreaEditor::DefaultCursor));
}

TEST_F(MissionAreaEditorTest, ClicksMoveTheControlObjectWhenNotEditing)
{
   FileLayout layout;
   layout.height = [](S32, S32) { return U16(1600); }; // ground at 50
   addTerrain(layout);
   addArea("0 0 256 256");
   makeMap();
   // With editing off, a press moves the control object instead of hitting handles.
   mMap->mEnableEditing = false;

   eval("MapEd.setArea(0, 0, 64, 64);");
   // Pixel (130, 132) lies 2 and 4 pixels from the origin, which is world (16, 32); with no
   // control object the press only prints an error.
   mMap->onMouseDown(at(130, 132));
   EXPECT_TRUE(printed("MissionAreaEditor::setControlObjPos: could not get a control object!"));
   EXPECT_EQ(area(), "0 0 64 64");

   mClient->setControlObject(mCamera);
   // The cases fit a camera below the ground at 50 being set 10 above it, while one at or above
   // the ground keeps its height; x and y come from the click in every case.
   struct Case
   {
      F32 z, expected;
   } cases[] = {{0.0f, 60.0f}, {49.0f, 60.0f}, {50.0f, 50.0f}, {100.0f, 100.0f}};
   for (const Case& c : cases)
   {
      MatrixF place(true);
      place.setPosition(Point3F(0, 0, c.z));
      mCamera->setWorldTransform(place);
      mMap->onMouseDown(at(130, 132));
      const Point3F p = mCamera->getTransformPosition();
      EXPECT_FLOAT_EQ(p.x, 16.0f);
      EXPECT_FLOAT_EQ(p.y, 32.0f);
      EXPECT_FLOAT_EQ(p.z, c.expected) << c.z;
   }
   mClient->setControlObject(nullptr);
}

TEST_F(MissionAreaEditorTest, CentringRotatesTheTerrainAndMovesTheRest)
{
   FileLayout layout;
   // Each height holds its own square, x in the low byte and y in the high byte, so after rotating
   // a cell shows where it came from.
   layout.height = [](S32 x, S32 y) { return U16(x | (y << 8)); };
   layout.materialByte = [](S32 x, S32) { return U8(x); };
   addTerrain(layout);
   addArea("32 0 64 64"); // centre (64, 32)
   TestShape* shape = addShape(Point3F(100, 50, 5), mLayer);
   makeMap();
   const TerrainFile* file = mTerrain->getFile();
   // Kept for comparison after centring: the base material of square 8 on the first row.
   const U8 baseAt8 = file->mBaseMaterialMap[8];
   // Cleared after waking so the log holds only what centring reports.
   Con::setVariable("$maLog", "");

   eval("MapEd.centerWorld();");
   // The centre (64, 32) is 8 and 4 squares of 8 units, so the terrain rotates by that much: cell
   // 0 now holds square (8, 4), and cell 255 wraps to (255 + 8 - 256, 4) = (7, 4).
   EXPECT_EQ(file->mHeightMap[0], U16(8 | (4 << 8)));
   EXPECT_EQ(file->mHeightMap[255], U16(7 | (4 << 8)));
   EXPECT_EQ(file->mBaseMaterialMap[0], baseAt8);
   // Objects move by the offset (-64, -32), so (100, 50) becomes (36, 18) with z untouched.
   EXPECT_EQ(shape->getTransformPosition(), Point3F(36, 18, 5));
   // Centring reports the area, then the offset, then the area moved by the offset: 32 - 64 = -32
   // and 0 - 32 = -32.
   EXPECT_EQ(Con::getVariable("$maLog"),
             std::string("update 32 0 64 64;offset -64 -32 0;update -32 -32 64 64;"));
   EXPECT_EQ(area(), "-32 -32 64 64");

   // A centre on x = 0 only snaps and reports.
   eval("MapEd.setArea(-30, 0, 64, 64);");
   // -30 snaps to -32, which puts the centre at x = -32 + 64 / 2 = 0; the log is cleared so only
   // centring's report remains.
   Con::setVariable("$maLog", "");
   eval("MapEd.centerWorld();");
   EXPECT_EQ(Con::getVariable("$maLog"), std::string("update -32 0 64 64;"));
   // Neither the shape nor the terrain moves, and cell 0 still holds what the first centring put
   // there.
   EXPECT_EQ(shape->getTransformPosition(), Point3F(36, 18, 5));
   EXPECT_EQ(file->mHeightMap[0], U16(8 | (4 << 8)));
}

TEST_F(MissionAreaEditorTest, CentringMovesAnObjectHeldByTwoSetsOnce)
{
   addTerrain(FileLayout());
   addArea("0 0 128 64"); // centre (64, 32)
   // The static is a child of the layer and also a member of the Fav set placed under
   // MissionGroup.
   TSStatic* held = addStatic("HeldTwice", "10 20 5", mLayer);
   ASSERT_NE(held, nullptr);
   eval("new SimSet(Fav); MissionGroup.add(Fav); Fav.add(HeldTwice);");
   makeMap();
   eval("MapEd.centerWorld();");
   // (10, 20) minus the centre (64, 32) applied once; moving it once per set would give (-118,
   // -44).
   EXPECT_EQ(held->getTransformPosition(), Point3F(-54, -12, 5));
}

TEST_F(MissionAreaEditorTest, HeightImageIsGreyOrBlackWhenFlat)
{
   FileLayout layout;
   // Heights rise along x only, from 0 at x = 0 to 25500 at x = 255.
   layout.height = [](S32 x, S32) { return U16(x * 100); };
   addTerrain(layout);
   addArea("0 0 256 256");
   makeMap();
   GBitmap* image = mMap->createTerrainBitmap();
   ASSERT_NE(image, nullptr);
   // The image scales the height range onto 0 to 255 in grey: red at x = 0 is 0, green at x = 255
   // is 255, and blue at x = 128 is about 128, whatever the row.
   EXPECT_EQ(image->getAddress(0, 7)[0], 0);
   EXPECT_EQ(image->getAddress(255, 7)[1], 255);
   EXPECT_NEAR(image->getAddress(128, 0)[2], 128, 1);
   delete image;
   EXPECT_FALSE(mMap->getTexture().isNull());

   // Deleted and set to null so TearDown does not delete it again.
   mMap->deleteObject();
   mMap = nullptr;
   eval("MapTerrain.delete();");
   FileLayout flat;
   flat.height = [](S32, S32) { return U16(640); };
   addTerrain(flat, "flat.ter");
   makeMap();
   image = mMap->createTerrainBitmap();
   ASSERT_NE(image, nullptr);
   // With no height range, every byte of the 256 x 256 RGB image is expected to be zero.
   bool black = true;
   for (U32 i = 0; i < 256 * 256 * 3; i++)
      if (image->getBits()[i]) black = false;
   EXPECT_TRUE(black);
   delete image;
}

TEST_F(MissionAreaEditorTest, MirrorDirectionsWrapBothWays)
{
   struct Case
   {
      S32 index;
      U32 direction;
   } cases[] = {{0, 0}, {2, 2}, {7, 7}, {8, 0}, {-1, 7}, {-8, 0}, {-9, 7}, {17, 1}};
   for (const Case& c : cases)
      EXPECT_EQ(MissionAreaEditor::mirrorDirection(c.index), c.direction) << c.index;
   // Direction 2 (arrow to the right): a vertical line down the middle.
   Point2I start, end;
   MissionAreaEditor::mirrorLine(2, RectI(0, 0, 100, 80), &start, &end);
   EXPECT_EQ(start, Point2I(50, 0));
   EXPECT_EQ(end, Point2I(50, 80));
}

TEST_F(MissionAreaEditorTest, NeedsCursorsAndAMissionArea)
{
   // No MissionArea is added, so the later wake has none to find.
   addTerrain(FileLayout());
   // Registering needs all four resize cursors, so removing one makes it fail.
   eval("EditorDiagLeftCursor.delete();");
   mMap = new MissionAreaEditor;
   EXPECT_FALSE(mMap->registerObject("MapEd"));
   // It never registered, so it is deleted directly.
   delete mMap;
   mMap = nullptr;
   EXPECT_TRUE(printed("MissionAreaEditor::grabCursors: failed to find cursor 'EditorDiagLeftCursor'."));
   // Made again so the next editors can register.
   eval("new GuiCursor(EditorDiagLeftCursor);");

   // A failed wake deletes the control.
   MissionAreaEditor* waking = new MissionAreaEditor;
   ASSERT_TRUE(waking->registerObject("MapEd"));
   // Waking without a MissionArea deletes the control, so this pointer is not used afterwards and
   // mMap stays null.
   waking->awaken();
   EXPECT_TRUE(printed("MissionAreaEditor::onWake: no MissionArea object."));
   EXPECT_EQ(Sim::findObject("MapEd"), nullptr);

   // Registered but not awake, the editor answers script calls by printing errors, and getArea
   // returns an empty string.
   mMap = new MissionAreaEditor;
   ASSERT_TRUE(mMap->registerObject("MapEd"));
   EXPECT_EQ(area(), "");
   EXPECT_TRUE(printed("MissionAreaEditor::cGetArea: no MissionArea obj!"));
   eval("MapEd.centerWorld();");
   EXPECT_TRUE(printed("MissionAreaEditor::cCenterWorld: no MissionArea obj!"));
}

TEST_F(MissionAreaEditorTest, KeptObjectsDeletedBetweenInputsAreNotUsed)
{
   struct Row
   {
      const char* name;
      const char* afterMove;  // run between the move and the press
      const char* afterPress; // run between the press and the drag
      const char* gone;
      const char* areaAfter; // "" when there is no area to ask
   };
   // Each row deletes one object between two events; the editor must then neither return nor use
   // it, and expectGoneAndKept checks that only the named objects are gone.
   const Row rows[] = {
       {"the hand cursor deleted before the frame", "EditorHandCursor.delete();", "", "EditorHandCursor",
        "64 0 256 256"},
       {"the area deleted before the drag", "", "MissionArea.delete();", "MissionArea", ""},
       {"the terrain deleted before the drag", "", "MapTerrain.delete();", "MapTerrain", "0 0 256 256"},
       {"the mission deleted before the press", "MissionGroup.delete();", "", "MissionArea MapTerrain", ""},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.name);
      // Rebuilt from any earlier row's deletions so each row starts whole; mMission is replaced
      // because the old group was deleted.
      if (!Sim::findObject("MissionGroup"))
      {
         mMission = new SimGroup;
         ASSERT_TRUE(mMission->registerObject("MissionGroup"));
         Sim::getRootGroup()->addObject(mMission);
      }
      eval("if (!isObject(EditorHandCursor)) new GuiCursor(EditorHandCursor);");
      if (!Sim::findObject("MapTerrain")) addTerrain(FileLayout());
      if (!Sim::findObject("MissionArea")) addArea("0 0 256 256");
      // Reset because an earlier row's drag may have moved the area.
      eval("MissionArea.area = \"0 0 256 256\";");
      makeMap();
      mMap->onMouseMove(at(140, 140));
      GuiCursor* cursor = nullptr;
      bool visible = false;
      // Hovering inside picks the hand cursor.
      mMap->getCursor(cursor, visible, at(140, 140));
      ASSERT_EQ(cursor, Sim::findObject("EditorHandCursor"));
      eval(row.afterMove);
      mMap->getCursor(cursor, visible, at(140, 140));
      // After the hand cursor is deleted, the editor gives what the lookup gives, null, not the
      // deleted cursor.
      EXPECT_EQ(cursor, Sim::findObject("EditorHandCursor"));
      mMap->onMouseDown(at(140, 140));
      eval(row.afterPress);
      mMap->onMouseDragged(at(148, 140));
      mMap->onMouseUp(at(148, 140));
      expectGoneAndKept(row.gone, "", {"EditorHandCursor", "MissionArea", "MapTerrain"});
      // Empty when the area itself is gone; with the terrain gone the drag leaves the area as it
      // was, and otherwise it moves the area 64 units.
      if (row.areaAfter[0])
      {
         EXPECT_EQ(eval("return MissionArea.area;"), std::string(row.areaAfter));
      }
      mMap->deleteObject();
      mMap = nullptr;
   }
}
