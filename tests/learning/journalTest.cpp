// The journal: entries loaded from a file, menu lists and look-ups by id.

#include <gtest/gtest.h>

#include <string>

#include "learningTestFixture.h"
#include "learning/journalInterface.h"

namespace
{
// Builds one <j> journal entry with pages children <p>, numbered from 1. With pages 0 the element
// has no children.
std::string entry(int id, const std::string& level, const std::string& topic, const std::string& skill, int levelSort,
                  int topicSort, int skillSort, int contextSkill, int pages)
{
   std::string text = "<j JournalId=\"" + std::to_string(id) + "\" JournalLevel=\"" + level + "\" JournalTopic=\"" +
                      topic + "\" JournalSkill=\"" + skill + "\" LevelSortLevel=\"" + std::to_string(levelSort) +
                      "\" TopicSortLevel=\"" + std::to_string(topicSort) + "\" SkillSortLevel=\"" +
                      std::to_string(skillSort) + "\" ContextSkillId=\"" + std::to_string(contextSkill) + "\">";
   for (int page = 1; page <= pages; page++)
      text += "<p PageNumber=\"" + std::to_string(page) + "\" JournalImage=\"jrnlImg" + std::to_string(id) + "_" +
              std::to_string(page) + ".png\"/>";
   return text + "</j>";
}

// Each test gets a registered JournalInterface and the journal/j.xml file. Loading that file is
// left to the test itself.
class JournalTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      journal = make<JournalInterface>("JournalInterface");
      writeText("journal/j.xml", "<?xml version=\"1.0\"?><root>" +
                                    entry(501, "JrnE", "Fractions", "Halves", 0, 2, 3, 900, 2) +
                                    entry(502, "JrnE", "Fractions", "Quarters", 0, 2, 1, 901, 3) +
                                    entry(503, "JrnD", "Counting", "Tens", 1, 0, 0, 900, 0) +
                                    entry(504, "JrnE", "Adding", "Carry", 0, 1, 0, 902, 1) +
                                    "<other JournalId=\"999\"/></root>");
   }

   // Sends a method and its arguments to the journal through the console and returns the result as
   // text.
   std::string call(const char* method, std::vector<const char*> args = {})
   {
      // Slot 1 comes after the method name and is reserved for the object, so the arguments start
      // at slot 2.
      std::vector<const char*> argv = {method, nullptr};
      argv.insert(argv.end(), args.begin(), args.end());
      return Con::execute(journal, S32(argv.size()), argv.data());
   }

   JournalInterface* journal = nullptr;
};
} // namespace

TEST_F(JournalTest, MenusListLevelsTopicsAndSkills)
{
   ASSERT_EQ(call("load", {"journal/j.xml"}), "1");
   EXPECT_EQ(call("getEntryCount"), "4");
   // Each distinct level appears once, as two fields, whatever the flags are.
   EXPECT_EQ(call("getLevelList", {"1", "0", "0"}), "JrnD|JrnD|JrnE|JrnE|");
   // Two entries are in Fractions, yet it is listed once. Adding, with topic sort 1, comes before
   // Fractions, with 2.
   EXPECT_EQ(call("getTopicList", {"JrnE"}), "Adding|Adding|Fractions|Fractions|");
   // Journal levels are matched with case taken into account.
   EXPECT_EQ(call("getTopicList", {"jrne"}), "");
   // A skill list is filtered by topic and level together. Quarters, with skill sort 1, comes
   // before Halves, with 3.
   EXPECT_EQ(call("getSkillList", {"Fractions", "JrnE"}), "Quarters|502|Halves|501|");
   // Fractions exists, but not at level JrnD, so the list is empty.
   EXPECT_EQ(call("getSkillList", {"Fractions", "JrnD"}), "");

   // A second load appends every entry again.
   ASSERT_EQ(call("load", {"journal/j.xml"}), "1");
   EXPECT_EQ(call("getEntryCount"), "8");
   // Appended duplicates do show up in the skill list.
   EXPECT_EQ(call("getSkillList", {"Fractions", "JrnE"}), "Quarters|502|Quarters|502|Halves|501|Halves|501|");
   // The topic list still shows each topic once, even though there are twice as many entries.
   EXPECT_EQ(call("getTopicList", {"JrnE"}), "Adding|Adding|Fractions|Fractions|");

   call("clear");
   EXPECT_EQ(call("getEntryCount"), "0");
   // With no entries left the level list is empty.
   EXPECT_EQ(call("getLevelList", {"1", "1", "1"}), "");
}

TEST_F(JournalTest, LookUpsTakeTheFirstMatchingEntry)
{
   ASSERT_EQ(call("load", {"journal/j.xml"}), "1");
   struct Case
   {
      const char* method;
      const char* argument;
      const char* expected;
   };
   // Entries 501 and 503 both have context skill 900, and getIdBySkill returns the first, 501. Ids
   // that belong to no entry, including the skill id 900 used as an entry id, give "0" or "".
   const Case cases[] = {
      {"getPageCount", "501", "2"},   {"getPageCount", "502", "3"},      {"getPageCount", "503", "0"},
      {"getPageCount", "999", "0"},   {"getIdBySkill", "900", "501"},     {"getIdBySkill", "902", "504"},
      {"getIdBySkill", "5", "0"},     {"getTopicById", "503", "Counting"}, {"getTopicById", "900", ""},
      {"getLevelById", "504", "JrnE"}, {"getLevelById", "0", ""},
   };
   for (const Case& c : cases)
      EXPECT_EQ(call(c.method, {c.argument}), c.expected) << c.method << " " << c.argument;

   messages().clear();
   // dump prints each entry and its pages, so the last page of entry 502 appears.
   call("dump");
   EXPECT_TRUE(printed("Entry: 502"));
   EXPECT_TRUE(printed("   Page: 3"));
}

TEST_F(JournalTest, FilesWithoutARootFailAndMissingNumbersReadZero)
{
   // The root is <journal> instead of <root>, so this file is refused.
   writeText("journal/noRoot.xml", "<journal><j JournalId=\"1\"/></journal>");
   writeText("journal/bad.xml", "<root><j></root>");
   // The three files cover a wrong root element, an unclosed element and a missing file.
   for (const char* file : {"journal/noRoot.xml", "journal/bad.xml", "journal/none.xml"})
   {
      messages().clear();
      EXPECT_EQ(call("load", {file}), "0") << file;
      EXPECT_TRUE(printed(std::string("Journal: unable to load topic file (") + file + ")")) << file;
   }
   // None of the failed loads added an entry.
   EXPECT_EQ(call("getEntryCount"), "0");

   // No LevelSortLevel or ContextSkillId: both 0, not the value before them.
   writeText("journal/sparse.xml", "<root><j JournalId=\"7\" JournalLevel=\"JrnS\" JournalTopic=\"T\"/>"
                                   "<j JournalId=\"8\" JournalLevel=\"JrnR\" LevelSortLevel=\"5\"/></root>");
   ASSERT_EQ(call("load", {"journal/sparse.xml"}), "1");
   EXPECT_EQ(call("getLevelList", {"1", "1", "1"}), "JrnR|JrnR|JrnS|JrnS|");
   // Entry 7 has no ContextSkillId, so it is found by skill 0 and not by its own id.
   EXPECT_EQ(call("getIdBySkill", {"7"}), "0");
   EXPECT_EQ(call("getIdBySkill", {"0"}), "7");
   // Entry 7 has no JournalSkill, so its name field is empty and only the id is filled in.
   EXPECT_EQ(call("getSkillList", {"T", "JrnS"}), "|7|");
}
