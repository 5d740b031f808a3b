/*
 * Collects menu entries, orders them and writes them out as one bar-separated string.
 */
#include "learning/menuList.h"

#include <algorithm>
#include <cstring>

namespace
{
   const S32 UnsortedLevel = 99;
}

void MenuList::add(const char* text, const char* key, S32 sortLevel)
{
   // A level of 0 is stored as 99, so levels 5, 0 and 100 sort as 5, 99, 100.
   mEntries.push_back(Entry{text, key, sortLevel == 0 ? UnsortedLevel : sortLevel});
}

void MenuList::add(const char* text, S32 key, S32 sortLevel)
{
   add(text, std::to_string(key).c_str(), sortLevel);
}

void MenuList::sort()
{
   std::stable_sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) {
      if (a.sortLevel != b.sortLevel)
         return a.sortLevel < b.sortLevel;
      // strcmp compares bytes, so "Zeta" precedes "alpha".
      return strcmp(a.text.c_str(), b.text.c_str()) < 0;
   });
}

std::string MenuList::toString() const
{
   std::string list;
   for (const Entry& entry : mEntries)
      list += entry.text + "|" + entry.key + "|";
   return list;
}

bool MenuList::hasText(const char* text) const
{
   for (const Entry& entry : mEntries)
      if (entry.text == text)
         return true;
   return false;
}
