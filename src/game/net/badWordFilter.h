#ifndef GAME_NET_BADWORDFILTER_H
#define GAME_NET_BADWORDFILTER_H

// The global word filter of chat text. Words live in a letter trie; matching
// folds every byte to one of 26 letters or to none and skips the nones, so
// spaced-out, accented and 0/1 spellings of a listed word match too.

#include "core/tVector.h"
#include "platform/types.h"

class BadWordFilter
{
public:
   enum
   {
      MaxBadWordLength = 32,
      LetterCount = 26,
      NoLetter = 0xFF,
      // Trie entries other than a child index.
      NotAWord = 0xFFFE,
      WordEnds = 0xFFFF,
      MaxReplacementLength = 31,
   };

   // The global instance with its built-in words; destroy deletes it.
   static void create();
   static void destroy();
   static BadWordFilter* get() { return sFilter; }

   // 0..25 for A..Z, NoLetter for a byte that folds to no letter.
   static U8 foldByte(U8 byte);

   // False for a word longer than 32 bytes, a byte that is no letter, or a
   // word that a listed shorter word already covers.
   bool addBadWord(const char* word);
   // Masks every matched letter of text in place; an empty or null
   // replacement uses the default set.
   void filterString(char* text, const char* replacement);
   bool containsBadWords(const char* text) const;

private:
   struct TrieNode
   {
      U16 next[LetterCount];
   };

   BadWordFilter();
   U32 addNode();
   // Walks the trie from start; on a match fills positions with the byte
   // offsets of the letters used and returns their count, else 0.
   U32 matchAt(const char* text, U32 start, U32 positions[MaxBadWordLength]) const;

   Vector<TrieNode> mNodes;
   char mDefaultReplacement[MaxReplacementLength + 1];
   // Never reset, so repeated masking of one text varies.
   U32 mReplacementCounter;

   static BadWordFilter* sFilter;
   static bool sEnabled;
};

#endif
