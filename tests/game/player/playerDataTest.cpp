// The player's data block: the action table measured from the shape, the
// clamps of preload, and its transfer to clients.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../console/folderSimTestFixture.h"
#include "../../shapes/instanceTestUtil.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "game/player/player.h"
#include "shapes/tsShape.h"

namespace
{
// The animation shape (its node "Root" renamed: names match without case)
// with the player's sequences: "root", "run" (5 units/s
// along y), "side" (no ground motion), "fall", "jump", "standjump", "land",
// "look", "death1" and "wave"; no "back".
shapeWriter::Shape playerShape()
{
   shapeWriter::Shape s = instanceTest::animShape();
   s.names = {"Base", "Arm",  "Hand",      "Body", "Detail64", "root",   "run", "side",
              "fall", "jump", "standjump", "land", "look",     "death1", "wave"};
   s.nodeRotations.clear();
   s.nodeTranslations.clear();
   s.triggers.clear();
   s.groundRotations = {shapeWriter::Quat()};
   s.groundTranslations = {Point3F(0, 5, 0)};
   s.sequences.clear();
   // Each sequence names itself by index into names, so sequence i gets names[i + 5]: "root"
   // first, "wave" last; the other two arguments are passed as given.
   for (S32 name = 5; name <= 14; name++)
      s.sequences.push_back(instanceTest::sequence(name, 0x30, 2));
   // sequences[1] takes name index 6, "run", and is the only sequence given the single ground
   // frame set above, which is where the run entry's speed 5 and direction +y come from.
   s.sequences[1].numGround = 1; // "run"
   return s;
}

// count sequences "s0".."s<count-1>" without motion.
shapeWriter::Shape manySequences(S32 count)
{
   shapeWriter::Shape s = playerShape();
   // Only the first five names are kept, so the new sequence names start at index 5 and none of
   // the player's action names is left in the shape.
   s.names.resize(5);
   s.sequences.clear();
   for (S32 i = 0; i < count; i++)
   {
      s.names.push_back("s" + std::to_string(i));
      // The name index is the entry just pushed, so sequence i is named "s<i>".
      s.sequences.push_back(instanceTest::sequence(S32(s.names.size()) - 1, 0, 2));
   }
   return s;
}

void writeShape(const std::filesystem::path& path, const shapeWriter::Shape& shape)
{
   const std::vector<U8> bytes = shapeWriter::write(shape, 24);
   // The parent folder is made first so the stream can open; the temporary stream is flushed and
   // closed at the end of the statement, before any test reads the file.
   std::filesystem::create_directories(path.parent_path());
   std::ofstream(path, std::ios::binary)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
} // namespace

class PlayerDataTest : public FolderSimTest
{
protected:
   PlayerDataTest() : FolderSimTest("playerData") {}

   void SetUp() override
   {
      FolderSimTest::SetUp();
      gResourceManager->registerExtension(".dts", constructTSShape);
      // Both shapes are written before "shapes" joins the resource path, so any block's preload
      // can find "shapes/player.dts" and "shapes/many.dts".
      writeShape(mFolder / "shapes" / "player.dts", playerShape());
      // 600 sequences, more than the 520 entries the action table takes.
      writeShape(mFolder / "shapes" / "many.dts", manySequences(600));
      gResourceManager->addPath("shapes");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      // Deletes from the end until the root group is empty, so blocks made by one test do not keep
      // their names into the next; the loop ends only because each deletion removes the object
      // from the group.
      while (root->size())
         root->last()->deleteObject();
      FolderSimTest::TearDown();
   }

   PlayerData* make(const char* name, const std::string& fields, bool preload = true)
   {
      // The extra fields come after the default shapeFile, so a shapeFile among them replaces it,
      // as the "Crowd" block's does.
      Con::evaluate(("datablock PlayerData(" + std::string(name) + ") { shapeFile = \"shapes/player.dts\"; " +
                     fields + " };")
                        .c_str());
      PlayerData* data = dynamic_cast<PlayerData*>(Sim::findObject(name));
      // EXPECT rather than ASSERT because the helper returns a value; a missing block is handed
      // back as null and preload is skipped.
      EXPECT_NE(data, nullptr) << name;
      if (data && preload)
      {
         char error[SimDataBlock::PreloadErrorBufferSize] = "";
         EXPECT_TRUE(data->preload(true, error)) << error;
      }
      return data;
   }

   // The blocks are made by script text: their lines start "<input> (1): ".
   bool printed(const std::string& text)
   {
      // Whole-message match: a line that only contains the text does not count.
      for (const CapturedMessage& m : messages())
         if (m.text == text || m.text == "<input> (1): " + text) return true;
      return false;
   }
};

TEST_F(PlayerDataTest, ActionTableHoldsTheFixedEntriesThenTheShapesOthers)
{
   PlayerData* data = make("Walker", "");
   // Eleven entries: the ten sequences of the shape plus a slot for "back", which the shape lacks.
   ASSERT_EQ(data->actionCount, 11);
   const char* names[] = {"root",      "run",  "back", "side",   "fall", "jump",
                          "standjump", "land", "look", "death1", "wave"};
   for (S32 i = 0; i < 11; i++)
   {
      // Compared without case, because the names match without case.
      EXPECT_STRCASEEQ(data->actionList[i].name, names[i]) << i; // the name table keeps the first spelling
      // Entries from NumTableActionAnims on are the shape's own extra sequences, and none of them
      // scales with velocity.
      if (i >= PlayerData::NumTableActionAnims)
      {
         EXPECT_FALSE(data->actionList[i].velocityScale) << names[i];
      }
   }
   const PlayerData::ActionAnimation& run = data->actionList[PlayerData::RunForwardAnim];
   EXPECT_NEAR(run.speed, 5.0f, 1e-4f);
   EXPECT_NEAR(run.direction.y, 1.0f, 1e-5f);
   EXPECT_TRUE(run.velocityScale);
   const PlayerData::ActionAnimation& side = data->actionList[PlayerData::SideLeftAnim];
   // "side" has no ground motion, yet its entry holds direction (-1, 0, 0) and speed 1, not values
   // measured from the shape.
   EXPECT_EQ(side.direction, Point3F(-1, 0, 0));
   EXPECT_EQ(side.speed, 1.0f);
   EXPECT_FALSE(side.velocityScale);
   // The missing "back" keeps its slot, with sequence -1.
   EXPECT_EQ(data->actionList[PlayerData::BackBackwardAnim].sequence, -1);
   // Index 9 is "death1": marked as a death with speed 0, while "look" at index 8 is not a death
   // and becomes lookAction.
   EXPECT_TRUE(data->actionList[9].death);
   EXPECT_EQ(data->actionList[9].speed, 0.0f);
   EXPECT_FALSE(data->actionList[8].death);
   EXPECT_EQ(data->lookAction, 8);
   // The shape has no spine nodes or recoil sequences, so their first entries stay -1.
   EXPECT_EQ(data->spineNode[0], -1);
   EXPECT_EQ(data->recoilSequence[0], -1);
}

TEST_F(PlayerDataTest, ActionTableStopsAt520Entries)
{
   PlayerData* data = make("Crowd", "shapeFile = \"shapes/many.dts\";");
   // 600 sequences, cut at 520 entries; the entry at 519 holding "s511" means eight slots come
   // before "s0", kept even though none of their names is in this shape.
   EXPECT_EQ(data->actionCount, 520);
   EXPECT_STREQ(data->actionList[519].name, "s511");
}

TEST_F(PlayerDataTest, PreloadClampsRadiusDelaysAndJumpSpeeds)
{
   struct Case
   {
      const char* name;
      std::string fields;
      F32 pickupRadius;
      S32 recoverDelay, jumpDelay;
      F32 maxJumpSpeed;
      const char* message;
   };
   // With box "1 1 2" a pickup radius of 0 comes out as 1 and 5 as 2; delays of 200 and below 0 go
   // to 127 and 0; a maxJumpSpeed equal to minJumpSpeed is raised to 1000.1. Untouched fields show
   // 1, 30, 30 and 1000.
   const Case cases[] = {
       {"Small", "pickupRadius = 0; boundingBox = \"1 1 2\";", 1, 30, 30, 1000, nullptr},
       {"Large", "pickupRadius = 5; boundingBox = \"1 1 2\";", 2, 30, 30, 1000, nullptr},
       {"Slow", "recoverDelay = 200;", 1, 127, 30, 1000, "PlayerData:: Recover delay exceeds range (0-127)"},
       {"Negative", "recoverDelay = -3; jumpDelay = -1;", 1, 0, 0, 1000,
        "PlayerData:: Jump delay exceeds range (0-127)"},
       {"Equal", "minJumpSpeed = 1000; maxJumpSpeed = 1000;", 1, 30, 30, 1000.1f, nullptr},
   };
   for (const Case& c : cases)
   {
      // Cleared per case so an earlier case's warning cannot satisfy printed().
      messages().clear();
      // Each case uses its own name, because blocks stay registered until TearDown.
      PlayerData* data = make(c.name, c.fields);
      EXPECT_FLOAT_EQ(data->pickupRadius, c.pickupRadius) << c.name;
      EXPECT_EQ(data->recoverDelay, c.recoverDelay) << c.name;
      EXPECT_EQ(data->jumpDelay, c.jumpDelay) << c.name;
      EXPECT_FLOAT_EQ(data->maxJumpSpeed, c.maxJumpSpeed) << c.name;
      if (c.message)
      {
         EXPECT_TRUE(printed(c.message)) << c.name;
      }
   }
}

// The wake's emission time is the factor times the speed, made an unsigned
// count: a negative factor is clamped at preload with a warning.
TEST_F(PlayerDataTest, PreloadClampsTheWakeFactor)
{
   struct Case
   {
      const char* name;
      const char* fields;
      F32 splashFreqMod;
      const char* message;
   };
   // The message shows the value as the script gave it, 1e7 printing as "1e+07", and names the
   // block.
   const Case cases[] = {
       {"Backward", "splashFreqMod = -300;", 0,
        "PlayerData::preload - Backward: splashFreqMod -300 is out of range, clamped to 0..10000."},
       {"Huge", "splashFreqMod = 1e7;", 1e4f,
        "PlayerData::preload - Huge: splashFreqMod 1e+07 is out of range, clamped to 0..10000."},
       {"NoWake", "splashFreqMod = 0;", 0, nullptr},
       {"Usual", "splashFreqMod = 300;", 300, nullptr},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      PlayerData* data = make(c.name, c.fields);
      // ASSERT so a missing block stops the case before it is dereferenced.
      ASSERT_NE(data, nullptr) << c.name;
      EXPECT_EQ(data->splashFreqMod, c.splashFreqMod) << c.name;
      if (c.message)
         EXPECT_TRUE(printed(c.message)) << c.name;
      else
         for (const CapturedMessage& m : messages())
            EXPECT_EQ(m.text.find("splashFreqMod"), std::string::npos) << c.name << ": " << m.text;
   }
}

TEST_F(PlayerDataTest, TransferCarriesItsFieldsButNotPickupAndHitBox)
{
   PlayerData* sent =
       make("Sent", "runForce = 400; jumpDelay = 12; recoverDelay = 90; maxStepHeight = 0.5;"
                    "boundingBox = \"2 3 4\"; pickupRadius = 5; boxHeadPercentage = 0.7;"
                    "renderFirstPerson = false; groundImpactShakeAmp = \"1 2 3\"; minImpactSpeed = 40;");
   U8 buffer[4096];
   BitStream out(buffer, sizeof(buffer));
   sent->packData(&out);
   PlayerData got;
   // The reading stream is limited to the bytes written.
   BitStream in(buffer, out.getPosition());
   got.unpackData(&in);
   // Both streams end at the same bit, so unpackData reads exactly what packData wrote and every
   // field lines up.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(got.runForce, 400.0f);
   EXPECT_EQ(got.jumpDelay, 12);
   EXPECT_EQ(got.recoverDelay, 90);
   EXPECT_EQ(got.maxStepHeight, 0.5f);
   EXPECT_EQ(got.boxSize, Point3F(2, 3, 4));
   EXPECT_FALSE(got.renderFirstPerson);
   EXPECT_EQ(got.groundImpactShakeAmp, Point3F(1, 2, 3));
   EXPECT_EQ(got.minImpactSpeed, 40.0f);
   // The sender set pickupRadius 5 and boxHeadPercentage 0.7, yet the receiver holds 0 and 0.85:
   // neither value is carried by the transfer.
   EXPECT_EQ(got.pickupRadius, 0.0f);
   EXPECT_FLOAT_EQ(got.boxHeadPercentage, 0.85f);
}
