/*
 * Tokenizer keeps a private 0-terminated copy of a text, filled by openFile or openBuffer, and
 * reads it one token at a time with advanceToken. Each call starts scanning at mCurrPos. It skips
 * blanks, counted line ends and // comments, gathers quoted text, and leaves the token in
 * mCurrTokenBuffer. It also records where the previous scan began, so regressToken can step back
 * once and setPushBack can repeat the current token. clear frees the text, while reset only
 * rewinds the scan, so reset needs an open text to be useful.
 */
#include "core/tokenizer.h"

#include "core/stream.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

#include <cstring>

namespace
{
   bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
}

// clear frees mBuffer, so mBuffer has to be null before the first call.
Tokenizer::Tokenizer()
   : mBuffer(nullptr)
{
   clear();
}

Tokenizer::~Tokenizer()
{
   clear();
}

void Tokenizer::clear()
{
   Platform::memoryFree(mBuffer);
   mBuffer = nullptr;
   mBufferSize = 0;
   mFileName[0] = 0;
   reset();
}

void Tokenizer::reset()
{
   mCurrPos = 0;
   mCurrLine = 0;
   mPrevTokenStart = 0;
   mCurrTokenStart = 0;
   mPrevTokenLine = 0;
   mCurrTokenLine = 0;
   // Rewinds the scan and empties the token but keeps the text and the file name.
   mCurrTokenBuffer[0] = 0;
   mCurrTokenLength = 0;
   mPushBack = 0;
}

bool Tokenizer::openFile(Stream* stream, const char* fileName)
{
   // Clearing first means every failure below leaves the tokenizer empty.
   clear();
   if (!stream)
      return false;

   const U32 position = stream->getPosition();
   const U32 streamSize = stream->getStreamSize();
   // Only the bytes from the current position to the end are read; a position past the end gives
   // an empty text.
   const U32 size = streamSize > position ? streamSize - position : 0;
   // One spare byte so that an empty stream still owns a buffer.
   char* text = static_cast<char*>(Platform::memoryAlloc(size_t(size) + 1));
   if (!text)
      return false;
   if (size && !stream->read(size, text))
   {
      Platform::memoryFree(text);
      return false;
   }
   // The terminator lets getToken-style reads and the tokenizer's scans treat the copy as a C
   // string.
   text[size] = 0;

   mBuffer = text;
   mBufferSize = size;
   // Passing the name through "%s" keeps any '%' in it from being read as a format.
   dSprintf(mFileName, sizeof(mFileName), "%s", fileName ? fileName : "");
   return true;
}

bool Tokenizer::openBuffer(const char* text, U32 size, const char* fileName)
{
   clear();
   // A null text is accepted only with size 0, which gives an empty text.
   if (!text && size)
      return false;
   char* copy = static_cast<char*>(Platform::memoryAlloc(size_t(size) + 1));
   if (!copy)
      return false;
   if (size)
      std::memcpy(copy, text, size);
   copy[size] = 0;

   mBuffer = copy;
   mBufferSize = size;
   dSprintf(mFileName, sizeof(mFileName), "%s", fileName ? fileName : "");
   return true;
}

void Tokenizer::appendToToken(char c)
{
   // Longer tokens are cut; the rest of the token is still consumed.
   if (mCurrTokenLength < MaxTokenLength - 1)
      mCurrTokenBuffer[mCurrTokenLength++] = c;
}

void Tokenizer::reportOpenQuote(bool endOfFile, U32 quoteLine) const
{
   if (endOfFile)
      AssertWarn(false, avar("End of file before quote closed.  Quote started: (%s: %u)",
                             mFileName, quoteLine));
   else
      AssertWarn(false, avar("End of line reached before end of quote.  Quote started: (%s: %u)",
                             mFileName, quoteLine));
}

bool Tokenizer::advanceToken(bool crossLines)
{
   if (mPushBack)
   {
      mPushBack = 0;
      return true;
   }

   // The start and line of the last scan become the "previous" ones that regressToken returns to.
   mPrevTokenStart = mCurrTokenStart;
   mPrevTokenLine = mCurrTokenLine;
   mCurrTokenStart = mCurrPos;
   mCurrTokenLine = mCurrLine;
   mCurrTokenLength = 0;

   while (mCurrPos < mBufferSize)
   {
      const char c = mBuffer[mCurrPos];

      if (c == ' ' || c == '\t')
      {
         mCurrPos++;
         // The blank after a token is consumed together with it.
         if (mCurrTokenLength)
            break;
         continue;
      }

      if (isLineEnd(c))
      {
         // A line end that ends a token is left unread, so the next scan counts the line. Without
         // crossLines the scan stops here without moving, so only a call with crossLines true gets
         // past it.
         if (!crossLines || mCurrTokenLength)
            break;
         while (mCurrPos < mBufferSize && isLineEnd(mBuffer[mCurrPos]))
            mCurrPos++;
         mCurrLine++;
         continue;
      }

      if (c == '"')
      {
         const U32 quoteLine = mCurrLine;
         mCurrPos++;
         for (;;)
         {
            if (mCurrPos >= mBufferSize)
            {
               reportOpenQuote(true, quoteLine);
               break;
            }
            const char q = mBuffer[mCurrPos];
            if (isLineEnd(q))
            {
               // The line end stays for the next scan so the line count holds.
               reportOpenQuote(false, quoteLine);
               break;
            }
            mCurrPos++;
            if (q == '"')
               break;
            appendToToken(q);
         }
         // A closing quote always ends the token, even if it was empty, as with "" (length 0, so
         // the call answers false).
         break;
      }

      if (c == '/' && mCurrPos + 1 < mBufferSize && mBuffer[mCurrPos + 1] == '/')
      {
         while (mCurrPos < mBufferSize && !isLineEnd(mBuffer[mCurrPos]))
            mCurrPos++;
         // The comment ends a pending token; otherwise the scan goes on at the line end that
         // follows it.
         if (mCurrTokenLength)
            break;
         continue;
      }

      appendToToken(c);
      mCurrPos++;
   }

   mCurrTokenBuffer[mCurrTokenLength] = 0;
   return mCurrPos < mBufferSize && mCurrTokenLength != 0;
}

bool Tokenizer::regressToken()
{
   mPushBack = 0;
   // advanceToken moves the current start into mPrevTokenStart, so two regressToken calls in a row
   // alternate between the same two tokens.
   mCurrPos = mPrevTokenStart;
   mCurrLine = mPrevTokenLine;
   return advanceToken(true);
}

bool Tokenizer::setCurrentPos(U32 position)
{
   if (position > mBufferSize)
      position = mBufferSize;

   // Recount the lines: one per run of line ends that ends before the new
   // position (a run the position splits is counted by the scan below).
   U32 line = 0;
   for (U32 i = 0; i + 1 < position; i++)
      if (isLineEnd(mBuffer[i]) && !isLineEnd(mBuffer[i + 1]))
         line++;
   if (position && isLineEnd(mBuffer[position - 1]) &&
       (position == mBufferSize || !isLineEnd(mBuffer[position])))
      line++;

   mCurrPos = position;
   mCurrLine = line;
   // As the current start, position becomes the previous start after the scan, so regressToken
   // returns here.
   mCurrTokenStart = position;
   mCurrTokenLine = line;
   mPushBack = 0;
   return advanceToken(true);
}

bool Tokenizer::tokenICmp(const char* text) const
{
   // The comparison ignores case; a null text never matches.
   return text && dStricmp(mCurrTokenBuffer, text) == 0;
}
