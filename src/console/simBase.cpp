#include "console/simBase.h"

// The console core's view of an object: it holds SimObject pointers but
// does not include the object model.

#include "console/simObject.h"

namespace Sim
{
   SimObjectId getObjectId(const SimObject* object)
   {
      return object ? object->getId() : 0;
   }

   const char* getObjectName(const SimObject* object)
   {
      return object ? object->getName() : nullptr;
   }

   Namespace* getObjectNamespace(const SimObject* object)
   {
      return object ? object->getNamespace() : nullptr;
   }

   ConsoleObject* getConsoleObject(SimObject* object)
   {
      return object;
   }

   const char* getObjectDataField(SimObject* object, InternedString fieldName, const char* arrayIndex)
   {
      return object ? object->getDataField(fieldName, arrayIndex) : "";
   }

   const char* tabCompleteObject(SimObject* object, const char* currentText, U32 prefixLength, bool forward)
   {
      return object ? object->tabComplete(currentText, S32(prefixLength), forward) : nullptr;
   }
}
