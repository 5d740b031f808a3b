/*
 * Registers ProjectileData as a networked data block class and adds a console type for fields that
 * hold a pointer to one.
 */
#include "game/projectile.h"

#include "console/dataBlockPtrType.h"

ImplementNetworkClass(ProjectileData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);

S32 TypeProjectileDataPtr = -1;

namespace
{
DataBlockPtrType<ProjectileData> gProjectileDataPtrType(&TypeProjectileDataPtr, "TypeProjectileDataPtr",
                                                        "ProjectileData");
} // namespace
