// What a client plays and draws for a player beyond its animated shape:
// footstep and landing sounds by ground material, the splash and wake
// rules, the jetpack's emitter choice, the charge display's texture cell and
// the first-person drawing rules.

#include <cmath>

#include "audio/audio.h"
#include "collision/collision.h"
#include "console/simBase.h"
#include "dgl/materialPropertyMap.h"
#include "game/gameConnection.h"
#include "game/player.h"
#include "sceneGraph/sceneObject.h"
#include "terrain/terrData.h"

namespace
{
const U32 FootRayMask = 0x1000c; // terrain, interiors, vehicles
const U32 TerrainType = 0x4;
const U32 MetalTypes = 0x8 | 0x10000; // interiors, vehicles
// Foot rays start 0.01 above the foot point and reach 2 below it, both in playFootstep and in
// playImpactSound.
const F32 FootRayAbove = 0.01f;
const F32 FootRayBelow = 2.0f;
// The highest value chargeDisplayCell accepts, so values run from 0 to 41.
const S32 ChargeCells = 41;
} // namespace

// Gets the sound type of the ground a ray hit. For terrain it is the sound index of the hit
// material's entry in the MaterialPropertyMap object. Interiors and vehicles give 2. The result is
// -1 when there is no object, no map, a non-terrain object of another type, or a material index
// past the terrain's groups.
S32 Player::groundSoundType(const RayInfo& hit)
{
   if (!hit.object) return -1;
   const U32 type = hit.object->getTypeMask();
   if (type & TerrainType)
   {
      TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(hit.object);
      const MaterialPropertyMap* map =
          dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
      // The material index is checked against the terrain's group count before it is used to look
      // up the property index.
      if (!terrain || !map || hit.material >= U32(TerrainConst::MaterialGroups)) return -1;
      const MaterialPropertyMap::MapEntry* entry =
          map->getMapEntryFromIndex(terrain->getMaterialPropertyIndex(hit.material));
      return entry ? entry->sound : -1;
   }
   // 2 is the value footstepSounds plays as a metal step.
   if (type & MetalTypes) return 2;
   return -1;
}

// Water depth decides before the ground does. Coverage 0 uses the ground type. Below
// footSplashHeight the step is a shallow splash, and below 1 it is wading. When fully under, the
// first foot gives an underwater step plus bubbles and the other foot gives nothing. With
// footSplashHeight 0.2, coverage 0.1 splashes and 0.5 wades. The return value is how many entries
// of out were set.
U32 Player::footstepSounds(const PlayerData* data, S32 soundType, F32 coverage, bool firstFoot, S32 out[2])
{
   if (coverage > 0)
   {
      if (coverage < data->footSplashHeight)
      {
         out[0] = PlayerData::FootShallowSplash;
         return 1;
      }
      if (coverage < 1)
      {
         out[0] = PlayerData::FootWading;
         return 1;
      }
      if (!firstFoot) return 0;
      out[0] = PlayerData::FootUnderWater;
      out[1] = PlayerData::FootBubbles;
      return 2;
   }
   // Type 0 is soft, 2 is metal and 3 is snow; -1, 1 and any other value play the hard step.
   switch (soundType)
   {
      case 0: out[0] = PlayerData::FootSoft; break;
      case 2: out[0] = PlayerData::FootMetal; break;
      case 3: out[0] = PlayerData::FootSnow; break;
      default: out[0] = PlayerData::FootHard; break;
   }
   return 1;
}

// Writes the texture coordinates of the cell for value: cell[0..1] is the u range and cell[2..3]
// the v range. Values 1 to 12 fill row 0, then each row holds twelve. Value 13 gives row 1, column
// 1, so u runs 0..50/1024 and v runs 30/128..60/128. Value 41 gives row 3, column 5.
bool Player::chargeDisplayCell(S32 value, F32 cell[4])
{
   if (value < 0 || value > ChargeCells) return false;
   // Cells 50 x 30 on a texture addressed as 1024 x 128; value 0 lands left
   // of the first column, as the cell numbering starts at 1.
   const S32 row = value <= 12 ? 0 : (value - 13) / 12 + 1;
   const S32 column = value - 12 * row;
   cell[0] = F32(50 * column - 50) / 1024.0f;
   cell[1] = F32(50 * column) / 1024.0f;
   cell[2] = F32(30 * row) / 128.0f;
   cell[3] = F32(30 * row + 30) / 128.0f;
   return true;
}

ParticleEmitterData* Player::getJetEmitterData() const
{
   // Only the two pairs exist: any other type shows no jet particles.
   if (!mDataBlock || mJetpackType < 0 || mJetpackType >= NumJetpackTypes) return nullptr;
   return mDataBlock->jetPackEmitter[mJetpackType];
}

// There is no splash without a block or while mounted. Otherwise the speed must reach
// splashVelocity, and the downward share of it (-z over speed) must reach splashAngle/360. Falling
// straight down at 10 gives a share of 1.
bool Player::wantsSplash(const Point3F& velocity, bool mounted) const
{
   if (!mDataBlock || mounted) return false;
   const F32 speed = velocity.len();
   // The speed <= 0 test also keeps the division below from using a zero speed.
   if (speed < mDataBlock->splashVelocity || speed <= 0) return false;
   // Steep enough into the water.
   return -velocity.z / speed >= mDataBlock->splashAngle / 360.0f;
}

// Speeds under splashVelEpsilon count as standing still and make no wake.
F32 Player::wakeSpeed() const
{
   const F32 speed = mVelocity.len();
   return !mDataBlock || speed < mDataBlock->splashVelEpsilon ? 0.0f : speed;
}

// The shape is always drawn in third person. In first person it is drawn only when the block
// allows it and sRenderMyPlayer is on.
bool Player::rendersOwnShape(bool firstPersonControl) const
{
   if (!firstPersonControl) return true;
   return mDataBlock && mDataBlock->renderFirstPerson && sRenderMyPlayer;
}

// The foot point sits beside the render position along the object's x axis: the first foot at
// -decalOffset and the other at +decalOffset.
void Player::playFootstep(bool firstFoot)
{
   if (!mDataBlock) return;
   const MatrixF& mat = getRenderTransform();
   const Point3F foot = mat.getPosition() + mat.getColumn(0) * (firstFoot ? -mDataBlock->decalOffset
                                                                          : mDataBlock->decalOffset);
   RayInfo hit;
   // Ghosts cast in the client container and server objects in the server one.
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   // When no terrain, interior or vehicle lies within 2 units below the foot, no sound plays.
   if (!container.castRay(foot + Point3F(0, 0, FootRayAbove), foot - Point3F(0, 0, FootRayBelow), FootRayMask,
                          &hit))
      return;
   S32 sounds[2];
   const U32 count = footstepSounds(mDataBlock, groundSoundType(hit), getWaterCoverage(), firstFoot, sounds);
   // Each chosen sound plays at the object's transform, but only if the block has a profile in
   // that slot.
   for (U32 i = 0; i < count; i++)
      if (AudioProfile* profile = mDataBlock->sound[sounds[i]]) alxPlayProfile(profile, &getTransform());
}

void Player::playImpactSound()
{
   // The pending impact sound is cleared first, so a call that plays nothing still uses it up.
   mImpactSound = 0;
   // No landing sound plays in water of any depth.
   if (!mDataBlock || getWaterCoverage() != 0) return;
   const MatrixF& mat = getTransform();
   const Point3F at = mat.getPosition() + mat.getColumn(0) * mDataBlock->decalOffset;
   RayInfo hit;
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   if (!container.castRay(at + Point3F(0, 0, FootRayAbove), at - Point3F(0, 0, FootRayBelow), FootRayMask, &hit))
      return;
   S32 sound = PlayerData::ImpactHard;
   // Terrain maps its sound type into the impact set, with type 1 going to hard; types outside
   // 0..3 keep hard. Interiors and vehicles sound as metal, and anything else as hard.
   if (hit.object && (hit.object->getTypeMask() & TerrainType))
   {
      static const S32 byType[4] = {PlayerData::ImpactSoft, PlayerData::ImpactHard, PlayerData::ImpactMetal,
                                    PlayerData::ImpactSnow};
      const S32 type = groundSoundType(hit);
      if (type >= 0 && type < 4) sound = byType[type];
   }
   else if (hit.object && (hit.object->getTypeMask() & MetalTypes))
      sound = PlayerData::ImpactMetal;
   if (AudioProfile* profile = mDataBlock->sound[sound]) alxPlayProfile(profile, &mat);
}
