// Retail packs: the render check that withholds items too tall to show, the
// filter lists, the curriculum (level names, escaping of every name) and the
// pictures read back, and the cut down to demo items.

#include "learningTestFixture.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "learning/itemBankInterface.h"

#include <filesystem>
#include <string>

namespace
{
// An IML page of one empty box of w x h with a black outline.
std::string box(const char* element, S32 w, S32 h)
{
   // Loads an item bank from three generated topic files and checks the retail export. Items whose
   // rendered question or answer is too tall are listed in each pack's filter.txt and get no
   // pictures, and curriculum.xml lists subjects, levels, topics and skills with every name
   // escaped. Pictures are PNGs read back to check centring and outline. Other tests check that
   // texts that are not IML pages fail to render and log a label, that filterRetailItems keeps
   // demo items and drops records it empties, and that output paths outside the working folder are
   // refused while the export runs to its end. box and sizedItem build the markup whose sizes
   // drive the height check.
   return std::string("<IML Version=\"1.0\"><") + element + " Pos=\"0 0\" Size=\"" + std::to_string(w) + " " +
          std::to_string(h) + "\" Border=\"1\"/></IML>";
}

// An item whose question is w x qh and whose two answers are 100 x ah.
std::string sizedItem(S32 id, const char* status, bool demo, S32 w, S32 qh, S32 ah)
{
   using TopicXML::escape;
   // The first answer (id * 10) takes height ah and the second (id * 10 + 1) is fixed at 100 x 40,
   // so ah is the only answer height that can fail the check.
   return "<Items ItemId=\"" + std::to_string(id) + "\" Status=\"" + status + "\" Demo=\"" +
          (demo ? "1" : "0") + "\" Question=\"" + escape(box("Question", w, qh)) + "\" ItemDesc=\"d\">" +
          TopicXML::answer(id * 10, box("Answer", 100, ah), 1) +
          TopicXML::answer(id * 10 + 1, box("Answer", 100, 40), 0) + "</Items>";
}

class ConsumerPackTest : public LearningTest
{
protected:
   // Topic 1 "A & B" (level J): items 101 (passes, 300 wide), 102 (question
   // 200 high), 103 (answer 71 high), 104 (answer 70 high) in the skill
   // "Pi's & Roots", and 105 (inactive) alone in a second subtopic.
   // Topic 2 (level K, same subject): item 201. Topic 3 (another subject):
   // item 301, inactive.
   ItemBankInterface* loadBank()
   {
      // make can return null, and callers check for it.
      ItemBankInterface* bank = make<ItemBankInterface>("ItemBankInterface");
      if (!bank) return nullptr;
      // Names inside the XML are already entity-escaped, while the subject names and pack ids
      // passed to loadTopic are raw, such as "Maths & More" and "p&1", so the curriculum check
      // covers escaping from both sources.
      writeText("topics/t1.xml",
                TopicXML::topic(
                    1, "A &amp; B", "J", 0, 0,
                    TopicXML::subTopic(11, TopicXML::skill(111, "Pi&apos;s &amp; Roots", 0,
                                                           sizedItem(101, "A", true, 300, 50, 60) +
                                                               sizedItem(102, "A", true, 300, 200, 60) +
                                                               sizedItem(103, "A", false, 300, 50, 71) +
                                                               sizedItem(104, "A", false, 300, 50, 70))) +
                        TopicXML::subTopic(
                            12, TopicXML::skill(121, "Later", 0, sizedItem(105, "I", false, 300, 50, 60)))));
      writeText(
          "topics/t2.xml",
          TopicXML::topic(2, "Plain", "K", 0, 0,
                          TopicXML::subTopic(
                              21, TopicXML::skill(211, "Sums", 0, sizedItem(201, "A", false, 50, 50, 60)))));
      writeText(
          "topics/t3.xml",
          TopicXML::topic(3, "Cells", "D", 0, 0,
                          TopicXML::subTopic(
                              31, TopicXML::skill(311, "Walls", 0, sizedItem(301, "I", true, 50, 50, 60)))));
      // The pack id p&1 becomes the folder out/pack_p&1 and, escaped, the packId attribute.
      EXPECT_TRUE(bank->loadTopic("topics/t1.xml", "Maths & More", "p&1", ""));
      EXPECT_TRUE(bank->loadTopic("topics/t2.xml", "Maths & More", "p2", ""));
      EXPECT_TRUE(bank->loadTopic("topics/t3.xml", "Science", "p3", ""));
      return bank;
   }

   std::unique_ptr<GBitmap> readPNG(const std::string& path)
   {
      std::unique_ptr<GBitmap> bitmap(new GBitmap);
      FileStream stream;
      // Paths are resolved inside the fixture folder; a missing file or unreadable PNG gives null.
      if (!stream.open(mFolder->file(path).c_str(), FileStream::AccessRead) || !bitmap->readPNG(stream))
         return nullptr;
      return bitmap;
   }
};
} // namespace

TEST_F(ConsumerPackTest, ExportWithholdsTallItemsAndWritesEscapedCurriculumAndCentredPictures)
{
   ItemBankInterface* bank = loadBank();
   ASSERT_NE(bank, nullptr);
   Con::evaluate("$ImageLibrary::cacheDir = \"\";");
   bank->exportConsumerPacks("out");

   // 102 fails on its 200-high question and 103 on its 71-high answer, while 104 at 70 passes;
   // inactive 105 is listed as well.
   EXPECT_EQ(readText("out/pack_p&1/filter.txt"), "102\r\n103\r\n105\r\n")
       << "a 200-px question and a 71-px answer fail; 70 passes";
   EXPECT_EQ(readText("out/pack_p2/filter.txt"), "");
   // Topic 3's only item, 301, is inactive, so it is filtered although it is small.
   EXPECT_EQ(readText("out/pack_p3/filter.txt"), "301\r\n");

   // Counts include only items that are active and not withheld. Topic 1 keeps 101 and 104
   // (itemCount 2), its skill has one such demo item (101), and subtopic 12 is absent. Level J is
   // written as "Grade 9" while K stays "K", and Science gets an empty Subject element.
   EXPECT_EQ(readText("out/curriculum.xml"),
             "<Curriculum>\r\n"
             "<Subject name=\"Maths &amp; More\">\r\n"
             "<Level name=\"Grade 9\">\r\n"
             "<Topic name=\"A &amp; B\" packId=\"p&amp;1\" topicId=\"1\" itemCount=\"2\">\r\n"
             "<Skill name=\"Pi&apos;s &amp; Roots\" subtopicId=\"11\" skillId=\"111\" demoItems=\"1\" "
             "itemCount=\"2\" />\r\n"
             "</Topic>\r\n"
             "</Level>\r\n"
             "<Level name=\"K\">\r\n"
             "<Topic name=\"Plain\" packId=\"p2\" topicId=\"2\" itemCount=\"1\">\r\n"
             "<Skill name=\"Sums\" subtopicId=\"21\" skillId=\"211\" demoItems=\"0\" itemCount=\"1\" />\r\n"
             "</Topic>\r\n"
             "</Level>\r\n"
             "</Subject>\r\n"
             "<Subject name=\"Science\">\r\n"
             "</Subject>\r\n"
             "</Curriculum>\r\n");

   // Answer pictures are named by answer id (1010) inside the item's folder, next to the question
   // picture named by item id.
   EXPECT_TRUE(fileExists("out/pack_p&1/images/1/11/111/101/1010.png"));
   EXPECT_TRUE(fileExists("out/pack_p&1/images/1/11/111/104/104.png"));
   EXPECT_FALSE(fileExists("out/pack_p&1/images/1/11/111/102/102.png")) << "withheld items get no pictures";
   EXPECT_FALSE(fileExists("out/pack_p&1/images/1/11/111/103/103.png"));

   // The 300 x 50 question, outlined, lands at x 100..399 of 500.
   std::unique_ptr<GBitmap> picture = readPNG("out/pack_p&1/images/1/11/111/101/101.png");
   ASSERT_NE(picture, nullptr);
   EXPECT_EQ(picture->getWidth(), 500u);
   EXPECT_EQ(picture->getHeight(), 50u);
   ColorI c;
   const struct
   {
      S32 x;
      U8 alpha;
   } columns[] = {{99, 0}, {100, 255}, {101, 0}, {398, 0}, {399, 255}, {400, 0}};
   for (const auto& column : columns)
   {
      ASSERT_TRUE(picture->getColor(U32(column.x), 25, c));
      EXPECT_EQ(c.alpha, column.alpha) << "x " << column.x;
   }
   ASSERT_TRUE(picture->getColor(100, 25, c));
   // The outline pixel is black, so its three channels sum to 0.
   EXPECT_EQ(c.red + c.green + c.blue, 0);
}

TEST_F(ConsumerPackTest, RenderOfTextsThatAreNoPageFailsWithTheLabel)
{
   struct Case
   {
      const char* name;
      const char* text;
   } cases[] = {{"bare formula", "<math><mn>7</mn></math>"},
                {"not XML", "plain"},
                {"empty box", "<IML Version=\"1.0\"><Question Size=\"0 10\"/></IML>"}};
   for (const Case& c : cases)
   {
      // Cleared per case so each count covers only that case's messages.
      messages().clear();
      EXPECT_EQ(ItemBankInterface::renderItemText(c.text, 0, "item 9 (question)", false),
                ItemBankInterface::RenderFailed)
          << c.name;
      EXPECT_EQ(countMessages("   Unable to generate item 9 (question)!"), 1) << c.name;
      // After the label line, indented three spaces, the failing text itself is logged, indented
      // five.
      EXPECT_EQ(countMessages(std::string("     ") + c.text), 1) << c.name;
   }
}

TEST_F(ConsumerPackTest, FilterKeepsDemoItemsAndDropsEmptiedRecords)
{
   ItemBankInterface* bank = loadBank();
   ASSERT_NE(bank, nullptr);
   bank->buildSkillSet(1, "-1");
   // 103 is looked up before filtering so the later checks show that filtering removed it.
   ASSERT_NE(bank->findItemById(103, true), nullptr);
   bank->filterRetailItems();

   // Topic 3 stays because 301 is a demo item, though it is inactive.
   ASSERT_EQ(bank->getTopicCount(), 2) << "topic 2 has no demo item";
   EXPECT_EQ(bank->getTopic(0)->id, 1);
   EXPECT_EQ(bank->getTopic(1)->id, 3);
   ASSERT_EQ(bank->getTopic(0)->subTopics.size(), 1u) << "subtopic 12 emptied";
   const BankSkill* skill = bank->getSkill(0, 0, 0);
   ASSERT_NE(skill, nullptr);
   ASSERT_EQ(skill->items.size(), 2u);
   EXPECT_EQ(skill->items[0]->id, 101);
   // 102 is kept although export withholds it as too tall: this filter looks only at the demo
   // flag.
   EXPECT_EQ(skill->items[1]->id, 102);
   EXPECT_EQ(bank->findItemById(103, false), nullptr);
   EXPECT_TRUE(bank->getRecentItems().empty()) << "the dropped item left the recent list";
   for (const BankSkill* kept : bank->getSkillSet())
      EXPECT_NE(kept->id, 121);
}

TEST_F(ConsumerPackTest, PathsThatLeaveTheWorkingFolderAreRefused)
{
   ItemBankInterface* bank = loadBank();
   ASSERT_NE(bank, nullptr);
   bank->exportConsumerPacks("../outside");
   // The first filter list that fails ends the lists; the rest goes on.
   EXPECT_EQ(countMessages("Unable to write to file ../outside/pack_p&1/filter.txt"), 1);
   EXPECT_EQ(countMessages("Unable to write to file ../outside/pack_p2/filter.txt"), 0);
   EXPECT_EQ(countMessages("Unable to write to file ../outside/curriculum.xml"), 1);
   EXPECT_EQ(countMessages("   Unable to write ../outside/pack_p&1/images/1/11/111/101/101.png!"), 1);
   EXPECT_EQ(countMessages("Export complete."), 1);
   // Nothing may be created outside the working folder.
   EXPECT_FALSE(std::filesystem::exists(mFolder->file("../outside")));
}
