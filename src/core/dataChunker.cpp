#include "core/dataChunker.h"

#include "platform/platformAssert.h"

#include <cstdlib>

DataChunker::DataChunker(S32 blockSize)
   : mCurBlock(nullptr), mBlockSize(blockSize > 0 ? blockSize : DefaultBlockSize)
{
   AssertFatal(blockSize > 0, "DataChunker - block size must be positive");
   mCurBlock = newBlock(mBlockSize);
   mCurBlock->next = nullptr;
}

DataChunker::~DataChunker()
{
   freeBlocks();
}

DataChunker::Block* DataChunker::newBlock(S32 size)
{
   // Record and data in one heap block; the record size keeps the data aligned.
   static_assert(sizeof(Block) % PieceAlign == 0, "block data must stay piece-aligned");
   U8* mem = static_cast<U8*>(std::malloc(sizeof(Block) + size_t(size)));
   AssertISV(mem != nullptr, "DataChunker - out of memory");
   Block* block = reinterpret_cast<Block*>(mem);
   block->next = nullptr;
   block->data = mem + sizeof(Block);
   block->bytesUsed = 0;
   return block;
}

void* DataChunker::alloc(S32 size)
{
   if (size < 0)
   {
      AssertFatal(false, "DataChunker::alloc - negative size");
      return nullptr;
   }

   if (size > mBlockSize)
   {
      // Oversized piece: a block of its own, linked behind the current block
      // so the current block keeps serving small pieces. Freed with the rest.
      Block* big = newBlock(size);
      big->bytesUsed = size;
      if (mCurBlock)
      {
         big->next = mCurBlock->next;
         mCurBlock->next = big;
      }
      else
         mCurBlock = big;
      return big->data;
   }

   if (!mCurBlock || S64(mCurBlock->bytesUsed) + size > mBlockSize)
   {
      Block* block = newBlock(mBlockSize);
      block->next = mCurBlock;
      mCurBlock = block;
   }

   void* piece = mCurBlock->data + mCurBlock->bytesUsed;
   mCurBlock->bytesUsed += (size + PieceAlign - 1) & ~(PieceAlign - 1);
   return piece;
}

void DataChunker::freeBlocks()
{
   while (mCurBlock)
   {
      Block* next = mCurBlock->next;
      std::free(mCurBlock);
      mCurBlock = next;
   }
}

DataChunker& DataChunker::getFreeListChunker()
{
   // Made on first use so callers running during static initialisation find it.
   static DataChunker chunker;
   return chunker;
}
