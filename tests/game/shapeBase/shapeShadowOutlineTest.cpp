// The silhouette shadow of a figure that is not a box, drawn on Mesa: an L
// of two bars floating over flat ground under a sun straight down, seen from
// near and far. Every ground pixel well inside the L's footprint must be
// darkened and every one well outside it left as lit ground, at every
// distance (the shadow's texture is then minified) and at every shadow
// level that draws silhouettes.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"
#include "terrain/terrainGLFixture.h"

#include <algorithm>

#include "shapeDrawFixture.h"

using namespace shapeDrawTest;

namespace outlineTest
{
// The L's two bars in the figure's object space (x, y): one along x, one
// along y; both 1 unit wide, 4 to 4.8 above the ground below them (high
// enough that a camera far above sees most of the shadow beside them).
struct Bar
{
   F32 x0, y0, x1, y1;
};
const Bar Bars[2] = {{-2.0f, -2.0f, 2.0f, -1.0f}, {-2.0f, -1.0f, -1.0f, 2.0f}};

// Where a pixel may be blurred by the texture or the ground's texels.
const F32 Margin = 0.35f;

bool inBar(const Bar& b, F32 x, F32 y, F32 grow)
{
   return x >= b.x0 - grow && x <= b.x1 + grow && y >= b.y0 - grow && y <= b.y1 + grow;
}

// Appends the box low..high to the mesh, faces outwards.
void addBox(shapeWriter::Mesh& m, const Point3F& low, const Point3F& high)
{
   const shapeWriter::Mesh cube = shapeWriter::cubeMesh();
   const U16 first = U16(m.verts.size());
   for (const Point3F& v : cube.verts)
      m.verts.push_back(Point3F(v.x < 0 ? low.x : high.x, v.y < 0 ? low.y : high.y, v.z < 0 ? low.z : high.z));
   for (U16 i : cube.indices)
      m.indices.push_back(U16(first + i));
}

// The cube shape made an L; its collision detail stays a box over the
// whole L, as the collision hull of a real figure is.
shapeWriter::Shape figureShape()
{
   shapeWriter::Shape s = shapeWriter::cubeShape();
   // The bars' node stands 2 above the object origin, itself 1 above ground.
   shapeWriter::Mesh figure;
   for (const Bar& b : Bars)
      addBox(figure, Point3F(b.x0, b.y0, 1.0f), Point3F(b.x1, b.y1, 1.8f));
   figure.prims.push_back(shapeWriter::Prim{0, S16(figure.indices.size()), 0});
   shapeWriter::Mesh hull;
   addBox(hull, Point3F(-2, -2, 1.0f), Point3F(2, 2, 1.8f));
   hull.prims.push_back(shapeWriter::Prim{0, S16(hull.indices.size()), 0});
   s.meshes = {figure, figure, hull};
   s.radius = 4;
   return s;
}

// The fixture's view from any side: from target + offset (not upright)
// towards the target.
class OutlineView : public FixedView
{
public:
   Point3F offset = Point3F(-10, 0, 10);

   MatrixF outlineCamera() const
   {
      MatrixF m(true);
      Point3F forward = -offset;
      forward.normalize();
      Point3F right = mCross(forward, Point3F(0, 0, 1));
      right.normalize();
      m.setColumn(0, right);
      m.setColumn(1, forward);
      m.setColumn(2, mCross(right, forward));
      m.setColumn(3, target + offset);
      return m;
   }
   bool processCameraQuery(CameraQuery* query) override
   {
      FixedView::processCameraQuery(query);
      query->cameraMatrix = outlineCamera();
      return true;
   }
   // The point at height z seen through the centre of screen pixel (x, y).
   Point3F toPlane(S32 x, S32 y, F32 z) const
   {
      const MatrixF m = outlineCamera();
      const F32 k = (ShapeViewWidth / 2.0f) / std::tan(Fov / 2);
      const Point3F ray = m.getColumn(1) + m.getColumn(0) * ((F32(x) + 0.5f - ShapeViewWidth / 2.0f) / k) +
                          m.getColumn(2) * ((ShapeViewHeight / 2.0f - F32(y) - 0.5f) / k);
      const Point3F from = m.getPosition();
      return from + ray * ((z - from.z) / ray.z);
   }
};

struct ViewCase
{
   const char* name;
   Point3F offset; // camera from the figure's origin
};

struct Tally
{
   U32 inside = 0, outside = 0, lightInside = 0, darkOutside = 0;
};
} // namespace outlineTest

using namespace outlineTest;

class ShapeShadowOutlineTest : public ShapeBaseRenderTest
{
protected:
   ShapeBaseData* mFigureData = nullptr;
   OutlineView* mOutlineView = nullptr;

   void SetUp() override
   {
      ShapeBaseRenderTest::SetUp();
      if (!mRunning) return;
      const std::vector<U8> bytes = shapeWriter::write(figureShape(), 24);
      std::ofstream(mFolder / "shapes" / "figure.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      mFigureData = new ShapeBaseData;
      mFigureData->shapeName = gStringTable->insert("shapes/figure.dts");
      mFigureData->noShadowLevel = 0.01f;
      mFigureData->genericShadowLevel = 0.0f;
      ASSERT_TRUE(mFigureData->assignId());
      ASSERT_TRUE(mFigureData->registerObject());
      mOwned->addObject(mFigureData);
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      ASSERT_TRUE(mFigureData->preload(false, error)) << error;
      mData = mFigureData;
      mOutlineView = new OutlineView;
      mOutlineView->mBounds.set(0, 0, ShapeViewWidth, ShapeViewHeight);
      ASSERT_TRUE(mOutlineView->registerObject());
      mOwned->addObject(mOutlineView);
      mView = mOutlineView;
   }

   // Sorts the ground pixels of the frame by where they lie against the
   // L's footprint; pixels showing the figure itself are passed over.
   Tally tally(const std::vector<U8>& frame, S32 lit) const
   {
      Tally t;
      for (S32 y = 0; y < ShapeViewHeight; y++)
         for (S32 x = 0; x < ShapeViewWidth; x++)
         {
            const ColorI c = at(frame, Point2I(x, y));
            if (S32(c.red) > S32(c.green) + 40) continue; // the figure
            const Point3F ground = mOutlineView->toPlane(x, y, 0.0f);
            const F32 gx = ground.x - BoxAt.x, gy = ground.y - BoxAt.y;
            const bool inside = inBar(Bars[0], gx, gy, -Margin) || inBar(Bars[1], gx, gy, -Margin);
            const bool outside = !inBar(Bars[0], gx, gy, Margin) && !inBar(Bars[1], gx, gy, Margin);
            if (inside)
            {
               t.inside++;
               if (S32(c.green) > lit - 30) t.lightInside++;
            }
            else if (outside)
            {
               t.outside++;
               if (S32(c.green) < lit - 15) t.darkOutside++;
            }
         }
      return t;
   }
};

TEST_F(ShapeShadowOutlineTest, ShadowFollowsTheFigureAtEveryDistance)
{
   addBox();
   const ViewCase views[] = {
       {"9 away", Point3F(-6, 0, 7)},
       {"12 above", Point3F(-5, 0, 12)},
       {"30 above", Point3F(-9, 0, 30)},
       {"20 back", Point3F(-18, 0, 11)},
   };
   for (F32 level : {1.0f, 0.5f})
      for (const ViewCase& v : views)
      {
         SCOPED_TRACE(::testing::Message() << v.name << ", shadow level " << level);
         ShapeShadow::setDetailLevel(level);
         mOutlineView->offset = v.offset;
         // The lit ground: the middle green of the ground pixels without a shadow.
         mData->noShadowLevel = 2.0f;
         const std::vector<U8> plain = draw();
         std::vector<S32> greens;
         for (size_t i = 0; i < plain.size(); i += 4)
            if (S32(plain[i]) <= S32(plain[i + 1]) + 40) greens.push_back(plain[i + 1]);
         ASSERT_FALSE(greens.empty());
         std::nth_element(greens.begin(), greens.begin() + greens.size() / 2, greens.end());
         const S32 lit = greens[greens.size() / 2];
         ASSERT_GT(lit, 100);
         mData->noShadowLevel = 0.01f;

         const Tally t = tally(draw(), lit);
         ASSERT_GT(t.inside, 20u);
         ASSERT_GT(t.outside, 400u);
         // A few pixels along the ground's texel edges may miss.
         EXPECT_LE(t.lightInside * 50, t.inside) << t.lightInside << " of " << t.inside << " inside are light";
         EXPECT_LE(t.darkOutside * 200, t.outside)
             << t.darkOutside << " of " << t.outside << " outside are dark";
      }
}
