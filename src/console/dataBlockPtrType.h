#ifndef CONSOLE_DATABLOCKPTRTYPE_H
#define CONSOLE_DATABLOCKPTRTYPE_H

// The console type of a field that refers to a data block of class T: set
// by name or id, read back as the block's name.

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simDataBlock.h"

template <class T> class DataBlockPtrType : public ConsoleBaseType
{
public:
   // className: the data-block class named in messages and the documentation.
   DataBlockPtrType(S32* typeId, const char* typeName, const char* className)
       : ConsoleBaseType(S32(sizeof(T*)), typeId, typeName), mClassName(className)
   {
   }
   void setData(void* dptr, S32 argc, const char** argv, const EnumValueTable*, U32) override
   {
      if (argc != 1)
      {
         Con::printf("Cannot set multiple args to a single pointer.");
         return;
      }
      T** value = static_cast<T**>(dptr);
      *value = nullptr;
      if (argv[0] && argv[0][0])
      {
         *value = dynamic_cast<T*>(Sim::findObject(argv[0]));
         if (!*value)
            SimDataBlock::reportNotOfClass(argv[0], mClassName);
      }
   }
   const char* getData(void* dptr, const EnumValueTable*, U32) override
   {
      T* value = *static_cast<T**>(dptr);
      return value && value->getName() ? value->getName() : "";
   }
   const char* getTypeClassName() override { return mClassName; }
   bool isDatablock() override { return true; }
   SimObject* getDataBlock(void* dptr) override { return *static_cast<T**>(dptr); }

private:
   const char* mClassName;
};

// Defines the console type variable typeId for fields holding a className*.
#define IMPLEMENT_DATABLOCK_POINTER_TYPE(typeId, className)                                                  \
   S32 typeId = -1;                                                                                          \
   namespace                                                                                                 \
   {                                                                                                         \
   DataBlockPtrType<className> gConsoleType##typeId##Instance(&typeId, #typeId, #className);                 \
   }

class AudioProfile;
class DebrisData;
class ExplosionData;
class ParticleEmitterData;

namespace Sim
{
// The block of id when it is a T: false, and out null, otherwise. A block
// deleted while objects still use it keeps its id (SimDataBlock::findById).
template <class T> bool findDataBlockOf(SimObjectId id, T*& out)
{
   out = dynamic_cast<T*>(SimDataBlock::findById(id));
   return out != nullptr;
}

// Each defined with its class.
bool findAudioProfile(SimObjectId id, AudioProfile*& out);
bool findDebrisData(SimObjectId id, DebrisData*& out);
bool findExplosionData(SimObjectId id, ExplosionData*& out);
bool findParticleEmitterData(SimObjectId id, ParticleEmitterData*& out);
} // namespace Sim

#endif
