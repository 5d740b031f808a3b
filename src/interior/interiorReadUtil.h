#ifndef INTERIOR_INTERIORREADUTIL_H
#define INTERIOR_INTERIORREADUTIL_H

// Helpers of the interior readers: counts are checked against the bytes left
// before a list is sized, so a damaged count cannot ask for gigabytes.

#include "core/stream.h"
#include "core/tVector.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

namespace InteriorRead
{
// A count of records of at least minBytes each that the stream can still hold.
inline bool readCount(Stream& stream, U32& n, U32 minBytes)
{
   if (!stream.read(&n)) return false;
   const U64 left = U64(stream.getStreamSize()) - stream.getPosition();
   return U64(n) * minBytes <= left;
}

// "U32 n, then n values" of a plain type.
template <class T> bool readList(Stream& stream, Vector<T>& list)
{
   U32 n = 0;
   if (!readCount(stream, n, sizeof(T))) return false;
   list.setSize(n);
   for (U32 i = 0; i < n; i++)
      if (!stream.read(&list[i])) return false;
   return true;
}

inline bool readBytes(Stream& stream, Vector<U8>& list)
{
   U32 n = 0;
   if (!readCount(stream, n, 1)) return false;
   list.setSize(n);
   return n == 0 || stream.read(n, list.address());
}

inline bool readPoint(Stream& stream, Point3F& p)
{
   return stream.read(&p.x) && stream.read(&p.y) && stream.read(&p.z);
}

inline bool readPlane(Stream& stream, PlaneF& p)
{
   return stream.read(&p.x) && stream.read(&p.y) && stream.read(&p.z) && stream.read(&p.d);
}

// A run [start, start + count) inside a list of size entries.
inline bool runInside(U64 start, U64 count, U64 size)
{
   return start + count <= size;
}
} // namespace InteriorRead

#endif
