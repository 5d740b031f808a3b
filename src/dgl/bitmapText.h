#ifndef DGL_BITMAPTEXT_H
#define DGL_BITMAPTEXT_H

// A text word-wrapped into a fixed-size one-byte bitmap with a font,
// optionally centred; GUI controls upload it as a texture.

#include "dgl/gBitmap.h"
#include "platform/types.h"

class GFont;

class BitmapText : public GBitmap
{
public:
   // Longer texts are cut to c_maxText - 1 bytes; lines past c_maxLines are
   // not drawn.
   static constexpr U32 c_maxText = 1024;
   static constexpr U32 c_maxLines = 32;

   BitmapText(GFont* font, U32 width, U32 height);
   BitmapText(GFont* font, U32 width, U32 height, const char* text, bool wrap);

   // Copies the text and lays it out into fresh pixels.
   void setText(const char* text, bool wrap, bool centre);
   const char* getText() const { return mText; }
   U32 getLineCount() const { return mLineCount; }
   // Byte range of a laid-out line.
   U32 getLineStart(U32 line) const { return mLines[line].start; }
   U32 getLineLength(U32 line) const { return mLines[line].length; }

private:
   struct Line
   {
      U32 start;
      U32 length;
   };

   S32 advanceOf(char c);
   bool addLine(U32 start, U32 end);
   void layout(bool wrap, bool centre);

   char mText[c_maxText];
   U32 mWidth;
   U32 mHeight;
   GFont* mFont;
   Line mLines[c_maxLines];
   U32 mLineCount;
};

#endif
