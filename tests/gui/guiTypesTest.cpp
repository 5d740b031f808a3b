// Control profiles (fields, defaults, font and bitmap use counting, bitmap
// arrays), cursors as script objects, and the profile field type.

#include "gui/guiImageFixture.h"
#include "gui/guiTestFixture.h"

#include "dgl/dglFontTestUtil.h"

#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

using DglTest::FakePlatformFont;
using DglTest::TempWorkingFolder;

namespace
{
// Counts the fonts fakeFonts has built since SetUp reset it, so a test can tell that a shared font
// was built only once.
U32 gFontsMade = 0;

// "Fake" is a working face, "Flat" one whose lines are 0 pixels high; every
// other face (the fallbacks included) is unknown.
PlatformFont* fakeFonts(const char* face, U32, U32)
{
   // Any face other than the two known ones gets nullptr, which a profile reports as a failed font
   // load.
   const std::string name = face;
   if (name != "Fake" && name != "Flat")
      return nullptr;
   gFontsMade++;
   FakePlatformFont* font = new FakePlatformFont;
   // A zero line height is enough for the profile to treat the font as failed: the Flat case in
   // LoadFailures expects a font error even though the factory returned a font.
   if (name == "Flat")
      font->height = 0;
   return font;
}

// Pixels by character: '#' the separator, '.' a cell, 'a' the separator's
// RGB at another alpha.
ColorI pixelFor(char c)
{
   // 'a' differs from '#' only in alpha, so an image using it tests whether slicing compares alpha
   // as well as RGB.
   switch (c)
   {
   case '#': return ColorI(10, 20, 30, 255);
   case 'a': return ColorI(10, 20, 30, 128);
   default: return ColorI(200, 100, 50, 255);
   }
}

// Each test gets a temporary working folder, a resource manager with the bitmap and font types, a
// texture manager with uploads turned off, and fakeFonts as the platform font source; captured
// console messages are read through messages() and printed().
class GuiProfileTest : public GuiTest
{
protected:
   std::unique_ptr<TempWorkingFolder> folder;

   void SetUp() override
   {
      GuiTest::SetUp();
      folder.reset(new TempWorkingFolder);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(false);
      // fakeFonts takes the place of the platform's fonts, and the counter restarts at 0 for each
      // test.
      GFont::setPlatformFontFactory(fakeFonts);
      gFontsMade = 0;
      // Font cache files go under "cache", as the font test checks with "cache/Fake 10
      // (ansi).uft".
      Con::setVariable("$GUI::fontCacheDirectory", "cache");
   }

   void TearDown() override
   {
      // Profiles die with the Sim and give back their font and texture first.
      GuiTest::TearDown();
      // The managers and the factory outlive the Sim's teardown, and the folder is removed after
      // all of them.
      GFont::setPlatformFontFactory(nullptr);
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      destroyPlatformFonts();
      folder.reset();
   }

   // Writes rows of pixel characters as an RGBA PNG at path + ".png".
   static void writeCells(const char* path, const std::vector<std::string>& rows)
   {
      // The width comes from the first row and the height from the row count; each character
      // becomes one pixel through pixelFor, so {"#.", ".."} makes a 2 x 2 image with one separator
      // pixel.
      GBitmap bitmap(U32(rows[0].size()), U32(rows.size()), false, GBitmap::RGBA);
      for (U32 y = 0; y < rows.size(); y++)
         for (U32 x = 0; x < rows[y].size(); x++)
            bitmap.setColor(x, y, pixelFor(rows[y][x]));
      writePngResource(std::string(path) + ".png", bitmap);
   }

   static GuiControlProfile* find(const char* name)
   {
      // Null when no object has the name, or when the object is not a GuiControlProfile, e.g. a
      // GuiCursor under that name.
      return dynamic_cast<GuiControlProfile*>(Sim::findObject(name));
   }

   static bool anyError()
   {
      // Any captured message at level 2 counts; this is used where the loads are expected to
      // succeed silently.
      for (const CapturedMessage& m : messages())
         if (m.level == 2)
            return true;
      return false;
   }
};

// Lower case: names are case-insensitive, and the string table keeps the
// spelling seen first ("modal" or a deprecated "Modal"), which depends on the
// order the classes start in.
std::string lowered(std::string text)
{
   for (char& c : text)
      c = char(std::tolower(static_cast<unsigned char>(c)));
   return text;
}

std::vector<std::string> lowered(const std::vector<std::string>& names)
{
   std::vector<std::string> result;
   for (const std::string& name : names)
      result.push_back(lowered(name));
   return result;
}

// Fields in registration order, lower-cased so they compare with the lowered() expectations.
std::vector<std::string> fieldNames(AbstractClassRep* rep)
{
   std::vector<std::string> names;
   for (const ClassField& field : rep->getFieldList())
      names.push_back(lowered(field.fieldName));
   return names;
}
} // namespace

// ---- fields -------------------------------------------------------------------------

TEST_F(GuiProfileTest, FieldsAreRegisteredInOrder)
{
   // Every profile field in its expected registration order; the comparison fails on a missing,
   // extra or reordered field.
   const std::vector<std::string> profileFields = {
      "tab", "canKeyFocus", "mouseOverSelected", "hasBitmapArray", "modal", "opaque", "fillColor",
      "fillColorHL", "fillColorNA", "border", "borderThickness", "borderColor", "borderColorHL",
      "borderColorNA", "bevelColorHL", "bevelColorLL", "fontType", "fontSize", "fontSpacing",
      "fontCharset", "fontColors", "fontColor", "fontColorHL", "fontColorNA", "fontColorSEL",
      "fontColorLink", "fontColorLinkHL", "justify", "textOffset", "autoSizeWidth", "autoSizeHeight",
      "returnTab", "numbersOnly", "cursorColor", "bitmap", "shadow", "soundButtonDown",
      "soundButtonOver"};
   EXPECT_EQ(lowered(profileFields), fieldNames(GuiControlProfile::getStaticClassRep()));
   const std::vector<std::string> cursorFields = {"hotSpot", "renderOffset", "bitmapName"};
   EXPECT_EQ(lowered(cursorFields), fieldNames(GuiCursor::getStaticClassRep()));

   // fontColors is looked up by its interned name: it is a single field with 10 elements, and the
   // named font colour fields share its storage, as the next test shows.
   const ClassField* colors =
      GuiControlProfile::getStaticClassRep()->findField(gStringTable->insert("fontColors"));
   ASSERT_NE(colors, nullptr);
   EXPECT_EQ(10, colors->elementCount);
}

TEST_F(GuiProfileTest, EnumLabelsAndNamedFontColorsReachTheirStorage)
{
   struct Case
   {
      const char* assignment;
      S32 charset;
      S32 justify;
   };
   // Each case creates its own profile, P0, P1 and so on; an unknown charset or justify label
   // leaves the field at 0, as the last case shows.
   const Case cases[] = {
      {"fontCharset = \"ANSI\"; justify = \"left\";", 0, GuiControlProfile::LeftJustify},
      {"fontCharset = \"hangeul\"; justify = \"center\";", 3, GuiControlProfile::CenterJustify},
      {"fontCharset = \"HANGUL\"; justify = \"right\";", 4, GuiControlProfile::RightJustify},
      {"fontCharset = \"CHINESEBIG5\";", 6, 0},
      {"fontCharset = \"EASTEUROPE\";", 15, 0},
      {"fontCharset = \"BALTIC\";", 18, 0},
      {"fontCharset = \"KLINGON\"; justify = \"middle\";", 0, 0},
   };
   S32 n = 0;
   for (const Case& c : cases)
   {
      const std::string name = "P" + std::to_string(n++);
      eval(("new GuiControlProfile(" + name + ") { " + c.assignment + " };").c_str());
      GuiControlProfile* p = find(name.c_str());
      ASSERT_NE(p, nullptr) << c.assignment;
      EXPECT_EQ(c.charset, p->mFontCharset) << c.assignment;
      EXPECT_EQ(c.justify, p->mAlignment) << c.assignment;
   }
   // Reading a field back gives its label, not the number: P2's justify reads "right" and P5's
   // charset reads "BALTIC".
   EXPECT_STREQ("right", eval("return P2.justify;"));
   EXPECT_STREQ("BALTIC", eval("return P5.fontCharset;"));

   // fontColor, fontColorSEL, fontColorLink and fontColorLinkHL write slots 0, 3, 4 and 5 of
   // fontColors, and slot 9 is reached by its index.
   eval("new GuiControlProfile(Colors) { fontColor = \"1 2 3 4\"; fontColorSEL = \"5 6 7 8\";"
        " fontColorLink = \"9 9 9 9\"; fontColorLinkHL = \"7 7 7 7\"; fontColors[9] = \"3 3 3 3\"; };");
   GuiControlProfile* p = find("Colors");
   ASSERT_NE(p, nullptr);
   EXPECT_EQ(ColorI(1, 2, 3, 4), p->mFontColors[0]);
   EXPECT_EQ(ColorI(5, 6, 7, 8), p->mFontColors[3]);
   EXPECT_EQ(ColorI(9, 9, 9, 9), p->mFontColors[4]);
   EXPECT_EQ(ColorI(7, 7, 7, 7), p->mFontColors[5]);
   EXPECT_EQ(ColorI(3, 3, 3, 3), p->mFontColors[9]);
   // Reading fontColors[4] returns the value written through fontColorLink.
   EXPECT_STREQ("9 9 9 9", eval("return Colors.fontColors[4];"));
}

// ---- construction -------------------------------------------------------------------

TEST_F(GuiProfileTest, ProfileBeforeTheDefaultStartsCleared)
{
   // An object of another class under the default's name is not copied from.
   eval("new GuiCursor(GuiDefaultProfile) { hotSpot = \"3 3\"; };");
   // With no profile of this class named GuiDefaultProfile, the new profile keeps the
   // constructor's values: a border thickness and font spacing of 1, every flag false, colours,
   // offsets, names and sounds zero or empty, and no uses.
   eval("new GuiControlProfile(Early);");
   GuiControlProfile* p = find("Early");
   ASSERT_NE(p, nullptr);
   EXPECT_EQ(0, p->getRefCount());
   EXPECT_EQ(1, p->mBorderThickness);
   EXPECT_EQ(1, p->mFontSpacing);
   EXPECT_EQ(0, p->mFontCharset);
   EXPECT_EQ(0, p->mBorder);
   EXPECT_EQ(0, p->mFontSize);
   EXPECT_EQ(0, p->mAlignment);
   EXPECT_FALSE(p->mTabable || p->mCanKeyFocus || p->mMouseOverSelected || p->mUseBitmapArray ||
                p->mModal || p->mOpaque || p->mAutoSizeWidth || p->mAutoSizeHeight || p->mReturnTab ||
                p->mNumbersOnly || p->mShadow);
   EXPECT_EQ(ColorI(0, 0, 0, 0), p->mFillColor);
   EXPECT_EQ(ColorI(0, 0, 0, 0), p->mBevelColorLL);
   EXPECT_EQ(ColorI(0, 0, 0, 0), p->mFontColors[9]);
   EXPECT_EQ(ColorI(0, 0, 0, 0), p->mCursorColor);
   EXPECT_EQ(Point2I(0, 0), p->mTextOffset);
   EXPECT_STREQ("", eval("return Early.fontType;"));
   EXPECT_STREQ("", eval("return Early.bitmap;"));
   EXPECT_EQ(nullptr, p->mSoundButtonDown);
   EXPECT_EQ(nullptr, p->mSoundButtonOver);
   EXPECT_TRUE(p->mBitmapArrayRects.empty());
}

TEST_F(GuiProfileTest, LaterProfilesCopyTheDefaultExceptArrayAndMouseOver)
{
   eval("new GuiControlProfile(GuiDefaultProfile) {"
        " tab = true; canKeyFocus = true; mouseOverSelected = true; hasBitmapArray = true;"
        " modal = true; opaque = true; fillColor = \"1 1 1 1\"; fillColorHL = \"2 2 2 2\";"
        " fillColorNA = \"3 3 3 3\"; border = 4; borderThickness = 5; borderColor = \"6 6 6 6\";"
        " borderColorHL = \"7 7 7 7\"; borderColorNA = \"8 8 8 8\"; bevelColorHL = \"9 9 9 9\";"
        " bevelColorLL = \"10 10 10 10\"; fontType = \"Fake\"; fontSize = 11; fontSpacing = 2;"
        " fontCharset = \"GREEK\"; fontColors[0] = \"12 12 12 12\"; fontColors[9] = \"13 13 13 13\";"
        " justify = \"center\"; textOffset = \"14 15\"; autoSizeWidth = true; autoSizeHeight = true;"
        " returnTab = true; numbersOnly = true; cursorColor = \"16 16 16 16\"; bitmap = \"art/x\";"
        " shadow = true; };");
   // Copy names no fields, so each of its values comes from GuiDefaultProfile at creation;
   // Overridden sets three fields in its block, which win over the copied ones, while canKeyFocus
   // still comes from the default.
   eval("new GuiControlProfile(Copy);");
   eval("new GuiControlProfile(Overridden) { fontSize = 20; border = 0; tab = false; };");

   GuiControlProfile* def = find("GuiDefaultProfile");
   GuiControlProfile* p = find("Copy");
   ASSERT_NE(def, nullptr);
   ASSERT_NE(p, nullptr);
   EXPECT_TRUE(p->mTabable && p->mCanKeyFocus && p->mModal && p->mOpaque && p->mAutoSizeWidth &&
               p->mAutoSizeHeight && p->mReturnTab && p->mNumbersOnly && p->mShadow);
   EXPECT_FALSE(p->mMouseOverSelected) << "never copied";
   EXPECT_FALSE(p->mUseBitmapArray) << "never copied";
   EXPECT_EQ(ColorI(1, 1, 1, 1), p->mFillColor);
   EXPECT_EQ(ColorI(2, 2, 2, 2), p->mFillColorHL);
   EXPECT_EQ(ColorI(3, 3, 3, 3), p->mFillColorNA);
   EXPECT_EQ(4, p->mBorder);
   EXPECT_EQ(5, p->mBorderThickness);
   EXPECT_EQ(ColorI(6, 6, 6, 6), p->mBorderColor);
   EXPECT_EQ(ColorI(7, 7, 7, 7), p->mBorderColorHL);
   EXPECT_EQ(ColorI(8, 8, 8, 8), p->mBorderColorNA);
   EXPECT_EQ(ColorI(9, 9, 9, 9), p->mBevelColorHL);
   EXPECT_EQ(ColorI(10, 10, 10, 10), p->mBevelColorLL);
   // EXPECT_EQ on two const char* compares pointers, so this passes only if the copy holds the
   // default's own string pointer.
   EXPECT_EQ(def->mFontType, p->mFontType);
   EXPECT_STREQ("Fake", p->mFontType);
   EXPECT_EQ(11, p->mFontSize);
   EXPECT_EQ(2, p->mFontSpacing);
   // The default's GREEK charset, stored as 11, is copied as a number.
   EXPECT_EQ(11, p->mFontCharset);
   EXPECT_EQ(ColorI(12, 12, 12, 12), p->mFontColors[0]);
   EXPECT_EQ(ColorI(13, 13, 13, 13), p->mFontColors[9]);
   EXPECT_EQ(S32(GuiControlProfile::CenterJustify), p->mAlignment);
   EXPECT_EQ(Point2I(14, 15), p->mTextOffset);
   EXPECT_EQ(ColorI(16, 16, 16, 16), p->mCursorColor);
   EXPECT_EQ(def->mBitmapName, p->mBitmapName);
   EXPECT_EQ(0, p->getRefCount()) << "uses are not copied";

   GuiControlProfile* o = find("Overridden");
   ASSERT_NE(o, nullptr);
   EXPECT_EQ(20, o->mFontSize);
   EXPECT_EQ(0, o->mBorder);
   EXPECT_FALSE(o->mTabable);
   EXPECT_TRUE(o->mCanKeyFocus);
}

TEST_F(GuiProfileTest, ProfilesAndCursorsJoinTheGuiDataGroup)
{
   // Neither object names a group, yet both end up in the GUI data group.
   eval("new GuiControlProfile(Look); new GuiCursor(Arrow) { hotSpot = \"4 5\"; renderOffset = \"0.5 0.25\"; };");
   SimGroup* data = Sim::getGuiDataGroup();
   ASSERT_NE(data, nullptr);
   SimObject* look = Sim::findObject("Look");
   GuiCursor* arrow = dynamic_cast<GuiCursor*>(Sim::findObject("Arrow"));
   ASSERT_NE(look, nullptr);
   ASSERT_NE(arrow, nullptr);
   EXPECT_EQ(data, look->getGroup());
   EXPECT_EQ(data, arrow->getGroup());
   EXPECT_EQ(Point2I(4, 5), arrow->getHotSpot());
   EXPECT_EQ(Point2F(0.5f, 0.25f), arrow->mRenderOffset);
   EXPECT_EQ(Point2I(1, 1), arrow->getExtent()) << "until its bitmap is drawn";
}

// ---- use counting -------------------------------------------------------------------

TEST_F(GuiProfileTest, FontLoadsOnceForTwoUsersAndIsReleasedAfterBoth)
{
   eval("new GuiControlProfile(Shared) { fontType = \"Fake\"; fontSize = 10; };");
   GuiControlProfile* p = find("Shared");
   ASSERT_NE(p, nullptr);
   // Creating the profile loads nothing; the font waits for the first use.
   EXPECT_TRUE(p->mFont.isNull());

   // Two profile fields are two users.
   GuiControlProfile* first = nullptr;
   GuiControlProfile* second = nullptr;
   // Assigning a profile through the TypeGuiProfile field type adds a use: the first use loads the
   // font through fakeFonts, and the second reuses it.
   ConsoleBaseType* type = ConsoleBaseType::getType(TypeGuiProfile);
   const char* argv[] = {"Shared"};
   type->setData(&first, 1, argv, nullptr, 0);
   ASSERT_FALSE(p->mFont.isNull());
   GFont* font = p->mFont;
   ResourceObject* entry = p->mFont.getObject();
   type->setData(&second, 1, argv, nullptr, 0);
   EXPECT_EQ(2, p->getRefCount());
   EXPECT_EQ(1u, gFontsMade);
   EXPECT_EQ(font, static_cast<GFont*>(p->mFont));
   // The font's resource entry is locked once for the profile, not once per use.
   EXPECT_EQ(1, entry->lockCount);
   // The cache name is built from the cache directory, the face, the size and the charset label.
   EXPECT_STREQ("cache/Fake 10 (ansi).uft", font->getCacheFilename());
   EXPECT_STREQ("cache", GuiControlProfile::smFontCacheDirectory);

   p->decRefCount();
   EXPECT_FALSE(p->mFont.isNull()) << "one user still holds it";
   p->decRefCount();
   // The last use releases the font and its resource lock.
   EXPECT_TRUE(p->mFont.isNull());
   EXPECT_EQ(0, entry->lockCount);
   p->decRefCount();
   EXPECT_EQ(0, p->getRefCount()) << "never below zero";

   // The next first use loads it again (from the resource manager).
   p->incRefCount();
   EXPECT_FALSE(p->mFont.isNull());
   EXPECT_EQ(1, entry->lockCount);
   p->decRefCount();
}

TEST_F(GuiProfileTest, LoadFailuresAreReportedAndTheProfileStaysInUse)
{
   // A 2 x 2 image, enough to load as a plain bitmap.
   writeCells("art/plain", {"#.", ".."});
   struct Case
   {
      const char* declaration;
      const char* fontError;   // null: the font loads
      const char* bitmapError; // null: the bitmap loads
   };
   // The cases are: both loads work, nothing is named, an unknown face with a missing file, and
   // the zero-height face; with nothing named, the message prints the empty face and size 0 as
   // "/0".
   const Case cases[] = {
      {"fontType = \"Fake\"; fontSize = 12; bitmap = \"art/plain\";", nullptr, nullptr},
      {"", "Failed to load/create profile font (/0)", nullptr},
      {"fontType = \"Nothing\"; fontSize = 12; bitmap = \"art/none\";",
       "Failed to load/create profile font (Nothing/12)", "Failed to load profile bitmap (art/none)"},
      {"fontType = \"Flat\"; fontSize = 9; bitmap = \"art/plain\";", "Failed to load/create profile font (Flat/9)",
       nullptr},
   };
   S32 n = 0;
   for (const Case& c : cases)
   {
      const std::string name = "L" + std::to_string(n++);
      eval(("new GuiControlProfile(" + name + ") { " + c.declaration + " };").c_str());
      GuiControlProfile* p = find(name.c_str());
      ASSERT_NE(p, nullptr) << c.declaration;
      messages().clear();
      // The first use attempts both loads; whatever fails is reported, yet the use still counts.
      p->incRefCount();
      EXPECT_EQ(1, p->getRefCount()) << c.declaration;
      if (c.fontError)
      {
         EXPECT_TRUE(printed(c.fontError)) << c.declaration;
      }
      if (c.bitmapError)
      {
         EXPECT_TRUE(printed(c.bitmapError)) << c.declaration;
      }
      else if (!*c.declaration)
      {
         // No bitmap named: nothing to load and nothing to report.
         EXPECT_FALSE(p->mTextureHandle);
         EXPECT_FALSE(printed("Failed to load profile bitmap ()"));
      }
      else
      {
         ASSERT_TRUE(p->mTextureHandle) << c.declaration;
         // A loaded profile bitmap is held as a KeptBitmapTexture.
         EXPECT_EQ(U32(KeptBitmapTexture), p->mTextureHandle.object()->type);
         EXPECT_NE(nullptr, p->mTextureHandle.getBitmap()) << "the source bitmap stays readable";
      }
      // Only a case in which both loads work must print no error at all.
      if (!c.fontError && !c.bitmapError)
      {
         EXPECT_FALSE(anyError()) << c.declaration;
      }

      // A second user loads nothing and reports nothing.
      messages().clear();
      p->incRefCount();
      EXPECT_TRUE(messages().empty()) << c.declaration;
      // With both uses given back, the count reaches 0, and the texture and font are released.
      p->decRefCount();
      p->decRefCount();
      EXPECT_FALSE(p->mTextureHandle) << c.declaration;
      EXPECT_TRUE(p->mFont.isNull()) << c.declaration;
   }
}

// ---- bitmap arrays ------------------------------------------------------------------

TEST_F(GuiProfileTest, BitmapArraysSliceIntoCellsInRowOrder)
{
   struct Case
   {
      const char* name;
      std::vector<std::string> rows;
      std::vector<RectI> cells;
   };
   // Traces: in twoRowsOfThree, separator rows 0, 3 and 5 bound two bands, and columns 2, 5 and 8
   // split each band into 2-pixel-wide cells, 2 high in the first band and 1 high in the second;
   // in noLineBelowEndsAtTheBottom, the band runs to the last row (3 high) and the last cell runs
   // to the right edge (3 wide); in cellHeightFollowsItsOwnColumn, the first column meets '#' at y
   // 2, so its cell is 1 high, while the second column's cell is 2 high.
   const Case cases[] = {
      {"twoRowsOfThree",
       {"#########",
        "..#..#..#",
        "..#..#..#",
        "#########",
        "..#..#..#",
        "#########"},
       {RectI(0, 1, 2, 2), RectI(3, 1, 2, 2), RectI(6, 1, 2, 2), RectI(0, 4, 2, 1), RectI(3, 4, 2, 1),
        RectI(6, 4, 2, 1)}},
      {"noLineBelowEndsAtTheBottom",
       {"######",
        "..#...",
        "..#...",
        "..#..."},
       {RectI(0, 1, 2, 3), RectI(3, 1, 3, 3)}},
      {"alphaTellsCellsFromLines",
       {"#####",
        "aa#aa",
        "#####"},
       {RectI(0, 1, 2, 1), RectI(3, 1, 2, 1)}},
      {"cellHeightFollowsItsOwnColumn",
       {"#####",
        "..#..",
        "#.#..",
        "#####"},
       {RectI(0, 1, 2, 1), RectI(3, 1, 2, 2)}},
      {"onlySeparators",
       {"###",
        "###"},
       {}},
   };
   for (const Case& c : cases)
   {
      const std::string path = std::string("art/") + c.name;
      writeCells(path.c_str(), c.rows);
      eval(("new GuiControlProfile(" + std::string(c.name) + ") { hasBitmapArray = true; bitmap = \"" + path +
            "\"; };")
              .c_str());
      GuiControlProfile* p = find(c.name);
      ASSERT_NE(p, nullptr) << c.name;
      // Only a use loads the texture, and the cut needs one, as the Unused profile in the next
      // test shows.
      p->incRefCount();
      ASSERT_TRUE(p->mTextureHandle) << c.name;
      messages().clear();
      // sliceBitmapArray returns the number of cells it cut.
      EXPECT_EQ(S32(c.cells.size()), p->sliceBitmapArray()) << c.name;
      ASSERT_EQ(c.cells.size(), size_t(p->mBitmapArrayRects.size())) << c.name;
      // Cells are expected left to right along a band, and bands from top to bottom.
      for (size_t i = 0; i < c.cells.size(); i++)
         EXPECT_EQ(c.cells[i], p->mBitmapArrayRects[U32(i)]) << c.name << " cell " << i;
      EXPECT_FALSE(anyError()) << c.name;
      p->decRefCount();
   }

   // Cut once: the array outlives the texture and is not cut again.
   GuiControlProfile* p = find("twoRowsOfThree");
   // After the last use the texture is gone, yet the six rects remain, and both calls return them
   // without cutting or printing again.
   EXPECT_FALSE(p->mTextureHandle);
   messages().clear();
   EXPECT_EQ(6, p->sliceBitmapArray());
   EXPECT_EQ(6, p->constructBitmapArray());
   EXPECT_TRUE(messages().empty());
}

TEST_F(GuiProfileTest, BitmapArrayRefusalsAndFailures)
{
   writeCells("art/strip", {"###", ".#.", "###"});
   eval("new GuiControlProfile(NoArray) { bitmap = \"art/strip\"; };");
   eval("new GuiControlProfile(Unused) { hasBitmapArray = true; bitmap = \"art/strip\"; };");
   eval("new GuiControlProfile(Missing) { hasBitmapArray = true; bitmap = \"art/none\"; };");

   // Not an array: 0 and not a word, even with the bitmap loaded.
   GuiControlProfile* noArray = find("NoArray");
   noArray->incRefCount();
   messages().clear();
   EXPECT_EQ(0, noArray->sliceBitmapArray());
   EXPECT_TRUE(messages().empty());
   noArray->decRefCount();

   // No texture held (not in use), or none that loads.
   GuiControlProfile* unused = find("Unused");
   // Unused has never been used, so it holds no texture, and the cut fails with the
   // separator-colour message.
   EXPECT_EQ(0, unused->sliceBitmapArray());
   // The name as the string table spells it: another test may have named
   // something "unused" first.
   EXPECT_TRUE(printed("Failed to create bitmap array from art/strip for profile " + std::string(unused->getName()) +
                       " - couldn't ascertain seperator color!"));
   GuiControlProfile* missing = find("Missing");
   // Missing is in use, but its file does not load, so the cut fails with the same message.
   missing->incRefCount();
   messages().clear();
   EXPECT_EQ(0, missing->sliceBitmapArray());
   EXPECT_TRUE(printed("Failed to create bitmap array from art/none for profile " + std::string(missing->getName()) +
                       " - couldn't ascertain seperator color!"));
   missing->decRefCount();

   // A failed cut is not cached: once in use the array is cut.
   unused->incRefCount();
   // Now that the profile is in use, the strip's middle row ".#." is cut into two one-pixel cells,
   // so the earlier failure left nothing cached.
   EXPECT_EQ(2, unused->sliceBitmapArray());
   unused->decRefCount();
}

// ---- the profile field type ---------------------------------------------------------

TEST_F(GuiProfileTest, ProfileFieldsResolveNamesAndMoveUses)
{
   ConsoleBaseType* type = ConsoleBaseType::getType(TypeGuiProfile);
   ASSERT_NE(type, nullptr);
   // The game program's inspector names its own row class on the type.
   EXPECT_STREQ("GuiInspectorTypeGuiProfile", type->getInspectorClassName());
   // The field's storage is a single GuiControlProfile pointer.
   EXPECT_EQ(S32(sizeof(GuiControlProfile*)), type->getTypeSize());

   eval("new GuiControlProfile(GuiDefaultProfile);"
        "new GuiControlProfile(Button);"
        "new GuiControlProfile(Label);"
        "new GuiCursor(Pointer);");
   GuiControlProfile* def = find("GuiDefaultProfile");
   GuiControlProfile* button = find("Button");
   GuiControlProfile* label = find("Label");
   const std::string buttonId = std::to_string(button->getId());

   struct Case
   {
      std::vector<const char*> value;
      GuiControlProfile* stored;
   };
   // A name or an id finds a profile; an unknown name, a non-profile object, an empty string or
   // more than one value falls back to GuiDefaultProfile.
   const Case cases[] = {
      {{"Button"}, button},
      {{"Label"}, label},
      {{buttonId.c_str()}, button},
      {{"NoSuchProfile"}, def},
      {{"Pointer"}, def},   // a cursor is not a profile
      {{""}, def},
      {{"Button", "Label"}, def}, // more than one value
      {{"Button"}, button},
      {{"Button"}, button}, // same profile: no use moves
   };
   GuiControlProfile* field = nullptr;
   for (const Case& c : cases)
   {
      // The same field is reused across cases, so each setData moves the use from the profile it
      // held before to the one it holds now.
      type->setData(&field, S32(c.value.size()), const_cast<const char**>(c.value.data()), nullptr, 0);
      EXPECT_EQ(c.stored, field) << c.value[0];
      // getData returns the name of the stored profile.
      EXPECT_STREQ(c.stored->getName(), type->getData(&field, nullptr, 0)) << c.value[0];
      // Only the profile the field points at holds its use.
      for (GuiControlProfile* p : {def, button, label})
         EXPECT_EQ(p == field ? 1 : 0, p->getRefCount()) << c.value[0] << " " << p->getName();
   }

   GuiControlProfile* empty = nullptr;
   // A null field reads as an empty string.
   EXPECT_STREQ("", type->getData(&empty, nullptr, 0));

   // Without a default, an unknown name empties the field and gives the use back.
   def->deleteObject();
   const char* unknown[] = {"NoSuchProfile"};
   // With GuiDefaultProfile deleted there is no fallback: the field is set to null, and button's
   // use is given back.
   type->setData(&field, 1, unknown, nullptr, 0);
   EXPECT_EQ(nullptr, field);
   EXPECT_EQ(0, button->getRefCount());
}
