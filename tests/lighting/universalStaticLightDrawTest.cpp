// Placed lights on Mesa: the editor's marker of a light, and the slabs a
// volume light is drawn from.

#include "lightingTestFixture.h"
#include "glTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dgl/dglMatrix.h"
#include "editors/missionEditing.h"
#include "game/fx/volumeLight.h"
#include "lighting/qkUniversalStaticLight.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneState.h"

namespace
{
// A light given its data block directly, without the Sim.
class MarkedLight : public qkUniversalStaticLight
{
public:
   void use(qkUniversalStaticLightData* data)
   {
      mLightData = data;
      mFxData = data;
   }
};

// What the slab routines hand GL, vertex by vertex.
struct SlabVertex
{
   Point3F point;
   F32 s, t;
   ColorF colour;
};
std::vector<SlabVertex> sVertices;
std::vector<GLenum> sPrimitives;
ColorF sColour;
F32 sS = 0, sT = 0;
void GLAPIENTRY recordBegin(GLenum mode)
{
   sPrimitives.push_back(mode);
}
void GLAPIENTRY recordEnd() {}
void GLAPIENTRY recordColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
   sColour = ColorF(r, g, b, a);
}
void GLAPIENTRY recordTexCoord(GLfloat s, GLfloat t)
{
   sS = s, sT = t;
}
void GLAPIENTRY recordVertex(GLfloat x, GLfloat y, GLfloat z)
{
   sVertices.push_back(SlabVertex{Point3F(x, y, z), sS, sT, sColour});
}
} // namespace

class LightDrawTest : public LightingGLTest
{
protected:
   // Colour near screen point (x, y) (y up): the brightest of the 3 x 3
   // pixels around it, as a one-pixel line may fall either side.
   static ColorI around(S32 x, S32 y)
   {
      ColorI best(0, 0, 0, 0);
      for (S32 dy = -1; dy <= 1; dy++)
         for (S32 dx = -1; dx <= 1; dx++)
         {
            U8 rgba[4];
            gGLCall.glReadPixels(x + dx, y + dy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            if (rgba[0] + rgba[1] + rgba[2] > best.red + best.green + best.blue)
               best = ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
         }
      return best;
   }

   void recordSlabs()
   {
      sVertices.clear();
      sPrimitives.clear();
      gGLCall.glBegin = recordBegin;
      gGLCall.glEnd = recordEnd;
      gGLCall.glColor4f = recordColour;
      gGLCall.glTexCoord2f = recordTexCoord;
      gGLCall.glVertex3f = recordVertex;
   }
   void stopRecording()
   {
      gGLCall.glBegin = mSavedGL.glBegin;
      gGLCall.glEnd = mSavedGL.glEnd;
      gGLCall.glColor4f = mSavedGL.glColor4f;
      gGLCall.glTexCoord2f = mSavedGL.glTexCoord2f;
      gGLCall.glVertex3f = mSavedGL.glVertex3f;
   }
};

// In the editor a light shows a green line up its z axis, its radius long,
// and yellow lines along its cone; outside the editor nothing.
TEST_F(LightDrawTest, EditorMarkerShowsTheAxisAndTheCone)
{
   Platform::setWindowSize(Size, Size);
   qkUniversalStaticLightData data;
   data.mRadius = 5.0f;
   data.mSpotAngle = 180.0f; // the cone's edges lie flat: (±5, 0, 0), (0, ±5, 0)
   MarkedLight light;
   light.use(&data);
   MatrixF at(true);
   at.setPosition(Point3F(0, 10, 0));
   light.setRenderTransform(at);
   // Looking along +y from the origin, 90 degrees: 1.6 pixels a unit at 10.
   SceneState state(nullptr, 1, -1, 1, -1, 1, 1, 1000, RectI(0, 0, Size, Size), Point3F(0, 0, 0),
                    MatrixF(true), 500.0f, 1000.0f, ColorF(0, 0, 0, 1), 0, nullptr, TextureRef(), 1.0f);
   const S32 c = Size / 2;
   for (bool editing : {true, false})
   {
      gMissionEditing = editing;
      gGLCall.glClearDepth(1.0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      light.renderObject(&state, nullptr);
      const ColorI up = around(c, c + 5), right = around(c + 5, c), left = around(c - 5, c);
      const ColorI beyond = around(c, c + 12); // past the radius
      if (editing)
      {
         EXPECT_EQ(up, ColorI(0, 255, 0, 255));
         EXPECT_EQ(right, ColorI(255, 255, 0, 255));
         EXPECT_EQ(left, ColorI(255, 255, 0, 255));
      }
      else
      {
         EXPECT_EQ(up.green, 0);
         EXPECT_EQ(right.red, 0);
      }
      EXPECT_EQ(beyond.green, 0) << editing;
   }
   gMissionEditing = false;
   gGLCall.glDisable(GL_DEPTH_TEST);
}

// One slab: foot points at p3 mirrored, on the axis and at p3, tails at p1,
// over the axis and at p2; along y the coordinates trade places.
TEST_F(LightDrawTest, SlabStripsLayTwoQuadsFromFootToTail)
{
   const ColorF foot(1, 0, 0, 1), tail(0, 0, 1, 0.5f);
   recordSlabs();
   qkUniversalStaticLight::drawSlabStripX(0.25f, Point3F(1, -2, 5), Point3F(1, 2, 5), Point3F(0.5f, 1, 0),
                                          foot, tail);
   qkUniversalStaticLight::drawSlabStripY(0.75f, Point3F(-2, 1, 5), Point3F(2, 1, 5), Point3F(1, 0.5f, 0),
                                          foot, tail);
   stopRecording();
   struct Expected
   {
      Point3F point;
      F32 s, t;
      bool foot;
   };
   const Expected expected[] = {
       // along x, texture (0.25, t)
       {{0.5f, -1, 0}, 0.25f, 0, true},
       {{0.5f, 0, 0}, 0.25f, 0.5f, true},
       {{1, 0, 5}, 0.25f, 0.5f, false},
       {{1, -2, 5}, 0.25f, 0, false},
       {{1, 0, 5}, 0.25f, 0.5f, false},
       {{0.5f, 0, 0}, 0.25f, 0.5f, true},
       {{0.5f, 1, 0}, 0.25f, 1, true},
       {{1, 2, 5}, 0.25f, 1, false},
       // along y, texture (t, 0.75)
       {{-1, 0.5f, 0}, 0, 0.75f, true},
       {{0, 0.5f, 0}, 0.5f, 0.75f, true},
       {{0, 1, 5}, 0.5f, 0.75f, false},
       {{-2, 1, 5}, 0, 0.75f, false},
       {{0, 1, 5}, 0.5f, 0.75f, false},
       {{0, 0.5f, 0}, 0.5f, 0.75f, true},
       {{1, 0.5f, 0}, 1, 0.75f, true},
       {{2, 1, 5}, 1, 0.75f, false},
   };
   EXPECT_EQ(sPrimitives, (std::vector<GLenum>{GL_QUADS, GL_QUADS}));
   ASSERT_EQ(sVertices.size(), sizeof(expected) / sizeof(expected[0]));
   for (U32 i = 0; i < sVertices.size(); i++)
   {
      const SlabVertex& got = sVertices[i];
      EXPECT_EQ(got.point, expected[i].point) << i;
      EXPECT_FLOAT_EQ(got.s, expected[i].s) << i;
      EXPECT_FLOAT_EQ(got.t, expected[i].t) << i;
      EXPECT_EQ(got.colour, expected[i].foot ? foot : tail) << i;
   }

   // A volume light draws its foot and then one slab per step and edge,
   // each tail on the ray from the light point through its foot point.
   std::unique_ptr<volumeLight> shaft(new volumeLight);
   shaft->mXExtent = 2;
   shaft->mYExtent = 4;
   shaft->mSubdivideU = 2;
   shaft->mSubdivideV = 3;
   shaft->mLPDistance = 4;
   shaft->mShootDistance = 10;
   recordSlabs();
   shaft->renderVolume();
   stopRecording();
   ASSERT_EQ(sPrimitives.size(), 1u + 3u + 4u);
   ASSERT_EQ(sVertices.size(), 4u + 8u * 7u);
   const Point3F lightPoint(0, 0, -4);
   for (U32 slab = 0; slab < 7; slab++)
   {
      // Foot corners (vertices 0 and 6) and their tails (3 and 7).
      const SlabVertex* v = &sVertices[4 + slab * 8];
      const U32 pairs[2][2] = {{0, 3}, {6, 7}};
      for (const auto& pair : pairs)
      {
         Point3F ray = v[pair[0]].point - lightPoint;
         ray.normalize();
         const Point3F reached = v[pair[0]].point + ray * 10.0f;
         EXPECT_NEAR((reached - v[pair[1]].point).len(), 0.0f, 1e-4f) << slab << " " << pair[0];
      }
   }
}
