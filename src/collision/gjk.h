#ifndef COLLISION_GJK_H
#define COLLISION_GJK_H

#include "collision/convex.h"

// Distance between two convexes known only by their support operations
// (Gilbert-Johnson-Keerthi with Johnson's sub-algorithm, caching the
// sub-determinants and dot products of the simplex subsets).
struct GjkCollisionState : public CollisionState
{
   // Iteration count of the latest distance call and the running count of
   // irregular ends (degenerate point, iteration limit, failed sub-algorithm).
   static S32 sIterations;
   static S32 sIrregularities;
   enum
   {
      MaxIterations = 15
   };

   GjkCollisionState();
   ~GjkCollisionState() override;

   void swap() override;
   void set(Convex* a, Convex* b, const MatrixF& a2w, const MatrixF& b2w) override;
   // Returns early with the lower bound once it passes dontCareDist; 0 when
   // the shapes overlap.
   F32 distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist, const MatrixF* w2a = nullptr,
                const MatrixF* w2b = nullptr) override;

private:
   void reset(const MatrixF& a2w, const MatrixF& b2w);
   void nextBit();
   void computeDet();
   bool valid(S32 s) const;
   void computeVector(S32 subset, Point3F& out) const;
   bool closest(Point3F& out);
   bool degenerate(const Point3F& w) const;

   Point3F p[4]; // support points of a, in a's space
   Point3F q[4]; // support points of b, in b's space
   Point3F y[4]; // p - q in world space
   S32 bits;
   S32 allBits;
   F32 det[16][4];
   F32 dp[4][4];
   S32 last;
   S32 lastBit;
};

#endif
