#ifndef SIM_RECORDPOOL_H
#define SIM_RECORDPOOL_H

// Records of a plain type that every packet makes and drops: handed out from
// blocks of BlockSize rather than one by one from the heap, linked through
// their member Next while free. The blocks go back to the heap once the last
// record in use comes back. Main thread only.

#include "core/tVector.h"
#include "platform/types.h"

template <class T, T* T::*Next, U32 BlockSize = 256>
class RecordPool
{
public:
   T* alloc()
   {
      if (!mFreeList)
      {
         T* block = new T[BlockSize];
         mBlocks.push_back(block);
         for (U32 i = 0; i < BlockSize; i++)
         {
            block[i].*Next = mFreeList;
            mFreeList = &block[i];
         }
      }
      T* record = mFreeList;
      mFreeList = record->*Next;
      mLive++;
      return record;
   }

   void free(T* record)
   {
      record->*Next = mFreeList;
      mFreeList = record;
      if (--mLive == 0)
      {
         for (T* block : mBlocks)
            delete[] block;
         mBlocks.clear();
         mFreeList = nullptr;
      }
   }

   // Records handed out and not yet back.
   U32 live() const { return mLive; }

private:
   Vector<T*> mBlocks;
   T* mFreeList = nullptr;
   U32 mLive = 0;
};

#endif
