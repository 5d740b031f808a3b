/*
 * Maps texts to small reference-counted ids for network peers. Entries live in a growable vector;
 * each one is chained either into a hash bucket (when in use) or into the free list, through the
 * same next field. Texts are copied into a chunked store and are never released one by one. Two
 * counts, one for code and one for scripts, keep an id alive, and an id returns to the free list
 * only when both are zero.
 */
#include "sim/netStringTable.h"

#include <cstdio>
#include <cstring>

#include "console/compiledEval.h"
#include "console/console.h"
#include "core/stringTable.h"

NetStringTable* gNetStringTable = nullptr;

void NetStringTable::create()
{
   // A second create keeps the existing table.
   if (gNetStringTable) return;
   gNetStringTable = new NetStringTable;
   Con::setTagRegistrar(addStringForScript);
}

void NetStringTable::destroy()
{
   if (!gNetStringTable) return;
   // The registrar is cleared first, so that script tags never reach a deleted table.
   Con::setTagRegistrar(nullptr);
   delete gNetStringTable;
   gNetStringTable = nullptr;
}

NetStringTable::NetStringTable() : mFirstFree(1), mTextStore(TextBlockSize)
{
   mEntries.setSize(InitialSize);
   for (U32 i = 0; i < InitialSize; i++)
   {
      mEntries[i].text = nullptr;
      mEntries[i].refCount = 0;
      mEntries[i].scriptRefCount = 0;
      // Free-list links 1..15; entry 0 is left out of the chain so that id 0 is never handed out.
      mEntries[i].next = S32(i) + 1;
   }
   mEntries[0].next = 0;
   mEntries[InitialSize - 1].next = -1;
   memset(mHashTable, 0, sizeof(mHashTable));
}

NetStringTable::~NetStringTable() {}

bool NetStringTable::inUse(U32 id) const
{
   // Out-of-range ids and free entries (both counts 0) count as unused.
   return id != 0 && id < mEntries.size() && (mEntries[id].refCount || mEntries[id].scriptRefCount);
}

U32 NetStringTable::addString(const char* text)
{
   // A null text is stored as the empty string.
   if (!text) text = "";
   const U32 bucket = StringTable::hashString(text) % HashTableSize;
   for (S32 id = mHashTable[bucket]; id; id = mEntries[id].next)
      if (!strcmp(mEntries[id].text, text))
      {
         mEntries[id].refCount++;
         return U32(id);
      }

   // The free list is empty: the vector doubles, for example from 16 to 32 entries, and the new
   // entries 16..31 become the free list in order.
   if (mFirstFree == -1)
   {
      const U32 oldSize = mEntries.size();
      mEntries.setSize(oldSize * 2);
      for (U32 i = oldSize; i < oldSize * 2; i++)
      {
         mEntries[i].text = nullptr;
         mEntries[i].refCount = 0;
         mEntries[i].scriptRefCount = 0;
         mEntries[i].next = i + 1 < oldSize * 2 ? S32(i) + 1 : -1;
      }
      mFirstFree = S32(oldSize);
   }

   const S32 id = mFirstFree;
   Entry& entry = mEntries[id];
   mFirstFree = entry.next;
   const size_t length = strlen(text) + 1;
   // The text is copied into the chunked store, so the caller's buffer need not outlive the call.
   char* copy = static_cast<char*>(mTextStore.alloc(S32(length)));
   memcpy(copy, text, length);
   entry.text = copy;
   entry.refCount = 1;
   entry.scriptRefCount = 0;
   // New entries go at the head of their bucket's chain.
   entry.next = mHashTable[bucket];
   mHashTable[bucket] = id;
   return U32(id);
}

U32 NetStringTable::addStringForScript(const char* text)
{
   return gNetStringTable ? gNetStringTable->addString(text) : 0;
}

void NetStringTable::incStringRef(U32 id)
{
   // Ids that are not in use are ignored, so a freed id cannot be revived this way.
   if (inUse(id)) mEntries[id].refCount++;
}

void NetStringTable::incStringRefScript(U32 id)
{
   if (inUse(id)) mEntries[id].scriptRefCount++;
}

void NetStringTable::removeString(U32 id, bool script)
{
   if (!inUse(id)) return;
   Entry& entry = mEntries[id];
   if (script)
   {
      if (!entry.scriptRefCount)
      {
         Con::errorf("removeTaggedString failed!  Ref count is already 0 for string: %s", entry.text);
         return;
      }
      entry.scriptRefCount--;
   }
   else if (entry.refCount)
      entry.refCount--;
   else
      return; // a stray release must not free a text scripts still hold
   if (!entry.refCount && !entry.scriptRefCount) freeEntry(id);
}

void NetStringTable::freeEntry(U32 id)
{
   Entry& entry = mEntries[id];
   const U32 bucket = StringTable::hashString(entry.text) % HashTableSize;
   // The walk goes through a pointer to each link, so the head slot and interior next fields are
   // unlinked the same way.
   for (S32* link = &mHashTable[bucket]; *link; link = &mEntries[*link].next)
      if (U32(*link) == id)
      {
         *link = entry.next;
         break;
      }
   // The text stays in its block: texts are never freed one by one.
   entry.text = nullptr;
   entry.next = mFirstFree;
   // The freed id is reused first (last in, first out).
   mFirstFree = S32(id);
}

const char* NetStringTable::lookupString(U32 id) const
{
   return inUse(id) ? mEntries[id].text : nullptr;
}

U32 NetStringTable::getRefCount(U32 id) const
{
   return inUse(id) ? mEntries[id].refCount : 0;
}

U32 NetStringTable::getScriptRefCount(U32 id) const
{
   return inUse(id) ? mEntries[id].scriptRefCount : 0;
}

const char* NetStringTable::formatTaggedString(U32 id, const char** args, U32 argCount)
{
   static char buffer[FormatBufferSize];
   const char* text = gNetStringTable ? gNetStringTable->lookupString(id) : nullptr;
   if (!text)
   {
      strcpy(buffer, "<NULL>");
      return buffer;
   }
   const U32 limit = FormatBufferSize - 1;
   // For example, id 7 starts the buffer with byte 1 followed by "7 ".
   U32 length = U32(snprintf(buffer, sizeof(buffer), "\x01%u ", id));
   auto put = [&](char c)
   {
      if (length < limit) buffer[length++] = c;
   };
   // Output stops at FormatBufferSize - 1 characters; any further text is dropped.
   for (const char* s = text; *s && length < limit; s++)
   {
      if (*s != '%')
      {
         put(*s);
         continue;
      }
      const char next = s[1];
      if (!next) break;
      s++;
      // A '%' before anything other than 1..9 emits that character, so "%%" gives "%"; a trailing
      // '%' is dropped.
      if (next < '1' || next > '9')
      {
         put(next);
         continue;
      }
      const U32 index = U32(next - '1');
      // A missing or null argument contributes nothing.
      if (index >= argCount || !args[index]) continue;
      const char* arg = args[index];
      if (arg[0] == 1)
      {
         // A tagged reference contributes its text, after "\x01<id> ".
         arg = strchr(arg, ' ');
         // A tagged argument with no space contributes nothing.
         if (!arg) continue;
         arg++;
      }
      while (*arg)
         put(*arg++);
   }
   buffer[length] = 0;
   return buffer;
}
