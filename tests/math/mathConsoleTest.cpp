// Math console types and console functions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "math/mMath.h"
#include "math/mRandom.h"
#include "math/mathTypes.h"

namespace
{

// The value arrives as argv, either as one space-separated string or as one argument per
// component. It is then read back as text, so each check sees what the setter actually stored.
std::string setAndGet(S32 type, void* value, std::vector<const char*> args)
{
   Con::setData(type, value, 0, S32(args.size()), args.data());
   return Con::getData(type, value, 0);
}

std::string call(std::vector<const char*> argv)
{
   // argv[0] is the console function name. The result comes back as a string.
   return Con::executeFunction(S32(argv.size()), argv.data());
}

std::vector<F32> numbers(const std::string& text)
{
   std::vector<F32> out;
   const char* p = text.c_str();
   char* end = nullptr;
   // Parses floats until strtof makes no progress, so parsing stops at the first non-number, and
   // empty text yields an empty vector.
   for (F32 v = std::strtof(p, &end); end != p; v = std::strtof(p, &end))
   {
      out.push_back(v);
      p = end;
   }
   return out;
}

void expectNumbersNear(const std::string& text, std::vector<F32> expected, F32 tolerance = 1e-4f)
{
   const std::vector<F32> actual = numbers(text);
   // On a count mismatch this ASSERT leaves only this helper, not the calling test, and the
   // element checks are skipped.
   ASSERT_EQ(actual.size(), expected.size()) << text;
   for (size_t i = 0; i < actual.size(); i++)
      EXPECT_NEAR(actual[i], expected[i], tolerance) << text << " [" << i << "]";
}

} // namespace

class MathConsoleTest : public ConsoleTest
{
protected:
   void TearDown() override
   {
      // Tests here call mathInit, which rewrites the global function table. Reinstalling the
      // portable routines keeps later tests independent of that.
      MathRoutines::installPortable(gMathFunctionTable);
      ConsoleTest::TearDown();
   }
};

TEST_F(MathConsoleTest, PointAndRectTypes)
{
   Point3F p(7, 8, 9);
   // One string holding only two numbers sets x and y and keeps z = 9. Two separate arguments,
   // however, are rejected with a message, leaving the value as it was.
   EXPECT_EQ(setAndGet(TypePoint3F, &p, {"1 2"}), "1 2 9");
   EXPECT_EQ(setAndGet(TypePoint3F, &p, {"4", "5.5", "6"}), "4 5.5 6");
   EXPECT_EQ(setAndGet(TypePoint3F, &p, {"1", "2"}), "4 5.5 6");
   EXPECT_TRUE(printed("Point3F must be set as { x, y, z } or \"x y z\""));

   Point2I i(0, 0);
   EXPECT_EQ(setAndGet(TypePoint2I, &i, {"3 -4"}), "3 -4");
   EXPECT_EQ(setAndGet(TypePoint2I, &i, {"12", "13"}), "12 13");

   Point4F q(0, 0, 0, 0);
   EXPECT_EQ(setAndGet(TypePoint4F, &q, {"1 2 3 4"}), "1 2 3 4");

   RectI r(0, 0, 0, 0);
   EXPECT_EQ(setAndGet(TypeRectI, &r, {"1 2 30 40"}), "1 2 30 40");
   EXPECT_EQ(r.extent, Point2I(30, 40));
   RectF rf(0, 0, 0, 0);
   EXPECT_EQ(setAndGet(TypeRectF, &rf, {"0.5", "1", "2", "3"}), "0.5 1 2 3");

   Box3F b(Point3F(0, 0, 0), Point3F(1, 1, 1));
   // Six separate arguments are rejected and the box keeps its old corners. Only the single-string
   // form sets a Box3F.
   EXPECT_EQ(setAndGet(TypeBox3F, &b, {"1", "2", "3", "4", "5", "6"}), "0 0 0 1 1 1");
   EXPECT_TRUE(printed("Box3F must be set as \"xMin yMin zMin xMax yMax zMax\""));
   EXPECT_EQ(setAndGet(TypeBox3F, &b, {"-1 -2 -3 4 5 6"}), "-1 -2 -3 4 5 6");

   const struct
   {
      S32 type;
      S32 size;
      const char* className;
   } sizes[] = {{TypePoint2I, 8, "Point2I"},   {TypePoint2F, 8, "Point2F"},
                {TypePoint3F, 12, "Point3F"},  {TypePoint4F, 16, "Point4F"},
                {TypeRectI, 16, "RectI"},      {TypeRectF, 16, "RectF"},
                {TypeMatrixPosition, 4, "MatrixPosition"}, {TypeMatrixRotation, 64, "MatrixRotation"},
                {TypeBox3F, 24, "Box3F"}};
   // For each type, checks its size, its class name, and that it is not a datablock type.
   for (const auto& s : sizes)
   {
      ConsoleBaseType* type = ConsoleBaseType::getType(s.type);
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(type->getTypeSize(), s.size) << s.className;
      EXPECT_STREQ(type->getTypeClassName(), s.className);
      EXPECT_FALSE(type->isDatablock());
   }
}

TEST_F(MathConsoleTest, MatrixPositionTouchesColumnThree)
{
   MatrixF m(true);
   m.setColumn(0, Point3F(5, 6, 7));
   // With three values, element 15 keeps its 1. A fourth value sets it, as the next call shows
   // with 0.5.
   EXPECT_EQ(setAndGet(TypeMatrixPosition, &m, {"1 2 3"}), "1 2 3");
   EXPECT_EQ(m[15], 1.0f);
   EXPECT_EQ(setAndGet(TypeMatrixPosition, &m, {"1 2 3 0.5"}), "1 2 3 0.5");
   // Two separate arguments set only x and y, leaving z = 3 and w = 0.5. Column 0 is left
   // untouched throughout.
   EXPECT_EQ(setAndGet(TypeMatrixPosition, &m, {"1.5", "2.5"}), "1.5 2.5 3 0.5");
   EXPECT_EQ(m.getColumn(0), Point3F(5, 6, 7));
   EXPECT_EQ(setAndGet(TypeMatrixPosition, &m, {"1", "2", "3", "4", "5"}), "1.5 2.5 3 0.5");
   EXPECT_TRUE(printed("Matrix position must be set as { x, y, z, w } or \"x y z w\""));
}

TEST_F(MathConsoleTest, MatrixRotationUsesDegrees)
{
   MatrixF m(true);
   m.setPosition(Point3F(4, 5, 6));
   // The value is axis-angle, read back as given.
   expectNumbersNear(setAndGet(TypeMatrixRotation, &m, {"0 0 1 90"}), {0, 0, 1, 90});
   Point3F forward;
   // The matrix's +y maps to +x, which holds for 90 read as degrees and not as 90 radians.
   m.mulV(Point3F(0, 1, 0), &forward);
   EXPECT_NEAR(forward.x, 1.0f, 1e-6f);
   expectNumbersNear(setAndGet(TypeMatrixRotation, &m, {"0", "1", "0", "45"}), {0, 1, 0, 45});

   // Too few arguments print the usage message. The rotation ends up as identity while the
   // position is kept.
   setAndGet(TypeMatrixRotation, &m, {"0", "0"});
   EXPECT_TRUE(printed("Matrix rotation must be set as { x, y, z, angle } or \"x y z angle\""));
   MatrixF expected(true);
   expected.setPosition(Point3F(4, 5, 6));
   EXPECT_EQ(m, expected) << "identity rotation, position kept";
}

TEST_F(MathConsoleTest, VectorAndMatrixFunctions)
{
   EXPECT_EQ(call({"VectorAdd", "1 2 3", "4 5 6"}), "5 7 9");
   EXPECT_EQ(call({"VectorSub", "1 2 3", "4 5 6"}), "-3 -3 -3");
   EXPECT_EQ(call({"VectorScale", "1 2 3", "2"}), "2 4 6");
   // A zero vector normalizes to zero rather than failing.
   EXPECT_EQ(call({"VectorNormalize", "0 0 0"}), "0 0 0");
   EXPECT_EQ(call({"VectorNormalize", "0 3 4"}), "0 0.6 0.8");
   EXPECT_EQ(numbers(call({"VectorDot", "1 2 3", "4 5 6"})), std::vector<F32>{32});
   EXPECT_EQ(call({"VectorCross", "1 0 0", "0 1 0"}), "0 0 1");
   EXPECT_EQ(numbers(call({"VectorDist", "1 1 1", "1 4 5"})), std::vector<F32>{5});
   EXPECT_EQ(numbers(call({"VectorLen", "3 0 4"})), std::vector<F32>{5});
   // Unlike the console type, this function reads its angle in radians: 1.5707963 about z.
   expectNumbersNear(call({"VectorOrthoBasis", "0 0 1 1.5707963"}), {0, -1, 0, 1, 0, 0, 0, 0, 1});

   // MatrixCreate takes the angle in degrees (180) but returns it in radians (3.14159).
   expectNumbersNear(call({"MatrixCreate", "1 2 3", "0 0 1 180"}), {1, 2, 3, 0, 0, 1, 3.14159f});
   // The quaternion of fromEuler is the inverse rotation of the Euler matrix.
   expectNumbersNear(call({"MatrixCreateFromEuler", "0 0 1"}), {0, 0, 0, 0, 0, -1, 1});
   // The second position (0, 1, 0), turned 90 degrees about z by the first, becomes (1, 0, 0).
   // Adding the first position (1, 0, 0) gives (2, 0, 0), and the combined rotation is the first
   // one's 90 degrees.
   expectNumbersNear(call({"MatrixMultiply", "1 0 0 0 0 1 1.5707963", "0 1 0 0 0 1 0"}),
                     {2, 0, 0, 0, 0, 1, 1.5707963f});
   // A vector ignores the 9 9 9 position. A point, two calls below, gets it added: (1, 0, 0) + (9,
   // 9, 9) = (10, 9, 9).
   expectNumbersNear(call({"MatrixMulVector", "9 9 9 0 0 1 1.5707963", "0 1 0"}), {1, 0, 0});
   expectNumbersNear(call({"MatrixEulerMul", "0 0 1.5707963", "0 1 0"}), {1, 0, 0});
   expectNumbersNear(call({"MatrixMulPoint", "9 9 9 0 0 1 1.5707963", "0 1 0"}), {10, 9, 9});
   expectNumbersNear(call({"MatrixGetColumn", "1 2 3 0 0 1 0", "3"}), {1, 2, 3});
   expectNumbersNear(call({"MatrixGetColumn", "1 2 3 0 0 1 0", "0"}), {1, 0, 0});
   // A column index outside 0 to 3 gives an empty string.
   EXPECT_EQ(call({"MatrixGetColumn", "1 2 3 0 0 1 0", "4"}), "");
   EXPECT_EQ(call({"MatrixGetColumn", "1 2 3 0 0 1 0", "-1"}), "");
   EXPECT_EQ(call({"getBoxCenter", "0 0 0 2 4 6"}), "1 2 3");
}

TEST_F(MathConsoleTest, RandomFunctions)
{
   // From seed 1, the next seed is 1 * 16807 = 16807. The returned value is that seed divided by
   // 2^31.
   call({"setRandomSeed", "1"});
   EXPECT_EQ(call({"getRandomSeed"}), "1");
   EXPECT_NEAR(std::atof(call({"getRandom"}).c_str()), 16807.0 / 2147483648.0, 1e-9);
   EXPECT_EQ(std::atoi(call({"getRandomSeed"}).c_str()), 16807);

   for (U32 i = 0; i < 20; i++)
   {
      EXPECT_EQ(call({"getRandom", "0"}), "0");
      // The bounds may be given in either order: 5 and 2 yield a value from 2 to 5.
      const S32 v = std::atoi(call({"getRandom", "5", "2"}).c_str());
      EXPECT_GE(v, 2);
      EXPECT_LE(v, 5);
      const S32 n = std::atoi(call({"getRandom", "-3", "-1"}).c_str());
      EXPECT_GE(n, -3);
      EXPECT_LE(n, -1);
   }
   // Spans that wrap to a modulus of 0.
   EXPECT_EQ(call({"getRandom", "-1"}), "0");
   // The span from -2^31 to 2^31 - 1 holds 2^32 values, which wraps to 0 in 32 bits, as does the
   // span for -1. Either case returns 0.
   EXPECT_EQ(call({"getRandom", "-2147483648", "2147483647"}), "0");
}

TEST_F(MathConsoleTest, ScalarFunctionsAndSolvers)
{
   EXPECT_EQ(call({"mFloatLength", "3.14159", "2"}), "3.14");
   // Precision above 9 is clamped to 9. A negative precision yields text as long as nine decimals,
   // as "3.141590000" is.
   EXPECT_EQ(call({"mFloatLength", "3.14159", "12"}), call({"mFloatLength", "3.14159", "9"}));
   EXPECT_EQ(call({"mFloatLength", "3.14159", "-1"}).size(), std::string("3.141590000").size());
   EXPECT_EQ(call({"mFloor", "-1.5"}), "-2");
   EXPECT_EQ(call({"mCeil", "1.2"}), "2");
   EXPECT_EQ(numbers(call({"mAbs", "-3"})), std::vector<F32>{3});
   EXPECT_EQ(numbers(call({"mSqrt", "16"})), std::vector<F32>{4});
   EXPECT_EQ(numbers(call({"mInvSqrt", "4"})), std::vector<F32>{0.5f});
   EXPECT_EQ(numbers(call({"mPow", "2", "10"})), std::vector<F32>{1024});
   expectNumbersNear(call({"mAtan", "1", "1"}), {0.785398f});
   expectNumbersNear(call({"mRadToDeg", "3.14159265"}), {180});
   expectNumbersNear(call({"mDegToRad", "90"}), {1.570796f});

   // Each solver returns the root count first, then the roots in ascending order. x^2 - 3x + 2 has
   // roots 1 and 2, and the cubic is (x - 1)(x - 2)(x - 3).
   expectNumbersNear(call({"mSolveQuadratic", "1", "-3", "2"}), {2, 1, 2});
   expectNumbersNear(call({"mSolveCubic", "1", "-6", "11", "-6"}), {3, 1, 2, 3});
   // x^4 - 5x^2 + 4 = (x^2 - 1)(x^2 - 4) gives -2, -1, 1 and 2, checked within a looser 2e-3.
   expectNumbersNear(call({"mSolveQuartic", "1", "0", "-5", "0", "4"}), {4, -2, -1, 1, 2}, 2e-3f);
   // x^4 + 1 has no real root, so the count is 0.
   EXPECT_EQ(numbers(call({"mSolveQuartic", "1", "0", "0", "0", "1"}))[0], 0.0f);
}

TEST_F(MathConsoleTest, MathInitFunction)
{
   // An unknown name draws a warning while the known C request still installs. FPU is not listed,
   // and the matrix product stays portable.
   call({"mathInit", "C", "bogus"});
   EXPECT_TRUE(printed("Error: MathInit(): ignoring unknown math extension 'bogus'"));
   EXPECT_TRUE(printed("   Installing Assembly extensions"));
   EXPECT_FALSE(printed("   Installing FPU extensions"));
   EXPECT_EQ(gMathFunctionTable.mathMatrixMul, MathRoutines::matrixMulC);

   messages().clear();
   // With DETECT present, this call prints no warning for the unknown name. Its output must match
   // a direct mathInit(0).
   call({"mathInit", "sse", "DETECT", "bogus"});
   EXPECT_FALSE(printed("Error: MathInit(): ignoring unknown math extension 'bogus'"));
   std::vector<std::string> detected;
   for (const CapturedMessage& m : messages())
      detected.push_back(m.text);
   messages().clear();
   mathInit(0);
   std::vector<std::string> direct;
   for (const CapturedMessage& m : messages())
      direct.push_back(m.text);
   EXPECT_EQ(detected, direct);
   EXPECT_EQ(detected.front(), "Math Init:");
}
