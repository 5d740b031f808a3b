#ifndef SCENEGRAPH_OBJECTTYPES_H
#define SCENEGRAPH_OBJECTTYPES_H

// The bits of a scene object's type mask. Container queries, ray casts and
// scripts filter on them; scripts see them as $TypeMasks::<name>.

#include "platform/types.h"

namespace TypeMasks
{
constexpr U32 StaticObjectType = 0x1;
constexpr U32 EnvironmentObjectType = 0x2;
constexpr U32 TerrainObjectType = 0x4;
constexpr U32 InteriorObjectType = 0x8;
constexpr U32 WaterObjectType = 0x10;
constexpr U32 TriggerObjectType = 0x20;
constexpr U32 MarkerObjectType = 0x40;
constexpr U32 InteriorMapObjectType = 0x100;
constexpr U32 GameBaseObjectType = 0x400;
constexpr U32 ShapeBaseObjectType = 0x800;
constexpr U32 CameraObjectType = 0x1000;
constexpr U32 StaticShapeObjectType = 0x2000;
constexpr U32 PlayerObjectType = 0x4000;
constexpr U32 ItemObjectType = 0x8000;
constexpr U32 VehicleObjectType = 0x10000;
constexpr U32 VehicleBlockerObjectType = 0x20000;
constexpr U32 ProjectileObjectType = 0x40000;
constexpr U32 ExplosionObjectType = 0x80000;
constexpr U32 CorpseObjectType = 0x100000;
constexpr U32 DebrisObjectType = 0x400000;
constexpr U32 PhysicalZoneObjectType = 0x800000;
constexpr U32 StaticTSObjectType = 0x1000000;
// No script name: set by AI-driven players.
constexpr U32 AIPlayerObjectType = 0x2000000;
constexpr U32 StaticRenderedObjectType = 0x4000000;
constexpr U32 DamagableItemObjectType = 0x8000000;
constexpr U32 MissionObjectiveType = 0x10000000;
} // namespace TypeMasks

#endif
