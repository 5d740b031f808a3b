#ifndef COLLISION_EXTRUDEDPOLYLIST_H
#define COLLISION_EXTRUDEDPOLYLIST_H

#include "collision/abstractPolyList.h"

#include <vector>

class Polyhedron;
struct CollisionList;

// Sweeps a convex polyhedron along a vector and collects, in a collision
// list, the earliest contacts with the polygons fed to it. Order per query:
// extrude, setCollisionList, setVelocity, the polygons, adjustCollisionTime.
// The contacts' distance and the list's maximum height before the first
// contact are not set here.
class ExtrudedPolyList : public AbstractPolyList
{
public:
   // Vertex and face masks are 32-bit: one bit per extrusion plane.
   enum
   {
      MaxExtrusionPlanes = 32
   };

   struct Vertex
   {
      Point3F point;
      U32 mask; // bit i: outside extrusion plane i
   };
   struct ExtrudedFace
   {
      bool active;     // moves forward along the vector
      PlaneF plane;    // the polyhedron's face plane
      F32 maxDistance; // face normal . vector
      U32 planeMask;   // extrusion planes bounding the swept face
      F32 faceDot;     // -(face normal . polygon normal) of the polygon under test
      F32 faceShift;   // 0.01 / maxDistance
      F32 time;        // of the last successful test, as a fraction of the vector
      Point3F point;   // contact point of the last successful test
      F32 height;      // highest z reached, from the last successful test
   };

   // Scratch lists keep their storage from sweep to sweep.
   std::vector<Vertex> mVertexList;
   std::vector<U32> mIndexList;
   std::vector<ExtrudedFace> mExtrudedList;
   std::vector<PlaneF> mPlaneList; // extrusion planes, in (plane, inverse) pairs
   std::vector<PlaneF> mPolyPlaneList;
   Point3F mVelocity;
   Point3F mNormalVelocity; // unit direction of the velocity, or zero
   F32 mFaceShift;          // time back-off of the earliest contacts

   ExtrudedPolyList();
   ~ExtrudedPolyList() override;

   // Builds the swept faces and their side planes. A polyhedron that would
   // need more than MaxExtrusionPlanes planes is refused: no face is active
   // (nothing is ever hit) and an error line is printed; false then.
   bool extrude(const Polyhedron& polyhedron, const Point3F& vector);
   // Squared components all at most 0.0001 count as no velocity (interest
   // test off); otherwise its direction becomes the interest normal.
   void setVelocity(const Point3F& velocity);
   // Attaches (not owned) and resets the count and time of the list.
   void setCollisionList(CollisionList* list);
   // Backs the earliest contacts off by the face shift, within [0, 1].
   void adjustCollisionTime();
   // Debug drawing: each contact's normal from its point.
   void render();

   bool isEmpty() const override;
   U32 addPoint(const Point3F& p) override;
   U32 addPlane(const PlaneF& plane) override;
   void begin(U32 material, U32 surfaceKey) override;
   void plane(U32 index) override;
   void plane(const PlaneF& p) override;
   void plane(U32 a, U32 b, U32 c) override;
   void vertex(U32 index) override;
   void end() override;

protected:
   const PlaneF& getIndexedPlane(U32 index) override;

private:
   // Polygon against one face's swept prism; true with the face's time,
   // point and height recorded.
   bool testFace(ExtrudedFace& face);

   PlaneF mPolyPlane;
   SceneObject* mPolyObject;
   U32 mPolyMaterial;
   CollisionList* mCollisionList;
};

#endif
