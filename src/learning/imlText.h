#ifndef LEARNING_IMLTEXT_H
#define LEARNING_IMLTEXT_H

// The styled text component of IML pages. Its Data is a small tag language:
// "<font:face:size>", "<color:value>", "<just:left|center|right>",
// "<char:hex>", "<b>", "<i>", "<u>" and their closing tags, "<br>" or a
// newline for a line break; tags match ignoring case.

#include "learning/imlComponent.h"

class IMLText : public IMLComponent
{
public:
   enum TokenKind
   {
      TextRun = 0,
      LineBreak = 1,
      Font = 2,
      Color = 3,
      Justify = 4,
      Char = 5
   };

   IMLText() { kind = TextKind; }

   // Rebuilds the tokens from Data; false on a tag error (the tokens made so
   // far stay).
   bool tokenize();
   // Rebuilds the line table from the tokens; false on a font error (the
   // lines made so far stay).
   bool measureLines();
   // Widest line by the sum of line heights, plus the margins with border.
   void getContentSize(S32& w, S32& h) override;
   bool buildBitmap() override;
   void writeElement(TiXmlElement* element) const override;

   // The glyph code of a "<char:...>" hex text: unsigned, low 16 bits.
   static U16 charCode(const char* hex);

   Vector<S32> tokenKinds;
   Vector<InternedString> tokenTexts;
   // The line table, parallel arrays.
   Vector<S32> lineFirstToken, lineTokenCount, lineWidth, lineHeight, lineBaseline;
   S32 textMarginX = 4;
   S32 textMarginY = 2;

private:
   void addToken(S32 tokenKind, const char* text);
};

#endif
