#ifndef CONSOLE_SCRIPTOBJECT_H
#define CONSOLE_SCRIPTOBJECT_H

// The plain object and group that scripts create to carry script
// behaviour. Their class and superClass names put namespaces between the
// object's own name and the class namespace:
// name -> class -> superClass -> ScriptObject (or ScriptGroup) -> parents.

#include "console/simSet.h"

class ScriptObject : public SimObject
{
   typedef SimObject Parent;

public:
   ScriptObject();

   DeclareConsoleClass(ScriptObject);
   static void initPersistFields();

   // Links the namespace chain and calls the script method onAdd.
   bool onAdd() override;
   // Calls the script method onRemove.
   void onRemove() override;

   InternedString mClassName;
   InternedString mSuperClassName;
};

class ScriptGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   ScriptGroup();

   DeclareConsoleClass(ScriptGroup);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;

   InternedString mClassName;
   InternedString mSuperClassName;
};

#endif
