#ifndef CONSOLE_SIMSET_H
#define CONSOLE_SIMSET_H

// Containers of the object model. A SimSet lists objects it watches, so a
// deleted member drops out by itself; a SimGroup owns its members (each
// object is in at most one group), finds them by name and deletes them
// with itself.

#include "console/simDictionary.h"
#include "console/simObject.h"
#include "core/tVector.h"
#include "platform/platformMutex.h"

// Member list of a set; order is significant.
class SimObjectList : public Vector<SimObject*>
{
public:
   // Ascending ids.
   void sortById();
};

class SimSet : public SimObject
{
   typedef SimObject Parent;

public:
   SimSet();
   ~SimSet() override;

   DeclareConsoleClass(SimSet);

   // Appends unless already a member, and watches the object.
   virtual void addObject(SimObject* object);
   // Keeps the order of the others; nothing when not a member.
   virtual void removeObject(SimObject* object);
   // Moves (or appends) the object to the end.
   virtual void pushObject(SimObject* object);
   virtual void popObject();

   // Moves object in front of target, or to the end when target is null.
   bool reOrder(SimObject* object, SimObject* target = nullptr);

   void onRemove() override;
   void onDeleteNotify(SimObject* object) override;
   SimObject* findObject(const char* path) override;

   U32 size() const { return mObjectList.size(); }
   bool empty() const { return mObjectList.empty(); }
   SimObject* at(U32 index) const { return mObjectList[index]; }
   SimObject* first() const { return mObjectList.first(); }
   SimObject* last() const { return mObjectList.last(); }
   bool isMember(SimObject* object);
   SimObjectList::iterator begin() { return mObjectList.begin(); }
   SimObjectList::iterator end() { return mObjectList.end(); }

   // The set's own recursive mutex.
   void lock() { Mutex::lock(mMutex, true); }
   bool tryLock() { return Mutex::lock(mMutex, false); }
   void unlock() { Mutex::unlock(mMutex); }

protected:
   SimObjectList mObjectList;
   void* mMutex;
};

class SimGroup : public SimSet
{
   typedef SimSet Parent;
   friend class SimObject;

public:
   SimGroup();
   ~SimGroup() override;

   DeclareConsoleClass(SimGroup);

   // Any constructor arguments are accepted.
   bool processArguments(S32 argc, const char** argv) override;
   void onRemove() override;
   SimObject* findObject(const char* path) override;
   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;

   // By the member's name; the most recently added one of a name wins.
   SimObject* findObjectByName(InternedString name) { return mNameDictionary->find(name); }

protected:
   SimNameDictionary* mNameDictionary;
};

// Pre-order walk of every object below a set (the set itself excluded).
class SimSetIterator
{
public:
   explicit SimSetIterator(SimSet* set);
   SimObject* operator*() const { return mCurrent; }
   SimObject* operator->() const { return mCurrent; }
   SimSetIterator& operator++();

protected:
   virtual bool descendInto(SimObject* object) const;
   void advance();

   struct Entry
   {
      SimSet* set;
      U32 position;
   };
   Vector<Entry> mStack;
   SimObject* mCurrent;

public:
   virtual ~SimSetIterator() {}
};

// The same walk, descending only into groups.
class SimGroupIterator : public SimSetIterator
{
public:
   explicit SimGroupIterator(SimGroup* group) : SimSetIterator(group) {}
   SimGroupIterator& operator++()
   {
      advance();
      return *this;
   }

protected:
   bool descendInto(SimObject* object) const override;
};

#endif
