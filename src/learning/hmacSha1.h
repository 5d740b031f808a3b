#ifndef LEARNING_HMACSHA1_H
#define LEARNING_HMACSHA1_H

// HMAC (RFC 2104) over SHA-1: 64-byte blocks, 20-byte digest. A key longer
// than a block is hashed first, as the standard says. Texts of any length.

#include "learning/sha1.h"

namespace HmacSha1
{
   void compute(const void* text, U32 textLength, const void* key, U32 keyLength, U8 digest[Sha1::DigestSize]);
}

#endif
