/*
 * Parses MathML-style markup into a tree of MathElement objects, and sets each element's script
 * level and table properties as it goes. createElement maps a tag name to a subclass.
 * parseChildren reads a start tag, then creates, attaches and parses each child until the matching
 * end tag; token elements take their text through parseSimpleElement instead. Every parse returns
 * the number of characters it consumed, or 0 after setError has stored a message on the root.
 * Subclass parse methods run after their children are parsed, so they can raise levels or rewrap
 * cells over whole subtrees.
 */
#include "learning/mathElement.h"

#include "console/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Only blank, newline and carriage return are skipped; a tab counts as text.
bool isSkippable(char c)
{
   return c == ' ' || c == '\n' || c == '\r';
}

U32 skipBlanks(const char* text)
{
   U32 n = 0;
   while (isSkippable(text[n]))
      n++;
   return n;
}

bool contains(const std::string& text, const char* part)
{
   return text.find(part) != std::string::npos;
}

// The first word of an attribute, or "" when it is absent or empty.
std::string firstWord(const MathElement& element, const char* name, bool& found)
{
   std::vector<std::string> words;
   found = findAttribute(element, name, words);
   return found && !words.empty() ? words[0] : std::string();
}

// Code point of a letter in the double-struck or fraktur alphabets; the
// letters the mathematical block leaves out live in Letterlike Symbols.
U32 variantCodePoint(char letter, bool doubleStruck)
{
   // Callers pass only ASCII letters. Double-struck 'B' gives 0x1D538 + 1, while the capitals
   // listed in the switches return their own code points.
   const bool capital = letter >= 'A' && letter <= 'Z';
   const U32 index = U32(capital ? letter - 'A' : letter - 'a');
   if (doubleStruck)
   {
      if (capital)
      {
         switch (letter)
         {
         case 'C':
            return 0x2102;
         case 'H':
            return 0x210D;
         case 'N':
            return 0x2115;
         case 'P':
            return 0x2119;
         case 'Q':
            return 0x211A;
         case 'R':
            return 0x211D;
         case 'Z':
            return 0x2124;
         default:
            return 0x1D538 + index;
         }
      }
      return 0x1D552 + index;
   }
   if (capital)
   {
      switch (letter)
      {
      case 'C':
         return 0x212D;
      case 'H':
         return 0x210C;
      case 'I':
         return 0x2111;
      case 'R':
         return 0x211C;
      case 'Z':
         return 0x2128;
      default:
         return 0x1D504 + index;
      }
   }
   return 0x1D51E + index;
}

// Child count rule of a script-like element: false with its message.
bool needChildren(MathElement& element, U32 count, const char* message)
{
   if (element.children.size() >= count) return true;
   element.setError(message);
   return false;
}

void dumpIndent(char* buffer, S32 indent)
{
   // 128-byte buffer: at most 127 blanks.
   const S32 n = indent < 0 ? 0 : indent > 127 ? 127 : indent;
   std::memset(buffer, ' ', size_t(n));
   buffer[n] = 0;
}
} // namespace

// ---- element ----------------------------------------------------------------

MathElement::MathElement() : parent(nullptr), width(0), height(0), axis(0), scriptLevel(0), mDepth(0) {}

// Each element owns its children, so deleting the root frees the whole tree.
MathElement::~MathElement()
{
   for (U32 i = 0; i < children.size(); i++)
      delete children[i];
}

MathElement* MathElement::getRoot()
{
   MathElement* root = this;
   while (root->parent)
      root = root->parent;
   return root;
}

// Messages always land on the root, and a later error overwrites an earlier one.
void MathElement::setError(const char* text)
{
   getRoot()->errorText = text;
}

// The parent link and depth are set before the child is stored, so the child's own parse can
// already reach its parent and root.
void MathElement::addChild(MathElement* child)
{
   child->parent = this;
   child->mDepth = mDepth + 1;
   // Doubling keeps long rows linear; the array alone grows by 16.
   if (children.size() == children.capacity()) children.reserve(children.capacity() * 2 + 16);
   children.push_back(child);
}

// Keeps the level between 0 and 2. The recursion stops at an element already at 2, so its
// descendants keep their levels.
void MathElement::raiseLevel()
{
   if (scriptLevel >= 2) return;
   scriptLevel++;
   for (U32 i = 0; i < children.size(); i++)
      children[i]->raiseLevel();
}

// The recursion stops at an element already at 0, so its descendants are not lowered.
void MathElement::lowerLevel()
{
   if (scriptLevel <= 0) return;
   scriptLevel--;
   for (U32 i = 0; i < children.size(); i++)
      children[i]->lowerLevel();
}

// Reads one start tag after leading blanks and returns the characters used, blanks included, or 0
// with an error on the root. For "  <mi>" it returns 6, with tagStart 2 and tagLength 4.
S32 readStartTag(MathElement& element, const char* text, MathStartTag& tag)
{
   tag.name.clear();
   tag.attributes.clear();
   const U32 skipped = skipBlanks(text);
   const char* open = text + skipped;
   if (*open != '<')
   {
      element.setError("Unable to locate tag open symbol.");
      return 0;
   }
   const char* close = std::strchr(open, '>');
   if (!close)
   {
      element.setError("Unable to locate close of start tag symbol.");
      return 0;
   }
   const U32 length = U32(close - open) + 1;
   if (length >= MathElement::c_maxTagLength)
   {
      element.setError("Tag parsing buffer is not big enough.");
      return 0;
   }

   // The name ends at the first blank, the last '/' or the '>'.
   const char* nameEnd = close;
   for (const char* p = open + 1; p < close; p++)
      if (*p == ' ')
      {
         nameEnd = p;
         break;
      }
   for (const char* p = close - 1; p > open; p--)
      if (*p == '/')
      {
         if (p < nameEnd) nameEnd = p;
         break;
      }
   if (U32(nameEnd - open - 1) >= MathElement::c_maxTagNameLength)
   {
      element.setError("Start tag name parsing buffer is not big enough.");
      return 0;
   }
   tag.name.assign(open + 1, nameEnd);

   // Attributes are separated by exactly one blank; quotes are looked for
   // inside this tag only.
   const char* p = nameEnd;
   // Each attribute runs from after a blank through its closing quote: " width='4px'" yields
   // "width='4px'". Reading stops at the first character after a closing quote that is not a
   // blank, or at a blank followed by '/' or '>'.
   while (p < close && *p == ' ')
   {
      const char* blank = p;
      if (blank[1] == '/' || blank[1] == '>') break;
      // A double quote is preferred over a single one, and the closing quote may be of either
      // kind.
      const char* quote = static_cast<const char*>(std::memchr(blank + 1, '"', size_t(close - blank - 1)));
      if (!quote) quote = static_cast<const char*>(std::memchr(blank + 1, '\'', size_t(close - blank - 1)));
      const char* closing = nullptr;
      if (quote)
      {
         closing = static_cast<const char*>(std::memchr(quote + 1, '"', size_t(close - quote - 1)));
         if (!closing)
            closing = static_cast<const char*>(std::memchr(quote + 1, '\'', size_t(close - quote - 1)));
      }
      if (!closing)
      {
         element.setError("Unable to parse properties!");
         return 0;
      }
      const U32 attributeLength = U32(closing - blank);
      if (attributeLength >= MathElement::c_maxAttributeLength ||
          tag.attributes.size() >= MathElement::c_maxAttributes)
      {
         element.setError("Property parsing buffer is not big enough.");
         return 0;
      }
      tag.attributes.emplace_back(blank + 1, closing + 1);
      p = closing + 1;
   }
   // tagStart and tagLength let callers search just this tag, for example for the '/' of an empty
   // element.
   tag.tagStart = skipped;
   tag.tagLength = length;
   return S32(skipped + length);
}

// Uses the first attribute whose text contains name anywhere, and returns whether one was found.
// The value between its first and last quote is split at each blank: "top center" gives "top" and
// "center", and two blanks in a row give an empty word. An attribute with fewer than two quotes
// returns true with no words.
bool findAttribute(const MathElement& element, const char* name, std::vector<std::string>& words)
{
   words.clear();
   for (const std::string& attribute : element.attributes)
   {
      if (!contains(attribute, name)) continue;
      char quote = '"';
      size_t first = attribute.find(quote);
      if (first == std::string::npos)
      {
         quote = '\'';
         first = attribute.find(quote);
      }
      const size_t last = attribute.rfind(quote);
      if (first == std::string::npos || first == last) return true;
      const std::string value = attribute.substr(first + 1, last - first - 1);
      size_t start = 0;
      for (;;)
      {
         const size_t blank = value.find(' ', start);
         words.push_back(value.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
         if (blank == std::string::npos) break;
         start = blank + 1;
      }
      return true;
   }
   return false;
}

// Replaces this element's name, attributes and children with what text holds. Children are then
// parsed until this element's end tag, and the result counts through that tag's '>'.
S32 MathElement::parseChildren(const char* text)
{
   MathStartTag tag;
   const S32 tagEnd = readStartTag(*this, text, tag);
   if (!tagEnd) return 0;
   tagName = tag.name;
   attributes = tag.attributes;
   // The old children are freed so that parsing an element again does not keep its earlier tree.
   for (U32 i = 0; i < children.size(); i++)
      delete children[i];
   children.clear();

   // A '/' anywhere in the start tag (also inside a value) makes it empty.
   if (std::memchr(text + tag.tagStart, '/', tag.tagLength)) return tagEnd;

   U32 pos = U32(tagEnd);
   for (;;)
   {
      pos += skipBlanks(text + pos);
      const char* rest = text + pos;
      // The end tag's name is compared only over the length of this element's name.
      const bool endTag = rest[0] == '<' && rest[1] == '/';
      // Another element's end tag means this one's is missing.
      if (!*rest || (endTag && std::strncmp(rest + 2, tagName.c_str(), tagName.size()) != 0))
      {
         char message[192];
         std::snprintf(message, sizeof(message), "Unable to locate </%s> tag.", tagName.c_str());
         setError(message);
         return 0;
      }
      if (endTag)
      {
         const char* close = std::strchr(rest, '>');
         if (!close)
         {
            setError("Unable to locate end tag.");
            return 0;
         }
         return S32(pos + U32(close - rest) + 1);
      }

      MathStartTag childTag;
      if (!readStartTag(*this, rest, childTag)) return 0;
      // The child's tag is read here only to learn its name; the child's own parse reads it again.
      MathElement* child = createElement(childTag.name.c_str());
      if (!child)
      {
         char message[192];
         std::snprintf(message, sizeof(message), "The <%s> element is not supported.", childTag.name.c_str());
         setError(message);
         return 0;
      }
      // The depth is checked before the child is attached, so a child that is too deep is freed
      // here.
      if (mDepth + 1 > c_maxDepth)
      {
         delete child;
         setError("Elements are nested too deeply.");
         return 0;
      }
      // The child is attached before it is parsed, so MathOperator can see its parent and
      // MathFraction its root. A child that fails is still freed by this element's destructor.
      addChild(child);
      const S32 used = child->parse(rest);
      if (!used) return 0;
      pos += U32(used);
   }
}

// Takes the text up to the next '<' as content, with blanks trimmed on both sides. It returns the
// characters used through the next '>', which is taken as the end tag without checking its name.
// "<mi/>" returns after the start tag with empty content. "<mi> </mi>" fails, because its trimmed
// text is empty.
S32 MathElement::parseSimpleElement(const char* text, std::string& content)
{
   MathStartTag tag;
   const S32 tagEnd = readStartTag(*this, text, tag);
   if (!tagEnd) return 0;
   tagName = tag.name;
   attributes = tag.attributes;
   content.clear();
   if (std::memchr(text + tag.tagStart, '/', tag.tagLength)) return tagEnd;

   U32 pos = U32(tagEnd);
   pos += skipBlanks(text + pos);
   const char* start = text + pos;
   const char* open = std::strchr(start, '<');
   const char* close = open ? std::strchr(open, '>') : nullptr;
   if (!close)
   {
      setError("Invalid simple element.");
      return 0;
   }
   const char* end = open;
   while (end > start && isSkippable(end[-1]))
      end--;
   const U32 length = U32(end - start);
   if (length == 0)
   {
      setError("Invalid simple element.");
      return 0;
   }
   if (length >= c_maxTokenText)
   {
      setError("The parseSimpleElement() buffer is too small.");
      return 0;
   }
   content.assign(start, end);
   return S32(U32(close - text) + 1);
}

S32 MathElement::parse(const char* text)
{
   return parseChildren(text);
}

// Each level indents three more blanks, up to the 127 that the pad can hold.
void MathElement::dump(S32 indent)
{
   char pad[128];
   dumpIndent(pad, indent);
   Con::printf("%s%s", pad, getClassName());
   for (const std::string& attribute : attributes)
      Con::printf("%s   %s", pad, attribute.c_str());
   for (U32 i = 0; i < children.size(); i++)
      children[i]->dump(indent + 3);
}

// ---- tokens -----------------------------------------------------------------

S32 MathToken::parse(const char* text)
{
   return parseSimpleElement(text, content);
}

void MathToken::dump(S32 indent)
{
   char pad[128];
   dumpIndent(pad, indent);
   Con::printf("%s%s (%s)", pad, getClassName(), content.c_str());
   for (const std::string& attribute : attributes)
      Con::printf("%s   %s", pad, attribute.c_str());
   for (U32 i = 0; i < children.size(); i++)
      children[i]->dump(indent + 3);
}

// A single letter with a double-struck or fraktur mathvariant becomes a reference, written in
// capital hex as referenceCodePoint reads it: double-struck "R" becomes "&#x211D;". Double-struck
// wins when the first word names both.
S32 MathIdentifier::parse(const char* text)
{
   const S32 used = MathToken::parse(text);
   if (!used) return 0;
   bool found = false;
   const std::string variant = firstWord(*this, "mathvariant", found);
   const bool doubleStruck = contains(variant, "double-struck");
   const bool fraktur = !doubleStruck && contains(variant, "fraktur");
   const char c = content.size() == 1 ? content[0] : 0;
   const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
   if ((doubleStruck || fraktur) && letter)
   {
      char reference[16];
      std::snprintf(reference, sizeof(reference), "&#x%X;", variantCodePoint(c, doubleStruck));
      content = reference;
   }
   return used;
}

S32 MathOperator::parse(const char* text)
{
   const S32 used = MathToken::parse(text);
   if (!used) return 0;
   // The three signs become references, so splitTextRuns and resolveReference handle them as
   // glyphs and not as plain text.
   if (content == "+")
      content = "&#x002B;";
   else if (content == "-")
      content = "&#x002D;";
   else if (content == "=")
      content = "&#x003D;";

   // A single bracket is stretchy by default, and so is any operator directly inside munder, mover
   // or munderover. An explicit stretchy word overrides both, with "false" checked first.
   stretchy = content.size() == 1 && std::strchr("(){}[]", content[0]) != nullptr;
   if (dynamic_cast<MathUnder*>(parent) || dynamic_cast<MathOver*>(parent) ||
       dynamic_cast<MathUnderOver*>(parent))
      stretchy = true;
   bool found = false;
   const std::string value = firstWord(*this, "stretchy", found);
   if (contains(value, "false"))
      stretchy = false;
   else if (contains(value, "true"))
      stretchy = true;
   return used;
}

// A width such as "12px" sets spaceWidth to 12, clamped to plus or minus c_maxExtent. A value
// without "px" leaves spaceWidth unchanged, and non-digits before "px" give 0.
S32 MathSpace::parse(const char* text)
{
   const S32 used = MathToken::parse(text);
   if (!used) return 0;
   bool found = false;
   const std::string value = firstWord(*this, "width", found);
   const size_t px = value.find("px");
   // Longer numbers are outside the supported input and ignored.
   if (px != std::string::npos && px <= 11)
   {
      const long v = std::strtol(value.substr(0, px).c_str(), nullptr, 10);
      spaceWidth = S32(v < -c_maxExtent ? -c_maxExtent : v > c_maxExtent ? c_maxExtent : v);
   }
   return used;
}

// Only the tag is consumed; any text inside it is read and then dropped.
S32 MathAlignGroup::parse(const char* text)
{
   std::string discarded;
   return parseSimpleElement(text, discarded);
}

S32 MathAnnotation::parse(const char* text)
{
   // Content that starts with a tag has empty text, so the token attempt fails and the content is
   // read as child elements.
   const S32 used = MathToken::parse(text);
   if (used) return used;
   // The failed attempt's message stays on the root.
   return parseChildren(text);
}

// ---- script levels ----------------------------------------------------------

S32 MathFraction::parse(const char* text)
{
   // The display attribute is read from the root. In a "block" formula the numerator and
   // denominator keep their level; otherwise both are raised once.
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 2, "An <mfrac> element must have at least two children.")) return 0;
   bool found = false;
   if (!contains(firstWord(*getRoot(), "display", found), "block"))
   {
      children[0]->raiseLevel();
      children[1]->raiseLevel();
   }
   return used;
}

// The first child is the base and keeps its level. The later children are raised after the whole
// subtree has been parsed.
S32 MathSubScript::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 2, "An <msub> element must have at least two children.")) return 0;
   children[1]->raiseLevel();
   return used;
}

S32 MathSuperScript::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 2, "An <msup> element must have at least two children.")) return 0;
   children[1]->raiseLevel();
   return used;
}

S32 MathSubSuperScript::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 3, "An <msubsup> element must have at least three children.")) return 0;
   children[1]->raiseLevel();
   children[2]->raiseLevel();
   return used;
}

S32 MathUnder::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 2, "An <munder> element must have at least two children.")) return 0;
   children[1]->raiseLevel();
   return used;
}

S32 MathOver::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 2, "An <mover> element must have at least two children.")) return 0;
   children[1]->raiseLevel();
   return used;
}

S32 MathUnderOver::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 3, "An <munderover> element must have at least three children."))
      return 0;
   children[1]->raiseLevel();
   children[2]->raiseLevel();
   return used;
}

S32 MathRoot::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used || !needChildren(*this, 2, "An <mroot> element must have at least two children.")) return 0;
   children[1]->raiseLevel();
   return used;
}

// Accepted only with exactly four children, of which only the last is raised.
S32 MathMultiScripts::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used) return 0;
   if (children.size() != 4)
   {
      setError("Unsupported <mmultiscripts> format.");
      return 0;
   }
   children[3]->raiseLevel();
   return used;
}

// Only a sign and one digit are read: "+2" raises every child twice, "-1" lowers each once, and
// "+12" counts as +1. Any other value changes nothing.
S32 MathStyle::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used) return 0;
   bool found = false;
   const std::string value = firstWord(*this, "scriptlevel", found);
   if (value.size() >= 2 && (value[0] == '+' || value[0] == '-') && value[1] >= '1' && value[1] <= '9')
   {
      const S32 steps = value[1] - '0';
      for (U32 i = 0; i < children.size(); i++)
         for (S32 n = 0; n < steps; n++)
         {
            if (value[0] == '+')
               children[i]->raiseLevel();
            else
               children[i]->lowerLevel();
         }
   }
   return used;
}

S32 MathMenClose::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used) return 0;
   bool found = false;
   // The first word is compared exactly, so "longdiv box" sets the flag and "longdivx" does not.
   longDivision = firstWord(*this, "notation", found) == "longdiv";
   return used;
}

// ---- tables -----------------------------------------------------------------

namespace
{
// Line style of a word: 1 solid, 2 dashed, else 0.
S32 lineStyle(const std::string& word)
{
   return contains(word, "solid") ? 1 : contains(word, "dashed") ? 2 : 0;
}

} // namespace

// Wraps each child that is not a row in a new row and cell, then reads the frame, row and column
// alignment and line styles. The wrappers are made by createElement and never parsed, so their tag
// name, parent, depth and script level are set here by hand.
S32 MathTable::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used) return 0;
   for (U32 i = 0; i < children.size(); i++)
   {
      // This is a substring test on the tag name.
      if (contains(children[i]->tagName, "mtr")) continue;
      MathElement* child = children[i];
      MathElement* newCell = createElement("mtd");
      MathElement* newRow = createElement("mtr");
      if (!newCell || !newRow)
      {
         delete newCell;
         delete newRow;
         setError(!newCell ? "Failed to insert an <mtd> tag." : "Failed to insert an <mtr> tag.");
         return 0;
      }
      newCell->tagName = "mtd";
      newRow->tagName = "mtr";
      newCell->scriptLevel = newRow->scriptLevel = child->scriptLevel;
      newRow->parent = this;
      newRow->mDepth = mDepth + 1;
      newRow->addChild(newCell);
      newCell->addChild(child);
      // Putting the wrapper in the same slot keeps the original order of the rows.
      children[i] = newRow;
   }

   bool found = false;
   const std::string frameWord = firstWord(*this, "frame", found);
   // "none" and unknown words both give 0, solid gives 1, and dashed gives 2.
   frame = contains(frameWord, "none")     ? 0
           : contains(frameWord, "solid")  ? 1
           : contains(frameWord, "dashed") ? 2
                                           : 0;

   std::vector<std::string> words;
   findAttribute(*this, "rowalign", words);
   // The alignment indexes names (top 0 through axis 4) and starts at 3. A row past the last word,
   // or whose word matches no name, keeps the previous row's value.
   S32 align = 3;
   for (U32 i = 0; i < children.size(); i++)
   {
      MathTableRow* row = dynamic_cast<MathTableRow*>(children[i]);
      if (!row)
      {
         setError("Failed to parse table properties.");
         return 0;
      }
      if (i < words.size())
      {
         static const char* const names[] = {"top", "bottom", "center", "baseline", "axis"};
         for (S32 k = 0; k < 5; k++)
            if (contains(words[i], names[k]))
            {
               align = k;
               break;
            }
      }
      row->rowAlign = align;
   }

   findAttribute(*this, "columnalign", words);
   for (U32 i = 0; i < children.size(); i++)
   {
      MathElement* row = children[i];
      // Each row restarts at 1, and cells past the last word reuse the previous value. "left
      // right" over three cells gives 0, 2, 2; a word holding both right and center gives 1.
      S32 columnAlign = 1;
      for (U32 j = 0; j < row->children.size(); j++)
      {
         MathTableCell* cell = dynamic_cast<MathTableCell*>(row->children[j]);
         if (!cell)
         {
            setError("Failed to parse table properties.");
            return 0;
         }
         if (j < words.size())
         {
            const std::string& w = words[j];
            columnAlign = contains(w, "left") ? 0 : contains(w, "right") && !contains(w, "center") ? 2 : 1;
         }
         cell->columnAlign = columnAlign;
      }
   }

   // Each word is appended in order as 1 for solid, 2 for dashed and 0 otherwise.
   if (findAttribute(*this, "columnlines", words))
      for (const std::string& w : words)
         columnLines.push_back(lineStyle(w));
   if (findAttribute(*this, "rowlines", words))
      for (const std::string& w : words)
         rowLines.push_back(lineStyle(w));
   return used;
}

// Wraps every child that is not a cell in a new cell, which takes the child's slot and script
// level.
S32 MathTableRow::parse(const char* text)
{
   const S32 used = parseChildren(text);
   if (!used) return 0;
   for (U32 i = 0; i < children.size(); i++)
   {
      if (contains(children[i]->tagName, "mtd")) continue;
      MathElement* child = children[i];
      MathElement* cell = createElement("mtd");
      if (!cell)
      {
         setError("Failed to insert an <mtd> tag.");
         return 0;
      }
      cell->tagName = "mtd";
      cell->scriptLevel = child->scriptLevel;
      cell->parent = this;
      cell->mDepth = mDepth + 1;
      cell->addChild(child);
      children[i] = cell;
   }
   return used;
}

// ---- factory and root -------------------------------------------------------

MathElement* createElement(const char* tagName)
{
   // An exact, case-sensitive lookup in a fixed table. An unknown or null name gives nullptr;
   // otherwise each call returns a new element that the caller owns.
   struct Entry
   {
      const char* tag;
      MathElement* (*make)();
   };
   static const Entry table[] = {
       {"mrow", []() -> MathElement* { return new MathRow; }},
       {"mo", []() -> MathElement* { return new MathOperator; }},
       {"mi", []() -> MathElement* { return new MathIdentifier; }},
       {"mn", []() -> MathElement* { return new MathNumber; }},
       {"mtext", []() -> MathElement* { return new MathText; }},
       {"mfrac", []() -> MathElement* { return new MathFraction; }},
       {"msqrt", []() -> MathElement* { return new MathSquareRoot; }},
       {"mroot", []() -> MathElement* { return new MathRoot; }},
       {"mfenced", []() -> MathElement* { return new MathFence; }},
       {"msub", []() -> MathElement* { return new MathSubScript; }},
       {"msup", []() -> MathElement* { return new MathSuperScript; }},
       {"msubsup", []() -> MathElement* { return new MathSubSuperScript; }},
       {"mspace", []() -> MathElement* { return new MathSpace; }},
       {"ms", []() -> MathElement* { return new MathLiteralString; }},
       {"mstyle", []() -> MathElement* { return new MathStyle; }},
       {"mpadded", []() -> MathElement* { return new MathPad; }},
       {"mphantom", []() -> MathElement* { return new MathPhantom; }},
       {"mtable", []() -> MathElement* { return new MathTable; }},
       {"mtr", []() -> MathElement* { return new MathTableRow; }},
       {"mtd", []() -> MathElement* { return new MathTableCell; }},
       {"munder", []() -> MathElement* { return new MathUnder; }},
       {"mover", []() -> MathElement* { return new MathOver; }},
       {"munderover", []() -> MathElement* { return new MathUnderOver; }},
       {"maligngroup", []() -> MathElement* { return new MathAlignGroup; }},
       {"malignmark", []() -> MathElement* { return new MathAlignMark; }},
       {"semantics", []() -> MathElement* { return new MathSemantics; }},
       {"annotation", []() -> MathElement* { return new MathAnnotation; }},
       {"menclose", []() -> MathElement* { return new MathMenClose; }},
       {"mlabeledtr", []() -> MathElement* { return new MathMLabelEdtr; }},
       {"mmultiscripts", []() -> MathElement* { return new MathMultiScripts; }},
       {"mprescripts", []() -> MathElement* { return new MathPreScripts; }},
       {"none", []() -> MathElement* { return new MathNone; }},
   };
   if (!tagName) return nullptr;
   for (const Entry& entry : table)
      if (std::strcmp(entry.tag, tagName) == 0) return entry.make();
   return nullptr;
}

S32 MathFormula::parse(const char* text)
{
   // The message is cleared first, since setError anywhere in the tree writes here. Null text is
   // treated as empty and fails for lack of an opening tag.
   errorText.clear();
   if (!text) text = "";
   return parseChildren(text);
}
