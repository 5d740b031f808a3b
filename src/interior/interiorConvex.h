#ifndef INTERIOR_INTERIORCONVEX_H
#define INTERIOR_INTERIORCONVEX_H

// The collision convex of one hull of an interior level.

#include "collision/convex.h"
#include "math/mBox.h"

class Interior;

class InteriorConvex : public Convex
{
public:
   Interior* interior = nullptr; // detail level 0 of the owner
   // Index into the level's hulls when >= 0; a vehicle hull holds the
   // complement of its index (-1 is vehicle hull 0).
   S32 hullIndex = 0;
   Box3F box;

   InteriorConvex() { mType = InteriorConvexType; }

   Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) override;
   Box3F getBoundingBox() override { return Convex::getBoundingBox(); }
   Point3F support(const Point3F& v) const override;
   // The support vertex's feature string, transformed by mat. A string that
   // names a vertex, edge or plane outside its hull, or runs past the end of
   // the strings, yields nothing.
   void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature) override;
   // The hull's polygons that face planes the list is interested in. A
   // poly-list string that names a plane or point outside its lists, or runs
   // past the end of the strings, yields nothing.
   void getPolyList(AbstractPolyList* list) override;
};

#endif
