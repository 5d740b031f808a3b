// A static shape's text drawn on Mesa: the text shows at the shape's
// "textNode", facing the camera and reading forwards; displayName false
// draws none, and a hidden shape still shows its text.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "terrain/terrainGLFixture.h"

#include "shapeWriter.h"
#include "console/console.h"
#include "core/fileStream.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "game/world/staticShape.h"
#include "gui/core/guiTSControl.h"
#include "platform/platformFont.h"
#include "sceneGraph/sceneGraph.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netStringTable.h"

namespace
{
const S32 StaticViewWidth = 160;
const S32 StaticViewHeight = 120;
const ColorI StaticBoxColour(220, 30, 30, 255);
// The sign shape's text node stands 4.5 above its origin, the box spans
// z 1..3.
const Point3F TextNode(0, 0, 4.5f);

// Looks along +y at the sign from 12 units in front of it (-y), level
// with the text node, with a 60 degree field.
class SignView : public GuiTSCtrl
{
public:
   static constexpr F32 Fov = 1.0471976f;

   static MatrixF camera()
   {
      MatrixF m(true);
      m.setColumn(3, Point3F(0, -12, 4.5f));
      return m;
   }
   bool processCameraQuery(CameraQuery* query) override
   {
      query->nearPlane = 0.1f;
      query->farPlane = 100.0f;
      query->fov = Fov;
      query->cameraMatrix = camera();
      return true;
   }
   void renderWorld(const RectI&) override
   {
      gGLCall.glEnable(GL_DEPTH_TEST);
      gGLCall.glDepthFunc(GL_LEQUAL);
      gGLCall.glClear(GL_DEPTH_BUFFER_BIT);
      gClientSceneGraph->renderScene();
      gGLCall.glDisable(GL_DEPTH_TEST);
   }
   // Screen pixel (y down) of a world point.
   static Point2I toScreen(const Point3F& p)
   {
      const MatrixF m = camera();
      const Point3F d = p - m.getPosition();
      const F32 depth = mDot(d, m.getColumn(1));
      const F32 k = (StaticViewWidth / 2.0f) / std::tan(Fov / 2);
      return Point2I(S32(StaticViewWidth / 2.0f + mDot(d, m.getColumn(0)) / depth * k),
                     S32(StaticViewHeight / 2.0f - mDot(d, m.getColumn(2)) / depth * k));
   }
};

bool isText(const U8* p)
{
   return p[1] > 120 && p[0] < 80 && p[2] < 80;
}
// No light reaches the box: it is drawn dark over the blue backdrop.
bool isBox(const U8* p)
{
   return p[0] < 60 && p[1] < 60 && p[2] < 60;
}
} // namespace

class StaticShapeDrawTest : public TerrainGLTest
{
protected:
   StaticShapeData* mData = nullptr;
   StaticShape* mSign = nullptr;
   SignView* mView = nullptr;

   StaticShapeDrawTest() : TerrainGLTest("static shape text", StaticViewWidth, StaticViewHeight) {}

   void SetUp() override
   {
      TerrainGLTest::SetUp();
      if (!mRunning) return;
      NetStringTable::create();
      GFont::registerResourceType();
      gResourceManager->registerExtension(".dts", constructTSShape);
      Con::setVariable("$GUI::fontCacheDirectory", "cache");
      const std::vector<U8> bytes = shapeWriter::write(shapeWriter::signShape(), 24);
      std::filesystem::create_directories(mFolder / "shapes");
      std::ofstream(mFolder / "shapes" / "sign.dts", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      GBitmap skin(8, 8, false, GBitmap::RGB);
      for (U32 y = 0; y < 8; y++)
         for (U32 x = 0; x < 8; x++)
            skin.setColor(x, y, StaticBoxColour);
      FileStream stream;
      ASSERT_TRUE(
          stream.open((mFolder / "shapes" / "cubeSkin.png").string().c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(skin.writePNG(stream));
      stream.close();
      gResourceManager->addPath(mFolder.string().c_str());

      // Green text, large enough to cover much of its 64 x 64 bitmap.
      mData = new StaticShapeData;
      mData->shapeName = gStringTable->insert("shapes/sign.dts");
      mData->textFont = gStringTable->insert("DejaVu Sans");
      mData->textFontSize = 40;
      mData->textColor.set(0, 1, 0, 1);
      mData->bitmapTextScale = 2;
      mData->noShadowLevel = 1;
      ASSERT_TRUE(mData->assignId());
      ASSERT_TRUE(mData->registerObject());
      char error[SimDataBlock::PreloadErrorBufferSize] = "";
      ASSERT_TRUE(mData->preload(false, error)) << error;
      ASSERT_EQ(mData->textNodeIndex[0], 4);

      mSign = new StaticShape;
      mSign->setNetFlags(NetObject::GhostFlag);
      mSign->setDataBlock(mData);
      ASSERT_TRUE(mSign->registerObject());
      mSign->setRenderTransform(mSign->getTransform());

      mView = new SignView;
      mView->mBounds.set(0, 0, StaticViewWidth, StaticViewHeight);
      ASSERT_TRUE(mView->registerObject());
   }

   void releaseScene() override
   {
      if (mView) mView->deleteObject();
      if (mSign) mSign->deleteObject();
      if (mData) mData->deleteObject();
      TSShapeInstance::destroyStatics();
      NetStringTable::destroy();
   }

   // The fonts go with the resource manager, before the font library.
   void TearDown() override
   {
      TerrainGLTest::TearDown();
      destroyPlatformFonts();
   }

   std::vector<U8> draw()
   {
      dglSetClipRect(RectI(0, 0, StaticViewWidth, StaticViewHeight));
      dglSetCanonicalState();
      gGLCall.glClearColor(0, 0, 1, 1);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      mView->onRender(Point2I(0, 0), RectI(0, 0, StaticViewWidth, StaticViewHeight));
      gGLCall.glFinish();
      std::vector<U8> rgba(StaticViewWidth * StaticViewHeight * 4);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glReadPixels(0, 0, StaticViewWidth, StaticViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      return rgba;
   }

   // Pixels that pass the test within the rectangle (y down).
   template <class Match> static U32 count(const std::vector<U8>& rgba, const RectI& area, Match match)
   {
      U32 n = 0;
      for (S32 y = area.point.y; y < area.point.y + area.extent.y; y++)
         for (S32 x = area.point.x; x < area.point.x + area.extent.x; x++)
            if (x >= 0 && x < StaticViewWidth && y >= 0 && y < StaticViewHeight &&
                match(&rgba[(size_t(StaticViewHeight - 1 - y) * StaticViewWidth + size_t(x)) * 4]))
               n++;
      return n;
   }
};

TEST_F(StaticShapeDrawTest, TextShowsAtTheTextNodeUnlessTurnedOff)
{
   if (!mSign->hasTextFont()) GTEST_SKIP() << "no DejaVu Sans";
   // Left-aligned: the ink sits in the left part of the bitmap.
   mSign->setBitmapNameText(0, "Hi", false);
   ASSERT_TRUE(mSign->getTextTexture(0));

   const Point2I text = SignView::toScreen(TextNode);
   const Point2I box = SignView::toScreen(Point3F(0, 0, 2));
   // The quad is 2 x 0.64 x 2 units wide and high: about 14 pixels here.
   const RectI left(text.x - 14, text.y - 14, 14, 28);
   const RectI right(text.x, text.y - 14, 14, 28);
   const RectI boxArea(box.x - 5, box.y - 5, 10, 10);

   const struct
   {
      const char* what;
      bool displayName;
      bool hideShape;
      bool textShows;
      bool boxShows;
   } cases[] = {
       {"shape and text", true, false, true, true},
       {"displayName false", false, false, false, true},
       {"hidden shape", true, true, true, false},
   };
   for (const auto& c : cases)
   {
      mData->displayName = c.displayName;
      mSign->setHideShapeLocally(c.hideShape);
      const std::vector<U8> frame = draw();
      const U32 inkLeft = count(frame, left, isText);
      const U32 inkRight = count(frame, right, isText);
      const U32 boxPixels = count(frame, boxArea, isBox);
      if (c.textShows)
      {
         EXPECT_GT(inkLeft, 20u) << c.what;
         // The text reads forwards: the left-aligned ink is on the left.
         EXPECT_GT(inkLeft, inkRight * 2) << c.what;
      }
      else
         EXPECT_EQ(inkLeft + inkRight, 0u) << c.what;
      if (c.boxShows)
         EXPECT_GT(boxPixels, 50u) << c.what;
      else
         EXPECT_EQ(boxPixels, 0u) << c.what;
      // Nothing green anywhere else in the frame.
      EXPECT_EQ(count(frame, RectI(0, 0, StaticViewWidth, StaticViewHeight), isText), inkLeft + inkRight)
          << c.what;
   }
}
