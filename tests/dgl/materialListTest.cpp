// Material lists (".dml" text, the binary form, theme lookup) and the
// material property map.

#include "dglFontTestUtil.h"

#include "console/simBase.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"

using namespace DglTest;

namespace
{
// Copies the characters one for one with no terminator added, so "ab\n" gives three bytes; feeds
// both in-memory readers and files.
std::vector<U8> bytesOf(const std::string& text)
{
   return std::vector<U8>(text.begin(), text.end());
}

// Collects names in index order so a whole list compares with EXPECT_EQ; an empty list gives an
// empty vector.
std::vector<std::string> namesOf(const MaterialList& list)
{
   std::vector<std::string> names;
   for (U32 i = 0; i < list.size(); i++)
      names.push_back(list.getMaterialName(i));
   return names;
}

class MaterialListTest : public FontTestBase
{
protected:
   // The base setup runs first, then the ".dml" type is registered for every test so that
   // gResourceManager->load can hand back a Resource<MaterialList>.
   void SetUp() override
   {
      FontTestBase::SetUp();
      MaterialList::registerResourceType();
   }
};
} // namespace

// Each case reads from memory. The expected names show four things: directory parts after either
// slash are dropped, and a trailing carriage return is stripped. The list ends at the first empty
// line or at the end of the data. A 1500-character line keeps its first 1023 characters, and its
// tail is thrown away rather than read as the next name.
TEST_F(MaterialListTest, TextFormStopsAtTheFirstEmptyLine)
{
   struct Case
   {
      const char* name;
      std::string text;
      std::vector<std::string> names;
   } cases[] = {
       {"directories dropped", "textures/rock.png\ngrass\n\nafter\n", {"rock.png", "grass"}},
       {"carriage returns", "a\\b\\c.png\r\nd\r\n\r\ne\r\n", {"c.png", "d"}},
       {"no final newline", "one\ntwo", {"one", "two"}},
       {"empty", "", {}},
       {"long line cut", std::string(1500, 'x') + "\ny\n", {std::string(1023, 'x'), "y"}},
   };
   for (const Case& c : cases)
   {
      MaterialList list;
      BytesReader reader(bytesOf(c.text));
      // Reading succeeds even on empty input; the list is then simply empty.
      EXPECT_TRUE(list.read(reader.stream())) << c.name;
      EXPECT_EQ(c.names, namesOf(list)) << c.name;
   }

   // The same text through the resource manager gives only the two names before the blank line.
   folder->write("shapes/list.dml", bytesOf("textures/rock.png\ngrass\n\n"));
   gResourceManager->addResource("shapes/list.dml");
   Resource<MaterialList> resource = gResourceManager->load("shapes/list.dml");
   ASSERT_FALSE(resource.isNull());
   EXPECT_EQ((std::vector<std::string>{"rock.png", "grass"}), namesOf(*resource));

   // Read from a file: the last line's newline ends the list without an
   // empty entry after it, and a last line without one still counts.
   for (const char* text : {"rock\ngrass\n", "rock\ngrass", ""})
   {
      // The file is rewritten on each pass. Only the empty text, whose first character is the
      // terminator, expects a different result: no names at all, not one empty name.
      folder->write("shapes/plain.dml", bytesOf(text));
      MaterialList list;
      Stream* stream = gResourceManager->openStream("shapes/plain.dml");
      ASSERT_NE(nullptr, stream);
      EXPECT_TRUE(list.read(*stream));
      gResourceManager->closeStream(stream);
      const std::vector<std::string> expected =
         text[0] ? std::vector<std::string>{"rock", "grass"} : std::vector<std::string>{};
      EXPECT_EQ(expected, namesOf(list)) << text;
   }
}

TEST_F(MaterialListTest, BinaryFormRoundTripsAndRefusesEmptyNames)
{
   MaterialList list;
   list.addMaterial("rock");
   list.addMaterial("grass");
   VectorStream out;
   // write stores the binary form; reading it into a fresh list must give the same names in the
   // same order.
   ASSERT_TRUE(list.write(out));
   MaterialList copy;
   BytesReader reader(out.bytes);
   ASSERT_TRUE(copy.read(reader.stream()));
   EXPECT_EQ(namesOf(list), namesOf(copy));

   std::vector<U8> damaged = out.bytes;
   damaged[5] = 0; // first name's length
   MaterialList bad;
   BytesReader badReader(damaged);
   // read must refuse a zero-length name rather than add an empty material.
   EXPECT_FALSE(bad.read(badReader.stream()));

   // The length is at byte 5 and "rock" follows it, so eight bytes end two characters into the
   // first name and the read must fail. The list that failed before is reused.
   std::vector<U8> truncated(out.bytes.begin(), out.bytes.begin() + 8);
   BytesReader shortReader(truncated);
   EXPECT_FALSE(bad.read(shortReader.stream()));

   // The copy constructor carries the names over.
   MaterialList duplicate(list);
   EXPECT_EQ(namesOf(list), namesOf(duplicate));
}

// With $WorldTheme set, load tries "name_theme" before the plain name. rock finds rock_winter, and
// sand has no winter file, so it falls back to sand. An empty name leaves a null handle without
// failing the load.
TEST_F(MaterialListTest, ThemedNamesAreTriedFirst)
{
   // The pixels do not matter, only that each file decodes as a PNG; the bitmap is freed once its
   // bytes are encoded.
   GBitmap* bitmap = makeBitmap(2, 2, GBitmap::RGB, [](U32, U32) { return ColorI(1, 2, 3); });
   folder->write("data/rock_winter.png", encodePNG(*bitmap));
   folder->write("data/rock.png", encodePNG(*bitmap));
   folder->write("data/sand.png", encodePNG(*bitmap));
   delete bitmap;
   // Writing a file does not make it loadable; registering it with the resource manager does.
   gResourceManager->addResource("data/rock_winter.png");
   gResourceManager->addResource("data/rock.png");
   gResourceManager->addResource("data/sand.png");

   Con::setVariable("$WorldTheme", "winter");
   MaterialList list;
   list.setTextureType(BitmapOnlyTexture);
   list.addMaterial("rock");
   list.addMaterial("sand");
   list.addMaterial("");
   EXPECT_TRUE(list.load("data"));
   // Handle names are the folder joined to the chosen base name, with no extension.
   EXPECT_STREQ("data/rock_winter", list.getMaterial(0).getName());
   EXPECT_STREQ("data/sand", list.getMaterial(1).getName());
   EXPECT_TRUE(list.getMaterial(2).isNull());

   Con::setVariable("$WorldTheme", "");
   MaterialList plain;
   plain.setTextureType(BitmapOnlyTexture);
   plain.addMaterial("rock");
   plain.addMaterial("missing");
   // One missing texture makes load return false, but the materials that were found stay loaded
   // and the miss is logged.
   EXPECT_FALSE(plain.load("data"));
   EXPECT_STREQ("data/rock", plain.getMaterial(0).getName());
   EXPECT_TRUE(sawMessage("Failed to load data/missing!"));
}

// ---- property map ------------------------------------------------------------------

class MaterialPropertyMapTest : public FontTestBase
{
protected:
   // Left null by the fixture; a test that creates a map also deletes it before TearDown shuts the
   // Sim down.
   MaterialPropertyMap* map = nullptr;

   void SetUp() override
   {
      FontTestBase::SetUp();
      // The Sim must run for registerObject, findObject and objects made by script. TearDown shuts
      // it down before the base teardown, the reverse of setup.
      Sim::init();
   }
   void TearDown() override
   {
      Sim::shutdown();
      FontTestBase::TearDown();
   }
};

TEST_F(MaterialPropertyMapTest, MappingsFromScript)
{
   // No object is registered under the map's name yet, so the script function returns 0 and logs
   // an error.
   Con::evaluate("$r = addMaterialMapping(\"rock\", \"color: 0.5 0.4 0.3 1 0\");");
   EXPECT_STREQ("0", Con::getVariable("$r"));
   EXPECT_TRUE(sawMessage("Error, cannot find the global material map object"));

   map = new MaterialPropertyMap;
   ASSERT_TRUE(map->registerObject("MaterialPropertyMap"));
   // Five colour numbers give two colours that share red, green and blue, with alpha 1 in the
   // first and 0 in the second. Whitespace after the colon, a tab included, is skipped, and
   // "environment" takes a map name and then a factor. The empty argument passes silently and
   // "bogus" only warns, so the call still returns 1.
   Con::evaluate("$r = addMaterialMapping(\"rock\", \"color: 0.5 0.4 0.3 1 0\", \"sound: 3\", "
                 "\"detail:\t details/rock\", \"environment: envmap 0.25\", \"\", \"bogus\");");
   EXPECT_STREQ("1", Con::getVariable("$r"));
   // Lookup ignores case: "ROCK" finds the entry made as "rock".
   const MaterialPropertyMap::MapEntry* rock = map->getMapEntry("ROCK");
   ASSERT_TRUE(rock);
   const F32 first[4] = {0.5f, 0.4f, 0.3f, 1.0f};
   const F32 second[4] = {0.5f, 0.4f, 0.3f, 0.0f};
   for (U32 i = 0; i < 4; i++)
   {
      EXPECT_FLOAT_EQ(first[i], rock->puffColor[0][i]);
      EXPECT_FLOAT_EQ(second[i], rock->puffColor[1][i]);
   }
   EXPECT_EQ(3, rock->sound);
   EXPECT_STREQ("details/rock", rock->detailMapName);
   EXPECT_STREQ("envmap", rock->environMapName);
   EXPECT_FLOAT_EQ(0.25f, rock->environmentFactor);
   EXPECT_TRUE(sawMessage("Warning, misunderstood material parameter: bogus in materialEntry rock"));

   // A second mapping reuses the entry: sound and colours stay, maps clear.
   Con::evaluate("addMaterialMapping(\"ROCK\", \"color: 1 1\");");
   // The same entry is updated in place, so the earlier pointer stays valid and the count stays 1.
   // "color: 1 1" sets two components and leaves the third at zero, and the detail map name is
   // cleared.
   EXPECT_TRUE(sawMessage("Warning, overwriting material properties for: rock"));
   EXPECT_EQ(1u, map->getEntryCount());
   EXPECT_EQ(3, rock->sound);
   EXPECT_EQ(nullptr, rock->detailMapName);
   EXPECT_FLOAT_EQ(1.0f, rock->puffColor[0][1]);
   EXPECT_FLOAT_EQ(0.0f, rock->puffColor[0][2]);

   // With no parameters, grass gets the defaults: sound -1 and alpha 1 in the second colour. As
   // the second entry, its index is 1.
   Con::evaluate("addMaterialMapping(\"grass\");");
   const MaterialPropertyMap::MapEntry* grass = map->getMapEntryFromIndex(1);
   ASSERT_TRUE(grass);
   EXPECT_EQ(-1, grass->sound);
   EXPECT_FLOAT_EQ(1.0f, grass->puffColor[1][3]);
   EXPECT_EQ(1, map->getIndexFromName("Grass"));
   // Unknown names give -1, and indices out of range, -1 included, give null.
   EXPECT_EQ(-1, map->getIndexFromName("sand"));
   EXPECT_EQ(nullptr, map->getMapEntryFromIndex(2));
   EXPECT_EQ(nullptr, map->getMapEntryFromIndex(-1));
   map->deleteObject();
}

TEST_F(MaterialPropertyMapTest, AScriptMapUnderTheNameOfTheStartMapTakesOverUntilDeleted)
{
   // createGlobal puts the map in the root group under the name that the script function looks up.
   MaterialPropertyMap* start = MaterialPropertyMap::createGlobal();
   ASSERT_TRUE(start);
   EXPECT_EQ(start->getGroup(), Sim::getRootGroup());
   Con::evaluate("$r = addMaterialMapping(\"rock\", \"sound: 1\");");
   EXPECT_STREQ("1", Con::getVariable("$r"));
   ASSERT_TRUE(start->getMapEntry("rock"));

   // Scripts written before the map was made at start make their own: no
   // line, both live, and the name finds the newer one.
   Con::evaluate("$mine = new MaterialPropertyMap(MaterialPropertyMap);"
                 "$found = MaterialPropertyMap.getId();"
                 "$r = addMaterialMapping(\"grass\", \"sound: 3\");");
   // The script's map takes the same name, so name lookup now resolves to it. New mappings go
   // there, and the start map keeps what it already had.
   MaterialPropertyMap* mine = dynamic_cast<MaterialPropertyMap*>(Sim::findObject(Con::getVariable("$mine")));
   ASSERT_TRUE(mine);
   EXPECT_NE(mine, start);
   EXPECT_STREQ(Con::getVariable("$mine"), Con::getVariable("$found"));
   EXPECT_EQ(Sim::findObject("MaterialPropertyMap"), mine);
   EXPECT_STREQ("1", Con::getVariable("$r"));
   ASSERT_TRUE(mine->getMapEntry("grass"));
   EXPECT_EQ(mine->getMapEntry("rock"), nullptr) << "what went to the start map stays there";
   EXPECT_EQ(start->getMapEntry("grass"), nullptr);
   EXPECT_FALSE(sawMessage("Error, cannot find the global material map object"));

   mine->deleteObject();
   // Once the newer map is deleted, the name resolves to the start map again.
   EXPECT_EQ(Sim::findObject("MaterialPropertyMap"), start);
}
