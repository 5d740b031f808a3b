#include "core/stringTable.h"

#include "platform/platformAssert.h"

#include <cstdlib>
#include <cstring>

StringTable* gStringTable = nullptr;

namespace
{
   inline U8 foldCase(U8 c)
   {
      return (c >= 'A' && c <= 'Z') ? U8(c + 32) : c;
   }

   // True when entry is exactly the length bytes of text (which hold no 0).
   // Stops at the entry's terminator, so a shorter entry is never overread.
   bool entryMatches(const char* entry, const char* text, U32 length, bool caseSensitive)
   {
      for (U32 i = 0; i < length; i++)
      {
         const U8 e = U8(entry[i]);
         const U8 t = U8(text[i]);
         // t is never 0 here, so equal bytes are no terminator.
         if (e == t)
            continue;
         if (e == 0 || caseSensitive || foldCase(e) != foldCase(t))
            return false;
      }
      return entry[length] == 0;
   }

   // Length of text, at most max.
   U32 boundedLength(const char* text, U32 max)
   {
      U32 length = 0;
      while (length < max && text[length])
         length++;
      return length;
   }
}

void StringTable::create()
{
   AssertFatal(gStringTable == nullptr, "StringTable::create - the table already exists");
   if (!gStringTable)
      gStringTable = new StringTable;
}

void StringTable::destroy()
{
   AssertFatal(gStringTable != nullptr, "StringTable::destroy - no table");
   delete gStringTable;
   gStringTable = nullptr;
}

StringTable::StringTable()
   : mBuckets(nullptr), mNumBuckets(InitialBucketCount), mItemCount(0),
     mMemPool(DataChunker::DefaultBlockSize)
{
   mBuckets = static_cast<Node**>(std::calloc(mNumBuckets, sizeof(Node*)));
   AssertISV(mBuckets != nullptr, "StringTable - out of memory");
}

StringTable::~StringTable()
{
   std::free(mBuckets);
}

U32 StringTable::hashString(const char* text)
{
   return hashStringN(text, S32_MAX);
}

U32 StringTable::hashStringN(const char* text, S32 n)
{
   if (!text)
      return 0;
   // Every byte moves every bit of the result (a multiply after each), so
   // texts that differ anywhere, not only near their end, part ways; folding
   // the case first keeps both kinds of match in one bucket.
   const U32 Prime = 16777619u;
   U32 h = 0;
   for (S32 i = 0; i < n && text[i]; i++)
      h = (h ^ foldCase(U8(text[i]))) * Prime;
   return h;
}

InternedString StringTable::find(const char* text, U32 length, U32 hash, bool caseSensitive) const
{
   for (const Node* node = mBuckets[hash % mNumBuckets]; node; node = node->next)
      if (entryMatches(node->val, text, length, caseSensitive))
         return node->val;
   return nullptr;
}

InternedString StringTable::insertLength(const char* text, U32 length, bool caseSensitive)
{
   const U32 hash = hashStringN(text, S32(length));
   if (InternedString found = find(text, length, hash, caseSensitive))
      return found;

   Node* node = static_cast<Node*>(mMemPool.alloc(sizeof(Node)));
   node->val = static_cast<char*>(mMemPool.alloc(S32(length + 1)));
   std::memcpy(node->val, text, length);
   node->val[length] = 0;
   node->next = nullptr;

   Node** link = &mBuckets[hash % mNumBuckets];
   while (*link)
      link = &(*link)->next;
   *link = node;

   mItemCount++;
   if (mItemCount > 2 * mNumBuckets)
      resize(4 * mNumBuckets - 1);
   return node->val;
}

InternedString StringTable::insert(const char* text, bool caseSensitive)
{
   if (!text)
      text = "";
   return insertLength(text, U32(std::strlen(text)), caseSensitive);
}

InternedString StringTable::insertN(const char* text, S32 n)
{
   if (!text || n < 0)
      n = 0;
   return insertLength(text ? text : "", boundedLength(text ? text : "", U32(n)), true);
}

InternedString StringTable::lookup(const char* text) const
{
   if (!text)
      return nullptr;
   return find(text, U32(std::strlen(text)), hashString(text), false);
}

InternedString StringTable::lookupN(const char* text, S32 n) const
{
   if (!text || n < 0)
      return nullptr;
   // A text shorter than n cannot equal an entry of length n.
   if (boundedLength(text, U32(n)) != U32(n))
      return nullptr;
   return find(text, U32(n), hashStringN(text, n), false);
}

void StringTable::resize(U32 newSize)
{
   // Collect every node (bucket 0 first, each chain head first), then
   // rehash them into the new chains. Nodes and texts stay put.
   Node* all = nullptr;
   Node** tail = &all;
   for (U32 i = 0; i < mNumBuckets; i++)
   {
      Node* node = mBuckets[i];
      while (node)
      {
         Node* next = node->next;
         node->next = nullptr;
         *tail = node;
         tail = &node->next;
         node = next;
      }
   }

   Node** buckets = static_cast<Node**>(std::realloc(mBuckets, newSize * sizeof(Node*)));
   AssertISV(buckets != nullptr, "StringTable::resize - out of memory");
   mBuckets = buckets;
   std::memset(mBuckets, 0, newSize * sizeof(Node*));
   mNumBuckets = newSize;

   // Each node goes to the end of its new chain, so chains keep the order
   // of insertion: a case-insensitive insert still finds the variant that
   // was stored first, as it did before the resize.
   while (all)
   {
      Node* next = all->next;
      all->next = nullptr;
      Node** link = &mBuckets[hashString(all->val) % newSize];
      while (*link)
         link = &(*link)->next;
      *link = all;
      all = next;
   }
}
