/*
 * Implements the simulation object model: registering objects in the id and name dictionaries,
 * deleting them under hold counting, reading and writing declared and dynamic fields as text, and
 * the notify lists that tell watchers and references when an object goes. An object is made, then
 * registerObject inserts it and runs onAdd under a hold. deleteObject marks it Deleted and
 * unregisters it, and release frees it once the last hold ends. Dynamic fields live in a
 * per-object DynamicFieldTable made on the first store; its entries and the notify nodes come from
 * pooled free lists. Data-block fields are tracked by holds that updateDataBlockHolds refreshes
 * after field stores and registration.
 */
#include "console/simObject.h"
#include "console/simPersist.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "console/codeBlock.h"
#include "console/consoleDoc.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/finiteArgs.h"
#include "console/simDataBlock.h"
#include "console/simSet.h"
#include "console/typeValidators.h"
#include "core/dataChunker.h"
#include "core/numberText.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

// Out of line: the common paths beside a call run without its frame.
#if defined(__GNUC__)
#define KG_NOINLINE __attribute__((noinline))
#else
#define KG_NOINLINE
#endif

// Manager internals shared with the object model (simManager.cpp).
namespace Sim
{
   // Accessors into the manager's dictionaries; registerObject and unregisterObject insert into
   // and remove from them, and setId and assignName update them for added objects.
   SimIdDictionary* getIdDictionary();
   SimNameDictionary* getNameDictionary();
}

namespace
{
   // Records come from block allocators and go back on free lists; blocks
   // are kept until exit.
   template <class T, S32 BlockSize> class RecordPool
   {
   public:
      // Reuses the most recently released record when the free list has one, otherwise carves a
      // fresh one from the chunker; the record is not constructed here, so callers set every field
      // they read.
      T* alloc()
      {
         if (!mFree)
            return static_cast<T*>(mChunker.alloc(S32(sizeof(T))));
         T* record = mFree;
         mFree = mFree->next;
         return record;
      }
      // Pushes the record onto the free list through its own next field, so T must carry a next
      // pointer; the chunk memory is never handed back.
      void release(T* record)
      {
         record->next = mFree;
         mFree = record;
      }

   private:
      // Records are carved from blocks of BlockSize bytes.
      DataChunker mChunker{BlockSize};
      // Head of the released records, linked through next: last released, first reused.
      T* mFree = nullptr;
   };

   // A function-local static, built on first use, so callers during static initialisation do not
   // depend on the order of files.
   RecordPool<DynamicFieldTable::Entry, 16376>& entryPool()
   {
      static RecordPool<DynamicFieldTable::Entry, 16376> pool;
      return pool;
   }

   RecordPool<SimObject::Notify, 128000>& notifyPool()
   {
      static RecordPool<SimObject::Notify, 128000> pool;
      return pool;
   }

   // Value buffers hold their text's length plus 1, rounded up to 16 bytes,
   // so a replacing text that fits is written in place.
   U32 valueCapacity(size_t length)
   {
      // Example: length 0 gives 16, length 15 gives 31 & ~15 = 16 (15 characters plus NUL fit
      // exactly), and length 16 gives 32.
      return U32((length + 16) & ~size_t(15));
   }

   // Gives entry its own copy of value, of length bytes.
   void copyValue(DynamicFieldTable::Entry* entry, const char* value, size_t length)
   {
      // The buffer is sized before allocation and length + 1 bytes are copied, so value must end
      // with a NUL at value[length].
      entry->capacity = valueCapacity(length);
      entry->value = static_cast<char*>(Platform::memoryAlloc(entry->capacity));
      AssertISV(entry->value, "DynamicFieldTable - out of memory");
      memcpy(entry->value, value, length + 1);
      // A fresh copy is plain text, so any integer pending from storeWhole is dropped.
      entry->holdsWhole = false;
      entry->textOwed = false;
   }
}

// ---------------------------------------------------------------------------
// Dynamic fields

DynamicFieldTable::DynamicFieldTable() : mChangeCount(0), mStamp(0)
{
   // Buckets start empty; the stamp is taken even for an empty table, so no two tables share one.
   for (U32 i = 0; i < HashTableSize; i++)
      mHashTable[i] = nullptr;
   newStamp();
}

void DynamicFieldTable::newStamp()
{
   // Tables may change on any thread; no two ever share a stamp.
   static std::atomic<U64> sLastStamp(0);
   // fetch_add returns the previous value, so the first table gets 1 and stamp 0 is never issued;
   // relaxed order is enough because only the uniqueness of the value is needed.
   mStamp = sLastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

DynamicFieldTable::~DynamicFieldTable()
{
   // Each entry's value buffer is freed and its record goes back to the shared pool rather than
   // being deleted.
   for (U32 i = 0; i < HashTableSize; i++)
   {
      Entry* walk = mHashTable[i];
      while (walk)
      {
         // next is read before the record is released, because release overwrites next with the
         // free-list link.
         Entry* next = walk->next;
         Platform::memoryFree(walk->value);
         entryPool().release(walk);
         walk = next;
      }
      mHashTable[i] = nullptr;
   }
}

U32 DynamicFieldTable::getHashValue(InternedString slotName)
{
   // Interned names are unique pointers, so the address itself is the key; the shift drops the low
   // alignment bits before the remainder by 19. Example: address 0x1000 gives 0x400, and 1024 % 19
   // = 17.
   return U32((uintptr_t(slotName) >> 2) % HashTableSize);
}

void DynamicFieldTable::setFieldValue(InternedString slotName, const char* value)
{
   // walk ends on the link holding the matching entry or on the chain's null end, so one pointer
   // serves removal, replacement and appending.
   Entry** walk = &mHashTable[getHashValue(slotName)];
   for (; *walk; walk = &(*walk)->next)
      if ((*walk)->slotName == slotName)
         break;

   Entry* found = *walk;
   // Null or empty text means removal; an absent entry stays absent and neither the change count
   // nor the stamp moves.
   if (!value || !value[0])
   {
      if (found)
      {
         *walk = found->next;
         Platform::memoryFree(found->value);
         entryPool().release(found);
         // A removal bumps both counters: an entry pointer found under the old stamp may now be
         // freed.
         mChangeCount++;
         newStamp();
      }
      return;
   }
   if (found)
   {
      // Replacing a value keeps the entry, so the count and the stamp stay and pointers to the
      // entry remain valid.
      setEntryValue(found, value);
      return;
   }
   // A new entry is linked at the chain's null end that walk reached.
   Entry* entry = entryPool().alloc();
   entry->slotName = slotName;
   copyValue(entry, value, strlen(value));
   entry->next = nullptr;
   *walk = entry;
   mChangeCount++;
   newStamp();
}

// Writes the integer pending from storeWhole as decimal text into the existing buffer; holdsWhole
// stays set, so the entry still knows its text is that number.
void DynamicFieldTable::Entry::writeOwedText()
{
   // Every buffer holds at least 16 bytes (see valueCapacity), and a "%d"
   // text at most 11 characters.
   NumberText::formatInt(value, whole);
   textOwed = false;
}

void DynamicFieldTable::setEntryValue(Entry* entry, const char* value)
{
   setEntryValue(entry, value, strlen(value));
}

void DynamicFieldTable::setEntryValue(Entry* entry, const char* value, size_t length)
{
   // length < capacity means length + 1 bytes fit. Example: capacity 16 takes up to 15 characters
   // here, while a 16-character text goes on to a new 32-byte buffer.
   if (length < entry->capacity)
   {
      // The value may be a piece of the old text itself.
      memmove(entry->value, value, length + 1);
      entry->holdsWhole = false;
      entry->textOwed = false;
      return;
   }
   // The old buffer is freed only after the copy, since value may point into it.
   char* old = entry->value;
   copyValue(entry, value, length);
   Platform::memoryFree(old);
}

// The same bucket walk as setFieldValue, comparing interned pointers rather than text.
DynamicFieldTable::Entry* DynamicFieldTable::findEntry(InternedString slotName) const
{
   for (Entry* walk = mHashTable[getHashValue(slotName)]; walk; walk = walk->next)
      if (walk->slotName == slotName)
         return walk;
   return nullptr;
}

const char* DynamicFieldTable::getFieldValue(InternedString slotName) const
{
   Entry* entry = findEntry(slotName);
   // getValue may first write owed integer text into the entry, so a read can change the buffer's
   // contents.
   return entry ? entry->getValue() : nullptr;
}

void DynamicFieldTable::assignFrom(const DynamicFieldTable* other)
{
   // The counters move once before any copying, even when other has no entries.
   mChangeCount++;
   newStamp();
   for (U32 i = 0; i < HashTableSize; i++)
   {
      // tail is advanced to the end of the existing chain, so the copies follow in other's order
      // within each bucket.
      Entry** tail = &mHashTable[i];
      while (*tail)
         tail = &(*tail)->next;
      for (Entry* walk = other->mHashTable[i]; walk; walk = walk->next)
      {
         Entry* entry = entryPool().alloc();
         entry->slotName = walk->slotName;
         // getValue settles any owed integer text on the source first, so copies carry plain text
         // only.
         const char* value = walk->getValue();
         copyValue(entry, value, strlen(value));
         entry->next = nullptr;
         *tail = entry;
         tail = &entry->next;
      }
   }
}

// The iterator starts before bucket 0 with no entry and advances once, so it lands on the first
// entry, or on null for an empty table.
DynamicFieldIterator::DynamicFieldIterator(const DynamicFieldTable* table)
   : mTable(table), mBucket(-1), mEntry(nullptr)
{
   ++*this;
}

DynamicFieldIterator& DynamicFieldIterator::operator++()
{
   // A null table gives an iterator that is already at its end.
   if (!mTable)
      return *this;
   if (mEntry)
      mEntry = mEntry->next;
   // Empty buckets are skipped, and after bucket 18 mEntry stays null, which marks the end.
   // Example: with entries only in bucket 5, the first advance scans buckets 0 to 5.
   while (!mEntry && mBucket < S32(DynamicFieldTable::HashTableSize) - 1)
      mEntry = mTable->getBucket(U32(++mBucket));
   return *this;
}

// ---------------------------------------------------------------------------
// SimObject

ImplementConsoleClass(SimObject);
ConsoleClassDoc(
    SimObject, "The base of every object a script can name, find and delete: it has an id, an optional name, "
               "dynamic fields and a namespace of methods. delete() deletes it at once, except for the "
               "engine's own sets and groups (RootGroup and the named ones the SimSet and SimGroup pages "
               "list), which refuse with one console line and stay until the engine shuts down.");

// The object starts unregistered with id 0, outside both name dictionaries, with dynamic fields on
// but no table yet; static field access stays off until setModStaticFields.
SimObject::SimObject()
   : mObjectName(nullptr), mGroupNameLink(notInDictionary()), mManagerNameLink(notInDictionary()),
     mIdLink(nullptr), mGroup(nullptr), mFlags(ModDynamicFields), mNotifyList(nullptr), mId(0),
     mNameSpace(nullptr), mTypeMask(0), mFieldDictionary(nullptr)
{
}

SimObject::~SimObject()
{
   // An object destroyed without being unregistered (one made and dropped
   // before it was added, or refused by onAdd) may still be watched or
   // referenced, or watch others: they all learn that it went.
   if (mNotifyList)
   {
      clearAllNotifications();
      processDeleteNotifies();
   }
   // Data-block holds are released after the notifies have run, and releasing them may free those
   // blocks.
   releaseDataBlockHolds();
   delete mFieldDictionary;
   mFieldDictionary = nullptr;
}

bool SimObject::processArguments(S32 argc, const char**)
{
   // Any constructor argument refuses creation.
   return argc == 0;
}

bool SimObject::onAdd()
{
   // Added tells setId and assignName to update the dictionaries from now on; the namespace comes
   // from the class rep when there is one.
   mFlags |= Added;
   if (AbstractClassRep* rep = getClassRep())
      mNameSpace = rep->getNameSpace();
   return true;
}

void SimObject::onRemove()
{
   // With Added clear, later id and name changes only store the value.
   mFlags &= ~Added;
}

void SimObject::onGroupAdd() {}
void SimObject::onGroupRemove() {}
void SimObject::onNameChange(const char*) {}
void SimObject::onStaticModified(const char*) {}
GBitmap* SimObject::rebuildTexture(const char*) { return nullptr; }
GBitmap* SimObject::rebuildTexture(const char* description, U32) { return rebuildTexture(description); }
void SimObject::inspectPreApply() {}
void SimObject::inspectPostApply() {}
void SimObject::onDeleteNotify(SimObject*) {}
void SimObject::onEditorEnable() {}
void SimObject::onEditorDisable() {}
SimObject* SimObject::findObject(const char*) { return nullptr; }
void SimObject::write(Stream& stream, U32 tabStop, U32 flags)
{
   SimPersist::writeObject(this, stream, tabStop, flags);
}
void SimObject::registerLights(LightManager*, bool) {}
void SimObject::gatherHeldDataBlocks(Vector<SimObject*>&) {}

void SimObject::updateDataBlockHolds()
{
   Vector<SimObject*> blocks;
   if (AbstractClassRep* rep = getClassRep())
      for (const ClassField* field : rep->getAllFields())
      {
         // A negative type is a marker with no storage; only datablock types are read.
         ConsoleBaseType* type = field->type >= 0 ? ConsoleBaseType::getType(field->type) : nullptr;
         if (!type || !type->isDatablock())
            continue;
         // Each element is read at the field's offset plus i times the type size. Example: a
         // 3-element field of an 8-byte type reads offsets +0, +8 and +16.
         for (S32 i = 0; i < field->elementCount; i++)
            blocks.push_back(type->getDataBlock(reinterpret_cast<char*>(this) + field->offset +
                                                i * type->getTypeSize()));
      }
   gatherHeldDataBlocks(blocks);

   // A block never holds itself: it would never be freed.
   Vector<SimObject*> wanted;
   // Null slots and repeats drop out, so a block named by two fields is held once.
   for (SimObject* block : blocks)
      if (block && block != this && !wanted.contains(block))
         wanted.push_back(block);
   // With nothing held before and nothing wanted now, no allocation or hold traffic happens.
   if (wanted.empty() && !mHeldDataBlocks)
      return;

   // New holds first: a block both dropped and taken again never reaches 0.
   for (SimObject* block : wanted)
      block->hold();
   Vector<SimObject*>* previous = mHeldDataBlocks;
   // The member is replaced before any release, so code that a release runs sees the new set.
   mHeldDataBlocks = wanted.empty() ? nullptr : new Vector<SimObject*>(wanted);
   if (previous)
   {
      // Releasing may free a block and, through its own holds, anything.
      for (SimObject* block : *previous)
         block->release();
      delete previous;
   }
}

void SimObject::releaseDataBlockHolds()
{
   // The member is cleared before releasing, so a reentrant call made while a block is freed finds
   // nothing to release twice.
   Vector<SimObject*>* held = mHeldDataBlocks;
   mHeldDataBlocks = nullptr;
   if (!held)
      return;
   for (SimObject* block : *held)
      block->release();
   delete held;
}

namespace
{
   // One reason per registration depth: an onAdd may register other objects
   // (a script's onAdd, a group's members) before it refuses its own.
   enum
   {
      // Reasons are kept for the first 16 nested registrations; deeper levels record none.
      RefusalDepths = 16,
      RefusalSize = 256,
   };
   // One buffer per depth, indexed by depth minus 1.
   char gAddRefusals[RefusalDepths][RefusalSize];
   // The reason copied out when a registration fails; getAddRefusal returns it.
   char gLastAddRefusal[RefusalSize];
   // The number of registerObject calls now inside onAdd.
   U32 gRegisterDepth = 0;
}

void SimObject::refuseAdd(const char* format, ...)
{
   // Outside registration, or deeper than 16 levels, the reason is dropped. Example: at depth 1
   // the text goes to gAddRefusals[0].
   if (gRegisterDepth == 0 || gRegisterDepth > RefusalDepths)
      return;
   va_list args;
   va_start(args, format);
   // The text goes to the slot of the onAdd now running, so an inner registration does not
   // overwrite an outer one's reason.
   Platform::stringPrintfV(gAddRefusals[gRegisterDepth - 1], RefusalSize, format, args);
   va_end(args);
}

const char* SimObject::getAddRefusal()
{
   return gLastAddRefusal;
}

bool SimObject::registerObject()
{
   // Registration proceeds with neither flag set, whatever the object carried before.
   mFlags &= ~(Deleted | Removed);
   // An id set beforehand is kept; only 0 draws the next dynamic id.
   if (mId == 0)
      mId = Sim::getNextObjectId();

   SimIdDictionary* ids = Sim::getIdDictionary();
   AssertFatal(ids, "SimObject::registerObject - the Sim is not running");
   if (!ids)
      return false;
   // Insertion comes before onAdd, so onAdd and the scripts it runs can find the object by id and
   // name.
   ids->insert(this);
   if (mObjectName)
      Sim::getNameDictionary()->insert(this);

   // onAdd may call a script that deletes the object.
   hold();
   // Clearing this depth's slot keeps a reason left by an earlier registration at the same depth
   // out of this one.
   const U32 depth = ++gRegisterDepth;
   if (depth <= RefusalDepths)
      gAddRefusals[depth - 1][0] = 0;
   // A script onAdd ran may have deleted the object, whatever onAdd then
   // answered: it was made and went as the script asked, no refusal.
   const bool added = onAdd() || isDeleted();
   gRegisterDepth--;
   // Success empties the last refusal; a failure deeper than 16 levels reports an empty reason.
   if (added || depth > RefusalDepths)
      gLastAddRefusal[0] = 0;
   else
      memcpy(gLastAddRefusal, gAddRefusals[depth - 1], RefusalSize);
   // A refused object that onAdd did not already remove is unregistered here, so it leaves both
   // dictionaries.
   if (!added && !isRemoved())
      unregisterObject();
   // Blocks onAdd found by id (a client's copies) are held from here.
   if (added && !isRemoved())
      updateDataBlockHolds();
   // Ending the hold frees an object a script deleted during onAdd, unless the caller holds it
   // too.
   release();
   return added;
}

bool SimObject::registerOrFree()
{
   // The scope hold keeps the object alive across registerObject; when the hold ends, release
   // frees it if Deleted is set.
   SimObjectHold hold(this);
   // A script-deleted object answers false here even though registerObject answered true.
   if (registerObject() && !isRemoved()) return true;
   mFlags |= Deleted; // the hold's end frees it
   return false;
}

bool SimObject::registerObject(U32 id)
{
   // With Added clear, setId only stores the id, and registerObject then inserts it.
   setId(id);
   return registerObject();
}

bool SimObject::registerObject(const char* name)
{
   // With Added clear, assignName touches the manager's dictionary only through registerObject,
   // which inserts a named object.
   assignName(name);
   return registerObject();
}

void SimObject::unregisterObject()
{
   // Removed is set before onRemove, so the callbacks see the object as going.
   mFlags |= Removed;
   onRemove();
   // First the object stops watching others, then it leaves its group, then its watchers are told
   // and references to it are nulled.
   clearAllNotifications();
   if (mGroup)
      mGroup->removeObject(this);
   processDeleteNotifies();

   // Each dictionary is skipped when the manager returns null for it.
   if (SimNameDictionary* names = Sim::getNameDictionary())
      names->remove(this);
   if (SimIdDictionary* ids = Sim::getIdDictionary())
      ids->remove(this);
   Sim::cancelPendingEvents(this);
}

void SimObject::deleteObject()
{
   if (mFlags & Deleted) return;
   mFlags |= Deleted;
   // Held while it goes: a hold taken and ended inside (a script called
   // from onRemove) must not free it half way.
   hold();
   unregisterObject();
   release();
}

bool SimObject::requestDelete(const char* operation)
{
   // Engine sets are refused before anything changes; any other object goes through deleteObject.
   if (isEngineSet())
   {
      Sim::refuseEngineSetChange(this, operation);
      return false;
   }
   deleteObject();
   return true;
}

void SimObject::release()
{
   // Releasing an object with no holds does nothing, so the count never wraps below 0.
   if (!mHoldCount) return;
   if (--mHoldCount != 0)
   {
      // A deleted block may now be held by nothing but other deleted blocks.
      if (mFlags & Deleted) SimDataBlock::collectUnusedRings(this);
      return;
   }
   // Reaching 0 on an object not marked Deleted leaves it in place.
   if (!(mFlags & Deleted)) return;
   // The destructors may hold and release it again (a script call): the
   // count never comes back to 0 while it is destroyed.
   mHoldCount = 1;
   delete this;
}

void SimObject::setId(SimObjectId id)
{
   // Before registration only the field changes; registerObject inserts it later.
   if (!(mFlags & Added))
   {
      mId = id;
      return;
   }
   SimIdDictionary* ids = Sim::getIdDictionary();
   // A registered object is taken out and reinserted so the dictionary follows the new id; 0 draws
   // the next dynamic id.
   ids->remove(this);
   mId = id ? id : Sim::getNextObjectId();
   ids->insert(this);
}

void SimObject::assignName(const char* name)
{
   // Names are interned, so the dictionaries and getName compare pointers; null or empty text
   // leaves the object unnamed.
   InternedString newName = (name && name[0]) ? gStringTable->insert(name) : nullptr;

   // The manager's dictionary is touched only for an added object, the group's whenever the object
   // has a group.
   SimNameDictionary* names = (mFlags & Added) ? Sim::getNameDictionary() : nullptr;
   // Removal happens under the old name and insertion under the new one, so each dictionary stays
   // keyed by the current name.
   if (mGroup)
      mGroup->mNameDictionary->remove(this);
   if (names)
      names->remove(this);

   mObjectName = newName;

   if (mGroup)
      mGroup->mNameDictionary->insert(this);
   if (names)
      names->insert(this);
}

void SimObject::setSelected(bool selected)
{
   if (selected)
      mFlags |= Selected;
   else
      mFlags &= ~Selected;
}

void SimObject::setModStaticFields(bool enable)
{
   if (enable)
      mFlags |= ModStaticFields;
   else
      mFlags &= ~ModStaticFields;
   // Which entries the object's field access reaches may change.
   if (mFieldDictionary)
      mFieldDictionary->newStamp();
}

void SimObject::setModDynamicFields(bool enable)
{
   if (enable)
      mFlags |= ModDynamicFields;
   else
      mFlags &= ~ModDynamicFields;
   // Which entries the object's field access reaches may change.
   if (mFieldDictionary)
      mFieldDictionary->newStamp();
}

const char* SimObject::getIdString() const
{
   return getIdStringStatic(this);
}

const char* SimObject::getIdStringStatic(const SimObject* object)
{
   // A null object prints as "0".
   static char buffer[32];
   dSprintf(buffer, sizeof(buffer), "%d", object ? S32(object->mId) : 0);
   return buffer;
}

const char* SimObject::getIdReturnString(const SimObject* object)
{
   // Each call takes its own 16 bytes of the argument buffer, enough for any signed 32-bit decimal
   // (at most 11 characters plus NUL), so two results can travel in one call.
   char* buffer = Con::getArgBuffer(16);
   dSprintf(buffer, 16, "%d", object ? S32(object->mId) : 0);
   return buffer;
}

// ---------------------------------------------------------------------------
// Fields

const ClassField* SimObject::findDeclaredField(InternedString slotName) const
{
   // A null class rep means no declared fields.
   const AbstractClassRep* rep = getClassRep();
   return rep ? rep->findDeclaredField(slotName) : nullptr;
}

KG_NOINLINE InternedString SimObject::joinSlotName(InternedString slotName, const char* array)
{
   if (!array)
      return slotName;
   // The joined key must fit 255 characters; a longer one names no field.
   char buffer[256];
   const size_t nameLength = strlen(slotName);
   const size_t arrayLength = strlen(array);
   // Example: a 250-character name and a 6-character index total 256, leaving no room for the NUL,
   // so this fails; 249 + 6 = 255 fits.
   if (nameLength + arrayLength >= sizeof(buffer))
      return nullptr;
   memcpy(buffer, slotName, nameLength);
   memcpy(buffer + nameLength, array, arrayLength + 1);
   // Interning the joined text gives the dynamic table's key: "pos" and "2" become "pos2".
   return gStringTable->insert(buffer);
}

KG_NOINLINE const char* SimObject::getDeclaredField(const ClassField* field, const char* array)
{
   if (field->type < 0)
      return "";
   // Without an index only a single-element field answers, as element 0; an index text that parses
   // to -1 is treated the same way.
   S32 index = array ? dAtoi(array) : -1;
   if (index == -1)
   {
      if (field->elementCount != 1)
         return "";
      index = 0;
   }
   // Example: a 4-element field accepts indexes 0 to 3; "4" or "-2" read as empty text.
   if (index < 0 || index >= field->elementCount)
      return "";
   const char* text =
      Con::getData(field->type, reinterpret_cast<char*>(this) + field->offset, index, field->table, field->flags);
   // A null from Con::getData becomes "", keeping getDataField's never-null result.
   return text ? text : "";
}

KG_NOINLINE void SimObject::setDeclaredField(const ClassField* field, InternedString slotName,
                                             const char* array, const char* value)
{
   if (field->type < 0)
      return;
   // Unlike reading, a missing index stores into element 0, even for an array field.
   const S32 index = array ? dAtoi(array) : 0;
   const char* argv[1] = {value};
   // Non-finite numbers are refused before anything is stored, with a warning naming the object.
   if (Con::refusesNonFinite(field->type, 1, argv))
   {
      Con::warnf("SimObject::setDataField - %s(%s): %s refused '%s': not a finite number.", getClassName(),
                 getName() ? getName() : getIdString(), slotName, value);
      return;
   }
   // An out-of-range index skips only the store; the steps after this block run either way.
   if (index >= 0 && index < field->elementCount)
   {
      Con::setData(field->type, reinterpret_cast<char*>(this) + field->offset, index, 1, argv, field->table, 0);
      U32 length = 0;
      // A text the type could not fully read is reported after the store, so the warning can quote
      // what was kept.
      if (const char* misfit = Con::findMisfitWord(field->type, value, &length))
         reportMisfit(field, slotName, array, value, misfit, length, index);
   }
   if (field->validator)
      field->validator->validateType(this, reinterpret_cast<char*>(this) + field->offset);
   // A datablock field changed, so the holds are recomputed before onStaticModified is told.
   if (ConsoleBaseType* type = ConsoleBaseType::getType(field->type))
      if (type->isDatablock())
         updateDataBlockHolds();
   onStaticModified(slotName);
}

void SimObject::reportMisfit(const ClassField* field, InternedString slotName, const char* array,
                             const char* value, const char* misfit, U32 length, S32 index)
{
   // The stored value reads back as it always has; the line says what the
   // text became and where the script gave it.
   char what[300];
   // The message is built before the stored value is read back, because the read-back may
   // overwrite the buffer that value lies in.
   ConsoleBaseType* type = ConsoleBaseType::getType(field->type);
   // Truth-text types always get the whole-value wording.
   const bool truth = type && type->getTextForm() == ConsoleBaseType::TruthText;
   const size_t leading = strspn(value, " \t\n\r");
   // The whole-value wording is also used when the misfit starts at the first non-blank character
   // and only whitespace follows it. Example: " abc " with misfit "abc" gives "' abc ' is not a
   // number"; "1 x 2" with misfit "x" gives "'x' in '1 x 2' is not a number".
   if (truth || (misfit == value + leading && strlen(misfit + length) == strspn(misfit + length, " \t\n\r")))
      Platform::stringPrintf(what, sizeof(what), "'%s' is not %s", value,
                             truth ? "true, false or a number" : "a number");
   else
      Platform::stringPrintf(what, sizeof(what), "'%.*s' in '%s' is not a number", S32(length), misfit, value);
   // value may lie in the buffer the read-back text is written to.
   const char* stored =
      Con::getData(field->type, reinterpret_cast<char*>(this) + field->offset, index, field->table, field->flags);
   // A null location prints no prefix.
   const char* location = CodeBlock::getCurrentLocation();
   Con::warnf("%s%s%s %s - invalid value for %s%s%s%s: %s; it reads '%s'.", location ? location : "",
              location ? ": " : "", getClassName(), getName() ? getName() : getIdString(), slotName,
              array ? "[" : "", array ? array : "", array ? "]" : "", what, stored ? stored : "");
}

const char* SimObject::getDataField(InternedString slotName, const char* array)
{
   if (!slotName)
      return "";
   // While static access is on, a declared field hides a dynamic one of the same name.
   if (mFlags & ModStaticFields)
      if (const ClassField* field = findDeclaredField(slotName))
         return getDeclaredField(field, array);
   // With no table no dynamic field is set, so "" answers without building a key.
   if (!(mFlags & ModDynamicFields) || !mFieldDictionary)
      return "";
   // Example: slot "color" with array "1" reads the dynamic entry "color1".
   InternedString key = slotName;
   if (array)
   {
      key = joinSlotName(slotName, array);
      if (!key)
      {
         Con::errorf("SimObject::getDataField - field name %s%s is too long.", slotName, array);
         return "";
      }
   }
   const char* value = mFieldDictionary->getFieldValue(key);
   return value ? value : "";
}

DynamicFieldTable::Entry* SimObject::findDynamicEntry(InternedString slotName) const
{
   if (!slotName || !(mFlags & ModDynamicFields) || !mFieldDictionary)
      return nullptr;
   // The same order as getDataField: a declared field of that name hides the dynamic one.
   if ((mFlags & ModStaticFields) && findDeclaredField(slotName))
      return nullptr;
   return mFieldDictionary->findEntry(slotName);
}

void SimObject::setDataField(InternedString slotName, const char* array, const char* value)
{
   if (!slotName)
      return;
   // A null value stores as "", which removes a dynamic field.
   if (!value)
      value = "";
   if (mFlags & ModStaticFields)
   {
      if (const ClassField* field = findDeclaredField(slotName))
      {
         setDeclaredField(field, slotName, array, value);
         return;
      }
   }
   // With dynamic fields off, a name that is not a declared field stores nothing.
   if (!(mFlags & ModDynamicFields))
      return;
   InternedString key = slotName;
   if (array)
   {
      key = joinSlotName(slotName, array);
      if (!key)
      {
         Con::errorf("SimObject::setDataField - field name %s%s is too long.", slotName, array);
         return;
      }
   }
   // The table is created on the first dynamic store.
   if (!mFieldDictionary)
      mFieldDictionary = new DynamicFieldTable;
   mFieldDictionary->setFieldValue(key, value);
}

bool SimObject::setClassFieldByName(SimObject* object, const char* fieldName, const char* value)
{
   if (!object || !fieldName || !fieldName[0] || !value)
      return false;
   AbstractClassRep* rep = object->getClassRep();
   // Field names are interned when declared: a text never interned names none.
   InternedString name = gStringTable->lookup(fieldName);
   const ClassField* field = rep && name ? rep->findField(name) : nullptr;
   // Markers and deprecated fields have no console type to store through.
   if (!field || field->type < 0)
      return false;
   const char* argv[1] = {value};
   if (Con::refusesNonFinite(field->type, 1, argv))
   {
      Con::warnf("SimObject::setClassFieldByName - %s(%s): %s refused '%s': not a finite number.",
                 object->getClassName(), object->getName() ? object->getName() : object->getIdString(), fieldName,
                 value);
      return false;
   }
   // Only the store runs here: no validator, data-block hold update or onStaticModified follows.
   Con::setData(field->type, reinterpret_cast<char*>(object) + field->offset, 0, 1, argv, field->table,
                field->flags);
   return true;
}

void SimObject::assignFieldsFrom(SimObject* parent)
{
   if (!parent || parent == this)
      return;
   // Declared fields are copied only between objects with the same class rep, whose offsets and
   // types match.
   if (parent->getClassRep() == getClassRep())
   {
      for (const ClassField* entry : getClassRep()->getAllFields())
      {
         const ClassField& field = *entry;
         if (field.type < 0)
            continue;
         for (S32 i = 0; i < field.elementCount; i++)
         {
            const char* text = Con::getData(field.type, reinterpret_cast<char*>(parent) + field.offset, i,
                                            field.table, field.flags);
            // A null text skips that element, and the target keeps its own.
            if (!text)
               continue;
            // The text may live in a buffer the store reuses.
            char* copy = Platform::stringDuplicate(text);
            const char* argv[1] = {copy};
            Con::setData(field.type, reinterpret_cast<char*>(this) + field.offset, i, 1, argv, field.table, 0);
            Platform::memoryFree(copy);
         }
      }
   }
   // Dynamic fields are copied whatever the classes, appended to those this object already has.
   if (parent->mFieldDictionary)
   {
      if (!mFieldDictionary)
         mFieldDictionary = new DynamicFieldTable;
      mFieldDictionary->assignFrom(parent->mFieldDictionary);
   }
}

bool SimObject::isLocked()
{
   // The dynamic table is read directly, so the flags that gate getDataField do not apply; an
   // unset field reads false.
   if (!mFieldDictionary)
      return false;
   const char* value = mFieldDictionary->getFieldValue(gStringTable->insert("locked"));
   return value && Platform::stringToBool(value);
}

void SimObject::setLocked(bool locked)
{
   // Stores "true" or "false" through setDataField, so the field flags apply here.
   setDataField(gStringTable->insert("locked"), nullptr, locked ? "true" : "false");
}

bool SimObject::isHidden()
{
   if (!mFieldDictionary)
      return false;
   const char* value = mFieldDictionary->getFieldValue(gStringTable->insert("hidden"));
   return value && Platform::stringToBool(value);
}

void SimObject::setHidden(bool hidden)
{
   setDataField(gStringTable->insert("hidden"), nullptr, hidden ? "true" : "false");
}

// ---------------------------------------------------------------------------
// Notifications

void SimObject::addNotify(Notify* node)
{
   // Pushes at the head, so the newest node is found first.
   node->next = mNotifyList;
   mNotifyList = node;
}

SimObject::Notify* SimObject::removeNotify(void* ptr, U32 type)
{
   // Unlinks and returns the first node that matches both the pointer and the type; the caller
   // frees it. Null when none matches.
   for (Notify** walk = &mNotifyList; *walk; walk = &(*walk)->next)
   {
      if ((*walk)->ptr == ptr && (*walk)->type == type)
      {
         Notify* found = *walk;
         *walk = found->next;
         return found;
      }
   }
   return nullptr;
}

static void freeNotify(SimObject::Notify* node)
{
   // The node is marked invalid and its pointer cleared before it joins the free list.
   node->type = SimObject::Notify::InvalidNotify;
   node->ptr = nullptr;
   notifyPool().release(node);
}

void SimObject::deleteNotify(SimObject* object)
{
   if (!object)
      return;
   // One watch takes two nodes: DeleteNotify on the watched object points back at this watcher,
   // and ClearNotify on the watcher points at the watched object, so whichever side goes first can
   // unlink the other's node.
   Notify* onWatched = notifyPool().alloc();
   onWatched->type = Notify::DeleteNotify;
   onWatched->ptr = this;
   object->addNotify(onWatched);

   Notify* onWatcher = notifyPool().alloc();
   onWatcher->type = Notify::ClearNotify;
   onWatcher->ptr = object;
   addNotify(onWatcher);
}

void SimObject::clearNotify(SimObject* object)
{
   if (!object)
      return;
   // Both halves of a deleteNotify pair are removed; a missing half is skipped.
   if (Notify* node = object->removeNotify(this, Notify::DeleteNotify))
      freeNotify(node);
   if (Notify* node = removeNotify(object, Notify::ClearNotify))
      freeNotify(node);
}

void SimObject::registerReference(SimObject** reference)
{
   Notify* node = notifyPool().alloc();
   node->type = Notify::ObjectRef;
   // The node stores the address of the pointer variable, so processDeleteNotifies can null it in
   // place.
   node->ptr = reference;
   addNotify(node);
}

void SimObject::unregisterReference(SimObject** reference)
{
   if (Notify* node = removeNotify(reference, Notify::ObjectRef))
      freeNotify(node);
}

void SimObject::clearAllNotifications()
{
   // Only ClearNotify nodes are unlinked here; DeleteNotify and ObjectRef nodes stay for
   // processDeleteNotifies.
   for (Notify** walk = &mNotifyList; *walk;)
   {
      Notify* node = *walk;
      if (node->type != Notify::ClearNotify)
      {
         walk = &node->next;
         continue;
      }
      *walk = node->next;
      SimObject* watched = static_cast<SimObject*>(node->ptr);
      // The watched object's matching DeleteNotify is removed too, so it will not call back into
      // this object.
      if (Notify* other = watched->removeNotify(this, Notify::DeleteNotify))
         freeNotify(other);
      freeNotify(node);
   }
}

void SimObject::processDeleteNotifies()
{
   // Each node is popped off the head before it is acted on, so a callback that changes this
   // object's list never meets a node already handled.
   while (Notify* node = mNotifyList)
   {
      mNotifyList = node->next;
      if (node->type == Notify::DeleteNotify)
      {
         SimObject* watcher = static_cast<SimObject*>(node->ptr);
         // The watcher's ClearNotify for this object is freed before onDeleteNotify runs, so the
         // watcher's later cleanup finds no node pointing here.
         if (Notify* other = watcher->removeNotify(this, Notify::ClearNotify))
            freeNotify(other);
         watcher->onDeleteNotify(this);
      }
      else if (node->type == Notify::ObjectRef)
         *static_cast<SimObject**>(node->ptr) = nullptr;
      freeNotify(node);
   }
}

const char* SimObject::tabComplete(const char* previousText, S32 baseLength, bool forward)
{
   if (!mNameSpace)
      return nullptr;
   // A negative base length is treated as 0.
   return mNameSpace->tabComplete(previousText, U32(baseLength < 0 ? 0 : baseLength), forward);
}
