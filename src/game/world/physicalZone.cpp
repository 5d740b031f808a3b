/*
 * Implements a scene volume that changes the physics of objects inside it. On the server, onAdd
 * first clamps the multipliers and the force. setPolyhedron then fits the object box to the
 * polyhedron and rebuilds the TriggerVolume planes, and every transform change refreshes the
 * volume's transform and flags ZoneMask. packUpdate sends the transform, scale, polyhedron and
 * factors under ZoneMask, plus the active flag on every update; unpackUpdate applies them on the
 * client as polyhedron, then scale, then transform. testObject answers containment through the
 * volume, and buildConvex hands collision queries a box convex of the object box.
 */
#include "game/world/physicalZone.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "sceneGraph/objectTypes.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(PhysicalZone, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(PhysicalZone,
                "A region of the mission that changes the physics of shapes inside it: it can scale their "
                "velocity and gravity and push them with a force, for example for wind, lifts or low "
                "gravity. It can be switched on and off with activate and deactivate.");

namespace
{
// Clamps value to -limit..limit; true when it was outside.
bool clampTo(F32& value, F32 limit)
{
   // Example: 55 with limit 40 becomes 40 and returns true; -3 is left as it is and returns false.
   // A NaN fails both comparisons and is kept unchanged.
   if (value < -limit)
      value = -limit;
   else if (value > limit)
      value = limit;
   else
      return false;
   return true;
}
} // namespace

// The defaults are neutral: multipliers of 1 and zero force leave physics unchanged, and a new
// zone starts active. The unit object box is replaced once onAdd calls setPolyhedron.
PhysicalZone::PhysicalZone()
    : mVelocityMod(1.0f), mGravityMod(1.0f), mAppliedForce(0.0f, 0.0f, 0.0f), mActive(true)
{
   mTypeMask |= TypeMasks::PhysicalZoneObjectType;
   // ScopeAlways ghosts the zone to every client at any distance, so each client holds a copy to
   // query.
   mNetFlags |= Ghostable | ScopeAlways;
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
}

PhysicalZone::~PhysicalZone()
{
   // mConvexList owns the BoxConvex nodes made in buildConvex, so they are freed here.
   mConvexList.deleteList();
}

void PhysicalZone::initPersistFields()
{
   addGroup("Misc");
   addField("velocityMod", TypeF32, Offset(mVelocityMod, PhysicalZone), 1, nullptr,
            "Multiplier of a player's velocity, applied only in the movement passes (several a tick) in which "
            "the player's swept box meets a face of the zone: not while the player moves inside it away from "
            "its faces, and again at every pass at a face, so 2 doubles the speed at each pass and 0.5 can "
            "stall the player at the face. -40 to 40 (others are clamped with an error); players only.");
   addField("gravityMod", TypeF32, Offset(mGravityMod, PhysicalZone), 1, nullptr,
            "Multiplier of gravity inside the zone, -40 to 40; 0 is weightless. Players and hover and flying "
            "vehicles feel it; wheeled vehicles and items fall as usual.");
   addField("appliedForce", TypePoint3F, Offset(mAppliedForce, PhysicalZone), 1, nullptr,
            "Force in world axes pushed on players and hover and flying vehicles inside the zone, each axis "
            "-40000 to 40000; a player is pushed by it divided by its mass. Wheeled vehicles and items are "
            "not pushed.");
   addField("polyhedron", TypeTriggerPolyhedron, Offset(mPolyhedron, PhysicalZone), 1, nullptr,
            "The zone's shape: a corner point and three edge vectors, in the object's space.");
   endGroup("Misc");
}

bool PhysicalZone::onAdd()
{
   if (!Parent::onAdd()) return false;

   // Checked once here; later script changes are taken as they are.
   if (clampTo(mVelocityMod, 40.0f)) Con::errorf("PhysicalZone: velocity mod out of range.  [-40, 40]");
   if (clampTo(mGravityMod, 40.0f)) Con::errorf("PhysicalZone: GravityMod out of range.  [-40, 40]");
   static const char* const axes[3] = {"x", "y", "z"};
   for (U32 i = 0; i < 3; i++)
      if (clampTo(mAppliedForce[i], 40000.0f))
         Con::errorf("PhysicalZone: applied force: %s out of range.  [-40000, 40000]", axes[i]);

   // setPolyhedron is run on the polyhedron loaded from the mission to derive mObjectBox, the
   // world box and the volume planes from it.
   const Polyhedron copy = mPolyhedron;
   setPolyhedron(copy);
   addToScene();
   return true;
}

void PhysicalZone::onRemove()
{
   mConvexList.deleteList();
   removeFromScene();
   Parent::onRemove();
}

void PhysicalZone::setPolyhedron(const Polyhedron& poly)
{
   // The object box must be set before setWorldTransform, so that the world box is computed from
   // the new shape. On the server that call also flags ZoneMask. The planes are rebuilt last.
   if (&poly != &mPolyhedron) mPolyhedron = poly;
   mObjectBox = TriggerVolume::objectBoxOf(mPolyhedron);
   const MatrixF transform = mObjectToWorld;
   setWorldTransform(transform);
   mVolume.setPlanes(mPolyhedron, "PhysicalZone");
}

void PhysicalZone::updateVolumeTransform()
{
   // The volume tests points in object space, so it needs the inverse transform and the scale
   // after every move.
   mVolume.setTransform(mWorldToObject, mObjectScale);
}

void PhysicalZone::setWorldTransform(const MatrixF& transform)
{
   Parent::setWorldTransform(transform);
   updateVolumeTransform();
   // Clients only mirror the zone. The server flags ZoneMask so the new transform, scale and
   // polyhedron reach them.
   if (!isGhost()) setMaskBits(ZoneMask);
}

bool PhysicalZone::testObject(SceneObject* object)
{
   return mVolume.contains(object);
}

void PhysicalZone::activate()
{
   // Repeated calls do nothing and send nothing. A client's mActive changes only in unpackUpdate.
   if (isGhost() || mActive) return;
   mActive = true;
   setMaskBits(ActiveMask);
}

void PhysicalZone::deactivate()
{
   if (isGhost() || !mActive) return;
   mActive = false;
   setMaskBits(ActiveMask);
}

void PhysicalZone::buildConvex(const Box3F& box, Convex* convex)
{
   // Frees box convexes that no working list still references, before a new one may be added.
   mConvexList.deleteUnreferenced();

   // Moves the query box into the zone's unscaled object space. Example: with scale 2 on each
   // axis, a local box reaching (1,1,1) becomes (0.5,0.5,0.5) before the overlap test.
   Box3F local = box;
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(mObjectBox)) return;

   // The zone goes into a working list at most once; a BoxConvex of this zone already there means
   // nothing is added.
   CollisionWorkingList& head = convex->getWorkingList();
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      if (node->mConvex->mType == BoxConvexType && node->mConvex->mObject == this) return;

   BoxConvex* zoneBox = new BoxConvex;
   zoneBox->init(this);
   zoneBox->setBox(mObjectBox);
   // Linked into mConvexList, which owns it.
   zoneBox->linkAfter(&mConvexList);
   convex->addToWorkingList(zoneBox);
}

U32 PhysicalZone::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & ZoneMask))
   {
      stream->writeMatrixF(mObjectToWorld);
      stream->write(mObjectScale.x);
      stream->write(mObjectScale.y);
      stream->write(mObjectScale.z);
      packTriggerPolyhedron(stream, mPolyhedron);
      stream->write(mVelocityMod);
      stream->write(mGravityMod);
      stream->write(mAppliedForce.x);
      stream->write(mAppliedForce.y);
      stream->write(mAppliedForce.z);
   }
   // The active flag is written on every update, not only under ActiveMask, so ActiveMask only
   // forces an update to be sent.
   stream->writeFlag(mActive);
   return retMask;
}

void PhysicalZone::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      MatrixF transform;
      stream->readMatrixF(&transform);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      Polyhedron poly;
      // On a failed polyhedron read the method returns at once, leaving the transform, factors and
      // active flag as they were.
      if (!unpackTriggerPolyhedron(stream, &poly, "PhysicalZone")) return;
      stream->read(&mVelocityMod);
      stream->read(&mGravityMod);
      stream->read(&mAppliedForce.x);
      stream->read(&mAppliedForce.y);
      stream->read(&mAppliedForce.z);
      // The order matters: the polyhedron sets the object box, then scale, then setWorldTransform,
      // so the world box and the volume's inverse transform use the new box and scale.
      setPolyhedron(poly);
      setObjectScale(scale);
      setWorldTransform(transform);
   }
   mActive = stream->readFlag();
}

ConsoleMethod(PhysicalZone, activate, void, 2, 2, "Activate the physical zone's effects.")
{
   object->activate();
}

ConsoleMethod(PhysicalZone, deactivate, void, 2, 2, "Deactivate the physical zone's effects.")
{
   object->deactivate();
}
