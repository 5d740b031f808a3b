// The script XML document: its element stack, attributes, comments, text,
// object export, and files on disk and inside zip volumes.

#include <gtest/gtest.h>

#include <string>

#include "learningTestFixture.h"
#include "game/persistence/simXMLDocument.h"

namespace
{
class SimXMLDocumentTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      doc = make<SimXMLDocument>("SimXMLDocument");
   }

   // Calls a console method of the document with text arguments.
   std::string call(const char* method, const char* a = nullptr, const char* b = nullptr)
   {
      // The count passed to executef includes the method name, so two text arguments give 3 and a
      // bare call gives 1.
      if (b)
         return Con::executef(doc, 3, method, a, b);
      if (a)
         return Con::executef(doc, 2, method, a);
      return Con::executef(doc, 1, method);
   }

   // Set in SetUp before each test and read directly by tests that check getStackDepth, which has
   // no console method here.
   SimXMLDocument* doc = nullptr;
};
} // namespace

// Walks r's element children a, b, a and shows that a failed sibling step puts a null entry on top
// instead of leaving the stack as it was.
TEST_F(SimXMLDocumentTest, FailedSiblingStepLeavesANullTopUntilPopped)
{
   call("parse", "<r><a/><b/><a/></r>");
   ASSERT_EQ(call("pushFirstChildElement", "r"), "1");
   ASSERT_EQ(call("pushFirstChildElement", "a"), "1");
   // nextSiblingElement replaces the top rather than pushing. It moves from the first a, past b,
   // to the second a, so the depth stays at 2.
   EXPECT_EQ(call("nextSiblingElement", "a"), "1");
   EXPECT_EQ(call("elementValue"), "a");
   // No a follows the second one, so the top becomes null. elementValue of a null top is empty
   // text.
   EXPECT_EQ(call("nextSiblingElement", "a"), "0");
   EXPECT_EQ(call("elementValue"), "");
   // Nothing below a null top is reachable.
   EXPECT_EQ(call("pushFirstChildElement", "a"), "0");
   EXPECT_EQ(call("nextSiblingElement", "a"), "0");
   // Text added while the top is null goes nowhere, so getText still reads empty.
   call("addText", "lost");
   EXPECT_EQ(call("getText"), "");
   // The two entries are r and the null top.
   EXPECT_EQ(doc->getStackDepth(), 2);
   call("popElement");
   EXPECT_EQ(call("elementValue"), "r");
   call("popElement");
   call("popElement"); // empty stack: nothing happens
   EXPECT_EQ(doc->getStackDepth(), 0);

   // With an empty stack, pushChildElement counts element children of the document. There is only
   // r at index 0, so 2 and -1 both fail.
   EXPECT_EQ(call("pushChildElement", "2"), "0"); // only one top-level element
   EXPECT_EQ(call("pushChildElement", "-1"), "0");
   ASSERT_EQ(call("pushChildElement", "0"), "1");
   // Under r, index 1 is b, the second of a, b, a.
   EXPECT_EQ(call("pushChildElement", "1"), "1");
   EXPECT_EQ(call("elementValue"), "b");
}

// pushNewElement nests each new element under the top, while addNewElement attaches under the
// entry below the top and takes the top's place.
TEST_F(SimXMLDocumentTest, NewElementsNestAndAddNewElementMakesASibling)
{
   call("pushNewElement", "a");
   call("pushNewElement", "c");
   // b becomes a child of a after c and replaces c on the stack, so the depth stays at 2.
   call("addNewElement", "b");
   EXPECT_EQ(call("elementValue"), "b");
   EXPECT_EQ(doc->getStackDepth(), 2);
   call("popElement");
   EXPECT_EQ(call("elementValue"), "a");
   ASSERT_EQ(call("pushChildElement", "1"), "1");
   // a's children are c then b, so index 1 is the b added last.
   EXPECT_EQ(call("elementValue"), "b"); // a's last child

   // With fewer than two entries the new element goes to the document.
   call("reset");
   // Both calls attach to the document and push, so the stack grows to 2 here instead of the top
   // being replaced.
   call("addNewElement", "x");
   call("addNewElement", "y");
   EXPECT_EQ(doc->getStackDepth(), 2);
   call("reset");
   // Parsing two top-level elements shows that pushChildElement counts elements at the document
   // level, with y at index 1.
   call("parse", "<x/><y/>");
   EXPECT_EQ(call("pushChildElement", "1"), "1");
   EXPECT_EQ(call("elementValue"), "y");
}

TEST_F(SimXMLDocumentTest, CommentsAreCountedAmongAllNodesOfTheBase)
{
   call("addComment", "first");
   call("pushNewElement", "e");
   call("addComment", "second"); // always at the document level
   call("popElement");
   EXPECT_EQ(call("readComment", "0"), "first");
   // Index 1 is element e, so the result is empty; it does not skip ahead to the next comment.
   EXPECT_EQ(call("readComment", "1"), "");
   EXPECT_EQ(call("readComment", "2"), "second");
   // Indices past the end and negative ones both give empty text.
   EXPECT_EQ(call("readComment", "3"), "");
   EXPECT_EQ(call("readComment", "-1"), "");
}

TEST_F(SimXMLDocumentTest, AttributesAreWalkedBothWaysAndComeBackWhole)
{
   // A 600-character value is used to check that attribute returns the text in full.
   const std::string longValue(600, 'v');
   call("pushNewElement", "e");
   call("setAttribute", "one", "1.5");
   call("setAttribute", "two", "7");
   call("setAttribute", "three", longValue.c_str());
   call("setAttribute", "two", "8"); // replaces in place
   EXPECT_EQ(call("attribute", "three"), longValue);
   EXPECT_EQ(call("attributeF32", "one"), "1.5");
   // two now reads 8, and it keeps its second place in the walk below.
   EXPECT_EQ(call("attributeS32", "two"), "8");
   // A missing attribute reads as "0" through attributeS32 and as empty text through attribute.
   EXPECT_EQ(call("attributeS32", "none"), "0");
   EXPECT_EQ(call("attribute", "none"), "");
   EXPECT_EQ(call("attributeExists", "one"), "1");
   EXPECT_EQ(call("attributeExists", "none"), "0");

   // The walk follows insertion order. Stepping past the last attribute keeps returning empty text
   // rather than wrapping.
   EXPECT_EQ(call("firstAttribute"), "one");
   EXPECT_EQ(call("nextAttribute"), "two");
   EXPECT_EQ(call("nextAttribute"), "three");
   EXPECT_EQ(call("nextAttribute"), "");
   EXPECT_EQ(call("nextAttribute"), "");
   // lastAttribute starts a backward walk from the last inserted attribute.
   EXPECT_EQ(call("lastAttribute"), "three");
   EXPECT_EQ(call("prevAttribute"), "two");
   // Navigation ends the walk.
   call("readComment", "0");
   // After the readComment call, prevAttribute has no position to step from, even though "one"
   // would precede "two".
   EXPECT_EQ(call("prevAttribute"), "");

   // A 300-character element name also comes back whole through elementValue.
   const std::string longName(300, 'n');
   call("pushNewElement", longName.c_str());
   EXPECT_EQ(call("elementValue"), longName);
}

TEST_F(SimXMLDocumentTest, TextIsOnlyTheFirstChildWhenThatIsText)
{
   call("parse", "<r><t>hello</t><e><inner/>after</e></r>");
   call("pushFirstChildElement", "r");
   call("pushFirstChildElement", "t");
   // getText and getData both read the text node that is t's first child.
   EXPECT_EQ(call("getText"), "hello");
   EXPECT_EQ(call("getData"), "hello");
   // removeText drops that first-child text, and addData puts new text in its place.
   call("removeText");
   EXPECT_EQ(call("getText"), "");
   call("addData", "again");
   EXPECT_EQ(call("getText"), "again");
   call("popElement");
   call("pushFirstChildElement", "e");
   // e's first child is the element inner, so getText is empty even though "after" text follows
   // later.
   EXPECT_EQ(call("getText"), "");
   call("removeText"); // first child is an element: kept
   EXPECT_EQ(call("pushFirstChildElement", "inner"), "1");
}

TEST_F(SimXMLDocumentTest, ParseErrorsStayInTheDocumentUntilCleared)
{
   // parse still returns "1" for a mismatched end tag. The failure shows only through
   // getErrorDesc.
   EXPECT_EQ(call("parse", "<a><b></a>"), "1");
   EXPECT_NE(call("getErrorDesc"), "");
   call("clearError");
   EXPECT_EQ(call("getErrorDesc"), "");
   // A parse that succeeds leaves no error description behind.
   call("parse", "<a/>");
   EXPECT_EQ(call("getErrorDesc"), "");
   EXPECT_EQ(call("pushFirstChildElement", "a"), "1");
   // clear empties the tree, so the element a is no longer found.
   call("clear");
   EXPECT_EQ(call("pushFirstChildElement", "a"), "0");
}

TEST_F(SimXMLDocumentTest, ObjectFieldsBecomeEscapedPropertyElements)
{
   SimObject* target = make<SimObject>("ScriptObject", "XmlExportTarget");
   ASSERT_NE(target, nullptr);
   // The class field holds a double quote and a newline, both of which must be escaped on export.
   ASSERT_TRUE(SimObject::setClassFieldByName(target, "class", "Line\"One\"\nTwo"));

   call("setObjectAttributes", "XmlExportTarget"); // empty stack: nothing
   call("pushNewElement", "obj");
   // An empty name and an unknown object both leave the element without a Name attribute.
   call("setObjectAttributes", "");
   call("setObjectAttributes", "NoSuchXmlObject");
   EXPECT_EQ(call("attributeExists", "Name"), "0");

   call("setObjectAttributes", "XmlExportTarget");
   EXPECT_EQ(call("attribute", "Name"), "XmlExportTarget");
   // Each written field becomes a Property child carrying name, type and data attributes.
   ASSERT_EQ(call("pushFirstChildElement", "Property"), "1");
   EXPECT_EQ(call("attribute", "name"), "class");
   EXPECT_EQ(call("attribute", "type"), "TypeString");
   // The quote becomes backslash-quote and the newline becomes backslash-n, each as two
   // characters.
   EXPECT_EQ(call("attribute", "data"), "Line\\\"One\\\"\\nTwo");
   // The empty superClass field is not written.
   EXPECT_EQ(call("nextSiblingElement", "Property"), "0");
}

TEST_F(SimXMLDocumentTest, SavesThroughTheWritePathAndLoadsBack)
{
   call("addHeader");
   call("addComment", "made by a test");
   call("pushNewElement", "root");
   call("setAttribute", "v", "a<b");
   call("pushNewElement", "child");
   call("addText", "text & more");
   // saveFile returns "1" on success, and the relative path is written under the test's folder.
   EXPECT_EQ(call("saveFile", "out/doc.xml"), "1");
   const std::string saved = readText("out/doc.xml");
   EXPECT_NE(saved.find("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>"), std::string::npos)
      << saved;
   // The '<' in the attribute value is written as the entity &lt;.
   EXPECT_NE(saved.find("a&lt;b"), std::string::npos) << saved;

   // A parent-folder step, an absolute path and a name with a colon are each refused with "0" and
   // exactly one printed message.
   for (const char* refused : {"../escape.xml", "/tmp/kg-xml-refused.xml", "a:b.xml"})
   {
      messages().clear();
      EXPECT_EQ(call("saveFile", refused), "0") << refused;
      EXPECT_EQ(messages().size(), 1u) << refused;
   }
   EXPECT_FALSE(fileExists("a:b.xml"));
   // A name in the start folder is written like any other relative path.
   EXPECT_EQ(call("saveFile", "noFolder.xml"), "1");
   EXPECT_TRUE(fileExists("noFolder.xml"));

   EXPECT_EQ(call("loadFile", "out/doc.xml"), "1");
   // Index 1, not 0, because the declaration from addHeader is node 0 ahead of the comment.
   EXPECT_EQ(call("readComment", "1"), "made by a test");
   ASSERT_EQ(call("pushFirstChildElement", "root"), "1");
   // The entity is decoded back to '<' on load.
   EXPECT_EQ(call("attribute", "v"), "a<b");
   ASSERT_EQ(call("pushFirstChildElement", "child"), "1");
   EXPECT_EQ(call("getText"), "text & more");

   // A missing file fails with "0", leaves the stack empty and sets the fixed description checked
   // below.
   EXPECT_EQ(call("loadFile", "out/missing.xml"), "0");
   EXPECT_EQ(doc->getStackDepth(), 0);
   EXPECT_EQ(call("getErrorDesc"), "Failed to open file");
   writeText("out/bad.xml", "<a><b></a>");
   // Unlike parse, loadFile returns "0" for the mismatched end tag.
   EXPECT_EQ(call("loadFile", "out/bad.xml"), "0");
   writeText("out/empty.xml", "");
   // An empty file also fails to load.
   EXPECT_EQ(call("loadFile", "out/empty.xml"), "0");
}

TEST_F(SimXMLDocumentTest, DocumentInsideAZipVolumeLoads)
{
   ZipTest::ArchiveBuilder zip;
   // The entry is deflated and uses CRLF line ends after an XML declaration.
   zip.addDeflated("xmlzip/inside.xml", ZipTest::toBytes("<?xml version=\"1.0\"?>\r\n<z k=\"in zip\"/>\r\n"));
   ZipTest::writeFile(mFolder->file("xmlvol/pack.zip"), zip.build());
   // After the folder holding pack.zip is added, the document is reached by its path inside the
   // archive.
   gResourceManager->addPath("xmlvol");

   EXPECT_EQ(call("loadFile", "xmlzip/inside.xml"), "1");
   ASSERT_EQ(call("pushFirstChildElement", "z"), "1");
   EXPECT_EQ(call("attribute", "k"), "in zip");
}

TEST_F(SimXMLDocumentTest, DumpPrintsTheTreeIndented)
{
   // The text holds a declaration, a comment and an element r that has an attribute, text and a
   // child element.
   call("parse", "<?xml version=\"1.0\"?><!--c--><r a=\"1\">t<e/></r>");
   messages().clear();
   call("dump");
   std::vector<std::string> lines;
   for (const CapturedMessage& message : messages())
      lines.push_back(message.text);
   // Document-level nodes are printed with "+ " and no indent, r's children are indented two
   // spaces, and r's attribute is indented four spaces with its value in brackets.
   const std::vector<std::string> expected = {
      "Document",          "+ Declaration",     "+ Comment: [c]",       "+ Element [r]",
      "    a: value=[1]",  "  + Text: [t]",     "  + Element [e]",
   };
   EXPECT_EQ(lines, expected);
}
