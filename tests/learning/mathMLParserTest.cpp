// The MathML tag reader and element tree: exact error messages, the limits
// on outside text, script levels, identifier variants, operators and tables.

#include "mathMLTestFixture.h"

namespace
{
// Joins count copies of piece; a count of 0 gives an empty string, so nestedRows(0) would be a
// bare root.
std::string repeat(const std::string& piece, U32 count)
{
   std::string out;
   for (U32 i = 0; i < count; i++)
      out += piece;
   return out;
}

// Builds count attributes named a0, a1, … each valued "1" and led by a blank; ten of them still
// parse on the root and eleven overflow the property buffer.
std::string attributes(U32 count)
{
   std::string out;
   for (U32 i = 0; i < count; i++)
      out += " a" + std::to_string(i) + "=\"1\"";
   return out;
}

// A root whose start tag is length characters long (four attributes).
std::string longTag(U32 length)
{
   // "<math" and ">" plus four attributes of a blank, 'aN="', the value, '"'.
   const U32 values = length - 6 - 4 * 6;
   // Worked for 1023: values = 1023 - 30 = 993, split as 249, 248, 248, 248, so 5 + 4 * 6 + 993 +
   // 1 = 1023 characters up to the start tag's closing ">".
   std::string tag = "<math";
   // The remainder of values / 4 goes one character at a time to the first attributes, so the tag
   // length comes out exact for any length.
   for (U32 i = 0; i < 4; i++)
      tag +=
          " a" + std::to_string(i) + "=\"" + std::string(values / 4 + (i < values % 4 ? 1 : 0), 'v') + "\"";
   // The ">" that ends the start tag is the first character of the appended end text.
   return tag + "></math>";
}

// Elements nested depth deep inside the root.
std::string nestedRows(U32 depth)
{
   // The root's start tag is not counted, so depth is the number of levels below the root; 1000
   // still parses and 1001 is refused.
   return "<math>" + repeat("<mrow>", depth) + repeat("</mrow>", depth) + "</math>";
}

// Returns null when the element is not a T (or is null), so callers assert on the result before
// they use it.
template <class T> T* elementAs(MathElement* element)
{
   return dynamic_cast<T*>(element);
}
} // namespace

// Each case parses a fresh formula and checks the exact error text. The cases show the limits:
// blank, newline and carriage return are skipped before a tag, but a tab or stray text is not. An
// attribute text of 256 characters fails while 255 passes. A start tag of 1024 fails while 1023
// passes. A tag name of 128 fails, and a token body of 5120 fails. Nesting deeper than 1000 levels
// below the root fails, whether or not the levels are closed.
TEST_F(MathMLTest, ParseErrorsAndLimits)
{
   // An empty error means the case must parse and consume the whole text.
   struct Case
   {
      const char* name;
      std::string text;
      std::string error; // "" when the formula parses
   } cases[] = {
       {"plain formula", "<math><mi>x</mi></math>", ""},
       {"blank lines around tags", "\n\r <math>\n  <mi>x</mi>\n</math>", ""},
       {"tab before a tag", "<math>\t<mi>x</mi></math>", "Unable to locate tag open symbol."},
       {"empty text", "", "Unable to locate tag open symbol."},
       {"text between children", "<math>x<mi>x</mi></math>", "Unable to locate tag open symbol."},
       {"no close of start tag", "<math", "Unable to locate close of start tag symbol."},
       {"empty mi", "<math><mi></mi></math>", "Invalid simple element."},
       {"blank-only mi", "<math><mi>   </mi></math>", "Invalid simple element."},
       {"mi without end tag", "<math><mi>x", "Invalid simple element."},
       {"self-closing mi", "<math><mi/></math>", ""},
       {"mi closed by </mo>", "<math><mi>x</mo></math>", ""},
       {"missing </mrow> at the end", "<math><mrow><mi>x</mi>", "Unable to locate </mrow> tag."},
       {"missing </mrow> before </math>", "<math><mrow><mi>x</mi></math>", "Unable to locate </mrow> tag."},
       {"end tag without >", "<math><mrow></mrow", "Unable to locate end tag."},
       {"unknown tag", "<math><x/></math>", "The <x> element is not supported."},
       {"tags are case-sensitive", "<math><MI>x</MI></math>", "The <MI> element is not supported."},
       {"ten attributes", "<math" + attributes(10) + "><mi>x</mi></math>", ""},
       {"eleven attributes", "<math" + attributes(11) + "><mi>x</mi></math>",
        "Property parsing buffer is not big enough."},
       {"attribute of 256 characters", "<math a=\"" + std::string(252, 'v') + "\"></math>",
        "Property parsing buffer is not big enough."},
       {"attribute of 255 characters", "<math a=\"" + std::string(251, 'v') + "\"></math>", ""},
       {"missing closing quote", "<math a=\"1></math>", "Unable to parse properties!"},
       {"tag of 2,000 characters", "<math" + std::string(1994, ' ') + "></math>",
        "Tag parsing buffer is not big enough."},
       {"tag of 1,023 characters", longTag(1023), ""},
       {"tag of 1,024 characters", longTag(1024), "Tag parsing buffer is not big enough."},
       {"name of 128 characters", "<" + std::string(128, 'm') + "></" + std::string(128, 'm') + ">",
        "Start tag name parsing buffer is not big enough."},
       {"name of 127 characters", "<" + std::string(127, 'm') + "></" + std::string(127, 'm') + ">", ""},
       {"token of 5,119 characters", "<math><mtext>" + std::string(5119, 't') + "</mtext></math>", ""},
       {"token of 5,120 characters", "<math><mtext>" + std::string(5120, 't') + "</mtext></math>",
        "The parseSimpleElement() buffer is too small."},
       {"mfrac with one child", "<math><mfrac><mi>x</mi></mfrac></math>",
        "An <mfrac> element must have at least two children."},
       {"msub with one child", "<math><msub><mi>x</mi></msub></math>",
        "An <msub> element must have at least two children."},
       {"msup with one child", "<math><msup><mi>x</mi></msup></math>",
        "An <msup> element must have at least two children."},
       {"msubsup with two children", "<math><msubsup><mi>x</mi><mi>y</mi></msubsup></math>",
        "An <msubsup> element must have at least three children."},
       {"munder with one child", "<math><munder><mi>x</mi></munder></math>",
        "An <munder> element must have at least two children."},
       {"mover with one child", "<math><mover><mi>x</mi></mover></math>",
        "An <mover> element must have at least two children."},
       {"munderover with two children", "<math><munderover><mi>x</mi><mi>y</mi></munderover></math>",
        "An <munderover> element must have at least three children."},
       {"mroot with one child", "<math><mroot><mi>x</mi></mroot></math>",
        "An <mroot> element must have at least two children."},
       {"mmultiscripts with three children",
        "<math><mmultiscripts><mi>x</mi><none/><none/></mmultiscripts></math>",
        "Unsupported <mmultiscripts> format."},
       {"999 levels below the root", nestedRows(999), ""},
       {"1,000 levels below the root", nestedRows(1000), ""},
       {"1,001 levels below the root", nestedRows(1001), "Elements are nested too deeply."},
       {"100,000 levels", nestedRows(100000), "Elements are nested too deeply."},
       {"100,000 unclosed levels", "<math>" + repeat("<msqrt>", 100000), "Elements are nested too deeply."},
   };
   for (const Case& c : cases)
   {
      // A new formula per case keeps errorText and children from an earlier case out of the check.
      MathFormula formula;
      // parse returns how many characters it consumed, or 0 on an error.
      const S32 used = formula.parse(c.text.c_str());
      EXPECT_EQ(c.error, formula.errorText) << c.name;
      // On success the count must cover the whole text, including the leading "\n\r " of the
      // blank-lines case; on any error it must be 0.
      if (c.error.empty())
         EXPECT_EQ(S32(c.text.size()), used) << c.name;
      else
         EXPECT_EQ(0, used) << c.name;
   }
}

TEST_F(MathMLTest, TreeShapeAndAttributes)
{
   // An mtable holding an mi becomes table, row, cell, identifier.
   std::unique_ptr<MathFormula> table = layOut("<math><mtable><mi>x</mi></mtable></math>");
   // layOut with no profile uses the fixture's empty profile, so layout runs without fonts.
   ASSERT_EQ(1u, table->children.size());
   // The bare mi inside mtable is wrapped in a row and a cell that the text never names; the
   // checks below find them by their tag names.
   MathTable* t = elementAs<MathTable>(table->children[0]);
   ASSERT_TRUE(t && t->children.size() == 1);
   MathTableRow* row = elementAs<MathTableRow>(t->children[0]);
   ASSERT_TRUE(row && row->children.size() == 1);
   EXPECT_EQ("mtr", row->tagName);
   MathTableCell* cell = elementAs<MathTableCell>(row->children[0]);
   ASSERT_TRUE(cell && cell->children.size() == 1);
   EXPECT_EQ("mtd", cell->tagName);
   MathIdentifier* x = elementAs<MathIdentifier>(cell->children[0]);
   ASSERT_TRUE(x);
   EXPECT_EQ("x", x->content);
   // The identifier's parent is the wrapping cell, so the parent links follow the wrapped tree and
   // not the text.
   EXPECT_EQ(cell, x->parent);

   // A root start tag with a '/' in a value is empty: only the tag is read.
   const std::string root = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";
   MathFormula empty;
   // The returned count equals the length of the root start tag alone, so "<mi>x</mi></math>" is
   // left unread.
   EXPECT_EQ(S32(root.size()), empty.parse((root + "<mi>x</mi></math>").c_str()));
   EXPECT_TRUE(empty.children.empty());
   // Stopping after an empty root is not an error.
   EXPECT_EQ("", empty.errorText);

   // Two blanks between attributes: the second text begins with a blank and
   // is still found by substring.
   MathFormula spaced;
   ASSERT_GT(spaced.parse("<math a=\"1\"  display=\"block inline\"></math>"), 0);
   // Attributes are kept as raw text, one entry per attribute.
   ASSERT_EQ(2u, spaced.attributes.size());
   // The extra blank stays at the front of the second entry.
   EXPECT_EQ(" display=\"block inline\"", spaced.attributes[1]);
   std::vector<std::string> words;
   // findAttribute splits the quoted value on blanks into words.
   EXPECT_TRUE(findAttribute(spaced, "display", words));
   EXPECT_EQ((std::vector<std::string>{"block", "inline"}), words);
   // A missing attribute gives false.
   EXPECT_FALSE(findAttribute(spaced, "width", words));

   std::unique_ptr<MathFormula> space = layOut("<math><mspace width=\"12px\"/><mspace/></math>");
   // "12px" reads as 12, and an mspace with no width holds -1.
   EXPECT_EQ(12, elementAs<MathSpace>(space->children[0])->spaceWidth);
   EXPECT_EQ(-1, elementAs<MathSpace>(space->children[1])->spaceWidth);

   std::unique_ptr<MathFormula> props = layOut(
       "<math><mtable frame=\"dashed\" rowalign=\"top nothing bottom\" columnalign=\"left right\" "
       "rowlines=\"solid dashed none\"><mtr><mtd/><mtd/><mtd/></mtr><mtr/><mtr/><mtr/></mtable></math>");
   MathTable* p = elementAs<MathTable>(props->children[0]);
   // Four rows: the written one with three cells and three empty mtr elements.
   ASSERT_TRUE(p && p->children.size() == 4);
   // frame="dashed" is stored as 2.
   EXPECT_EQ(2, p->frame);
   // Row 1's "nothing" reads as 0 like "top", and row 3, past the three words, repeats the last
   // word's value.
   const S32 aligns[4] = {0, 0, 1, 1};
   for (U32 i = 0; i < 4; i++)
      EXPECT_EQ(aligns[i], elementAs<MathTableRow>(p->children[i])->rowAlign) << i;
   // Only two column words for three cells: the third cell repeats "right".
   const S32 columns[3] = {0, 2, 2};
   for (U32 j = 0; j < 3; j++)
      EXPECT_EQ(columns[j], elementAs<MathTableCell>(p->children[0]->children[j])->columnAlign) << j;
   // One rowLines entry per word, in order: solid 1, dashed 2, none 0.
   ASSERT_EQ(3u, p->rowLines.size());
   EXPECT_EQ(1, p->rowLines[0]);
   EXPECT_EQ(2, p->rowLines[1]);
   EXPECT_EQ(0, p->rowLines[2]);
}

// Script levels are set by parse alone, with no layout. The cases show: a script is one level
// above its base, and nesting stops at 2. A signed mstyle scriptlevel shifts its whole subtree,
// base included. A level never falls below 0, so the "-1" case leaves the superscript at 1. An
// unsigned value is ignored. An inline mfrac raises both parts, while display="block" keeps them
// at 0.
TEST_F(MathMLTest, ScriptLevels)
{
   struct Case
   {
      const char* name;
      std::string text;
      std::vector<U32> path; // child indices from the root
      S32 level;
   } cases[] = {
       {"superscript", "<math><msup><mi>a</mi><mi>b</mi></msup></math>", {0, 1}, 1},
       {"base stays", "<math><msup><mi>a</mi><mi>b</mi></msup></math>", {0, 0}, 0},
       {"nested superscripts stop at 2",
        "<math><msup><mi>a</mi><msup><mi>b</mi><msup><mi>c</mi><mi>d</mi></msup></msup></msup></math>",
        {0, 1, 1, 1},
        2},
       {"mstyle +2 around level 1",
        "<math><mstyle scriptlevel=\"+2\"><msup><mi>a</mi><mi>b</mi></msup></mstyle></math>",
        {0, 0, 1},
        2},
       {"mstyle +2 raises the base",
        "<math><mstyle scriptlevel=\"+2\"><msup><mi>a</mi><mi>b</mi></msup></mstyle></math>",
        {0, 0, 0},
        2},
       {"lowering stops at a level-0 element",
        "<math><mstyle scriptlevel=\"-1\"><msup><mi>a</mi><mi>b</mi></msup></mstyle></math>",
        {0, 0, 1},
        1},
       {"mstyle with a word", "<math><mstyle scriptlevel=\"2\"><mi>b</mi></mstyle></math>", {0, 0}, 0},
       {"inline mfrac numerator", "<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>", {0, 0}, 1},
       {"inline mfrac denominator", "<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>", {0, 1}, 1},
       {"display block mfrac",
        "<math display=\"block\"><mfrac><mi>a</mi><mi>b</mi></mfrac></math>",
        {0, 0},
        0},
       {"msubsup scripts", "<math><msubsup><mi>a</mi><mi>b</mi><mi>c</mi></msubsup></math>", {0, 2}, 1},
       {"mroot index", "<math><mroot><mi>a</mi><mi>3</mi></mroot></math>", {0, 1}, 1},
       {"mroot base", "<math><mroot><mi>a</mi><mi>3</mi></mroot></math>", {0, 0}, 0},
       {"munderover over script",
        "<math><munderover><mi>a</mi><mi>b</mi><mi>c</mi></munderover></math>",
        {0, 2},
        1},
       {"mmultiscripts pre-superscript",
        "<math><mmultiscripts><mi>a</mi><none/><none/><mi>b</mi></mmultiscripts></math>",
        {0, 3},
        1},
   };
   for (const Case& c : cases)
   {
      MathFormula formula;
      // The error text is printed with the case name when a formula does not parse.
      ASSERT_GT(formula.parse(c.text.c_str()), 0) << c.name << ": " << formula.errorText;
      // The path starts at the formula itself, so {0, 1} is the root's first child's second child.
      MathElement* element = &formula;
      for (U32 i : c.path)
      {
         // Guards the index so a tree of another shape fails the case instead of reading past
         // children.
         ASSERT_LT(i, element->children.size()) << c.name;
         element = element->children[i];
      }
      EXPECT_EQ(c.level, element->scriptLevel) << c.name;
   }
}

// The cases show these rules. mathvariant rewrites a single letter as a character reference, but
// leaves two letters or a digit as typed. mo turns "+", "-" and "=" into hex references. A
// parenthesis is stretchy by default, and a stretchy attribute overrides the default either way.
// Trailing blanks are cut from the content.
TEST_F(MathMLTest, TokenRules)
{
   struct Case
   {
      const char* name;
      const char* text;
      const char* content;
      bool stretchy;
   } cases[] = {
       {"double-struck R", "<mi mathvariant=\"double-struck\">R</mi>", "&#x211D;", false},
       {"double-struck A", "<mi mathvariant=\"double-struck\">A</mi>", "&#x1D538;", false},
       {"double-struck small z", "<mi mathvariant=\"double-struck\">z</mi>", "&#x1D56B;", false},
       {"fraktur two letters", "<mi mathvariant=\"fraktur\">ab</mi>", "ab", false},
       {"fraktur a", "<mi mathvariant=\"fraktur\">a</mi>", "&#x1D51E;", false},
       {"fraktur H", "<mi mathvariant=\"fraktur\">H</mi>", "&#x210C;", false},
       {"variant of a digit", "<mi mathvariant=\"double-struck\">1</mi>", "1", false},
       {"plus", "<mo>+</mo>", "&#x002B;", false},
       {"minus", "<mo>-</mo>", "&#x002D;", false},
       {"equals", "<mo>=</mo>", "&#x003D;", false},
       {"parenthesis", "<mo>(</mo>", "(", true},
       {"parenthesis not stretchy", "<mo stretchy=\"false\">(</mo>", "(", false},
       {"stretchy by attribute", "<mo stretchy=\"true\">|</mo>", "|", true},
       {"bar", "<mo>|</mo>", "|", false},
       {"trailing blanks cut", "<mo>x  </mo>", "x", false},
   };
   for (const Case& c : cases)
   {
      // Each token is wrapped in a root so that it is the root's only child.
      std::unique_ptr<MathFormula> formula = layOut(std::string("<math>") + c.text + "</math>");
      ASSERT_EQ(1u, formula->children.size()) << c.name;
      MathToken* token = elementAs<MathToken>(formula->children[0]);
      ASSERT_TRUE(token) << c.name;
      EXPECT_EQ(c.content, token->content) << c.name;
      // stretchy is checked only for operators; identifier cases carry false and it goes unused.
      if (MathOperator* op = elementAs<MathOperator>(token))
      {
         EXPECT_EQ(c.stretchy, op->stretchy) << c.name;
      }
   }

   // Operators under and over their base stretch.
   std::unique_ptr<MathFormula> over = layOut("<math><mover><mi>x</mi><mo>&#x00AF;</mo></mover></math>");
   // The "&#x00AF;" operator in the over position stretches even with no stretchy attribute.
   EXPECT_TRUE(elementAs<MathOperator>(over->children[0]->children[1])->stretchy);

   // The diagnostic print: class names, contents and attributes.
   std::unique_ptr<MathFormula> dumped = layOut("<math a=\"1\"><mi>x</mi></math>");
   // dump(0) writes the class name, then each attribute and child three blanks deeper, a token
   // with its content in parentheses.
   dumped->dump(0);
   EXPECT_TRUE(printed("MathFormula"));
   EXPECT_TRUE(printed("   a=\"1\""));
   EXPECT_TRUE(printed("   MathIdentifier (x)"));
   // A large starting depth is only run; nothing it prints is checked.
   dumped->dump(1000);
}
