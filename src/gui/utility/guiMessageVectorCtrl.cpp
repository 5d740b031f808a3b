/*
 * Turns the lines of one attached MessageVector into wrapped, drawable rows and makes the links in
 * them clickable. Attaching registers spectatorCallback, and the vector replays every line as an
 * insertion. Each insertion finds the link matches, wraps the text to the control's width, cuts
 * each physical row into plain and link runs, renumbers the rows and resizes the control. onRender
 * and findHit both walk those run lists, and a press and release on one link calls
 * urlClickCallback. Sleeping detaches; a parent resize detaches and reattaches so every line is
 * rewrapped.
 */
#include "gui/utility/guiMessageVectorCtrl.h"

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/utility/messageVector.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstring>
#include <string>

ImplementConsoleClass(GuiMessageVectorCtrl);
ConsoleClassDoc(GuiMessageVectorCtrl,
                "Shows the lines of a MessageVector wrapped to its width, with web-style links of the "
                "allowed kinds underlined and reported to the script method urlClickCallback when clicked. "
                "Put it in a scroll control for a chat window.");

namespace
{
// Only space and tab count as blanks; newlines are handled separately by findMatches and wrapLine.
bool isBlank(char c)
{
   return c == ' ' || c == '\t';
}

// Bytes of the UTF-8 character starting at text[0] (at least 1).
S32 characterBytes(const char* text)
{
   const U8 lead = U8(text[0]);
   // The lead byte sets the expected length, and then only following continuation bytes (top bits
   // 10) are counted, so a cut-off sequence or the terminating zero stops the count early. A lead
   // of 0xE2 followed by two continuation bytes gives 3, and a stray continuation byte as lead
   // gives 1.
   S32 expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
   S32 length = 1;
   while (length < expected && (U8(text[length]) & 0xC0) == 0x80)
      length++;
   return length;
}
} // namespace

GuiMessageVectorCtrl::GuiMessageVectorCtrl()
    : mLineSpacingPixels(0), mLineContinuationIndent(10), mSpecialColor(0, 0, 255, 255), mMaxColorIndex(9),
      mMessageVector(nullptr), mMouseDown(false), mMouseSpecialLine(-1), mMouseSpecialRef(-1)
{
   for (InternedString& match : mAllowedMatches)
      match = gStringTable->insert("");
}

GuiMessageVectorCtrl::~GuiMessageVectorCtrl()
{
   if (mMessageVector) detach();
}

void GuiMessageVectorCtrl::initPersistFields()
{
   addField("lineSpacing", TypeS32, Offset(mLineSpacingPixels, GuiMessageVectorCtrl), 1, nullptr,
            "Extra pixels between lines.");
   addField("lineContinuedIndex", TypeS32, Offset(mLineContinuationIndent, GuiMessageVectorCtrl), 1, nullptr,
            "Indent in pixels of the continuation lines of a wrapped line.");
   addField("allowedMatches", TypeString, Offset(mAllowedMatches, GuiMessageVectorCtrl), MaxAllowedMatches,
            nullptr,
            "Up to 16 link prefixes, such as http or ftp, that are underlined and clickable when followed by "
            "://; empty entries are skipped.");
   addField("matchColor", TypeColorI, Offset(mSpecialColor, GuiMessageVectorCtrl), 1, nullptr,
            "Colour of the underlined links.");
   addField("maxColorIndex", TypeS32, Offset(mMaxColorIndex, GuiMessageVectorCtrl), 1, nullptr,
            "Highest profile font colour (0 to 9) the colour code bytes in lines may select.");
}

// ---------------------------------------------------------------------------
// Attachment

bool GuiMessageVectorCtrl::attach(MessageVector* vector)
{
   // A control must be awake to attach, and onWake already required a font, so wrapLine always has
   // one to measure with.
   if (!vector || !mAwake) return false;
   if (mMessageVector)
   {
      Con::warnf("GuiMessageVectorCtrl::attach: overriding attachment");
      detach();
   }
   mMessageVector = vector;
   // Registration replays an insertion for each existing line, so mLines is fully built by the
   // time attach returns.
   vector->registerSpectator(spectatorCallback, this);
   return true;
}

void GuiMessageVectorCtrl::detach()
{
   if (!mMessageVector)
   {
      Con::warnf("GuiMessageVectorCtrl::detach: not attached!");
      return;
   }
   // Unregistering reports every line deleted, from last to first, through lineDeleted; the clear
   // afterwards still empties mLines when the vector had no record of this control.
   mMessageVector->unregisterSpectator(this);
   mMessageVector = nullptr;
   mLines.clear();
}

void GuiMessageVectorCtrl::spectatorCallback(void* opaque, S32 message, S32 index)
{
   GuiMessageVectorCtrl* control = static_cast<GuiMessageVectorCtrl*>(opaque);
   switch (message)
   {
   case 0:
      control->lineInserted(U32(index));
      break;
   case 1:
      control->lineDeleted(U32(index));
      break;
   case 2:
      control->vectorDeleted();
      break;
   default:
      break;
   }
}

bool GuiMessageVectorCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   if (!mProfile->mFont) return false;
   return true;
}

void GuiMessageVectorCtrl::onSleep()
{
   if (mMessageVector) detach();
   Parent::onSleep();
}

void GuiMessageVectorCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   if (!mMessageVector) return;
   // Every line is wrapped anew for the new width.
   MessageVector* vector = mMessageVector;
   detach();
   attach(vector);
}

// ---------------------------------------------------------------------------
// Line records

S32 GuiMessageVectorCtrl::getLineHeight() const
{
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   // This is the font height plus lineSpacing, for example 14 + 2 = 16 pixels. With no font, only
   // the spacing counts, and a negative spacing can make the result 0 or less.
   return (font ? S32(font->getHeight()) : 0) + mLineSpacingPixels;
}

U32 GuiMessageVectorCtrl::getPhysicalLineCount() const
{
   // This holds because renumber keeps firstPhysicalLine cumulative: for records with 2, 1 and 3
   // wraps, the last starts at 3, giving 6.
   return mLines.empty() ? 0 : mLines.back().firstPhysicalLine + U32(mLines.back().wraps.size());
}

void GuiMessageVectorCtrl::findMatches(const char* text, std::vector<MatchMarker>& matches)
{
   // Only ASCII A to Z are folded, so byte offsets in the copy equal those in the original text;
   // the patterns themselves are compared as stored.
   std::string lower(text);
   for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');

   size_t position = 0;
   for (;;)
   {
      size_t best = std::string::npos;
      S32 bestPattern = -1;
      // Each pass takes the earliest occurrence of any prefix followed by "://" at or after
      // position; on equal offsets the lower slot wins, because the test is strict.
      for (S32 i = 0; i < MaxAllowedMatches; i++)
      {
         const char* pattern = mAllowedMatches[i];
         if (!pattern || !pattern[0]) continue;
         const std::string needle = std::string(pattern).substr(0, MaxPatternLength) + "://";
         const size_t found = lower.find(needle, position);
         if (found < best)
         {
            best = found;
            bestPattern = i;
         }
      }
      if (best == std::string::npos) return;
      size_t end = best;
      while (end < lower.size() && lower[end] != '\n' && !isBlank(lower[end]))
         end++;
      matches.push_back(MatchMarker{bestPattern, S32(best), S32(end) - 1});
      position = end;
   }
}

void GuiMessageVectorCtrl::wrapLine(const char* text, std::vector<LineWrap>& wraps)
{
   const S32 length = S32(std::strlen(text));
   if (length == 0)
   {
      // An empty message still gets one empty physical line, so every message takes at least one
      // row.
      wraps.push_back(LineWrap{0, -1});
      return;
   }
   S32 start = 0;
   for (S32 i = 0; i < length; i++)
      if (text[i] == '\n')
      {
         // Each newline ends a hard line, back-to-back newlines give empty pairs, and a trailing
         // newline adds none: the text a, newline, newline, b gives 0..0, 2..1 and 3..3.
         wraps.push_back(LineWrap{start, i - 1});
         start = i + 1;
      }
   if (start < length) wraps.push_back(LineWrap{start, length - 1});

   GFont* font = mProfile->mFont;
   const S32 width = mBounds.extent.x;
   // wraps grows inside this loop: a remainder inserted after index i is visited next and split
   // again until each piece fits.
   for (size_t i = 0; i < wraps.size(); i++)
   {
      // Every physical line after the first, including one begun by a newline, is drawn indented,
      // so it gets the width less the indent.
      const S32 available = i == 0 ? width : width - mLineContinuationIndent;
      const LineWrap pair = wraps[i];
      if (pair.start >= pair.end) continue;
      const S32 count = pair.end - pair.start + 1;
      if (S32(font->getStrNWidthPrecise(text + pair.start, U32(count))) <= available) continue;

      // The longest prefix of whole characters that fits.
      S32 fits = 0;
      for (S32 n = 0; n < count;)
      {
         const S32 next = n + characterBytes(text + pair.start + n);
         if (next > count || S32(font->getStrNWidthPrecise(text + pair.start, U32(next))) > available) break;
         n = next;
         fits = n;
      }
      // split is the offset of the last byte kept; when not even one character fits, the first
      // byte is kept so the line still shrinks.
      S32 split = fits > 0 ? fits - 1 : 0;
      // A multi-byte character stays whole on the first line.
      while (split + 1 < count && (U8(text[pair.start + split + 1]) & 0xC0) == 0x80)
         split++;
      // When the last kept byte is not a blank, the break moves back to the last blank, which
      // stays on the first part; with no blank, the word is cut. For "hello world" where "hello
      // wo" fits, split moves from 7 to 5, giving "hello " and "world".
      if (!isBlank(text[pair.start + split]))
         for (S32 back = split; back >= 0; back--)
            if (isBlank(text[pair.start + back]))
            {
               split = back;
               break;
            }
      if (split >= count - 1) continue;
      wraps[i].end = pair.start + split;
      wraps.insert(wraps.begin() + S64(i) + 1, LineWrap{pair.start + split + 1, pair.end});
   }
}

// Gives every physical line a list of runs that cover its bytes in order: plain runs carry -1, and
// link runs carry the index of their match in the line's matches.
void GuiMessageVectorCtrl::buildRuns(LineData& data)
{
   data.runs.clear();
   for (const LineWrap& wrap : data.wraps)
   {
      std::vector<TextElement> runs;
      std::vector<TextElement> pending{TextElement{-1, wrap.start, wrap.end}};
      while (!pending.empty())
      {
         TextElement run = pending.front();
         pending.erase(pending.begin());
         bool split = false;
         if (run.end >= run.start)
            for (size_t m = 0; m < data.matches.size(); m++)
            {
               const MatchMarker& match = data.matches[m];
               if (run.start > match.end || run.end < match.start) continue;
               // For a row 0..17 with a match 4..13, this yields plain 0..3 and link 4..13, and
               // the tail 14..17 goes back to pending to be checked against every match again.
               if (run.start < match.start) runs.push_back(TextElement{-1, run.start, match.start - 1});
               // The link run is clipped to the row, so a link crossing a wrap gives a run on each
               // row with the same index, and clicking either half finds the same link.
               runs.push_back(
                   TextElement{S32(m), getMax(run.start, match.start), getMin(run.end, match.end)});
               if (run.end > match.end)
                  pending.insert(pending.begin(), TextElement{-1, match.end + 1, run.end});
               split = true;
               break;
            }
         if (!split) runs.push_back(run);
      }
      data.runs.push_back(runs);
   }
}

void GuiMessageVectorCtrl::renumber()
{
   U32 physical = 0;
   for (LineData& data : mLines)
   {
      data.firstPhysicalLine = physical;
      physical += U32(data.wraps.size());
   }
}

void GuiMessageVectorCtrl::sizeToLines()
{
   const S32 lines = S32(getMax(getPhysicalLineCount(), 1u));
   resize(mBounds.point, Point2I(mBounds.extent.x, lines * getLineHeight()));
}

void GuiMessageVectorCtrl::lineInserted(U32 index)
{
   // An index past the end of either list is ignored, which keeps mLines parallel to the vector's
   // lines.
   if (!mMessageVector || index > mLines.size() || index >= mMessageVector->getNumLines()) return;
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   // This is measured before sizeToLines grows the control: it is true when the child's bottom
   // edge is at or above the bottom of the scroll content area, that is, when the view was at the
   // end.
   const bool atBottom = scroll && scroll->getChildPosition().y + scroll->getChildExtent().y <=
                                       scroll->getContentPosition().y + scroll->getContentExtent().y;

   const char* text = mMessageVector->getLine(index).message;
   LineData data;
   findMatches(text, data.matches);
   wrapLine(text, data.wraps);
   buildRuns(data);
   mLines.insert(mLines.begin() + S64(index), std::move(data));
   renumber();
   sizeToLines();
   if (atBottom) scroll->scrollTo(0, 0x7FFFFFFF);
}

void GuiMessageVectorCtrl::lineDeleted(U32 index)
{
   // No attached vector is needed, since unregistering reports its deletions here while detaching.
   if (index >= mLines.size()) return;
   mLines.erase(mLines.begin() + S64(index));
   renumber();
   sizeToLines();
}

void GuiMessageVectorCtrl::vectorDeleted()
{
   // The vector is not unregistered here, because it drops its own spectator list on removal; its
   // line deletions arrive first, and the clear covers anything left.
   mMessageVector = nullptr;
   mLines.clear();
   resize(mBounds.point, Point2I(mBounds.extent.x, getLineHeight()));
}

// ---------------------------------------------------------------------------
// Drawing

void GuiMessageVectorCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (!mMessageVector || !mProfile || !mProfile->mFont) return;
   GFont* font = mProfile->mFont;
   const S32 lineHeight = getLineHeight();
   const S32 fontHeight = S32(font->getHeight());
   const ColorI anchor = mProfile->fontColor();

   S32 physical = 0;
   for (U32 i = 0; i < mLines.size() && i < mMessageVector->getNumLines(); i++)
   {
      const char* text = mMessageVector->getLine(i).message;
      const LineData& data = mLines[i];
      // The colour resets to the profile colour at each message but carries over that message's
      // wrapped rows.
      ColorI current = anchor;
      for (size_t p = 0; p < data.runs.size(); p++, physical++)
      {
         const S32 y = offset.y + physical * lineHeight;
         // Rows outside the update rectangle are skipped, while physical still advances with p, so
         // later rows keep their places.
         if (y > updateRect.point.y + updateRect.extent.y || y + fontHeight < updateRect.point.y) continue;
         S32 x = offset.x + (p == 0 ? 0 : mLineContinuationIndent);
         for (const TextElement& run : data.runs[p])
         {
            if (run.end < run.start) continue;
            const U32 bytes = U32(run.end - run.start + 1);
            if (run.matchRef < 0)
            {
               // Plain text draws in the carried colour, with colour codes allowed up to
               // maxColorIndex; reading the modulation back afterwards carries any colour set
               // inside the run on to the next run.
               dglSetBitmapModulation(current.toColorF());
               dglSetTextAnchorColor(anchor.toColorF());
               x += S32(dglDrawTextN(font, Point2I(x, y), text + run.start, bytes, mProfile->mFontColors,
                                     U32(getMax(mMaxColorIndex, 0))));
               dglGetBitmapModulation(current);
            }
            else
            {
               // Links draw in matchColor with no profile colour table, and the saved colour is
               // restored afterwards, so a link does not change the colour of the text after it.
               ColorI saved;
               dglGetBitmapModulation(saved);
               dglSetBitmapModulation(mSpecialColor.toColorF());
               dglSetTextAnchorColor(anchor.toColorF());
               const S32 drawn = S32(dglDrawTextN(font, Point2I(x, y), text + run.start, bytes, nullptr, 9));
               dglSetBitmapModulation(saved.toColorF());
               // The underline lies one pixel below the baseline and is as long as the drawn link.
               const S32 lineY = y + S32(font->getBaseline()) + 1;
               dglDrawLineXY(x, lineY, x + drawn, lineY, mSpecialColor);
               x += drawn;
            }
         }
      }
   }
   dglClearBitmapModulation();
}

// ---------------------------------------------------------------------------
// Mouse

void GuiMessageVectorCtrl::findHit(const Point2I& point, S32& line, S32& matchRef)
{
   // Every miss leaves both values at -1; a hit on plain text sets the line with matchRef -1.
   line = matchRef = -1;
   if (mLines.empty() || !mMessageVector || !mProfile || !mProfile->mFont) return;
   if (point.x < 0 || point.y < 0 || point.x >= mBounds.extent.x || point.y >= mBounds.extent.y) return;
   // A line height of 0 or less (negative spacing) counts as 1.
   const S32 lineHeight = getMax(getLineHeight(), 1);
   // This gives the row under the point: y 40 with 16-pixel lines is physical row 2, and the owner
   // is the last record starting at or before it.
   const U32 physical = U32(point.y / lineHeight);
   U32 index = U32(mLines.size() - 1);
   for (U32 i = 0; i < mLines.size(); i++)
      if (mLines[i].firstPhysicalLine <= physical)
         index = i;
      else
         break;
   const LineData& data = mLines[index];
   const U32 within = physical - data.firstPhysicalLine;
   // A row past this message's lines, such as the blank area below the text, is a miss.
   if (within >= data.runs.size()) return;
   S32 x = within == 0 ? 0 : mLineContinuationIndent;
   if (point.x < x) return;
   const char* text = mMessageVector->getLine(index).message;
   GFont* font = mProfile->mFont;
   for (const TextElement& run : data.runs[within])
   {
      if (run.end < run.start) continue;
      // Run widths add up from left to right; the first run whose right edge is past the point is
      // the hit, and a point past the end of the text hits nothing.
      x += S32(font->getStrNWidth(text + run.start, U32(run.end - run.start + 1)));
      if (point.x < x)
      {
         line = S32(index);
         matchRef = run.matchRef;
         return;
      }
   }
}

void GuiMessageVectorCtrl::onMouseDown(const GuiEvent& event)
{
   mouseUnlock();
   mMouseDown = true;
   findHit(toLocalPoint(event.mousePoint), mMouseSpecialLine, mMouseSpecialRef);
}

void GuiMessageVectorCtrl::onMouseUp(const GuiEvent& event)
{
   mouseUnlock();
   if (mMouseDown)
   {
      S32 line, matchRef;
      findHit(toLocalPoint(event.mousePoint), line, matchRef);
      // A click fires only when the press and the release fall on the same link of the same
      // message.
      if (matchRef >= 0 && line == mMouseSpecialLine && matchRef == mMouseSpecialRef && mMessageVector)
      {
         const MatchMarker& match = mLines[U32(line)].matches[U32(matchRef)];
         // The link text comes from the message itself, not from the lowercased copy, so it keeps
         // the case it was written in.
         const std::string target(mMessageVector->getLine(U32(line)).message + match.start,
                                  size_t(match.end - match.start + 1));
         Con::executef(this, 2, "urlClickCallback", target.c_str());
         // The script may delete the control (input holds it).
         if (isRemoved()) return;
      }
   }
   mMouseDown = false;
   mMouseSpecialLine = mMouseSpecialRef = -1;
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiMessageVectorCtrl, attach, bool, 3, 3,
              "(MessageVector item)Make this gui control display messages from the specified MessageVector")
{
   MessageVector* vector = dynamic_cast<MessageVector*>(Sim::findObject(argv[2]));
   if (!vector)
   {
      Con::errorf("Could not find MessageVector: %s", argv[2]);
      return false;
   }
   return object->attach(vector);
}

ConsoleMethod(GuiMessageVectorCtrl, detach, void, 2, 2,
              "()Stop listing messages from the MessageVector previously attached to, if any.")
{
   if (!object->isAttached())
   {
      Con::warnf("GuiMessageVectorCtrl: double detach");
      return;
   }
   object->detach();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiMessageVectorCtrl, urlClickCallback, "%this, %url", "the control",
                   "When a link found in a message line (by the control's match strings) is clicked and the "
                   "mouse is let go over it; %url is the link's text.");
