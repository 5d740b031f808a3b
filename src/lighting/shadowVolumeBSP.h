#ifndef LIGHTING_SHADOWVOLUMEBSP_H
#define LIGHTING_SHADOWVOLUMEBSP_H

// Shadow volumes of a directional light merged into one tree: polygons
// pushed through it split into pieces in shadow and lit pieces. Built for one
// object and one light during scene lighting.

#include "math/mPlane.h"
#include "platform/types.h"

#include <deque>
#include <memory>
#include <vector>

class LightInfo;

class ShadowVolumeBSP
{
public:
   struct SurfaceInfo;

   struct SVNode
   {
      SVNode* front = nullptr; // towards the inside of the volume
      SVNode* back = nullptr;  // outside this plane
      U32 planeIndex = 0;
      U32 shadowVolume = 0;
      SurfaceInfo* surfaceInfo = nullptr;
   };

   struct SVPoly
   {
      // Growable: splitting adds points, and callers may pass any count.
      std::vector<Point3F> winding;
      PlaneF plane;
      SVNode* target = nullptr;
      U32 shadowVolume = 0;
      SVPoly* next = nullptr;
      SurfaceInfo* surfaceInfo = nullptr;
   };

   struct SurfaceInfo
   {
      U32 surface = 0;
      U32 planeIndex = 0;
      std::vector<U32> shadowVolumes; // volumes covering the surface, each once
      SVNode* shadowVolumeNode = nullptr;
   };

   // Tolerance of every side test.
   static constexpr F32 SideTolerance = 0.005f;

   ShadowVolumeBSP();
   ~ShadowVolumeBSP();
   ShadowVolumeBSP(const ShadowVolumeBSP&) = delete;
   ShadowVolumeBSP& operator=(const ShadowVolumeBSP&) = delete;

   // The plane through a, b, c: normal (b - c) x (a - c); degenerate points
   // give the horizontal plane through c.
   static PlaneF planeThrough(const Point3F& a, const Point3F& b, const Point3F& c);

   SVNode* createNode();
   SVPoly* createPoly();
   SVPoly* copyPoly(const SVPoly* poly);
   // Returns poly and every polygon after it in its next chain.
   void recyclePoly(SVPoly* poly);
   void recycleNodes(SVNode* node);

   U32 addPlane(const PlaneF& plane);
   const PlaneF& getPlane(U32 index) const { return mPlanes[index]; }
   SVNode* getShadowVolume(U32 index) const { return mShadowVolumes[index]; }
   U32 getShadowVolumeCount() const { return U32(mShadowVolumes.size()); }
   U32 getPlaneCount() const { return U32(mPlanes.size()); }
   SVNode* getRoot() const { return mRoot; }

   void addUniqueVolume(SurfaceInfo* info, U32 volume);

   // Extrudes poly along a vector light into a new volume; returns the plane
   // index of the volume's last node (the polygon's own plane). Other light
   // types add nothing and return 0.
   U32 buildPolyVolume(const LightInfo* light, SVPoly* poly);
   // Takes ownership of poly.
   void insertPoly(SVPoly* poly);
   // Whether any part of poly lies inside a volume; takes ownership of poly.
   bool testPoly(SVPoly* poly);
   // Area of poly outside every volume; poly stays the caller's.
   F32 getLitArea(const SVPoly* poly);
   // Area of poly outside the volumes listed in info.
   F32 getClippedSurfaceArea(const SVPoly* poly, const SurfaceInfo* info);
   static F32 getPolyListArea(const SVPoly* list);
   // Takes out everything added since the first polygon with a surface went in.
   void removeLastInterior();

   // Surfaces of the object being lit; owned by the tree.
   std::vector<std::unique_ptr<SurfaceInfo>> mSurfaces;

private:
   S32 polySide(const SVPoly* poly, const PlaneF& plane) const;
   void splitPoly(const SVPoly* poly, const PlaneF& plane, SVPoly** front, SVPoly** back);
   void insertPoly(SVNode** slot, SVPoly* poly);
   bool testPoly(SVNode* node, SVPoly* poly);
   void clipToLit(SVNode* node, SVPoly* poly, SVPoly** out);
   SVNode* copyChain(U32 volume);

   std::deque<SVNode> mNodePool;
   std::deque<SVPoly> mPolyPool;
   SVNode* mRoot = nullptr;
   std::vector<SVNode*> mShadowVolumes;
   std::vector<PlaneF> mPlanes;
   SVNode* mNodeFreeList = nullptr;
   SVPoly* mPolyFreeList = nullptr;
   std::vector<SVNode*> mParentNodes;
   SVNode* mFirstInteriorNode = nullptr;
};

#endif
