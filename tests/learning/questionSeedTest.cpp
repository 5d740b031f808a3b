// Question seeds: drawing items while keeping recent ones out, building the
// seed text, and reading seeds back, including seeds that are malformed.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "learningTestFixture.h"
#include "learning/itemBankInterface.h"
#include "learning/questionSeed.h"

using namespace TopicXML;

namespace
{
// Topic 1: skill 11 with five items (1101..1105, four answers, answer 2
// correct), skill 12 with two items (1201, 1202, three answers, answer 0
// correct), skill 13 with only an inactive item (1301), skill 14 whose item
// 1401 has no correct answer. Topic 2: skill 21 with items 2005 and 2050.
std::string seedTopicOne()
{
   // The item, answers, skill, subTopic and topic helpers build the XML text; answers(id, count,
   // correct) takes the correct answer's index, and -1 gives none.
   std::string five, two;
   for (int id = 1101; id <= 1105; id++)
      five += item(id, "A", answers(id, 4, 2));
   for (int id = 1201; id <= 1202; id++)
      two += item(id, "A", answers(id, 3, 0));
   // Skills 11 and 12 sit in subtopic 10, and skills 13 and 14 in subtopic 11.
   return topic(1, "One", "E", 0, 0,
                subTopic(10, skill(11, "five", 0, five) + skill(12, "two", 0, two)) +
                   subTopic(11, skill(13, "inactive", 0, item(1301, "I", answers(1301, 2, 0))) +
                                   skill(14, "noCorrect", 0, item(1401, "A", answers(1401, 3, -1)))));
}

std::string seedTopicTwo()
{
   // Item 2050 is written before 2005; stepping through seeds still visits 2005 first, so the step
   // goes by id and not by file order.
   return topic(2, "Two", "E", 0, 0,
                subTopic(20, skill(21, "far", 0,
                                   item(2050, "A", answers(2050, 2, 1)) + item(2005, "A", answers(2005, 2, 1)))));
}

class QuestionSeedTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      // The ASSERTs below end the test if either topic fails to load.
      bank = make<ItemBankInterface>("ItemBankInterface");
      writeText("seeds/one.xml", seedTopicOne());
      writeText("seeds/two.xml", seedTopicTwo());
      ASSERT_TRUE(bank->loadTopic("seeds/one.xml"));
      ASSERT_TRUE(bank->loadTopic("seeds/two.xml"));
      // A fixed random seed makes every draw in these tests repeat from run to run.
      bank->setRandomSeed(12345);
   }

   // The second argv slot is left null, and the method name and the arguments go around it; for
   // example, call("getAnswer", {seed, "0"}) passes 4 entries.
   std::string call(const char* method, std::vector<const char*> args = {})
   {
      std::vector<const char*> argv = {method, nullptr};
      argv.insert(argv.end(), args.begin(), args.end());
      return Con::execute(bank, S32(argv.size()), argv.data());
   }

   // Checks a seed's shape against the item's answer count and its correct answer.
   static void expectWellFormed(const std::string& text, S32 itemAnswers, S32 correctAnswer)
   {
      const QuestionSeed seed(text.c_str());
      const S32 n = seed.number(QuestionSeed::CountField);
      ASSERT_EQ(seed.fieldCount(), 3 + n) << text;
      const S32 position = seed.number(QuestionSeed::CorrectField);
      ASSERT_GE(position, 0) << text;
      ASSERT_LT(position, n) << text;
      std::set<S32> seen;
      for (S32 i = 0; i < n; i++)
      {
         const S32 k = seed.number(QuestionSeed::FirstOrderField + i);
         ASSERT_TRUE(k >= 0 && k < itemAnswers) << text;
         seen.insert(k);
      }
      ASSERT_EQ(S32(seen.size()), n) << text;
      ASSERT_EQ(seed.number(QuestionSeed::FirstOrderField + position), correctAnswer) << text;
   }

   ItemBankInterface* bank = nullptr;
};
} // namespace

TEST_F(QuestionSeedTest, SeedsShowEveryAnswerTheItemHasAndAlwaysTheCorrectOne)
{
   // Item 1201 has three answers, so asking for four shows three.
   BankItem* three = bank->findItemById(1201, false);
   const std::string seed = bank->buildQuestionSeed(three, 4);
   expectWellFormed(seed, 3, 0);
   EXPECT_EQ(QuestionSeed(seed.c_str()).number(QuestionSeed::CountField), 3);
   EXPECT_EQ(seed.substr(0, 7), "1201|3|");

   // Two of four answers shown: the correct one is swapped in when missed.
   BankItem* four = bank->findItemById(1101, false);
   // 1000 draws of two answers out of four: each one must still include answer 2 at the correct
   // position.
   for (int i = 0; i < 1000; i++)
      expectWellFormed(bank->buildQuestionSeed(four, 2), 4, 2);

   // A count of 0 or below gives a seed with no answers and correct position -1.
   EXPECT_EQ(bank->buildQuestionSeed(four, 0), "1101|0|-1|");
   EXPECT_EQ(bank->buildQuestionSeed(four, -3), "1101|0|-1|");
   // Many builds leave the recent list at its cap of MaxRecentItems.
   EXPECT_EQ(bank->getRecentItems().size(), size_t(ItemBankInterface::MaxRecentItems));
}

TEST_F(QuestionSeedTest, ItemsThatCannotMakeASeedReportIt)
{
   // Item 1401 has no correct answer, so no seed is built and the reason is printed.
   EXPECT_EQ(bank->buildQuestionSeed(bank->findItemById(1401, false), 3), "");
   EXPECT_TRUE(printed("buildQuestionSeed:  Seeded question does not contain a correct answer."));
   EXPECT_EQ(bank->buildQuestionSeed(nullptr, 3), "");
   EXPECT_TRUE(printed("buildQuestionSeed:  Item is NULL."));
   // Failed builds leave the recent list untouched.
   EXPECT_TRUE(bank->getRecentItems().empty());

   // An unknown skill and an empty skill id both give an empty seed.
   EXPECT_EQ(call("getQuestionSeed", {"1", "99", "4"}), "");
   EXPECT_EQ(call("getQuestionSeed", {"1", "", "4"}), "");
   messages().clear();
   // No item of skill 12 has five answers.
   EXPECT_EQ(call("getQuestionSeed", {"1", "12", "5"}), "");
   // The draw tries 20 times, and each failed try prints both messages.
   EXPECT_EQ(countMessages("getQuestionSeed: skill (12) does not contain questions."), 20);
   EXPECT_EQ(countMessages("getQuestionSeed: item (NULL) not acceptable."), 20);
   EXPECT_TRUE(printed("buildQuestionSeed:  Item is NULL."));
}

TEST_F(QuestionSeedTest, RecentItemsInTheWindowAreRefused)
{
   // Looking items up with true records them as recent, so 1105 and 1104 are the two most recent
   // here.
   BankItem* items[5];
   for (int i = 0; i < 5; i++)
      items[i] = bank->findItemById(1101 + i, true);
   // Five items in the skill set: a window of two.
   bank->buildSkillSet(1, "11");
   EXPECT_FALSE(bank->isItemAcceptable(items[4]));
   EXPECT_FALSE(bank->isItemAcceptable(items[3]));
   EXPECT_TRUE(bank->isItemAcceptable(items[2]));
   EXPECT_TRUE(bank->isItemAcceptable(items[0]));
   // A null item is never acceptable.
   EXPECT_FALSE(bank->isItemAcceptable(nullptr));

   // Two items: a window of none.
   BankItem* a = bank->findItemById(1201, true);
   BankItem* b = bank->findItemById(1202, true);
   bank->buildSkillSet(1, "12");
   EXPECT_TRUE(bank->isItemAcceptable(a));
   EXPECT_TRUE(bank->isItemAcceptable(b));

   // Drawn seeds never repeat one of the two most recent items.
   for (int i = 0; i < 200; i++)
   {
      // The recent list is copied before each draw, since the draw itself changes it.
      const std::vector<BankItem*> recent = bank->getRecentItems();
      const std::string seed = call("getQuestionSeed", {"1", "11", "4"});
      const S32 id = QuestionSeed(seed.c_str()).number(QuestionSeed::ItemIdField);
      // Index 0 is the most recent item and index 1 the one before it.
      ASSERT_NE(id, recent[0]->id);
      ASSERT_NE(id, recent[1]->id);
   }
}

TEST_F(QuestionSeedTest, WhenEveryItemIsRecentTheLastDrawIsUsedAfterTwentyTries)
{
   // Both items of skill 12 become recent before the draw, so every try is refused.
   BankItem* a = bank->findItemById(1201, true);
   BankItem* b = bank->findItemById(1202, true);
   messages().clear();
   // The skill listed three times: six items counted, a window of two.
   const std::string seed = call("getQuestionSeed", {"1", "12,12,12", "3"});
   const S32 id = QuestionSeed(seed.c_str()).number(QuestionSeed::ItemIdField);
   // After 20 refusals the last drawn item is used anyway.
   EXPECT_TRUE(id == 1201 || id == 1202) << seed;
   EXPECT_EQ(countMessages("getQuestionSeed: item (1201) not acceptable.") +
                countMessages("getQuestionSeed: item (1202) not acceptable."),
             20);
   // The item used goes to the front of the recent list.
   EXPECT_EQ(bank->getRecentItems()[0]->id, id);
   (void)a;
   (void)b;
}

TEST_F(QuestionSeedTest, ANegativeSkillIdDrawsFromEveryActiveSkillOfTheTopic)
{
   // Any -1 gives every active skill of the topic in the topic's order, each once, and not the
   // listed order. Skill 13 is left out because its only item is inactive.
   bank->buildSkillSet(1, "12,-1,11");
   std::vector<S32> ids;
   for (BankSkill* skill : bank->getSkillSet())
      ids.push_back(skill->id);
   EXPECT_EQ(ids, (std::vector<S32>{11, 12, 14}));

   // The unknown id 99 and the empty entry are dropped, and the listed order is kept.
   bank->buildSkillSet(1, "99,12,,11");
   ids.clear();
   for (BankSkill* skill : bank->getSkillSet())
      ids.push_back(skill->id);
   EXPECT_EQ(ids, (std::vector<S32>{12, 11}));
   // Topic 5 does not exist, so the set is empty.
   bank->buildSkillSet(5, "-1");
   EXPECT_TRUE(bank->getSkillSet().empty());

   // Skill 14 never shows up because its item builds no seed (the empty result is skipped), and
   // skill 13 is not in the set.
   std::set<S32> skills;
   for (int i = 0; i < 200; i++)
   {
      const std::string seed = call("getQuestionSeed", {"1", "-1", "2"});
      if (!seed.empty())
         skills.insert(bank->getSkillIdByItemId(QuestionSeed(seed.c_str()).number(QuestionSeed::ItemIdField)));
   }
   EXPECT_EQ(skills, (std::set<S32>{11, 12}));
}

TEST_F(QuestionSeedTest, NextSeedStepsToTheNextIdAndWraps)
{
   struct Case
   {
      const char* previous;
      const char* expectedItem; // "" when the result is the previous seed
   };
   // The next seed uses the lowest item id above the previous one across both topics, inactive
   // 1301 included. Past the highest id, or from any id not above it, it wraps to 1101. For
   // example, 1500 steps to 2005. A seed with no id or no count comes back unchanged.
   const Case cases[] = {
      {"1105|2|0|2|0", "1201"}, {"1202|2|0|0|1", "1301"}, {"1401|2", "2005"},
      {"2005|2", "2050"},       {"2050|2", "1101"},       {"3000|2", "1101"},
      {"2147483647|2", "1101"}, {"-2147483648|2", "1101"}, {"1500|2", "2005"},
      {"|2|0", ""},             {"1101", ""},             {"", ""},
   };
   for (const Case& c : cases)
   {
      const std::string next = call("getNextQuestionSeed", {c.previous});
      if (!c.expectedItem[0])
      {
         EXPECT_EQ(next, c.previous);
         continue;
      }
      EXPECT_EQ(std::string(QuestionSeed(next.c_str()).field(QuestionSeed::ItemIdField)), c.expectedItem)
         << c.previous;
   }
   // The count is cut to the item's answers.
   EXPECT_EQ(QuestionSeed(call("getNextQuestionSeed", {"1105|9"}).c_str()).number(QuestionSeed::CountField), 3);

   // With no items loaded, the previous seed comes back unchanged.
   bank->clear();
   EXPECT_EQ(call("getNextQuestionSeed", {"1105|2"}), "1105|2");
}

TEST_F(QuestionSeedTest, ReadersTakeEverythingFromTheSeed)
{
   // Order fields are 3, 0, 2, 1: position 0 shows answer 3, position 1 answer 0 (id 11010), and
   // the correct position is 2.
   const char* seed = "1101|4|2|3|0|2|1";
   EXPECT_EQ(call("getQuestion", {seed}), "q1101");
   EXPECT_EQ(call("getAnswer", {seed, "0"}), "a1101_3");
   EXPECT_EQ(call("getAnswer", {seed, "2"}), "a1101_2");
   EXPECT_EQ(call("getAnswerId", {seed, "1"}), "11010");
   EXPECT_EQ(call("getCorrectAnswer", {seed}), "2");
   EXPECT_EQ(call("getNumberOfAnswers", {seed}), "4");
   // A position past the order fields reads answer 0.
   EXPECT_EQ(call("getAnswer", {seed, "9"}), "a1101_0");
   EXPECT_EQ(call("getAnswerId", {seed, "9"}), "11010");
   // Making position 0 correct swaps order values 3 and 1 and sets the position field to 0; a
   // well-formed seed is rewritten without looking up item 1234.
   EXPECT_EQ(call("setCorrectAnswerIdx", {"1234|4|2|3|0|1|2", "0"}), "1234|4|0|1|0|3|2");
   EXPECT_EQ(call("setCorrectAnswerIdx", {"1234|4|2|3|0|1|2", "2"}), "1234|4|2|3|0|1|2");
   // Item 77 does not exist, so getQuestion gives nothing.
   EXPECT_EQ(call("getQuestion", {"77|4|2"}), "");
   // A bound of 0 or below gives 0; otherwise the result lies in [0, bound).
   EXPECT_EQ(call("getRandomIndex", {"0"}), "0");
   EXPECT_EQ(call("getRandomIndex", {"-4"}), "0");
   for (int i = 0; i < 50; i++)
   {
      const int index = std::stoi(call("getRandomIndex", {"3"}));
      ASSERT_TRUE(index >= 0 && index < 3);
   }
   // Reading a question remembers its item.
   EXPECT_EQ(bank->getRecentItems().front()->id, 1101);

   // Every seed built by the C++ entry points reads back the same way.
   const std::string built = bank->buildQuestionSeed(bank->findItemById(1102, false), 4);
   const S32 correct = std::stoi(bank->getCorrectAnswer(built.c_str()));
   EXPECT_EQ(bank->getAnswer(built.c_str(), correct), "a1102_2");
   EXPECT_EQ(bank->getNumberOfAnswers(built.c_str()), "4");
   // findBank finds the bank only once it is named "ItemBank".
   EXPECT_EQ(ItemBankInterface::findBank(), nullptr);
   bank->assignName("ItemBank");
   EXPECT_EQ(ItemBankInterface::findBank(), bank);
}

TEST_F(QuestionSeedTest, MalformedSeedsAreRefusedWithTheirErrors)
{
   // Item 1101 has four answers.
   const char* seeds[] = {"1101|99|0|1", "1101|4|-1|3|0|1|2", "1101|4|2|7|0|1|2", "|||", "", "1101|0|0",
                          "1101|2|1|0", "1101|-5|0|1", "99999999999999|4|2|3|0|1|2", "1101|4|2|3|0||2"};
   for (const char* seed : seeds)
   {
      // This loop only runs each entry point with extreme indices; no results are checked.
      for (const char* index : {"0", "3", "-1", "-3", "2147483647", "-2147483648"})
      {
         call("getAnswer", {seed, index});
         call("getAnswerId", {seed, index});
         call("setCorrectAnswerIdx", {seed, index});
      }
      call("getQuestion", {seed});
      call("getCorrectAnswer", {seed});
      call("getNumberOfAnswers", {seed});
      call("getNextQuestionSeed", {seed});
   }

   for (const char* seed : seeds)
   {
      // Only the 26-character seed is longer than 20, and it is skipped.
      if (std::string(seed).size() > 20)
         continue; // well formed; the item is not looked up
      messages().clear();
      const std::string result = call("setCorrectAnswerIdx", {seed, "0"});
      // The order value 7 is out of range, yet the swap still runs: positions 0 and 2 trade 7 and
      // 1.
      if (std::string(seed) == "1101|4|2|7|0|1|2")
      {
         EXPECT_EQ(result, "1101|4|0|1|0|7|2");
         continue;
      }
      EXPECT_EQ(result, "") << seed;
      EXPECT_TRUE(printed("setCorrectAnswerIdx: Seed (" + std::string(seed) + ") question ID is not valid."))
         << seed;
   }
   // Positions must lie in [0, 4) for a count of 4, so 4 and -1 are refused.
   EXPECT_EQ(call("setCorrectAnswerIdx", {"1101|4|2|3|0|1|2", "4"}), "");
   EXPECT_EQ(call("setCorrectAnswerIdx", {"1101|4|2|3|0|1|2", "-1"}), "");

   messages().clear();
   // getAnswer does check the order value, so 7 is refused here.
   EXPECT_EQ(call("getAnswer", {"1101|4|2|7|0|1|2", "0"}), "");
   EXPECT_TRUE(printed("getAnswer: Answer index (0) for seed (1101|4|2|7|0|1|2) is not valid."));
   EXPECT_EQ(call("getAnswer", {"1101|4|2|3|0|1|2", "-3"}), "");
   EXPECT_TRUE(printed("getAnswer: Answer index (-3) for seed (1101|4|2|3|0|1|2) is not valid."));
   EXPECT_EQ(call("getAnswerId", {"1101|4|2|3|-1|1|2", "1"}), "");
   EXPECT_TRUE(printed("getAnswerId: Answer index (1) for seed (1101|4|2|3|-1|1|2) is not valid."));
   EXPECT_EQ(call("getAnswer", {"|4|2|3", "0"}), "");
   EXPECT_TRUE(printed("getAnswer: Seed (|4|2|3) question ID is not valid."));
   EXPECT_EQ(call("getQuestion", {""}), "");
   EXPECT_TRUE(printed("getQuestion: Seed () question ID is not valid."));
   // getCorrectAnswer reports a short seed under the getQuestion name.
   EXPECT_EQ(call("getCorrectAnswer", {"1101|4"}), "");
   EXPECT_TRUE(printed("getQuestion: Seed (1101|4) question ID is not valid."));
}

TEST_F(QuestionSeedTest, ItemSeedsCountItemsInWalkOrder)
{
   // Items are counted in walk order, 1101 to 1105 at 0 to 4, so index 5 is 1201.
   EXPECT_EQ(QuestionSeed(call("getItemSeed", {"5", "3"}).c_str()).number(0), 1201);
   messages().clear();
   // Index 11 is past the last item, so the count is printed and nothing is returned.
   EXPECT_EQ(call("getItemSeed", {"11", "3"}), "");
   EXPECT_TRUE(printed("11 Seeds"));
   EXPECT_EQ(call("getItemSeed", {"-1", "3"}), "");

   messages().clear();
   // Of all the items, only 1401, which has no correct answer, yields a bad seed.
   call("debugBuildAllSeeds");
   EXPECT_EQ(countMessages("ERROR BAD SEED"), 1); // item 1401
   EXPECT_TRUE(printed("11 Seeds"));
   EXPECT_TRUE(printed("Seed: "));
}
