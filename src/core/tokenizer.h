#ifndef CORE_TOKENIZER_H
#define CORE_TOKENIZER_H

// Splits a whole text held in memory into whitespace-separated tokens.
// Double quotes group text (blanks included) into one token; "//" starts a
// comment running to the end of the line. Lines are counted from 0, one per
// run of consecutive CR/LF bytes.

#include "platform/types.h"

class Stream;

class Tokenizer
{
public:
   static const U32 MaxFileNameLength = 1024;
   static const U32 MaxTokenLength = 1024; // terminator included

private:
   char mFileName[MaxFileNameLength];
   char* mBuffer;
   U32 mBufferSize;
   U32 mCurrPos;
   U32 mCurrLine;
   U32 mPrevTokenStart;
   U32 mCurrTokenStart;
   // Line counts at the two token starts, so regressToken restores the line.
   U32 mPrevTokenLine;
   U32 mCurrTokenLine;
   char mCurrTokenBuffer[MaxTokenLength];
   U32 mCurrTokenLength;
   U8 mPushBack;

   void appendToToken(char c);
   void reportOpenQuote(bool endOfFile, U32 quoteLine) const;

public:
   Tokenizer();
   ~Tokenizer();
   Tokenizer(const Tokenizer&) = delete;
   Tokenizer& operator=(const Tokenizer&) = delete;

   // Frees the text and zeroes everything.
   void clear();

   // Reads the rest of the stream into a new buffer. fileName only names the
   // text in messages. False (and cleared) when the stream cannot be read.
   bool openFile(Stream* stream, const char* fileName = "");
   // Copies size bytes of text; the text need not be 0-terminated.
   bool openBuffer(const char* text, U32 size, const char* fileName = "");

   // Reads the next token. False at the end of the text, even when a last
   // token was read, and when no token was found; without crossLines the scan
   // stops at a line end. With the push-back flag set, clears it and answers
   // true keeping the current token.
   bool advanceToken(bool crossLines);
   // Reads the previous token again.
   bool regressToken();
   // Moves to position and reads the token found there (crossing lines).
   bool setCurrentPos(U32 position);
   // Back to the start of the text.
   void reset();

   const char* getToken() const { return mCurrTokenBuffer; }
   bool tokenICmp(const char* text) const;
   bool endOfFile() const { return mCurrPos >= mBufferSize; }

   U32 getCurrentPos() const { return mCurrPos; }
   U32 getCurrentLine() const { return mCurrLine; }
   const char* getFileName() const { return mFileName; }

   // The next advanceToken keeps the current token (one step of look-back).
   void setPushBack() { mPushBack = 1; }
};

#endif
