/*
 * Implements trigger volumes: a box-shaped polyhedron given in text as a corner and three edge
 * vectors, or received whole in network updates, becomes points, planes and edges.
 * setTriggerPolyhedron keeps mTriggerPolyhedron, mObjectBox and mVolume in step, so any new shape
 * must pass through it. On the server, tryEnterObject lists an object and calls the data block's
 * onEnterTrigger. processTick re-tests listed objects every tickPeriodMS, calls onLeaveTrigger for
 * those outside and onTickTrigger while any remain. onDeleteNotify handles listed objects that are
 * deleted. The data block's native callbacks pass these events on to the members of the trigger's
 * group, and in editor mode the volume's edges are drawn.
 */
#include "game/world/trigger.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "collision/collision.h"
#include "console/console.h"
#include "console/finiteArgs.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "dgl/dglMatrix.h"
#include "game/gameProcess.h"
#include "platform/platformGL.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

// Registered as a data block class, so tickPeriodMS reaches clients through packData and
// unpackData; Trigger itself is a ghosted object.
ImplementNetworkClass(TriggerData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(TriggerData, "The data block of a trigger; its scripts' onEnterTrigger, onLeaveTrigger and "
                             "onTickTrigger are called as objects move through the trigger.");
ImplementNetworkClass(Trigger, AbstractClassRep::NetClassGroupGameMask, AbstractClassRep::NetClassTypeObject,
                      0);
ConsoleClassDoc(
    Trigger, "An invisible region of the mission that calls its data block's onEnterTrigger and "
             "onLeaveTrigger when objects enter and leave it, and onTickTrigger while anything is inside.");

namespace
{
// Bits left to read; exact for packets and blocks of whole bytes.
U32 bitsLeft(BitStream* stream)
{
   // Byte counts are scaled to bits and the bit cursor is subtracted in S64, so a cursor past the
   // end gives a negative value that is clamped to 0 instead of wrapping as a U32.
   const S64 left = S64(stream->getReadByteSize() + stream->getPosition()) * 8 - stream->getCurPos();
   return left > 0 ? U32(left) : 0;
}

// Wire sizes of one point, plane and edge.
const U32 PointBits = 3 * 32;
// readCount divides the bits left by these sizes, so a count only passes when the packet could
// still hold that many items. For example, 1000 bits left allows at most 10 points.
const U32 PlaneBits = 4 * 32;
const U32 EdgeBits = 4 * 32;

// Edges of the text form: face, face, vertex, vertex.
const U32 kBoxEdges[12][4] = {{0, 1, 0, 1}, {0, 4, 1, 5}, {0, 3, 5, 3}, {0, 2, 3, 0},
                              {3, 2, 3, 6}, {2, 5, 6, 2}, {2, 1, 2, 0}, {4, 1, 1, 4},
                              {1, 5, 4, 2}, {4, 5, 4, 7}, {3, 4, 5, 7}, {3, 5, 7, 6}};

// The id as text in a buffer of the caller's, for callbacks that outlive
// the next getIdString.
struct IdText
{
   char text[16];
   // A U32 prints as at most 10 digits, so 16 chars always fit the id and its terminator.
   explicit IdText(const SimObject* object) { std::snprintf(text, sizeof(text), "%u", U32(object->getId())); }
};
} // namespace

// ---- the polyhedron text form --------------------------------------------------------------

void buildTriggerPolyhedron(const Point3F& o, const Point3F& a, const Point3F& b, const Point3F& c,
                            Polyhedron* poly)
{
   // Point order: 0 is the corner, 1 to 3 add one vector, 4 to 6 add two and 7 adds all three. So
   // o=(0,0,0) with unit a, b and c along x, y and z gives the unit cube, with point 7 at (1,1,1).
   poly->pointList.setSize(8);
   poly->pointList[0] = o;
   poly->pointList[1] = o + a;
   poly->pointList[2] = o + b;
   poly->pointList[3] = o + c;
   poly->pointList[4] = o + a + b;
   poly->pointList[5] = o + a + c;
   poly->pointList[6] = o + b + c;
   poly->pointList[7] = o + a + b + c;

   const Point3F opposite = poly->pointList[7];
   poly->planeList.setSize(6);
   // Three faces pass through the corner and three through point 7. For the unit axes, plane 0
   // gets normal c×a=(0,1,0) on y=0 and plane 3 gets b×a=(0,0,-1) on z=1, so each normal points
   // into the box when a, b and c are right-handed.
   poly->planeList[0].set(o, mCross(c, a));
   poly->planeList[1].set(o, mCross(a, b));
   poly->planeList[2].set(o, mCross(b, c));
   poly->planeList[3].set(opposite, mCross(b, a));
   poly->planeList[4].set(opposite, mCross(c, b));
   poly->planeList[5].set(opposite, mCross(a, c));

   poly->edgeList.setSize(12);
   // Each of the 12 rows names the two faces that meet at an edge, by planeList index, and its two
   // endpoints, by pointList index.
   for (U32 i = 0; i < 12; i++)
   {
      Polyhedron::Edge& edge = poly->edgeList[i];
      edge.face[0] = kBoxEdges[i][0];
      edge.face[1] = kBoxEdges[i][1];
      edge.vertex[0] = kBoxEdges[i][2];
      edge.vertex[1] = kBoxEdges[i][3];
   }
}

ImplementConsoleType(TypeTriggerPolyhedron, Polyhedron, "TriggerPolyhedron");

ConsoleTypeGetData(TypeTriggerPolyhedron)
{
   const Polyhedron* poly = static_cast<const Polyhedron*>(dptr);
   const U32 points = poly->pointList.size();
   // An empty polyhedron prints as all zeros, since the corner defaults to the origin and no edge
   // will be found.
   const Point3F origin = points ? poly->pointList[0] : Point3F(0, 0, 0);
   // The edges leaving point 0, in list order: for the text form's point
   // order they run along A, C and B.
   Point3F vectors[3] = {Point3F(0, 0, 0), Point3F(0, 0, 0), Point3F(0, 0, 0)};
   U32 found = 0;
   // With the point order from buildTriggerPolyhedron, the edges touching vertex 0 come in rows 0,
   // 3 and 6, reaching points 1, 3 and 2. That is why vectors[2] is printed as b and vectors[1] as
   // c.
   for (U32 i = 0; i < poly->edgeList.size() && found < 3; i++)
   {
      const Polyhedron::Edge& edge = poly->edgeList[i];
      U32 other;
      if (edge.vertex[0] == 0)
         other = edge.vertex[1];
      else if (edge.vertex[1] == 0)
         other = edge.vertex[0];
      else
         continue;
      // An edge whose far vertex is outside the point list still uses up a slot, but its vector
      // stays zero.
      if (other < points) vectors[found] = poly->pointList[other] - origin;
      found++;
   }
   char* buffer = Con::getReturnBuffer(256);
   // One decimal place is kept, so a get/set round trip can change the shape. An edge of 0.04
   // prints as 0.0.
   std::snprintf(buffer, 256, "%1.1f %1.1f %1.1f %1.1f %1.1f %1.1f %1.1f %1.1f %1.1f %1.1f %1.1f %1.1f",
                 origin.x, origin.y, origin.z, vectors[0].x, vectors[0].y, vectors[0].z, vectors[2].x,
                 vectors[2].y, vectors[2].z, vectors[1].x, vectors[1].y, vectors[1].z);
   return buffer;
}

ConsoleTypeSetData(TypeTriggerPolyhedron)
{
   if (argc != 1)
   {
      Con::printf("(TypeTriggerPolyhedron) multiple args not supported for polyhedra");
      return;
   }
   Point3F o, a, b, c;
   S32 used = 0;
   // The space before %n skips trailing whitespace, so used points just past the text. A string
   // such as "0 0 0 1 0 0 0 1 0 0 0 1 x" reads 12 values but is rejected at the x.
   const S32 read = std::sscanf(argv[0], "%g %g %g %g %g %g %g %g %g %g %g %g %n", &o.x, &o.y, &o.z, &a.x,
                                &a.y, &a.z, &b.x, &b.y, &b.z, &c.x, &c.y, &c.z, &used);
   if (read != 12 || argv[0][used] != 0)
   {
      Con::printf("Bad polyhedron!");
      return;
   }
   const F32 values[] = {o.x, o.y, o.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
   // Each rejection returns before buildTriggerPolyhedron, so the polyhedron already held stays as
   // it was.
   if (!Con::checkFinite("(TypeTriggerPolyhedron)", argv[0], values, 12)) return;
   buildTriggerPolyhedron(o, a, b, c, static_cast<Polyhedron*>(dptr));
}

// ---- the polyhedron in updates ---------------------------------------------------------------

void packTriggerPolyhedron(BitStream* stream, const Polyhedron& poly)
{
   // The counts and fields are written in the exact order unpackTriggerPolyhedron reads them:
   // points, then planes, then edges.
   stream->write(poly.pointList.size());
   for (const Point3F& p : poly.pointList)
   {
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
   }
   stream->write(poly.planeList.size());
   for (const PlaneF& plane : poly.planeList)
   {
      stream->write(plane.x);
      stream->write(plane.y);
      stream->write(plane.z);
      stream->write(plane.d);
   }
   stream->write(poly.edgeList.size());
   for (const Polyhedron::Edge& edge : poly.edgeList)
   {
      stream->write(edge.face[0]);
      stream->write(edge.face[1]);
      stream->write(edge.vertex[0]);
      stream->write(edge.vertex[1]);
   }
}

namespace
{
// A count read from the peer that the rest of the packet can hold.
bool readCount(BitStream* stream, U32 itemBits, U32* count, const char* owner, const char* what)
{
   *count = 0;
   // The count is zeroed first, so a failed read reports 0 in the error text.
   stream->read(count);
   if (stream->isValid() && *count <= bitsLeft(stream) / itemBits) return true;
   NetConnection::setLastError("Invalid packet %s::unpackUpdate() - polyhedron %s count %u.", owner, what,
                               *count);
   return false;
}
} // namespace

bool unpackTriggerPolyhedron(BitStream* stream, Polyhedron* poly, const char* owner)
{
   // The polyhedron is read into a local and copied out only at the end, so a bad packet leaves
   // the caller's polyhedron unchanged.
   Polyhedron read;
   U32 count;
   if (!readCount(stream, PointBits, &count, owner, "point")) return false;
   read.pointList.setSize(count);
   for (Point3F& p : read.pointList)
   {
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
   }
   if (!readCount(stream, PlaneBits, &count, owner, "plane")) return false;
   read.planeList.setSize(count);
   for (PlaneF& plane : read.planeList)
   {
      stream->read(&plane.x);
      stream->read(&plane.y);
      stream->read(&plane.z);
      stream->read(&plane.d);
   }
   if (!readCount(stream, EdgeBits, &count, owner, "edge")) return false;
   read.edgeList.setSize(count);
   for (U32 i = 0; i < count; i++)
   {
      Polyhedron::Edge& edge = read.edgeList[i];
      stream->read(&edge.face[0]);
      stream->read(&edge.face[1]);
      stream->read(&edge.vertex[0]);
      stream->read(&edge.vertex[1]);
      // Points and planes come before edges on the wire, so their final counts are known here. Any
      // edge naming a face or vertex past them fails the whole packet.
      if (edge.face[0] >= read.planeList.size() || edge.face[1] >= read.planeList.size() ||
          edge.vertex[0] >= read.pointList.size() || edge.vertex[1] >= read.pointList.size())
      {
         NetConnection::setLastError(
             "Invalid packet %s::unpackUpdate() - polyhedron edge %u is out of range.", owner, i);
         return false;
      }
   }
   // The per-item reads are not checked one by one. This catches a stream that ran out partway,
   // such as in the last edge.
   if (!stream->isValid())
   {
      NetConnection::setLastError("Invalid packet %s::unpackUpdate() - polyhedron cut short.", owner);
      return false;
   }
   *poly = read;
   return true;
}

// ---- the inside test ------------------------------------------------------------------------

void TriggerVolume::setPlanes(const Polyhedron& poly, const char* owner)
{
   // With no points, contains always answers false, whatever the planes are.
   mHasPoints = !poly.pointList.empty();
   // Cleared before the size check, so a refused volume keeps no planes from an earlier shape.
   mList.clearClipPlanes();
   // Clip masks hold one bit per plane: a larger volume cannot be tested.
   if (poly.planeList.size() > ClippedPolyList::MaxClipPlanes)
   {
      // Logs only when the volume was usable or had not been refused before, so setting another
      // oversize polyhedron right after a refusal stays quiet.
      if (mUsable || !mRefused)
         Con::errorf("%s::setPolyhedron - %u planes, at most %d are supported; the volume contains nothing.",
                     owner, poly.planeList.size(), S32(ClippedPolyList::MaxClipPlanes));
      mUsable = false;
      mRefused = true;
      return;
   }
   for (const PlaneF& plane : poly.planeList)
      mList.addClipPlane(plane);
   mUsable = true;
   mRefused = false;
}

void TriggerVolume::setTransform(const MatrixF& worldToObject, const Point3F& scale)
{
   // Composed as inverse scale times worldToObject, so world points go to object space and are
   // then divided by the scale. This matches the unscaled polyhedron: with scale 2, a point 4
   // units along object x lands at 2.
   MatrixF base(true);
   base.scale(Point3F(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
   base.mul(worldToObject);
   mList.setBaseTransform(base);
}

bool TriggerVolume::contains(SceneObject* object)
{
   // The list is reused across calls and cleared each time. The object's polygons inside its world
   // box are clipped by the volume's planes, so an object only partly inside still counts.
   if (!object || !mHasPoints || !mUsable) return false;
   mList.clear();
   const Box3F& box = object->getWorldBox();
   SphereF sphere;
   sphere.center = box.getCenter();
   // The sphere encloses the world box. A box from (0,0,0) to (2,2,2) gives centre (1,1,1) and
   // radius about 1.73.
   sphere.radius = (box.max - sphere.center).len();
   object->buildPolyList(&mList, box, sphere);
   return !mList.isEmpty();
}

// ---- TriggerData ---------------------------------------------------------------------------

TriggerData::TriggerData() : tickPeriodMS(100) {}

void TriggerData::initPersistFields()
{
   // This is read by processTick, where the tick arithmetic behind the description is traced.
   addField("tickPeriodMS", TypeS32, Offset(tickPeriodMS, TriggerData), 1, nullptr,
            "Milliseconds between two onTickTrigger calls while objects are inside, in whole 32 ms ticks: a "
            "call comes every (tickPeriodMS / 32, rounded down, + 2) ticks, so 100 gives every 160 ms and 0 "
            "every 64 ms. Objects that have left are found, and onLeaveTrigger called, on the same ticks.");
}

void TriggerData::packData(BitStream* stream)
{
   // The field order must match unpackData.
   Parent::packData(stream);
   stream->write(tickPeriodMS);
}

void TriggerData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&tickPeriodMS);
}

// ---- Trigger -------------------------------------------------------------------------------

Trigger::Trigger() : mTriggerData(nullptr), mTickElapsed(0), mEditorMode(false)
{
   // ScopeAlways ghosts the trigger to every client, so each client gets the volume for editor
   // drawing. The default box is a unit cube centred on the origin, the same as objectBoxOf gives
   // for an empty polyhedron.
   mTypeMask |= TypeMasks::TriggerObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
}

Trigger::~Trigger()
{
   // Frees the BoxConvex objects that buildConvex linked into this list.
   mConvexList.deleteList();
}

void Trigger::initPersistFields()
{
   // Setting this field only replaces mTriggerPolyhedron. The box and planes come from
   // setTriggerPolyhedron, which onAdd and unpackUpdate call.
   addField("polyhedron", TypeTriggerPolyhedron, Offset(mTriggerPolyhedron, Trigger), 1, nullptr,
            "The trigger's shape: a corner point and three edge vectors, in the object's space.");
}

bool Trigger::onNewDataBlock(GameBaseData* dataBlock)
{
   // The cast comes first, so a data block of another class is refused before the parent takes it.
   mTriggerData = dynamic_cast<TriggerData*>(dataBlock);
   if (!mTriggerData || !Parent::onNewDataBlock(dataBlock)) return false;
   scriptOnNewDataBlock();
   return true;
}

bool Trigger::onAdd()
{
   if (!Parent::onAdd()) return false;
   const Polyhedron copy = mTriggerPolyhedron;
   // Rebuilds the object box, the transform and the planes from the polyhedron field as loaded.
   setTriggerPolyhedron(copy);
   mEditorMode = false;
   addToScene();
   if (!isGhost()) scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

void Trigger::onRemove()
{
   // The server alone runs the onRemove script, and it does so before the trigger leaves the
   // scene.
   if (!isGhost())
   {
      const IdText id(this);
      Con::executef(this, 2, "onRemove", id.text);
   }
   mConvexList.deleteList();
   removeFromScene();
   Parent::onRemove();
}

void Trigger::onEditorEnable()
{
   mEditorMode = true;
}

void Trigger::onEditorDisable()
{
   mEditorMode = false;
}

Box3F TriggerVolume::objectBoxOf(const Polyhedron& poly)
{
   const Vector<Point3F>& points = poly.pointList;
   // An empty polyhedron falls back to the unit cube from the constructor. Otherwise the box is
   // the bounds of the points, for example (0,0,0) to (1,1,1) for the unit cube.
   if (points.empty()) return Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
   Box3F box(points[0], points[0]);
   for (const Point3F& p : points)
   {
      box.min.setMin(p);
      box.max.setMax(p);
   }
   return box;
}

void Trigger::setTriggerPolyhedron(const Polyhedron& poly)
{
   // The address check lets callers pass mTriggerPolyhedron itself.
   if (&poly != &mTriggerPolyhedron) mTriggerPolyhedron = poly;
   mObjectBox = TriggerVolume::objectBoxOf(mTriggerPolyhedron);
   // Passed as a copy, so the argument cannot alias the member the call sets. Re-applying the
   // transform refreshes the world box from the new object box and sets the volume's transform
   // before the planes are set.
   const MatrixF transform = mObjectToWorld;
   setWorldTransform(transform);
   mVolume.setPlanes(mTriggerPolyhedron, "Trigger");
}

void Trigger::updateVolumeTransform()
{
   mVolume.setTransform(mWorldToObject, mObjectScale);
}

void Trigger::setWorldTransform(const MatrixF& transform)
{
   Parent::setWorldTransform(transform);
   updateVolumeTransform();
   // Only the server marks the transform for sending. Ghosts apply what they receive without
   // marking.
   if (!isGhost()) setMaskBits(TransformMask);
}

bool Trigger::testObject(GameBase* object)
{
   return mVolume.contains(object);
}

S32 Trigger::tryEnterObject(GameBase* object, bool forced)
{
   // Returns the object's index in mObjects, or -1. Ghosts never list objects. An object already
   // listed gets its index back with no second onEnterTrigger. forced skips the volume test.
   if (!object || isGhost()) return -1;
   const S32 index = mObjects.find(object);
   if (index >= 0) return index;
   if (!forced && !testObject(object)) return -1;

   mObjects.push_back(object);
   const S32 added = S32(mObjects.size()) - 1;
   // The watch makes a deleted object reach onDeleteNotify, so a dead pointer does not stay
   // listed.
   deleteNotify(object);
   if (mDataBlock)
   {
      const IdText self(this), intruder(object);
      // The script may delete this trigger, the object or change the list.
      SimObjectPtr<Trigger> alive(this);
      Con::executef(mDataBlock, 3, "onEnterTrigger", self.text, intruder.text);
      if (!alive) return -1;
      // The list is searched again after the script, because the script may have removed the
      // object or reordered the list.
      return mObjects.find(object);
   }
   return added;
}

void Trigger::removeListed(U32 index)
{
   GameBase* object = mObjects[index];
   // erase shifts later entries down one. Clearing the watch stops onDeleteNotify from reporting
   // an object that has already gone.
   mObjects.erase(index);
   clearNotify(object);
}

void Trigger::onDeleteNotify(SimObject* object)
{
   for (U32 i = 0; i < mObjects.size(); i++)
   {
      if (static_cast<SimObject*>(mObjects[i]) != object) continue;
      // The watch is already cleared: the object is going.
      mObjects.erase(i);
      if (mDataBlock)
      {
         const IdText self(this), intruder(object);
         SimObjectPtr<Trigger> alive(this);
         // The dying object's id is still readable here, so scripts get its id in the leave call.
         Con::executef(mDataBlock, 3, "onLeaveTrigger", self.text, intruder.text);
         // If the script deleted the trigger, the parent's notify is skipped along with the rest.
         if (!alive) return;
      }
      break;
   }
   Parent::onDeleteNotify(object);
}

void Trigger::processTick(const Move* move)
{
   Parent::processTick(move);
   // The counter only advances while something is listed. An empty trigger keeps its count until
   // the next object enters.
   if (isGhost() || mObjects.empty()) return;

   const S32 period = mTriggerData ? mTriggerData->tickPeriodMS : 100;
   // With a period of 100 and 32 ms ticks, the counter goes 0, 32, 64, 96, 128 and fires at 128,
   // so every 5th tick. A period of 0 fires every 2nd tick and a negative one on every tick.
   if (mTickElapsed <= period)
   {
      mTickElapsed += ProcessList::TickMs;
      return;
   }
   mTickElapsed = 0;

   // Scripts called below may delete listed objects, add new ones or delete
   // the trigger: each step looks its object up in the current list.
   SimObjectPtr<Trigger> alive(this);
   // A std::vector copies its references on growth; they must not move bitwise.
   std::vector<SimObjectPtr<GameBase>> snapshot(mObjects.begin(), mObjects.end());
   // Walks from the last listed object to the first. A null entry is an object deleted during an
   // earlier callback, and index -1 is one a script already unlisted.
   for (S32 i = S32(snapshot.size()) - 1; i >= 0; i--)
   {
      GameBase* object = snapshot[size_t(i)];
      if (!object) continue;
      const S32 index = mObjects.find(object);
      if (index < 0 || testObject(object)) continue;
      // The object is unlisted before onLeaveTrigger runs, so scripts in that callback no longer
      // see it.
      removeListed(U32(index));
      if (mDataBlock)
      {
         const IdText self(this), intruder(object);
         Con::executef(mDataBlock, 3, "onLeaveTrigger", self.text, intruder.text);
         if (!alive) return;
      }
   }
   // onTickTrigger is skipped when every object has just left.
   if (!mObjects.empty() && mDataBlock)
   {
      const IdText self(this);
      Con::executef(mDataBlock, 2, "onTickTrigger", self.text);
   }
}

// ---- collision -----------------------------------------------------------------------------

void Trigger::buildConvex(const Box3F& box, Convex* convex)
{
   // Collision is built only on the server, and convexes no longer referenced are freed first.
   if (isGhost()) return;
   mConvexList.deleteUnreferenced();

   Box3F local = box;
   // The query box goes into object space as bounds, then is divided by the scale to compare
   // against the unscaled mObjectBox.
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(mObjectBox)) return;

   CollisionWorkingList& head = convex->getWorkingList();
   // Stops a second BoxConvex of this trigger joining the same working list.
   for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      if (node->mConvex->mType == BoxConvexType && node->mConvex->mObject == this) return;

   BoxConvex* boxConvex = new BoxConvex;
   boxConvex->init(this);
   // Collision uses the bounding box of the points, not the planes, so a slanted volume collides
   // as its box.
   boxConvex->setBox(mObjectBox);
   boxConvex->linkAfter(&mConvexList);
   convex->addToWorkingList(boxConvex);
}

bool Trigger::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (isGhost() || !collideBox(start, end, info)) return false;
   // collideBox turns the face normal by the rotation; the container turns
   // it again, so give back the face's own axis.
   Point3F n;
   // The normal snaps to the dominant axis of its object-space form, with its sign. For example,
   // (0.1,-0.9,0.2) becomes (0,-1,0).
   mWorldToObject.mulV(info->normal, &n);
   U32 axis = 0;
   for (U32 i = 1; i < 3; i++)
      if (std::fabs(n[i]) > std::fabs(n[axis])) axis = i;
   const F32 sign = n[axis] < 0.0f ? -1.0f : 1.0f;
   info->normal.set(0.0f, 0.0f, 0.0f);
   info->normal[axis] = sign;
   // The hit point is found from t along the segment passed in.
   info->point = start + (end - start) * info->t;
   return true;
}

// ---- network -------------------------------------------------------------------------------

U32 Trigger::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   // Ignores the mask, so each update costs the transform, the scale and the whole polyhedron.
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   // Every update carries the whole volume.
   stream->writeTransform(mObjectToWorld);
   stream->write(mObjectScale.x);
   stream->write(mObjectScale.y);
   stream->write(mObjectScale.z);
   packTriggerPolyhedron(stream, mTriggerPolyhedron);
   return retMask;
}

void Trigger::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   // A parent failure leaves the rest of the packet unread.
   if (NetConnection::getLastError()[0]) return;
   MatrixF transform;
   stream->readTransform(&transform);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   Polyhedron poly;
   // A bad polyhedron leaves the old shape, scale and transform in place.
   if (!unpackTriggerPolyhedron(stream, &poly, "Trigger")) return;
   // The polyhedron goes first, using the old transform. The transform goes last, so the volume's
   // transform picks up the new scale.
   setTriggerPolyhedron(poly);
   setObjectScale(scale);
   setWorldTransform(transform);
}

// ---- drawing -------------------------------------------------------------------------------

bool Trigger::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Runs once per scene state and key. An image is added whenever the trigger is rendered, but
   // renderObject only draws in editor mode.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   return false;
}

void Trigger::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mEditorMode) return;
   // Both matrices and the viewport are saved, because setupObjectProjection changes them, and
   // they are restored at the end.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   state->setupObjectProjection(this);
   MatrixF transform = mObjectToWorld;
   dglMultMatrix(transform);
   glScalef(mObjectScale.x, mObjectScale.y, mObjectScale.z);

   // The volume's edges as lines: the polyhedron's extruded drawing shows
   // nothing for a volume that does not move.
   glDisable(GL_TEXTURE_2D);
   glColor3f(1.0f, 0.0f, 1.0f);
   const Vector<Point3F>& points = mTriggerPolyhedron.pointList;
   glBegin(GL_LINES);
   for (const Polyhedron::Edge& edge : mTriggerPolyhedron.edgeList)
   {
      // Skips edges whose endpoints are not in the point list.
      if (edge.vertex[0] >= points.size() || edge.vertex[1] >= points.size()) continue;
      const Point3F& a = points[edge.vertex[0]];
      const Point3F& b = points[edge.vertex[1]];
      glVertex3f(a.x, a.y, a.z);
      glVertex3f(b.x, b.y, b.z);
   }
   glEnd();

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// ---- console -------------------------------------------------------------------------------

ConsoleMethod(Trigger, getNumObjects, S32, 2, 2, "()Returns the number of objects inside the trigger.")
{
   return S32(object->getNumObjects());
}

ConsoleMethod(Trigger, getObject, S32, 3, 3,
              "(int idx)Returns the id of the idx-th object inside the trigger (from 0), -1 out of range.")
{
   const S32 index = std::atoi(argv[2]);
   // Out-of-range and negative indices both give -1. atoi yields 0 for text that is not a number.
   if (index < 0 || U32(index) >= object->getNumObjects()) return -1;
   return S32(object->getObject(U32(index))->getId());
}

namespace
{
// Calls method with the trigger's id and the extra argument (if any) on each
// object of the trigger's group, in group order; the members are taken
// first, so scripts that delete some are safe.
void notifyGroup(Trigger* trigger, const char* method, const char* extra)
{
   // A trigger outside any group notifies no one.
   SimGroup* group = trigger->getGroup();
   if (!group) return;
   // The members are held as SimObjectPtr, so any that a script deletes become null and are
   // skipped.
   std::vector<SimObjectPtr<SimObject>> members;
   members.reserve(group->size());
   for (U32 i = 0; i < group->size(); i++)
      members.emplace_back(group->at(i));
   const IdText id(trigger);
   for (SimObject* member : members)
   {
      if (!member) continue;
      if (extra)
         Con::executef(member, 3, method, id.text, extra);
      else
         Con::executef(member, 2, method, id.text);
   }
}
} // namespace

ConsoleMethod(TriggerData, onEnterTrigger, void, 4, 4,
              "( Trigger t, SimObject intruder)The engine's default: calls onTrigger(%trigger, 1) on each "
              "object of the trigger's group.")
{
   // argv[2] is the trigger's id, as sent by tryEnterObject, processTick and onDeleteNotify.
   if (Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject(argv[2])))
      notifyGroup(trigger, "onTrigger", "1");
}

ConsoleMethod(TriggerData, onLeaveTrigger, void, 4, 4,
              "( Trigger t, SimObject intruder)The engine's default: once the trigger is empty, calls "
              "onTrigger(%trigger, 0) on each object of the trigger's group.")
{
   // The leaving object is unlisted before onLeaveTrigger is called, so a count of 0 means the
   // last object has just left.
   Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject(argv[2]));
   if (trigger && trigger->getNumObjects() == 0) notifyGroup(trigger, "onTrigger", "0");
}

ConsoleMethod(
    TriggerData, onTickTrigger, void, 3, 3,
    "(Trigger t)The engine's default: calls onTriggerTick(%trigger) on each object of the trigger's group.")
{
   // Reached from processTick only while at least one object is listed.
   if (Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject(argv[2])))
      notifyGroup(trigger, "onTriggerTick", nullptr);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(TriggerData, onEnterTrigger, "%this, %trigger, %obj", "the data block of the Trigger",
                   "On the server, when an object enters the trigger's volume (or is added to it by force). "
                   "The native method calls onTrigger(%trigger, 1) on every object of the trigger's group.");
ConsoleCallbackDoc(
    TriggerData, onLeaveTrigger, "%this, %trigger, %obj", "the data block of the Trigger",
    "On the server, when an object in the trigger leaves its volume or is deleted. The native method calls "
    "onTrigger(%trigger, 0) on every object of the trigger's group once the trigger is empty.");
ConsoleCallbackDoc(TriggerData, onTickTrigger, "%this, %trigger", "the data block of the Trigger",
                   "On the server, every tickPeriodMS while at least one object is in the trigger. The "
                   "native method calls onTriggerTick(%trigger) on every object of the trigger's group.");
// The remaining entries document the callbacks above for the scripting reference.
ConsoleCallbackDoc(Trigger, onRemove, "%this, %id", "the trigger",
                   "On the server, when the trigger is removed; %id is its own id.");
ConsoleCallbackDoc(
    Trigger, onTrigger, "%this, %trigger, %entered", "each object of the trigger's group",
    "From TriggerData's native onEnterTrigger (%entered 1) and onLeaveTrigger once the trigger is empty "
    "(%entered 0); a script that defines those on its data block without calling Parent:: stops it.");
ConsoleCallbackDoc(
    Trigger, onTriggerTick, "%this, %trigger", "each object of the trigger's group",
    "From TriggerData's native onTickTrigger, every tickPeriodMS while an object is in the trigger.");
