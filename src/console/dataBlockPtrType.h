#ifndef CONSOLE_DATABLOCKPTRTYPE_H
#define CONSOLE_DATABLOCKPTRTYPE_H

// The console type of a field that refers to a data block of class T: set
// by name or id, read back as the block's name.

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"

template <class T> class DataBlockPtrType : public ConsoleBaseType
{
public:
   // className: the data-block class named in messages and the documentation.
   DataBlockPtrType(S32* typeId, const char* typeName, const char* className)
       : ConsoleBaseType(S32(sizeof(T*)), typeId, typeName), mClassName(className)
   {
   }
   void setData(void* dptr, S32 argc, const char** argv, const EnumValueTable*, U32) override
   {
      if (argc != 1)
      {
         Con::printf("Cannot set multiple args to a single pointer.");
         return;
      }
      T** value = static_cast<T**>(dptr);
      *value = nullptr;
      if (argv[0] && argv[0][0])
      {
         *value = dynamic_cast<T*>(Sim::findObject(argv[0]));
         if (!*value)
            Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], mClassName);
      }
   }
   const char* getData(void* dptr, const EnumValueTable*, U32) override
   {
      T* value = *static_cast<T**>(dptr);
      return value && value->getName() ? value->getName() : "";
   }
   const char* getTypeClassName() override { return mClassName; }
   bool isDatablock() override { return true; }

private:
   const char* mClassName;
};

#endif
