// Question pages: reading and writing IML text, the bare-formula page, the
// answer slots, bitmap building and composing.

#include "mathMLTestFixture.h"

#include "learning/imlCanvas.h"
#include "learning/imlText.h"
#include "core/fileStream.h"

#include <filesystem>

#include <string>

// Fixture for the IML page tests. It builds on MathMLTest and adds helpers that build page text,
// read and compare pixels, and search the captured console output.
class IMLPageTest : public MathMLTest
{
protected:
   // The console variable is global, so it is reset before every test. A test that changes the
   // cache folder, as the image-loading test does, therefore cannot carry that setting into later
   // tests.
   void SetUp() override
   {
      // The base setup runs first, so the variable set next is applied on top of whatever the base
      // fixture prepares.
      MathMLTest::SetUp();
      Con::setVariable("$ImageLibrary::cacheDir", "");
   }

   // Wraps the given elements in an IML root carrying the version attribute. Passing an empty
   // version gives "<IML >" with no Version at all, which the version test uses for its "missing"
   // case.
   static std::string page(const std::string& inside, const std::string& version = "Version=\"1.0\"")
   {
      return "<IML " + version + ">" + inside + "</IML>";
   }

   // The colour starts as (1, 2, 3, 4) so that a failed read hands back a known value instead of
   // garbage. Because the bitmap check comes first and short-circuits, a null bitmap fails the
   // expectation instead of crashing, and the message names the coordinates.
   static ColorI pixel(const GBitmap* bitmap, S32 x, S32 y)
   {
      ColorI c(1, 2, 3, 4);
      EXPECT_TRUE(bitmap && bitmap->getColor(U32(x), U32(y), c)) << x << ", " << y;
      return c;
   }

   // Exact match on all four channels, alpha included, so a transparent pixel never equals an
   // opaque one of the same hue.
   static bool same(const ColorI& a, const ColorI& b)
   {
      return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
   }

   // True when any captured message starts with the prefix. It is used for messages whose tail
   // varies, such as the size or the path. A message shorter than the prefix compares unequal, so
   // it never matches.
   static bool printedPrefix(const std::string& prefix)
   {
      for (const CapturedMessage& message : messages())
         if (message.text.compare(0, prefix.size(), prefix) == 0) return true;
      return false;
   }
};

namespace
{
// A bare MathML formula with no IML root. It is fed both as a question and as answers to exercise
// the path that wraps a lone formula in a page.
const char* const c_formula = "<math><mn>7</mn></math>";
}

// A bare formula given as the question gets the built-in question rectangle, a single math child
// holding the formula text unchanged, and four answer slots.
TEST_F(IMLPageTest, BareFormulaQuestionTakesTheTemplateAndAnswersFillTheSlots)
{
   IMLCanvas canvas;
   ASSERT_TRUE(canvas.addQuestion(c_formula));
   const IMLComponent* question = canvas.getObject(0);
   EXPECT_EQ(question->kind, IMLComponent::QuestionKind);
   EXPECT_EQ(RectI(question->x, question->y, question->width, question->height), RectI(254, 23, 500, 300));
   ASSERT_EQ(question->children.size(), 1u);
   EXPECT_EQ(question->children[0]->kind, IMLComponent::MathKind);
   EXPECT_STREQ(question->children[0]->data, c_formula);
   // The four slots come with the bare-formula page. The question text itself declared none.
   ASSERT_EQ(canvas.answerSlots.size(), 4u);

   // Five answers are added but only four slots exist. Answer 2 is the one flagged correct.
   for (S32 i = 0; i < 5; i++)
      ASSERT_TRUE(canvas.addAnswer(c_formula, i == 2));
   // Slot tops step by 102 (325, 427, 529, 631), so the 100-high answers sit with a 2-pixel gap
   // between them.
   const S32 slotY[4] = {325, 427, 529, 631};
   for (S32 i = 0; i < 4; i++)
   {
      // findAnswer turns an answer index into an object index. Object 0 is the question, so answer
      // i is object i + 1 here.
      const IMLComponent* answer = canvas.getObject(canvas.findAnswer(i));
      EXPECT_EQ(RectI(answer->x, answer->y, answer->width, answer->height), RectI(254, slotY[i], 500, 100))
          << i;
   }
   // The fifth answer has no slot left, so its own rectangle stays zero.
   const IMLComponent* fifth = canvas.getObject(canvas.findAnswer(4));
   EXPECT_EQ(RectI(fifth->x, fifth->y, fifth->width, fifth->height), RectI(0, 0, 0, 0));
   // Its formula child is still given 500 x 100, so the child's size does not depend on whether a
   // slot was found.
   EXPECT_EQ(fifth->children[0]->width, 500);
   EXPECT_EQ(fifth->children[0]->height, 100);
   // findCorrectAnswer returns an object index. Answer 2 was flagged correct and sits at object 3
   // behind the question.
   EXPECT_EQ(canvas.findCorrectAnswer(), 3);
   // Object 1 is answer 0, added with the flag false.
   EXPECT_EQ(canvas.getObject(1)->kind, IMLComponent::IncorrectKind);
}

// The Version attribute is read as a number: "1", "1.0" and "1.00" pass, while "2" and a missing
// attribute fail. An empty text and a root holding no object are rejected as well.
TEST_F(IMLPageTest, VersionMustBeOne)
{
   const struct
   {
      const char* name;
      std::string text;
      bool accepted;
   } cases[] = {
       {"1.00", page("<Question/>", "Version=\"1.00\""), true},
       {"1", page("<Question/>", "Version=\"1\""), true},
       {"2", page("<Question/>", "Version=\"2\""), false},
       {"missing", page("<Question/>", ""), false},
       {"no root", "", false},
       {"no object", page(""), false},
   };
   for (const auto& c : cases)
   {
      IMLCanvas canvas;
      // A rejected page must add nothing, so the object count stays 0. An accepted page adds
      // exactly the question.
      EXPECT_EQ(canvas.addQuestion(c.text.c_str()), c.accepted) << c.name;
      EXPECT_EQ(canvas.getObjectCount(), c.accepted ? 1 : 0) << c.name;
      // addAnswer runs on the same canvas and applies the same version and root checks as
      // addQuestion.
      EXPECT_EQ(canvas.addAnswer(c.text.c_str(), true), c.accepted) << c.name;
   }
}

// Reads one question with three components and three slot-like elements. The test checks how
// attributes, component types and slot sizes are interpreted.
TEST_F(IMLPageTest, ComponentAndSlotReadingRules)
{
   IMLCanvas canvas;
   ASSERT_TRUE(
       canvas.addQuestion(page("<Question Pos=\"1 2\" Size=\"30 40\" Border=\"TRUE\">"
                               "<Comp Type=\"text\" Pos=\"3 4\" Size=\"5 6\" Opacity=\"50\" Rotate=\"2\""
                               " Halign=\"0\" Valign=\"2\" Border=\"0\"><Data>hi</Data></Comp>"
                               "<Comp Type=\"Image\"><Data>a</Data></Comp>"
                               "<Comp Type=\"math\"><Data>b</Data></Comp></Question>"
                               "<AnswerSlot Pos=\"1 1\" Size=\"0 50\"/>"
                               "<AnswerSlot Size=\"10 -5\"/>"
                               "<Other Pos=\"7 8\" Size=\"9 10\"/>")
                              .c_str()));
   const IMLComponent* question = canvas.getObject(0);
   // Border accepts "TRUE" as well as numeric values. The text child below uses "0" for false.
   EXPECT_TRUE(question->border);
   // The rectangle comes from Pos ("x y") and Size ("w h").
   EXPECT_EQ(RectI(question->x, question->y, question->width, question->height), RectI(1, 2, 30, 40));
   // "Image" with a capital ends the list.
   ASSERT_EQ(question->children.size(), 1u);
   const IMLComponent* text = question->children[0];
   EXPECT_EQ(text->kind, IMLComponent::TextKind);
   // Each child keeps a pointer back to the object that holds it.
   EXPECT_EQ(text->parent, question);
   EXPECT_STREQ(text->data, "hi");
   EXPECT_EQ(text->opacity, 50);
   EXPECT_EQ(text->rotate, 2);
   EXPECT_EQ(text->halign, 0);
   EXPECT_EQ(text->valign, 2);
   // Each field here was given explicitly, so the reader copies them rather than using defaults.
   EXPECT_FALSE(text->border);
   // Width 0 is dropped; a missing Pos is 0 0; the element name is not read.
   ASSERT_EQ(canvas.answerSlots.size(), 2u);
   // A negative height is kept. Only the zero-width slot was left out.
   EXPECT_EQ(canvas.answerSlots[0], RectI(0, 0, 10, -5));
   // The third element is not named AnswerSlot but still becomes a slot.
   EXPECT_EQ(canvas.answerSlots[1], RectI(7, 8, 9, 10));
}

// An object's own Data is written before its components. When such a page is read back, reaching
// the object's Data stops the reading of further components.
TEST_F(IMLPageTest, ObjectDataIsWrittenFirstAndEndsComponentsOnReading)
{
   IMLCanvas canvas;
   ASSERT_TRUE(
       canvas.addQuestion(page("<Question><Comp Type=\"math\"><Data>x</Data></Comp></Question>").c_str()));
   // The question data is set directly through the string table, which is where the canvas keeps
   // component texts.
   canvas.getObject(0)->data = gStringTable->insert("own", true);
   const std::string text = canvas.writeQuestion();
   // A question read with no attributes is written with these values. The Data is wrapped in CDATA
   // and comes before the first Comp.
   EXPECT_NE(
       text.find("<Question Pos=\"0 0\" Size=\"0 0\" Opacity=\"100\" Rotate=\"0\" Halign=\"1\" Valign=\"1\""
                 " Border=\"0\"><Data><![CDATA[own]]></Data><Comp Type=\"math\""),
       std::string::npos)
       << text;

   IMLCanvas back;
   ASSERT_TRUE(back.addQuestion(text.c_str()));
   EXPECT_STREQ(back.getObject(0)->data, "own");
   // The math component that followed the object's Data is lost on reading.
   EXPECT_TRUE(back.getObject(0)->children.empty());
}

// A question with two fully specified components and two slots is written and read back. Every
// field must survive, including text with XML-special characters inside CDATA.
TEST_F(IMLPageTest, WrittenPageReadsBackTheSame)
{
   IMLCanvas canvas;
   ASSERT_TRUE(canvas.addQuestion(
       page("<Question Pos=\"5 6\" Size=\"300 200\"><Comp Type=\"image\" Pos=\"1 2\" Size=\"3 4\" "
            "Opacity=\"70\""
            " Rotate=\"1\" Halign=\"2\" Valign=\"0\" Border=\"1\"><Data>pic.png</Data></Comp>"
            "<Comp Type=\"text\" Pos=\"9 9\" Size=\"8 8\"><Data><![CDATA[a < b & "
            "\"c\"]]></Data></Comp></Question>"
            "<AnswerSlot Pos=\"10 300\" Size=\"100 50\"/><AnswerSlot Pos=\"10 360\" Size=\"100 60\"/>")
           .c_str()));
   // The answers stay on the original canvas. writeQuestion covers the question and the slots, and
   // the new canvas below holds only the question, so the answer added to it later is object 1.
   ASSERT_TRUE(canvas.addAnswer(c_formula, true));
   ASSERT_TRUE(canvas.addAnswer(c_formula, false));

   IMLCanvas back;
   ASSERT_TRUE(back.addQuestion(canvas.writeQuestion().c_str()));
   const IMLComponent* a = canvas.getObject(0);
   const IMLComponent* b = back.getObject(0);
   EXPECT_EQ(RectI(b->x, b->y, b->width, b->height), RectI(a->x, a->y, a->width, a->height));
   ASSERT_EQ(b->children.size(), a->children.size());
   // Compares every field the reader sets, child by child and in order.
   for (U32 i = 0; i < a->children.size(); i++)
   {
      const IMLComponent* ca = a->children[i];
      const IMLComponent* cb = b->children[i];
      EXPECT_EQ(cb->kind, ca->kind) << i;
      EXPECT_EQ(RectI(cb->x, cb->y, cb->width, cb->height), RectI(ca->x, ca->y, ca->width, ca->height)) << i;
      EXPECT_EQ(cb->opacity, ca->opacity) << i;
      EXPECT_EQ(cb->rotate, ca->rotate) << i;
      EXPECT_EQ(cb->halign, ca->halign) << i;
      EXPECT_EQ(cb->valign, ca->valign) << i;
      EXPECT_EQ(cb->border, ca->border) << i;
      EXPECT_STREQ(cb->data, ca->data) << i;
   }
   // Slot rectangles are written and read back unchanged.
   ASSERT_EQ(back.answerSlots.size(), 2u);
   EXPECT_EQ(back.answerSlots[0], RectI(10, 300, 100, 50));
   EXPECT_EQ(back.answerSlots[1], RectI(10, 360, 100, 60));

   // The correct flag is not written: the reader says it again.
   ASSERT_TRUE(back.addAnswer(canvas.writeAnswer(0).c_str(), false));
   EXPECT_EQ(back.getObject(1)->kind, IMLComponent::IncorrectKind);
   // The answer's formula child round-trips through writeAnswer.
   EXPECT_STREQ(back.getObject(1)->children[0]->data, c_formula);
   // Only answers 0 and 1 exist, so asking for answer 2 gives an empty string.
   EXPECT_EQ(canvas.writeAnswer(2), "");

   // A text holding the CDATA end marker survives too.
   canvas.getObject(0)->children[1]->data = gStringTable->insert("x]]>y<z>", true);
   IMLCanvas marker;
   ASSERT_TRUE(marker.addQuestion(canvas.writeQuestion().c_str()));
   EXPECT_STREQ(marker.getObject(0)->children[1]->data, "x]]>y<z>");
   // A canvas with no question writes nothing at all, not even an empty root.
   EXPECT_EQ(IMLCanvas().writeQuestion(), "");
}

// A 5000-character text and a 5000-character formula must come through the writers and readers
// without being cut.
TEST_F(IMLPageTest, LongTextsAreHandedBackWhole)
{
   const std::string data(5000, 'q');
   IMLCanvas canvas;
   ASSERT_TRUE(canvas.addQuestion(
       page("<Question><Comp Type=\"text\"><Data>" + data + "</Data></Comp></Question>").c_str()));
   ASSERT_TRUE(canvas.addAnswer(("<math><mi>" + data + "</mi></math>").c_str(), true));
   const std::string question = canvas.writeQuestion();
   // The whole run is followed directly by the CDATA end, so none of it was dropped.
   EXPECT_NE(question.find(data + "]]>"), std::string::npos);
   // The page is complete up to its closing root tag.
   EXPECT_EQ(question.compare(question.size() - 6, 6, "</IML>"), 0);
   IMLCanvas back;
   ASSERT_TRUE(back.addQuestion(question.c_str()));
   EXPECT_EQ(std::string(back.getObject(0)->children[0]->data), data);
   ASSERT_TRUE(back.addAnswer(canvas.writeAnswer(0).c_str(), true));
   // The answer's formula child holds the full text, including the math wrapper.
   EXPECT_EQ(std::string(back.getObject(1)->children[0]->data), "<math><mi>" + data + "</mi></math>");
}

// Each size is outside the range the bitmap builder accepts: negative width, 100000 wide, negative
// height, or 8193 high. The object then gets no bitmap and a warning is printed, but composing
// still succeeds.
TEST_F(IMLPageTest, OutOfRangeSizesBuildNoBitmap)
{
   const char* const sizes[] = {"-5 10", "100000 10", "10 -5", "10 8193"};
   for (const char* size : sizes)
   {
      // Messages are cleared per case, so the prefix check sees only this case's output.
      messages().clear();
      IMLCanvas canvas;
      // A canvas size is set so that the canvas bitmap can be built even though the object's
      // bitmap fails.
      canvas.width = 100;
      canvas.height = 100;
      ASSERT_TRUE(canvas.addQuestion(page(std::string("<Question Size=\"") + size + "\"/>").c_str()));
      EXPECT_TRUE(canvas.compose()) << size;
      EXPECT_EQ(canvas.getObject(0)->bitmap, nullptr) << size;
      EXPECT_TRUE(printedPrefix("IMLObject::buildBitmap - invalid size")) << size;
      ASSERT_NE(canvas.bitmap, nullptr);
   }
   IMLCanvas limit;
   // 8192 is accepted as a width, while 8193 was refused as a height above.
   ASSERT_TRUE(limit.addQuestion(page("<Question Size=\"8192 1\"/>").c_str()));
   EXPECT_TRUE(limit.compose());
   ASSERT_NE(limit.getObject(0)->bitmap, nullptr);
}

// Turns a 30 x 10 bitmap with each rotate value and checks the new size and which source pixel
// lands at the new top-left. Values 1 to 3 turn it by 90, 180 and 270 degrees clockwise, and 4
// leaves it as it was.
TEST_F(IMLPageTest, RotationMovesEveryPixel)
{
   // Pixel (x, y) of the 30 x 10 source carries x and y in red and green.
   const struct
   {
      S32 rotate;
      S32 w, h;
      S32 fromX, fromY; // the source pixel that lands at the new top-left
   } cases[] = {{1, 10, 30, 0, 9}, {2, 30, 10, 29, 9}, {3, 10, 30, 29, 0}, {4, 30, 10, 0, 0}};
   for (const auto& c : cases)
   {
      IMLComponent component;
      component.bitmap = new GBitmap(30, 10, false, GBitmap::RGBA);
      for (S32 y = 0; y < 10; y++)
         for (S32 x = 0; x < 30; x++)
            component.bitmap->setColor(U32(x), U32(y), ColorI(U8(x), U8(y), 0, 255));
      component.rotate = c.rotate;
      component.rotateBitmap();
      // Rotations 1 and 3 swap width and height (30 x 10 becomes 10 x 30). Rotations 2 and 4 keep
      // them.
      EXPECT_EQ(S32(component.bitmap->getWidth()), c.w) << c.rotate;
      EXPECT_EQ(S32(component.bitmap->getHeight()), c.h) << c.rotate;
      const ColorI topLeft = pixel(component.bitmap, 0, 0);
      EXPECT_EQ(topLeft.red, c.fromX) << c.rotate;
      EXPECT_EQ(topLeft.green, c.fromY) << c.rotate;
   }
}

// Centring places the 100 x 100 object at ((800 - 100) / 2, (600 - 100) / 2) = (350, 250) on an
// 800 x 600 canvas. The object's own background is a 4-pixel blue frame around a pale inside.
TEST_F(IMLPageTest, CenteredContentAndAnswerBackground)
{
   IMLCanvas canvas;
   canvas.width = 800;
   canvas.height = 600;
   canvas.centerContent = true;
   ASSERT_TRUE(canvas.addQuestion(page("<Question Pos=\"0 0\" Size=\"100 100\"/>").c_str()));
   IMLComponent* object = canvas.getObject(0);
   object->backgroundEnabled = true;
   object->backgroundColor = ColorI(0, 0, 255, 255);
   ASSERT_TRUE(canvas.compose());

   const ColorI blue(0, 0, 255, 255), pale(230, 230, 255, 255);
   // Columns 0 to 3 and 96 to 99 are the frame. Column 4 and everything up to 95 is the pale
   // inside.
   EXPECT_TRUE(same(pixel(object->bitmap, 0, 0), blue));
   EXPECT_TRUE(same(pixel(object->bitmap, 3, 50), blue));
   EXPECT_TRUE(same(pixel(object->bitmap, 4, 4), pale));
   EXPECT_TRUE(same(pixel(object->bitmap, 95, 95), pale));
   EXPECT_TRUE(same(pixel(object->bitmap, 96, 95), blue));

   // The pixels just left of and just above the object stay transparent, so nothing is drawn
   // outside its 100 x 100 area.
   EXPECT_EQ(pixel(canvas.bitmap, 349, 250).alpha, 0);
   EXPECT_EQ(pixel(canvas.bitmap, 350, 249).alpha, 0);
   EXPECT_TRUE(same(pixel(canvas.bitmap, 350, 250), blue));
   EXPECT_TRUE(same(pixel(canvas.bitmap, 449, 349), blue));
   // (450, 350) is one past the object's last pixel at (449, 349).
   EXPECT_EQ(pixel(canvas.bitmap, 450, 350).alpha, 0);

   canvas.centerContent = false;
   // With fit-to-content instead of centring, the canvas shrinks to the content. The object moved
   // to (30, 40) then lands at the canvas origin.
   canvas.fitToContent = true;
   object->x = 30;
   object->y = 40;
   ASSERT_TRUE(canvas.compose());
   EXPECT_EQ(canvas.bitmap->getWidth(), 100u);
   EXPECT_TRUE(same(pixel(canvas.bitmap, 0, 0), blue));
}

// An image's Data names a file looked up as the cache folder, then "image_", then the Data. A file
// that exists loads as it is. A missing file or a Data that points outside the folder gives a 50 x
// 50 red square and a message, while buildBitmap still returns true.
TEST_F(IMLPageTest, ImagesLoadFromTheCacheFolderOrShowARedSquare)
{
   GBitmap picture(6, 4, false, GBitmap::RGBA);
   picture.fillRect(RectI(0, 0, 6, 4), ColorI(0, 200, 0, 255));
   std::filesystem::create_directories(mFolder->file("cache"));
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(mFolder->file("cache/image_pic.png").c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(picture.writePNG(stream));
   }
   // The resource manager is given the cache folder so the file written above can be found through
   // it.
   gResourceManager->addPath("cache");
   Con::setVariable("$ImageLibrary::cacheDir", "cache/");
   const struct
   {
      const char* data;
      bool loads;
   } cases[] = {
       {"pic.png", true}, {"none.png", false}, {"../cache/image_pic.png", false}, {"/etc/hosts", false}};
   for (const auto& c : cases)
   {
      messages().clear();
      IMLImage image;
      image.data = gStringTable->insert(c.data, true);
      ASSERT_TRUE(image.buildBitmap());
      ASSERT_NE(image.bitmap, nullptr);
      if (c.loads)
      {
         EXPECT_EQ(image.bitmap->getWidth(), 6u);
         EXPECT_TRUE(same(pixel(image.bitmap, 5, 3), ColorI(0, 200, 0, 255)));
      }
      else
      {
         EXPECT_EQ(image.bitmap->getWidth(), 50u) << c.data;
         EXPECT_EQ(image.bitmap->getHeight(), 50u) << c.data;
         EXPECT_TRUE(same(pixel(image.bitmap, 49, 49), ColorI(255, 0, 0, 255))) << c.data;
         // The message repeats the path that was tried, built from the folder, the prefix and the
         // Data exactly as given.
         EXPECT_TRUE(printed(std::string("Failed to load cache/image_") + c.data + "!")) << c.data;
      }
   }
}

// A formula cannot be drawn until a GUI profile named MathMLGuiProfile exists. Until then compose
// fails and says so.
TEST_F(IMLPageTest, FormulasNeedTheGuiProfile)
{
   IMLCanvas canvas;
   canvas.width = 800;
   canvas.height = 800;
   ASSERT_TRUE(canvas.addQuestion("<math><mn>42</mn></math>"));
   EXPECT_FALSE(canvas.compose());
   EXPECT_TRUE(printed("Failed to generate IML Math Component!  MathMLGuiProfile not found."));

   // The profile is created once, and the broken-formula canvas below relies on it too.
   makeProfile("MathMLGuiProfile");
   ASSERT_TRUE(canvas.compose());
   const IMLComponent* math = canvas.getObject(0)->children[0];
   ASSERT_NE(math->bitmap, nullptr);
   // Every inked pixel must be pure black. Any other colour fails the inner check.
   U32 ink = 0;
   for (U32 y = 0; y < math->bitmap->getHeight(); y++)
      for (U32 x = 0; x < math->bitmap->getWidth(); x++)
      {
         const ColorI c = pixel(math->bitmap, S32(x), S32(y));
         ink += c.alpha != 0;
         EXPECT_TRUE(c.alpha == 0 || (c.red == 0 && c.green == 0 && c.blue == 0));
      }
   EXPECT_GT(ink, 0u);
   // The 5-pixel margin stays empty.
   EXPECT_EQ(pixel(math->bitmap, 4, 4).alpha, 0);

   messages().clear();
   IMLCanvas broken;
   // An answer can be added to a canvas with no question. Here the answer is object 0.
   ASSERT_TRUE(broken.addAnswer("<math><mfrac></math>", false));
   // A formula that does not parse still lets compose succeed. Its child gets the 50-pixel bitmap
   // and the error is printed together with the formula text.
   EXPECT_TRUE(broken.compose());
   EXPECT_EQ(broken.getObject(0)->children[0]->bitmap->getWidth(), 50u);
   EXPECT_TRUE(printed("Failed to parse MathML!"));
   EXPECT_TRUE(printed("<math><mfrac></math>"));
}

// Exercises reordering, replacing, duplicating and removing objects and components, checking how
// object indices shift after each step.
TEST_F(IMLPageTest, ObjectEditing)
{
   IMLCanvas canvas;
   ASSERT_TRUE(canvas.addQuestion(c_formula));
   ASSERT_TRUE(canvas.addAnswer("<math><mn>1</mn></math>", false));
   ASSERT_TRUE(canvas.addAnswer("<math><mn>2</mn></math>", true));

   // The correct answer (object 2) moves to object 1, right behind the question.
   canvas.moveCorrectAnswerToFront();
   EXPECT_EQ(canvas.findCorrectAnswer(), 1);
   EXPECT_STREQ(canvas.getObject(1)->children[0]->data, "<math><mn>2</mn></math>");

   // Answer index 1 is now object 2, the incorrect one. The replacement keeps the incorrect kind
   // and takes a slot rectangle, ignoring the Pos and Size in its text.
   canvas.replaceAnswer(
       1,
       page("<Answer Pos=\"1 1\" Size=\"2 2\"><Comp Type=\"text\"><Data>t</Data></Comp></Answer>").c_str());
   const IMLComponent* replaced = canvas.getObject(2);
   EXPECT_EQ(replaced->kind, IMLComponent::IncorrectKind);
   EXPECT_EQ(RectI(replaced->x, replaced->y, replaced->width, replaced->height), RectI(254, 325, 500, 100));
   EXPECT_EQ(replaced->children[0]->kind, IMLComponent::TextKind);

   // The copy is appended at the end as object 3, shifted 20 pixels right and down, and keeps the
   // correct kind.
   canvas.duplicateObject(1);
   ASSERT_EQ(canvas.getObjectCount(), 4);
   EXPECT_EQ(canvas.getObject(3)->kind, IMLComponent::CorrectKind);
   EXPECT_EQ(canvas.getObject(3)->x, canvas.getObject(1)->x + 20);
   EXPECT_EQ(canvas.getObject(3)->y, canvas.getObject(1)->y + 20);

   // Copies child 0 of object 0 and appends it as that object's last child.
   canvas.duplicateComponent(0, 0);
   ASSERT_EQ(canvas.getObject(0)->children.size(), 2u);
   EXPECT_STREQ(canvas.getObject(0)->children[1]->data, c_formula);

   // Components read from the page are appended to object 0's existing children.
   ASSERT_TRUE(canvas.addComponents(0, page("<Comp Type=\"text\"><Data>x</Data></Comp>").c_str()));
   EXPECT_EQ(canvas.getObject(0)->children.size(), 3u);

   // Moving object 3 to the front pushes the question to index 1. Removing object 0 then brings it
   // back to 0.
   canvas.moveObject(3, 0);
   EXPECT_EQ(canvas.findQuestion(), 1);
   canvas.removeObject(0);
   EXPECT_EQ(canvas.findQuestion(), 0);
   EXPECT_EQ(canvas.getObjectCount(), 3);
}

// The composed canvas is written as PNG to a path inside the test folder and read back with the
// same size and pixels. A path that cannot be written makes savePNG return false and print a
// message.
TEST_F(IMLPageTest, PageBitmapIsSavedAsPNG)
{
   IMLCanvas canvas;
   canvas.width = 20;
   canvas.height = 10;
   ASSERT_TRUE(canvas.addQuestion(page("<Question Pos=\"2 2\" Size=\"5 5\"/>").c_str()));
   canvas.getObject(0)->backgroundEnabled = true;
   canvas.getObject(0)->backgroundColor = ColorI(255, 0, 0, 255);
   ASSERT_TRUE(canvas.compose());
   ASSERT_TRUE(canvas.savePNG("out/page.png"));
   // The inner scope closes the stream before the bitmap is checked.
   GBitmap back;
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(mFolder->file("out/page.png").c_str(), FileStream::AccessRead));
      ASSERT_TRUE(back.readPNG(stream));
   }
   EXPECT_EQ(back.getWidth(), 20u);
   EXPECT_TRUE(same(pixel(&back, 2, 2), ColorI(255, 0, 0, 255)));

   EXPECT_FALSE(canvas.savePNG("/etc/iml.png"));
   EXPECT_TRUE(printedPrefix("Unable to write"));
}

TEST_F(IMLPageTest, ChildrenAreAlignedClippedAndBlended)
{
   // The object is composed on its own, without a canvas, from its width and height.
   IMLObject object;
   object.width = 20;
   object.height = 10;
   // Children whose build is a solid 4 x 4 square.
   struct Solid : IMLComponent
   {
      ColorI color;
      bool buildBitmap() override
      {
         freeBitmap();
         bitmap = new GBitmap(4, 4, false, GBitmap::RGBA);
         bitmap->fillRect(RectI(0, 0, 4, 4), color);
         return true;
      }
   };
   // a fills the whole 20 x 10 box and aligns right and bottom (2), so its square lands at
   // (16..19, 6..9).
   Solid* a = new Solid;
   a->color = ColorI(255, 0, 0, 255);
   a->x = 0;
   a->y = 0;
   a->width = 20;
   a->height = 10;
   a->halign = 2;
   a->valign = 2;
   // b aligns left and top (0) at (-3, -2). Only column 0 and rows 0 and 1 of its square fall
   // inside the object.
   Solid* b = new Solid;
   b->color = ColorI(0, 0, 255, 255);
   b->x = -3;
   b->y = -2;
   b->halign = 0;
   b->valign = 0;
   b->opacity = 50;
   // b is added before a. The two never overlap, so the order does not change the pixels checked.
   object.addChild(b);
   object.addChild(a);
   ASSERT_TRUE(object.compose());

   // b: its visible 1 x 2 corner lands at the top-left edge (over nothing,
   // so half strength still writes the colour).
   EXPECT_TRUE(same(pixel(object.bitmap, 0, 0), ColorI(0, 0, 255, 255)));
   EXPECT_TRUE(same(pixel(object.bitmap, 0, 1), ColorI(0, 0, 255, 255)));
   EXPECT_EQ(pixel(object.bitmap, 1, 0).alpha, 0);
   EXPECT_EQ(pixel(object.bitmap, 0, 2).alpha, 0);
   // a: the bottom-right corner (16..19, 6..9).
   EXPECT_TRUE(same(pixel(object.bitmap, 16, 6), ColorI(255, 0, 0, 255)));
   EXPECT_TRUE(same(pixel(object.bitmap, 19, 9), ColorI(255, 0, 0, 255)));
   EXPECT_EQ(pixel(object.bitmap, 15, 6).alpha, 0);
   EXPECT_EQ(pixel(object.bitmap, 16, 5).alpha, 0);

   // The border is a 1-pixel frame drawn over the children: pixel (19, 9) of a's square turns
   // green while (18, 8) stays red.
   object.border = true;
   object.borderColor = ColorI(0, 255, 0, 255);
   ASSERT_TRUE(object.compose());
   EXPECT_TRUE(same(pixel(object.bitmap, 19, 9), ColorI(0, 255, 0, 255)));
   EXPECT_TRUE(same(pixel(object.bitmap, 0, 5), ColorI(0, 255, 0, 255)));
   EXPECT_TRUE(same(pixel(object.bitmap, 18, 8), ColorI(255, 0, 0, 255)));
}

// Marker images named by preference variables are drawn on top of the composed page. The question
// gets one, the correct answer gets one, and each selected answer gets one of its own.
TEST_F(IMLPageTest, MarkersShowQuestionCorrectAnswerAndSelections)
{
   std::filesystem::create_directories(mFolder->file("m"));
   const struct
   {
      const char* variable;
      const char* file;
      ColorI color;
   } markers[] = {{"$pref::IML::markerQuestion", "m/q.png", ColorI(255, 0, 0, 255)},
                  {"$pref::IML::markerAnswer", "m/a.png", ColorI(0, 255, 0, 255)},
                  {"$pref::IML::markerAnswer1", "m/s1.png", ColorI(0, 0, 255, 255)},
                  {"$pref::IML::markerAnswer2", "m/s2.png", ColorI(255, 255, 0, 255)}};
   for (const auto& marker : markers)
   {
      GBitmap image(3, 3, false, GBitmap::RGBA);
      image.fillRect(RectI(0, 0, 3, 3), marker.color);
      FileStream stream;
      ASSERT_TRUE(stream.open(mFolder->file(marker.file).c_str(), FileStream::AccessWrite));
      ASSERT_TRUE(image.writePNG(stream));
      // The variable holds the file path relative to the folder added to the resource manager
      // below.
      Con::setVariable(marker.variable, marker.file);
   }
   gResourceManager->addPath("m");

   IMLCanvas canvas;
   canvas.width = 200;
   canvas.height = 200;
   ASSERT_TRUE(canvas.addQuestion(page("<Question Pos=\"0 0\" Size=\"50 50\"/>"
                                       "<AnswerSlot Pos=\"100 0\" Size=\"50 50\"/>"
                                       "<AnswerSlot Pos=\"100 100\" Size=\"50 50\"/>")
                                      .c_str()));
   // Two empty answers fill the slots in order: the incorrect one at (100, 0) and the correct one
   // at (100, 100).
   ASSERT_TRUE(canvas.addAnswer(page("<Answer/>").c_str(), false));
   ASSERT_TRUE(canvas.addAnswer(page("<Answer/>").c_str(), true));
   canvas.showMarkers = true;
   // Both selection indices name answer 0, the incorrect answer.
   canvas.selectedAnswer1 = 0;
   canvas.selectedAnswer2 = 0;
   ASSERT_TRUE(canvas.compose());

   EXPECT_TRUE(same(pixel(canvas.bitmap, 5, 5), markers[0].color));
   // The incorrect answer shows no answer marker at its top-left.
   EXPECT_EQ(pixel(canvas.bitmap, 105, 5).alpha, 0);
   EXPECT_TRUE(same(pixel(canvas.bitmap, 105, 105), markers[1].color));
   // Both selections on answer 0: side by side at its bottom-left.
   EXPECT_TRUE(same(pixel(canvas.bitmap, 105, 42), markers[2].color));
   EXPECT_TRUE(same(pixel(canvas.bitmap, 111, 42), markers[3].color));
   EXPECT_EQ(pixel(canvas.bitmap, 109, 42).alpha, 0);
}
