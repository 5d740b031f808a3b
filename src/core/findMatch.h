#ifndef CORE_FINDMATCH_H
#define CORE_FINDMATCH_H

// Wildcard matching with '*' (any run of characters) and '?' (exactly one
// character), and FindMatch, a collector of the names that match one pattern.

#include "core/tVector.h"
#include "platform/types.h"

class FindMatch
{
public:
   static const U32 DefaultMaxMatches = 4096;

   // The pattern is copied (stored in upper case).
   explicit FindMatch(const char* pattern, U32 maxMatches = DefaultMaxMatches);
   ~FindMatch();
   FindMatch(const FindMatch&) = delete;
   FindMatch& operator=(const FindMatch&) = delete;

   // True when the whole text matches the pattern. A non-empty pattern never
   // matches an empty text (not even "*"), and a star never matches an empty
   // end of the text ("a*" does not match "a"). Without caseSensitive, ASCII
   // letters compare ignoring case.
   static bool isMatch(const char* pattern, const char* text, bool caseSensitive = false);

   // Expressions separated by blanks or tabs; true when any of them matches
   // the text ignoring case.
   static bool isMatchMultipleExprs(const char* expressions, const char* text);

   // Matches name against the pattern ignoring case; on a match the caller's
   // pointer (not a copy) is appended to the list. False once the list is full.
   bool findMatch(const char* name);

   bool isFull() const { return mMatches.size() >= mMaxMatches; }
   U32 numMatches() const { return mMatches.size(); }
   const Vector<const char*>& getMatches() const { return mMatches; }
   const char* getPattern() const { return mPattern; }

private:
   char* mPattern;
   U32 mMaxMatches;
   Vector<const char*> mMatches;
};

#endif
