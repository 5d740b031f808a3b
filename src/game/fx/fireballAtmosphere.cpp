/*
 * Makes each client drop Debris fireballs from high above, around its own control camera, at a
 * steady rate. The data block names one DebrisData; packData sends only its id, and preload turns
 * that id back into a pointer on the receiving side. The object is ghosted to every client, and
 * its fields travel only in the initial update. On a ghost, advanceTime drives updateTimer, which
 * calls dropFireball once per period. onAdd writes startVelocity into the shared DebrisData's
 * terminalVelocity.
 */
#include "game/fx/fireballAtmosphere.h"

#include <cmath>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/fx/debris.h"
#include "game/gameConnection.h"
#include "math/mRandom.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(FireballAtmosphereData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(FireballAtmosphereData, "Names the debris that a FireballAtmosphere rains down.");
ImplementNetworkClass(FireballAtmosphere, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(FireballAtmosphere,
                "A sky that rains fireballs: every client drops pieces of debris at a steady rate from high "
                "above, around its own camera, falling along a chosen direction.");

IMPLEMENT_DATABLOCK_POINTER_TYPE(TypeFireballAtmosphereDataPtr, FireballAtmosphereData)

// ---- FireballAtmosphereData -------------------------------------------------------------------

FireballAtmosphereData::FireballAtmosphereData() : fireball(nullptr), fireballId(0) {}

void FireballAtmosphereData::initPersistFields()
{
   Parent::initPersistFields();
   addField("fireball", TypeDebrisDataPtr, Offset(fireball, FireballAtmosphereData), 1, nullptr,
            "DebrisData of the falling fireballs.");
}

bool FireballAtmosphereData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // A client arrives here with a null pointer and the id from unpackData. A failed lookup is only
   // logged and preload still succeeds, so fireball stays null and dropFireball returns without
   // dropping anything.
   if (!fireball && fireballId != 0 && !Sim::findDebrisData(SimObjectId(fireballId), fireball))
      Con::errorf("FireballAtmosphereData::preload: Invalid packet, bad datablockId(fireball): 0x%x",
                  U32(fireballId));
   return true;
}

void FireballAtmosphereData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // The resolved pointer wins; a block that holds only a received id sends that id on unchanged.
   const S32 id = fireball ? S32(fireball->getId()) : fireballId;
   // An id below DataBlockObjectIdFirst, including 0 for none, sends only a false flag. Any other
   // id sends its offset in 10 bits, so offsets 0 to 1023; for example, DataBlockObjectIdFirst + 5
   // is written as 5.
   if (stream->writeFlag(id >= S32(DataBlockObjectIdFirst)))
      stream->writeInt(id - DataBlockObjectIdFirst, 10);
}

void FireballAtmosphereData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Mirrors packData: a false flag gives 0, which preload treats as no fireball.
   fireballId = stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
}

// ---- FireballAtmosphere -----------------------------------------------------------------------

FireballAtmosphere::FireballAtmosphere()
    : mFireballData(nullptr), mDropRadius(600), mDropsPerMinute(3), mMinDropAngle(0), mMaxDropAngle(30),
      mStartVelocity(20), mDropHeight(500), mDropDir(0.5f, 0.5f, -0.5f), mDropTimer(0)
{
   // ScopeAlways gives every client a ghost wherever its camera is, because the drops are placed
   // around each client's own camera.
   mNetFlags |= Ghostable | ScopeAlways;
}

void FireballAtmosphere::initPersistFields()
{
   Parent::initPersistFields();
   addField("dropRadius", TypeF32, Offset(mDropRadius, FireballAtmosphere), 1, nullptr,
            "Greatest horizontal distance in units from the camera at which fireballs land (at least a tenth "
            "of it).");
   addField("dropsPerMinute", TypeF32, Offset(mDropsPerMinute, FireballAtmosphere), 1, nullptr,
            "Number of fireballs per minute; 0 drops none.");
   addField("minDropAngle", TypeF32, Offset(mMinDropAngle, FireballAtmosphere), 1, nullptr,
            "Least angle in degrees between a fireball's path and dropDir.");
   addField("maxDropAngle", TypeF32, Offset(mMaxDropAngle, FireballAtmosphere), 1, nullptr,
            "Greatest angle in degrees between a fireball's path and dropDir.");
   addField("startVelocity", TypeF32, Offset(mStartVelocity, FireballAtmosphere), 1, nullptr,
            "Speed of a fireball in units per second; it also becomes the fireball DebrisData's "
            "terminalVelocity.");
   addField("dropHeight", TypeF32, Offset(mDropHeight, FireballAtmosphere), 1, nullptr,
            "Height (world z) in units at which fireballs start.");
   addField("dropDir", TypePoint3F, Offset(mDropDir, FireballAtmosphere), 1, nullptr,
            "Main direction in which fireballs fall; it must point downward.");
}

bool FireballAtmosphere::onNewDataBlock(GameBaseData* dataBlock)
{
   // The class is checked before Parent runs, so a data block of the wrong class is rejected
   // without touching the parent's state.
   FireballAtmosphereData* data = dynamic_cast<FireballAtmosphereData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mFireballData = data;
   scriptOnNewDataBlock();
   return true;
}

bool FireballAtmosphere::onAdd()
{
   if (!Parent::onAdd()) return false;
   mFireballData = dynamic_cast<FireballAtmosphereData*>(mDataBlock);
   // This writes into the shared DebrisData, so every user of that data block sees the new
   // terminalVelocity; if several atmospheres share it, the last one added sets the value.
   if (mFireballData && mFireballData->fireball) mFireballData->fireball->terminalVelocity = mStartVelocity;
   // A zero-length direction is left as it is, because normalizing divides by the length.
   if (mDropDir.len() > 0) mDropDir.normalize();
   // The box covers practically the whole world, so the object is never culled out of the scene.
   mObjectBox.min.set(-1e6f, -1e6f, -1e6f);
   mObjectBox.max.set(1e6f, 1e6f, 1e6f);
   resetWorldBox();
   addToScene();
   return true;
}

void FireballAtmosphere::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

void FireballAtmosphere::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   // Only ghosts count time and drop fireballs; the server's timer stays at 0.
   if (isGhost()) updateTimer(dt);
}

void FireballAtmosphere::updateTimer(F32 dt)
{
   // A rate of 0 or less would make the period infinite or negative.
   if (!(mDropsPerMinute > 0)) return;
   mDropTimer += dt;
   // Example: 3 drops a minute give a period of 20 s. A timer of 20.5 drops one fireball and keeps
   // 0.5. Each call drops at most one, so a long frame leaves the surplus in the timer, and the
   // following frames drop one each.
   const F32 period = 60.0f / mDropsPerMinute;
   if (mDropTimer > period)
   {
      mDropTimer -= period;
      dropFireball();
   }
}

void FireballAtmosphere::dropFireball()
{
   GameConnection* connection = GameConnection::getServerConnection();
   if (!connection || !mFireballData || !mFireballData->fireball) return;
   MatrixF camera(true);
   // The period has already been taken off the timer, so a frame without a camera loses that drop.
   if (!connection->getControlCameraTransform(0, &camera)) return;
   const Point3F centre = camera.getPosition();

   // v is the launch velocity: a direction near mDropDir, between the minimum and maximum angles,
   // scaled by mStartVelocity.
   const Point3F v = perturbDirection(mDropDir, mMinDropAngle, mMaxDropAngle, 0, 360) * mStartVelocity;
   // A flight that does not fall never reaches the drop height's line.
   if (std::fabs(v.z) < 1e-6f) return;
   // u is turned 90 degrees from straight down, so it is horizontal; it gives the direction of the
   // landing point from the camera.
   const Point3F u = perturbDirection(Point3F(0, 0, -1), 90, 90, 0, 360);
   // d lies between 0.1 and 1.0 times the radius: with 600 that is 60 to 600 units.
   const F32 d = (globalRandom.randF() * 0.9f + 0.1f) * mDropRadius;
   // k steps back along v from the landing point to the drop height. Example: v = (10, 0, -10) and
   // height 500 give k = -50 and a start offset of (-500, 0, 500). Flying along v for 50 s then
   // reaches world z 0 at centre + d·u. The landing is at world z 0, not at camera height.
   const F32 k = mDropHeight / v.z;
   const Point3F start(centre.x + d * u.x + k * v.x, centre.y + d * u.y + k * v.y, v.z * k);

   Debris* fireball = new Debris;
   fireball->setDataBlock(mFireballData->fireball);
   if (!fireball->registerOrFree()) return;
   // The start state is set only after registration succeeded.
   fireball->setInitialState(start, v);
}

bool FireballAtmosphere::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // The scene state is recorded, but nothing is drawn; returning false adds no render image.
   setLastSceneState(state, stateKey);
   return false;
}

U32 FireballAtmosphere::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   // The fields are sent only with the initial update. Their order must match unpackUpdate,
   // including max before min.
   if (stream->writeFlag(mask & InitialUpdateMask))
   {
      stream->write(mDropRadius);
      stream->write(mDropsPerMinute);
      stream->write(mMaxDropAngle);
      stream->write(mMinDropAngle);
      stream->write(mStartVelocity);
      stream->write(mDropHeight);
      stream->write(mDropDir.x);
      stream->write(mDropDir.y);
      stream->write(mDropDir.z);
   }
   return result;
}

void FireballAtmosphere::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // Same order as packUpdate; the flag is false on every later update, so these fields keep their
   // first values.
   if (stream->readFlag())
   {
      stream->read(&mDropRadius);
      stream->read(&mDropsPerMinute);
      stream->read(&mMaxDropAngle);
      stream->read(&mMinDropAngle);
      stream->read(&mStartVelocity);
      stream->read(&mDropHeight);
      stream->read(&mDropDir.x);
      stream->read(&mDropDir.y);
      stream->read(&mDropDir.z);
   }
}
