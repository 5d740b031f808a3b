// The shape object on the wire: the ghost update and the control-object
// packet data.

#include "game/dataBlockRefs.h"
#include "game/shapeBase/shapeBase.h"

#include <cstring>

#include "audio/audioDataBlock.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

// ---- ghosting -----------------------------------------------------------------------------

namespace
{
// Bits of a datablock id on the wire (ids 3 to 1026).
const S32 DataBlockIdBits = 10;
// Bits 5, 6 and 8 to 24: everything this class sends.
const U32 ShapeBaseUpdateBits = 0x1ffff60;
// Name, cloak, shield, invincibility and skin.
const U32 SecondGroupBits = 0x1e20;
// These bit widths cap the values: sequence indices up to 63, fire counts 0 to 7 and mount nodes
// up to 31.
const S32 DamageStateBits = 2;
const S32 ThreadSequenceBits = 6;
const S32 FireCountBits = 3;
const S32 MountNodeBits = 5;
} // namespace

// Writes this class's part of a ghost update after the parent's. A leading flag says whether any
// of its bits are set, each group has its own flag, and within a group each slot has one, so
// unpackUpdate must read in exactly this order. Anything that cannot go out yet is returned in
// retMask for a later packet.
U32 ShapeBase::packUpdate(NetConnection* con, U32 mask, BitStream* stream)
{
   U32 retMask = Parent::packUpdate(con, mask, stream);

   // On a first update, idle sounds, unset threads and empty image slots are dropped from the
   // mask, so the new ghost gets no records for them.
   if (mask & InitialUpdateMask)
   {
      // A first update sends only what is there.
      for (U32 i = 0; i < MaxSoundThreads; i++)
         if (!mSoundThread[i].play) mask &= ~(SoundMaskN << i);
      for (U32 i = 0; i < MaxScriptThreads; i++)
         if (mScriptThread[i].sequence == -1) mask &= ~(ThreadMaskN << i);
      for (U32 i = 0; i < MaxMountedImages; i++)
         if (!mMountedImageList[i].dataBlock) mask &= ~(ImageMaskN << i);
   }

   // One false bit stands for an update that has none of this class's bits.
   if (!stream->writeFlag(mask & ShapeBaseUpdateBits)) return retMask;

   if (stream->writeFlag(mask & DamageMask))
   {
      // Damage goes as a 6-bit fraction of maxDamage, so 30 of 120 is sent as 0.25. The client
      // multiplies it back by its own maxDamage.
      F32 fraction =
          mShapeBaseData && mShapeBaseData->maxDamage > 0 ? mDamage / mShapeBaseData->maxDamage : 0;
      fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
      stream->writeUnitFloat(fraction, 6);
      stream->writeInt(mDamageState, DamageStateBits);
      stream->writeNormalVector(mDamageDir, 8);
   }

   // Covers every thread slot. If ThreadMaskN is bit k, shifting by MaxScriptThreads, subtracting
   // one and clearing the bits below k leaves one bit per thread, starting at k.
   const U32 threadBits = ((ThreadMaskN << MaxScriptThreads) - 1) & ~(ThreadMaskN - 1);
   if (stream->writeFlag(mask & threadBits))
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         const Thread& st = mScriptThread[i];
         // A slot with no sequence is sent as a bare false flag, which unpackUpdate skips.
         if (stream->writeFlag(st.sequence != -1 && (mask & (ThreadMaskN << i))))
         {
            stream->writeInt(st.sequence, ThreadSequenceBits);
            stream->writeInt(S32(st.state), 2);
            stream->writeFlag(st.forward);
            stream->writeFlag(st.atEnd);
         }
      }

   const U32 soundBits = ((SoundMaskN << MaxSoundThreads) - 1) & ~(SoundMaskN - 1);
   if (stream->writeFlag(mask & soundBits))
      for (U32 i = 0; i < MaxSoundThreads; i++)
      {
         const Sound& st = mSoundThread[i];
         // Each slot sends a changed flag and a playing flag. Only a playing sound carries its
         // profile, sent as an id offset from DataBlockObjectIdFirst.
         if (stream->writeFlag(mask & (SoundMaskN << i)))
            if (stream->writeFlag(st.play && st.profile))
               stream->writeInt(S32(st.profile->getId()) - DataBlockObjectIdFirst, DataBlockIdBits);
      }

   const U32 imageBits = ((ImageMaskN << MaxMountedImages) - 1) & ~(ImageMaskN - 1);
   if (stream->writeFlag(mask & imageBits))
      for (U32 i = 0; i < MaxMountedImages; i++)
      {
         const MountedImage& image = mMountedImageList[i];
         // Only the low three bits of fireCount are sent, and the client compares counters, so a
         // wrap from 7 to 0 still reads as a new shot.
         if (!stream->writeFlag(mask & (ImageMaskN << i))) continue;
         if (stream->writeFlag(image.dataBlock))
            stream->writeInt(S32(image.dataBlock->getId()) - DataBlockObjectIdFirst, DataBlockIdBits);
         con->packNetStringHandle(stream, image.skinNameHandle);
         stream->writeFlag(image.wet);
         stream->writeFlag(image.ammo);
         stream->writeFlag(image.loaded);
         stream->writeFlag(image.target);
         stream->writeFlag(image.triggerDown);
         stream->writeInt(S32(image.fireCount & 7), FireCountBits);
         // Only the first update carries whether the image is firing, and unpackUpdate reads that
         // bit only before the ghost is added.
         if (mask & InitialUpdateMask) stream->writeFlag(isImageFiring(i));
      }

   if (stream->writeFlag(mask & SecondGroupBits))
   {
      if (stream->writeFlag(mask & CloakMask))
      {
         stream->writeFlag(mCloaked);
         stream->writeFlag(getControllingClient() != nullptr);
         // Sends either a fade that is running past its delay, with its direction and duration, or
         // just whether the shape is fully visible.
         if (stream->writeFlag(mFading && mFadeDelay <= mFadeElapsedTime))
         {
            stream->writeFlag(mFadeOut);
            stream->write(mFadeTime);
         }
         else
            stream->writeFlag(mFadeVal == 1.0f);
      }
      if (stream->writeFlag(mask & NameMask)) con->packNetStringHandle(stream, mShapeNameHandle);
      if (stream->writeFlag(mask & ShieldMask))
      {
         stream->writeNormalVector(mShieldNormal, 8);
         stream->writeUnitFloat(getEnergyValue(), 5);
      }
      if (stream->writeFlag(mask & InvincibleMask))
      {
         stream->write(mInvincibleTime);
         stream->write(mInvincibleSpeed);
      }
      if (stream->writeFlag(mask & SkinMask)) con->packNetStringHandle(stream, mSkinNameHandle);
   }

   // The mount record is a changed flag, then a mounted flag, a ghost index and a node. An
   // unmounted shape in its first update sends only the false changed flag, since the new ghost
   // has no mount to clear.
   if (mask & MountedMask)
   {
      if (mMount.object)
      {
         const S32 index = con->getGhostIndex(mMount.object);
         if (stream->writeFlag(index != -1))
         {
            stream->writeFlag(true);
            stream->writeInt(index, NetConnection::GhostIdBitSize);
            stream->writeInt(S32(mMount.node), MountNodeBits);
         }
         else
            // The mount has no ghost here yet: try again with a later packet.
            retMask |= MountedMask;
      }
      else if (mask & InitialUpdateMask)
         stream->writeFlag(false);
      else
      {
         stream->writeFlag(true);
         stream->writeFlag(false);
      }
   }
   else
      stream->writeFlag(false);

   return retMask;
}

// Reads fields in packUpdate's order. It stops at the first invalid value with the connection's
// last error set, and an error the parent already set ends it before anything here is read.
void ShapeBase::unpackUpdate(NetConnection* con, BitStream* stream)
{
   Parent::unpackUpdate(con, stream);
   if (NetConnection::getLastError()[0]) return;
   if (!stream->readFlag()) return;

   if (stream->readFlag())
   {
      // Without a data block maxDamage is taken as 1, so the received fraction becomes the damage
      // itself.
      const F32 maxDamage = mShapeBaseData ? mShapeBaseData->maxDamage : 1.0f;
      F32 damage = stream->readUnitFloat(6) * maxDamage;
      damage = damage < 0 ? 0 : (damage > maxDamage ? maxDamage : damage);
      const S32 state = stream->readInt(DamageStateBits);
      if (state >= NumDamageStates)
      {
         NetConnection::setLastError("Invalid packet (damage state).");
         return;
      }
      Point3F dir;
      stream->readNormalVector(&dir, 8);
      const DamageState previous = mDamageState;
      mDamage = damage;
      mDamageState = DamageState(state);
      mDamageDir = dir;
      // blowUp runs only on a change into Destroyed after the ghost is added, so a ghost first
      // seen already destroyed does not explode.
      if (isProperlyAdded() && previous != Destroyed && mDamageState == Destroyed) blowUp();
      updateDamageLevel();
      updateDamageState();
   }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         if (!stream->readFlag()) continue;
         Thread& st = mScriptThread[i];
         const S32 sequence = stream->readInt(ThreadSequenceBits);
         const U32 state = U32(stream->readInt(2));
         const bool forward = stream->readFlag();
         const bool atEnd = stream->readFlag();
         // Sequence and state are checked before anything is stored; the sequence is checked only
         // when an instance exists. A live thread on the same sequence is just updated, and
         // otherwise the sequence is set anew.
         if ((mShapeInstance && sequence >= S32(mShapeInstance->getShape()->sequences.size())) ||
             state > Thread::Pause)
         {
            NetConnection::setLastError("Invalid packet (script thread).");
            return;
         }
         st.state = state;
         st.forward = forward;
         st.atEnd = atEnd;
         if (st.thread && st.sequence == sequence)
            updateThread(st);
         else
            setThreadSequence(i, sequence, false);
      }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxSoundThreads; i++)
      {
         if (!stream->readFlag()) continue;
         Sound& st = mSoundThread[i];
         st.play = stream->readFlag();
         if (st.play)
         {
            // The id is stored with the profile pointer cleared, so no old pointer goes with the
            // new id.
            st.profileId = stream->readInt(DataBlockIdBits) + DataBlockObjectIdFirst;
            st.profile = nullptr;
         }
         if (isProperlyAdded()) updateAudioState(st);
      }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxMountedImages; i++)
      {
         if (!stream->readFlag()) continue;
         ShapeBaseImageData* data = nullptr;
         if (stream->readFlag())
         {
            // The offset is added back to the wire id. An id that is not an image data block
            // rejects the packet.
            const SimObjectId id = SimObjectId(stream->readInt(DataBlockIdBits) + DataBlockObjectIdFirst);
            data = dynamic_cast<ShapeBaseImageData*>(SimDataBlock::findById(id));
            if (!data)
            {
               NetConnection::setLastError("Invalid packet (mounted images).");
               return;
            }
         }
         U32 skin = 0;
         con->unpackNetStringHandle(stream, &skin);
         const bool wet = stream->readFlag();
         const bool ammo = stream->readFlag();
         const bool loaded = stream->readFlag();
         const bool target = stream->readFlag();
         const bool triggerDown = stream->readFlag();
         const U32 fireCount = U32(stream->readInt(FireCountBits));

         MountedImage& image = mMountedImageList[i];
         // The image is reset only when its data block or skin changed. The handle read from the
         // stream is released afterwards.
         if (image.dataBlock != data || image.skinNameHandle != skin)
            setImage(i, data, skin, loaded, ammo, triggerDown, false);
         if (skin && gNetStringTable) gNetStringTable->removeString(skin);
         if (image.dataBlock)
         {
            image.wet = wet;
            image.ammo = ammo;
            image.loaded = loaded;
            image.target = target;
            image.triggerDown = triggerDown;
         }

         if (isProperlyAdded())
         {
            // A changed fire count means a shot since the last update. The image jumps to its fire
            // state, and a weapon fire light restarts its timer.
            if (image.dataBlock && fireCount != image.fireCount)
            {
               image.fireCount = fireCount;
               if (image.dataBlock->fireState >= 0) setImageState(i, U32(image.dataBlock->fireState), true);
               if (image.dataBlock && image.dataBlock->lightType == ShapeBaseImageData::WeaponFireLight)
                  image.lightStart = Sim::getCurrentTime();
            }
            updateImageState(i, 0);
         }
         else
         {
            // This is the extra firing bit that packUpdate writes only in the first update.
            const bool firing = stream->readFlag();
            if (image.dataBlock)
            {
               image.fireCount = fireCount;
               if (firing && image.dataBlock->fireState >= 0)
                  setImageState(i, U32(image.dataBlock->fireState), true);
            }
         }
      }

   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         setCloakedState(stream->readFlag());
         mHasControllingClient = stream->readFlag();
         if (stream->readFlag())
         {
            mFading = true;
            mFadeOut = stream->readFlag();
            mFadeVal = mFadeOut ? 1.0f : 0.0f;
            stream->read(&mFadeTime);
            mFadeElapsedTime = 0;
            mFadeDelay = 0;
         }
         else
            mFadeVal = stream->readFlag() ? 1.0f : 0.0f;
      }
      if (stream->readFlag())
      {
         U32 name = 0;
         con->unpackNetStringHandle(stream, &name);
         if (mShapeNameHandle && gNetStringTable) gNetStringTable->removeString(mShapeNameHandle);
         mShapeNameHandle = name;
      }
      if (stream->readFlag())
      {
         Point3F normal;
         stream->readNormalVector(&normal, 8);
         stream->readUnitFloat(5);
      }
      if (stream->readFlag())
      {
         F32 time = 0, speed = 0;
         stream->read(&time);
         stream->read(&speed);
         setupInvincibleEffect(time, speed);
      }
      if (stream->readFlag())
      {
         U32 skin = 0;
         con->unpackNetStringHandle(stream, &skin);
         // A different skin replaces the current one unless mSkinOverride is set. Zeroing skin
         // once it is kept means the release below frees only a handle that was not taken.
         if (skin != mSkinNameHandle && !mSkinOverride)
         {
            if (mSkinNameHandle && gNetStringTable) gNetStringTable->removeString(mSkinNameHandle);
            mSkinNameHandle = skin;
            skin = 0;
            if (mShapeInstance && mSkinNameHandle) mShapeInstance->reSkinName(getSkinNameText());
         }
         if (skin && gNetStringTable) gNetStringTable->removeString(skin);
      }
   }

   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         // The mount ghost must resolve and must not already be mounted on this shape, or the
         // packet is rejected. mountObject then takes this shape off any earlier mount.
         const S32 index = stream->readInt(NetConnection::GhostIdBitSize);
         const U32 node = U32(stream->readInt(MountNodeBits));
         ShapeBase* mount = dynamic_cast<ShapeBase*>(con->resolveGhost(index));
         if (!mount)
         {
            NetConnection::setLastError("Invalid packet from server.");
            return;
         }
         // A mount on itself or on something mounted on it would loop.
         if (mount->isMountedOn(this))
         {
            NetConnection::setLastError("Invalid packet (mount cycle).");
            return;
         }
         mount->mountObject(this, node);
      }
      else
         unmount();
   }
}

// ---- control-object data ----------------------------------------------------------------

void ShapeBase::writePacketData(GameConnection* con, BitStream* stream)
{
   // Energy level, then recharge rate; readPacketData reads them in the same order.
   Parent::writePacketData(con, stream);
   stream->write(getEnergyLevel());
   stream->write(mRechargeRate);
}

void ShapeBase::readPacketData(GameConnection* con, BitStream* stream)
{
   Parent::readPacketData(con, stream);
   F32 energy = 0;
   stream->read(&energy);
   setEnergyLevel(energy);
   stream->read(&mRechargeRate);
}

// The static buffer is reused across calls. Only the bytes actually written are hashed and then
// zeroed, so the next call starts clean.
U32 ShapeBase::getPacketDataChecksum(GameConnection* con)
{
   // The packet data written to a scratch stream, then its CRC-32.
   static U8 buffer[1500];
   BitStream stream(buffer, sizeof(buffer));
   writePacketData(con, &stream);
   const U32 byteCount = stream.getPosition();
   const U32 crc = calculateCRC(0xFFFFFFFF, byteCount, buffer);
   std::memset(buffer, 0, byteCount);
   return crc;
}
