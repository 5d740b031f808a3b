// The shape constructor data block: sequence files imported into a base
// shape on preload, on the server and (after pack and unpack) the client.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../core/zipTestArchive.h"
#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "shapeWriter.h"
#include "shapes/tsShapeConstruct.h"

using namespace shapeWriter;

namespace
{
// Nodes CtorRoot and CtorArm; one sequence "CtorIdle".
Shape walkerShape()
{
   // The names replace cubeShape's by position, so its existing sequence reads as CtorIdle and its
   // nodes as CtorRoot and CtorArm.
   Shape s = cubeShape();
   s.names = {"CtorRoot", "CtorArm", "Detail10", "Detail5", "Collision-1", "CtorIdle"};
   return s;
}

// Sequence "CtorWave" turning CtorArm over two keys.
std::vector<U8> waveFile()
{
   SequenceFile f;
   f.nodes = {"CtorArm"};
   f.rotations = {Quat(), Quat()};
   Sequence wave;
   wave.numKeyframes = 2;
   // Setting word 0 of the rotation set to 1 marks file node 0, CtorArm, as animated.
   wave.sets[RotSet][0] = 1;
   f.sequenceNames = {"CtorWave"};
   f.sequences = {wave};
   return writeSequenceFile(f, 24);
}

class TSShapeConstructTest : public SimTest
{
protected:
   // Each test gets a fresh working folder, dropped in TearDown after the resource manager is
   // destroyed.
   std::unique_ptr<ZipTest::WorkingFolder> folder;

   void SetUp() override
   {
      SimTest::SetUp();
      folder.reset(new ZipTest::WorkingFolder);
      ResourceManager::create();
      gResourceManager->registerExtension(".dts", constructTSShape);
      const std::vector<U8> walker = write(walkerShape(), 24);
      // There are five copies of the same shape because constructors import into the shared
      // resource; each slot-text case needs an untouched base.
      for (const char* name : {"walker", "walker1", "walker2", "walker3", "walker4"})
         ZipTest::writeFile(folder->file(std::string("ctor/") + name + ".dts"), walker);
      const std::vector<U8> wave = waveFile();
      ZipTest::writeFile(folder->file("ctor/wave.dsq"), wave);
      // The sequence file cut 5 bytes short, used for the load-failure case.
      ZipTest::writeFile(folder->file("ctor/bad.dsq"), std::vector<U8>(wave.begin(), wave.end() - 5));
      ZipTest::writeFile(folder->file("ctor/skin.png"), std::vector<U8>(16, 0));
      // A buffer far longer than the file (the word after the version).
      std::vector<U8> broken = walker;
      broken[4] = broken[5] = broken[6] = 0xFF;
      ZipTest::writeFile(folder->file("ctor/broken.dts"), broken);
      gResourceManager->addPath("ctor");
   }

   void TearDown() override
   {
      ResourceManager::destroy();
      folder.reset();
      SimTest::TearDown();
   }

   // The constructor is created without being registered, and its fields are set directly; slots
   // that are not given keep their defaults.
   static std::unique_ptr<TSShapeConstructor> block(const char* base, std::vector<const char*> slots)
   {
      std::unique_ptr<TSShapeConstructor> c(new TSShapeConstructor);
      c->mBaseShape = gStringTable->insert(base);
      for (size_t i = 0; i < slots.size(); i++)
         c->mSequences[i] = gStringTable->insert(slots[i]);
      return c;
   }

   // The shape as the resource manager holds it (locked while c lives).
   static TSShape* shapeOf(const TSShapeConstructor& c) { return c.getShape(); }

   static std::vector<std::string> sequenceNames(const TSShape* shape)
   {
      std::vector<std::string> out;
      for (const TSShape::Sequence& seq : shape->sequences)
         out.push_back(shape->getName(seq.nameIndex));
      return out;
   }

   // The data is packed into a zeroed 2048-byte buffer and unpacked from it; equal positions show
   // that unpacking reads exactly what packing wrote.
   static void roundTrip(TSShapeConstructor& from, TSShapeConstructor& to)
   {
      U8 buffer[2048] = {};
      BitStream out(buffer, sizeof(buffer));
      from.packData(&out);
      BitStream in(buffer, sizeof(buffer));
      to.unpackData(&in);
      EXPECT_EQ(in.getPosition(), out.getPosition());
   }
};
} // namespace

TEST_F(TSShapeConstructTest, ScriptDataBlockImportsAndNamesItsSequences)
{
   // Slot 0 renames its sequence to CtorRun, while slot 1 keeps the file's own name, CtorWave;
   // both follow the shape's CtorIdle.
   Con::evaluate("datablock TSShapeConstructor(CtorWalkerBlock) { baseShape = \"ctor/walker.dts\";"
                 "   sequence0 = \"ctor/wave.dsq CtorRun\"; sequence1 = \"ctor/wave.dsq\"; };");
   TSShapeConstructor* c = dynamic_cast<TSShapeConstructor*>(Sim::findObject("CtorWalkerBlock"));
   ASSERT_NE(c, nullptr);
   TSShape* shape = shapeOf(*c);
   ASSERT_NE(shape, nullptr);
   EXPECT_TRUE(shape->mSequencesImported);
   EXPECT_EQ(sequenceNames(shape), (std::vector<std::string>{"CtorIdle", "CtorRun", "CtorWave"}));
   // The field keeps the slot text exactly as given, name included.
   EXPECT_STREQ(Con::evaluate("return CtorWalkerBlock.sequence0;"), "ctor/wave.dsq CtorRun");
}

TEST_F(TSShapeConstructTest, SlotTextSplitsAtSpacesAndTabs)
{
   struct Case
   {
      const char* base;
      const char* slot;
      const char* name; // of the imported sequence
   } cases[] = {
       {"ctor/walker.dts", "ctor/wave.dsq", "CtorWave"},
       {"ctor/walker1.dts", "ctor/wave.dsq\tCtorTabbed", "CtorTabbed"},
       {"ctor/walker2.dts", "ctor/wave.dsq  \t CtorSpaced", "CtorSpaced"},
       // The name starts after the later of the first space and first tab.
       {"ctor/walker3.dts", "ctor/wave.dsq CtorFirst\tCtorSecond", "CtorSecond"},
       // An existing name is reused.
       {"ctor/walker4.dts", "ctor/wave.dsq ctoridle", "CtorIdle"},
   };
   for (const Case& c : cases)
   {
      auto ctor = block(c.base, {c.slot});
      char error[SimDataBlock::PreloadErrorBufferSize] = {};
      // Each case imports one slot into its own base, so the new sequence is always at index 1
      // after CtorIdle.
      ASSERT_TRUE(ctor->preload(true, error)) << c.slot << " " << error;
      const TSShape* shape = shapeOf(*ctor);
      ASSERT_EQ(shape->sequences.size(), 2u);
      EXPECT_STREQ(shape->getName(shape->sequences[1].nameIndex), c.name) << c.slot;
   }
}

TEST_F(TSShapeConstructTest, ServerStopsAtTheFirstEmptySlotClientGetsThemPacked)
{
   auto server = block("ctor/walker.dts", {"ctor/wave.dsq CtorFirstSlot", "", "ctor/wave.dsq CtorThirdSlot"});
   auto client = block("", {});
   // Packing skips the empty slot: the client gets the third slot in position 1 and nothing after
   // it.
   roundTrip(*server, *client);
   EXPECT_STREQ(client->mBaseShape, "ctor/walker.dts");
   EXPECT_STREQ(client->mSequences[0], "ctor/wave.dsq CtorFirstSlot");
   EXPECT_STREQ(client->mSequences[1], "ctor/wave.dsq CtorThirdSlot");
   EXPECT_FALSE(client->mSequences[2] && client->mSequences[2][0]);

   char error[SimDataBlock::PreloadErrorBufferSize] = {};
   // On the server, preload stops at the empty slot, so only CtorFirstSlot is imported.
   ASSERT_TRUE(server->preload(true, error)) << error;
   EXPECT_EQ(sequenceNames(shapeOf(*server)), (std::vector<std::string>{"CtorIdle", "CtorFirstSlot"}));

   // The client's own copy of the shape (the server's is gone).
   server.reset();
   gResourceManager->purge();
   ASSERT_TRUE(client->preload(false, error)) << error;
   EXPECT_EQ(sequenceNames(shapeOf(*client)),
             (std::vector<std::string>{"CtorIdle", "CtorFirstSlot", "CtorThirdSlot"}));
}

TEST_F(TSShapeConstructTest, SecondConstructorOfAShapeImportsNothing)
{
   auto first = block("ctor/walker.dts", {"ctor/wave.dsq"});
   auto second = block("ctor/walker.dts", {"ctor/wave.dsq"});
   char error[SimDataBlock::PreloadErrorBufferSize] = {};
   ASSERT_TRUE(first->preload(true, error));
   ASSERT_TRUE(second->preload(true, error));
   // Both blocks resolve to the same resource, and the shape already carries the first import, so
   // it holds two sequences, not three.
   EXPECT_EQ(shapeOf(*second), shapeOf(*first));
   EXPECT_EQ(shapeOf(*second)->sequences.size(), 2u);
}

TEST_F(TSShapeConstructTest, MissingAndBadSequenceFiles)
{
   // A missing file: later slots are still tried, the shape stays unmarked.
   auto missing = block("ctor/walker.dts", {"ctor/none.dsq", "ctor/wave.dsq"});
   char error[SimDataBlock::PreloadErrorBufferSize] = {};
   EXPECT_FALSE(missing->preload(true, error));
   EXPECT_STREQ(error, "Missing sequence ctor/none.dsq for ctor/walker.dts");
   // The shape still gets CtorWave from the second slot, but is left unmarked, so a later
   // constructor would import again.
   TSShape* shape = shapeOf(*missing);
   EXPECT_EQ(shape->sequences.size(), 2u);
   EXPECT_FALSE(shape->mSequencesImported);

   // A bad file fails at once.
   auto bad = block("ctor/walker.dts", {"ctor/bad.dsq", "ctor/wave.dsq"});
   error[0] = 0;
   // This reuses the shape pointer from the missing case, still held by that block; its count
   // stays at 2, so the good second slot is not reached.
   EXPECT_FALSE(bad->preload(true, error));
   EXPECT_STREQ(error, "Load sequence ctor/bad.dsq failed for ctor/walker.dts");
   EXPECT_EQ(shape->sequences.size(), 2u);
   EXPECT_FALSE(shape->mSequencesImported);
}

TEST_F(TSShapeConstructTest, BaseShapeFailuresSayWhichFileAndWhy)
{
   // The caller prints the text as the reason of its "preload failed" line.
   const struct
   {
      const char* base;
      const char* error;
   } cases[] = {
       {"", "No base shape given (baseShape)"},
       {"ctor/nowhere.dts", "Missing base shape ctor/nowhere.dts"},
       {"ctor/skin.png", "Base shape ctor/skin.png is not a shape file"},
       {"ctor/broken.dts", "Cannot read base shape ctor/broken.dts"},
   };
   for (const auto& c : cases)
   {
      auto ctor = block(c.base, {"ctor/wave.dsq"});
      char error[SimDataBlock::PreloadErrorBufferSize] = {};
      EXPECT_FALSE(ctor->preload(true, error)) << c.base;
      EXPECT_STREQ(error, c.error) << c.base;
   }
   // The shape reader's reason, then the file.
   EXPECT_TRUE(printed("TSShape::readFromStream - bad buffer layout."));
   EXPECT_TRUE(printed("constructTSShape - cannot load the shape file 'ctor/broken.dts'."));

   // Through a script: the line names the block, the file and the reason.
   Con::evaluate("datablock TSShapeConstructor(CtorNowhereBlock) { baseShape = \"ctor/nowhere.dts\"; };");
   bool named = false;
   // Scans every captured console message for the line that names the block, the file and the
   // reason.
   for (const CapturedMessage& message : messages())
      named = named || (message.text.find("preload failed for CtorNowhereBlock: Missing base shape "
                                          "ctor/nowhere.dts.") != std::string::npos);
   EXPECT_TRUE(named);
}

TEST_F(TSShapeConstructTest, LongSlotTextIsCutToTheErrorBuffer)
{
   for (size_t length : {size_t(300), size_t(1023)})
   {
      // The slot is "ctor/" followed by enough q's to total the given length; both lengths
      // overflow the error buffer.
      const std::string slot = "ctor/" + std::string(length - 5, 'q');
      auto c = block("ctor/walker.dts", {slot.c_str()});
      struct
      {
         char text[SimDataBlock::PreloadErrorBufferSize];
         char after[32];
      } buffer;
      // The 0x55 fill lets the test see that the terminator is written inside the text and that
      // the guard bytes after it are untouched.
      std::memset(&buffer, 0x55, sizeof(buffer));
      EXPECT_FALSE(c->preload(true, buffer.text));
      EXPECT_EQ(std::strlen(buffer.text), size_t(SimDataBlock::PreloadErrorBufferSize - 1));
      EXPECT_EQ(std::string(buffer.text, 22), "Missing sequence ctor/");
      for (char ch : buffer.after)
         EXPECT_EQ(ch, 0x55);
   }
}

TEST_F(TSShapeConstructTest, NamesFromTheServerStayInTheTree)
{
   char error[SimDataBlock::PreloadErrorBufferSize] = {};
   // Base shapes: like a missing file.
   for (const char* base : {"../ctor/walker.dts", "/ctor/walker.dts", "C:/ctor/walker.dts"})
   {
      auto sent = block(base, {"ctor/wave.dsq"});
      auto client = block("", {});
      roundTrip(*sent, *client);
      error[0] = 0;
      EXPECT_FALSE(client->preload(false, error)) << base;
      EXPECT_EQ(std::string(error), std::string("Missing base shape ") + base) << base;
   }
   {
      // A path inside the tree is looked up normally, so the wrong file type is still reported as
      // such.
      auto sent = block("ctor/skin.png", {"ctor/wave.dsq"});
      auto client = block("", {});
      roundTrip(*sent, *client);
      error[0] = 0;
      EXPECT_FALSE(client->preload(false, error));
      EXPECT_STREQ(error, "Base shape ctor/skin.png is not a shape file");
   }
   // Sequence files: the missing-file text.
   for (const char* slot : {"../x.dts", "ctor/../ctor/wave.dsq", "/ctor/wave.dsq", "c:ctor/wave.dsq"})
   {
      auto sent = block("ctor/walker.dts", {slot});
      auto client = block("", {});
      roundTrip(*sent, *client);
      EXPECT_FALSE(client->preload(false, error)) << slot;
      EXPECT_EQ(std::string(error), std::string("Missing sequence ") + slot + " for ctor/walker.dts");
      EXPECT_EQ(shapeOf(*client)->sequences.size(), 1u) << slot;
   }
}
