// Terrain blocks: height and normal queries, the script functions, empty
// squares, the network records and the material textures.

#include "terrainTestFixture.h"

#include <cmath>
#include <limits>

#include "collision/collision.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "dgl/materialPropertyMap.h"
#include "sim/netConnection.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

namespace
{
// Heights in world units at (x, y) grid points of a small bumpy field.
U16 bumpy(S32 x, S32 y)
{
   // For example, (2, 4) gives (74 + 364) % 200 = 38, then 38 * 32 + 2 * 11 = 1238. The largest
   // possible result is 199 * 32 + 6 * 11 = 6434, so it fits in a U16.
   return U16(((x * 37 + y * 91) % 200) * 32 + (x % 7) * 11);
}

// A client block of a server in the same process.
struct LocalClientBlock : TerrainBlock
{
   // The subclass exists only to set mServerObject, so the client's own registerObject sees a
   // server object in the same process. Remote ghosts skip this link.
   void linkServer(NetObject* server) { mServerObject = server; }
};

// Writes a server block's init record and reads it into a new client block;
// local links it to the server object.
TerrainBlock* ghostOf(TerrainBlock* server, bool local = true)
{
   // The buffer is static, so every call overwrites the last record, and the whole init record
   // must fit in 8192 bytes. The returned client is not registered yet; the caller registers it
   // and must delete it.
   static U8 buffer[8192];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, TerrainBlock::InitMask, &out);
   // The reader is bounded by the bytes actually written, so unpackUpdate cannot read stale data
   // left in the buffer by an earlier call.
   BitStream in(buffer, out.getPosition());
   LocalClientBlock* client = new LocalClientBlock;
   if (local) client->linkServer(server);
   // The ghost flag is set before the record is applied and before the caller registers the block.
   client->setNetFlags(NetObject::GhostFlag);
   client->unpackUpdate(nullptr, &in);
   return client;
}
} // namespace

TEST_F(TerrainTest, HeightsAndNormalsFollowTheSquareTriangles)
{
   FileLayout layout;
   layout.height = [](S32 x, S32 y) { return bumpy(x, y); };
   addFile("t/bumpy.ter", makeBytes(layout));
   TerrainBlock* block = addBlock("t/bumpy.ter");
   ASSERT_NE(block, nullptr);
   const TerrainFile* file = block->getFile();
   // File heights are divided by 32 to match the units getHeight returns, which is the scale every
   // comparison below relies on.
   auto h = [&](S32 x, S32 y) { return file->getHeight(x, y) / 32.0f; };
   const F32 size = 8.0f;

   // Square (2, 4) has even x + y: Split, the centre is the mean of h00 and h11.
   ASSERT_TRUE(file->findSquare(0, 2, 4)->flags & GridSquare::Split);
   F32 height = 0;
   // (20, 36) is the exact centre of square (2, 4) when squares are 8 units wide.
   ASSERT_TRUE(block->getHeight(Point2F(2.5f * size, 4.5f * size), &height));
   EXPECT_FLOAT_EQ(height, (h(2, 4) + h(3, 5)) / 2);
   // Corners are exact, also through the wrap at 256 squares.
   struct
   {
      F32 px, py;
      S32 gx, gy;
   } corners[] = {{3 * size, 5 * size, 3, 5},
                  {256 * size, 0, 0, 0},
                  {256 * size + 2 * size, 7 * size, 2, 7},
                  {-size, -size, 255, 255}};
   // Wrap traces: 256 * 8 = 2048 lands on grid point 0, 258 * 8 lands on 2, and -8 lands on 255.
   for (const auto& c : corners)
   {
      ASSERT_TRUE(block->getHeight(Point2F(c.px, c.py), &height));
      EXPECT_FLOAT_EQ(height, h(c.gx, c.gy)) << c.px << "," << c.py;
   }
   // The normal of the triangle below the diagonal of a Split square.
   Point3F normal;
   // In square units the point is (2.8, 4.1), a local offset of (0.8, 0.1). Since x > y, it lies
   // in the lower triangle, whose slopes run along x from (2,4) to (3,4) and along y from (3,4) to
   // (3,5). Only x and z are compared.
   ASSERT_TRUE(block->getNormal(Point2F(2.8f * size, 4.1f * size), &normal));
   Point3F expected(h(2, 4) - h(3, 4), h(3, 4) - h(3, 5), size);
   expected.normalize();
   EXPECT_NEAR(normal.x, expected.x, 1e-5f);
   EXPECT_NEAR(normal.z, expected.z, 1e-5f);
   // An empty square answers false.
   block->getFile()->mMaterialMap[terrIndex(2, 4)].flags |= SquareMaterial::Empty;
   block->rebuildEmptyGrid();
   EXPECT_FALSE(block->getHeight(Point2F(2.5f * size, 4.5f * size), &height));
   EXPECT_FALSE(block->getNormal(Point2F(2.5f * size, 4.5f * size), &normal));
   block->deleteObject();
}

TEST_F(TerrainTest, MakeTestTerrainWritesTheDomeAndServerHeightsAnswer)
{
   // The ".png" and ".jpg" extensions are cut from the material names. For "sand.x.jpg" only the
   // part after the last dot goes.
   call({"makeTestTerrain", "t/x", "grass.png", "sand.x.jpg"});
   // The name already ends in ".TER", so no extension is added and the spelling is kept, as the
   // exists check below shows.
   call({"makeTestTerrain", "t/y.TER"});
   std::unique_ptr<TerrainFile> x(static_cast<TerrainFile*>(gResourceManager->loadInstance("t/x.ter")));
   ASSERT_TRUE(x);
   EXPECT_STREQ(x->mMaterialFileName[0], "grass");
   EXPECT_STREQ(x->mMaterialFileName[1], "sand.x"); // extension from the last "." cut
   EXPECT_EQ(x->mMaterialFileName[2], nullptr);
   EXPECT_EQ(x->mMaterialAlphaMap[0][777], 255);
   EXPECT_EQ(x->mMaterialAlphaMap[1][777], 1);
   EXPECT_EQ(x->getHeight(64, 64), 20000);
   EXPECT_EQ(x->getHeight(192, 64), 20000);
   EXPECT_EQ(x->getHeight(0, 0), 0);
   EXPECT_TRUE(std::filesystem::exists(mFolder / "t" / "y.TER"));
   std::unique_ptr<TerrainFile> y(static_cast<TerrainFile*>(gResourceManager->loadInstance("t/y.TER")));
   ASSERT_TRUE(y);
   // Interned names keep the first spelling any test used.
   EXPECT_STRCASEEQ(y->mMaterialFileName[0], "Default");

   TerrainBlock* block = addBlock("t/x.ter", "Terrain");
   ASSERT_NE(block, nullptr);
   // 625 is 20000 / 32, the peak height pinned above, in getHeight units. -512 / 8 = -64 squares,
   // which wraps to grid point 192.
   EXPECT_STREQ(call({"getTerrainHeight", "-512 -512"}), "625");
   EXPECT_STREQ(call({"getTerrainHeight", "-1024 -1024"}), "0");
   // Script access to the tool scripts and the square size.
   EXPECT_STREQ(Con::evaluate("Terrain.setTextureScript(\"tex\"); return Terrain.getTextureScript();"),
                "tex");
   EXPECT_STREQ(Con::evaluate("return Terrain.getHeightfieldScript();"), "");
   EXPECT_STREQ(Con::evaluate("return Terrain.getSquareSize();"), "8");
   EXPECT_STREQ(Con::evaluate("return Terrain.save(\"t/saved\");"), "1");
   EXPECT_TRUE(std::filesystem::exists(mFolder / "t" / "saved.ter"));
   // Names the write path refuses fail without a fixed buffer in the way.
   const std::string longName = "t/" + std::string(400, 'a');
   EXPECT_STREQ(Con::evaluate(("return Terrain.save(\"" + longName + "\");").c_str()), "0");
   EXPECT_STREQ(Con::evaluate("return Terrain.save(\"../outside\");"), "0");
   block->deleteObject();
   // With the named block deleted, the script function finds no terrain and answers 0.
   EXPECT_STREQ(call({"getTerrainHeight", "-512 -512"}), "0");
}

TEST_F(TerrainTest, PointsOutsideTheWorldHaveNoTerrain)
{
   FileLayout layout;
   layout.height = [](S32 x, S32 y) { return bumpy(x, y); };
   addFile("t/bumpy.ter", makeBytes(layout));
   TerrainBlock* block = addBlock("t/bumpy.ter", "Terrain");
   ASSERT_NE(block, nullptr);
   const TerrainFile* file = block->getFile();

   // Up to the world's edge at 1e10 the terrain repeats; 1e10 / 8 is square
   // 1,250,000,000, which wraps to 128.
   const F32 edge = 1e10f;
   // This is the smallest float above 1e10, so exactly 1e10 counts as inside and anything larger
   // does not.
   const F32 pastEdge = std::nextafter(edge, 2 * edge);
   F32 height = -1;
   // The negative coordinate also lands on 128: -1,250,000,000 leaves -128, which wraps to 128.
   ASSERT_TRUE(block->getHeight(Point2F(edge, -edge), &height));
   EXPECT_FLOAT_EQ(height, file->getHeight(128, 128) / 32.0f);
   Point3F normal;
   EXPECT_TRUE(block->getNormal(Point2F(-edge, edge), &normal));

   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const F32 inf = std::numeric_limits<F32>::infinity();
   struct Case
   {
      const char* name;
      Point2F point;
   } cases[] = {
       {"past the edge", Point2F(pastEdge, 0)},  {"past the negative edge", Point2F(0, -pastEdge)},
       {"1e30", Point2F(1e30f, 1e30f)},         {"NaN", Point2F(nan, 0)},
       {"infinite", Point2F(-inf, 0)},
   };
   // Each bad point is tried through getHeight, getNormal, a vertical ray at the point and a
   // slanted ray from the origin to it. All must report no terrain.
   for (const Case& c : cases)
   {
      EXPECT_FALSE(block->getHeight(c.point, &height)) << c.name;
      EXPECT_FALSE(block->getNormal(c.point, &normal)) << c.name;
      RayInfo info;
      EXPECT_FALSE(block->castRay(Point3F(c.point.x, c.point.y, 900), Point3F(c.point.x, c.point.y, -10), &info))
          << c.name;
      EXPECT_FALSE(block->castRay(Point3F(0, 0, 900), Point3F(c.point.x, c.point.y, -10), &info)) << c.name;
   }
   // Scripts get the empty answer.
   for (const char* text : {"nan nan", "1e30 1e30", "-1e30 5", "inf 0", "2e10 0"})
      EXPECT_STREQ(call({"getTerrainHeight", text}), "0") << text;
   block->deleteObject();
}

TEST_F(TerrainTest, EmptySquareRunsPackUnpackAndRefuseBadEntries)
{
   addFile("t/flat.ter", makeBytes(FileLayout{}));
   TerrainBlock* block = addBlock("t/flat.ter");
   ASSERT_NE(block, nullptr);
   TerrainFile* file = block->getFile();
   // This makes 101 single-square runs at indices 0, 10, …, 1000. They are not adjacent, so none
   // merge, and that is one more run than the pack keeps.
   for (U32 run = 0; run < 101; run++)
      file->mMaterialMap[run * 10].flags |= SquareMaterial::Empty;
   messages().clear();
   block->packEmptySquares();
   // The list is capped at 100 entries. The run at index 1000 is the one dropped.
   EXPECT_EQ(block->getEmptySquares().size(), 100u);
   U32 warnings = 0;
   for (const CapturedMessage& m : messages())
      warnings += m.text ==
                          "TerrainBlock::packEmptySquares: More than 100 run pairs encountered.  Extras will "
                          "not persist."
                      ? 1
                      : 0;
   EXPECT_EQ(warnings, 1u);
   // Unpacking rebuilds the Empty flags from the list alone. So index 990, the 100th run, stays
   // empty, and index 1000 loses the flag it was given directly.
   ASSERT_TRUE(block->unpackEmpties());
   EXPECT_TRUE(file->mMaterialMap[990].flags & SquareMaterial::Empty);
   EXPECT_FALSE(file->mMaterialMap[1000].flags & SquareMaterial::Empty);
   // An index splits as x = index & 255 and y = index >> 8, so 990 is square (222, 3) and 1000 is
   // (232, 3).
   EXPECT_TRUE(file->findSquare(0, 990 & 255, 990 >> 8)->flags & GridSquare::AllEmpty);
   EXPECT_FALSE(file->findSquare(0, 1000 & 255, 1000 >> 8)->flags & GridSquare::AllEmpty);

   // A run past the last square fails unpacking and the add.
   block->deleteObject();
   TerrainBlock* bad = new TerrainBlock;
   bad->setTerrainFileName("t/flat.ter");
   // An entry holds the run length in the high 16 bits and the start in the low 16. 65530 + 10
   // reaches 65540, past the 65536 squares of a 256 by 256 map.
   bad->getEmptySquares().push_back((10 << 16) | 65530);
   messages().clear();
   // onAdd unpacks the empty list, so the bad entry makes registration fail.
   EXPECT_FALSE(bad->registerObject());
   EXPECT_TRUE(printed("TerrainBlock::unpackEmpties: invalid entry."));
   delete bad;
}

TEST_F(TerrainTest, NetworkRecordsRoundTripAndBadOnesAreDropped)
{
   addFile("t/net.ter", makeBytes(FileLayout{}));
   TerrainBlock* server = addBlock("t/net.ter");
   ASSERT_NE(server, nullptr);
   // This is a run of 3 squares starting at 500, covering 500, 501 and 502. Index 502 is checked
   // on the client.
   server->getEmptySquares().push_back((3 << 16) | 500);
   server->setTile(false);
   TerrainBlock* client = ghostOf(server);
   // The client's add checks the CRC and loads the same shared file.
   ASSERT_TRUE(client->registerObject());
   // The client resolves the same file name and gets the very same TerrainFile object, so material
   // map edits below show on both sides.
   EXPECT_EQ(client->getFile(), server->getFile());
   EXPECT_FALSE(client->isTiling());
   ASSERT_EQ(client->getEmptySquares().size(), 1u);
   EXPECT_TRUE(client->getFile()->mMaterialMap[502].flags & SquareMaterial::Empty);
   ASSERT_NE(client->getLightMap(), nullptr);

   // An empty-squares record alone.
   server->getEmptySquares().clear();
   server->getEmptySquares().push_back((1 << 16) | 7);
   {
      U8 buffer[256];
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(nullptr, TerrainBlock::EmptyMask, &out);
      BitStream in(buffer, out.getPosition());
      // A record with only EmptyMask replaces the client's whole list. That is why 502 loses its
      // flag while 7 gains one.
      client->unpackUpdate(nullptr, &in);
   }
   EXPECT_TRUE(client->getFile()->mMaterialMap[7].flags & SquareMaterial::Empty);
   EXPECT_FALSE(client->getFile()->mMaterialMap[502].flags & SquareMaterial::Empty);

   // An update announcing 5,000 runs in a short packet is dropped whole.
   {
      U8 buffer[256];
      BitStream out(buffer, sizeof(buffer));
      // The stream is built by hand: two flags, an announced count of 5000 and only one entry. The
      // reader runs out long before the count is met.
      out.writeFlag(false);
      out.writeFlag(true);
      out.write(U32(5000));
      out.write(U32((2 << 16) | 9));
      BitStream in(buffer, out.getPosition());
      messages().clear();
      client->unpackUpdate(nullptr, &in);
      // The old single run at 7 survives, so nothing from the bad record was applied, not even its
      // first entry.
      EXPECT_EQ(client->getEmptySquares().size(), 1u);
      EXPECT_TRUE(client->getFile()->mMaterialMap[7].flags & SquareMaterial::Empty);
      EXPECT_TRUE(printed("TerrainBlock::unpackUpdate - bad empty-square update dropped."));
   }
   client->deleteObject();
   server->deleteObject();
}

TEST_F(TerrainTest, ClientRefusesMismatchedCrcAndUnsafeNames)
{
   addFile("t/crc.ter", makeBytes(FileLayout{}));
   TerrainBlock* server = addBlock("t/crc.ter");
   ASSERT_NE(server, nullptr);
   // Flipping the lowest bit gives a CRC that cannot equal the file's own, so the client's check
   // must fail.
   server->setCRC(server->getCRC() ^ 1);
   TerrainBlock* client = ghostOf(server);
   NetConnection::clearLastError();
   EXPECT_FALSE(client->registerObject());
   EXPECT_STREQ(NetConnection::getLastError(),
                "Your terrain file doesn't match the version that is running on the server.");
   delete client;

   // The names cover climbing out, an absolute path, a drive letter and a climb that starts inside
   // a folder.
   const char* unsafe[] = {"../x.ter", "/abs/x.ter", "c:/x.ter", "t/../../x.ter"};
   for (const char* name : unsafe)
   {
      server->setTerrainFileName(name);
      client = ghostOf(server);
      NetConnection::clearLastError();
      EXPECT_FALSE(client->registerObject()) << name;
      EXPECT_EQ(std::string(NetConnection::getLastError()),
                std::string("You are missing a file needed to play this mission: ") + name);
      delete client;
   }
   // A missing file on the server side just fails the add.
   EXPECT_EQ(addBlock("t/none.ter"), nullptr);
   // A square without width: an update carrying one is dropped, and a
   // block with one is not added.
   server->setTerrainFileName("t/crc.ter");
   // Static fields can only be changed from script once this is enabled, so the size-zero write
   // below takes effect.
   server->setModStaticFields(true);
   Con::evaluate((std::to_string(server->getId()) + ".squareSize = 0;").c_str());
   messages().clear();
   client = ghostOf(server);
   EXPECT_TRUE(printed("TerrainBlock::unpackUpdate - bad terrain update dropped."));
   // The client keeps its default square size of 8 because the whole update was dropped.
   EXPECT_EQ(client->getSquareSize(), 8);
   delete client;
   TerrainBlock* flat = new TerrainBlock;
   flat->setTerrainFileName("t/crc.ter");
   flat->setModStaticFields(true);
   // A negative size must be refused at onAdd just as zero is refused on the wire.
   flat->setDataField(gStringTable->insert("squareSize"), nullptr, "-8");
   EXPECT_FALSE(flat->registerObject());
   EXPECT_TRUE(printed("TerrainBlock::onAdd - squareSize must be positive, not -8."));
   delete flat;
   server->deleteObject();
}

TEST_F(TerrainTest, FailedLoadsSayWhichFileAndWhy)
{
   const std::vector<U8> good = makeBytes(FileLayout{});
   std::vector<U8> v4 = good;
   // The first byte is the version the reader checks, as the expected message naming version 4
   // shows.
   v4[0] = 4;
   addFile("t/cut.ter", std::vector<U8>(good.begin(), good.begin() + 5000));
   addFile("t/v4.ter", v4);
   addFile("t/empty.ter", {});
   const struct
   {
      const char* file;
      const char* reason; // the reader's line; null when the file is missing
      const char* which;
   } cases[] = {
       {"t/cut.ter", "constructTerrainFile - the terrain file 't/cut.ter' ends early or holds a bad length.",
        "TerrainBlock::onAdd - the terrain file 't/cut.ter' could not be read."},
       {"t/v4.ter",
        "constructTerrainFile - the terrain file 't/v4.ter' has version 4; versions up to 3 can be read.",
        "TerrainBlock::onAdd - the terrain file 't/v4.ter' could not be read."},
       {"t/empty.ter", "constructTerrainFile - the terrain file 't/empty.ter' is empty.",
        "TerrainBlock::onAdd - the terrain file 't/empty.ter' could not be read."},
       {"t/none.ter", nullptr, "TerrainBlock::onAdd - the terrain file 't/none.ter' was not found."},
       {"../none.ter", nullptr,
        "TerrainBlock::onAdd - the terrain file name '../none.ter' is refused (it leaves the game's "
        "folders)."},
   };
   for (const auto& c : cases)
   {
      messages().clear();
      EXPECT_EQ(addBlock(c.file), nullptr) << c.file;
      // The missing-file and refused-name cases have no reader line to check.
      if (c.reason)
      {
         EXPECT_TRUE(printed(c.reason)) << c.file;
      }
      EXPECT_TRUE(printed(c.which)) << c.file;
   }
}

TEST_F(TerrainTest, MaterialTexturesFollowTheThemeAndFallBack)
{
   // Each call writes a blank 16 by 16 RGB PNG under the test folder. It then adds the folder
   // again so the resource manager sees the new file.
   auto writePng = [&](const std::string& name)
   {
      GBitmap bitmap(16, 16, false, GBitmap::RGB);
      std::filesystem::create_directories((mFolder / name).parent_path());
      FileStream stream;
      ASSERT_TRUE(stream.open((mFolder / name).string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(bitmap.writePNG(stream));
      stream.close();
      gResourceManager->addPath(mFolder.string().c_str());
   };
   writePng("grass.png");
   writePng("grass_winter.png");
   writePng("t/rock.png");
   FileLayout layout;
   layout.names = {"grass", "rock", "nothing"};
   addFile("t/tex.ter", makeBytes(layout));
   TerrainBlock* server = addBlock("t/tex.ter");
   ASSERT_NE(server, nullptr);
   struct
   {
      const char* theme;
      bool writeDefault;
      const char* grass;
      const char* fallback;
   } cases[] = {{"winter", false, "grass_winter", ""},
                {"", false, "grass", ""},
                {"summer", true, "grass", "t/default"}};
   for (const auto& c : cases)
   {
      Con::setVariable("$WorldTheme", c.theme);
      if (c.writeDefault) writePng("t/default.png");
      const char* names[] = {"grass", "rock", "nothing"};
      // The names are reset on each pass because the previous pass rewrote slot 1 to "t/rock" in
      // the shared file.
      server->setMaterialNames(3, names);
      messages().clear();
      TerrainBlock* client = ghostOf(server);
      // A local client goes on with the fallback.
      ASSERT_TRUE(client->registerObject()) << c.theme;
      EXPECT_STREQ(client->getMaterialSource(0), c.grass) << c.theme;
      // Found beside the terrain file: the slot takes that path.
      EXPECT_STREQ(client->getMaterialSource(1), "t/rock");
      // The server's file shows the rewritten name because client and server share one
      // TerrainFile.
      EXPECT_STREQ(server->getFile()->mMaterialFileName[1], "t/rock");
      EXPECT_TRUE(printed("Missing terrain texture: t/nothing")) << c.theme;
      EXPECT_STREQ(client->getMaterialSource(2), c.fallback) << c.theme;
      client->deleteObject();
   }
   // A client of a remote server cannot go on without its textures.
   // Added again, as a ghost that waited for a download is, it fails
   // again and leaves nothing behind.
   TerrainBlock* remote = ghostOf(server, false);
   EXPECT_FALSE(remote->registerObject());
   // A second add must also fail, which shows the first failed add left no half-built state that
   // would let it pass.
   EXPECT_FALSE(remote->registerObject());
   delete remote;
   Con::setVariable("$WorldTheme", "");
   server->deleteObject();
}

TEST_F(TerrainTest, AnyMaterialImageBecomes256SquareRgb)
{
   struct
   {
      U32 width, height;
      GBitmap::BitmapFormat format;
   } cases[] = {
       {64, 64, GBitmap::RGBA}, {512, 128, GBitmap::RGB}, {32, 32, GBitmap::Alpha}, {256, 256, GBitmap::RGB}};
   for (const auto& c : cases)
   {
      GBitmap* in = new GBitmap(c.width, c.height, false, c.format);
      // Every byte is set to 77 in any format, so a converted pixel channel should still read 77
      // whether it was scaled, widened from alpha or copied.
      std::memset(in->getBits(), 77, in->getLevelSize(0));
      GBitmap* out = terrainBlendSource(in);
      ASSERT_EQ(out->getFormat(), GBitmap::RGB);
      EXPECT_EQ(out->getWidth(), 256u);
      EXPECT_EQ(out->getHeight(), 256u);
      // This is the first byte of the bottom-right pixel, which is 3 bytes per pixel in a 256-wide
      // row.
      EXPECT_EQ(out->getBits()[255 * 256 * 3 + 255 * 3], 77) << c.width;
      delete out;
   }
}

TEST_F(TerrainTest, EditsRefreshTheGridAndMaterialKeysUseTheBaseName)
{
   MaterialPropertyMap* map = new MaterialPropertyMap;
   ASSERT_TRUE(map->registerObject("MaterialPropertyMap"));
   call({"addMaterialMapping", "sand"});
   call({"addMaterialMapping", "rock"});
   FileLayout layout;
   // Keys drop a folder prefix or a dotted prefix, so these map to "sand" and "rock". "grass" was
   // never mapped.
   layout.names = {"terrain.sand", "tiles/rock", "grass"};
   addFile("t/edit.ter", makeBytes(layout));
   TerrainBlock* block = addBlock("t/edit.ter");
   ASSERT_NE(block, nullptr);
   // Static, terrain and static-rendered, plus the lighting pack's static bit.
   EXPECT_EQ(block->getTypeMask(), 0x84000005u);
   EXPECT_EQ(block->getMaterialPropertyIndex(0), map->getIndexFromName("sand"));
   EXPECT_EQ(block->getMaterialPropertyIndex(1), map->getIndexFromName("rock"));
   EXPECT_GE(block->getMaterialPropertyIndex(1), 0);
   EXPECT_EQ(block->getMaterialPropertyIndex(2), -1); // no folder: the name itself, not mapped
   EXPECT_EQ(block->getMaterialPropertyIndex(3), -1);

   TerrainFile* file = block->getFile();
   // 50 units is 1600 in file units, because of the factor of 32 used by getHeight.
   block->setHeight(Point2I(100, 60), 50.0f);
   block->updateGrid(100, 60, 100, 60);
   // Squares (99,59) and (100,60) both have grid point (100,60) as a corner, so their maximum
   // rises. Square (101,60) does not touch it and stays 0.
   EXPECT_EQ(file->findSquare(0, 99, 59)->maxHeight, 1600);
   EXPECT_EQ(file->findSquare(0, 100, 60)->maxHeight, 1600);
   EXPECT_EQ(file->findSquare(0, 101, 60)->maxHeight, 0);
   // The level-8 square covers the whole 256 by 256 map, so it takes the new peak too.
   EXPECT_EQ(file->findSquare(8, 0, 0)->maxHeight, 1600);
   F32 height = 0;
   // (800, 480) / 8 is grid point (100, 60), so the exact corner height comes back.
   ASSERT_TRUE(block->getHeight(Point2F(800, 480), &height));
   EXPECT_FLOAT_EQ(height, 50.0f);

   // A new material takes the first free slot with a zeroed map.
   EXPECT_EQ(block->getMaterialAlphaIndex("TERRAIN.SAND"), 0);
   // Slots 0 to 2 hold the three names, so "mud" takes slot 3.
   const S32 slot = block->getMaterialAlphaIndex("mud");
   ASSERT_EQ(slot, 3);
   U8 alphas[8] = {0, 0, 0, 200, 0, 0, 0, 0};
   block->setMaterialAlphas(alphas, Point2I(30, 30));
   block->updateGridMaterials(30, 30, 30, 30);
   // Slot 3's bit 0x0008 moved up three places is 0x40, the flag expected on squares that touch
   // point (30,30) after the refresh.
   const U16 mud = U16(0x0008 << 3);
   EXPECT_EQ(file->findSquare(0, 29, 29)->flags & mud, mud);
   EXPECT_EQ(file->findSquare(0, 30, 30)->flags & mud, mud);
   EXPECT_EQ(file->findSquare(0, 31, 30)->flags & mud, 0);
   EXPECT_EQ(file->findSquare(1, 30, 30)->flags & mud, mud);
   U8 read[8];
   block->getMaterialAlphas(Point2I(30, 30), read);
   // Slot 3 reads back the 200 written, and an unused slot reads 0.
   EXPECT_EQ(read[3], 200);
   EXPECT_EQ(read[7], 0);
   block->deleteObject();
   map->deleteObject();
}
