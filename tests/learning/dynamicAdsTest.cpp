// Billboards, ads and messages read from a manifest held in a script
// variable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "learningTestFixture.h"
#include "learning/dynamicAdsInterface.h"

namespace
{
// Tests DynamicAdsInterface, which parses a dynamicads XML manifest held in a script variable and
// answers through script methods called with Con::execute. The manifest gives billboards keyed by
// world and game, ads keyed by slot with a link, and messages keyed by location. Only the first
// section of each kind is read, and its child elements count whatever their tag name, as the b and
// m elements show. Look-ups match attributes exactly and by case, while isValidBillboard matches
// billboard text ignoring case and lowercases the stored text. Each load replaces the manifest; a
// missing variable keeps the old one and a parse failure clears it.
const char* const Manifest = R"(<dynamicads version="2.5">
 <billboards>
  <billboard world="Moon" game="Orbit">Posters/Space1.png</billboard>
  <b world="Moon" game="Lander">Posters/Lander.png</b>
  <billboard world="Sea"/>
  <billboard game="Orbit">Posters/NoWorld.png</billboard>
 </billboards>
 <ads>
  <ad slot="top" link="http://example.test/a">First</ad>
  <ad slot="top" link="http://example.test/b">Second</ad>
  <ad link="http://example.test/c">NoSlot</ad>
 </ads>
 <messages>
  <m location="Dock">Welcome aboard</m>
  <m location="dock">lower</m>
 </messages>
 <billboards><billboard world="Late" game="Late">late.png</billboard></billboards>
</dynamicads>)";

class DynamicAdsTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      ads = make<DynamicAdsInterface>("DynamicAdsInterface");
   }

   std::string call(const char* method, std::vector<const char*> args = {})
   {
      // Con::execute takes the method name first and an empty second slot, then the script
      // arguments.
      std::vector<const char*> argv = {method, nullptr};
      argv.insert(argv.end(), args.begin(), args.end());
      return Con::execute(ads, S32(argv.size()), argv.data());
   }

   std::string counts()
   {
      // The three counts joined by spaces, such as "4 3 2".
      return call("getBillboardCount") + " " + call("getAdCount") + " " + call("getMessageCount");
   }

   DynamicAdsInterface* ads = nullptr;
};
} // namespace

TEST_F(DynamicAdsTest, WithoutAManifestEveryBillboardIsValid)
{
   // With no manifest loaded, every billboard passes the check.
   EXPECT_EQ(call("isValidBillboard", {"anything.png"}), "1");
   EXPECT_EQ(counts(), "0 0 0");
   EXPECT_EQ(call("getVersion"), "");
   EXPECT_EQ(call("getBillboard", {"Moon", "Orbit"}), "");
   EXPECT_EQ(call("getAdByIdx", {"0"}), "");

   // A text without a "dynamicads" element loads nothing and says nothing.
   Con::setVariable("$AdsText", "<ads><ad slot=\"x\">y</ad></ads>");
   messages().clear();
   EXPECT_EQ(call("loadManifest", {"$AdsText"}), "0");
   EXPECT_TRUE(messages().empty());
   EXPECT_EQ(call("isValidBillboard", {"x.png"}), "1");

   // No billboards section: still valid.
   Con::setVariable("$AdsText", "<dynamicads version=\"1\"><ads/></dynamicads>");
   EXPECT_EQ(call("loadManifest", {"$AdsText"}), "1");
   EXPECT_EQ(call("isValidBillboard", {"x.png"}), "1");
   EXPECT_EQ(counts(), "0 0 0");
}

TEST_F(DynamicAdsTest, LookUpsMatchAttributesExactly)
{
   Con::setVariable("$AdsText", Manifest);
   // The variable name also works without its leading $.
   ASSERT_EQ(call("loadManifest", {"AdsText"}), "1");
   EXPECT_EQ(call("getVersion"), "2.5");
   // Only the first section of a name counts.
   EXPECT_EQ(counts(), "4 3 2");

   struct Case
   {
      const char* method;
      std::vector<const char*> args;
      const char* expected;
   };
   const Case cases[] = {
      {"getBillboard", {"Moon", "Orbit"}, "Posters/Space1.png"},
      {"getBillboard", {"Moon", "Lander"}, "Posters/Lander.png"},
      {"getBillboard", {"Orbit", "Moon"}, ""},
      {"getBillboard", {"moon", "Orbit"}, ""},
      {"getBillboard", {"Sea", ""}, ""},
      {"getBillboard", {"", "Orbit"}, ""},
      {"getBillboard", {"Late", "Late"}, ""},
      {"getBillboardByIdx", {"1"}, "Posters/Lander.png"},
      {"getBillboardByIdx", {"2"}, ""},
      {"getBillboardByIdx", {"4"}, ""},
      {"getBillboardByIdx", {"-1"}, ""},
      // The first ad of a slot answers.
      {"getAd", {"top"}, "First"},
      {"getAdLink", {"top"}, "http://example.test/a"},
      {"getAd", {"TOP"}, ""},
      {"getAdLink", {""}, ""},
      {"getAdByIdx", {"2"}, "NoSlot"},
      {"getAdByIdx", {"3"}, ""},
      {"getMessage", {"Dock"}, "Welcome aboard"},
      {"getMessage", {"dock"}, "lower"},
      {"getMessage", {"Port"}, ""},
   };
   for (const Case& c : cases)
      EXPECT_EQ(call(c.method, c.args), c.expected) << c.method << " " << c.args[0];

   messages().clear();
   call("dump");
   // The dump header begins with a newline.
   EXPECT_TRUE(printed("\nDynamic Ads"));
   EXPECT_TRUE(printed("   Message count = 2"));
}

TEST_F(DynamicAdsTest, BillboardFilesMatchIgnoringCaseByContainment)
{
   Con::setVariable("$AdsText", Manifest);
   ASSERT_EQ(call("loadManifest", {"$AdsText"}), "1");
   const std::pair<const char*, const char*> cases[] = {
      {"textures/posters/space1.png", "1"},
      {"TEXTURES/POSTERS/SPACE1.PNG", "1"},
      {"textures/posters/space2.png", "0"},
      {"textures/posters/lander.png.bak", "1"},
      {"posters/noworld.png", "1"},
      // The billboard without text matches nothing; the later section is
      // not read.
      {"late.png", "0"},
      {"", "0"},
   };
   for (const auto& c : cases)
      EXPECT_EQ(call("isValidBillboard", {c.first}), c.second) << c.first;
   // The check lower-cased the texts in place.
   EXPECT_EQ(call("getBillboard", {"Moon", "Orbit"}), "posters/space1.png");
}

TEST_F(DynamicAdsTest, EachLoadReplacesTheManifest)
{
   Con::setVariable("$AdsText", Manifest);
   ASSERT_EQ(call("loadManifest", {"$AdsText"}), "1");

   Con::setVariable("$AdsOther", "<dynamicads version=\"3\"><messages><m location=\"X\">x</m></messages></dynamicads>");
   ASSERT_EQ(call("loadManifest", {"$AdsOther"}), "1");
   EXPECT_EQ(call("getVersion"), "3");
   // The second manifest has no billboards or ads, so its load left none from the first.
   EXPECT_EQ(counts(), "0 0 1");
   EXPECT_EQ(call("getMessage", {"X"}), "x");

   // A missing variable is reported and keeps the manifest.
   messages().clear();
   EXPECT_EQ(call("loadManifest", {"$AdsNothing"}), "0");
   EXPECT_TRUE(printed("DynamicAdsInterface: unable to locate data in variable $AdsNothing!"));
   // The failed load leaves version 3 in place.
   EXPECT_EQ(call("getVersion"), "3");

   // A text that does not parse leaves no manifest.
   Con::setVariable("$AdsText", "<dynamicads version=\"4\"><billboards>");
   EXPECT_EQ(call("loadManifest", {"$AdsText"}), "0");
   EXPECT_EQ(call("getVersion"), "");
   EXPECT_EQ(counts(), "0 0 0");
   // With no manifest left, every billboard passes again.
   EXPECT_EQ(call("isValidBillboard", {"posters/space1.png"}), "1");
}
