/*
 * Keeps ordered lists of objects. A SimSet does not own its members: each set has its own mutex
 * and asks to be told when a member is deleted, so the member leaves through onDeleteNotify. A
 * SimGroup is a set that also indexes members by name and holds an object in only one group at a
 * time. On removal a group unregisters its members in descending id order, and its destructor then
 * deletes them. findObject follows a slash-separated path one set per level, the iterators walk a
 * tree of sets depth first with a stack of positions, and the console methods let script add,
 * remove, reorder and read members.
 */
#include "console/simSet.h"

#include <cstring>

#include "console/consoleInternal.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

namespace
{
   // Blocking, or a try that goes on without the lock when another thread
   // holds it.
   class SetLock
   {
   public:
      // With block the constructor waits for the lock; otherwise mLocked records whether tryLock
      // got it, and the destructor unlocks only in that case.
      SetLock(SimSet* set, bool block) : mSet(set)
      {
         mLocked = block ? (set->lock(), true) : set->tryLock();
      }
      ~SetLock()
      {
         if (mLocked)
            mSet->unlock();
      }
      // Not copyable, so only one guard ever unlocks a given lock.
      SetLock(const SetLock&) = delete;
      SetLock& operator=(const SetLock&) = delete;

   private:
      SimSet* mSet;
      bool mLocked;
   };

   int compareIds(const void* a, const void* b)
   {
      // Three-way compare on ids for sortArray, giving ascending order.
      const SimObjectId ia = (*static_cast<SimObject* const*>(a))->getId();
      const SimObjectId ib = (*static_cast<SimObject* const*>(b))->getId();
      return ia < ib ? -1 : (ia > ib ? 1 : 0);
   }

   // First path component looked up without interning: a name never
   // interned names no object.
   InternedString firstComponent(const char* path, const char** rest)
   {
      // For "Mission/Lights/Sun" this looks up "Mission" and sets rest to "Lights/Sun"; with no
      // slash rest is null and the whole path is the name.
      const char* slash = strchr(path, '/');
      *rest = slash ? slash + 1 : nullptr;
      return slash ? gStringTable->lookupN(path, S32(slash - path)) : gStringTable->lookup(path);
   }
}

void SimObjectList::sortById()
{
   if (size() > 1)
      Platform::sortArray(address(), size(), sizeof(SimObject*), compareIds);
}

// ---------------------------------------------------------------------------
// SimSet

ImplementConsoleClass(SimSet);
ConsoleClassDoc(SimSet,
                "An ordered list of objects that does not own them: an object may be in any number "
                "of sets and leaves them all when it is deleted. The engine's own sets (ActiveActionMapSet, "
                "GhostAlwaysSet, LightSet, WayPointSet, fxReplicatorSet, fxFoliageSet, "
                "qkMissionLightingFilterSet) stay from start-up to shutdown: a script's delete, a move "
                "into a group and a removal from RootGroup are refused with one console line.");

SimSet::SimSet() : mMutex(Mutex::create())
{
   AssertISV(mMutex, "SimSet - cannot create its mutex");
}

SimSet::~SimSet()
{
   Mutex::destroy(mMutex);
}

bool SimSet::isMember(SimObject* object)
{
   SetLock lock(this, true);
   return mObjectList.contains(object);
}

void SimSet::addObject(SimObject* object)
{
   if (!object)
      return;
   SetLock lock(this, true);
   // Adding a member twice does nothing, so each member has one list entry and one delete
   // notification.
   if (mObjectList.contains(object))
      return;
   mObjectList.push_back(object);
   // Asks to hear when the object is deleted; onDeleteNotify then takes it out of the list.
   deleteNotify(object);
}

void SimSet::removeObject(SimObject* object)
{
   SetLock lock(this, true);
   for (U32 i = 0; i < mObjectList.size(); i++)
   {
      if (mObjectList[i] == object)
      {
         mObjectList.erase(i);
         // Only the first match needs removing, since addObject and pushObject never list an
         // object twice; its delete notification goes with it.
         clearNotify(object);
         return;
      }
   }
}

void SimSet::pushObject(SimObject* object)
{
   if (!object)
      return;
   SetLock lock(this, true);
   for (U32 i = 0; i < mObjectList.size(); i++)
   {
      if (mObjectList[i] == object)
      {
         // Already watched: only the position changes.
         mObjectList.erase(i);
         mObjectList.push_back(object);
         return;
      }
   }
   // A new member goes to the end and is watched just like one added by addObject.
   mObjectList.push_back(object);
   deleteNotify(object);
}

void SimSet::popObject()
{
   // Takes the lock only if it is free; otherwise it pops without it.
   SetLock lock(this, false);
   if (mObjectList.empty())
      return;
   SimObject* object = mObjectList.last();
   mObjectList.pop_back();
   clearNotify(object);
}

bool SimSet::reOrder(SimObject* object, SimObject* target)
{
   SetLock lock(this, false);
   const S32 position = mObjectList.find(object);
   if (position < 0)
      return false;
   if (target == object)
      return true;
   if (target)
   {
      if (mObjectList.find(target) < 0)
         return false;
      mObjectList.erase(U32(position));
      // The target's index is looked up again after the erase, because it moves down by one when
      // the object stood before it: for [A, B, C], reOrder(C, A) gives [C, A, B] and reOrder(A, C)
      // gives [B, A, C].
      mObjectList.insert(U32(mObjectList.find(target)), object);
   }
   else if (U32(position) != mObjectList.size() - 1)
   {
      // With no target the object moves to the end; when it is already last nothing changes.
      mObjectList.erase(U32(position));
      mObjectList.push_back(object);
   }
   return true;
}

void SimSet::onRemove()
{
   {
      SetLock lock(this, false);
      // After the sort, notifications are cleared from the highest id down, so the order does not
      // depend on when members were added.
      mObjectList.sortById();
      for (U32 i = mObjectList.size(); i-- > 0;)
         clearNotify(mObjectList[i]);
   }
   Parent::onRemove();
}

void SimSet::onDeleteNotify(SimObject* object)
{
   // Removing the member before the parent runs keeps the list from holding an object that is
   // being deleted.
   removeObject(object);
   Parent::onDeleteNotify(object);
}

SimObject* SimSet::findObject(const char* path)
{
   if (!path)
      return nullptr;
   const char* rest;
   InternedString name = firstComponent(path, &rest);
   if (!name)
      return nullptr;
   SimObject* found = nullptr;
   {
      SetLock lock(this, true);
      for (SimObject* member : mObjectList)
      {
         // Names are interned, so comparing pointers compares names; the first member with that
         // name wins.
         if (member->getName() == name)
         {
            found = member;
            break;
         }
      }
   }
   // The lock is dropped before descending, so the next level takes only its own set's lock.
   if (!found || !rest)
      return found;
   return found->findObject(rest);
}

// ---------------------------------------------------------------------------
// SimGroup

ImplementConsoleClass(SimGroup);
ConsoleClassDoc(SimGroup,
                "A set that owns its members: an object is in at most one group, and deleting the "
                "group deletes everything in it. Missions and their folders are groups, the script's "
                "to delete. RootGroup and the engine's own groups in it (ActionMapGroup, ClientGroup, "
                "GuiGroup, GuiDataGroup, TCPGroup, ClientConnectionGroup, ChunkFileGroup, "
                "DataBlockGroup) stay from start-up to shutdown: a script's delete, a move into another "
                "group and a removal from RootGroup are refused with one console line, and clear() "
                "on RootGroup keeps them.");

// Members are indexed by name through their mGroupNameLink.
SimGroup::SimGroup() : mNameDictionary(new SimNameDictionary(&SimObject::mGroupNameLink, false))
{
}

SimGroup::~SimGroup()
{
   {
      SetLock lock(this, true);
      for (SimObject* member : mObjectList)
         mNameDictionary->remove(member);
      mObjectList.sortById();
      // Members were unregistered by onRemove; the list is emptied first so
      // nothing reaches back into it while they go.
      SimObjectList members;
      members = mObjectList;
      mObjectList.clear();
      for (U32 i = members.size(); i-- > 0;)
      {
         SimObject* member = members[i];
         // Cleared first so a member on its way out does not reach back to this group.
         member->mGroup = nullptr;
         // A group deleted without being unregistered still owns live members.
         if (member->isProperlyAdded())
            member->deleteObject();
         else if (member->mHoldCount)
            member->mFlags |= Deleted; // freed when its last hold ends
         else
            delete member;
      }
   }
   delete mNameDictionary;
   mNameDictionary = nullptr;
}

bool SimGroup::processArguments(S32, const char**)
{
   // Accepts any constructor arguments and ignores them.
   return true;
}

void SimGroup::addObject(SimObject* object)
{
   if (!object)
      return;
   SetLock lock(this, true);
   if (object == this)
   {
      Con::errorf("SimGroup::addObject - (%d) can't add self!", S32(getId()));
      return;
   }
   // Adding an object to the group it is already in does nothing.
   if (object->mGroup == this)
      return;
   // Another group would delete it with itself.
   if (object->isEngineSet() && this != Sim::getRootGroup())
   {
      Sim::refuseEngineSetChange(object, "SimGroup::addObject");
      return;
   }
   // Leaving the old group goes through its removeObject, so onGroupRemove runs there before
   // onGroupAdd runs here.
   if (object->mGroup)
      object->mGroup->removeObject(object);
   mNameDictionary->insert(object);
   object->mGroup = this;
   // Joining a group clears the flag that removeObject sets on an object that left a group while
   // still registered.
   object->mFlags &= ~SimObject::LeftGroup;
   mObjectList.push_back(object);
   object->onGroupAdd();
}

void SimGroup::removeObject(SimObject* object)
{
   if (!object)
      return;
   SetLock lock(this, true);
   if (object->mGroup != this)
      return;
   // Only its own removal (the shutdown) takes it out of RootGroup.
   if (object->isEngineSet() && !object->isRemoved())
   {
      Sim::refuseEngineSetChange(object, "SimGroup::removeObject");
      return;
   }
   // onGroupRemove runs while the object is still listed and named in this group.
   object->onGroupRemove();
   mNameDictionary->remove(object);
   mObjectList.remove(object);
   object->mGroup = nullptr;
   // Still registered: no group deletes it now.
   if (!object->isRemoved())
      object->mFlags |= SimObject::LeftGroup;
}

void SimGroup::onRemove()
{
   {
      SetLock lock(this, true);
      mObjectList.sortById();
      for (U32 i = mObjectList.size(); i-- > 0;)
      {
         // A member's onRemove may delete a sibling, which leaves the list:
         // the walk goes on from the end of what is left, past the members
         // it has unregistered already.
         if (i >= mObjectList.size())
         {
            i = mObjectList.size();
            continue;
         }
         SimObject* member = mObjectList[i];
         // A member already unregistered is passed over, so none is unregistered twice.
         if (member->isRemoved())
            continue;
         member->onGroupRemove();
         // The link is empty while the member unregisters and is put back afterwards, so the
         // member stays listed for the destructor, which deletes it.
         member->mGroup = nullptr;
         member->unregisterObject();
         member->mGroup = this;
      }
   }
   SimObject::onRemove();
}

SimObject* SimGroup::findObject(const char* path)
{
   if (!path)
      return nullptr;
   const char* rest;
   InternedString name = firstComponent(path, &rest);
   if (!name)
      return nullptr;
   SimObject* found;
   {
      SetLock lock(this, true);
      // The name dictionary finds the member without walking the list.
      found = mNameDictionary->find(name);
   }
   if (!found || !rest)
      return found;
   return found->findObject(rest);
}

// ---------------------------------------------------------------------------
// Iterators

SimSetIterator::SimSetIterator(SimSet* set) : mCurrent(nullptr)
{
   // A null or empty set gives an iterator that is done from the start.
   if (set && !set->empty())
   {
      mStack.push_back({set, 0});
      mCurrent = set->first();
   }
}

bool SimSetIterator::descendInto(SimObject* object) const
{
   return dynamic_cast<SimSet*>(object) != nullptr;
}

// SimSetIterator descends into every set, but this one only into groups: a plain set inside a
// group is visited, but its members are not.
bool SimGroupIterator::descendInto(SimObject* object) const
{
   return dynamic_cast<SimGroup*>(object) != nullptr;
}

SimSetIterator& SimSetIterator::operator++()
{
   advance();
   return *this;
}

void SimSetIterator::advance()
{
   if (!mCurrent)
      return;
   // Depth first, a set before its members: for a root [A, G, B] where G holds x and y, the walk
   // gives A, G, x, y, B.
   if (descendInto(mCurrent))
   {
      SimSet* set = static_cast<SimSet*>(mCurrent);
      if (!set->empty())
      {
         mStack.push_back({set, 0});
         mCurrent = set->first();
         return;
      }
   }
   // When a level is used up the walk pops to the parent and moves past the set it came from; an
   // empty stack ends the walk with mCurrent null.
   while (!mStack.empty())
   {
      Entry& top = mStack.last();
      top.position++;
      if (top.position < top.set->size())
      {
         mCurrent = top.set->at(top.position);
         return;
      }
      mStack.pop_back();
   }
   mCurrent = nullptr;
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(
    SimSet, listObjects, void, 2, 2,
    "set.listObjects(); Prints each member's id, name and class to the console, \"(g)\" after a set.")
{
   SetLock lock(object, true);
   for (SimObject* member : *object)
   {
      // "(g)" marks any set, groups included.
      const char* marker = dynamic_cast<SimSet*>(member) ? "(g)" : "";
      if (member->getName())
         Con::printf("   %d,\"%s\": %s %s", S32(member->getId()), member->getName(), member->getClassName(),
                     marker);
      else
         Con::printf("   %d: %s %s", S32(member->getId()), member->getClassName(), marker);
   }
}

ConsoleMethod(SimSet, add, void, 3, 0,
              "set.add(obj1,...) Adds each object to the set; a SimGroup takes it out of its previous group "
              "(an object is in one group at a time). A name that is no object prints a line.")
{
   // A control that joins an awake one runs its onWake, whose script may
   // delete the set: the objects after it are not added.
   SimObjectHold hold(object);
   // A set that is already being removed when the call starts still receives every object;
   // otherwise the loop stops as soon as a script deletes the set.
   const bool going = object->isRemoved();
   for (S32 i = 2; i < argc && (going || !object->isRemoved()); i++)
   {
      if (SimObject* member = Sim::findObject(argv[i]))
         object->addObject(member);
      else
      {
         // A "new" that failed gives 0: its own line came just before.
         const bool failedNew = !strcmp(argv[i], "0");
         Con::printf("%sSet::add: Object \"%s\" doesn't exist%s", Con::getScriptLocationPrefix(), argv[i],
                     failedNew ? " (0 is what a \"new\" that failed gives)" : "");
      }
   }
}

ConsoleMethod(SimSet, remove, void, 3, 0,
              "set.remove(obj1,...) Takes each object out of the set (it stays registered); one that is no "
              "member prints a line.")
{
   // A control taken out of an awake one runs its onSleep, whose script may
   // delete the set: the objects after it stay where they are.
   SimObjectHold hold(object);
   const bool going = object->isRemoved();
   for (S32 i = 2; i < argc && (going || !object->isRemoved()); i++)
   {
      // The set is locked for the lookup and removal of each object in turn.
      SetLock lock(object, true);
      SimObject* member = Sim::findObject(argv[i]);
      if (member && object->isMember(member))
         object->removeObject(member);
      else
         Con::printf("%sSet::remove: Object \"%s\" does not exist in set", Con::getScriptLocationPrefix(), argv[i]);
   }
}

ConsoleMethod(SimSet, clear, void, 2, 2,
              "set.clear() Takes every member out of the set; they stay registered (a group's members are "
              "left with no group). RootGroup keeps the engine's own sets.")
{
   SetLock lock(object, true);
   U32 kept = 0;
   // kept counts the members left in place at the front; the loop ends when only those remain.
   while (object->size() > kept)
   {
      SimObject* member = object->at(kept);
      // The engine's own sets stay in RootGroup: one line for all of them.
      if (member->isEngineSet() && member->getGroup() == object)
      {
         kept++;
         continue;
      }
      const U32 before = object->size();
      object->removeObject(member);
      // A member that would not leave must not stall the loop.
      if (object->size() == before) kept++;
   }
   // One error line covers all the kept members, and it is printed only when some were kept.
   for (SimObject* member : *object)
      if (member->isEngineSet() && member->getGroup() == object)
      {
         Con::errorf("Set::clear - the engine's own sets and groups stay in %s until the engine shuts down.",
                     object->getName() ? object->getName() : object->getIdString());
         break;
      }
}

ConsoleMethod(SimSet, getCount, S32, 2, 2, "set.getCount() Returns the number of members.")
{
   return S32(object->size());
}

ConsoleMethod(SimSet, getObject, S32, 3, 3,
              "set.getObject(objIndex) Returns the id of the member at the index (from 0), -1 with a line "
              "for an index out of range.")
{
   SetLock lock(object, true);
   // dAtoi reads a non-number as 0, so such an argument returns the first member of a non-empty
   // set.
   const S32 index = dAtoi(argv[2]);
   if (index < 0 || index >= S32(object->size()))
   {
      Con::printf("Set::getObject index out of range.");
      return -1;
   }
   return S32(object->at(U32(index))->getId());
}

ConsoleMethod(SimSet, isMember, bool, 3, 3,
              "set.isMember(object) Returns true when the object is a member; a name that is no object "
              "prints a line and returns false.")
{
   SimObject* member = Sim::findObject(argv[2]);
   if (!member)
   {
      Con::printf("SimSet::isMember: %s is not an object.", argv[2]);
      return false;
   }
   return object->isMember(member);
}

ConsoleMethod(SimSet, bringToFront, void, 3, 3,
              "set.bringToFront(object) Moves the member to the first place.")
{
   SimObject* member = Sim::findObject(argv[2]);
   if (!member || object->empty())
      return;
   // reOrder puts the member before the current first one; a name that is not a member makes
   // reOrder return false, and nothing moves.
   object->reOrder(member, object->first());
}

ConsoleMethod(SimSet, pushToBack, void, 3, 3, "set.pushToBack(object) Moves the member to the last place.")
{
   SimObject* member = Sim::findObject(argv[2]);
   if (!member || object->empty())
      return;
   // A null target moves the member to the end; a non-member leaves the order as it was.
   object->reOrder(member, nullptr);
}
