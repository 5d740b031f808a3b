#ifndef SIM_NETSTRINGTABLE_H
#define SIM_NETSTRINGTABLE_H

// The process-wide table of tagged strings shared with network peers: each
// text gets a small reference-counted id (0 means "no string") that
// connections map to slots the peer learns once.

#include "core/dataChunker.h"
#include "core/tVector.h"
#include "platform/types.h"

class NetStringTable
{
public:
   enum Constants
   {
      InitialSize = 16,
      HashTableSize = 2128,
      TextBlockSize = 65536,
      FormatBufferSize = 1025,
   };

   // The global instance (gNetStringTable) lives between these two; create
   // also makes script tagged literals take ids from it.
   static void create();
   static void destroy();

   NetStringTable();
   ~NetStringTable();

   // Case-sensitive: a text already present gets one more reference.
   U32 addString(const char* text);
   // Registrar for the interpreter's tagged literals; 0 without a table.
   static U32 addStringForScript(const char* text);
   void incStringRef(U32 id);
   void incStringRefScript(U32 id);
   // The id is free for another text once both counts reach 0.
   void removeString(U32 id, bool script = false);
   // Null when the id is not in use.
   const char* lookupString(U32 id) const;
   U32 getRefCount(U32 id) const;
   U32 getScriptRefCount(U32 id) const;

   // "\x01<id> " then the text with %1..%9 replaced by the arguments, in a
   // shared buffer valid until the next call; "<NULL>" for an unused id.
   static const char* formatTaggedString(U32 id, const char** args, U32 argCount);

private:
   struct Entry
   {
      const char* text;
      U32 refCount;
      U32 scriptRefCount;
      S32 next; // hash chain when in use, free chain when free; -1 ends a chain
   };

   bool inUse(U32 id) const;
   void freeEntry(U32 id);

   Vector<Entry> mEntries;
   S32 mFirstFree;
   S32 mHashTable[HashTableSize]; // 0 is an empty chain (id 0 is never used)
   DataChunker mTextStore;
};

extern NetStringTable* gNetStringTable;

#endif
