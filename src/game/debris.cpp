/*
 * Registers DebrisData as a data-block network class and gives script fields a DebrisData pointer
 * type, which is set from an object name and read back as that name.
 */
#include "game/debris.h"

#include "console/simBase.h"

ImplementNetworkClass(DebrisData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);

ImplementConsoleType(TypeDebrisDataPtr, DebrisData*, "DebrisData");

ConsoleTypeSetData(TypeDebrisDataPtr)
{
   if (argc != 1)
   {
      Con::printf("Cannot set multiple args to a single pointer.");
      return;
   }
   DebrisData** value = static_cast<DebrisData**>(dptr);
   *value = nullptr;
   // An empty or missing name leaves the pointer null and prints nothing; a name of an object that
   // is not a DebrisData also leaves it null, with a message.
   if (argv[0] && argv[0][0])
   {
      *value = dynamic_cast<DebrisData*>(Sim::findObject(argv[0]));
      if (!*value)
         Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], "DebrisData");
   }
}

ConsoleTypeGetData(TypeDebrisDataPtr)
{
   DebrisData* value = *static_cast<DebrisData**>(dptr);
   // Unnamed blocks read back as an empty string, as a null pointer does.
   return value && value->getName() ? value->getName() : "";
}
