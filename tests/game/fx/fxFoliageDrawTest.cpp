// Foliage frames drawn under a real GL (Mesa, off-screen) with the quads
// recorded as they are issued: distance fades and their hard cuts, the
// ground alpha, culling and the once-per-frame stamp, hidden foliage and the
// editor bands, and the sway and light animation on the virtual clock.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "../../terrain/terrainGLFixture.h"

#include <cmath>
#include <functional>
#include <set>

#include "editors/missionEditing.h"
#include "game/fx/fxFoliageReplicator.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneState.h"

#include "replicatorWorld.h"

namespace
{
struct Quad
{
   std::vector<ColorF> colours;
   std::vector<Point3F> vertices;
};

struct Recording
{
   std::vector<Quad> quads;
   U32 outlines = 0; // one GL_LINES batch (the uprights) per outlined ring
   bool inQuad = false;
};
Recording sRecord;
// Copy of the real GL call table, taken in SetUp before the hooks replace it. Every hook forwards
// through it, and releaseScene puts it back.
GLCallTable sReal;

// Opens a new recorded Quad only for GL_QUADS, so colours and vertices issued for other modes are
// not recorded. Each GL_LINES batch adds one to the outline count. The call is always forwarded to
// the real GL so the frame still renders.
void GLAPIENTRY recordBegin(GLenum mode)
{
   if (mode == GL_QUADS)
   {
      sRecord.quads.emplace_back();
      sRecord.inQuad = true;
   }
   if (mode == GL_LINES) sRecord.outlines++;
   sReal.glBegin(mode);
}

// Clearing inQuad here keeps colours and vertices issued after the batch, or inside a GL_LINES
// batch, out of the last quad.
void GLAPIENTRY recordEnd()
{
   sRecord.inQuad = false;
   sReal.glEnd();
}

// A colour is recorded only inside a quad batch, one entry per glColor4f call. A billboard with
// plain alpha issues one colour, and one with ground alpha issues two.
void GLAPIENTRY recordColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
   if (sRecord.inQuad) sRecord.quads.back().colours.push_back(ColorF(r, g, b, a));
   sReal.glColor4f(r, g, b, a);
}

void GLAPIENTRY recordVertex(GLfloat x, GLfloat y, GLfloat z)
{
   if (sRecord.inQuad) sRecord.quads.back().vertices.push_back(Point3F(x, y, z));
   sReal.glVertex3f(x, y, z);
}

// Sway offset of a recorded quad: the middle of its top edge, in 1/10000
// units (the widths differ in their last bits).
std::pair<S32, S32> swayOf(const Quad& q)
{
   // The midpoint of vertices 0 and 1 is taken as the top edge. For example, x values -1.0 and
   // 1.0002 with y 0.25 give (1, 2500). Rounding to integers lets quads whose widths differ only
   // in their last bits compare equal in a set.
   return {S32(std::lround((q.vertices[0].x + q.vertices[1].x) * 0.5f * 10000.0f)),
           S32(std::lround(q.vertices[0].y * 10000.0f))};
}
} // namespace

class FoliageDrawTest : public TerrainGLTest
{
protected:
   SurfaceBoxes mBoxes;
   std::vector<fxFoliageReplicator*> mReplicators;

   FoliageDrawTest() : TerrainGLTest("foliage", 64, 64) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      // Without a working GL the fixture leaves mRunning false, and every test returns at once.
      if (!mRunning) return;
      // Level ground at height 0 far around the origin.
      mBoxes.add(0x4, Box3F(Point3F(-1000, -1000, -1), Point3F(1000, 1000, 0)), true);
      // The real table must be copied before the hooks overwrite gGLCall, or each hook would
      // forward to itself.
      sReal = gGLCall;
      gGLCall.glBegin = recordBegin;
      gGLCall.glEnd = recordEnd;
      gGLCall.glColor4f = recordColor;
      gGLCall.glVertex3f = recordVertex;
      // The editor is switched off so the bands are drawn only where a test turns gMissionEditing
      // on.
      gMissionEditing = false;
   }

   void releaseScene() override
   {
      // Restores the unhooked GL calls and the editor flag, then deletes every replicator that
      // place created.
      gGLCall = sReal;
      gMissionEditing = false;
      for (fxFoliageReplicator* r : mReplicators)
         r->deleteObject();
      mBoxes.clear();
   }

   // A placed client copy of a server replicator set up by setup (the
   // server itself is not kept).
   fxFoliageReplicator* place(const std::function<void(fxFoliageReplicator*)>& setup)
   {
      // The server lives on the stack. Only its packed state reaches the client copy, and the
      // server is destroyed on return.
      fxFoliageReplicator server;
      server.mFoliageFile = gStringTable->insert("foliage/none.png");
      // With inner and outer radii both 8, the single billboard lies on a circle of radius 8. A
      // cull resolution of 8 is the smallest value the placement tests accept.
      server.mInnerRadiusX = server.mInnerRadiusY = server.mOuterRadiusX = server.mOuterRadiusY = 8;
      server.mCullResolution = 8;
      server.mFoliageCount = 1;
      setup(&server);
      // Billboards are placed only on the registered client copy, once beginReplication runs.
      fxFoliageReplicator* r = clientCopyOf(&server, fxFoliageReplicator::ReplicationMask);
      EXPECT_TRUE(r->registerObject());
      mReplicators.push_back(r);
      r->beginReplication();
      return r;
   }

   // One frame seen from camera looking along heading (radians about z, 0 = +y).
   const std::vector<Quad>& frame(fxFoliageReplicator* r, const Point3F& camera, F32 heading = 0.0f)
   {
      // rotationAboutZ gives the camera-to-world matrix; its affine inverse is the modelview the
      // SceneState expects.
      MatrixF cameraToWorld = rotationAboutZ(heading, camera);
      MatrixF modelview = cameraToWorld;
      modelview.affineInverse();
      SceneState state(nullptr, 1, -1.0, 1.0, -1.0, 1.0, 1.0, 1000.0, RectI(0, 0, 64, 64), camera, modelview,
                       1000.0f, 1000.0f, ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
      // The recording is reset before rendering, so the returned reference holds only this frame.
      // The next frame call overwrites it, so callers must read it before rendering again.
      sRecord = Recording();
      r->renderObject(&state, nullptr);
      return sRecord.quads;
   }

   static Point3F footOf(fxFoliageReplicator* r, U32 i = 0)
   {
      // The translation of billboard i's transform is its foot on the ground.
      return r->getBillboards()[i]->transform.getPosition();
   }
};

// In these cases mFadeInRegion sets the band beyond the far limit and mFadeOutRegion the band near
// the camera. With fadeIn 0, the far cut falls between 49.9 and 50.5. With fadeIn 10, the alpha is
// 0.5 at 55 and nothing is drawn at 60.5. With fadeOut 1, a distance of 0.5 gives 0.5. A
// zero-width band cuts hard instead of dividing by zero, which is what the isfinite check guards.
TEST_F(FoliageDrawTest, BillboardsFadeByDistanceAndZeroRegionsCutHard)
{
   if (!mRunning) return;
   struct
   {
      const char* name;
      F32 fadeIn, fadeOut, distance;
      bool drawn;
      F32 alpha;
   } cases[] = {
       {"near fade band", 10, 1, 0.5f, true, 0.5f},       {"inside the range", 10, 1, 30, true, 1.0f},
       {"far fade band", 10, 1, 55, true, 0.5f},          {"beyond the far band", 10, 1, 60.5f, false, 0},
       {"no far band: inside", 0, 1, 49.9f, true, 1.0f},  {"no far band: past it", 0, 1, 50.5f, false, 0},
       {"no near band: inside", 10, 0, 1.1f, true, 1.0f}, {"no near band: closer", 10, 0, 0.5f, false, 0},
   };
   for (const auto& c : cases)
   {
      fxFoliageReplicator* r = place(
          [&](fxFoliageReplicator* f)
          {
             f->mFadeInRegion = c.fadeIn;
             f->mFadeOutRegion = c.fadeOut;
          });
      ASSERT_EQ(r->getBillboards().size(), 1u) << c.name;
      // The camera stands distance units along -y from the foot, and heading 0 looks along +y,
      // straight at the billboard.
      const std::vector<Quad>& quads = frame(r, footOf(r) - Point3F(0, c.distance, 0));
      ASSERT_EQ(quads.size(), c.drawn ? 1u : 0u) << c.name;
      if (!c.drawn) continue;
      // With the ground alpha unchanged, the quad carries a single colour.
      ASSERT_EQ(quads[0].colours.size(), 1u) << c.name;
      EXPECT_TRUE(std::isfinite(quads[0].colours[0].alpha)) << c.name;
      EXPECT_NEAR(quads[0].colours[0].alpha, c.alpha, 1e-4f) << c.name;
      // With the light animation off, the luminance in red stays at full.
      EXPECT_EQ(quads[0].colours[0].red, 1.0f) << c.name;
   }
}

TEST_F(FoliageDrawTest, GroundAlphaMakesTheFeetTransparent)
{
   if (!mRunning) return;
   fxFoliageReplicator* r = place([](fxFoliageReplicator* f) { f->mGroundAlpha = 0.0f; });
   // At 55 units the far fade gives the top colour alpha 0.5. The foot colour comes from
   // mGroundAlpha 0 and is exactly 0.
   const std::vector<Quad>& quads = frame(r, footOf(r) - Point3F(0, 55, 0));
   ASSERT_EQ(quads.size(), 1u);
   ASSERT_EQ(quads[0].colours.size(), 2u);
   EXPECT_NEAR(quads[0].colours[0].alpha, 0.5f, 1e-4f);
   EXPECT_EQ(quads[0].colours[1].alpha, 0.0f);
   // Top edge at the height, feet on the ground.
   EXPECT_GT(quads[0].vertices[0].z, 0.0f);
   EXPECT_EQ(quads[0].vertices[2].z, 0.0f);
}

TEST_F(FoliageDrawTest, CullingSkipsWhatIsBehindAndDrawsSharedBillboardsOnce)
{
   if (!mRunning) return;
   fxFoliageReplicator* r = place(
       [](fxFoliageReplicator* f)
       {
          f->mInnerRadiusX = f->mInnerRadiusY = 0;
          f->mOuterRadiusX = f->mOuterRadiusY = 16;
          f->mFoliageCount = 80;
          f->mFixAspectRatio = false;
          f->mViewDistance = 200;
       });
   ASSERT_EQ(r->getBillboards().size(), 80u);
   const Point3F camera(0, -100, 1);
   // The camera 100 units behind on -y, with a view distance of 200, sees the whole ring of radius
   // 16 ahead.
   const std::vector<Quad>& ahead = frame(r, camera);
   // A billboard whose box meets several leaves is listed once per leaf in visible. More entries
   // than unique pointers proves such sharing.
   const Vector<FoliageBillboard*>& visible = r->getViewVolume().visible;
   std::set<const FoliageBillboard*> unique(visible.begin(), visible.end());
   ASSERT_GT(visible.size(), unique.size()) << "some billboard straddles two leaves";
   // One quad per unique billboard shows the once-per-frame stamp stops repeat draws.
   EXPECT_EQ(ahead.size(), unique.size());
   EXPECT_EQ(unique.size(), 80u);

   // Looking away: nothing with culling, everything without it.
   EXPECT_TRUE(frame(r, camera, F32(M_PI)).empty());
   r->mUseCulling = false;
   EXPECT_EQ(frame(r, camera, F32(M_PI)).size(), 80u);
}

TEST_F(FoliageDrawTest, HiddenFoliageLeavesOnlyTheEditorBandsWhichRunOnTheVirtualClock)
{
   if (!mRunning) return;
   fxFoliageReplicator* r = place(
       [](fxFoliageReplicator* f)
       {
          f->mHideFoliage = true;
          f->mInnerRadiusX = 4;
       });
   const Point3F camera = footOf(r) - Point3F(0, 20, 0);
   // With mHideFoliage no quads are drawn. Outside the editor no outline batches appear and the
   // band offset stays still despite 90 ms passing.
   frame(r, camera);
   EXPECT_TRUE(sRecord.quads.empty());
   EXPECT_EQ(sRecord.outlines, 0u) << "no bands outside the editor";
   const U32 still = r->getBandOffset();
   Platform::advanceVirtualTime(90);
   frame(r, camera);
   EXPECT_EQ(r->getBandOffset(), still);

   gMissionEditing = true;
   frame(r, camera);
   EXPECT_TRUE(sRecord.quads.empty());
   // One GL_LINES batch per ring: the inner ring, whose X radius is 4, and the outer one.
   EXPECT_EQ(sRecord.outlines, 2u) << "inner and outer ring";
   const U32 start = r->getBandOffset();
   Platform::advanceVirtualTime(90);
   frame(r, camera);
   // The offset advances one step per virtual millisecond, modulo 360. After 90 ms it is start +
   // 90. A further 360 ms brings it round to the same value.
   EXPECT_EQ(r->getBandOffset(), (start + 90) % 360);
   Platform::advanceVirtualTime(360);
   frame(r, camera);
   EXPECT_EQ(r->getBandOffset(), (start + 90) % 360) << "one turn every 360 ms";
}

TEST_F(FoliageDrawTest, LightAndSwayRunFromTheTablesOnTheVirtualClock)
{
   if (!mRunning) return;
   fxFoliageReplicator* r = place(
       [](fxFoliageReplicator* f)
       {
          f->mInnerRadiusX = f->mInnerRadiusY = 0;
          f->mOuterRadiusX = f->mOuterRadiusY = 16;
          f->mFoliageCount = 20;
          f->mLightOn = f->mLightSync = true;
          f->mSwayOn = f->mSwaySync = true;
       });
   // The camera 40 units back on -y sees the whole ring of radius 16 with culling on.
   const Point3F camera(0, -40, 1);
   // The phase a frame shows is the one the previous frame left.
   auto luminances = [&]()
   {
      std::set<F32> values;
      for (const Quad& q : frame(r, camera))
         values.insert(q.colours[0].red);
      return values;
   };
   auto sways = [&]()
   {
      std::set<std::pair<S32, S32>> values;
      for (const Quad& q : frame(r, camera))
         values.insert(swayOf(q));
      return values;
   };
   // The first frame shows full luminance because no phase has advanced yet.
   EXPECT_EQ(luminances(), std::set<F32>{1.0f});
   Platform::advanceVirtualTime(2500);
   // This render only advances the phase; the next call shows the luminance after the 2500 ms.
   luminances();
   std::set<F32> low = luminances();
   ASSERT_EQ(low.size(), 1u) << "one luminance for all";
   EXPECT_NEAR(*low.begin(), 0.7f, 1e-3f);
   Platform::advanceVirtualTime(2500);
   luminances();
   std::set<F32> high = luminances();
   ASSERT_EQ(high.size(), 1u);
   EXPECT_NEAR(*high.begin(), 1.0f, 1e-3f);
   Platform::advanceVirtualTime(700);
   sways();
   // With mSwaySync every top-edge midpoint is identical, so the set has one member.
   EXPECT_EQ(sways().size(), 1u) << "every billboard leans alike";

   // Each in its own phase without the sync flags.
   fxFoliageReplicator* own = place(
       [](fxFoliageReplicator* f)
       {
          f->mInnerRadiusX = f->mInnerRadiusY = 0;
          f->mOuterRadiusX = f->mOuterRadiusY = 16;
          f->mFoliageCount = 20;
          f->mLightOn = f->mSwayOn = true;
       });
   // The lambdas capture r by reference, so reassigning it makes them render the unsynchronised
   // replicator.
   r = own;
   Platform::advanceVirtualTime(300);
   EXPECT_GT(luminances().size(), 1u);
   EXPECT_GT(sways().size(), 1u);
}

TEST_F(FoliageDrawTest, TinyPeriodsKeepEveryPhaseInsideTheTables)
{
   if (!mRunning) return;
   struct
   {
      const char* name;
      bool sync;
   } cases[] = {{"each its own", false}, {"in sync", true}};
   for (const auto& c : cases)
   {
      fxFoliageReplicator* r = place(
          [&](fxFoliageReplicator* f)
          {
             f->mFoliageCount = 10;
             f->mSwayOn = f->mLightOn = true;
             f->mSwaySync = f->mLightSync = c.sync;
             f->mMinSwayTime = f->mMaxSwayTime = 0.001f;
             f->mLightTime = 0.001f;
          });
      const Point3F camera = footOf(r) - Point3F(0, 20, 0);
      // Periods of 0.001 s make phases grow fast. The mix of steps, including 3333 and 1, checks
      // that every billboard and global phase is wrapped into the 720-entry tables, in both synced
      // and unsynced modes.
      for (U32 ms : {0u, 1000u, 3333u, 1u})
      {
         Platform::advanceVirtualTime(ms);
         frame(r, camera);
         for (const FoliageBillboard* b : r->getBillboards())
         {
            EXPECT_TRUE(b->swayPhase >= 0.0f && b->swayPhase < 720.0f) << c.name << " " << b->swayPhase;
            EXPECT_TRUE(b->lightPhase >= 0.0f && b->lightPhase < 720.0f) << c.name << " " << b->lightPhase;
         }
         EXPECT_TRUE(r->getGlobalSwayPhase() >= 0.0f && r->getGlobalSwayPhase() < 720.0f) << c.name;
         EXPECT_TRUE(r->getGlobalLightPhase() >= 0.0f && r->getGlobalLightPhase() < 720.0f) << c.name;
      }
   }
}

// With back faces culled, a billboard in front of the camera still covers
// pixels: its quad winds the way that faces the camera. The default winding
// is back afterwards for the renderers that follow.
TEST_F(FoliageDrawTest, BillboardsFacingTheCameraSurviveFaceCulling)
{
   if (!mRunning) return;
   fxFoliageReplicator* r = place(
       [](fxFoliageReplicator* f)
       {
          // A 4 by 4 billboard, with culling off, so only face culling could drop it.
          f->mMinWidth = f->mMaxWidth = f->mMinHeight = f->mMaxHeight = 4;
          f->mUseCulling = false;
       });
   ASSERT_EQ(r->getBillboards().size(), 1u);
   for (F32 heading : {0.0f, 2.0f})
   {
      gGLCall.glViewport(0, 0, 64, 64);
      gGLCall.glClearColor(0, 0, 0, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // Ten units from the foot, level with the billboard's middle.
      const Point3F back(std::sin(heading) * 10.0f, std::cos(heading) * 10.0f, -2.0f);
      ASSERT_EQ(frame(r, footOf(r) - back, heading).size(), 1u);
      std::vector<U8> pixels(64 * 64 * 4);
      gGLCall.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      S32 lit = 0;
      for (size_t i = 0; i < pixels.size(); i += 4)
         if (pixels[i] > 200) lit++;
      EXPECT_GT(lit, 100) << "heading " << heading;
      GLint front = 0;
      gGLCall.glGetIntegerv(GL_FRONT_FACE, &front);
      // After drawing, the front face must be counter-clockwise again and GL_CULL_FACE disabled,
      // for the renderers that follow.
      EXPECT_EQ(front, GLint(GL_CCW));
      EXPECT_FALSE(gGLCall.glIsEnabled(GL_CULL_FACE));
   }
}
