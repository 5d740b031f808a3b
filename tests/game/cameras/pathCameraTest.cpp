// Path cameras: the sliding knot window, motion along the path, the node
// callbacks and the window's packet form; and the camera spline's knots.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/simTestFixture.h"
#include "core/bitStream.h"
#include "game/cameras/cameraSpline.h"
#include "game/gameProcess.h"
#include "game/cameras/pathCamera.h"
#include "math/mMatrix.h"
#include "sim/netConnection.h"

// The FlyByPath datablock's onNode script appends each reported node and a ";" to $nodes, so tests
// can check which nodes were reported and in what order.
class PathCameraTest : public SimTest
{
protected:
   PathCameraData* mData = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      gServerProcessList.reset();
      // The script is defined before the datablock is registered and before any camera ticks, so
      // every node report reaches $nodes.
      Con::evaluate("function FlyByPath::onNode(%db, %cam, %node) { $nodes = $nodes @ %node @ \";\"; }");
      mData = new PathCameraData;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject("FlyByPath"));
      Con::setVariable("$nodes", "");
   }

   void TearDown() override
   {
      SimGroup* root = Sim::getRootGroup();
      while (root->size())
         root->last()->deleteObject();
      gServerProcessList.reset();
      NetConnection::clearLastError();
      SimTest::TearDown();
   }

   // Starts with the one knot made from its transform at the origin.
   PathCamera* makeCamera()
   {
      PathCamera* camera = new PathCamera;
      camera->setDataBlock(mData);
      MatrixF at(true);
      camera->setWorldTransform(at);
      EXPECT_TRUE(camera->registerObject());
      Sim::getRootGroup()->addObject(camera);
      return camera;
   }

   // Pushes a knot at (x, 0, 0) with the given speed, knot type and path type, using the camera's
   // console pushBack.
   static void push(PathCamera* camera, F32 x, F32 speed, const char* type = "Normal",
                    const char* path = "Linear")
   {
      const std::string transform = std::to_string(x) + " 0 0 0 0 1 0";
      const std::string speedText = std::to_string(speed);
      Con::executef(camera, 5, "pushBack", transform.c_str(), speedText.c_str(), type, path);
   }

   static std::string nodes() { return Con::getVariable("$nodes"); }
};

TEST_F(PathCameraTest, ATwentyFirstKnotSlidesTheWindow)
{
   PathCamera* camera = makeCamera();
   EXPECT_EQ(camera->getNodeCount(), 1);
   // This adds knots 1 to 19 at x = 10, 20, …, 190, which fills the window to 20.
   for (S32 i = 1; i < 20; i++)
      push(camera, F32(i) * 10, 10);
   EXPECT_EQ(camera->getNodeCount(), 20);
   EXPECT_EQ(camera->getNodeBase(), 0);
   EXPECT_EQ(camera->getPosition(), 0.0f);

   // A twenty-first knot drops knot 0. Positions count knots from the path's start, not from the
   // window, so the camera, which was at 0, now sits at the new base, 1.
   push(camera, 200, 10);
   EXPECT_EQ(camera->getNodeCount(), 20);
   EXPECT_EQ(camera->getNodeBase(), 1);
   EXPECT_EQ(camera->getPosition(), 1.0f);
   EXPECT_EQ(camera->getSpline().front()->mPosition.x, 10.0f);

   Con::executef(camera, 2, "setPosition", "100");
   // The window covers knots 1 to 20, so a requested 100 is clamped to 20.
   EXPECT_EQ(camera->getPosition(), 20.0f);
   Con::executef(camera, 1, "popFront");
   EXPECT_EQ(camera->getNodeBase(), 2);
   EXPECT_EQ(camera->getNodeCount(), 19);

   // A one-knot window keeps its knot.
   Con::executef(camera, 1, "reset");
   // After a reset only one knot is left, and popFront does not remove it.
   Con::executef(camera, 1, "popFront");
   EXPECT_EQ(camera->getNodeCount(), 1);
}

TEST_F(PathCameraTest, MovesAtTheKnotSpeedAndReportsWholeNodes)
{
   struct Case
   {
      F32 speed;
      S32 ticks;
      F32 perTick;
      const char* nodes;
   };
   // Linear knots 10 apart: speed 10 covers 0.32 units (0.032 of a knot) a
   // tick; speed 700 crosses two knots in the first tick and reports only
   // the last.
   const Case cases[] = {{10, 40, 0.032f, "2;"}, {700, 1, 2.24f, "3;"}};
   // Speed 10 gives 10 × 0.032 s = 0.32 units a tick, which is 0.032 of a 10-unit knot. Forty
   // ticks reach 1 + 1.28 = 2.28, so only node 2 is crossed. Speed 700 gives 22.4 units, 2.24
   // knots, in one tick: 3.24, past nodes 2 and 3.
   for (const Case& c : cases)
   {
      PathCamera* camera = makeCamera();
      for (S32 i = 1; i < 6; i++)
         push(camera, F32(i) * 10, c.speed);
      // Drops the knot made at registration: the path starts at 1 (x = 10).
      Con::executef(camera, 1, "popFront");
      ASSERT_EQ(camera->getPosition(), 1.0f);
      Con::setVariable("$nodes", "");
      // A 32 ms advance runs exactly one server tick.
      gServerProcessList.advanceServerTime(32);
      EXPECT_NEAR(camera->getPosition() - 1, c.perTick, 1e-3f) << c.speed;
      // The remaining ticks bring the total to the case's tick count.
      gServerProcessList.advanceServerTime(32 * U32(c.ticks - 1));
      EXPECT_EQ(nodes(), c.nodes) << c.speed;
      // Knot n sits at x = 10n on linear paths, so the world x tracks the path position times 10.
      EXPECT_NEAR(camera->getTransformPosition().x, camera->getPosition() * 10, 1e-2f);
      camera->deleteObject();
   }
}

TEST_F(PathCameraTest, TargetsStopTheCamera)
{
   PathCamera* camera = makeCamera();
   for (S32 i = 1; i < 4; i++)
      push(camera, F32(i) * 10, 100);
   // The camera already sits on knot 0, so a target of 0 is reached at once: it stops and the
   // target is cleared.
   Con::executef(camera, 2, "setTarget", "0");
   EXPECT_EQ(camera->getState(), PathCamera::Stop);
   EXPECT_FALSE(camera->isTargetSet());

   Con::executef(camera, 2, "setTarget", "1.5");
   EXPECT_EQ(camera->getState(), PathCamera::Forward);
   // Twenty ticks are run. The camera ends exactly on 1.5 rather than passing it, and the target
   // is cleared on arrival.
   for (S32 tick = 0; tick < 20; tick++)
      camera->processTick(nullptr);
   EXPECT_EQ(camera->getPosition(), 1.5f);
   EXPECT_EQ(camera->getState(), PathCamera::Stop);
   EXPECT_FALSE(camera->isTargetSet());

   Con::executef(camera, 2, "setState", "BACKWARD");
   EXPECT_EQ(camera->getState(), PathCamera::Backward);
   // Moving backward stops at the window's start, 0, rather than going below it.
   for (S32 tick = 0; tick < 40; tick++)
      camera->processTick(nullptr);
   EXPECT_EQ(camera->getPosition(), 0.0f);
   // An unrecognised state name sets Stop.
   Con::executef(camera, 2, "setState", "sideways");
   EXPECT_EQ(camera->getState(), PathCamera::Stop);
}

TEST_F(PathCameraTest, ResetKeepsOneKnotAtTheCurrentPlace)
{
   PathCamera* camera = makeCamera();
   // The second knot at x = 10 has speed 4, and knot 0 from registration has speed 1.
   push(camera, 10, 4);
   Con::executef(camera, 2, "setPosition", "0.5");
   // Reset with a speed of 0 keeps a single knot where the camera is. At 0.5 that is x = 5, with a
   // speed halfway between 1 and 4: 2.5. The camera moves to position 0 and Forward.
   Con::executef(camera, 2, "reset", "0");
   ASSERT_EQ(camera->getNodeCount(), 1);
   EXPECT_NEAR(camera->getSpline().front()->mPosition.x, 5.0f, 1e-4f);
   EXPECT_NEAR(camera->getSpline().front()->mSpeed, 2.5f, 1e-3f); // between 1 and 4
   EXPECT_EQ(camera->getPosition(), 0.0f);
   EXPECT_EQ(camera->getState(), PathCamera::Forward);
   // A reset with no argument gives the kept knot speed 1.
   Con::executef(camera, 1, "reset");
   EXPECT_EQ(camera->getSpline().front()->mSpeed, 1.0f);
}

TEST_F(PathCameraTest, WindowUpdatesOutsideOneToTwentyKnotsAreRefused)
{
   PathCamera* camera = makeCamera();
   // A window is a base and a count, each written as S32. Counts above 20 or below 1 are refused,
   // record a connection error, and leave the existing window, base 0 with 1 knot, unchanged.
   for (S32 count : {21, 0, -3})
   {
      U8 bytes[64] = {};
      BitStream out(bytes, sizeof(bytes));
      out.write(S32(5));
      out.write(count);
      BitStream in(bytes, sizeof(bytes));
      NetConnection::clearLastError();
      EXPECT_FALSE(camera->unpackWindow(&in)) << count;
      EXPECT_STRNE(NetConnection::getLastError(), "") << count;
      EXPECT_EQ(camera->getNodeBase(), 0);
      EXPECT_EQ(camera->getNodeCount(), 1);
   }

   // A real window goes through.
   push(camera, 10, 3, "Kink", "Spline");
   U8 bytes[512] = {};
   BitStream out(bytes, sizeof(bytes));
   // A real two-knot window round-trips. The pushed knot's position, speed, Kink type and Spline
   // path all survive.
   camera->packWindow(&out);
   PathCamera copy;
   BitStream in(bytes, sizeof(bytes));
   NetConnection::clearLastError();
   ASSERT_TRUE(copy.unpackWindow(&in));
   ASSERT_EQ(copy.getNodeCount(), 2);
   const CameraSpline::Knot* back = copy.getSpline().back();
   EXPECT_EQ(back->mPosition.x, 10.0f);
   EXPECT_EQ(back->mSpeed, 3.0f);
   EXPECT_EQ(back->mType, CameraSpline::Knot::KINK);
   EXPECT_EQ(back->mPath, CameraSpline::Knot::SPLINE);
}

TEST_F(PathCameraTest, UpdatesThatAreNoNumberAreRefusedAndTheClientKeepsTicking)
{
   PathCamera* server = makeCamera();
   for (S32 i = 1; i < 4; i++)
      push(server, F32(i) * 10, 10);
   Con::executef(server, 2, "setPosition", "1.5");
   PathCamera* client = makeCamera();
   {
      U8 bytes[1024] = {};
      BitStream out(bytes, sizeof(bytes));
      // The first, well-formed update gives the client the server's four knots and position 1.5.
      // This is the state the malformed updates must not damage.
      server->packUpdate(nullptr, PathCamera::WindowMask | PathCamera::PositionMask, &out);
      BitStream in(bytes, sizeof(bytes));
      client->unpackUpdate(nullptr, &in);
      ASSERT_EQ(client->getNodeCount(), 4);
      ASSERT_EQ(client->getPosition(), 1.5f);
   }

   struct Case
   {
      const char* name;
      F32 position;
      F32 knotX;
   };
   // These are NaN and infinity, the values each case writes into the update where a number is
   // expected.
   const F32 nan = std::nanf("");
   const F32 inf = HUGE_VALF;
   const Case cases[] = {
      {"position NaN", nan, 0},
      {"position infinite", -inf, 0},
      {"knot NaN", 2, nan},
   };
   for (const Case& c : cases)
   {
      // The update as the server writes it: the shape's part, then the path
      // camera's state, position, target and window, and the control flag.
      U8 bytes[1024] = {};
      BitStream out(bytes, sizeof(bytes));
      server->ShapeBase::packUpdate(nullptr, 0, &out);
      out.writeFlag(false);
      if (out.writeFlag(true)) out.write(c.position);
      out.writeFlag(false);
      if (out.writeFlag(true))
      {
         // The window is base 0 and count 1, then one knot written as eight floats: its x, y and
         // z, four rotation values and its speed. Then come a 2-bit type and a 1-bit path.
         out.write(S32(0));
         out.write(S32(1));
         for (F32 value : {c.knotX, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 10.0f})
            out.write(value);
         out.writeInt(0, 2);
         out.writeInt(0, 1);
      }
      out.writeFlag(false);
      BitStream in(bytes, sizeof(bytes));
      NetConnection::clearLastError();
      client->unpackUpdate(nullptr, &in);
      // The stream reads the number as 0 and is no longer valid: the
      // connection drops the packet as malformed.
      EXPECT_FALSE(in.isValid()) << c.name;
      // After the refused update, a tick must still leave the client's position and transform
      // finite.
      client->processTick(nullptr);
      EXPECT_TRUE(std::isfinite(client->getPosition())) << c.name;
      EXPECT_TRUE(std::isfinite(client->getTransformPosition().x)) << c.name;
   }
}

// Three linear knots lie at x = 0, 10 and 20, each with speed 1.
TEST(CameraSplineTest, TimesOutsideThePathStayBounded)
{
   CameraSpline spline;
   for (S32 i = 0; i < 3; i++)
      spline.push_back(new CameraSpline::Knot(Point3F(F32(i) * 10, 0, 0), QuatF(0, 0, 0, 1), 1,
                                              CameraSpline::Knot::NORMAL, CameraSpline::Knot::LINEAR));
   struct Case
   {
      const char* name;
      F32 t;
      F32 x;
   };
   // The walk to a knot goes round the circle: knot 4 of three is knot 1.
   const Case cases[] = {{"NaN", std::nanf(""), 0},  {"infinite", HUGE_VALF, 0},  {"beyond an index", 3e12f, 10},
                         {"before an index", -3e12f, 20}, {"a lap on", 4, 10}};
   for (const Case& c : cases)
   {
      CameraSpline::Knot at;
      spline.value(c.t, &at);
      EXPECT_EQ(at.mPosition.x, c.x) << c.name;
   }
}

TEST(CameraSplineTest, PositionOnlyKnotsTurnByArcLengthAndKinksShapeTheCurve)
{
   CameraSpline spline;
   const QuatF forward(0, 0, 0, 1);
   QuatF turned;
   turned.set(AngAxisF(Point3F(0, 0, 1), 1.0f));
   // Position-only knot at 3 of 10 units: its rotation is 30% of the way.
   spline.push_back(new CameraSpline::Knot(Point3F(0, 0, 0), forward, 1, CameraSpline::Knot::NORMAL,
                                           CameraSpline::Knot::LINEAR));
   // The middle knot is position-only. Its own rotation is passed over, and the rotation at it is
   // interpolated by arc length between its neighbours.
   spline.push_back(new CameraSpline::Knot(Point3F(3, 0, 0), turned, 1, CameraSpline::Knot::POSITION_ONLY,
                                           CameraSpline::Knot::LINEAR));
   spline.push_back(new CameraSpline::Knot(Point3F(10, 0, 0), turned, 1, CameraSpline::Knot::NORMAL,
                                           CameraSpline::Knot::LINEAR));
   CameraSpline::Knot at;
   spline.value(1, &at);
   QuatF expected;
   expected.interpolate(forward, turned, 0.3f);
   EXPECT_NEAR(at.mRotation.z, expected.z, 1e-3f);
   EXPECT_NEAR(at.mRotation.w, expected.w, 1e-3f);
   // The path is 10 units long, and distance 3 falls at time 1, where the position-only knot sits.
   EXPECT_NEAR(spline.getDistance(2), 10.0f, 1e-3f);
   EXPECT_NEAR(spline.getTime(3), 1.0f, 1e-3f);
   EXPECT_NEAR(spline.advanceDist(1), 1 + 2.0f / 7, 1e-3f);
   EXPECT_EQ(spline.getNextKnot()->mPosition.x, 3.0f);

   // Curved through (0,0) (10,0) (10,10) (0,10): a kink at (10,0) takes the
   // curve's start tangent from itself instead of from (10,10).
   struct Case
   {
      CameraSpline::Knot::Type secondType;
      bool bulges;
   };
   // With a Normal second knot, the curve from (0,0) towards (10,0) bulges off the x axis. With a
   // Kink there, its midpoint stays within 0.1 of y = 0.
   for (const Case c : {Case{CameraSpline::Knot::NORMAL, true}, Case{CameraSpline::Knot::KINK, false}})
   {
      CameraSpline curve;
      const Point3F points[] = {Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(10, 10, 0), Point3F(0, 10, 0)};
      for (S32 i = 0; i < 4; i++)
         curve.push_back(new CameraSpline::Knot(points[i], forward, 1,
                                                i == 1 ? c.secondType : CameraSpline::Knot::NORMAL));
      CameraSpline::Knot mid;
      curve.value(0.5f, &mid, true);
      // With the kink the segment from the first knot ends on a straight line.
      EXPECT_EQ(std::fabs(mid.mPosition.y) > 0.1f, c.bulges) << mid.mPosition.y;
      // In both variants the curve passes through the second knot at t = 1.
      curve.value(1, &mid, true);
      EXPECT_NEAR(mid.mPosition.x, 10.0f, 1e-4f);
   }
}

// The onNode script may delete the camera being ticked, or the camera due to tick after it. The
// process list must skip any camera deleted in this way without ticking it.
TEST_F(PathCameraTest, OnNodeMayDeleteTheCameraOrAnother)
{
   struct Case
   {
      const char* name;
      const char* onNode;
      const char* nodes;
      bool secondGone;
   };
   // The first camera ticks first; each reports node 3 in its first tick,
   // a camera left reports its last node (5) later.
   const Case cases[] = {{"the camera itself", "if (%cam == $first) %cam.delete();", "3;3;5;", false},
                         {"the camera ticking next", "if (%cam == $first) { $second.delete(); %cam.delete(); }",
                          "3;", true}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      Con::evaluate((std::string("function FlyByPath::onNode(%db, %cam, %node) { $nodes = $nodes @ %node @ \";\"; ") +
                     c.onNode + " }")
                        .c_str());
      // Tracked pointers turn null when the script deletes a camera, so the later checks and
      // cleanup never touch a deleted object.
      SimObjectPtr<PathCamera> first = makeCamera();
      SimObjectPtr<PathCamera> second = makeCamera();
      // The ids are stored so the script can compare %cam with $first and delete $second.
      Con::setIntVariable("$first", S32(first->getId()));
      Con::setIntVariable("$second", S32(second->getId()));
      for (PathCamera* camera : {first.getObject(), second.getObject()})
      {
         for (S32 i = 1; i < 6; i++)
            push(camera, F32(i) * 10, 700);
         // Dropping the registration knot starts each path at 1, so the first tick at speed 700
         // reaches 3.24 and reports node 3.
         Con::executef(camera, 1, "popFront");
      }
      Con::setVariable("$nodes", "");
      // Each crosses two knots in its first tick; later ticks go on.
      gServerProcessList.advanceServerTime(32 * 4);
      EXPECT_EQ(nodes(), c.nodes);
      EXPECT_TRUE(first.isNull());
      EXPECT_EQ(second.isNull(), c.secondGone);
      // Only the cameras still alive are deleted before the next case.
      for (PathCamera* camera : {first.getObject(), second.getObject()})
         if (camera) camera->deleteObject();
   }
}
