// The GL entry table without a driver: stubs, debug-mode wrappers and
// extension detection over scripted driver functions.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "console/consoleTestFixture.h"

namespace
{
   // Driver functions are plain function pointers without context, so the recorders write these
   // globals; SetUp resets the lists and the draw count.
   std::vector<GLint> gElements;
   std::vector<GLenum> gBegins;
   S32 gDrawCalls = 0;
   GLenum gLastMode = 0;
   const char* gExtensionString = nullptr;
   const char* gRendererString = nullptr;

   void recordArrayElement(GLint i) { gElements.push_back(i); }
   void recordBegin(GLenum mode) { gBegins.push_back(mode); }
   void recordEnd() {}
   void recordDrawArrays(GLenum mode, GLint, GLsizei)
   {
      ++gDrawCalls;
      gLastMode = mode;
   }
   void recordDrawElements(GLenum mode, GLsizei, GLenum, const void*)
   {
      ++gDrawCalls;
      gLastMode = mode;
   }
   // Answers the scripted text for the extension and renderer queries and null for any other name;
   // a null text exercises the path for a missing string.
   const GLubyte* scriptedString(GLenum name)
   {
      const char* text = name == GL_EXTENSIONS ? gExtensionString
                         : name == GL_RENDERER ? gRendererString
                                               : nullptr;
      return reinterpret_cast<const GLubyte*>(text);
   }
   // Every integer query answers 4, which detection reports as the maximum number of texture
   // units.
   void scriptedIntegerv(GLenum, GLint* value) { *value = 4; }
   // Every float query answers 16, which detection reports as the maximum anisotropy.
   void scriptedFloatv(GLenum, GLfloat* value) { *value = 16.0f; }
   void* scriptedProcAddress(const char* name)
   {
      // Every extension entry exists except the fog coordinate ones.
      if (std::strstr(name, "FogCoord"))
         return nullptr;
      // Any non-null pointer counts as found; recordEnd's address lets the test check which entry
      // was stored.
      return reinterpret_cast<void*>(&recordEnd);
   }

   class GLTableTest : public ConsoleTest
   {
   protected:
      void SetUp() override
      {
         ConsoleTest::SetUp();
         // Both wrappers are turned off before the libraries are unloaded and the state is zeroed,
         // so each test starts from an unbound table.
         glEnableOutline(false);
         glEnableMetrics(false);
         glUnloadLibraries();
         std::memset(&gGLState, 0, sizeof(gGLState));
         gElements.clear();
         gBegins.clear();
         gDrawCalls = 0;
      }

      void TearDown() override
      {
         glEnableOutline(false);
         glEnableMetrics(false);
         // Stubbing the table leaves no recorder bound for later tests.
         glStubAll();
         ConsoleTest::TearDown();
      }

      // Driver functions that record instead of drawing.
      void installRecorders()
      {
         // Setting both tables lets calls work with the wrappers off and gives the wrappers the
         // recorders as the driver they forward to.
         gGLDriver.glArrayElement = gGLCall.glArrayElement = recordArrayElement;
         gGLDriver.glBegin = gGLCall.glBegin = recordBegin;
         gGLDriver.glEnd = gGLCall.glEnd = recordEnd;
         gGLDriver.glDrawArrays = gGLCall.glDrawArrays = recordDrawArrays;
         gGLDriver.glDrawElements = gGLCall.glDrawElements = recordDrawElements;
      }

      std::vector<std::pair<GLint, GLint>> edges() const
      {
         std::vector<std::pair<GLint, GLint>> result;
         // Outline draws edges as consecutive pairs of glArrayElement calls; an odd last element
         // is ignored.
         for (size_t i = 0; i + 1 < gElements.size(); i += 2)
            result.push_back({gElements[i], gElements[i + 1]});
         return result;
      }
   };

   typedef std::vector<std::pair<GLint, GLint>> Edges;
}

TEST_F(GLTableTest, UnboundEntriesReportAndReturnZero)
{
   // An unbound entry prints its name with its table's family and returns zero, null or false.
   EXPECT_EQ(gGLCall.glGetError(), GLenum(0));
   EXPECT_TRUE(printed("Could not load this GL function: glGetError"));
   EXPECT_EQ(gGLCall.glGetString(GL_VENDOR), nullptr);
   EXPECT_EQ(gGLCall.gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, nullptr), 0);
   EXPECT_TRUE(printed("Could not load this GL function: gluBuild2DMipmaps"));
   EXPECT_EQ(gGLCall.wglCreateContext(nullptr), nullptr);
   EXPECT_TRUE(printed("Could not load this WGLD3D function: wglCreateContext"));
   EXPECT_EQ(gGLCall.wglSwapBuffers(nullptr), GL_FALSE);
   EXPECT_TRUE(printed("Could not load this WGL function: wglSwapBuffers"));
   EXPECT_EQ(gGLCall.wglSwapIntervalEXT(1), GL_FALSE);
   EXPECT_TRUE(printed("Could not load this WGLEXT function: wglSwapIntervalEXT"));
   // Each call prints again.
   messages().clear();
   gGLCall.glGetError();
   EXPECT_TRUE(printed("Could not load this GL function: glGetError"));
}

TEST_F(GLTableTest, LibraryNamesChooseTheWGLPrefix)
{
   // Of these names only "opengl2d3d.dll" picks wd3d; "openglD3D" still gets wgl.
   EXPECT_STREQ(glWGLPrefix("opengl2d3d.dll"), "wd3d");
   EXPECT_STREQ(glWGLPrefix("opengl32"), "wgl");
   EXPECT_STREQ(glWGLPrefix("openglD3D"), "wgl");
   // Libraries that do not exist load nothing and print nothing.
   EXPECT_FALSE(glLoadLibraries("opengl2d3d.dll", "glu2d3d.dll"));
   EXPECT_FALSE(glLibrariesLoaded());
}

TEST_F(GLTableTest, MetricsCountTrianglesPerBin)
{
   installRecorders();
   glEnableMetrics(true);
   ASSERT_TRUE(glIsMetricsEnabled());
   // Seven triangle vertices make 2 triangles, one left over, and a 5-vertex strip makes 3, both
   // in bin 0. In bin 2 a 6-vertex fan adds 4, and the line draw adds a primitive without
   // triangles.
   gGLCall.glDrawArrays(GL_TRIANGLES, 0, 7);
   gGLCall.glDrawArrays(GL_TRIANGLE_STRIP, 0, 5);
   gGLState.metricsBin = 2;
   gGLCall.glDrawElements(GL_TRIANGLE_FAN, 6, GL_UNSIGNED_SHORT, nullptr);
   gGLCall.glDrawArrays(GL_LINES, 0, 6);
   EXPECT_EQ(gGLState.triCount[0], 2 + 3);
   EXPECT_EQ(gGLState.primCount[0], 2);
   EXPECT_EQ(gGLState.triCount[2], 4);
   EXPECT_EQ(gGLState.primCount[2], 2);
   // The driver still draws every call unchanged.
   EXPECT_EQ(gDrawCalls, 4);
   EXPECT_EQ(gLastMode, GLenum(GL_LINES));
   // The counters are script variables.
   EXPECT_STREQ(Con::getVariable("$OpenGL::triCount2"), "4");

   glEnableMetrics(false);
   // Turning metrics off puts the driver's entry back into the call table.
   EXPECT_EQ(gGLCall.glDrawArrays, gGLDriver.glDrawArrays);
}

TEST_F(GLTableTest, OutlineAndMetricsExcludeEachOther)
{
   installRecorders();
   // Whichever wrapper is on keeps the other from being turned on.
   glEnableMetrics(true);
   glEnableOutline(true);
   EXPECT_FALSE(glIsOutlineEnabled());
   glEnableMetrics(false);
   glEnableOutline(true);
   EXPECT_TRUE(glIsOutlineEnabled());
   glEnableMetrics(true);
   EXPECT_FALSE(glIsMetricsEnabled());
   // The script function GLEnableOutline reaches the same switch and returns an empty string.
   EXPECT_STREQ(Con::evaluate("GLEnableOutline(false);"), "");
   EXPECT_FALSE(glIsOutlineEnabled());
}

TEST_F(GLTableTest, OutlineDrawsEdges)
{
   installRecorders();
   glEnableOutline(true);
   struct Case
   {
      GLenum mode;
      GLint count;
      Edges expected;
   };
   // Each triangle gives three edges, and an edge shared by neighbours is drawn once. A 4-vertex
   // strip has triangles 0-1-2 and 1-2-3 sharing 1-2, a quad strip of 6 has quads sharing 2-3, and
   // 2 vertices give nothing.
   const Case cases[] = {
      {GL_TRIANGLES, 7, {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {3, 5}}},
      {GL_TRIANGLE_STRIP, 4, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}},
      {GL_TRIANGLE_FAN, 4, {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}}},
      {GL_QUADS, 4, {{0, 1}, {1, 2}, {2, 3}, {0, 3}}},
      {GL_QUAD_STRIP, 6, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 5}, {4, 5}}},
      {GL_TRIANGLES, 2, {}},
   };
   for (const Case& c : cases)
   {
      gElements.clear();
      gBegins.clear();
      // Starting at 10 shows that the first argument offsets every index.
      gGLCall.glDrawArrays(c.mode, 10, c.count);
      Edges expected;
      for (const auto& e : c.expected)
         expected.push_back({e.first + 10, e.second + 10});
      EXPECT_EQ(edges(), expected) << "mode " << c.mode;
      // Each draw becomes exactly one glBegin(GL_LINES) block, even when it has no edges.
      ASSERT_EQ(gBegins.size(), 1u);
      EXPECT_EQ(gBegins[0], GLenum(GL_LINES));
   }
   // Outline replaces these draws, so the driver's draw functions were never called.
   EXPECT_EQ(gDrawCalls, 0);

   // Indices are read at the index type's width.
   const GLubyte bytes[3] = {7, 8, 9};
   gElements.clear();
   // Byte indices are read one byte each and int indices four bytes each, so 70000, too large for
   // 16 bits, comes through whole.
   gGLCall.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, bytes);
   EXPECT_EQ(edges(), (Edges{{7, 8}, {8, 9}, {7, 9}}));
   const GLuint words[3] = {70000, 1, 2};
   gElements.clear();
   gGLCall.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, words);
   EXPECT_EQ(edges(), (Edges{{70000, 1}, {1, 2}, {70000, 2}}));

   // Lines pass through; polygons become line loops.
   gGLCall.glDrawArrays(GL_LINE_STRIP, 0, 3);
   EXPECT_EQ(gLastMode, GLenum(GL_LINE_STRIP));
   gGLCall.glDrawArrays(GL_POLYGON, 0, 5);
   EXPECT_EQ(gLastMode, GLenum(GL_LINE_LOOP));
}

TEST_F(GLTableTest, ExtensionDetectionFillsTheState)
{
   // The query entries are replaced so that detection reads the scripted strings and numbers.
   gGLCall.glGetString = scriptedString;
   gGLCall.glGetIntegerv = scriptedIntegerv;
   gGLCall.glGetFloatv = scriptedFloatv;
   gGLCall.wglGetProcAddress = scriptedProcAddress;

   gRendererString = "Direct3D wrapper";
   gExtensionString = "GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_NV_vertex_array_range2 "
                      "GL_EXT_fog_coord GL_EXT_texture_filter_anisotropic GL_SGIS_texture_edge_clamp";
   // Paletted textures are forced while the extension string lacks them, which tests the fallback
   // checked below.
   Con::setBoolVariable("$pref::OpenGL::forcePalettedTexture", true);
   EXPECT_TRUE(glExtensionInit());
   EXPECT_TRUE(gGLState.isDirect3D);
   EXPECT_TRUE(gGLState.multitextureSupported);
   EXPECT_TRUE(gGLState.compiledVertexArraySupported);
   EXPECT_TRUE(gGLState.vertexArrayRangeSupported);
   EXPECT_TRUE(gGLState.edgeClampSupported);
   EXPECT_FALSE(gGLState.palettedTextureSupported);
   EXPECT_FALSE(gGLState.swapIntervalSupported);
   EXPECT_EQ(gGLState.maxTextureUnits, 4);
   EXPECT_FLOAT_EQ(gGLState.maxAnisotropy, 16.0f);
   EXPECT_EQ(reinterpret_cast<void*>(gGLCall.glLockArraysEXT), reinterpret_cast<void*>(&recordEnd));
   // The missing fog entries are reported; the flag stays as detected.
   EXPECT_TRUE(printed(" Missing OpenGL extension 'glFogCoordfEXT'"));
   EXPECT_TRUE(printed("You are missing some OpenGL Extensions.  This is bad."));
   EXPECT_TRUE(gGLState.fogCoordSupported);
   EXPECT_TRUE(printed("OpenGL Init: Enabled Extensions"));
   EXPECT_TRUE(printed("  ARB_multitexture (Max Texture Units: 4)"));
   EXPECT_TRUE(printed("  EXT_texture_filter_anisotropic (Max anisotropy: 16)"));
   EXPECT_TRUE(printed("  EXT_paletted_texture"));
   EXPECT_STREQ(Con::getVariable("$AnisotropySupported"), "1");
   EXPECT_STREQ(Con::getVariable("$PalettedTextureSupported"), "0");
   // Without paletted textures the preference falls back to 16-bit textures.
   EXPECT_FALSE(Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture"));
   EXPECT_TRUE(Con::getBoolVariable("$pref::OpenGL::force16BitTexture"));

   // A null extension string: everything disabled, one texture unit.
   messages().clear();
   gExtensionString = nullptr;
   gRendererString = nullptr;
   // Detection still succeeds when the extension string is null.
   EXPECT_TRUE(glExtensionInit());
   EXPECT_FALSE(gGLState.multitextureSupported);
   EXPECT_FALSE(gGLState.isDirect3D);
   EXPECT_EQ(gGLState.maxTextureUnits, 1);
   EXPECT_TRUE(printed("  ARB_multitexture"));
   EXPECT_TRUE(printed("  WGL_EXT_swap_control"));
   // With every extension disabled, each indented extension line must print at warning level.
   for (const CapturedMessage& message : messages())
   {
      if (message.text.rfind("  ", 0) == 0)
      {
         EXPECT_EQ(message.level, Con::Warning) << message.text;
      }
   }
}
