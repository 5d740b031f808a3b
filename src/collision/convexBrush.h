#ifndef COLLISION_CONVEXBRUSH_H
#define COLLISION_CONVEXBRUSH_H

#include "collision/optimizedPolyList.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

#include <vector>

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
      TooManyFaces = 8,    // more faces than MaxFaces
   };
   // Faces a brush may have; building costs the square of the count.
   static const U32 MaxFaces = 2048;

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
   U32 mFacesGiven = 0;       // faces added, those beyond MaxFaces included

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
   // A face corner while the faces are cut out; edgePlane is the face
   // whose plane the edge from this corner to the next lies on (-1: a side
   // of the starting square).
   struct Corner
   {
      F64 x, y, z;
      S32 edgePlane;
   };
   // The face's polygon, clockwise seen from the front: its plane cut by
   // every other. False when nothing is left or it is not closed.
   // clipped and distances are working lists.
   static bool clipFace(const Vector<PlaneF>& planes, U32 face, std::vector<Corner>& polygon,
                        std::vector<Corner>& clipped, std::vector<F64>& distances);
   // Where the edge a -> b crosses the plane cut.
   static Corner crossing(const Vector<PlaneF>& planes, U32 face, const Corner& a, const Corner& b, F64 da, F64 db,
                          U32 cut);
   void computeBounds();
};

#endif
