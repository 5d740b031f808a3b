// The rippling overlay over a camera in lava: its grid for a few viewport
// shapes and the strips and state changes it hands to GL (recorded).

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/fx/liquidOverlay.h"

namespace
{
// Record of the GL calls the overlay made. SetUp resets it, and each recorder below appends to it
// or counts into it, so one test sees only its own draw.
struct OverlayDraw
{
   std::vector<U32> boundTextures;
   // One entry per glBegin, counted up by each glVertex2f after it. recVertex2f relies on a
   // glBegin having opened a strip first.
   std::vector<S32> stripVertices; // per strip
   // Starts as NaN for each strip so that only the first glTexCoord2f inside the strip sets it.
   std::vector<F32> firstTexU;     // per strip, u of its first vertex
   S32 depthOff = 0;
   S32 depthOn = 0;
   S32 pushes = 0;
   S32 pops = 0;
   bool blendOn = false;
   bool textureOn = false;
};
// A global, because the GL hooks are plain function pointers with nowhere else to write.
OverlayDraw gRec;

void APIENTRY recBind(GLenum, GLuint name)
{
   gRec.boundTextures.push_back(name);
}
void APIENTRY recBegin(GLenum)
{
   gRec.stripVertices.push_back(0);
   gRec.firstTexU.push_back(NAN);
}
void APIENTRY recVertex2f(GLfloat, GLfloat)
{
   gRec.stripVertices.back()++;
}
void APIENTRY recTexCoord2f(GLfloat u, GLfloat)
{
   if (std::isnan(gRec.firstTexU.back())) gRec.firstTexU.back() = u;
}
void APIENTRY recDepthMask(GLboolean on)
{
   (on ? gRec.depthOn : gRec.depthOff)++;
}
void APIENTRY recPush()
{
   gRec.pushes++;
}
void APIENTRY recPop()
{
   gRec.pops++;
}
void APIENTRY recEnable(GLenum cap)
{
   // Only these two capabilities are tracked, so the test can check that both end disabled. Other
   // caps are ignored.
   if (cap == GL_BLEND) gRec.blendOn = true;
   if (cap == GL_TEXTURE_2D) gRec.textureOn = true;
}
void APIENTRY recDisable(GLenum cap)
{
   if (cap == GL_BLEND) gRec.blendOn = false;
   if (cap == GL_TEXTURE_2D) gRec.textureOn = false;
}

class LiquidOverlayTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      // Start from the stubbed table and then swap in only the calls the overlay is checked on.
      // TearDown stubs everything again so the recorders do not stay installed.
      glStubAll();
      gRec = OverlayDraw();
      gGLCall.glBindTexture = recBind;
      gGLCall.glBegin = recBegin;
      gGLCall.glVertex2f = recVertex2f;
      gGLCall.glTexCoord2f = recTexCoord2f;
      gGLCall.glDepthMask = recDepthMask;
      gGLCall.glPushMatrix = recPush;
      gGLCall.glPopMatrix = recPop;
      gGLCall.glEnable = recEnable;
      gGLCall.glDisable = recDisable;
   }
   void TearDown() override { glStubAll(); }
};

TEST_F(LiquidOverlayTest, GridFollowsTheViewportShape)
{
   struct Case
   {
      const char* name;
      S32 width, height;
      F32 uScale;
      S32 columns;
   };
   // Columns and uScale follow the width-to-height ratio. 1024x768 gives 1 and 50 columns, and
   // 2048x768 gives 2 and 100. Portrait and zero height give no columns at all. Rows, phase and
   // offset stay the same in every case.
   const Case cases[] = {
       {"landscape", 1024, 768, 1, 50},
       {"twice as wide", 2048, 768, 2, 100},
       {"portrait", 600, 800, 0, 0},
       {"no height", 640, 0, 0, 0},
   };
   for (const Case& c : cases)
   {
      const LiquidOverlayState s = setupLiquidOverlay(c.width, c.height, 1000);
      EXPECT_FLOAT_EQ(s.uScale, c.uScale) << c.name;
      EXPECT_EQ(s.columns, c.columns) << c.name;
      EXPECT_EQ(s.rows, 50) << c.name;
      EXPECT_FLOAT_EQ(s.phase, 2.0f) << c.name;
      EXPECT_FLOAT_EQ(s.offset, 0.025f) << c.name;
   }
}

TEST_F(LiquidOverlayTest, TwoLayersDrawStripsWithTheSecondRippleAhead)
{
   // 2048x768 gives 100 columns and 50 rows. Each row is drawn as one strip of two vertices per
   // column (200), and two layers give 100 strips.
   const LiquidOverlayState s = setupLiquidOverlay(2048, 768, 0);
   renderLiquidOverlayLayers(s, 7, 9);
   ASSERT_EQ(gRec.stripVertices.size(), 100u);
   for (S32 v : gRec.stripVertices)
      EXPECT_EQ(v, 200);
   // One bind per layer, in argument order.
   EXPECT_EQ(gRec.boundTextures, (std::vector<U32>{7, 9}));
   // Column 0 of row 0: u 0 rippled by sin(phase); the second layer by sin(phase + 10).
   EXPECT_NEAR(gRec.firstTexU[0], 0.0f, 1e-6f);
   // Strip 50 is the first row of the second layer. With the third setup argument 0, the first
   // layer's u comes out unrippled and the second is shifted by sin(10) scaled by 0.02.
   EXPECT_NEAR(gRec.firstTexU[50], std::sin(10.0f) * 0.02f, 1e-6f);
   // Depth writes go off once and back on once across both layers, and the two matrix pushes are
   // matched by pops.
   EXPECT_EQ(gRec.depthOff, 1);
   EXPECT_EQ(gRec.depthOn, 1);
   EXPECT_EQ(gRec.pushes, 2);
   EXPECT_EQ(gRec.pops, 2);
   EXPECT_FALSE(gRec.blendOn);
   EXPECT_FALSE(gRec.textureOn);
}

TEST_F(LiquidOverlayTest, MissingTexturesAndFlatGridsDrawNothing)
{
   struct Case
   {
      const char* name;
      S32 width, height;
      U32 first, second;
      size_t strips;
   };
   // A zero texture skips its layer: "second only" draws just the second layer's 50 rows. A grid
   // with no columns draws nothing even with both textures.
   const Case cases[] = {
       {"no textures", 1024, 768, 0, 0, 0},
       {"second only", 1024, 768, 0, 5, 50},
       {"portrait", 600, 800, 5, 5, 0},
       {"no height", 640, 0, 5, 5, 0},
   };
   for (const Case& c : cases)
   {
      // Reset per case, since SetUp runs once for the whole loop.
      gRec = OverlayDraw();
      renderLiquidOverlayLayers(setupLiquidOverlay(c.width, c.height, 0), c.first, c.second);
      EXPECT_EQ(gRec.stripVertices.size(), c.strips) << c.name;
      // The state changes happen whatever is drawn, and are undone.
      EXPECT_EQ(gRec.depthOff, 1) << c.name;
      EXPECT_EQ(gRec.depthOn, 1) << c.name;
      EXPECT_EQ(gRec.pushes, gRec.pops) << c.name;
      EXPECT_FALSE(gRec.blendOn) << c.name;
   }
}
} // namespace
