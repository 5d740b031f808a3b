#ifndef SHAPES_TSPARTINSTANCE_H
#define SHAPES_TSPARTINSTANCE_H

// A shape part: some objects of a shape instance drawn, sized and
// detail-selected on their own (debris of a broken shape). Parts share the
// instance's node transforms and materials and never own the instance.

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "shapes/tsShapeInstance.h"

struct DetailRecord;

class TSShapePart
{
public:
   explicit TSShapePart(TSShapeInstance* instance);
   // A part holding that one object.
   TSShapePart(TSShapeInstance* instance, S32 objectIndex);
   ~TSShapePart();
   TSShapePart(const TSShapePart&) = delete;
   TSShapePart& operator=(const TSShapePart&) = delete;

   // One part per visible object of sub-shape 0, in node-tree order,
   // appended to parts; objects too faint to see make none.
   static void breakShape(TSShapeInstance* instance, Vector<TSShapePart*>& parts);

   // Adds the object and its shown decals; nothing when it is invisible.
   void addObject(S32 objectIndex);
   // Bounds, center and radius of the part's meshes in the current pose.
   void updateBounds();
   // Draws the part's objects at an object detail.
   void render(S32 detail);
   // Sets currentDetail (and intraDetail without size cutoffs) for a distance.
   S32 selectCurrentDetail(F32 distance);
   // Polygons at a detail; 0 outside [0, numDetails).
   S32 getPolyCount(S32 detail);

   // Size cutoffs in pixels, one per detail; without them the instance's
   // own detail selection applies. The array is copied.
   void setSizeCutoffs(const F32* cutoffs, S32 count);

   TSShapeInstance* getInstance() const { return mInstance; }
   S32 getCurrentDetail() const { return mCurrentDetail; }
   F32 getCurrentIntraDetail() const { return mIntraDetail; }
   void setCurrentDetail(S32 detail, F32 intraDetail)
   {
      mCurrentDetail = detail;
      mIntraDetail = intraDetail;
   }
   const Box3F& getBounds() const { return mBounds; }
   const Point3F& getCenter() const { return mCenter; }
   F32 getRadius() const { return mRadius; }
   S32 getObjectCount() const { return mMeshObjects.size(); }
   TSShapeInstance::MeshObjectInstance* getObject(S32 i) const { return mMeshObjects[i]; }
   S32 getDecalCount() const { return mDecalObjects.size(); }

   DetailRecord* detailRecord = nullptr; // the detail manager's record

private:
   TSShapeInstance* mInstance;
   Box3F mBounds;
   Point3F mCenter;
   F32 mRadius = 0.0f;
   F32* mSizeCutoffs = nullptr;
   S32* mPolyCounts = nullptr;
   S32 mNumDetails = 0;
   S32 mCurrentDetail = -1;
   F32 mIntraDetail = 1.0f;
   Vector<TSShapeInstance::MeshObjectInstance*> mMeshObjects;
   Vector<TSShapeInstance::DecalObjectInstance*> mDecalObjects;
};

#endif
