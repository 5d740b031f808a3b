// The shape object among others: mounting, blowing up, water and zones,
// collision reports and the collision geometry.

#include "game/dataBlockRefs.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeBaseInternal.h"

#include <cstdio>
#include <new>

#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleDoc.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/world/physicalZone.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "math/mathUtils.h"
#include "shapes/tsPartInstance.h"
#include "terrain/waterBlock.h"

using ShapeBaseInternal::IdText;
using ShapeBaseInternal::allocTimeout;
using ShapeBaseInternal::freeTimeout;

namespace
{
ShapeBase::CollisionTimeout* sFreeTimeoutList = nullptr;
} // namespace

ShapeBase::CollisionTimeout* ShapeBaseInternal::allocTimeout()
{
   ShapeBase::CollisionTimeout* entry = sFreeTimeoutList;
   if (entry)
      sFreeTimeoutList = entry->next;
   else
      entry = static_cast<ShapeBase::CollisionTimeout*>(
          DataChunker::getFreeListChunker().alloc(sizeof(ShapeBase::CollisionTimeout)));
   return new (entry) ShapeBase::CollisionTimeout();
}

void ShapeBaseInternal::freeTimeout(ShapeBase::CollisionTimeout* entry)
{
   entry->~CollisionTimeout();
   entry->next = sFreeTimeoutList;
   sFreeTimeoutList = entry;
}

// ---- ShapeBaseConvex ---------------------------------------------------------------------

ShapeBaseConvex::ShapeBaseConvex() : hullId(-1), nodeTransform(nullptr), transform(true)
{
   mType = ShapeBaseConvexType;
}

// Binds the convex to one collision detail of the owner. hull indexes collisionDetails and
// collisionBounds, and bounds is that detail's box in object space. nodeTransform stays null
// unless a node is found for the detail's meshes; when one is found, getTransform composes it with
// the object's transform.
void ShapeBaseConvex::init(ShapeBase* owner, S32 hull, const Box3F& bounds)
{
   mObject = owner;
   hullId = hull;
   box = bounds;
   nodeTransform = nullptr;

   // The node of the detail's first mesh places the hull in the object.
   TSShapeInstance* instance = owner->getShapeInstance();
   const ShapeBaseData* data = owner->getShapeBaseData();
   // Without an instance or data block, nodeTransform stays null and getTransform falls back to
   // the plain object transform.
   if (!instance || !data) return;
   const TSShape* shape = instance->getShape();
   const S32 detail = data->collisionDetails[hull];
   const S32 subShape = shape->details[detail].subShapeNum;
   const S32 objectDetail = shape->details[detail].objectDetailNum;
   // A detail with no sub-shape has no meshes to search.
   if (subShape < 0) return;
   const S32 start = shape->subShapeFirstObject[subShape];
   const S32 end = start + shape->subShapeNumObjects[subShape];
   // Walks the sub-shape's objects in order and stops at the first that has a mesh at this detail
   // level and a node index inside mNodeTransforms.
   for (S32 i = start; i < end; i++)
   {
      const TSShapeInstance::MeshObjectInstance& mesh = instance->mMeshObjects[i];
      if (mesh.getMesh(objectDetail) && mesh.nodeIndex >= 0 &&
          mesh.nodeIndex < S32(instance->mNodeTransforms.size()))
      {
         nodeTransform = &instance->mNodeTransforms[mesh.nodeIndex];
         break;
      }
   }
}

// Looks the hull up through the data block on each call instead of caching it. It returns null
// when the data block or shape is gone or hullId is out of range, and support and getFeatures
// treat that as an empty hull.
const ConvexHullAccelerator* ShapeBaseConvex::getHull() const
{
   const ShapeBase* owner = static_cast<const ShapeBase*>(mObject);
   const ShapeBaseData* data = owner->getShapeBaseData();
   if (!data || data->shape.isNull() || hullId < 0 || hullId >= S32(data->collisionDetails.size())) return nullptr;
   return data->shape->getAccelerator(data->collisionDetails[hullId]);
}

// The hull sits in node space, so the object transform is multiplied by the node transform. For
// example, a node offset 2 up on an object at (10,0,0) places the hull at (10,0,2). The result
// lives in the member transform and is returned by reference, so the next call overwrites it.
const MatrixF& ShapeBaseConvex::getTransform()
{
   if (nodeTransform)
      transform.mul(mObject->getTransform(), *nodeTransform);
   else
      transform = mObject->getTransform();
   return transform;
}

Box3F ShapeBaseConvex::getBoundingBox()
{
   return getBoundingBox(mObject->getTransform(), mObject->getScale());
}

// Scales the stored box componentwise before moving it by mat. For example, (-1,-1,0)..(1,1,2)
// with scale (2,2,1) becomes (-2,-2,0)..(2,2,2), which is then placed in the world.
Box3F ShapeBaseConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale)
{
   Box3F scaled = box;
   scaled.min.convolve(scale);
   scaled.max.convolve(scale);
   mat.mul(scaled);
   return scaled;
}

Point3F ShapeBaseConvex::support(const Point3F& v) const
{
   return getHullSupport(getHull(), v);
}

// Returns the hull-space vertex farthest along v by a linear scan of dot products; on a tie the
// earliest vertex is kept. A null or empty hull gives the origin. For example, vertices (1,0,0)
// and (0,2,0) with v=(0,1,0) give dots 0 and 2, so (0,2,0) is returned.
Point3F getHullSupport(const ConvexHullAccelerator* hull, const Point3F& v)
{
   if (!hull || hull->vertexList.empty()) return Point3F(0, 0, 0);
   size_t best = 0;
   F32 bestDot = mDot(hull->vertexList[0], v);
   for (size_t i = 1; i < hull->vertexList.size(); i++)
   {
      const F32 dot = mDot(hull->vertexList[i], v);
      if (dot > bestDot)
      {
         bestDot = dot;
         best = i;
      }
   }
   return hull->vertexList[best];
}

// Finds the support vertex along n the same way, then decodes that vertex's emit string into
// feature. Vertices are transformed by mat and appended, and edges and faces refer to them by
// index. Decoding stops at the first short read or out-of-range index, and whatever was already
// appended stays in the feature.
void getHullFeatures(const ConvexHullAccelerator* hull, const MatrixF& mat, const Point3F& n,
                     ConvexFeature* feature)
{
   if (!hull || hull->vertexList.empty()) return;

   size_t best = 0;
   F32 bestDot = mDot(hull->vertexList[0], n);
   for (size_t i = 1; i < hull->vertexList.size(); i++)
   {
      const F32 dot = mDot(hull->vertexList[i], n);
      if (dot > bestDot)
      {
         bestDot = dot;
         best = i;
      }
   }
   // A vertex without an emit string contributes nothing.
   if (best >= hull->emitStrings.size()) return;

   // Emit string: V vertices, E edges (local pairs), F faces (face, three locals).
   const std::vector<U8>& emit = hull->emitStrings[best];
   // Indices in the string are local to this vertex list, so they are offset by the feature's
   // vertex count before this call. This lets several hulls append to one feature.
   const U32 firstVertex = feature->mVertexList.size();
   size_t at = 0;
   // Yields the next byte and returns false at the end instead of reading past it. Every count and
   // index is one byte, so none exceeds 255.
   auto next = [&](U32& out)
   {
      if (at >= emit.size()) return false;
      out = emit[at++];
      return true;
   };
   U32 vertexCount = 0;
   if (!next(vertexCount)) return;
   Vector<U32> locals;
   for (U32 i = 0; i < vertexCount; i++)
   {
      U32 vertex = 0;
      if (!next(vertex) || vertex >= hull->vertexList.size()) return;
      Point3F p;
      mat.mulP(hull->vertexList[vertex], &p);
      feature->mVertexList.push_back(p);
      locals.push_back(vertex);
   }
   U32 edgeCount = 0;
   if (!next(edgeCount)) return;
   for (U32 i = 0; i < edgeCount; i++)
   {
      U32 a = 0, b = 0;
      // Edge ends are local positions below vertexCount. For example, with three vertices appended
      // starting at feature index 5, the local pair (0,2) becomes edge (5,7).
      if (!next(a) || !next(b) || a >= vertexCount || b >= vertexCount) return;
      ConvexFeature::Edge edge;
      edge.vertex[0] = firstVertex + a;
      edge.vertex[1] = firstVertex + b;
      feature->mEdgeList.push_back(edge);
   }
   U32 faceCount = 0;
   if (!next(faceCount)) return;
   for (U32 i = 0; i < faceCount; i++)
   {
      U32 face = 0, a = 0, b = 0, c = 0;
      if (!next(face) || !next(a) || !next(b) || !next(c)) return;
      if (face >= hull->normalList.size() || a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
      ConvexFeature::Face f;
      // mulV rotates without translating, which suits a direction such as a normal.
      mat.mulV(hull->normalList[face], &f.normal);
      f.vertex[0] = firstVertex + a;
      f.vertex[1] = firstVertex + b;
      f.vertex[2] = firstVertex + c;
      feature->mFaceList.push_back(f);
   }
}

void ShapeBaseConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature)
{
   feature->material = 0;
   feature->object = mObject;
   getHullFeatures(getHull(), mat, n, feature);
}

// Builds polygons from the shape's mesh at this convex's collision detail rather than from the
// hull. The detail is animated first so the mesh follows the current node positions.
void ShapeBaseConvex::getPolyList(AbstractPolyList* list)
{
   ShapeBase* owner = static_cast<ShapeBase*>(mObject);
   TSShapeInstance* instance = owner->getShapeInstance();
   const ShapeBaseData* data = owner->getShapeBaseData();
   if (!instance || !data) return;
   list->setTransform(owner->getTransform(), owner->getScale());
   list->setObject(owner);
   instance->animateDetail(data->collisionDetails[hullId]);
   instance->buildPolyList(list, data->collisionDetails[hullId]);
}

// Spawns destruction effects at the centre of the object box. It creates an explosion, using the
// underwater one when the centre is in water and one is set. If the data block has a debris shape,
// it also creates one debris object per broken part, each thrown along a perturbation of
// mDamageDir. mDamageDir is reset to straight up at the end.
void ShapeBase::blowUp()
{
   // The box centre is moved by the position only; the transform's rotation and scale are not
   // applied to it.
   Point3F centre = mObjectBox.getCenter();
   centre += getTransformPosition();
   MatrixF transform = getTransform();
   transform.setPosition(centre);

   ExplosionData* explosionData = nullptr;
   if (mShapeBaseData)
      explosionData = pointInWater(centre) && mShapeBaseData->underwaterExplosion
                          ? mShapeBaseData->underwaterExplosion
                          : mShapeBaseData->explosion;
   if (explosionData)
   {
      Explosion* explosion = new Explosion;
      explosion->setDataBlock(explosionData);
      explosion->setWorldTransform(transform);
      explosion->setInitialState(centre, mDamageDir);
      // Nothing else owns an explosion that failed to register, so it is deleted here.
      if (!explosion->registerObject())
      {
         Con::errorf("ShapeBase(%s)::explode: couldn't register explosion",
                     explosionData->getName() ? explosionData->getName() : "");
         delete explosion;
      }
   }

   if (mShapeBaseData && !mShapeBaseData->debrisShape.isNull())
   {
      // The parts share the broken instance; the last piece to go deletes it.
      TSShapeInstance* broken = new TSShapeInstance(mShapeBaseData->debrisShape, true);
      Vector<TSShapePart*> parts;
      TSShapePart::breakShape(broken, parts);
      // This reference is dropped by the matching decRefCount below, which deletes the instance if
      // no piece still holds it.
      broken->incRefCount(); // held while the pieces are made
      // A missing debris block is filled with the default and stored in the data block, so later
      // blow-ups reuse it.
      if (!mShapeBaseData->debris) mShapeBaseData->debris = DebrisData::getDefault();
      const char* name = mShapeBaseData->getName() ? mShapeBaseData->getName() : "";
      for (TSShapePart* part : parts)
      {
         Debris* debris = new Debris;
         debris->setPart(part);
         debris->init(centre, perturbDirection(mDamageDir, 0, 50, 0, 360));
         debris->setDataBlock(mShapeBaseData->debris);
         debris->setWorldTransform(transform);
         if (!debris->registerObject())
         {
            Con::warnf("Could not register debris for class: %s", name);
            delete debris;
         }
      }
      if (broken->decRefCount() == 0) delete broken;
   }
   mDamageDir.set(0, 0, 1);
}

// ---- mounting ----------------------------------------------------------------------------

bool ShapeBase::isMountedOn(const ShapeBase* object)
{
   // Chains are acyclic, so the walk ends.
   for (ShapeBase* walk = this; walk; walk = walk->mMount.object)
      if (walk == object) return true;
   // Reached when the walk up from this shape, which includes the shape itself, runs off the chain
   // without meeting object. For rider R on V on T, R.isMountedOn(T) is true and T.isMountedOn(R)
   // is false.
   return false;
}

// Mounts object on this shape at node by pushing it onto the front of this shape's rider list.
// Node numbers of NumMountPoints or more become 0. An object already mounted elsewhere is
// unmounted first, which runs its script callback.
void ShapeBase::mountObject(ShapeBase* object, U32 node)
{
   if (!object) return;
   // A mount on itself or on anything mounted on it would close a loop that
   // the mount walks never leave.
   if (isMountedOn(object))
   {
      Con::errorf("ShapeBase::mountObject: %s (%u) cannot be mounted on %s (%u): it would mount on itself.",
                  object->getClassName(), U32(object->getId()), getClassName(), U32(getId()));
      return;
   }
   if (object->mMount.object)
   {
      // onUnmount's script may delete either shape.
      SimObjectHold holdThis(this), holdObject(object);
      object->unmount();
      if (isRemoved() || object->isRemoved()) return;
   }
   object->removeConvexesFromWorkingLists();

   object->mMount.object = this;
   object->mMount.node = node < ShapeBaseData::NumMountPoints ? node : 0;
   // New riders go to the head, so getMountedObject(0) is the one mounted most recently.
   object->mMount.link = mMount.list;
   mMount.list = object;
   // The rider is processed after its mount. The controlling object is exempt because
   // setControllingObject already orders this shape after it, and ordering it after this shape too
   // would make each wait on the other.
   if (object != mControllingObject) object->processAfter(this);
   object->deleteNotify(this);
   object->setMaskBits(MountedMask);
   object->onMount(this, S32(object->mMount.node));
}

// Splices this shape out of its mount's rider list and undoes the process order and delete
// notification that mountObject set. It then calls onUnmount; mMount.node is left in place, so the
// callback still receives it.
void ShapeBase::unmount()
{
   ShapeBase* mount = mMount.object;
   if (!mount) return;
   ShapeBase** link = &mount->mMount.list;
   // The walk holds a pointer to the link field itself, so removing the head and removing a later
   // rider are the same store.
   while (*link && *link != this)
      link = &(*link)->mMount.link;
   if (*link) *link = mMount.link;

   if (this != mount->mControllingObject) clearProcessAfter();
   clearNotify(mount);
   mMount.object = nullptr;
   mMount.link = nullptr;
   setMaskBits(MountedMask);
   onUnmount(mount, S32(mMount.node));
}

// Cuts every mount link of this shape in both directions without calling onUnmount. It detaches
// the shape from its own mount, empties its rider list, and marks MountedMask on each freed rider.
void ShapeBase::unlinkMounts()
{
   if (ShapeBase* mount = mMount.object)
   {
      ShapeBase** link = &mount->mMount.list;
      while (*link && *link != this)
         link = &(*link)->mMount.link;
      if (*link) *link = mMount.link;
      clearNotify(mount);
      mMount.object = nullptr;
      mMount.link = nullptr;
   }
   while (ShapeBase* rider = mMount.list)
   {
      mMount.list = rider->mMount.link;
      rider->clearNotify(this);
      rider->mMount.object = nullptr;
      rider->mMount.link = nullptr;
      rider->setMaskBits(MountedMask);
   }
}

// Only the server runs the script hook; ghosts and shapes without a data block skip it. The node
// goes to script as decimal text, so node 3 becomes "3".
void ShapeBase::onMount(ShapeBase* object, S32 node)
{
   if (isGhost() || !mShapeBaseData) return;
   const IdText self(this), mount(object);
   char point[16];
   std::snprintf(point, sizeof(point), "%d", node);
   Con::executef(mShapeBaseData, 4, "onMount", self.text, mount.text, point);
}

void ShapeBase::onUnmount(ShapeBase* object, S32 node)
{
   if (isGhost() || !mShapeBaseData) return;
   const IdText self(this), mount(object);
   char point[16];
   std::snprintf(point, sizeof(point), "%d", node);
   Con::executef(mShapeBaseData, 4, "onUnmount", self.text, mount.text, point);
}

// A controlled shape stops ticking on its own and is ordered after its controller. Clearing the
// controller restores the tick. If the former controller is still mounted on this shape, it gets
// back the process-after order that mountObject skipped for it.
void ShapeBase::setControllingObject(ShapeBase* object)
{
   if (object)
   {
      setProcessTick(false);
      processAfter(object);
   }
   else
   {
      setProcessTick(true);
      clearProcessAfter();
      ShapeBase* former = mControllingObject;
      if (former && former->mMount.object == this) former->processAfter(this);
   }
   mControllingObject = object;
}

S32 ShapeBase::getMountedObjectCount()
{
   S32 count = 0;
   for (ShapeBase* walk = mMount.list; walk; walk = walk->mMount.link)
      count++;
   return count;
}

// Index 0 is the most recently mounted rider, and an index past the end gives null. With riders
// mounted A, then B, then C, index 2 is A and index 3 is null.
ShapeBase* ShapeBase::getMountedObject(S32 index)
{
   if (index < 0) return nullptr;
   ShapeBase* walk = mMount.list;
   for (; walk && index > 0; index--)
      walk = walk->mMount.link;
   return walk;
}

// -1 means there is no rider at that index.
S32 ShapeBase::getMountedObjectNode(S32 index)
{
   ShapeBase* object = getMountedObject(index);
   return object ? S32(object->mMount.node) : -1;
}

// New riders go to the front, so when several share a node this returns the latest one mounted
// there.
ShapeBase* ShapeBase::getMountNodeObject(S32 node)
{
   for (ShapeBase* walk = mMount.list; walk; walk = walk->mMount.link)
      if (S32(walk->mMount.node) == node) return walk;
   return nullptr;
}

// ---- water and zones -------------------------------------------------------------------------

namespace
{
// Collects what a container search finds: coverage and liquid data from water blocks, plus the
// gravity product and summed force from physical zones. density and viscosity point at the shape's
// own fields, so water values land there directly.
struct ContainerQuery
{
   ShapeBase* object;
   // Each water block found overwrites coverage, type and height, so when blocks overlap the last
   // one visited decides.
   F32 coverage = 0;
   S32 liquidType = 0;
   F32 liquidHeight = 0;
   F32* density;
   F32* viscosity;
   F32 gravityMod = 1;
   Point3F appliedForce = Point3F(0, 0, 0);
};

// Search callback; key is the ContainerQuery handed to findObjects.
void findContainerObjects(SceneObject* found, void* key)
{
   ContainerQuery* query = static_cast<ContainerQuery*>(key);
   // The type bits alone may be carried by anything; the class decides.
   if (WaterBlock* water = dynamic_cast<WaterBlock*>(found))
   {
      // A block counts only when the object's position is under water in it.
      if (!water->isUnderwater(query->object->getTransformPosition())) return;
      const Box3F& box = query->object->getWorldBox();
      // The surface is the top of the block's box; a block without wet-edge
      // removal has infinite bounds, whose top would cover everything.
      const F32 waterTop = water->getSurfaceHeight();
      // Coverage is the fraction of the world box below the surface. A box with z from 0 to 2 and
      // the surface at 1.5 gives 0.75. A flat box lying above the surface leaves coverage
      // unchanged.
      if (box.max.z <= waterTop)
         query->coverage = 1;
      else if (box.max.z > box.min.z)
         query->coverage = (waterTop - box.min.z) / (box.max.z - box.min.z);
      query->liquidType = water->getLiquidType();
      query->liquidHeight = water->getSurfaceHeight();
      *query->density = water->getDensity();
      *query->viscosity = water->getViscosity();
   }
   else if (PhysicalZone* zone = dynamic_cast<PhysicalZone*>(found))
   {
      if (!zone->isActive() || !zone->testObject(query->object)) return;
      // Zones multiply together, so two overlapping zones at 0.5 give 0.25.
      query->gravityMod *= zone->getGravityMod();
      query->appliedForce += zone->getForce();
   }
}
} // namespace

// Rebuilds the water and zone state from scratch and searches the container over the world box.
// Drag and buoyancy come from the liquid only when at least a tenth of the shape is covered. For
// example, drag 0.5, viscosity 2 and coverage 0.5 give drag 0.5. Water density 1 over shape
// density 2 at full coverage gives buoyancy 0.5.
void ShapeBase::updateContainer()
{
   mDrag = mShapeBaseData ? mShapeBaseData->drag : 0;
   mBuoyancy = 0;
   mWaterCoverage = 0;
   mGravityMod = 1;
   mAppliedForce.set(0, 0, 0);
   // Without a container, the reset values stand.
   if (!mContainer) return;

   ContainerQuery query;
   query.object = this;
   query.density = &mWaterDensity;
   query.viscosity = &mWaterViscosity;
   mContainer->findObjects(mWorldBox, TypeMasks::WaterObjectType | TypeMasks::PhysicalZoneObjectType,
                           findContainerObjects, &query);

   F32 coverage = query.coverage;
   if (coverage < 0) coverage = 0;
   if (coverage > 1) coverage = 1;
   mWaterCoverage = coverage;
   mLiquidType = query.liquidType;
   mLiquidHeight = query.liquidHeight;
   mGravityMod = query.gravityMod;
   mAppliedForce = query.appliedForce;
   if (coverage >= 0.1f && mShapeBaseData)
   {
      mDrag = mShapeBaseData->drag * mWaterViscosity * coverage;
      // A zero data block density gives no buoyancy instead of a division by zero.
      mBuoyancy = mShapeBaseData->density != 0 ? (mWaterDensity / mShapeBaseData->density) * coverage : 0;
   }
}

// Picks the client or server scene graph depending on whether this is a ghost. It tests the point
// against each water block in that graph and returns false when the graph does not exist.
bool ShapeBase::pointInWater(const Point3F& point)
{
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   if (!graph) return false;
   Vector<SceneObject*> waters;
   graph->getWaterObjectList(waters);
   for (SceneObject* object : waters)
      if (WaterBlock* water = dynamic_cast<WaterBlock*>(object))
         if (water->isUnderwater(point)) return true;
   return false;
}

// ---- collisions --------------------------------------------------------------------------

void ShapeBase::queueCollision(ShapeBase* object, const Point3F& vector)
{
   // Keeps at most one entry per object id. A live entry for the id means the pair collided within
   // CollisionTimeoutMs, so nothing changes. An expired entry for the id is refreshed in place,
   // and expired entries met before it are freed. A new entry goes to the head.
   if (!object) return;
   const U32 now = Sim::getCurrentTime();
   const U32 id = object->getId();

   CollisionTimeout** link = &mTimeoutList;
   while (CollisionTimeout* entry = *link)
   {
      if (entry->objectNumber == id)
      {
         // Refreshing stamps now + CollisionTimeoutMs, the value notifyCollisions looks for during
         // this same tick.
         if (entry->expireTime < now)
         {
            entry->object = object;
            entry->vector = vector;
            entry->expireTime = now + CollisionTimeoutMs;
         }
         return;
      }
      // The entry is unlinked before it is recycled. continue skips advancing link, because *link
      // already holds the following entry.
      if (entry->expireTime < now)
      {
         *link = entry->next;
         freeTimeout(entry);
         continue;
      }
      link = &entry->next;
   }

   CollisionTimeout* entry = allocTimeout();
   entry->next = mTimeoutList;
   entry->object = object;
   entry->objectNumber = id;
   entry->vector = vector;
   entry->expireTime = now + CollisionTimeoutMs;
   mTimeoutList = entry;
}

// Fires callbacks only for entries stamped at the current time, i.e. queued or refreshed this
// tick. Each such entry calls onCollision here and then on the other object, and its object
// pointer is cleared so it fires once. The entry stays in the list to hold off repeats until it
// expires.
void ShapeBase::notifyCollisions()
{
   const U32 expire = Sim::getCurrentTime() + CollisionTimeoutMs;
   // alive turns null if a callback deletes this shape, which ends the walk before the freed list
   // is touched.
   SimObjectPtr<ShapeBase> alive(this);
   for (CollisionTimeout* entry = mTimeoutList; entry; entry = entry->next)
   {
      if (entry->expireTime != expire) continue;
      SimObjectPtr<ShapeBase> other = entry->object;
      if (!other) continue;
      entry->object = nullptr;
      const Point3F vector = entry->vector;
      onCollision(other, vector);
      // A callback may delete either object; the list goes with this one.
      if (!alive) return;
      if (other) other->onCollision(this, vector);
      if (!alive) return;
   }
}

bool ShapeBase::buildPolyList(AbstractPolyList* polyList, const Box3F&, const SphereF&)
{
   if (!mShapeInstance || !mShapeBaseData) return false;
   polyList->setTransform(mObjectToWorld, mObjectScale);
   polyList->setObject(this);
   bool added = false;
   for (S32 detail : mShapeBaseData->collisionDetails)
   {
      mShapeInstance->animateDetail(detail);
      if (mShapeInstance->buildPolyList(polyList, detail)) added = true;
   }
   return added;
}

// Casts against every LOS detail and keeps the nearest hit by t; 1e8 stands for no hit.
// info->object is cleared first, so a miss leaves it null.
bool ShapeBase::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (!mShapeInstance || !mShapeBaseData) return false;
   RayInfo shortest;
   shortest.t = 1e8f;
   info->object = nullptr;
   for (S32 detail : mShapeBaseData->LOSDetails)
   {
      mShapeInstance->animateDetail(detail);
      RayInfo hit;
      if (mShapeInstance->castRay(start, end, &hit, detail) && hit.t < shortest.t) shortest = hit;
   }
   if (shortest.t >= 1e8f) return false;
   *info = shortest;
   info->object = this;
   return true;
}

// Adds a ShapeBaseConvex to the working list for each collision detail that has a hull and whose
// scaled world bounds overlap box. Details already listed for this shape are skipped, and
// unreferenced convexes from earlier calls are freed first.
void ShapeBase::buildConvex(const Box3F& box, Convex* convex)
{
   if (!mShapeInstance || !mShapeBaseData) return;
   mConvexList.deleteUnreferenced();

   // The query box is brought into object space and divided by the scale so it can be tested
   // against the unscaled object box. For example, a box reaching x=4 on a shape scaled by 2
   // reaches x=2 locally.
   Box3F local = box;
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(mObjectBox)) return;

   for (U32 i = 0; i < mShapeBaseData->collisionDetails.size(); i++)
   {
      Box3F detailBox = mShapeBaseData->collisionBounds[i];
      detailBox.min.convolve(mObjectScale);
      detailBox.max.convolve(mObjectScale);
      mObjectToWorld.mul(detailBox);
      if (!box.overlaps(detailBox)) continue;
      // Skipped when the detail has no hull (too many vertices or faces).
      if (!mShapeBaseData->shape->getAccelerator(mShapeBaseData->collisionDetails[i])) continue;

      bool listed = false;
      CollisionWorkingList& head = convex->getWorkingList();
      // The working list is circular with head as its sentinel, so the walk ends on returning to
      // head.
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      {
         Convex* c = node->mConvex;
         if (c->mType == ShapeBaseConvexType && c->mObject == this &&
             static_cast<ShapeBaseConvex*>(c)->hullId == S32(i))
         {
            listed = true;
            break;
         }
      }
      if (listed) continue;

      ShapeBaseConvex* hull = new ShapeBaseConvex;
      hull->init(this, S32(i), mShapeBaseData->collisionBounds[i]);
      // The new convex is linked into mConvexList, the list that deleteUnreferenced clears at the
      // start of the next call.
      hull->linkAfter(&mConvexList);
      convex->addToWorkingList(hull);
   }
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(ShapeBaseData, onMount, "%this, %obj, %mount, %node", "the data block of the ShapeBase",
                   "On the server, when the shape is mounted on %mount at mount point %node.");
ConsoleCallbackDoc(ShapeBaseData, onUnmount, "%this, %obj, %mount, %node", "the data block of the ShapeBase",
                   "On the server, when the shape is taken off %mount, where it was at mount point %node.");
