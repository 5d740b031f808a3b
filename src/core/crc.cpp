/*
 * Computes the CRC-32 described in crc.h from a 256-entry table built once. calculateCRC folds
 * bytes into a running value one at a time, and calculateCRCStream feeds a whole stream through it
 * in 4,096-byte pieces.
 */
#include "core/crc.h"

#include "core/stream.h"

namespace
{
   struct CRCTable
   {
      U32 entries[256];
      CRCTable()
      {
         for (U32 i = 0; i < 256; i++)
         {
            // Each entry is the result of eight shift-and-xor steps on one byte value, so the
            // per-byte loop needs a single lookup.
            U32 value = i;
            for (U32 bit = 0; bit < 8; bit++)
               value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            entries[i] = value;
         }
      }
   };

   // Built on first use; thread-safe static initialisation.
   const U32* crcTable()
   {
      static const CRCTable table;
      return table.entries;
   }

   const U32 StreamPieceSize = 4096;
}

U32 calculateCRC(U32 crc, U32 length, const void* bytes)
{
   const U32* table = crcTable();
   const U8* data = static_cast<const U8*>(bytes);
   for (U32 i = 0; i < length; i++)
      crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
   return crc;
}

U32 calculateCRCStream(Stream* stream)
{
   U32 crc = InitialCRC;
   if (!stream)
      return crc;

   // Rewinds first, so the sum covers the whole stream whatever the position was before.
   stream->setPosition(0);
   const U32 size = stream->getStreamSize();
   U8 buffer[StreamPieceSize];
   U32 done = 0;
   while (done < size)
   {
      const U32 piece = getMin(size - done, StreamPieceSize);
      // Stop at a failed read rather than summing stale buffer bytes.
      if (!stream->read(piece, buffer))
         break;
      crc = calculateCRC(crc, piece, buffer);
      done += piece;
   }
   stream->setPosition(0);
   return crc;
}
