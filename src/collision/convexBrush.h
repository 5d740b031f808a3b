#ifndef COLLISION_CONVEXBRUSH_H
#define COLLISION_CONVEXBRUSH_H

#include "collision/optimizedPolyList.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

struct RayInfo;

// A brush of a .map level: a set of bounding planes with texture parameters,
// turned by processBrush into a checked convex solid with vertices, clockwise
// face windings and edges, then served as polygons and to ray tests.
class ConvexBrush
{
public:
   enum Status
   {
      Unprocessed = 0,
      Good = 1,
      BadWindings = 2,
      ShortPlanes = 3,
      BadFaces = 4,
      MalformedPlanes = 5, // set by the .map importer
      Concave = 6,         // missing faces or concave edges
      Deleted = 7,         // left out of ray tests
   };

   struct TexInfo
   {
      InternedString texture;
      PlaneF texGens[2];
      F32 scale[2];
      F32 rot;
      F32 texDiv[2];
   };

   S32 mID;
   Box3F mBounds;
   MatrixF mTransform;        // brush to world
   Point3F mScale;            // per-axis, for castRay
   F32 mScaleFactor;          // as given to setScale
   U32 mStatus;               // Status
   InternedString mDebugInfo; // why the last check failed
   OptimizedPolyList mFaces;  // one polygon per face, with the brush's vertices, planes and edges
   Vector<TexInfo> mTexInfos; // one per face
   MatrixF mOwnerTransform;   // the owner's; not used here
   QuatF mRotation;           // the owner's; not used here

   ConvexBrush();

   // Appends a face on plane (planes equal within 0.01 share one entry).
   void addTexturedPlane(const PlaneF& plane, const PlaneF& texGenU, const PlaneF& texGenV, F32 scaleU,
                         F32 scaleV, U32 material);
   // Checks and builds the solid; false (status and message set) when it is
   // not a closed convex volume, and at once when already processed.
   bool processBrush();
   // Every vertex times 1/s, every plane distance divided by s.
   void setScale(F32 s);
   // The faces, moved by the brush transform; false when unprocessed.
   bool getPolyList(AbstractPolyList* list);
   // Segment start -> end in world space; t and the entry plane's normal
   // (brush space) and material on a hit. A start inside never hits.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);

private:
   void setStatus(U32 status, const char* message);
   // Drops faces whose plane merged with an earlier face's: faces and planes
   // must pair up for the vertex step.
   void dropDuplicateFaces();
   // Orders one face's vertex set clockwise seen from the front.
   bool createWinding(const PlaneF& plane, Vector<U32>& set, Vector<U32>& winding);
   void computeBounds();
};

#endif
