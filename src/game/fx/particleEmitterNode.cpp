/*
 * Places a particle emitter in the world and keeps it fed on clients. The server object holds the
 * transform and the ParticleEmitterData and ghosts them; unpackUpdate carries the data block as an
 * id that onAdd resolves. Only the client ghost builds a ParticleEmitter. Each advanceTime it
 * ejects at the node's origin, along its up axis, for the frame's time scaled by the node data's
 * timeMultiple. On removal, or when a new emitter data block arrives, the old emitter is handed
 * over with deleteWhenEmpty, so its live particles run out instead of vanishing.
 */
#include "game/fx/particleEmitterNode.h"

#include <cstdlib>

#include "console/console.h"
#include "core/bitStream.h"
#include "game/fx/particleEmitter.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(ParticleEmitterNodeData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(ParticleEmitterNodeData,
                "Settings shared by ParticleEmitterNodes; at present only how fast their emitters eject.");
ImplementNetworkClass(ParticleEmitterNode, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(
    ParticleEmitterNode,
    "A particle emitter placed in a mission: it ejects the particles of its ParticleEmitterData for ever "
    "along its own up axis (fire, smoke, fountains). Clients run it; the server only places it.");

// ---- ParticleEmitterNodeData ---------------------------------------------------------------

ParticleEmitterNodeData::ParticleEmitterNodeData() : timeMultiple(1.0f) {}

void ParticleEmitterNodeData::initPersistFields()
{
   Parent::initPersistFields();
   addField("timeMultiple", TypeF32, Offset(timeMultiple, ParticleEmitterNodeData), 1, nullptr,
            "Speed of the emitter's ejection clock relative to game time, 0.01 to 100; 2 ejects particles "
            "twice as often.");
}

bool ParticleEmitterNodeData::onAdd()
{
   if (!Parent::onAdd()) return false;
   if (timeMultiple < 0.01f || timeMultiple > 100.0f)
   {
      Con::warnf("ParticleEmitterNodeData::onAdd(%s): timeMultiple must be between 0.01 and 100",
                 getName() ? getName() : "");
      // Out-of-range values are pulled to the nearer end, e.g. 0.001 becomes 0.01 and 500 becomes
      // 100.
      timeMultiple = timeMultiple < 0.01f ? 0.01f : 100.0f;
   }
   return true;
}

void ParticleEmitterNodeData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // The field order here must match unpackData.
   stream->write(timeMultiple);
}

void ParticleEmitterNodeData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&timeMultiple);
}

// ---- ParticleEmitterNode -------------------------------------------------------------------

ParticleEmitterNode::ParticleEmitterNode()
    : mNodeData(nullptr), mEmitterDatablock(nullptr), mEmitterDatablockId(0), mVelocity(1.0f)
{
   // Ghostable, so each client gets a ghost to run the emitter on.
   mNetFlags |= Ghostable;
   mTypeMask |= 0x2; // $TypeMasks::EnvironmentObjectType
}

ParticleEmitterNode::~ParticleEmitterNode() {}

void ParticleEmitterNode::initPersistFields()
{
   Parent::initPersistFields();
   addField("emitter", TypeParticleEmitterDataPtr, Offset(mEmitterDatablock, ParticleEmitterNode), 1, nullptr,
            "The ParticleEmitterData whose particles the node ejects.");
   addField("velocity", TypeF32, Offset(mVelocity, ParticleEmitterNode), 1, nullptr,
            "Speed in units per second along the node's up axis that particles inherit as the emitter's own "
            "velocity (scaled by their inheritedVelFactor); it is not sent to clients, which use 1.");
}

bool ParticleEmitterNode::onNewDataBlock(GameBaseData* dataBlock)
{
   ParticleEmitterNodeData* data = dynamic_cast<ParticleEmitterNodeData*>(dataBlock);
   // Any other data block class is refused before the parent sees it.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mNodeData = data;
   scriptOnNewDataBlock();
   return true;
}

ParticleEmitter* ParticleEmitterNode::makeEmitter(ParticleEmitterData* data)
{
   ParticleEmitter* emitter = new ParticleEmitter;
   emitter->setDataBlock(data);
   // An emitter that fails to register was never handed over, so the node deletes it itself here.
   if (!emitter->registerObject())
   {
      Con::warnf("Could not register base emitter for particle of class: %s",
                 mDataBlock && mDataBlock->getName() ? mDataBlock->getName() : "");
      delete emitter;
      return nullptr;
   }
   return emitter;
}

bool ParticleEmitterNode::onAdd()
{
   if (!Parent::onAdd()) return false;
   mNodeData = dynamic_cast<ParticleEmitterNodeData*>(mDataBlock);
   if (!mNodeData) return false;

   // On a client the pointer is still null here and the id comes from unpackUpdate; a bad id is
   // logged, and the add then fails below.
   if (!mEmitterDatablock && mEmitterDatablockId != 0)
      if (!Sim::findParticleEmitterData(SimObjectId(mEmitterDatablockId), mEmitterDatablock))
         Con::errorf("ParticleEmitterNode::onAdd: Invalid packet, bad datablockId(mEmitterDatablock): %d",
                     mEmitterDatablockId);
   if (!mEmitterDatablock) return false;

   if (isGhost())
   {
      ParticleEmitter* emitter = makeEmitter(mEmitterDatablock);
      if (!emitter) return false;
      mEmitter = emitter;
   }

   // A unit cube around the node's origin, since the node has no shape of its own.
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   resetWorldBox();
   addToScene();
   return true;
}

void ParticleEmitterNode::onRemove()
{
   removeFromScene();
   if (isGhost() && mEmitter)
   {
      // Once handed over, the emitter deletes itself after its last particle; the node must not
      // delete it.
      mEmitter->deleteWhenEmpty();
      mEmitter = nullptr;
   }
   Parent::onRemove();
}

void ParticleEmitterNode::onGroupAdd()
{
   Parent::onGroupAdd();
   // Puts the emitter in the same group as the node.
   if (mEmitter && getGroup()) getGroup()->addObject(mEmitter);
}

void ParticleEmitterNode::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (!mEmitter || !mNodeData) return;
   Point3F axis(0, 0, 1);
   // mulV turns only the direction, so the node's up axis in world space gets no translation.
   mObjectToWorld.mulV(axis);
   const Point3F point = mObjectToWorld.getPosition();
   // E.g. dt 0.032 s with timeMultiple 2 gives 64 ms of ejection.
   const U32 ms = U32(mNodeData->timeMultiple * dt * 1000.0f);
   // Start and end are the same point, so every particle leaves from the node's origin. Clients
   // never receive velocity, so there it is the default 1.
   mEmitter->emitParticlesBetween(point, point, axis, axis * mVelocity, ms);
}

void ParticleEmitterNode::setEmitterDataBlock(ParticleEmitterData* data)
{
   // Only a client ghost has an emitter, so on the server this does nothing.
   if (!data || !mEmitter) return;
   mEmitterDatablock = data;
   // The new emitter is made before the old one is let go; if making it fails, the old emitter
   // keeps ejecting.
   ParticleEmitter* emitter = makeEmitter(data);
   if (!emitter) return;
   mEmitter->deleteWhenEmpty();
   mEmitter = emitter;
}

U32 ParticleEmitterNode::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   // The full 4x4 transform goes as 16 floats in every update, whatever the mask.
   for (S32 i = 0; i < 16; i++)
      stream->write(mObjectToWorld[i]);
   stream->write(mObjectScale.x);
   stream->write(mObjectScale.y);
   stream->write(mObjectScale.z);
   // Sent as a 10-bit offset from DataBlockObjectIdFirst; unpackUpdate adds the offset back.
   if (stream->writeFlag(mEmitterDatablock != nullptr))
      stream->writeInt(S32(mEmitterDatablock->getId() - DataBlockObjectIdFirst), 10);
   return result;
}

void ParticleEmitterNode::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   MatrixF transform;
   for (S32 i = 0; i < 16; i++)
      stream->read(&transform[i]);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   mEmitterDatablockId = stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : 0;
   // The scale is applied before the transform.
   setObjectScale(scale);
   setWorldTransform(transform);
}

ConsoleMethod(ParticleEmitterNode, setEmitterDataBlock, void, 3, 3, "(data)")
{
   // argv[2] is tried first as a numeric id, then as a name; objects that are not
   // ParticleEmitterData are ignored.
   SimObject* found = Sim::findObject(SimObjectId(std::atoi(argv[2])));
   if (!found) found = Sim::findObject(argv[2]);
   if (ParticleEmitterData* data = dynamic_cast<ParticleEmitterData*>(found))
      object->setEmitterDataBlock(data);
}
