#ifndef LEARNING_MATHELEMENT_H
#define LEARNING_MATHELEMENT_H

// The MathML element tree: MathElement is a node, MathFormula the root an
// owner builds from a formula text, lays out and renders into a
// MathDrawTarget. The tag reader is the system's own small one, not an XML
// parser: one class per supported tag, made by createElement.

#include "core/tVector.h"
#include "platform/types.h"

#include <string>
#include <vector>

class MathDrawTarget;

class MathElement
{
public:
   // Tags of this many characters or more (brackets included) are refused.
   static constexpr U32 c_maxTagLength = 1024;
   static constexpr U32 c_maxTagNameLength = 128;
   static constexpr U32 c_maxAttributeLength = 256;
   static constexpr U32 c_maxAttributes = 10;
   // Token texts hold at most this many characters minus one.
   static constexpr U32 c_maxTokenText = 5120;
   // Elements nested deeper than this fail the parse, so that parse, layout
   // and render never recurse deeper.
   static constexpr U32 c_maxDepth = 1000;
   // Box sizes are kept within this many pixels either way, so that sums
   // and positions stay far from overflow whatever the formula.
   static constexpr S32 c_maxExtent = 65536;

   Vector<MathElement*> children; // owned
   std::string tagName;
   // Raw attribute texts: name, equals sign and quoted value.
   std::vector<std::string> attributes;
   MathElement* parent;
   std::string errorText; // the root's copy holds the last parse error
   S32 width;
   S32 height;
   S32 axis;        // from the top of the box to the alignment line
   S32 scriptLevel; // 0 full size, 1 and 2 script sizes

   MathElement();
   virtual ~MathElement();
   MathElement(const MathElement&) = delete;
   MathElement& operator=(const MathElement&) = delete;

   // Characters consumed from text; 0 on failure (errorText of the root set).
   virtual S32 parse(const char* text);
   // Prints the subtree to the console.
   virtual void dump(S32 indent);
   // Computes width, height and axis of the subtree.
   virtual void layout(MathDrawTarget& target);
   // Draws the subtree with its top-left corner at (x, y).
   virtual void render(S32 x, S32 y, MathDrawTarget& target);

   virtual const char* getClassName() const { return "MathElement"; }

   // Sets the error text on the root of the tree.
   void setError(const char* text);
   MathElement* getRoot();
   // Appends a child and links it to this element.
   void addChild(MathElement* child);

   // Script level steps; raising stops at 2, lowering at 0.
   void raiseLevel();
   void lowerLevel();

protected:
   // Reads children (the common "children" parse).
   S32 parseChildren(const char* text);
   // Reads a token's text into content; 0 on failure.
   S32 parseSimpleElement(const char* text, std::string& content);

   // Row box of the children and drawing them as a row from x.
   void layoutRow(MathDrawTarget& target);
   void renderRow(S32 x, S32 y, MathDrawTarget& target);

public:
   U32 mDepth; // elements above this one
};

// A start tag read from a text: its name and raw attribute texts.
struct MathStartTag
{
   std::string name;
   std::vector<std::string> attributes;
   U32 tagStart;  // offset of '<'
   U32 tagLength; // '<' through '>'
};

// Reads the start tag at the text's beginning (after blanks, line feeds and
// carriage returns). Returns the characters consumed, 0 with an error on the
// element's root.
S32 readStartTag(MathElement& element, const char* text, MathStartTag& tag);
// A new element for the tag name, or null.
MathElement* createElement(const char* tagName);
// Looks up an attribute by a substring of its text and splits its value at
// blanks.
bool findAttribute(const MathElement& element, const char* name, std::vector<std::string>& words);

class MathToken : public MathElement
{
public:
   std::string content;
   S32 parse(const char* text) override;
   void dump(S32 indent) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathToken"; }
};

class MathRow : public MathElement
{
public:
   const char* getClassName() const override { return "MathRow"; }
};

class MathOperator : public MathToken
{
public:
   bool stretchy = false;
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathOperator"; }

private:
   enum Delimiter
   {
      None,
      Parenthesis,
      Brace,
      Bracket
   };
   Delimiter delimiter() const;
   bool isAccent() const;
   void renderParenthesis(S32 x, S32 y, MathDrawTarget& target);
   void renderBrace(S32 x, S32 y, MathDrawTarget& target);
   void renderBracket(S32 x, S32 y, MathDrawTarget& target);
   void renderAccent(S32 x, S32 y, MathDrawTarget& target);
   bool parenthesisStretches(MathDrawTarget& target) const;
   bool braceStretches(MathDrawTarget& target) const;

   // Spacing computed by layout.
   S32 mLeft = 0, mRight = 0, mTop = 0;
};

class MathIdentifier : public MathToken
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathIdentifier"; }
};

class MathNumber : public MathToken
{
public:
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathNumber"; }
};

class MathText : public MathNumber
{
public:
   const char* getClassName() const override { return "MathText"; }
};

class MathFraction : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathFraction"; }
};

class MathSquareRoot : public MathElement
{
public:
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathSquareRoot"; }

protected:
   // Widens the box for the radical sign.
   void addRadical(MathDrawTarget& target);
   // Draws the radical over (x, y, w, h); the x offset where content starts.
   S32 drawRadical(S32 x, S32 y, S32 w, S32 h, MathDrawTarget& target);
};

class MathRoot : public MathSquareRoot
{
public:
   S32 indexRaise = 0;
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathRoot"; }
};

class MathFence : public MathElement
{
public:
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathFence"; }
};

class MathSubScript : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathSubScript"; }
};

class MathSuperScript : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathSuperScript"; }
};

class MathSubSuperScript : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathSubSuperScript"; }
};

class MathSpace : public MathToken
{
public:
   S32 spaceWidth = -1;
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathSpace"; }
};

class MathLiteralString : public MathToken
{
public:
   const char* getClassName() const override { return "MathLiteralString"; }
};

class MathStyle : public MathElement
{
public:
   S32 parse(const char* text) override;
   const char* getClassName() const override { return "MathStyle"; }
};

class MathPad : public MathElement
{
public:
   const char* getClassName() const override { return "MathPad"; }
};

class MathPhantom : public MathElement
{
public:
   const char* getClassName() const override { return "MathPhantom"; }
};

class MathTable : public MathElement
{
public:
   S32 padding = 0;
   S32 frame = 0; // 0 none, 1 solid, 2 dashed
   Vector<S32> rowLines;
   Vector<S32> columnLines;
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathTable"; }
};

class MathTableRow : public MathElement
{
public:
   S32 padding = 0;
   S32 rowAlign = 3; // 0 top, 1 bottom, 2 center, 3 baseline, 4 axis
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathTableRow"; }
};

class MathTableCell : public MathElement
{
public:
   S32 padding = 4;
   S32 columnAlign = 1; // 0 left, 1 center, 2 right
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathTableCell"; }
};

class MathUnder : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathUnder"; }
};

class MathOver : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathOver"; }
};

class MathUnderOver : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathUnderOver"; }
};

// Reads its text and throws it away; draws nothing.
class MathAlignGroup : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathAlignGroup"; }
};

class MathAlignMark : public MathAlignGroup
{
public:
   const char* getClassName() const override { return "MathAlignMark"; }
};

class MathSemantics : public MathElement
{
public:
   const char* getClassName() const override { return "MathSemantics"; }
};

class MathAnnotation : public MathToken
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathAnnotation"; }
};

class MathMenClose : public MathElement
{
public:
   bool longDivision = false;
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathMenClose"; }
};

class MathMLabelEdtr : public MathElement
{
public:
   const char* getClassName() const override { return "MathMLabelEdtr"; }
};

class MathMultiScripts : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   void render(S32 x, S32 y, MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathMultiScripts"; }
};

class MathPreScripts : public MathElement
{
public:
   const char* getClassName() const override { return "MathPreScripts"; }
};

class MathNone : public MathElement
{
public:
   const char* getClassName() const override { return "MathNone"; }
};

// The root; its own tag (normally "math") may have any name.
class MathFormula : public MathElement
{
public:
   S32 parse(const char* text) override;
   void layout(MathDrawTarget& target) override;
   const char* getClassName() const override { return "MathFormula"; }
};

#endif
