#ifndef LEARNING_MENULIST_H
#define LEARNING_MENULIST_H

// The menu lists the learning objects hand to scripts: entries of display
// text, key and sort level, sorted by level (0 counts as 99) and then by the
// text's bytes, written as "text|key|" per entry.

#include <string>
#include <vector>

#include "platform/types.h"

class MenuList
{
public:
   void add(const char* text, const char* key, S32 sortLevel);
   void add(const char* text, S32 key, S32 sortLevel);
   // Entries that compare equal keep the order they were added in.
   void sort();
   std::string toString() const;

   S32 size() const { return S32(mEntries.size()); }
   bool hasText(const char* text) const;

private:
   struct Entry
   {
      std::string text;
      std::string key;
      S32 sortLevel;
   };
   std::vector<Entry> mEntries;
};

#endif
