#include "console/simDataBlock.h"

#include "console/consoleInternal.h"
#include "console/consoleDoc.h"

namespace
{
   SimObjectId gNextDataBlockId = DataBlockObjectIdFirst;
   // Unregistered blocks not yet freed (kept by the holds of their users).
   Vector<SimDataBlock*> gRemovedBlocks;
   U32 gNextModifiedKey = 0;

   bool inDataBlockRange(SimObjectId id)
   {
      return id >= SimObjectId(DataBlockObjectIdFirst) && id <= SimObjectId(DataBlockObjectIdLast);
   }
}

ImplementNetworkClass(SimDataBlock, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(SimDataBlock, "The base of data blocks: shared, read-only descriptions (of shapes, sounds, "
                              "effects and so on) declared with the datablock keyword on the server and sent "
                              "to every client, which recreates them under the same ids.");
ImplementConsoleClass(SimDataBlockGroup);
ConsoleClassDoc(SimDataBlockGroup, "The group DataBlockGroup that holds every data block in the order they "
                                   "were declared, which is the order they are sent to clients.");

SimDataBlock::SimDataBlock() : mModifiedKey(0)
{
   mFlags |= ModStaticFields | ModDynamicFields;
}

SimDataBlock::~SimDataBlock()
{
   gRemovedBlocks.remove(this);
}

void SimDataBlock::onRemove()
{
   if (!gRemovedBlocks.contains(this))
      gRemovedBlocks.push_back(this);
   Parent::onRemove();
}

void SimDataBlock::releaseRemovedBlockHolds()
{
   while (!gRemovedBlocks.empty())
   {
      SimDataBlock* block = gRemovedBlocks.last();
      gRemovedBlocks.pop_back();
      // May free this block and others, which leave the list.
      block->releaseDataBlockHolds();
   }
}

bool SimDataBlock::onAdd()
{
   Parent::onAdd();
   gRemovedBlocks.remove(this);
   mModifiedKey = ++gNextModifiedKey;
   if (inDataBlockRange(getId()))
      if (SimDataBlockGroup* group = Sim::getDataBlockGroup())
         group->addObject(this);
   return true;
}

void SimDataBlock::onStaticModified(const char*)
{
   mModifiedKey = gNextModifiedKey++;
}

void SimDataBlock::packData(BitStream*)
{
}

void SimDataBlock::unpackData(BitStream*)
{
}

bool SimDataBlock::preload(bool, char[PreloadErrorBufferSize])
{
   return true;
}

bool SimDataBlock::assignId()
{
   if (inDataBlockRange(getId()))
      return true;
   // Past the last data block id lie the dynamic ids of ordinary objects.
   if (!inDataBlockRange(gNextDataBlockId))
   {
      Con::errorf("SimDataBlock::assignId - no data block id left for %s (ids %d to %d are in use).",
                  getName() ? getName() : getClassName(), S32(DataBlockObjectIdFirst), S32(DataBlockObjectIdLast));
      return false;
   }
   setId(gNextDataBlockId++);
   return true;
}

SimObjectId SimDataBlock::getNextObjectId()
{
   return gNextDataBlockId;
}

U32 SimDataBlock::getNextModifiedKey()
{
   return gNextModifiedKey;
}

void SimDataBlock::resetCounters()
{
   gNextModifiedKey = 0;
   gNextDataBlockId = DataBlockObjectIdFirst;
}

ConsoleFunction(deleteDataBlocks, void, 1, 1,
                "Delete all the datablocks we've downloaded. This is usually done in preparation of downloading a "
                "new set of datablocks,  such as occurs on a mission change, but it's also good post-mission "
                "cleanup.")
{
   if (SimDataBlockGroup* group = Sim::getDataBlockGroup())
   {
      // Each deletion takes the block out of the group.
      while (!group->empty())
      {
         const U32 before = group->size();
         group->last()->deleteObject();
         if (group->size() == before)
            break;
      }
   }
   SimDataBlock::resetCounters();
}
