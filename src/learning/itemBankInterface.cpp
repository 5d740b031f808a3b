/*
 * Holds a tree of topics, sub-topics, skills, items and answers read from XML topic files, and
 * serves it to script through console methods by position, by id, as sorted menu text and as
 * question seeds. A seed is built by buildQuestionSeed from the item id, the answer count, the
 * position of the correct answer and a random answer order; getQuestion, getAnswer and the other
 * seed readers later parse it back. A short list of recent items works both as a lookup cache for
 * findItemById and as the repeat filter in isItemAcceptable. That list, the item set and the skill
 * set hold raw pointers into the owned topics, so they must be emptied before the topics are.
 * Loading repaints the canvas now and then, using one timestamp for all banks.
 */
#include "learning/itemBankInterface.h"

#include <tinyxml.h>

#include <cmath>
#include <cstring>

#include "console/consoleObject.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "gui/core/guiCanvas.h"
#include "learning/menuList.h"
#include "learning/questionSeed.h"
#include "learning/xmlFile.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(ItemBankInterface);
ConsoleClassDoc(ItemBankInterface,
                "The maths question bank: topics loaded from XML files, looked up by position or id, listed "
                "as menus and drawn as randomised questions. Games find it under the name ItemBank.");

namespace
{
   // Size of the buffer that deleteTopic expands a script-given filename into.
   const U32 MaxPath = 1024;
   // Long loads keep the screen alive at about 30 frames a second.
   const U32 RepaintIntervalMs = 33;
   U32 gLastRepaintTime = 0; // shared by every bank

   // Paints only when a canvas exists, but resets the timer either way. The next due check then
   // counts from this moment.
   void repaintCanvas()
   {
      if (Canvas)
         Canvas->paint();
      gLastRepaintTime = Platform::getRealMilliseconds();
   }

   // Called once per item while a file is read, so a big file gets at most one paint per interval
   // rather than one per item.
   void repaintCanvasWhenDue()
   {
      if (Platform::getRealMilliseconds() - gLastRepaintTime > RepaintIntervalMs)
         repaintCanvas();
   }

   // Copies the text and its terminating null into the console return buffer. Console methods
   // return a const char*, and the std::string they built is destroyed when they return.
   const char* returnText(const std::string& text)
   {
      char* buffer = Con::getReturnBuffer(U32(text.size() + 1));
      memcpy(buffer, text.c_str(), text.size() + 1);
      return buffer;
   }
}

// Seeded from the real-time clock, so each run draws different questions and answer orders.
ItemBankInterface::ItemBankInterface() : mRandom(S32(Platform::getRealMilliseconds()))
{
}

// Empties the pointer lists before the topics they point into, as clear does.
ItemBankInterface::~ItemBankInterface()
{
   clear();
}

// Null both when no object is named "ItemBank" and when the object with that name is of another
// class.
ItemBankInterface* ItemBankInterface::findBank()
{
   return dynamic_cast<ItemBankInterface*>(Sim::findObject("ItemBank"));
}

// Yields a value from 0 to count - 1. A count of zero would divide by zero; every caller in this
// class rules it out first, by a non-empty list or a positive count.
U32 ItemBankInterface::draw(U32 count)
{
   return U32(mRandom.nextInt()) % count;
}

// Visits items depth first in load order and stops at the first visit that returns true, copying
// that place to found. Visitors that always return false walk the whole tree, which is how counts,
// ranges and sets are gathered. The indexes in each place are the same positions that getTopic,
// getSubTopic, getSkill and getItem take.
template <class Visit> bool ItemBankInterface::walkItems(Visit visit, ItemPlace* found) const
{
   for (size_t t = 0; t < mTopics.size(); t++)
   {
      BankTopic* topic = mTopics[t].get();
      for (size_t s = 0; s < topic->subTopics.size(); s++)
      {
         BankSubTopic* subTopic = topic->subTopics[s].get();
         for (size_t k = 0; k < subTopic->skills.size(); k++)
         {
            BankSkill* skill = subTopic->skills[k].get();
            for (size_t i = 0; i < skill->items.size(); i++)
            {
               // Holds the topic, skill and item pointers plus all four indexes; the sub-topic
               // appears only as its index.
               const ItemPlace place{topic, skill, skill->items[i].get(), S32(t), S32(s), S32(k), S32(i)};
               if (visit(place))
               {
                  if (found)
                     *found = place;
                  return true;
               }
            }
         }
      }
   }
   return false;
}

// ---------------------------------------------------------------------------
// Loading

std::unique_ptr<BankTopic> ItemBankInterface::readTopic(const TiXmlElement* element) const
{
   // Each repeated child element becomes one entry, in document order. The tags are named
   // "SubTopics", "Skills", "Items" and "Answers" even though each one holds a single entry.
   std::unique_ptr<BankTopic> topic = std::make_unique<BankTopic>();
   topic->id = XMLFile::readInt(element, "TopicId");
   topic->name = XMLFile::readText(element, "TopicName");
   topic->levelId = XMLFile::readText(element, "LevelId");
   topic->sourceId = XMLFile::readText(element, "SourceId");
   topic->subjectId = XMLFile::readText(element, "SubjectId");
   topic->bandId = XMLFile::readText(element, "BandId");
   topic->topicSortLevel = XMLFile::readInt(element, "TopicSortLevel");
   topic->levelSortLevel = XMLFile::readInt(element, "LevelSortLevel");

   for (const TiXmlElement* subElement = element->FirstChildElement("SubTopics"); subElement;
        subElement = subElement->NextSiblingElement("SubTopics"))
   {
      std::unique_ptr<BankSubTopic> subTopic = std::make_unique<BankSubTopic>();
      subTopic->id = XMLFile::readInt(subElement, "SubTopicId");
      subTopic->name = XMLFile::readText(subElement, "SubTopicName");

      for (const TiXmlElement* skillElement = subElement->FirstChildElement("Skills"); skillElement;
           skillElement = skillElement->NextSiblingElement("Skills"))
      {
         std::unique_ptr<BankSkill> skill = std::make_unique<BankSkill>();
         skill->id = XMLFile::readInt(skillElement, "SkillId");
         skill->name = XMLFile::readText(skillElement, "SkillName");
         skill->skillSortLevel = XMLFile::readInt(skillElement, "SkillSortLevel");

         for (const TiXmlElement* itemElement = skillElement->FirstChildElement("Items"); itemElement;
              itemElement = itemElement->NextSiblingElement("Items"))
         {
            // Repaints inside the item loop, since items and their answers make up most of a file.
            repaintCanvasWhenDue();
            std::unique_ptr<BankItem> item = std::make_unique<BankItem>();
            item->id = XMLFile::readInt(itemElement, "ItemId");
            item->status = XMLFile::readText(itemElement, "Status");
            item->question = XMLFile::readText(itemElement, "Question");
            item->description = XMLFile::readText(itemElement, "ItemDesc");
            // Only Demo has an explicit default; the other fields take whatever readText gives for
            // a missing element.
            item->demo = XMLFile::readText(itemElement, "Demo", "0");

            for (const TiXmlElement* answerElement = itemElement->FirstChildElement("Answers"); answerElement;
                 answerElement = answerElement->NextSiblingElement("Answers"))
            {
               std::unique_ptr<BankAnswer> answer = std::make_unique<BankAnswer>();
               answer->id = XMLFile::readInt(answerElement, "AnswerId");
               answer->value = XMLFile::readText(answerElement, "Value");
               // Any non-zero Correct value marks the answer as correct, and an item may have more
               // than one correct answer.
               answer->correct = XMLFile::readInt(answerElement, "Correct") != 0;
               item->answers.push_back(std::move(answer));
            }
            skill->items.push_back(std::move(item));
         }
         subTopic->skills.push_back(std::move(skill));
      }
      topic->subTopics.push_back(std::move(subTopic));
   }
   return topic;
}

bool ItemBankInterface::loadTopic(const char* fileName, const char* subjectName, const char* packId,
                                  const char* imageCacheDir)
{
   // Paints before parsing, so the screen is updated even for a file with no items.
   repaintCanvas();

   TiXmlDocument document;
   const TiXmlElement* root = nullptr;
   // root stays null both when the file cannot be loaded and when it has no "Topics" element; both
   // cases report the same error.
   if (XMLFile::load(document, fileName))
      root = document.FirstChildElement("Topics");
   if (!root)
   {
      Con::errorf("ItemBank: unable to load topic file (%s)", fileName ? fileName : "");
      return false;
   }

   std::unique_ptr<BankTopic> topic = readTopic(root);
   // A topic whose id is already loaded is thrown away, but the call still returns true. The first
   // copy keeps its subject, pack and cache folder.
   if (findTopicById(topic->id))
      return true;

   // The three extra values are set only when all three are given. The one-argument console form
   // leaves them at their defaults, and cutUTF8 caps each one at its limit.
   if (subjectName && packId && imageCacheDir)
   {
      topic->subjectName = XMLFile::cutUTF8(subjectName, BankTopic::MaxSubjectName);
      topic->packId = XMLFile::cutUTF8(packId, BankTopic::MaxPackId);
      topic->imageCacheDir = XMLFile::cutUTF8(imageCacheDir, BankTopic::MaxImageCacheDir);
   }
   mTopics.push_back(std::move(topic));
   // Active counts are taken once, right after the topic is added.
   countActiveItems(mTopics.back().get());
   return true;
}

// The expanded path must pass the resource manager's write check and must contain a '/'. For
// example, "data/topic.xml" can pass, but a bare "topic.xml" expanded into the game folder itself
// is refused. A topic already loaded from the file stays in memory.
bool ItemBankInterface::deleteTopic(const char* fileName)
{
   char path[MaxPath];
   if (!fileName || !Con::expandFilename(fileName, path, sizeof(path)))
      return false;
   // Script-chosen: only what the game may write may be deleted.
   const char* refusal = ResourceManager::getWriteRefusal(path);
   if (!refusal && !strchr(path, '/'))
      refusal = "a file of the game folder itself, not of a folder inside it";
   if (refusal)
   {
      Con::errorf("ItemBank::deleteTopic - cannot delete '%s': not a writable path (%s).", path, refusal);
      return false;
   }
   // The result is the platform delete result: false when the file could not be removed.
   return Platform::fileDelete(path);
}

void ItemBankInterface::clear()
{
   // The lists refer into the topics.
   mSkillSet.clear();
   mRecentItems.clear();
   mItemSet.clear();
   mTopics.clear();
}

void ItemBankInterface::dump() const
{
   for (const std::unique_ptr<BankTopic>& topic : mTopics)
   {
      Con::printf("Topic - ID:%d", topic->id);
      for (const std::unique_ptr<BankSubTopic>& subTopic : topic->subTopics)
      {
         Con::printf("   SubTopic - ID:%d", subTopic->id);
         for (const std::unique_ptr<BankSkill>& skill : subTopic->skills)
         {
            Con::printf("      Skill - ID:%d", skill->id);
            for (const std::unique_ptr<BankItem>& item : skill->items)
            {
               Con::printf("         Item - ID:%d", item->id);
               for (const std::unique_ptr<BankAnswer>& answer : item->answers)
                  Con::printf("            Answer - ID:%d", answer->id);
            }
         }
      }
   }
}

// Adds to the existing counters instead of resetting them, so it must run once per topic, as
// loadTopic does. An item counts toward both its topic and its skill; sub-topics keep no count.
void ItemBankInterface::countActiveItems(BankTopic* topic)
{
   for (const std::unique_ptr<BankSubTopic>& subTopic : topic->subTopics)
      for (const std::unique_ptr<BankSkill>& skill : subTopic->skills)
         for (const std::unique_ptr<BankItem>& item : skill->items)
            if (item->isActive())
            {
               topic->activeItemCount++;
               skill->activeItemCount++;
            }
}

// ---------------------------------------------------------------------------
// Positions and ids

BankTopic* ItemBankInterface::getTopic(S32 topicIdx) const
{
   // Any index outside 0 to count - 1 gives null; the getters below check each level in turn, so
   // one bad index anywhere yields null.
   if (topicIdx < 0 || topicIdx >= S32(mTopics.size()))
      return nullptr;
   return mTopics[size_t(topicIdx)].get();
}

BankSubTopic* ItemBankInterface::getSubTopic(S32 topicIdx, S32 subTopicIdx) const
{
   BankTopic* topic = getTopic(topicIdx);
   if (!topic || subTopicIdx < 0 || subTopicIdx >= S32(topic->subTopics.size()))
      return nullptr;
   return topic->subTopics[size_t(subTopicIdx)].get();
}

BankSkill* ItemBankInterface::getSkill(S32 topicIdx, S32 subTopicIdx, S32 skillIdx) const
{
   BankSubTopic* subTopic = getSubTopic(topicIdx, subTopicIdx);
   if (!subTopic || skillIdx < 0 || skillIdx >= S32(subTopic->skills.size()))
      return nullptr;
   return subTopic->skills[size_t(skillIdx)].get();
}

BankItem* ItemBankInterface::getItem(S32 topicIdx, S32 subTopicIdx, S32 skillIdx, S32 itemIdx) const
{
   BankSkill* skill = getSkill(topicIdx, subTopicIdx, skillIdx);
   if (!skill || itemIdx < 0 || itemIdx >= S32(skill->items.size()))
      return nullptr;
   return skill->items[size_t(itemIdx)].get();
}

// Linear search; when ids repeat, the first topic in load order wins.
BankTopic* ItemBankInterface::findTopicById(S32 topicId) const
{
   for (const std::unique_ptr<BankTopic>& topic : mTopics)
      if (topic->id == topicId)
         return topic.get();
   return nullptr;
}

// Searches every topic, not one topic, so skill ids are treated as unique across the whole bank.
BankSkill* ItemBankInterface::findSkillById(S32 skillId) const
{
   for (const std::unique_ptr<BankTopic>& topic : mTopics)
      for (const std::unique_ptr<BankSubTopic>& subTopic : topic->subTopics)
         for (const std::unique_ptr<BankSkill>& skill : subTopic->skills)
            if (skill->id == skillId)
               return skill.get();
   return nullptr;
}

// A hit in the recent list is returned as is, without moving it to the front. Only a miss found by
// the full walk is added, and only when remember is true.
BankItem* ItemBankInterface::findItemById(S32 itemId, bool remember)
{
   for (BankItem* item : mRecentItems)
      if (item->id == itemId)
         return item;
   ItemPlace place;
   if (!walkItems([itemId](const ItemPlace& p) { return p.item->id == itemId; }, &place))
      return nullptr;
   if (remember)
      rememberItem(place.item);
   return place.item;
}

// Newest first, capped at MaxRecentItems by dropping the oldest. The same item may appear more
// than once, since each built seed adds it again.
void ItemBankInterface::rememberItem(BankItem* item)
{
   mRecentItems.insert(mRecentItems.begin(), item);
   if (S32(mRecentItems.size()) > MaxRecentItems)
      mRecentItems.pop_back();
}

// Gives the four positions as "topic subTopic skill item", for example "0 2 1 5", or "" when no
// item has that id.
std::string ItemBankInterface::getIndexesFromItemId(S32 itemId) const
{
   ItemPlace place;
   if (!walkItems([itemId](const ItemPlace& p) { return p.item->id == itemId; }, &place))
      return "";
   return std::to_string(place.topicIdx) + " " + std::to_string(place.subTopicIdx) + " " +
          std::to_string(place.skillIdx) + " " + std::to_string(place.itemIdx);
}

// Returns 0 when no item matches, which cannot be told apart from a skill whose id is 0; the same
// holds for getTopicIdByItemId.
S32 ItemBankInterface::getSkillIdByItemId(S32 itemId) const
{
   ItemPlace place;
   if (!walkItems([itemId](const ItemPlace& p) { return p.item->id == itemId; }, &place))
      return 0;
   return place.skill->id;
}

S32 ItemBankInterface::getTopicIdByItemId(S32 itemId) const
{
   ItemPlace place;
   if (!walkItems([itemId](const ItemPlace& p) { return p.item->id == itemId; }, &place))
      return 0;
   return place.topic->id;
}

// Starts from 1000000 and 0, so an empty bank reports minId 1000000 and maxId 0.
void ItemBankInterface::getItemIdRange(S32& minId, S32& maxId) const
{
   minId = 1000000;
   maxId = 0;
   walkItems([&](const ItemPlace& p) {
      minId = getMin(minId, p.item->id);
      maxId = getMax(maxId, p.item->id);
      return false;
   });
}

// Counts every item, active or not.
S32 ItemBankInterface::getTotalItemCount() const
{
   S32 count = 0;
   walkItems([&count](const ItemPlace&) {
      count++;
      return false;
   });
   return count;
}

// ---------------------------------------------------------------------------
// Menus and item sets

std::string ItemBankInterface::getLevelList() const
{
   // Lists each distinct level once. The sort level passed for a level is that of the first topic
   // seen with it, and topics without active items are still listed.
   MenuList list;
   for (const std::unique_ptr<BankTopic>& topic : mTopics)
      if (!list.hasText(topic->levelId.c_str()))
         list.add(topic->levelId.c_str(), topic->levelId.c_str(), topic->levelSortLevel);
   list.sort();
   return list.toString();
}

std::string ItemBankInterface::getTopicList(const char* levelId) const
{
   MenuList list;
   for (const std::unique_ptr<BankTopic>& topic : mTopics)
      if (topic->levelId == levelId && topic->activeItemCount >= 1)
         list.add(topic->name.c_str(), topic->id, topic->topicSortLevel);
   list.sort();
   return list.toString();
}

// Gathers skills with active items from every sub-topic of the topic; gives "" for an unknown
// topic.
std::string ItemBankInterface::getSkillList(S32 topicId) const
{
   BankTopic* topic = findTopicById(topicId);
   if (!topic)
      return "";
   MenuList list;
   for (const std::unique_ptr<BankSubTopic>& subTopic : topic->subTopics)
      for (const std::unique_ptr<BankSkill>& skill : subTopic->skills)
         if (skill->activeItemCount > 0)
            list.add(skill->name.c_str(), skill->id, skill->skillSortLevel);
   list.sort();
   return list.toString();
}

// Replaces the previous set. levelName must be non-null and is compared exactly, so only "All"
// with that case matches every level, and -1 matches any topic or skill. Inactive items are
// included.
S32 ItemBankInterface::createItemSet(const char* levelName, S32 topicId, S32 skillId)
{
   mItemSet.clear();
   const bool allLevels = !strcmp(levelName, "All");
   walkItems([&](const ItemPlace& p) {
      if ((allLevels || p.topic->levelId == levelName) && (topicId == -1 || p.topic->id == topicId) &&
          (skillId == -1 || p.skill->id == skillId))
         mItemSet.push_back(p.item);
      return false;
   });
   return S32(mItemSet.size());
}

std::string ItemBankInterface::getItemFromSet(S32 idx) const
{
   if (idx < 0 || idx >= S32(mItemSet.size()))
      return "";
   return std::to_string(mItemSet[size_t(idx)]->id);
}

// ---------------------------------------------------------------------------
// Seeds and selection

std::string ItemBankInterface::buildQuestionSeed(BankItem* item, S32 count)
{
   if (!item)
   {
      Con::errorf("buildQuestionSeed:  Item is NULL.");
      return "";
   }
   const S32 answerCount = S32(item->answers.size());
   // Clamps count to the range 0 to the number of answers, so asking for 6 answers from an item
   // with 4 gives 4.
   if (count > answerCount)
      count = answerCount;
   if (count < 0)
      count = 0;
   // A negative result means the item has no correct answer, so no seed is made.
   const S32 correct = item->firstCorrectAnswer();
   if (correct < 0)
   {
      Con::errorf("buildQuestionSeed:  Seeded question does not contain a correct answer.");
      return "";
   }

   std::vector<S32> order;
   std::vector<bool> used(size_t(answerCount), false);
   // Draws distinct answer indexes by rejection until count are taken. Example: with 4 answers and
   // count 3, the draws 2, 2, 0, 3 give the order [2, 0, 3].
   while (S32(order.size()) < count)
   {
      const S32 r = S32(draw(U32(answerCount)));
      if (used[size_t(r)])
         continue;
      used[size_t(r)] = true;
      order.push_back(r);
   }
   // If the correct answer was not drawn, it replaces a random slot. Example: 5 answers, correct
   // 1, order [4, 0, 2], draw(3) = 2 gives [4, 0, 1]. No duplicate can appear, because the correct
   // index was not yet in the order.
   if (count > 0 && !used[size_t(correct)])
      order[draw(U32(count))] = correct;

   // The position of the correct answer within the shown order; it stays -1 only when count is 0.
   S32 position = -1;
   for (S32 i = 0; i < count; i++)
      if (order[size_t(i)] == correct)
      {
         position = i;
         break;
      }
   // Each built seed pushes its item onto the recent list, which narrows later picks in
   // isItemAcceptable.
   rememberItem(item);
   return QuestionSeed::format(item->id, count, position, order);
}

void ItemBankInterface::buildSkillSet(S32 topicId, const char* skillList)
{
   mSkillSet.clear();
   // Comma-separated ids; an empty field reads 0, an empty list has none.
   std::vector<std::string> fields;
   if (skillList && *skillList)
   {
      // Splitting keeps empty fields: "12,,7" gives "12", "", "7" and so the ids 12, 0, 7. Ids
      // with no matching skill are dropped.
      fields.emplace_back();
      for (const char* c = skillList; *c; c++)
      {
         if (*c == ',')
            fields.emplace_back();
         else
            fields.back() += *c;
      }
   }
   bool everySkill = false;
   for (const std::string& field : fields)
   {
      const S32 id = Platform::stringToInt(field.c_str());
      // Any negative id discards the skills gathered so far. The set then becomes every skill of
      // topicId that has active items, and stays empty if the topic is unknown.
      if (id < 0)
      {
         everySkill = true;
         break;
      }
      if (BankSkill* skill = findSkillById(id))
         mSkillSet.push_back(skill);
   }
   if (!everySkill)
      return;

   mSkillSet.clear();
   if (BankTopic* topic = findTopicById(topicId))
      for (const std::unique_ptr<BankSubTopic>& subTopic : topic->subTopics)
         for (const std::unique_ptr<BankSkill>& skill : subTopic->skills)
            if (skill->activeItemCount > 0)
               mSkillSet.push_back(skill.get());
}

// Rejects an item found among the newest window entries of the recent list. The window is 40% of
// the items in the skill set, counted active or not, and is capped at the list length. Example:
// skills holding 5 items give a window of 2, so the last two seeded items are refused. An empty
// skill set accepts everything.
bool ItemBankInterface::isItemAcceptable(const BankItem* item) const
{
   if (!item)
      return false;
   S32 total = 0;
   for (const BankSkill* skill : mSkillSet)
      total += S32(skill->items.size());
   if (mSkillSet.empty() || total == 0)
      return true;
   // Single precision on purpose: 5 items give a window of exactly 2.
   S32 window = S32(std::floor(F32(total) * 0.4f));
   window = getMin(window, S32(mRecentItems.size()));
   for (S32 i = 0; i < window; i++)
      if (mRecentItems[size_t(i)] == item)
         return false;
   return true;
}

// Rebuilds the skill set from the arguments, then picks one skill at random with equal weight,
// whatever its item count.
std::string ItemBankInterface::getQuestionSeed(S32 topicId, const char* skills, S32 answerCount)
{
   buildSkillSet(topicId, skills);
   if (mSkillSet.empty())
      return "";
   BankSkill* skill = mSkillSet[draw(U32(mSkillSet.size()))];
   return getQuestionSeedForSkill(skill->id, answerCount);
}

// Makes up to MaxSeedTries random picks among the skill's items that have at least count answers,
// inactive ones included. When every try is rejected, the last pick is used anyway; if that pick
// is null, buildQuestionSeed logs an error and returns "".
std::string ItemBankInterface::getQuestionSeedForSkill(S32 skillId, S32 count)
{
   BankItem* item = nullptr;
   for (S32 tries = 0; tries < MaxSeedTries; tries++)
   {
      item = nullptr;
      BankSkill* skill = findSkillById(skillId);
      if (!skill)
         Con::errorf("getQuestionSeed: skill (NULL) not acceptable.");
      else
      {
         std::vector<BankItem*> candidates;
         for (const std::unique_ptr<BankItem>& candidate : skill->items)
            if (S32(candidate->answers.size()) >= count)
               candidates.push_back(candidate.get());
         if (candidates.empty())
            Con::errorf("getQuestionSeed: skill (%d) does not contain questions.", skill->id);
         else
            item = candidates[draw(U32(candidates.size()))];
      }
      if (item && isItemAcceptable(item))
         break;
      if (item)
         Con::warnf("getQuestionSeed: item (%d) not acceptable.", item->id);
      else
         Con::warnf("getQuestionSeed: item (NULL) not acceptable.");
   }
   return buildQuestionSeed(item, count);
}

// Returns the previous seed unchanged when it has no item id or count field, or when the bank is
// empty. Otherwise it seeds the item with the smallest id above the previous one, wrapping to the
// smallest id. Example: with ids 3, 7 and 9, a previous id of 7 gives 9, 9 gives 3, and 100 gives
// 3.
std::string ItemBankInterface::getNextQuestionSeed(const char* previousSeed)
{
   const QuestionSeed seed(previousSeed);
   if (!seed.hasField(QuestionSeed::ItemIdField))
      return previousSeed;
   if (getTotalItemCount() == 0)
      return previousSeed;
   S32 minId, maxId;
   getItemIdRange(minId, maxId);

   // The next id that names an item, wrapping past the largest to the
   // smallest: found in one walk rather than by stepping through every
   // number, since the previous id comes from outside.
   const S64 previous = seed.number(QuestionSeed::ItemIdField);
   bool haveNext = false;
   S32 nextId = 0;
   S32 smallestId = 0;
   bool haveSmallest = false;
   walkItems([&](const ItemPlace& p) {
      const S32 id = p.item->id;
      if (S64(id) > previous && id <= maxId && (!haveNext || id < nextId))
      {
         nextId = id;
         haveNext = true;
      }
      if (!haveSmallest || id < smallestId)
      {
         smallestId = id;
         haveSmallest = true;
      }
      return false;
   });
   // Not remembered, so stepping through items this way neither fills the recent list nor changes
   // the repeat filter, though buildQuestionSeed still remembers the item.
   BankItem* item = findItemById(haveNext ? nextId : smallestId, false);

   if (!seed.hasField(QuestionSeed::CountField))
      return previousSeed;
   // Reuses the previous seed's count; buildQuestionSeed clamps it to the new item's answer count.
   return buildQuestionSeed(item, seed.number(QuestionSeed::CountField));
}

// Picks the idx-th item in walk order. When nothing matches, including any negative idx, position
// ends at the total item count, which is printed.
std::string ItemBankInterface::getItemSeed(S32 idx, S32 answerCount)
{
   S32 position = 0;
   ItemPlace place;
   if (walkItems([&](const ItemPlace&) { return position++ == idx; }, &place))
      return buildQuestionSeed(place.item, answerCount);
   Con::printf("%d Seeds", position);
   return "";
}

// Each build also remembers its item, so afterwards the recent list holds the last items walked.
void ItemBankInterface::debugBuildAllSeeds()
{
   S32 built = 0;
   walkItems([&](const ItemPlace& p) {
      const std::string seed = buildQuestionSeed(p.item, 4);
      Con::printf("Seed: %s", seed.c_str());
      if (!QuestionSeed(seed.c_str()).hasField(QuestionSeed::ItemIdField))
         Con::errorf("ERROR BAD SEED");
      built++;
      return false;
   });
   Con::printf("%d Seeds", built);
}

std::string ItemBankInterface::getQuestion(const char* seedText)
{
   const QuestionSeed seed(seedText);
   if (!seed.hasField(QuestionSeed::ItemIdField))
   {
      Con::errorf("getQuestion: Seed (%s) question ID is not valid.", seedText ? seedText : "");
      return "";
   }
   // Remembered, so the item stays at hand for the getAnswer calls that usually follow with the
   // same seed.
   BankItem* item = findItemById(seed.number(QuestionSeed::ItemIdField), true);
   return item ? item->question : "";
}

std::string ItemBankInterface::getAnswer(const char* seedText, S32 answerIdx)
{
   const QuestionSeed seed(seedText);
   if (!seed.hasField(QuestionSeed::ItemIdField))
   {
      Con::errorf("getAnswer: Seed (%s) question ID is not valid.", seedText ? seedText : "");
      return "";
   }
   BankItem* item = findItemById(seed.number(QuestionSeed::ItemIdField), true);
   if (!item)
      return "";
   // A position past the order fields reads as answer 0; a negative one is
   // refused rather than read from the seed's leading fields.
   const S64 field = S64(answerIdx) + QuestionSeed::FirstOrderField;
   // answerIdx is a position in the shown order, and its order field names the real answer.
   // Example: order fields [2, 0, 3] with answerIdx 1 give answer 0.
   const S32 k = answerIdx < 0 ? -1 : field < seed.fieldCount() ? seed.number(S32(field)) : 0;
   if (k < 0 || k >= S32(item->answers.size()))
   {
      Con::errorf("getAnswer: Answer index (%d) for seed (%s) is not valid.", answerIdx, seedText);
      return "";
   }
   return item->answers[size_t(k)]->value;
}

// Maps the shown position to a real answer in the same way as getAnswer, but returns that answer's
// id instead of its text.
std::string ItemBankInterface::getAnswerId(const char* seedText, S32 answerIdx)
{
   const QuestionSeed seed(seedText);
   if (!seed.hasField(QuestionSeed::ItemIdField))
   {
      Con::errorf("getAnswerId: Seed (%s) question ID is not valid.", seedText ? seedText : "");
      return "";
   }
   BankItem* item = findItemById(seed.number(QuestionSeed::ItemIdField), true);
   if (!item)
      return "";
   const S64 field = S64(answerIdx) + QuestionSeed::FirstOrderField;
   const S32 k = answerIdx < 0 ? -1 : field < seed.fieldCount() ? seed.number(S32(field)) : 0;
   if (k < 0 || k >= S32(item->answers.size()))
   {
      Con::errorf("getAnswerId: Answer index (%d) for seed (%s) is not valid.", answerIdx, seedText);
      return "";
   }
   return std::to_string(item->answers[size_t(k)]->id);
}

// Returns the seed's correct position in the shown order, not an answer index, and looks up no
// item.
std::string ItemBankInterface::getCorrectAnswer(const char* seedText) const
{
   const QuestionSeed seed(seedText);
   if (!seed.hasField(QuestionSeed::CorrectField))
   {
      Con::errorf("getQuestion: Seed (%s) question ID is not valid.", seedText ? seedText : "");
      return "";
   }
   return std::to_string(seed.number(QuestionSeed::CorrectField));
}

std::string ItemBankInterface::getNumberOfAnswers(const char* seedText) const
{
   const QuestionSeed seed(seedText);
   if (!seed.hasField(QuestionSeed::CountField))
   {
      Con::errorf("getQuestion: Seed (%s) question ID is not valid.", seedText ? seedText : "");
      return "";
   }
   return std::to_string(seed.number(QuestionSeed::CountField));
}

// Swaps two order entries so the correct answer moves to newIdx. Example: count 3, correct 0,
// order [4, 1, 2] and newIdx 2 give [2, 1, 4] with correct 2. count and correct are read before
// the field checks but used only once valid holds.
std::string ItemBankInterface::setCorrectAnswerIdx(const char* seedText, S32 newIdx) const
{
   const QuestionSeed seed(seedText);
   const S32 count = seed.number(QuestionSeed::CountField);
   const S32 correct = seed.number(QuestionSeed::CorrectField);
   // Seeds travel between players: the swap needs a count that the order
   // fields really hold and both positions inside it.
   bool valid = seed.hasField(QuestionSeed::ItemIdField) && seed.hasField(QuestionSeed::CountField) &&
                seed.hasField(QuestionSeed::CorrectField) && count >= 1 &&
                S64(count) <= S64(seed.fieldCount()) - QuestionSeed::FirstOrderField && correct >= 0 &&
                correct < count && newIdx >= 0 && newIdx < count;
   std::vector<S32> order;
   for (S32 i = 0; valid && i < count; i++)
   {
      // Stops at the first missing order field, so a seed that claims more answers than it carries
      // is refused.
      valid = seed.hasField(QuestionSeed::FirstOrderField + i);
      order.push_back(seed.number(QuestionSeed::FirstOrderField + i));
   }
   if (!valid)
   {
      Con::errorf("setCorrectAnswerIdx: Seed (%s) question ID is not valid.", seedText ? seedText : "");
      return "";
   }
   std::swap(order[size_t(correct)], order[size_t(newIdx)]);
   return QuestionSeed::format(seed.number(QuestionSeed::ItemIdField), count, newIdx, order);
}

std::string ItemBankInterface::getQuestionFromItemId(S32 itemId)
{
   BankItem* item = findItemById(itemId, true);
   return item ? item->question : "";
}

// Here answerIdx is the item's own answer index, not a position in a seed's order; the same holds
// for isCorrectAnswerFromItemId.
std::string ItemBankInterface::getAnswerFromItemId(S32 itemId, S32 answerIdx)
{
   BankItem* item = findItemById(itemId, true);
   if (!item || answerIdx < 0 || answerIdx >= S32(item->answers.size()))
      return "";
   return item->answers[size_t(answerIdx)]->value;
}

bool ItemBankInterface::isCorrectAnswerFromItemId(S32 itemId, S32 answerIdx)
{
   BankItem* item = findItemById(itemId, true);
   if (!item || answerIdx < 0 || answerIdx >= S32(item->answers.size()))
      return false;
   return item->answers[size_t(answerIdx)]->correct;
}

// Gives 0 for zero or negative counts instead of drawing.
S32 ItemBankInterface::getRandomIndex(S32 answerCount)
{
   if (answerCount <= 0)
      return 0;
   return S32(draw(U32(answerCount)));
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(ItemBankInterface, loadTopic, bool, 3, 6,
              "(string filename, string subjectName, string packId, string imageCacheDir) - Load a topic item bank "
              "file")
{
   // Exactly five script arguments pass all four values. With two or three, only the filename is
   // used.
   if (argc == 6)
      return object->loadTopic(argv[2], argv[3], argv[4], argv[5]);
   return object->loadTopic(argv[2]);
}

ConsoleMethod(ItemBankInterface, deleteTopic, bool, 3, 3, "(string filename) - NIX a topic item bank file")
{
   return object->deleteTopic(argv[2]);
}

ConsoleMethod(ItemBankInterface, clear, void, 2, 2, "()")
{
   object->clear();
}

ConsoleMethod(ItemBankInterface, dump, void, 2, 2,
              "()Prints the topics, sub-topics, skills and items to the console.")
{
   object->dump();
}

ConsoleMethod(ItemBankInterface, getTopicCount, S32, 2, 2, "()Returns the number of topics.")
{
   return object->getTopicCount();
}

ConsoleMethod(ItemBankInterface, getTopicName, const char*, 3, 3, "(topicIdx)")
{
   // dAtoi reads text that is not a number as 0, so such input names the first topic.
   BankTopic* topic = object->getTopic(dAtoi(argv[2]));
   return topic ? returnText(topic->name) : "";
}

ConsoleMethod(ItemBankInterface, getTopicNameById, const char*, 3, 3, "(topicId)")
{
   BankTopic* topic = object->findTopicById(dAtoi(argv[2]));
   return topic ? returnText(topic->name) : "";
}

ConsoleMethod(ItemBankInterface, getTopicLevel, const char*, 3, 3, "(topicIdx)")
{
   BankTopic* topic = object->getTopic(dAtoi(argv[2]));
   return topic ? returnText(topic->levelId) : "";
}

ConsoleMethod(ItemBankInterface, getTopicLevelById, const char*, 3, 3, "(topicId)")
{
   BankTopic* topic = object->findTopicById(dAtoi(argv[2]));
   return topic ? returnText(topic->levelId) : "";
}

ConsoleMethod(ItemBankInterface, getTopicSource, const char*, 3, 3, "(topicIdx)")
{
   BankTopic* topic = object->getTopic(dAtoi(argv[2]));
   return topic ? returnText(topic->sourceId) : "";
}

ConsoleMethod(ItemBankInterface, getTopicSubject, const char*, 3, 3, "(topicIdx)")
{
   BankTopic* topic = object->getTopic(dAtoi(argv[2]));
   return topic ? returnText(topic->subjectId) : "";
}

ConsoleMethod(ItemBankInterface, getTopicGradeBand, const char*, 3, 3, "(topicIdx)")
{
   BankTopic* topic = object->getTopic(dAtoi(argv[2]));
   return topic ? returnText(topic->bandId) : "";
}

ConsoleMethod(ItemBankInterface, getSubTopicCount, S32, 3, 3,
              "(topicIdx)Returns the number of sub-topics of a topic.")
{
   BankTopic* topic = object->getTopic(dAtoi(argv[2]));
   return topic ? S32(topic->subTopics.size()) : 0;
}

ConsoleMethod(ItemBankInterface, getSubTopicName, const char*, 4, 4, "(topicIdx, subTopicIdx)")
{
   BankSubTopic* subTopic = object->getSubTopic(dAtoi(argv[2]), dAtoi(argv[3]));
   return subTopic ? returnText(subTopic->name) : "";
}

ConsoleMethod(ItemBankInterface, getSkillCount, S32, 4, 4,
              "(topicIdx, subTopicIdx)Returns the number of skills of a sub-topic.")
{
   BankSubTopic* subTopic = object->getSubTopic(dAtoi(argv[2]), dAtoi(argv[3]));
   return subTopic ? S32(subTopic->skills.size()) : 0;
}

ConsoleMethod(ItemBankInterface, getSkillName, const char*, 5, 5, "(topicIdx, subTopicIdx, skillIdx)")
{
   BankSkill* skill = object->getSkill(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]));
   return skill ? returnText(skill->name) : "";
}

ConsoleMethod(ItemBankInterface, getSkillNameById, const char*, 3, 3, "(skillId)")
{
   BankSkill* skill = object->findSkillById(dAtoi(argv[2]));
   return skill ? returnText(skill->name) : "";
}

ConsoleMethod(ItemBankInterface, getSkillIdByItemId, S32, 3, 3, "(itemId)")
{
   return object->getSkillIdByItemId(dAtoi(argv[2]));
}

ConsoleMethod(ItemBankInterface, getTopicIdByItemId, S32, 3, 3, "(itemId)")
{
   return object->getTopicIdByItemId(dAtoi(argv[2]));
}

ConsoleMethod(ItemBankInterface, getItemCount, S32, 5, 5,
              "(topicIdx, subTopicIdx, skillIdx)Returns the number of items of a skill.")
{
   BankSkill* skill = object->getSkill(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]));
   return skill ? S32(skill->items.size()) : 0;
}

ConsoleMethod(ItemBankInterface, getItemId, S32, 6, 6, "(topicIdx, subTopicIdx, skillIdx, itemIdx)")
{
   BankItem* item = object->getItem(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
   return item ? item->id : 0;
}

ConsoleMethod(ItemBankInterface, getItemDesc, const char*, 6, 6, "(topicIdx, subTopicIdx, skillIdx, itemIdx)")
{
   BankItem* item = object->getItem(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
   return item ? returnText(item->description) : "";
}

ConsoleMethod(ItemBankInterface, getItemStatus, const char*, 6, 6, "(topicIdx, subTopicIdx, skillIdx, itemIdx)")
{
   BankItem* item = object->getItem(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
   return item ? returnText(item->status) : "";
}

ConsoleMethod(ItemBankInterface, getItemQuestion, const char*, 6, 6, "(topicIdx, subTopicIdx, skillIdx, itemIdx)")
{
   BankItem* item = object->getItem(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
   return item ? returnText(item->question) : "";
}

ConsoleMethod(ItemBankInterface, getItemAnswer, const char*, 7, 7,
              "(topicIdx, subTopicIdx, skillIdx, itemIdx, answerIdx)")
{
   BankItem* item = object->getItem(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
   const S32 answerIdx = dAtoi(argv[6]);
   if (!item || answerIdx < 0 || answerIdx >= S32(item->answers.size()))
      return "";
   return returnText(item->answers[size_t(answerIdx)]->value);
}

ConsoleMethod(ItemBankInterface, getIndexesFromItemId, const char*, 3, 3, "(itemId)")
{
   return returnText(object->getIndexesFromItemId(dAtoi(argv[2])));
}

ConsoleMethod(ItemBankInterface, getItemIdRange, const char*, 2, 2, "()")
{
   S32 minId, maxId;
   object->getItemIdRange(minId, maxId);
   return returnText(std::to_string(minId) + " " + std::to_string(maxId));
}

ConsoleMethod(ItemBankInterface, getTotalItemCount, S32, 2, 2, "()Returns the number of items of all topics.")
{
   return object->getTotalItemCount();
}

// The three arguments are accepted but not passed on; the list covers every loaded level.
ConsoleMethod(ItemBankInterface, getLevelList, const char*, 5, 5,
              "(isES, isMS, isHS) Returns the unique levels in sorted order.")
{
   return returnText(object->getLevelList());
}

ConsoleMethod(ItemBankInterface, getTopicList, const char*, 3, 3,
              "(levelId) Returns the unique topics in sorted order.")
{
   return returnText(object->getTopicList(argv[2]));
}

ConsoleMethod(ItemBankInterface, getSkillList, const char*, 3, 3,
              "(topicId) Returns the unique Skills in sorted order.")
{
   return returnText(object->getSkillList(dAtoi(argv[2])));
}

ConsoleMethod(ItemBankInterface, createItemSet, S32, 5, 5,
              "(string levelName, int topicId, int skillId)Replaces the item set with the items of that "
              "level (\"All\": every level), topic and skill (-1: any); returns how many it holds.")
{
   // levelName goes straight to createItemSet, which compares it as given.
   return object->createItemSet(argv[2], dAtoi(argv[3]), dAtoi(argv[4]));
}

ConsoleMethod(
    ItemBankInterface, getItemFromSet, const char*, 3, 3,
    "(int index)Returns the id of the item at that index (from 0) of the item set, \"\" outside it.")
{
   return returnText(object->getItemFromSet(dAtoi(argv[2])));
}

ConsoleMethod(ItemBankInterface, getQuestionSeed, const char*, 5, 5,
              "(topic, skill, nbrAnswers) Returns the seed information for the question.")
{
   // The skill argument stays text, since buildSkillSet splits it into comma-separated ids.
   return returnText(object->getQuestionSeed(dAtoi(argv[2]), argv[3], dAtoi(argv[4])));
}

ConsoleMethod(ItemBankInterface, getNextQuestionSeed, const char*, 3, 3,
              "(previousSeed) Returns the seed information for the question.")
{
   return returnText(object->getNextQuestionSeed(argv[2]));
}

ConsoleMethod(ItemBankInterface, getQuestion, const char*, 3, 3, "(seed) Returns the MathML for the question.")
{
   return returnText(object->getQuestion(argv[2]));
}

ConsoleMethod(ItemBankInterface, getAnswer, const char*, 4, 4,
              "(seed, answerIndex) Returns the MathML for the answers.")
{
   return returnText(object->getAnswer(argv[2], dAtoi(argv[3])));
}

ConsoleMethod(ItemBankInterface, setCorrectAnswerIdx, const char*, 4, 4,
              "(seed, newCorrectAnswerIdx) Returns the MathML for the answers.")
{
   // Gives the rewritten seed, or "" when the seed fails the checks.
   return returnText(object->setCorrectAnswerIdx(argv[2], dAtoi(argv[3])));
}

ConsoleMethod(ItemBankInterface, getAnswerId, const char*, 4, 4,
              "(seed, answerIndex) Returns the ID for the answers.")
{
   return returnText(object->getAnswerId(argv[2], dAtoi(argv[3])));
}

ConsoleMethod(ItemBankInterface, getCorrectAnswer, const char*, 3, 3,
              "(seed) Returns the correct answers from the seed.")
{
   return returnText(object->getCorrectAnswer(argv[2]));
}

ConsoleMethod(ItemBankInterface, getNumberOfAnswers, const char*, 3, 3,
              "(skill) Returns the number of answers from the seed.")
{
   return returnText(object->getNumberOfAnswers(argv[2]));
}

ConsoleMethod(ItemBankInterface, getRandomIndex, S32, 3, 3, "(nbrAnswers) Returns the index.")
{
   // Draws from the bank's own random source, so it advances the same sequence used for seeds.
   return object->getRandomIndex(dAtoi(argv[2]));
}

ConsoleMethod(ItemBankInterface, getItemSeed, const char*, 4, 4,
              "(int index, int nbrAnswers)Returns a question seed for the item at that index (from 0) "
              "among all loaded items, with up to nbrAnswers answers; \"\" past the last item.")
{
   return returnText(object->getItemSeed(dAtoi(argv[2]), dAtoi(argv[3])));
}

ConsoleMethod(ItemBankInterface, debugBuildAllSeeds, void, 2, 2,
              "()Builds every seed of every item and prints what fails.")
{
   // Fills the recent list as a side effect, which changes the repeat filter for later question
   // picks.
   object->debugBuildAllSeeds();
}

ConsoleMethod(ItemBankInterface, getQuestionFromItemId, const char*, 3, 3, "(itemId)")
{
   return returnText(object->getQuestionFromItemId(dAtoi(argv[2])));
}

ConsoleMethod(ItemBankInterface, getAnswerFromItemId, const char*, 4, 4, "(itemId, answerIdx)")
{
   // answerIdx here indexes the item's answers directly, with no seed involved.
   return returnText(object->getAnswerFromItemId(dAtoi(argv[2]), dAtoi(argv[3])));
}

ConsoleMethod(ItemBankInterface, isCorrectAnswerFromItemId, bool, 4, 4, "(itemId, answerIdx)")
{
   return object->isCorrectAnswerFromItemId(dAtoi(argv[2]), dAtoi(argv[3]));
}
