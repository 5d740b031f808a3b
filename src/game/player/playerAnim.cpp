// The player's animation: the action thread and how actions are picked,
// started, timed and ended; the arm, head and recoil threads; the spine in
// first person; and the ground motion and lean of a dead body.

#include <cmath>
#include <cstdio>

#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleDoc.h"
#include "game/player/player.h"
#include "math/mMath.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneObject.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace
{
// Drives the player's shape threads. setUpThreads adds the arm, head, recoil and action threads to
// the shape instance. setActionThread starts an action, and updateActionThread runs each tick to
// see when it ends, call the script and let pickActionAnimation choose the next movement action
// from velocity. updateLookAnimation maps head pitch and yaw to thread positions, and
// updateAnimation advances the threads and sets the spine mode. For a death action,
// updateDeathOffsets tracks ground motion, and deathTransform and setRenderPosition lean the body
// onto the ground; the action-thread methods change nothing on the shape until setUpThreads has
// added that thread.
const F32 TransitionTime = 0.25f;
// Jump and standing-jump actions blend in over this shorter time instead of TransitionTime when a
// client changes the action sequence.
const F32 JumpTransitionTime = 0.15f;
// A reversed landing plays the land sequence backward at a quarter of normal speed.
const F32 LandReverseScale = -0.25f;
// Look threads span -80..+80 degrees.
const F32 LookMin = -1.3962634f;
// A pitch of LookMin maps to thread position 0 and LookMin + LookRange to 1, so pitch 0 gives (0 +
// 1.396) / 2.793 = 0.5.
const F32 LookRange = 2.7925268f;
// All but blend: the spine keeps still while viewed from inside.
const U32 SpineFirstPersonMode = TSShapeInstance::MaskNodeRotation | TSShapeInstance::MaskNodeAllPos;
const U32 DeathGroundMask = 0x200d; // static, terrain, interior, static shape
// A dead body this far or further above or below the ground hit under it is not leaned;
// deathTransform returns false.
const F32 DeathUprightHeight = 2.2f;

// A NaN fails both tests and comes back unchanged.
F32 clamp01(F32 v)
{
   return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Moves from toward to by at most step, without overshooting.
F32 approach(F32 from, F32 to, F32 step)
{
   if (from < to) return from + step < to ? from + step : to;
   return from - step > to ? from - step : to;
}

// -1 when the name is not in the shape's name table; otherwise whatever findSequence gives for
// that name.
S32 sequenceByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findSequence(nameIndex);
}

// Index of the entry after "root" named name (case-blind); -1 when none.
S32 findActionByName(const PlayerData* data, const char* name)
{
   // The search starts at 1, so entry 0 can never be chosen by name.
   for (S32 i = 1; i < data->actionCount; i++)
      if (Platform::stringCompareNoCase(data->actionList[i].name, name) == 0) return i;
   return -1;
}
} // namespace

// ---- thread set-up ---------------------------------------------------------------------

void Player::setUpThreads(PlayerData* previous)
{
   // The old arm index is saved for the carry-over below. Both indices are reset first, so a
   // player without a shape instance keeps no stale animation index.
   const U32 oldArm = mArmAnimation;
   mArmAnimation = PlayerData::NullAnimation;
   mActionAnimation.action = PlayerData::NullAnimation;
   if (!mShapeInstance) return;
   TSShapeInstance* si = mShapeInstance;
   const TSShape* shape = si->getShape();

   if (mDataBlock->lookAction)
   {
      mArmThread = si->addThread();
      // With time scale 0 the arm thread never plays by itself; updateLookAnimation sets its
      // position from the head pitch.
      si->setTimeScale(mArmThread, 0);
      S32 arm = -1;
      // An arm animation other than the look carries over to the new block by name.
      if (previous && oldArm != U32(previous->lookAction) && oldArm < U32(previous->actionCount))
         arm = findActionByName(mDataBlock, previous->actionList[oldArm].name);
      // With no previous block, the old index is kept when it fits this block's table. Otherwise,
      // or when the name search failed, the look action is used; an old look arm therefore becomes
      // the new lookAction rather than being matched by name.
      if (arm < 0)
         arm = !previous && oldArm < U32(mDataBlock->actionCount) ? S32(oldArm) : mDataBlock->lookAction;
      const S32 sequence = mDataBlock->actionList[arm].sequence;
      // When the chosen arm action has no sequence, the thread gets none and mArmAnimation stays
      // NullAnimation.
      if (sequence != -1)
      {
         si->setSequence(mArmThread, sequence, 0);
         mArmAnimation = U32(arm);
      }
   }

   // Head pitch and yaw threads exist only when the shape has sequences named head and headside;
   // updateLookAnimation skips any that are missing.
   const S32 head = shape ? sequenceByName(shape, "head") : -1;
   if (head != -1)
   {
      mHeadVThread = si->addThread();
      si->setSequence(mHeadVThread, head, 0);
      si->setTimeScale(mHeadVThread, 0);
   }
   const S32 headSide = shape ? sequenceByName(shape, "headside") : -1;
   if (headSide != -1)
   {
      mHeadHThread = si->addThread();
      si->setSequence(mHeadHThread, headSide, 0);
      si->setTimeScale(mHeadHThread, 0);
   }

   // Recoil threads are made only on a client. A thread is added for each valid recoil sequence,
   // but mRecoilThread keeps the last one added, and only that thread is driven by onImageRecoil
   // and updateAnimation.
   if (isGhost())
      for (S32 sequence : mDataBlock->recoilSequence)
         if (sequence != -1)
         {
            mRecoilThread = si->addThread();
            si->setSequence(mRecoilThread, sequence, 0);
            si->setTimeScale(mRecoilThread, 0);
         }

   // The action thread is added last and starts with no action. On the server,
   // updateAnimationTree(true) gives the spine nodes SpineFirstPersonMode unless the current
   // action is marked first person; on a client the spine is left free.
   mActionAnimation.thread = si->addThread();
   updateAnimationTree(!isGhost());
}

// ---- starting actions ------------------------------------------------------------------

void Player::setActionThread(U32 action, bool forward, bool hold, bool wait, bool firstPerson, bool forceSet)
{
   // Restarting the action that is already playing needs forceSet.
   if (!mDataBlock || (action == mActionAnimation.action && !forceSet)) return;
   // Indices come from the network as 9 bits: only the table's own are played.
   if (action >= U32(mDataBlock->actionCount))
   {
      // NullAnimation is an accepted request for no action, so only other out-of-range values are
      // reported.
      if (action != PlayerData::NullAnimation)
         Con::errorf("Player::setActionThread(%d): Player action out of range", S32(action));
      return;
   }
   const PlayerData::ActionAnimation& anim = mDataBlock->actionList[action];
   // An action with no sequence in this shape is ignored, and the previous action keeps its state.
   if (anim.sequence == -1) return;

   mActionAnimation.action = action;
   mActionAnimation.forward = forward;
   mActionAnimation.firstPerson = firstPerson;
   mActionAnimation.holdAtEnd = hold;
   // A held action also waits for its end. updateActionThread never replaces it, so it stays until
   // another action is set.
   mActionAnimation.waitForEnd = hold || wait;
   // Only first-person actions are advanced on the server (see updateAnimation).
   mActionAnimation.animateOnServer = firstPerson;
   // updateActionThread counts this down once the action may end, and picks the next action when
   // it drops below 1.
   mActionAnimation.delayTicks = NewAnimationTickTime;
   mActionAnimation.atEnd = false;

   TSThread* thread = mActionAnimation.thread;
   if (!mShapeInstance || !thread) return;
   mShapeInstance->setTimeScale(thread, forward ? 1.0f : -1.0f);
   // A backward action starts at position 1 with scale -1. Clients blend into the new sequence;
   // the server sets it at once without a blend.
   if (isGhost())
   {
      const bool jump = action == PlayerData::JumpAnim || action == PlayerData::StandJumpAnim;
      mShapeInstance->transitionToSequence(thread, anim.sequence, forward ? 0.0f : 1.0f,
                                           jump ? JumpTransitionTime : TransitionTime, true);
   }
   else
      mShapeInstance->setSequence(thread, anim.sequence, forward ? 0.0f : 1.0f);
}

bool Player::setActionThread(const char* name, bool hold, bool firstPerson)
{
   // Starts a script-chosen action forward, waiting for its end, and sets ActionMask so the change
   // is sent on. Returns false when the name is not in the action table.
   if (!mDataBlock) return false;
   const S32 action = findActionByName(mDataBlock, name);
   if (action < 0) return false;
   setActionThread(U32(action), true, hold, true, firstPerson, false);
   setMaskBits(ActionMask);
   return true;
}

bool Player::setArmThread(U32 action)
{
   if (!mDataBlock) return false;
   if (action >= U32(mDataBlock->actionCount))
   {
      if (action != PlayerData::NullAnimation)
         Con::errorf("Player::setArmThread(%d): Player action out of range", S32(action));
      return false;
   }
   const PlayerData::ActionAnimation& anim = mDataBlock->actionList[action];
   if (anim.sequence == -1 || !mShapeInstance || !mArmThread) return false;
   // Asking for the sequence the arm thread already plays returns false and sets no mask bit, so
   // repeated calls send nothing.
   if (mShapeInstance->getSequence(mArmThread) == anim.sequence) return false;
   mShapeInstance->setSequence(mArmThread, anim.sequence, 0);
   mArmAnimation = action;
   setMaskBits(ActionMask);
   return true;
}

bool Player::setArmThread(const char* name)
{
   if (!mDataBlock) return false;
   const S32 action = findActionByName(mDataBlock, name);
   return action >= 0 && setArmThread(U32(action));
}

void Player::placeActionThread(bool atEnd, F32 pos)
{
   // Sets the action thread's position directly and drops any blend in progress. With atEnd, the
   // position is the end in the play direction (1 forward, 0 backward). Otherwise pos must be
   // above 0, so 0, negatives and NaN do nothing.
   TSThread* thread = mActionAnimation.thread;
   if (!mShapeInstance || !thread) return;
   if (atEnd)
      pos = mActionAnimation.forward ? 1.0f : 0.0f;
   else if (!(pos > 0))
      return;
   mShapeInstance->clearTransition(thread);
   mShapeInstance->setPos(thread, pos);
   mActionAnimation.atEnd = atEnd;
   // Moving mDeathAnimPos along with the jump keeps updateDeathOffsets from counting the jump as
   // ground motion.
   if (isInDeathAnimation()) mDeathAnimPos = pos;
}

bool Player::isSittingAction(U32 action) const
{
   // Names are compared case-blind; an index outside the table is never a sitting action.
   if (!mDataBlock || action >= U32(mDataBlock->actionCount)) return false;
   const char* name = mDataBlock->actionList[action].name;
   return Platform::stringCompareNoCase(name, "Sitting") == 0 ||
          Platform::stringCompareNoCase(name, "Scoutroot") == 0;
}

void Player::reverseLandAnimation()
{
   TSThread* thread = mActionAnimation.thread;
   // Acts only while the land action plays. The land sequence re-enters through a blend from its
   // current position and runs backward. Setting forward to false makes updateActionThread treat
   // position 0 as the end.
   if (mActionAnimation.action != PlayerData::LandAnim || !mShapeInstance || !thread) return;
   mActionAnimation.forward = false;
   mShapeInstance->setTimeScale(thread, LandReverseScale);
   const S32 sequence = mDataBlock->actionList[PlayerData::LandAnim].sequence;
   mShapeInstance->transitionToSequence(thread, sequence, mShapeInstance->getPos(thread), TransitionTime,
                                        true);
}

// ---- per tick and frame ----------------------------------------------------------------

void Player::updateActionThread()
{
   TSThread* thread = mActionAnimation.thread;
   if (!mDataBlock || !mShapeInstance || !thread) return;

   // atEnd is recomputed each tick from the position and the direction: at 1.0 or more going
   // forward, at 0.0 or less going backward.
   if (mActionAnimation.action != PlayerData::NullAnimation)
   {
      const F32 pos = mShapeInstance->getPos(thread);
      mActionAnimation.atEnd = mActionAnimation.forward ? pos >= 1.0f : pos <= 0.0f;
   }

   // mMountPending counts ticks down and clears at once when the player is mounted. While it is
   // non-zero, the action's delay does not run down.
   if (mMountPending) mMountPending = getObjectMount() ? 0 : mMountPending - 1;

   bool pick = mActionAnimation.action == PlayerData::NullAnimation;
   // An action is picked when there is none. An action is also replaced once it may end (it does
   // not wait, or it has reached its end), is not held, and its delay has run out. With delayTicks
   // = N, the pick comes on the N-th such tick.
   if (!pick && (!mActionAnimation.waitForEnd || mActionAnimation.atEnd) && !mActionAnimation.holdAtEnd)
   {
      if (!mMountPending) mActionAnimation.delayTicks--;
      pick = mActionAnimation.delayTicks < 1;
   }
   if (pick)
   {
      const U32 ending = mActionAnimation.action;
      // Only script-started actions, those past the movement table, get animationDone, and only on
      // the server.
      if (!isGhost() && ending != PlayerData::NullAnimation && ending >= PlayerData::NumTableActionAnims)
      {
         char self[16];
         std::snprintf(self, sizeof(self), "%u", getId());
         // The script may delete the player or change its data block. The weak pointer and the
         // recheck stop this method from using it afterwards.
         SimObjectPtr<Player> alive(this);
         Con::executef(mDataBlock, 2, "animationDone", self);
         if (!alive || !mDataBlock) return;
      }
      pickActionAnimation();
   }

   const U32 action = mActionAnimation.action;
   // The land action keeps the time scale it was given when it started or by reverseLandAnimation.
   if (action == PlayerData::LandAnim || action == PlayerData::NullAnimation) return;
   const PlayerData::ActionAnimation& anim = mDataBlock->actionList[action];
   F32 scale = 1;
   // With velocityScale, the playback rate follows the player's own-frame speed along the action's
   // direction. For example, a velocity of 6 along the direction with speed 4 gives scale 1.5,
   // held to maxTimeScale. Backward actions get the negated scale.
   if (anim.velocityScale && anim.speed != 0)
   {
      Point3F vel;
      getWorldTransform().mulV(mVelocity, &vel);
      scale = std::fabs(mDot(vel, anim.direction)) / anim.speed;
      if (scale > mDataBlock->maxTimeScale) scale = mDataBlock->maxTimeScale;
   }
   mShapeInstance->setTimeScale(thread, mActionAnimation.forward ? scale : -scale);
}

void Player::pickActionAnimation()
{
   // Only a moving, enabled player picks; otherwise the current action stays.
   if (mState != MoveState || getDamageState() != Enabled || !mDataBlock) return;

   // When mounted, a table action from RunForwardAnim onward is replaced by root; other actions
   // are left as they are.
   if (getObjectMount())
   {
      const U32 action = mActionAnimation.action;
      if (action >= PlayerData::RunForwardAnim && action < PlayerData::NumTableActionAnims)
         setActionThread(PlayerData::RootAnim, true, false, false);
      return;
   }

   U32 action = PlayerData::RootAnim;
   bool forward = true;
   // Jetting or falling shows the fall action. Otherwise, when out of contact for 30 or more
   // ticks, root plays.
   if (mJetting || mFalling)
      action = PlayerData::FallAnim;
   else if (mContactTimer < 30)
   {
      Point3F vel;
      getWorldTransform().mulV(mVelocity, &vel);
      // Each candidate must beat the best dot product so far, which starts at 0.1, so slow motion
      // stays in root. For example, a run dot of 3 beats a side dot of 1.
      F32 best = 0.1f;
      const PlayerData::ActionAnimation* list = mDataBlock->actionList;
      auto moving = [](const PlayerData::ActionAnimation& a) { return a.sequence != -1 && a.speed != 0; };
      const PlayerData::ActionAnimation& run = list[PlayerData::RunForwardAnim];
      if (moving(run) && mDot(vel, run.direction) > best)
      {
         best = mDot(vel, run.direction);
         action = PlayerData::RunForwardAnim;
      }
      const PlayerData::ActionAnimation& back = list[PlayerData::BackBackwardAnim];
      if (moving(back) && mDot(vel, back.direction) > best)
      {
         best = mDot(vel, back.direction);
         action = PlayerData::BackBackwardAnim;
      }
      const PlayerData::ActionAnimation& side = list[PlayerData::SideLeftAnim];
      // One side action serves both ways: a negative dot beyond best plays it backward.
      if (moving(side))
      {
         const F32 d = mDot(vel, side.direction);
         if (d > best)
            action = PlayerData::SideLeftAnim;
         else if (-d > best)
         {
            action = PlayerData::SideLeftAnim;
            forward = false;
         }
      }
   }
   setActionThread(action, forward, false, false, false, false);
}

void Player::updateLookAnimation()
{
   if (!mShapeInstance) return;
   const F32 look = clamp01((mHead.x - LookMin) / LookRange);
   // While the player drives another object, the arms stay at the middle position.
   if (mArmThread) mShapeInstance->setPos(mArmThread, mControlObject ? 0.5f : look);
   if (mHeadVThread) mShapeInstance->setPos(mHeadVThread, look);
   // Yaw from -maxLookAngle to +maxLookAngle maps to 0..1, so yaw 0 gives 0.5. A zero angle would
   // divide by zero, so it is skipped.
   if (mHeadHThread && mDataBlock && mDataBlock->maxLookAngle != 0)
      mShapeInstance->setPos(
          mHeadHThread, clamp01((mHead.z + mDataBlock->maxLookAngle) / (2.0f * mDataBlock->maxLookAngle)));
}

void Player::updateAnimation(F32 dt)
{
   if (!mShapeInstance) return;
   // Clients always advance the action thread; the server does so only for first-person actions.
   if (mActionAnimation.thread && (isGhost() || mActionAnimation.animateOnServer))
      mShapeInstance->advanceTime(mActionAnimation.thread, dt);
   if (mRecoilThread) mShapeInstance->advanceTime(mRecoilThread, dt);
   if (!isGhost()) return;
   // Only a client's controlled player is animated here, and its spine mode follows whether it is
   // in first person. For other players the spine is just freed.
   if (getControllingClient())
   {
      updateAnimationTree(isFirstPerson());
      mShapeInstance->animate();
   }
   else
      updateAnimationTree(false);
}

void Player::updateAnimationTree(bool firstPerson)
{
   if (!mShapeInstance || !mDataBlock) return;
   // Spine nodes are masked in first person unless the action itself is meant for first person;
   // mode 0 lets them animate.
   const U32 mode = firstPerson && !mActionAnimation.firstPerson ? SpineFirstPersonMode : 0;
   for (S32 node : mDataBlock->spineNode)
      if (node != -1) mShapeInstance->setNodeAnimationState(node, mode);
}

void Player::onImageRecoil(U32 slot, ShapeBaseImageData::StateData::RecoilState recoil)
{
   Parent::onImageRecoil(slot, recoil);
   if (mRecoilThread && mShapeInstance)
   {
      // Restarts the recoil sequence at normal speed; until the first recoil its time scale is 0.
      mShapeInstance->setPos(mRecoilThread, 0);
      mShapeInstance->setTimeScale(mRecoilThread, 1);
   }
}

void Player::onUnmount(ShapeBase* object, S32 node)
{
   // Root is set first, so the seated action stops once the player has left.
   setActionThread(PlayerData::RootAnim, true, false, false, false, false);
   // Upright again, facing where the mount's seat faced.
   const MatrixF& mat = getTransform();
   const Point3F y = mat.getColumn(1);
   // atan2(y.x, y.y) is the forward column's heading about z; forward (1, 0, 0) gives pi/2.
   F32 heading = std::atan2(y.x, y.y);
   if (heading < 0) heading += M_2PI_F; // headings travel as 0..2 pi
   // Only yaw is kept, so any pitch or roll from the seat is dropped.
   setPosition(mat.getPosition(), Point3F(0, 0, heading));
   Parent::onUnmount(object, node);
}

// ---- death ----------------------------------------------------------------------------

bool Player::isInDeathAnimation() const
{
   const U32 action = mActionAnimation.action;
   // Death is a flag on the action's table entry. NullAnimation and out-of-range indices never
   // count as death.
   return mActionAnimation.thread && mDataBlock && action < U32(mDataBlock->actionCount) &&
          mDataBlock->actionList[action].death;
}

void Player::updateDeathOffsets()
{
   // Outside a death animation, the offset, normal and tilt reset to upright and unmoved, so the
   // next death starts from zero.
   if (!isInDeathAnimation())
   {
      mDeathAnimPos = 0;
      mDeathOffset.set(0, 0, 0);
      mDeathNormal.set(0, 0, 1);
      mDeathTilt = 0;
      return;
   }
   TSThread* thread = mActionAnimation.thread;
   const F32 pos = mShapeInstance->getPos(thread);
   MatrixF delta;
   // deltaGround gives the sequence's ground transform between the last and the current position,
   // and its translation is this step's offset.
   mShapeInstance->deltaGround(thread, mDeathAnimPos, pos, delta);
   mDeathOffset = delta.getPosition();
   mDeathAnimPos = pos;
}

bool Player::deathTransform(const Point3F& pos, const Point3F& rot, F32 dt, MatrixF* mat)
{
   // dt < 0 marks a committed step: it uses base step 0.032 and stores the smoothed normal and
   // tilt at the end. Any other dt scales the step and leaves the stored state alone, so
   // in-between frames add nothing up.
   const F32 step = dt < 0 ? 0.032f : 0.032f * dt;
   // Half the box width serves as the corner offset and as the lever arm for the tilt.
   const F32 r = mDataBlock->boxSize.x * 0.5f;
   Container& container = isGhost() ? gClientContainer : gServerContainer;
   RayInfo ray;
   // The ray runs from just above the body to 4 below it; with no ground there the body is not
   // leaned.
   if (!container.castRay(pos + Point3F(0, 0, 0.1f), pos - Point3F(0, 0, 4), DeathGroundMask, &ray))
      return false;
   const F32 height = pos.z - ray.point.z;
   Point3F n = ray.normal;
   F32 tiltScale = 1;
   // A nearly flat hit (normal z over 0.995) is replaced by the plane through three corner hits,
   // and that plane counts for half the tilt.
   if (n.z > 0.995f)
   {
      // On flat ground the lean follows the ground under three corners.
      const Point3F corners[3] = {Point3F(pos.x - r, pos.y - r, 0), Point3F(pos.x + r, pos.y - r, 0),
                                  Point3F(pos.x - r, pos.y + r, 0)};
      Point3F hit[3];
      bool all = true;
      // The loop stops at the first corner ray that misses, and the centre normal is then kept.
      for (S32 i = 0; i < 3 && all; i++)
      {
         RayInfo corner;
         all = container.castRay(Point3F(corners[i].x, corners[i].y, pos.z + 1),
                                 Point3F(corners[i].x, corners[i].y, pos.z - 4), DeathGroundMask, &corner);
         hit[i] = corner.point;
      }
      if (all)
      {
         // With corners in the order (-,-), (+,-), (-,+), the cross product points up for ground
         // below: its z is 4r² for any heights.
         Point3F cross = mCross(hit[1] - hit[0], hit[2] - hit[1]);
         if (cross.len() > 0)
         {
            cross.normalize();
            n = cross;
            tiltScale = 0.5f;
         }
      }
   }

   Point3F normal = mDeathNormal;
   // Each component moves toward the target by at most 0.25 x step, so the body settles over
   // several frames.
   for (S32 i = 0; i < 3; i++)
      normal[i] = approach(normal[i], n[i], 0.25f * step);
   F32 tilt = mDeathTilt;
   // There is no lean when the body is 2.2 or more from the ground, when the hit is a wall or
   // ceiling (normal z at most 0.01), or when the smoothed normal is still near zero.
   if (std::fabs(height) >= DeathUprightHeight || n.z <= 0.01f ||
       (std::fabs(normal.x) <= 0.01f && std::fabs(normal.y) <= 0.01f && std::fabs(normal.z) <= 0.01f))
      return false;

   normal.normalize();
   MatrixF heading;
   heading.set(Point3F(0, 0, rot.z));
   const Point3F forward = heading.getColumn(1);
   // Builds a frame with z along the normal and y near the heading; a heading parallel to the
   // normal gives no frame.
   Point3F x = mCross(forward, normal);
   if (x.len() < 1e-6f) return false;
   x.normalize();
   mat->identity();
   mat->setColumn(0, x);
   mat->setColumn(1, mCross(normal, x));
   mat->setColumn(2, normal);
   // The body sinks by r x tan(slope), which moves at most 0.15 x step per call. For example, r
   // 0.5 on a 45 degree slope gives 0.5, or 0.25 with the corner-plane normal.
   tilt = approach(tilt, r * std::sqrt(n.x * n.x + n.y * n.y) / n.z * tiltScale, 0.15f * step);
   mat->setPosition(Point3F(pos.x, pos.y, pos.z + 0.1f - tilt));
   if (dt < 0)
   {
      mDeathNormal = normal;
      mDeathTilt = tilt;
   }
   return true;
}

void Player::setRenderPosition(const Point3F& pos, const Point3F& rot, F32 dt)
{
   MatrixF mat;
   // When mounted, the mount's render transform is used, with the player's yaw applied on top.
   if (ShapeBase* mount = getObjectMount())
   {
      mount->getRenderMountTransform(getMountNode(), &mat);
      MatrixF heading;
      heading.set(Point3F(0, 0, rot.z));
      mat.mul(heading);
      setRenderTransform(mat);
      return;
   }
   // Otherwise the transform is yaw only at pos, unless the player is dying and deathTransform
   // finds ground to lean on.
   if (!mDataBlock || !isInDeathAnimation() || !deathTransform(pos, rot, dt, &mat))
   {
      mat.set(Point3F(0, 0, rot.z));
      mat.setPosition(pos);
   }
   setRenderTransform(mat);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(PlayerData, animationDone, "%this, %obj", "the data block of the Player",
                   "On the server, when an action animation a script started (setActionThread, not one of "
                   "the movement animations) ends and the player picks its next animation.");
