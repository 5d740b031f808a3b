/*
 * Keeps the registry of console classes and the field records they declare. Each ConcreteClassRep
 * links itself into a global list when it is constructed. initialize then gives every class its
 * namespace and runs each class's own field declaration against a shared scratch list, copying the
 * result into the class. It also builds a hashed lookup table and a merged field list over each
 * class and its parents, and numbers the networked classes per group and type. ConsoleObject's add
 * and remove calls reach a class only while initialize is running that class's init.
 */
#include "console/consoleObject.h"

#include <cstdint>
#include <cstring>

#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/typeValidators.h"
#include "core/numericUtils.h"
#include "platform/memoryManager.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"

namespace
{
   // Head of the registry. registerClassRep prepends, so the list runs from the last-constructed
   // rep back to the first.
   AbstractClassRep* gClassList = nullptr;
   bool gInitialized = false;

   // One table per group and class type: the classes holding ids there, indexed by id, and the bit
   // count needed to send an id.
   struct NetClassTable
   {
      U32 count = 0;
      U32 bitSize = 0;
      Vector<AbstractClassRep*> classes; // by class id
   };

   NetClassTable gNetClasses[AbstractClassRep::NetClassGroupsCount][AbstractClassRep::NetClassTypesCount];

   // A function-local static, built on first use, so it exists whatever order the static
   // constructors of other files run in.
   AbstractClassRep::FieldList& temporaryFields()
   {
      static AbstractClassRep::FieldList list;
      return list;
   }

   Vector<InternedString>& temporaryRemovedFields()
   {
      static Vector<InternedString> names;
      return names;
   }

   bool isGroupMarker(const ClassField& field)
   {
      return field.type == ClassField::StartGroupFieldType || field.type == ClassField::EndGroupFieldType;
   }

   bool holdsName(const Vector<InternedString>& names, InternedString name)
   {
      for (InternedString entry : names)
         if (entry == name)
            return true;
      return false;
   }

   // Ids follow the byte order of the names, so two programs with the same
   // networked classes agree on every id.
   int compareClassReps(const void* a, const void* b)
   {
      const AbstractClassRep* ra = *static_cast<AbstractClassRep* const*>(a);
      const AbstractClassRep* rb = *static_cast<AbstractClassRep* const*>(b);
      if (ra->getClassType() != rb->getClassType())
         return ra->getClassType() < rb->getClassType() ? -1 : 1;
      return Platform::stringCompare(ra->getClassName(), rb->getClassName());
   }

   // "Object Options" -> "Object_Options" + suffix.
   InternedString groupFieldName(const char* groupName, const char* suffix)
   {
      const size_t length = strlen(groupName);
      const size_t suffixLength = strlen(suffix);
      Vector<char> name;
      name.setSize(U32(length + suffixLength + 1));
      for (size_t i = 0; i < length; i++)
         name[U32(i)] = groupName[i] == ' ' ? '_' : groupName[i];
      // Copies the suffix together with its terminating zero, which the + 1 in the size reserves.
      memcpy(name.address() + length, suffix, suffixLength + 1);
      return gStringTable->insert(name.address());
   }

   // Every member is set explicitly, so whatever an add call leaves untouched (offset, table,
   // validator) reads as zero or null.
   ClassField blankField()
   {
      ClassField field;
      field.fieldName = nullptr;
      field.groupName = nullptr;
      field.documentation = nullptr;
      field.groupExpanded = false;
      field.type = 0;
      field.offset = 0;
      field.elementCount = 0;
      field.table = nullptr;
      field.flags = 0;
      field.validator = nullptr;
      return field;
   }
}

AbstractClassRep::AbstractClassRep()
   : mClassGroupMask(0), mClassType(NetClassTypeNone), mNetEventDir(NetEventDirAny), mClassName(nullptr),
     nextClass(nullptr), parentClass(nullptr), mNamespace(nullptr)
{
   // -1 means no id in that group. initialize replaces it only for groups in the mask and types 0
   // to 2, so NetClassTypeNone classes keep -1 everywhere.
   for (S32 i = 0; i < NetClassGroupsCount; i++)
      mClassId[i] = -1;
}

AbstractClassRep::~AbstractClassRep()
{
}

const ClassField* AbstractClassRep::findField(InternedString name) const
{
   // The first match wins when a name is declared twice in one list.
   for (const ClassField& field : mFieldList)
      if (field.fieldName == name)
         return &field;
   return nullptr;
}

U32 AbstractClassRep::fieldSlotOf(InternedString name, U32 shift)
{
   // Fibonacci hashing: the product's high bits mix every bit of the address.
   const U64 bits = U64(reinterpret_cast<uintptr_t>(name));
   // shift is 64 minus the table's bit count, so the top bits become the slot. With 16 slots the
   // shift is 60 and the result lies in 0..15.
   return U32((bits * 0x9E3779B97F4A7C15ull) >> shift);
}

void AbstractClassRep::buildFieldTable()
{
   // Counts every record along the chain, group markers included, because each named record takes
   // a slot.
   U32 count = 0;
   for (const AbstractClassRep* rep = this; rep; rep = rep->parentClass)
      count += rep->mFieldList.size();
   mFieldTable.clear();
   mFieldTableMask = 0;
   mFieldTableShift = 0;
   if (count == 0)
      return;
   // At most a quarter full, so a miss (every dynamic field) mostly ends at
   // the first slot.
   U32 capacity = 16;
   U32 bits = 4;
   // Picks the smallest power of two, at least 16, that is four times the count. For example, 5
   // records need 20, which gives 32 slots, 5 bits and a shift of 59. The table therefore always
   // keeps empty slots, and that is what ends every probe loop.
   while (capacity < count * 4)
   {
      capacity *= 2;
      bits++;
   }
   mFieldTable.setSize(capacity);
   mFieldTableMask = capacity - 1;
   mFieldTableShift = 64 - bits;
   for (const AbstractClassRep* rep = this; rep; rep = rep->parentClass)
      for (const ClassField& field : rep->mFieldList)
      {
         if (!field.fieldName)
            continue;
         U32 slot = fieldSlotOf(field.fieldName, mFieldTableShift);
         // Linear probing. It stops on an empty slot, or on a slot that already holds this name
         // from a class nearer this one.
         while (mFieldTable[slot].name && mFieldTable[slot].name != field.fieldName)
            slot = (slot + 1) & mFieldTableMask;
         // The walk order keeps the first declaration, as a linear search would.
         if (!mFieldTable[slot].name)
         {
            mFieldTable[slot].name = field.fieldName;
            // Points into a class's mFieldList, so that list must not change once the table is
            // built.
            mFieldTable[slot].field = &field;
         }
      }
}

void AbstractClassRep::buildAllFields()
{
   mAllFields.clear();
   // chain[0] is this class, the last entry the root.
   Vector<const AbstractClassRep*> chain;
   for (const AbstractClassRep* rep = this; rep; rep = rep->parentClass)
      chain.push_back(rep);
   // Walks from the root down, so parents' records come first.
   for (S32 level = S32(chain.size()) - 1; level >= 0; level--)
   {
      const AbstractClassRep* rep = chain[U32(level)];
      for (const ClassField& field : rep->mFieldList)
      {
         if (field.fieldName && !isGroupMarker(field))
         {
            // Within one list the first declaration counts, as in findField.
            if (rep->findField(field.fieldName) != &field)
               continue;
            bool hidden = false;
            // The record is hidden when this class, or any class between it and the record's
            // class, declares the name or removed it. For example, Root declares a and b, and
            // Child redeclares b and removes a. For Child, Root's a and b are both skipped and
            // only Child's b remains.
            for (S32 below = level - 1; below >= 0 && !hidden; below--)
            {
               const AbstractClassRep* subclass = chain[U32(below)];
               hidden = subclass->findField(field.fieldName) || holdsName(subclass->mRemovedFields, field.fieldName);
            }
            if (hidden)
               continue;
         }
         // Group markers and unnamed records skip the checks, so markers stay even when every
         // field between them is hidden.
         mAllFields.push_back(&field);
      }
   }
}

const ClassField* AbstractClassRep::findDeclaredField(InternedString name) const
{
   // Stops a null name from matching an unnamed record in the list search below.
   if (!name)
      return nullptr;
   if (mFieldTable.size() == 0)
   {
      // Not built (no fields, or a class made after initialize): search the lists.
      for (const AbstractClassRep* rep = this; rep; rep = rep->parentClass)
         if (const ClassField* field = rep->findField(name))
            return field;
      return nullptr;
   }
   // Probes the same way buildFieldTable inserts: start at the hashed slot and step by one with
   // wraparound. An empty slot proves the name is absent, and since the table is at most a quarter
   // full, one is always reached.
   for (U32 slot = fieldSlotOf(name, mFieldTableShift);; slot = (slot + 1) & mFieldTableMask)
   {
      const FieldSlot& entry = mFieldTable[slot];
      if (entry.name == name)
         return entry.field;
      if (!entry.name)
         return nullptr;
   }
}

void AbstractClassRep::registerClassRep(AbstractClassRep* rep)
{
   // Called from each ConcreteClassRep constructor.
   rep->nextClass = gClassList;
   gClassList = rep;
}

AbstractClassRep* AbstractClassRep::getClassList()
{
   return gClassList;
}

AbstractClassRep::FieldList& AbstractClassRep::getTemporaryFieldList()
{
   return temporaryFields();
}

Vector<InternedString>& AbstractClassRep::getTemporaryRemovedFields()
{
   return temporaryRemovedFields();
}

bool AbstractClassRep::isInitialized()
{
   return gInitialized;
}

AbstractClassRep* AbstractClassRep::findClassRep(const char* className)
{
   if (!className)
      return nullptr;
   for (AbstractClassRep* walk = gClassList; walk; walk = walk->nextClass)
      if (strcmp(walk->mClassName, className) == 0)
         return walk;
   return nullptr;
}

void AbstractClassRep::initialize()
{
   // Every namespace is set before any init runs, because init links a class's namespace under its
   // parent's and skips the link while either is null.
   for (AbstractClassRep* walk = gClassList; walk; walk = walk->nextClass)
   {
      walk->mNamespace = Con::lookupNamespace(walk->mClassName);
      walk->mNamespace->mClassRep = walk;
   }

   FieldList& fields = temporaryFields();
   Vector<InternedString>& removed = temporaryRemovedFields();
   for (AbstractClassRep* walk = gClassList; walk; walk = walk->nextClass)
   {
      // The scratch lists are cleared for each class so one class's declarations never carry into
      // the next. Clearing mFieldList first lets a later initialize rebuild the list instead of
      // appending to it.
      fields.clear();
      removed.clear();
      walk->mFieldList.clear();
      walk->init();
      // When init declares nothing, mFieldList stays empty from the clear above.
      if (!fields.empty())
         walk->mFieldList = fields;
      walk->mRemovedFields = removed;
   }
   // Emptied here. Records added later sit in the list until the next initialize clears it before
   // any class's init, so they reach no class.
   fields.clear();
   removed.clear();
   // After every list is final: a table points into its own and its parents' lists.
   for (AbstractClassRep* walk = gClassList; walk; walk = walk->nextClass)
   {
      walk->buildFieldTable();
      walk->buildAllFields();
   }

   for (U32 group = 0; group < NetClassGroupsCount; group++)
   {
      for (U32 type = 0; type < NetClassTypesCount; type++)
      {
         NetClassTable& table = gNetClasses[group][type];
         table.classes.clear();
         // A class appears in every group whose bit its mask sets, with a separate id in each
         // group.
         for (AbstractClassRep* walk = gClassList; walk; walk = walk->nextClass)
            if (walk->mClassType == S32(type) && (walk->mClassGroupMask & BIT(group)))
               table.classes.push_back(walk);
         if (table.classes.size() > 1)
            Platform::sortArray(table.classes.address(), table.classes.size(), sizeof(AbstractClassRep*),
                                compareClassReps);
         // Ids are positions after sorting, 0 to count - 1, and getClassByNetId indexes the same
         // vector.
         for (U32 i = 0; i < table.classes.size(); i++)
            table.classes[i]->mClassId[group] = S32(i);
         table.count = table.classes.size();
         // The bit count covers values 0 to count. For example, 5 classes give nextPowerOfTwo(6) =
         // 8, which is 3 bits.
         table.bitSize = table.count ? floorLog2(nextPowerOfTwo(table.count + 1)) : 0;
      }
   }
   gInitialized = true;
}

void AbstractClassRep::shutdown()
{
   // Only the namespace links are dropped. Field lists, tables and ids stay until initialize
   // rebuilds them.
   for (AbstractClassRep* walk = gClassList; walk; walk = walk->nextClass)
      walk->mNamespace = nullptr;
   gInitialized = false;
}

U32 AbstractClassRep::getNetClassCount(U32 group, U32 type)
{
   // The arguments are unsigned, so NetClassTypeNone passed here converts to a large value and
   // yields 0.
   if (group >= NetClassGroupsCount || type >= NetClassTypesCount)
      return 0;
   return gNetClasses[group][type].count;
}

U32 AbstractClassRep::getNetClassBitSize(U32 group, U32 type)
{
   if (group >= NetClassGroupsCount || type >= NetClassTypesCount)
      return 0;
   return gNetClasses[group][type].bitSize;
}

AbstractClassRep* AbstractClassRep::getClassByNetId(U32 group, U32 type, U32 id)
{
   if (group >= NetClassGroupsCount || type >= NetClassTypesCount)
      return nullptr;
   const NetClassTable& table = gNetClasses[group][type];
   // An id beyond the table yields null instead of an out-of-range read.
   return id < table.classes.size() ? table.classes[id] : nullptr;
}

void* ConsoleObject::operator new(size_t size)
{
   // A failed allocation asserts instead of returning null. The placement forms declared alongside
   // bypass this allocator.
   void* block = Memory::allocate(size, false);
   AssertFatal(block, "ConsoleObject::operator new - out of memory.");
   return block;
}

void ConsoleObject::operator delete(void* block)
{
   Memory::free(block);
}

const char* ConsoleObject::getClassName() const
{
   AbstractClassRep* rep = getClassRep();
   return rep ? rep->getClassName() : "";
}

ConsoleObject* ConsoleObject::create(const char* className)
{
   AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
   return rep ? rep->create() : nullptr;
}

ConsoleObject* ConsoleObject::createByClassId(U32 group, U32 type, U32 id)
{
   AbstractClassRep* rep = AbstractClassRep::getClassByNetId(group, type, id);
   return rep ? rep->create() : nullptr;
}

void ConsoleObject::addField(const char* fieldName, S32 type, S32 offset, S32 elementCount,
                             const EnumValueTable* table, const char* documentation)
{
   ClassField field = blankField();
   // Interned, so findField and the hash table can compare names by pointer.
   field.fieldName = gStringTable->insert(fieldName);
   field.documentation = documentation ? gStringTable->insert(documentation) : nullptr;
   field.type = type;
   field.offset = offset;
   field.elementCount = elementCount;
   field.table = table;
   // Appended to the scratch list. The record reaches a class only when initialize copies that
   // list after the class's init.
   temporaryFields().push_back(field);
}

void ConsoleObject::addField(const char* fieldName, S32 offset, const char* documentation)
{
   addField(fieldName, TypeString, offset, 1, nullptr, documentation);
}

void ConsoleObject::addValidatedField(const char* fieldName, S32 type, S32 offset, TypeValidator* validator,
                                      const char* documentation)
{
   ClassField field = blankField();
   field.fieldName = gStringTable->insert(fieldName);
   field.documentation = documentation ? gStringTable->insert(documentation) : nullptr;
   field.type = type;
   field.offset = offset;
   field.elementCount = 1;
   field.validator = validator;
   if (validator)
      validator->fieldIndex = S32(temporaryFields().size());
   temporaryFields().push_back(field);
}

void ConsoleObject::addDeprecatedField(const char* fieldName, const char* documentation)
{
   ClassField field = blankField();
   field.fieldName = gStringTable->insert(fieldName);
   field.documentation = documentation ? gStringTable->insert(documentation) : nullptr;
   // Keeps the name so lookups find it. Offset, table and validator stay zero or null from
   // blankField.
   field.type = ClassField::DeprecatedFieldType;
   temporaryFields().push_back(field);
}

void ConsoleObject::addGroup(const char* groupName, const char* documentation)
{
   // A null group name becomes "", so the markers are named "_begingroup" and "_endgroup".
   if (!groupName)
      groupName = "";
   ClassField field = blankField();
   field.fieldName = groupFieldName(groupName, "_begingroup");
   field.groupName = gStringTable->insert(groupName);
   field.documentation = documentation ? gStringTable->insert(documentation) : nullptr;
   field.type = ClassField::StartGroupFieldType;
   temporaryFields().push_back(field);
}

void ConsoleObject::endGroup(const char* groupName)
{
   if (!groupName)
      groupName = "";
   ClassField field = blankField();
   field.fieldName = groupFieldName(groupName, "_endgroup");
   field.groupName = gStringTable->insert(groupName);
   field.type = ClassField::EndGroupFieldType;
   temporaryFields().push_back(field);
}

bool ConsoleObject::removeField(const char* fieldName)
{
   if (!fieldName)
      return false;
   InternedString name = gStringTable->insert(fieldName);
   // A parent's declaration of the name is hidden from the class's field walks.
   if (!holdsName(temporaryRemovedFields(), name))
      temporaryRemovedFields().push_back(name);
   AbstractClassRep::FieldList& fields = temporaryFields();
   for (U32 i = 0; i < fields.size(); i++)
   {
      if (fields[i].fieldName == name)
      {
         // Only the first own record with the name is erased, so a duplicate needs a second call.
         fields.erase(i);
         return true;
      }
   }
   return false;
}
