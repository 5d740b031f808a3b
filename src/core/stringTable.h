#ifndef CORE_STRINGTABLE_H
#define CORE_STRINGTABLE_H

// Interned strings: one shared, immutable copy per distinct text, so two
// interned strings are equal exactly when their pointers are equal. Entries
// never move and are never removed while the table exists. Not thread-safe.

#include "core/dataChunker.h"
#include "platform/types.h"

// Points at a table entry's text; valid until the table is destroyed; never
// written through.
typedef const char* InternedString;

class StringTable
{
public:
   static const U32 InitialBucketCount = 29;

   // Make and free the one global table (gStringTable). Destroying frees the
   // pool, so every interned string becomes invalid.
   static void create();
   static void destroy();

   // h = (h XOR byte) * 16777619 over the unsigned bytes, 'A'..'Z' folded to
   // lower case: every byte counts. Shared with the network string tables.
   static U32 hashString(const char* text);
   // The same over at most the first n bytes (stops early at a 0 byte).
   static U32 hashStringN(const char* text, S32 n);

   // The unique entry for the text. Case-sensitive: an existing entry matches
   // only when byte-for-byte equal. Otherwise an entry equal ignoring ASCII
   // case is returned (the text stored first wins). A null text is the empty
   // text. Never fails.
   InternedString insert(const char* text, bool caseSensitive = false);
   // Inserts the first n characters (fewer when the text ends sooner)
   // case-sensitively.
   InternedString insertN(const char* text, S32 n);
   // The entry equal to the text ignoring case, or null; never adds.
   InternedString lookup(const char* text) const;
   // The entry of length exactly n equal to the text's first n characters
   // ignoring case, or null; never adds.
   InternedString lookupN(const char* text, S32 n) const;

   U32 getBucketCount() const { return mNumBuckets; }
   U32 getEntryCount() const { return mItemCount; }

   StringTable();
   ~StringTable();
   StringTable(const StringTable&) = delete;
   StringTable& operator=(const StringTable&) = delete;

private:
   struct Node
   {
      char* val;
      Node* next;
   };

   InternedString insertLength(const char* text, U32 length, bool caseSensitive);
   InternedString find(const char* text, U32 length, U32 hash, bool caseSensitive) const;
   void resize(U32 newSize);

   Node** mBuckets;
   U32 mNumBuckets;
   U32 mItemCount;
   DataChunker mMemPool;
};

// Valid between StringTable::create() and StringTable::destroy().
extern StringTable* gStringTable;

#endif
