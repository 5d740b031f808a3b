/*
 * An invisible box, placed in a mission, that vehicles collide with. Its bottom centre sits at the
 * object's position. The server sends the whole transform, the scale and the dimensions in every
 * update, and the client rebuilds its box from them. For each collision query it hands the convex
 * system one BoxConvex part, owned by mConvexList.
 */
#include "game/vehicles/vehicleBlocker.h"

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(VehicleBlocker, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(VehicleBlocker, "An invisible box placed in a mission that vehicles collide with, to keep "
                                "them out of an area or on a track.");

VehicleBlocker::VehicleBlocker() : dimensions(0, 0, 0)
{
   // ScopeAlways makes every client keep a ghost, wherever its camera is.
   setNetFlags(Ghostable | ScopeAlways);
   mTypeMask = VehicleBlockerObjectType;
}

VehicleBlocker::~VehicleBlocker()
{
   mConvexList.deleteList();
}

void VehicleBlocker::initPersistFields()
{
   Parent::initPersistFields();
   addField("dimensions", TypePoint3F, Offset(dimensions, VehicleBlocker), 1, nullptr,
            "Half-width, half-depth and full height of the box in world units, measured from its position at "
            "the bottom centre.");
}

void VehicleBlocker::updateObjectBox()
{
   // For example, dimensions (2, 3, 5) give a box from (-2, -3, 0) to (2, 3, 5), so the box rises
   // from the position rather than being centred on it.
   mObjectBox.min.set(-dimensions.x, -dimensions.y, 0);
   mObjectBox.max.set(dimensions.x, dimensions.y, dimensions.z);
}

bool VehicleBlocker::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The object box must exist before resetWorldBox, which builds the world box from it.
   updateObjectBox();
   resetWorldBox();
   setRenderTransform(getTransform());
   addToScene();
   return true;
}

void VehicleBlocker::onRemove()
{
   mConvexList.deleteList();
   removeFromScene();
   Parent::onRemove();
}

U32 VehicleBlocker::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   const MatrixF& mat = getTransform();
   // All sixteen matrix entries are written as full floats on every update, whatever the mask
   // holds.
   for (U32 i = 0; i < 16; i++)
      stream->write(mat[i]);
   stream->write(mObjectScale.x);
   stream->write(mObjectScale.y);
   stream->write(mObjectScale.z);
   stream->write(dimensions.x);
   stream->write(dimensions.y);
   stream->write(dimensions.z);
   return retMask;
}

void VehicleBlocker::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   MatrixF mat;
   for (U32 i = 0; i < 16; i++)
      stream->read(&mat[i]);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   stream->read(&dimensions.x);
   stream->read(&dimensions.y);
   stream->read(&dimensions.z);
   updateObjectBox();
   // The scale first: the transform then places the scaled box.
   setObjectScale(scale);
   setWorldTransform(mat);
}

void VehicleBlocker::buildConvex(const Box3F& box, Convex* convex)
{
   // Drops earlier parts that no working list still refers to.
   mConvexList.deleteUnreferenced();
   if (!box.overlaps(getWorldBox())) return;
   CollisionWorkingList& head = convex->getWorkingList();
   // Returns early if this blocker's box is already in the query's working list, so it is never
   // added twice.
   for (CollisionWorkingList* n = head.wLink.mNext; n != &head; n = n->wLink.mNext)
      if (n->mConvex->mType == BoxConvexType && n->mConvex->mObject == this) return;
   BoxConvex* part = new BoxConvex;
   part->init(this);
   part->setBox(mObjectBox);
   // Linking the part into mConvexList lets onRemove and the destructor delete it.
   part->linkAfter(&mConvexList);
   convex->addToWorkingList(part);
}
