// Texture manager: the bookkeeping runs against a recording fake GL table; the
// uploads themselves are checked on a real GL (Mesa, offscreen) when a
// context can be made.

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include "dglTestUtil.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simObject.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"

#include <SDL.h>

// The GL driver (Mesa) keeps allocations of its own until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
   // LeakSanitizer reads this hook at startup; each newline-separated "leak:" entry silences
   // reports whose stack passes through that module.
   return "leak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libEGL_mesa.so\n";
}

#include <cstring>
#include <memory>
#include <string>

using namespace DglTest;

namespace
{
// ---- recording fake GL ------------------------------------------------------------

struct TexImageCall
{
   // The name that was bound when the image was specified, copied from FakeGL::bound, so findImage
   // and levelCount can group mip levels by texture.
   GLuint texture;
   GLint level;
   GLint internal;
   GLsizei width, height;
   GLenum format, type;
   // At most the first four bytes of the pixel data: enough to check the channels of the first
   // pixel.
   std::vector<U8> firstBytes;
};

// State shared by every fake entry point through gFake. nextName starts at 1 so that 0 keeps
// meaning "no GL name".
struct FakeGL
{
   GLuint nextName = 1;
   GLuint bound = 0;
   std::vector<TexImageCall> images;
   // Each glDeleteTextures call is kept as its own list, so a test can tell one batched call from
   // several single ones.
   std::vector<std::vector<GLuint>> deleteCalls;
   std::vector<std::pair<GLenum, GLint>> parameters;
   // Incremented by every fake except fakePixelStorei, so pixel-store changes never count as GL
   // work.
   U32 calls = 0;
};
// Set by TextureManagerTest::SetUp before any fake can run and cleared in TearDown; the fakes
// dereference it without a check.
FakeGL* gFake = nullptr;

// Names are handed out in sequence and never reused, so a texture uploaded again after resurrect
// always gets a name different from its old one.
void fakeGenTextures(GLsizei n, GLuint* names)
{
   gFake->calls++;
   for (GLsizei i = 0; i < n; i++)
      names[i] = gFake->nextName++;
}
void fakeBindTexture(GLenum, GLuint name)
{
   gFake->calls++;
   gFake->bound = name;
}
void fakeDeleteTextures(GLsizei n, const GLuint* names)
{
   gFake->calls++;
   gFake->deleteCalls.push_back(std::vector<GLuint>(names, names + n));
}
void fakeTexImage2D(GLenum, GLint level, GLint internal, GLsizei w, GLsizei h, GLint, GLenum format, GLenum type,
                    const void* data)
{
   gFake->calls++;
   const U8* p = static_cast<const U8*>(data);
   // A rough bytes-per-pixel value, used only to bound the copy: any non-byte type counts as a
   // 2-byte packed pixel, then RGBA is 4, RGB is 3, and anything else is 1.
   const size_t bpp = type != GL_UNSIGNED_BYTE ? 2 : format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
   // Caps the copy at 4 bytes. A 2x2 RGB level keeps min(4, 12) = 4 bytes; a 1x1 alpha level keeps
   // 1, so the copy never reads past a small level.
   const size_t kept = getMin<size_t>(4, size_t(w) * size_t(h) * bpp);
   gFake->images.push_back({gFake->bound, level, internal, w, h, format, type, std::vector<U8>(p, p + kept)});
}
void fakeTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)
{
   gFake->calls++;
}
void fakeTexParameteri(GLenum, GLenum name, GLint value)
{
   gFake->calls++;
   gFake->parameters.push_back({name, value});
}
void fakeTexParameterf(GLenum, GLenum, GLfloat)
{
   gFake->calls++;
}
void fakePixelStorei(GLenum, GLint)
{
}
void fakeHint(GLenum, GLenum)
{
   gFake->calls++;
}

// Returns the first matching call, so a level that was specified again later is not seen here.
const TexImageCall* findImage(GLuint texture, GLint level)
{
   for (const TexImageCall& c : gFake->images)
      if (c.texture == texture && c.level == level)
         return &c;
   return nullptr;
}

// Counts every image call for the name, which equals the number of mip levels only when each level
// is specified once.
U32 levelCount(GLuint texture)
{
   U32 n = 0;
   for (const TexImageCall& c : gFake->images)
      n += c.texture == texture;
   return n;
}

std::vector<std::string> gMessages;
// Console consumer that keeps every printed line, so tests can search for warnings.
void collect(S32, const char* text)
{
   gMessages.push_back(text);
}

std::vector<std::string> gEvents;
// The user pointer is a tag string; "c1" means the callback tagged "c" received code 1.
void recordEvent(U32 code, void* user)
{
   gEvents.push_back(std::string(static_cast<const char*>(user)) + std::to_string(code));
}

// Builds a .bm8 image in memory: eight little-endian 32-bit header words starting with the pixel
// count, width and height, then 256 four-byte palette entries (i, 0, 0, 255), then w*h pixel
// bytes, each set to 3.
std::vector<U8> bm8File(U32 w, U32 h)
{
   std::vector<U8> out;
   // Writes the low byte first, so the pixel count 16 of a 4x4 image becomes the bytes 16, 0, 0,
   // 0.
   auto u32 = [&](U32 v) {
      for (int i = 0; i < 4; i++)
         out.push_back(U8(v >> (8 * i)));
   };
   u32(w * h);
   u32(w);
   u32(h);
   u32(1);
   u32(1);
   u32(0);
   u32(1);
   u32(0);
   for (U32 i = 0; i < 256; i++)
   {
      out.push_back(U8(i));
      out.push_back(0);
      out.push_back(0);
      out.push_back(255);
   }
   out.insert(out.end(), w * h, 3);
   return out;
}

// Every pixel is colour c. The returned bitmap goes to the caller, who either wraps it in a
// unique_ptr or hands it to a TextureRef.
GBitmap* solid(U32 w, U32 h, GBitmap::BitmapFormat f, ColorI c)
{
   return makeBitmap(w, h, f, [c](U32, U32) { return c; });
}

// Console, resource manager over a temporary folder, texture manager.
class TextureManagerTestBase : public ::testing::Test
{
protected:
   // Removed last in TearDown, after the resource manager that read from it has been destroyed.
   std::unique_ptr<TempWorkingFolder> folder;

   // Restarts the console if an earlier test left it running, so gMessages holds only this test's
   // output. Resource types are registered before the texture manager is created. Reductions and
   // the upload switch are reset, and the gGLState capability flags are pinned, so a format choice
   // made by one test never depends on another.
   void SetUp() override
   {
      folder.reset(new TempWorkingFolder);
      if (Con::isActive())
         Con::shutdown();
      Con::init();
      gMessages.clear();
      gEvents.clear();
      Con::addConsumer(collect);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      TextureManager::create();
      TextureManager::setMipReduction(0, 0, 0);
      TextureManager::setUploadsAllowed(true);
      gGLState.edgeClampSupported = true;
      gGLState.palettedTextureSupported = false;
      gGLState.textureCompressionSupported = false;
      gGLState.anisotropySupported = false;
   }

   // Tears down in the reverse order of SetUp. smForcePalettedTexture is reset here because
   // PalettedSearchOrderWhenForced sets it.
   void TearDown() override
   {
      TextureManager::preDestroy();
      TextureManager::destroy();
      ResourceManager::destroy();
      Con::removeConsumer(collect);
      Con::shutdown();
      TextureManager::smForcePalettedTexture = false;
      folder.reset();
   }

   // Writes the file to disk and then registers the path, so name lookups through the resource
   // manager can find it.
   void addImage(const std::string& path, const std::vector<U8>& bytes)
   {
      folder->write(path, bytes);
      gResourceManager->addResource(path.c_str());
   }
};

class TextureManagerTest : public TextureManagerTestBase
{
protected:
   FakeGL fake;
   // The real call table from before the fakes were installed, put back in TearDown.
   GLCallTable saved;

   // The fakes are installed before the base SetUp so that any GL call made while the managers are
   // created reaches them rather than the previous table.
   void SetUp() override
   {
      saved = gGLCall;
      gFake = &fake;
      gGLCall.glGenTextures = fakeGenTextures;
      gGLCall.glBindTexture = fakeBindTexture;
      gGLCall.glDeleteTextures = fakeDeleteTextures;
      gGLCall.glTexImage2D = fakeTexImage2D;
      gGLCall.glTexSubImage2D = fakeTexSubImage2D;
      gGLCall.glTexParameteri = fakeTexParameteri;
      gGLCall.glTexParameterf = fakeTexParameterf;
      gGLCall.glPixelStorei = fakePixelStorei;
      gGLCall.glHint = fakeHint;
      TextureManagerTestBase::SetUp();
   }

   // The base TearDown runs first, while gFake is still valid, because destroying the manager
   // deletes GL names through the fakes.
   void TearDown() override
   {
      TextureManagerTestBase::TearDown();
      gGLCall = saved;
      gFake = nullptr;
   }
};
} // namespace

// A nested name that is not found is looked up again one directory higher: "a/b/c/rock" finds
// "a/rock.png", and the entry takes the shorter name.
TEST_F(TextureManagerTest, NestedNameSearchSharesTheShorterName)
{
   std::unique_ptr<GBitmap> image(solid(4, 4, GBitmap::RGB, ColorI(1, 2, 3)));
   addImage("a/rock.png", encodePNG(*image));

   TextureRef first("a/b/c/rock");
   ASSERT_TRUE(first);
   EXPECT_STREQ(first.getName(), "a/rock");
   TextureRef again("a/b/c/rock");
   EXPECT_EQ(again.object(), first.object());
   // Both first and again hold the one entry.
   EXPECT_EQ(first.object()->refCount, 2);
   TextureRef direct("A/ROCK");
   EXPECT_EQ(direct.object(), first.object()) << "names ignore case";

   // The clamp flag is part of the lookup key, so the same file yields a second entry and the
   // count becomes 2.
   TextureRef clamped("a/b/c/rock", FileTexture, true);
   ASSERT_TRUE(clamped);
   EXPECT_NE(clamped.object(), first.object());
   EXPECT_EQ(TextureManager::getEntryCount(), 2u);

   EXPECT_FALSE(TextureRef("a/b/c/none"));
   EXPECT_FALSE(TextureRef("rock")) << "no directory to walk up from";
   EXPECT_FALSE(TextureRef(""));
   // Passing false as the last argument turns off the nested search, so only the exact name is
   // tried.
   EXPECT_EQ(TextureManager::loadTexture("a/b/c/rock", FileTexture, false, false), nullptr)
      << "without the nested search";
}

// A JPEG with a same-size ".alpha.jpg" sibling is merged into one RGBA bitmap. The tolerance of 4
// allows for lossy JPEG coding.
TEST_F(TextureManagerTest, ColourJpegJoinsItsAlphaJpeg)
{
   std::unique_ptr<GBitmap> colour(solid(8, 8, GBitmap::RGB, ColorI(200, 100, 50)));
   std::unique_ptr<GBitmap> alpha(solid(8, 8, GBitmap::Alpha, ColorI(0, 0, 0, 160)));
   std::unique_ptr<GBitmap> small(solid(4, 4, GBitmap::Alpha, ColorI(0, 0, 0, 160)));
   addImage("art/x.jpg", encodeJPEG(*colour));
   addImage("art/x.alpha.jpg", encodeJPEG(*alpha));
   addImage("art/y.jpg", encodeJPEG(*colour));
   addImage("art/y.alpha.jpg", encodeJPEG(*small));

   std::unique_ptr<GBitmap> joined(TextureManager::loadBitmap("art/x"));
   ASSERT_NE(joined, nullptr);
   EXPECT_EQ(joined->getFormat(), GBitmap::RGBA);
   ColorI c;
   joined->getColor(5, 5, c);
   EXPECT_NEAR(c.red, 200, 4);
   EXPECT_NEAR(c.alpha, 160, 4);

   std::unique_ptr<GBitmap> plain(TextureManager::loadBitmap("art/y"));
   ASSERT_NE(plain, nullptr);
   EXPECT_EQ(plain->getFormat(), GBitmap::RGB) << "an alpha image of another size is ignored";

   // With no 16-bit preference set, the merged bitmap goes up as GL_RGBA with the full-precision
   // GL_RGBA8 internal format.
   TextureRef texture("art/x");
   ASSERT_TRUE(texture);
   ASSERT_FALSE(fake.images.empty());
   EXPECT_EQ(fake.images.back().format, GLenum(GL_RGBA));
   EXPECT_EQ(fake.images.back().internal, GL_RGBA8);
}

// The .bm8 file is chosen over the .png only while forcing is on and the paletted extension is
// reported.
TEST_F(TextureManagerTest, PalettedSearchOrderWhenForced)
{
   std::unique_ptr<GBitmap> image(solid(4, 4, GBitmap::RGB, ColorI(1, 2, 3)));
   addImage("art/x.png", encodePNG(*image));
   addImage("art/x.bm8", bm8File(4, 4));

   std::unique_ptr<GBitmap> normal(TextureManager::loadBitmap("art/x"));
   ASSERT_NE(normal, nullptr);
   EXPECT_EQ(normal->getFormat(), GBitmap::RGB);

   TextureManager::smForcePalettedTexture = true;
   gGLState.palettedTextureSupported = true;
   std::unique_ptr<GBitmap> paletted(TextureManager::loadBitmap("art/x"));
   ASSERT_NE(paletted, nullptr);
   EXPECT_EQ(paletted->getFormat(), GBitmap::Palettized);

   // Without the extension the preference changes nothing.
   gGLState.palettedTextureSupported = false;
   std::unique_ptr<GBitmap> again(TextureManager::loadBitmap("art/x"));
   EXPECT_EQ(again->getFormat(), GBitmap::RGB);
}

// The bitmap is passed to the TextureRef and not deleted here. Setting all four bytes to 3 makes
// every pixel look up palette entry 3.
TEST_F(TextureManagerTest, PalettedBitmapsExpandToRgbaWithoutTheExtension)
{
   GBitmap* bitmap = new GBitmap(2, 2, false, GBitmap::Palettized);
   bitmap->setPalette(new GPalette);
   bitmap->getPalette()->getColor(3) = ColorI(10, 20, 30, 40);
   std::memset(bitmap->getBits(), 3, 4);
   TextureRef texture(nullptr, bitmap, HeldMipTexture);
   ASSERT_EQ(fake.images.size(), 1u) << "no mips for paletted bitmaps";
   EXPECT_EQ(fake.images[0].format, GLenum(GL_RGBA));
   EXPECT_EQ(fake.images[0].firstBytes, (std::vector<U8>{10, 20, 30, 255})) << "RGB palette: opaque";
}

// Reduction 2 shifts a 256 texture to 256>>2 = 64, and its chain 64, 32, ..., 1 has 7 levels. The
// reduced name starts at bitmap level 6, 256>>6 = 4, giving the 3 levels 4, 2, 1.
TEST_F(TextureManagerTest, MipReductionByType)
{
   TextureManager::setMipReduction(2, 0, 0);
   TextureRef held(nullptr, solid(256, 256, GBitmap::RGBA, ColorI(1, 2, 3, 4)), HeldMipTexture);
   ASSERT_TRUE(held);
   TextureObject* entry = held.object();
   EXPECT_EQ(entry->downloadedWidth, 64u);
   EXPECT_EQ(entry->downloadedHeight, 64u);
   EXPECT_EQ(entry->bitmap, nullptr) << "type 4 drops its bitmap";
   ASSERT_NE(entry->texGLName, 0u);
   const TexImageCall* top = findImage(entry->texGLName, 0);
   ASSERT_NE(top, nullptr);
   EXPECT_EQ(top->width, 64);
   EXPECT_EQ(levelCount(entry->texGLName), 7u) << "64 down to 1";
   ASSERT_NE(entry->reducedGLName, 0u);
   const TexImageCall* reduced = findImage(entry->reducedGLName, 0);
   ASSERT_NE(reduced, nullptr);
   EXPECT_EQ(reduced->width, 4) << "level 6 of the bitmap";
   EXPECT_EQ(levelCount(entry->reducedGLName), 3u);

   // smUseReducedTextures decides which of the entry's two names getGLName returns.
   TextureManager::smUseReducedTextures = true;
   EXPECT_EQ(held.getGLName(), entry->reducedGLName);
   TextureManager::smUseReducedTextures = false;
   EXPECT_EQ(held.getGLName(), entry->texGLName);

   TextureRef file(nullptr, solid(256, 256, GBitmap::RGBA, ColorI(1, 2, 3, 4)), FileTexture);
   EXPECT_EQ(file.object()->downloadedWidth, 256u) << "type 0 ignores the reduction";
   EXPECT_EQ(levelCount(file.object()->texGLName), 1u);
   EXPECT_EQ(file.object()->reducedGLName, 0u);

   // The second argument is the sky reduction: 16>>3 = 2.
   TextureManager::setMipReduction(0, 3, 0);
   TextureRef sky(nullptr, solid(16, 16, GBitmap::RGB, ColorI(1, 2, 3)), SkyMipTexture);
   EXPECT_EQ(sky.object()->downloadedWidth, 2u);
   EXPECT_EQ(sky.object()->reducedGLName, 0u) << "only types 4 and 7 get a reduced name";
}

// Halved types shift each channel right by one, so 200 becomes 100 and 51 becomes 25. The inverted
// type halves 255 - value, so 200 becomes 27.
TEST_F(TextureManagerTest, HalvedTypesAndSixteenBitPreference)
{
   TextureRef halved(nullptr, solid(2, 2, GBitmap::RGB, ColorI(200, 100, 51)), HalvedTexture);
   EXPECT_EQ(fake.images[0].firstBytes[0], 100);
   EXPECT_EQ(fake.images[0].firstBytes[2], 25);
   fake.images.clear();
   TextureRef inverted(nullptr, solid(2, 2, GBitmap::RGB, ColorI(200, 100, 51)), InvertedHalvedTexture);
   EXPECT_EQ(fake.images[0].firstBytes[0], (255 - 200) >> 1);
   EXPECT_EQ(fake.images[0].internal, GL_RGB8);

   // The 16-bit preference turns an RGBA mipmapped upload into GL_RGBA4.
   TextureManager::smForce16BitTexture = true;
   fake.images.clear();
   TextureRef mip(nullptr, solid(2, 2, GBitmap::RGBA, ColorI(1, 1, 1, 1)), FullMipTexture);
   EXPECT_EQ(fake.images[0].internal, GL_RGBA4);
   fake.images.clear();
   TextureRef file(nullptr, solid(2, 2, GBitmap::RGB, ColorI(1, 1, 1)), FileTexture);
   EXPECT_EQ(fake.images[0].internal, GL_RGB8) << "type 0 keeps full precision";
   TextureManager::smForce16BitTexture = false;
}

// A held entry stays in the table after its last reference goes, with refCount 0, until the holds
// are cleared.
TEST_F(TextureManagerTest, HeldEntriesStayUntilHoldsAreCleared)
{
   TextureObject* entry;
   {
      TextureRef held(nullptr, solid(4, 4, GBitmap::RGB, ColorI(1, 2, 3)), HeldMipTexture);
      entry = held.object();
      EXPECT_TRUE(entry->holding);
   }
   EXPECT_EQ(TextureManager::getEntryCount(), 1u) << "kept at count 0";
   EXPECT_EQ(entry->refCount, 0);

   // A separate entry, because entries made from a bitmap with no name are never shared.
   TextureRef stillUsed(nullptr, solid(4, 4, GBitmap::RGB, ColorI(1, 2, 3)), HeldMipTexture);
   // Returns 1: only the unreferenced held entry is freed. The referenced one loses its hold but
   // stays.
   EXPECT_EQ(TextureManager::clearTextureHolds(), 1u);
   EXPECT_EQ(TextureManager::getEntryCount(), 1u);
   EXPECT_FALSE(stillUsed.object()->holding);
   ASSERT_FALSE(fake.deleteCalls.empty()) << "the freed entry's GL names went";

   // Assigning an empty ref drops the last reference, and with no hold left the entry goes at
   // once.
   stillUsed = TextureRef();
   EXPECT_EQ(TextureManager::getEntryCount(), 0u) << "an un-held entry goes with its last reference";

   // An ordinary entry goes at count 0.
   {
      TextureRef file(nullptr, solid(4, 4, GBitmap::RGB, ColorI(1, 2, 3)), FileTexture);
      // The copy shares the entry and raises its count, instead of making a new entry.
      TextureRef copy = file;
      EXPECT_EQ(file.object()->refCount, 2);
   }
   EXPECT_EQ(TextureManager::getEntryCount(), 0u);
}

// Sets up file, kept, missing, CPU-only and live-updated textures, then checks that zombify
// releases every GL name in one batch and that resurrect uploads them again under new names.
TEST_F(TextureManagerTest, ZombifyAndResurrect)
{
   std::unique_ptr<GBitmap> image(solid(8, 4, GBitmap::RGB, ColorI(9, 9, 9)));
   addImage("art/file.png", encodePNG(*image));
   addImage("art/kept.png", encodePNG(*image));
   addImage("art/gone.png", encodePNG(*image));

   TextureRef file("art/file");
   TextureRef kept("art/kept", KeptBitmapTexture);
   TextureRef gone("art/gone");
   TextureRef cpuOnly("art/kept", BitmapOnlyTexture);
   GBitmap* updatable = new GBitmap(4, 4, false, GBitmap::RGBA);
   TextureRef live(TextureManager::registerKeptTexture("live", updatable, false));
   ASSERT_TRUE(file && kept && gone && cpuOnly && live);
   EXPECT_NE(kept.getBitmap(), nullptr);
   EXPECT_EQ(cpuOnly.object()->texGLName, 0u) << "type 2 is never uploaded";

   // Callback ids come out consecutive. Unregistering b means only a and c get the zombify (0) and
   // resurrect (1) codes.
   const U32 a = TextureManager::registerEventCallback(recordEvent, const_cast<char*>("a"));
   const U32 b = TextureManager::registerEventCallback(recordEvent, const_cast<char*>("b"));
   TextureManager::registerEventCallback(recordEvent, const_cast<char*>("c"));
   EXPECT_EQ(b, a + 1);
   TextureManager::unregisterEventCallback(b);

   // The old names are kept to show that resurrect issues new ones; the fake never reuses a name.
   const U32 oldFile = file.getGLName(), oldKept = kept.getGLName(), oldLive = live.getGLName();
   // Cleared so the check below sees only what zombify deletes.
   fake.deleteCalls.clear();
   TextureManager::zombify();
   EXPECT_TRUE(TextureManager::isZombie());
   EXPECT_EQ(gEvents, (std::vector<std::string>{"a0", "c0"}));
   ASSERT_EQ(fake.deleteCalls.size(), 1u) << "one GL call";
   // Four names: file, kept, gone and live. cpuOnly never had one.
   EXPECT_EQ(fake.deleteCalls[0].size(), 4u);
   EXPECT_EQ(file.getGLName(), 0u);
   EXPECT_EQ(live.getGLName(), 0u);
   EXPECT_NE(kept.getBitmap(), nullptr) << "entries and kept bitmaps stay";
   TextureManager::zombify();
   EXPECT_EQ(gEvents.size(), 2u) << "a second zombify does nothing";

   // The file of one texture vanishes while the device is away.
   folder->remove("art/gone.png");
   gEvents.clear();
   TextureManager::resurrect();
   EXPECT_FALSE(TextureManager::isZombie());
   EXPECT_FALSE(TextureManager::isResurrecting());
   EXPECT_EQ(gEvents, (std::vector<std::string>{"a1", "c1"}));
   EXPECT_NE(file.getGLName(), 0u);
   EXPECT_NE(file.getGLName(), oldFile);
   EXPECT_NE(kept.getGLName(), 0u);
   EXPECT_NE(kept.getGLName(), oldKept);
   EXPECT_NE(kept.getBitmap(), nullptr);
   EXPECT_NE(live.getGLName(), 0u);
   EXPECT_NE(live.getGLName(), oldLive);
   EXPECT_EQ(live.getBitmap(), updatable);
   EXPECT_EQ(gone.getGLName(), 0u) << "left without a GL name";
   bool warned = false;
   for (const std::string& m : gMessages)
      warned |= m.find("art/gone") != std::string::npos;
   EXPECT_TRUE(warned);
}

namespace
{
// Rebuilds its texture from scratch when the device comes back.
class RebuildingOwner : public SimObject
{
public:
   // Counts how often the manager asked this owner to rebuild.
   U32 asked = 0;
   // Returns a new bitmap every call; the manager frees it after the upload, as the checks in
   // OwnersRebuildAndRefreshReuploads show.
   GBitmap* rebuildTexture(const char*) override
   {
      asked++;
      return solid(2, 2, GBitmap::RGB, ColorI(5, 6, 7));
   }
};
} // namespace

TEST_F(TextureManagerTest, OwnersRebuildAndRefreshReuploads)
{
   RebuildingOwner owner;
   TextureRef owned(nullptr, solid(2, 2, GBitmap::RGB, ColorI(1, 2, 3)), FileTexture);
   owned.object()->owner = &owner;
   TextureRef orphan(nullptr, solid(2, 2, GBitmap::RGB, ColorI(1, 2, 3)), FileTexture);
   // flush re-creates every texture: the owned entry is rebuilt once through its owner, and the
   // orphan has nothing to rebuild from.
   TextureManager::flush();
   EXPECT_EQ(owner.asked, 1u);
   EXPECT_NE(owned.getGLName(), 0u);
   EXPECT_EQ(owned.getBitmap(), nullptr) << "the rebuilt bitmap is freed after upload";
   EXPECT_EQ(orphan.getGLName(), 0u) << "unnamed entries without an owner wait for their maker";

   // Refresh replaces the contents in place, or whole levels when sub-images
   // are disabled.
   GBitmap* bitmap = new GBitmap(4, 4, true, GBitmap::RGBA);
   TextureRef live(TextureManager::registerKeptTexture(nullptr, bitmap, false));
   const U32 name = live.getGLName();
   const size_t before = fake.images.size();
   // The fake does not record glTexSubImage2D, so an update that stays in place adds no image
   // calls.
   live.refresh();
   EXPECT_EQ(live.getGLName(), name);
   EXPECT_EQ(fake.images.size(), before) << "sub-image updates";
   TextureManager::smDisableSubImage = true;
   live.refresh();
   TextureManager::smDisableSubImage = false;
   EXPECT_EQ(fake.images.size(), before + 3) << "every level re-specified";
}

// The entry outlives an owner a script deleted: the device's return leaves
// it waiting for its maker, and nothing asks the gone owner.
TEST_F(TextureManagerTest, OwnerDeletedByAScriptIsNotAskedAtResurrect)
{
   // The Sim layer is needed for registerObject and for the script to find the object by name.
   Sim::init();
   RebuildingOwner* owner = new RebuildingOwner;
   ASSERT_TRUE(owner->registerObject("TextureOwner"));
   TextureRef owned(nullptr, solid(2, 2, GBitmap::RGB, ColorI(1, 2, 3)), FileTexture);
   owned.object()->owner = owner;
   Con::evaluate("TextureOwner.delete();");
   EXPECT_EQ(Sim::findObject("TextureOwner"), nullptr);
   // The manager clears the entry's owner pointer when the object is deleted, so resurrect has no
   // owner to call.
   EXPECT_EQ(owned.object()->owner, nullptr);
   TextureManager::zombify();
   TextureManager::resurrect();
   EXPECT_EQ(owned.getGLName(), 0u);
   Sim::shutdown();
}

// While uploads are not allowed, loading, clamp and filter changes, and zombify make no GL call at
// all (fake.calls stays 0). resurrect is the exception.
TEST_F(TextureManagerTest, NoGLCallsWhileUploadsAreNotAllowed)
{
   std::unique_ptr<GBitmap> image(solid(4, 4, GBitmap::RGB, ColorI(1, 2, 3)));
   addImage("art/a.png", encodePNG(*image));
   TextureManager::setUploadsAllowed(false);
   TextureRef texture("art/a", KeptBitmapTexture);
   ASSERT_TRUE(texture);
   EXPECT_EQ(texture.getGLName(), 0u);
   texture.setClamp(true);
   texture.setFilterNearest();
   TextureManager::zombify();
   EXPECT_EQ(fake.calls, 0u);

   // Resurrect uploads even while the game is inactive.
   TextureManager::resurrect();
   EXPECT_NE(texture.getGLName(), 0u);
   TextureManager::setUploadsAllowed(true);
}

// Before any display device binds a driver the table holds its stubs, which
// print a line per call: a script that makes textures then (its
// createCanvas failed, the program quits at the frame's end) gets its
// textures without GL names and no such lines.
TEST_F(TextureManagerTest, NoGLCallsBeforeADriverIsBound)
{
   std::unique_ptr<GBitmap> image(solid(16, 16, GBitmap::RGBA, ColorI(1, 2, 3, 4)));
   addImage("art/b.png", encodePNG(*image));
   // glStubAll overwrites the table with stubs, so the fakes are copied here and put back at the
   // end.
   const GLCallTable fakes = gGLCall;
   glStubAll();
   ASSERT_FALSE(glEntryPointsBound());
   {
      TextureRef file("art/b", FullMipTexture);
      TextureRef kept("art/b", KeptBitmapTexture);
      TextureRef updatable("live", solid(8, 8, GBitmap::RGB, ColorI(5, 6, 7)), UpdatableTexture);
      // All three kinds of texture still exist, but none has a GL name.
      for (TextureRef* texture : {&file, &kept, &updatable})
      {
         ASSERT_TRUE(*texture);
         EXPECT_EQ(texture->getGLName(), 0u);
      }
      updatable.refresh();
      TextureManager::flush();
   }
   for (const std::string& message : gMessages)
      EXPECT_EQ(message.find("Could not load"), std::string::npos) << message;

   gGLCall = fakes;
}

// The console setters clamp: 9 becomes the general reduction 5, and -3 becomes the sky reduction
// 0. The hint accepts "GL_NICEST", and "fastest" ends up as GL_DONT_CARE.
TEST_F(TextureManagerTest, ConsoleFunctions)
{
   Con::executeFunctionf(2, "setOpenGLMipReduction", "9");
   EXPECT_EQ(TextureManager::getGeneralReduction(), 5u);
   Con::executeFunctionf(2, "setOpenGLSkyMipReduction", "-3");
   EXPECT_EQ(TextureManager::getSkyReduction(), 0u);
   Con::executeFunctionf(2, "setOpenGLInteriorMipReduction", "2");
   EXPECT_EQ(TextureManager::getInteriorReduction(), 2u);
   Con::executeFunctionf(2, "setOpenGLTextureCompressionHint", "GL_NICEST");
   EXPECT_EQ(TextureManager::smCompressionHint, U32(GL_NICEST));
   Con::executeFunctionf(2, "setOpenGLTextureCompressionHint", "fastest");
   EXPECT_EQ(TextureManager::smCompressionHint, U32(GL_DONT_CARE));

   // The pref variable is tied to smTextureTrilinear, so setting it from script changes the static
   // at once.
   Con::setBoolVariable("$pref::OpenGL::textureTrilinear", true);
   EXPECT_TRUE(TextureManager::smTextureTrilinear);
   Con::setBoolVariable("$pref::OpenGL::textureTrilinear", false);

   // The temporary ref dies at the end of the statement, which leaves one held entry at count 0
   // for clearTextureHolds to free and count.
   TextureRef(nullptr, solid(4, 4, GBitmap::RGB, ColorI(1, 2, 3)), HeldMipTexture);
   EXPECT_STREQ(Con::executeFunctionf(1, "clearTextureHolds"), "1");
   TextureManager::setMipReduction(0, 0, 0);
}

// ---- real GL ----------------------------------------------------------------------

namespace
{
// One offscreen SDL window with a GL context for the whole program (the GL
// driver is never unloaded, so its own allocations stay attributable); the
// table is bound to it for each test and restored afterwards.
struct GLContext : GLTestContext
{
   // Opens a 64x64 window named "textures".
   GLContext() : GLTestContext("textures", 64, 64) {}
   static GLContext& get()
   {
      // Created on first use and never deleted, so the context outlives every test.
      static GLContext* instance = new GLContext;
      return *instance;
   }
};

class TextureManagerGLTest : public TextureManagerTestBase
{
protected:
   GLCallTable saved;
   // Stays false when SetUp skips, so TearDown does not undo setup that never ran.
   bool running = false;

   void SetUp() override
   {
      GLContext& gl = GLContext::get();
      // Skips the test when no context can be made, for example on a machine without a display or
      // GL driver.
      if (!gl.open())
         GTEST_SKIP() << "no GL context: " << gl.error;
      saved = gGLCall;
      gl.bind();
      // glGetTexImage is needed to read pixels back. The table is restored before skipping,
      // because TearDown will not restore it.
      if (!gGLCall.glGenTextures || !gGLCall.glGetTexImage || !gGLCall.glTexImage2D)
      {
         gGLCall = saved;
         GTEST_SKIP() << "GL entry points missing";
      }
      running = true;
      TextureManagerTestBase::SetUp();
   }

   void TearDown() override
   {
      if (!running)
         return;
      TextureManagerTestBase::TearDown();
      gGLCall = saved;
   }

   // Leaves the texture bound. The glGetTexImage calls that follow in the tests read from that
   // binding.
   GLint levelParameter(GLuint name, GLint level, GLenum which)
   {
      GLint value = -1;
      gGLCall.glBindTexture(GL_TEXTURE_2D, name);
      gGLCall.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &value);
      return value;
   }
};
} // namespace

// A 100x60 bitmap is padded to 128x64 by repeating its last column and last row. Each pixel
// encodes its own x and y, so the copied edges can be checked.
TEST_F(TextureManagerGLTest, NonPowerOfTwoIsPaddedWithItsEdges)
{
   GBitmap* bitmap = makeBitmap(100, 60, GBitmap::RGB, [](U32 x, U32 y) { return ColorI(U8(x), U8(y), 7); });
   TextureRef texture(nullptr, bitmap, FileTexture);
   ASSERT_NE(texture.getGLName(), 0u);
   EXPECT_EQ(texture.object()->texWidth, 128u);
   EXPECT_EQ(texture.object()->texHeight, 64u);
   EXPECT_EQ(levelParameter(texture.getGLName(), 0, GL_TEXTURE_WIDTH), 128);
   EXPECT_EQ(levelParameter(texture.getGLName(), 0, GL_TEXTURE_HEIGHT), 64);

   std::vector<U8> pixels(128 * 64 * 3);
   // Pack alignment 1 keeps the returned rows tightly packed, which is the layout the indexing in
   // at assumes.
   gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
   gGLCall.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
   auto at = [&](U32 x, U32 y) {
      const U8* p = &pixels[(y * 128 + x) * 3];
      return ColorI(p[0], p[1], p[2]);
   };
   EXPECT_EQ(at(10, 20), ColorI(10, 20, 7));
   EXPECT_EQ(at(99, 5), ColorI(99, 5, 7));
   EXPECT_EQ(at(127, 5), ColorI(99, 5, 7)) << "last column repeated";
   EXPECT_EQ(at(3, 63), ColorI(3, 59, 7)) << "last row repeated";
   EXPECT_EQ(at(127, 63), ColorI(99, 59, 7));
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
}

// On a real GL, reduction 2 turns a 256 held texture into a 64 top level, whose level 6 is 1 wide,
// and gives it a 4-wide reduced texture.
TEST_F(TextureManagerGLTest, ReducedMipChainsOnTheGL)
{
   TextureManager::setMipReduction(2, 0, 0);
   TextureRef held(nullptr, solid(256, 256, GBitmap::RGBA, ColorI(10, 20, 30, 40)), HeldMipTexture);
   ASSERT_NE(held.getGLName(), 0u);
   EXPECT_EQ(levelParameter(held.object()->texGLName, 0, GL_TEXTURE_WIDTH), 64);
   EXPECT_EQ(levelParameter(held.object()->texGLName, 6, GL_TEXTURE_WIDTH), 1);
   ASSERT_NE(held.object()->reducedGLName, 0u);
   EXPECT_EQ(levelParameter(held.object()->reducedGLName, 0, GL_TEXTURE_WIDTH), 4);

   std::vector<U8> pixels(4 * 4 * 4);
   // Reads from the reduced texture, which the last levelParameter call left bound.
   gGLCall.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   EXPECT_EQ(std::vector<U8>(pixels.begin(), pixels.begin() + 4), (std::vector<U8>{10, 20, 30, 40}));

   // A non-power-of-two mipmapped texture keeps a complete chain.
   TextureRef odd(nullptr, solid(100, 60, GBitmap::RGB, ColorI(1, 2, 3)), FullMipTexture);
   EXPECT_EQ(levelParameter(odd.getGLName(), 7, GL_TEXTURE_WIDTH), 1);
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
}

// Uploads each bitmap format at an odd 3x5 size. A paletted bitmap needs a palette before it can
// be uploaded.
TEST_F(TextureManagerGLTest, FormatsUploadWithoutGLErrors)
{
   const GBitmap::BitmapFormat formats[] = {GBitmap::Palettized, GBitmap::Intensity, GBitmap::RGB,
                                            GBitmap::RGBA,       GBitmap::Alpha,     GBitmap::RGB565,
                                            GBitmap::RGB5551,    GBitmap::Luminance};
   for (GBitmap::BitmapFormat f : formats)
   {
      GBitmap* bitmap = new GBitmap(3, 5, false, f);
      if (f == GBitmap::Palettized)
         bitmap->setPalette(new GPalette);
      TextureRef texture(nullptr, bitmap, FullMipTexture);
      EXPECT_NE(texture.getGLName(), 0u) << f;
      EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR)) << f;
   }

   // Refresh replaces the contents of a kept texture.
   GBitmap* kept = new GBitmap(4, 4, false, GBitmap::RGBA);
   kept->fillRect(RectI(0, 0, 4, 4), ColorI(1, 2, 3, 4));
   TextureRef live(TextureManager::registerKeptTexture(nullptr, kept, false));
   // The kept bitmap is changed after registration, so the readback shows whether refresh carried
   // the new pixels to the GL.
   kept->fillRect(RectI(0, 0, 4, 4), ColorI(5, 6, 7, 8));
   live.refresh();
   std::vector<U8> pixels(4 * 4 * 4);
   gGLCall.glBindTexture(GL_TEXTURE_2D, live.getGLName());
   gGLCall.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
   EXPECT_EQ(std::vector<U8>(pixels.begin(), pixels.begin() + 4), (std::vector<U8>{5, 6, 7, 8}));
   EXPECT_EQ(gGLCall.glGetError(), GLenum(GL_NO_ERROR));
}

namespace
{
// Counts its own destruction, to see who frees a bitmap handed over.
struct CountedBitmap : public GBitmap
{
   // Reset before each case and incremented by the destructor, so a case can see whether
   // registerTexture deleted the bitmap.
   static U32 sFreed;
   CountedBitmap() : GBitmap(4, 4, false, GBitmap::RGBA) {}
   ~CountedBitmap() override { sFreed++; }
};
U32 CountedBitmap::sFreed = 0;
} // namespace

// A plain TEST, so no manager has been created. registerTexture returns null and decides by type
// whether to free the bitmap.
TEST(TextureManagerRegistration, TakesTheBitmapAlsoWithoutAManager)
{
   ASSERT_FALSE(TextureManager::isCreated());
   struct Case
   {
      const char* name;
      U32 type;
      U32 freed;
   };
   // A shape's text or a font sheet made while no manager runs (a dedicated
   // server) is freed; an external bitmap stays its owner's.
   const Case cases[] = {{"file texture", FileTexture, 1}, {"external bitmap", ExternalBitmapTexture, 0}};
   for (const Case& c : cases)
   {
      CountedBitmap::sFreed = 0;
      CountedBitmap* bitmap = new CountedBitmap;
      EXPECT_EQ(TextureManager::registerTexture("unmanaged", bitmap, c.type, false), nullptr) << c.name;
      EXPECT_EQ(CountedBitmap::sFreed, c.freed) << c.name;
      // The external-bitmap case leaves the bitmap with its caller, so it is deleted here.
      if (!c.freed) delete bitmap;
   }
}
