#ifndef SHAPES_TSOLDFORMAT_H
#define SHAPES_TSOLDFORMAT_H

// Helpers shared by the readers of old shape files and of sequence files:
// a stream reader that checks every read against the bytes left, and the
// reordering of keyframe data from the layout before version 17.

#include <vector>

#include "core/stream.h"
#include "platform/types.h"

// Reads little-endian values; the first short or failed read marks it bad,
// and later reads then yield 0.
class TSStreamReader
{
public:
   explicit TSStreamReader(Stream& stream) : mStream(stream) {}

   bool ok() const { return mOk; }
   void fail() { mOk = false; }
   U32 left()
   {
      const U32 size = mStream.getStreamSize(), at = mStream.getPosition();
      return at < size ? size - at : 0;
   }
   bool bytes(void* out, U32 n)
   {
      if (!mOk || n > left() ||
          (n && (!mStream.read(n, out) || mStream.getStatus() == Stream::StatusIoError)))
         mOk = false;
      return mOk;
   }
   U32 u32()
   {
      U32 v = 0;
      if (!bytes(&v, 4)) v = 0;
      return v;
   }
   S32 s32() { return S32(u32()); }
   U16 u16()
   {
      U16 v = 0;
      if (!bytes(&v, 2)) v = 0;
      return v;
   }
   U8 u8()
   {
      U8 v = 0;
      if (!bytes(&v, 1)) v = 0;
      return v;
   }
   // A count of items of at least itemBytes each, refused (0) when the rest
   // of the stream cannot hold them.
   S32 count(U32 itemBytes)
   {
      const U32 n = u32();
      if (!mOk || n > 0x7FFFFFFFu || U64(n) * itemBytes > left())
      {
         mOk = false;
         return 0;
      }
      return S32(n);
   }
   // A name: U32 length and that many bytes, into a 256-byte buffer. Longer
   // names and names holding a NUL are refused.
   bool name(char buffer[256])
   {
      buffer[0] = 0;
      const U32 n = u32();
      if (!mOk || n > 255 || !bytes(buffer, n))
      {
         mOk = false;
         buffer[0] = 0;
         return false;
      }
      buffer[n] = 0;
      for (U32 i = 0; i < n; i++)
         if (!buffer[i]) mOk = false;
      return mOk;
   }

private:
   Stream& mStream;
   bool mOk = true;
};

// Keyframe data before version 17 run keyframe by keyframe (every member of
// keyframe 0, then of keyframe 1, ...); now they run member by member. With
// m members, element k * m + j moves to j * keys + k. The caller has checked
// that keys * m elements lie at data.
template <class T> void reorderOldKeyframes(T* data, S32 keys, S32 members)
{
   if (keys <= 0 || members <= 0) return;
   const std::vector<T> copy(data, data + size_t(keys) * size_t(members));
   for (S32 k = 0; k < keys; k++)
      for (S32 j = 0; j < members; j++)
         data[size_t(j) * size_t(keys) + size_t(k)] = copy[size_t(k) * size_t(members) + size_t(j)];
}

#endif
