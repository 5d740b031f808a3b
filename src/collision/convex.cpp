/*
 * Keeps the bookkeeping for convex collision shapes in intrusive circular lists. Convexes chain
 * together through mNext and mPrev. Each convex has a working list of nearby convexes found
 * through its owner's container, with each entry also threaded into the other convex's reference
 * list. Each convex also has a state list of pairwise CollisionState records, whose two nodes sit
 * one in each convex's list. When a state is close enough, both convexes supply vertex, edge or
 * face features, and ConvexFeature::collide turns them into contacts.
 */
#include "collision/convex.h"

#include <cmath>
#include <new>

#include "collision/collision.h"
#include "collision/gjk.h"
#include "core/dataChunker.h"
#include "platform/platformAssert.h"
#include "sceneGraph/sceneObject.h"

namespace
{
// Released nodes, chained through mNext.
CollisionStateList* sFreeStateNodes = nullptr;
// Free nodes are chained through mNext for state nodes and through wLink.mNext for working nodes;
// nodes are never handed back to the chunker.
CollisionWorkingList* sFreeWorkingNodes = nullptr;

// World units added on every side of the box used to keep or create collision states.
const F32 StateBoxMargin = 1.0f;
// Faces whose normals are closer than this (about half a degree) lie in one plane.
const F32 FlatEdgeCos = 0.99996f;

struct WorkingListQuery
{
   Convex* convex;
   Box3F box;
};

// Each object the container finds is asked to build its convexes for the querying convex within
// the query box.
void workingListCallback(SceneObject* object, void* data)
{
   WorkingListQuery* query = static_cast<WorkingListQuery*>(data);
   object->buildConvex(query->box, query->convex);
}
} // namespace

// Bumped at the start of each update pass; a convex whose mTag equals it has already been met in
// that pass.
U32 Convex::sTag = U32(-1);

// ---- state-list nodes -------------------------------------------------------

CollisionStateList::CollisionStateList() : mNext(this), mPrev(this), mState(nullptr) {}

// Inserts right after head; a node alone in its ring points to itself both ways.
void CollisionStateList::linkAfter(CollisionStateList* head)
{
   mPrev = head;
   mNext = head->mNext;
   head->mNext->mPrev = this;
   head->mNext = this;
}

void CollisionStateList::unlink()
{
   mPrev->mNext = mNext;
   mNext->mPrev = mPrev;
   // Leaving the node self-linked makes a second unlink harmless.
   mNext = mPrev = this;
}

CollisionStateList* CollisionStateList::alloc()
{
   CollisionStateList* node = sFreeStateNodes;
   if (node)
   {
      sFreeStateNodes = node->mNext;
      // Placement new resets the recycled node's links and state.
      return new (node) CollisionStateList();
   }
   void* mem = DataChunker::getFreeListChunker().alloc(sizeof(CollisionStateList));
   return new (mem) CollisionStateList();
}

void CollisionStateList::free()
{
   unlink();
   mState = nullptr;
   // mNext now serves as the free-chain link, so a freed node must not be walked as a list member.
   mNext = sFreeStateNodes;
   sFreeStateNodes = this;
}

// ---- working-list nodes -----------------------------------------------------

CollisionWorkingList::CollisionWorkingList() : mConvex(nullptr)
{
   wLink.mNext = wLink.mPrev = this;
   rLink.mNext = rLink.mPrev = this;
}

// Each node lives in two rings: wLink in the owning convex's working list, and rLink in the
// reference list of the convex it names.
void CollisionWorkingList::wLinkAfter(CollisionWorkingList* head)
{
   wLink.mPrev = head;
   wLink.mNext = head->wLink.mNext;
   head->wLink.mNext->wLink.mPrev = this;
   head->wLink.mNext = this;
}

void CollisionWorkingList::rLinkAfter(CollisionWorkingList* head)
{
   rLink.mPrev = head;
   rLink.mNext = head->rLink.mNext;
   head->rLink.mNext->rLink.mPrev = this;
   head->rLink.mNext = this;
}

void CollisionWorkingList::unlink()
{
   wLink.mPrev->wLink.mNext = wLink.mNext;
   wLink.mNext->wLink.mPrev = wLink.mPrev;
   wLink.mNext = wLink.mPrev = this;
   // Unlinking the rLink side too means freeing a node from either end takes it out of both lists.
   rLink.mPrev->rLink.mNext = rLink.mNext;
   rLink.mNext->rLink.mPrev = rLink.mPrev;
   rLink.mNext = rLink.mPrev = this;
}

CollisionWorkingList* CollisionWorkingList::alloc()
{
   CollisionWorkingList* node = sFreeWorkingNodes;
   if (node)
   {
      sFreeWorkingNodes = node->wLink.mNext;
      return new (node) CollisionWorkingList();
   }
   void* mem = DataChunker::getFreeListChunker().alloc(sizeof(CollisionWorkingList));
   return new (mem) CollisionWorkingList();
}

void CollisionWorkingList::free()
{
   unlink();
   mConvex = nullptr;
   wLink.mNext = sFreeWorkingNodes;
   sFreeWorkingNodes = this;
}

// ---- features ---------------------------------------------------------------

ConvexFeature::ConvexFeature() : material(0), object(nullptr)
{
   mVertexList.reserve(64);
   mEdgeList.reserve(128);
   mFaceList.reserve(64);
}

void ConvexFeature::reset()
{
   mVertexList.clear();
   mEdgeList.clear();
   mFaceList.clear();
   material = 0;
   object = nullptr;
}

bool ConvexFeature::collide(const ConvexFeature& g, CollisionList* list, F32 tol,
                            const Point3F& separation) const
{
   // g's vertices are tested against this feature's faces, then this feature's vertices against
   // g's faces with normals flipped, then g's edges against this feature's edges.
   const U32 start = list->count;
   for (U32 i = 0; i < g.mVertexList.size(); i++)
      testVertex(g.mVertexList[i], list, false, tol);
   for (U32 i = 0; i < mVertexList.size(); i++)
   {
      if (g.testVertex(mVertexList[i], list, true, tol))
      {
         // The newest contact is relabelled with this feature's material and object.
         Collision& c = list->collision[list->count - 1];
         c.material = material;
         c.object = object;
      }
   }
   for (U32 i = 0; i < g.mEdgeList.size(); i++)
   {
      const Edge& e = g.mEdgeList[i];
      testEdge(g, g.mVertexList[e.vertex[0]], g.mVertexList[e.vertex[1]], list, tol, separation);
   }
   return list->count != start;
}

bool ConvexFeature::testVertex(const Point3F& p, CollisionList* list, bool flip, F32 tol) const
{
   bool added = false;
   for (U32 f = 0; f < mFaceList.size(); f++)
   {
      // One contact is made per face a point lies on, until the list is full.
      if (list->count >= CollisionList::MaxCollisions) break;
      const Face& face = mFaceList[f];
      const Point3F& v0 = mVertexList[face.vertex[0]];
      const F32 dist = mDot(face.normal, p - v0);
      if (dist < -tol || dist > tol) continue;
      bool inside = true;
      for (U32 k = 0; k < 3 && inside; k++)
      {
         const Point3F& s = mVertexList[face.vertex[k]];
         const Point3F& e = mVertexList[face.vertex[(k + 1) % 3]];
         // Triangles are taken as wound with normal (v0 - v1) x (v2 - v1), clockwise seen from the
         // normal, as emitFace builds them; a point on or past any edge counts as outside.
         if (mDot(mCross(face.normal, e - s), p - s) >= 0.0f) inside = false;
      }
      if (!inside) continue;
      Collision& c = list->collision[list->count++];
      c = Collision();
      c.point = p;
      c.normal = flip ? -face.normal : face.normal;
      c.distance = dist;
      c.material = material;
      c.object = object;
      added = true;
   }
   return added;
}

// Solves for the parameters of the closest points on the two infinite lines, scaled by det so the
// range test needs no division. A closest point off either segment, or nearly parallel lines,
// gives 1e10 as no result. Example: (0,0,0)-(2,0,0) against (1,-1,1)-(1,1,1) gives det 16 and s =
// t = 8, so both parameters are 0.5 and the result is 1.
F32 segmentClosestPoints(const Point3F& s1, const Point3F& e1, const Point3F& s2, const Point3F& e2,
                         Point3F* i1, Point3F* i2)
{
   const Point3F d0 = e1 - s1;
   const Point3F d1 = e2 - s2;
   const F32 a00 = mDot(d0, d0);
   const F32 a11 = mDot(d1, d1);
   const F32 a01 = -mDot(d0, d1);
   const Point3F w = s1 - s2;
   const F32 b0 = mDot(w, d0);
   const F32 b1 = -mDot(w, d1);
   const F32 det = std::fabs(a00 * a11 - a01 * a01);
   // Near-parallel: the ends are left to the vertex tests.
   if (det < 0.00001f) return 1e10f;
   F32 s = a01 * b1 - a11 * b0;
   F32 t = a01 * b0 - a00 * b1;
   if (s < 0.0f || s > det || t < 0.0f || t > det) return 1e10f;
   s /= det;
   t /= det;
   *i1 = s1 + d0 * s;
   *i2 = s2 + d1 * t;
   // The same value as the quadratic form in s and t, without its cancellation
   // (near 1e-3 apart that form is off by a few percent in single precision).
   return (*i1 - *i2).lenSquared();
}

void ConvexFeature::testEdge(const ConvexFeature& g, const Point3F& s1, const Point3F& e1,
                             CollisionList* list, F32 tol, const Point3F& separation) const
{
   for (U32 i = 0; i < mEdgeList.size(); i++)
   {
      if (list->count >= CollisionList::MaxCollisions) break;
      const Edge& edge = mEdgeList[i];
      Point3F i1, i2;
      const F32 d2 =
          segmentClosestPoints(s1, e1, mVertexList[edge.vertex[0]], mVertexList[edge.vertex[1]], &i1, &i2);
      if (d2 > tol * tol) continue;
      F32 dist = std::sqrt(d2);
      // The distance is negative when either closest point is inside the other feature's volume;
      // dividing by it below turns the normal round to match.
      if (inVolume(i1) || g.inVolume(i2)) dist = -dist;
      Collision& c = list->collision[list->count++];
      c = Collision();
      // The contact lies on g's edge; when the edges are apart, the normal points from this edge
      // toward it.
      c.point = i1;
      if (dist != 0.0f)
         c.normal = (i1 - i2) / dist;
      else
      {
         // Touching edges have no direction of their own: the separating
         // vector gives one, straight up when it is zero too.
         const F32 len = separation.len();
         c.normal = len > 0.0f ? separation / len : Point3F(0.0f, 0.0f, 1.0f);
      }
      c.distance = dist;
      // An edge between faces that lie in one plane (a seam of flat ground
      // cut into triangles) is no ridge: what touches it touches the plane,
      // and is pushed out along its normal, never sideways.
      Point3F flat;
      if (flatEdgeNormal(edge, &flat))
      {
         c.normal = flat;
         c.distance = mDot(flat, i1 - i2);
      }
      c.material = material;
      c.object = object;
   }
}

// Collects the unit normals of faces that use both edge vertices. An edge used by only one face
// takes that face's normal. An edge used by no face, by a zero-length face, or by faces that
// disagree beyond FlatEdgeCos gives false.
bool ConvexFeature::flatEdgeNormal(const Edge& edge, Point3F* normal) const
{
   bool found = false;
   for (const Face& face : mFaceList)
   {
      U32 shared = 0;
      for (U32 k = 0; k < 3; k++)
         if (face.vertex[k] == edge.vertex[0] || face.vertex[k] == edge.vertex[1]) shared++;
      if (shared < 2) continue;
      const F32 len = face.normal.len();
      if (!(len > 0.0f)) return false;
      const Point3F n = face.normal * (1.0f / len);
      if (!found)
         *normal = n;
      else if (mDot(*normal, n) < FlatEdgeCos)
         return false;
      found = true;
   }
   return found;
}

bool ConvexFeature::inVolume(const Point3F& p) const
{
   // A vertex or an edge encloses nothing.
   if (mFaceList.empty()) return false;
   // The volume is what lies on or behind every face plane; with one flat face, that is a
   // half-space.
   for (U32 f = 0; f < mFaceList.size(); f++)
   {
      const Face& face = mFaceList[f];
      if (mDot(face.normal, p - mVertexList[face.vertex[0]]) > 0.0f) return false;
   }
   return true;
}

// ---- collision state --------------------------------------------------------

CollisionState::CollisionState()
    : mLista(nullptr), mListb(nullptr), a(nullptr), b(nullptr), dist(0.0f), v(0.0f, 0.0f, 0.0f)
{
}

CollisionState::~CollisionState()
{
   // Freeing both nodes takes the state out of both convexes' lists.
   if (mLista) mLista->free();
   if (mListb) mListb->free();
}

// These base versions do nothing, and distance reports 0.
void CollisionState::swap() {}

void CollisionState::set(Convex*, Convex*, const MatrixF&, const MatrixF&) {}

F32 CollisionState::distance(const MatrixF&, const MatrixF&, F32, const MatrixF*, const MatrixF*)
{
   return 0.0f;
}

// ---- convex -----------------------------------------------------------------

Convex::Convex() : mNext(this), mPrev(this), mTag(0), mObject(nullptr), mType(NoConvexType) {}

Convex::~Convex()
{
   // Deleting a state frees its node in mList, so this loop ends; freeing working and reference
   // nodes also takes them out of the other convexes' lists.
   unlink();
   while (!mList.isEmpty())
      delete mList.mNext->mState;
   while (mWorking.wLink.mNext != &mWorking)
      mWorking.wLink.mNext->free();
   while (mReference.rLink.mNext != &mReference)
      mReference.rLink.mNext->free();
}

void Convex::linkAfter(Convex* head)
{
   mPrev = head;
   mNext = head->mNext;
   head->mNext->mPrev = this;
   head->mNext = this;
}

void Convex::unlink()
{
   mPrev->mNext = mNext;
   mNext->mPrev = mPrev;
   mNext = mPrev = this;
}

void Convex::deleteList()
{
   // Each deleted convex unlinks itself, so mNext moves on each time.
   while (mNext != this)
      delete mNext;
}

// Deletes convexes in this chain that no working list refers to, and returns how many are kept.
U32 Convex::deleteUnreferenced()
{
   U32 kept = 0;
   Convex* c = mNext;
   while (c != this)
   {
      Convex* next = c->mNext;
      if (c->mReference.rLink.mNext == &c->mReference)
         delete c;
      else
         kept++;
      c = next;
   }
   return kept;
}

void Convex::addToWorkingList(Convex* other)
{
   CollisionWorkingList* node = CollisionWorkingList::alloc();
   node->mConvex = other;
   node->wLinkAfter(&mWorking);
   // There is no duplicate check: adding the same convex twice makes two entries.
   node->rLinkAfter(&other->mReference);
}

void Convex::updateWorkingList(const Box3F& box, U32 mask)
{
   sTag++;
   for (CollisionWorkingList* node = mWorking.wLink.mNext; node != &mWorking;)
   {
      CollisionWorkingList* next = node->wLink.mNext;
      Convex* other = node->mConvex;
      other->mTag = sTag;
      SceneObject* owner = other->mObject;
      // An entry goes when its convex's box no longer overlaps the query box or its owner has
      // collision turned off.
      if (!other->getBoundingBox().overlaps(box) || (owner && !owner->isCollisionEnabled())) node->free();
      node = next;
   }
   // Without an owner or a container, the list is only pruned.
   if (!mObject || !mObject->getContainer()) return;
   WorkingListQuery query = {this, box};
   mObject->getContainer()->findObjects(box, mask, workingListCallback, &query);
}

void Convex::updateStateList(const MatrixF& mat, const Point3F& scale)
{
   // The box follows the given mat and scale rather than the owner's stored transform.
   Box3F box = getBoundingBox(mat, scale);
   box.min -= Point3F(StateBoxMargin, StateBoxMargin, StateBoxMargin);
   box.max += Point3F(StateBoxMargin, StateBoxMargin, StateBoxMargin);

   sTag++;
   for (CollisionStateList* node = mList.mNext; node != &mList;)
   {
      CollisionStateList* next = node->mNext;
      CollisionState* state = node->mState;
      Convex* other = state->a == this ? state->b : state->a;
      // Tagging marks convexes that already share a state with this one, so the second loop makes
      // no duplicate.
      other->mTag = sTag;
      // The state's other node is in the other convex's list, so next survives.
      if (!other->getBoundingBox().overlaps(box)) delete state;
      node = next;
   }

   for (CollisionWorkingList* node = mWorking.wLink.mNext; node != &mWorking; node = node->wLink.mNext)
   {
      Convex* other = node->mConvex;
      if (other->mTag == sTag || !other->getBoundingBox().overlaps(box)) continue;
      CollisionState* state = new GjkCollisionState;
      state->set(this, other, mat, other->getTransform());
      // The new state's nodes go one into each convex's state list.
      state->mLista->linkAfter(&mList);
      state->mListb->linkAfter(&other->mList);
   }
}

namespace
{
MatrixF scaledTransform(const MatrixF& mat, const Point3F& scale)
{
   MatrixF m = mat;
   mathMatrixScale(m, scale);
   return m;
}

MatrixF inverseOf(const MatrixF& mat)
{
   MatrixF m = mat;
   mathMatrixInverse(m);
   return m;
}
} // namespace

CollisionState* Convex::findClosestState(const MatrixF& mat, const Point3F& scale, F32 dontCareDist)
{
   updateStateList(mat, scale);
   const MatrixF a2w = scaledTransform(mat, scale);
   const MatrixF w2a = inverseOf(a2w);

   CollisionState* best = nullptr;
   F32 bestDist = 1e30f;
   for (CollisionStateList* node = mList.mNext; node != &mList; node = node->mNext)
   {
      CollisionState* state = node->mState;
      // Swapping puts this convex on side a, where the distance call and getCollisionInfo expect
      // it.
      if (state->a != this) state->swap();
      const MatrixF b2w = scaledTransform(state->b->getTransform(), state->b->getScale());
      const MatrixF w2b = inverseOf(b2w);
      const F32 d = state->distance(a2w, b2w, dontCareDist, &w2a, &w2b);
      if (d < bestDist)
      {
         bestDist = d;
         best = state;
      }
   }
   // Example: distances 0.5 and 2 with dontCareDist 1 return the 0.5 state; with dontCareDist 0.3
   // the result is null.
   return bestDist < dontCareDist ? best : nullptr;
}

bool Convex::getCollisionInfo(const MatrixF& mat, const Point3F& scale, CollisionList* list, F32 tol)
{
   ConvexFeature fa, fb;
   for (CollisionStateList* node = mList.mNext; node != &mList; node = node->mNext)
   {
      CollisionState* state = node->mState;
      if (state->a != this) state->swap();
      // Uses dist and v as left by the latest distance call; states farther than tol give no
      // features.
      if (state->dist > tol) continue;

      const MatrixF a2w = scaledTransform(mat, scale);
      const MatrixF w2a = inverseOf(a2w);
      Point3F na;
      w2a.mulV(-state->v, &na);
      fa.reset();
      // Each side's features face the other, a along -v and b along v, with each direction taken
      // into that convex's object space.
      getFeatures(a2w, na, &fa);

      Convex* other = state->b;
      const MatrixF b2w = scaledTransform(other->getTransform(), other->getScale());
      const MatrixF w2b = inverseOf(b2w);
      Point3F nb;
      w2b.mulV(state->v, &nb);
      fb.reset();
      other->getFeatures(b2w, nb, &fb);

      fb.collide(fa, list, tol, state->v);
   }
   // This also counts contacts that were already in the list before the call.
   return list->count != 0;
}

const MatrixF& Convex::getTransform()
{
   AssertFatal(mObject, "Convex::getTransform - convex without an owner");
   return mObject->getTransform();
}

const Point3F& Convex::getScale()
{
   AssertFatal(mObject, "Convex::getScale - convex without an owner");
   return mObject->getScale();
}

Box3F Convex::getBoundingBox(const MatrixF& mat, const Point3F& scale)
{
   // The object box is scaled per axis, then moved by mat.
   Box3F box = mObject->getObjBox();
   box.min.convolve(scale);
   box.max.convolve(scale);
   mathMatrixMulBox(mat, box);
   return box;
}

Box3F Convex::getBoundingBox()
{
   return mObject->getWorldBox();
}

Point3F Convex::support(const Point3F&) const
{
   // The default support is the origin, whatever the direction.
   return Point3F(0.0f, 0.0f, 0.0f);
}

void Convex::getFeatures(const MatrixF&, const Point3F&, ConvexFeature* feature)
{
   // Adds nothing and clears the feature's object.
   feature->object = nullptr;
}

void Convex::getPolyList(AbstractPolyList*) {}
