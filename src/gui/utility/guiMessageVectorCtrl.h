#ifndef GUI_UTILITY_GUIMESSAGEVECTORCTRL_H
#define GUI_UTILITY_GUIMESSAGEVECTORCTRL_H

// Shows the lines of one message vector wrapped to its width (continuation
// lines indented), draws URL-like matches of the allowed prefixes underlined
// in the match colour and reports clicks on them to "urlClickCallback".

#include <vector>

#include "gui/core/guiControl.h"

class MessageVector;

class GuiMessageVectorCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum
   {
      MaxAllowedMatches = 16,
      // Characters of a prefix kept before "://" is added.
      MaxPatternLength = 499,
   };

   // Ranges are byte offsets into the line text, end inclusive.
   struct TextElement
   {
      S32 matchRef; // index into the line's matches, -1 for plain text
      S32 start, end;
   };
   struct MatchMarker
   {
      S32 pattern; // index into allowedMatches
      S32 start, end;
   };
   struct LineWrap
   {
      S32 start, end; // end < start: an empty physical line
   };
   struct LineData
   {
      std::vector<MatchMarker> matches;
      std::vector<LineWrap> wraps;
      U32 firstPhysicalLine = 0;
      // One run list per physical line.
      std::vector<std::vector<TextElement>> runs;
   };

   GuiMessageVectorCtrl();
   ~GuiMessageVectorCtrl() override;

   DeclareConsoleClass(GuiMessageVectorCtrl);
   static void initPersistFields();

   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;

   virtual void lineInserted(U32 index);
   virtual void lineDeleted(U32 index);
   virtual void vectorDeleted();

   // False when the vector is null or the control is asleep.
   bool attach(MessageVector* vector);
   void detach();
   bool isAttached() const { return mMessageVector != nullptr; }

   S32 getLineHeight() const;
   // (message line, match run) under a local point, or (-1, -1).
   void findHit(const Point2I& point, S32& line, S32& matchRef);
   const std::vector<LineData>& getLineData() const { return mLines; }
   U32 getPhysicalLineCount() const;

   S32 mLineSpacingPixels;                            // "lineSpacing"
   S32 mLineContinuationIndent;                       // "lineContinuedIndex"
   InternedString mAllowedMatches[MaxAllowedMatches]; // "allowedMatches"
   ColorI mSpecialColor;                              // "matchColor"
   S32 mMaxColorIndex;                                // "maxColorIndex"

protected:
   static void spectatorCallback(void* opaque, S32 message, S32 index);
   void findMatches(const char* text, std::vector<MatchMarker>& matches);
   void wrapLine(const char* text, std::vector<LineWrap>& wraps);
   void buildRuns(LineData& data);
   void renumber();
   void sizeToLines();

   MessageVector* mMessageVector;
   bool mMouseDown;
   S32 mMouseSpecialLine;
   S32 mMouseSpecialRef;
   std::vector<LineData> mLines;
};

#endif
