// Sim objects, sets, groups and script objects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simTestFixture.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/scriptObject.h"
#include "console/simSet.h"
#include "platform/platformString.h"

namespace
{
   // These two vectors record, in order, the ids passed to onRemove and to the destructor. SetUp
   // clears both.
   std::vector<SimObjectId> gUnregistered;
   std::vector<SimObjectId> gDestroyed;

   // Records unregistration and destruction; declares a 3-element field.
   class SimTestObject : public SimObject
   {
      typedef SimObject Parent;

   public:
      // Declared below as the three-element field "count". An index chooses the element.
      S32 mCount[3] = {0, 0, 0};
      S32 mStaticModified = 0;
      // When this is set, onAdd fails before the parent's onAdd runs, so registerObject fails.
      bool mRefuseAdd = false;

      DeclareConsoleClass(SimTestObject);
      static void initPersistFields() { addField("count", TypeS32, Offset(mCount, SimTestObject), 3); }

      // getId still answers inside the destructor, so the id of a freed object is recorded.
      ~SimTestObject() override { gDestroyed.push_back(getId()); }
      bool onAdd() override { return !mRefuseAdd && Parent::onAdd(); }
      void onRemove() override
      {
         gUnregistered.push_back(getId());
         Parent::onRemove();
      }
      // Counts writes that reach a declared field, including writes whose index is out of range.
      void onStaticModified(const char*) override { mStaticModified++; }
   };

   ImplementConsoleClass(SimTestObject);

   // Declares fields of its own beside the inherited "count".
   class SimTestChild : public SimTestObject
   {
      typedef SimTestObject Parent;

   public:
      F32 mScale = 1.0f;
      DeclareConsoleClass(SimTestChild);
      static void initPersistFields()
      {
         // The begin-group marker becomes a field named "Child_Options_begingroup". It can be
         // looked up but stores nothing.
         addGroup("Child Options");
         addField("scale", TypeF32, Offset(mScale, SimTestChild));
         endGroup("Child Options");
      }
   };

   ImplementConsoleClass(SimTestChild);

   InternedString internName(const char* text)
   {
      // Field look-ups use interned names. As the tests below show, interning ignores letter case.
      return gStringTable->insert(text);
   }

   SimTestObject* makeObject(SimObjectId id = 0, const char* name = nullptr)
   {
      SimTestObject* object = new SimTestObject;
      // The name is assigned before registration. An id of 0 takes the next free id. EXPECT rather
      // than ASSERT lets the object be returned even when registration fails.
      if (name)
         object->assignName(name);
      EXPECT_TRUE(id ? object->registerObject(id) : object->registerObject());
      return object;
   }

   std::vector<std::string> gScriptCalls;

   void recordOnAdd(SimObject* object, S32 argc, const char** argv)
   {
      // Records the command name, the object's id and the third argument. In
      // ScriptObjectNamespaceChain, that third argument is the same id.
      gScriptCalls.push_back(std::string(argv[0]) + " " + std::to_string(object->getId()) + " " +
                             (argc > 2 ? argv[2] : ""));
   }
}

class SimObjectTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      gUnregistered.clear();
      gDestroyed.clear();
      gScriptCalls.clear();
   }
};

TEST_F(SimObjectTest, RegistrationIdsAndNames)
{
   SimObject* object = new SimObject;
   // A new object has only ModDynamicFields set.
   EXPECT_EQ(object->getFlags(), U32(SimObject::ModDynamicFields));
   ASSERT_TRUE(object->registerObject("SimRegA"));
   // The ids up to 1041 belong to Sim::init's sets and groups, so the first object registered gets
   // at least 1042.
   EXPECT_GE(object->getId(), 1042u);
   EXPECT_TRUE(object->isProperlyAdded());
   EXPECT_EQ(Sim::findObjectById(object->getId()), object);

   // Renaming moves it in the global dictionary; a second object of the same
   // name shadows it.
   object->assignName("SimRegB");
   EXPECT_EQ(Sim::findObject("SimRegA"), nullptr);
   EXPECT_EQ(Sim::findObject("SimRegB"), object);
   SimObject* twin = new SimObject;
   ASSERT_TRUE(twin->registerObject("SimRegB"));
   // Names are looked up without regard to case, and the newest holder of a name shadows older
   // ones until it is deleted.
   EXPECT_EQ(Sim::findObject("simregb"), twin);
   twin->deleteObject();
   EXPECT_EQ(Sim::findObject("SimRegB"), object);

   const SimObjectId old = object->getId();
   // setId(0) gives the object a fresh id higher than the one it had and frees the old id.
   object->setId(0);
   EXPECT_GT(object->getId(), old);
   EXPECT_EQ(Sim::findObjectById(old), nullptr);
   EXPECT_EQ(Sim::findObjectById(object->getId()), object);
   // An empty name clears the name.
   object->assignName("");
   EXPECT_EQ(object->getName(), nullptr);
   EXPECT_EQ(Sim::findObject("SimRegB"), nullptr);
   object->deleteObject();

   // A refused onAdd leaves the object unregistered for its creator.
   SimTestObject* refused = new SimTestObject;
   refused->mRefuseAdd = true;
   // A refused onAdd means the id 5000 is not taken. The object is marked removed and stays the
   // creator's to delete with delete.
   EXPECT_FALSE(refused->registerObject(5000));
   EXPECT_EQ(Sim::findObjectById(5000), nullptr);
   EXPECT_TRUE(refused->isRemoved());
   delete refused;
}

TEST_F(SimObjectTest, ProcessArguments)
{
   const char* argv[] = {"x"};
   SimObject object;
   SimSet set;
   SimGroup group;
   // A plain object and a set take no creation arguments, but a group accepts one.
   EXPECT_TRUE(object.processArguments(0, argv));
   EXPECT_FALSE(object.processArguments(1, argv));
   EXPECT_FALSE(set.processArguments(1, argv));
   EXPECT_TRUE(group.processArguments(1, argv));
}

TEST_F(SimObjectTest, DynamicFields)
{
   SimObject* object = makeObject();
   // The name and the array index are joined, so "count" with "2" is the field "count2", and both
   // forms read the same value.
   object->setDataField(internName("count"), "2", "x");
   EXPECT_STREQ(object->getDataField(internName("count"), "2"), "x");
   EXPECT_STREQ(object->getDataField(internName("count2"), nullptr), "x");
   EXPECT_STREQ(object->getDataField(internName("missing"), nullptr), "");

   const U32 changes = object->getFieldDictionary()->getChangeCount();
   object->setDataField(internName("count2"), nullptr, "y"); // replacing is no change of the table
   EXPECT_EQ(object->getFieldDictionary()->getChangeCount(), changes);
   // Setting an empty value removes the entry, which counts as a table change. Replacing a value
   // does not.
   object->setDataField(internName("count2"), nullptr, "");
   EXPECT_EQ(object->getFieldDictionary()->getChangeCount(), changes + 1);
   EXPECT_STREQ(object->getDataField(internName("count"), "2"), "");

   // A joined name beyond 255 bytes names no field rather than overflowing.
   std::string longArray(251, '7'); // 256 bytes joined
   object->setDataField(internName("field"), longArray.c_str(), "v");
   EXPECT_TRUE(printed("SimObject::setDataField - field name field" + longArray + " is too long."));
   EXPECT_STREQ(object->getDataField(internName("field"), longArray.c_str()), "");
   std::string fits(250, '8');
   // "fiel" (4 bytes) plus 250 bytes makes 254 bytes, which fits.
   object->setDataField(internName("fiel"), fits.c_str(), "w"); // 254 bytes
   EXPECT_STREQ(object->getDataField(internName(("fiel" + fits).c_str()), nullptr), "w");

   EXPECT_FALSE(object->isLocked());
   object->setLocked(true);
   EXPECT_TRUE(object->isLocked());
   object->setLocked(false);
   EXPECT_FALSE(object->isLocked());
   // The locked state reads back as the text "false".
   EXPECT_STREQ(object->getDataField(internName("locked"), nullptr), "false");
   object->setHidden(true);
   EXPECT_TRUE(object->isHidden());

   // Copies go to a fresh object.
   SimObject* copy = new SimObject;
   // Copying fields carries the hidden flag over as the text "true".
   copy->assignFieldsFrom(object);
   EXPECT_STREQ(copy->getDataField(internName("hidden"), nullptr), "true");
   delete copy;
   object->deleteObject();
}

TEST_F(SimObjectTest, DeclaredFields)
{
   SimTestObject* object = makeObject();
   // Without ModStaticFields even a declared name is a dynamic field.
   object->setDataField(internName("count"), "1", "9");
   EXPECT_EQ(object->mCount[1], 0);
   EXPECT_STREQ(object->getDataField(internName("count1"), nullptr), "9");

   object->setModStaticFields(true);
   // With ModStaticFields set, the indexed write lands in mCount[1].
   object->setDataField(internName("count"), "1", "42");
   EXPECT_EQ(object->mCount[1], 42);
   EXPECT_STREQ(object->getDataField(internName("count"), "1"), "42");
   EXPECT_STREQ(object->getDataField(internName("count"), nullptr), ""); // several elements, no index
   EXPECT_STREQ(object->getDataField(internName("count"), "3"), "");
   EXPECT_EQ(object->mStaticModified, 1);

   // Index 5 is past the three elements: no element changes, but onStaticModified still counts the
   // write.
   object->setDataField(internName("count"), "5", "7");
   EXPECT_EQ(object->mStaticModified, 2);
   EXPECT_EQ(object->mCount[0] + object->mCount[2], 0);

   SimTestObject* copy = new SimTestObject;
   // Copying fields carries declared values over as well as dynamic ones.
   copy->assignFieldsFrom(object);
   EXPECT_EQ(copy->mCount[1], 42);
   delete copy;
   object->deleteObject();
}

TEST_F(SimObjectTest, DeclaredFieldLookupMatchesTheClassChainWalk)
{
   // Every class, every name of its chain and a few names of none: the first
   // declaration in own-then-parent order, as a walk of the lists finds it.
   InternedString strangers[] = {internName("noSuchField"), internName("count2"), internName("")};
   // Every registered class is checked, and each field is looked for through the whole chain of
   // its parents.
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
   {
      // A reference search that walks the class and then its parents, returning the first list
      // that declares the name.
      auto walk = [rep](InternedString name) -> const ClassField* {
         for (AbstractClassRep* up = rep; up; up = up->getParentClass())
            if (const ClassField* field = up->findField(name))
               return field;
         return nullptr;
      };
      for (AbstractClassRep* up = rep; up; up = up->getParentClass())
         for (const ClassField& field : up->getFieldList())
         {
            // Fields without a name are skipped.
            if (field.fieldName)
            {
               EXPECT_EQ(rep->findDeclaredField(field.fieldName), walk(field.fieldName))
                  << rep->getClassName() << "." << field.fieldName;
            }
         }
      for (InternedString name : strangers)
         EXPECT_EQ(rep->findDeclaredField(name), walk(name)) << rep->getClassName() << "." << name;
      // A null name finds nothing.
      EXPECT_EQ(rep->findDeclaredField(nullptr), nullptr);
   }

   struct Case
   {
      const char* name;
      const char* declaredIn; // nullptr: no declaration
   };
   const Case cases[] = {
      {"scale", "SimTestChild"},
      {"SCALE", "SimTestChild"}, // names are interned without case
      {"count", "SimTestObject"},
      {"Child_Options_begingroup", "SimTestChild"}, // the group marker is found, stores nothing
      {"missing", nullptr},
   };
   // The same look-up is also checked against the class that declares each name.
   AbstractClassRep* child = AbstractClassRep::findClassRep("SimTestChild");
   ASSERT_NE(child, nullptr);
   for (const Case& c : cases)
   {
      const ClassField* field = child->findDeclaredField(internName(c.name));
      const ClassField* expected =
         c.declaredIn ? AbstractClassRep::findClassRep(c.declaredIn)->findField(internName(c.name)) : nullptr;
      EXPECT_EQ(field, expected) << c.name;
      if (c.declaredIn)
      {
         EXPECT_NE(field, nullptr) << c.name;
      }
   }

   // One object of each class through the same names: declared on the child,
   // dynamic where the class declares none.
   SimTestChild* declared = new SimTestChild;
   ASSERT_TRUE(declared->registerObject());
   // Both flags are set on the child so that declared and dynamic writes are both allowed.
   declared->setModStaticFields(true);
   declared->setModDynamicFields(true);
   // The plain object is a SimTestObject, which declares "count" but not "scale".
   SimObject* plain = makeObject();
   for (SimObject* object : {static_cast<SimObject*>(declared), plain})
   {
      object->setDataField(internName("scale"), nullptr, "2.5");
      object->setDataField(internName("Child_Options_begingroup"), nullptr, "z");
   }
   EXPECT_FLOAT_EQ(declared->mScale, 2.5f);
   EXPECT_STREQ(declared->getDataField(internName("Scale"), nullptr), "2.5");
   // The group marker stores nothing on the child, but on the plain object it is an ordinary
   // dynamic field.
   EXPECT_STREQ(declared->getDataField(internName("Child_Options_begingroup"), nullptr), "");
   // A declared field's value is kept in the member, not in the dynamic dictionary.
   EXPECT_TRUE(!declared->getFieldDictionary() ||
               !declared->getFieldDictionary()->getFieldValue(internName("scale")));
   EXPECT_STREQ(plain->getDataField(internName("scale"), nullptr), "2.5");
   EXPECT_STREQ(plain->getDataField(internName("Child_Options_begingroup"), nullptr), "z");
   declared->deleteObject();
   plain->deleteObject();
}

TEST_F(SimObjectTest, SetClassFieldByNameSetsOwnDeclaredFieldsOnly)
{
   SimTestChild* child = new SimTestChild;
   // This preset value shows below that setting the inherited field changed nothing.
   child->mCount[0] = 3;
   struct Case
   {
      const char* name;
      SimObject* object;
      const char* field;
      const char* value;
      bool stored;
   } cases[] = {
      {"own field, any case", child, "SCALE", "2.5", true},
      {"inherited field", child, "count", "9", false},
      {"unknown field", child, "noSuchField", "1", false},
      {"group marker", child, "Child_Options_begingroup", "1", false},
      {"empty name", child, "", "1", false},
      {"null name", child, nullptr, "1", false},
      {"null value", child, "scale", nullptr, false},
      {"null object", nullptr, "scale", "1", false},
   };
   for (const Case& c : cases)
      EXPECT_EQ(SimObject::setClassFieldByName(c.object, c.field, c.value), c.stored) << c.name;
   // Set without registration or the static-fields flag; nothing else moved.
   EXPECT_EQ(child->mScale, 2.5f);
   EXPECT_EQ(child->mCount[0], 3);
   // The child was never registered and has no static-fields flag, yet its field was set and no
   // dynamic dictionary was created.
   EXPECT_EQ(child->getFieldDictionary(), nullptr);
   delete child;
}

TEST_F(SimObjectTest, NotificationsAndReferences)
{
   SimObject* object = makeObject();
   SimSet* a = new SimSet;
   SimSet* b = new SimSet;
   ASSERT_TRUE(a->registerObject());
   ASSERT_TRUE(b->registerObject());
   a->addObject(object);
   // Adding the same object twice keeps one entry.
   a->addObject(object);
   b->addObject(object);
   EXPECT_EQ(a->size(), 1u);
   SimObject* pointer = object;
   // The raw pointer is registered so that it is cleared when the object is deleted. The smart
   // pointer clears itself.
   object->registerReference(&pointer);
   SimObjectPtr<SimObject> smart = object;

   // Deleting the object removes it from both sets and nulls both pointers.
   object->deleteObject();
   EXPECT_EQ(a->size(), 0u);
   EXPECT_EQ(b->size(), 0u);
   EXPECT_EQ(pointer, nullptr);
   EXPECT_TRUE(smart.isNull());

   // A set that goes first stops watching its members.
   SimObject* member = makeObject();
   a->addObject(member);
   // The set is deleted first, so the later deletion of its member does not touch the freed set.
   a->deleteObject();
   member->deleteObject();
   b->deleteObject();
}

TEST_F(SimObjectTest, DeletingAGroupDeletesHighestIdsFirst)
{
   SimGroup* group = new SimGroup;
   ASSERT_TRUE(group->registerObject("SimOrderGroup"));
   // Ids are added in the order 1100, 1050, 1200, yet onRemove and the destructor both run from
   // the highest id down.
   for (SimObjectId id : {1100u, 1050u, 1200u})
      group->addObject(makeObject(id));
   group->deleteObject();
   EXPECT_EQ(gUnregistered, (std::vector<SimObjectId>{1200, 1100, 1050}));
   EXPECT_EQ(gDestroyed, (std::vector<SimObjectId>{1200, 1100, 1050}));
   EXPECT_EQ(Sim::findObjectById(1100), nullptr);
}

TEST_F(SimObjectTest, GroupMembership)
{
   SimGroup* first = new SimGroup;
   SimGroup* second = new SimGroup;
   ASSERT_TRUE(first->registerObject());
   ASSERT_TRUE(second->registerObject());
   SimObject* object = makeObject(0, "SimMember");
   first->addObject(object);
   EXPECT_EQ(first->findObject("SimMember"), object);

   // An object is in one group at a time: adding it to the second takes it out of the first.
   second->addObject(object);
   EXPECT_EQ(object->getGroup(), second);
   EXPECT_EQ(first->size(), 0u);
   EXPECT_EQ(first->findObject("SimMember"), nullptr);
   EXPECT_EQ(second->findObject("SimMember"), object);
   object->assignName("SimMemberRenamed");
   EXPECT_EQ(second->findObject("SimMemberRenamed"), object);

   // A group refuses to add itself, prints the message and keeps its size.
   second->addObject(second);
   EXPECT_TRUE(printed("SimGroup::addObject - (" + std::to_string(second->getId()) + ") can't add self!"));
   EXPECT_EQ(second->size(), 1u);

   // clear releases the members without deleting them.
   SimObject* other = makeObject();
   second->addObject(other);
   // clear empties the group but leaves its members registered with no group.
   Con::executef(second, 1, "clear");
   EXPECT_EQ(second->size(), 0u);
   EXPECT_EQ(object->getGroup(), nullptr);
   EXPECT_TRUE(object->isProperlyAdded());
   EXPECT_EQ(Sim::findObjectById(other->getId()), other);

   object->deleteObject();
   other->deleteObject();
   first->deleteObject();
   second->deleteObject();
}

TEST_F(SimObjectTest, SetConsoleMethods)
{
   SimSet* set = new SimSet;
   ASSERT_TRUE(set->registerObject("SimMethodSet"));
   SimObject* a = makeObject(0, "SimSetA");
   SimObject* b = makeObject();
   SimGroup* inner = new SimGroup;
   ASSERT_TRUE(inner->registerObject());

   // The add command takes names and ids alike. The unknown name prints an error and is skipped,
   // so a and b are added.
   Con::executef(set, 5, "add", "SimSetA", a->getIdString(), "NoSuchThing", Con::getIntArg(S32(b->getId())));
   EXPECT_TRUE(printed("Set::add: Object \"NoSuchThing\" doesn't exist"));
   set->addObject(inner);
   EXPECT_STREQ(Con::executef(set, 1, "getCount"), "3");
   EXPECT_STREQ(Con::executef(set, 2, "getObject", "1"), b->getIdString());
   // Indexes -1 and 3 are out of range and give "-1"; the message is checked after index 3.
   EXPECT_STREQ(Con::executef(set, 2, "getObject", "-1"), "-1");
   EXPECT_STREQ(Con::executef(set, 2, "getObject", "3"), "-1");
   EXPECT_TRUE(printed("Set::getObject index out of range."));
   EXPECT_STREQ(Con::executef(set, 2, "isMember", "SimSetA"), "1");
   EXPECT_STREQ(Con::executef(set, 2, "isMember", "NoSuchThing"), "0");
   EXPECT_TRUE(printed("SimSet::isMember: NoSuchThing is not an object."));

   // Trace of the order: a, b, inner; bringToFront gives inner, a, b; pushToBack gives a, b,
   // inner. After reOrder, pushObject moves a to the back, giving b, inner, a, which listObjects
   // prints.
   Con::executef(set, 2, "bringToFront", inner->getIdString());
   EXPECT_EQ(set->first(), inner);
   Con::executef(set, 2, "pushToBack", inner->getIdString());
   EXPECT_EQ(set->last(), inner);
   EXPECT_TRUE(set->reOrder(inner, nullptr));
   EXPECT_TRUE(set->reOrder(a, a));
   EXPECT_EQ(set->at(0), a);
   set->pushObject(a);
   EXPECT_EQ(set->last(), a);

   messages().clear();
   Con::executef(set, 1, "listObjects");
   ASSERT_EQ(messages().size(), 3u);
   // Each listed line is the id, then ',"name"' when the object has a name, then ": " and the
   // class, then " (g)" for groups.
   EXPECT_EQ(messages()[0].text, "   " + std::string(b->getIdString()) + ": SimTestObject ");
   EXPECT_EQ(messages()[1].text, "   " + std::string(inner->getIdString()) + ": SimGroup (g)");
   EXPECT_EQ(messages()[2].text, "   " + std::string(a->getIdString()) + ",\"SimSetA\": SimTestObject ");

   // SimSetA is removed, and SimOther, which is not in the set, prints a message.
   Con::executef(set, 3, "remove", "SimSetA", "SimOther");
   EXPECT_TRUE(printed("Set::remove: Object \"SimOther\" does not exist in set"));
   EXPECT_EQ(set->size(), 2u);
   // popObject removes the last member.
   set->popObject();
   EXPECT_EQ(set->size(), 1u);

   set->deleteObject();
   a->deleteObject();
   b->deleteObject();
   inner->deleteObject();
}

TEST_F(SimObjectTest, IteratorsWalkTheTreePreOrder)
{
   SimGroup* root = new SimGroup;
   ASSERT_TRUE(root->registerObject());
   SimObject* a = makeObject();
   SimGroup* g = new SimGroup;
   ASSERT_TRUE(g->registerObject());
   SimObject* b = makeObject();
   SimSet* s = new SimSet;
   ASSERT_TRUE(s->registerObject());
   SimObject* c = makeObject();
   root->addObject(a);
   root->addObject(g);
   g->addObject(b);
   root->addObject(s);
   s->addObject(c);
   // c is listed in the set s and belongs to group g. Group membership decides what is deleted
   // with root.
   g->addObject(c); // c is listed by the set and owned by g

   std::vector<SimObject*> all;
   for (SimSetIterator it(root); *it; ++it)
      all.push_back(*it);
   // The set iterator descends into both sets and groups, so c appears under g and again under s.
   EXPECT_EQ(all, (std::vector<SimObject*>{a, g, b, c, s, c}));
   std::vector<SimObject*> groups;
   for (SimGroupIterator it(root); *it; ++it)
      groups.push_back(*it);
   // The group iterator descends only into groups: s is visited but its member c is not visited
   // again.
   EXPECT_EQ(groups, (std::vector<SimObject*>{a, g, b, c, s}));
   const SimObjectId cId = c->getId();
   root->deleteObject();
   // c goes with root because it belongs to g.
   EXPECT_EQ(Sim::findObjectById(cId), nullptr);
}

TEST_F(SimObjectTest, ScriptObjectNamespaceChain)
{
   // Registers onAdd in the class namespace SimChainC, so registration calls recordOnAdd.
   Con::addVoidCommand("SimChainC", "onAdd", recordOnAdd, "onAdd(id)", 0, 0);

   ScriptObject* object = new ScriptObject;
   object->assignName("SimChainN");
   object->setModStaticFields(true);
   // ModStaticFields must be set before these writes so that they reach the declared class and
   // superClass fields.
   object->setDataField(internName("class"), nullptr, "SimChainC");
   object->setDataField(internName("superClass"), nullptr, "SimChainS");
   ASSERT_TRUE(object->registerObject());

   std::vector<std::string> chain;
   for (Namespace* walk = object->getNamespace(); walk; walk = walk->mParent)
      chain.push_back(walk->mName ? walk->mName : "<global>");
   // The chain runs from the name, through class and superClass, to the C++ classes.
   EXPECT_EQ(chain, (std::vector<std::string>{"SimChainN", "SimChainC", "SimChainS", "ScriptObject", "SimObject"}));
   const std::string id = object->getIdString();
   EXPECT_EQ(gScriptCalls, (std::vector<std::string>{"onAdd " + id + " " + id}));
   object->deleteObject();

   ScriptGroup* group = new ScriptGroup;
   const char* argv[] = {"x"};
   // A script group accepts one creation argument, and its namespace is its class name.
   EXPECT_TRUE(group->processArguments(1, argv));
   ASSERT_TRUE(group->registerObject());
   EXPECT_STREQ(group->getNamespace()->mName, "ScriptGroup");
   group->deleteObject();
}

// A group's members go from the highest id down; a member's onRemove that
// deletes a sibling, its group or an uncle leaves every member unregistered
// once (its onRemove runs once) and the walk on valid memory.
TEST_F(SimObjectTest, OnRemoveThatDeletesAMemberLeavesTheGroupWalkWhole)
{
   // Logs the object's tag, then deletes the object named in its kills field, if that object still
   // exists.
   Con::evaluate("function Walker::onRemove(%this) { $walkLog = $walkLog @ %this.tag @ \";\";"
                 " if (isObject(%this.kills)) %this.kills.delete(); }");
   struct Case
   {
      const char* name;
      const char* members; // of the group "Walk", each a ScriptObject of class Walker or a group
      const char* log;     // the tags of the onRemove calls, in order, each ended by ";"
   };
   const Case cases[] = {
      {"a sibling still to go",
       "new ScriptObject(WA) { class = Walker; tag = \"A\"; };"
       "new ScriptObject() { class = Walker; tag = \"B\"; };"
       "new ScriptObject() { class = Walker; tag = \"C\"; kills = WA; };",
       "C;A;B;"},
      {"a sibling gone already",
       "new ScriptObject() { class = Walker; tag = \"A\"; kills = WC; };"
       "new ScriptObject() { class = Walker; tag = \"B\"; };"
       "new ScriptObject(WC) { class = Walker; tag = \"C\"; };",
       "C;B;A;"},
      {"the group",
       "new ScriptObject() { class = Walker; tag = \"A\"; kills = Walk; };"
       "new ScriptObject() { class = Walker; tag = \"B\"; };",
       "B;A;"},
      {"an uncle from a subgroup",
       "new ScriptObject(WU) { class = Walker; tag = \"U\"; };"
       "new SimGroup() { new ScriptObject() { class = Walker; tag = \"X\"; kills = WU; }; };",
       "X;U;"},
   };
   // Objects created later have higher ids, so each group's last member goes first. In "a sibling
   // still to go", C deletes WA, and B goes after. In "a sibling gone already", A finds WC deleted
   // and B went earlier. In "the group", A deletes the group already being deleted. The subgroup
   // is created after WU, so X goes first and deletes WU.
   for (const Case& c : cases)
   {
      Con::evaluate("$walkLog = \"\";");
      const std::string members = c.members;
      // The group is created and deleted within one evaluation.
      Con::evaluate(("new SimGroup(Walk) { " + members + " }; Walk.delete();").c_str());
      EXPECT_STREQ(Con::getVariable("$walkLog"), c.log) << c.name;
      EXPECT_EQ(Sim::findObject("Walk"), nullptr) << c.name;
   }
}

// A script called on an object that deletes it: inside the call the name is
// gone at once and onRemove and delete notifications have run, as for a
// delete just after the call; the memory goes when the call returns.
TEST_F(SimObjectTest, ObjectDeletedByTheScriptCalledOnItGoesWhenTheCallReturns)
{
   // After deleting itself, the method records isObject by handle and by name, and the number of
   // destroyed objects.
   Con::evaluate("function SimTestObject::poke(%this) { %this.delete(); $pokeSeen = isObject(%this) SPC "
                 "isObject(Poked) SPC simTestDestroyedCount(); }");
   SimTestObject* object = makeObject(0, "Poked");
   const SimObjectId id = object->getId();
   SimObjectPtr<SimTestObject> watch(object);
   Con::executef(object, 1, "poke");
   EXPECT_TRUE(watch.isNull());
   EXPECT_EQ(gUnregistered, std::vector<SimObjectId>{id});
   // "0 0 0" means the object was gone by name and by id, but not yet freed.
   EXPECT_STREQ(Con::getVariable("$pokeSeen"), "0 0 0") << "gone by name and id, not yet freed";
   // onRemove ran once, and the memory was freed after the call returned.
   EXPECT_EQ(gDestroyed, std::vector<SimObjectId>{id}) << "freed once the call returned";
}

ConsoleFunction(simTestDestroyedCount, S32, 1, 1, "() objects of SimTestObject destroyed so far")
{
   (void)argc;
   (void)argv;
   // The count of destructor calls recorded so far.
   return S32(gDestroyed.size());
}
