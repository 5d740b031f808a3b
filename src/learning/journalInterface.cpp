/*
 * Reads the player's journal from an XML file into a list of entries, each holding its pages, then
 * answers menu and look-up queries over that list for scripts. Each load appends to the entries
 * already held, and only clear empties them. The menu queries feed matching entries into a
 * MenuList, which sorts them and formats the result string. The console methods at the end pass
 * script arguments through, copying returned std::string results into console return buffers.
 */
#include "learning/journalInterface.h"

#include <tinyxml.h>

#include <cstring>

#include "console/consoleObject.h"
#include "learning/menuList.h"
#include "learning/xmlFile.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(JournalInterface);
ConsoleClassDoc(JournalInterface, "The player's journal of worked examples: entries tied to a level, topic "
                                  "and skill, each with numbered pages, loaded from an XML file.");

namespace
{
   // Copies the text and its terminator into a console return buffer, so the result outlives the
   // std::string temporary it came from.
   const char* returnText(const std::string& text)
   {
      char* buffer = Con::getReturnBuffer(U32(text.size() + 1));
      memcpy(buffer, text.c_str(), text.size() + 1);
      return buffer;
   }
}

JournalInterface::JournalInterface()
{
}

JournalInterface::~JournalInterface() = default;

bool JournalInterface::load(const char* fileName)
{
   TiXmlDocument document;
   const TiXmlElement* root = nullptr;
   // The root is looked up only when the file loaded, so a missing file and a file without "root"
   // both take the same error path and add nothing.
   if (XMLFile::load(document, fileName))
      root = document.FirstChildElement("root");
   if (!root)
   {
      Con::errorf("Journal: unable to load topic file (%s)", fileName ? fileName : "");
      return false;
   }

   for (const TiXmlElement* element = root->FirstChildElement("j"); element;
        element = element->NextSiblingElement("j"))
   {
      std::unique_ptr<JournalEntry> entry = std::make_unique<JournalEntry>();
      entry->journalId = XMLFile::readInt(element, "JournalId");
      // Level, topic and skill are interned case-sensitively, so the strcmp matches in the menu
      // queries see differently cased texts as different.
      entry->level = gStringTable->insert(XMLFile::readText(element, "JournalLevel"), true);
      entry->topic = gStringTable->insert(XMLFile::readText(element, "JournalTopic"), true);
      entry->skill = gStringTable->insert(XMLFile::readText(element, "JournalSkill"), true);
      entry->levelSortLevel = XMLFile::readInt(element, "LevelSortLevel");
      entry->topicSortLevel = XMLFile::readInt(element, "TopicSortLevel");
      entry->skillSortLevel = XMLFile::readInt(element, "SkillSortLevel");
      entry->contextSkillId = XMLFile::readInt(element, "ContextSkillId");
      // Pages keep document order; their PageNumber values are stored as read, neither sorted nor
      // checked for gaps.
      for (const TiXmlElement* page = element->FirstChildElement("p"); page; page = page->NextSiblingElement("p"))
      {
         JournalPage record;
         record.pageNumber = XMLFile::readInt(page, "PageNumber");
         record.image = gStringTable->insert(XMLFile::readText(page, "JournalImage"));
         entry->pages.push_back(record);
      }
      // Entries are appended, so loading the same file twice repeats every entry, and the id
      // look-ups return the first copy.
      mEntries.push_back(std::move(entry));
   }
   return true;
}

void JournalInterface::dump() const
{
   for (const std::unique_ptr<JournalEntry>& entry : mEntries)
   {
      Con::printf("Entry: %d", entry->journalId);
      for (const JournalPage& page : entry->pages)
         Con::printf("   Page: %d", page.pageNumber);
   }
}

std::string JournalInterface::getLevelList() const
{
   MenuList list;
   for (const std::unique_ptr<JournalEntry>& entry : mEntries)
      if (!list.hasText(entry->level))
         list.add(entry->level, entry->level, entry->levelSortLevel);
   list.sort();
   return list.toString();
}

std::string JournalInterface::getTopicList(const char* level) const
{
   MenuList list;
   for (const std::unique_ptr<JournalEntry>& entry : mEntries)
      if (!strcmp(entry->level, level) && !list.hasText(entry->topic))
         list.add(entry->topic, entry->topic, entry->topicSortLevel);
   list.sort();
   return list.toString();
}

std::string JournalInterface::getSkillList(const char* topic, const char* level) const
{
   MenuList list;
   for (const std::unique_ptr<JournalEntry>& entry : mEntries)
      if (!strcmp(entry->topic, topic) && !strcmp(entry->level, level))
         list.add(entry->skill, entry->journalId, entry->skillSortLevel);
   list.sort();
   return list.toString();
}

const JournalEntry* JournalInterface::findEntry(S32 journalId) const
{
   for (const std::unique_ptr<JournalEntry>& entry : mEntries)
      if (entry->journalId == journalId)
         return entry.get();
   return nullptr;
}

S32 JournalInterface::getPageCount(S32 journalId) const
{
   const JournalEntry* entry = findEntry(journalId);
   // An unknown id gives 0 pages rather than an error.
   return entry ? S32(entry->pages.size()) : 0;
}

S32 JournalInterface::getIdBySkill(S32 contextSkillId) const
{
   for (const std::unique_ptr<JournalEntry>& entry : mEntries)
      if (entry->contextSkillId == contextSkillId)
         return entry->journalId;
   // A miss returns 0, the same value an entry whose JournalId is 0 would give.
   return 0;
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(JournalInterface, load, bool, 3, 3, "(string filename) - Load the journal file")
{
   return object->load(argv[2]);
}

ConsoleMethod(JournalInterface, dump, void, 2, 2, "()Prints the journal's entries to the console.")
{
   object->dump();
}

ConsoleMethod(JournalInterface, getLevelList, const char*, 5, 5,
              "(isES, isMS, isHS) Returns the unique levels in sorted order.")
{
   return returnText(object->getLevelList());
}

ConsoleMethod(JournalInterface, getTopicList, const char*, 3, 3, "(level) Returns the unique topics in sorted order.")
{
   return returnText(object->getTopicList(argv[2]));
}

ConsoleMethod(JournalInterface, getSkillList, const char*, 4, 4,
              "(topicId, levelId) Returns the unique Skills in sorted order.")
{
   return returnText(object->getSkillList(argv[2], argv[3]));
}

ConsoleMethod(JournalInterface, getPageCount, S32, 3, 3, "(journalId) Returns the max pages for that journal entry.")
{
   return object->getPageCount(dAtoi(argv[2]));
}

ConsoleMethod(JournalInterface, getIdBySkill, S32, 3, 3,
              "(contextSkillId) Returns the journal Id matching the context skill Id.")
{
   return object->getIdBySkill(dAtoi(argv[2]));
}

ConsoleMethod(JournalInterface, getTopicById, const char*, 3, 3,
              "(contextSkillId) Returns the topic for the journal Id.")
{
   const JournalEntry* entry = object->findEntry(dAtoi(argv[2]));
   // The interned pointer is returned as it is, with no return buffer, since it does not belong to
   // a temporary the way the std::string results do.
   return entry ? entry->topic : "";
}

ConsoleMethod(JournalInterface, getLevelById, const char*, 3, 3,
              "(contextSkillId) Returns the level for the journal id.")
{
   const JournalEntry* entry = object->findEntry(dAtoi(argv[2]));
   // An unknown id gives an empty text, as in getTopicById.
   return entry ? entry->level : "";
}

ConsoleMethod(JournalInterface, clear, void, 2, 2, "()")
{
   object->clear();
}

ConsoleMethod(JournalInterface, getEntryCount, S32, 2, 2, "()")
{
   return object->getEntryCount();
}
