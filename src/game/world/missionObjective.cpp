/*
 * Implements a mission goal that is ghosted to every client and, unlike mission markers, always
 * sits in the scene. On the server its data block's scripts run on add, on a new data block and on
 * remove. activate and deactivate switch mActive and call onActivate or onDeactivate. Position,
 * scale and the active flag each go to clients under their own mask bit, and radar icons are
 * returned only while the objective is active.
 */
#include "game/world/missionObjective.h"

#include "console/console.h"
#include "core/bitStream.h"
#include "lighting/qkObjectLighting.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(MissionObjectiveData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(MissionObjectiveData, "The data block of a mission objective; its scripts' onAdd and "
                                      "onNewDataBlock are called for each objective.");
ImplementNetworkClass(MissionObjective, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(MissionObjective, "A goal placed in a mission that every client knows about; activate and "
                                  "deactivate switch it and call its data block's onActivate or "
                                  "onDeactivate. No HUD of the engine draws it or its radar icons.");

MissionObjective::MissionObjective()
{
   mTypeMask |= 0x1 | MissionObjectiveType;
   mNetFlags |= Ghostable | ScopeAlways;
}

bool MissionObjective::onNewDataBlock(GameBaseData* dataBlock)
{
   // A data block of any other class is refused before the parent sees it; the script callback
   // runs only on the server.
   if (!dynamic_cast<MissionObjectiveData*>(dataBlock) || !Parent::onNewDataBlock(dataBlock)) return false;
   if (!isGhost()) scriptOnNewDataBlock();
   return true;
}

bool MissionObjective::onAdd()
{
   if (!Parent::onAdd() || !getDataBlock()) return false;
   // Unlike a mission marker, the objective enters the scene whether or not the editor is on.
   addToScene();
   if (!isGhost()) scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

void MissionObjective::onRemove()
{
   // The script hears of the removal while the objective is still in the scene.
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
}

void MissionObjective::inspectPostApply()
{
   GameBase::inspectPostApply();
   // Sends the transform and scale edited in the inspector to clients.
   setMaskBits(PositionMask);
}

void MissionObjective::setWorldTransform(const MatrixF& transform)
{
   SceneObject::setWorldTransform(transform);
   setMaskBits(PositionMask);
}

void MissionObjective::installLights()
{
   qkInstallObjectLights(this);
}

void MissionObjective::uninstallLights()
{
   qkUninstallObjectLights(this);
}

bool MissionObjective::getLightMapColorBelow(ColorF* color)
{
   // Always reports a fixed mid grey as the light-map colour under the objective.
   color->set(0.5f, 0.5f, 0.5f, 1.0f);
   return true;
}

TextureRef MissionObjective::getRadarIcon() const
{
   // An inactive objective returns an empty texture; the const_cast lets this const method call
   // ShapeBase's non-const getter.
   return mActive ? const_cast<MissionObjective*>(this)->ShapeBase::getRadarIcon() : TextureRef();
}

TextureRef MissionObjective::getOffRadarIcon() const
{
   return mActive ? const_cast<MissionObjective*>(this)->ShapeBase::getOffRadarIcon() : TextureRef();
}

void MissionObjective::setActive(bool active)
{
   mActive = active;
   setMaskBits(ActiveMask);
   // Only the server calls the data block's onActivate or onDeactivate, passing the objective's
   // id; without a data block only the flag changes.
   if (!isGhost() && getDataBlock())
      Con::executef(getDataBlock(), 2, active ? "onActivate" : "onDeactivate", getIdReturnString(this));
}

U32 MissionObjective::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & PositionMask))
   {
      stream->writeTransform(getTransform());
      stream->write(getScale().x);
      stream->write(getScale().y);
      stream->write(getScale().z);
   }
   // The active state sits behind its own flag, so an update that leaves it unchanged costs a
   // single bit.
   if (stream->writeFlag(mask & ActiveMask)) stream->writeFlag(mActive);
   return retMask;
}

void MissionObjective::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      MatrixF mat;
      stream->readTransform(&mat);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      // Calls SceneObject's setter directly, so the received transform does not raise PositionMask
      // through this class's override.
      SceneObject::setWorldTransform(mat);
      setObjectScale(scale);
   }
   // Read in the order packUpdate wrote: transform and scale first, then the active flag.
   if (stream->readFlag()) mActive = stream->readFlag();
}

ConsoleMethod(MissionObjective, activate, void, 2, 2, "()")
{
   object->setActive(true);
}

ConsoleMethod(MissionObjective, deactivate, void, 2, 2, "()")
{
   object->setActive(false);
}

ConsoleMethod(MissionObjective, isActive, bool, 2, 2, "()")
{
   return object->isActive();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(MissionObjectiveData, onActivate, "%this, %obj", "the data block of the MissionObjective",
                   "On the server, when the objective is made active (activate).");
ConsoleCallbackDoc(MissionObjectiveData, onDeactivate, "%this, %obj",
                   "the data block of the MissionObjective",
                   "On the server, when the objective is made inactive (deactivate).");
