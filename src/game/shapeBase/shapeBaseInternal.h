#ifndef GAME_SHAPEBASE_SHAPEBASEINTERNAL_H
#define GAME_SHAPEBASE_SHAPEBASEINTERNAL_H

// What the shape base's source files share: ids as callback text, data
// blocks looked up by id, and the pool of collision timeout entries.

#include <cstdio>

#include "console/simBase.h"
#include "console/simDataBlock.h"
#include "game/shapeBase/shapeBase.h"

namespace ShapeBaseInternal
{
// The id as text in a buffer of the caller's, for callbacks that outlive
// the next getIdString.
struct IdText
{
   char text[16];
   explicit IdText(const SimObject* object)
   {
      std::snprintf(text, sizeof(text), "%u", U32(object ? object->getId() : 0));
   }
};

template <class T> bool findDataBlock(S32 id, T*& out)
{
   out = dynamic_cast<T*>(SimDataBlock::findById(SimObjectId(id)));
   return out != nullptr;
}

// Collision timeout entries come from one free list (shapeBaseMount.cpp).
ShapeBase::CollisionTimeout* allocTimeout();
void freeTimeout(ShapeBase::CollisionTimeout* entry);
} // namespace ShapeBaseInternal

#endif
