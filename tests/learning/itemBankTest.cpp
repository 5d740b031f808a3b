// The question bank: loading topic files, look-ups by position and id, menu
// lists and item sets.

#include <gtest/gtest.h>

#include <string>

#include "learningTestFixture.h"
#include "learning/itemBankInterface.h"

using namespace TopicXML;

namespace
{
// Each test gets its own registered ItemBankInterface and reaches it through the console, the same
// way script would call it.
class ItemBankTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      // make() registers the bank and records it, so LearningTest::TearDown deletes it after the
      // test.
      bank = make<ItemBankInterface>("ItemBankInterface");
   }

   // Returns the console's string result, so numbers and flags are compared as text such as "1" or
   // "0".
   std::string call(const char* method, std::vector<const char*> args = {})
   {
      // Slot 1 starts as nullptr and is filled with the bank's id on the next line, so the id
      // comes before any appended arguments.
      std::vector<const char*> argv = {method, nullptr};
      argv[1] = bank->getIdString();
      // Con::execute takes the method name, the object id, then arguments.
      argv.insert(argv.end(), args.begin(), args.end());
      // The count includes the method name and the id, so a call with one argument passes 3.
      return Con::execute(bank, S32(argv.size()), argv.data());
   }

   ItemBankInterface* bank = nullptr;
};

// One skill with one item that has answers 0..2, answer 1 correct.
std::string smallTopic(int topicId, const std::string& name, const std::string& level, int levelSort, int topicSort,
                       const std::string& status = "A")
{
   // Every id is derived from topicId. For topicId 3 that gives subtopic 30, skill 300, item 3000,
   // and answers 30000 to 30002, with 30001 correct. A status of "I" makes the only item inactive.
   return topic(topicId, name, level, levelSort, topicSort,
                subTopic(topicId * 10, skill(topicId * 100, "skill" + std::to_string(topicId), 0,
                                             item(topicId * 1000, status, answers(topicId * 1000, 3, 1)))));
}
} // namespace

TEST_F(ItemBankTest, LevelAndTopicMenusAreSortedAndFiltered)
{
   writeText("topics/e1.xml", smallTopic(1, "Eone", "E", 0, 0));
   writeText("topics/d2.xml", smallTopic(2, "Dtwo", "D", 2, 0));
   writeText("topics/e3.xml", smallTopic(3, "Einactive", "E", 0, 0, "I"));
   writeText("topics/zeta.xml", smallTopic(4, "Zeta", "F", 0, 5));
   writeText("topics/alpha.xml", smallTopic(5, "alpha", "F", 0, 5));
   writeText("topics/first.xml", smallTopic(6, "later", "F", 0, 1));
   for (const char* file :
        {"topics/e1.xml", "topics/d2.xml", "topics/e3.xml", "topics/alpha.xml", "topics/zeta.xml", "topics/first.xml"})
      ASSERT_EQ(call("loadTopic", {file}), "1") << file;

   // Each distinct level appears once, as two fields. The inactive E topic does not add a second
   // E.
   EXPECT_EQ(call("getLevelList", {"1", "1", "1"}), "D|D|E|E|F|F|");
   // Setting all three flags to zero gives the same list as setting them to one.
   EXPECT_EQ(call("getLevelList", {"0", "0", "0"}), "D|D|E|E|F|F|");
   // Einactive is missing because its only item has status "I".
   EXPECT_EQ(call("getTopicList", {"E"}), "Eone|1|");
   // Level ids are matched with case taken into account.
   EXPECT_EQ(call("getTopicList", {"e"}), "");
   // "later" comes first with sort level 1. Zeta and alpha both have 5, and Zeta comes before
   // alpha, which fits a byte-wise name comparison where 'Z' sorts below 'a'.
   EXPECT_EQ(call("getTopicList", {"F"}), "later|6|Zeta|4|alpha|5|");
   // Skill lists are looked up by topic id and return name|id pairs.
   EXPECT_EQ(call("getSkillList", {"1"}), "skill1|100|");
   EXPECT_EQ(call("getSkillList", {"3"}), ""); // no active item
   EXPECT_EQ(call("getSkillList", {"99"}), "");
}

// Skill 701 has a lower-case "a" status and is listed. 703 has status "X" and is left out. 704 is
// listed even though it has no answers.
TEST_F(ItemBankTest, SkillListSortsBySkillLevelAndSkipsInactiveSkills)
{
   writeText("topics/skills.xml",
             topic(7, "Skills", "G", 0, 0,
                   subTopic(70, skill(701, "b", 3, item(7001, "a", answers(7001, 2, 0))) +
                                   skill(702, "a", 0, item(7002, "A", answers(7002, 2, 0))) +
                                   skill(703, "c", 3, item(7003, "X", answers(7003, 2, 0)))) +
                      subTopic(71, skill(704, "a", 3, item(7004, "A", "")))));
   ASSERT_EQ(call("loadTopic", {"topics/skills.xml"}), "1");
   // Skills from both subtopics are merged. Sort level 3 comes before 0, and the two level-3
   // skills are ordered by name, a before b.
   EXPECT_EQ(call("getSkillList", {"7"}), "a|704|b|701|a|702|");
}

TEST_F(ItemBankTest, ASecondTopicWithALoadedIdAddsNothing)
{
   writeText("topics/one.xml", smallTopic(1, "One", "E", 0, 0));
   writeText("topics/again.xml", smallTopic(1, "Again", "D", 0, 0));
   // A first load with no extra arguments.
   EXPECT_EQ(call("loadTopic", {"topics/one.xml"}), "1");
   // Loading the same file again still returns "1".
   EXPECT_EQ(call("loadTopic", {"topics/one.xml", "subject", "pack"}), "1");
   // Even with all three extra arguments, a topic whose id is already loaded does not get them:
   // subjectName stays empty below.
   EXPECT_EQ(call("loadTopic", {"topics/again.xml", "s", "p", "d"}), "1");
   EXPECT_EQ(call("getTopicCount"), "1");
   EXPECT_EQ(call("getTopicName", {"0"}), "One");
   EXPECT_EQ(call("getTotalItemCount"), "1");
   EXPECT_TRUE(bank->getTopic(0)->subjectName.empty());
   // A duplicate id is skipped without printing any message.
   EXPECT_TRUE(messages().empty());
}

TEST_F(ItemBankTest, ExtraLoadArgumentsAreStoredOnlyWhenAllAreGiven)
{
   writeText("topics/a.xml", smallTopic(1, "A", "E", 0, 0));
   writeText("topics/b.xml", smallTopic(2, "B", "E", 0, 0));
   // A pack id over 63 bytes is cut before the two-byte letter that crosses it.
   const std::string pack = std::string(62, 'p') + "\xC3\xA9" + "tail";
   // All three extra arguments are given, so subject, pack and cache directory are stored on topic
   // 0.
   ASSERT_EQ(call("loadTopic", {"topics/a.xml", "Maths", pack.c_str(), "cache/dir"}), "1");
   ASSERT_EQ(call("loadTopic", {"topics/b.xml", "Maths", "pack"}), "1");
   const BankTopic* a = bank->getTopic(0);
   EXPECT_EQ(a->subjectName, "Maths");
   // 62 'p' bytes plus the two-byte letter would be 64 bytes, so the letter and everything after
   // it are dropped.
   EXPECT_EQ(a->packId, std::string(62, 'p'));
   EXPECT_EQ(a->imageCacheDir, "cache/dir");
   const BankTopic* b = bank->getTopic(1);
   EXPECT_TRUE(b->subjectName.empty() && b->packId.empty() && b->imageCacheDir.empty());
}

TEST_F(ItemBankTest, FilesThatDoNotHoldATopicFailAndChangeNothing)
{
   writeText("topics/good.xml", smallTopic(1, "Good", "E", 0, 0));
   ASSERT_EQ(call("loadTopic", {"topics/good.xml"}), "1");
   // The root element is not Topics, so the file is refused even though it is well-formed XML.
   writeText("topics/noTopics.xml", "<?xml version=\"1.0\"?><Other TopicId=\"2\"/>");
   writeText("topics/broken.xml", "<Topics TopicId=\"3\"><SubTopics></Topics>");
   writeText("topics/empty.xml", "");
   // The four files cover a wrong root element, an unclosed element, an empty file and a missing
   // path.
   for (const char* file : {"topics/noTopics.xml", "topics/broken.xml", "topics/empty.xml", "topics/missing.xml"})
   {
      // Clearing before each load ties the printed message to that one file.
      messages().clear();
      EXPECT_EQ(call("loadTopic", {file}), "0") << file;
      EXPECT_TRUE(printed(std::string("ItemBank: unable to load topic file (") + file + ")")) << file;
   }
   // Only the earlier good topic is left.
   EXPECT_EQ(call("getTopicCount"), "1");
}

TEST_F(ItemBankTest, MissingIntegerAttributesReadAsZero)
{
   // No Correct on the answers, no TopicSortLevel on the topic, no SkillId.
   writeText("topics/sparse.xml", "<Topics TopicId=\"9\" TopicName=\"Sparse\" LevelId=\"H\" LevelSortLevel=\"4\">"
                                  "<SubTopics SubTopicId=\"90\"><Skills SkillName=\"s\">"
                                  "<Items ItemId=\"9000\" Status=\"A\">"
                                  "<Answers AnswerId=\"5\" Value=\"x\"/><Answers AnswerId=\"6\" Value=\"y\" "
                                  "Correct=\"1\"/><Answers AnswerId=\"7\" Value=\"z\" Correct=\"many\"/>"
                                  "</Items></Skills></SubTopics></Topics>");
   // Sort level 50 on the same level H gives the missing value in sparse.xml something to be
   // compared against.
   writeText("topics/sorted.xml", smallTopic(8, "Sorted", "H", 4, 50));
   ASSERT_EQ(call("loadTopic", {"topics/sparse.xml"}), "1");
   ASSERT_EQ(call("loadTopic", {"topics/sorted.xml"}), "1");
   // The second argument is an answer position, not an AnswerId. Position 0 is AnswerId 5, which
   // has no Correct attribute.
   EXPECT_EQ(call("isCorrectAnswerFromItemId", {"9000", "0"}), "0");
   EXPECT_EQ(call("isCorrectAnswerFromItemId", {"9000", "1"}), "1");
   // Correct="many" is not a number, so it counts as not correct.
   EXPECT_EQ(call("isCorrectAnswerFromItemId", {"9000", "2"}), "0");
   // A missing sort level counts as 99, after 50 (not the topic id 9).
   EXPECT_EQ(call("getTopicList", {"H"}), "Sorted|8|Sparse|9|");
   // The skill has no SkillId, so the item's skill id reads as 0.
   EXPECT_EQ(call("getSkillIdByItemId", {"9000"}), "0");
   // The demo field is not in the file and comes back as "0".
   EXPECT_EQ(bank->getItem(0, 0, 0, 0)->demo, "0");
   // Topic 0 is the sparse topic, which has no SourceId.
   EXPECT_EQ(call("getTopicSource", {"0"}), "");
}

TEST_F(ItemBankTest, PositionAndIdLookupsRefuseWhatIsNotThere)
{
   // Before any load the range reads low 1000000, high 0, so low is above high.
   EXPECT_EQ(call("getItemIdRange"), "1000000 0");
   writeText("topics/t.xml",
             topic(1, "T", "E", 0, 0,
                   subTopic(10, skill(100, "s100", 0, item(1001, "A", answers(1001, 2, 0))) +
                                   skill(101, "s101", 0,
                                         item(1002, "A", answers(1002, 2, 1)) + item(1003, "I", "")))));
   ASSERT_EQ(call("loadTopic", {"topics/t.xml"}), "1");

   // Each case names a console method, its arguments after the id, and the expected text.
   struct Case
   {
      const char* method;
      std::vector<const char*> args;
      const char* expected;
   };
   // Position arguments go topic, subtopic, skill, item, answer. Name and text look-ups outside
   // the range give "", numeric ids and counts give "0", and item sets are filtered by level,
   // topic id and skill id, where -1 means any. Item 1003 is inactive and has no answers, yet it
   // is still counted and included in sets.
   const Case cases[] = {
      {"getTopicName", {"-1"}, ""},
      {"getTopicName", {"1"}, ""},
      {"getTopicName", {"0"}, "T"},
      {"getTopicLevel", {"0"}, "E"},
      {"getTopicSource", {"0"}, "src1"},
      {"getTopicSubject", {"0"}, "M"},
      {"getTopicGradeBand", {"0"}, "ES"},
      {"getTopicNameById", {"1"}, "T"},
      {"getTopicLevelById", {"2"}, ""},
      {"getSubTopicCount", {"0"}, "1"},
      {"getSubTopicCount", {"1"}, "0"},
      {"getSubTopicName", {"0", "0"}, "sub10"},
      {"getSubTopicName", {"0", "1"}, ""},
      {"getSkillCount", {"0", "0"}, "2"},
      {"getSkillName", {"0", "0", "1"}, "s101"},
      {"getSkillName", {"0", "0", "2"}, ""},
      {"getSkillNameById", {"100"}, "s100"},
      {"getItemCount", {"0", "0", "1"}, "2"},
      {"getItemCount", {"0", "-1", "1"}, "0"},
      {"getItemId", {"0", "0", "1", "1"}, "1003"},
      {"getItemId", {"0", "0", "1", "2"}, "0"},
      {"getItemDesc", {"0", "0", "0", "0"}, "d1001"},
      {"getItemStatus", {"0", "0", "1", "1"}, "I"},
      {"getItemQuestion", {"0", "0", "1", "0"}, "q1002"},
      {"getItemAnswer", {"0", "0", "1", "0", "1"}, "a1002_1"},
      {"getItemAnswer", {"0", "0", "1", "0", "2"}, ""},
      {"getItemAnswer", {"0", "0", "1", "1", "0"}, ""},
      {"getIndexesFromItemId", {"1003"}, "0 0 1 1"},
      {"getIndexesFromItemId", {"1004"}, ""},
      {"getSkillIdByItemId", {"1002"}, "101"},
      {"getTopicIdByItemId", {"1002"}, "1"},
      {"getTopicIdByItemId", {"5"}, "0"},
      {"getItemIdRange", {}, "1001 1003"},
      {"getTotalItemCount", {}, "3"},
      {"createItemSet", {"All", "-1", "-1"}, "3"},
      {"getItemFromSet", {"2"}, "1003"},
      {"getItemFromSet", {"3"}, ""},
      {"getItemFromSet", {"-1"}, ""},
      {"createItemSet", {"E", "1", "101"}, "2"},
      {"getItemFromSet", {"0"}, "1002"},
      {"createItemSet", {"e", "-1", "-1"}, "0"},
      {"createItemSet", {"All", "2", "-1"}, "0"},
      {"getQuestionFromItemId", {"1001"}, "q1001"},
      {"getQuestionFromItemId", {"1"}, ""},
      {"getAnswerFromItemId", {"1001", "1"}, "a1001_1"},
      {"getAnswerFromItemId", {"1001", "2"}, ""},
      {"isCorrectAnswerFromItemId", {"1001", "0"}, "1"},
      {"isCorrectAnswerFromItemId", {"1001", "-1"}, "0"},
   };
   // Failures print the method and its first argument, so a case can be found in the table.
   for (const Case& c : cases)
      EXPECT_EQ(call(c.method, c.args), c.expected) << c.method << " " << (c.args.empty() ? "" : c.args[0]);
   // An index equal to the count is one past the end and gives "".
   EXPECT_EQ(call("getTopicName", {call("getTopicCount").c_str()}), "");

   // clear empties the items, the current item set and the recent-item list together.
   call("clear");
   EXPECT_EQ(call("getTotalItemCount"), "0");
   EXPECT_EQ(call("getItemFromSet", {"0"}), "");
   EXPECT_TRUE(bank->getRecentItems().empty());
}

TEST_F(ItemBankTest, LongTextsComeBackWhole)
{
   // A 20013-character question, far longer than any short console buffer, has to come back
   // unchanged.
   const std::string question = "<math>" + std::string(20000, 'x') + "</math>";
   const std::string longAnswer(9000, 'y');
   writeText("topics/long.xml",
             topic(1, "Long", "E", 0, 0,
                   subTopic(10, skill(100, "s", 0,
                                      item(1001, "A", answer(1, longAnswer, 1) + answer(2, "b", 0), question)))));
   ASSERT_EQ(call("loadTopic", {"topics/long.xml"}), "1");
   EXPECT_EQ(call("getItemQuestion", {"0", "0", "0", "0"}), question);
   // getQuestion takes a pipe-separated string that begins with the item id.
   EXPECT_EQ(call("getQuestion", {"1001|2|0|0|1"}), question);
   // The long first answer is returned whole at answer index 0.
   EXPECT_EQ(call("getAnswer", {"1001|2|0|0|1", "0"}), longAnswer);
   // The C++ call returns the same text as the console call.
   EXPECT_EQ(bank->getQuestion("1001|2|0|0|1"), question);

   // Menu lists are not cut either.
   const std::string name(700, 'n');
   writeText("topics/name.xml", smallTopic(2, name, "E", 0, 0));
   ASSERT_EQ(call("loadTopic", {"topics/name.xml"}), "1");
   // Both topics are level E with sort 0, so "Long" comes before the 700 'n' name by name order.
   EXPECT_EQ(call("getTopicList", {"E"}), "Long|1|" + name + "|2|");
}

TEST_F(ItemBankTest, DeleteTopicRemovesOnlyWritableFiles)
{
   writeText("topics/gone.xml", smallTopic(1, "Gone", "E", 0, 0));
   ASSERT_EQ(call("loadTopic", {"topics/gone.xml"}), "1");
   // A file under topics/ is deleted and "1" is returned.
   EXPECT_EQ(call("deleteTopic", {"topics/gone.xml"}), "1");
   EXPECT_FALSE(fileExists("topics/gone.xml"));
   EXPECT_EQ(call("getTopicCount"), "1"); // loaded topics stay
   // Once the file is gone, a second delete returns "0".
   EXPECT_EQ(call("deleteTopic", {"topics/gone.xml"}), "0");

   writeText("kept.xml", "x");
   const std::string absolute = mFolder->file("kept.xml");
   // A path that climbs out of the folder, a file at the folder root, and an absolute path are
   // each refused.
   for (const char* refused : {"../kept.xml", "kept.xml", absolute.c_str()})
   {
      messages().clear();
      EXPECT_EQ(call("deleteTopic", {refused}), "0") << refused;
      // Each refusal prints exactly one message.
      EXPECT_EQ(messages().size(), 1u) << refused;
   }
   // None of the refused paths removed the file.
   EXPECT_TRUE(fileExists("kept.xml"));
}

TEST_F(ItemBankTest, DumpPrintsOneLinePerRecord)
{
   writeText("topics/d.xml", smallTopic(1, "D", "E", 0, 0));
   ASSERT_EQ(call("loadTopic", {"topics/d.xml"}), "1");
   messages().clear();
   // dump prints one line per topic, subtopic, skill, item and answer, indented three more spaces
   // at each depth.
   call("dump");
   std::vector<std::string> lines;
   for (const CapturedMessage& message : messages())
      lines.push_back(message.text);
   // The answer ids come from answers(1000, 3, 1), which gives item id × 10 + i.
   const std::vector<std::string> expected = {
      "Topic - ID:1",           "   SubTopic - ID:10",          "      Skill - ID:100",
      "         Item - ID:1000", "            Answer - ID:10000", "            Answer - ID:10001",
      "            Answer - ID:10002",
   };
   EXPECT_EQ(lines, expected);
}
