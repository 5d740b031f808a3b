#ifndef GAME_DATABLOCKREFS_H
#define GAME_DATABLOCKREFS_H

// Data-block references in ghost updates and the data blocks' own streams:
// a flag, then the id less the first data-block id in 10 bits (no block is
// the flag alone). A received id is kept until the block it names exists.

#include "console/simBase.h"
#include "core/bitStream.h"

namespace DataBlockRef
{
const S32 IdBits = 10;
const S32 FirstId = 3;

inline void writeDataBlockId(BitStream* stream, S32 id)
{
   if (stream->writeFlag(id >= FirstId)) stream->writeInt(id - FirstId, IdBits);
}

inline S32 readDataBlockId(BitStream* stream)
{
   return stream->readFlag() ? stream->readInt(IdBits) + FirstId : 0;
}

// The sent id of a reference: its object's, or the id still waiting to be resolved.
template <class T> S32 refId(const T* object, S32 pending)
{
   return object ? S32(object->getId()) : pending;
}

// Resolves a received id into out; false (out null) when nothing of type T has it.
template <class T> bool resolve(S32& id, T*& out)
{
   if (out || id == 0) return true;
   out = dynamic_cast<T*>(Sim::findObject(SimObjectId(id)));
   const bool found = out != nullptr;
   id = 0;
   return found;
}

// Arrays of count references, sent and received in order; unresolved ones
// stay null.
template <class T> void writeDataBlockIds(BitStream* stream, T* const* objects, const S32* pending, S32 count)
{
   for (S32 i = 0; i < count; i++)
      writeDataBlockId(stream, refId(objects[i], pending[i]));
}

template <class T> void readDataBlockIds(BitStream* stream, T** objects, S32* ids, S32 count)
{
   for (S32 i = 0; i < count; i++)
   {
      objects[i] = nullptr;
      ids[i] = readDataBlockId(stream);
   }
}

template <class T> void resolveAll(S32* ids, T** objects, S32 count)
{
   for (S32 i = 0; i < count; i++)
      resolve(ids[i], objects[i]);
}
} // namespace DataBlockRef

#endif
