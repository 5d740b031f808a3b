/*
 * Handles data block ids, registration order and the lifetime of blocks that are deleted while
 * still held. onAdd gives each block a serial number and a modified key, and puts blocks with an
 * in-range id into DataBlockGroup. onRemove inserts the block into gRemovedBlocks, which is kept
 * sorted by serial. The block stays there until it is destroyed or registered again. Lookups by id
 * and the sent-block enumeration merge these deleted-but-held blocks with the group's members.
 * collectUnusedRings marks every block reachable from a hold outside the list and frees the
 * deleted blocks that are held only by one another.
 */
#include "console/simDataBlock.h"

#include <cstring>

#include "console/consoleInternal.h"
#include "console/consoleDoc.h"
#include "platform/platformString.h"

namespace
{
   // Candidate id for assignId; the counter moves past taken ids, and resetCounters sets it back
   // to the first data block id.
   SimObjectId gNextDataBlockId = DataBlockObjectIdFirst;
   // Unregistered blocks not yet freed (kept by the holds of their users),
   // in order of registration.
   Vector<SimDataBlock*> gRemovedBlocks;
   // onAdd pre-increments this counter, so after a reset the first block registered gets key 1.
   U32 gNextModifiedKey = 0;
   // Never reset, so serials keep registration order across resetCounters; the first serial is 1,
   // and 0 means never registered.
   U64 gNextSerial = 0;
   // Ring collection runs once at a time; a hold lost meanwhile asks for
   // another pass.
   bool gCollecting = false;
   // Set by a nested collectUnusedRings call so that the running pass loops once more.
   bool gCollectAgain = false;

   bool inDataBlockRange(SimObjectId id)
   {
      // Both bounds are cast to SimObjectId, so the comparison is unsigned; 0 and RootGroupId fall
      // outside the range.
      return id >= SimObjectId(DataBlockObjectIdFirst) && id <= SimObjectId(DataBlockObjectIdLast);
   }

   // A deleted block still in use keeps its id and is sent to clients.
   bool deletedInUse(const SimDataBlock* block)
   {
      // A listed block whose id is outside the range never counts as in use.
      return block->isDeleted() && inDataBlockRange(block->getId());
   }

   bool hasDeletedInUse()
   {
      for (const SimDataBlock* block : gRemovedBlocks)
         if (deletedInUse(block)) return true;
      return false;
   }

   bool idTaken(SimObjectId id)
   {
      // An id stays taken while a deleted block still in use holds it, so the id is reused only
      // after that block is freed.
      return Sim::findObject(id) != nullptr || SimDataBlock::findDeletedById(id) != nullptr;
   }
}

ImplementNetworkClass(SimDataBlock, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    SimDataBlock,
    "The base of data blocks: shared, read-only descriptions (of shapes, sounds, effects and so on) "
    "declared with the datablock keyword on the server and sent to every client, which recreates "
    "them under the same ids. A block deleted (delete or deleteDataBlocks) while objects still use "
    "it is no longer found by name or id: isObject denies it and a new block of the same name is "
    "the one a script finds. The objects using it keep running the old block until they let go "
    "of it (they are deleted or given another), and then it is freed, with any deleted blocks only "
    "it still named. Meanwhile getDataBlock answers the old block's id, which no new block takes "
    "until the old one is freed; clients that join are sent the old block with the others, so "
    "their copies of those objects run it too; and a mission saved meanwhile names the block by "
    "its name, so that executing the file again gives the objects the block then declared under "
    "that name.");
ImplementConsoleClass(SimDataBlockGroup);
ConsoleClassDoc(SimDataBlockGroup, "The group DataBlockGroup that holds every data block in the order they "
                                   "were declared, which is the order they are sent to clients.");

SimDataBlock::SimDataBlock() : mModifiedKey(0)
{
   mFlags |= ModStaticFields | ModDynamicFields;
}

SimDataBlock::~SimDataBlock()
{
   // Keeps gRemovedBlocks free of a pointer to a block being destroyed while it is still listed.
   if (mInDeletedList) gRemovedBlocks.remove(this);
}

void SimDataBlock::onRemove()
{
   // The flag prevents a second entry if onRemove runs again for a block that is already listed.
   if (!mInDeletedList)
   {
      U32 at = gRemovedBlocks.size();
      // Walks back from the end past larger serials. Example: serials 2, 5, 9 and a block with
      // serial 6 give 2, 5, 6, 9. The newest block appends at once.
      while (at > 0 && gRemovedBlocks[at - 1]->mSerial > mSerial)
         at--;
      gRemovedBlocks.insert(at, this);
      mInDeletedList = true;
   }
   Parent::onRemove();
}

void SimDataBlock::releaseRemovedBlockHolds()
{
   // Pops from the end, newest first. Releases may destroy other blocks, and their destructors
   // remove them from the list, so the loop re-checks emptiness rather than iterating.
   while (!gRemovedBlocks.empty())
   {
      SimDataBlock* block = gRemovedBlocks.last();
      gRemovedBlocks.pop_back();
      // Cleared before the release so that the destructor does not search for the block again, and
      // collectUnusedRings ignores it.
      block->mInDeletedList = false;
      // May free this block and others, which leave the list.
      block->releaseDataBlockHolds();
   }
}

bool SimDataBlock::onAdd()
{
   // The parent's result is not checked; this onAdd always answers true.
   Parent::onAdd();
   if (mInDeletedList)
   {
      // A removed block that is registered again leaves the deleted list.
      gRemovedBlocks.remove(this);
      mInDeletedList = false;
   }
   // Each registration takes a fresh serial, so a block registered again sorts after every earlier
   // block.
   mSerial = ++gNextSerial;
   mModifiedKey = ++gNextModifiedKey;
   // A block with an id outside the range is registered but kept out of DataBlockGroup, so it is
   // not among the blocks sent.
   if (inDataBlockRange(getId()))
      if (SimDataBlockGroup* group = Sim::getDataBlockGroup())
         group->addObject(this);
   return true;
}

void SimDataBlock::onStaticModified(const char*)
{
   // Post-increment: the block takes the counter's current value, and the counter moves on.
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
   // An id already in range is kept, for example one given by the server.
   if (inDataBlockRange(getId()))
      return true;
   while (inDataBlockRange(gNextDataBlockId) && idTaken(gNextDataBlockId))
      gNextDataBlockId++;
   // Past the last data block id lie the dynamic ids of ordinary objects.
   if (!inDataBlockRange(gNextDataBlockId))
   {
      Con::errorf("SimDataBlock::assignId - no data block id left for %s (ids %d to %d are in use).",
                  getName() ? getName() : getClassName(), S32(DataBlockObjectIdFirst), S32(DataBlockObjectIdLast));
      return false;
   }
   // Post-increment, so the next call starts one past this id. Example: with ids 3 and 4 taken,
   // the block gets 5 and the counter becomes 6.
   setId(gNextDataBlockId++);
   return true;
}

SimObjectId SimDataBlock::getNextObjectId()
{
   // Answers the next candidate id, which may still turn out to be taken.
   return gNextDataBlockId;
}

U32 SimDataBlock::getNextModifiedKey()
{
   return gNextModifiedKey;
}

SimDataBlock* SimDataBlock::findById(SimObjectId id)
{
   // An object registered under id that is not a data block gives null, without searching the
   // deleted blocks.
   if (SimObject* registered = Sim::findObject(id)) return dynamic_cast<SimDataBlock*>(registered);
   return findDeletedById(id);
}

void SimDataBlock::reportNotOfClass(const char* word, const char* className)
{
   char what[300];
   SimObject* found = Sim::findObject(word);
   if (!found)
   {
      // A non-empty word made only of digits is treated as an id. "42" gives "no data block has
      // that id"; "Foo" gives "no data block has that name".
      const bool number = word[0] && strspn(word, "0123456789") == strlen(word);
      Platform::stringPrintf(what, sizeof(what), "no data block has that %s", number ? "id" : "name");
   }
   else
   {
      const char* kind = found->getClassName();
      // Picks the article from the first capital letter only. "Item" gives "it is an Item".
      const bool vowel = kind[0] && strchr("AEIOU", kind[0]);
      Platform::stringPrintf(what, sizeof(what), "it is a%s %s%s", vowel ? "n" : "", kind,
                             dynamic_cast<SimDataBlock*>(found) ? "" : ", not a data block");
   }
   Con::printf("%sObject '%s' is not a member of the '%s' data block class: %s.", Con::getScriptLocationPrefix(),
               word, className, what);
}

SimDataBlock* SimDataBlock::findDeletedById(SimObjectId id)
{
   // The latest wins: a client may keep blocks of several servers' sets.
   for (U32 i = gRemovedBlocks.size(); i > 0; i--)
      if (gRemovedBlocks[i - 1]->getId() == id && deletedInUse(gRemovedBlocks[i - 1]))
         return gRemovedBlocks[i - 1];
   return nullptr;
}

U32 SimDataBlock::getDeletedInUseCount()
{
   U32 count = 0;
   // Counts every listed block flagged as deleted, whatever its id range.
   for (const SimDataBlock* block : gRemovedBlocks)
      if (block->isDeleted()) count++;
   return count;
}

U32 SimDataBlock::getSentCount()
{
   SimDataBlockGroup* group = Sim::getDataBlockGroup();
   U32 count = group ? group->size() : 0;
   for (const SimDataBlock* block : gRemovedBlocks)
      if (deletedInUse(block)) count++;
   return count;
}

SimDataBlock* SimDataBlock::getSent(U32 index)
{
   SimDataBlockGroup* group = Sim::getDataBlockGroup();
   const U32 members = group ? group->size() : 0;
   // With no deleted block in use, the answer is simply the group member at index.
   if (!hasDeletedInUse()) return index < members ? dynamic_cast<SimDataBlock*>(group->at(index)) : nullptr;
   // Both lists run in order of registration: merged, a deleted block goes
   // before the blocks declared after it, which may name it.
   U32 member = 0;
   U32 removed = 0;
   for (U32 at = 0;; at++)
   {
      // Skips listed blocks that are not deleted or that sit outside the id range.
      while (removed < gRemovedBlocks.size() && !deletedInUse(gRemovedBlocks[removed]))
         removed++;
      SimDataBlock* next = member < members ? dynamic_cast<SimDataBlock*>(group->at(member)) : nullptr;
      // Takes the deleted block when the group is used up or the block's serial is lower. Example:
      // group serials 1 and 4 with deleted serial 3 give the order 1, 3, 4, so index 1 answers the
      // deleted block.
      const bool takeRemoved =
          removed < gRemovedBlocks.size() &&
          (member == members || (next && gRemovedBlocks[removed]->mSerial < next->mSerial));
      // Both lists are used up, so index is past the end.
      if (!takeRemoved && member == members) return nullptr;
      if (at == index) return takeRemoved ? gRemovedBlocks[removed] : next;
      if (takeRemoved)
         removed++;
      else
         member++;
   }
}

void SimDataBlock::collectUnusedRings(SimObject* object)
{
   SimDataBlock* block = dynamic_cast<SimDataBlock*>(object);
   // Only blocks in the deleted list are collected; other objects are ignored.
   if (!block || !block->mInDeletedList) return;
   // A release during a pass can call this again, which sets a flag instead of recursing into a
   // second pass.
   if (gCollecting)
   {
      gCollectAgain = true;
      return;
   }
   gCollecting = true;
   do
   {
      gCollectAgain = false;
      collectUnusedRingsOnce();
   } while (gCollectAgain);
   gCollecting = false;
}

void SimDataBlock::collectUnusedRingsOnce()
{
   const auto deletedBlock = [](SimObject* object) -> SimDataBlock*
   {
      SimDataBlock* block = dynamic_cast<SimDataBlock*>(object);
      return block && block->mInDeletedList ? block : nullptr;
   };
   for (SimDataBlock* block : gRemovedBlocks)
   {
      // Scratch values are reset for every block before each pass.
      block->mHoldsFromDeleted = 0;
      block->mReached = false;
   }
   // Counts, for each listed block, the holds that come from other listed blocks.
   for (SimDataBlock* block : gRemovedBlocks)
      if (block->mHeldDataBlocks)
         for (SimObject* held : *block->mHeldDataBlocks)
            if (SimDataBlock* target = deletedBlock(held)) target->mHoldsFromDeleted++;

   // A block held by anything but deleted blocks (a live object, a running
   // method) is in use, and so is every deleted block it holds.
   Vector<SimDataBlock*> inUse;
   // Roots are blocks that are not deleted, or that have more holds than the listed blocks account
   // for.
   for (SimDataBlock* block : gRemovedBlocks)
      if (!block->isDeleted() || block->mHoldCount > block->mHoldsFromDeleted)
      {
         block->mReached = true;
         inUse.push_back(block);
      }
   // Depth-first walk that marks every listed block reachable from a root.
   while (!inUse.empty())
   {
      SimDataBlock* block = inUse.last();
      inUse.pop_back();
      if (block->mHeldDataBlocks)
         for (SimObject* held : *block->mHeldDataBlocks)
         {
            SimDataBlock* target = deletedBlock(held);
            if (target && !target->mReached)
            {
               target->mReached = true;
               inUse.push_back(target);
            }
         }
   }

   Vector<SimDataBlock*> unused;
   // Blocks left unreached are held only by other unreached blocks.
   for (SimDataBlock* block : gRemovedBlocks)
      if (!block->mReached) unused.push_back(block);
   // Each is held here while the others drop their holds, then freed with
   // the last release.
   for (SimDataBlock* block : unused)
      block->hold();
   for (SimDataBlock* block : unused)
      block->releaseDataBlockHolds();
   // The extra holds are released only after every block has dropped its own, so no block in
   // unused is freed while the loop above still walks it.
   for (SimDataBlock* block : unused)
      block->release();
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
   // With no group, only the counters are reset.
   if (SimDataBlockGroup* group = Sim::getDataBlockGroup())
   {
      // Each deletion takes the block out of the group.
      while (!group->empty())
      {
         const U32 before = group->size();
         group->last()->deleteObject();
         // Stops if a deletion did not shrink the group, which would otherwise loop forever.
         if (group->size() == before)
            break;
      }
   }
   // After a reset, ids start at the bottom of the range again, but assignId still skips ids held
   // by deleted blocks in use.
   SimDataBlock::resetCounters();
}
