// The rewards catalogue: manifest files, deltas from a script variable,
// lists by category and parent, and properties by name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "learningTestFixture.h"
#include "learning/rewardsInterface.h"

namespace
{
// The flags appear as "true", "TRUE", "True" and "yes"; one child entry has no id and another
// names no reward; rwB sits in both categories; and one colour and one level have no id attribute;
// the cases below each lean on one of these.
const char* const ManifestXml = R"(<?xml version="1.0"?>
<rewarddetails ver="0.9" version="1.2">
 <rewardcategories>
  <rewardcategory dependent="TRUE"><name>Hats</name><code>HAT</code>
   <reward id="rwA" active="true" purchasable="TRUE" uivisible="True" abovehairlayer="yes" composite="true">
    <name>Cap</name><displayname>Red Cap</displayname><tokenvalue>50</tokenvalue>
    <description>A cap</description><filepath>hats/cap.png</filepath><modelfilepath>hats/cap.dts</modelfilepath>
    <color id="3"/><rewardlevel id="2"/><rewardscope id="4"/><code>C1</code>
    <childrewards><childreward id="rwB"/><childreward/><childreward id="rwMissing"/><childreward id="rwC"/></childrewards>
   </reward>
   <reward id="rwB" active="true" purchasable="false"><name>Band</name><color id="99"/></reward>
   <reward id="rwC" purchasable="false"/>
   <reward id="rwD" active="TRUE"><name><b>bold</b></name></reward>
  </rewardcategory>
  <rewardcategory><name>Shirts</name><code>SHIRT</code>
   <reward id="rwE" active="true" purchasable="true"><name>Tee</name></reward>
   <reward id="rwB" active="true"><name>Band again</name></reward>
  </rewardcategory>
 </rewardcategories>
 <colors>
  <color id="3"><rgbcode>#c0ffee</rgbcode></color>
  <color><rgbcode>#0b0b0b</rgbcode></color>
  <color id="7"/>
 </colors>
 <rewardlevels>
  <rewardlevel id="2"><name>RwdGold</name></rewardlevel>
  <rewardlevel><name>RwdBasic</name></rewardlevel>
 </rewardlevels>
</rewarddetails>
)";

class RewardsTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      rewards = make<RewardsInterface>("RewardsInterface");
      // Each test starts with the manifest file written but nothing loaded; every test calls
      // loadManifest itself.
      writeText("rewards/manifest.xml", ManifestXml);
   }

   // Same layout as the signing fixture: method name, an empty slot, then the arguments passed to
   // Con::execute.
   std::string call(const char* method, std::vector<const char*> args = {})
   {
      std::vector<const char*> argv = {method, nullptr};
      argv.insert(argv.end(), args.begin(), args.end());
      return Con::execute(rewards, S32(argv.size()), argv.data());
   }

   // Every property of one reward, so a delta's effect shows whole.
   std::string describe(const char* id)
   {
      // Fifteen properties joined by "|", then the reward's child list, so comparing two results
      // catches any field a delta touched; each lookup uses the same id, so the remembered reward
      // is always the one asked for.
      std::string text;
      for (const char* property : {"id", "name", "displayname", "tokenvalue", "description", "filepath",
                                   "modelfilepath", "category", "code", "colorid", "levelid", "abovehairlayer",
                                   "uivisible", "purchasable", "active"})
         text += call("getProperty", {id, property}) + "|";
      return text + call("getRewardsByParent", {id});
   }

   // Matches only the beginning of a captured message, for messages whose endings these tests do
   // not fix.
   bool printedStart(const std::string& start)
   {
      for (const CapturedMessage& message : messages())
         if (message.text.compare(0, start.size(), start) == 0)
            return true;
      return false;
   }

   RewardsInterface* rewards = nullptr;
};
} // namespace

TEST_F(RewardsTest, PropertiesByNameIgnoringCase)
{
   // Results come back as strings, so success reads "1".
   ASSERT_EQ(call("loadManifest", {"rewards/manifest.xml"}), "1");
   EXPECT_TRUE(printedStart("Manifest: loaded. ("));
   // The version comes from the "version" attribute, not from "ver", which holds 0.9.
   EXPECT_EQ(call("getVersion"), "1.2");

   // Property names match without regard to case ("NAME", "DisplayName"), and so does "true"
   // ("TRUE" and "True" give 1, "yes" gives 0); category codes and ids do not, since "hat" and
   // "rwa" find nothing.
   struct Case
   {
      const char* category; // null: the 4-argument form
      const char* reward;
      const char* property;
      const char* expected;
   };
   // In order: getProperty remembers the last reward.
   const Case cases[] = {
      {nullptr, "rwA", "id", "rwA"},
      {nullptr, "rwA", "NAME", "Cap"},
      {nullptr, "rwA", "DisplayName", "Red Cap"},
      {nullptr, "rwA", "tokenValue", "50"},
      {nullptr, "rwA", "description", "A cap"},
      {nullptr, "rwA", "filepath", "hats/cap.png"},
      {nullptr, "rwA", "ModelFilePath", "hats/cap.dts"},
      {nullptr, "rwA", "category", "HAT"},
      {nullptr, "rwA", "code", "C1"},
      {nullptr, "rwA", "color", "#c0ffee"},
      {nullptr, "rwA", "COLORID", "3"},
      {nullptr, "rwA", "level", "RwdGold"},
      {nullptr, "rwA", "levelid", "2"},
      {nullptr, "rwA", "uivisible", "1"},
      {nullptr, "rwA", "purchasable", "1"},
      {nullptr, "rwA", "active", "1"},
      // Anything but "true" is false.
      {nullptr, "rwA", "abovehairlayer", "0"},
      {nullptr, "rwA", "rgbcode", ""},
      {nullptr, "rwA", "", ""},
      // No colour 99: empty colour, the number still answers.
      {nullptr, "rwB", "color", ""},
      {nullptr, "rwB", "colorid", "99"},
      {nullptr, "rwB", "levelid", "0"},
      // No "color" or "rewardlevel" element: id 0, which the colour and
      // level without an id attribute took.
      {nullptr, "rwD", "colorid", "0"},
      {nullptr, "rwD", "color", "#0b0b0b"},
      {nullptr, "rwD", "level", "RwdBasic"},
      // An element holding no text reads empty.
      {nullptr, "rwD", "name", ""},
      {nullptr, "rwD", "active", "1"},
      {nullptr, "rwD", "purchasable", "0"},
      // The first reward with an id, over categories in order.
      {nullptr, "rwB", "name", "Band"},
      // The remembered reward answers even for another category...
      {"SHIRT", "rwB", "name", "Band"},
      // ...until another id is asked.
      {"SHIRT", "rwE", "name", "Tee"},
      {"SHIRT", "rwB", "name", "Band again"},
      {"SHIRT", "rwB", "category", "SHIRT"},
      {"HAT", "rwE", "name", ""},
      {"hat", "rwA", "name", ""},
      {nullptr, "rwa", "name", ""},
      {nullptr, "rwMissing", "id", ""},
   };
   // The table must run in order, since each lookup can depend on the reward remembered from the
   // one before.
   for (const Case& c : cases)
   {
      // A null category picks the form with only the reward and the property.
      const std::string result = c.category ? call("getProperty", {c.category, c.reward, c.property})
                                            : call("getProperty", {c.reward, c.property});
      EXPECT_EQ(result, c.expected) << (c.category ? c.category : "-") << " " << c.reward << " " << c.property;
   }
}

TEST_F(RewardsTest, ListsByCategoryAndParent)
{
   ASSERT_EQ(call("loadManifest", {"rewards/manifest.xml"}), "1");
   struct Case
   {
      const char* method;
      std::vector<const char*> args;
      const char* expected;
   };
   // rwC never appears because it has no active attribute, and rwD, which has no purchasable
   // attribute, counts as not purchasable; each id is followed by a space, so an empty list is "".
   const Case cases[] = {
      // Active rewards whose purchasable flag equals the filter.
      {"getRewardsByCategory", {"HAT", "false"}, "rwB rwD "},
      {"getRewardsByCategory", {"HAT", "1"}, "rwA "},
      {"getRewardsByCategory", {"SHIRT", "0"}, "rwB "},
      {"getRewardsByCategory", {"hat", "0"}, ""},
      {"getRewardsByCategory", {"NONE", "0"}, ""},
      // Children that exist, in order; one without an id added nothing.
      {"getRewardsByParent", {"rwA"}, "rwB rwC "},
      {"getRewardsByParent", {"rwB"}, ""},
      {"getRewardsByParent", {"rwZ"}, ""},
   };
   // Every case has at least one argument, so args[0] is there to label a failure.
   for (const Case& c : cases)
      EXPECT_EQ(call(c.method, c.args), c.expected) << c.method << " " << c.args[0];

   // Child ids keep their case: "RWCASEX" names no reward even when the
   // string table met "rwcasex" first.
   gStringTable->insert("rwcasex");
   writeText("rewards/case.xml", "<rewarddetails><rewardcategories><rewardcategory><code>CASE</code>"
                                 "<reward id=\"rwcasex\"/><reward id=\"rwCaseParent\"><childrewards>"
                                 "<childreward id=\"RWCASEX\"/></childrewards></reward>"
                                 "</rewardcategory></rewardcategories></rewarddetails>");
   // This load adds to the catalogue already loaded rather than replacing it.
   ASSERT_EQ(call("loadManifest", {"rewards/case.xml"}), "1");
   EXPECT_EQ(call("getRewardsByParent", {"rwCaseParent"}), "");

   // Lists and properties are never cut short.
   const std::string description(3000, 'd');
   // rwLong has no active attribute, so it stays out of the list and serves only for the
   // 3000-character description.
   std::string many = "<rewarddetails><rewardcategories><rewardcategory><code>BIG</code>"
                      "<reward id=\"rwLong\"><description>" + description + "</description></reward>";
   std::string expected;
   for (int i = 0; i < 300; i++)
   {
      const std::string id = "rwBig" + std::to_string(i);
      many += "<reward id=\"" + id + "\" active=\"true\"/>";
      expected += id + " ";
   }
   writeText("rewards/big.xml", many + "</rewardcategory></rewardcategories></rewarddetails>");
   ASSERT_EQ(call("loadManifest", {"rewards/big.xml"}), "1");
   // The expected list is 2590 characters long: 10 ids of 7 characters with their spaces, 90 of 8
   // and 200 of 9.
   ASSERT_GT(expected.size(), 2000u);
   EXPECT_EQ(call("getRewardsByCategory", {"BIG", "0"}), expected);
   EXPECT_EQ(call("getProperty", {"BIG", "rwLong", "description"}), description);
}

TEST_F(RewardsTest, LoadsAccumulateUntilClear)
{
   ASSERT_EQ(call("loadManifest", {"rewards/manifest.xml"}), "1");
   // A second load of the same file adds its categories again instead of merging them.
   ASSERT_EQ(call("loadManifest", {"rewards/manifest.xml"}), "1");
   messages().clear();
   call("dump");
   // Two loads give the HAT category twice and rwB four times, once for each category it sits in
   // per load.
   EXPECT_EQ(countMessages("Category: HAT"), 2);
   EXPECT_EQ(countMessages("   Reward: rwB"), 4);
   // Only one "rwA " although two HAT categories are loaded, so the list comes from a single
   // category.
   EXPECT_EQ(call("getRewardsByCategory", {"HAT", "1"}), "rwA ");

   EXPECT_EQ(call("getProperty", {"rwA", "name"}), "Cap");
   call("clear");
   EXPECT_EQ(rewards->getCategoryCount(), 0);
   // After clear, the reward remembered from the previous lookup no longer answers.
   EXPECT_EQ(call("getProperty", {"rwA", "name"}), "");
   EXPECT_EQ(call("getRewardsByCategory", {"HAT", "1"}), "");
   // The version and colours stay.
   EXPECT_EQ(call("getVersion"), "1.2");
   writeText("rewards/one.xml", "<rewarddetails><rewardcategories><rewardcategory><code>ONE</code>"
                                "<reward id=\"rwOne\"><color id=\"3\"/></reward></rewardcategory>"
                                "</rewardcategories></rewarddetails>");
   ASSERT_EQ(call("loadManifest", {"rewards/one.xml"}), "1");
   // Colour 3 still resolves from the first manifest's colour table after clear.
   EXPECT_EQ(call("getProperty", {"rwOne", "color"}), "#c0ffee");
   // rwOne has no rewardlevel element, so its level id is 0, which the level without an id
   // attribute took.
   EXPECT_EQ(call("getProperty", {"rwOne", "level"}), "RwdBasic");
}

TEST_F(RewardsTest, FilesThatFailLeaveTheCatalogue)
{
   ASSERT_EQ(call("loadManifest", {"rewards/manifest.xml"}), "1");
   writeText("rewards/otherRoot.xml", "<rewards><rewardcategories/></rewards>");
   writeText("rewards/broken.xml", "<rewarddetails><rewardcategories></rewarddetails>");
   // A different root element, unbalanced tags and an absent file each return "0" and print the
   // file name.
   for (const char* file : {"rewards/otherRoot.xml", "rewards/broken.xml", "rewards/absent.xml"})
   {
      messages().clear();
      EXPECT_EQ(call("loadManifest", {file}), "0") << file;
      EXPECT_TRUE(printed(std::string("RewardsManifest: unable to load (") + file + ")")) << file;
   }
   // The failed loads leave the two categories from the first load in place.
   EXPECT_EQ(rewards->getCategoryCount(), 2);

   // Missing sections load as empty ones; "version" alone sets the version.
   writeText("rewards/bare.xml", "<rewarddetails version=\"3\"/>");
   // A root with no categories, colours or levels still loads and adds no categories.
   EXPECT_EQ(call("loadManifest", {"rewards/bare.xml"}), "1");
   EXPECT_EQ(call("getVersion"), "3");
   EXPECT_EQ(rewards->getCategoryCount(), 2);
}

TEST_F(RewardsTest, DeltasChangeOnlyWhatTheyGive)
{
   ASSERT_EQ(call("loadManifest", {"rewards/manifest.xml"}), "1");
   const std::string before = describe("rwA");
   // Fields in describe's order; abovehairlayer reads 0 because the manifest gives "yes".
   ASSERT_EQ(before, "rwA|Cap|Red Cap|50|A cap|hats/cap.png|hats/cap.dts|HAT|C1|3|2|0|1|1|1|rwB rwC ");

   // An unknown id: nothing changes, 0 records.
   Con::setVariable("$RwdDelta", "<rewarddetails><rewards><reward id=\"rwNone\" active=\"false\"/></rewards>"
                                 "</rewarddetails>");
   messages().clear();
   EXPECT_EQ(call("loadManifestUpdate", {"$RwdDelta"}), "1");
   // The message counts the rewards the delta matched, here none.
   EXPECT_TRUE(printedStart("LoadManifestDelta: updated 0 records in "));
   EXPECT_EQ(describe("rwA"), before);

   // Only "active": that flag alone changes.
   Con::setVariable("$RwdDelta", "<rewarddetails ver=\"1.3\"><rewards><reward id=\"rwA\" active=\"false\"/></rewards>"
                                 "</rewarddetails>");
   messages().clear();
   // The variable can be named with or without its "$".
   EXPECT_EQ(call("loadManifestUpdate", {"RwdDelta"}), "1");
   EXPECT_TRUE(printedStart("LoadManifestDelta: updated 1 records in "));
   EXPECT_EQ(describe("rwA"), "rwA|Cap|Red Cap|50|A cap|hats/cap.png|hats/cap.dts|HAT|C1|3|2|0|1|1|0|rwB rwC ");
   // A delta takes its version from "ver", while the manifest load read "version".
   EXPECT_EQ(call("getVersion"), "1.3");
   // rwA is now inactive, so no active purchasable HAT reward is left.
   EXPECT_EQ(call("getRewardsByCategory", {"HAT", "1"}), "");

   // Texts, ids and the child list are replaced; the category stays.
   Con::setVariable("$RwdDelta", "<rewarddetails><rewards><reward id=\"rwA\" active=\"true\"><name>Hat</name>"
                                 "<color id=\"7\"/><code>C2</code><childrewards><childreward id=\"rwD\"/>"
                                 "</childrewards></reward><reward id=\"rwB\" purchasable=\"true\"/></rewards>"
                                 "</rewarddetails>");
   messages().clear();
   EXPECT_EQ(call("loadManifestUpdate", {"RwdDelta"}), "1");
   EXPECT_TRUE(printedStart("LoadManifestDelta: updated 2 records in "));
   // Name, code, colour id and children change; display name, token value, paths and level keep
   // their manifest values.
   EXPECT_EQ(describe("rwA"), "rwA|Hat|Red Cap|50|A cap|hats/cap.png|hats/cap.dts|HAT|C2|7|2|0|1|1|1|rwD ");
   // The HAT copy of rwB is now purchasable, so it joins rwA in the list, and two records count as
   // updated.
   EXPECT_EQ(call("getRewardsByCategory", {"HAT", "1"}), "rwA rwB ");
   const std::string after = describe("rwA");

   // Deltas that fail change nothing, the version included.
   struct Case
   {
      const char* text; // null: the variable is empty
      const char* message;
   };
   // Every failing delta also carries ver="9", so the version staying at 1.3 shows it is not set
   // before the delta is accepted.
   const Case failures[] = {
      {nullptr, "RewardsManifestDelta: unable to locate data in variable RwdDelta!"},
      {"<rewarddetails ver=\"9\"><rewards><reward id=\"rwA\" active=\"false\"></rewards>",
       "RewardsManifestDelta: unable to parse manifest update!"},
      {"<rewarddetails ver=\"9\"><reward id=\"rwA\" active=\"false\"/></rewarddetails>",
       "RewardsManifest: unable to parse"},
      {"<other ver=\"9\"><rewards><reward id=\"rwA\" active=\"false\"/></rewards></other>",
       "RewardsManifest: unable to parse"},
   };
   for (const Case& c : failures)
   {
      // A null text stores an empty variable, the case with no data to parse.
      Con::setVariable("$RwdDelta", c.text ? c.text : "");
      messages().clear();
      EXPECT_EQ(call("loadManifestUpdate", {"RwdDelta"}), "0") << c.message;
      EXPECT_TRUE(printed(c.message)) << c.message;
      EXPECT_EQ(describe("rwA"), after) << c.message;
      EXPECT_EQ(call("getVersion"), "1.3") << c.message;
   }
}

TEST_F(RewardsTest, FiltersKeepTheirWords)
{
   // Words split on single spaces, so the double space yields an empty word between rwQ2 and rwQ3,
   // four entries in all.
   call("setOwnedRewardsFilter", {"rwQ1 rwQ2  rwQ3"});
   const std::vector<InternedString>& owned = rewards->getOwnedRewards();
   ASSERT_EQ(owned.size(), 4u);
   EXPECT_STREQ(owned[0], "rwQ1");
   EXPECT_STREQ(owned[2], "");
   EXPECT_STREQ(owned[3], "rwQ3");
   // An empty filter gives no entries rather than one empty word.
   call("setOwnedRewardsFilter", {""});
   EXPECT_TRUE(rewards->getOwnedRewards().empty());

   // A new object starts with the price filter off.
   EXPECT_FALSE(rewards->getPriceFilter());
   call("setPriceFilter", {"true"});
   EXPECT_TRUE(rewards->getPriceFilter());
}
