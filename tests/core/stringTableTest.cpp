/*
 * Checks the interned-string table: insert returns one stored pointer per text, matching
 * case-insensitively unless asked not to, while lookup and lookupN only find entries that exist.
 * Most tests build their own StringTable, and two use the global gStringTable. hashString is
 * pinned to exact values. The growth tests fix the bucket counts at 29, 115 and, after more
 * inserts, 1835, and check that pointers and the first stored case variant survive each resize.
 */
#include <gtest/gtest.h>

#include "core/stringTable.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

TEST(StringTable, GlobalTableExistsDuringTests)
{
   ASSERT_NE(gStringTable, nullptr);
   // insert matches case-insensitively by default, so the upper-case text returns the same
   // pointer.
   InternedString a = gStringTable->insert("globalName");
   EXPECT_EQ(a, gStringTable->insert("GLOBALNAME"));
}

TEST(StringTable, HashFoldsAsciiCaseAndUsesUnsignedBytes)
{
   // h = (h ^ folded byte) * 16777619 from 0: 'a' = 97 -> 97 * 16777619.
   EXPECT_EQ(StringTable::hashString(""), 0u);
   EXPECT_EQ(StringTable::hashString("a"), 0x610098B3u);
   EXPECT_EQ(StringTable::hashString("A"), 0x610098B3u);
   EXPECT_EQ(StringTable::hashString("aa"), 0x85F09296u);
   EXPECT_EQ(StringTable::hashString("Hello World"), StringTable::hashString("hELLO wORLD"));
   // 255 * 16777619; a signed byte would fold in as 0xFFFFFFFF.
   EXPECT_EQ(StringTable::hashString("\xFF"), 0xFF01916Du);
   // hashStringN hashes at most n characters and stops early at a terminator, as the "ab", 10 case
   // shows.
   EXPECT_EQ(StringTable::hashStringN("abcdef", 3), StringTable::hashString("abc"));
   EXPECT_EQ(StringTable::hashStringN("ab", 10), StringTable::hashString("ab"));
}

TEST(StringTable, CaseInsensitiveInsertReturnsFirstStoredText)
{
   StringTable table;
   // EXPECT_EQ on entries compares pointers, so it checks that they are the same stored entry, not
   // just equal text.
   InternedString foo = table.insert("foo");
   EXPECT_STREQ(foo, "foo");
   EXPECT_EQ(table.insert("Foo"), foo);
   EXPECT_EQ(table.getEntryCount(), 1u);

   // A case-sensitive insert finds no exact "Foo" and adds a second entry, while an exact "foo"
   // still returns the first one.
   InternedString fooCs = table.insert("Foo", true);
   EXPECT_NE(fooCs, foo);
   EXPECT_STREQ(fooCs, "Foo");
   EXPECT_EQ(table.insert("Foo", true), fooCs);
   EXPECT_EQ(table.insert("foo", true), foo);
   EXPECT_EQ(table.getEntryCount(), 2u);
}

TEST(StringTable, EmptyAndPrefixTextsAreDistinctEntries)
{
   StringTable table;
   InternedString empty = table.insert("");
   EXPECT_STREQ(empty, "");
   EXPECT_EQ(table.insert(""), empty);
   // A null text is interned as the empty string.
   EXPECT_EQ(table.insert(nullptr), empty);

   InternedString ab = table.insert("ab");
   InternedString abc = table.insert("abc");
   EXPECT_NE(ab, abc);
   // lookup matches whole texts only: the prefix "a" and the longer "abcd" find neither "ab" nor
   // "abc".
   EXPECT_EQ(table.lookup("ab"), ab);
   EXPECT_EQ(table.lookup("a"), nullptr);
   EXPECT_EQ(table.lookup("abcd"), nullptr);
}

TEST(StringTable, LookupNeverAdds)
{
   StringTable table;
   EXPECT_EQ(table.lookup("missing"), nullptr);
   EXPECT_EQ(table.lookup(nullptr), nullptr);
   EXPECT_EQ(table.getEntryCount(), 0u);
   InternedString name = table.insert("PlayerName");
   EXPECT_EQ(table.lookup("playername"), name);
}

TEST(StringTable, LookupNMatchesExactLengthIgnoringCase)
{
   StringTable table;
   InternedString abcd = table.insert("abcd");
   // lookupN needs an entry exactly n characters long, so the three-character prefix does not
   // match the four-character "abcd".
   EXPECT_EQ(table.lookupN("abcdef", 3), nullptr);
   InternedString abc = table.insert("ABC");
   EXPECT_EQ(table.lookupN("abcdef", 3), abc);
   EXPECT_EQ(table.lookupN("abcdef", 4), abcd);
   EXPECT_EQ(table.lookupN("ab", 3), nullptr); // text shorter than n
   EXPECT_EQ(table.getEntryCount(), 2u);
}

TEST(StringTable, InsertNTakesPrefixCaseSensitively)
{
   StringTable table;
   InternedString lower = table.insert("abc");
   // insertN is case-sensitive, unlike insert's default, so "ABC" becomes its own entry next to
   // "abc".
   InternedString upper = table.insertN("ABCdef", 3);
   EXPECT_STREQ(upper, "ABC");
   EXPECT_NE(upper, lower);
   EXPECT_EQ(table.insertN("abcxyz", 3), lower);
   // A limit beyond the text stops at the terminator, which is the same as inserting "ab"
   // case-sensitively.
   EXPECT_EQ(table.insertN("ab", 10), table.insert("ab", true));

   // Prefixes longer than 255 characters are interned whole.
   std::string longText(1000, 'q');
   InternedString longEntry = table.insertN(longText.c_str(), 600);
   EXPECT_EQ(std::string(longEntry), std::string(600, 'q'));
}

TEST(StringTable, FirstStoredVariantStillWinsAfterAResize)
{
   // Case variants share a bucket; a resize must not reorder them, or a
   // case-insensitive insert would start returning the later variant.
   StringTable table;
   InternedString first = table.insert("text");
   InternedString variant = table.insert("Text", true);
   ASSERT_NE(first, variant);
   for (int i = 0; i < 200; i++)
   {
      char name[32];
      std::snprintf(name, sizeof(name), "filler%d", i);
      table.insert(name);
   }
   // More than 29 buckets shows that at least one resize happened during the 200 inserts.
   ASSERT_GT(table.getBucketCount(), 29u);
   EXPECT_EQ(table.insert("TEXT"), first);
   EXPECT_EQ(table.lookup("tExt"), first);
   EXPECT_EQ(table.insert("Text", true), variant);
}

TEST(StringTable, GrowsAtFiftyNineEntriesAndKeepsPointers)
{
   StringTable table;
   // The table starts with 29 buckets and grows to 115 on the 59th insert, when the entry count
   // first exceeds twice 29.
   EXPECT_EQ(table.getBucketCount(), 29u);
   std::vector<std::string> texts;
   std::vector<InternedString> entries;
   for (int i = 0; i < 59; i++)
   {
      char name[32];
      std::snprintf(name, sizeof(name), "entry%d", i);
      texts.push_back(name);
      entries.push_back(table.insert(name));
      EXPECT_EQ(table.getBucketCount(), i < 58 ? 29u : 115u) << "after insert " << i + 1;
   }
   for (size_t i = 0; i < texts.size(); i++)
   {
      // Each earlier pointer is returned again after the resize, so stored texts keep their
      // addresses.
      EXPECT_EQ(table.insert(texts[i].c_str()), entries[i]) << texts[i];
      EXPECT_EQ(table.lookup(texts[i].c_str()), entries[i]) << texts[i];
   }

   // Keep growing through further resizes: 115 -> 459 -> 1835.
   for (int i = 59; i < 1000; i++)
   {
      char name[32];
      std::snprintf(name, sizeof(name), "ENTRY%d", i);
      texts.push_back(name);
      entries.push_back(table.insert(name));
   }
   EXPECT_EQ(table.getBucketCount(), 1835u);
   EXPECT_EQ(table.getEntryCount(), 1000u);
   for (size_t i = 0; i < texts.size(); i++)
      ASSERT_EQ(table.insert(texts[i].c_str(), true), entries[i]) << texts[i];
}

TEST(StringTable, HighBytesAndLongTextsRoundTrip)
{
   StringTable table;
   const char* accented = "caf\xC3\xA9 \xFF\x80";
   InternedString entry = table.insert(accented);
   EXPECT_STREQ(entry, accented);
   EXPECT_EQ(table.lookup(accented), entry);
   EXPECT_EQ(table.insert("CAF\xC3\xA9 \xFF\x80"), entry); // only ASCII folds

   // Longer than a pool block.
   std::string huge(40000, 'x');
   InternedString big = table.insert(huge.c_str());
   EXPECT_EQ(std::string(big), huge);
   EXPECT_EQ(table.insert(huge.c_str()), big);
   // A short text must not match a prefix of the long entry.
   EXPECT_EQ(table.lookup("xx"), nullptr);
}

TEST(StringTable, TextsSharingALongSuffixSpreadOverTheBuckets)
{
   // Texts that differ only before a long common ending, as a peer can send
   // them: each must still find a short chain.
   StringTable table;
   const std::string suffix = "_shared_by_every_text_of_32_bytes";
   std::vector<std::string> texts;
   for (int i = 0; i < 20000; i++)
   {
      texts.push_back(std::to_string(i) + suffix);
      table.insert(texts.back().c_str());
   }
   EXPECT_EQ(table.getEntryCount(), 20000u);
   // A text's chain is its bucket, hash modulo the bucket count: the fullest
   // one is what the slowest lookup walks.
   std::vector<U32> chains(table.getBucketCount());
   U32 longest = 0;
   for (const std::string& text : texts)
      longest = std::max(longest, ++chains[StringTable::hashString(text.c_str()) % table.getBucketCount()]);
   EXPECT_LE(longest, 16u);
}
