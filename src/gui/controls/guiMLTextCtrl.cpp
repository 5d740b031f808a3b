/*
 * Strips markup tags from strings to give a plain form, and implements a control that lays tagged
 * text out into lines of runs and floating bitmaps, draws them, and handles link clicks and mouse
 * selection. Text is held as UTF-16 units. reflow scans it, turning tags into changes of style,
 * margins and justification and queuing plain text as runs in an emit list. processEmitAtoms fits
 * those runs into the gaps between the bitmaps blocking the current line, and emitNewLine closes
 * each line. All layout records come from mViewChunker and are released together by
 * freeLineBuffers, while fonts and bitmaps stay in mResourceChunker until freeResources. mDirty
 * marks the layout stale, so rendering, hit testing and dragging lay out again first, and a
 * completed layout resizes the control and calls onResize.
 */
#include "gui/controls/guiMLTextCtrl.h"

#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformBrowser.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// A tag the stripper removes: the text after '<', then one argument up to
// each delimiter in turn. exactLength > 0 requires that many characters in
// the (single) argument.
struct StripTag
{
   // Text after the '<' that picks the tag, compared without case; it includes any ':' or, for
   // tags with no argument, the closing '>'.
   const char* prefix;
   // One character per argument: each argument runs up to the next of these in turn; empty for
   // tags whose prefix already ends in '>'.
   const char* delimiters;
   // Only color: sets it, to 6, so a colour written with any other number of digits stays in the
   // stripped text.
   U32 exactLength;
};

// Matched in this order, case ignored; the first matching prefix decides.
const StripTag StripTags[] = {
    {"font:", ":>", 0},     {"tag:", ">", 0},        {"color:", ">", 6},    {"bitmap:", ">", 0},
    {"spush>", "", 0},      {"spop>", "", 0},        {"sbreak>", "", 0},    {"just:left>", "", 0},
    {"just:right>", "", 0}, {"just:center>", "", 0}, {"a:", ">", 0},        {"/a>", "", 0},
    {"lmargin%:", ">", 0},  {"lmargin:", ">", 0},    {"rmargin%:", ">", 0}, {"rmargin:", ">", 0},
    {"clip:", ">", 0},      {"/clip>", "", 0},       {"div:", ">", 0},      {"tab:", ">", 0},
};

// Index of the delimiter that ends a non-empty argument starting at
// start, or -1 when a NUL, a line feed or another ':' or '>' comes first.
S32 scanArgument(const UTF8* text, S32 start, UTF8 delimiter)
{
   // No bound is needed because the string's terminating NUL ends every scan.
   for (S32 i = start;; i++)
   {
      const UTF8 c = text[i];
      // An empty argument, as in '<tag:>', gives -1, so that tag is kept as text.
      if (c == delimiter) return i > start ? i : -1;
      // For example '<tag:a:b>' meets the second ':' before its '>' and is not removable.
      if (c == 0 || c == '\n' || c == ':' || c == '>') return -1;
   }
}

// Bytes of the removable tag at text ('<'), or 0 when it is not one.
S32 removableTagLength(const UTF8* text)
{
   // Positions below count from text itself, so the first argument starts at 1 + prefix length.
   const UTF8* body = text + 1;
   for (const StripTag& tag : StripTags)
   {
      const S32 prefixLength = S32(std::strlen(tag.prefix));
      // The comparison stops at the first difference, so a body shorter than the prefix fails here
      // without reading past its NUL.
      if (Platform::stringCompareNoCaseN(body, tag.prefix, size_t(prefixLength)) != 0) continue;
      // For '<font:Arial:12>' the prefix has 5 characters, so the scan starts at 6, the 'A'.
      S32 position = 1 + prefixLength;
      for (const char* delimiter = tag.delimiters; *delimiter; delimiter++)
      {
         // Continuing that example: ':' is found at 11, the scan for '>' starts at 12 and finds it
         // at 14, and 15 is returned, the length of the whole tag.
         const S32 end = scanArgument(text, position, *delimiter);
         if (end < 0) return 0;
         // For example '<color:ff0000>' has a 6-character argument and is removed.
         if (tag.exactLength && U32(end - position) != tag.exactLength) return 0;
         position = end + 1;
      }
      // Tags without arguments, such as '<spush>', return 1 + prefix length, which covers the
      // whole tag.
      return position;
   }
   // No prefix matched, so the '<' is ordinary text.
   return 0;
}

// Bytes of the UTF-8 character at text: the lead byte and the
// continuation bytes that follow it, as many as the lead byte announces.
U32 characterLength(const UTF8* text)
{
   // Read as unsigned so that lead bytes of 0x80 and above compare correctly.
   const U8 lead = U8(text[0]);
   U32 expected = 1;
   if (lead >= 0xF0)
      expected = 4;
   else if (lead >= 0xE0)
      expected = 3;
   else if (lead >= 0xC0)
      expected = 2;
   // A stray continuation byte, or a lead byte whose continuation bytes are missing, counts as one
   // byte, so the caller always moves forward.
   U32 length = 1;
   // A NUL is not a continuation byte, so the count never runs past the end of the string.
   while (length < expected && (U8(text[length]) & 0xC0) == 0x80)
      length++;
   return length;
}
} // namespace

// Copies text into buffer without control bytes and removable tags, keeping whole UTF-8
// characters, and returns the bytes written, not counting the terminator; buffer must hold size
// bytes.
U32 StripMLControlChars(const UTF8* text, UTF8* buffer, U32 size)
{
   // With no room even for a terminator, nothing is written at all.
   if (size == 0) return 0;
   U32 written = 0;
   if (text)
   {
      const UTF8* p = text;
      while (*p)
      {
         // Bytes below 32, line feeds and tabs included, are dropped.
         if (U8(*p) < 32)
         {
            p++;
            continue;
         }
         // A '<' that does not start a removable tag is copied like any other character.
         if (*p == '<')
         {
            const S32 tagLength = removableTagLength(p);
            if (tagLength > 0)
            {
               p += tagLength;
               continue;
            }
         }
         const U32 length = characterLength(p);
         // At most size - 1 bytes are kept, leaving room for the terminator, and a character that
         // would cross that limit ends the copy whole. Example: with size 4 and 'ab' followed by a
         // two-byte character, 2 + 2 > 3, so only 'ab' is written.
         if (written + length > size - 1) break;
         std::memcpy(buffer + written, p, length);
         written += length;
         p += length;
      }
   }
   // The buffer is terminated even when text is null or everything was stripped.
   buffer[written] = 0;
   return written;
}

ConsoleFunction(StripMLControlChars, const char*, 2, 2,
                "(string val)Strip DrovikML control characters from the specified string, returning a "
                "'clean' version.")
{
   // The script form keeps its 64-byte result.
   const U32 size = 64;
   // The result lives in the console's return buffer and holds at most 63 bytes of stripped text.
   char* result = Con::getReturnBuffer(size);
   StripMLControlChars(argv[1], result, size);
   return result;
}

// ---------------------------------------------------------------------------
// The markup text control

ImplementConsoleClass(GuiMLTextCtrl);
ConsoleClassDoc(
    GuiMLTextCtrl,
    "Shows formatted text: fonts, colours, alignment, pictures, links and tab stops given by tags in the "
    "text, wrapped to the control's width. The control grows in height to fit its text.");

namespace
{
// Sentinel span height: below everything a layout can reach.
const U32 SentinelHeight = 8388607;

// 0-9, then letters as 10-35; anything else -1.
S32 digitValue(UTF8 c)
{
   if (c >= '0' && c <= '9') return c - '0';
   if (c >= 'a' && c <= 'z') return c - 'a' + 10;
   if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
   return -1;
}

U8 hexByte(const UTF8* text)
{
   // The first digit times 16 plus the second; 'ff' gives 255 and '80' gives 128.
   return U8(digitValue(text[0]) * 16 + digitValue(text[1]));
}

U32 unitsWidth(GFont* font, const UTF16* text, U32 n)
{
   // Zero units measure zero without asking the font.
   return n ? font->getStrNWidth(text, n, true) : 0;
}

// UTF-8 of one code point; 0 bytes never.
U32 encodeUTF8(U32 cp, UTF8* out)
{
   // Below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four; out needs room for
   // four. Example: 0xE9 gives 0xC3 0xA9.
   if (cp < 0x80)
   {
      out[0] = UTF8(cp);
      return 1;
   }
   if (cp < 0x800)
   {
      out[0] = UTF8(0xC0 | (cp >> 6));
      out[1] = UTF8(0x80 | (cp & 0x3F));
      return 2;
   }
   if (cp < 0x10000)
   {
      out[0] = UTF8(0xE0 | (cp >> 12));
      out[1] = UTF8(0x80 | ((cp >> 6) & 0x3F));
      out[2] = UTF8(0x80 | (cp & 0x3F));
      return 3;
   }
   out[0] = UTF8(0xF0 | (cp >> 18));
   out[1] = UTF8(0x80 | ((cp >> 12) & 0x3F));
   out[2] = UTF8(0x80 | ((cp >> 6) & 0x3F));
   out[3] = UTF8(0x80 | (cp & 0x3F));
   return 4;
}

// Units [start, start + count) of a buffer as UTF-8.
void unitsToUTF8(const UTF16Buffer& buffer, U32 start, U32 count, Vector<UTF8>& out)
{
   // Takes the units before converting, so count is in UTF-16 units, not bytes.
   const UTF16Buffer part = buffer.substring(start, count);
   // One unit gives at most three UTF-8 bytes and a surrogate pair (two units) gives four, so this
   // plus the spare bytes holds the result and its terminator.
   out.setSize(3 * part.length() + 4);
   part.getCopyUTF8(out.address(), out.size());
}

bool prefixNoCase(const UTF8* text, const char* prefix)
{
   return Platform::stringCompareNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}

GuiScrollCtrl* scrollParent(GuiControl* control)
{
   // Null unless the direct parent is a scroll control, and the scrolling methods then do nothing.
   return dynamic_cast<GuiScrollCtrl*>(control->getParent());
}
} // namespace

GuiMLTextCtrl::GuiMLTextCtrl()
    : mIsEditCtrl(false), mLineSpacingPixels(2), mAllowColorChars(false), mMaxBufferSize(-1),
      mDeniedSound(nullptr), mInitialText(gStringTable->insert("", true)), mProcessTags(true),
      mAutoWidth(false), mTabStops(nullptr), mTabStopCount(0), mCurTabStop(0), mLineList(nullptr),
      mBitmapList(nullptr), mBitmapRefList(nullptr), mFontList(nullptr), mTagList(nullptr), mDirty(true),
      mCurStyle(nullptr), mCurLMargin(0), mCurRMargin(0), mCurJustify(0), mCurDiv(0), mCurY(0), mCurClipX(0),
      mLineAtoms(nullptr), mLineAtomPtr(&mLineAtoms), mEmitList(nullptr), mEmitTail(&mEmitList),
      mBlockList(&mSentinel), mLineInsert(&mLineList), mScanPos(0), mCurX(0), mMaxY(0), mMaxX(0),
      mCurURL(nullptr), mLineStart(0), mHitURL(nullptr), mCursorPosition(0), mSelectionActive(false),
      mSelectionStart(0), mSelectionEnd(0), mVertMoveAnchor(0), mVertMoveAnchorValid(false),
      mSelectionAnchor(0), mNumFrames(0), mTimeLastCursorFlipped(0), mCursorOn(true)
{
   // Links and selection take the mouse.
   mActive = true;
   // The sentinel closes the block list from the start; reflow sets it up again with the control's
   // width before each layout.
   mSentinel = BitmapRef{0, 0, 0, SentinelHeight, nullptr, nullptr, nullptr};
   // Used only when a profile by that name is registered; otherwise there is no denied sound.
   mDeniedSound = dynamic_cast<AudioProfile*>(Sim::findObject("InputDeniedSound"));
}

GuiMLTextCtrl::~GuiMLTextCtrl()
{
   // The layout is freed first, then the font and bitmap handles it points into.
   freeLineBuffers();
   freeResources();
}

void GuiMLTextCtrl::initPersistFields()
{
   addField(
       "lineSpacing", TypeS32, Offset(mLineSpacingPixels, GuiMLTextCtrl), 1, nullptr,
       "Kept for older layouts; lines are spaced by the height of their fonts and this value is not used.");
   addField("allowColorChars", TypeBool, Offset(mAllowColorChars, GuiMLTextCtrl), 1, nullptr,
            "Let colour code bytes in the text switch to the profile's font colours.");
   addField(
       "maxChars", TypeS32, Offset(mMaxBufferSize, GuiMLTextCtrl), 1, nullptr,
       "Largest text in bytes setText keeps; longer text is cut at a whole character. -1 for no limit, 0 "
       "keeps no text. addText refuses a piece that would make the text this long or longer; typing in the "
       "edit version stops at it.");
   addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, GuiMLTextCtrl), 1, nullptr,
            "AudioProfile played when typing in an edit version of the control is refused because the text "
            "is full; InputDeniedSound when it exists.");
   addField("text", TypeCaseString, Offset(mInitialText, GuiMLTextCtrl), 1, nullptr,
            "Text, with its tags, put in when the control is created with no text of its own, and again "
            "whenever the inspector applies a change.");
   addField("processTags", TypeBool, Offset(mProcessTags, GuiMLTextCtrl), 1, nullptr,
            "Treat tags such as <font:...> or <color:...> as formatting; false shows them as text.");
   addField("autoWidth", TypeBool, Offset(mAutoWidth, GuiMLTextCtrl), 1, nullptr,
            "Let lines run as wide as their text and widen the control to the widest, instead of wrapping to "
            "the control's width.");
}

// ---------------------------------------------------------------------------
// Lifecycle

bool GuiMLTextCtrl::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Only when no text was set before the control was added, so text set earlier takes precedence
   // over the field.
   if (mTextBuffer.length() == 0 && mInitialText && mInitialText[0])
      setText(mInitialText, U32(std::strlen(mInitialText)));
   return true;
}

void GuiMLTextCtrl::inspectPostApply()
{
   Parent::inspectPostApply();
   // Each inspector change applies the field again, replacing any text set since.
   if (mInitialText && mInitialText[0]) setText(mInitialText, U32(std::strlen(mInitialText)));
}

void GuiMLTextCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
}

void GuiMLTextCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Parent::parentResized(oldParentExtent, newParentExtent);
   // A parent resize can change this control's width, which decides where lines wrap.
   mDirty = true;
}

bool GuiMLTextCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Layout and resources were freed on sleep, so the next render must lay out again.
   mDirty = true;
   return true;
}

void GuiMLTextCtrl::onSleep()
{
   // Both the layout and the font and bitmap handles go while asleep; the next wake lays out from
   // scratch.
   freeLineBuffers();
   freeResources();
   mDirty = true;
   Parent::onSleep();
}

void GuiMLTextCtrl::onPreRender()
{
   // Laying out here, before onRender, keeps the size change and the onResize callback out of
   // drawing.
   if (mDirty) reflow();
}

void GuiMLTextCtrl::freeLineBuffers()
{
   // Every Line, Atom, Style, LineTag, URL, BitmapRef and tab-stop array comes from this chunker,
   // so one call releases the whole layout, and each pointer below into it is reset.
   mViewChunker.freeBlocks();
   mLineList = nullptr;
   mBitmapRefList = nullptr;
   mTagList = nullptr;
   // mHitURL points into the freed layout, so a link press in progress is forgotten.
   mHitURL = nullptr;
   mTabStops = nullptr;
   mTabStopCount = 0;
   mCurTabStop = 0;
   mCurStyle = nullptr;
   mLineAtoms = nullptr;
   // Each tail points back at its empty head and the block list at the sentinel alone: the empty
   // states the layout code starts from.
   mLineAtomPtr = &mLineAtoms;
   mEmitList = nullptr;
   mEmitTail = &mEmitList;
   mBlockList = &mSentinel;
   mLineInsert = &mLineList;
   mCurURL = nullptr;
}

void GuiMLTextCtrl::freeResources()
{
   // The entries hold handles: release them before their memory goes.
   for (Font* font = mFontList; font; font = font->next)
      font->fontRes.~Resource<GFont>();
   for (Bitmap* bitmap = mBitmapList; bitmap; bitmap = bitmap->next)
      bitmap->bitmapHandle.~TextureRef();
   mFontList = nullptr;
   mBitmapList = nullptr;
   // The storage goes back only after the handles in it are released.
   mResourceChunker.freeBlocks();
}

// ---------------------------------------------------------------------------
// Text

void GuiMLTextCtrl::setText(const char* text, U32 byteCount)
{
   // A null text is set as empty text.
   if (!text) text = "";
   // With maxChars -1 the cast gives the largest U32, so no text reaches the limit; otherwise text
   // at or over the limit is cut to whole characters by GuiTextCtrl.
   if (byteCount >= U32(mMaxBufferSize))
      byteCount = GuiTextCtrl::wholeCharacterPrefix(text, U32(mMaxBufferSize));
   // The text is copied into a terminated buffer because it need not end at byteCount.
   Vector<UTF8> copy;
   copy.setSize(byteCount + 1);
   std::memcpy(copy.address(), text, byteCount);
   copy[byteCount] = 0;
   // Stored as UTF-16; cursor, selection, tag and link positions all count these units.
   mTextBuffer.set(copy.address());
   // New text resets cursor and selection, marks the layout stale and scrolls the parent back to
   // the top.
   mCursorPosition = 0;
   mSelectionActive = false;
   mDirty = true;
   scrollToTop();
}

void GuiMLTextCtrl::addText(const char* text, U32 byteCount, bool reformat)
{
   if (!text) return;
   // maxChars bounds the whole text in UTF-8 bytes, as setText counts it.
   U64 total = byteCount;
   // Sums the current text's UTF-8 size unit by unit; each surrogate unit counts 2, so a pair
   // counts the 4 bytes its character needs.
   const U32 length = mTextBuffer.length();
   for (U32 i = 0; i < length; i++)
   {
      const UTF16 unit = mTextBuffer.getChar(i);
      total += unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit < 0xE000) ? 2 : 3;
   }
   // Example: maxChars 10 with 6 bytes held and a 4-byte piece gives 10, so the piece is refused;
   // with -1 the limit is the largest U32.
   if (total >= U64(U32(mMaxBufferSize))) return;
   Vector<UTF8> copy;
   copy.setSize(byteCount + 1);
   std::memcpy(copy.address(), text, byteCount);
   copy[byteCount] = 0;
   mTextBuffer.append(UTF16Buffer(copy.address()));
   // Without reformat the text is added but the layout is not marked stale, so it shows only after
   // something else causes a reflow.
   if (!reformat) return;
   mCursorPosition = 0;
   mSelectionActive = false;
   mDirty = true;
   scrollToTop();
}

const char* GuiMLTextCtrl::getTextContent()
{
   const U32 length = mTextBuffer.length();
   if (length == 0) return "";
   // Each unit takes at most three bytes; 3 * (length + 1) - 2 equals 3 * length + 1, room for the
   // terminator.
   const U32 size = 3 * (length + 1) - 2;
   char* buffer = Con::getReturnBuffer(size);
   mTextBuffer.getCopyUTF8(buffer, size);
   return buffer;
}

const char* GuiMLTextCtrl::getScriptValue()
{
   return getTextContent();
}

void GuiMLTextCtrl::setScriptValue(const char* value)
{
   // A null value sets empty text.
   setText(value, value ? U32(std::strlen(value)) : 0);
}

// Clamps position to 0..length and returns true when position is negative or at or past the end.
// Example: length 5 and position 5 sets 5 and returns true, position 3 returns false.
bool GuiMLTextCtrl::setCursorPosition(S32 position)
{
   const U32 length = mTextBuffer.length();
   if (position < 0)
   {
      mCursorPosition = 0;
      return true;
   }
   if (U32(position) >= length)
   {
      mCursorPosition = length;
      return true;
   }
   mCursorPosition = U32(position);
   return false;
}

void GuiMLTextCtrl::setSelection(U32 start, U32 end)
{
   mSelectionActive = true;
   // The ends are ordered because the anchor lies after the cursor when dragging leftwards.
   mSelectionStart = getMin(start, end);
   mSelectionEnd = getMax(start, end);
}

void GuiMLTextCtrl::copyToClipboard(U32 start, U32 end)
{
   // An empty or reversed range copies nothing and leaves the clipboard unchanged.
   if (end <= start) return;
   Vector<UTF8> text;
   unitsToUTF8(mTextBuffer, start, end - start, text);
   Platform::setClipboard(text.address());
}

// ---------------------------------------------------------------------------
// Scrolling through the parent

void GuiMLTextCtrl::scrollToTag(S32 id)
{
   GuiScrollCtrl* scroll = scrollParent(this);
   if (!scroll) return;
   // Each tag holds the y of the line it was on in the last layout, so scrolling uses that layout.
   for (LineTag* tag = mTagList; tag; tag = tag->next)
      if (tag->id == id)
      {
         scroll->scrollRectVisible(RectI(0, tag->y, 1, 1));
         return;
      }
   Con::warnf("GuiMLTextCtrl::scrollToTag - tag id %d not found!", id);
}

void GuiMLTextCtrl::scrollToTop()
{
   // An empty rectangle at the origin scrolls the parent to the top.
   if (GuiScrollCtrl* scroll = scrollParent(this)) scroll->scrollRectVisible(RectI(0, 0, 0, 0));
}

void GuiMLTextCtrl::scrollToBottom()
{
   // A 1x1 rectangle at the control's top plus its height, that is at its bottom edge.
   if (GuiScrollCtrl* scroll = scrollParent(this))
      scroll->scrollRectVisible(RectI(0, mBounds.point.y + mBounds.extent.y, 1, 1));
}

void GuiMLTextCtrl::ensureCursorOnScreen()
{
   GuiScrollCtrl* scroll = scrollParent(this);
   if (!scroll) return;
   S32 x, top, height;
   // Uses the current layout as it stands; nothing here lays out again.
   getCursorGeometry(x, top, height);
   scroll->scrollRectVisible(RectI(x, top, 1, height));
}

void GuiMLTextCtrl::forceReflow()
{
   // A sleeping control has freed its fonts and layout, so it is refused with an error.
   if (!mAwake)
   {
      Con::errorf("GuiMLTextCtrl::forceReflow can only be called on visible controls.");
      return;
   }
   reflow();
}

// ---------------------------------------------------------------------------
// Layout records

GuiMLTextCtrl::Font* GuiMLTextCtrl::allocFont(const char* face, U32 faceLen, U32 size)
{
   // Fonts are shared by face and size, so repeated font tags reuse one handle; the face
   // comparison is exact, case included.
   for (Font* font = mFontList; font; font = font->next)
      if (font->faceNameLen == faceLen && font->size == size &&
          std::memcmp(font->faceName, face, faceLen) == 0)
         return font;

   char name[256];
   // Face names of 256 bytes or more are cut for loading, but the full name is stored and
   // compared.
   const U32 copied = getMin(faceLen, U32(sizeof(name) - 1));
   std::memcpy(name, face, copied);
   name[copied] = 0;
   const char* directory = GuiControlProfile::smFontCacheDirectory;
   if (!directory) directory = Con::getVariable("$GUI::fontCacheDirectory");
   Resource<GFont> resource = GFont::create(directory, name, size, 0);
   // A font that does not load or reports zero height gives null, and callers keep the font they
   // had.
   if (resource.isNull() || resource->getHeight() == 0) return nullptr;

   // Raw chunker memory: fontRes is built in place here and destroyed by hand in freeResources;
   // the other fields are set one by one.
   Font* font = static_cast<Font*>(mResourceChunker.alloc(S32(sizeof(Font))));
   new (&font->fontRes) Resource<GFont>(resource);
   font->faceName = static_cast<char*>(mResourceChunker.alloc(S32(faceLen + 1)));
   std::memcpy(font->faceName, face, faceLen);
   font->faceName[faceLen] = 0;
   font->faceNameLen = faceLen;
   font->size = size;
   // Pushed at the head; the list order does not matter because lookups compare every entry.
   font->next = mFontList;
   mFontList = font;
   return font;
}

GuiMLTextCtrl::Bitmap* GuiMLTextCtrl::allocBitmap(const char* name, U32 nameLen)
{
   // Longer names would not fit the local copy below, so they give null.
   if (nameLen > MaxBitmapName) return nullptr;
   for (Bitmap* bitmap = mBitmapList; bitmap; bitmap = bitmap->next)
      if (bitmap->bitmapNameLen == nameLen && std::memcmp(bitmap->bitmapName, name, nameLen) == 0)
         return bitmap;

   char copy[MaxBitmapName + 1];
   std::memcpy(copy, name, nameLen);
   copy[nameLen] = 0;
   // Loaded as a file texture; a name that does not load gives null and the tag leaves nothing in
   // the layout.
   TextureRef texture(copy, FileTexture, true);
   if (!texture) return nullptr;

   Bitmap* bitmap = static_cast<Bitmap*>(mResourceChunker.alloc(S32(sizeof(Bitmap))));
   new (&bitmap->bitmapHandle) TextureRef(texture);
   bitmap->bitmapName = static_cast<char*>(mResourceChunker.alloc(S32(nameLen + 1)));
   std::memcpy(bitmap->bitmapName, copy, nameLen + 1);
   bitmap->bitmapNameLen = nameLen;
   bitmap->next = mBitmapList;
   mBitmapList = bitmap;
   return bitmap;
}

GuiMLTextCtrl::Style* GuiMLTextCtrl::allocStyle(Style* copyFrom)
{
   // Styles belong to the layout and are freed with it.
   Style* style = static_cast<Style*>(mViewChunker.alloc(S32(sizeof(Style))));
   if (copyFrom)
      *style = *copyFrom;
   else
      *style = Style{};
   // A fresh style is unused until a text run takes it.
   style->used = false;
   return style;
}

GuiMLTextCtrl::Style* GuiMLTextCtrl::changeStyle()
{
   // Runs already made keep the look they were made with.
   if (mCurStyle->used) mCurStyle = allocStyle(mCurStyle);
   return mCurStyle;
}

bool GuiMLTextCtrl::flowOnlySentinel() const
{
   // Only the sentinel left means no bitmap still reaches down into the current line.
   return mBlockList == &mSentinel;
}

// ---------------------------------------------------------------------------
// Layout

void GuiMLTextCtrl::emitNewLine(U32 textStart)
{
   // A clip region never carries on to the next line.
   mCurClipX = 0;
   Line* line = static_cast<Line*>(mViewChunker.alloc(S32(sizeof(Line))));
   line->y = S32(mCurY);
   line->divStyle = mCurDiv;
   line->textStart = mLineStart;
   line->atomList = mLineAtoms;
   line->next = nullptr;
   // An empty line takes the current font's height and covers the text up to textStart, such as a
   // blank line before a line feed.
   if (!mLineAtoms)
   {
      line->height = S32(mCurStyle->font->fontRes->getHeight());
      line->len = textStart - mLineStart;
      mLineStart = textStart;
   }
   else
   {
      // Runs are aligned on the deepest baseline, each dropping by the difference. Example:
      // baselines 10 and 14 with descents 3 and 4 give yStart offsets 4 and 0 and a line height of
      // 18.
      U32 baseline = 0, descent = 0;
      Atom* last = mLineAtoms;
      for (Atom* atom = mLineAtoms; atom; atom = atom->next)
      {
         baseline = getMax(baseline, atom->baseLine);
         descent = getMax(descent, atom->descent);
         last = atom;
      }
      for (Atom* atom = mLineAtoms; atom; atom = atom->next)
         atom->yStart = mCurY + baseline - atom->baseLine;
      line->height = S32(baseline + descent);
      // The line ends where its last run ends, so text still waiting in the emit list starts the
      // next line.
      const U32 end = last->textStart + last->len;
      line->len = end - mLineStart;
      mLineStart = end;
   }
   *mLineInsert = line;
   mLineInsert = &line->next;
   mLineAtoms = nullptr;
   mLineAtomPtr = &mLineAtoms;

   // Each new line starts at the left margin and at the first tab stop.
   mCurX = mCurLMargin;
   mCurTabStop = 0;
   mCurY += U32(line->height);
   // Spans that end above the new line leave the flow.
   for (BitmapRef** walk = &mBlockList; *walk != &mSentinel;)
   {
      BitmapRef* span = *walk;
      // Example: a bitmap at y 0 with height 40 leaves the flow once mCurY reaches 40.
      if (span->y + span->height <= mCurY)
         *walk = span->nextBlocker;
      else
         walk = &span->nextBlocker;
   }
   mMaxY = getMax(mMaxY, mCurY);
}

void GuiMLTextCtrl::emitTextToken(U32 textStart, U32 len)
{
   // No run is queued when the margins leave no width, so that text is not laid out.
   if (mCurLMargin >= mCurRMargin) return;
   GFont* font = mCurStyle->font->fontRes;
   Atom* atom = static_cast<Atom*>(mViewChunker.alloc(S32(sizeof(Atom))));
   *atom = Atom{};
   atom->textStart = textStart;
   atom->len = len;
   atom->style = mCurStyle;
   // Marking the style used makes later style tags change a copy instead of this one.
   mCurStyle->used = true;
   atom->url = mCurURL;
   // Baseline and descent are kept so emitNewLine can align runs of different fonts.
   atom->baseLine = font->getBaseline();
   atom->descent = font->getDescent();
   atom->next = nullptr;
   *mEmitTail = atom;
   mEmitTail = &atom->next;
}

// Fits pending runs into width pixels at the current x; returns the first
// run that went onto the line (null when none did).
GuiMLTextCtrl::Atom* GuiMLTextCtrl::splitAtomListEmit(Atom*, U32 width)
{
   const UTF16* text = mTextBuffer.getPtr();
   U32 used = 0;
   bool clipped = false;
   Atom* lastWhole = nullptr;
   Atom* fitted = nullptr;
   Atom** fittedTail = &fitted;
   while (mEmitList)
   {
      Atom* atom = mEmitList;
      GFont* font = atom->style->font->fontRes;
      const UTF16* chars = text + atom->textStart;
      // With autoWidth the fitted runs may pass the width.
      const U32 room = used < width ? width - used : 0;
      U32 count;
      bool emptied = false;
      // Outside a clip region the font picks a word break within the room; autoWidth takes the
      // whole run.
      if (!mCurClipX)
      {
         count = mAutoWidth ? atom->len : font->getBreakPos(chars, atom->len, room, true);
         // The run is left queued when nothing fits, or when the break falls mid-word and the line
         // already holds a run, so the word moves to the next line whole.
         if (count == 0 || (count < atom->len && chars[count - 1] != ' ' && fitted)) break;
         atom->width = unitsWidth(font, chars, count);
      }
      else
      {
         // Inside a clip region runs break by character and are cut or emptied, never carried to
         // the next line.
         count = font->getBreakPos(chars, atom->len, room, false);
         if (count == atom->len)
         {
            atom->width = unitsWidth(font, chars, count);
            lastWhole = atom;
         }
         else if (count > 0)
         {
            // The ellipsis width is taken from the room so that the cut run ends with '...' inside
            // the clip edge.
            const U32 ellipsis = font->getStrWidth("...");
            const U32 kept =
                room > ellipsis ? font->getBreakPos(chars, atom->len, room - ellipsis, false) : 0;
            if (kept >= 1)
            {
               atom->len = kept;
               atom->isClipped = true;
               // A cut run claims the whole room; drawAtomText draws the ellipsis in its spare
               // width.
               atom->width = room;
               lastWhole = nullptr;
            }
            else
               emptied = true;
         }
         else
            emptied = true;
         if (emptied)
         {
            // Clipped away whole: its text is not shown.
            atom->len = 0;
            atom->width = 0;
            clipped = true;
            count = 0;
         }
      }

      // The run moves from the emit list to this line's list, and the emit tail is fixed when the
      // emit list empties.
      mEmitList = atom->next;
      if (!mEmitList) mEmitTail = &mEmitList;
      atom->next = nullptr;
      *fittedTail = atom;
      fittedTail = &atom->next;
      used += atom->width;

      // Part of the run fits: the rest becomes a new atom at the head of the emit list and this
      // gap is done. Example: 20 units with a break at 12 keep 12 here and queue 8 starting 12
      // units later.
      if (!atom->isClipped && !emptied && count < atom->len)
      {
         Atom* rest = static_cast<Atom*>(mViewChunker.alloc(S32(sizeof(Atom))));
         *rest = *atom;
         rest->textStart = atom->textStart + count;
         rest->len = atom->len - count;
         rest->width = 0;
         atom->len = count;
         rest->next = mEmitList;
         mEmitList = rest;
         if (!rest->next) mEmitTail = &rest->next;
         break;
      }
      // Without autoWidth a run that takes the total past width ends the gap.
      if (!mAutoWidth && used > width) break;
   }
   // mMaxX records the widest fitted width, which autoWidth uses for the control's width.
   mMaxX = getMax(mMaxX, used);

   // When a later run in the clip region vanished, the last run shown whole is shortened and gets
   // the ellipsis instead.
   if (clipped && lastWhole)
   {
      GFont* font = lastWhole->style->font->fontRes;
      const U32 ellipsis = font->getStrWidth("...");
      if (lastWhole->width > ellipsis)
      {
         const U32 kept = font->getBreakPos(text + lastWhole->textStart, lastWhole->len,
                                        lastWhole->width - ellipsis, false);
         if (kept >= 1)
         {
            lastWhole->len = kept;
            lastWhole->isClipped = true;
         }
      }
   }
   // Justification shifts the fitted runs: 1 right, 2 centre. Example: width 200 with 150 used and
   // centring moves x by 25.
   if (used < width)
   {
      if (mCurJustify == 2)
         mCurX += (width - used) >> 1;
      else if (mCurJustify == 1)
         mCurX += width - used;
   }
   // Fitted runs get their x positions in order and are appended to the current line.
   for (Atom* atom = fitted; atom;)
   {
      Atom* next = atom->next;
      atom->xStart = mCurX;
      mCurX += atom->width;
      atom->next = nullptr;
      *mLineAtomPtr = atom;
      mLineAtomPtr = &atom->next;
      atom = next;
   }
   return fitted;
}

void GuiMLTextCtrl::processEmitAtoms()
{
   while (mEmitList)
   {
      bool placed = false;
      // emitBitmapToken keeps the block list in x order, ending with the sentinel at the control's
      // width, so each gap to the left of a span is filled in turn.
      for (BitmapRef* span = mBlockList; span; span = span->nextBlocker)
      {
         // A span wholly left of x does not limit this line.
         if (span->x + span->width <= mCurX) continue;
         // x lies inside a span, so it jumps past it.
         if (mCurX >= span->x)
         {
            mCurX = span->x + span->width;
            continue;
         }
         // The gap ends at the span, the right margin or the clip edge, whichever comes first.
         U32 limit = getMin(span->x, mCurRMargin);
         if (mCurClipX) limit = getMin(limit, mCurClipX);
         // No room left on this line; the rest goes to the next.
         if (limit <= mCurX) break;
         if (splitAtomListEmit(mEmitList, limit - mCurX)) placed = true;
         if (!mEmitList) return;
         // Carry on past this span with whatever is still queued.
         mCurX = span->x + span->width;
      }
      if (!placed && !mLineAtoms && flowOnlySentinel())
      {
         // Not even one character fits an empty line: it goes alone, so
         // that every layout ends.
         Atom* atom = mEmitList;
         GFont* font = atom->style->font->fontRes;
         const UTF16* chars = mTextBuffer.getPtr() + atom->textStart;
         U32 count = 1;
         // A high surrogate goes with the unit after it, so one character is not split.
         if (atom->len > 1 && chars[0] >= 0xD800 && chars[0] < 0xDC00) count = 2;
         Atom* rest = nullptr;
         if (count < atom->len)
         {
            rest = static_cast<Atom*>(mViewChunker.alloc(S32(sizeof(Atom))));
            *rest = *atom;
            rest->textStart += count;
            rest->len -= count;
         }
         else
            rest = atom->next;
         atom->len = count;
         atom->width = unitsWidth(font, chars, count);
         atom->xStart = mCurX;
         atom->next = nullptr;
         mCurX += atom->width;
         mMaxX = getMax(mMaxX, atom->width);
         *mLineAtomPtr = atom;
         mLineAtomPtr = &atom->next;
         mEmitList = rest;
         if (!mEmitList) mEmitTail = &mEmitList;
         if (!mEmitList) return;
      }
      // Runs remain: close the line and try again on the next one.
      emitNewLine(mScanPos);
   }
}

void GuiMLTextCtrl::emitBitmapToken(Bitmap* bitmap, U32 textStart, bool bitmapBreak)
{
   // A missing bitmap or margins with no width leave no bitmap in the layout.
   if (mCurLMargin >= mCurRMargin || !bitmap) return;
   const U32 width = bitmap->bitmapHandle.getWidth();
   const U32 height = bitmap->bitmapHandle.getHeight();
   // A bitmap wider than the space between the margins is never placed.
   if (width > mCurRMargin - mCurLMargin) return;

   // bitmapk: first moves down until every earlier bitmap has been passed.
   if (bitmapBreak)
      while (!flowOnlySentinel())
         emitNewLine(textStart);

   // Each pass looks for a gap on the current line as wide as the bitmap; failing that it closes
   // the line and tries the next.
   for (;;)
   {
      U32 x0 = mCurX;
      for (BitmapRef** walk = &mBlockList; *walk; walk = &(*walk)->nextBlocker)
      {
         BitmapRef* span = *walk;
         // A gap lies between x0 and this span's left edge, limited by the right margin.
         if (span->x > x0)
         {
            const U32 limit = getMin(span->x, mCurRMargin);
            if (limit > x0 && limit - x0 >= width)
            {
               BitmapRef* ref = static_cast<BitmapRef*>(mViewChunker.alloc(S32(sizeof(BitmapRef))));
               ref->x = x0;
               // Placed inside its gap by justification. Example: a gap from 100 to 300 and a
               // width of 50 give x 175 when centred and 250 when right.
               if (mCurJustify == 2)
                  ref->x = x0 + (limit - x0 - width) / 2;
               else if (mCurJustify == 1)
                  ref->x = limit - width;
               ref->y = mCurY;
               ref->width = width;
               ref->height = height;
               ref->bitmap = bitmap;
               // Inserted before the span it lies left of, which keeps the block list in x order;
               // it blocks text until emitNewLine passes its bottom.
               ref->nextBlocker = span;
               *walk = ref;
               // mBitmapRefList is the drawing list; it keeps each bitmap after it stops blocking.
               ref->next = mBitmapRefList;
               mBitmapRefList = ref;
               mMaxY = getMax(mMaxY, ref->y + height);
               return;
            }
         }
         // The next gap starts after this span.
         x0 = getMax(x0, span->x + span->width);
      }
      // An empty line that cannot hold it (the right margin lies past the
      // control's edge) never will: the bitmap is dropped.
      if (flowOnlySentinel() && mCurX == mCurLMargin) return;
      emitNewLine(textStart);
   }
}

void GuiMLTextCtrl::setLeftMargin(U32 margin)
{
   const U32 width = U32(mBounds.extent.x);
   if (margin >= width) margin = width - 1;
   // Text moves to the new margin when nothing is on the line yet or when the margin lies right of
   // x. Example: x 30 and a new margin of 50 set x to 50.
   if (mCurX == mCurLMargin || mCurX < margin) mCurX = margin;
   mCurLMargin = margin;
}

void GuiMLTextCtrl::setRightMargin(U32 margin)
{
   mCurRMargin = margin;
   // The clip edge is kept inside the right margin.
   if (mCurClipX > margin) mCurClipX = margin;
}

bool GuiMLTextCtrl::processTag()
{
   // Whole characters of up to 1024 units from '<' that fit 1023 bytes;
   // unitAt maps each byte back to the unit its character starts at.
   UTF8 scratch[TagScratchUnits];
   U32 unitAt[TagScratchUnits + 1];
   const UTF16* text = mTextBuffer.getPtr();
   const U32 length = mTextBuffer.length();
   U32 bytes = 0, unit = 0;
   // Conversion stops at the scratch limit, the end of the text, or just after a '>' or line feed.
   while (unit < TagScratchUnits && mScanPos + unit < length)
   {
      U32 cp = text[mScanPos + unit];
      U32 units = 1;
      // A surrogate pair becomes one code point: D83D DE00 gives 0x1F600. A lone surrogate is
      // encoded as it stands.
      if (cp >= 0xD800 && cp < 0xDC00 && unit + 1 < TagScratchUnits && mScanPos + unit + 1 < length)
      {
         const U32 low = text[mScanPos + unit + 1];
         if (low >= 0xDC00 && low < 0xE000)
         {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            units = 2;
         }
      }
      UTF8 encoded[4];
      const U32 n = encodeUTF8(cp, encoded);
      // A character that would pass 1023 bytes is left out whole, so the scratch stays terminated.
      if (bytes + n > TagScratchUnits - 1) break;
      for (U32 i = 0; i < n; i++)
      {
         scratch[bytes + i] = encoded[i];
         unitAt[bytes + i] = unit;
      }
      bytes += n;
      unit += units;
      // Every tag ends at its first '>', and no argument spans a line feed:
      // what follows is never examined.
      if (cp == '>' || cp == '\n') break;
   }
   scratch[bytes] = 0;
   // The entry after the last byte holds the unit after it, so consuming a tag whose '>' is the
   // last byte still works. Example: '<br>' gives unitAt[4] of 4.
   unitAt[bytes] = unit;

   const UTF8* body = scratch + 1;
   const U32 tagStart = mScanPos;
   // Moves the scan past the tag whose '>' is at byte end.
   auto consume = [&](S32 end) { mScanPos = tagStart + unitAt[end + 1]; };
   // Arguments are read in the scratch; an empty or broken one gives -1, processTag returns false
   // and the '<' is shown as text.
   auto argument = [&](S32 start, UTF8 delimiter) { return scanArgument(scratch, start, delimiter); };

   if (prefixNoCase(body, "br>"))
   {
      consume(3);
      // Queued runs are placed first so they land on the line being closed.
      processEmitAtoms();
      emitNewLine(mScanPos);
      // A break ends div shading for the lines after it.
      mCurDiv = 0;
      return true;
   }
   if (prefixNoCase(body, "font:"))
   {
      // The face starts at byte 6; '<font:Arial:14>' gives a colon at 11 and an end at 14.
      const S32 colon = argument(6, ':');
      if (colon < 0) return false;
      const S32 end = argument(colon + 1, '>');
      if (end < 0) return false;
      const S32 size = dAtoi(scratch + colon + 1);
      // Sizes outside 1 to 64 leave the tag as text.
      if (size <= 0 || size > 64) return false;
      // Consumed even when the font does not load, so the tag is hidden and the style is
      // unchanged.
      consume(end);
      if (Font* font = allocFont(scratch + 6, U32(colon - 6), U32(size))) changeStyle()->font = font;
      return true;
   }
   if (prefixNoCase(body, "tag:"))
   {
      const S32 end = argument(5, '>');
      if (end < 0) return false;
      consume(end);
      const S32 id = dAtoi(scratch + 5);
      // For a repeated id the first tag's position is kept.
      for (LineTag* tag = mTagList; tag; tag = tag->next)
         if (tag->id == id)
         {
            Con::warnf("GuiMLTextCtrl - can't add duplicate line tags!");
            return true;
         }
      LineTag* tag = static_cast<LineTag*>(mViewChunker.alloc(S32(sizeof(LineTag))));
      tag->id = id;
      // Tags record the top of the line being built, which is where scrollToTag goes.
      tag->y = S32(mCurY);
      tag->next = mTagList;
      mTagList = tag;
      return true;
   }
   static const struct
   {
      const char* prefix;
      S32 which; // 0 text, 1 shadow, 2 link, 3 pressed link
   } colorTags[] = {{"color:", 0}, {"shadowcolor:", 1}, {"linkcolor:", 2}, {"linkcolorhl:", 3}};
   for (const auto& tag : colorTags)
   {
      if (!prefixNoCase(body, tag.prefix)) continue;
      const S32 start = 1 + S32(std::strlen(tag.prefix));
      const S32 end = argument(start, '>');
      // Six or eight hex digits: eight set the alpha, six mean opaque. Example: 'ff8000' gives
      // 255, 128, 0, 255.
      if (end < 0 || (end - start != 6 && end - start != 8)) return false;
      const UTF8* digits = scratch + start;
      const ColorI color(hexByte(digits), hexByte(digits + 2), hexByte(digits + 4),
                         end - start == 8 ? hexByte(digits + 6) : 255);
      consume(end);
      Style* style = changeStyle();
      ColorI* targets[] = {&style->color, &style->shadowColor, &style->linkColor, &style->linkColorHL};
      *targets[tag.which] = color;
      return true;
   }
   if (prefixNoCase(body, "shadow:"))
   {
      // The shadow offset is x:y, starting at byte 8 after '<shadow:'.
      const S32 colon = argument(8, ':');
      if (colon < 0) return false;
      const S32 end = argument(colon + 1, '>');
      if (end < 0) return false;
      consume(end);
      changeStyle()->shadowOffset.set(dAtoi(scratch + 8), dAtoi(scratch + colon + 1));
      return true;
   }
   if (prefixNoCase(body, "bitmap:") || prefixNoCase(body, "bitmapk:"))
   {
      const bool breakFirst = prefixNoCase(body, "bitmapk:");
      // bitmapk: is one character longer, so its name starts a byte later.
      const S32 start = breakFirst ? 9 : 8;
      const S32 end = argument(start, '>');
      if (end < 0) return false;
      consume(end);
      // Queued text is placed first so the bitmap follows it in the flow.
      processEmitAtoms();
      // Names over 255 characters are dropped like unloadable ones.
      if (Bitmap* bitmap = allocBitmap(scratch + start, U32(end - start)))
         emitBitmapToken(bitmap, tagStart + unitAt[start], breakFirst);
      return true;
   }
   if (prefixNoCase(body, "spush>"))
   {
      consume(6);
      Style* style = allocStyle(mCurStyle);
      // The pushed copy links to the style it was copied from; spop goes back along next and never
      // leaves the base style, whose next is null.
      style->next = mCurStyle;
      mCurStyle = style;
      return true;
   }
   if (prefixNoCase(body, "spop>"))
   {
      consume(5);
      if (mCurStyle->next) mCurStyle = mCurStyle->next;
      return true;
   }
   if (prefixNoCase(body, "sbreak>"))
   {
      consume(7);
      processEmitAtoms();
      // Queued text is placed, then lines close until no bitmap still blocks the flow.
      while (!flowOnlySentinel())
         emitNewLine(mScanPos);
      return true;
   }
   static const struct
   {
      const char* prefix;
      U32 justify;
   } justTags[] = {{"just:left>", 0}, {"just:right>", 1}, {"just:center>", 2}};
   for (const auto& tag : justTags)
   {
      if (!prefixNoCase(body, tag.prefix)) continue;
      consume(S32(std::strlen(tag.prefix)));
      // Queued text is placed under the old justification before the new one applies.
      processEmitAtoms();
      mCurJustify = tag.justify;
      return true;
   }
   if (prefixNoCase(body, "a:"))
   {
      const S32 end = argument(3, '>');
      if (end < 0) return false;
      consume(end);
      URL* url = static_cast<URL*>(mViewChunker.alloc(S32(sizeof(URL))));
      url->mouseDown = false;
      // A link records the unit range of its target in the text, which onMouseUp reads when it is
      // clicked.
      url->textStart = tagStart + unitAt[3];
      url->len = unitAt[end] - unitAt[3];
      // Targets beginning with 'gamelink', case ignored, are drawn without an underline.
      url->noUnderline = prefixNoCase(scratch + 3, "gamelink");
      // Every run queued until '</a>' carries this link.
      mCurURL = url;
      return true;
   }
   if (prefixNoCase(body, "/a>"))
   {
      consume(3);
      mCurURL = nullptr;
      return true;
   }
   static const struct
   {
      const char* prefix;
      bool right, percent;
   } marginTags[] = {{"lmargin%:", false, true},
                     {"lmargin:", false, false},
                     {"rmargin%:", true, true},
                     {"rmargin:", true, false}};
   for (const auto& tag : marginTags)
   {
      if (!prefixNoCase(body, tag.prefix)) continue;
      const S32 start = 1 + S32(std::strlen(tag.prefix));
      const S32 end = argument(start, '>');
      if (end < 0) return false;
      consume(end);
      processEmitAtoms();
      S32 value = dAtoi(scratch + start);
      // A percentage of the control's width, computed in 64 bits; 25 with a width of 400 gives
      // 100.
      if (tag.percent) value = S32(S64(value) * mBounds.extent.x / 100);
      if (tag.right)
         setRightMargin(U32(value));
      else
         setLeftMargin(U32(value));
      return true;
   }
   if (prefixNoCase(body, "clip:"))
   {
      const S32 end = argument(6, '>');
      if (end < 0) return false;
      consume(end);
      processEmitAtoms();
      const S32 width = dAtoi(scratch + 6);
      // The clip edge is x plus the width, kept within the right margin; 0 or a negative width
      // ends clipping.
      mCurClipX = width > 0 ? getMin(mCurX + U32(width), mCurRMargin) : 0;
      return true;
   }
   if (prefixNoCase(body, "/clip>"))
   {
      consume(6);
      processEmitAtoms();
      mCurClipX = 0;
      return true;
   }
   if (prefixNoCase(body, "div:"))
   {
      const S32 end = argument(5, '>');
      if (end < 0) return false;
      consume(end);
      // emitNewLine copies this value into each line it closes, and onRender fills lines with a
      // nonzero value.
      mCurDiv = dAtoi(scratch + 5);
      return true;
   }
   if (prefixNoCase(body, "tab:"))
   {
      const S32 end = argument(5, '>');
      if (end < 0) return false;
      consume(end);
      // One stop per comma plus one; '<tab:40,80,120>' gives three stops, 40, 80 and 120.
      U32 count = 1;
      for (S32 i = 5; i < end; i++)
         if (scratch[i] == ',') count++;
      // Each tab tag makes a new array that replaces the current stops.
      mTabStops = static_cast<U32*>(mViewChunker.alloc(S32(count * sizeof(U32))));
      mTabStopCount = count;
      U32 index = 0;
      mTabStops[index++] = U32(dAtoi(scratch + 5));
      for (S32 i = 5; i < end; i++)
         if (scratch[i] == ',') mTabStops[index++] = U32(dAtoi(scratch + i + 1));
      return true;
   }
   // Unknown tags leave the '<' to be shown as text.
   return false;
}

void GuiMLTextCtrl::reflow()
{
   // Every layout starts from nothing: old records, tab stops, link and styles are all dropped.
   freeLineBuffers();
   // Cleared first, so a layout that fails for want of a profile or font is not retried until
   // something marks it stale again.
   mDirty = false;
   if (!mProfile) return;

   // The base font comes from the profile, with a negative size taken as 0.
   Font* baseFont = mProfile->mFontType
                        ? allocFont(mProfile->mFontType, U32(std::strlen(mProfile->mFontType)),
                                    U32(mProfile->mFontSize > 0 ? mProfile->mFontSize : 0))
                        : nullptr;
   // Without a base font nothing is laid out and the control keeps its size.
   if (!baseFont) return;
   mCurStyle = allocStyle(nullptr);
   mCurStyle->font = baseFont;
   mCurStyle->color = mProfile->fontColor();
   mCurStyle->shadowColor = mProfile->fontColor();
   // Link colours come from the profile's font colour slots 4 and 5.
   mCurStyle->linkColor = mProfile->mFontColors[4];
   mCurStyle->linkColorHL = mProfile->mFontColors[5];
   mCurStyle->shadowOffset.set(0, 0);
   mCurStyle->next = nullptr;

   const U32 width = U32(getMax(mBounds.extent.x, 0));
   mCurLMargin = 0;
   mCurRMargin = width;
   mCurJustify = 0;
   mCurDiv = 0;
   mCurX = mCurY = 0;
   mCurClipX = 0;
   mMaxY = mMaxX = 0;
   mLineStart = 0;
   // The sentinel's x is the control's width, the right edge every line stops at.
   mSentinel = BitmapRef{width, 0, 0, SentinelHeight, nullptr, nullptr, nullptr};
   mBlockList = &mSentinel;

   const UTF16* text = mTextBuffer.getPtr();
   const U32 length = mTextBuffer.length();
   mScanPos = 0;
   while (mScanPos < length)
   {
      const UTF16 c = text[mScanPos];
      // '<' is a tag only when processTags is on and processTag accepts it; processTag has then
      // moved mScanPos past it.
      if (c == '<' && mProcessTags && processTag()) continue;
      if (c == '\n')
      {
         processEmitAtoms();
         emitNewLine(mScanPos);
         mCurDiv = 0;
         mScanPos++;
         continue;
      }
      if (c == '\t')
      {
         processEmitAtoms();
         // A tab moves x to the next stop only when that stop lies right of x; stops are used in
         // order and start over on each new line.
         if (mTabStops && mCurTabStop < mTabStopCount && mTabStops[mCurTabStop] > mCurX)
            mCurX = mTabStops[mCurTabStop];
         mCurTabStop++;
         mScanPos++;
         continue;
      }
      // Plain text runs to the next '<', line feed or tab; a rejected tag's '<' starts the run
      // because the scan begins after it.
      U32 end = mScanPos + 1;
      while (end < length && text[end] != '<' && text[end] != '\n' && text[end] != '\t')
         end++;
      emitTextToken(mScanPos, end - mScanPos);
      mScanPos = end;
   }
   // Queued text is placed and the last line closed, so even empty text gives one line of the base
   // font's height.
   processEmitAtoms();
   emitNewLine(mScanPos);

   // autoWidth takes the widest line plus 2 pixels; otherwise the width stays.
   const S32 newWidth = mAutoWidth ? S32(mMaxX) + 2 : mBounds.extent.x;
   // The height always becomes the bottom of the text or of the lowest bitmap, whichever is lower.
   resize(mBounds.point, Point2I(newWidth, S32(mMaxY)));
   char widthText[16], heightText[16];
   dSprintf(widthText, sizeof(widthText), "%d", mBounds.extent.x);
   dSprintf(heightText, sizeof(heightText), "%d", mBounds.extent.y);
   // The script may delete the control.
   GuiChainHold hold(this);
   Con::executef(this, 3, "onResize", widthText, heightText);
   if (hold.isGone()) return;
   // Keeps the cursor visible in a scroll parent after the size change.
   ensureCursorOnScreen();
}

// ---------------------------------------------------------------------------
// Hit testing

GuiMLTextCtrl::Atom* GuiMLTextCtrl::findHitAtom(const Point2I& point)
{
   if (mDirty) reflow();
   for (Line* line = mLineList; line; line = line->next)
   {
      // Lines are in y order, so a point above this line is in no line.
      if (point.y < line->y) return nullptr;
      if (point.y >= line->y + line->height) continue;
      for (Atom* atom = line->atomList; atom; atom = atom->next)
      {
         // A point in a gap before a run hits nothing.
         if (point.x < S32(atom->xStart)) return nullptr;
         if (point.x < S32(atom->xStart + atom->width)) return atom;
      }
   }
   return nullptr;
}

S32 GuiMLTextCtrl::getTextPosition(const Point2I& point)
{
   if (mDirty) reflow();
   for (Line* line = mLineList; line; line = line->next)
   {
      // A point above a line maps to that line's start.
      if (point.y < line->y) return S32(line->textStart);
      if (point.y >= line->y + line->height) continue;
      for (Atom* atom = line->atomList; atom; atom = atom->next)
      {
         if (point.x < S32(atom->xStart)) return S32(atom->textStart);
         if (point.x < S32(atom->xStart + atom->width))
         {
            GFont* font = atom->style->font->fontRes;
            // The break position within the run gives the unit under x.
            return S32(atom->textStart + font->getBreakPos(mTextBuffer.getPtr() + atom->textStart,
                                                       atom->len, U32(point.x - S32(atom->xStart)), false));
         }
      }
      // Right of the last run maps to the line's end.
      return S32(line->textStart + line->len);
   }
   // Below every line maps to the end of the text.
   return S32(mTextBuffer.length());
}

void GuiMLTextCtrl::getCursorGeometry(S32& x, S32& top, S32& height)
{
   // With no layout the cursor sits at the origin with the profile font's height.
   if (!mLineList)
   {
      x = top = 0;
      GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
      height = font ? S32(font->getHeight()) : 0;
      return;
   }
   Line* line = mLineList;
   for (Line* walk = mLineList; walk; walk = walk->next)
   {
      line = walk;
      // The first line whose end reaches the cursor; past them all, the last line.
      if (walk->textStart + walk->len >= mCursorPosition) break;
   }
   top = line->y;
   height = line->height;
   x = 0;
   for (Atom* atom = line->atomList; atom; atom = atom->next)
   {
      // A cursor in the gap before a run sits at that run's left edge.
      if (mCursorPosition < atom->textStart)
      {
         x = S32(atom->xStart);
         return;
      }
      // Inside a run, x is its start plus the width of the units before the cursor.
      if (mCursorPosition <= atom->textStart + atom->len)
      {
         GFont* font = atom->style->font->fontRes;
         x = S32(atom->xStart) +
             S32(unitsWidth(font, mTextBuffer.getPtr() + atom->textStart, mCursorPosition - atom->textStart));
         return;
      }
      // Past this run, x stays at its right edge in case no later run holds the cursor.
      x = S32(atom->xStart + atom->width);
   }
}

// ---------------------------------------------------------------------------
// Drawing

const ColorI* GuiMLTextCtrl::colorTable()
{
   // Colour code bytes select profile colours only when allowColorChars is on.
   return mAllowColorChars && mProfile ? mProfile->mFontColors : nullptr;
}

void GuiMLTextCtrl::drawAtomText(bool selected, U32 start, U32 end, Atom* atom, Line* line, Point2I offset)
{
   GFont* font = atom->style->font->fontRes;
   const UTF16* chars = mTextBuffer.getPtr();
   // Width of the run's units before start, so a piece drawn alone lands where it sits in the run.
   const S32 before = S32(unitsWidth(font, chars + atom->textStart, start - atom->textStart));
   const S32 width = S32(unitsWidth(font, chars + start, end - start));
   const Point2I point(offset.x + S32(atom->xStart) + before, offset.y + S32(atom->yStart));
   Vector<UTF8> text;
   unitsToUTF8(mTextBuffer, start, end - start, text);
   // The byte count of the converted text, for dglDrawTextN.
   const U32 bytes = U32(std::strlen(text.address()));

   ColorI color;
   if (selected)
   {
      // The selection fill covers the line's full height, not only this run's font.
      dglDrawRectFill(RectI(point.x, offset.y + line->y, width + 1, line->height + 1),
                      mProfile->mFillColorHL);
      color = mProfile->fontColorHL();
   }
   else
   {
      const Style* style = atom->style;
      // Link runs draw in the link colour, or the pressed link colour while held.
      color = atom->url ? (atom->url->mouseDown ? style->linkColorHL : style->linkColor) : style->color;
      if (style->shadowOffset.x || style->shadowOffset.y)
      {
         ColorI shadow = style->shadowColor;
         // Shadow and text alpha are scaled by the control's alpha; selected text uses the
         // profile's highlight colour as is.
         shadow.alpha = U8(S32(shadow.alpha * mAlpha));
         dglSetBitmapModulation(shadow.toColorF());
         dglSetTextAnchorColor(shadow.toColorF());
         dglDrawTextN(font, point + style->shadowOffset, text.address(), bytes, colorTable());
      }
      color.alpha = U8(S32(color.alpha * mAlpha));
   }
   dglSetBitmapModulation(color.toColorF());
   dglSetTextAnchorColor(color.toColorF());
   dglDrawTextN(font, point, text.address(), bytes, colorTable());

   // The ellipsis follows only the piece that ends the run.
   if (atom->isClipped && end == atom->textStart + atom->len)
      dglDrawText(font, Point2I(point.x + width, point.y), "...");

   if (atom->url && !atom->url->noUnderline)
   {
      const ColorI& lineColor = atom->url->mouseDown ? atom->style->linkColorHL : atom->style->linkColor;
      // Underlines sit 2 pixels below the run's baseline in the link colour.
      const S32 y = offset.y + S32(atom->yStart) + S32(atom->baseLine) + 2;
      dglDrawLineXY(point.x, y, point.x + width, y, lineColor);
   }
}

void GuiMLTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   if (!mProfile) return;
   if (mDirty) reflow();

   // Bitmaps are drawn first so text draws over them, and only where they meet the update area.
   for (BitmapRef* ref = mBitmapRefList; ref; ref = ref->next)
   {
      RectI area(offset.x + S32(ref->x), offset.y + S32(ref->y), S32(ref->width), S32(ref->height));
      RectI visible = area;
      if (!visible.intersect(updateRect)) continue;
      dglClearBitmapModulation();
      dglDrawBitmap(ref->bitmap->bitmapHandle, area.point);
   }

   // With no selection both ends are 0, so no piece is drawn as selected.
   const U32 selStart = mSelectionActive ? mSelectionStart : 0;
   const U32 selEnd = mSelectionActive ? mSelectionEnd : 0;
   for (Line* line = mLineList; line; line = line->next)
   {
      RectI row(offset.x, offset.y + line->y, mBounds.extent.x, line->height);
      RectI fill = row;
      if (!fill.intersect(updateRect)) continue;
      // Lines closed while a div was set get a highlight fill behind their text.
      if (line->divStyle) dglDrawRectFill(fill, mProfile->mFillColorHL);
      for (Atom* atom = line->atomList; atom; atom = atom->next)
      {
         const U32 start = atom->textStart, end = atom->textStart + atom->len;
         if (atom->len == 0) continue;
         // Splits the run at the selection's ends. Example: a run covering 10 to 20 with selection
         // 15 to 30 gives a 15 and b 20, so 10 to 15 is drawn plain and 15 to 20 selected.
         const U32 a = getMax(start, getMin(selStart, end));
         const U32 b = getMax(a, getMin(selEnd, end));
         if (a > start) drawAtomText(false, start, a, atom, line, offset);
         if (b > a) drawAtomText(true, a, b, atom, line, offset);
         if (end > b) drawAtomText(false, b, end, atom, line, offset);
      }
   }
   dglClearBitmapModulation();
}

// ---------------------------------------------------------------------------
// Mouse and keys

void GuiMLTextCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mActive) return;
   const Point2I local = toLocalPoint(event.mousePoint);
   Atom* hit = findHitAtom(local);
   // Links react to clicks only when the control is not an edit control.
   if (hit && !mIsEditCtrl)
   {
      mouseLock();
      mHitURL = hit->url;
      // The held link draws pressed until the mouse leaves it or is let go.
      if (mHitURL) mHitURL->mouseDown = true;
   }
   setFirstResponder();
   mouseLock();
   mSelectionActive = false;
   const S32 position = getTextPosition(local);
   // The anchor is clamped to 0..length.
   mSelectionAnchor = getMax(0, getMin(position, S32(mTextBuffer.length())));
   // The screen point is kept to measure how far the mouse moves before release.
   mSelectionAnchorDropped = event.mousePoint;
   mVertMoveAnchorValid = false;
   mCursorPosition = U32(mSelectionAnchor);
   mCursorOn = true;
   // The cursor blink restarts at the click.
   mTimeLastCursorFlipped = Platform::getVirtualTimeMs();
   mNumFrames = 0;
   requestRedraw();
}

void GuiMLTextCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!mActive || !isMouseLocked()) return;
   // A layout frees the held link: lay out before looking at it.
   if (mDirty) reflow();
   const Point2I local = toLocalPoint(event.mousePoint);
   if (mHitURL)
   {
      Atom* hit = findHitAtom(local);
      // The link shows pressed only while the pointer is over the same link.
      mHitURL->mouseDown = hit && hit->url == mHitURL;
   }
   else
   {
      const S32 position = getTextPosition(local);
      mCursorPosition = U32(getMax(0, getMin(position, S32(mTextBuffer.length()))));
      // Moving back onto the anchor ends the selection instead of leaving an empty one.
      if (S32(mCursorPosition) != mSelectionAnchor)
         setSelection(U32(mSelectionAnchor), mCursorPosition);
      else
         mSelectionActive = false;
      mDirty = true;
   }
   requestRedraw();
}

void GuiMLTextCtrl::onMouseUp(const GuiEvent& event)
{
   if (!mActive || !isMouseLocked()) return;
   mouseUnlock();
   if (mDirty) reflow();
   const Point2I local = toLocalPoint(event.mousePoint);
   // Letting go over the link that is still pressed opens it.
   if (mHitURL && mHitURL->mouseDown)
   {
      Atom* hit = findHitAtom(local);
      if (hit && hit->url == mHitURL)
      {
         URL* url = mHitURL;
         url->mouseDown = false;
         mHitURL = nullptr;
         Vector<UTF8> target;
         // The target is read from the text range the link tag recorded.
         unitsToUTF8(mTextBuffer, url->textStart, url->len, target);
         Con::executef(this, 2, "onURL", target.address());
         // The script may remove the control, so nothing here may touch it afterwards.
         if (isRemoved()) return;
         requestRedraw();
         return;
      }
   }
   const F32 dx = F32(event.mousePoint.x - mSelectionAnchorDropped.x);
   const F32 dy = F32(event.mousePoint.y - mSelectionAnchorDropped.y);
   // A move under 3 pixels counts as a click and clears the selection; dx 2 and dy 2 give about
   // 2.83.
   if (std::sqrt(dx * dx + dy * dy) < 3.0f) mSelectionActive = false;
   const S32 position = getTextPosition(local);
   mCursorPosition = U32(getMax(0, getMin(position, S32(mTextBuffer.length()))));
   mVertMoveAnchorValid = false;
   requestRedraw();
}

bool GuiMLTextCtrl::onKeyDown(const GuiEvent& event)
{
   // The C key counted from KEY_A, with Ctrl held, copies the selection.
   if ((event.modifier & ModifierCtrl) && event.keyCode == U8(KEY_A + ('c' - 'a')))
   {
      if (mSelectionActive) copyToClipboard(mSelectionStart, mSelectionEnd);
      return true;
   }
   return Parent::onKeyDown(event);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiMLTextCtrl, setText, void, 3, 3, "(string text)Set the text contained in the control.")
{
   // The whole script string is set; maxChars still applies in setText.
   object->setText(argv[2], U32(std::strlen(argv[2])));
}

ConsoleMethod(GuiMLTextCtrl, getText, const char*, 2, 2, "Returns the text from the control, including ML.")
{
   return object->getTextContent();
}

ConsoleMethod(GuiMLTextCtrl, addText, void, 4, 4, "(string text, bool reformat)")
{
   // The reformat argument is read as a script boolean.
   object->addText(argv[2], U32(std::strlen(argv[2])), Platform::stringToBool(argv[3]));
}

ConsoleMethod(GuiMLTextCtrl, setCursorPosition, bool, 3, 3,
              "(int newPos)Offset in characters to set cursor's position to.")
{
   // Returns true when the position had to be clamped.
   return object->setCursorPosition(dAtoi(argv[2]));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTag, void, 3, 3, "(int tagID)Scroll down to a specified tag.")
{
   object->scrollToTag(dAtoi(argv[2]));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTop, void, 2, 2, "Scroll to the top of the text.")
{
   object->scrollToTop();
}

ConsoleMethod(GuiMLTextCtrl, scrollToBottom, void, 2, 2,
              "()Scrolls the scroll control the text sits in to the end of the text; nothing outside one.")
{
   object->scrollToBottom();
}

ConsoleMethod(GuiMLTextCtrl, forceReflow, void, 2, 2,
              "forces the text control to reflow the text after new text is added, possibly resizing the "
              "control.")
{
   object->forceReflow();
}

ConsoleMethod(GuiMLTextCtrl, setAlpha, void, 3, 3, "(float alpha)Sets the opacity of the text, 0 to 1.")
{
   // The value scales the alpha of text and shadows in drawAtomText.
   object->setAlpha(F32(dAtof(argv[2])));
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiMLTextCtrl, onResize, "%this, %width, %height", "the control",
                   "Each time the text is laid out again and the control takes its new size, in pixels.");
ConsoleCallbackDoc(
    GuiMLTextCtrl, onURL, "%this, %url", "the control",
    "When a link (<a:...>) is clicked and the mouse is let go over it; %url is the link's target.");
