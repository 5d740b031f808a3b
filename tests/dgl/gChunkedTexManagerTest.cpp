// Chunked textures, the vector-field mesh and the back-buffer texture. The
// bookkeeping runs with GL uploads off; what reaches the GL is checked on a
// real one (Mesa, offscreen) when a context can be made.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include "dglTestUtil.h"

#include "console/console.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gChunkedTexManager.h"
#include "dgl/gTexManager.h"
#include "platform/platformWindow.h"

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

using namespace DglTest;

namespace
{
// Console lines captured for the current test. It is a plain global because the console consumer
// is a bare function pointer with no context. SetUp clears it, and sawMessage searches it.
std::vector<std::string> gChunkMessages;
void collectChunkMessages(S32, const char* text)
{
   gChunkMessages.push_back(text);
}

// Red and green are the low bytes of x and y, so they wrap every 256 pixels. Blue says which 256
// block the pixel lies in: (300, 260) gives red 44, green 4 and blue 100 + 50 = 150. A texel
// copied from the wrong chunk therefore differs in blue.
ColorI sourceColour(U32 x, U32 y)
{
   return ColorI(U8(x), U8(y), U8(x / 256 * 100 + y / 256 * 50));
}

// Console, resource manager over a temporary folder, texture manager.
class ChunkedTestBase : public ::testing::Test
{
protected:
   // The resource manager reads the PNGs and font files this test writes from here.
   std::unique_ptr<TempWorkingFolder> folder;

   // The folder is made first so that resources resolve inside it. Any console left active is shut
   // down so each test starts with an empty message list and one consumer. The texture manager is
   // created after the resource manager it loads through. Uploads stay off, so no GL context is
   // needed here; ChunkedGLTest turns them back on.
   void SetUp() override
   {
      folder.reset(new TempWorkingFolder);
      if (Con::isActive())
         Con::shutdown();
      Con::init();
      gChunkMessages.clear();
      Con::addConsumer(collectChunkMessages);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setMipReduction(0, 0, 0);
      TextureManager::setUploadsAllowed(false);
   }

   // The chunked-texture list is checked before the texture manager goes, so a leaked reference
   // fails the test instead of outliving its textures. The rest undoes SetUp in reverse.
   void TearDown() override
   {
      EXPECT_EQ(ChunkedTexture::getList(), nullptr) << "a chunked texture outlived its test";
      TextureManager::preDestroy();
      TextureManager::destroy();
      ResourceManager::destroy();
      Con::removeConsumer(collectChunkMessages);
      Con::shutdown();
      folder.reset();
   }

   // The image is written as a PNG and registered under the same relative path, so the
   // ChunkedTextureRef and GBitmap loads below can find it.
   void addImage(const std::string& path, const GBitmap& bitmap)
   {
      folder->write(path, encodePNG(bitmap));
      gResourceManager->addResource(path.c_str());
   }

   // This is a substring match, so callers may pass only part of a message, such as a file name.
   bool sawMessage(const std::string& text) const
   {
      for (const std::string& m : gChunkMessages)
         if (m.find(text) != std::string::npos)
            return true;
      return false;
   }
};

// Both names share one fixture and only give the suites distinct names in the test output.
typedef ChunkedTestBase ChunkedTextureTest;
typedef ChunkedTestBase BackBufferTextureTest;
} // namespace

TEST_F(ChunkedTextureTest, ImagesAreCutIntoChunksOfAtMost256)
{
   struct Case
   {
      const char* name;
      U32 width, height;
      std::vector<U32> widths, heights;
   };
   // The widths are worked as chunks of at most 256: 640 = 256 + 256 + 128 and 480 = 256 + 224.
   // 257 leaves a one-pixel column, and 600 = 256 + 256 + 88.
   const Case cases[] = {
      {"640 x 480", 640, 480, {256, 256, 128}, {256, 224}},
      {"exactly one chunk", 256, 256, {256}, {256}},
      {"one pixel over", 257, 1, {256, 1}, {1}},
      {"tall", 10, 600, {10}, {256, 256, 88}},
   };
   for (const Case& c : cases)
   {
      // The bitmap is handed to create and never deleted here.
      ChunkedTextureRef ref(ChunkedTexture::create(c.name, new GBitmap(c.width, c.height, false, GBitmap::RGB)));
      ASSERT_TRUE(ref) << c.name;
      EXPECT_EQ(ref.getWidth(), c.width) << c.name;
      EXPECT_EQ(ref.getHeight(), c.height) << c.name;
      ASSERT_EQ(ref.getChunksAcross(), c.widths.size()) << c.name;
      ASSERT_EQ(ref.getChunksDown(), c.heights.size()) << c.name;
      EXPECT_EQ(ref.object()->bitmap, nullptr) << "the whole image is freed once cut";
      for (U32 row = 0; row < c.heights.size(); ++row)
         for (U32 column = 0; column < c.widths.size(); ++column)
         {
            // Chunk widths come from the column and heights from the row, so the last column and
            // the last row hold the remainders.
            TextureRef chunk = ref.getSubTexture(column, row);
            ASSERT_TRUE(chunk) << c.name << " " << column << "," << row;
            EXPECT_EQ(chunk.getWidth(), c.widths[column]) << c.name;
            EXPECT_EQ(chunk.getHeight(), c.heights[row]) << c.name;
            EXPECT_TRUE(chunk.object()->clamp);
            EXPECT_EQ(chunk.object()->type, U32(FileTexture));
            EXPECT_EQ(chunk.getName(), nullptr);
         }
      // An index equal to the chunk count is already past the end and gives an empty reference.
      EXPECT_FALSE(ref.getSubTexture(U32(c.widths.size()), 0)) << "column out of range";
      EXPECT_FALSE(ref.getSubTexture(0, U32(c.heights.size()))) << "row out of range";
   }

   // An empty image still gives one chunk of one pixel.
   ChunkedTextureRef empty(ChunkedTexture::create("empty", new GBitmap));
   EXPECT_EQ(empty.getChunksAcross(), 1u);
   EXPECT_EQ(empty.getWidth(), 1u);
   EXPECT_TRUE(empty.getSubTexture(0, 0));
}

TEST_F(ChunkedTextureTest, LoadSharesByNameAndTheLastReleaseFrees)
{
   std::unique_ptr<GBitmap> image(makeBitmap(300, 20, GBitmap::RGB, sourceColour));
   addImage("art/bg.png", *image);

   // The name has no extension, yet it finds art/bg.png. At 300 x 20 the image gives 2 chunks
   // across, 256 + 44.
   ChunkedTextureRef first("art/bg");
   ASSERT_TRUE(first);
   EXPECT_EQ(first.getChunksAcross(), 2u);
   // The lookup ignores case, so this returns the same object and raises its count instead of
   // loading a second copy.
   ChunkedTextureRef second("ART/BG");
   EXPECT_EQ(second.object(), first.object());
   EXPECT_EQ(first.object()->refCount, 2);

   // The image is found one directory up.
   ChunkedTextureRef nested("art/deeper/bg");
   ASSERT_TRUE(nested);
   EXPECT_NE(nested.object(), first.object());
   EXPECT_EQ(ChunkedTexture::getList(), nested.object()) << "newest first";

   EXPECT_FALSE(ChunkedTextureRef("art/missing"));
   EXPECT_FALSE(ChunkedTextureRef(static_cast<const char*>(nullptr)));
   EXPECT_FALSE(ChunkedTextureRef(""));

   // The copy adds a third reference. Self-assignment must neither drop it nor free the object.
   ChunkedTextureRef copy = first;
   copy = copy; // self-assignment keeps the reference
   EXPECT_EQ(first.object()->refCount, 3);
   // The shared object holds 2 chunk entries. Releasing all three references to it should remove
   // exactly those 2 and leave nested as the only list entry.
   const U32 entriesBefore = TextureManager::getEntryCount();
   first.release();
   second.release();
   EXPECT_EQ(copy.object()->refCount, 1);
   copy.release();
   EXPECT_EQ(ChunkedTexture::getList(), nested.object());
   EXPECT_EQ(ChunkedTexture::getList()->next, nullptr);
   EXPECT_EQ(TextureManager::getEntryCount(), entriesBefore - 2) << "its chunks are released";
   nested.release();
}

TEST_F(ChunkedTextureTest, ZombifyDropsChunksAndResurrectCutsThemAgain)
{
   std::unique_ptr<GBitmap> image(makeBitmap(300, 20, GBitmap::RGB, sourceColour));
   addImage("art/bg.png", *image);
   addImage("art/gone.png", *image);
   ChunkedTextureRef kept("art/bg");
   ChunkedTextureRef lost("art/gone");

   // Zombify drops every chunk but keeps the ChunkedTexture objects and their names.
   TextureManager::zombify();
   EXPECT_FALSE(kept.getSubTexture(0, 0));
   EXPECT_FALSE(lost.getSubTexture(1, 0));

   // The file is deleted and the resource cache purged, so resurrect has to read the disk again
   // and finds nothing for art/gone.
   folder->remove("art/gone.png");
   gResourceManager->purge();
   // Resurrect cuts the image again from its file. Column 1 is 300 - 256 = 44 wide, and the whole
   // bitmap is freed again afterwards.
   TextureManager::resurrect();
   ASSERT_TRUE(kept.getSubTexture(1, 0));
   EXPECT_EQ(kept.getSubTexture(1, 0).getWidth(), 44u);
   EXPECT_EQ(kept.object()->bitmap, nullptr);
   EXPECT_FALSE(lost.getSubTexture(0, 0)) << "a vanished image leaves the entry empty";
   EXPECT_TRUE(sawMessage("art/gone"));
}

TEST(VectorField, ResetPlacesTheGridAndKeepsACopy)
{
   VectorField square(2, 2);
   // Strip indices alternate between the first two rows, numbering points row by row. With 2
   // columns, point (i, j) is j * 2 + i, so the pairs are (0,0)/(0,1) and (1,0)/(1,1).
   const U16* indices = square.getStripIndices();
   EXPECT_EQ(std::vector<U16>(indices, indices + 4), (std::vector<U16>{0, 2, 1, 3}));

   // reset spreads the positions over sx by sy. Without a function, each texture coordinate equals
   // its position.
   square.reset(3.0f, 5.0f);
   struct Corner
   {
      S32 i, j;
      F32 x, y;
   };
   const Corner corners[] = {{0, 0, 0, 0}, {1, 0, 3, 0}, {0, 1, 0, 5}, {1, 1, 3, 5}};
   for (const Corner& c : corners)
   {
      EXPECT_EQ(square.position(c.i, c.j).x, c.x);
      EXPECT_EQ(square.position(c.i, c.j).y, c.y);
      EXPECT_EQ(square.texCoord(c.i, c.j).x, c.x);
      EXPECT_EQ(square.texCoord(c.i, c.j).y, c.y);
   }

   VectorField wide(3, 4);
   // With 3 columns the strip steps by 3: 0,3 then 1,4 then 2,5.
   const U16* strip = wide.getStripIndices();
   EXPECT_EQ(std::vector<U16>(strip, strip + 6), (std::vector<U16>{0, 3, 1, 4, 2, 5}));
   // A function moves texture coordinates only; the saved copy follows them.
   wide.reset(2.0f, 1.0f, [](S32 i, S32 j, VectorField*, F32 sx, F32, Point2F& tc) {
      if (i == 1 && j == 2)
         tc.set(sx, 0.25f);
   });
   // Positions are unaffected: x = 1 * 2 / (3 - 1) = 1 and y = 2 * 1 / (4 - 1) = 2/3.
   EXPECT_EQ(wide.position(1, 2).x, 1.0f);
   EXPECT_FLOAT_EQ(wide.position(1, 2).y, 2.0f / 3.0f);
   EXPECT_EQ(wide.texCoord(1, 2).x, 2.0f);
   EXPECT_EQ(wide.savedTexCoord(1, 2).y, 0.25f);
   // Points the callback skips keep their default coordinate, here the far corner (2, 1).
   EXPECT_EQ(wide.texCoord(2, 3).x, 2.0f);
   EXPECT_EQ(wide.texCoord(2, 3).y, 1.0f);

   // A grid too small to place points between is raised to 2 x 2.
   VectorField tiny(1, 0);
   EXPECT_EQ(tiny.getColumns(), 2);
   EXPECT_EQ(tiny.getRows(), 2);
   // Even without reset, the raised grid already spans one unit, as the corner at x 1 shows.
   EXPECT_EQ(tiny.position(1, 1).x, 1.0f);
}

TEST_F(BackBufferTextureTest, RebuildKeepsATextureThatIsLargeEnough)
{
   // The window height is needed to turn the top-down rectangle into GL's bottom-up screen
   // rectangle.
   Platform::setWindowSize(640, 480);
   BackBufferTexture back;
   EXPECT_FALSE(back.isActive());

   // The screen rectangle's y is 480 - 20 - 50 = 410. The texture scale is the used fraction of
   // power-of-two storage: 100 of 128 across and 50 of 64 down.
   back.rebuild(RectI(10, 20, 100, 50));
   ASSERT_TRUE(back.getTexture());
   EXPECT_TRUE(back.isActive());
   TextureObject* first = back.getTexture().object();
   EXPECT_EQ(first->type, U32(KeptBitmapTexture));
   EXPECT_TRUE(first->clamp);
   EXPECT_EQ(back.getTextureWidth(), 100u);
   EXPECT_EQ(back.getScreenRect(), RectI(10, 480 - 20 - 50, 100, 50)) << "GL's origin is at the bottom";
   EXPECT_FLOAT_EQ(back.getTexScale().x, 100.0f / 128.0f);
   EXPECT_FLOAT_EQ(back.getTexScale().y, 50.0f / 64.0f);
   EXPECT_EQ(back.getPosition().x, 10.0f);

   // Smaller: the same texture, a smaller size in use.
   back.rebuild(RectI(0, 0, 60, 40));
   EXPECT_EQ(back.getTexture().object(), first);
   EXPECT_EQ(first->bitmapWidth, 60u);
   EXPECT_EQ(first->bitmapHeight, 40u);
   EXPECT_FLOAT_EQ(back.getTexScale().x, 60.0f / 128.0f);
   EXPECT_EQ(back.getScreenRect(), RectI(0, 440, 60, 40));

   // Back to the first size: still the same texture.
   back.rebuild(RectI(0, 0, 100, 50));
   EXPECT_EQ(back.getTexture().object(), first);
   EXPECT_EQ(first->bitmapWidth, 100u);

   // Larger: a new texture.
   const U32 entries = TextureManager::getEntryCount();
   // 300 wide exceeds the 128 storage, so a new texture is made (256 high, giving 200/256). The
   // entry count stays the same because the old texture is released as the new one is added.
   back.rebuild(RectI(0, 0, 300, 200));
   EXPECT_EQ(back.getTextureWidth(), 300u);
   EXPECT_EQ(back.getTexture().getWidth(), 300u);
   EXPECT_FLOAT_EQ(back.getTexScale().y, 200.0f / 256.0f);
   EXPECT_EQ(TextureManager::getEntryCount(), entries) << "the old texture is released";
}

TEST_F(BackBufferTextureTest, ChainsAndTextureEvents)
{
   Platform::setWindowSize(640, 480);
   BackBufferTexture back;
   // The head is given the second texture by a raw new. Rebuilding the head also rebuilds the
   // texture linked after it.
   back.setNext(new BackBufferTexture);
   back.rebuild(RectI(0, 0, 64, 32));
   ASSERT_NE(back.getNext(), nullptr);
   EXPECT_TRUE(back.getNext()->isActive());
   EXPECT_TRUE(back.getNext()->getTexture());

   // Zombify and resurrect reach every linked texture. On return, the head gets back its last size
   // and its kept-bitmap type.
   TextureManager::zombify();
   EXPECT_FALSE(back.getTexture());
   EXPECT_FALSE(back.getNext()->getTexture());
   TextureManager::resurrect();
   ASSERT_TRUE(back.getTexture());
   EXPECT_EQ(back.getTexture().getWidth(), 64u);
   EXPECT_EQ(back.getTexture().object()->type, U32(KeptBitmapTexture));
   EXPECT_TRUE(back.getNext()->getTexture());

   // Never rebuilt: nothing to bring back.
   BackBufferTexture idle;
   TextureManager::zombify();
   TextureManager::resurrect();
   EXPECT_FALSE(idle.getTexture());

   // Freed: no longer follows the events, the chain is gone.
   back.free();
   // After free the link is cleared and the texture is gone, so the later resurrect leaves it
   // empty.
   EXPECT_EQ(back.getNext(), nullptr);
   EXPECT_FALSE(back.getTexture());
   TextureManager::zombify();
   TextureManager::resurrect();
   EXPECT_FALSE(back.getTexture());
}

// ---- real GL ----------------------------------------------------------------------

namespace
{
// This is the window, viewport and y-flip size for every GL test below.
const S32 c_windowSize = 64;

// One offscreen window with a GL context for the program; the table is bound
// to it for each test and restored afterwards.
struct ChunkGLContext : GLTestContext
{
   ChunkGLContext() : GLTestContext("chunks", c_windowSize, c_windowSize, true) {}
   static ChunkGLContext& get()
   {
      // The context is made on first use and kept for the rest of the run, so every GL test shares
      // one window.
      static ChunkGLContext* instance = new ChunkGLContext;
      return *instance;
   }
};

class ChunkedGLTest : public ChunkedTestBase
{
protected:
   // The GL call table as it was before bind. TearDown restores it so later tests see the table
   // they expect.
   GLCallTable saved;
   // gtest still runs TearDown after a skip in SetUp. This flag keeps TearDown from tearing down
   // managers that were never created.
   bool running = false;

   void SetUp() override
   {
      ChunkGLContext& gl = ChunkGLContext::get();
      if (!gl.open())
         GTEST_SKIP() << "no GL context: " << gl.error;
      // The table is saved before bind because bind overwrites gGLCall with this context's entry
      // points.
      saved = gGLCall;
      gl.bind();
      // Before skipping, the table is restored here because running is still false and TearDown
      // will not restore it.
      if (!gGLCall.glCopyTexSubImage2D || !gGLCall.glGetTexImage || !gGLCall.glDrawElements)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;
      // The base SetUp runs only after the skips, so a skipped test leaves no console or managers
      // behind.
      ChunkedTestBase::SetUp();
      TextureManager::setUploadsAllowed(true);
      gGLState.edgeClampSupported = true;
      Platform::setWindowSize(c_windowSize, c_windowSize);
      // The viewport covers the whole window, and depth, culling and scissor are turned off so
      // clears and draws reach every pixel.
      gGLCall.glViewport(0, 0, c_windowSize, c_windowSize);
      gGLCall.glDisable(GL_DEPTH_TEST);
      gGLCall.glDisable(GL_CULL_FACE);
      gGLCall.glDisable(GL_SCISSOR_TEST);
   }

   void TearDown() override
   {
      if (!running)
         return;
      ChunkedTestBase::TearDown();
      // The table is restored after the base TearDown, because releasing textures there can still
      // call GL through it.
      gGLCall = saved;
   }

   // The RGBA texels of level 0 of a texture.
   std::vector<U8> texels(GLuint name, GLint& width, GLint& height)
   {
      gGLCall.glBindTexture(GL_TEXTURE_2D, name);
      gGLCall.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
      gGLCall.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
      // Rows are read tightly packed at 4 bytes a texel, matching the y * width + x indexing used
      // by callers.
      std::vector<U8> out(size_t(width) * size_t(height) * 4);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      gGLCall.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      return out;
   }

   // A rectangle of window pixels (y down) cleared to a colour.
   void paint(S32 x, S32 y, S32 w, S32 h, const ColorI& c)
   {
      gGLCall.glEnable(GL_SCISSOR_TEST);
      // Window y grows down but GL's grows up, so the bottom edge becomes 64 - y - h. For paint(8,
      // 12, 16, 4) that covers GL rows 48 to 51.
      gGLCall.glScissor(x, c_windowSize - y - h, w, h);
      gGLCall.glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, 1.0f);
      gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      gGLCall.glDisable(GL_SCISSOR_TEST);
   }

   // Window pixel (y down) of the back buffer.
   ColorI readPixel(S32 x, S32 y)
   {
      U8 p[4] = {};
      // glFinish makes sure earlier draws have landed before the pixel is read.
      gGLCall.glFinish();
      gGLCall.glReadBuffer(GL_BACK);
      gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      // A window row y is GL row 63 - y. For example, window row 60 is GL row 3, near the bottom.
      gGLCall.glReadPixels(x, c_windowSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      return ColorI(p[0], p[1], p[2], p[3]);
   }
};
} // namespace

TEST_F(ChunkedGLTest, ChunksHoldTheirPartOfTheImage)
{
   // 300 x 260 cuts into 2 x 2 chunks, and the bottom-right chunk is 44 x 4.
   ChunkedTextureRef ref(ChunkedTexture::create("gl", makeBitmap(300, 260, GBitmap::RGB, sourceColour)));
   struct Case
   {
      U32 column, row;
      S32 x, y; // texel inside the chunk
   };
   // Each case names a texel inside one chunk. The expected colour is the source pixel at chunk
   // origin plus offset: case (0, 1, 255, 3) reads source (255, 259), which is red 255, green 3,
   // blue 50.
   const Case cases[] = {{0, 0, 5, 7}, {1, 0, 43, 3}, {0, 1, 255, 3}, {1, 1, 0, 0}, {1, 1, 43, 3}};
   for (const Case& c : cases)
   {
      TextureRef chunk = ref.getSubTexture(c.column, c.row);
      // With uploads allowed, a nonzero GL name shows the chunk reached the GL.
      ASSERT_NE(chunk.getGLName(), 0u);
      GLint w = 0, h = 0;
      const std::vector<U8> data = texels(chunk.getGLName(), w, h);
      const U8* t = &data[(size_t(c.y) * size_t(w) + size_t(c.x)) * 4];
      const ColorI expected = sourceColour(c.column * 256 + U32(c.x), c.row * 256 + U32(c.y));
      EXPECT_EQ(ColorI(t[0], t[1], t[2]), expected) << c.column << "," << c.row << " at " << c.x << "," << c.y;
   }
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ChunkedGLTest, BackBufferCopyKeepsGLRowOrder)
{
   const ColorI red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
   // In window rows, green fills 8 to 11 and blue fills 12 to 15, inside x 8 to 23.
   paint(0, 0, c_windowSize, c_windowSize, red);
   paint(8, 8, 16, 4, green); // top half of the rectangle
   paint(8, 12, 16, 4, blue); // bottom half

   BackBufferTexture back;
   back.rebuild(RectI(8, 8, 16, 8));
   back.copyBackBuffer();
   GLint w = 0, h = 0;
   const std::vector<U8> data = texels(back.getTexture().getGLName(), w, h);
   // A 16 x 8 copy already has power-of-two sides, so the texture has no spare storage.
   ASSERT_EQ(w, 16);
   ASSERT_EQ(h, 8);
   auto texel = [&](S32 x, S32 y) {
      const U8* t = &data[(size_t(y) * size_t(w) + size_t(x)) * 4];
      return ColorI(t[0], t[1], t[2]);
   };
   // Texture rows follow GL order: row 0 is window row 15, which is blue, and row 4 is window row
   // 11, which is green.
   EXPECT_EQ(texel(0, 0), blue) << "texture row 0 is the bottom of the rectangle";
   EXPECT_EQ(texel(15, 3), blue);
   EXPECT_EQ(texel(0, 4), green);
   EXPECT_EQ(texel(15, 7), green);

   // Inactive after free: copying does nothing.
   back.free();
   // The copy is made while the texture is inactive, and the error check shows no GL call failed.
   back.copyBackBuffer();
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ChunkedGLTest, VectorFieldDrawsTheBoundTextureOverTheViewport)
{
   // 2 x 2 texels: GL row 0 (bottom) red, green; row 1 blue, white.
   GBitmap* bitmap = makeBitmap(2, 2, GBitmap::RGBA, [](U32 x, U32 y) {
      return y == 0 ? (x == 0 ? ColorI(255, 0, 0, 255) : ColorI(0, 255, 0, 255))
                    : (x == 0 ? ColorI(0, 0, 255, 255) : ColorI(255, 255, 255, 255));
   });
   TextureRef texture(nullptr, bitmap, FileTexture, true);
   // Nearest filtering makes each sampled pixel exactly one texel's colour, so the quadrant checks
   // need no tolerance.
   texture.setFilterNearest();
   ASSERT_NE(texture.getGLName(), 0u);

   VectorField field(3, 3);
   auto draw = [&]() {
      paint(0, 0, c_windowSize, c_windowSize, ColorI(0, 0, 0));
      gGLCall.glEnable(GL_TEXTURE_2D);
      gGLCall.glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      // Modulate multiplies the texel by the current colour.
      gGLCall.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      field.render();
      gGLCall.glDisable(GL_TEXTURE_2D);
   };

   draw();
   // Window y grows downwards: the texture's bottom row is at the bottom.
   EXPECT_EQ(readPixel(4, 60), ColorI(255, 0, 0, 255));
   EXPECT_EQ(readPixel(60, 60), ColorI(0, 255, 0, 255));
   EXPECT_EQ(readPixel(4, 4), ColorI(0, 0, 255, 255));
   EXPECT_EQ(readPixel(60, 4), ColorI(255, 255, 255, 255));

   // Mirrored texture coordinates mirror the picture.
   field.reset(1.0f, 1.0f, [](S32, S32, VectorField*, F32 sx, F32, Point2F& tc) { tc.x = sx - tc.x; });
   draw();
   EXPECT_EQ(readPixel(4, 60), ColorI(0, 255, 0, 255));
   EXPECT_EQ(readPixel(60, 4), ColorI(0, 0, 255, 255));

   // Polygon mode is read after the debug draw to show the draw leaves it filled.
   field.renderDebug();
   GLint modes[2] = {};
   gGLCall.glGetIntegerv(GL_POLYGON_MODE, modes);
   EXPECT_EQ(modes[0], GL_FILL) << "polygon mode restored";
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
}
