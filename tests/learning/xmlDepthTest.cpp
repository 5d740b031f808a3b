// The nesting check in front of every parse of outside XML: its count
// against what the XML library itself builds, and the limit at its edges
// through each kind of outside text.

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>

#include "learningTestFixture.h"
#include "learning/imlCanvas.h"
#include "learning/xmlFile.h"

namespace
{
std::string nested(U32 depth, const char* name = "a")
{
   std::string text;
   for (U32 i = 0; i < depth; i++)
      text += std::string("<") + name + ">";
   for (U32 i = 0; i < depth; i++)
      text += std::string("</") + name + ">";
   return text;
}

U32 treeDepth(const TiXmlNode* node)
{
   U32 deepest = 0;
   for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
      deepest = getMax(deepest, treeDepth(child) + 1);
   return deepest;
}

class XMLDepthTest : public LearningTest
{
protected:
   static int depthErrors()
   {
      int count = 0;
      for (const CapturedMessage& message : messages())
         count += message.text.find("is nested deeper than 1000 elements; not read.") != std::string::npos;
      return count;
   }

   std::string eval(const std::string& script) { return Con::evaluate(script.c_str()); }
};
} // namespace

TEST_F(XMLDepthTest, CountFollowsWhatTheLibraryBuilds)
{
   const struct
   {
      const char* name;
      std::string text;
      U32 counted;
      U32 built; // the depth of the library's tree, kept even when it stops at an error
   } cases[] = {
       {"empty", "", 0, 0},
       {"siblings and children", "<a><b/><c><d></d>text</c></a><e/>", 3, 3},
       {"a comment", "<a><!-- <b><c> --></a>", 1, 1},
       {"a CDATA section", "<a><![CDATA[<b><c>]]></a>", 1, 1},
       {"quoted '>' and end tags", "<a t='>' u=\"</a>\"><b/></a>", 2, 2},
       {"a declaration's quoted version", "<a><?xml version='</a>'?><b/></a>", 2, 2},
       {"other markup runs to its '>'", "<a><!DOCTYPE x><?pi <b>?><b/></a>", 2, 2},
       // A number entity runs from the next ';' back to its 'x': the '<b>'
       // is inside it.
       {"an entity that spans a tag", "<a>x &#x<b>x1; <c/></a>", 2, 2},
       // Read as UTF-8, a lead byte takes the '<' after it into its
       // character; without a declaration the text is read byte by byte.
       {"UTF-8 by declaration", "<?xml version=\"1.0\"?><a>\xC3</a><b/></a>", 2, 2},
       {"UTF-8 by byte-order mark", "\xEF\xBB\xBF<a>\xC3</a><b/></a>", 2, 2},
       {"a declared 8-bit encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3</a><b/></a>", 1,
        1},
       {"no declaration", "<a>\xC3</a><b/></a>", 1, 1},
       {"an encoding written with entities", "<?xml encoding=\"&#85;TF-8\"?><a>\xC3</a><b/></a>", 2, 2},
       {"unclosed", "<a><b><c>", 3, 3},
       // The library stops at the wrong end tag; the count goes on, higher.
       {"a wrong end tag", "<a><b></c><d><e>", 3, 2},
   };
   for (const auto& c : cases)
   {
      EXPECT_EQ(XMLFile::nestingDepth(c.text.c_str(), 100), c.counted) << c.name;
      TiXmlDocument document;
      document.Parse(c.text.c_str());
      EXPECT_EQ(treeDepth(&document), c.built) << c.name;
   }
   // Counting stops one past the limit.
   EXPECT_EQ(XMLFile::nestingDepth(nested(50000).c_str(), 1000), 1001u);
}

TEST_F(XMLDepthTest, EveryOutsideTextIsReadUpToTheLimit)
{
   make<SimObject>("ItemBankInterface", "DepthBank");
   make<SimObject>("RewardsInterface", "DepthRewards");
   make<SimObject>("DynamicAdsInterface", "DepthAds");
   make<SimObject>("SimXMLDocument", "DepthDocument");
   for (U32 depth : {999u, 1000u, 1001u})
   {
      const bool fits = depth <= XMLFile::MaxDepth;
      const std::string inner = nested(depth - 1);
      const std::string what = std::to_string(depth) + " deep";
      messages().clear();

      writeText("topics/deep.xml", "<Topics TopicId=\"9\">" + inner + "</Topics>");
      EXPECT_EQ(eval("return DepthBank.loadTopic(\"topics/deep.xml\");"), fits ? "1" : "0") << what;
      writeText("rewards/deep.xml", "<rewarddetails>" + inner + "</rewarddetails>");
      EXPECT_EQ(eval("return DepthRewards.loadManifest(\"rewards/deep.xml\");"), fits ? "1" : "0") << what;
      Con::setVariable("$depthText",
                       ("<rewarddetails><rewards/>" + nested(depth - 1) + "</rewarddetails>").c_str());
      EXPECT_EQ(eval("return DepthRewards.loadManifestUpdate(\"$depthText\");"), fits ? "1" : "0") << what;
      Con::setVariable("$depthText", ("<dynamicads>" + inner + "</dynamicads>").c_str());
      EXPECT_EQ(eval("return DepthAds.loadManifest(\"$depthText\");"), fits ? "1" : "0") << what;
      eval("DepthDocument.parse($depthText);");
      EXPECT_EQ(eval("return DepthDocument.pushFirstChildElement(\"dynamicads\");"), fits ? "1" : "0")
          << what;
      eval("DepthDocument.popElement();");

      const std::string question = "<IML Version=\"1\"><Question Pos=\"0 0\" Size=\"10 10\">" +
                                   nested(depth - 2) + "</Question></IML>";
      IMLCanvas page;
      EXPECT_EQ(page.addQuestion(question.c_str()), fits) << what;
      IMLCanvas edited;
      ASSERT_TRUE(edited.addQuestion("<IML Version=\"1\"><Question Pos=\"0 0\" Size=\"10 10\"/></IML>"));
      EXPECT_EQ(edited.addComponents(0, question.c_str()), fits) << what;

      // One error for each text refused, none for the others.
      EXPECT_EQ(depthErrors(), fits ? 0 : 7) << what;
   }
}

TEST_F(XMLDepthTest, AFileFarTooDeepFailsWithOneErrorAndTheProgramGoesOn)
{
   make<SimObject>("ItemBankInterface", "DeepBank");
   writeText("topics/deep.xml", "<Topics TopicId=\"9\">" + nested(50000) + "</Topics>");
   messages().clear();
   EXPECT_EQ(eval("return DeepBank.loadTopic(\"topics/deep.xml\");"), "0");
   EXPECT_EQ(depthErrors(), 1);
   EXPECT_TRUE(printed("XML: topics/deep.xml is nested deeper than 1000 elements; not read."));
   writeText("topics/fine.xml", "<Topics TopicId=\"9\"/>");
   EXPECT_EQ(eval("return DeepBank.loadTopic(\"topics/fine.xml\");"), "1");
}
