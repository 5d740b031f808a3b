// Camera shakes: amplitude decay, phases from the global random generator,
// and the manager's ordered product and expiry.

#include <gtest/gtest.h>

#include <cmath>

#include "game/fx/cameraFXMgr.h"
#include "math/mRandom.h"

namespace
{
// Every axis gets the same frequency, and the amplitudes go 1:2:3 across x, y and z, so one shake
// can check the decay on each axis by ratio. init() runs last, after the fields are set. It takes
// its phases from globalRandom, so seeding before this call fixes them.
CameraShake* makeShake(F32 duration, F32 freq, F32 amp, F32 falloff = 10)
{
   CameraShake* shake = new CameraShake;
   shake->setDuration(duration);
   shake->setFrequency(Point3F(freq, freq, freq));
   shake->setAmplitude(Point3F(amp, 2 * amp, 3 * amp));
   shake->setFalloff(falloff);
   shake->init();
   return shake;
}

// Checks all 16 elements to 1e-5 and reports the index of any that is off.
void expectMatrixNear(const MatrixF& a, const MatrixF& b)
{
   for (U32 i = 0; i < 16; i++)
      EXPECT_NEAR(a[i], b[i], 1e-5f) << "element " << i;
}
} // namespace

TEST(CameraShakeTest, AmplitudeFallsToAHundredAndTwentyFirstAtTheEnd)
{
   globalRandom.setSeed(7);
   CameraShake* shake = makeShake(1, 3, 1.21f);
   shake->update(0.5f);
   shake->update(0.5f);
   EXPECT_NEAR(shake->getAmplitude().x, 0.01f, 1e-6f);
   EXPECT_NEAR(shake->getAmplitude().z, 0.03f, 1e-6f);
   // Past the end it stays there.
   shake->update(1);
   EXPECT_NEAR(shake->getAmplitude().y, 0.02f, 1e-6f);
   delete shake;
}

TEST(CameraShakeTest, PhasesAreTwoDrawsOfTheGlobalRandom)
{
   // The two floats drawn after seed 42 are the two that init() takes once the seed is reset. The
   // x phase stays 0, y gets the first draw and z the second.
   globalRandom.setSeed(42);
   const F32 r1 = globalRandom.nextFloat();
   const F32 r2 = globalRandom.nextFloat();
   globalRandom.setSeed(42);
   CameraShake shake;
   shake.init();
   EXPECT_EQ(shake.getTimeOffset().x, 0.0f);
   EXPECT_EQ(shake.getTimeOffset().y, r1);
   EXPECT_EQ(shake.getTimeOffset().z, r2);
}

// With a duration of 0 or less, one update drops the amplitude straight to its end value (1.21 to
// 0.01) and marks the shake expired.
TEST(CameraShakeTest, ZeroOrNegativeDurationCountsAsFinished)
{
   for (F32 duration : {0.0f, -1.0f})
   {
      CameraShake shake;
      shake.setDuration(duration);
      shake.setAmplitude(Point3F(1.21f, 0, 0));
      shake.update(0.1f);
      EXPECT_NEAR(shake.getAmplitude().x, 0.01f, 1e-6f) << duration;
      EXPECT_TRUE(shake.isExpired());
   }
}

TEST(CameraShakeTest, ManagerMultipliesInOrderAndDropsExpiredShakes)
{
   CameraFXManager manager;
   globalRandom.setSeed(3);
   // Zero frequency: identity, yet it lives its whole duration.
   manager.addFX(makeShake(0.3f, 0, 5));
   // At 0.1 s the shake is alive but gives an identity matrix. At 0.35 s it has passed its 0.3 s
   // duration and the manager has dropped it.
   manager.update(0.1f);
   expectMatrixNear(manager.getTransform(), MatrixF(true));
   EXPECT_EQ(manager.getCount(), 1u);
   manager.update(0.25f);
   EXPECT_EQ(manager.getCount(), 0u);

   globalRandom.setSeed(5);
   CameraShake* first = makeShake(0.2f, 2, 1);
   CameraShake* second = makeShake(1.0f, 3, 0.5f);
   // Copies advanced alongside give the expected product.
   globalRandom.setSeed(5);
   CameraShake* madeA = makeShake(0.2f, 2, 1);
   CameraShake* madeB = makeShake(1.0f, 3, 0.5f);
   CameraShake a = *madeA;
   CameraShake b = *madeB;
   delete madeA;
   delete madeB;
   manager.addFX(first);
   manager.addFX(second);
   manager.update(0.1f);
   a.update(0.1f);
   b.update(0.1f);
   MatrixF expected;
   expected.mul(a.getTransform(), b.getTransform());
   expectMatrixNear(manager.getTransform(), expected);
   // The reversed product differs in a translation or off-diagonal element, so matching expected
   // proves the manager multiplies first by second in the order they were added.
   MatrixF reversed;
   reversed.mul(b.getTransform(), a.getTransform());
   EXPECT_GT(std::fabs(reversed[3] - expected[3]) + std::fabs(reversed[7] - expected[7]) +
                 std::fabs(reversed[1] - expected[1]),
             0.0f);

   // The first expires; the second runs on alone.
   manager.update(0.15f);
   // 0.25 s has passed, which is beyond first's 0.2 s, so only second is left.
   EXPECT_EQ(manager.getCount(), 1u);
   b.update(0.15f);
   manager.update(0.1f);
   b.update(0.1f);
   // b has been advanced by the same 0.15 s and 0.1 s, so the manager's product is now second's
   // matrix alone.
   expectMatrixNear(manager.getTransform(), b.getTransform());
   manager.clear();
   EXPECT_EQ(manager.getCount(), 0u);
}
