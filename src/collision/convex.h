#ifndef COLLISION_CONVEX_H
#define COLLISION_CONVEX_H

// Convex pieces of the world, the working lists of convexes a moving object
// keeps around itself, and the collision states measured between pairs.

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class AbstractPolyList;
class Convex;
class SceneObject;
struct CollisionList;
struct CollisionState;

enum ConvexType
{
   NoConvexType = 0,
   BoxConvexType = 1,
   TerrainConvexType = 2,
   InteriorConvexType = 3,
   ShapeBaseConvexType = 4,
   TSStaticConvexType = 5,
   InteriorMapConvexType = 6,
};

// Node of a convex's state list; a head is a node linked to itself. Nodes
// come from a program-wide free list and never go back to the heap.
struct CollisionStateList
{
   CollisionStateList* mNext;
   CollisionStateList* mPrev;
   CollisionState* mState;

   CollisionStateList();
   void linkAfter(CollisionStateList* head);
   void unlink();
   bool isEmpty() const { return mNext == this; }

   static CollisionStateList* alloc();
   // Unlinks the node and returns it to the free list.
   void free();
};

// Node that is at once in one convex's working list (w links) and in the
// listed convex's reference list (r links).
struct CollisionWorkingList
{
   struct Links
   {
      CollisionWorkingList* mNext;
      CollisionWorkingList* mPrev;
   };
   Links wLink;
   Links rLink;
   Convex* mConvex;

   CollisionWorkingList();
   void wLinkAfter(CollisionWorkingList* head);
   void rLinkAfter(CollisionWorkingList* head);
   void unlink();

   static CollisionWorkingList* alloc();
   // Unlinks the node from both lists and returns it to the free list.
   void free();
};

// The part of a convex that faces a direction: a vertex, an edge or a face,
// in world space.
struct ConvexFeature
{
   struct Edge
   {
      U32 vertex[2];
   };
   struct Face
   {
      Point3F normal; // not normalised: distances scale with it
      U32 vertex[3];
   };

   Vector<Point3F> mVertexList;
   Vector<Edge> mEdgeList;
   Vector<Face> mFaceList;
   U32 material;
   SceneObject* object;

   ConvexFeature();
   void reset();

   // Contacts of the moving object's feature g against this (the other
   // object's) feature. separation is the collision state's v (from this
   // feature's convex towards g's); it orients edge contacts whose closest
   // points coincide. True when contacts were added.
   bool collide(const ConvexFeature& g, CollisionList* list, F32 tol, const Point3F& separation) const;
   // p against this feature's faces; the normal is negated when flip is set.
   bool testVertex(const Point3F& p, CollisionList* list, bool flip, F32 tol) const;
   // Edge s1 -> e1 of g against every edge of this feature.
   void testEdge(const ConvexFeature& g, const Point3F& s1, const Point3F& e1, CollisionList* list, F32 tol,
                 const Point3F& separation) const;
   // Behind or on every face plane; never inside a feature without faces.
   bool inVolume(const Point3F& p) const;
   // The unit normal of the faces an edge borders when they all lie in one
   // plane; false when it borders none or they meet at an angle.
   bool flatEdgeNormal(const Edge& edge, Point3F* normal) const;
};

// Closest points of segments s1 -> e1 and s2 -> e2, strictly between their
// ends; returns the squared distance, or 1e10 when there is no such pair
// (near-parallel, or the closest points fall outside either segment).
F32 segmentClosestPoints(const Point3F& s1, const Point3F& e1, const Point3F& s2, const Point3F& e2,
                         Point3F* i1, Point3F* i2);

// Distance state of one pair of convexes (a is the first, b the second); v
// points from b towards a.
struct CollisionState
{
   CollisionStateList* mLista;
   CollisionStateList* mListb;
   Convex* a;
   Convex* b;
   F32 dist;
   Point3F v;

   CollisionState();
   // Releases both nodes.
   virtual ~CollisionState();
   virtual void swap();
   virtual void set(Convex* a, Convex* b, const MatrixF& a2w, const MatrixF& b2w);
   // w2a and w2b may be null: then the transforms are inverted here.
   virtual F32 distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist,
                        const MatrixF* w2a = nullptr, const MatrixF* w2b = nullptr);
};

class Convex
{
public:
   // Circular list of the convexes owned by one object.
   Convex* mNext;
   Convex* mPrev;
   U32 mTag;                        // last working-list or state-list pass that saw it
   CollisionStateList mList;        // states this convex takes part in
   CollisionWorkingList mWorking;   // convexes near this one
   CollisionWorkingList mReference; // working lists that hold this one
   SceneObject* mObject;            // owner
   ConvexType mType;

   // Stamp of the current pass; the first pass uses 0.
   static U32 sTag;

   Convex();
   virtual ~Convex();

   void linkAfter(Convex* head);
   void unlink();
   // Deletes every convex of the list after this head.
   void deleteList();
   // Deletes those no working list needs any more; owners call it before
   // building. Returns how many stay in the list.
   U32 deleteUnreferenced();

   void addToWorkingList(Convex* other);
   CollisionWorkingList& getWorkingList() { return mWorking; }
   // Drops entries that left box or lost collision, then asks the objects of
   // a matching type in box to add their convexes.
   void updateWorkingList(const Box3F& box, U32 mask);
   // States for working-list convexes within 1.0 of this one at mat/scale.
   void updateStateList(const MatrixF& mat, const Point3F& scale);
   // The nearest state below dontCareDist, or null.
   CollisionState* findClosestState(const MatrixF& mat, const Point3F& scale, F32 dontCareDist);
   // Contacts of every state within tol; true when the list holds any.
   bool getCollisionInfo(const MatrixF& mat, const Point3F& scale, CollisionList* list, F32 tol);

   virtual const MatrixF& getTransform();
   virtual const Point3F& getScale();
   // The owner's object box scaled, then moved by mat.
   virtual Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale);
   virtual Box3F getBoundingBox();
   // Farthest point along v, both in the convex's own space.
   virtual Point3F support(const Point3F& v) const;
   virtual void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature);
   virtual void getPolyList(AbstractPolyList* list);
};

#endif
