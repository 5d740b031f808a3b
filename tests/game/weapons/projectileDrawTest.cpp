// Projectiles and beams under a real GL (Mesa, off-screen): a shot without a
// shape shows as a magenta cube where it is drawn and a cyan one where it
// is, and a beam locked on an invincible shape draws its ribbon along the
// curve from the muzzle to the target, and nothing without a target.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGraph/sceneGLFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "collision/collision.h"
#include "core/resManager.h"
#include "game/gameProcess.h"
#include "game/weapons/projectile.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeImage.h"
#include "game/weapons/splineBeam.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netStringTable.h"

#include "../shapeBase/shapeImageFixture.h"

namespace
{
const S32 kShotViewSize = 64; // the fixture's view: 90 degrees each way

// Pixel (x right, y up) of a point before the camera at the origin looking along +y.
Point2F projectShotPoint(const Point3F& p)
{
   const F32 half = kShotViewSize / 2.0f;
   // With a quarter-turn view each way, x / y of ±1 reaches the image edges. For example, (-0.8,
   // 10, 0) lands at 32 - 0.08 × 32 = 29.44, and (0.8, 10, 0) at 34.56.
   return Point2F(half + p.x / p.y * half, half + p.z / p.y * half);
}

// A carrier whose own drawing stays out of the picture.
class SilentCarrier : public ShapeBase
{
public:
   // Returning false keeps the carrier out of the render list, so only the beam's pixels are
   // white.
   bool prepRenderImage(SceneState*, U32, U32, bool) override { return false; }
};

// A shape that answers rays with its box and draws nothing.
class ShotWall : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   ShotWall()
   {
      // A 2-unit cube around the origin, used both for ray hits and for the world box.
      mObjectBox.min.set(-1, -1, -1);
      mObjectBox.max.set(1, 1, 1);
   }
   bool onAdd() override
   {
      // Entering the scene on add is what lets the beam's ray casts reach the wall. Leaving the
      // scene before the parent's removal mirrors this.
      if (!Parent::onAdd()) return false;
      addToScene();
      return true;
   }
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      // Rays hit only the object box and do not touch any shape geometry.
      return collideBox(start, end, info);
   }
   bool prepRenderImage(SceneState*, U32, U32, bool) override { return false; }
};

// A client beam given its source directly, as a ghost update would.
class ClientBeam : public SplineBeam
{
public:
   using SplineBeam::setSource;
};

class ProjectileDrawTest : public SceneGLFixture
{
protected:
   // When GL cannot run, the base fixture leaves running false; SetUp and TearDown then both
   // return at once.
   ProjectileDrawTest() : SceneGLFixture("projectileDraw") {}

   std::filesystem::path mFolder;
   std::string mOldDirectory;
   // These record whether this fixture created the global resource manager and net string table,
   // so TearDown destroys only what it created.
   bool mOwnResources = false;
   bool mOwnStrings = false;
   // The client scene graph held before the test, restored in TearDown.
   SceneGraph* mSavedGraph = nullptr;

   void SetUp() override
   {
      SceneGLFixture::SetUp();
      if (!running) return;
      mSavedGraph = gClientSceneGraph;
      // Objects added to the scene render into the fixture's graph, which renderScene draws.
      gClientSceneGraph = graph;
      mOldDirectory = Platform::getCurrentDirectory();
      // The process id keeps each run's folder apart. Anything left from an earlier run is removed
      // first.
      mFolder = std::filesystem::temp_directory_path() / ("kgProjectileDraw" + std::to_string(::getpid()));
      std::filesystem::remove_all(mFolder);
      std::filesystem::create_directories(mFolder);
      // The folder becomes the working directory, so the relative shapes paths and the "shapes"
      // resource path resolve inside it.
      ASSERT_TRUE(Platform::setCurrentDirectory(mFolder.string().c_str()));
      if (!gResourceManager)
      {
         ResourceManager::create();
         mOwnResources = true;
      }
      if (!gNetStringTable)
      {
         NetStringTable::create();
         mOwnStrings = true;
      }
      resetGameConnectionTestState();
      ShapeBase::consoleInit();
      // The .dts reader is registered before the shape files are written and the path is added, so
      // the Carrier and Gun datablocks can load them.
      gResourceManager->registerExtension(".dts", constructTSShape);
      shapeImageTest::writeBytes(mFolder / "shapes" / "carrier.dts",
                                 shapeWriter::write(shapeImageTest::carrierShape(), 24));
      shapeImageTest::writeBytes(mFolder / "shapes" / "gun.dts",
                                 shapeWriter::write(shapeImageTest::gunShape(), 24));
      gResourceManager->addPath("shapes");
      Con::evaluate(shapeImageTest::kGun);
      Con::evaluate("datablock ShapeBaseData(Carrier) { shapeFile = \"shapes/carrier.dts\"; mass = 10; };"
                    "datablock ShapeBaseData(HardWall) { isInvincible = true; };"
                    "datablock ShapeBaseData(SoftWall) { isInvincible = false; };"
                    "datablock ProjectileData(Bare) { category = \"shots\"; };"
                    "datablock ProjectileData(Fading) { lifetime = 8160; fadeDelay = 0; };"
                    "datablock SplineBeamData(Ribbon) { beamLength = 100; beamWidth = 1; };");
   }

   void TearDown() override
   {
      if (!running) return;
      SimGroup* rootGroup = Sim::getRootGroup();
      // Objects are deleted from the end of the root group until none are left.
      while (rootGroup->size())
         rootGroup->last()->deleteObject();
      gClientProcessList.reset();
      gServerProcessList.reset();
      TSShapeInstance::destroyStatics();
      // The saved graph is restored before the base fixture tears down its own graph.
      gClientSceneGraph = mSavedGraph;
      SceneGLFixture::TearDown();
      if (mOwnStrings) NetStringTable::destroy();
      if (mOwnResources) ResourceManager::destroy();
      if (!mOldDirectory.empty()) Platform::setCurrentDirectory(mOldDirectory.c_str());
      std::filesystem::remove_all(mFolder);
   }

   // Columns and rows (y up) of the pixels of a fresh frame that match.
   template <class Match> std::vector<Point2I> drawAndFind(Match match)
   {
      // glClear touches the depth buffer only while depth writes are enabled, and an earlier draw
      // may have left them off.
      gGLCall.glDepthMask(GL_TRUE);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      graph->renderScene();
      std::vector<U8> rgba(kShotViewSize * kShotViewSize * 4);
      gGLCall.glFinish();
      // glFinish completes the frame before the read. Pack alignment 1 keeps the rows tightly
      // packed, so pixel x, y starts at (y × 64 + x) × 4. GL reads rows from the bottom, which is
      // why y points up.
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, kShotViewSize, kShotViewSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      std::vector<Point2I> found;
      for (S32 y = 0; y < kShotViewSize; y++)
         for (S32 x = 0; x < kShotViewSize; x++)
            if (match(&rgba[size_t(y * kShotViewSize + x) * 4])) found.push_back(Point2I(x, y));
      return found;
   }

   template <class T> static T* add(T* object, const char* data, const Point3F& at)
   {
      // The ghost flag makes each object act as a client-side copy, so it renders in the client
      // scene.
      object->setNetFlags(NetObject::GhostFlag);
      object->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject(data)));
      MatrixF transform(true);
      transform.setPosition(at);
      object->setWorldTransform(transform);
      // If registration fails, the captured console messages are reported and the object is freed.
      // The null return makes the caller's assertion fail.
      if (!object->registerObject())
      {
         for (const CapturedMessage& m : messages())
            ADD_FAILURE() << m.text;
         delete object;
         return nullptr;
      }
      // Kept in the root group so TearDown deletes it.
      Sim::getRootGroup()->addObject(object);
      return object;
   }

   // The middle of the pixels found.
   static Point2F middle(const std::vector<Point2I>& pixels)
   {
      Point2F sum(0, 0);
      for (const Point2I& p : pixels)
         sum.set(sum.x + F32(p.x) + 0.5f, sum.y + F32(p.y) + 0.5f);
      return pixels.empty() ? sum : Point2F(sum.x / F32(pixels.size()), sum.y / F32(pixels.size()));
   }
};

bool isMagenta(const U8* p)
{
   // Loose thresholds let shaded or blended edges of a shape still match its colour.
   return p[0] > 200 && p[1] < 60 && p[2] > 200;
}
bool isCyan(const U8* p)
{
   return p[0] < 60 && p[1] > 200 && p[2] > 200;
}
bool isWhite(const U8* p)
{
   return p[0] > 200 && p[1] > 200 && p[2] > 200;
}
} // namespace

TEST_F(ProjectileDrawTest, ShotWithoutAShapeShowsWhereItIsDrawnAndWhereItIs)
{
   // 1.6 units a tick along x, 10 ahead of the camera.
   Projectile* shot = new Projectile;
   // Static fields must be modifiable before setDataField can set the start position and velocity.
   shot->setModStaticFields(true);
   shot->setDataField(gStringTable->insert("initialPosition"), nullptr, "-0.8 10 0");
   shot->setDataField(gStringTable->insert("initialVelocity"), nullptr, "50 0 0");
   ASSERT_NE(add(shot, "Bare", Point3F(0, 0, 0)), nullptr);
   // The Bare datablock names no shape, so the shot has no shape instance and draws the coloured
   // cubes.
   ASSERT_EQ(shot->getShapeInstance(), nullptr);
   // One tick moves the shot from -0.8 to 0.8 along x.
   shot->processTick(nullptr);
   // One whole tick back: drawn where it was, at x -0.8, while its world
   // box stands at 0.8.
   shot->interpolateTick(1.0f);
   ASSERT_NEAR(shot->getRenderPosition().x, -0.8f, 1e-4f);
   ASSERT_NEAR(shot->getWorldBox().getCenter().x, 0.8f, 1e-4f);

   const std::vector<Point2I> magenta = drawAndFind(isMagenta);
   // Each search draws a fresh frame, so both colours come from the same scene state.
   const std::vector<Point2I> cyan = drawAndFind(isCyan);
   EXPECT_GT(magenta.size(), 8u);
   EXPECT_GT(cyan.size(), 8u);
   // The expected column centres are the worked values above, 29.44 for magenta and 34.56 for
   // cyan. Both rows stay at the view's middle, since z is 0.
   EXPECT_NEAR(middle(magenta).x, projectShotPoint(Point3F(-0.8f, 10, 0)).x, 1.5f);
   EXPECT_NEAR(middle(cyan).x, projectShotPoint(Point3F(0.8f, 10, 0)).x, 1.5f);
   EXPECT_NEAR(middle(magenta).y, kShotViewSize / 2.0f, 1.5f);
   EXPECT_NEAR(middle(cyan).y, kShotViewSize / 2.0f, 1.5f);
   // Drawing the cubes leaves depth testing on and blending off.
   EXPECT_TRUE(gGLCall.glIsEnabled(GL_DEPTH_TEST));
   EXPECT_FALSE(gGLCall.glIsEnabled(GL_BLEND));
   shot->deleteObject();

   // Fading over 255 ticks from the first: 2/255 left after 253 still
   // draws, 1/255 after 254 does not.
   Projectile* fading = new Projectile;
   fading->setModStaticFields(true);
   fading->setDataField(gStringTable->insert("initialPosition"), nullptr, "0 10 0");
   fading->setDataField(gStringTable->insert("initialVelocity"), nullptr, "0 0 0");
   ASSERT_NE(add(fading, "Fading", Point3F(0, 0, 0)), nullptr);
   for (S32 ticks : {253, 254})
   {
      // Ticks run up to the count being tested, so 254 continues on from 253.
      while (fading->getCurrTick() < ticks)
         fading->processTick(nullptr);
      // No interpolation back, so the shot draws at its current tick.
      fading->interpolateTick(0);
      const bool drawn = ticks == 253;
      EXPECT_EQ(drawAndFind(isCyan).empty(), !drawn) << ticks << " ticks, fade " << fading->getFadeValue();
   }
}

TEST_F(ProjectileDrawTest, BeamRibbonRunsFromTheMuzzleToTheTarget)
{
   // The carrier's position puts the muzzle in front of the camera.
   SilentCarrier* carrier = add(new SilentCarrier, "Carrier", Point3F(-3, 3, 1));
   ASSERT_NE(carrier, nullptr);
   ASSERT_TRUE(carrier->mountImage(dynamic_cast<ShapeBaseImageData*>(Sim::findObject("Gun")), 0, true, 0));
   const Point3F muzzle = carrier->getRenderMuzzlePoint(0);
   VectorF direction;
   carrier->getRenderMuzzleVector(0, &direction);
   // The gun aims along +y, the same way the camera looks.
   ASSERT_NEAR(direction.y, 1.0f, 1e-4f);

   struct Case
   {
      const char* wall;
      bool locks;
   };
   // The test expects only the invincible wall to give the beam a target.
   for (const Case& c : {Case{"SoftWall", false}, Case{"HardWall", true}})
   {
      // The wall sits 12 units down the aim from the muzzle.
      ShotWall* wall = add(new ShotWall, c.wall, muzzle + direction * 12);
      ClientBeam* beam = new ClientBeam;
      beam->setModStaticFields(true);
      beam->setDataField(gStringTable->insert("sourceSlot"), nullptr, "0");
      ASSERT_NE(add(beam, "Ribbon", muzzle), nullptr);
      ASSERT_NE(wall, nullptr);
      // The source is set after registration, so the first tick can find the target along the
      // carrier's aim.
      beam->setSource(carrier);
      beam->processTick(nullptr);
      ASSERT_EQ(beam->hasTarget(), c.locks) << c.wall;

      const std::vector<Point2I> white = drawAndFind(isWhite);
      if (!c.locks)
      {
         EXPECT_TRUE(white.empty()) << c.wall << ": no target, no ribbon";
         beam->deleteObject();
         wall->deleteObject();
         continue;
      }
      // The curve through the muzzle, the control point halfway along the
      // aim and the target 4 below the wall's middle.
      Point3F target = wall->getWorldBox().getCenter();
      target.z -= 4;
      // The control point lies on the aim line, halfway along the target's projection onto it.
      const Point3F control = muzzle + direction * (mDot(target - muzzle, direction) * 0.5f);
      // At t = 0 the curve is at the muzzle. At t = 1 the terms add to muzzle + (control - muzzle)
      // + (target - control) = target.
      auto curve = [&](F32 t) { return muzzle + (control - muzzle) * t + (target - control) * (t * t); };
      auto distanceToCurve = [&](const Point2I& pixel)
      {
         // Samples 101 points of the curve and keeps the smallest screen distance to the pixel's
         // centre.
         F32 best = 1e9f;
         for (S32 i = 0; i <= 100; i++)
         {
            const Point2F p = projectShotPoint(curve(F32(i) / 100));
            best = std::min(best, std::hypot(p.x - (F32(pixel.x) + 0.5f), p.y - (F32(pixel.y) + 0.5f)));
         }
         return best;
      };
      EXPECT_GT(white.size(), 40u);
      // Each of five points along the curve has a white pixel within 2 px, so the ribbon runs its
      // whole length.
      for (F32 t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
      {
         const Point2F p = projectShotPoint(curve(t));
         F32 nearest = 1e9f;
         for (const Point2I& pixel : white)
            nearest = std::min(nearest, std::hypot(p.x - (F32(pixel.x) + 0.5f), p.y - (F32(pixel.y) + 0.5f)));
         EXPECT_LT(nearest, 2.0f) << "t " << t;
      }
      // The ribbon is a unit wide: 4 pixels each side at the muzzle, 4
      // units ahead, less further on.
      for (const Point2I& pixel : white)
         EXPECT_LT(distanceToCurve(pixel), 5.0f) << pixel.x << "," << pixel.y;
      // Drawing the ribbon leaves blending and 2D texturing off.
      EXPECT_FALSE(gGLCall.glIsEnabled(GL_BLEND));
      EXPECT_FALSE(gGLCall.glIsEnabled(GL_TEXTURE_2D));
   }
}
