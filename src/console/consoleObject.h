#ifndef CONSOLE_CONSOLEOBJECT_H
#define CONSOLE_CONSOLEOBJECT_H

// The class registry: every class that script can create or inspect derives
// from ConsoleObject and has one static representative (ConcreteClassRep)
// that knows its name, parent, namespace, declared fields and network class
// ids.
//
// A registered class (initPersistFields declares only the class's own
// fields; a class without one declares none):
//    class Foo : public SimObject
//    {
//       typedef SimObject Parent;
//    public:
//       DeclareConsoleClass(Foo);
//       static void initPersistFields();
//    };
//    ImplementConsoleClass(Foo);

#include <cstddef>

#include "console/console.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class AbstractClassRep;
class ConsoleObject;
class Namespace;
class TypeValidator;

// One declared field of a class.
struct ClassField
{
   enum Type
   {
      DeprecatedFieldType = -1,
      EndGroupFieldType = -2,
      StartGroupFieldType = -3,
   };

   InternedString fieldName; // group markers: group name + "_begingroup"/"_endgroup"
   InternedString groupName; // group markers only
   InternedString documentation;
   bool groupExpanded;
   S32 type;   // console type id or one of Type
   S32 offset; // bytes from the object's start
   S32 elementCount;
   const EnumValueTable* table;
   U32 flags;
   TypeValidator* validator;
};

class AbstractClassRep
{
public:
   enum
   {
      NetClassGroupsCount = 4,
      NetClassTypesCount = 3,
   };

   // Network class groups (bits of the group mask).
   enum NetClassGroup
   {
      NetClassGroupGame = 0,
      NetClassGroupCommunity = 1,
      NetClassGroup3 = 2,
      NetClassGroup4 = 3,
   };

   enum NetClassMask
   {
      NetClassGroupGameMask = BIT(0),
      NetClassGroupCommunityMask = BIT(1),
      NetClassGroupsAllMask = BIT(NetClassGroupsCount) - 1,
   };

   // Class types; classes never sent over the network use NetClassTypeNone.
   enum NetClassType
   {
      NetClassTypeNone = -1,
      NetClassTypeObject = 0,
      NetClassTypeDataBlock = 1,
      NetClassTypeEvent = 2,
   };

   // Direction of network events.
   enum NetEventDir
   {
      NetEventDirAny = 0,
      NetEventDirServerToClient = 1,
      NetEventDirClientToServer = 2,
   };

   typedef Vector<ClassField> FieldList;

   U32 mClassGroupMask;
   S32 mClassType;
   S32 mNetEventDir;
   S32 mClassId[NetClassGroupsCount];
   const char* mClassName;
   AbstractClassRep* nextClass;
   AbstractClassRep* parentClass;
   Namespace* mNamespace;
   FieldList mFieldList;

   AbstractClassRep();
   virtual ~AbstractClassRep();
   virtual ConsoleObject* create() const = 0;
   // Links the namespace under the parent's and declares the fields.
   virtual void init() const = 0;

   const char* getClassName() const { return mClassName; }
   Namespace* getNameSpace() const { return mNamespace; }
   AbstractClassRep* getParentClass() const { return parentClass; }
   const FieldList& getFieldList() const { return mFieldList; }
   S32 getClassId(U32 group) const { return mClassId[group]; }
   S32 getClassType() const { return mClassType; }
   U32 getClassGroupMask() const { return mClassGroupMask; }
   S32 getNetEventDir() const { return mNetEventDir; }

   // Every field record of the class and its parents, the root class's
   // first, each class's in declaration order. A name that a subclass
   // declares again appears once, where the subclass declares it; a name a
   // subclass removed is left out. Group markers keep their places. Built by
   // initialize.
   const Vector<const ClassField*>& getAllFields() const { return mAllFields; }

   // Own fields only; callers walk the parents.
   const ClassField* findField(InternedString name) const;
   // Own fields, then the parents': the first declaration of the name.
   const ClassField* findDeclaredField(InternedString name) const;

   static void registerClassRep(AbstractClassRep* rep);
   static AbstractClassRep* getClassList();
   // Namespaces, fields, then network ids (run by Con::init).
   static void initialize();
   static bool isInitialized();
   // Drops the namespace links (run by Con::shutdown; init rebuilds them).
   static void shutdown();
   static AbstractClassRep* findClassRep(const char* className);

   static U32 getNetClassCount(U32 group, U32 type);
   static U32 getNetClassBitSize(U32 group, U32 type);
   static AbstractClassRep* getClassByNetId(U32 group, U32 type, U32 id);

   // The field list a class's initPersistFields appends to.
   static FieldList& getTemporaryFieldList();
   // The names its removeField calls took out.
   static Vector<InternedString>& getTemporaryRemovedFields();

private:
   // Open addressing on the interned name over this class's and its
   // parents' fields; built by initialize, empty until then.
   struct FieldSlot
   {
      InternedString name = nullptr;
      const ClassField* field = nullptr;
   };
   Vector<FieldSlot> mFieldTable;
   Vector<const ClassField*> mAllFields;
   // Names this class's registration removed: hidden in the parents' lists too.
   Vector<InternedString> mRemovedFields;
   U32 mFieldTableMask = 0;
   // 64 - log2 of the table's size.
   U32 mFieldTableShift = 0;

   void buildFieldTable();
   void buildAllFields();
   static U32 fieldSlotOf(InternedString name, U32 shift);
};

template <class T> class ConcreteClassRep : public AbstractClassRep
{
public:
   ConcreteClassRep(const char* name, U32 groupMask, S32 classType, S32 netEventDir,
                    AbstractClassRep* parent)
   {
      mClassName = name;
      mClassGroupMask = groupMask;
      mClassType = classType;
      mNetEventDir = netEventDir;
      parentClass = parent;
      registerClassRep(this);
   }

   ConsoleObject* create() const override { return new T; }

   void init() const override
   {
      AbstractClassRep* parent = T::getParentStaticClassRep();
      AbstractClassRep* own = T::getStaticClassRep();
      if (parent && own && parent->getNameSpace() && own->getNameSpace())
         Con::classLinkNamespaces(parent->getNameSpace(), own->getNameSpace());
      // Only the class's own declaration: an inherited one belongs to the parent.
      if (void (*registerFields)() = T::getOwnFieldRegistration())
         registerFields();
   }
};

class ConsoleObject
{
public:
   ConsoleObject() {}
   virtual ~ConsoleObject() {}
   ConsoleObject(const ConsoleObject&) = delete;
   ConsoleObject& operator=(const ConsoleObject&) = delete;

   // Objects come from the launcher's memory manager where it is installed,
   // else from the C heap.
   static void* operator new(size_t size);
   static void operator delete(void* block);
   static void* operator new(size_t, void* where) { return where; }
   static void operator delete(void*, void*) {}

   virtual AbstractClassRep* getClassRep() const { return nullptr; }

   static AbstractClassRep* getStaticClassRep() { return nullptr; }
   static AbstractClassRep* getParentStaticClassRep() { return nullptr; }
   static void initPersistFields() {}

   // "" when the class is not registered.
   const char* getClassName() const;

   // By exact (case-sensitive) class name; null when unknown.
   static ConsoleObject* create(const char* className);
   // Null when the slot is empty or out of range.
   static ConsoleObject* createByClassId(U32 group, U32 type, U32 id);

   // Field declaration, only from inside initPersistFields.
   static void addField(const char* fieldName, S32 type, S32 offset, S32 elementCount = 1,
                        const EnumValueTable* table = nullptr, const char* documentation = nullptr);
   // TypeString, one element.
   static void addField(const char* fieldName, S32 offset, const char* documentation = nullptr);
   static void addValidatedField(const char* fieldName, S32 type, S32 offset, TypeValidator* validator,
                                 const char* documentation = nullptr);
   // A name old scripts may still set: accepted and ignored. The
   // documentation says what to use instead.
   static void addDeprecatedField(const char* fieldName, const char* documentation = nullptr);
   static void addGroup(const char* groupName, const char* documentation = nullptr);
   static void endGroup(const char* groupName);
   static bool removeField(const char* fieldName);
};

// Byte offset of a member, for addField. Console classes are polymorphic,
// which offsetof only conditionally supports; the compiler used supports it.
#define Offset(member, className)                                                  \
   ([]() -> S32 {                                                                  \
      _Pragma("GCC diagnostic push")                                               \
      _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                     \
      return S32(offsetof(className, member));                                     \
      _Pragma("GCC diagnostic pop")                                                \
   }())

// In the class body.
#define DeclareConsoleClass(className)                                             \
   static ConcreteClassRep<className> dynClassRep;                                 \
   static AbstractClassRep* getParentStaticClassRep();                             \
   static AbstractClassRep* getStaticClassRep();                                   \
   static void (*getOwnFieldRegistration())();                                     \
   AbstractClassRep* getClassRep() const override

// In the class's source file: a class that is never sent over the network.
#define ImplementConsoleClass(className)                                           \
   ImplementNetworkClass(className, 0, AbstractClassRep::NetClassTypeNone,         \
                         AbstractClassRep::NetEventDirAny)

// A class with network class ids in the groups of groupMask.
#define ImplementNetworkClass(className, groupMask, classType, netEventDir)        \
   AbstractClassRep* className::getClassRep() const { return &className::dynClassRep; } \
   AbstractClassRep* className::getStaticClassRep() { return &className::dynClassRep; } \
   void (*className::getOwnFieldRegistration())()                                  \
   {                                                                               \
      return &className::initPersistFields == &Parent::initPersistFields           \
                ? nullptr                                                          \
                : &className::initPersistFields;                                   \
   }                                                                               \
   AbstractClassRep* className::getParentStaticClassRep()                           \
   {                                                                               \
      return Parent::getStaticClassRep();                                          \
   }                                                                               \
   ConcreteClassRep<className> className::dynClassRep(#className, groupMask, classType, \
                                                      netEventDir,                 \
                                                      Parent::getStaticClassRep())

#endif
