// What a client plays and draws for a player beyond its animated shape:
// footstep and landing sounds, dust puffs and footprints by ground material,
// the splash, bubbles, wake and under-water sounds, the jetpack's nozzle
// particles and sound, the weapon's pull-back from walls, the charge
// display's texture cell and the first-person drawing rules.

#include <cmath>

#include "audio/audio.h"
#include "collision/collision.h"
#include "console/simBase.h"
#include "console/console.h"
#include "core/color.h"
#include "dgl/materialPropertyMap.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/splash.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "shapes/tsShape.h"
#include "terrain/terrData.h"
#include "terrain/waterBlock.h"

namespace
{
// Both the footstep cast and the landing cast use this mask, so a landing sound reads the same
// ground that a step reads.
const U32 FootRayMask = 0x1000c; // terrain, interiors, vehicles
const U32 TerrainType = 0x4;
const U32 MetalTypes = 0x8 | 0x10000; // interiors, vehicles
const F32 FootRayAbove = 0.01f;
const F32 FootRayBelow = 2.0f;
// This is the highest value chargeDisplayCell accepts, so 0 through 41 map to cells.
const S32 ChargeCells = 41;
const U32 WaterType = 0x10;
// The mounted image in this slot carries the jetNozzle1 and jetNozzle2 nodes that the jet
// particles come from.
const U32 JetImageSlot = 3;

// Stops a live handle and then always clears it. Callers can then test the handle to decide
// whether to start a new sound. On an empty handle it only resets it.
void stopSound(AudioHandle& handle)
{
   if (handle) alxStop(handle);
   handle = NULL_AUDIOHANDLE;
}
} // namespace

// Returns a sound class for what a ray hit. Terrain reads the sound of the material property map
// entry for the hit material. Metal types give 2. Any other object, a missing map or an
// out-of-range material gives -1, which both callers treat as hard ground.
S32 Player::groundSoundType(const RayInfo& hit)
{
   if (!hit.object) return -1;
   const U32 type = hit.object->getTypeMask();
   if (type & TerrainType)
   {
      TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(hit.object);
      const MaterialPropertyMap* map =
          dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
      if (!terrain || !map || hit.material >= U32(TerrainConst::MaterialGroups)) return -1;
      const MaterialPropertyMap::MapEntry* entry =
          map->getMapEntryFromIndex(terrain->getMaterialPropertyIndex(hit.material));
      return entry ? entry->sound : -1;
   }
   // Class 2 is the index that footstepSounds maps to FootMetal and that playImpactSound's table
   // maps to ImpactMetal.
   if (type & MetalTypes) return 2;
   return -1;
}

// Fills out with up to two sound slots and returns how many it filled. Water overrides the ground.
// Example with footSplashHeight 0.5: coverage 0.3 gives a shallow splash, 0.7 gives wading, and 1
// gives the under-water sound plus bubbles on the first foot and nothing on the second, so there
// is one pair per stride.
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
   // Out of water, class 0 is soft, 2 is metal and 3 is snow. Class 1, -1 and any other value fall
   // to hard.
   switch (soundType)
   {
      case 0: out[0] = PlayerData::FootSoft; break;
      case 2: out[0] = PlayerData::FootMetal; break;
      case 3: out[0] = PlayerData::FootSnow; break;
      default: out[0] = PlayerData::FootHard; break;
   }
   return 1;
}

// Writes u0, u1, v0, v1 for a value and returns false outside 0..41, leaving cell untouched so the
// caller draws nothing. Rows hold 12 cells: value 14 gives row (14-13)/12+1 = 1 and column 2, so u
// runs 50/1024..100/1024 and v runs 30/128..60/128. Value 25 starts row 2 at column 1.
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
   // Without a datablock this also returns null, so every caller must check the result.
   return mDataBlock->jetPackEmitter[mJetpackType];
}

// Requires an unmounted player moving at least splashVelocity. The speed <= 0 test keeps the
// division below defined. A straight drop gives a ratio of 1, and horizontal motion gives 0. With
// splashAngle 180 the ratio must reach 0.5, and rising motion never passes a non-negative
// threshold.
bool Player::wantsSplash(const Point3F& velocity, bool mounted) const
{
   if (!mDataBlock || mounted) return false;
   const F32 speed = velocity.len();
   if (speed < mDataBlock->splashVelocity || speed <= 0) return false;
   // Steep enough into the water.
   return -velocity.z / speed >= mDataBlock->splashAngle / 360.0f;
}

F32 Player::wakeSpeed() const
{
   const F32 speed = mVelocity.len();
   // Below splashVelEpsilon this returns 0, which makes the wake emission time in
   // updateWaterEffects zero for a nearly still player.
   return !mDataBlock || speed < mDataBlock->splashVelEpsilon ? 0.0f : speed;
}

bool Player::rendersOwnShape(bool firstPersonControl) const
{
   // Third person always draws the body. First person needs both the datablock's renderFirstPerson
   // and the global sRenderMyPlayer.
   if (!firstPersonControl) return true;
   return mDataBlock && mDataBlock->renderFirstPerson && sRenderMyPlayer;
}

void Player::playFootstep(bool firstFoot)
{
   if (!mDataBlock) return;
   const MatrixF& mat = getRenderTransform();
   // The foot point is shifted sideways along the render transform's x column: the first foot to
   // -decalOffset, the second to +decalOffset.
   const Point3F foot = mat.getPosition() + mat.getColumn(0) * (firstFoot ? -mDataBlock->decalOffset
                                                                          : mDataBlock->decalOffset);
   RayInfo hit;
   // A ghost casts in the client container and a server object in the server container. With no
   // hit there is no puff, decal or sound.
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   if (!container.castRay(foot + Point3F(0, 0, FootRayAbove), foot - Point3F(0, 0, FootRayBelow), FootRayMask,
                          &hit))
      return;
   TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(hit.object);
   if (terrain)
   {
      // A puff needs terrain, ground within the upper half of the ray (about one unit below the
      // foot) and a completely dry player.
      if (hit.t <= 0.5f && getWaterCoverage() == 0 && mDataBlock->footPuffEmitter) makeFootPuff(terrain, hit);
      if (mDataBlock->decalData && gDecalManager)
         gDecalManager->addOrientedDecal(hit.point, mat.getColumn(1), hit.normal, Point3F(1, 1, 1),
                                         mDataBlock->decalData);
   }
   S32 sounds[2];
   // The sounds play at the player's transform, not at the offset foot point.
   const U32 count = footstepSounds(mDataBlock, groundSoundType(hit), getWaterCoverage(), firstFoot, sounds);
   for (U32 i = 0; i < count; i++)
      if (AudioProfile* profile = mDataBlock->sound[sounds[i]]) alxPlayProfile(profile, &getTransform());
}

void Player::playImpactSound()
{
   // Cleared first, so a pending landing plays at most once, even when the function returns early
   // in water, without a datablock or without a hit.
   mImpactSound = 0;
   if (!mDataBlock || getWaterCoverage() != 0) return;
   const MatrixF& mat = getTransform();
   const Point3F at = mat.getPosition() + mat.getColumn(0) * mDataBlock->decalOffset;
   RayInfo hit;
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   if (!container.castRay(at + Point3F(0, 0, FootRayAbove), at - Point3F(0, 0, FootRayBelow), FootRayMask, &hit))
      return;
   // The default covers a miss of the lookup, a null object and any surface type not listed.
   S32 sound = PlayerData::ImpactHard;
   if (hit.object && (hit.object->getTypeMask() & TerrainType))
   {
      // Indexed by groundSoundType's class: -1 and other out-of-range classes keep ImpactHard.
      static const S32 byType[4] = {PlayerData::ImpactSoft, PlayerData::ImpactHard, PlayerData::ImpactMetal,
                                    PlayerData::ImpactSnow};
      const S32 type = groundSoundType(hit);
      if (type >= 0 && type < 4) sound = byType[type];
   }
   else if (hit.object && (hit.object->getTypeMask() & MetalTypes))
      sound = PlayerData::ImpactMetal;
   if (AudioProfile* profile = mDataBlock->sound[sound]) alxPlayProfile(profile, &mat);
}

void Player::makeFootPuff(TerrainBlock* terrain, const RayInfo& hit)
{
   // Each step gets its own one-shot emitter. deleteWhenEmpty frees it once its particles die, so
   // the player holds no pointer to it.
   ParticleEmitter* puff = new ParticleEmitter;
   puff->setDataBlock(mDataBlock->footPuffEmitter);
   ColorF colors[4];
   // Tints the puff with the terrain material's puff colours when the terrain has them. Otherwise
   // the datablock's colours stay.
   if (terrain->getMaterialPuffColors(hit.material, colors)) puff->setColors(colors);
   if (!puff->registerOrFree())
   {
      Con::warnf("Could not register emitter for particle of class: %s",
                 mDataBlock->footPuffEmitter->getName());
      return;
   }
   // Bursts footPuffNumParts particles upward within footPuffRadius of the ground point, with no
   // inherited velocity.
   puff->emitParticleBurst(hit.point, Point3F(0, 0, 1), mDataBlock->footPuffRadius, Point3F(0, 0, 0),
                           mDataBlock->footPuffNumParts);
   puff->deleteWhenEmpty();
}

// ---- water -----------------------------------------------------------------------------

bool Player::pointInWaterType(const Point3F& point)
{
   // Returns true if the point is submerged in any water object whose liquid type counts as water.
   // Without a scene graph it returns false.
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   if (!graph) return false;
   Vector<SceneObject*> waters;
   graph->getWaterObjectList(waters);
   for (SceneObject* object : waters)
      if (WaterBlock* water = dynamic_cast<WaterBlock*>(object))
         if (WaterBlock::isWater(water->getLiquidType()) && water->isPointSubmerged(point)) return true;
   return false;
}

void Player::updateSplash()
{
   // Splashes only on the move that carries the player from outside water to inside it. The checks
   // come in this order: fast and unmounted, actually moved more than 0.0001 on some axis, inside
   // water now but not at the last position, steep enough, and a water surface found between the
   // two positions.
   if (!mDataBlock || getObjectMount() || mVelocity.len() < mDataBlock->splashVelocity) return;
   const Point3F pos = getTransformPosition();
   const Point3F step = pos - mLastAdvancePos;
   if (std::fabs(step.x) <= 0.0001f && std::fabs(step.y) <= 0.0001f && std::fabs(step.z) <= 0.0001f) return;
   // Reads mLastAdvancePos before updateClientEffects moves it to the current position, so this
   // must run first.
   if (!pointInWaterType(pos) || pointInWaterType(mLastAdvancePos)) return;
   if (!wantsSplash(mVelocity, false)) return;
   RayInfo hit;
   // The ray's hit point is the surface where the splash is placed.
   if (!gClientContainer.castRay(mLastAdvancePos, pos, WaterType, &hit)) return;
   // Restarting the timer makes the bubbles in updateWaterEffects trail the entry for
   // bubbleEmitTime.
   mBubbleTimer = 0;

   const F32 speed = mVelocity.len();
   S32 sound = PlayerData::ImpactWaterEasy;
   // Speeds at or above hardSplashSoundVel give the hard sound, at or above medSplashSoundVel the
   // medium sound, and anything slower the easy one.
   if (speed >= mDataBlock->hardSplashSoundVel)
      sound = PlayerData::ImpactWaterHard;
   else if (speed >= mDataBlock->medSplashSoundVel)
      sound = PlayerData::ImpactWaterMedium;
   if (AudioProfile* profile = mDataBlock->sound[sound]) alxPlayProfile(profile, &getTransform());
   if (!mDataBlock->splash) return;
   Splash* splash = new Splash;
   splash->setDataBlock(mDataBlock->splash);
   MatrixF mat = getTransform();
   // The splash keeps the player's orientation but sits at the surface point.
   mat.setPosition(hit.point);
   splash->setWorldTransform(mat);
   splash->setInitialState(hit.point, Point3F(0, 0, 1));
   // If registration fails the splash is deleted here, since nothing else holds it.
   if (!splash->registerObject()) delete splash;
}

void Player::updateWaterEffects(F32 dt)
{
   if (!mDataBlock) return;
   const Point3F pos = getTransformPosition();
   mBubbleTimer += dt;
   // Bubbles from emitter 2 run along the path from the last position to the current one, with dt
   // turned into milliseconds.
   if (mBubbleTimer < mDataBlock->bubbleEmitTime && mSplashEmitter[2])
      mSplashEmitter[2]->emitParticlesBetween(mLastAdvancePos, pos, Point3F(0, 0, 1), mVelocity,
                                              U32(dt * 1000.0f));

   // The wake needs the surface of real water above the player.
   RayInfo hit;
   // The ray runs from the feet up by the box height, so it only finds a surface above a player
   // whose whole height fits under that distance.
   const Point3F top = pos + Point3F(0, 0, mObjectBox.max.z - mObjectBox.min.z);
   WaterBlock* water =
       gClientContainer.castRay(pos, top, WaterType, &hit) ? dynamic_cast<WaterBlock*>(hit.object) : nullptr;
   if (!water || !WaterBlock::isWater(water->getLiquidType()))
   {
      // Resetting the wake start means the next wake does not streak from a point left behind
      // before the player left the water.
      mLastWakePos = mLastAdvancePos;
      return;
   }
   // Emission time scales with speed and splashFreqMod. Emitters 0 and 1 lay the wake along the
   // surface from the last wake point to the new one.
   const U32 ms = ParticleEmitter::emitTimeMS(dt * wakeSpeed() * mDataBlock->splashFreqMod);
   for (U32 i = 0; i < 2; i++)
      if (mSplashEmitter[i])
         mSplashEmitter[i]->emitParticlesBetween(mLastWakePos, hit.point, Point3F(0, 0, 1), mVelocity, ms);
   mLastWakePos = hit.point;
}

void Player::updateWaterExit()
{
   // Only a player that was fully under sounds its way out; the gap
   // between 1 and 0.8 keeps bobbing at the surface quiet.
   if (mWaterCoverage >= 1.0f)
      mClientInWater = true;
   else if (mClientInWater && mWaterCoverage < 0.8f)
   {
      mClientInWater = false;
      AudioProfile* profile = mDataBlock->sound[PlayerData::ExitWater];
      // The exit sound also needs an unmounted player moving at least exitSplashSoundVel.
      if (profile && !getObjectMount() && mVelocity.len() >= mDataBlock->exitSplashSoundVel)
         alxPlayProfile(profile, &getTransform());
   }
}

void Player::updateWaterSounds()
{
   // Leaving full cover, dying or losing the datablock stops both under-water sounds.
   if (!mDataBlock || getWaterCoverage() < 1 || getDamageState() != Enabled)
   {
      stopSound(mWaterSound[0]);
      stopSound(mWaterSound[1]);
      return;
   }
   const MatrixF& mat = getTransform();
   // Handle 0 carries the bubbles and runs only while speed exceeds 1. Handle 1 carries the
   // breathing and runs whenever the player is under water and alive.
   if (mVelocity.len() > 1)
   {
      // A sound starts only when no handle is held, so repeated calls don't stack sounds. After
      // that it is only moved to the player.
      if (!mWaterSound[0] && mDataBlock->sound[PlayerData::MoveBubbles])
         mWaterSound[0] = alxPlayProfile(mDataBlock->sound[PlayerData::MoveBubbles], &mat);
      if (mWaterSound[0]) alxSourceMatrixF(mWaterSound[0], &mat);
   }
   else
      stopSound(mWaterSound[0]);
   if (!mWaterSound[1] && mDataBlock->sound[PlayerData::WaterBreath])
      mWaterSound[1] = alxPlayProfile(mDataBlock->sound[PlayerData::WaterBreath], &mat);
   if (mWaterSound[1]) alxSourceMatrixF(mWaterSound[1], &mat);
}

// ---- jetpack and weapon ------------------------------------------------------------------

void Player::updateJetEffects()
{
   // Every ghost draws the jet particles, but only the controlling client starts and stops the jet
   // sound.
   const bool local = isClientControlObject();
   if (!mJetting)
   {
      if (local) stopSound(mJetSound);
      return;
   }
   ShapeBaseImageData* image = getMountedImage(JetImageSlot);
   if (image && !image->shape.isNull() && mJetpackType >= 0 && mJetpackType < NumJetpackTypes)
   {
      for (U32 nozzle = 0; nozzle < 2; nozzle++)
      {
         // Emitters sit in pairs, at index 2*type+nozzle, which matches the i/2 layout in
         // createEffectEmitters.
         ParticleEmitter* emitter = mJetEmitter[2 * mJetpackType + nozzle];
         const S32 name = image->shape->findName(nozzle ? "jetNozzle2" : "jetNozzle1");
         const S32 node = name < 0 ? -1 : image->shape->findNode(name);
         // A missing emitter, a nozzle name the shape lacks or a missing node skips that nozzle
         // alone.
         if (!emitter || node < 0) continue;
         MatrixF mat;
         getRenderImageTransform(JetImageSlot, node, &mat);
         // Each call emits one millisecond's worth of particles straight down from the nozzle,
         // inheriting the player's velocity.
         emitter->emitParticles(mat.getPosition(), Point3F(0, 0, -1), mVelocity, 1);
      }
   }
   // Restarts the jet sound when there is none or it has finished playing.
   if (local && mDataBlock && (!mJetSound || !alxIsPlaying(mJetSound)) &&
       mDataBlock->sound[PlayerData::JetSound])
      mJetSound = alxPlayProfile(mDataBlock->sound[PlayerData::JetSound]);
}

void Player::updateWeaponRetraction()
{
   // Reset first, so without an image in slot 0 or without a hit the weapon is not moved.
   mWeaponRetraction = 0;
   if (!getMountedImage(0)) return;
   MatrixF retraction, image;
   getRetractionTransform(0, &retraction);
   getImageTransform(0, &image);
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   RayInfo hit;
   // The player's own collision is off only for this cast, so its own box cannot stop the ray. The
   // cast checks everything except water.
   disableCollision();
   const bool found = container.castRay(retraction.getPosition(), image.getPosition(), ~WaterType, &hit);
   enableCollision();
   // The ray runs from the retraction point to the image point. A hit halfway (t = 0.5) gives 0.5,
   // and renderMountedImage then shifts the weapon back by half its image-to-muzzle length.
   if (found && hit.t < 1) mWeaponRetraction = 1 - hit.t;
}

void Player::prepRenderImageExtra(SceneState* state, U32 stateKey)
{
   Parent::prepRenderImageExtra(state, stateKey);
   // Recomputed on each render preparation, so the retraction follows the pose about to be drawn.
   updateWeaponRetraction();
}

// ---- emitters ----------------------------------------------------------------------------

ParticleEmitter* Player::getSplashEmitter(U32 index) const
{
   // An index out of range gives null instead of reading past the array.
   return index < PlayerData::NumSplashEmitters ? mSplashEmitter[index].getObject() : nullptr;
}

ParticleEmitter* Player::getJetEmitter(U32 index) const
{
   return index < 2 * NumJetpackTypes ? mJetEmitter[index].getObject() : nullptr;
}

// Makes one persistent emitter per splash slot and two per jetpack type, with both nozzles of a
// type sharing its datablock. A missing datablock or a failed registration leaves a null slot,
// which every user checks. mDataBlock must be set.
void Player::createEffectEmitters()
{
   auto make = [this](ParticleEmitterData* data, const char* what) -> ParticleEmitter*
   {
      if (!data) return nullptr;
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->setDataBlock(data);
      if (!emitter->registerOrFree())
      {
         Con::warnf("Could not register %s emitter for class: %s", what, mDataBlock->getName());
         return nullptr;
      }
      return emitter;
   };
   for (U32 i = 0; i < PlayerData::NumSplashEmitters; i++)
      mSplashEmitter[i] = make(mDataBlock->splashEmitterList[i], "dust");
   for (U32 i = 0; i < 2 * NumJetpackTypes; i++)
      mJetEmitter[i] = make(mDataBlock->jetPackEmitter[i / 2], "jetPack");
}

void Player::releaseEffectEmitters()
{
   // deleteWhenEmpty lets live particles finish before the emitter goes. Nulling the pointers and
   // stopping all three sounds makes a second call do nothing.
   for (SimObjectPtr<ParticleEmitter>& emitter : mSplashEmitter)
   {
      if (emitter) emitter->deleteWhenEmpty();
      emitter = nullptr;
   }
   for (SimObjectPtr<ParticleEmitter>& emitter : mJetEmitter)
   {
      if (emitter) emitter->deleteWhenEmpty();
      emitter = nullptr;
   }
   stopSound(mWaterSound[0]);
   stopSound(mWaterSound[1]);
   stopSound(mJetSound);
}
