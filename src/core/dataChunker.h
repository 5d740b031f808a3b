#ifndef CORE_DATACHUNKER_H
#define CORE_DATACHUNKER_H

// Block allocator for many small pieces that live and die together. Pieces
// are handed out from the current block by a pointer bump and are never
// freed one by one: freeBlocks() (or destruction) releases every block and
// invalidates every piece handed out.

#include "platform/types.h"

class DataChunker
{
public:
   // Pieces start on this boundary so they may hold pointers and 64-bit values.
   static const S32 PieceAlign = 8;
   static const S32 DefaultBlockSize = 16376;

   // Allocates the first block at once.
   explicit DataChunker(S32 blockSize = DefaultBlockSize);
   ~DataChunker();
   DataChunker(const DataChunker&) = delete;
   DataChunker& operator=(const DataChunker&) = delete;

   // size bytes, aligned to PieceAlign. A request that does not fit the rest
   // of the current block starts a new block; the rest of the old one is never
   // used. A request larger than the block size gets a block of its own and
   // leaves the current block current. A negative size returns null.
   void* alloc(S32 size);

   // Frees every block; the next alloc starts a new one.
   void freeBlocks();

   S32 getBlockSize() const { return mBlockSize; }

   // The shared chunker (default block size) that backs free lists of
   // long-lived records; it exists from first use until exit.
   static DataChunker& getFreeListChunker();

private:
   struct Block
   {
      Block* next; // the block that was current before this one
      U8* data;
      S32 bytesUsed; // always a multiple of PieceAlign
   };

   Block* newBlock(S32 size);

   Block* mCurBlock; // newest first; null when every block was freed
   S32 mBlockSize;
};

#endif
