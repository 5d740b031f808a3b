// The scene drawn under a real GL (Mesa, off-screen): the test sets the
// projection and modelview, renders the scene and reads pixels back.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "sceneGLFixture.h"

#include "dgl/dglMatrix.h"
#include "sceneGraph/sgUtil.h"

#include <filesystem>

using namespace SceneDraw;

namespace
{
// Side of the square framebuffer in pixels; centrePixel reads at half of it.
const S32 c_renderSize = 64;

class SceneRenderTest : public SceneGLFixture
{
protected:
   SceneRenderTest() : SceneGLFixture("sceneRender") {}

   ColorI centrePixel()
   {
      // glFinish makes all drawing complete before the read; pack alignment 1 suits one RGBA byte
      // pixel, read from the bottom-left origin at (32, 32).
      gGLCall.glFinish();
      U8 rgba[4] = {0, 0, 0, 0};
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(c_renderSize / 2, c_renderSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   }

   // A square across the whole view at distance y.
   QuadObject* wall(const char* name, F32 y, const ColorF& color, bool translucent = false)
   {
      // The square is 2y wide and tall and 0.1 deep, with its centre placed 0.1 past y.
      QuadObject* quad = new QuadObject(name, Point3F(2.0f * y, 0.1f, 2.0f * y));
      quad->color = color;
      quad->translucent = translucent;
      place(quad, Point3F(0.0f, y + 0.1f, 0.0f));
      return quad;
   }
};
} // namespace

TEST_F(SceneRenderTest, TheModifierIsClampedAndShortensTheFarPlane)
{
   QuadObject* quad = wall("blue", 10.0f, ColorF(0, 0, 1));
   Con::setFloatVariable("$pref::visibleDistanceMod", 0.4f);
   graph->renderScene();
   // A value below 0.5 is raised to 0.5 and written back to the pref; the far plane is 0.5 × 500 =
   // 250.
   EXPECT_EQ(Con::getFloatVariable("$pref::visibleDistanceMod", 0.0f), 0.5f);
   EXPECT_EQ(quad->seenFarPlane, 250.0);

   Con::setFloatVariable("$pref::visibleDistanceMod", 3.0f);
   graph->renderScene();
   // A value above 1 is lowered to 1, giving the full 500 far plane.
   EXPECT_EQ(Con::getFloatVariable("$pref::visibleDistanceMod", 0.0f), 1.0f);
   EXPECT_EQ(quad->seenFarPlane, 500.0);
}

TEST_F(SceneRenderTest, AQuadInViewShowsItsColour)
{
   wall("blue", 10.0f, ColorF(0, 0, 1));
   graph->renderScene();
   const ColorI pixel = centrePixel();
   EXPECT_EQ(pixel.red, 0);
   EXPECT_EQ(pixel.green, 0);
   EXPECT_EQ(pixel.blue, 255);
}

TEST_F(SceneRenderTest, DistanceDecidesUnlessBoundsAreInfinite)
{
   QuadObject* atLimit = new QuadObject("at the limit");
   // At exactly the 500 visible distance the object is left out, so the limit excludes equality.
   place(atLimit, Point3F(0.0f, 501.0f, 0.0f)); // nearest box point 500 away
   // Far behind the camera and in no view, but everywhere.
   QuadObject* everywhere = new QuadObject("everywhere", Point3F(1, 1, 1));
   everywhere->setInfiniteBounds();
   place(everywhere, Point3F(0.0f, -2000.0f, 0.0f));
   // One fog volume spanning heights -1e6 to 1e6 is set before rendering.
   const FogVolume thick[1] = {{1.0f, -1e6f, 1e6f, 1.0f, ColorF(1, 1, 1)}};
   graph->setFogVolumes(1, thick);

   graph->renderScene();
   EXPECT_EQ(indexIn(drawn(), "at the limit"), -1);
   // The infinite-bounds object is drawn though it sits behind the camera.
   EXPECT_GE(indexIn(drawn(), "everywhere"), 0);
}

TEST_F(SceneRenderTest, OverlappingTranslucentPlanesBlendBackToFront)
{
   // Nearer first, so insertion order alone would draw them wrongly.
   wall("green near", 5.0f, ColorF(0, 1, 0, 0.5f), true)->sortType = SceneRenderImage::SortByPlane;
   wall("red far", 10.0f, ColorF(1, 0, 0, 0.5f), true)->sortType = SceneRenderImage::SortByPlane;
   graph->renderScene();
   ASSERT_EQ(drawn(), (std::vector<std::string>{"red far", "green near"}));
   // Red over black, then green over that.
   const ColorI pixel = centrePixel();
   // Red at 0.5 over black gives about 128 red; green at 0.5 then halves that to 64 and adds about
   // 128 green.
   EXPECT_NEAR(pixel.red, 64, 2);
   EXPECT_NEAR(pixel.green, 128, 2);
   EXPECT_EQ(pixel.blue, 0);
}

TEST_F(SceneRenderTest, OpaqueImagesDrawBySortTypeAndPointTiesByTheirFlag)
{
   QuadObject* second = wall("sort 2", 20.0f, ColorF(0, 0, 1));
   QuadObject* first = wall("sort 1", 30.0f, ColorF(0, 1, 0));
   // Sort type 1 draws before 2 though the sort 2 wall is nearer, and both opaque walls come
   // before the translucent point images.
   second->sortType = 2;
   first->sortType = 1;
   // Two point images at the same spot; the flagged one goes first.
   for (const char* name : {"plain point", "flagged point"})
   {
      QuadObject* point = new QuadObject(name);
      point->translucent = true;
      point->sortType = SceneRenderImage::SortByPoint;
      point->drawFirstOnTie = std::string(name) == "flagged point";
      place(point, Point3F(0.0f, 8.0f, 0.0f));
   }
   graph->renderScene();
   // Opaque walls by sort type, then the tied point images with the flagged one first.
   EXPECT_EQ(drawn(), (std::vector<std::string>{"sort 1", "sort 2", "flagged point", "plain point"}));
}

TEST_F(SceneRenderTest, MirrorsNestThreeDeepAndAlternateCulling)
{
   MirrorDouble* mirror = place(new MirrorDouble("mirror"), Point3F(0.0f, 10.0f, 0.0f));
   graph->renderScene();
   // Three openings are recorded, one per nesting level.
   ASSERT_EQ(mirror->openings.size(), 3u);
   // Drawn deepest first.
   EXPECT_EQ(mirror->openings[0].depth, 3u);
   EXPECT_EQ(mirror->openings[2].depth, 1u);
   // Culling flips per level: depth 1 and 3 flipped, depth 2 not.
   EXPECT_TRUE(mirror->openings[2].flipCull);
   EXPECT_FALSE(mirror->openings[1].flipCull); // a mirror in a mirror
   EXPECT_TRUE(mirror->openings[0].flipCull);
   // The mirror is prepared four times: the main view plus its three mirror levels.
   EXPECT_EQ(std::count(prepared().begin(), prepared().end(), "mirror"), 4);
}

// An image drawn without a projection of its own, after a portal that set
// its own, still lands in the view.
TEST_F(SceneRenderTest, APortalLeavesTheViewsProjectionToItsParent)
{
   MirrorDouble* mirror = place(new MirrorDouble("mirror"), Point3F(0.0f, 5.0f, 0.0f));
   // With its own projection set by the mirror, the green wall behind it must still be drawn with
   // the parent view's projection.
   mirror->ownProjection = true;
   wall("green", 10.0f, ColorF(0, 1, 0));
   graph->renderScene();
   ASSERT_FALSE(mirror->openings.empty());
   EXPECT_EQ(centrePixel(), ColorI(0, 255, 0, 255));
   RectI viewport;
   dglGetViewport(viewport);
   // The viewport is back to the full framebuffer width after the portal.
   EXPECT_EQ(viewport.extent.x, c_renderSize);
}

TEST_F(SceneRenderTest, FogTextureHeightRangeHasAFloorOfFiveAndNoPictureByDefault)
{
   // A leftover file is removed so the exists check sees only this run.
   std::filesystem::remove("fogTextureTest.png");
   TestTerrain* terrain = place(new TestTerrain, Point3F(0, 0, 0));
   terrain->lowest = 10.0f;
   terrain->highest = 12.0f;
   graph->renderScene();
   // Heights 10..12 give a range of 2, raised to the floor of 5; the offset is the lowest height,
   // 10, and the texture coordinate scale is 1/500.
   EXPECT_FLOAT_EQ(graph->getFogInvHeightRange(), 1.0f / 5.0f);
   EXPECT_EQ(graph->getFogHeightOffset(), 10.0f);
   EXPECT_FLOAT_EQ(graph->getFogTexCoordScale(), 1.0f / 500.0f);
   EXPECT_FALSE(std::filesystem::exists("fogTextureTest.png"));

   terrain->highest = 110.0f;
   graph->renderScene();
   // A range of 100 is above the floor and used as is.
   EXPECT_FLOAT_EQ(graph->getFogInvHeightRange(), 1.0f / 100.0f);
}

TEST_F(SceneRenderTest, PortalFrustumIsNarrowedToThePolygonsSeen)
{
   // Frustum given as left, right, bottom, top, with near 1 and far 1000 passed to each call
   // below.
   const F64 frustum[4] = {-1.0, 1.0, -1.0, 1.0};
   const RectI viewport(0, 0, c_renderSize, c_renderSize);
   MatrixF modelview(true);
   F64 out[4];
   RectI outViewport;

   SGUtil::PortalPolygon behind;
   behind.numPoints = 4;
   behind.points[0].set(-1, -10, -1);
   behind.points[1].set(1, -10, -1);
   behind.points[2].set(1, -10, 1);
   behind.points[3].set(-1, -10, 1);
   // A polygon wholly behind the camera, at y = -10, fits nothing and returns false.
   EXPECT_FALSE(SGUtil::fitFrustumToWindings(frustum, viewport, &behind, 1, modelview, out, &outViewport,
                                             false, 1.0, 1000.0));

   SGUtil::PortalPolygon covering = behind;
   for (U32 i = 0; i < 4; i++)
      covering.points[i].set(behind.points[i].x * 100.0f, 10.0f, behind.points[i].z * 100.0f);
   // A polygon larger than the view leaves the frustum and viewport unchanged.
   ASSERT_TRUE(SGUtil::fitFrustumToWindings(frustum, viewport, &covering, 1, modelview, out, &outViewport,
                                            false, 1.0, 1000.0));
   for (U32 i = 0; i < 4; i++)
      EXPECT_NEAR(out[i], frustum[i], 1e-6) << i;
   EXPECT_EQ(outViewport, viewport);

   // From x = 1 (a tenth of the way right at distance 10) out past the
   // right edge: the left side snaps outwards to the pixel column.
   SGUtil::PortalPolygon right = covering;
   right.points[0].set(1, 10, -20);
   right.points[1].set(20, 10, -20);
   right.points[2].set(20, 10, 20);
   right.points[3].set(1, 10, 20);
   ASSERT_TRUE(SGUtil::fitFrustumToWindings(frustum, viewport, &right, 1, modelview, out, &outViewport, false,
                                            1.0, 1000.0));
   // x = 1 at distance 10 is 0.1 at near distance 1, pixel column 32 + 0.1 × 32 = 35.2, snapped
   // down to 35, which is (35 - 32) / 32 = 0.1 - 0.2 / 32.
   EXPECT_NEAR(out[0], 0.1 - 0.2 / 32.0, 1e-5);
   EXPECT_NEAR(out[1], 1.0, 1e-5);
   EXPECT_NEAR(out[2], -1.0, 1e-5);
   // The viewport starts at column 35 and keeps the remaining 29 columns and the full 64 rows.
   EXPECT_EQ(outViewport, RectI(35, 0, 29, 64));

   // A record claiming more points than it holds is refused.
   SGUtil::PortalPolygon bogus = covering;
   // 33 points exceed the 32-point limit named in the printed message.
   bogus.numPoints = 33;
   EXPECT_FALSE(SGUtil::fitFrustumToWindings(frustum, viewport, &bogus, 1, modelview, out, &outViewport,
                                             false, 1.0, 1000.0));
   EXPECT_TRUE(printed("SGUtil::fitFrustumToWindings - portal polygon of 33 points exceeds 32; skipped."));

   // The graphics layer keeps its own frustum.
   F64 l, r, b, t, n, f;
   dglGetFrustum(l, r, b, t, n, f);
   EXPECT_EQ(f, 1000.0);
}

namespace
{
// Counts its images' draws without drawing.
class CountingObject : public SceneObject
{
public:
   // Draws are counted by textureSortKey, which planeImage sets to the image index, so each image
   // counts its own draws.
   std::vector<U32> draws;
   void renderObject(SceneState*, SceneRenderImage* image) override { draws[image->textureSortKey]++; }
};

SceneRenderImage* planeImage(SceneObject* object, U32 index, const PlaneF& plane, const Point3F* corners,
                             F32 area)
{
   // Each image is translucent and sorted by plane, with its quad corners and area copied in.
   SceneRenderImage* image = new SceneRenderImage;
   image->object = object;
   image->translucent = true;
   image->sortType = SceneRenderImage::SortByPlane;
   image->textureSortKey = S32(index);
   image->plane = plane;
   for (U32 i = 0; i < 4; i++)
      image->poly[i] = corners[i];
   image->polyArea = area;
   return image;
}
} // namespace

TEST_F(SceneRenderTest, TranslucentTreeGrowsPast65535Nodes)
{
   // 200 planes x = i, then 200 planes y = j that each cross all of them:
   // every y plane splits a leaf in each x slab.
   const U32 count = 200;
   CountingObject object;
   object.draws.assign(2 * count, 0);
   // The camera at (-0.5, -0.5) lies on none of the planes x = i or y = j.
   std::unique_ptr<SceneState> state(makeState(Point3F(-0.5f, -0.5f, 0.0f)));
   const F32 span = 1000.0f;
   for (U32 i = 0; i < count; i++)
   {
      const F32 x = F32(i);
      const Point3F corners[4] = {Point3F(x, -span, -1), Point3F(x, span, -1), Point3F(x, span, 1),
                                  Point3F(x, -span, 1)};
      // PlaneF(1, 0, 0, -x) is the plane x = i.
      state->insertRenderImage(planeImage(&object, i, PlaneF(1, 0, 0, -x), corners, 2.0f * span));
   }
   for (U32 j = 0; j < count; j++)
   {
      const F32 y = F32(j);
      const Point3F corners[4] = {Point3F(-span, y, -1), Point3F(span, y, -1), Point3F(span, y, 1),
                                  Point3F(-span, y, 1)};
      state->insertRenderImage(planeImage(&object, count + j, PlaneF(0, 1, 0, -y), corners, 1.0f));
   }
   state->renderCurrentImages();
   // The node count must pass 65536.
   EXPECT_GT(state->getTranslucentNodeCount(), 65536u);
   for (U32 i = 0; i < 2 * count; i++)
      EXPECT_GE(object.draws[i], 1u) << i;
}
