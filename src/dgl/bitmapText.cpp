/*
 * Holds a text of at most c_maxText - 1 bytes and renders it into its own bitmap pixels each time
 * the text changes. setText copies and truncates the text, then layout splits it into byte ranges.
 * It uses either one line or word wrap against the pixel width. It then reallocates and clears the
 * pixels and draws each line with dglDrawTextToBitmap, one font baseline apart. advanceOf supplies
 * the per-byte widths that both wrapping and centring use, so the two agree.
 */
#include "dgl/bitmapText.h"

#include "console/console.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"

#include <cstring>

BitmapText::BitmapText(GFont* font, U32 width, U32 height)
    : mWidth(width), mHeight(height), mFont(font), mLineCount(0)
{
   // No layout runs here, so getLineCount is 0 until setText is called.
   mText[0] = 0;
}

BitmapText::BitmapText(GFont* font, U32 width, U32 height, const char* text, bool wrap)
    : BitmapText(font, width, height)
{
   setText(text, wrap, false);
}

void BitmapText::setText(const char* text, bool wrap, bool centre)
{
   // A null text is treated as empty. Example: 1500 bytes warns and keeps 1023, leaving room for
   // the terminator.
   const size_t length = text ? std::strlen(text) : 0;
   if (length >= c_maxText)
      Con::warnf("BitmapText::setText - text of %u bytes cut to %u.", U32(length), c_maxText - 1);
   const size_t kept = length < c_maxText ? length : c_maxText - 1;
   if (kept) std::memcpy(mText, text, kept);
   mText[kept] = 0;
   layout(wrap, centre);
}

S32 BitmapText::advanceOf(char c)
{
   // Each byte is one character (sign-extended to a code unit).
   const UTF16 unit = UTF16(S16(S8(c)));
   // Byte 0xE9 becomes unit 0xFFE9, so bytes above 0x7F are looked up as such units. A tab counts
   // as three spaces, or 0 when the font has no space.
   if (unit == '\t') return mFont->isValidChar(' ') ? 3 * mFont->getCharInfo(' ').xIncrement : 0;
   if (!mFont->isValidChar(unit)) return 0;
   return mFont->getCharInfo(unit).xIncrement;
}

bool BitmapText::addLine(U32 start, U32 end)
{
   // Once all c_maxLines slots are taken the line is dropped, and false ends the wrap loop.
   if (mLineCount >= c_maxLines) return false;
   mLines[mLineCount].start = start;
   mLines[mLineCount].length = end > start ? end - start : 0;
   mLineCount++;
   return true;
}

void BitmapText::layout(bool wrap, bool centre)
{
   // Lines are cleared after deleteImage, so with no font the object is left with zero lines and
   // nothing drawn.
   deleteImage();
   mLineCount = 0;
   if (!mFont) return;

   const U32 length = U32(std::strlen(mText));
   bool room = true;
   if (!wrap)
      room = addLine(0, length);
   else
   {
      U32 start = 0;
      S32 lineWidth = 0;
      S32 lastBreak = -1; // last space, tab or newline of the current line
      for (U32 i = 0; i < length && room; i++)
      {
         const char c = mText[i];
         if (c == '\n')
         {
            room = addLine(start, i);
            start = i + 1;
            lineWidth = 0;
            lastBreak = -1;
            continue;
         }
         const S32 advance = advanceOf(c);
         // The test is >=, so a line must stay strictly narrower than mWidth: at width 100, a line
         // at 90 plus an advance of 10 breaks.
         if (lineWidth + advance >= S32(mWidth))
         {
            if (lastBreak >= S32(start))
            {
               room = addLine(start, U32(lastBreak));
               start = U32(lastBreak) + 1;
               // start is at least 1 here, so start - 1 cannot wrap; the loop increment resumes at
               // start and measures the overflowing word again on the new line.
               i = start - 1; // the walk continues after the break character
               lineWidth = 0;
               lastBreak = -1;
               continue;
            }
            // A word wider than the bitmap with nothing to break at: it is cut
            // before this character (a lone character keeps its own line).
            if (i > start)
            {
               room = addLine(start, i);
               start = i;
               lineWidth = 0;
            }
         }
         if (c == ' ' || c == '\t') lastBreak = S32(i);
         lineWidth += advance;
      }
      // A trailing newline leaves start equal to length, so no empty last line is added.
      if (room && start < length) room = addLine(start, length);
   }
   if (!room) Con::warnf("BitmapText::layout - more than %u lines; the rest is not drawn.", c_maxLines);

   const GBitmap* sheet = mFont->getSheetBitmap(0);
   // The pixel format follows font sheet 0, falling back to Alpha when the font has none.
   allocateBitmap(mWidth, mHeight, false, sheet ? sheet->getFormat() : GBitmap::Alpha);
   clear();

   const S32 baseline = S32(mFont->getBaseline());
   S32 y = 0;
   // The block is centred only when it fits: 3 lines at baseline 12 in height 60 start at y = (60
   // - 36) / 2 = 12.
   if (centre && S32(mLineCount) * baseline < S32(mHeight))
      y = (S32(mHeight) - S32(mLineCount) * baseline) / 2;
   for (U32 i = 0; i < mLineCount; i++)
   {
      S32 x = 0;
      if (centre)
      {
         S32 lineWidth = 0;
         for (U32 k = 0; k < mLines[i].length; k++)
            lineWidth += advanceOf(mText[mLines[i].start + k]);
         if (lineWidth < S32(mWidth)) x = (S32(mWidth) - lineWidth) / 2;
      }
      // Empty lines draw nothing but still take one baseline.
      if (mLines[i].length)
         dglDrawTextToBitmap(this, Point2I(x, y), mFont, mText + mLines[i].start, mLines[i].length);
      y += baseline;
   }
}
