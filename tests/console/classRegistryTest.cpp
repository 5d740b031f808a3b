// The class registry: creation by name and id, network class ids, declared
// fields and field groups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "consoleTestFixture.h"
#include "console/consoleInternal.h"
#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/typeValidators.h"

namespace
{
   // Validator of "level". Registering the field is expected to set its fieldIndex to 4, the
   // position of "level" in the field list.
   FRangeValidator gUnitRange(0.0f, 1.0f);
   // Set from removeField on a declared field. It starts false, so only a true result lets the
   // test pass.
   bool gRemovedDeclared = false;
   // Set from removeField on an undeclared name. It starts true, so only a false result lets the
   // test pass.
   bool gRemovedUnknown = true;
}

// Three networked data-block classes whose ids must follow byte order.
class B : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   DeclareConsoleClass(B);
};
// Registers B as a networked data block of the game group. Its id is its rank by name among such
// classes.
ImplementNetworkClass(B, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);

class a : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   DeclareConsoleClass(a);
};
ImplementNetworkClass(a, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);

class C : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   DeclareConsoleClass(C);
};
ImplementNetworkClass(C, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeDataBlock,
                      AbstractClassRep::NetEventDirAny);

// Declares fields in a group and outside it: an array, a validated field, an untyped field, a
// deprecated one and one removed at once.
class RegistryFieldTest : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   // count, level, label and slots are set through the field offsets and types declared in
   // initPersistFields.
   S32 count = 0;
   F32 level = 0.0f;
   InternedString label = nullptr;
   S32 slots[3] = {0, 0, 0};

   DeclareConsoleClass(RegistryFieldTest);
   static void initPersistFields()
   {
      // Opens a group. The test expects a begin entry named from the group name with spaces as
      // underscores, and a matching end entry.
      addGroup("Object Options", "Options of the object.");
      addField("count", TypeS32, Offset(count, RegistryFieldTest));
      // Three elements with no validator, plus documentation. The test expects elementCount 3 and
      // an offset unlike that of count.
      addField("slots", TypeS32, Offset(slots, RegistryFieldTest), 3, nullptr, "Three slots.");
      endGroup("Object Options");
      // The validator is recorded on the field, and its fieldIndex is set to the field's place in
      // the list.
      addValidatedField("level", TypeF32, Offset(level, RegistryFieldTest), &gUnitRange);
      // Given without a type; the test expects TypeString.
      addField("label", Offset(label, RegistryFieldTest));
      // Takes a list slot of DeprecatedFieldType.
      addDeprecatedField("oldField");
      // Added only to be removed on the next line, so the list ends with 7 entries, not 8.
      addField("removed", TypeS32, 0);
      gRemovedDeclared = removeField("removed");
      // A name never declared is expected to make removeField return false.
      gRemovedUnknown = removeField("neverDeclared");
   }
};
ImplementConsoleClass(RegistryFieldTest);

// Declares no fields: its own list is empty, and getAllFields gives its parent's.
class RegistryChildTest : public RegistryFieldTest
{
   typedef RegistryFieldTest Parent;

public:
   DeclareConsoleClass(RegistryChildTest);
};
ImplementConsoleClass(RegistryChildTest);

// Declares "label" again, takes "count" away and adds a field of its own.
class RegistryRedeclareTest : public RegistryFieldTest
{
   typedef RegistryFieldTest Parent;

public:
   InternedString caption = nullptr;
   S32 extra = 0;

   DeclareConsoleClass(RegistryRedeclareTest);
   static void initPersistFields()
   {
      // Drops the inherited "count", so it is absent from this class's getAllFields.
      removeField("count");
      // Declares "label" again on another member with TypeCaseString. In getAllFields it moves
      // after oldField and carries the new type.
      addField("label", TypeCaseString, Offset(caption, RegistryRedeclareTest));
      addField("extra", TypeS32, Offset(extra, RegistryRedeclareTest));
   }
};
ImplementConsoleClass(RegistryRedeclareTest);

TEST_F(ConsoleTest, NetworkIdsFollowByteOrderOfNames)
{
   const U32 group = AbstractClassRep::NetClassGroupGame;
   const U32 type = AbstractClassRep::NetClassTypeDataBlock;
   // Other classes of the program may register in the same group and type. The ranks are therefore
   // checked for any count, and exact ids only when there are 3.
   const U32 count = AbstractClassRep::getNetClassCount(group, type);
   ASSERT_GE(count, 3u);

   // Ids are the rank of each name in byte order among the classes of (group, type).
   std::vector<std::string> names;
   for (AbstractClassRep* walk = AbstractClassRep::getClassList(); walk; walk = walk->nextClass)
      if (walk->getClassType() == S32(type) && (walk->getClassGroupMask() & BIT(group)))
         names.push_back(walk->getClassName());
   // std::string compares bytes, the order the ids are expected to follow.
   std::sort(names.begin(), names.end());
   ASSERT_EQ(names.size(), count);
   for (U32 i = 0; i < count; i++)
   {
      AbstractClassRep* rep = AbstractClassRep::getClassByNetId(group, type, i);
      ASSERT_NE(rep, nullptr);
      EXPECT_EQ(rep->getClassName(), names[i]);
      EXPECT_EQ(rep->getClassId(group), S32(i));
   }
   // In byte order "B" < "C" < "a", because upper-case letters sort before lower-case. So a,
   // declared second, is expected to have the highest id.
   EXPECT_LT(B::dynClassRep.getClassId(group), C::dynClassRep.getClassId(group));
   EXPECT_LT(C::dynClassRep.getClassId(group), a::dynClassRep.getClassId(group));
   if (count == 3)
   {
      EXPECT_EQ(B::dynClassRep.getClassId(group), 0);
      EXPECT_EQ(C::dynClassRep.getClassId(group), 1);
      EXPECT_EQ(a::dynClassRep.getClassId(group), 2);
      // Three ids, 0 to 2, need 2 bits.
      EXPECT_EQ(AbstractClassRep::getNetClassBitSize(group, type), 2u);
   }
   // Classes outside the group keep -1.
   EXPECT_EQ(B::dynClassRep.getClassId(AbstractClassRep::NetClassGroupCommunity), -1);
   // RegistryFieldTest is not networked, so it has no id in the group.
   EXPECT_EQ(RegistryFieldTest::dynClassRep.getClassId(group), -1);

   ConsoleObject* created = ConsoleObject::createByClassId(group, type, U32(a::dynClassRep.getClassId(group)));
   ASSERT_NE(created, nullptr);
   EXPECT_STREQ(created->getClassName(), "a");
   delete created;
   // count is one past the highest id, so no class is created.
   EXPECT_EQ(ConsoleObject::createByClassId(group, type, count), nullptr);
}

TEST_F(ConsoleTest, CreateByNameIsCaseSensitive)
{
   ConsoleObject* object = ConsoleObject::create("RegistryFieldTest");
   ASSERT_NE(object, nullptr);
   EXPECT_EQ(object->getClassRep(), &RegistryFieldTest::dynClassRep);
   delete object;
   // The lower-case spelling finds nothing.
   EXPECT_EQ(ConsoleObject::create("registryfieldtest"), nullptr);
   EXPECT_EQ(ConsoleObject::create("NoSuchClass"), nullptr);
}

TEST_F(ConsoleTest, FieldsAndGroupsInDeclarationOrder)
{
   const AbstractClassRep::FieldList& fields = RegistryFieldTest::dynClassRep.getFieldList();
   // The seven entries are the begin marker, count, slots, the end marker, level, label and
   // oldField. "removed" is gone.
   ASSERT_EQ(fields.size(), 7u);
   EXPECT_STREQ(fields[0].fieldName, "Object_Options_begingroup");
   EXPECT_STREQ(fields[0].groupName, "Object Options");
   EXPECT_STREQ(fields[0].documentation, "Options of the object.");
   EXPECT_EQ(fields[0].type, ClassField::StartGroupFieldType);
   EXPECT_STREQ(fields[1].fieldName, "count");
   EXPECT_EQ(fields[1].offset, Offset(count, RegistryFieldTest));
   EXPECT_NE(fields[2].offset, fields[1].offset);
   EXPECT_TRUE(gRemovedDeclared);
   EXPECT_FALSE(gRemovedUnknown);
   EXPECT_STREQ(fields[2].fieldName, "slots");
   EXPECT_EQ(fields[2].elementCount, 3);
   EXPECT_STREQ(fields[3].fieldName, "Object_Options_endgroup");
   EXPECT_EQ(fields[3].type, ClassField::EndGroupFieldType);
   EXPECT_STREQ(fields[4].fieldName, "level");
   EXPECT_EQ(fields[4].validator, &gUnitRange);
   EXPECT_EQ(gUnitRange.fieldIndex, 4);
   EXPECT_STREQ(fields[5].fieldName, "label");
   EXPECT_EQ(fields[5].type, TypeString);
   EXPECT_STREQ(fields[6].fieldName, "oldField");
   EXPECT_EQ(fields[6].type, ClassField::DeprecatedFieldType);

   EXPECT_EQ(RegistryFieldTest::dynClassRep.findField(gStringTable->insert("count")), &fields[1]);
   // Own fields only: the child declares none and finds none.
   EXPECT_TRUE(RegistryChildTest::dynClassRep.getFieldList().empty());
   // The child's own list is empty, and findField is expected not to look in the parent.
   EXPECT_EQ(RegistryChildTest::dynClassRep.findField(gStringTable->insert("count")), nullptr);
   EXPECT_EQ(B::dynClassRep.getFieldList().size(), 0u);

   // Setting a field through its type and offset.
   RegistryFieldTest object;
   const char* argv[1] = {"2"};
   // Index 1 of the "slots" field, at the object's address plus the field offset, receives "2", so
   // slots[1] becomes 2.
   Con::setData(fields[2].type, reinterpret_cast<U8*>(&object) + fields[2].offset, 1, 1, argv);
   EXPECT_EQ(object.slots[1], 2);
   EXPECT_STREQ(Con::getData(fields[2].type, reinterpret_cast<U8*>(&object) + fields[2].offset, 1), "2");
}

TEST_F(ConsoleTest, ClassNamespacesLinkToParents)
{
   Namespace* child = RegistryChildTest::dynClassRep.getNameSpace();
   Namespace* parent = RegistryFieldTest::dynClassRep.getNameSpace();
   ASSERT_NE(child, nullptr);
   EXPECT_EQ(child->mParent, parent);
   EXPECT_EQ(child->mClassRep, &RegistryChildTest::dynClassRep);
   EXPECT_EQ(child, Con::lookupNamespace("RegistryChildTest"));
   // The namespace of B, derived directly from ConsoleObject, is expected to have no parent.
   EXPECT_EQ(B::dynClassRep.getNameSpace()->mParent, nullptr);
}

TEST_F(ConsoleTest, AllFieldsWalkTheParentsFirstAndNameEachFieldOnce)
{
   const auto names = [](const AbstractClassRep& rep)
   {
      std::vector<std::string> list;
      for (const ClassField* field : rep.getAllFields())
         list.push_back(field->fieldName);
      return list;
   };
   const std::vector<std::string> parent = {"Object_Options_begingroup", "count", "slots", "Object_Options_endgroup",
                                            "level", "label", "oldField"};
   EXPECT_EQ(names(RegistryFieldTest::dynClassRep), parent);
   // A class without fields of its own has its parent's.
   EXPECT_EQ(names(RegistryChildTest::dynClassRep), parent);
   // The child's entries point into the parent's own list, so the pointers are equal.
   EXPECT_EQ(RegistryChildTest::dynClassRep.getAllFields()[1], &RegistryFieldTest::dynClassRep.getFieldList()[1]);
   // The removed field is gone and the one declared again comes where the
   // subclass declares it, with the subclass's type.
   EXPECT_EQ(names(RegistryRedeclareTest::dynClassRep),
             (std::vector<std::string>{"Object_Options_begingroup", "slots", "Object_Options_endgroup", "level",
                                       "oldField", "label", "extra"}));
   // Index 5 is the redeclared "label".
   EXPECT_EQ(RegistryRedeclareTest::dynClassRep.getAllFields()[5]->type, TypeCaseString);
}
