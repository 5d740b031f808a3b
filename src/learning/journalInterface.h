#ifndef LEARNING_JOURNALINTERFACE_H
#define LEARNING_JOURNALINTERFACE_H

// The player's journal of worked examples: entries tied to a level, a topic
// and a skill, each with numbered pages, loaded from one XML file ("root"
// holding "j" entries holding "p" pages). Entries accumulate over loads.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "console/simObject.h"
#include "core/stringTable.h"

struct JournalPage
{
   S32 pageNumber = 0;
   InternedString image = nullptr; // interned ignoring case
};

struct JournalEntry
{
   S32 journalId = 0;
   // Interned case-sensitively.
   InternedString level = nullptr;
   InternedString topic = nullptr;
   InternedString skill = nullptr;
   S32 levelSortLevel = 0;
   S32 topicSortLevel = 0;
   S32 skillSortLevel = 0;
   S32 contextSkillId = 0; // the question-bank skill the entry explains
   std::vector<JournalPage> pages;
};

class JournalInterface : public SimObject
{
   typedef SimObject Parent;

public:
   JournalInterface();
   ~JournalInterface() override;
   DeclareConsoleClass(JournalInterface);

   bool load(const char* fileName);
   void clear() { mEntries.clear(); }
   void dump() const;

   std::string getLevelList() const;
   std::string getTopicList(const char* level) const;
   // Every entry of that topic and level, duplicates kept.
   std::string getSkillList(const char* topic, const char* level) const;

   // First entry in load order; 0 or null when none matches.
   S32 getPageCount(S32 journalId) const;
   S32 getIdBySkill(S32 contextSkillId) const;
   const JournalEntry* findEntry(S32 journalId) const;
   S32 getEntryCount() const { return S32(mEntries.size()); }

private:
   std::vector<std::unique_ptr<JournalEntry>> mEntries;
};

#endif
