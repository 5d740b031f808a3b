#ifndef GUI_CONTROLS_GUIMLTEXTCTRL_H
#define GUI_CONTROLS_GUIMLTEXTCTRL_H

// The markup text control and its tag stripper (shared with the edit line's
// paste and the console function "StripMLControlChars").

#include "core/dataChunker.h"
#include "core/resManager.h"
#include "core/utf16Buffer.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"
#include "platform/types.h"

class AudioProfile;
class GFont;

// Copies text without bytes below 32 and without the markup tags that change
// the look or flow of markup text (fonts, six-digit colours, line tags,
// bitmaps, style stack, justification, links, margins, clips, divs, tab
// stops); other tags and unmatched '<' stay. The result holds at most
// size - 1 bytes, cut at a whole UTF-8 character, and is always terminated
// (size 0 writes nothing). A result never outgrows its source, so a buffer of
// strlen(text) + 1 bytes holds all of it. A null text gives "". Returns the
// bytes stored.
U32 StripMLControlChars(const UTF8* text, UTF8* buffer, U32 size);

// Rich text in the engine's markup: fonts, colours, shadows, links, bitmaps
// in the flow, justification, margins, tab stops, clipped runs and
// highlighted rows. Lays out on demand, resizes itself to its text, selects
// and copies with the mouse and reports link clicks through "onURL".
// Positions count UTF-16 units of the text.
class GuiMLTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   struct Font
   {
      char* faceName;
      U32 faceNameLen;
      U32 size;
      Resource<GFont> fontRes;
      Font* next;
   };
   struct Bitmap
   {
      char* bitmapName;
      U32 bitmapNameLen;
      TextureRef bitmapHandle;
      Bitmap* next;
   };
   struct Style
   {
      ColorI color, shadowColor, linkColor, linkColorHL;
      Point2I shadowOffset;
      Font* font;
      bool used; // a run refers to it: changes copy it first
      Style* next;
   };
   struct URL
   {
      bool mouseDown;
      U32 textStart, len;
      bool noUnderline; // a "gamelink" target
   };
   struct LineTag
   {
      S32 id;
      S32 y;
      LineTag* next;
   };
   struct BitmapRef
   {
      U32 x, y, width, height; // a span of the flow list
      BitmapRef* nextBlocker;
      Bitmap* bitmap;
      BitmapRef* next;
   };
   struct Atom
   {
      U32 textStart, len;
      U32 xStart, yStart, width;
      U32 baseLine, descent;
      Style* style;
      bool isClipped; // "..." follows
      URL* url;
      Atom* next;
   };
   struct Line
   {
      S32 y;
      S32 height;
      S32 divStyle;
      U32 textStart, len;
      Atom* atomList;
      Line* next;
   };

   enum
   {
      // Units of a tag examined at once, and bytes of its UTF-8 scratch.
      TagScratchUnits = 1024,
      MaxBitmapName = 255,
      BlinkInterval = 500,
   };

   GuiMLTextCtrl();
   ~GuiMLTextCtrl() override;

   DeclareConsoleClass(GuiMLTextCtrl);
   static void initPersistFields();

   bool onAdd() override;
   void inspectPostApply() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   virtual void reflow();

   // byteCount counts UTF-8 bytes; cut to maxChars at a whole character.
   void setText(const char* text, U32 byteCount);
   void addText(const char* text, U32 byteCount, bool reformat);
   // The whole text, tags included, in a console return buffer.
   const char* getTextContent();
   const UTF16Buffer& getTextBuffer() const { return mTextBuffer; }
   U32 getTextLength() const { return mTextBuffer.length(); }
   // True when the position had to be clamped.
   bool setCursorPosition(S32 position);
   U32 getCursorPosition() const { return mCursorPosition; }
   bool hasSelection() const { return mSelectionActive; }
   U32 getSelectionStart() const { return mSelectionStart; }
   U32 getSelectionEnd() const { return mSelectionEnd; }
   void setSelection(U32 start, U32 end);
   void clearSelection() { mSelectionActive = false; }
   void copyToClipboard(U32 start, U32 end);

   void scrollToTag(S32 id);
   void scrollToTop();
   void scrollToBottom();
   void ensureCursorOnScreen();
   // Lays out now when awake; otherwise prints an error.
   void forceReflow();
   bool needsLayout() const { return mDirty; }

   // Layout results.
   const Line* getLines() const { return mLineList; }
   const BitmapRef* getPlacedBitmaps() const { return mBitmapRefList; }
   const LineTag* getLineTags() const { return mTagList; }
   Atom* findHitAtom(const Point2I& localPoint);
   S32 getTextPosition(const Point2I& localPoint);
   // Cursor x, top and height in control coordinates.
   void getCursorGeometry(S32& x, S32& top, S32& height);

   bool mIsEditCtrl;
   S32 mLineSpacingPixels;      // "lineSpacing"
   bool mAllowColorChars;       // "allowColorChars"
   S32 mMaxBufferSize;          // "maxChars"
   AudioProfile* mDeniedSound;  // "deniedSound"
   InternedString mInitialText; // "text"
   bool mProcessTags;           // "processTags"
   bool mAutoWidth;             // "autoWidth"

protected:
   // Layout steps.
   Font* allocFont(const char* face, U32 faceLen, U32 size);
   Bitmap* allocBitmap(const char* name, U32 nameLen);
   Style* allocStyle(Style* copyFrom);
   void freeLineBuffers();
   void freeResources();
   bool processTag(); // at mScanPos ('<'); false when it is text
   // Places every pending run, closing lines as needed.
   void processEmitAtoms();
   // Queues a run of the current style and link.
   void emitTextToken(U32 textStart, U32 len);
   // Closes the line being built; textStart ends it when it has no runs.
   void emitNewLine(U32 textStart);
   void emitBitmapToken(Bitmap* bitmap, U32 textStart, bool bitmapBreak);
   // Fits pending runs into width pixels at the current x; the first run
   // placed, or null.
   Atom* splitAtomListEmit(Atom* list, U32 width);
   bool flowOnlySentinel() const;
   Style* changeStyle();
   void setLeftMargin(U32 margin);
   void setRightMargin(U32 margin);
   // Draws units [start, end) of an atom, selected or not.
   void drawAtomText(bool selected, U32 start, U32 end, Atom* atom, Line* line, Point2I offset);
   const ColorI* colorTable();

   // Tab stops of the line being laid out.
   U32* mTabStops;
   U32 mTabStopCount;
   U32 mCurTabStop;

   DataChunker mViewChunker;
   DataChunker mResourceChunker;
   Line* mLineList;
   Bitmap* mBitmapList;
   BitmapRef* mBitmapRefList;
   Font* mFontList;
   LineTag* mTagList;
   bool mDirty;

   // Layout cursor.
   Style* mCurStyle;
   U32 mCurLMargin;
   U32 mCurRMargin;
   U32 mCurJustify;
   S32 mCurDiv;
   U32 mCurY;
   U32 mCurClipX;
   Atom* mLineAtoms;
   Atom** mLineAtomPtr;
   Atom* mEmitList;
   Atom** mEmitTail;
   BitmapRef mSentinel;
   BitmapRef* mBlockList;
   Line** mLineInsert;
   U32 mScanPos;
   U32 mCurX;
   U32 mMaxY;
   U32 mMaxX; // largest fitted width, for autoWidth
   URL* mCurURL;
   U32 mLineStart;

   URL* mHitURL;
   U32 mCursorPosition;
   UTF16Buffer mTextBuffer;
   bool mSelectionActive;
   U32 mSelectionStart;
   U32 mSelectionEnd;
   U32 mVertMoveAnchor;
   bool mVertMoveAnchorValid;
   S32 mSelectionAnchor;
   Point2I mSelectionAnchorDropped;

   // Cursor blink.
   U32 mNumFrames;
   U32 mTimeLastCursorFlipped;
   bool mCursorOn;
};

#endif
