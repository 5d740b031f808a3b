// GJK distances between box convexes with known answers.

#include <gtest/gtest.h>

#include <cmath>

#include "collision/boxConvex.h"
#include "collision/gjk.h"
#include "math/mRandom.h"

namespace
{
// Counts support calls; boxes need no owner for distances.
class CountingBox : public BoxConvex
{
public:
   explicit CountingBox(const Point3F& halfSize) { mSize = halfSize; }
   Point3F support(const Point3F& v) const override
   {
      calls++;
      return BoxConvex::support(v);
   }
   mutable U32 calls = 0;
};

MatrixF placed(const Point3F& position, const Point3F& euler = Point3F(0.0f, 0.0f, 0.0f))
{
   MatrixF m(true);
   m.set(euler, position);
   return m;
}

// A state between a and b, measured without the state lists of convexes.
struct Pair
{
   CountingBox a{Point3F(1.0f, 1.0f, 1.0f)};
   CountingBox b{Point3F(1.0f, 1.0f, 1.0f)};
   GjkCollisionState state;

   F32 measure(const MatrixF& a2w, const MatrixF& b2w, F32 dontCare = 1e10f)
   {
      state.set(&a, &b, a2w, b2w);
      return state.distance(a2w, b2w, dontCare);
   }
};
} // namespace

TEST(GjkTest, BoxDistancesMatchTheirGaps)
{
   struct Case
   {
      const char* name;
      MatrixF a2w;
      MatrixF b2w;
      F32 expected;
   };
   MatrixF scaled = placed(Point3F(6.0f, 0.0f, 0.0f));
   scaled.scale(Point3F(2.0f, 1.0f, 1.0f));
   const Case cases[] = {
       {"faces 2 apart along x", placed(Point3F(4, 0, 0)), placed(Point3F(0, 0, 0)), 2.0f},
       {"faces 2 apart along -z", placed(Point3F(0, 0, -4)), placed(Point3F(0, 0, 0)), 2.0f},
       {"corner to corner", placed(Point3F(3, 3, 3)), placed(Point3F(0, 0, 0)), std::sqrt(3.0f)},
       {"rotated 45 degrees about z", placed(Point3F(5, 0, 0), Point3F(0, 0, 0.78539816f)),
        placed(Point3F(0, 0, 0)), 5.0f - std::sqrt(2.0f) - 1.0f},
       {"scaled along x", scaled, placed(Point3F(0, 0, 0)), 3.0f},
       {"overlapping", placed(Point3F(1.5f, 0.5f, 0)), placed(Point3F(0, 0, 0)), 0.0f},
   };
   for (const Case& c : cases)
   {
      Pair pair;
      const F32 d = pair.measure(c.a2w, c.b2w);
      if (c.expected == 0.0f)
         EXPECT_EQ(d, 0.0f) << c.name;
      else
         EXPECT_NEAR(d, c.expected, c.expected * 1e-5f) << c.name;
   }

   // Deep inside, the simplex may stop on a point closer than the 0.001
   // that counts as touching instead of enclosing the origin.
   Pair inside;
   EXPECT_LE(inside.measure(placed(Point3F(0.1f, 0.2f, 0.3f)), placed(Point3F(0, 0, 0))), 0.001f);
}

TEST(GjkTest, SeparatingVectorPointsFromTheSecondShapeToTheFirst)
{
   Pair pair;
   const F32 d = pair.measure(placed(Point3F(4, 0, 0)), placed(Point3F(0, 0, 0)));
   EXPECT_NEAR(d, 2.0f, 2e-5f);
   EXPECT_NEAR(pair.state.v.len(), 2.0f, 2e-5f);
   EXPECT_GT(pair.state.v.x / pair.state.v.len(), 0.99999f);

   pair.state.swap();
   EXPECT_EQ(pair.state.a, &pair.b);
   EXPECT_LT(pair.state.v.x, -1.99f);
   // Measured the other way round the distance is the same.
   EXPECT_NEAR(pair.state.distance(placed(Point3F(0, 0, 0)), placed(Point3F(4, 0, 0)), 1e10f), 2.0f, 2e-5f);
   EXPECT_LT(pair.state.v.x, -1.99f);
}

TEST(GjkTest, DontCareDistanceReturnsTheLowerBoundEarly)
{
   Pair pair;
   const MatrixF a2w = placed(Point3F(7, 0, 0));
   const MatrixF b2w = placed(Point3F(0, 0, 0));
   const F32 full = pair.measure(a2w, b2w);
   EXPECT_NEAR(full, 5.0f, 5e-5f);

   pair.a.calls = pair.b.calls = 0;
   const F32 early = pair.state.distance(a2w, b2w, 1.0f);
   EXPECT_GT(early, 1.0f);
   EXPECT_LE(early, 5.0f + 1e-4f);
   // The reset and one support step.
   EXPECT_EQ(pair.a.calls, 2u);
   EXPECT_EQ(GjkCollisionState::sIterations, 0);
}

TEST(GjkTest, CoincidentStartPointsGiveZero)
{
   // Both reset points are the same maximum corner: the first bound would
   // divide by a zero distance.
   Pair pair;
   const MatrixF same = placed(Point3F(3, 2, 1));
   EXPECT_EQ(pair.measure(same, same), 0.0f);
   EXPECT_EQ(pair.state.dist, 0.0f);

   // Boxes of different sizes whose maximum corners meet.
   Pair corners;
   corners.a.mSize.set(2.0f, 2.0f, 2.0f);
   EXPECT_EQ(corners.measure(placed(Point3F(0, 0, 0)), placed(Point3F(1, 1, 1))), 0.0f);
}

TEST(GjkTest, NoCallTakesMoreThanSixteenSupportSteps)
{
   MRandomLCG random(1234);
   S32 worst = 0;
   for (U32 i = 0; i < 2000; i++)
   {
      Pair pair;
      pair.a.mSize.set(random.randF(0.1f, 3.0f), random.randF(0.1f, 3.0f), random.randF(0.1f, 3.0f));
      pair.b.mSize.set(random.randF(0.1f, 3.0f), random.randF(0.1f, 3.0f), random.randF(0.1f, 3.0f));
      const MatrixF a2w = placed(Point3F(random.randF(-6, 6), random.randF(-6, 6), random.randF(-6, 6)),
                                 Point3F(random.randF(-3, 3), random.randF(-3, 3), random.randF(-3, 3)));
      const MatrixF b2w = placed(Point3F(random.randF(-6, 6), random.randF(-6, 6), random.randF(-6, 6)),
                                 Point3F(random.randF(-3, 3), random.randF(-3, 3), random.randF(-3, 3)));
      const F32 d = pair.measure(a2w, b2w);
      ASSERT_TRUE(std::isfinite(d)) << "pair " << i;
      ASSERT_GE(d, 0.0f);
      // Two support calls for the reset, two per step.
      const S32 steps = S32(pair.a.calls + pair.b.calls) / 2 - 2;
      ASSERT_LE(steps, 16) << "pair " << i;
      if (steps > worst) worst = steps;
   }
   EXPECT_GT(worst, 2);
}
