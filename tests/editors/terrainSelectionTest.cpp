// Terrain point sets: the hashed selection and the brushes' shapes and
// weights.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "console/simTestFixture.h"
#include "editors/terrainEditor.h"

namespace
{
// Sets only the position and height; other fields keep their defaults.
GridInfo point(S32 x, S32 y, F32 height = 0.0f)
{
   GridInfo info;
   info.pos.set(x, y);
   info.height = height;
   return info;
}
} // namespace

TEST(TerrainSelection, AddKeepsTheFirstRecordAndAveragesHeights)
{
   Selection sel;
   // A new selection has 1024 buckets, and its average height is 0 while empty.
   EXPECT_EQ(sel.getBucketCount(), 1024u);
   EXPECT_EQ(sel.getAvgHeight(), 0.0f);
   EXPECT_TRUE(sel.add(point(3, 4, 10.0f)));
   // A duplicate position is rejected and the first record kept. Off-grid coordinates such as (-1,
   // 300) are accepted, and the average is (10 + 20) / 2 = 15.
   EXPECT_FALSE(sel.add(point(3, 4, 99.0f)));
   EXPECT_TRUE(sel.add(point(-1, 300, 20.0f)));
   EXPECT_EQ(sel.size(), 2u);
   GridInfo out;
   ASSERT_TRUE(sel.get(Point2I(3, 4), out));
   EXPECT_EQ(out.height, 10.0f);
   EXPECT_FLOAT_EQ(sel.getAvgHeight(), 15.0f);

   GridInfo changed = point(3, 4, 7.0f);
   // setInfo replaces an existing record and returns false for an absent point.
   EXPECT_TRUE(sel.setInfo(changed));
   EXPECT_FALSE(sel.setInfo(point(9, 9)));
   ASSERT_TRUE(sel.get(Point2I(3, 4), out));
   EXPECT_EQ(out.height, 7.0f);
   EXPECT_FALSE(sel.get(Point2I(4, 3), out));

   // After reset, a previously held point can be added again.
   sel.reset();
   EXPECT_TRUE(sel.empty());
   EXPECT_FALSE(sel.has(Point2I(3, 4)));
   EXPECT_TRUE(sel.add(point(3, 4)));
}

// Far more points than buckets, so chains hold many records: removing in an
// order that takes heads, middles and the last record in turn leaves every
// other point findable, in the original and in a copy.
TEST(TerrainSelection, RemovalKeepsEveryOtherPointFindable)
{
   // 4096 points go into 1024 buckets.
   Selection sel;
   std::set<std::pair<S32, S32>> kept;
   for (S32 y = 0; y < 64; y++)
      for (S32 x = 0; x < 64; x++)
      {
         ASSERT_TRUE(sel.add(point(x, y)));
         kept.insert({x, y});
      }
   // The copy is taken before any removal, and each selection is then checked on its own.
   Selection copy = sel;
   struct
   {
      const char* name;
      Selection* sel;
   } cases[] = {{"original", &sel}, {"copy", &copy}};
   for (auto& c : cases)
   {
      std::set<std::pair<S32, S32>> left = kept;
      // The last record, a newest chain head, then a spread of the rest.
      const GridInfo lastOne = c.sel->last();
      ASSERT_TRUE(c.sel->remove(lastOne)) << c.name;
      left.erase({lastOne.pos.x, lastOne.pos.y});
      // Removing the same record a second time fails.
      EXPECT_FALSE(c.sel->remove(lastOne)) << c.name;
      for (S32 i = 0; i < 4096; i += 3)
      {
         // Index i maps to (i % 64, i / 64), so every third point along the rows is removed.
         const Point2I p(i % 64, i / 64);
         if (!left.count({p.x, p.y})) continue;
         ASSERT_TRUE(c.sel->remove(point(p.x, p.y))) << c.name;
         left.erase({p.x, p.y});
      }
      EXPECT_EQ(c.sel->size(), left.size()) << c.name;
      for (S32 y = 0; y < 64; y++)
         for (S32 x = 0; x < 64; x++)
            EXPECT_EQ(c.sel->has(Point2I(x, y)), left.count({x, y}) == 1) << c.name << " " << x << "," << y;
      // find must return each record's position in iteration order after removals.
      for (const GridInfo& info : *c.sel)
         EXPECT_EQ(c.sel->find(info.pos), S32(&info - c.sel->begin())) << c.name;
   }
}

class TerrainBrushTest : public SimTest
{
protected:
   TerrainEditor* mEditor = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      // A fresh editor per test supplies the mEnableSoftBrushes setting that the brushes read.
      mEditor = new TerrainEditor;
   }
   void TearDown() override
   {
      delete mEditor;
      SimTest::TearDown();
   }

   static F32 weightAt(const Brush& brush, S32 x, S32 y)
   {
      for (const GridInfo& info : brush)
         if (info.pos == Point2I(x, y)) return info.weight;
      // A weight of −1 marks a point that is not in the brush.
      return -1.0f;
   }
};

TEST_F(TerrainBrushTest, ShapesAndSoftWeights)
{
   mEditor->mEnableSoftBrushes = true;
   BoxBrush box(mEditor);

   box.setPosition(Point2I(10, 10));
   // At the default size, the brush is the single point at its position with weight 1.
   ASSERT_EQ(box.size(), 1u);
   EXPECT_EQ(box[0].pos, Point2I(10, 10));
   EXPECT_EQ(box[0].weight, 1.0f);

   box.setSize(Point2I(3, 3));
   box.setPosition(Point2I(10, 10));
   ASSERT_EQ(box.size(), 9u);
   EXPECT_FLOAT_EQ(weightAt(box, 10, 10), 1.0f);
   for (const Point2I& corner : {Point2I(9, 9), Point2I(11, 9), Point2I(9, 11), Point2I(11, 11)})
      EXPECT_NEAR(weightAt(box, corner.x, corner.y), 0.333333f, 1e-5f);
   EXPECT_NEAR(weightAt(box, 10, 9), 0.333333f, 1e-5f);

   // An even width reaches one point further in +x.
   mEditor->mEnableSoftBrushes = false;
   box.setSize(Point2I(4, 1));
   box.setPosition(Point2I(10, 10));
   ASSERT_EQ(box.size(), 4u);
   // At width 4 the box covers x 9..12, one more on the +x side than on the −x side.
   EXPECT_EQ(box[0].pos, Point2I(9, 10));
   EXPECT_EQ(box[3].pos, Point2I(12, 10));
   for (const GridInfo& info : box)
      EXPECT_EQ(info.weight, 1.0f);

   EllipseBrush ellipse(mEditor);
   struct
   {
      Point2I size;
      U32 points;
   } ellipses[] = {{{1, 1}, 1}, {{3, 3}, 9}, {{5, 5}, 21}};
   for (const auto& c : ellipses)
   {
      ellipse.setSize(c.size);
      ellipse.setPosition(Point2I(20, 30));
      // Ellipses of 1, 3 and 5 hold 1, 9 and 21 points; 5 × 5 drops its four corners, so 25 − 4 =
      // 21.
      EXPECT_EQ(ellipse.size(), c.points) << c.size.x;
      EXPECT_EQ(weightAt(ellipse, 20, 30), 1.0f) << c.size.x;
   }
   EXPECT_EQ(weightAt(ellipse, 18, 28), -1.0f);

   SelectionBrush none(mEditor);
   none.setSize(Point2I(9, 9));
   none.setPosition(Point2I(5, 5));
   // A selection brush stays empty at any size but still keeps the position it was given.
   EXPECT_TRUE(none.empty());
   EXPECT_EQ(none.getPosition(), Point2I(5, 5));
}
