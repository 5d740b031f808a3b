/*
 * Gives script-created plain objects and groups a chain of namespaces for method look-up, and
 * script hooks for their creation and deletion. At registration, each onAdd calls
 * linkScriptNamespaces. It links superClass, then class, then the object's own name, each beneath
 * the last one that linked, starting from the class's own namespace. onAdd stores the namespace
 * where the chain ends and then calls the script's onAdd with the object's id. onRemove calls the
 * script's onRemove before the parent class tears the object down. The two classes differ only in
 * their base namespace and their parent class.
 */
#include "console/scriptObject.h"

#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/consoleDoc.h"

namespace
{
   // Links class and superClass namespaces under base and answers the
   // namespace the object's methods are looked up in. A link that fails
   // (the namespace already has another parent) leaves the chain at the
   // previous name.
   Namespace* linkScriptNamespaces(const char* base, InternedString superClass, InternedString className,
                                   InternedString objectName)
   {
      // base is interned so that current holds an interned string, whichever step the chain stops
      // at.
      const char* current = gStringTable->insert(base);
      // A null or empty superClass is skipped, so a class field alone links straight under the
      // base namespace.
      if (superClass && superClass[0] && Con::linkNamespaces(current, superClass))
         current = superClass;
      if (className && className[0] && Con::linkNamespaces(current, className))
         current = className;
      // Example: name "Player1", class "Foo" and an empty superClass give ScriptObject -> Foo ->
      // Player1, and the answer is the Player1 namespace.
      if (objectName && objectName[0] && Con::linkNamespaces(current, objectName))
         current = objectName;
      // Answers the namespace of the deepest link that succeeded, which is the base namespace when
      // every link was skipped or failed.
      return Con::lookupNamespace(current);
   }
}

// ---------------------------------------------------------------------------
// ScriptObject

ImplementConsoleClass(ScriptObject);
ConsoleClassDoc(ScriptObject, "A plain object that carries script behaviour: methods come from its name, "
                              "then from the namespaces named by class and superClass. Its script methods "
                              "onAdd and onRemove run when it is created and deleted.");

// Both names start as the interned empty string rather than null, so the link helper's empty check
// skips them until a script sets the fields.
ScriptObject::ScriptObject() : mClassName(gStringTable->insert("")), mSuperClassName(gStringTable->insert(""))
{
}

void ScriptObject::initPersistFields()
{
   addGroup("Classes", "The namespaces the object's methods come from.");
   addField("class", TypeString, Offset(mClassName, ScriptObject), 1, nullptr,
            "Namespace placed between the object's name and superClass for method look-up; empty for none. "
            "Read once, when the object is created. A namespace keeps its first parent: naming it again "
            "over another superClass prints \"cannot change namespace parent linkage\" and skips the link.");
   addField("superClass", TypeString, Offset(mSuperClassName, ScriptObject), 1, nullptr,
            "Namespace placed between class and ScriptObject for method look-up; empty for none. Read once, "
            "when the object is created.");
   endGroup("Classes");
}

bool ScriptObject::onAdd()
{
   // A refused registration returns before any linking, so the script's onAdd never runs for an
   // object that failed to register.
   if (!Parent::onAdd())
      return false;
   // The chain is linked before the script callback, so the onAdd call below already resolves
   // through name, class and superClass.
   mNameSpace = linkScriptNamespaces("ScriptObject", mSuperClassName, mClassName, getName());
   // The object is passed as the call's target, and its id is passed as the single argument.
   Con::executef(this, 2, "onAdd", getIdReturnString(this));
   return !isRemoved(); // the script may have deleted it
}

void ScriptObject::onRemove()
{
   // The script runs before the parent's onRemove, while the object is still registered, so its
   // fields and name can still be read.
   Con::executef(this, 2, "onRemove", getIdReturnString(this));
   Parent::onRemove();
}

// ---------------------------------------------------------------------------
// ScriptGroup

ImplementConsoleClass(ScriptGroup);
ConsoleClassDoc(ScriptGroup,
                "A group that carries script behaviour like a ScriptObject: methods come from its name, then "
                "from the namespaces named by class and superClass, and it owns the objects added to it.");

ScriptGroup::ScriptGroup() : mClassName(gStringTable->insert("")), mSuperClassName(gStringTable->insert(""))
{
}

void ScriptGroup::initPersistFields()
{
   addGroup("Classes");
   addField("class", TypeString, Offset(mClassName, ScriptGroup), 1, nullptr,
            "Namespace placed between the group's name and superClass for method look-up; empty for none. "
            "Read once, when the group is created; a namespace keeps its first parent (see ScriptObject).");
   addField("superClass", TypeString, Offset(mSuperClassName, ScriptGroup), 1, nullptr,
            "Namespace placed between class and ScriptGroup for method look-up; empty for none.");
   endGroup("Classes");
}

bool ScriptGroup::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // The same chain as ScriptObject, but based on ScriptGroup; SimGroup's onAdd has already
   // succeeded at this point.
   mNameSpace = linkScriptNamespaces("ScriptGroup", mSuperClassName, mClassName, getName());
   Con::executef(this, 2, "onAdd", getIdReturnString(this));
   return !isRemoved(); // the script may have deleted it
}

void ScriptGroup::onRemove()
{
   // As in ScriptObject, the script hook runs before SimGroup's own removal.
   Con::executef(this, 2, "onRemove", getIdReturnString(this));
   Parent::onRemove();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(ScriptObject, onAdd, "%this, %id", "the object",
                   "When the object has been registered and linked to its class and superClass namespaces; "
                   "%id is its own id.");
ConsoleCallbackDoc(ScriptObject, onRemove, "%this, %id", "the object",
                   "When the object is removed (deleted).");
ConsoleCallbackDoc(ScriptGroup, onAdd, "%this, %id", "the group",
                   "When the group has been registered and linked to its class and superClass namespaces; "
                   "%id is its own id.");
ConsoleCallbackDoc(ScriptGroup, onRemove, "%this, %id", "the group", "When the group is removed (deleted).");
