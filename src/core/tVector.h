#ifndef CORE_TVECTOR_H
#define CORE_TVECTOR_H

// The growable array of the whole program. Storage always grows and shrinks
// through vectorResizeStorage in steps of 16 elements. Elements are moved by
// byte copy when the storage is reallocated, so element types must be
// relocatable (no self pointers); constructors and destructors still run for
// elements added and removed.

#include "platform/types.h"
#include "platform/platformAssert.h"
#include <cstring>
#include <new>
#include <utility>
#include <initializer_list>

// Sets the element count to newCount and reallocates the storage to newCount
// rounded up to 16 elements (freed at 0). Always returns true.
bool vectorResizeStorage(U32 newCount, U32 elementSize, void** data, U32* count, U32* capacity);
// Trims the storage to the current count rounded up to 16 (freed at 0).
void vectorCompact(U32 elementSize, void** data, U32* count, U32* capacity);

template <class T> class Vector
{
   U32 mCount = 0;
   U32 mCapacity = 0;
   T* mData = nullptr;

   void resizeStorage(U32 newCount)
   {
      vectorResizeStorage(newCount, sizeof(T), reinterpret_cast<void**>(&mData), &mCount, &mCapacity);
   }
   void destroyRange(U32 start, U32 end)
   {
      for (U32 i = start; i < end; i++)
         mData[i].~T();
   }

public:
   typedef T value_type;
   typedef T* iterator;
   typedef const T* const_iterator;

   Vector() = default;
   Vector(std::initializer_list<T> items)
   {
      for (const T& item : items)
         push_back(item);
   }
   Vector(const Vector& other) { *this = other; }
   Vector(Vector&& other) noexcept
      : mCount(other.mCount), mCapacity(other.mCapacity), mData(other.mData)
   {
      other.mCount = other.mCapacity = 0;
      other.mData = nullptr;
   }
   ~Vector() { clear(); }

   Vector& operator=(const Vector& other)
   {
      if (this == &other)
         return *this;
      clear();
      if (other.mCount)
      {
         resizeStorage(other.mCount);
         for (U32 i = 0; i < mCount; i++)
            new (&mData[i]) T(other.mData[i]);
      }
      return *this;
   }
   Vector& operator=(Vector&& other) noexcept
   {
      if (this != &other)
      {
         clear();
         mCount = other.mCount;
         mCapacity = other.mCapacity;
         mData = other.mData;
         other.mCount = other.mCapacity = 0;
         other.mData = nullptr;
      }
      return *this;
   }

   U32 size() const { return mCount; }
   bool empty() const { return mCount == 0; }
   U32 capacity() const { return mCapacity; }
   T* address() { return mData; }
   const T* address() const { return mData; }

   T& operator[](U32 index) { return mData[index]; }
   const T& operator[](U32 index) const { return mData[index]; }
   T& first() { return mData[0]; }
   const T& first() const { return mData[0]; }
   T& last() { return mData[mCount - 1]; }
   const T& last() const { return mData[mCount - 1]; }
   T& front() { return first(); }
   T& back() { return last(); }

   iterator begin() { return mData; }
   iterator end() { return mData + mCount; }
   const_iterator begin() const { return mData; }
   const_iterator end() const { return mData + mCount; }

   // Adds one default-made element at the end.
   void increment()
   {
      U32 n = mCount + 1;
      if (n > mCapacity)
         resizeStorage(n);
      else
         mCount = n;
      new (&mData[n - 1]) T();
   }
   void push_back(const T& value)
   {
      if (mCount + 1 > mCapacity)
      {
         T copy(value); // value may live in our own storage
         resizeStorage(mCount + 1);
         new (&mData[mCount - 1]) T(std::move(copy));
         return;
      }
      new (&mData[mCount++]) T(value);
   }
   void push_front(const T& value) { insert(0, value); }
   void pop_back()
   {
      if (mCount == 0)
         return;
      mData[--mCount].~T();
   }
   // Removes the first element; later elements move down. Empty stays empty.
   void pop_front()
   {
      if (mCount)
         erase(0);
   }

   // Inserts at index (index == size appends); later elements move up.
   void insert(U32 index, const T& value)
   {
      AssertFatal(index <= mCount, "Vector::insert - index out of range");
      T copy(value);
      U32 old = mCount;
      if (old + 1 > mCapacity)
         resizeStorage(old + 1);
      else
         mCount = old + 1;
      std::memmove(static_cast<void*>(mData + index + 1), mData + index, (old - index) * sizeof(T));
      new (&mData[index]) T(std::move(copy));
   }
   // Removes the element at index; later elements move down, order kept.
   void erase(U32 index)
   {
      AssertFatal(index < mCount, "Vector::erase - index out of range");
      mData[index].~T();
      std::memmove(static_cast<void*>(mData + index), mData + index + 1, (mCount - index - 1) * sizeof(T));
      mCount--;
   }
   // Removes the element at index by moving the last one into its place.
   void erase_fast(U32 index)
   {
      AssertFatal(index < mCount, "Vector::erase_fast - index out of range");
      mData[index].~T();
      if (index != mCount - 1)
         std::memcpy(static_cast<void*>(mData + index), mData + mCount - 1, sizeof(T));
      mCount--;
   }
   // Removes the first element equal to value; returns whether one was found.
   bool remove(const T& value)
   {
      for (U32 i = 0; i < mCount; i++)
         if (mData[i] == value)
         {
            erase(i);
            return true;
         }
      return false;
   }
   S32 find(const T& value) const
   {
      for (U32 i = 0; i < mCount; i++)
         if (mData[i] == value)
            return S32(i);
      return -1;
   }
   bool contains(const T& value) const { return find(value) >= 0; }

   // Sets the count; new elements are default-made, removed ones destroyed.
   void setSize(U32 n)
   {
      U32 old = mCount;
      if (n < old)
         destroyRange(n, old);
      if (n == 0)
         resizeStorage(0);
      else if (n > mCapacity)
         resizeStorage(n);
      else
         mCount = n;
      for (U32 i = old; i < n; i++)
         new (&mData[i]) T();
   }
   // Makes room for at least n elements without changing the count.
   void reserve(U32 n)
   {
      if (n <= mCapacity)
         return;
      U32 count = mCount;
      resizeStorage(n);
      mCount = count;
   }
   // Trims the storage to the count rounded up to 16.
   void compact()
   {
      vectorCompact(sizeof(T), reinterpret_cast<void**>(&mData), &mCount, &mCapacity);
   }
   void clear()
   {
      destroyRange(0, mCount);
      resizeStorage(0);
   }
};

#endif
