/*
 * Exercises the global math function table: which routine sets mathInit installs for a given
 * request and set of detected features, and whether each installed routine computes the right
 * thing. A console consumer appends printed lines to a shared list, so runMathInit can return
 * exactly what one mathInit call printed. The fixture reinstalls the portable routines after each
 * test, because mathInit overwrites the shared table. Fast matrix products are checked against the
 * portable one on deterministic matrices built from sines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "math/mMath.h"

namespace
{

std::vector<std::string> gLines;

void captureLine(S32, const char* text)
{
   // Appends to the shared list, which runMathInit clears before each run.
   gLines.push_back(text);
}

// Runs mathInit and returns the lines it printed.
std::vector<std::string> runMathInit(U32 requested, U32 properties)
{
   gLines.clear();
   // The consumer is attached only around this one call, so the captured lines are mathInit's
   // alone.
   Con::addConsumer(captureLine);
   mathInit(requested, properties);
   Con::removeConsumer(captureLine);
   return gLines;
}

class MathTable : public ::testing::Test
{
protected:
   void TearDown() override { MathRoutines::installPortable(gMathFunctionTable); }
};

MatrixF makeMatrix(F32 seed)
{
   MatrixF m;
   for (U32 i = 0; i < 16; i++)
      m[i] = std::sin(seed * F32(i + 1)) * 3.0f;
   return m;
}

void expectMatrixNear(const MatrixF& a, const MatrixF& b, F32 tolerance)
{
   for (U32 i = 0; i < 16; i++)
      EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

} // namespace

TEST_F(MathTable, InstallationFollowsEffectiveFeatures)
{
   const std::string head[] = {"Math Init:", "   Installing Standard C extensions",
                               "   Installing Assembly extensions"};
   struct Case
   {
      const char* name;
      U32 requested;
      U32 properties;
      std::vector<std::string> extra;
      void (*expectedMul)(const MatrixF&, const MatrixF&, MatrixF&);
   };
   // A request of 0 leaves every detected feature eligible. 3DNow is installed only together with
   // MMX. SSE, when present, replaces the 3DNow product. A non-zero request masks out features,
   // even detected ones.
   const Case cases[] = {
      {"mmx and 3dnow without fpu", 0, MATH_C | MATH_MMX | MATH_3DNOW,
       {"   Installing MMX extensions", "   Installing 3DNow extensions"}, MathRoutines::matrixMul3DNow},
      {"fpu, mmx and 3dnow", 0, MATH_C | MATH_FPU | MATH_MMX | MATH_3DNOW,
       {"   Installing FPU extensions", "   Installing MMX extensions", "   Installing 3DNow extensions"},
       MathRoutines::matrixMul3DNow},
      {"3dnow without mmx installs nothing", 0, MATH_C | MATH_3DNOW, {}, MathRoutines::matrixMulC},
      {"sse replaces 3dnow", 0, MATH_C | MATH_MMX | MATH_3DNOW | MATH_SSE,
       {"   Installing MMX extensions", "   Installing 3DNow extensions", "   Installing SSE extensions"},
       MathRoutines::matrixMulSSE},
      {"sse requested but absent", MATH_C | MATH_SSE, MATH_C | MATH_FPU | MATH_MMX, {}, MathRoutines::matrixMulC},
      {"request masks present features", MATH_C | MATH_FPU, MATH_C | MATH_FPU | MATH_SSE,
       {"   Installing FPU extensions"}, MathRoutines::matrixMulC},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      std::vector<std::string> expected(std::begin(head), std::end(head));
      expected.insert(expected.end(), c.extra.begin(), c.extra.end());
      // Every run's output ends with a line holding a single space.
      expected.push_back(" ");
      EXPECT_EQ(runMathInit(c.requested, c.properties), expected);
      EXPECT_EQ(gMathFunctionTable.mathMatrixMul, c.expectedMul);
   }
}

TEST_F(MathTable, FasterProductsMatchPortable)
{
   for (F32 seed : {0.37f, 1.9f, -2.3f})
   {
      const MatrixF a = makeMatrix(seed), b = makeMatrix(seed * 1.7f + 0.1f);
      MatrixF portable, sse, amd;
      MathRoutines::matrixMulC(a, b, portable);
      MathRoutines::matrixMulSSE(a, b, sse);
      MathRoutines::matrixMul3DNow(a, b, amd);
      expectMatrixNear(sse, portable, 1e-5f);
      expectMatrixNear(amd, portable, 1e-5f);
   }

   // Unaligned matrices are fine.
   alignas(16) U8 storage[3 * sizeof(MatrixF) + 8];
   MatrixF* a = reinterpret_cast<MatrixF*>(storage + 4);
   const MatrixF source = makeMatrix(0.8f);
   std::memcpy(static_cast<void*>(a), &source, sizeof(MatrixF));
   MatrixF out, expected;
   MathRoutines::matrixMulSSE(source, source, out);
   MathRoutines::matrixMulC(source, source, expected);
   expectMatrixNear(out, expected, 1e-5f);
}

TEST_F(MathTable, ScalarAndVectorEntries)
{
   mathInit(0, MATH_C);
   // 100000 * 300000 = 3e10 overflows 32 bits, but 3e10 / 1000 = 30000000 fits. -7 * 3 / 2 = -10.5
   // becomes -10.
   EXPECT_EQ(mathMulDivS32(100000, 300000, 1000), 30000000) << "64-bit intermediate";
   EXPECT_EQ(mathMulDivS32(-7, 3, 2), -10) << "truncated toward zero";
   // 0xFFFFFFFF * 2 / 4 = 2147483647.5, which truncates to 0x7FFFFFFF.
   EXPECT_EQ(mathMulDivU32(0xFFFFFFFFu, 2u, 4u), 0x7FFFFFFFu);
   // Division by zero returns 0.
   EXPECT_EQ(mathMulDivS32(5, 5, 0), 0);

   // At t = 0 the curve sits on the second value (2), and at t = 1 on the third (3).
   EXPECT_FLOAT_EQ(mathCatmullRom(0.0f, 1, 2, 3, 4), 2.0f);
   EXPECT_FLOAT_EQ(mathCatmullRom(1.0f, 1, 2, 3, 4), 3.0f);
   EXPECT_FLOAT_EQ(mathCatmullRom(0.5f, 0, 0, 1, 1), 0.5f);

   Point3F z(0, 0, 0);
   // A zero vector normalizes to +z rather than to zero.
   mathPoint3FNormalize(z);
   EXPECT_EQ(z, Point3F(0, 0, 1));
   Point3F p(3, 0, 4);
   // (3, 0, 4) has length 5. Scaling it to length 10 gives (6, 0, 8).
   mathPoint3FNormalizeTo(p, 10.0f);
   EXPECT_FLOAT_EQ(p.x, 6.0f);
   EXPECT_FLOAT_EQ(p.z, 8.0f);
   Point2F q(0, 2);
   mathPoint2FNormalize(q);
   EXPECT_EQ(q, Point2F(0, 1));

   Point3F mid;
   mathPoint3FInterpolate(Point3F(0, 0, 0), Point3F(2, 4, 6), 0.25f, mid);
   EXPECT_EQ(mid, Point3F(0.5f, 1, 1.5f));

   // Stride 16 bytes: a Point3F followed by a 4-byte tag.
   struct Tagged
   {
      Point3F p;
      U32 tag;
   };
   const Tagged points[3] = {{Point3F(1, 0, 0), 0}, {Point3F(0, 2, 0), 0}, {Point3F(0, 0, 3), 0}};
   F32 dots[3];
   // The 16-byte stride steps over each tag. Dotting with (1, 1, 1) sums each point: 1, 2 and 3.
   mathPoint3FBulkDot(Point3F(1, 1, 1), points, 3, sizeof(Tagged), dots);
   EXPECT_EQ(dots[0], 1.0f);
   EXPECT_EQ(dots[1], 2.0f);
   EXPECT_EQ(dots[2], 3.0f);
   const U32 index[2] = {2, 0};
   // The index list picks points 2 and then 0. The results are written in list order: 3, then 1.
   mathPoint3FBulkDotIndexed(Point3F(1, 1, 1), points, 2, sizeof(Tagged), index, dots);
   EXPECT_EQ(dots[0], 3.0f);
   EXPECT_EQ(dots[1], 1.0f);
}

TEST_F(MathTable, EulerFastPathsMatchTheGeneralForm)
{
   // The general formula with two tiny angles approaches each single-axis matrix.
   const Point3F singles[] = {Point3F(0.4f, 0, 0), Point3F(0, 0.4f, 0), Point3F(0, 0, 0.4f)};
   for (const Point3F& e : singles)
   {
      MatrixF fast, general;
      mathMatrixFromEuler(e, fast);
      Point3F nudged = e;
      for (U32 i = 0; i < 3; i++)
         if (nudged[i] == 0.0f)
            nudged[i] = 1e-7f;
      // Zero angles are replaced by 1e-7, so this call cannot take a single-axis path yet should
      // land within 1e-5 of it.
      mathMatrixFromEuler(nudged, general);
      expectMatrixNear(fast, general, 1e-5f);
   }
   MatrixF ident;
   // Zero angles give identity rotation, and the point becomes the position.
   mathMatrixFromEulerPoint(Point3F(0, 0, 0), Point3F(1, 2, 3), ident);
   EXPECT_EQ(ident.getPosition(), Point3F(1, 2, 3));
   EXPECT_EQ(ident[0], 1.0f);
   EXPECT_EQ(ident[1], 0.0f);
}

TEST_F(MathTable, InversesTransposeAndDeterminant)
{
   MatrixF m;
   m.set(Point3F(0.3f, -0.2f, 0.9f), Point3F(4, -5, 6));
   m.scale(Point3F(2, 3, 0.5f));
   // A rotation has determinant 1. Scaling by (2, 3, 0.5) multiplies it by 2 * 3 * 0.5 = 3.
   EXPECT_NEAR(m.determinant(), 3.0f, 1e-5f);

   MatrixF inv = m;
   inv.inverse();
   MatrixF product;
   product.mul(m, inv);
   for (U32 i = 0; i < 16; i++)
      EXPECT_NEAR(product[i], (i % 5) == 0 ? 1.0f : 0.0f, 1e-5f) << i;

   MatrixF full = m;
   ASSERT_TRUE(full.fullInverse());
   expectMatrixNear(full, inv, 1e-5f);

   MatrixF nearlySingular(true);
   nearlySingular[0] = 1e-6f;
   const MatrixF before = nearlySingular;
   // With a pivot of 1e-6, fullInverse reports failure and leaves the matrix unchanged.
   EXPECT_FALSE(nearlySingular.fullInverse());
   EXPECT_EQ(nearlySingular, before);

   MatrixF t;
   for (U32 i = 0; i < 16; i++)
      t[i] = F32(i);
   t.transpose();
   for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
         EXPECT_EQ(t(r, c), F32(4 * c + r));
   F32 back[16];
   // transposeTo writes the transpose of t, which is the original 0 to 15 order.
   t.transposeTo(back);
   for (U32 i = 0; i < 16; i++)
      EXPECT_EQ(back[i], F32(i));
}

TEST_F(MathTable, NormalizeKeepsColumnZeroDirection)
{
   MatrixF m(true);
   m.setColumn(0, Point3F(2, 0, 0));
   m.setColumn(1, Point3F(0.3f, 5, 0));
   m.setColumn(2, Point3F(0, 0, 7));
   m.setPosition(Point3F(1, 2, 3));
   // Column 0 keeps its x direction. The 0.3 x part is removed from column 1, the lengths become
   // 1, and the position survives, giving identity with (1, 2, 3).
   m.normalize();
   expectMatrixNear(m, [] {
      MatrixF e(true);
      e.setPosition(Point3F(1, 2, 3));
      return e;
   }(), 1e-6f);
}

TEST_F(MathTable, BoxAndPlaneTransforms)
{
   MatrixF rot(true);
   rot[0] = 0; rot[1] = 1; rot[2] = 0;
   rot[4] = -1; rot[5] = 0; rot[6] = 0;
   Box3F box(Point3F(0, 0, 0), Point3F(1, 2, 3));
   // The box's x range, 0 to 2, comes from its y extent. Its y range, -1 to 0, is the negated x
   // extent, and z is unchanged.
   mathMatrixMulBox(rot, box);
   EXPECT_EQ(box.min, Point3F(0, -1, 0));
   EXPECT_EQ(box.max, Point3F(2, 0, 3));

   // x = 1 under scale (2, 1, 1) and a shift of 5 along x becomes x = 7.
   MatrixF shift(true);
   shift.setPosition(Point3F(5, 0, 0));
   PlaneF out;
   transformPlaneByMatrix(shift, Point3F(2, 1, 1), PlaneF(1, 0, 0, -1), &out);
   EXPECT_FLOAT_EQ(out.x, 1.0f);
   EXPECT_FLOAT_EQ(out.d, -7.0f);

   // A rotated slanted plane keeps its points on it.
   MatrixF xf;
   xf.set(Point3F(0.2f, 0.4f, -1.0f), Point3F(1, 2, 3));
   const Point3F scale(1.5f, 0.5f, 2.0f);
   PlaneF slanted;
   slanted.setFromPoints(Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1));
   transformPlaneByMatrix(xf, scale, slanted, &out);
   // The three defining points, scaled and then transformed, must lie on the output plane.
   for (const Point3F& p : {Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1)})
   {
      Point3F world = p;
      world.convolve(scale);
      xf.mulP(world);
      EXPECT_NEAR(out.distToPlane(world), 0.0f, 1e-5f);
   }

   Point4F v(1, 2, 3, 1), r;
   // With w = 1, the point picks up the shift of 5 along x: (1 + 5, 2, 3, 1).
   mathMatrixMulPoint4F(shift, v, r);
   EXPECT_EQ(r, Point4F(6, 2, 3, 1));
}
