#include "console/typeValidators.h"

#include "console/codeBlock.h"
#include "console/consoleObject.h"
#include "console/simBase.h"
#include "platform/platformString.h"

void TypeValidator::consoleError(SimObject* object, const char* format, ...)
{
   char message[1024];
   va_list args;
   va_start(args, format);
   Platform::stringPrintfV(message, sizeof(message), format, args);
   va_end(args);

   const char* className = "";
   const char* objectName = "unnamed";
   S32 id = 0;
   const char* fieldName = "";
   if (object)
   {
      id = S32(Sim::getObjectId(object));
      if (const char* name = Sim::getObjectName(object))
         objectName = name;
      if (ConsoleObject* consoleObject = Sim::getConsoleObject(object))
      {
         className = consoleObject->getClassName();
         AbstractClassRep* rep = consoleObject->getClassRep();
         // The index counts in the declaring class's own list, which may be a
         // parent's: there the validator itself tells its field.
         if (rep && fieldIndex >= 0 && U32(fieldIndex) < rep->getFieldList().size() &&
             rep->getFieldList()[U32(fieldIndex)].validator == this)
            fieldName = rep->getFieldList()[U32(fieldIndex)].fieldName;
         else if (rep)
            for (const ClassField* field : rep->getAllFields())
               if (field->validator == this && field->fieldName)
               {
                  fieldName = field->fieldName;
                  break;
               }
      }
   }
   // The field store runs from a script line: the line names it.
   const char* location = CodeBlock::getCurrentLocation();
   Con::warnf("%s%s%s - %s(%d) - invalid value for %s: %s", location ? location : "", location ? ": " : "",
              className, objectName, id, fieldName, message);
}

void FRangeValidator::validateType(SimObject* object, void* typePtr)
{
   F32* value = static_cast<F32*>(typePtr);
   if (*value < minV || *value > maxV)
   {
      consoleError(object, "Must be between %g and %g (given %g)", F64(minV), F64(maxV), F64(*value));
      *value = *value < minV ? minV : maxV;
   }
}

void IRangeValidatorScaled::validateType(SimObject* object, void* typePtr)
{
   S32* value = static_cast<S32*>(typePtr);
   // A zero factor would divide by zero; it leaves the value unscaled.
   if (factor != 0)
      *value = *value / factor;
   if (*value < minV || *value > maxV)
   {
      consoleError(object, "Scaled value must be between %d and %d", minV, maxV);
      *value = *value < minV ? minV : maxV;
   }
}
