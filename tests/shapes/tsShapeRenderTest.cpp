// Shape instances drawn on the machine's GL (Mesa, off-screen): pixels of a
// flat-coloured cube, untextured primitives, the material set-up's GL state
// (fades, always-alpha, the colour threshold, object fade, the override
// texture's matrix), the choice of texturing methods and fog.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/consoleTestFixture.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/dglMatrix.h"
#include "dgl/dglTestUtil.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "instanceTestUtil.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMeshRender.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"

using namespace instanceTest;

namespace
{
const S32 kSize = 64;
const ColorI kRed(200, 60, 30, 255);
const ColorI kBlue(20, 40, 220, 255);

// Holds the real glDrawElements while binRecordingDrawElements sits in its place, so the hook can
// forward each draw and the test can put the entry back afterwards.
decltype(gGLCall.glDrawElements) sRealDrawElements;
// Filled by the hook with the value of gGLState.metricsBin at each draw, one entry per draw call;
// the test clears it before rendering.
std::vector<S32> sBinsSeen;
// Records the bin before forwarding, so each entry is the value the renderer set for that draw,
// not the value left once render returns.
void binRecordingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
   sBinsSeen.push_back(gGLState.metricsBin);
   sRealDrawElements(mode, count, type, indices);
}

// A 4 x 4 PNG of one colour, added to the resource manager.
void writeFlat(const char* file, const ColorI& colour)
{
   GBitmap bitmap(4, 4, false, GBitmap::RGBA);
   for (U32 y = 0; y < 4; y++)
      for (U32 x = 0; x < 4; x++)
         bitmap.setColor(x, y, colour);
   FileStream out;
   // An ASSERT in a void helper returns from writeFlat only; the calling test carries on.
   ASSERT_TRUE(gResourceManager->openFileForWrite(out, file));
   ASSERT_TRUE(bitmap.writePNG(out));
   out.close();
   // Registers the written file with the resource manager, so texture lookups by this path can
   // find it.
   gResourceManager->addResource(file);
}

// Three quads side by side in clip space (identity matrices), each one list
// primitive of two clockwise triangles, with the given material words.
Shape threeQuadsShape(U32 left, U32 middle, U32 right)
{
   Mesh m;
   // Quad edges in clip space: quad 0 spans -0.9 to -0.3, quad 1 spans -0.3 to 0.3, and quad 2
   // spans 0.3 to 0.9. In the 64-pixel viewport, column 13 maps to x = 13.5/64 × 2 − 1 ≈ -0.58
   // (left quad), column 32 to ≈ 0.02 (middle) and column 51 to ≈ 0.61 (right), which are the
   // columns the tests sample.
   const F32 xs[4] = {-0.9f, -0.3f, 0.3f, 0.9f};
   const U32 words[3] = {left, middle, right};
   for (S32 q = 0; q < 3; q++)
   {
      // Each quad's indices are offset by the vertices already added, so quad 0 uses 0..3, quad 1
      // uses 4..7 and quad 2 uses 8..11; decalShape relies on 4..7 being the middle quad.
      const U16 base = U16(m.verts.size());
      m.verts.push_back(Point3F(xs[q], -0.5f, 0));
      m.verts.push_back(Point3F(xs[q + 1], -0.5f, 0));
      m.verts.push_back(Point3F(xs[q + 1], 0.5f, 0));
      m.verts.push_back(Point3F(xs[q], 0.5f, 0));
      // Texel centres: clamped textures mix in their border at 0.
      for (S32 k = 0; k < 4; k++)
         m.tverts.push_back(Point2F(0.5f, 0.5f));
      // The corners go bottom-left, bottom-right, top-right, top-left, so 0-2-1 and 0-3-2 wind
      // against that corner order.
      const U16 tri[6] = {0, 2, 1, 0, 3, 2};
      for (U16 i : tri)
         m.indices.push_back(U16(base + i));
      // Primitive q starts at index q × 6 and takes six indices, so each quad draws with its own
      // material word.
      m.prims.push_back(Prim{S16(q * 6), 6, words[q]});
   }
   Shape s;
   s.names = {"Root", "Quads", "Detail8"};
   s.nodes = {{0, -1}};
   s.objects = {{1, 1, 0, 0}};
   s.subShapes = {{0, 0, 0, 1, 1, 0}};
   Detail d{2, 0, 0, 8.0f};
   d.maxError = -1.0f;
   s.details = {d};
   s.meshes = {m};
   s.objectStates = {{1.0f, 0, 0}};
   // Material indices are 0 for opaque red, 1 for blue with the Translucent flag and 2 for red
   // with NeverEnvMap; the material words passed in select among these.
   Material red{"flatRed.png"};
   Material glass{"flatBlue.png"};
   glass.flags = 3 | TSMaterialList::Translucent;
   Material chrome{"flatRed.png"};
   chrome.flags = 3 | TSMaterialList::NeverEnvMap;
   s.materials = {red, glass, chrome};
   return s;
}

// Runs each test against an off-screen GL context. SetUp skips the test when the context or a
// needed entry point is missing. TearDown restores the global call table and GL state only when
// SetUp got as far as changing them.
class ShapeRenderTest : public ConsoleTest
{
protected:
   // Copies of gGLCall and gGLState, taken before the context is bound and restored in TearDown.
   GLCallTable mSavedGL;
   GLState mSavedState;
   // Becomes true only once SetUp has passed every skip. TearDown checks it so that a skipped test
   // does not destroy managers it never created.
   bool mRunning = false;
   std::unique_ptr<DglTest::TempWorkingFolder> mFolder;
   std::unique_ptr<TSShape> shape;
   std::unique_ptr<TSShapeInstance> inst;

   template <class T> static void bindEntry(T& entry, const char* name)
   {
      // The entry is null when the name is not found, which the check below catches.
      entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
   }

   void SetUp() override
   {
      ConsoleTest::SetUp();
      GLTestContext& gl = GLTestContext::kept("shapes", kSize, kSize);
      if (!gl.open()) GTEST_SKIP() << "no GL context: " << gl.error;
      mSavedGL = gGLCall;
      mSavedState = gGLState;
      gl.bind();
      bindEntry(gGLCall.glActiveTextureARB, "glActiveTextureARB");
      bindEntry(gGLCall.glClientActiveTextureARB, "glClientActiveTextureARB");
      bindEntry(gGLCall.glLockArraysEXT, "glLockArraysEXT");
      bindEntry(gGLCall.glUnlockArraysEXT, "glUnlockArraysEXT");
      if (!gGLCall.glReadPixels || !gGLCall.glActiveTextureARB || !gGLCall.glClientActiveTextureARB ||
          !gGLCall.glLockArraysEXT || !gGLCall.glUnlockArraysEXT)
      {
         // Restored here because mRunning is still false, so TearDown will not restore it.
         gGLCall = mSavedGL;
         GTEST_SKIP() << "GL entry points missing";
      }
      mRunning = true;
      // Stays 1 if the query writes nothing.
      GLint units = 1;
      gGLCall.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
      // The capability flags are forced on so that method selection can reach every path;
      // individual tests switch them off case by case.
      gGLState.multitextureSupported = true;
      gGLState.texEnvCombineSupported = true;
      gGLState.compiledVertexArraySupported = true;
      gGLState.maxTextureUnits = units;
      gGLState.metricsBin = 0;

      mFolder.reset(new DglTest::TempWorkingFolder);
      // The resource manager must exist before bitmap types are registered and before writeFlat
      // opens and adds files through gResourceManager.
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setUploadsAllowed(true);
      writeFlat("shapes/flatRed.png", kRed);
      writeFlat("shapes/flatBlue.png", kBlue);
      resetGL();
   }

   void TearDown() override
   {
      if (mRunning)
      {
         // The instance was built on shape.get(), so it is released before the shape.
         inst.reset();
         shape.reset();
         // Render globals that tests set directly, such as the override texture, fog, the chosen
         // methods and objectFade, go back to defaults for the next test.
         gTSRenderState = TSShapeRenderState();
         objectFade = 1.0f;
         TSShapeInstance::destroyStatics();
         TextureManager::preDestroy();
         ResourceManager::destroy();
         TextureManager::destroy();
         mFolder.reset();
         dglResetMatrixState();
         gGLCall = mSavedGL;
         gGLState = mSavedState;
      }
      ConsoleTest::TearDown();
   }

   // Identity matrices, lighting, blending, depth test and culling off,
   // every unit plain, cleared to transparent black.
   static void resetGL()
   {
      gGLCall.glViewport(0, 0, kSize, kSize);
      for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_MODELVIEW)})
      {
         gGLCall.glMatrixMode(mode);
         gGLCall.glLoadIdentity();
      }
      gGLCall.glDisable(GL_LIGHTING);
      gGLCall.glDisable(GL_BLEND);
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      // Counts down from unit 3 to unit 0, so unit 0 is the active unit once the loop ends.
      for (GLenum unit = GL_TEXTURE0_ARB + 4; unit-- > GL_TEXTURE0_ARB;)
      {
         gGLCall.glActiveTextureARB(unit);
         gGLCall.glDisable(GL_TEXTURE_2D);
         gGLCall.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      }
      gGLCall.glClearColor(0, 0, 0, 0);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
   }

   void load(const Shape& s)
   {
      // The Prefs object lasts only for this load, so no skipped details and no triangle
      // conversion apply to this one read.
      shapeTest::Prefs prefs(0, false);
      shape = shapeTest::load(write(s, 24));
      ASSERT_TRUE(shape);
      inst.reset(new TSShapeInstance(shape.get(), true, "shapes"));
      ASSERT_TRUE(inst->getMaterialList());
      // A zero GL name would mean material 0's texture was never uploaded, which would make every
      // pixel check meaningless.
      ASSERT_NE(inst->getMaterialList()->getMaterial(0).getGLName(), 0u);
   }

   static ColorI pixel(S32 x, S32 y)
   {
      U8 rgba[4] = {};
      // Waits for all queued drawing to finish before the read.
      gGLCall.glFinish();
      // GL's window origin is at the bottom left, so y counts up from the bottom row; exactly one
      // pixel is read, as four bytes.
      gGLCall.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      return ColorI(rgba[0], rgba[1], rgba[2], rgba[3]);
   }

   static bool closeTo(const ColorI& a, const ColorI& b, S32 tolerance)
   {
      // Compares red, green and blue only; tests check alpha separately where it matters.
      return std::abs(S32(a.red) - S32(b.red)) <= tolerance &&
             std::abs(S32(a.green) - S32(b.green)) <= tolerance &&
             std::abs(S32(a.blue) - S32(b.blue)) <= tolerance;
   }

   static std::string text(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
   }

   static bool enabled(GLenum cap) { return gGLCall.glIsEnabled(cap) != 0; }
   static bool depthWrites()
   {
      GLboolean on = GL_FALSE;
      gGLCall.glGetBooleanv(GL_DEPTH_WRITEMASK, &on);
      return on != 0;
   }
   static F32 colourAlpha()
   {
      GLfloat c[4] = {};
      // The alpha of the current vertex colour, which material setup and fades send through
      // glColor.
      gGLCall.glGetFloatv(GL_CURRENT_COLOR, c);
      return c[3];
   }
   static GLint integer(GLenum what)
   {
      GLint v = -1;
      gGLCall.glGetIntegerv(what, &v);
      return v;
   }
   static GLint texEnv(GLenum what)
   {
      GLint v = -1;
      gGLCall.glGetTexEnviv(GL_TEXTURE_ENV, what, &v);
      return v;
   }

   // A camera 10 units down -y from the cube shape's cube (at z 2).
   static void cubeCamera()
   {
      gGLCall.glMatrixMode(GL_PROJECTION);
      // Symmetric frustum with a half-width of 0.5 at near plane 1, clipping beyond 100.
      dglSetFrustum(-0.5, 0.5, -0.5, 0.5, 1, 100);
      gGLCall.glMatrixMode(GL_MODELVIEW);
      MatrixF view(true);
      view.setPosition(Point3F(0, 10, -2));
      dglLoadMatrix(view);
   }
};
} // namespace

TEST_F(ShapeRenderTest, CubeShowsItsFlatMaterialAndCountsAsShapes)
{
   Shape s = cubeShape();
   s.materials = {{"flatRed.png"}};
   load(s);
   cubeCamera();
   // The hook is installed only around render and is taken out before any pixel read, so later
   // draws go straight to GL.
   sRealDrawElements = gGLCall.glDrawElements;
   gGLCall.glDrawElements = binRecordingDrawElements;
   sBinsSeen.clear();
   // Selects detail 0 at intra-detail 1; animate then works out transforms from that choice before
   // render.
   inst->setCurrentDetail(0, 1.0f);
   inst->animate();
   inst->render();
   gGLCall.glDrawElements = sRealDrawElements;

   EXPECT_TRUE(closeTo(pixel(kSize / 2, kSize / 2), kRed, 1)) << text(pixel(kSize / 2, kSize / 2)) << " "
                                                              << "centre";
   EXPECT_TRUE(closeTo(pixel(0, 0), ColorI(0, 0, 0, 0), 0)) << text(pixel(0, 0)) << " "
                                                            << "corner: the clear colour";
   ASSERT_FALSE(sBinsSeen.empty());
   // Every draw of the shape must run in metrics bin 3, and the bin must be back to 0 once render
   // returns.
   for (S32 bin : sBinsSeen)
      EXPECT_EQ(bin, 3);
   EXPECT_EQ(gGLState.metricsBin, 0);
   // The draw leaves its GL state off again.
   EXPECT_FALSE(enabled(GL_TEXTURE_2D));
   EXPECT_FALSE(enabled(GL_CULL_FACE));
   EXPECT_FALSE(enabled(GL_BLEND));
}

TEST_F(ShapeRenderTest, PrimitiveWithoutMaterialDrawsUntexturedAndOpaque)
{
   load(threeQuadsShape(0, TSDrawPrimitive::NoMaterial, 0));
   inst->render(0, 1.0f);
   const ColorI left = pixel(kSize / 2 - 19, kSize / 2);
   const ColorI middle = pixel(kSize / 2, kSize / 2);
   const ColorI right = pixel(kSize / 2 + 19, kSize / 2);
   EXPECT_TRUE(closeTo(left, kRed, 1)) << "left";
   // Unlit: the doubling combiner's half-grey colour, untextured.
   EXPECT_TRUE(closeTo(middle, ColorI(128, 128, 128, 255), 1)) << "middle";
   EXPECT_EQ(middle.alpha, 255);
   // The right quad follows the material-less primitive in the same mesh, so red there shows that
   // texturing was switched back on and not left off.
   EXPECT_TRUE(closeTo(right, kRed, 1)) << "right: texturing back on";
}

TEST_F(ShapeRenderTest, FadesAndAlwaysAlphaMakeMaterialsTranslucent)
{
   load(threeQuadsShape(0, 0, 0));
   TSMaterialList* list = inst->getMaterialList();
   // alwaysAlphaValue is 0.7 when always-alpha is on. The expected alpha is the fade times that
   // value, so "both" gives 0.5 × 0.7 = 0.35. Blending goes on and depth writes go off together
   // whenever the alpha is below 1.
   struct Case
   {
      const char* name;
      bool alwaysAlpha;
      F32 fade; // 1: no setFade
      bool blend;
      F32 alpha;
   } cases[] = {
       {"opaque", false, 1.0f, false, 1.0f},
       {"faded", false, 0.5f, true, 0.5f},
       {"always alpha", true, 1.0f, true, 0.7f},
       {"both", true, 0.5f, true, 0.35f},
   };
   for (const Case& c : cases)
   {
      gTSRenderState.alwaysAlpha = c.alwaysAlpha;
      gTSRenderState.alwaysAlphaValue = c.alwaysAlpha ? 0.7f : 1.0f;
      TSMesh::beginMaterials();
      // setFade is called only for cases below 1, so "opaque" and "always alpha" check
      // setupMaterial with no fade at all.
      if (c.fade < 1.0f) TSMesh::setFade(c.fade);
      TSMesh::setupMaterial(0, list);
      EXPECT_EQ(enabled(GL_BLEND), c.blend) << c.name;
      EXPECT_EQ(depthWrites(), !c.blend) << c.name;
      EXPECT_NEAR(gTSMeshState.currentAlpha, c.alpha, 1e-6f) << c.name;
      EXPECT_NEAR(colourAlpha(), c.alpha, 1e-6f) << c.name;
      if (c.fade < 1.0f)
      {
         // After clearFade, a second setupMaterial must turn blending off again, unless
         // always-alpha keeps it on.
         TSMesh::clearFade();
         TSMesh::setupMaterial(0, list);
         EXPECT_EQ(enabled(GL_BLEND), c.alwaysAlpha) << c.name << " cleared";
         EXPECT_FALSE(gTSMeshState.fading) << c.name;
      }
      TSMesh::endMaterials();
   }
}

TEST_F(ShapeRenderTest, FadedObjectWithTheCurrentMaterialStillFades)
{
   // Two objects' draws of one material: the fade between them must reach GL.
   load(threeQuadsShape(0, 0, 0));
   TSMaterialList* list = inst->getMaterialList();
   TSMesh::beginMaterials();
   TSMesh::setupMaterial(0, list);
   EXPECT_FALSE(enabled(GL_BLEND));
   TSMesh::setFade(0.5f);
   // Material 0 is already current here, yet the mesh draw must still apply the new fade, so
   // blending turns on with no change of material.
   shape->meshes[0]->render(0, 0, list);
   EXPECT_TRUE(enabled(GL_BLEND));
   TSMesh::clearFade();
   shape->meshes[0]->render(0, 0, list);
   EXPECT_FALSE(enabled(GL_BLEND));
   TSMesh::endMaterials();
}

TEST_F(ShapeRenderTest, ColourSentOnlyForMovesAboveAThousandth)
{
   load(threeQuadsShape(0, 0, 0));
   // Lit, so the self-illumination colour leaves the GL colour alone.
   gGLCall.glEnable(GL_LIGHTING);
   struct Case
   {
      F32 fade;
      F32 glAlpha;
   } cases[] = {{0.999f, 1.0f}, {0.998f, 0.998f}};
   for (const Case& c : cases)
   {
      TSMesh::beginMaterials();
      TSMesh::setupMaterial(0, inst->getMaterialList());
      TSMesh::setFade(c.fade);
      EXPECT_NEAR(gTSMeshState.currentAlpha, c.fade, 1e-7f);
      EXPECT_NEAR(colourAlpha(), c.glAlpha, 1e-6f) << c.fade;
      TSMesh::clearFade();
      TSMesh::endMaterials();
   }
   // Lighting stays as the test set it, then goes off so that later draws are unlit.
   EXPECT_TRUE(enabled(GL_LIGHTING));
   gGLCall.glDisable(GL_LIGHTING);
}

TEST_F(ShapeRenderTest, ObjectFadeBlendsThroughTheConstantAlpha)
{
   load(threeQuadsShape(0, 0, 0));
   TSMaterialList* list = inst->getMaterialList();
   objectFade = 0.5f;
   TSMesh::beginMaterials();
   struct Case
   {
      U32 material;
      GLint destination;
   } cases[] = {{0, GL_ONE_MINUS_SRC_ALPHA}, {1, GL_ONE}, {0, GL_ONE_MINUS_SRC_ALPHA}};
   for (const Case& c : cases)
   {
      TSMesh::setupMaterial(c.material, list);
      EXPECT_TRUE(enabled(GL_BLEND)) << c.material;
      EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA) << c.material;
      EXPECT_EQ(integer(GL_BLEND_DST), c.destination) << c.material;
      GLfloat constant[4] = {};
      // The constant colour of the texture environment carries the object fade in its alpha. The
      // combiner replaces the alpha with that constant, so fragment alpha is 0.5 whatever the
      // texel holds.
      gGLCall.glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
      EXPECT_FLOAT_EQ(constant[3], 0.5f) << c.material;
      EXPECT_EQ(texEnv(GL_COMBINE_ALPHA), GL_REPLACE) << c.material;
      EXPECT_EQ(texEnv(GL_SOURCE0_ALPHA), GL_CONSTANT) << c.material;
   }
   TSMesh::endMaterials();

   // Drawn over black: half the colour.
   resetGL();
   inst->render(0, 1.0f);
   // Red (200, 60, 30) at alpha 0.5 over black gives (100, 30, 15).
   EXPECT_TRUE(closeTo(pixel(kSize / 2, kSize / 2), ColorI(100, 30, 15, 255), 2))
       << text(pixel(kSize / 2, kSize / 2)) << " "
       << "half over black";

   // At 1 the step is skipped: an opaque material stays unblended.
   objectFade = 1.0f;
   TSMesh::beginMaterials();
   TSMesh::setupMaterial(0, list);
   EXPECT_FALSE(enabled(GL_BLEND));
   TSMesh::endMaterials();
}

TEST_F(ShapeRenderTest, OverrideTextureKeepsTranslucentMaterialsOwnTextureMatrix)
{
   load(threeQuadsShape(0, 0, 0));
   TSMaterialList* list = inst->getMaterialList();
   TextureRef over("shapes/flatBlue.png");
   ASSERT_TRUE(over);
   gTSRenderState.overrideTextureOn = true;
   gTSRenderState.overrideTexture = over;
   gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
   // Read on unit 0, active at this point, before any material setup, as the baseline depth.
   const GLint baseDepth = integer(GL_TEXTURE_STACK_DEPTH);
   TSMesh::beginMaterials();
   struct Case
   {
      U32 material;
      GLint depth; // texture matrices on the base unit's stack
      U32 bound;
   } cases[] = {{1, baseDepth + 1, list->getMaterial(1).getGLName()},
                {0, baseDepth, over.getGLName()},
                {1, baseDepth + 1, list->getMaterial(1).getGLName()}};
   for (const Case& c : cases)
   {
      TSMesh::setupMaterial(c.material, list);
      EXPECT_EQ(integer(GL_TEXTURE_STACK_DEPTH), c.depth) << c.material;
      EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), c.bound) << c.material;
   }
   EXPECT_TRUE(gTSMeshState.textureMatrixPushed);
   // endMaterials pops the pushed matrix back to the baseline and clears the flag.
   TSMesh::endMaterials();
   EXPECT_EQ(integer(GL_TEXTURE_STACK_DEPTH), baseDepth);
   EXPECT_FALSE(gTSMeshState.textureMatrixPushed);
}

TEST_F(ShapeRenderTest, TexturingMethodsByUnitsAndExtensions)
{
   load(threeQuadsShape(0, 0, 0));
   // With both limits at detail 0, detail 0 qualifies for detail and environment mapping, and
   // detail 1 (checked at the end) qualifies for neither.
   inst->mMaxDetailMapDL = 0;
   inst->mMaxEnvironmentMapDL = 0;
   TextureRef chrome("shapes/flatBlue.png");
   inst->setEnvironmentMap(chrome);
   inst->mEnvironmentMapAlpha = 1.0f;
   inst->mAllowTwoPassEnvironmentMap = true;
   inst->mAllowTwoPassDetailMap = true;
   typedef TSShapeRenderState R;
   struct Case
   {
      const char* name;
      bool multitexture, combine;
      S32 units;
      bool environment, fromBaseAlpha;
      F32 intra;
      S32 env, detail, fog;
      S32 baseUnit, envUnit, detailUnit, fogUnit; // -1: not checked
   } cases[] = {
       {"two units", true, true, 2, false, true, 1.0f, R::NoEnvironmentMap, R::DetailMapOneUnit,
        R::FogTwoPass, 0, -1, 1, -1},
       {"four units", true, true, 4, false, true, 1.0f, R::NoEnvironmentMap, R::DetailMapOneUnit,
        R::FogOneUnit, 0, -1, 1, 2},
       {"no multitexture", false, true, 4, true, true, 1.0f, R::NoEnvironmentMap, R::DetailMapTwoPass,
        R::FogTwoPass, 0, -1, -1, -1},
       {"no combine", true, false, 4, true, true, 1.0f, R::EnvironmentMapTwoPass, R::DetailMapTwoPass,
        R::FogTwoPass, 0, -1, -1, -1},
       {"detail under units", true, true, 3, false, true, 0.4f, R::NoEnvironmentMap, R::DetailMapTwoUnits,
        R::FogTwoPass, 1, -1, 0, -1},
       {"detail under, fog unit", true, true, 4, false, true, 0.4f, R::NoEnvironmentMap, R::DetailMapTwoUnits,
        R::FogOneUnit, 1, -1, 0, 3},
       {"env in one unit", true, true, 4, true, true, 1.0f, R::EnvironmentMapOneUnit, R::DetailMapOneUnit,
        R::FogOneUnit, 0, 1, 2, 3},
       {"env in three units", true, true, 4, true, false, 1.0f, R::EnvironmentMapThreeUnits,
        R::DetailMapTwoPass, R::FogTwoPass, 0, 1, -1, -1},
       {"env pass with two units", true, true, 2, true, false, 1.0f, R::EnvironmentMapTwoPass,
        R::DetailMapOneUnit, R::FogTwoPass, 0, -1, 1, -1},
   };
   // Examples from the table: two units hold base and detail, so fog falls back to a pass, and
   // four units give fog unit 2. An intra-detail of 0.4 switches detail to two units, with the
   // base on unit 1 and the detail on unit 0. When the environment map does not come from base
   // alpha, four units give it three units and push detail to a pass.
   for (const Case& c : cases)
   {
      gGLState.multitextureSupported = c.multitexture;
      gGLState.texEnvCombineSupported = c.combine;
      gGLState.maxTextureUnits = c.units;
      inst->mEnvironmentMapOn = c.environment;
      inst->mEnvironmentMapFromBaseAlpha = c.fromBaseAlpha;
      // Fog is set on (amount 0.5) in every case, so a fog method is always chosen.
      TSShapeInstance::setupFog(0.5f, ColorF(0.2f, 0.4f, 0.6f));
      inst->selectTexturingMethods(0, c.intra);
      EXPECT_EQ(gTSRenderState.environmentMethod, c.env) << c.name;
      EXPECT_EQ(gTSRenderState.detailMethod, c.detail) << c.name;
      EXPECT_EQ(gTSRenderState.fogMethod, c.fog) << c.name;
      EXPECT_EQ(gTSRenderState.baseUnit, c.baseUnit) << c.name;
      if (c.envUnit >= 0)
      {
         EXPECT_EQ(gTSRenderState.environmentUnit, c.envUnit) << c.name;
      }
      if (c.detailUnit >= 0)
      {
         EXPECT_EQ(gTSRenderState.detailUnit, c.detailUnit) << c.name;
      }
      if (c.fogUnit >= 0)
      {
         EXPECT_EQ(gTSRenderState.fogUnit, c.fogUnit) << c.name;
      }
   }

   // The preferences switch the extensions off like missing ones.
   gGLState.multitextureSupported = gGLState.texEnvCombineSupported = true;
   gGLState.maxTextureUnits = 4;
   Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", true);
   inst->selectTexturingMethods(0, 1.0f);
   EXPECT_EQ(gTSRenderState.detailMethod, R::DetailMapTwoPass);
   EXPECT_EQ(gTSRenderState.environmentMethod, R::NoEnvironmentMap);
   Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
   Con::setBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine", true);
   inst->selectTexturingMethods(0, 1.0f);
   EXPECT_EQ(gTSRenderState.environmentMethod, R::EnvironmentMapTwoPass);
   Con::setBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine", false);
   // No pass allowed: nothing.
   inst->mAllowTwoPassDetailMap = false;
   gGLState.multitextureSupported = false;
   inst->selectTexturingMethods(0, 1.0f);
   // With no multitexture and no second pass allowed, no detail method is left.
   EXPECT_EQ(gTSRenderState.detailMethod, R::NoDetailMap);
   // Past the detail-map level: none wanted.
   gGLState.multitextureSupported = true;
   // Detail 1 lies past both limits set to 0 above; the environment map alpha reads 1 there.
   inst->selectTexturingMethods(1, 1.0f);
   EXPECT_EQ(gTSRenderState.detailMethod, R::NoDetailMap);
   EXPECT_EQ(gTSRenderState.environmentMethod, R::NoEnvironmentMap);
   EXPECT_FLOAT_EQ(gTSRenderState.environmentMapAlpha, 1.0f);
}

TEST_F(ShapeRenderTest, FogSwitchesOnAboveOneSixtyFourth)
{
   struct Case
   {
      F32 amount;
      bool on;
   } cases[] = {{1.0f / 64.0f, false}, {0.02f, true}, {0.0f, false}};
   for (const Case& c : cases)
   {
      TSShapeInstance::setupFog(c.amount, ColorF(1.0f, 0.5f, 0.0f));
      EXPECT_EQ(gTSRenderState.fogOn, c.on) << c.amount;
      EXPECT_FLOAT_EQ(gTSRenderState.fogAmount, c.amount);
   }
   // The fog texture carries the colour, and the amount as alpha when the
   // preference asks for it.
   TSShapeInstance::smFogTexture = true;
   TSShapeInstance::setupFog(0.5f, ColorF(1.0f, 0.5f, 0.0f));
   TSShapeInstance::smFogTexture = false;
   ASSERT_TRUE(TSShapeInstance::smFogTextureHandle);
   GBitmap* bitmap = TSShapeInstance::smFogTextureHandle->getBitmap();
   ASSERT_TRUE(bitmap);
   EXPECT_EQ(std::string(TSShapeInstance::smFogTextureHandle->getName()), "fog_texture");
   const U8* texel = bitmap->getAddress(7, 7);
   // Colour (1, 0.5, 0) and amount 0.5 come out as 255, 127, 0 with alpha 127, so 0.5 is not
   // rounded up to 128.
   EXPECT_EQ(texel[0], 255);
   EXPECT_EQ(texel[1], 127);
   EXPECT_EQ(texel[2], 0);
   EXPECT_EQ(texel[3], 127);
}

TEST_F(ShapeRenderTest, NeverEnvironmentMappedMaterialKeepsFullAlpha)
{
   load(threeQuadsShape(0, 0, 0));
   TSMaterialList* list = inst->getMaterialList();
   // One-unit environment mapping on unit 1 at alpha 0.5 is set directly, without
   // selectTexturingMethods.
   gTSRenderState.environmentMethod = TSShapeRenderState::EnvironmentMapOneUnit;
   gTSRenderState.environmentUnit = 1;
   gTSRenderState.environmentMapAlpha = 0.5f;
   TSMesh::beginMaterials();
   TSMesh::setupMaterial(0, list);
   EXPECT_FLOAT_EQ(gTSMeshState.materialAlphaFactor, 0.5f);
   // Material 0 takes the 0.5 factor. Material 2 keeps 1 and has unit 1 switched off, and going
   // back to material 0 switches the unit on again.
   TSMesh::setupMaterial(2, list); // never environment-mapped
   EXPECT_FLOAT_EQ(gTSMeshState.materialAlphaFactor, 1.0f);
   gGLCall.glActiveTextureARB(GL_TEXTURE1_ARB);
   EXPECT_FALSE(enabled(GL_TEXTURE_2D)) << "its environment unit is off";
   gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
   TSMesh::setupMaterial(0, list);
   gGLCall.glActiveTextureARB(GL_TEXTURE1_ARB);
   EXPECT_TRUE(enabled(GL_TEXTURE_2D)) << "and back on";
   gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
   TSMesh::endMaterials();
}

namespace
{
// The three red quads with a blue decal over the middle one.
Shape decalShape()
{
   Shape s = threeQuadsShape(0, 0, 0);
   s.names.push_back("Sticker");
   s.decals = {{3, 1, 1, 0}};
   s.subShapes = {{0, 0, 0, 1, 1, 1}};
   s.decalStates = {0};
   Mesh decal;
   decal.type = 2;
   decal.prims = {{0, 6, 0}};
   // Indices 4 to 7 are the middle quad's vertices, in the same winding the quads use.
   decal.indices = {4, 6, 5, 4, 7, 6};
   // Material 1 is the translucent blue.
   decal.decalMaterial = 1;
   s.meshes.push_back(decal);
   return s;
}
} // namespace

TEST_F(ShapeRenderTest, DecalsDrawOverTheirTargetUnlessHidden)
{
   load(decalShape());
   ASSERT_EQ(inst->mDecalObjects.size(), 1u);
   struct Case
   {
      const char* name;
      S32 frame;
      F32 visibility;
      bool drawDecals;
      ColorI middle, side;
   } cases[] = {
       // Decals modulate without the doubling combiner: unlit, half the texel.
       {"shown", 0, 1.0f, true, ColorI(10, 20, 110, 255), kRed},
       {"frame -1", -1, 1.0f, true, kRed, kRed},
       {"decals off", 0, 1.0f, false, kRed, kRed},
       {"target invisible", 0, 0.0f, true, ColorI(0, 0, 0, 255), ColorI(0, 0, 0, 255)},
   };
   for (const Case& c : cases)
   {
      // Each case starts from a reset, cleared frame, so no earlier draw shows through.
      resetGL();
      inst->mDecalObjects[0].frame = c.frame;
      inst->mMeshObjects[0].visibility = c.visibility;
      TSShapeInstance::smDrawDecals = c.drawDecals;
      inst->render(0, 1.0f);
      EXPECT_TRUE(closeTo(pixel(kSize / 2, kSize / 2), c.middle, 1))
          << text(pixel(kSize / 2, kSize / 2)) << " " << c.name;
      EXPECT_TRUE(closeTo(pixel(kSize / 2 - 19, kSize / 2), c.side, 1))
          << text(pixel(kSize / 2 - 19, kSize / 2)) << " " << c.name;
      // The polygon offset fill must be off again after every render.
      EXPECT_FALSE(enabled(GL_POLYGON_OFFSET_FILL)) << c.name;
   }
   // smDrawDecals is static, so it is restored for later tests.
   TSShapeInstance::smDrawDecals = true;
}

TEST_F(ShapeRenderTest, DetailMapInAUnitMatchesTheDetailPass)
{
   Shape s = threeQuadsShape(0, 0, 0);
   s.materials.push_back(Material{"grain.png"});
   writeFlat("shapes/grain.png", ColorI(128, 64, 255, 255));
   load(s);
   TSMaterialList* list = inst->getMaterialList();
   // Material 0's detail map is set to material index 3, the grain.png texture added above.
   list->mDetailMaps[0] = 3;
   shape->meshes[0]->meshType |= 0x40000000u;
   inst->mMaxDetailMapDL = 0;
   // Twice the base times the detail texel, both ways.
   const ColorI expected(201, 30, 60, 255);
   struct Case
   {
      const char* name;
      bool multitexture;
      S32 method;
   } cases[] = {{"one unit", true, TSShapeRenderState::DetailMapOneUnit},
                {"second pass", false, TSShapeRenderState::DetailMapTwoPass}};
   for (const Case& c : cases)
   {
      resetGL();
      // The one-unit case needs multitexture; with it off, detail falls back to a second pass.
      gGLState.multitextureSupported = c.multitexture;
      inst->render(0, 1.0f);
      EXPECT_EQ(gTSRenderState.detailMethod, c.method) << c.name;
      EXPECT_TRUE(closeTo(pixel(kSize / 2, kSize / 2), expected, 2))
          << text(pixel(kSize / 2, kSize / 2)) << " " << c.name;
   }
   // A material without a detail map is left alone.
   list->mDetailMaps[0] = -1;
   gGLState.multitextureSupported = true;
   resetGL();
   inst->render(0, 1.0f);
   EXPECT_TRUE(closeTo(pixel(kSize / 2, kSize / 2), kRed, 1));
}

TEST_F(ShapeRenderTest, FogInAUnitMatchesTheFogPass)
{
   load(threeQuadsShape(0, 1, 0));
   const ColorF fog(0.0f, 1.0f, 0.0f);
   const F32 amount = 0.25f;
   TSShapeInstance::setupFog(amount, fog);
   // Opaque sides: three quarters red, a quarter fog colour.
   const ColorI foggedRed(150, 45 + 64, 23, 255);
   struct Case
   {
      const char* name;
      S32 units;
      S32 method;
   } cases[] = {{"own unit", 4, TSShapeRenderState::FogOneUnit},
                {"second pass", 1, TSShapeRenderState::FogTwoPass}};
   for (const Case& c : cases)
   {
      resetGL();
      gGLState.maxTextureUnits = c.units;
      inst->render(0, 1.0f);
      EXPECT_EQ(gTSRenderState.fogMethod, c.method) << c.name;
      EXPECT_TRUE(closeTo(pixel(kSize / 2 - 19, kSize / 2), foggedRed, 2))
          << text(pixel(kSize / 2 - 19, kSize / 2)) << " " << c.name;
   }
   // The translucent middle under the fog pass: its alpha shrinks by the
   // fog amount and the fog draw leaves it out, so blue at three quarters.
   const ColorI middle = pixel(kSize / 2, kSize / 2);
   EXPECT_TRUE(closeTo(middle, ColorI(15, 30, 165, 255), 2))
       << S32(middle.red) << " " << S32(middle.green) << " " << S32(middle.blue);
   // An amount of 0 turns fog off for later tests.
   TSShapeInstance::setupFog(0.0f, fog);
}

TEST_F(ShapeRenderTest, FogUnitSkipsAdditiveMaterialsUntilAnotherComes)
{
   Shape s = threeQuadsShape(0, 0, 0);
   s.materials[1].flags = 3 | TSMaterialList::Translucent | TSMaterialList::Additive;
   load(s);
   TSMaterialList* list = inst->getMaterialList();
   TSShapeInstance::setupFog(0.25f, ColorF(0, 1, 0));
   // The fog method and unit are set directly, not selected.
   gTSRenderState.fogMethod = TSShapeRenderState::FogOneUnit;
   gTSRenderState.fogUnit = 1;
   struct Case
   {
      U32 material;
      bool fogUnitOn;
      F32 fogAlphaFactor;
   } cases[] = {{0, true, 1.0f}, {1, false, 0.75f}, {2, true, 1.0f}, {1, false, 0.75f}, {0, true, 1.0f}};
   TSMesh::beginMaterials();
   for (const Case& c : cases)
   {
      TSMesh::setupMaterial(c.material, list);
      gGLCall.glActiveTextureARB(GL_TEXTURE1_ARB);
      EXPECT_EQ(enabled(GL_TEXTURE_2D), c.fogUnitOn) << c.material;
      gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
      EXPECT_FLOAT_EQ(gTSMeshState.fogAlphaFactor, c.fogAlphaFactor) << c.material;
   }
   TSMesh::endMaterials();
   // endMaterials leaves unit 1 disabled.
   gGLCall.glActiveTextureARB(GL_TEXTURE1_ARB);
   EXPECT_FALSE(enabled(GL_TEXTURE_2D));
   gGLCall.glActiveTextureARB(GL_TEXTURE0_ARB);
}
