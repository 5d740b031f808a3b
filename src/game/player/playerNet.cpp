// The player on the wire: the ghost update every client in scope reads and
// warps to, the exact packet data of the controlling client, and the
// interpolation between ticks.

#include <cmath>

#include "core/bitStream.h"
#include "game/fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "math/mMath.h"
#include "shapes/tsShapeInstance.h"

namespace
{
const S32 ActionBits = PlayerData::ActionAnimBits;
// 7 bits carry 0 to 127 recover ticks, and the same limit holds for the jump delay below.
const S32 RecoverTickBits = 7;
const S32 JumpDelayBits = 7;
const S32 SpeedBits = 13;
const S32 MaxSpeedSteps = 8191; // 255.97 units/s in 1/32 steps
// Below this speed no direction is sent, and the receiver sets the velocity to zero.
const F32 MinSentSpeed = 0.02f;

// Brings an angle into [-pi, pi] so that rotation deltas take the short way. For example, 3pi/2
// becomes -pi/2, and -3pi/2 becomes pi/2.
F32 wrapPi(F32 a)
{
   a = std::fmod(a, M_2PI_F);
   if (a > M_PI_F) a -= M_2PI_F;
   if (a < -M_PI_F) a += M_2PI_F;
   return a;
}
} // namespace

// ---- ghost update ----------------------------------------------------------------------

U32 Player::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   const bool initial = (mask & InitialUpdateMask) != 0;

   // Not sent on an initial update, so a client that has just come into scope does not replay an
   // old landing.
   if (stream->writeFlag((mask & ImpactMask) && !initial)) stream->writeInt(mImpactSound, 3);

   const U32 action = mActionAnimation.action;
   // Table actions are picked by each client itself.
   if (stream->writeFlag((mask & ActionMask) && action != PlayerData::NullAnimation &&
                         action >= PlayerData::NumTableActionAnims))
   {
      stream->writeInt(S32(action), ActionBits);
      stream->writeFlag(mActionAnimation.holdAtEnd);
      stream->writeFlag(mActionAnimation.atEnd);
      stream->writeFlag(mActionAnimation.firstPerson);
      if (!mActionAnimation.atEnd)
      {
         const F32 pos = mShapeInstance && mActionAnimation.thread
                             ? mShapeInstance->getPos(mActionAnimation.thread)
                             : 0.0f;
         // A position is sent only on an initial update and only when it is above 0, so a newly
         // scoped client joins the animation midway. Otherwise the client runs the action from its
         // start.
         if (stream->writeFlag(initial && pos > 0)) stream->writeSignedUnitFloat(pos, 6);
      }
   }

   // On an initial update, an arm animation equal to the datablock's lookAction is left out. Any
   // other arm change is always sent.
   if (stream->writeFlag((mask & ActionMask) && mArmAnimation != PlayerData::NullAnimation &&
                         (!initial || !mDataBlock || mArmAnimation != U32(mDataBlock->lookAction))))
      stream->writeInt(S32(mArmAnimation), ActionBits);

   // These fields must be written in the same order that unpackUpdate reads them.
   if (stream->writeFlag(mask & PowerupMask))
   {
      stream->writeFlag(mJetpackEnabled);
      stream->write(mJetpackType);
      stream->write(mArtStatus);
      stream->write(mMaxForwardSpeedMod);
      stream->write(mJetPackForceMod);
      stream->writeFlag(mPowerupLongJump);
   }

   // The controlling client predicts from the packet data instead.
   if (stream->writeFlag(connection && connection == getControllingClient() && !initial)) return retMask;

   if (stream->writeFlag(mask & MoveStateMask))
   {
      stream->writeFlag(mFalling);
      stream->writeInt(mState, NumStateBits);
      if (stream->writeFlag(mState == RecoverState)) stream->writeInt(mRecoverTicksLeft, RecoverTickBits);
      // The position is compressed against the stream's compression point.
      stream->writeCompressedPoint(getTransformPosition());
      const F32 speed = mVelocity.len();
      if (stream->writeFlag(speed > MinSentSpeed))
      {
         stream->writeNormalVector(mVelocity / speed, 10);
         // Example: a speed of 10 gives 320 steps. A speed of 300 gives 9600, which is clamped to
         // 8191 and read back as 255.97.
         const F32 steps = speed * 32.0f;
         stream->writeInt(steps >= F32(MaxSpeedSteps) ? MaxSpeedSteps : S32(steps), SpeedBits);
      }
      // The heading goes as a fraction of a full turn in 7 bits, which gives steps of about 2.8
      // degrees.
      stream->writeUnitFloat(mRot.z / M_2PI_F, 7);
      // The head angles are divided by maxLookAngle to fit the signed unit range. A zero or
      // missing limit falls back to 1 to avoid dividing by zero.
      const F32 maxLook = mDataBlock && mDataBlock->maxLookAngle != 0 ? mDataBlock->maxLookAngle : 1.0f;
      stream->writeSignedUnitFloat(mHead.x / maxLook, 6);
      stream->writeSignedUnitFloat(mHead.z / maxLook, 6);
      mDelta.lastMove.pack(stream);
      // NoWarpMask clears this flag, which makes the receiver snap instead of warping.
      stream->writeFlag(!(mask & NoWarpMask));
   }

   const F32 maxEnergy = mDataBlock && mDataBlock->maxEnergy > 0 ? mDataBlock->maxEnergy : 1.0f;
   // Energy travels as a 5-bit fraction of maxEnergy and is scaled back on receipt.
   stream->writeUnitFloat(mEnergy / maxEnergy, 5);
   return retMask;
}

void Player::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // If the parent flagged an error, nothing more is read.
   if (NetConnection::getLastError()[0]) return;

   if (stream->readFlag()) mImpactSound = stream->readInt(3);

   if (stream->readFlag())
   {
      const U32 action = U32(stream->readInt(ActionBits));
      const bool hold = stream->readFlag();
      const bool atEnd = stream->readFlag();
      const bool firstPerson = stream->readFlag();
      F32 pos = -1;
      // A position of -1 means no start position was sent.
      if (!atEnd && stream->readFlag()) pos = stream->readSignedUnitFloat(6);
      if (isProperlyAdded())
      {
         setActionThread(action, true, hold, true, firstPerson, false);
         // The thread is placed only if setActionThread actually took the action.
         if (mActionAnimation.action == action) placeActionThread(atEnd, pos);
         // A sitting action starts a mount wait. Any other action clears it.
         mMountPending = isSittingAction(mActionAnimation.action) ? MountPendingTickWait : 0;
      }
      else
      {
         // Started in onAdd, once the shape is there.
         mActionAnimation.action = action;
         mActionAnimation.holdAtEnd = hold;
         mActionAnimation.atEnd = atEnd;
         mActionAnimation.firstPerson = firstPerson;
         mPendingActionPos = pos;
      }
   }

   if (stream->readFlag())
   {
      const U32 arm = U32(stream->readInt(ActionBits));
      if (isProperlyAdded())
         setArmThread(arm);
      else
         mArmAnimation = arm;
   }

   if (stream->readFlag())
   {
      mJetpackEnabled = stream->readFlag();
      S32 type = 0;
      stream->read(&type);
      // It indexes the jetpack emitters.
      mJetpackType = type < 0 ? 0 : (type >= NumJetpackTypes ? NumJetpackTypes - 1 : type);
      stream->read(&mArtStatus);
      stream->read(&mMaxForwardSpeedMod);
      stream->read(&mJetPackForceMod);
      mPowerupLongJump = stream->readFlag();
   }

   // The controlling client stops here, and its state arrives through readPacketData instead.
   if (stream->readFlag()) return;

   if (stream->readFlag())
   {
      mPredictionTicks = sMaxPredictionTicks;
      mFalling = stream->readFlag();
      const S32 state = stream->readInt(NumStateBits);
      const S32 ticks = stream->readFlag() ? stream->readInt(RecoverTickBits) : 0;
      // The state is checked before setState, and only values up to RecoverState are accepted.
      if (state > RecoverState)
      {
         NetConnection::setLastError("Invalid packet (player state).");
         return;
      }
      setState(ActionState(state), U32(ticks));

      Point3F pos;
      stream->readCompressedPoint(&pos);
      // The speed is saved before being overwritten, because the warp estimate uses both the old
      // and the new speed.
      const F32 oldSpeed = mVelocity.len();
      if (stream->readFlag())
      {
         Point3F dir;
         stream->readNormalVector(&dir, 10);
         mVelocity = dir * (F32(stream->readInt(SpeedBits)) / 32.0f);
      }
      else
         mVelocity.set(0, 0, 0);

      const Point3F rot(0, 0, stream->readUnitFloat(7) * M_2PI_F);
      const F32 maxLook = mDataBlock ? mDataBlock->maxLookAngle : 1.0f;
      mHead.x = stream->readSignedUnitFloat(6) * maxLook;
      mHead.z = stream->readSignedUnitFloat(6) * maxLook;
      mDelta.lastMove.unpack(stream);
      // The head is set directly, with no head interpolation.
      mDelta.head = mHead;
      mDelta.headStep.set(0, 0, 0);

      if (stream->readFlag() && isProperlyAdded())
      {
         mDelta.warpPosStep = pos - mDelta.pos;
         // Expected travel per tick is the sum of the two speeds times 0.016. Example: an old and
         // a new speed of 5 give 0.16, so a correction of 1.6 gives 10 ticks. If both speeds are
         // near zero, the correction takes sMaxWarpTicks.
         const F32 expected = (mVelocity.len() + oldSpeed) * 0.016f;
         const F32 ticks = expected > 0.00001f ? mDelta.warpPosStep.len() / expected : F32(sMaxWarpTicks);
         if (ticks > sMinWarpTicks)
         {
            // Compared as a float first: a far correction (its length may
            // overflow to infinity) must not be converted to an int.
            S32 warp = ticks < F32(sMaxWarpTicks) ? S32(std::floor(ticks + 0.5f)) : S32(sMaxWarpTicks);
            if (warp > sMaxWarpTicks) warp = sMaxWarpTicks;
            // The warp length is rounded and clamped to 1..sMaxWarpTicks.
            if (warp < 1) warp = 1;
            mDelta.warpTicks = warp;
            mDelta.warpPosStep *= 1.0f / F32(warp);
            // The rotation step removes any x and y rotation and turns z the short way.
            mDelta.warpRotStep.set(-mDelta.rot.x, -mDelta.rot.y, wrapPi(rot.z - mDelta.rot.z));
            mDelta.warpRotStep *= 1.0f / F32(warp);
         }
         else
         {
            // Close enough: snap, with the interpolation re-aimed so nothing jumps on screen.
            mDelta.warpTicks = 0;
            if (mDelta.dt != 0)
            {
               // Re-aims posStep so that the new pos plus posStep*dt equals the old pos plus the
               // old posStep*dt, so the first rendered frame lands where the last one did.
               mDelta.posStep = (mDelta.posStep * mDelta.dt + mDelta.pos - pos) / mDelta.dt;
               mDelta.rotStep.set(0, 0, wrapPi(mRot.z - rot.z) / mDelta.dt);
            }
            else
            {
               mDelta.posStep.set(0, 0, 0);
               mDelta.rotStep.set(0, 0, 0);
            }
            mDelta.pos = pos;
            mDelta.rot = rot;
            setPosition(pos, rot);
         }
      }
      else
      {
         // Without the warp flag, or before the object is added, the position is set hard and all
         // interpolation is cleared.
         mDelta.pos = pos;
         mDelta.rot = rot;
         mDelta.posStep.set(0, 0, 0);
         mDelta.rotStep.set(0, 0, 0);
         mDelta.warpTicks = 0;
         mDelta.dt = 0;
         setPosition(pos, rot);
      }
   }

   const F32 maxEnergy = mDataBlock ? mDataBlock->maxEnergy : 0.0f;
   setEnergyLevel(stream->readUnitFloat(5) * maxEnergy);
}

// ---- control object packet data -------------------------------------------------------

void Player::writePacketData(GameConnection* connection, BitStream* stream)
{
   Parent::writePacketData(connection, stream);
   // Only the low 6 bits travel.
   stream->writeInt(mChargeValue & 0x3f, 6);
   stream->writeInt(mState, NumStateBits);
   if (stream->writeFlag(mState == RecoverState)) stream->writeInt(mRecoverTicksLeft, RecoverTickBits);
   // The jump delay is sent only while it is positive, and the reader takes 0 otherwise.
   if (stream->writeFlag(mJumpDelay > 0)) stream->writeInt(mJumpDelay, JumpDelayBits);

   // Position and velocity are sent only for an unmounted player. Setting the compression point
   // here must match readPacketData, which sets it at the same point in the stream.
   if (stream->writeFlag(!getObjectMount()))
   {
      const Point3F pos = getTransformPosition();
      stream->setCompressionPoint(pos);
      stream->write(pos.x);
      stream->write(pos.y);
      stream->write(pos.z);
      stream->write(mVelocity.x);
      stream->write(mVelocity.y);
      stream->write(mVelocity.z);
      // The contact count is clamped to 15 to fit in 4 bits.
      stream->writeInt(mJumpSurfaceLastContact > 15 ? 15 : mJumpSurfaceLastContact, 4);
   }
   stream->write(mHead.x);
   stream->write(mHead.z);
   stream->write(mRot.z);

   // The index is -1 when there is no control object, no connection or no ghost for it. The
   // control object's own packet data then follows inside this one.
   const S32 index = mControlObject && connection ? connection->getGhostIndex(mControlObject) : -1;
   if (stream->writeFlag(index != -1))
   {
      stream->writeInt(index, NetConnection::GhostIdBitSize);
      mControlObject->writePacketData(connection, stream);
   }
   // The cooldown travels as a 7-bit unit float.
   stream->writeUnitFloat(mPowerupCooldown, 7);
}

void Player::readPacketData(GameConnection* connection, BitStream* stream)
{
   Parent::readPacketData(connection, stream);
   mChargeValue = stream->readInt(6);
   const S32 state = stream->readInt(NumStateBits);
   const S32 ticks = stream->readFlag() ? stream->readInt(RecoverTickBits) : 0;
   mJumpDelay = stream->readFlag() ? stream->readInt(JumpDelayBits) : 0;
   if (state > RecoverState)
   {
      NetConnection::setLastError("Invalid packet (player state).");
      return;
   }
   setState(ActionState(state), U32(ticks));
   mRecoverTicksLeft = ticks;

   Point3F pos;
   // A mounted player keeps its last delta position, because none was sent.
   if (stream->readFlag())
   {
      stream->read(&pos.x);
      stream->read(&pos.y);
      stream->read(&pos.z);
      stream->read(&mVelocity.x);
      stream->read(&mVelocity.y);
      stream->read(&mVelocity.z);
      mJumpSurfaceLastContact = stream->readInt(4);
      stream->setCompressionPoint(pos);
   }
   else
      pos = mDelta.pos;
   // y stays 0, so the finite check below covers only the angles that arrive.
   Point3F head(mHead.x, 0, mHead.z);
   stream->read(&head.x);
   stream->read(&head.z);
   F32 heading = 0;
   stream->read(&heading);
   // NaN or infinity would reach the physics, the animation threads and the
   // container: the state is refused whole.
   const auto finite = [](const Point3F& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
   if (!finite(pos) || !finite(mVelocity) || !finite(head) || !std::isfinite(heading))
   {
      // The velocity may already hold the bad values just read, so it is zeroed before the
      // refusal.
      mVelocity.set(0, 0, 0);
      NetConnection::setLastError("Invalid packet (player position).");
      return;
   }
   // State is applied only after every received value has passed the check.
   mDelta.pos = pos;
   mHead.x = head.x;
   mHead.z = head.z;
   const Point3F rot(0, 0, heading);
   setPosition(pos, rot);
   mDelta.head = mHead;
   mDelta.rot = rot;

   if (stream->readFlag())
   {
      const S32 index = stream->readInt(NetConnection::GhostIdBitSize);
      ShapeBase* object = connection ? dynamic_cast<ShapeBase*>(connection->resolveGhost(index)) : nullptr;
      // The player's own data, or that of an object controlling it, would
      // nest without end.
      if (object && object != this) setControlObject(object);
      // setControlObject may refuse the object, so the link is checked after the call. Any failure
      // clears it and flags the packet before the nested data is read.
      if (!object || object == this || mControlObject != object)
      {
         setControlObject(nullptr);
         NetConnection::setLastError("Invalid packet.");
         return;
      }
      object->readPacketData(connection, stream);
   }
   else
      setControlObject(nullptr);
   mPowerupCooldown = stream->readUnitFloat(7);
}

// ---- between ticks ---------------------------------------------------------------------

void Player::interpolateTick(F32 dt)
{
   // The control object is interpolated first, then the player.
   if (mControlObject) mControlObject->interpolateTick(dt);
   Parent::interpolateTick(dt);
   // A disabled player is not moved by the delta here.
   if (getDamageState() == Disabled) return;

   // At dt 0 the render pose is exactly the delta's stored tick values.
   if (dt == 0)
   {
      mHead = mDelta.head;
      setRenderPosition(mDelta.pos, mDelta.rot, 0);
   }
   else
   {
      const Point3F pos = mDelta.pos + mDelta.posStep * dt;
      const Point3F rot = mDelta.rot + mDelta.rotStep * dt;
      mHead = mDelta.head + mDelta.headStep * dt;
      setRenderPosition(pos, rot, dt);
      // Camera shake reaches the render transform only for the client's own first-person player.
      if (camFXMgr && isClientControlObject() && isFirstPerson())
      {
         MatrixF mat = getRenderTransform();
         mat.mul(camFXMgr->getTransform());
         setRenderTransform(mat);
      }
   }
   updateLookAnimation();
   // Stored so that unpackUpdate's snap can re-aim posStep from this fraction.
   mDelta.dt = dt;
}

void Player::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   // The pointer goes null if updateActionThread deletes the player, and nothing touches the
   // object after that.
   SimObjectPtr<Player> alive(this);
   updateActionThread();
   if (!alive) return;
   updateAnimation(dt);
   // Sounds and particles run only on ghosts.
   if (isGhost()) updateClientEffects(dt);
   // The client's own player drives the camera effects; a dead one has none.
   if (camFXMgr && isClientControlObject())
   {
      if (getDamageState() != Enabled) camFXMgr->clear();
      camFXMgr->update(dt);
   }
}
