#ifndef CONSOLE_SIMOBJECT_H
#define CONSOLE_SIMOBJECT_H

// The base of everything that lives in the simulation: an id, an optional
// interned name, declared and dynamic fields, a namespace for script
// methods and the notification lists through which objects learn of each
// other's deletion. Registered objects are destroyed only by deleteObject.

#include <cstddef>
#include <cstdint>

#include "console/consoleObject.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "platform/types.h"

class GBitmap;
class LightManager;
class Namespace;
class SimGroup;
class Stream;

// Dynamic fields of one object: 19 buckets keyed by the interned field name.
class DynamicFieldTable
{
public:
   enum
   {
      HashTableSize = 19,
   };

   struct Entry
   {
      InternedString slotName;
      char* value; // heap copy, owned; read through getValue
      Entry* next;
      U32 capacity; // bytes of value's buffer, at least 16
      // While holdsWhole, the text is "%d" of whole (set by storeWhole;
      // every other write clears it). While textOwed as well, value still
      // holds an older text: getValue writes the number's.
      S32 whole;
      bool holdsWhole;
      bool textOwed;

      const char* getValue()
      {
         if (textOwed)
            writeOwedText();
         return value;
      }
      // The text becomes "%d" of number, written when it is next read.
      void storeWhole(S32 number)
      {
         whole = number;
         holdsWhole = true;
         textOwed = true;
      }
      void writeOwedText();
   };

   DynamicFieldTable();
   ~DynamicFieldTable();
   DynamicFieldTable(const DynamicFieldTable&) = delete;
   DynamicFieldTable& operator=(const DynamicFieldTable&) = delete;

   // An empty value removes the entry; a new entry goes to the end of its chain.
   void setFieldValue(InternedString slotName, const char* value);
   // Null when absent.
   const char* getFieldValue(InternedString slotName) const;
   Entry* findEntry(InternedString slotName) const;
   // Replaces the value of an entry of this table by a non-empty text.
   void setEntryValue(Entry* entry, const char* value);
   // The same with the value's length known.
   void setEntryValue(Entry* entry, const char* value, size_t length);
   // Appends copies of every entry of other, bucket by bucket.
   void assignFrom(const DynamicFieldTable* other);

   U32 getChangeCount() const { return mChangeCount; }
   // Unique among all tables ever made; a new one whenever an entry comes or
   // goes. An entry found under a stamp lives while the stamp holds.
   U64 getStamp() const { return mStamp; }
   // A new stamp, as the owner's field flags change.
   void newStamp();
   Entry* getBucket(U32 index) const { return mHashTable[index]; }

   static U32 getHashValue(InternedString slotName);

private:
   Entry* mHashTable[HashTableSize];
   U32 mChangeCount;
   U64 mStamp;
};

// Walks the dynamic fields of a table: buckets 0 to 18, each chain in order.
class DynamicFieldIterator
{
public:
   explicit DynamicFieldIterator(const DynamicFieldTable* table);
   DynamicFieldTable::Entry* operator*() const { return mEntry; }
   DynamicFieldTable::Entry* operator->() const { return mEntry; }
   DynamicFieldIterator& operator++();

private:
   const DynamicFieldTable* mTable;
   S32 mBucket;
   DynamicFieldTable::Entry* mEntry;
};

class SimObject : public ConsoleObject
{
   typedef ConsoleObject Parent;

   friend class SimGroup;
   friend class SimNameDictionary;
   friend class SimIdDictionary;
   friend class SimManagerState;

public:
   enum Flags
   {
      Deleted = BIT(0),
      Removed = BIT(1),
      Added = BIT(3),
      Selected = BIT(4),
      // Shown expanded in the editors' tree views.
      Expanded = BIT(5),
      ModStaticFields = BIT(6),
      ModDynamicFields = BIT(7),
      // One of the engine's own sets and groups (Sim::init's).
      EngineSet = BIT(8),
      // Let go of by its group (clear(), remove()) while it stayed
      // registered, and taken by no group since: Sim::shutdown deletes it
      // before the object tree.
      LeftGroup = BIT(9),
   };

   // One node of a notify list; new nodes go to the head.
   struct Notify
   {
      enum Type
      {
         ClearNotify = 0,   // on the watcher; ptr = the watched object
         DeleteNotify = 1,  // on the watched object; ptr = the watcher
         ObjectRef = 2,     // ptr = address of a SimObject* to clear
         InvalidNotify = 3, // on the free list
      };
      U32 type;
      void* ptr;
      Notify* next;
   };

   SimObject();
   ~SimObject() override;

   DeclareConsoleClass(SimObject);

   // ---- virtual operations ------------------------------------------------
   // Script `new` with constructor arguments is refused (argc must be 0).
   virtual bool processArguments(S32 argc, const char** argv);
   // False when the object is not added: refused, or deleted by a script it
   // ran. An override goes on after its parent's only on true, and returns
   // false itself when a script it runs deletes the object before it is done.
   virtual bool onAdd();
   virtual void onRemove();
   virtual void onGroupAdd();
   virtual void onGroupRemove();
   virtual void onNameChange(const char* name);
   virtual void onStaticModified(const char* slotName);
   virtual GBitmap* rebuildTexture(const char* description);
   // The same for an owner that keeps several textures: slot is the
   // texture's ownerIndex. Unless overridden, the one above answers.
   virtual GBitmap* rebuildTexture(const char* description, U32 slot);
   virtual void inspectPreApply();
   virtual void inspectPostApply();
   // A watched object is being unregistered.
   virtual void onDeleteNotify(SimObject* object);
   virtual void onEditorEnable();
   virtual void onEditorDisable();
   // Child by path; null for plain objects.
   virtual SimObject* findObject(const char* path);
   virtual void write(Stream& stream, U32 tabStop, U32 flags = 0);
   virtual void registerLights(LightManager* lightManager, bool lightingScene);
   // Appends the data blocks the object uses through pointers that are not
   // fields (updateDataBlockHolds holds them too).
   virtual void gatherHeldDataBlocks(Vector<SimObject*>& blocks);

   // ---- registration -------------------------------------------------------
   // True also for an object a script deleted during its onAdd: it was made
   // and went as the script asked (freed here unless the caller holds it).
   bool registerObject();
   bool registerObject(U32 id);
   bool registerObject(const char* name);
   // For an object the engine made with new and goes on using: true when
   // it is added and still there; otherwise it is freed already (refused,
   // or deleted by a script its onAdd ran) and the caller forgets it.
   bool registerOrFree();
   // Called by an onAdd that refuses the object, before it returns false:
   // the reason (printf-style) ends the creating statement's "Register
   // object failed" line.
   static void refuseAdd(const char* format, ...) CON_PRINTF_FORMAT(1, 2);
   // The reason given by the onAdd of the last registerObject that failed;
   // "" when it gave none.
   static const char* getAddRefusal();
   void unregisterObject();
   // A second call while the object is going (from a callback of its own
   // removal) does nothing. While the object is held it is unregistered at
   // once and freed when the last hold ends.
   void deleteObject();
   // A delete a script or a user asks for (the script method, an editor's
   // delete): the engine's own sets and groups refuse it with a console line
   // naming the operation and stay. False when refused.
   bool requestDelete(const char* operation);

   // Engine code that calls a script on an object and then goes on with it
   // holds it (SimObjectHold): after the script, isRemoved() says whether the
   // script deleted it, and the memory stays valid until the hold ends.
   void hold() { mHoldCount++; }
   void release();

   // Holds the data blocks that the object's data-block fields (and
   // gatherHeldDataBlocks) point at now and releases those they no longer
   // point at: a block a script deletes stays readable for the objects still
   // using it and is freed with the last of them. Field stores and
   // registration run it; code that sets such a pointer otherwise runs it
   // before anything can call a script.
   void updateDataBlockHolds();
   // Releases every block updateDataBlockHolds holds (the destructor does).
   void releaseDataBlockHolds();

   // 0 takes the next dynamic id when the object is registered.
   void setId(SimObjectId id);
   // An empty or null text clears the name.
   void assignName(const char* name);

   SimObjectId getId() const { return mId; }
   // Null when unnamed.
   InternedString getName() const { return mObjectName; }
   SimGroup* getGroup() const { return mGroup; }
   Namespace* getNamespace() const { return mNameSpace; }
   U32 getFlags() const { return mFlags; }
   bool isDeleted() const { return (mFlags & Deleted) != 0; }
   bool isRemoved() const { return (mFlags & Removed) != 0; }
   bool isProperlyAdded() const { return (mFlags & Added) != 0; }
   bool isEngineSet() const { return (mFlags & EngineSet) != 0; }
   bool hasLeftGroup() const { return (mFlags & LeftGroup) != 0; }
   bool isSelected() const { return (mFlags & Selected) != 0; }
   void setSelected(bool selected);
   bool isExpanded() const { return (mFlags & Expanded) != 0; }
   void setExpanded(bool expanded) { mFlags = expanded ? (mFlags | U32(Expanded)) : (mFlags & ~U32(Expanded)); }
   void setModStaticFields(bool enable);
   void setModDynamicFields(bool enable);
   U32 getTypeMask() const { return mTypeMask; }

   // The id as decimal text in one static buffer (overwritten by the next call).
   const char* getIdString() const;
   static const char* getIdStringStatic(const SimObject* object);
   // The id in a fresh piece of the argument buffer, for Con::executef.
   static const char* getIdReturnString(const SimObject* object);

   // ---- fields -------------------------------------------------------------
   // Never null; "" when nothing matches.
   const char* getDataField(InternedString slotName, const char* array);
   void setDataField(InternedString slotName, const char* array, const char* value);
   // Copies declared fields (same class only) and dynamic fields of parent.
   void assignFieldsFrom(SimObject* parent);
   // Sets a field declared by the object's own class (not by its parents)
   // from text, element 0. False for a missing object, name or value, an
   // unknown field, or a group marker or deprecated field.
   static bool setClassFieldByName(SimObject* object, const char* fieldName, const char* value);
   DynamicFieldTable* getFieldDictionary() const { return mFieldDictionary; }
   // The dynamic field entry that getDataField and setDataField reach for
   // slotName without an array index; null when they reach a declared field,
   // dynamic fields are off or the field is not set.
   DynamicFieldTable::Entry* findDynamicEntry(InternedString slotName) const;

   bool isLocked();
   void setLocked(bool locked);
   bool isHidden();
   void setHidden(bool hidden);

   // ---- notifications --------------------------------------------------------
   // Called on the watcher: it is told (onDeleteNotify) when object goes.
   void deleteNotify(SimObject* object);
   void clearNotify(SimObject* object);
   // *reference becomes null when this object is unregistered.
   void registerReference(SimObject** reference);
   void unregisterReference(SimObject** reference);

   // Next field or method name of the object's namespace for tab completion.
   const char* tabComplete(const char* previousText, S32 baseLength, bool forward);

   // Value of groupNameLink/managerNameLink outside a name dictionary.
   static SimObject* notInDictionary() { return reinterpret_cast<SimObject*>(~uintptr_t(0)); }

protected:
   InternedString mObjectName;
   SimObject* mGroupNameLink;
   SimObject* mManagerNameLink;
   SimObject* mIdLink;
   SimGroup* mGroup;
   U32 mFlags;
   U32 mHoldCount = 0;
   // The data blocks updateDataBlockHolds holds; null while none.
   Vector<SimObject*>* mHeldDataBlocks = nullptr;
   Notify* mNotifyList;
   SimObjectId mId;
   Namespace* mNameSpace;
   U32 mTypeMask;
   DynamicFieldTable* mFieldDictionary;

private:
   Notify* removeNotify(void* ptr, U32 type);
   void addNotify(Notify* node);
   void clearAllNotifications();
   void processDeleteNotifies();
   // Field name and array text joined; null when it does not fit 255 bytes.
   static InternedString joinSlotName(InternedString slotName, const char* array);
   // A declared field's element as text, and the store into it; out of
   // line so that dynamic fields run without their frames.
   const char* getDeclaredField(const ClassField* field, const char* array);
   void setDeclaredField(const ClassField* field, InternedString slotName, const char* array, const char* value);
   // The warning for a text whose word misfit (length characters) is not
   // what the field's type reads.
   void reportMisfit(const ClassField* field, InternedString slotName, const char* array, const char* value,
                     const char* misfit, U32 length, S32 index);
   const ClassField* findDeclaredField(InternedString slotName) const;
};

// Holds an object for the life of a scope (see SimObject::hold).
class SimObjectHold
{
public:
   explicit SimObjectHold(SimObject* object) : mObject(object)
   {
      if (mObject) mObject->hold();
   }
   ~SimObjectHold()
   {
      if (mObject) mObject->release();
   }
   SimObjectHold(const SimObjectHold&) = delete;
   SimObjectHold& operator=(const SimObjectHold&) = delete;

private:
   SimObject* mObject;
};

// A pointer to a SimObject that reads null once the object is unregistered.
template <class T> class SimObjectPtr
{
public:
   SimObjectPtr() : mObject(nullptr) {}
   SimObjectPtr(T* object) : mObject(nullptr) { set(object); }
   SimObjectPtr(const SimObjectPtr& other) : mObject(nullptr) { set(other.getObject()); }
   ~SimObjectPtr() { set(nullptr); }
   SimObjectPtr& operator=(const SimObjectPtr& other)
   {
      set(other.getObject());
      return *this;
   }
   SimObjectPtr& operator=(T* object)
   {
      set(object);
      return *this;
   }
   T* operator->() const { return static_cast<T*>(mObject); }
   T& operator*() const { return *static_cast<T*>(mObject); }
   operator T*() const { return static_cast<T*>(mObject); }
   T* getObject() const { return static_cast<T*>(mObject); }
   bool isNull() const { return mObject == nullptr; }

private:
   void set(T* object)
   {
      SimObject* next = object;
      if (next == mObject)
         return;
      if (mObject)
         mObject->unregisterReference(&mObject);
      mObject = next;
      if (mObject)
         mObject->registerReference(&mObject);
   }

   SimObject* mObject;
};

#endif
