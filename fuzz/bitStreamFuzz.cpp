// Feeds arbitrary packets to every BitStream reader.

#include <cstring>
#include <memory>

#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mMath.h"

extern "C" int LLVMFuzzerTestOneInput(const U8* data, size_t size)
{
   if (!gStringTable)
      StringTable::create();
   // An exact-size copy, so the sanitizer sees any byte read past the packet.
   std::unique_ptr<U8[]> packet(new U8[size ? size : 1]);
   if (size)
      std::memcpy(packet.get(), data, size);

   char history[256] = "";
   // One stream runs over the whole packet for all four rounds, so each round reads on from where
   // the previous round stopped.
   BitStream s(packet.get(), S32(size));
   for (U32 round = 0; round < 4; round++)
   {
      // Odd rounds read strings against a shared history buffer and even rounds without one, so
      // both string paths see the packet.
      s.setStringBuffer(round & 1 ? history : nullptr);
      char text[256];
      s.readString(text);
      // The packet sets the width of the second read: 5 bits give 0 to 31, and adding one makes it
      // 1 to 32 bits.
      s.readInt(s.readInt(5) + 1);
      s.readSignedInt(12);
      s.readUnitFloat(9);
      s.readSignedUnitFloat(7);
      Point3F p;
      s.readNormalVector(&p, 8);
      // The packet's own flag decides whether a compression point is set before the compressed
      // point is read.
      if (s.readFlag())
         s.setCompressionPoint(Point3F(1, 2, 3));
      s.readCompressedPoint(&p, 0.01f);
      MatrixF m;
      s.readTransform(&m);
      U8 bytes[40];
      s.read(sizeof(bytes), bytes);
      s.readInternedString();
   }
   return 0;
}
