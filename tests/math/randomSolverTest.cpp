/*
 * Pins the random generators and the polynomial root solvers to exact outputs. MRandomLCG is
 * checked step by step against a 64-bit Park-Miller reference (multiplier 16807, modulus 2^31 -
 * 1). Its float and range helpers are checked through the first value, and globalRandom is
 * reseeded through setRandomSeed. MRandomR250 is checked for reproducibility and 31-bit outputs.
 * The solvers are driven through one table of coefficient lists, with known real roots for each.
 */
#include <gtest/gtest.h>

#include <vector>

#include "math/mRandom.h"
#include "math/mSolver.h"

TEST(MRandomLCG, ParkMillerSequence)
{
   MRandomLCG one(1);
   EXPECT_EQ(one.nextInt(), 16807u);
   // The second step is 16807^2 mod 2^31-1, computed in 64 bits so the product does not overflow.
   EXPECT_EQ(one.nextInt(), U32((16807ull * 16807ull) % 2147483647ull));
   // Compare a longer run with the 64-bit reference step.
   U64 reference = one.getSeed();
   for (U32 i = 0; i < 1000; i++)
   {
      reference = (reference * 16807ull) % 2147483647ull;
      ASSERT_EQ(one.nextInt(), U32(reference)) << "step " << i;
   }

   MRandomLCG zero(0);
   for (U32 i = 0; i < 5; i++)
      EXPECT_EQ(zero.nextInt(), 0u);

   MRandomLCG half(1);
   // nextFloat divides the state by 2^31, so the first value is 16807 / 2147483648.
   EXPECT_NEAR(half.nextFloat(), 16807.0 / 2147483648.0, 1e-12);
   // randRangeF maps nextFloat linearly onto [10, 20].
   EXPECT_NEAR(MRandomLCG(1).randRangeF(10.0f, 20.0f), 10.0f + 10.0f * 16807.0f / 2147483648.0f, 1e-5f);

   // Negative seeds (0xDEADBEEF) wrap without undefined behaviour.
   MRandomLCG dead(S32(0xDEADBEEFu));
   dead.nextInt();
   dead.nextInt();
}

TEST(MRandomLCG, AutomaticSeedsComeFromOneStream)
{
   MRandomLCG a, b;
   // Default-constructed generators draw their seeds from one shared stream, so two in a row get
   // different seeds in 0 to 32767.
   EXPECT_NE(a.getSeed(), b.getSeed());
   EXPECT_GE(a.getSeed(), 0);
   EXPECT_LE(a.getSeed(), 32767);
}

TEST(MRandomR250, DeterministicThirtyOneBitValues)
{
   MRandomR250 a(12345), b(12345);
   for (U32 i = 0; i < 600; i++)
   {
      const U32 v = a.nextInt();
      ASSERT_EQ(v, b.nextInt());
      // Every output must fit in 31 bits.
      ASSERT_LT(v, 0x80000000u);
   }
   MRandomR250 c(54321);
   EXPECT_NE(MRandomR250(12345).nextInt(), c.nextInt());
}

TEST(RandomSeed, SetRandomSeedReseedsGlobalRandom)
{
   setRandomSeed(1);
   EXPECT_EQ(getLastRandomSeed(), 1);
   EXPECT_EQ(globalRandom.nextInt(), 16807u);
   // After one step the global generator's state equals its first output.
   EXPECT_EQ(globalRandom.getSeed(), 16807);
}

namespace
{

struct SolverCase
{
   const char* name;
   std::vector<F32> coefficients;
   std::vector<F32> roots;
};

// Chooses the solver by coefficient count (3 quadratic, 4 cubic, otherwise quartic) and returns
// the first n of up to four roots.
std::vector<F32> solve(const std::vector<F32>& c)
{
   F32 x[4] = {0, 0, 0, 0};
   U32 n = 0;
   if (c.size() == 3)
      n = mathSolveQuadratic(c[0], c[1], c[2], x);
   else if (c.size() == 4)
      n = mathSolveCubic(c[0], c[1], c[2], c[3], x);
   else
      n = mathSolveQuartic(c[0], c[1], c[2], c[3], c[4], x);
   return std::vector<F32>(x, x + n);
}

} // namespace

TEST(PolynomialSolvers, RootTables)
{
   const SolverCase cases[] = {
      {"quadratic two roots", {1, -3, 2}, {1, 2}},
      {"quadratic double root", {1, 2, 1}, {-1}},
      {"quadratic degenerate to linear", {0, 2, -4}, {2}},
      {"quadratic no real root", {1, 0, 1}, {}},
      {"quadratic nothing at all", {0, 0, 3}, {}},
      {"cubic three roots", {1, -6, 11, -6}, {1, 2, 3}},
      {"cubic triple zero", {1, 0, 0, 0}, {0}},
      {"cubic one real root", {1, 0, 0, -8}, {2}},
      {"cubic double root", {1, -4, 5, -2}, {1, 2}},
      {"cubic degenerate to quadratic", {0, 1, -3, 2}, {1, 2}},
      {"quartic symmetric", {1, 0, -5, 0, 4}, {-2, -1, 1, 2}},
      {"quartic four positive roots", {1, -10, 35, -50, 24}, {1, 2, 3, 4}},
      {"quartic no real root", {1, 0, 0, 0, 1}, {}},
      {"quartic with root zero", {1, -6, 11, -6, 0}, {0, 1, 2, 3}},
   };
   for (const SolverCase& c : cases)
   {
      SCOPED_TRACE(c.name);
      const std::vector<F32> roots = solve(c.coefficients);
      // Roots are compared index by index, so each row lists them ascending, with a repeated root
      // given once, as the solvers report them.
      ASSERT_EQ(roots.size(), c.roots.size());
      for (size_t i = 0; i < roots.size(); i++)
         EXPECT_NEAR(roots[i], c.roots[i], 2e-3f) << "root " << i;
   }
}
