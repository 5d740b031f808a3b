#ifndef LEARNING_ITEMBANKINTERFACE_H
#define LEARNING_ITEMBANKINTERFACE_H

// The maths question bank: topics loaded from XML topic files, looked up by
// position or id, listed as sorted menus, and drawn as randomised questions
// described by seed texts (see QuestionSeed). Games find the bank under the
// object name "ItemBank".
//
// Ids are expected to be unique across loaded topics; look-ups by id take
// the first match in walk order (topics, subtopics, skills, items, each in
// list order). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "console/simObject.h"
#include "learning/itemBankRecords.h"
#include "math/mRandom.h"

class TiXmlElement;

class ItemBankInterface : public SimObject
{
   typedef SimObject Parent;

public:
   // Most recent first; the oldest beyond this many is dropped.
   static const S32 MaxRecentItems = 250;
   // Draws of one getQuestionSeed before a refused item is used anyway.
   static const S32 MaxSeedTries = 20;

   ItemBankInterface();
   ~ItemBankInterface() override;
   DeclareConsoleClass(ItemBankInterface);

   // The bank named "ItemBank", or null when there is none of this class.
   static ItemBankInterface* findBank();

   // ---- loading --------------------------------------------------------------
   // The extra texts are stored only when all three are given. A topic whose
   // id is already loaded is dropped and the load still succeeds.
   bool loadTopic(const char* fileName, const char* subjectName = nullptr, const char* packId = nullptr,
                  const char* imageCacheDir = nullptr);
   // Deletes the file from disk when it passes the write check.
   bool deleteTopic(const char* fileName);
   void clear();
   void dump() const;

   // ---- positions and ids ----------------------------------------------------
   S32 getTopicCount() const { return S32(mTopics.size()); }
   // Null for any index outside its list.
   BankTopic* getTopic(S32 topicIdx) const;
   BankSubTopic* getSubTopic(S32 topicIdx, S32 subTopicIdx) const;
   BankSkill* getSkill(S32 topicIdx, S32 subTopicIdx, S32 skillIdx) const;
   BankItem* getItem(S32 topicIdx, S32 subTopicIdx, S32 skillIdx, S32 itemIdx) const;

   BankTopic* findTopicById(S32 topicId) const;
   BankSkill* findSkillById(S32 skillId) const;
   // Looks in the recent items first (leaving them as they are), then walks
   // the bank; an item found by the walk is remembered when asked.
   BankItem* findItemById(S32 itemId, bool remember);
   // "%d %d %d %d" topic, subtopic, skill and item index; "" when absent.
   std::string getIndexesFromItemId(S32 itemId) const;
   S32 getSkillIdByItemId(S32 itemId) const;
   S32 getTopicIdByItemId(S32 itemId) const;
   // Smallest id and 1000000, largest id and 0.
   void getItemIdRange(S32& minId, S32& maxId) const;
   S32 getTotalItemCount() const;
   void countActiveItems(BankTopic* topic);

   // ---- menus and item sets --------------------------------------------------
   std::string getLevelList() const;
   std::string getTopicList(const char* levelId) const;
   std::string getSkillList(S32 topicId) const;
   // "All", -1 and -1 match everything.
   S32 createItemSet(const char* levelName, S32 topicId, S32 skillId);
   std::string getItemFromSet(S32 idx) const;

   // ---- questions and seeds --------------------------------------------------
   // skills: comma-separated skill ids; a negative one means every skill of
   // the topic that has active items. "" when no item could be drawn.
   std::string getQuestionSeed(S32 topicId, const char* skills, S32 answerCount);
   std::string getNextQuestionSeed(const char* previousSeed);
   std::string getItemSeed(S32 idx, S32 answerCount);
   void debugBuildAllSeeds();
   // The readers below check every number of the seed before using it.
   std::string getQuestion(const char* seed);
   std::string getAnswer(const char* seed, S32 answerIdx);
   std::string getAnswerId(const char* seed, S32 answerIdx);
   std::string getCorrectAnswer(const char* seed) const;
   std::string getNumberOfAnswers(const char* seed) const;
   // The seed with the correct answer moved to newIdx; "" for a seed whose
   // count, positions or order fields do not fit.
   std::string setCorrectAnswerIdx(const char* seed, S32 newIdx) const;
   std::string getQuestionFromItemId(S32 itemId);
   std::string getAnswerFromItemId(S32 itemId, S32 answerIdx);
   bool isCorrectAnswerFromItemId(S32 itemId, S32 answerIdx);
   S32 getRandomIndex(S32 answerCount);

   std::string buildQuestionSeed(BankItem* item, S32 count);
   void buildSkillSet(S32 topicId, const char* skillList);
   bool isItemAcceptable(const BankItem* item) const;
   std::string getQuestionSeedForSkill(S32 skillId, S32 count);
   void rememberItem(BankItem* item);

   // ---- retail packs (consumerPackExport.cpp) ---------------------------------
   // Keeps only demo items, then drops skills, subtopics and topics left empty.
   void filterRetailItems();
   // Marks items that cannot be shown ("I"), then writes below basePath the
   // filter lists, "curriculum.xml" and a PNG per question and answer.
   void exportConsumerPacks(const char* basePath);
   enum RenderResult
   {
      RenderFailed = 0,
      RenderDone = 1,
      RenderTooTall = 2
   };
   // Renders an IML page text; with write, as a 500-px-wide PNG at path.
   // maxHeight <= 0 sets no limit.
   static RenderResult renderItemText(const char* text, S32 maxHeight, const char* labelOrPath, bool write);

   // Tests fix the draws through this.
   void setRandomSeed(S32 seed) { mRandom.setSeed(seed); }
   const std::vector<BankItem*>& getRecentItems() const { return mRecentItems; }
   const std::vector<BankSkill*>& getSkillSet() const { return mSkillSet; }

private:
   // Where an item sits; indexes are positions in their lists.
   struct ItemPlace
   {
      BankTopic* topic;
      BankSkill* skill;
      BankItem* item;
      S32 topicIdx, subTopicIdx, skillIdx, itemIdx;
   };
   // Calls visit for every item in walk order until it answers true; the
   // place it stopped at, or null.
   template <class Visit> bool walkItems(Visit visit, ItemPlace* found = nullptr) const;

   std::unique_ptr<BankTopic> readTopic(const TiXmlElement* element) const;
   // Random value read unsigned, modulo count (count > 0).
   U32 draw(U32 count);

   MRandomLCG mRandom;
   std::vector<std::unique_ptr<BankTopic>> mTopics;
   std::vector<BankSkill*> mSkillSet;
   std::vector<BankItem*> mRecentItems;
   std::vector<BankItem*> mItemSet;
};

#endif
