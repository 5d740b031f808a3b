/*
 * Checks calculateCRC against fixed values, shows that a running value can be passed back in to
 * continue over the next piece, and checks that calculateCRCStream matches a single call over the
 * same bytes. The expected values are the bitwise complement of common CRC-32 results, and empty
 * input gives 0xFFFFFFFF.
 */
#include <gtest/gtest.h>

#include "core/crc.h"
#include "core/memStream.h"

#include <vector>

TEST(CRC, KnownValues)
{
   struct Case
   {
      const char* name;
      const char* bytes;
      U32 length;
      U32 expected;
   };
   // The complement of the common CRC-32 of the same bytes.
   const Case cases[] = {
      {"empty", "", 0, 0xFFFFFFFFu},
      {"abc", "abc", 3, 0xCADBBE3Du},
      {"digits", "123456789", 9, ~0xCBF43926u},
      {"zero byte", "\0", 1, ~0xD202EF8Du},
      {"high bytes", "\xFF\x80", 2, calculateCRC(calculateCRC(InitialCRC, 1, "\xFF"), 1, "\x80")},
   };
   // The high-byte case is not checked against a fixed value, only against two one-byte calls
   // chained together.
   for (const Case& c : cases)
      EXPECT_EQ(calculateCRC(InitialCRC, c.length, c.bytes), c.expected) << c.name;
}

TEST(CRC, ContinuesAcrossPieces)
{
   const char* text = "The quick brown fox jumps over the lazy dog";
   const U32 whole = calculateCRC(InitialCRC, 43, text);
   EXPECT_EQ(whole, ~0x414FA339u);
   // Splits run 0, 7, …, 42, and split 0 hands an empty first piece to the second call.
   for (U32 split = 0; split <= 43; split += 7)
      EXPECT_EQ(calculateCRC(calculateCRC(InitialCRC, split, text), 43 - split, text + split), whole)
         << split;
}

TEST(CRC, StreamGivesSameValueAsOneBlock)
{
   // Sizes around the 4,096-byte read piece.
   for (U32 size : {0u, 1u, 4095u, 4096u, 4097u, 10000u, 12288u})
   {
      // At least one element keeps data() pointing at a real buffer when size is 0.
      std::vector<U8> data(size ? size : 1);
      for (U32 i = 0; i < size; i++)
         data[i] = U8(i * 131 + (i >> 8));
      const U32 expected = calculateCRC(InitialCRC, size, data.data());

      MemStream stream(size, data.data(), true, false);
      // Starting mid-stream shows the stream CRC covers everything from offset 0 and leaves the
      // position at 0 afterwards.
      stream.setPosition(size / 2);
      EXPECT_EQ(calculateCRCStream(&stream), expected) << size;
      EXPECT_EQ(stream.getPosition(), 0u) << size;
   }
   // A null stream yields InitialCRC instead of failing.
   EXPECT_EQ(calculateCRCStream(nullptr), InitialCRC);
}
