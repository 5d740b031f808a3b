#ifndef COLLISION_EARLYOUTPOLYLIST_H
#define COLLISION_EARLYOUTPOLYLIST_H

#include "collision/clippedPolyList.h"

// Answers only whether anything lies inside the clip planes: the first point
// inside all of them, or the first polygon that survives clipping, ends the
// work and every later addition is ignored.
class EarlyOutPolyList : public ClippedPolyList
{
public:
   EarlyOutPolyList();

   void clear() override;

   bool isEmpty() const override;
   U32 addPoint(const Point3F& p) override;
   U32 addPlane(const PlaneF& plane) override;
   void begin(U32 material, U32 surfaceKey) override;
   void plane(U32 index) override;
   void plane(const PlaneF& p) override;
   void plane(U32 a, U32 b, U32 c) override;
   void vertex(U32 index) override;
   void end() override;

private:
   bool mEarlyOut;
};

#endif
