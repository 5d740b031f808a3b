#ifndef COLLISION_BOXCONVEX_H
#define COLLISION_BOXCONVEX_H

#include "collision/convex.h"

// A box convex in its owner's space. Corner c is centre + (+-sx, +-sy, +-sz),
// plus on x for bit 0 of c, on y for bit 1, on z for bit 2.
class BoxConvex : public Convex
{
public:
   Point3F mCenter;
   Point3F mSize; // half extents

   BoxConvex();
   void init(SceneObject* owner) { mObject = owner; }
   // Centre and half size from an object box.
   void setBox(const Box3F& box);
   Point3F getVertex(U32 corner) const;

   Point3F support(const Point3F& v) const override;
   void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;

private:
   void emitEdge(U32 c1, U32 c2, const MatrixF& mat, ConvexFeature* feature) const;
   void emitFace(U32 face, const MatrixF& mat, ConvexFeature* feature) const;
};

// A box that keeps its axes on the world's whatever the owner's rotation.
class OrthoBoxConvex : public BoxConvex
{
public:
   OrthoBoxConvex();
   // The owner's translation with no rotation.
   const MatrixF& getTransform() override;

private:
   MatrixF mOrthoMatrixCache;
};

#endif
