/*
 * Gives every world object its transform, scaled bounding boxes and the default hooks that the
 * scene graph, collision and rendering call, and keeps those objects in a per-side Container that
 * answers box, ray and radius queries. A Container holds its objects in a linked list and also in
 * a grid of bins indexed by column and row masked with 15, so the grid repeats every tile along x
 * and y; objects too wide for the grid, or with non-finite boxes, sit in one overflow chain. Bin
 * memberships are ObjectReference records taken from pooled blocks, chained per bin in both
 * directions and per object through nextForObject. setWorldTransform is the path that moves an
 * object: it recomputes the inverse and world box, re-zones the object in its scene graph and
 * re-bins it through checkBins. Each query stamps a fresh query key on the objects it touches, so
 * an object spanning several bins is tested once, and console functions expose the server
 * container's box, radius and ray queries to scripts.
 */
#include "sceneGraph/sceneObject.h"
#include "console/finiteArgs.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <utility>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/earlyOutPolyList.h"
#include "console/simBase.h"
#include "console/consoleTypes.h"
#include "core/color.h"
#include "math/mPlane.h"
#include "math/mQuat.h"
#include "math/mathTypes.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneGraph.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(SceneObject);
ConsoleClassDoc(SceneObject,
                "The base of every object with a place in the 3D world: a position, rotation and scale, a "
                "bounding box, and a place in the scene's containers for collision, rays and drawing.");

// One container per side: addToScene puts ghosts in gClientContainer and every other object in
// gServerContainer, and the console search and ray functions below use only the server one.
Container gClientContainer;
Container gServerContainer;

// ============================================================================
// SceneObject
// ============================================================================

SceneObject::SceneObject()
    : mContainer(nullptr), mObjectToWorld(true), mWorldToObject(true), mObjectScale(1.0f, 1.0f, 1.0f),
      mObjectBox(Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f)),
      mWorldBox(Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f)),
      mWorldSphere(Point3F(0.0f, 0.0f, 0.0f), 0.0f), mRenderObjectToWorld(true), mRenderWorldToObject(true),
      mRenderWorldBox(Point3F(0.0f, 0.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f)),
      mRenderWorldSphere(Point3F(0.0f, 0.0f, 0.0f), 0.0f), mZoneReferences(nullptr), mBinReferences(nullptr),
      mBinMinX(0xFFFFFFFF), mBinMaxX(0xFFFFFFFF), mBinMinY(0xFFFFFFFF), mBinMaxY(0xFFFFFFFF), mQueryKey(0),
      mCollisionDisableCount(0), mInfiniteBounds(false), mSceneGraph(nullptr), mFirstManagedZone(0xFFFFFFFF),
      mZoneRefCount(0), mTraversalState(0), mLastSceneState(nullptr), mLastSceneStateKey(0)
{
   // An empty type mask means no query's mask matches the object until bits are set; the
   // 0xFFFFFFFF initializers above mean no bin range and no managed zones, which the destructor
   // tests.
   mTypeMask = 0;
}

SceneObject::~SceneObject()
{
   // Freed while the scene graph still lists it (its removal never ran):
   // out of every zone list, as a member and as a manager, so that no walk
   // of the graph reaches freed memory.
   if (mSceneGraph && (mZoneReferences || mFirstManagedZone != 0xFFFFFFFF))
   {
      // Only an object with mFirstManagedZone set has zones to give back, and that happens before
      // its own zone references are dropped.
      if (mFirstManagedZone != 0xFFFFFFFF) mSceneGraph->unregisterZones(this);
      mSceneGraph->removeObjectFromScene(this);
   }
   // Bin references left behind would point at freed memory.
   if (mContainer) mContainer->removeObject(this);
   // removeObject leaves the link pointing at itself, and unlink on such a link rewrites only its
   // own pointers, so this call changes nothing after a removal.
   Container::Link::unlink();
}

// Position and rotation both read and write mObjectToWorld through their field types, and scale
// writes mObjectScale directly; none of them rebuilds the inverse, world box, zones or bins, which
// inspectPostApply does.
void SceneObject::initPersistFields()
{
   addGroup("Transform");
   addField("position", TypeMatrixPosition, Offset(mObjectToWorld, SceneObject), 1, nullptr,
            "Position of the object's origin in world units.");
   addField("rotation", TypeMatrixRotation, Offset(mObjectToWorld, SceneObject), 1, nullptr,
            "Rotation as an axis and an angle in degrees: \"x y z angle\".");
   addField("scale", TypePoint3F, Offset(mObjectScale, SceneObject), 1, nullptr,
            "Scale of the object along its own x, y and z axes; 1 1 1 is its natural size.");
   endGroup("Transform");
}

// Builds the derived state from whatever transform and object box were set before registration:
// the inverse, the world box and sphere, and the render copies. No zoning or binning happens here;
// addToScene does that.
bool SceneObject::onAdd()
{
   if (!Parent::onAdd()) return false;
   mWorldToObject = mObjectToWorld;
   mWorldToObject.affineInverse();
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   return true;
}

void SceneObject::onRemove()
{
   Parent::onRemove();
}

void SceneObject::inspectPostApply()
{
   // Ghosts are skipped: the inspector edits server objects, and replaying the fields through the
   // setters rebuilds the inverse, world box, zones and bins that the raw writes left stale.
   if (isGhost()) return;
   // Fields written by the inspector go straight into the members.
   const MatrixF transform = mObjectToWorld;
   // Copies are passed so that the argument does not alias the member the setter assigns.
   setWorldTransform(transform);
   const Point3F scale = mObjectScale;
   setObjectScale(scale);
}

U32 SceneObject::packUpdate(NetConnection*, U32, BitStream*)
{
   return 0;
}

// Disabling nests: two disables need two enables before findObjects, findAllObjects, castRay and
// collideBox see the object again, and surplus enables stop at zero.
void SceneObject::disableCollision()
{
   mCollisionDisableCount++;
}

void SceneObject::enableCollision()
{
   if (mCollisionDisableCount > 0) mCollisionDisableCount--;
}

// Defaults for an object that cannot be pushed: no displacement, zero momentum and velocity, unit
// mass, and the setters ignore their input.
bool SceneObject::isDisplacable() const
{
   return false;
}

Point3F SceneObject::getMomentum() const
{
   return Point3F(0.0f, 0.0f, 0.0f);
}

void SceneObject::setMomentum(const Point3F&) {}

F32 SceneObject::getMass() const
{
   return 1.0f;
}

bool SceneObject::displaceObject(const Point3F&)
{
   return false;
}

// The inverse and world box are brought up to date first, because zone re-insertion and checkBins
// below place the object by mWorldBox.
void SceneObject::setWorldTransform(const MatrixF& transform)
{
   mObjectToWorld = transform;
   mWorldToObject = transform;
   mWorldToObject.affineInverse();
   resetWorldBox();

   // Re-zoning only runs when mZoneRefCount is non-zero; removing and re-inserting brings the
   // graph's zone lists in line with the new world box.
   if (mSceneGraph && mZoneRefCount != 0)
   {
      mSceneGraph->zoneRemove(this);
      mSceneGraph->zoneInsert(this);
   }
   // Objects placed in a container without a scene graph move too.
   if (mContainer) mContainer->checkBins(this);
   // Only client objects sample the light map below them.
   if (isGhost()) mAmbientSample.sampleDirty = true;

   // The render matrices and render world box follow the new transform here; setRenderTransform
   // can also be called on its own to move them apart from the collision transform.
   setRenderTransform(transform);
}

// The scale only enters through computeWorldBounds, so re-applying the current transform rebuilds
// the scaled world box, zones and bins; onScaleChanged then runs with all of that current, and
// ScaleMask flags the change for the network update.
void SceneObject::setObjectScale(const Point3F& scale)
{
   mObjectScale = scale;
   // A copy, because setWorldTransform assigns mObjectToWorld from its argument.
   const MatrixF transform = mObjectToWorld;
   setWorldTransform(transform);
   onScaleChanged();
   setMaskBits(ScaleMask);
}

void SceneObject::setRenderTransform(const MatrixF& transform)
{
   mRenderObjectToWorld = transform;
   mRenderWorldToObject = transform;
   mRenderWorldToObject.affineInverse();
   // The render world box and sphere use the same object box and scale as the collision ones, only
   // with the render matrix.
   computeWorldBounds(mRenderObjectToWorld, &mRenderWorldBox, &mRenderWorldSphere);
}

// No collision geometry by default: buildPolyList adds nothing and reports false, castRay never
// hits, so the container's polygon and ray queries pass over such objects.
void SceneObject::buildConvex(const Box3F&, Convex*) {}

bool SceneObject::buildPolyList(AbstractPolyList*, const Box3F&, const SphereF&)
{
   return false;
}

BSPNode* SceneObject::buildCollisionBSP(BSPTree*, const Box3F&, const SphereF&)
{
   return nullptr;
}

bool SceneObject::castRay(const Point3F&, const Point3F&, RayInfo*)
{
   return false;
}

// Slab test of start -> end, both in object space with scale already divided out, against the
// unscaled mObjectBox. Per axis it finds the parametric t at which the segment enters and leaves
// that axis's extent; the hit is the latest entry, and the face crossed there gives the normal.
// Example: box [-1,1] on each axis, start (-3,0,0), end (1,0,0): x gives entry 0.5 through its min
// face, y and z give -1, so t is 0.5, face 1, normal -x.
bool SceneObject::collideBox(const Point3F& start, const Point3F& end, RayInfo* info)
{
   // -1 marks an axis the start already lies within, 1 an axis whose end stays within; any entry
   // computed lies in [0, 1].
   F32 maxStart = -1.0f;
   F32 minEnd = 1.0f;
   S32 face = -1;
   for (U32 i = 0; i < 3; i++)
   {
      const F32 s = start[i];
      const F32 e = end[i];
      const F32 lo = mObjectBox.min[i];
      const F32 hi = mObjectBox.max[i];
      F32 entry, exit;
      S32 side;
      if (s < e)
      {
         // Moving up the axis: a segment wholly below lo or above hi misses; otherwise it enters
         // through the min face, whose normal points down the axis (odd face index).
         if (e < lo || s > hi) return false;
         const F32 d = e - s;
         entry = s < lo ? (lo - s) / d : -1.0f;
         exit = e > hi ? (hi - s) / d : 1.0f;
         side = 1;
      }
      else
      {
         // Moving down, or not moving: when s equals e inside [lo, hi] neither division runs,
         // entry stays -1 and exit 1, so the axis never limits the hit; entry is through the max
         // face (even index).
         if (s < lo || e > hi) return false;
         const F32 d = s - e;
         entry = s > hi ? (s - hi) / d : -1.0f;
         exit = e < lo ? (s - lo) / d : 1.0f;
         side = 0;
      }
      // The axis entered last decides the face, as only then is the segment inside on all three
      // axes.
      if (entry > maxStart)
      {
         maxStart = entry;
         face = S32(2 * i) + side;
      }
      if (exit < minEnd) minEnd = exit;
      // Leaving one axis's extent before entering another's means the segment passes beside the
      // box.
      if (minEnd < maxStart) return false;
   }
   // A start inside the box is no hit.
   if (maxStart < 0.0f || face < 0) return false;

   // Indexed 2 * axis + side: even entries point up an axis, odd ones down.
   static const Point3F faceNormals[6] = {
       Point3F(1.0f, 0.0f, 0.0f),  Point3F(-1.0f, 0.0f, 0.0f), Point3F(0.0f, 1.0f, 0.0f),
       Point3F(0.0f, -1.0f, 0.0f), Point3F(0.0f, 0.0f, 1.0f),  Point3F(0.0f, 0.0f, -1.0f),
   };
   // The point is left to the caller, which maps t back onto its world segment; mulV turns the
   // normal into world space without translation.
   info->t = maxStart;
   info->object = this;
   info->material = 0;
   mObjectToWorld.mulV(faceNormals[face], &info->normal);
   return true;
}

Point3F SceneObject::getVelocity() const
{
   return Point3F(0.0f, 0.0f, 0.0f);
}

void SceneObject::setVelocity(const Point3F&) {}

namespace
{
// The base versions below assert with these texts, so only objects that override them may have
// them called.
const char* const sNotAZoneManager = "Pure virtual (essentially) function called.  Should never execute this";
const char* const sNotAPortal =
    "Error, (essentially) pure virtual function called.  Any object this is called on "
    "should override this function";
} // namespace

bool SceneObject::getOverlappingZones(SceneObject*, U32*, U32* numZones)
{
   AssertFatal(false, sNotAZoneManager);
   *numZones = 0;
   return false;
}

U32 SceneObject::getPointZone(const Point3F&)
{
   AssertFatal(false, sNotAPortal);
   // With asserts compiled out the answer is zone 0, the outdoors zone of the scene root.
   return 0;
}

bool SceneObject::scopeObject(const Point3F&, F32, bool*)
{
   return false;
}

void SceneObject::renderObject(SceneState*, SceneRenderImage*) {}

bool SceneObject::prepRenderImage(SceneState*, U32, U32, bool)
{
   return false;
}

// Records the owning graph, which setWorldTransform, onSceneRemove and the destructor later use,
// then zones the object by its current world box.
bool SceneObject::onSceneAdd(SceneGraph* graph)
{
   mSceneGraph = graph;
   graph->zoneInsert(this);
   return true;
}

void SceneObject::onSceneRemove()
{
   // A second call finds mSceneGraph null and only clears it again.
   if (mSceneGraph) mSceneGraph->zoneRemove(this);
   mSceneGraph = nullptr;
}

void SceneObject::onScaleChanged() {}

void SceneObject::transformPortalModelview(U32, const MatrixF&, MatrixF*)
{
   AssertFatal(false, sNotAPortal);
}

void SceneObject::transformPortalPosition(U32, Point3F*)
{
   AssertFatal(false, sNotAPortal);
}

bool SceneObject::computePortalFrustum(U32, const F64*, F64, F64, const RectI&, F64*, RectI*, bool)
{
   AssertFatal(false, sNotAPortal);
   return false;
}

void SceneObject::openPortal(U32, SceneState*, SceneState*)
{
   AssertFatal(false, sNotAPortal);
}

void SceneObject::closePortal(U32, SceneState*, SceneState*)
{
   AssertFatal(false, sNotAPortal);
}

void SceneObject::getPortalPlane(U32, PlaneF*)
{
   AssertFatal(false, sNotAPortal);
}

void SceneObject::installLights()
{
   qkInstallObjectLights(this);
}

void SceneObject::uninstallLights()
{
   qkUninstallObjectLights(this);
}

// Passes mAmbientSample, which setWorldTransform marks dirty on ghosts whenever they move.
bool SceneObject::getLightMapColorBelow(ColorF* color)
{
   return qkLightMapColorBelow(this, mAmbientSample, color);
}

// Ghosts go to the client container and graph, all others to the server ones; the container always
// receives the object, the graph only when it has been created.
void SceneObject::addToScene()
{
   if (isGhost())
   {
      gClientContainer.addObject(this);
      if (gClientSceneGraph) gClientSceneGraph->addObjectToScene(this);
   }
   else
   {
      gServerContainer.addObject(this);
      if (gServerSceneGraph) gServerSceneGraph->addObjectToScene(this);
   }
}

// Graph first, then container; each step is skipped when the object is not in it, so a second
// removal does nothing more.
void SceneObject::removeFromScene()
{
   if (mSceneGraph) mSceneGraph->removeObjectFromScene(this);
   if (mContainer) mContainer->removeObject(this);
}

// Scales the object box per axis, then maps it into world space with the matrix; the sphere
// encloses that box. Example: object box [-1,1] on each axis, scale (2, 1, 1), identity matrix:
// box [-2,2] by [-1,1] by [-1,1], centre at the origin, radius sqrt(4 + 1 + 1), about 2.449.
void SceneObject::computeWorldBounds(const MatrixF& transform, Box3F* box, SphereF* sphere) const
{
   box->min.set(mObjectBox.min.x * mObjectScale.x, mObjectBox.min.y * mObjectScale.y,
                mObjectBox.min.z * mObjectScale.z);
   box->max.set(mObjectBox.max.x * mObjectScale.x, mObjectBox.max.y * mObjectScale.y,
                mObjectBox.max.z * mObjectScale.z);
   transform.mul(*box);
   sphere->center = (box->min + box->max) * 0.5f;
   sphere->radius = (box->max - sphere->center).len();
}

void SceneObject::resetWorldBox()
{
   computeWorldBounds(mObjectToWorld, &mWorldBox, &mWorldSphere);
}

void SceneObject::setPosition(const Point3F& position)
{
   // Column 3 holds the translation, so rotation is kept and only the position changes.
   MatrixF transform = mObjectToWorld;
   transform.setColumn(3, position);
   setWorldTransform(transform);
}

void SceneObject::setInfiniteBounds()
{
   // Removed while mBinReferences still describes the old bins, before the flag changes how
   // insertWithRange places it.
   if (mContainer) mContainer->removeFromBins(this);
   mInfiniteBounds = true;
   mObjectBox.min.set(-1e10f, -1e10f, -1e10f);
   // After the next setWorldTransform the scaled plus-or-minus 1e10 box spans every column and
   // row, and with mInfiniteBounds set the object lands in the overflow chain.
   mObjectBox.max.set(1e10f, 1e10f, 1e10f);
   // Binned by the current world box; the next transform widens it.
   if (mContainer) mContainer->insertIntoBins(this);
}

// ---- console methods ---------------------------------------------------------

ConsoleMethod(SceneObject, getTransform, const char*, 2, 2, "Get transform of object.")
{
   const MatrixF& m = object->getTransform();
   const Point3F pos = m.getPosition();
   // AngAxisF splits the matrix into axis and angle; the angle printed is the one setTransform
   // reads back, in radians.
   const AngAxisF aa(m);
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z,
            aa.angle);
   return buffer;
}

ConsoleMethod(SceneObject, getPosition, const char*, 2, 2, "Get position of object.")
{
   const Point3F pos = object->getTransformPosition();
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%g %g %g", pos.x, pos.y, pos.z);
   return buffer;
}

ConsoleMethod(SceneObject, getForwardVector, const char*, 2, 2,
              "Returns a vector indicating the direction this object is facing.")
{
   // Column 1 of the object-to-world matrix is the object's y axis expressed in world space.
   const Point3F forward = object->getTransform().getColumn(1);
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%g %g %g", forward.x, forward.y, forward.z);
   return buffer;
}

ConsoleMethod(SceneObject, setTransform, void, 3, 3,
              "(Transform T)Moves and turns the object to \"x y z ax ay az angle\" (the angle in radians); "
              "values missing keep the current ones, a value that is not a finite number refuses the whole.")
{
   // Values missing from the text keep the current ones; the angle is in radians.
   Point3F pos = object->getTransformPosition();
   // Fields are pre-filled from the current transform and the scan stops at the first field it
   // cannot read, so "1 2 3" moves the object and keeps its rotation.
   AngAxisF aa(object->getTransform());
   Platform::stringScan(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y,
                        &aa.axis.z, &aa.angle);
   const F32 values[] = {pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle};
   if (!Con::checkFinite("SceneObject::setTransform", argv[2], values, 7)) return;
   MatrixF transform;
   // setMatrix builds the rotation, then the position goes into column 3.
   aa.setMatrix(&transform);
   transform.setColumn(3, pos);
   object->setWorldTransform(transform);
}

ConsoleMethod(SceneObject, getScale, const char*, 2, 2, "Get scaling as a Point3F.")
{
   const Point3F& scale = object->getScale();
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%g %g %g", scale.x, scale.y, scale.z);
   return buffer;
}

ConsoleMethod(SceneObject, setScale, void, 3, 3,
              "(Point3F scale)Sets the object's scale along x, y and z (missing values are 0).")
{
   // Fields the text leaves out stay 0, so "2" gives scale (2, 0, 0).
   Point3F scale(0.0f, 0.0f, 0.0f);
   Platform::stringScan(argv[2], "%g %g %g", &scale.x, &scale.y, &scale.z);
   object->setObjectScale(scale);
}

ConsoleMethod(SceneObject, getWorldBox, const char*, 2, 2,
              "Returns six fields, two Point3Fs, containing the min and max points of the worldbox.")
{
   const Box3F& box = object->getWorldBox();
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%g %g %g %g %g %g", box.min.x, box.min.y, box.min.z, box.max.x, box.max.y,
            box.max.z);
   return buffer;
}

ConsoleMethod(SceneObject, getWorldBoxCenter, const char*, 2, 2,
              "Returns the center of the world bounding box.")
{
   const Point3F centre = object->getWorldBox().getCenter();
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%g %g %g", centre.x, centre.y, centre.z);
   return buffer;
}

ConsoleMethod(SceneObject, getObjectBox, const char*, 2, 2,
              "Returns the bounding box relative to the object's origin.")
{
   const Box3F& box = object->getObjBox();
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%g %g %g %g %g %g", box.min.x, box.min.y, box.min.z, box.max.x, box.max.y,
            box.max.z);
   return buffer;
}

// ============================================================================
// Container
// ============================================================================

U32 Container::smCurrentQueryKey = 1;

// The sentinels end the list on themselves (mHead.prev is mHead, mTail.next is mTail), so unlink
// and linkAfter never meet a null pointer.
void Container::Link::unlink()
{
   next->prev = prev;
   prev->next = next;
   next = prev = this;
}

// addObject links after mHead, so the newest object is walked first by every list walk.
void Container::Link::linkAfter(Link* head)
{
   next = head->next;
   prev = head;
   head->next->prev = this;
   head->next = this;
}

namespace
{
// A cleared reference has no object, which is how ~Container tells free pool entries from ones
// still in a bin; zone 0xFFFFFFFF marks no zone.
void clearReference(ObjectReference* reference)
{
   reference->object = nullptr;
   reference->next = nullptr;
   reference->prev = nullptr;
   reference->nextForObject = nullptr;
   reference->zone = 0xFFFFFFFF;
}

bool isFinite(const Point3F& p)
{
   return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool isFiniteBox(const Box3F& box)
{
   return isFinite(box.min) && isFinite(box.max);
}

// Objects that span the whole world have boxes of +-1e10; nothing lies
// beyond, and float arithmetic on coordinates far past it loses the world.
const F32 WorldLimit = 1e10f;

bool isWorldPoint(const Point3F& p)
{
   // NaN fails every comparison.
   return std::fabs(p.x) <= WorldLimit && std::fabs(p.y) <= WorldLimit && std::fabs(p.z) <= WorldLimit;
}

// The part of start -> end inside box as [t0, t1] along it; false when the
// segment misses the box. In doubles: the ends may lie far out, where a float
// would misplace the cut by whole bins.
bool clipSegment(const Point3F& start, const Point3F& end, const Box3F& box, F64& t0, F64& t1)
{
   t0 = 0.0;
   t1 = 1.0;
   for (U32 axis = 0; axis < 3; axis++)
   {
      const F64 from = start[axis];
      const F64 delta = F64(end[axis]) - from;
      const F64 low = box.min[axis], high = box.max[axis];
      // A segment with no extent on this axis is inside the slab along its whole length or
      // nowhere.
      if (delta == 0.0)
      {
         if (from < low || from > high) return false;
         continue;
      }
      // Example: x from -10 to 10 against [0, 5] gives delta 20, enter 0.5 and leave 0.75; the
      // swap orders the pair for segments running down the axis.
      F64 enter = (low - from) / delta, leave = (high - from) / delta;
      if (enter > leave) std::swap(enter, leave);
      t0 = std::max(t0, enter);
      t1 = std::min(t1, leave);
      if (t0 > t1) return false;
   }
   return true;
}

// Interpolates in doubles and rounds once, matching the cut that clipSegment computed.
Point3F pointAlong(const Point3F& start, const Point3F& end, F64 t)
{
   Point3F p;
   for (U32 axis = 0; axis < 3; axis++)
      p[axis] = F32(F64(start[axis]) + (F64(end[axis]) - F64(start[axis])) * t);
   return p;
}

// Position inside the 1,024-unit tile, in [0, 1024).
F32 wrapToTile(F32 v)
{
   // fmod keeps the sign of v: -10 gives -10, moved up to 1014; 1500 gives 476.
   F32 c = std::fmod(v, F32(Container::TotalBinSize));
   if (c < 0.0f)
   {
      c += F32(Container::TotalBinSize);
      // A tiny negative value rounds up to the tile width.
      if (c == F32(Container::TotalBinSize)) c = F32(Container::TotalBinSize) - 0.01f;
   }
   return c;
}

// The results of the findObjects calls still running their callbacks; an
// object leaving its container is cleared from each of them.
struct PendingQuery
{
   // found is the running call's local vector; outer is the query that was running when this one
   // started, so nested queries form a stack headed by sPendingQueries.
   Vector<SceneObject*>* found;
   PendingQuery* outer;
};
PendingQuery* sPendingQueries = nullptr;

// Nulls every entry for the object in every running query; findObjects skips null entries, so an
// object removed by one callback is not handed to later ones.
void forgetPendingObject(SceneObject* object)
{
   for (PendingQuery* query = sPendingQueries; query; query = query->outer)
      for (U32 i = 0; i < query->found->size(); i++)
         if ((*query->found)[i] == object) (*query->found)[i] = nullptr;
}

void collectObject(SceneObject* object, void* data)
{
   static_cast<Vector<SceneObject*>*>(data)->push_back(object);
}
} // namespace

// The grid bounds start empty, which growGridBounds reads as min above max; the list starts as the
// two sentinels linked to each other, and bin and overflow heads are cleared references whose next
// starts each chain.
Container::Container()
   : mFreeReferences(nullptr), mGridBoundsStale(false), mLastRayBinCount(0), mSearchIndex(-1),
     mSearchCentre(0.0f, 0.0f, 0.0f)
{
   mGridBounds.min.set(1.0f, 1.0f, 1.0f);
   mGridBounds.max.set(-1.0f, -1.0f, -1.0f);
   mHead.next = &mTail;
   mHead.prev = &mHead;
   mTail.prev = &mHead;
   mTail.next = &mTail;
   for (U32 i = 0; i < BinCount; i++)
      clearReference(&mBins[i]);
   clearReference(&mOverflowBin);
   // One block is pooled up front, so the first inserts allocate nothing.
   addReferenceBlock();
}

Container::~Container()
{
   // A reference still holding an object belongs to an object never taken out of the bins; it is
   // only reported.
   for (U32 b = 0; b < mReferenceBlocks.size(); b++)
   {
      ObjectReference* block = mReferenceBlocks[b];
      for (U32 i = 0; i < ReferenceBlockSize; i++)
         if (SceneObject* object = block[i].object)
            Con::warnf("Error, a %s (%" PRIxPTR ") isn't properly out of the bins!", object->getClassName(),
                       uintptr_t(object));
   }
   // The search list holds heap SimObjectPtr holders that clearSearchList deletes.
   clearSearchList();
   for (U32 b = 0; b < mReferenceBlocks.size(); b++)
      delete[] mReferenceBlocks[b];
   mReferenceBlocks.clear();
   // Objects still listed keep working links of their own.
   while (mHead.next != &mTail)
   {
      Link* link = mHead.next;
      static_cast<SceneObject*>(link)->mContainer = nullptr;
      link->unlink();
   }
}

void Container::addReferenceBlock()
{
   // Threads the block onto the free list through nextForObject: entry i links to i + 1 and the
   // last to the old free head, so the new block is handed out front to back before older free
   // entries.
   ObjectReference* block = new ObjectReference[ReferenceBlockSize];
   for (U32 i = 0; i < ReferenceBlockSize; i++)
   {
      clearReference(&block[i]);
      block[i].nextForObject = i + 1 < ReferenceBlockSize ? &block[i + 1] : mFreeReferences;
   }
   mFreeReferences = block;
   mReferenceBlocks.push_back(block);
}

// Pops the free head; nextForObject is cleared because insertWithRange reuses it as the per-object
// chain.
ObjectReference* Container::allocReference()
{
   if (!mFreeReferences) addReferenceBlock();
   ObjectReference* reference = mFreeReferences;
   mFreeReferences = reference->nextForObject;
   reference->nextForObject = nullptr;
   return reference;
}

void Container::freeReference(ObjectReference* reference)
{
   // Cleared before reuse, so a free entry never keeps an object pointer for ~Container to report.
   clearReference(reference);
   reference->nextForObject = mFreeReferences;
   mFreeReferences = reference;
}

bool Container::addObject(SceneObject* object)
{
   // The object is binned by its current world box, so its transform and object box must be set
   // beforehand, as onAdd does.
   AssertFatal(object->mContainer == nullptr, "Container::addObject - object is already in a container");
   object->mContainer = this;
   object->Container::Link::linkAfter(&mHead);
   insertIntoBins(object);
   return true;
}

// Also clears the object from the results of every query still running its callbacks.
bool Container::removeObject(SceneObject* object)
{
   removeFromBins(object);
   object->mContainer = nullptr;
   object->Container::Link::unlink();
   forgetPendingObject(object);
   return true;
}

// Returns a column range that may run past BinsPerSide - 1 when the interval wraps over a tile
// edge; users mask indices with & 15. Example with the 1,024-unit tile: [1000, 1030] wraps to 1000
// and 6, so maxBin is the column of 6 plus BinsPerSide, and the range runs from the last column
// across into the first.
void Container::getBinRange(F32 min, F32 max, U32& minBin, U32& maxBin)
{
   if (!std::isfinite(min) || !std::isfinite(max))
   {
      // A non-finite end gives a full range, which insertWithRange counts as spanning the grid on
      // that axis.
      minBin = 0;
      maxBin = BinsPerSide - 1;
      return;
   }
   // An interval of a whole tile or more touches every column; exactly one
   // tile would otherwise wrap onto a single column.
   if (max - min >= F32(TotalBinSize))
   {
      // minBin + BinsPerSide - 1 makes the count exactly BinsPerSide, which insertWithRange and
      // isInGrid read as spanning.
      minBin = U32(wrapToTile(min) / F32(BinSize));
      maxBin = minBin + BinsPerSide - 1;
      return;
   }
   const F32 cMin = wrapToTile(min);
   const F32 cMax = wrapToTile(max);
   minBin = U32(cMin / F32(BinSize));
   maxBin = U32(cMax / F32(BinSize));
   // Crossing a tile edge.
   if (max != min && cMin > cMax) maxBin += BinsPerSide;
}

void Container::insertIntoBins(SceneObject* object)
{
   const Box3F& box = object->mWorldBox;
   U32 minX, maxX, minY, maxY;
   getBinRange(box.min.x, box.max.x, minX, maxX);
   getBinRange(box.min.y, box.max.y, minY, maxY);
   insertWithRange(object, minX, maxX, minY, maxY);
}

void Container::insertWithRange(SceneObject* object, U32 minX, U32 maxX, U32 minY, U32 maxY)
{
   // The stored range is what checkBins compares against on the next move.
   object->mBinMinX = minX;
   object->mBinMaxX = maxX;
   object->mBinMinY = minY;
   object->mBinMaxY = maxY;

   // Binned while the object spans fewer than BinsPerSide columns, or fewer rows without infinite
   // bounds; a non-finite box, one spanning every column and every row, or an infinite-bounds one
   // spanning every column, goes to the overflow chain. A box a whole tile wide but narrow in y
   // still goes into every column of its rows.
   const bool inGrid =
       isFiniteBox(object->mWorldBox) &&
       ((maxX - minX + 1) < BinsPerSide || ((maxY - minY + 1) < BinsPerSide && !object->mInfiniteBounds));
   if (!inGrid)
   {
      // The single overflow reference is the object's whole chain, pushed at the head of the
      // overflow list.
      ObjectReference* reference = allocReference();
      reference->object = object;
      reference->next = mOverflowBin.next;
      reference->prev = &mOverflowBin;
      if (mOverflowBin.next) mOverflowBin.next->prev = reference;
      mOverflowBin.next = reference;
      object->mBinReferences = reference;
      return;
   }

   // The grid bounds grow only here and in checkBins; removals just mark them stale.
   growGridBounds(object->mWorldBox);
   // tail walks the object's own chain so that its references link in the order their bins are
   // visited.
   ObjectReference** tail = &object->mBinReferences;
   for (U32 y = minY; y <= maxY; y++)
      for (U32 x = minX; x <= maxX; x++)
      {
         ObjectReference* bin = &mBins[(y & 15) * BinsPerSide + (x & 15)];
         ObjectReference* reference = allocReference();
         reference->object = object;
         reference->next = bin->next;
         reference->prev = bin;
         if (bin->next) bin->next->prev = reference;
         bin->next = reference;
         *tail = reference;
         tail = &reference->nextForObject;
      }
   *tail = nullptr;
}

bool Container::isInGrid(const SceneObject* object)
{
   // Same test as in insertWithRange, read from the stored range; false for an object in no bin.
   if (!object->mBinReferences || !isFiniteBox(object->mWorldBox)) return false;
   return (object->mBinMaxX - object->mBinMinX + 1) < BinsPerSide ||
          ((object->mBinMaxY - object->mBinMinY + 1) < BinsPerSide && !object->mInfiniteBounds);
}

void Container::growGridBounds(const Box3F& box)
{
   // An empty bounds box (min above max) is replaced, not merged.
   if (mGridBounds.min.x > mGridBounds.max.x)
   {
      mGridBounds = box;
      return;
   }
   mGridBounds.min.setMin(box.min);
   mGridBounds.max.setMax(box.max);
}

// Rebuilds from scratch over every listed object, counting only those in bins, since castRay
// reaches the others through the overflow chain alone.
void Container::refreshGridBounds()
{
   mGridBounds.min.set(1.0f, 1.0f, 1.0f);
   mGridBounds.max.set(-1.0f, -1.0f, -1.0f);
   for (const Link* link = mHead.next; link != &mTail; link = link->next)
   {
      const SceneObject* object = static_cast<const SceneObject*>(link);
      if (isInGrid(object)) growGridBounds(object->mWorldBox);
   }
   mGridBoundsStale = false;
}

void Container::removeFromBins(SceneObject* object)
{
   // Bounds cannot shrink on the spot, so they are marked stale and refreshGridBounds runs at the
   // next castRay.
   if (object->mBinReferences) mGridBoundsStale = true;
   ObjectReference* reference = object->mBinReferences;
   while (reference)
   {
      ObjectReference* nextForObject = reference->nextForObject;
      // prev is never null: the first reference in a chain has the bin head as prev.
      reference->prev->next = reference->next;
      if (reference->next) reference->next->prev = reference->prev;
      freeReference(reference);
      reference = nextForObject;
   }
   object->mBinReferences = nullptr;
}

// An object in no bin is simply inserted; otherwise the new range is compared with the stored one
// and the object is re-binned only when they differ.
void Container::checkBins(SceneObject* object)
{
   if (!object->mBinReferences)
   {
      insertIntoBins(object);
      return;
   }
   const Box3F& box = object->mWorldBox;
   U32 minX, maxX, minY, maxY;
   getBinRange(box.min.x, box.max.x, minX, maxX);
   getBinRange(box.min.y, box.max.y, minY, maxY);
   // A non-finite box may share its range with a binned one; it always goes
   // to the overflow bin.
   if (minX == object->mBinMinX && maxX == object->mBinMaxX && minY == object->mBinMinY &&
       maxY == object->mBinMaxY && isFiniteBox(box))
   {
      // The box moved inside its bins (or by whole tiles).
      if (isInGrid(object)) growGridBounds(box);
      return;
   }
   removeFromBins(object);
   insertWithRange(object, minX, maxX, minY, maxY);
}

// Visits every bin of the box's range plus the overflow chain and reports objects of the mask
// whose world box overlaps box; infinite-bounds objects match any box, and collision-disabled ones
// are skipped.
void Container::findObjects(const Box3F& box, U32 mask, FindCallback callback, void* data)
{
   // A NaN box contains nothing.
   for (U32 i = 0; i < 3; i++)
      if (std::isnan(box.min[i]) || std::isnan(box.max[i])) return;

   U32 minX, maxX, minY, maxY;
   getBinRange(box.min.x, box.max.x, minX, maxX);
   getBinRange(box.min.y, box.max.y, minY, maxY);
   const U32 key = ++smCurrentQueryKey;

   // Matches are collected first: a callback may run another query, which
   // moves the key on, and may delete objects.
   Vector<SceneObject*> found;
   auto visit = [&](const ObjectReference* chain)
   {
      for (const ObjectReference* reference = chain->next; reference; reference = reference->next)
      {
         SceneObject* object = reference->object;
         // The key is set before the mask test, so an object that fails is not tested again in its
         // other bins.
         if (object->mQueryKey == key) continue;
         object->mQueryKey = key;
         if (!(object->getTypeMask() & mask) || object->mCollisionDisableCount != 0) continue;
         if (object->mInfiniteBounds || object->mWorldBox.overlaps(box)) found.push_back(object);
      }
   };
   for (U32 y = minY; y <= maxY; y++)
      for (U32 x = minX; x <= maxX; x++)
         visit(&mBins[(y & 15) * BinsPerSide + (x & 15)]);
   visit(&mOverflowBin);

   if (found.empty()) return;
   // Registered only while callbacks run, so removeObject can null entries of this list.
   PendingQuery pending = {&found, sPendingQueries};
   sPendingQueries = &pending;
   for (U32 i = 0; i < found.size(); i++)
      if (found[i]) callback(found[i], data);
   sPendingQueries = pending.outer;
}

// Walks the container list rather than the bins, so every object is reported once whatever its
// box; next is read before the callback so removing the current object does not break the walk.
void Container::findAllObjects(U32 mask, FindCallback callback, void* data)
{
   Link* link = mHead.next;
   while (link != &mTail)
   {
      Link* next = link->next;
      SceneObject* object = static_cast<SceneObject*>(link);
      if ((object->getTypeMask() & mask) && object->mCollisionDisableCount == 0) callback(object, data);
      link = next;
   }
}

// The object's transform is affine, so t along the object-space segment equals t along the world
// one, and the world point comes straight from it. Example: a hit at t 0.25 on (0,0,0) to (8,0,0)
// lands at (2,0,0) whatever the object's transform. Only a strictly nearer hit replaces info, so
// on a tie the earlier object stays.
bool Container::castRayOnObject(SceneObject* object, const Point3F& start, const Point3F& end, F32& currentT,
                                RayInfo* info)
{
   Point3F xStart, xEnd;
   object->mWorldToObject.mulP(start, &xStart);
   object->mWorldToObject.mulP(end, &xEnd);
   const Point3F& scale = object->mObjectScale;
   // Dividing by scale moves the ends into the unscaled object space that the object's castRay
   // uses.
   xStart.set(xStart.x / scale.x, xStart.y / scale.y, xStart.z / scale.z);
   xEnd.set(xEnd.x / scale.x, xEnd.y / scale.y, xEnd.z / scale.z);

   RayInfo local;
   if (!object->castRay(xStart, xEnd, &local) || !(local.t < currentT)) return false;
   *info = local;
   info->point = start + (end - start) * local.t;
   currentT = local.t;
   return true;
}

// Tests the overflow chain, then walks the bins under the part of the segment inside the grid
// bounds, keeping the nearest hit in currentT and info; finishRay then turns the normal into world
// space. mLastRayBinCount counts bins tested.
bool Container::castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info)
{
   mLastRayBinCount = 0;
   // Scripts and packets can pass NaN, infinite or absurd coordinates: the
   // bin walk below would never end on them.
   if (!isWorldPoint(start) || !isWorldPoint(end)) return false;

   // 2 marks no hit, as any real t lies in [0, 1]; finishRay tests it.
   F32 currentT = 2.0f;
   const U32 key = ++smCurrentQueryKey;

   // Tests one bin or overflow chain; boxTest off checks no world box.
   auto testChain = [&](const ObjectReference* chain, bool boxTest, bool infiniteHits)
   {
      for (const ObjectReference* reference = chain->next; reference; reference = reference->next)
      {
         SceneObject* object = reference->object;
         if (object->mQueryKey == key) continue;
         object->mQueryKey = key;
         if (!(object->getTypeMask() & mask) || object->mCollisionDisableCount != 0) continue;
         if (boxTest && !(infiniteHits && object->mInfiniteBounds) &&
             !object->mWorldBox.collideLine(start, end))
            continue;
         castRayOnObject(object, start, end, currentT, info);
      }
   };

   auto testBin = [&](U32 x, U32 y, bool infiniteHits)
   {
      mLastRayBinCount++;
      testChain(&mBins[(y & 15) * BinsPerSide + (x & 15)], true, infiniteHits);
   };

   // Overflow objects are tested without a world-box check.
   testChain(&mOverflowBin, false, false);

   // Only the part of the segment that can meet a binned object is walked:
   // the bins repeat every tile, so a long ray would otherwise visit the
   // same bins over and over. The bounds are widened to whole bins (and a
   // unit in z) so that rounding at the cut loses nothing.
   if (mGridBoundsStale) refreshGridBounds();
   // No binned object: only overflow hits count.
   if (mGridBounds.min.x > mGridBounds.max.x) return finishRay(currentT, info);
   Box3F reach;
   reach.min.set(std::floor(mGridBounds.min.x / F32(BinSize)) * F32(BinSize) - 1.0f,
                 std::floor(mGridBounds.min.y / F32(BinSize)) * F32(BinSize) - 1.0f, mGridBounds.min.z - 1.0f);
   reach.max.set(std::ceil(mGridBounds.max.x / F32(BinSize)) * F32(BinSize) + 1.0f,
                 std::ceil(mGridBounds.max.y / F32(BinSize)) * F32(BinSize) + 1.0f, mGridBounds.max.z + 1.0f);
   F64 t0, t1;
   // The segment misses the binned region entirely.
   if (!clipSegment(start, end, reach, t0, t1)) return finishRay(currentT, info);
   const Point3F walkStart = t0 > 0.0 ? pointAlong(start, end, t0) : start;
   const Point3F walkEnd = t1 < 1.0 ? pointAlong(start, end, t1) : end;

   // getBinRange wants low before high, so the walk runs in increasing x and the y range is taken
   // from the smaller end to the larger.
   const bool inOrder = walkStart.x <= walkEnd.x;
   const Point3F& normalStart = inOrder ? walkStart : walkEnd;
   const Point3F& normalEnd = inOrder ? walkEnd : walkStart;
   U32 minX, maxX, minY, maxY;
   getBinRange(normalStart.x, normalEnd.x, minX, maxX);
   getBinRange(getMin(normalStart.y, normalEnd.y), getMax(normalStart.y, normalEnd.y), minY, maxY);

   const F32 width = std::fabs(normalStart.x - normalEnd.x);
   const F32 depth = std::fabs(normalStart.y - normalEnd.y);
   // A segment within one column (or one row) and shorter than a tile on that axis only touches
   // that line of bins, which is walked directly.
   if ((width < F32(TotalBinSize) && minX == maxX) || (depth < F32(TotalBinSize) && minY == maxY))
   {
      if (minX == maxX)
      {
         for (U32 y = minY; y <= maxY; y++)
            testBin(minX, y, true);
      }
      else
      {
         for (U32 x = minX; x <= maxX; x++)
            testBin(x, minY, true);
      }
   }
   else
   {
      // Slabs of at most one tile along x, each cut at the bin columns.
      const F32 dx = normalEnd.x - normalStart.x;
      const F32 dy = normalEnd.y - normalStart.y;
      F32 currStart = normalStart.x;
      // Example: x from 0 to 2500 gives slabs [0, 1024], [1024, 2048] and [2048, 2500]; each is
      // cut at bin column edges, and for each piece the rows between the y values at its two ends
      // are tested.
      while (currStart < normalEnd.x)
      {
         const F32 currEnd = getMin(currStart + F32(TotalBinSize), normalEnd.x);
         // Far from the origin adding a tile may not change x.
         if (!(currEnd > currStart)) break;
         const F32 slab = currEnd - currStart;
         // y1 and y2 are the line's y at the slab ends, from the x fraction along the whole
         // segment; dx is positive here, since a zero width falls into the single-column branch.
         const F32 y1 = normalStart.y + dy * ((currStart - normalStart.x) / dx);
         const F32 y2 = normalStart.y + dy * ((currEnd - normalStart.x) / dx);

         F32 subStart = currStart;
         // The first piece ends at the next bin edge above currStart; if rounding gives no
         // progress the whole slab is one piece.
         F32 subEnd = getMin(std::floor(currStart / F32(BinSize)) * F32(BinSize) + F32(BinSize), currEnd);
         if (!(subEnd > subStart)) subEnd = currEnd;
         for (;;)
         {
            // Column of the piece's start; bins already tested keep their key, so revisiting them
            // costs no object tests.
            const U32 xBin = U32(wrapToTile(subStart) / F32(BinSize)) & 15;
            const F32 sT = (subStart - currStart) / slab;
            const F32 eT = getMin((subEnd - currStart) / slab, 1.0f);
            const F32 ya = y1 + (y2 - y1) * sT;
            const F32 yb = y1 + (y2 - y1) * eT;
            U32 pieceMinY, pieceMaxY;
            getBinRange(getMin(ya, yb), getMax(ya, yb), pieceMinY, pieceMaxY);
            for (U32 y = pieceMinY; y <= pieceMaxY; y++)
               testBin(xBin, y, false);
            // Ends once a piece reaches the slab's end or an increment no longer moves x.
            if (!(subEnd < currEnd)) break;
            subStart = subEnd;
            subEnd = getMin(subEnd + F32(BinSize), currEnd);
            if (!(subEnd > subStart)) break;
         }
         currStart = currEnd;
      }
   }
   return finishRay(currentT, info);
}

bool Container::finishRay(F32 currentT, RayInfo* info)
{
   // Nothing beat the sentinel, so nothing was hit and info keeps what the caller put in it.
   if (currentT == 2.0f) return false;

   // The object's castRay answers with an object-space normal.
   SceneObject* hit = info->object;
   if (hit)
   {
      // The normal is treated as a plane through the origin so transformPlaneByMatrix applies both
      // rotation and scale; only the plane's normal is kept.
      PlaneF plane(info->normal.x, info->normal.y, info->normal.z, 0.0f);
      PlaneF moved;
      transformPlaneByMatrix(hit->mObjectToWorld, hit->mObjectScale, plane, &moved);
      info->normal.set(moved.x, moved.y, moved.z);
   }
   return true;
}

// Tests every listed object, not the bins, keeping the nearest hit; no finishRay step follows, as
// the base collideBox already returns a world normal.
bool Container::collideBox(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info)
{
   F32 currentT = 2.0f;
   for (Link* link = mHead.next; link != &mTail; link = link->next)
   {
      SceneObject* object = static_cast<SceneObject*>(link);
      if (!(object->getTypeMask() & mask) || object->mCollisionDisableCount != 0) continue;
      Point3F xStart, xEnd;
      object->mWorldToObject.mulP(start, &xStart);
      object->mWorldToObject.mulP(end, &xEnd);
      const Point3F& scale = object->mObjectScale;
      xStart.set(xStart.x / scale.x, xStart.y / scale.y, xStart.z / scale.z);
      xEnd.set(xEnd.x / scale.x, xEnd.y / scale.y, xEnd.z / scale.z);
      RayInfo local;
      if (object->collideBox(xStart, xEnd, &local) && local.t < currentT)
      {
         *info = local;
         info->point = start + (end - start) * local.t;
         currentT = local.t;
      }
   }
   return currentT != 2.0f;
}

namespace
{
// Carries the list and query volume through findObjects' void pointer to each object's
// buildPolyList.
struct PolyListQuery
{
   AbstractPolyList* list;
   Box3F box;
   SphereF sphere;
};

void addObjectPolys(SceneObject* object, void* data)
{
   PolyListQuery* query = static_cast<PolyListQuery*>(data);
   object->buildPolyList(query->list, query->box, query->sphere);
}
} // namespace

// The sphere encloses box (centre and half-diagonal); the result says whether any object added
// polygons.
bool Container::buildPolyList(const Box3F& box, U32 mask, AbstractPolyList* list)
{
   PolyListQuery query;
   query.list = list;
   query.box = box;
   query.sphere.center = box.getCenter();
   query.sphere.radius = (box.max - query.sphere.center).len();
   findObjects(box, mask, addObjectPolys, &query);
   return !list->isEmpty();
}

// ---- radius search -----------------------------------------------------------

void Container::clearSearchList()
{
   // Deletes the heap holders; index -1 means the next containerSearchNext reads the first entry.
   for (U32 i = 0; i < mSearchList.size(); i++)
      delete mSearchList[i];
   mSearchList.clear();
   mSearchIndex = -1;
}

namespace
{
// qsort passes no context: the centre of the search being sorted.
Point3F sSortCentre;

// An entry whose object is gone sorts as distance 0, ahead of the rest.
F32 centreDistance(const SimObjectPtr<SceneObject>* holder)
{
   SceneObject* object = holder->getObject();
   if (!object) return 0.0f;
   return (object->getWorldBox().getCenter() - sSortCentre).len();
}

int compareByCentreDistance(const void* a, const void* b)
{
   const F32 da = centreDistance(*static_cast<SimObjectPtr<SceneObject>* const*>(a));
   const F32 db = centreDistance(*static_cast<SimObjectPtr<SceneObject>* const*>(b));
   return da < db ? -1 : (da > db ? 1 : 0);
}
} // namespace

// Gathers the mask's objects from the cube around centre, keeps those whose world box comes within
// radius, and sorts them by world-box centre distance, nearest first, for containerSearchNext to
// step through.
void Container::initRadiusSearch(const Point3F& centre, F32 radius, U32 mask)
{
   clearSearchList();
   mSearchCentre = centre;

   Box3F queryBox(centre - Point3F(radius, radius, radius), centre + Point3F(radius, radius, radius));
   Vector<SceneObject*> found;
   findObjects(queryBox, mask, collectObject, &found);

   const F32 radiusSquared = radius * radius;
   for (U32 i = 0; i < found.size(); i++)
   {
      SceneObject* object = found[i];
      const Box3F& box = object->getWorldBox();
      // Squared distance from centre to the nearest point of the world box: only axes where centre
      // lies outside add a term, so a centre inside gives 0. Example: centre at the origin, box x
      // in [3, 5] with y and z spanning 0: distSquared 9, kept for radius above 3.
      F32 distSquared = 0.0f;
      for (U32 axis = 0; axis < 3; axis++)
      {
         const F32 c = centre[axis];
         if (box.min[axis] > c)
            distSquared += (c - box.min[axis]) * (c - box.min[axis]);
         else if (box.max[axis] < c)
            distSquared += (c - box.max[axis]) * (c - box.max[axis]);
      }
      // Strictly inside: a box exactly radius away is dropped, while global-bounds objects are
      // kept whatever their distance.
      if (distSquared < radiusSquared || object->isGlobalBounds())
         mSearchList.push_back(new SimObjectPtr<SceneObject>(object));
   }
   if (!mSearchList.empty())
   {
      // sortArray takes no context, so the centre goes through sSortCentre.
      sSortCentre = centre;
      Platform::sortArray(mSearchList.address(), mSearchList.size(), sizeof(mSearchList[0]),
                          compareByCentreDistance);
   }
}

// Steps to the next entry whose object still exists and returns its id; 0 ends the search, and the
// index then stays at the end.
U32 Container::containerSearchNext()
{
   if (mSearchIndex >= S32(mSearchList.size())) return 0;
   while (++mSearchIndex < S32(mSearchList.size()))
      if (SceneObject* object = mSearchList[mSearchIndex]->getObject()) return object->getId();
   return 0;
}

F32 Container::containerSearchCurrDist()
{
   if (mSearchIndex < 0 || mSearchIndex >= S32(mSearchList.size())) return 0.0f;
   SceneObject* object = mSearchList[mSearchIndex]->getObject();
   if (!object) return 0.0f;
   return (object->getWorldBox().getCenter() - mSearchCentre).len();
}

// Centre distance minus the box's smallest extent, never below 0. Example: a 2 by 4 by 6 box whose
// centre lies 10 away gives 10 - 2 = 8.
F32 Container::containerSearchCurrRadiusDist()
{
   if (mSearchIndex < 0 || mSearchIndex >= S32(mSearchList.size())) return 0.0f;
   SceneObject* object = mSearchList[mSearchIndex]->getObject();
   if (!object) return 0.0f;
   const Box3F& box = object->getWorldBox();
   F32 smallest = box.len_x();
   if (box.len_y() < smallest) smallest = box.len_y();
   if (box.len_z() < smallest) smallest = box.len_z();
   const F32 dist = (box.getCenter() - mSearchCentre).len() - smallest;
   return dist < 0.0f ? 0.0f : dist;
}

// ---- console functions ---------------------------------------------------------

ConsoleFunctionGroupBegin(Containers, "Functions for ray casting and spatial queries.\n\n"
                                      "@note These only work server-side.");

ConsoleFunction(containerBoxEmpty, bool, 4, 6,
                "(bitset mask, Point3F center, float xRadius, float yRadius, float zRadius)"
                "See if any objects of given types are present in box of given extent.\n\n"
                "@note Extent parameter is last since only one radius is often needed. If one radius is "
                "provided, the yRadius and zRadius are assumed to be the same.\n"
                "@param  mask   Indicates the type of objects we are checking against.\n"
                "@param  center Center of box.\n"
                "@param  xRadius See above.\n"
                "@param  yRadius See above.\n"
                "@param  zRadius See above.")
{
   const U32 mask = U32(dAtoi(argv[1]));
   Point3F centre(0.0f, 0.0f, 0.0f);
   Platform::stringScan(argv[2], "%g %g %g", &centre.x, &centre.y, &centre.z);
   const F32 xRadius = dAtof(argv[3]);
   // With one radius all three axes use it; with two, z takes the x radius.
   const F32 yRadius = argc > 4 ? dAtof(argv[4]) : xRadius;
   const F32 zRadius = argc > 5 ? dAtof(argv[5]) : xRadius;
   const Point3F extent(xRadius, yRadius, zRadius);
   const Box3F box(centre - extent, centre + extent);

   EarlyOutPolyList list;
   const struct
   {
      Point3F normal;
      const Point3F& through;
   } sides[6] = {
       {Point3F(-1.0f, 0.0f, 0.0f), box.min}, {Point3F(0.0f, 1.0f, 0.0f), box.max},
       {Point3F(1.0f, 0.0f, 0.0f), box.max},  {Point3F(0.0f, -1.0f, 0.0f), box.min},
       {Point3F(0.0f, 0.0f, -1.0f), box.min}, {Point3F(0.0f, 0.0f, 1.0f), box.max},
   };
   // Each face becomes an outward plane: normal n through a point of that face, with d = -n . p.
   for (const auto& side : sides)
   {
      Point3F n = side.normal;
      n.normalize();
      list.addClipPlane(PlaneF(n.x, n.y, n.z, -mDot(n, side.through)));
   }
   // The box counts as empty when no object adds a polygon to the clipped list.
   return !gServerContainer.buildPolyList(box, mask, &list);
}

ConsoleFunction(initContainerRadiusSearch, void, 4, 4,
                "(Point3F pos, float radius, bitset mask)"
                "Start a search for items within radius of pos, filtering by bitset mask.")
{
   Point3F pos(0.0f, 0.0f, 0.0f);
   Platform::stringScan(argv[1], "%g %g %g", &pos.x, &pos.y, &pos.z);
   const F32 radius = dAtof(argv[2]);
   const U32 mask = U32(dAtoi(argv[3]));
   gServerContainer.initRadiusSearch(pos, radius, mask);
}

ConsoleFunction(containerSearchNext, S32, 1, 1,
                "Get next item from a search started with initContainerRadiusSearch.")
{
   return S32(gServerContainer.containerSearchNext());
}

ConsoleFunction(containerSearchCurrDist, F32, 1, 1,
                "Get distance of the center of the current item from the center of the current "
                "initContainerRadiusSearch.")
{
   return gServerContainer.containerSearchCurrDist();
}

ConsoleFunction(containerSearchCurrRadiusDist, F32, 1, 1,
                "Get the distance of the closest point of the current item from the center of the current "
                "initContainerRadiusSearch.")
{
   return gServerContainer.containerSearchCurrRadiusDist();
}

ConsoleFunction(containerRayCast, const char*, 4, 5,
                "( Point3F start, Point3F end, bitset mask, SceneObject exempt=NULL )"
                "Cast a ray from start to end, checking for collision against items matching mask.\n\n"
                "If exempt is specified, then it is temporarily excluded from collision checks (For "
                "instance, you might want to exclude the player if said player was firing a weapon.)\n"
                "@returns A string containing either null, if nothing was struck, or these fields:\n"
                "            - The ID of the object that was struck.\n"
                "            - The x, y, z position that it was struck.\n"
                "            - The x, y, z of the normal of the face that was struck.")
{
   Point3F start(0.0f, 0.0f, 0.0f);
   Point3F end(0.0f, 0.0f, 0.0f);
   Platform::stringScan(argv[1], "%g %g %g", &start.x, &start.y, &start.z);
   Platform::stringScan(argv[2], "%g %g %g", &end.x, &end.y, &end.z);
   const U32 mask = U32(dAtoi(argv[3]));

   SceneObject* exempt = nullptr;
   // dynamic_cast gives null when the id names no object or one that is not a SceneObject; the
   // disable and enable bracket the cast so the object's count returns to its earlier value.
   if (argc > 4) exempt = dynamic_cast<SceneObject*>(Sim::findObject(SimObjectId(dAtoi(argv[4]))));
   if (exempt) exempt->disableCollision();
   RayInfo info;
   const bool hit = gServerContainer.castRay(start, end, mask, &info);
   if (exempt) exempt->enableCollision();

   // A miss, or a hit with no object, answers "0".
   if (!hit || !info.object) return "0";
   char* buffer = Con::getReturnBuffer(256);
   dSprintf(buffer, 256, "%d %g %g %g %g %g %g", S32(info.object->getId()), info.point.x, info.point.y,
            info.point.z, info.normal.x, info.normal.y, info.normal.z);
   return buffer;
}

ConsoleFunctionGroupEnd(Containers);
