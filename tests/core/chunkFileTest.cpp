/*
 * Exercises ChunkFile, which saves a tree of SimChunk objects as an 8-byte file header followed by
 * records, and loads such files back. Each record is a length byte, then a bit-packed header
 * (version, data size, code, child count, a 32-bit CRC field), then the data. Helpers either
 * round-trip trees through memory (saveTree, loadTree) or hand-build files (fileHeader,
 * appendRecord), so bad input can be tested. A console consumer collects every printed line so
 * tests can check messages. The fixture brings up the resource manager, console, Sim and chunk
 * mappings in that order, and shuts them down in reverse.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <chrono>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "core/bitStream.h"
#include "core/chunkFile.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resManager.h"

namespace
{

// Shared by all tests; SetUp and some loops clear it so only the current test's lines are checked.
std::vector<std::string> gLines;

// The console level argument is ignored; only the text is kept.
void captureLine(S32, const char* text)
{
   gLines.push_back(text);
}

// Matches whole lines only, so expected messages must be exact.
bool printed(const std::string& line)
{
   for (const std::string& l : gLines)
      if (l == line)
         return true;
   return false;
}

typedef std::vector<U8> Bytes;

// The 64 KiB buffer is static and reused, so it may still hold bytes from earlier saves. Only the
// bytes up to the stream's final position are returned.
Bytes saveTree(SimChunk* root)
{
   static U8 buffer[1 << 16];
   MemStream stream(sizeof(buffer), buffer);
   ChunkFile file;
   file.setRoot(root);
   EXPECT_TRUE(file.save(stream));
   return Bytes(buffer, buffer + stream.getPosition());
}

// Loads bytes; the root stays in ChunkFileGroup.
SimChunk* loadTree(Bytes bytes)
{
   if (bytes.empty())
      bytes.push_back(0);
   MemStream stream(U32(bytes.size()), bytes.data(), true, false);
   ChunkFile file;
   return file.load(stream) ? file.getRoot() : nullptr;
}

// Appends one record with the given header fields and data.
void appendRecord(Bytes& out, U32 version, const char* code, U32 childCount, const Bytes& data,
                  U32 declaredSize = U32_MAX)
{
   // A zeroed 64-byte scratch buffer. Fields go in the order loading reads them: version, data
   // size, a 4-byte code string, child count, then 0x12345678 in the CRC slot.
   U8 headerBytes[64] = {};
   BitStream header(headerBytes, sizeof(headerBytes));
   ChunkFile::writeCompressedU32(header, version);
   // The default U32_MAX means the real data size; any other value lets tests declare a size the
   // data does not have.
   ChunkFile::writeCompressedU32(header, declaredSize == U32_MAX ? U32(data.size()) : declaredSize);
   header.writeString(code, 4);
   ChunkFile::writeCompressedU32(header, childCount);
   header.writeInt(0x12345678, 32);
   // The record's length byte is the header size getPosition reports, followed by that many header
   // bytes and then the data.
   out.push_back(U8(header.getPosition()));
   out.insert(out.end(), headerBytes, headerBytes + header.getPosition());
   out.insert(out.end(), data.begin(), data.end());
}

// Four fixed bytes, then the version in little-endian order; version 2 gives 02 00 00 00.
Bytes fileHeader(U32 version = 2)
{
   Bytes b = {0x54, 0x43, 0x48, 0x4B};
   for (U32 i = 0; i < 4; i++)
      b.push_back(U8(version >> (8 * i)));
   return b;
}

class ChunkFileTest : public ::testing::Test
{
protected:
   // Set only if this fixture created the resource manager, so TearDown never destroys one it did
   // not make.
   bool mOwnsResourceManager = false;

   void SetUp() override
   {
      if (!gResourceManager)
      {
         ResourceManager::create();
         mOwnsResourceManager = true;
      }
      Con::init();
      Sim::init();
      gLines.clear();
      Con::addConsumer(captureLine);
      // Runs after the consumer is added, so the mapping lines it prints reach gLines for
      // MappingsCoverTheChunkClasses.
      SimChunk::initChunkMappings();
   }
   void TearDown() override
   {
      // The consumer is removed before shutdown, so captureLine is not left registered once the
      // test ends.
      Con::removeConsumer(captureLine);
      Sim::shutdown();
      Con::shutdown();
      if (mOwnsResourceManager)
         ResourceManager::destroy();
   }

   // Loaded roots stay in the chunk-file group, so this counts every load that succeeded.
   static U32 loadedRoots() { return Sim::getChunkFileGroup()->size(); }
};

} // namespace

// The table asserts these widths: 0 takes 1 bit, 1..15 take 6, up to 255 take 11, up to 65535 take
// 20, up to 0xFFFFFF take 29, and larger values take 36.
TEST(ChunkFileCompressedU32, WidthsAndThirtyOneBits)
{
   const struct
   {
      U32 value;
      S32 bits;
      U32 readBack;
   } cases[] = {
      {0, 1, 0},
      {15, 6, 15},
      {16, 11, 16},
      {255, 11, 255},
      {256, 20, 256},
      {65535, 20, 65535},
      {65536, 29, 65536},
      {0xFFFFFF, 29, 0xFFFFFF},
      {0x1000000, 36, 0x1000000},
      {0x80000001u, 36, 1}, // the top bit is not stored
   };
   for (const auto& c : cases)
   {
      // 64 zeroed bits cover the widest 36-bit case.
      U8 bytes[8] = {};
      BitStream w(bytes, sizeof(bytes));
      ChunkFile::writeCompressedU32(w, c.value);
      EXPECT_EQ(w.getCurPos(), c.bits) << c.value;
      BitStream r(bytes, sizeof(bytes));
      EXPECT_EQ(ChunkFile::readCompressedU32(r), c.readBack) << c.value;
      // Reading must consume exactly as many bits as writing did.
      EXPECT_EQ(r.getCurPos(), c.bits);
   }
}

// Relies on SetUp having already run initChunkMappings with the consumer attached.
TEST_F(ChunkFileTest, MappingsCoverTheChunkClasses)
{
   EXPECT_TRUE(printed("Initializing chunk mappings..."));
   EXPECT_TRUE(printed("   o 'TEXT' maps to TextChunk"));
   EXPECT_TRUE(printed("   o 'SCHK' maps to SimChunk"));
   ASSERT_NE(gResourceManager, nullptr);
   EXPECT_NE(gResourceManager->getCreateFunction("tree.chunk"), nullptr);

   SimChunk* text = SimChunk::createChunkFromFourCC(0x54584554);
   EXPECT_NE(dynamic_cast<TextChunk*>(text), nullptr);
   // These chunks were never registered, so plain delete frees them.
   delete text;
   SimChunk* unknown = SimChunk::createChunkFromFourCC(0x44434241); // "ABCD"
   EXPECT_NE(dynamic_cast<UnknownChunk*>(unknown), nullptr);
   EXPECT_TRUE(printed("SimChunk::createChunkFromFourCC - encountered unknown fourCC 'DCBA'"));
   delete unknown;
}

// An empty text saves 8 data bytes. Under the version 2 layout shown in
// TextChunkVersionsAndBadLengths, those are two zero 4-byte lengths.
TEST_F(ChunkFileTest, EmptyTextChunkLayout)
{
   TextChunk chunk;
   const Bytes bytes = saveTree(&chunk);
   ASSERT_GE(bytes.size(), 9u + 8u);
   EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), fileHeader());

   // Header: version 2, size 8, "TEXT", no children, CRC of the whole
   // 3,000-byte data buffer (zeroed apart from the data).
   const U8 headerLength = bytes[8];
   // 8 file-header bytes + 1 length byte + the header + 8 data bytes.
   ASSERT_EQ(bytes.size(), 9u + headerLength + 8u);
   // The const_cast only satisfies BitStream's constructor; the header is only read.
   BitStream header(const_cast<U8*>(bytes.data()) + 9, headerLength);
   EXPECT_EQ(ChunkFile::readCompressedU32(header), 2u);
   EXPECT_EQ(ChunkFile::readCompressedU32(header), 8u);
   char code[256];
   header.readString(code);
   EXPECT_STREQ(code, "TEXT");
   EXPECT_EQ(ChunkFile::readCompressedU32(header), 0u);
   const std::vector<U8> zeros(3000, 0);
   EXPECT_EQ(U32(header.readInt(32)), calculateCRC(InitialCRC, 3000, zeros.data()));
   EXPECT_TRUE(header.isValid());
   EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()), Bytes(8, 0));

   SimChunk* loaded = loadTree(bytes);
   ASSERT_NE(loaded, nullptr);
   TextChunk* text = dynamic_cast<TextChunk*>(loaded);
   ASSERT_NE(text, nullptr);
   EXPECT_STREQ(text->getText(), "");
}

TEST_F(ChunkFileTest, TreesRoundTrip)
{
   SimChunk* root = new SimChunk;
   TextChunk* first = new TextChunk;
   first->setText("Hello chunk files");
   SimChunk* middle = new SimChunk;
   TextChunk* deep = new TextChunk;
   deep->setText("deep");
   middle->addObject(deep);
   root->addObject(first);
   root->addObject(middle);
   const Bytes bytes = saveTree(root);
   delete root;

   SimChunk* loaded = loadTree(bytes);
   ASSERT_NE(loaded, nullptr);
   EXPECT_EQ(loadedRoots(), 1u);
   // The loaded root is the group's only entry.
   EXPECT_EQ(Sim::getChunkFileGroup()->at(0), loaded);
   EXPECT_TRUE(loaded->isProperlyAdded());
   EXPECT_TRUE(loaded->at(0)->isProperlyAdded());
   ASSERT_EQ(loaded->size(), 2u);
   TextChunk* a = dynamic_cast<TextChunk*>(loaded->at(0));
   ASSERT_NE(a, nullptr);
   EXPECT_STREQ(a->getText(), "Hello chunk files");
   a->setModStaticFields(true);
   EXPECT_STREQ(a->getDataField(gStringTable->insert("textData"), nullptr), "Hello chunk files");
   SimChunk* m = dynamic_cast<SimChunk*>(loaded->at(1));
   ASSERT_NE(m, nullptr);
   ASSERT_EQ(m->size(), 1u);
   EXPECT_STREQ(dynamic_cast<TextChunk*>(m->at(0))->getText(), "deep");

   // Saving the loaded tree must reproduce the original bytes exactly.
   EXPECT_EQ(saveTree(loaded), bytes);
}

TEST_F(ChunkFileTest, StoredCrcIgnoresEarlierSaves)
{
   TextChunk small;
   small.setText("x");
   const Bytes clean = saveTree(&small);

   TextChunk big;
   big.setText(std::string(2000, 'q').c_str());
   // Leaves the 2000-character text in saveTree's shared buffer, so the next save runs over
   // leftover bytes.
   saveTree(&big);

   // Output, CRC included, must depend only on what the current save writes.
   EXPECT_EQ(saveTree(&small), clean);
}

TEST_F(ChunkFileTest, UnknownCodeKeepsItsData)
{
   const Bytes data = {1, 2, 3};
   Bytes file = fileHeader();
   appendRecord(file, 1, "ABCD", 0, data);
   SimChunk* loaded = loadTree(file);
   ASSERT_NE(loaded, nullptr);
   UnknownChunk* unknown = dynamic_cast<UnknownChunk*>(loaded);
   ASSERT_NE(unknown, nullptr);
   ASSERT_EQ(unknown->getDataSize(), 3u);
   EXPECT_EQ(Bytes(unknown->getData(), unknown->getData() + 3), data);
   EXPECT_EQ(unknown->getStoredFourCC(), 0x44434241u);
   // Code and CRC come back as stored in the record; 0x12345678 is the value appendRecord always
   // writes.
   EXPECT_EQ(unknown->getStoredCRC(), 0x12345678u);

   // Saved back under SimChunk's code and version.
   const Bytes saved = saveTree(loaded);
   BitStream header(const_cast<U8*>(saved.data()) + 9, saved[8]);
   EXPECT_EQ(ChunkFile::readCompressedU32(header), 1u);
   EXPECT_EQ(ChunkFile::readCompressedU32(header), 3u);
   char code[256];
   header.readString(code);
   EXPECT_STREQ(code, "SCHK");
   // The raw data bytes end the saved file unchanged.
   EXPECT_EQ(Bytes(saved.end() - 3, saved.end()), data);
}

TEST_F(ChunkFileTest, TooNewVersionLoadsAsUnknown)
{
   const Bytes data = {5, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
   Bytes file = fileHeader();
   // Version 3 is one above what TEXT supports, so the record loads as an unknown chunk and prints
   // the message below.
   appendRecord(file, 3, "TEXT", 0, data);
   SimChunk* loaded = loadTree(file);
   ASSERT_NE(loaded, nullptr);
   EXPECT_NE(dynamic_cast<UnknownChunk*>(loaded), nullptr);
   EXPECT_TRUE(printed("ChunkFile::loadInner - found a 'TEXT' chunk with version 3; highest supported "
                       "version is 2. Treating as unknown chunk..."));
}

TEST_F(ChunkFileTest, TextChunkVersionsAndBadLengths)
{
   const struct
   {
      const char* name;
      U32 version;
      Bytes data;
      // Version 1 data is a length byte then characters. Version 2 is two 4-byte little-endian
      // lengths then characters. Each bad-length case still loads, with empty text.
      const char* text;
   } cases[] = {
      {"version 1 short string", 1, {3, 'a', 'b', 'c'}, "abc"},
      {"version 2", 2, {2, 0, 0, 0, 2, 0, 0, 0, 'o', 'k'}, "ok"},
      {"inner length above outer", 2, {2, 0, 0, 0, 9, 0, 0, 0, 'o', 'k'}, ""},
      {"lengths past the data", 2, {200, 0, 0, 0, 200, 0, 0, 0, 'o', 'k'}, ""},
      {"huge lengths", 2, {255, 255, 255, 255, 255, 255, 255, 255}, ""},
      {"truncated data", 2, {7, 0}, ""},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      Bytes file = fileHeader();
      appendRecord(file, c.version, "TEXT", 0, c.data);
      SimChunk* loaded = loadTree(file);
      ASSERT_NE(loaded, nullptr);
      TextChunk* text = dynamic_cast<TextChunk*>(loaded);
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text->getText(), c.text);
   }
}

TEST_F(ChunkFileTest, FileHeaderChecks)
{
   const struct
   {
      const char* name;
      Bytes bytes;
      const char* error;
   } cases[] = {
      {"bad magic", {1, 2, 3, 4, 2, 0, 0, 0}, "ChunkFile::load - unexpected header value!"},
      {"empty", {}, "ChunkFile::load - unexpected header value!"},
      {"version 0", fileHeader(0), "ChunkFile::load - encountered file header version from the past!"},
      {"version 1", fileHeader(1), "ChunkFile::load - encountered file header version from the past!"},
      {"version 3", fileHeader(3), "ChunkFile::load - encountered file header version from the future!"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      gLines.clear();
      Bytes file = c.bytes;
      // A valid empty record follows each header, so only the header can cause the failure. The
      // empty case drops it again.
      appendRecord(file, 1, "SCHK", 0, {});
      if (c.bytes.empty())
         file.clear();
      EXPECT_EQ(loadTree(file), nullptr);
      EXPECT_TRUE(printed(c.error));
   }
}

TEST_F(ChunkFileTest, DamagedFilesAreRefusedWhole)
{
   SimChunk* root = new SimChunk;
   for (U32 i = 0; i < 3; i++)
   {
      TextChunk* t = new TextChunk;
      t->setText("child");
      root->addObject(t);
   }
   const Bytes whole = saveTree(root);
   delete root;

   // Every truncation fails cleanly, without reading past the bytes.
   for (size_t cut = 8; cut < whole.size(); cut++)
      EXPECT_EQ(loadTree(Bytes(whole.begin(), whole.begin() + cut)), nullptr) << cut;
   EXPECT_EQ(loadedRoots(), 0u);

   // A child count far beyond the records present.
   Bytes many = fileHeader();
   // Claims 0x7FFFFFFF children while only one more record follows.
   appendRecord(many, 1, "SCHK", 0x7FFFFFFF, {});
   appendRecord(many, 1, "SCHK", 0, {});
   EXPECT_EQ(loadTree(many), nullptr);

   // A data size beyond the file.
   Bytes big = fileHeader();
   // Declares 0x40000000 data bytes while only two are present.
   appendRecord(big, 1, "SCHK", 0, {1, 2}, 0x40000000);
   EXPECT_EQ(loadTree(big), nullptr);

   // A chain nested deeper than the limit; one level less loads.
   for (U32 depth : {U32(ChunkFile::MaxNestingDepth), U32(ChunkFile::MaxNestingDepth) + 1})
   {
      Bytes chain = fileHeader();
      for (U32 i = 0; i < depth; i++)
         appendRecord(chain, 1, "SCHK", i + 1 < depth ? 1 : 0, {});
      SimChunk* loaded = loadTree(chain);
      EXPECT_EQ(loaded != nullptr, depth <= ChunkFile::MaxNestingDepth) << depth;
   }
}

TEST_F(ChunkFileTest, NonChunkChildGetsAPlaceholder)
{
   SimChunk* root = new SimChunk;
   // Registering gives the root an id, which the save message includes.
   root->registerObject();
   root->addObject(new SimObject);
   const Bytes bytes = saveTree(root);
   EXPECT_TRUE(printed("ChunkFile::saveInner - got unexpected class 'SimObject' as child of object " +
                       std::to_string(root->getId()) + "!"));
   // The root is registered, so it is removed with deleteObject rather than delete.
   root->deleteObject();

   SimChunk* loaded = loadTree(bytes);
   ASSERT_NE(loaded, nullptr);
   ASSERT_EQ(loaded->size(), 1u);
   // The non-chunk child is saved as a placeholder that loads back as an UnknownChunk.
   EXPECT_NE(dynamic_cast<UnknownChunk*>(loaded->at(0)), nullptr);
}

TEST_F(ChunkFileTest, SavesThroughTheResourceManager)
{
   // A steady-clock count makes the folder name unique, so the save must create the folder itself
   // before the open below can succeed.
   const std::string folder =
      "chunkFileTest_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
   const std::string path = folder + "/tree.chunk";
   TextChunk chunk;
   chunk.setText("on disk");
   ChunkFile file;
   file.setRoot(&chunk);
   ASSERT_TRUE(file.save(path.c_str()));

   FileStream in;
   ASSERT_TRUE(in.open(path.c_str(), FileStream::AccessRead));
   ChunkFile back;
   ASSERT_TRUE(back.load(in));
   in.close();
   EXPECT_STREQ(dynamic_cast<TextChunk*>(back.getRoot())->getText(), "on disk");
   std::filesystem::remove_all(folder);

   // A path that climbs above the working folder is refused and reported.
   EXPECT_FALSE(file.save("../outside.chunk"));
   EXPECT_TRUE(printed("ChunkFile::save - cannot open '../outside.chunk' for write."));
}

TEST_F(ChunkFileTest, ScriptFunctionsSaveAndLoad)
{
   const std::string folder =
      "chunkScriptTest_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
   const std::string path = folder + "/saved.chunk";

   TextChunk* chunk = new TextChunk;
   chunk->setText("from script");
   ASSERT_TRUE(chunk->registerObject("savedText"));
   TextChunk* child = new TextChunk;
   child->registerObject();
   chunk->addObject(child);

   const char* save[] = {"saveChunkFile", "savedText", path.c_str()};
   // Script functions return strings: "1" or "0" for saves, and for loads the new root's id, or
   // "0" on failure.
   EXPECT_STREQ(Con::executeFunction(3, save), "1");
   const char* load[] = {"loadChunkFile", path.c_str()};
   const S32 id = std::atoi(Con::executeFunction(2, load));
   ASSERT_NE(id, 0);
   TextChunk* loaded = dynamic_cast<TextChunk*>(Sim::findObject(SimObjectId(id)));
   ASSERT_NE(loaded, nullptr);
   // The load builds a new object in the chunk-file group; it does not return the saved one.
   EXPECT_NE(loaded, chunk);
   EXPECT_STREQ(loaded->getText(), "from script");
   EXPECT_EQ(loaded->size(), 1u);
   EXPECT_EQ(loaded->getGroup(), Sim::getChunkFileGroup());

   const char* missingChunk[] = {"saveChunkFile", "noSuchChunk", path.c_str()};
   EXPECT_STREQ(Con::executeFunction(3, missingChunk), "0");
   EXPECT_TRUE(printed("writeChunkFile - Unable to locate root chunk 'noSuchChunk'"));
   const char* badPath[] = {"saveChunkFile", "savedText", "../escape.chunk"};
   EXPECT_STREQ(Con::executeFunction(3, badPath), "0");
   EXPECT_TRUE(printed("writeChunkFile - Failed to save 'savedText' to '../escape.chunk'"));
   const char* missingFile[] = {"loadChunkFile", "noSuchFile.chunk"};
   EXPECT_STREQ(Con::executeFunction(2, missingFile), "0");
   EXPECT_TRUE(printed("loadChunkFile - failed to open 'noSuchFile.chunk'"));

   // The registered chunk is deleted and the resource manager purged before the folder is removed.
   chunk->deleteObject();
   gResourceManager->purge();
   std::filesystem::remove_all(folder);
}
