// Terrain collision: the grid-map ray walk against brute force, holes and
// tiling, convex pieces and polygon lists.

#include "terrainTestFixture.h"

#include <cmath>
#include <map>
#include <random>

#include "collision/collision.h"
#include "collision/concretePolyList.h"

using terrainTest::FileLayout;
using terrainTest::makeBytes;

namespace
{
U16 bumpyHeights(S32 x, S32 y)
{
   // The sum (x * 37 + y * 91) % 200 sets the height in steps of 32, so the ground spans about 0
   // to 201 units when divided by 32. The (x % 7) * 11 term keeps neighbouring squares from lying
   // in one plane. For example, (1, 2) gives (37 + 182) % 200 = 19, then 19 * 32 + 11 = 619.
   return U16(((x * 37 + y * 91) % 200) * 32 + (x % 7) * 11);
}

// First hit of segment s -> e with one triangle, as a fraction; -1 for none.
F32 triangleHit(const Point3F& s, const Point3F& e, const Point3F& a, const Point3F& b, const Point3F& c)
{
   // d is left unnormalised, so t comes out as a fraction of the segment rather than a distance.
   const Point3F d = e - s, e1 = b - a, e2 = c - a;
   const Point3F p = mCross(d, e2);
   const F32 det = mDot(e1, p);
   // A determinant near zero means the segment runs parallel to the triangle's plane. That case is
   // reported as no hit.
   if (std::fabs(det) < 1e-12f) return -1.0f;
   const Point3F tv = s - a;
   const F32 u = mDot(tv, p) / det;
   const Point3F q = mCross(tv, e1);
   const F32 v = mDot(d, q) / det;
   const F32 t = mDot(e2, q) / det;
   // The 1e-5 slack on u and v lets a crossing that falls exactly on a shared edge count for both
   // triangles, so such a crossing is not lost between them. The t range keeps only hits between s
   // and e.
   if (u < -1e-5f || v < -1e-5f || u + v > 1.00001f || t < 0.0f || t > 1.0f) return -1.0f;
   return t;
}

// Nearest hit over the two triangles of every square the segment's box covers.
F32 bruteForce(const TerrainBlock* block, const Point3F& s, const Point3F& e)
{
   const TerrainFile* file = block->getFile();
   const F32 size = F32(block->getSquareSize());
   F32 best = -1.0f;
   // The square range is widened by one square on each side, so a crossing on the box's edge still
   // has both of its neighbours tested.
   const S32 x0 = S32(std::floor(std::min(s.x, e.x) / size)) - 1,
             x1 = S32(std::floor(std::max(s.x, e.x) / size)) + 1;
   const S32 y0 = S32(std::floor(std::min(s.y, e.y) / size)) - 1,
             y1 = S32(std::floor(std::max(s.y, e.y) / size)) + 1;
   for (S32 y = y0; y <= y1; y++)
      for (S32 x = x0; x <= x1; x++)
      {
         // Empty squares are skipped only when they lie in 0..255, the origin copy. Squares of
         // every other copy are always tested.
         if ((x >= 0 && x < 256 && y >= 0 && y < 256) &&
             (file->findSquare(0, x, y)->flags & GridSquare::AllEmpty))
            continue;
         // Heights are stored in 32nds of a unit, so they are divided by 32 to match the positions
         // castRay reports.
         auto p = [&](S32 gx, S32 gy)
         { return Point3F(gx * size, gy * size, file->getHeight(gx, gy) / 32.0f); };
         const Point3F p0 = p(x, y), p1 = p(x, y + 1), p2 = p(x + 1, y + 1), p3 = p(x + 1, y);
         // Split squares are cut along p0-p2 and the others along p1-p3. Each of the two triangles
         // is tested, and the nearer t is kept.
         const bool split = file->findSquare(0, x, y)->flags & GridSquare::Split;
         const F32 t1 = split ? triangleHit(s, e, p0, p1, p2) : triangleHit(s, e, p1, p2, p3);
         const F32 t2 = split ? triangleHit(s, e, p0, p2, p3) : triangleHit(s, e, p1, p3, p0);
         // A negative t from triangleHit means a miss, so it never replaces a found hit.
         for (F32 t : {t1, t2})
            if (t >= 0.0f && (best < 0.0f || t < best)) best = t;
      }
   return best;
}

U32 workingCount(Convex& convex)
{
   U32 n = 0;
   // The working list is circular with the list head as its sentinel, so an empty list counts 0.
   for (CollisionWorkingList* node = convex.getWorkingList().wLink.mNext; node != &convex.getWorkingList();
        node = node->wLink.mNext)
      n++;
   return n;
}
} // namespace

class TerrainCollisionTest : public TerrainTest
{
protected:
   TerrainBlock* mBlock = nullptr;

   // The height function is baked into a file image, and the block is built from that file.
   void makeBlock(std::function<U16(S32, S32)> height)
   {
      FileLayout layout;
      layout.height = std::move(height);
      addFile("t/col.ter", makeBytes(layout));
      mBlock = addBlock("t/col.ter");
      ASSERT_NE(mBlock, nullptr);
   }

   void TearDown() override
   {
      // The block is deleted before the base fixture tears down.
      if (mBlock) mBlock->deleteObject();
      TerrainTest::TearDown();
   }

   void setEmpty(S32 x, S32 y)
   {
      // The grid map is rebuilt after the flag change, so the grid's AllEmpty flags that the ray
      // walk reads include the new hole.
      mBlock->getFile()->mMaterialMap[terrIndex(x, y)].flags |= SquareMaterial::Empty;
      mBlock->rebuildEmptyGrid();
   }
};

TEST_F(TerrainCollisionTest, VerticalRayHitsAtTheInterpolatedHeight)
{
   makeBlock(bumpyHeights);
   // The point (21.3, 37.9) lies in square (2, 4), at 2.66 and 4.74 squares. getHeight and
   // getNormal give the reference values that the ray's hit must match.
   const Point3F start(21.3f, 37.9f, 500.0f), end(21.3f, 37.9f, -10.0f);
   F32 height;
   Point3F normal;
   ASSERT_TRUE(mBlock->getHeight(Point2F(start.x, start.y), &height));
   ASSERT_TRUE(mBlock->getNormal(Point2F(start.x, start.y), &normal));
   RayInfo info;
   ASSERT_TRUE(mBlock->castRay(start, end, &info));
   // The hit's z is found by interpolating start and end with info.t.
   EXPECT_NEAR(start.z + (end.z - start.z) * info.t, height, 1e-3f);
   EXPECT_NEAR((info.normal - normal).len(), 0.0f, 1e-5f);
   EXPECT_EQ(info.object, mBlock);
   // Above the segment's reach: no hit.
   EXPECT_FALSE(mBlock->castRay(start, Point3F(start.x, start.y, height + 1.0f), &info));

   // (20, 36) is the middle of square (2, 4), at 2.5 and 4.5 squares. The ray misses there whether
   // or not empty squares are meant to collide.
   setEmpty(2, 4);
   for (bool emptyCollide : {false, true})
      EXPECT_FALSE(mBlock->castRayI(Point3F(20, 36, 500), Point3F(20, 36, -10), &info, emptyCollide));
}

TEST_F(TerrainCollisionTest, SlantedRaysAgreeWithBruteForce)
{
   makeBlock(bumpyHeights);
   setEmpty(30, 30);
   setEmpty(31, 30);
   std::mt19937 random(7);
   // Positions run from -300 to 2300, past the 2048 units of one block, so tiled copies on both
   // sides are crossed.
   std::uniform_real_distribution<F32> pos(-300.0f, 2300.0f), len(-60.0f, 60.0f), z(-10.0f, 260.0f);
   U32 hits = 0, disagreements = 0;
   // The special cases below overlap. When i % 7 == 3 and i % 5 == 1 both hold, the short segment
   // is then snapped to corners.
   for (U32 i = 0; i < 3000; i++)
   {
      Point3F s(pos(random), pos(random), z(random));
      // The hole squares (30, 30) and (31, 30) cover x 240..256 and y 240..248. These starts are
      // within 6 units of (240, 240).
      if (i % 10 == 0)
         s.set(240.0f + len(random) * 0.1f, 240.0f + len(random) * 0.1f, 250.0f); // over the hole
      Point3F e(s.x + len(random), s.y + len(random), z(random) - 20.0f);
      if (i % 7 == 3)
      {
         // Short, as a wheel's: within a square or just across an edge.
         s.z = z(random);
         e.set(s.x + len(random) * 0.02f, s.y + len(random) * 0.02f, s.z - 40.0f);
      }
      if (i % 5 == 1)
      {
         // Ends on square corners: crossings land exactly on node boundaries.
         s.set(std::round(s.x / 8) * 8, std::round(s.y / 8) * 8, s.z);
         // e.y is s.y plus 0, 8 or 16, so the segment runs along a grid line or crosses whole
         // squares exactly.
         e.set(std::round(e.x / 8) * 8, s.y + (i % 3) * 8.0f, e.z);
      }
      RayInfo info;
      const bool hit = mBlock->castRay(s, e, &info);
      const F32 expected = bruteForce(mBlock, s, e);
      // A disagreement is either a hit against a miss, or a hit more than 0.01 units away,
      // measured along the segment.
      if (hit != (expected >= 0.0f) || (hit && std::fabs(info.t - expected) * (e - s).len() > 0.01f))
      {
         disagreements++;
         ADD_FAILURE() << s.x << "," << s.y << "," << s.z << " -> " << e.x << "," << e.y << "," << e.z
                       << " hit " << hit << " t " << info.t << " expected " << expected;
      }
      hits += hit ? 1 : 0;
   }
   // Requiring over 500 hits keeps the comparison from passing on misses alone.
   EXPECT_GT(hits, 500u);
   EXPECT_EQ(disagreements, 0u);
}

TEST_F(TerrainCollisionTest, HolesOnlyInTheOriginCopyAndTileClearKeepsToIt)
{
   // The height 320 divided by 32 puts the ground at 10 units.
   makeBlock([](S32, S32) { return U16(320); }); // flat at 10 units
   setEmpty(5, 5);
   // Both ends lie inside square (5, 5), the hole.
   const Point3F start(5.2f * 8, 5.3f * 8, 20.0f), end(5.7f * 8, 5.6f * 8, 0.0f);
   RayInfo info;
   EXPECT_FALSE(mBlock->castRay(start, end, &info));
   // 2048 is one block width, 256 squares of 8 units. The shifted ray reaches copy (1, 0), which
   // has no hole, and hits halfway down at z = 10.
   const Point3F shift(2048.0f, 0.0f, 0.0f);
   ASSERT_TRUE(mBlock->castRay(start + shift, end + shift, &info));
   EXPECT_NEAR(info.t, 0.5f, 1e-5f);
   EXPECT_NEAR(info.normal.z, 1.0f, 1e-6f);
   // The editor's pick stops at empty squares of the origin copy too.
   EXPECT_TRUE(mBlock->castRayI(start, end, &info, true));

   // With tiling off, only the origin copy collides.
   mBlock->setTile(false);
   EXPECT_FALSE(mBlock->castRay(start + shift, end + shift, &info));
   EXPECT_FALSE(mBlock->castRay(Point3F(2100, 7, 20), Point3F(2100, 7, 0), &info)); // vertical
   EXPECT_TRUE(mBlock->castRay(Point3F(100, 7, 20), Point3F(100, 7, 0), &info));
   // A ray from copy (1, 0) into the origin copy hits there.
   EXPECT_TRUE(mBlock->castRay(Point3F(2050.0f, 40.0f, 20.0f), Point3F(2040.0f, 40.0f, 0.0f), &info));
   // At t = 0.5 the ray is at z = 10 and x = 2050 - 5 = 2045, just inside the origin copy's edge
   // at 2048.
   EXPECT_NEAR(2050.0f - 10.0f * info.t, 2045.0f, 1e-2f);
}

TEST_F(TerrainCollisionTest, FoldedSquaresBecomeTwoTrianglesFlatOnesOneConvex)
{
   // Square (10, 10) (Split) with its (x+1, y) corner raised folds upward.
   makeBlock([](S32 x, S32 y) { return U16(x == 11 && y == 10 ? 320 : 0); });
   // The query convex only gathers the terrain pieces that buildConvex adds to its working list.
   Convex query;
   const Point3F origin = mBlock->getTransformPosition();
   // The box keeps 1 unit inside each edge of square (x, y), so no neighbouring square is touched.
   auto squareBox = [&](S32 x, S32 y)
   {
      return Box3F(origin + Point3F(x * 8 + 1.0f, y * 8 + 1.0f, -1.0f),
                   origin + Point3F(x * 8 + 7.0f, y * 8 + 7.0f, 5.0f));
   };
   mBlock->buildConvex(squareBox(10, 10), &query);
   ASSERT_EQ(workingCount(query), 2u);
   // The working list holds both halves. Either one found first reaches the other through twin.
   TerrainConvex* a = static_cast<TerrainConvex*>(query.getWorkingList().wLink.mNext->mConvex);
   TerrainConvex* b = a->twin;
   ASSERT_NE(b, nullptr);
   EXPECT_EQ(b->twin, a);
   EXPECT_NE(a->firstHalf, b->firstHalf);
   // squareId packs the square's two coordinates into the high and low 16 bits.
   EXPECT_EQ(a->squareId, (10u << 16) + 10u);
   EXPECT_EQ(a->mType, TerrainConvexType);
   // Each half supports only its own triangle's corners.
   TerrainConvex* first = a->firstHalf ? a : b;
   EXPECT_EQ(first->support(Point3F(1, -1, 0)), first->point[0]); // p3 is not in the first half
   ConvexFeature feature;
   // Asking for features towards -z yields the half's single triangle: 3 vertices and 1 face.
   first->getFeatures(MatrixF(true), Point3F(0, 0, -1), &feature);
   EXPECT_EQ(feature.mVertexList.size(), 3u);
   EXPECT_EQ(feature.mFaceList.size(), 1u);

   // Asking again for the same box adds nothing.
   mBlock->buildConvex(squareBox(10, 10), &query);
   EXPECT_EQ(workingCount(query), 2u);

   Convex other;
   mBlock->buildConvex(squareBox(40, 40), &other);
   // Square (40, 40) is flat and unsplit-free of folds, so it stays a single piece with no twin.
   ASSERT_EQ(workingCount(other), 1u);
   TerrainConvex* flat = static_cast<TerrainConvex*>(other.getWorkingList().wLink.mNext->mConvex);
   EXPECT_EQ(flat->twin, nullptr);
   ConvexFeature whole;
   flat->getFeatures(MatrixF(true), Point3F(0, 0, -1), &whole);
   // The unfolded square reports all 4 corners, its 2 triangular faces and 3 edges.
   EXPECT_EQ(whole.mVertexList.size(), 4u);
   EXPECT_EQ(whole.mFaceList.size(), 2u);
   EXPECT_EQ(whole.mEdgeList.size(), 3u);
   ConcretePolyList polys;
   flat->getPolyList(&polys);
   EXPECT_EQ(polys.mPolyList.size(), 2u);

   // Above the terrain: nothing.
   Convex high;
   // The box spans z 50..60. The ground there lies at 0, so no piece is built.
   mBlock->buildConvex(Box3F(origin + Point3F(80, 80, 50), origin + Point3F(90, 90, 60)), &high);
   EXPECT_EQ(workingCount(high), 0u);
   // Freeing the head node unlinks it, so each call frees the next piece. There are two calls for
   // the folded square and one for the flat square.
   query.getWorkingList().wLink.mNext->free();
   query.getWorkingList().wLink.mNext->free();
   other.getWorkingList().wLink.mNext->free();
}

TEST_F(TerrainCollisionTest, BothTriangleNormalsPointUpAndAreTheTrianglesOwn)
{
   makeBlock(bumpyHeights);
   const Point3F origin = mBlock->getTransformPosition();
   // Split squares have x + y even; folded ones become two halves.
   const struct
   {
      const char* name;
      S32 x, y;
   } rows[] = {{"split", 10, 10}, {"unsplit", 11, 10}, {"split elsewhere", 31, 57}, {"unsplit elsewhere", 32, 57}};
   for (const auto& row : rows)
   {
      SCOPED_TRACE(row.name);
      Convex query;
      // The box reaches z 5000, above any bumpy height, so the piece is built whatever the ground
      // height.
      mBlock->buildConvex(Box3F(origin + Point3F(row.x * 8 + 1.0f, row.y * 8 + 1.0f, -1.0f),
                                origin + Point3F(row.x * 8 + 7.0f, row.y * 8 + 7.0f, 5000.0f)),
                          &query);
      // A folded square adds two pieces and a flat one adds one. Only the first is checked.
      ASSERT_GE(workingCount(query), 1u);
      auto* piece = static_cast<TerrainConvex*>(query.getWorkingList().wLink.mNext->mConvex);
      EXPECT_EQ(piece->split, ((row.x + row.y) & 1) == 0);
      const Point3F* p = piece->point;
      // Triangles of normal 0 and normal 1.
      const Point3F tri[2][3] = {{p[0], p[1], piece->split ? p[2] : p[3]},
                                 {piece->split ? p[0] : p[1], p[2], p[3]}};
      for (U32 k = 0; k < 2; k++)
      {
         const Point3F& n = piece->normal[k];
         EXPECT_GT(n.z, 0.0f) << "normal " << k;
         EXPECT_NEAR(n.len(), 1.0f, 1e-5f);
         // A unit normal with zero dot products against two triangle edges lies perpendicular to
         // that triangle's plane.
         EXPECT_NEAR(mDot(n, tri[k][1] - tri[k][0]), 0.0f, 1e-3f);
         EXPECT_NEAR(mDot(n, tri[k][2] - tri[k][0]), 0.0f, 1e-3f);
      }
      while (query.getWorkingList().wLink.mNext != &query.getWorkingList())
         query.getWorkingList().wLink.mNext->free();
   }
}

TEST_F(TerrainCollisionTest, TidyDeletesOnlyPiecesNoWorkingListHolds)
{
   makeBlock([](S32, S32) { return U16(320); });
   const Point3F origin = mBlock->getTransformPosition();
   // The lambda counts every entry in the block's global list of built pieces, whether or not a
   // working list holds it.
   auto listed = []
   {
      U32 n = 0;
      for (Convex* c = TerrainBlock::sTerrainConvexList.mNext; c != &TerrainBlock::sTerrainConvexList; c = c->mNext)
         n++;
      return n;
   };
   // The list is tidied first, so the baseline does not include pieces left over from earlier
   // tests.
   TerrainBlock::tidyConvexList();
   const U32 start = listed();
   Convex kept, dropped;
   // 3 x 3 squares each.
   mBlock->buildConvex(Box3F(origin + Point3F(81, 81, 0), origin + Point3F(103, 103, 20)), &kept);
   mBlock->buildConvex(Box3F(origin + Point3F(401, 401, 0), origin + Point3F(423, 423, 20)), &dropped);
   EXPECT_EQ(workingCount(kept), 9u);
   EXPECT_EQ(workingCount(dropped), 9u);
   // After this loop, no working list holds the dropped pieces, but they stay in the global list.
   while (dropped.getWorkingList().wLink.mNext != &dropped.getWorkingList())
      dropped.getWorkingList().wLink.mNext->free();
   // Building keeps what it does not hold until the tidy.
   mBlock->buildConvex(Box3F(origin + Point3F(81, 81, 0), origin + Point3F(103, 103, 20)), &kept);
   // The rebuild of the kept box adds nothing, because its 9 pieces are already held. That leaves
   // 18 pieces in the global list.
   EXPECT_EQ(listed(), start + 18);
   TerrainBlock::tidyConvexList();
   // The tidy deletes only the 9 unheld pieces.
   EXPECT_EQ(listed(), start + 9);
   while (kept.getWorkingList().wLink.mNext != &kept.getWorkingList())
      kept.getWorkingList().wLink.mNext->free();
}

TEST_F(TerrainCollisionTest, PolyListsOfAnyWidthAddEverySquare)
{
   makeBlock(bumpyHeights);
   const Point3F origin = mBlock->getTransformPosition();
   struct
   {
      S32 columns, rows;
   } cases[] = {{150, 1}, {300, 2}, {3, 3}};
   for (const auto& c : cases)
   {
      ConcretePolyList list;
      const Box3F box(origin + Point3F(0, 0, -1), origin + Point3F(c.columns * 8.0f, c.rows * 8.0f, 300.0f));
      ASSERT_TRUE(mBlock->buildPolyList(&list, box, SphereF()));
      // Each square adds two triangles. Corners shared between squares are added once, so a 3 by 3
      // box gives 18 polygons and 16 vertices.
      EXPECT_EQ(list.mPolyList.size(), U32(c.columns * c.rows * 2)) << c.columns;
      EXPECT_EQ(list.mVertexList.size(), U32((c.columns + 1) * (c.rows + 1))) << c.columns;
   }
   // A box below the terrain's base or above its top adds nothing.
   ConcretePolyList none;
   // The first box sits below the lowest ground at 0, and the second sits above the highest, about
   // 201 units.
   EXPECT_FALSE(mBlock->buildPolyList(&none, Box3F(origin + Point3F(0, 0, -9), origin + Point3F(80, 80, -1)),
                                      SphereF()));
   EXPECT_FALSE(mBlock->buildPolyList(
       &none, Box3F(origin + Point3F(0, 0, 900), origin + Point3F(80, 80, 901)), SphereF()));
}

TEST_F(TerrainCollisionTest, ContainerRaysFindTheTerrain)
{
   // The height 640 divided by 32 puts the ground at 20 units.
   makeBlock([](S32, S32) { return U16(640); }); // flat at 20 units
   RayInfo info;
   // The block is found through the server container, far from its own origin, so the container's
   // ray reaches a tiled copy.
   ASSERT_TRUE(gServerContainer.castRay(Point3F(5000, -7000, 100), Point3F(5010, -7000, 0), 0x4, &info));
   // The ray falls 100 units over its length and reaches z = 20 at t = 0.8.
   EXPECT_NEAR(info.point.z, 20.0f, 1e-3f);
   EXPECT_EQ(info.object, mBlock);
   // The hit lies exactly on a square boundary (x = 754 squares).
   EXPECT_NEAR(info.t, 0.8f, 1e-5f);
}

TEST_F(TerrainCollisionTest, RayHitsReportTheSquaresBaseMaterial)
{
   // Materials 0..2 in diagonal bands of 3 x 5 squares, on bumpy ground.
   FileLayout layout;
   layout.names = {"sand", "rock", "snow"};
   layout.height = bumpy;
   // Materials fall in bands 3 squares wide in x and 5 in y. For example, (7, 12) gives 2 + 2 = 4,
   // and 4 % 3 = 1.
   auto slotOf = [](S32 x, S32 y) { return U32((x / 3 + y / 5) % 3); };
   layout.materialByte = [&](S32 x, S32 y) { return U8(slotOf(x, y)); };
   addFile("t/mat.ter", makeBytes(layout));
   mBlock = addBlock("t/mat.ter");
   ASSERT_NE(mBlock, nullptr);

   std::mt19937 random(3);
   std::uniform_real_distribution<F32> pos(-500.0f, 2500.0f), len(-40.0f, 40.0f);
   std::map<U32, U32> seen;
   for (U32 i = 0; i < 600; i++)
   {
      const Point3F s(pos(random), pos(random), 300.0f);
      // Every third ray straight down, the others slanted.
      const Point3F e =
          i % 3 ? Point3F(s.x + len(random), s.y + len(random), -10.0f) : Point3F(s.x, s.y, -10.0f);
      RayInfo info;
      // 99 is not a valid slot, so a hit that never set the material fails the check.
      info.material = 99;
      if (!mBlock->castRay(s, e, &info)) continue;
      const Point3F hit = s + (e - s) * info.t;
      // A hit on a square's edge may count for either side.
      const F32 fx = hit.x / 8, fy = hit.y / 8;
      const S32 x = S32(std::floor(fx)), y = S32(std::floor(fy));
      // Hits within 1e-3 of a square's edge are skipped.
      if (fx - x < 1e-3f || fy - y < 1e-3f || x + 1 - fx < 1e-3f || y + 1 - fy < 1e-3f) continue;
      // x & 255 and y & 255 map the hit square of any tiled copy, negative ones included, back to
      // the origin copy.
      EXPECT_EQ(info.material, slotOf(x & 255, y & 255)) << s.x << "," << s.y << " -> " << e.x << "," << e.y;
      seen[info.material]++;
   }
   // All three materials must turn up, so the bands are really distinguished.
   EXPECT_EQ(seen.size(), 3u);

   // The container hands the material on (the block sits centred on the origin).
   Point3F at(4 * 8 + 4, 4, 300);
   // The point is moved into world space before the container ray is cast.
   mBlock->getTransform().mulP(at);
   RayInfo info;
   ASSERT_TRUE(gServerContainer.castRay(at, at - Point3F(0, 0, 400), 0x4, &info));
   EXPECT_EQ(info.material, 1u);
}
