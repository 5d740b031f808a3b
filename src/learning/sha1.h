#ifndef LEARNING_SHA1_H
#define LEARNING_SHA1_H

// SHA-1 (FIPS 180-1): feed any number of pieces, then finish and read the
// 20-byte digest.

#include "platform/types.h"

class Sha1
{
public:
   enum
   {
      BlockSize = 64,
      DigestSize = 20
   };

   Sha1() { reset(); }

   void reset();
   void update(const void* data, U32 length);
   // Pads and closes the message; reset before hashing another.
   void final();
   void getHash(U8 digest[DigestSize]) const;

private:
   void processBlock(const U8* block);

   U32 mState[5];
   U64 mLength; // message length so far, in bytes
   U8 mBlock[BlockSize];
   U32 mBlockUsed;
};

#endif
