#include "game/fx/explosion.h"

#include "console/simBase.h"

ImplementNetworkClass(ExplosionData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);

ImplementConsoleType(TypeExplosionDataPtr, ExplosionData*, "ExplosionData");

ConsoleTypeSetData(TypeExplosionDataPtr)
{
   if (argc != 1)
   {
      Con::printf("Cannot set multiple args to a single pointer.");
      return;
   }
   ExplosionData** value = static_cast<ExplosionData**>(dptr);
   *value = nullptr;
   if (argv[0] && argv[0][0])
   {
      *value = dynamic_cast<ExplosionData*>(Sim::findObject(argv[0]));
      if (!*value)
         Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], "ExplosionData");
   }
}

ConsoleTypeGetData(TypeExplosionDataPtr)
{
   ExplosionData* value = *static_cast<ExplosionData**>(dptr);
   return value && value->getName() ? value->getName() : "";
}
