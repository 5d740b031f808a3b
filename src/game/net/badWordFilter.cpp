/*
 * Holds a single process-wide word filter that stores its listed words as paths in a trie of
 * 26-way nodes, with node 0 as the root. Every byte of a word or of a text is first folded through
 * a 256-entry table to a letter index or to NoLetter. Matching walks the trie from each start
 * offset, skips bytes that fold to nothing and records where each used letter sat. filterString
 * overwrites those recorded bytes with characters picked from a replacement set by a counter that
 * is kept across calls, while containsBadWords only reports whether any walk reached a word end.
 */
#include "game/net/badWordFilter.h"

#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/consoleDoc.h"

// Null until create runs and again after destroy; get returns it, so every console function checks
// it first.
BadWordFilter* BadWordFilter::sFilter = nullptr;
bool BadWordFilter::sEnabled = true;

namespace
{
const char* const kBuiltInWords[] = {"fuck",   "shit",  "cunt", "bitch", "bastard", "asshole",
                                     "wanker", "prick", "twat", "whore", "slut"};

// Steps of the replacement counter, indexed by its low five bits.
const U8 kReplacementSteps[32] = {3, 7, 1, 5,  2, 9, 4,  6, 11, 1, 8, 3,  5, 13, 2, 7,
                                  9, 1, 4, 10, 6, 3, 12, 5, 1,  8, 2, 15, 7, 4,  9, 3};

struct FoldTable
{
   U8 letter[256];

   // Maps every byte from first to last inclusive to the index of upper, e.g. set('0', '0', 'O')
   // stores 14 for '0'.
   void set(U32 first, U32 last, char upper)
   {
      for (U32 byte = first; byte <= last; byte++)
         letter[byte] = U8(upper - 'A');
   }

   FoldTable()
   {
      // Bytes not set below fold to nothing and are skipped during matching, which is how spaces
      // and punctuation inside a word are ignored.
      std::memset(letter, BadWordFilter::NoLetter, sizeof(letter));
      // Both cases share one index, so 'Q' and 'q' both fold to 16.
      for (U32 i = 0; i < 26; i++)
         letter['A' + i] = letter['a' + i] = U8(i);
      set('0', '0', 'O');
      set('1', '1', 'I');

      // Look-alike bytes of the Windows Western code page.
      const struct
      {
         U8 byte;
         char upper;
      } singles[] = {{0x80, 'C'}, {0x83, 'F'}, {0x86, 'T'}, {0x87, 'T'}, {0x8A, 'S'}, {0x8C, 'C'},
                     {0x8E, 'Z'}, {0x9A, 'S'}, {0x9C, 'C'}, {0x9E, 'Z'}, {0x9F, 'Y'}, {0xA2, 'C'},
                     {0xA3, 'L'}, {0xA4, 'O'}, {0xA5, 'Y'}, {0xA7, 'S'}, {0xA9, 'C'}, {0xAA, 'A'},
                     {0xAE, 'R'}, {0xB2, 'U'}, {0xB3, 'T'}, {0xB5, 'U'}, {0xB6, 'P'}, {0xB9, 'I'},
                     {0xBA, 'O'}, {0xC7, 'C'}, {0xD0, 'D'}, {0xD1, 'N'}, {0xD7, 'X'}, {0xD8, 'O'},
                     {0xDD, 'Y'}, {0xDE, 'D'}, {0xDF, 'B'}, {0xE7, 'C'}, {0xF0, 'D'}, {0xF1, 'N'},
                     {0xF8, 'O'}, {0xFD, 'Y'}, {0xFE, 'D'}, {0xFF, 'Y'}};
      for (const auto& single : singles)
         set(single.byte, single.byte, single.upper);
      set(0xC0, 0xC6, 'A');
      set(0xC8, 0xCB, 'E');
      set(0xCC, 0xCF, 'I');
      set(0xD2, 0xD6, 'O');
      set(0xD9, 0xDC, 'U');
      set(0xE0, 0xE6, 'A');
      set(0xE8, 0xEB, 'E');
      set(0xEC, 0xEF, 'I');
      set(0xF2, 0xF6, 'O');
      set(0xF9, 0xFC, 'U');
   }
};

const FoldTable kFold;
} // namespace

U8 BadWordFilter::foldByte(U8 byte)
{
   return kFold.letter[byte];
}

BadWordFilter::BadWordFilter() : mReplacementCounter(0)
{
   std::strcpy(mDefaultReplacement, "knqwrtlzs");
   // Node 0 becomes the root that addBadWord and matchAt always start from.
   addNode();
}

void BadWordFilter::create()
{
   // Repeat calls keep the existing filter and any words added to it.
   if (sFilter) return;
   Con::addVariable("pref::enableBadWordFilter", TypeBool, &sEnabled);
   sFilter = new BadWordFilter;
   for (const char* word : kBuiltInWords)
      sFilter->addBadWord(word);
}

void BadWordFilter::destroy()
{
   // Words added by script go with it; a later create starts again from the built-in list.
   delete sFilter;
   sFilter = nullptr;
}

U32 BadWordFilter::addNode()
{
   TrieNode node;
   for (U16& entry : node.next)
      entry = NotAWord;
   mNodes.push_back(node);
   return mNodes.size() - 1;
}

bool BadWordFilter::addBadWord(const char* word)
{
   if (!word) return false;
   const size_t length = std::strlen(word);
   if (length == 0 || length > MaxBadWordLength) return false;
   // Checked before any node is added, so a word with an unfoldable byte leaves the trie
   // unchanged.
   for (size_t i = 0; i < length; i++)
      if (foldByte(U8(word[i])) == NoLetter) return false;

   // Example: after "cats", adding "cat" turns the 't' entry of the 'a' node into WordEnds; after
   // "cat", adding "cats" meets WordEnds at 't' and returns false.
   U32 node = 0;
   for (size_t i = 0; i < length; i++)
   {
      const U8 letter = foldByte(U8(word[i]));
      const U16 entry = mNodes[node].next[letter];
      // A shorter listed word already ends here, so this word or a duplicate is covered and
      // nothing changes.
      if (entry == WordEnds) return false;
      if (i + 1 == length)
      {
         // A prefix of listed words marks its own end; the longer words it
         // covers can no longer be reached, and need not be.
         mNodes[node].next[letter] = WordEnds;
         return true;
      }
      if (entry == NotAWord)
      {
         // Node indexes stay below the two marker values: at most 32 nodes
         // a word, so thousands of words fit.
         if (mNodes.size() >= NotAWord) return false;
         const U32 child = addNode();
         mNodes[node].next[letter] = U16(child);
         node = child;
      }
      else
         node = entry;
   }
   return true;
}

U32 BadWordFilter::matchAt(const char* text, U32 start, U32 positions[MaxBadWordLength]) const
{
   // Each call starts from the root; a start byte that folds to nothing is skipped like any other,
   // so the first position may lie after start.
   U32 node = 0;
   U32 count = 0;
   for (U32 i = start; text[i]; i++)
   {
      const U8 letter = foldByte(U8(text[i]));
      if (letter == NoLetter) continue;
      const U16 entry = mNodes[node].next[letter];
      // No listed word continues with this letter, so no match begins at start.
      if (entry == NotAWord) return 0;
      // The trie is at most MaxBadWordLength deep, so count stays in range.
      positions[count++] = i;
      // Returns at the first word end, so the shortest listed word wins; e.g. "s-h-i-t" from 0
      // gives positions 0, 2, 4, 6 and count 4.
      if (entry == WordEnds) return count;
      node = entry;
   }
   return 0;
}

void BadWordFilter::filterString(char* text, const char* replacement)
{
   if (!text) return;
   // An empty replacement would make the modulo below divide by zero, so it falls back to the
   // default set.
   if (!replacement || !replacement[0]) replacement = mDefaultReplacement;
   const U32 replacementLength = U32(std::strlen(replacement));
   U32 positions[MaxBadWordLength];
   for (U32 start = 0; text[start];)
   {
      const U32 count = matchAt(text, start, positions);
      if (!count)
      {
         start++;
         continue;
      }
      for (U32 i = 0; i < count; i++)
      {
         // Only letter bytes are overwritten; skipped separators stay, so "s h i t" keeps its
         // spaces.
         text[positions[i]] = replacement[mReplacementCounter % replacementLength];
         // The counter grows by a table step chosen from its own low five bits, so letters in a
         // row usually get different characters.
         mReplacementCounter += kReplacementSteps[mReplacementCounter & 31];
      }
      // Scanning resumes after the last masked byte, so masked letters are never matched again.
      start = positions[count - 1] + 1;
   }
}

bool BadWordFilter::containsBadWords(const char* text) const
{
   if (!text) return false;
   U32 positions[MaxBadWordLength];
   // Tries every start offset and stops at the first match; it changes nothing and leaves the
   // counter alone.
   for (U32 start = 0; text[start]; start++)
      if (matchAt(text, start, positions)) return true;
   return false;
}

ConsoleFunction(addBadWord, bool, 2, 2, "addBadWord(someReallyNastyWord);")
{
   BadWordFilter* filter = BadWordFilter::get();
   return filter && filter->addBadWord(argv[1]);
}

ConsoleFunction(filterString, const char*, 2, 3, "filterString(baseString,replacementChars);")
{
   const size_t length = std::strlen(argv[1]);
   // The filtering happens on a copy in the console return buffer, so argv[1] is left as it is;
   // when there is no filter, the copy comes back unchanged.
   char* result = Con::getReturnBuffer(U32(length + 1));
   std::memcpy(result, argv[1], length + 1);
   if (BadWordFilter* filter = BadWordFilter::get())
      filter->filterString(result, argc > 2 ? argv[2] : nullptr);
   return result;
}

ConsoleFunction(containsBadWords, bool, 2, 2, "containsBadWords(text);")
{
   BadWordFilter* filter = BadWordFilter::get();
   return filter && filter->containsBadWords(argv[1]);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::enableBadWordFilter",
    "Not read by the engine: filterString and containsBadWords filter whatever its value; kept for "
    "old preference files.");
