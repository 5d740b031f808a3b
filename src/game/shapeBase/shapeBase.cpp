// The shape object itself: life cycle, data block changes, ticks and
// frames, damage and energy, effects, eye and camera, script threads,
// sounds, cloaking, fading and names.

#include "game/dataBlockRefs.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeBaseInternal.h"

#include <algorithm>
#include <cstdio>

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeShadow.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "console/consoleDoc.h"

using ShapeBaseInternal::IdText;
using ShapeBaseInternal::findDataBlock;
using ShapeBaseInternal::freeTimeout;

namespace
{
// Seconds per processTick step. processTick advances script threads, the server fade timer and
// image states by this fixed amount, not by measured time.
const F32 TickSec = 0.032f;

// Ordered like the DamageState values. getDamageStateName indexes it by mDamageState,
// setDamageState(const char*) turns a matched index back into a DamageState, and the callbacks
// pass an entry as %lastState.
const char* const kDamageStateName[] = {"Enabled", "Disabled", "Destroyed"};
} // namespace

// Registers ShapeBase as a networked object class in the game class group.
ImplementNetworkClass(ShapeBase, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(ShapeBase,
                "The base of every game shape in the world: it shows a shape file, takes damage and holds "
                "energy, plays animation threads and sounds, carries images on its mount points and can be "
                "mounted on other shapes. Its behaviour comes from its ShapeBaseData data block.");

// Per-tick decrements for the damage flash and white-out. consoleInit exposes them as $SB::DFDec
// and $SB::WODec, so scripts can change the fade speed for every shape at once.
F32 ShapeBase::sDamageFlashDec = 0.007f;
F32 ShapeBase::sWhiteoutDec = 0.007f;
bool ShapeBase::sUseEnvironmentMaps = true;

// ---- ShapeBase: life cycle -------------------------------------------------------------------

ShapeBase::ShapeBase()
    : mShapeBaseData(nullptr), mInvincibleCount(0), mInvincibleTime(0), mInvincibleSpeed(0),
      mInvincibleDelta(0), mInvincibleEffect(0), mInvincibleFade(0.1f), mInvincibleOn(false),
      mSkinNameHandle(0), mShapeNameHandle(0), mEnergy(0), mRechargeRate(0), mMass(1), mOneOverMass(1),
      mDrag(0), mBuoyancy(0), mLiquidType(0), mLiquidHeight(0), mWaterCoverage(0), mAppliedForce(0, 0, 0),
      mGravityMod(1), mDamageFlash(0), mWhiteOut(0), mShieldNormal(0, 0, 1), mTimeoutList(nullptr),
      mDamage(0), mRepairRate(0), mRepairReserve(0), mDamageState(Enabled), mDamageThread(nullptr),
      mHulkThread(nullptr), mDamageDir(0, 0, 1), mCloaked(false), mCloakLevel(0), mHidden(false),
      mFadeOut(true), mFading(false), mFadeVal(1), mFadeElapsedTime(0), mFadeTime(1), mFadeDelay(0),
      mCameraFov(90), mHasControllingClient(false), mWaterDensity(1), mWaterViscosity(15)
{
   // Adds the shape bit to the type mask so that type-masked scene queries can select shape
   // objects.
   mTypeMask |= TypeMasks::ShapeBaseObjectType;
   // Every trigger starts released. The first move that holds a trigger down then differs from
   // this and fires onTrigger.
   for (bool& trigger : mTrigger)
      trigger = false;
   // The name handle starts out pointing at the table's entry for the empty string. The destructor
   // and setShapeName remove whatever handle is held, so this reference is balanced too.
   if (gNetStringTable) mShapeNameHandle = gNetStringTable->addString("");
}

ShapeBase::~ShapeBase()
{
   // Mounts and image slots are released first. The convex hulls are freed before the shape
   // instance because they refer to that instance's node transforms.
   unlinkMounts();
   for (U32 i = 0; i < MaxMountedImages; i++)
      resetImageSlot(i);
   mConvexList.deleteList();
   delete mShapeInstance;
   mShapeInstance = nullptr;
   delete mShadow;
   mShadow = nullptr;
   deleteShadows();
   // Pops each collision timeout off the head of the singly linked list. The head moves on before
   // the entry is freed, so no freed node is read.
   while (CollisionTimeout* entry = mTimeoutList)
   {
      mTimeoutList = entry->next;
      freeTimeout(entry);
   }
   // Gives back the string table references this object holds for its shape name and skin.
   if (gNetStringTable)
   {
      if (mShapeNameHandle) gNetStringTable->removeString(mShapeNameHandle);
      if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
   }
}

void ShapeBase::consoleInit()
{
   // The names bind directly to the static fields, so script writes take effect on the next tick
   // or frame.
   Con::addVariable("SB::DFDec", TypeF32, &sDamageFlashDec);
   Con::addVariable("SB::WODec", TypeF32, &sWhiteoutDec);
   Con::addVariable("pref::environmentMaps", TypeBool, &sUseEnvironmentMaps);
}

ShapeBaseData* ShapeBase::getShapeBaseData() const
{
   // Recomputes the cast on each call. It is null when the data block is missing or is not a
   // ShapeBaseData, which is why callers check it.
   return dynamic_cast<ShapeBaseData*>(mDataBlock);
}

bool ShapeBase::onAdd()
{
   // Sounds and script threads can be set, for example by network updates, before the object is in
   // the simulation. They are applied here because updateAudioState only plays a sound once the
   // object is properly added.
   if (!Parent::onAdd()) return false;
   // Sounds received before the object was added start now.
   for (Sound& sound : mSoundThread)
      updateAudioState(sound);
   for (Thread& thread : mScriptThread)
      if (thread.sequence != -1) updateThread(thread);
   // Images that arrived before the object was added light it now.
   updateImageLightSet();
   return true;
}

void ShapeBase::onRemove()
{
   // Image slots are cleared and this shape's hulls leave other objects' working lists before it
   // is unmounted. The while loop then reads mMount.list again after each unmount, so it ends once
   // unmounting has emptied the list.
   for (U32 i = 0; i < MaxMountedImages; i++)
      resetImageSlot(i);
   removeConvexesFromWorkingLists();
   unmount();
   // Objects still mounted on this one come off it first.
   while (mMount.list)
      mMount.list->unmount();
   Parent::onRemove();
   // Only ghosts hold audio handles, because updateAudioState returns on the server before playing
   // anything. Handles are stopped and cleared so none outlive the object.
   if (isGhost())
      for (Sound& sound : mSoundThread)
         if (sound.sound)
         {
            alxStop(sound.sound);
            sound.sound = NULL_AUDIOHANDLE;
         }
}

void ShapeBase::onDeleteNotify(SimObject* object)
{
   // Drops references to an object that is being deleted, so neither the process-after link nor
   // the mount keeps pointing at it.
   if (object == getProcessAfter()) clearProcessAfter();
   if (object == mMount.object) unmount();
   Parent::onDeleteNotify(object);
}

void ShapeBase::onSceneRemove()
{
   removeConvexesFromWorkingLists();
   Parent::onSceneRemove();
}

void ShapeBase::removeConvexesFromWorkingLists()
{
   // The convex list and each convex's reference list are circular with a sentinel. The inner loop
   // frees the first working-list entry that references this hull until only the sentinel remains,
   // which removes the hull from every other object's working set.
   for (Convex* c = mConvexList.mNext; c != &mConvexList; c = c->mNext)
      while (c->mReference.rLink.mNext != &c->mReference)
         c->mReference.rLink.mNext->free();
}

// Clamps the box axis by axis to a cube reaching WorkingReach units from the object's position. A
// side is never moved past the opposite side, so min stays at or below max. For example, with the
// object at x=10 and a reach of 100, a box from -200 to 50 becomes -90 to 50. It returns whether
// any side was cut.
bool ShapeBase::boundWorkingBox(Box3F* box)
{
   const Point3F pos = getTransformPosition();
   const Box3F reach(pos - Point3F(WorkingReach, WorkingReach, WorkingReach),
                     pos + Point3F(WorkingReach, WorkingReach, WorkingReach));
   bool cut = false;
   for (U32 i = 0; i < 3; i++)
   {
      if (box->min[i] < reach.min[i])
      {
         box->min[i] = std::min(reach.min[i], box->max[i]);
         cut = true;
      }
      if (box->max[i] > reach.max[i])
      {
         box->max[i] = std::max(reach.max[i], box->min[i]);
         cut = true;
      }
   }
   // The warning is printed once per object, since mWorkingBoxWarned is never reset here.
   if (cut && !mWorkingBoxWarned)
   {
      mWorkingBoxWarned = true;
      const char* name = getName();
      const GameBaseData* data = getDataBlock();
      const char* dataName = data ? (const char*)data->getName() : nullptr;
      Con::warnf("updateWorkingCollisionSet: %s %d%s%s (data block %s): speed or size too large, its "
                 "collision box is cut to %g units around it",
                 getClassName(), getId(), name ? " " : "", name ? name : "", dataName ? dataName : "none",
                 WorkingReach);
   }
   return cut;
}

bool ShapeBase::onNewDataBlock(GameBaseData* dataBlock)
{
   // A data block that is not a ShapeBaseData is refused after the parent has accepted it. The old
   // damage and hulk threads belong to the old instance, so they are forgotten before it may be
   // replaced.
   if (!Parent::onNewDataBlock(dataBlock)) return false;
   mShapeBaseData = dynamic_cast<ShapeBaseData*>(dataBlock);
   if (!mShapeBaseData) return false;
   setMaskBits(DamageMask);
   mDamageThread = nullptr;
   mHulkThread = nullptr;

   // Without a shape in the new data block, the current instance, threads and bounds are kept as
   // they are.
   if (!mShapeBaseData->shape.isNull())
   {
      // The hulls in other objects' working lists point at the old
      // instance's node transforms: they go with it and are built again
      // from the new shape when asked for.
      mConvexList.deleteList();
      delete mShapeInstance;
      mShapeInstance = new TSShapeInstance(mShapeBaseData->shape, isGhost());
      // Ghosts get their own copy of the material list, which the reskin below then changes for
      // this instance.
      if (isGhost()) mShapeInstance->cloneMaterialList();
      // The object box comes from the new shape's bounds, and resetWorldBox brings the world box
      // in line with it.
      mObjectBox = mShapeBaseData->shape->bounds;
      resetWorldBox();
      delete mShadow;
      mShadow = nullptr;

      // Each slot with a sequence is rebuilt on the new instance. The thread and sequence are
      // cleared first so that setThreadSequence's "already playing" shortcut cannot skip it. A
      // slot that had a thread is passed reset=true, which restarts it playing forward; a slot
      // that had only a sequence keeps its state.
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         Thread& st = mScriptThread[i];
         if (st.sequence == -1) continue;
         const bool existed = st.thread != nullptr;
         const S32 sequence = st.sequence;
         st.thread = nullptr;
         st.sequence = -1;
         setThreadSequence(i, sequence, existed);
      }
      // The damage and hulk threads start at position 0. updateDamageLevel and updateDamageState
      // below set their real positions.
      if (mShapeBaseData->damageSequence != -1)
      {
         mDamageThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(mDamageThread, mShapeBaseData->damageSequence, 0);
      }
      if (mShapeBaseData->destroyedSequence != -1)
      {
         mHulkThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(mHulkThread, mShapeBaseData->destroyedSequence, 0);
      }
      // A skin that arrived before the shape was built is applied now to the ghost's new instance.
      if (isGhost() && mSkinNameHandle && gNetStringTable)
         mShapeInstance->reSkinName(gNetStringTable->lookupString(mSkinNameHandle));
   }

   // A new data block restarts the object undamaged and empty. The state is set directly, so no
   // onEnabled callback runs, and the threads are then synced to these values.
   mEnergy = 0;
   mDamage = 0;
   mRepairReserve = 0;
   mDamageState = Enabled;
   updateMass();
   updateDamageLevel();
   updateDamageState();
   mDrag = mShapeBaseData->drag;
   mCameraFov = mShapeBaseData->cameraDefaultFov;
   return true;
}

// ---- tick and frame ------------------------------------------------------------------------

void ShapeBase::processTick(const Move* move)
{
   Parent::processTick(move);
   // Without ShapeBaseData there are no limits to recharge or repair against, so the rest of the
   // tick is skipped.
   if (!mShapeBaseData) return;

   // Recharge only runs while the shape is Enabled and keeps its own energy, with the result
   // clamped to 0..maxEnergy. For example, 9.5 energy plus a rate of 1 with maxEnergy 10 gives 10.
   // A negative rate drains energy down to 0.
   if (mDamageState == Enabled && !mShapeBaseData->inheritEnergyFromMount)
   {
      const F32 store = mEnergy;
      F32 energy = mEnergy + mRechargeRate;
      if (energy > mShapeBaseData->maxEnergy) energy = mShapeBaseData->maxEnergy;
      if (energy < 0) energy = 0;
      mEnergy = energy;
      if (mEnergy != store) setEnergyLevel(mEnergy);
   }

   // Damage first drops by the object's own repair rate. Then the reserve (capped at the current
   // damage) is paid out at no more than the data block's repairRate per tick. For example, damage
   // 5, reserve 3 and repairRate 1 give damage 4 and reserve 2 after one tick.
   if (!mShapeBaseData->isInvincible)
   {
      const F32 store = mDamage;
      mDamage -= mRepairRate;
      if (mDamage < 0) mDamage = 0;
      if (mDamage > mShapeBaseData->maxDamage) mDamage = mShapeBaseData->maxDamage;
      if (mRepairReserve > mDamage) mRepairReserve = mDamage;
      if (mRepairReserve > 0)
      {
         const F32 rate =
             mShapeBaseData->repairRate < mRepairReserve ? mShapeBaseData->repairRate : mRepairReserve;
         mDamage -= rate;
         mRepairReserve -= rate;
      }
      if (mDamage != store)
      {
         updateDamageLevel();
         if (!isGhost())
         {
            setMaskBits(DamageMask);
            // onDamage runs script that may delete this object. The SimObjectPtr turns null if
            // that happens, and the tick stops before touching members.
            SimObjectPtr<ShapeBase> alive(this);
            callOnDamage(mDamage - store);
            if (!alive) return;
         }
      }
   }

   if (!isGhost())
   {
      SimObjectPtr<ShapeBase> alive(this);
      // Script threads are advanced on the server with the fixed tick length, and onEndSequence
      // may delete the object, hence the check.
      advanceThreads(TickSec);
      if (!alive) return;
      updateServerAudio();

      // The server fade marks CloakMask once, in the tick where the elapsed time crosses
      // mFadeDelay. For example, with a delay of 1.0 and elapsed 0.992, 1.0 lies in (0.992,
      // 1.024], so it fires. The fade ends once elapsed passes delay plus fade time.
      if (mFading)
      {
         const F32 elapsed = mFadeElapsedTime;
         if (mFadeDelay > elapsed && mFadeDelay <= elapsed + TickSec) setMaskBits(CloakMask);
         mFadeElapsedTime = elapsed + TickSec;
         if (mFadeElapsedTime > mFadeDelay + mFadeTime)
         {
            mFadeVal = mFadeOut ? 0.0f : 1.0f;
            mFading = false;
         }
      }

      // onTrigger runs once per trigger that changed, in index order, with the index and 1 or 0.
      // The loop stops if a handler deleted the object.
      if (move)
         for (U32 i = 0; i < MaxTriggerKeys; i++)
         {
            if (move->trigger[i] == mTrigger[i]) continue;
            mTrigger[i] = move->trigger[i];
            const IdText self(this);
            char index[8], state[8];
            std::snprintf(index, sizeof(index), "%u", i);
            std::snprintf(state, sizeof(state), "%d", mTrigger[i] ? 1 : 0);
            Con::executef(mShapeBaseData, 4, "onTrigger", self.text, index, state);
            if (!alive) return;
         }
   }

   // Flash and white-out fade by a fixed amount each tick. With the default 0.007, a full flash of
   // 1 lasts about 143 ticks, about 4.6 seconds at 0.032 seconds each.
   if (mDamageFlash > 0)
   {
      mDamageFlash -= sDamageFlashDec;
      if (mDamageFlash < 0) mDamageFlash = 0;
   }
   if (mWhiteOut > 0)
   {
      mWhiteOut -= sWhiteoutDec;
      if (mWhiteOut < 0) mWhiteOut = 0;
   }

   SimObjectPtr<ShapeBase> alive(this);
   // Images count as wet when more than 40% of the shape is under liquid. The image loop stops as
   // soon as an image state change has deleted the object.
   if (!isGhost()) setImageWetState(mWaterCoverage > 0.4f);
   for (U32 i = 0; i < MaxMountedImages && alive; i++)
      updateImageState(i, TickSec);
}

void ShapeBase::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   // Advances threads, sound positions and image animation by the frame's elapsed time, where
   // processTick uses a fixed step.
   advanceThreads(dt);
   updateAudioPos();
   for (U32 i = 0; i < MaxMountedImages; i++)
      updateImageAnimation(i, dt);

   // The cloak level moves toward 1 or 0 at 2 units per second, so a full change takes half a
   // second.
   if (mCloaked && mCloakLevel < 1)
   {
      mCloakLevel += dt * 2;
      if (mCloakLevel > 1) mCloakLevel = 1;
   }
   else if (!mCloaked && mCloakLevel > 0)
   {
      mCloakLevel -= dt * 2;
      if (mCloakLevel < 0) mCloakLevel = 0;
   }

   if (mInvincibleOn) updateInvincibleEffect(dt);

   // Fade value is elapsed / fade time, inverted for a fade-out. For example, a 2 second fade-out
   // at 0.5 seconds gives 0.25, which becomes 0.75. A fade time of 0 jumps straight to the end
   // value.
   if (mFading)
   {
      mFadeElapsedTime += dt;
      if (mFadeElapsedTime > mFadeTime)
      {
         mFadeVal = mFadeOut ? 0.0f : 1.0f;
         mFading = false;
      }
      else
      {
         mFadeVal = mFadeTime > 0 ? mFadeElapsedTime / mFadeTime : 1.0f;
         if (mFadeOut) mFadeVal = 1 - mFadeVal;
      }
   }
}

// ---- damage and energy ------------------------------------------------------------------

void ShapeBase::callOnDamage(F32 change)
{
   const IdText self(this);
   char delta[32];
   // The change goes to script as %g text, positive for damage taken and negative for repair.
   std::snprintf(delta, sizeof(delta), "%g", change);
   Con::executef(mShapeBaseData, 3, "onDamage", self.text, delta);
}

F32 ShapeBase::getEnergyLevel()
{
   // Walks up the mount chain past every mount that also inherits, and returns the energy of the
   // first one that keeps its own. For example, an inheriting turret on a vehicle with 40 energy
   // returns 40. It returns 0 when the chain runs out first.
   if (!mShapeBaseData || !mShapeBaseData->inheritEnergyFromMount) return mEnergy;
   // Mounts never form a cycle (mountObject refuses one), so the walk ends.
   for (ShapeBase* mount = mMount.object; mount; mount = mount->mMount.object)
   {
      const ShapeBaseData* data = mount->getShapeBaseData();
      if (!data || !data->inheritEnergyFromMount) return mount->mEnergy;
   }
   return 0;
}

F32 ShapeBase::getEnergyValue()
{
   // For an inheriting shape, the fraction uses only the immediate mount's maxEnergy, while the
   // level comes from that mount's own chain walk. It is 0 without a mount, a ShapeBaseData or a
   // positive maxEnergy.
   if (mShapeBaseData && mShapeBaseData->inheritEnergyFromMount)
   {
      ShapeBase* mount = mMount.object;
      const ShapeBaseData* data = mount ? mount->getShapeBaseData() : nullptr;
      if (!data || data->maxEnergy <= 0) return 0;
      return mount->getEnergyLevel() / data->maxEnergy;
   }
   const F32 maxEnergy = mShapeBaseData ? mShapeBaseData->maxEnergy : 0;
   return maxEnergy > 0 ? mEnergy / maxEnergy : 0;
}

void ShapeBase::setEnergyLevel(F32 energy)
{
   if (!mShapeBaseData) return;
   // An inheriting shape forwards the level up to its mount, recursively. Without a mount the
   // value is dropped.
   if (mShapeBaseData->inheritEnergyFromMount)
   {
      if (mMount.object) mMount.object->setEnergyLevel(energy);
      return;
   }
   if (energy > mShapeBaseData->maxEnergy) energy = mShapeBaseData->maxEnergy;
   if (energy < 0) energy = 0;
   mEnergy = energy;
}

F32 ShapeBase::getDamageValue()
{
   // Fraction of maxDamage, usually 0..1. It is 0 when there is no data or maxDamage is not
   // positive.
   return mShapeBaseData && mShapeBaseData->maxDamage > 0 ? mDamage / mShapeBaseData->maxDamage : 0;
}

const char* ShapeBase::getDamageStateName() const
{
   // The state is always below NumDamageStates, because setDamageState refuses larger values.
   return kDamageStateName[mDamageState];
}

bool ShapeBase::isInvincible() const
{
   return mShapeBaseData && mShapeBaseData->isInvincible;
}

bool ShapeBase::isFirstPersonOnly() const
{
   return mShapeBaseData && mShapeBaseData->firstPersonOnly;
}

bool ShapeBase::useObjsEyePoint() const
{
   return mShapeBaseData && mShapeBaseData->useEyePoint;
}

void ShapeBase::setDamageLevel(F32 damage)
{
   // Invincible shapes ignore every direct damage change, including repairs through this call. The
   // level is clamped to 0..maxDamage. For example, maxDamage 100 and damage 90 plus 20 gives 100,
   // and onDamage receives 10.
   if (!mShapeBaseData || mShapeBaseData->isInvincible) return;
   const F32 store = mDamage;
   if (damage > mShapeBaseData->maxDamage) damage = mShapeBaseData->maxDamage;
   if (damage < 0) damage = 0;
   mDamage = damage;
   if (mDamage == store) return;
   updateDamageLevel();
   if (!isGhost())
   {
      setMaskBits(DamageMask);
      callOnDamage(mDamage - store);
   }
}

void ShapeBase::applyDamage(F32 amount)
{
   // Zero and negative amounts are ignored, so this call can only add damage.
   if (amount > 0) setDamageLevel(mDamage + amount);
}

void ShapeBase::applyRepair(F32 amount)
{
   if (amount <= 0) return;
   // Repair is not applied here. It builds a reserve, capped at the current damage, that
   // processTick pays out over time.
   mRepairReserve += amount;
   if (mRepairReserve > mDamage) mRepairReserve = mDamage;
}

void ShapeBase::setRepairRate(F32 rate)
{
   mRepairRate = rate < 0 ? 0 : rate;
}

void ShapeBase::setDamageStateNoChain(DamageState state)
{
   // Leaving Enabled cancels any pending repair and empties energy.
   const DamageState previous = mDamageState;
   mDamageState = state;
   if (state != Enabled)
   {
      mRepairReserve = 0;
      mEnergy = 0;
   }
   if (!isGhost() && mShapeBaseData)
   {
      setMaskBits(DamageMask);
      const char* callback = nullptr;
      // onDisabled fires only when coming from Enabled. onEnabled and onDestroyed fire from any
      // other state. Each gets the previous state's name.
      if (state == Enabled)
         callback = "onEnabled";
      else if (state == Disabled && previous == Enabled)
         callback = "onDisabled";
      else if (state == Destroyed)
         callback = "onDestroyed";
      if (callback)
      {
         const IdText self(this);
         Con::executef(mShapeBaseData, 3, callback, self.text, kDamageStateName[previous]);
      }
   }
}

void ShapeBase::setDamageState(DamageState state)
{
   if (state == mDamageState || state >= NumDamageStates) return;
   SimObjectPtr<ShapeBase> alive(this);
   // Going straight from Enabled to Destroyed passes through Disabled, so onDisabled runs before
   // onDestroyed. If that script already destroyed or deleted the object, the second step is
   // skipped.
   if (state == Destroyed && mDamageState == Enabled)
   {
      setDamageStateNoChain(Disabled);
      if (!alive || mDamageState == Destroyed) return;
   }
   setDamageStateNoChain(state);
   if (!alive) return;
   updateDamageState();
   updateDamageLevel();
}

bool ShapeBase::setDamageState(const char* name)
{
   // Matching ignores case. A null or unknown name returns false and changes nothing.
   for (S32 i = 0; i < NumDamageStates; i++)
      if (name && Platform::stringCompareNoCase(name, kDamageStateName[i]) == 0)
      {
         setDamageState(DamageState(i));
         return true;
      }
   return false;
}

void ShapeBase::updateDamageLevel()
{
   if (!mDamageThread || !mShapeInstance || !mShapeBaseData) return;
   F32 pos;
   // The damage thread follows damage up to destroyedLevel. For example, destroyedLevel 80 and
   // damage 20 put it at 0.25. At or above that level, or with destroyedLevel 0, it sits at 1,
   // except for a Destroyed shape, where it sits at 0.
   if (mShapeBaseData->destroyedLevel != 0 && mDamage < mShapeBaseData->destroyedLevel)
      pos = mDamage / mShapeBaseData->destroyedLevel;
   else
      pos = mDamageState == Destroyed ? 0.0f : 1.0f;
   mShapeInstance->setPos(mDamageThread, pos);
}

void ShapeBase::updateDamageState()
{
   if (!mHulkThread || !mShapeInstance) return;
   // The hulk thread shows frame 1 only while Destroyed. Ghosts animate at once so the pose
   // changes without waiting for the next render.
   const F32 pos = mDamageState == Destroyed ? 1.0f : 0.0f;
   if (mShapeInstance->getPos(mHulkThread) != pos)
   {
      mShapeInstance->setPos(mHulkThread, pos);
      if (isGhost()) mShapeInstance->animate();
   }
}

// ---- effects ----------------------------------------------------------------------------

void ShapeBase::setDamageFlash(F32 flash)
{
   // The flash is kept in 0..1 and the white-out in 0..1.5. The per-tick decrements in processTick
   // bring both back to 0.
   mDamageFlash = flash < 0 ? 0 : (flash > 1 ? 1 : flash);
}

void ShapeBase::setWhiteOut(F32 flash)
{
   mWhiteOut = flash < 0 ? 0 : (flash > 1.5f ? 1.5f : flash);
}

void ShapeBase::setupInvincibleEffect(F32 time, F32 speed)
{
   // The server only records the timing and marks InvincibleMask. The visual pulse runs on ghosts,
   // where the count, direction and fade start fresh.
   if (!isGhost())
   {
      mInvincibleTime = time;
      mInvincibleSpeed = speed;
      setMaskBits(InvincibleMask);
      return;
   }
   mInvincibleTime = time;
   mInvincibleSpeed = speed;
   mInvincibleOn = true;
   mInvincibleCount = time;
   mInvincibleDelta = speed;
   mInvincibleEffect = 0;
   mInvincibleFade = 1;
}

// The effect rises by mInvincibleSpeed per call up to mInvincibleFade * 0.3 + 0.05, then falls to
// 0.05. At each low point the fade becomes the remaining share of mInvincibleTime, so the peaks
// shrink; for example, half the time left gives a peak of 0.2. The count falls by dt and ends the
// effect at 0, but the step size does not scale with dt.
void ShapeBase::updateInvincibleEffect(F32 dt)
{
   if (mInvincibleCount <= 0)
   {
      mInvincibleEffect = 0;
      mInvincibleOn = false;
      return;
   }
   if (mInvincibleEffect >= mInvincibleFade * 0.3f + 0.05f && mInvincibleDelta > 0)
      mInvincibleDelta = -mInvincibleSpeed;
   else if (mInvincibleEffect <= 0.05f && mInvincibleDelta < 0)
   {
      mInvincibleDelta = mInvincibleSpeed;
      mInvincibleFade = mInvincibleTime != 0 ? mInvincibleCount / mInvincibleTime : 0;
   }
   mInvincibleEffect += mInvincibleDelta;
   mInvincibleCount -= dt;
}

void ShapeBase::onCollision(ShapeBase* object, const Point3F& vector)
{
   if (isGhost() || !mShapeBaseData) return;
   // Script receives the velocity as "x y z" text and its length as a separate argument.
   const IdText self(this), other(object);
   char vec[96], len[32];
   std::snprintf(vec, sizeof(vec), "%g %g %g", vector.x, vector.y, vector.z);
   std::snprintf(len, sizeof(len), "%g", vector.len());
   Con::executef(mShapeBaseData, 5, "onCollision", self.text, other.text, vec, len);
}

void ShapeBase::onImpact(const Point3F& vector)
{
   // An impact without a known object reports 0 as the other object's id.
   onImpact(nullptr, vector);
}

void ShapeBase::onImpact(SceneObject* object, const Point3F& vector)
{
   if (isGhost() || !mShapeBaseData) return;
   const IdText self(this);
   char other[16], vec[96], len[32];
   std::snprintf(other, sizeof(other), "%u", object ? U32(object->getId()) : 0u);
   std::snprintf(vec, sizeof(vec), "%g %g %g", vector.x, vector.y, vector.z);
   std::snprintf(len, sizeof(len), "%g", vector.len());
   Con::executef(mShapeBaseData, 5, "onImpact", self.text, other, vec, len);
}

// ---- camera ----------------------------------------------------------------------------

void ShapeBase::getEyeTransform(MatrixF* mat)
{
   const ShapeBaseData* data = getShapeBaseData();
   // The eye node's transform is in object space, so it is combined with the world transform. An
   // eye node that is unset or outside the instance's node list falls back to the object's own
   // transform.
   if (data && data->eyeNode >= 0 && mShapeInstance &&
       data->eyeNode < S32(mShapeInstance->mNodeTransforms.size()))
      mat->mul(getTransform(), mShapeInstance->mNodeTransforms[data->eyeNode]);
   else
      *mat = getTransform();
}

void ShapeBase::getRenderEyeTransform(MatrixF* mat)
{
   const ShapeBaseData* data = getShapeBaseData();
   // Same as getEyeTransform, but built on the render transform instead of the tick transform.
   if (data && data->eyeNode >= 0 && mShapeInstance &&
       data->eyeNode < S32(mShapeInstance->mNodeTransforms.size()))
      mat->mul(getRenderTransform(), mShapeInstance->mNodeTransforms[data->eyeNode]);
   else
      *mat = getRenderTransform();
}

bool ShapeBase::isFirstPerson()
{
   // The server always treats the shape as first person. A ghost counts as first person only when
   // it is the control object of the connection to the server and that connection is in first
   // person.
   if (!isGhost()) return true;
   GameConnection* con = dynamic_cast<GameConnection*>(NetConnection::getConnectionToServer());
   return con && con->getControlObject() == this && con->isFirstPerson();
}

F32 ShapeBase::getDefaultCameraFov()
{
   const ShapeBaseData* data = getShapeBaseData();
   // 90 degrees is used when the data block is not a ShapeBaseData.
   return data ? data->cameraDefaultFov : 90;
}

void ShapeBase::setCameraFov(F32 fov)
{
   const ShapeBaseData* data = getShapeBaseData();
   if (data)
      fov = fov < data->cameraMinFov ? data->cameraMinFov
                                     : (fov > data->cameraMaxFov ? data->cameraMaxFov : fov);
   mCameraFov = fov;
}

bool ShapeBase::isValidCameraFov(F32 fov)
{
   const ShapeBaseData* data = getShapeBaseData();
   // Without ShapeBaseData, every value is accepted.
   return !data || (fov >= data->cameraMinFov && fov <= data->cameraMaxFov);
}

// ---- script threads ---------------------------------------------------------------------

bool ShapeBase::setThreadSequence(U32 slot, S32 sequence, bool reset)
{
   if (slot >= MaxScriptThreads) return false;
   Thread& st = mScriptThread[slot];
   // Asking for the sequence a slot is already playing succeeds without marking the slot or
   // restarting it.
   if (st.thread && st.sequence == sequence && st.state == Thread::Play) return true;
   // The sequence must fit the network limit and, once a shape exists, the shape's sequence count.
   if (sequence < 0 || sequence > MaxThreadSequence) return false;
   if (mShapeInstance && sequence >= S32(mShapeInstance->getShape()->sequences.size())) return false;

   setMaskBits(ThreadMaskN << slot);
   st.sequence = sequence;
   // Only reset restarts the slot playing forward and not at its end. Otherwise the earlier state
   // and direction carry over to the new sequence.
   if (reset)
   {
      st.state = Thread::Play;
      st.atEnd = false;
      st.forward = true;
   }
   if (mShapeInstance)
   {
      // The thread is created lazily, so a slot set before the shape exists gets its thread in
      // onNewDataBlock.
      if (!st.thread) st.thread = mShapeInstance->addThread();
      mShapeInstance->setSequence(st.thread, sequence, 0);
      updateThread(st);
   }
   return true;
}

void ShapeBase::updateThread(Thread& st)
{
   if (!st.thread || !mShapeInstance) return;
   // Stop freezes at the start, Pause freezes in place, and Play runs at ±1 speed. A played
   // sequence that reached its end is held at its last frame in the playing direction.
   switch (st.state)
   {
   case Thread::Stop:
      mShapeInstance->setTimeScale(st.thread, 0);
      mShapeInstance->setPos(st.thread, 0);
      break;
   case Thread::Pause:
      mShapeInstance->setTimeScale(st.thread, 0);
      break;
   case Thread::Play:
      if (st.atEnd)
      {
         mShapeInstance->setTimeScale(st.thread, 0);
         mShapeInstance->setPos(st.thread, st.forward ? 1.0f : 0.0f);
      }
      else
         mShapeInstance->setTimeScale(st.thread, st.forward ? 1.0f : -1.0f);
      break;
   }
}

namespace
{
bool changeThreadState(ShapeBase::Thread& st, U32 state)
{
   // Returns false for an empty slot or an unchanged state, so callers neither mark the slot nor
   // touch the thread.
   if (st.sequence == -1 || st.state == state) return false;
   st.state = state;
   return true;
}
} // namespace

bool ShapeBase::playThread(U32 slot)
{
   if (slot >= MaxScriptThreads || !changeThreadState(mScriptThread[slot], Thread::Play)) return false;
   setMaskBits(ThreadMaskN << slot);
   updateThread(mScriptThread[slot]);
   return true;
}

bool ShapeBase::stopThread(U32 slot)
{
   if (slot >= MaxScriptThreads || !changeThreadState(mScriptThread[slot], Thread::Stop)) return false;
   setMaskBits(ThreadMaskN << slot);
   updateThread(mScriptThread[slot]);
   return true;
}

bool ShapeBase::pauseThread(U32 slot)
{
   if (slot >= MaxScriptThreads || !changeThreadState(mScriptThread[slot], Thread::Pause)) return false;
   setMaskBits(ThreadMaskN << slot);
   updateThread(mScriptThread[slot]);
   return true;
}

bool ShapeBase::setThreadDir(U32 slot, bool forward)
{
   if (slot >= MaxScriptThreads) return false;
   Thread& st = mScriptThread[slot];
   if (st.sequence == -1) return false;
   // The same direction is a successful no-op. A new direction clears atEnd, so a finished
   // non-cyclic sequence can run back the other way.
   if (st.forward == forward) return true;
   setMaskBits(ThreadMaskN << slot);
   st.forward = forward;
   st.atEnd = false;
   updateThread(st);
   return true;
}

void ShapeBase::advanceThreads(F32 dt)
{
   if (!mShapeInstance) return;
   SimObjectPtr<ShapeBase> alive(this);
   for (U32 i = 0; i < MaxScriptThreads; i++)
   {
      Thread& st = mScriptThread[i];
      if (!st.thread) continue;
      const TSShape* shape = mShapeInstance->getShape();
      // Only non-cyclic sequences can end. The check runs before this step's advance, so the end
      // is noticed on the step after the position reaches 1, or 0 when playing backwards.
      const bool cyclic = (shape->sequences[st.sequence].flags & TSShape::Sequence::Cyclic) != 0;
      if (!cyclic && !st.atEnd)
      {
         const F32 pos = mShapeInstance->getPos(st.thread);
         if (st.forward ? pos >= 1.0f : pos <= 0.0f)
         {
            st.atEnd = true;
            updateThread(st);
            // Only the server reports the end to script. Ghosts just freeze the thread.
            if (!isGhost() && mShapeBaseData)
            {
               const IdText self(this);
               char slot[8];
               std::snprintf(slot, sizeof(slot), "%u", i);
               Con::executef(mShapeBaseData, 3, "onEndSequence", self.text, slot);
               if (!alive) return;
            }
         }
      }
      mShapeInstance->advanceTime(st.thread, dt);
   }
}

// ---- sounds -----------------------------------------------------------------------------

void ShapeBase::gatherHeldDataBlocks(Vector<SimObject*>& blocks)
{
   Parent::gatherHeldDataBlocks(blocks);
   // The images' data blocks, their queued next images and the sound profiles are added to the
   // blocks this object keeps referenced.
   for (const MountedImage& image : mMountedImageList)
   {
      blocks.push_back(image.dataBlock);
      blocks.push_back(image.nextImage);
   }
   for (const Sound& st : mSoundThread)
      blocks.push_back(st.profile);
}

void ShapeBase::playAudio(U32 slot, AudioProfile* profile)
{
   if (slot >= MaxSoundThreads || !profile) return;
   Sound& st = mSoundThread[slot];
   // Replaying the profile already playing in that slot does nothing.
   if (st.play && st.profile == profile) return;
   setMaskBits(SoundMaskN << slot);
   st.play = true;
   st.profile = profile;
   // The profile is held before the sound starts, so the data block stays referenced while the
   // slot uses it.
   updateDataBlockHolds();
   updateAudioState(st);
}

void ShapeBase::stopAudio(U32 slot)
{
   if (slot >= MaxSoundThreads) return;
   Sound& st = mSoundThread[slot];
   if (!st.play) return;
   st.play = false;
   setMaskBits(SoundMaskN << slot);
   updateAudioState(st);
}

void ShapeBase::updateAudioState(Sound& st)
{
   // Any running handle is stopped first, so changing or stopping a slot never leaves the old
   // sound playing.
   if (st.sound)
   {
      alxStop(st.sound);
      st.sound = NULL_AUDIOHANDLE;
   }
   if (!st.play) return;
   // A profile known only by id is looked up once, and the id is cleared after that lookup.
   if (!st.profile && st.profileId)
   {
      findDataBlock(st.profileId, st.profile);
      st.profileId = 0;
      updateDataBlockHolds();
   }
   if (!st.profile) return;

   // The server plays nothing. It only sets a timeout: 0 means never for a looping profile;
   // otherwise the sound expires SoundTimeoutMs from now.
   if (!isGhost())
   {
      const AudioDescription* description = st.profile->mDescriptionObject;
      const bool looping = description && description->mDescription.mIsLooping;
      st.timeout = looping ? 0 : Sim::getCurrentTime() + SoundTimeoutMs;
      return;
   }
   // Ghosts wait until they are properly added, which onAdd relies on. A failed play clears the
   // flag so the slot counts as stopped.
   if (!isProperlyAdded()) return;
   st.sound = alxPlayProfile(st.profile, &getTransform());
   if (!st.sound) st.play = false;
}

void ShapeBase::updateServerAudio()
{
   const U32 now = Sim::getCurrentTime();
   for (U32 i = 0; i < MaxSoundThreads; i++)
   {
      Sound& st = mSoundThread[i];
      // Expired one-shot sounds stop counting as playing, and any pending update for their slot is
      // dropped.
      if (st.play && st.timeout && st.timeout < now)
      {
         clearMaskBits(SoundMaskN << i);
         st.play = false;
      }
   }
}

void ShapeBase::updateAudioPos()
{
   for (Sound& st : mSoundThread)
      if (st.sound) alxSourceMatrixF(st.sound, &getTransform());
}

// ---- cloak, fade, names ------------------------------------------------------------------

void ShapeBase::setCloakedState(bool cloaked)
{
   if (cloaked == mCloaked) return;
   if (!isGhost()) setMaskBits(CloakMask);
   mCloaked = cloaked;
   // Before the object is added, the cloak jumps straight to its end level instead of fading in
   // through advanceTime.
   if (!isProperlyAdded()) mCloakLevel = cloaked ? 1.0f : 0.0f;
}

void ShapeBase::setHidden(bool hidden)
{
   if (hidden == mHidden) return;
   // Hiding takes the object out of the scene and showing puts it back; CloakMask sends the
   // change.
   setMaskBits(CloakMask);
   if (hidden)
      removeFromScene();
   else
      addToScene();
   mHidden = hidden;
}

void ShapeBase::startFade(bool fadeOut, F32 time, F32 delay)
{
   setMaskBits(CloakMask);
   mFadeElapsedTime = 0;
   mFading = true;
   // Negative time and delay become 0. A fade-out starts fully visible at 1, a fade-in invisible
   // at 0.
   mFadeTime = time < 0 ? 0 : time;
   mFadeDelay = delay < 0 ? 0 : delay;
   mFadeOut = fadeOut;
   mFadeVal = fadeOut ? 1.0f : 0.0f;
}

void ShapeBase::setShapeName(const char* name)
{
   if (isGhost() || !gNetStringTable) return;
   // The new string is added before the old one is removed, so an unchanged name keeps its entry.
   // Ghosts receive names through NameMask and do not set them.
   const U32 handle = gNetStringTable->addString(name ? name : "");
   if (mShapeNameHandle) gNetStringTable->removeString(mShapeNameHandle);
   mShapeNameHandle = handle;
   setMaskBits(NameMask);
}

const char* ShapeBase::getShapeNameText() const
{
   const char* text =
       mShapeNameHandle && gNetStringTable ? gNetStringTable->lookupString(mShapeNameHandle) : nullptr;
   // Returns an empty string when there is no handle, no table or no text.
   return text ? text : "";
}

void ShapeBase::setSkinName(const char* name)
{
   if (!gNetStringTable) return;
   // On a ghost, a skin set here marks the override. An empty name keeps the current skin handle
   // and only reapplies it.
   if (isGhost())
   {
      // A client's own skin, kept until the override is turned off.
      mSkinOverride = true;
      if (name && name[0])
      {
         const U32 handle = gNetStringTable->addString(name);
         if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
         mSkinNameHandle = handle;
      }
      if (mShapeInstance && mSkinNameHandle) mShapeInstance->reSkinName(getSkinNameText());
      return;
   }
   // On the server, an empty or null name clears the skin to handle 0, and SkinMask sends the
   // change.
   const U32 handle = name && name[0] ? gNetStringTable->addString(name) : 0;
   if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
   mSkinNameHandle = handle;
   setMaskBits(SkinMask);
}

const char* ShapeBase::getSkinNameText() const
{
   const char* text =
       mSkinNameHandle && gNetStringTable ? gNetStringTable->lookupString(mSkinNameHandle) : nullptr;
   return text ? text : "";
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(ShapeBaseData, onTrigger, "%this, %obj, %trigger, %state",
                   "the data block of the ShapeBase",
                   "On the server, when a trigger of the move that drives the shape changes; %trigger is its "
                   "index (0 to 5), %state 1 pressed or 0 released.");
// callOnDamage sends %delta as the difference between the new and the old damage.
ConsoleCallbackDoc(ShapeBaseData, onDamage, "%this, %obj, %delta", "the data block of the ShapeBase",
                   "On the server, when the shape's damage level changes (applyDamage, applyRepair, "
                   "setDamageLevel, repair over time); %delta is the change, negative for a repair.");
ConsoleCallbackDoc(
    ShapeBaseData, onEnabled, "%this, %obj, %lastState", "the data block of the ShapeBase",
    "On the server, when the shape's damage state becomes \"Enabled\"; %lastState is the state before.");
ConsoleCallbackDoc(ShapeBaseData, onDisabled, "%this, %obj, %lastState", "the data block of the ShapeBase",
                   "On the server, when the damage state goes from \"Enabled\" to \"Disabled\".");
ConsoleCallbackDoc(
    ShapeBaseData, onDestroyed, "%this, %obj, %lastState", "the data block of the ShapeBase",
    "On the server, when the damage state becomes \"Destroyed\"; %lastState is the state before.");
ConsoleCallbackDoc(
    ShapeBaseData, onCollision, "%this, %obj, %other, %vector, %speed", "the data block of the ShapeBase",
    "On the server, after a tick in which the shape ran into another shape, for each of the "
    "two; %vector is the velocity of the hit, %speed its length. Contact with the same shape is "
    "reported again only once the collision timeout (250 ms from the last report) has passed, "
    "however often they touch meanwhile.");
ConsoleCallbackDoc(
    ShapeBaseData, onImpact, "%this, %obj, %other, %vector, %speed", "the data block of the ShapeBase",
    "On the server, when a player or vehicle hits something faster than its data block's minImpactSpeed; "
    "%other is the object hit, or 0 (always 0 for a vehicle), %vector the impact (for a player the surface "
    "normal times the speed into it, for a vehicle its change of velocity), %speed the vector's length.");
// advanceThreads makes this call only when the object is not a ghost and has ShapeBaseData.
ConsoleCallbackDoc(
    ShapeBaseData, onEndSequence, "%this, %obj, %slot", "the data block of the ShapeBase",
    "On the server, when a thread started by playThread on a sequence that does not loop reaches "
    "its end (or the start, played backwards); %slot is the thread's slot. A looping (cyclic) "
    "sequence never ends and never calls it.");

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$SB::DFDec",
                   "How much a shape's damage flash (setDamageFlash) fades each tick; 0.007 by default.");
// Bound to sWhiteoutDec in consoleInit. The white-out itself is capped at 1.5 by setWhiteOut.
ConsoleVariableDoc("$SB::WODec",
                   "How much a shape's white-out (setWhiteOut) fades each tick; 0.007 by default.");
ConsoleVariableDoc(
    "$pref::environmentMaps",
    "False stops shapes and mounted images from drawing environment maps (their data block's emap); "
    "true by default.");
