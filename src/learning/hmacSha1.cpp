/*
 * Computes an HMAC-SHA1 digest of the text under the key: the text is hashed behind the
 * inner-padded key block, and that digest is hashed again behind the outer-padded key block.
 */
#include "learning/hmacSha1.h"

#include <cstring>

namespace HmacSha1
{
   void compute(const void* text, U32 textLength, const void* key, U32 keyLength, U8 digest[Sha1::DigestSize])
   {
      // The key, zero-padded to one block.
      U8 block[Sha1::BlockSize] = {};
      Sha1 hash;
      // A key longer than one block is replaced by its digest, which is zero-padded like a short
      // key.
      if (keyLength > U32(Sha1::BlockSize))
      {
         hash.update(key, keyLength);
         hash.final();
         hash.getHash(block);
      }
      else if (keyLength)
         memcpy(block, key, keyLength);

      U8 pad[Sha1::BlockSize];
      for (U32 i = 0; i < U32(Sha1::BlockSize); i++)
         pad[i] = block[i] ^ 0x36;
      hash.reset();
      hash.update(pad, Sha1::BlockSize);
      hash.update(text, textLength);
      hash.final();
      U8 inner[Sha1::DigestSize];
      hash.getHash(inner);

      for (U32 i = 0; i < U32(Sha1::BlockSize); i++)
         pad[i] = block[i] ^ 0x5C;
      // The reset clears the inner hash's state so the outer hash starts fresh.
      hash.reset();
      hash.update(pad, Sha1::BlockSize);
      hash.update(inner, Sha1::DigestSize);
      hash.final();
      hash.getHash(digest);
   }
}
