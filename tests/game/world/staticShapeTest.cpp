// Static shapes over the local pair: text slots with plain text and
// questions, the client's own text, power, hide, raise and the sizes and
// font names that come from the server.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../console/folderSimTestFixture.h"
#include "shapeWriter.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "game/gameProcess.h"
#include "game/world/staticShape.h"
#include "lighting/qkObjectLighting.h"
#include "platform/platformFont.h"
#include "shapes/tsShape.h"
#include "sim/netStringTable.h"

#include "../gameTestObjects.h"

namespace
{
// Creates any missing parent folders first so nested paths such as "topics/t.xml" can be written,
// and opens in binary mode so the shape bytes are stored unchanged.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
   std::filesystem::create_directories(path.parent_path());
   std::ofstream out(path, std::ios::binary);
   out << text;
}

// One item (id 1001) with a bare formula question and four answers.
const char* const kTopic =
    "<?xml version=\"1.0\"?>\n<Topics TopicId=\"1\" TopicName=\"T\" LevelId=\"E\" SourceId=\"s\" "
    "SubjectId=\"M\""
    " BandId=\"ES\" TopicSortLevel=\"1\" LevelSortLevel=\"1\"><SubTopics SubTopicId=\"10\" "
    "SubTopicName=\"s\">"
    "<Skills SkillId=\"100\" SkillName=\"k\" SkillSortLevel=\"1\"><Items ItemId=\"1001\" Status=\"A\""
    " ItemDesc=\"d\" Question=\"&lt;math&gt;&lt;mn&gt;2&lt;/mn&gt;&lt;/math&gt;\">"
    "<Answers AnswerId=\"1\" Correct=\"1\" Value=\"&lt;math&gt;&lt;mn&gt;1&lt;/mn&gt;&lt;/math&gt;\"/>"
    "<Answers AnswerId=\"2\" Correct=\"0\" Value=\"&lt;math&gt;&lt;mn&gt;2&lt;/mn&gt;&lt;/math&gt;\"/>"
    "<Answers AnswerId=\"3\" Correct=\"0\" Value=\"&lt;math&gt;&lt;mn&gt;3&lt;/mn&gt;&lt;/math&gt;\"/>"
    "<Answers AnswerId=\"4\" Correct=\"0\" Value=\"&lt;math&gt;&lt;mn&gt;4&lt;/mn&gt;&lt;/math&gt;\"/>"
    "</Items></Skills></SubTopics></Topics>\n";
} // namespace

// A static shape that records which slots the texture manager rebuilds.
class ProbeSign : public StaticShape
{
   typedef StaticShape Parent;

public:
   DeclareConsoleClass(ProbeSign);
   // Records the slot, then hands back the parent's bitmap so texture rebuilding still works as
   // before.
   GBitmap* rebuildTexture(const char* description, U32 slot) override
   {
      sRebuilt.push_back(slot);
      return Parent::rebuildTexture(description, slot);
   }
   // Shared by every ProbeSign and kept between tests, so it is cleared right before the step it
   // measures.
   static inline std::vector<U32> sRebuilt;
};
// Registers ProbeSign as a net class in the game group, which lets makeShape<ProbeSign> ghost it
// to the client like a plain StaticShape.
ImplementNetworkClass(ProbeSign, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

// Each test starts with a fresh local client and server connection and a "Sign" data block whose
// shape file is written into the test folder; shapes are made on the server and checked through
// their client ghosts.
class StaticShapeTest : public FolderSimTest
{
protected:
   StaticShapeTest() : FolderSimTest("staticShape") {}

   // True only when SetUp created the net string table, so TearDown destroys just a table it made
   // itself.
   bool mOwnStrings = false;
   CraftedConnectionPtr mClient;
   CraftedConnectionPtr mServer;

   // Order matters here: the shape and bitmap resource types are registered before sign.dts is
   // written and its folder added, and ShapeBase's console setup runs before the script that
   // declares the Sign data block; texture uploads stay off for the whole test.
   void SetUp() override
   {
      FolderSimTest::SetUp();
      resetGameConnectionTestState();
      gResourceManager->registerExtension(".dts", constructTSShape);
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      Con::setVariable("$GUI::fontCacheDirectory", "cache");
      const std::vector<U8> sign = shapeWriter::write(shapeWriter::signShape(), 24);
      writeFile(mFolder / "shapes" / "sign.dts", std::string(sign.begin(), sign.end()));
      gResourceManager->addPath("shapes");
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      ShapeBase::consoleInit();
      Con::evaluate(
          "datablock StaticShapeData(Sign) { shapeFile = \"shapes/sign.dts\"; textFont = \"DejaVu Sans\";"
          "   textFontSize = 14; dynamicType = 0x0F008000; };");
      // connectLocalPair answers an error string, empty on success; a failure here stops the test
      // before its body runs.
      ASSERT_EQ(connectLocalPair(mClient, mServer), "");
   }

   // Connections go first, then every object in the root group; TextureManager::preDestroy runs
   // before the base fixture's tear-down and TextureManager::destroy after it.
   void TearDown() override
   {
      deleteGameConnections();
      SimGroup* root = Sim::getRootGroup();
      // Deletes from the back on each pass; the loop ends once the group is empty.
      while (root->size())
         root->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      if (mOwnStrings) NetStringTable::destroy();
      TextureManager::preDestroy();
      FolderSimTest::TearDown();
      TextureManager::destroy();
      destroyPlatformFonts();
   }

   // Binds the new shape to the Sign data block, registers it (unnamed when name is null), adds it
   // to the root group so TearDown deletes it, and exchanges packets so the ghost exists by the
   // time the pointer is returned.
   template <class T = StaticShape> T* makeShape(const char* name = nullptr)
   {
      T* shape = new T;
      shape->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("Sign")));
      EXPECT_TRUE(shape->registerObject(name));
      Sim::getRootGroup()->addObject(shape);
      // Only the first shape turns ghosting on; later shapes are picked up by the ghosting already
      // running.
      if (!mServer->isGhosting()) mServer->activateGhosting();
      exchange();
      return shape;
   }

   void exchange(int count = 4) { exchangePackets(mServer, mClient, count); }

   template <class T> T* ghostOf(T* object)
   {
      // A negative index means the object has no ghost yet, giving nullptr; a ghost of another
      // type also gives nullptr through the dynamic_cast.
      const S32 index = mServer->getGhostIndex(object);
      return index < 0 ? nullptr : dynamic_cast<T*>(mClient->resolveGhost(index));
   }

   // A question bank named "ItemBank" with the one-item topic, and the
   // formula profile the question pages draw with.
   static void makeBank()
   {
      writeFile("topics/t.xml", kTopic);
      Con::evaluate("new ItemBankInterface(ItemBank); ItemBank.loadTopic(\"topics/t.xml\");");
      std::string profile = "new MathMLProfile(MathMLGuiProfile) {";
      // Builds entries for levels 0 to 2: each level gets a serif base face and six math faces
      // numbered 1 to 6, all size 16, so level 0 adds fontType0, fontSize0 and fontMath1Type0
      // through fontMath6Size0.
      for (int level = 0; level < 3; level++)
      {
         const std::string l = std::to_string(level);
         profile += "fontType" + l + " = \"DejaVu Serif\"; fontSize" + l + " = 16;";
         for (int n = 1; n <= 6; n++)
            profile += "fontMath" + std::to_string(n) + "Type" + l +
                       " = \"DejaVu Sans:mathfont=" + std::to_string(n) + "\"; fontMath" + std::to_string(n) +
                       "Size" + l + " = 16;";
      }
      Con::evaluate((profile + "};").c_str());
   }

   static void call(SimObject* object, const std::string& args)
   {
      // Goes through script so the console method runs; for id 1500 and "setHideShape(true)" it
      // evaluates "$o = 1500; $o.setHideShape(true);", overwriting the global $o.
      Con::evaluate(("$o = " + std::to_string(object->getId()) + "; $o." + args + ";").c_str());
   }
};

// Plain text gives a 64 by 64 texture owned by the client ghost; text with the lower-case
// "[ibcode]" prefix and item 1001 gives a named 500 by 708 texture, and each new question texture
// takes the next number.
TEST_F(StaticShapeTest, TextSlotsBecomeTexturesOnTheClient)
{
   makeBank();
   StaticShape* server = makeShape("Board");
   StaticShape* client = ghostOf(server);
   ASSERT_NE(client, nullptr);
   // The text font may be missing on the host, in which case the rest cannot be checked.
   if (!client->hasTextFont()) GTEST_SKIP() << "no DejaVu Sans";

   call(server, "setBitmapNameText(\"Hello\", 0)");
   exchange();
   ASSERT_TRUE(client->getTextTexture(0));
   EXPECT_EQ(client->getTextTexture(0).getWidth(), 64u);
   EXPECT_EQ(client->getTextTexture(0).getHeight(), 64u);
   EXPECT_EQ(client->getTextTexture(0).object()->owner, client);
   EXPECT_STREQ(client->getBitmapNameText(0), "Hello");

   call(server, "setBitmapNameText(\"[ibcode] 1001|4|0|0|1|2|3\", 0)");
   exchange();
   ASSERT_TRUE(client->getTextTexture(0));
   const std::string first = client->getTextTexture(0).getName();
   EXPECT_EQ(first.rfind("IMLShapeTexture", 0), 0u);
   EXPECT_EQ(client->getTextTexture(0).getWidth(), 500u);
   EXPECT_EQ(client->getTextTexture(0).getHeight(), 708u);
   call(server, "setBitmapNameText(\"[ibcode] 1001|4|1|1|0|2|3\", 0)");
   exchange();
   // substr(15) drops the 15-letter "IMLShapeTexture" prefix; if the first name is
   // IMLShapeTexture7, the second must be IMLShapeTexture8.
   const U32 number = U32(std::stoul(first.substr(15)));
   EXPECT_EQ(std::string(client->getTextTexture(0).getName()),
             "IMLShapeTexture" + std::to_string(number + 1));

   // Another case is plain text; the prefix alone draws nothing.
   call(server, "setBitmapNameText(\"[IBCODE] x\", 0)");
   exchange();
   ASSERT_TRUE(client->getTextTexture(0));
   // A texture with no name is the plain-text kind, so the upper-case prefix is drawn as ordinary
   // text.
   EXPECT_EQ(client->getTextTexture(0).getName(), nullptr);
   call(server, "setBitmapNameText(\"[ibcode]\", 0)");
   exchange();
   // The lower-case prefix with nothing after it leaves the slot without a texture.
   EXPECT_FALSE(client->getTextTexture(0));

   // Indices outside the five slots change nothing.
   call(server, "setBitmapNameText(\"Far\", 7)");
   call(server, "setBitmapNameText(\"Far\", -1)");
   // Slot 7 reads as empty, and slot 0 still holds the text set before the two refused calls.
   EXPECT_STREQ(Con::evaluate("return Board.getBitmapNameText(7);"), "");
   EXPECT_STREQ(Con::evaluate("return Board.getBitmapNameText(0);"), "[ibcode]");
}

// A text set on the client outlives later server texts and a server hide until
// turnOffMathMLOverride; the next server text then takes over.
TEST_F(StaticShapeTest, ClientTextHoldsUntilTheOverrideIsTurnedOff)
{
   StaticShape* server = makeShape<ProbeSign>();
   StaticShape* client = ghostOf(server);
   ASSERT_NE(client, nullptr);
   if (!client->hasTextFont()) GTEST_SKIP() << "no DejaVu Sans";

   // Called on the client object itself, with no exchange, so only the ghost's slot changes.
   call(client, "setBitmapNameText(\"Mine\", 0)");
   ASSERT_TRUE(client->getTextTexture(0));
   call(server, "setBitmapNameText(\"One\", 0)");
   exchange();
   call(server, "setHideShape(true)");
   exchange();
   call(server, "setBitmapNameText(\"Two\", 0)");
   exchange();
   EXPECT_STREQ(client->getBitmapNameText(0), "Mine");
   // The held text does not block other updates: the server's hide still arrives.
   EXPECT_TRUE(client->getHideShape());

   call(client, "turnOffMathMLOverride()");
   // Turning the override off keeps the client's text until the server sends a new one.
   EXPECT_STREQ(client->getBitmapNameText(0), "Mine");
   call(server, "setBitmapNameText(\"Three\", 0)");
   exchange();
   EXPECT_STREQ(client->getBitmapNameText(0), "Three");

   // Resurrection asks the owner for the slot's bitmap again.
   ProbeSign::sRebuilt.clear();
   TextureManager::zombify();
   TextureManager::resurrect();
   // Only slot 0 has text, so it is the only slot rebuilt.
   EXPECT_EQ(ProbeSign::sRebuilt, std::vector<U32>{0});
   EXPECT_TRUE(client->getTextTexture(0));
}

// The ghost follows the server's power flag, position and hide state, while a script call on the
// ghost answers power as false and a local hide stays on the client alone until the server's next
// hide update.
TEST_F(StaticShapeTest, PowerHideAndPositionFollowTheirRules)
{
   StaticShape* server = makeShape("Prop");
   StaticShape* client = ghostOf(server);
   ASSERT_NE(client, nullptr);

   call(server, "setPoweredState(true)");
   EXPECT_STREQ(Con::evaluate("return Prop.getPoweredState();"), "1");
   // Moves the shape down one unit, from z 0 to -1, on the server and, after the exchange, on its
   // ghost.
   call(server, "incPosition(-1)");
   exchange();
   EXPECT_FLOAT_EQ(server->getTransform().getPosition().z, -1.0f);
   EXPECT_FLOAT_EQ(client->getTransform().getPosition().z, -1.0f);
   // The power flag travels with the update but a client answers false.
   EXPECT_TRUE(client->getPoweredState());
   // Puts the ghost's id in $o directly, so the script call below reaches the client object.
   Con::setIntVariable("o", S32(client->getId()));
   EXPECT_STREQ(Con::evaluate("return $o.getPoweredState();"), "0");

   // Hides only the ghost; the server's flag is untouched.
   call(client, "setHideShapeLocally(true)");
   EXPECT_TRUE(client->getHideShape());
   EXPECT_FALSE(server->getHideShape());
   // Both calls come before a single exchange, so the server sends false, which replaces the
   // client's local hide.
   call(server, "setHideShape(true)");
   call(server, "setHideShape(false)");
   exchange();
   EXPECT_FALSE(client->getHideShape());

   // Sign's dynamicType is 0x0F008000: none of its top-byte bits reach the type mask, while its
   // 0x8000 bit does.
   EXPECT_EQ(server->getTypeMask() & 0xFF000000u, 0u);
   EXPECT_NE(server->getTypeMask() & 0x8000u, 0u);
   EXPECT_NE(server->getTypeMask() & 0x2001u, 0u);

   // A ScopeAlwaysShape carries QkStaticObjectTypeMask and still gets a ghost on the client.
   ScopeAlwaysShape* scenery = makeShape<ScopeAlwaysShape>();
   EXPECT_NE(scenery->getTypeMask() & QkStaticObjectTypeMask, 0u);
   EXPECT_NE(ghostOf(scenery), nullptr);
}

TEST_F(StaticShapeTest, ServerSizesAndFontFacesAreChecked)
{
   // Out-of-range bitmap sizes and a font face that contains a path, sent through packData and
   // unpackData.
   Con::evaluate(
       "datablock StaticShapeData(Odd) { shapeFile = \"shapes/sign.dts\";"
       "   generatedBitmapWidth[0] = 0; generatedBitmapHeight[0] = 100000; textFont = \"../fonts/x\"; };");
   StaticShapeData* odd = dynamic_cast<StaticShapeData*>(Sim::findObject("Odd"));
   ASSERT_NE(odd, nullptr);
   U8 buffer[4096];
   BitStream out(buffer, sizeof(buffer));
   odd->packData(&out);
   StaticShapeData received;
   BitStream in(buffer, sizeof(buffer));
   received.unpackData(&in);
   // Width 0 comes through as 1 and height 100000 as 2048.
   EXPECT_EQ(received.generatedBitmapWidth[0], 1);
   EXPECT_EQ(received.generatedBitmapHeight[0], 2048);
   EXPECT_EQ(received.textNodeIndex[0], 4);

   // Faces with "..", a forward slash, a backslash or a colon are refused.
   for (const char* face : {"../x", "a/b", "a\\b", "c:x"})
      EXPECT_FALSE(StaticShape::isSafeFontFace(face)) << face;
   EXPECT_TRUE(StaticShape::isSafeFontFace("DejaVu Sans"));

   StaticShape* shape = new StaticShape;
   shape->setDataBlock(odd);
   ASSERT_TRUE(shape->registerObject());
   Sim::getRootGroup()->addObject(shape);
   mServer->activateGhosting();
   exchange();
   StaticShape* client = ghostOf(shape);
   ASSERT_NE(client, nullptr);
   // The client refuses the face, so the shape has no text font; Odd sets no textFontSize, and the
   // message shows size 12.
   EXPECT_FALSE(client->hasTextFont());
   EXPECT_TRUE(printed("Failed to load/create font for static shape (../fonts/x/12)"));
}
