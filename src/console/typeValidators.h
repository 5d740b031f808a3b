#ifndef CONSOLE_TYPEVALIDATORS_H
#define CONSOLE_TYPEVALIDATORS_H

// Field validators: run after a field was set from text and clamp the value.

#include "console/console.h"
#include "platform/types.h"

class TypeValidator
{
public:
   // Index of the validated field in its class's own field list (set by
   // ConsoleObject::addValidatedField).
   S32 fieldIndex = -1;

   virtual ~TypeValidator() {}
   virtual void validateType(SimObject* object, void* typePtr) = 0;

   // Warns "<class> - <name>(<id>) - invalid value for <field>: <message>".
   void consoleError(SimObject* object, const char* format, ...) CON_PRINTF_FORMAT(3, 4);
};

// Clamps an F32 field into [minValue, maxValue].
class FRangeValidator : public TypeValidator
{
   F32 minV, maxV;

public:
   FRangeValidator(F32 minValue, F32 maxValue) : minV(minValue), maxV(maxValue) {}
   void validateType(SimObject* object, void* typePtr) override;
};

// Divides an S32 field by factor (toward zero), then clamps it into
// [minValue, maxValue].
class IRangeValidatorScaled : public TypeValidator
{
   S32 minV, maxV, factor;

public:
   IRangeValidatorScaled(S32 scaleFactor, S32 minValue, S32 maxValue)
      : minV(minValue), maxV(maxValue), factor(scaleFactor)
   {
   }
   void validateType(SimObject* object, void* typePtr) override;
};

#endif
