/*
 * Draws the console log, edits the console's input line and shows a script expression's value, as
 * three controls. GuiConsole reads log entries under Con::lockLog whenever it sizes or draws,
 * grows its row count and width as the log grows, and follows the end only when scrolled there.
 * GuiConsoleEditCtrl completes names on Tab and can hand Page Up and Page Down to a scroll control
 * beside it. GuiConsoleTextCtrl evaluates its expression each frame in onPreRender and draws the
 * stored result.
 */
#include "gui/editor/guiConsole.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "console/consoleDoc.h"

#include <cstring>

ImplementConsoleClass(GuiConsole);
ConsoleClassDoc(GuiConsole, "The console log view: one row per logged line, coloured by level, that keeps to "
                            "the end of the log. Put it in a scroll control.");
ImplementConsoleClass(GuiConsoleEditCtrl);
ConsoleClassDoc(GuiConsoleEditCtrl, "The console's input line: an edit box with tab completion of names, "
                                    "whose Page Up and Page Down keys scroll the log next to it.");
ImplementConsoleClass(GuiConsoleTextCtrl);
ConsoleClassDoc(GuiConsoleTextCtrl,
                "A label that shows the value of a script expression, worked out again every frame.");

// Answers false whatever the build.
ConsoleFunction(isDebugBuild, bool, 1, 1,
                "isDebugBuild() - Returns true if the script is running in a debug Drovik executable")
{
   return false;
}

// ---------------------------------------------------------------------------
// Log view

GuiConsole::GuiConsole()
{
   mBounds.extent.set(1, 1);
   mCellSize.set(1, 1);
   // One column and no rows until onPreRender sees log entries.
   mSize.set(1, 0);
}

bool GuiConsole::onWake()
{
   if (!Parent::onWake()) return false;
   // Held while awake for every measure and draw; with no profile it is empty and rows draw
   // nothing.
   mHeldFont = mProfile ? mProfile->mFont : Resource<GFont>();
   return true;
}

S32 GuiConsole::getMaxWidth(S32 start, S32 end)
{
   Con::ConsoleLogEntry* log = nullptr;
   U32 count = 0;
   Con::lockLog(log, count);
   S32 width = 0;
   // Inclusive span, measured under the lock, plus 6 px for the 3 px inset each side; a bad span
   // or no font gives 0.
   if (start >= 0 && end < S32(count) && start <= end && mHeldFont)
   {
      for (S32 i = start; i <= end; i++)
      {
         const S32 lineWidth = S32(mHeldFont->getStrWidth(log[i].text));
         if (lineWidth > width) width = lineWidth;
      }
      width += 6;
   }
   Con::unlockLog();
   return width;
}

void GuiConsole::onPreRender()
{
   const S32 rowsShown = mCellSize.y > 0 ? mBounds.extent.y / mCellSize.y : 0;
   Con::ConsoleLogEntry* log = nullptr;
   U32 count = 0;
   // Locked only to read the entry count.
   Con::lockLog(log, count);
   Con::unlockLog();
   const S32 lines = S32(count);
   // rowsShown is the row count the control is sized for; an unchanged log needs nothing.
   if (lines == rowsShown) return;

   bool atBottom = false;
   // Read before resizing, so the view follows new lines only if it was already at the bottom.
   if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent()))
      atBottom = scroll->getChildPosition().y + scroll->getChildExtent().y <=
                 scroll->getContentPosition().y + scroll->getContentExtent().y;

   // Only entries added since the last resize are measured and the width only grows; e.g. 100 to
   // 103 entries measures 100 to 102. A shrunk log gives an empty span and keeps the width.
   const S32 width = getMaxWidth(rowsShown, lines - 1);
   if (width > mCellSize.x) mCellSize.set(width, mHeldFont ? S32(mHeldFont->getHeight()) : mCellSize.y);

   mSize.set(1, lines);
   resize(mBounds.point, Point2I(mCellSize.x, lines * mCellSize.y));
   if (atBottom) scrollCellVisible(Point2I(0, lines - 1));
}

void GuiConsole::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   (void)selected;
   (void)mouseOver;
   Con::ConsoleLogEntry* log = nullptr;
   U32 count = 0;
   Con::lockLog(log, count);
   // The lock stays held while drawing because the entry text lives in the log.
   if (cell.y >= 0 && cell.y < S32(count) && mProfile && mHeldFont)
   {
      const Con::ConsoleLogEntry& entry = log[cell.y];
      // Levels 0, 1 and 2 pick the normal, highlight and NA colours; other levels keep the
      // previous modulation.
      switch (entry.level)
      {
      case 0:
         dglSetBitmapModulation(mProfile->fontColor().toColorF());
         break;
      case 1:
         dglSetBitmapModulation(mProfile->fontColorHL().toColorF());
         break;
      case 2:
         dglSetBitmapModulation(mProfile->fontColorNA().toColorF());
         break;
      default:
         break;
      }
      dglDrawText(mHeldFont, Point2I(offset.x + 3, offset.y), entry.text, mProfile->mFontColors);
   }
   Con::unlockLog();
}

// ---------------------------------------------------------------------------
// Input line

GuiConsoleEditCtrl::GuiConsoleEditCtrl() : mUseSiblingScroller(true)
{
   mSinkAllKeyEvents = true;
}

void GuiConsoleEditCtrl::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Misc", "Scrolling of the log.");
   addField("useSiblingScroller", TypeBool, Offset(mUseSiblingScroller, GuiConsoleEditCtrl), 1, nullptr,
            "Pass Page Up and Page Down to the first scroll control under the same parent, so that they "
            "scroll the log while typing.");
   endGroup("Misc");
}

namespace
{
GuiScrollCtrl* findScrollCtrl(SimSet* group)
{
   for (SimSetIterator it(group); *it; ++it)
      if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(*it)) return scroll;
   return nullptr;
}
} // namespace

bool GuiConsoleEditCtrl::onKeyDown(const GuiEvent& event)
{
   requestRedraw();
   if (event.keyCode == KEY_TAB)
   {
      // The completion works in place on a line of at most 255 characters
      // (the limit given counts the terminator).
      char buffer[256];
      getTextBuffer().getCopyUTF8(buffer, sizeof(buffer));
      // Shift completes backwards; tabComplete edits the buffer in place and returns the new
      // cursor.
      const bool forward = (event.modifier & ModifierShift) == 0;
      const U32 cursor = Con::tabComplete(buffer, U32(getCursorPos()), sizeof(buffer), forward);
      setText(buffer);
      setCursorPos(S32(cursor));
      return true;
   }
   if ((event.keyCode == KEY_PAGE_DOWN || event.keyCode == KEY_PAGE_UP) && mUseSiblingScroller)
   {
      // Looked up on the first page key only, then kept: the first scroll control among the
      // parent's children.
      if (!mSiblingScroller)
      {
         if (GuiControl* parent = getParent()) mSiblingScroller = findScrollCtrl(parent);
      }
      if (mSiblingScroller) return mSiblingScroller->onKeyDown(event);
      // With none found the option turns off, so later page keys go to the edit box without
      // searching again.
      mUseSiblingScroller = false;
   }
   return Parent::onKeyDown(event);
}

// ---------------------------------------------------------------------------
// Expression label

GuiConsoleTextCtrl::GuiConsoleTextCtrl() : mExpression(nullptr), mHasResult(false) {}

void GuiConsoleTextCtrl::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Misc", "The expression shown.");
   addField("expression", TypeCaseString, Offset(mExpression, GuiConsoleTextCtrl), 1, nullptr,
            "Script expression evaluated every frame; the label shows its result.");
   endGroup("Misc");
}

void GuiConsoleTextCtrl::setText(const char* text)
{
   // The text becomes the expression, not the shown value; its result appears after the next
   // onPreRender.
   mExpression = text ? gStringTable->insert(text, true) : nullptr;
   if (!mProfile) return;
   GuiControlProfile* profile = mProfile;
   profile->incRefCount();
   mHeldFont = profile->mFont;
   requestRedraw();
   profile->decRefCount();
}

const char* GuiConsoleTextCtrl::getScriptValue()
{
   return mExpression ? mExpression : "";
}

void GuiConsoleTextCtrl::setScriptValue(const char* value)
{
   setText(value);
}

bool GuiConsoleTextCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   mHeldFont = mProfile ? mProfile->mFont : Resource<GFont>();
   return true;
}

void GuiConsoleTextCtrl::onSleep()
{
   Parent::onSleep();
   mHeldFont = Resource<GFont>();
}

void GuiConsoleTextCtrl::onPreRender()
{
   if (mExpression && mExpression[0])
   {
      // The expression is script: it may delete this control.
      GuiChainHold hold(this);
      // Assigning to $temp brings the value back as the evaluation's result; a null result shows
      // as empty.
      const char* result = Con::evaluatef("$temp = %s;", mExpression);
      if (hold.isGone()) return;
      mResult = result ? result : "";
      mHasResult = true;
   }
   // Nothing is sized or drawn before the first evaluation; an empty expression keeps the last
   // result.
   if (!mHasResult || !mProfile || !mHeldFont) return;
   GFont* font = mHeldFont;
   // Auto-sizing adds 4 px to text width and font height; e.g. 60 px of text in a 14 px font gives
   // 64 by 18.
   const S32 textHeight = S32(font->getHeight()) + 4;
   if (mProfile->mAutoSizeWidth)
   {
      const S32 height = mProfile->mAutoSizeHeight ? textHeight : mBounds.extent.y;
      resize(mBounds.point, Point2I(S32(font->getStrWidth(mResult.c_str())) + 4, height));
   }
   else if (mProfile->mAutoSizeHeight)
      resize(mBounds.point, Point2I(mBounds.extent.x, textHeight));
}

void GuiConsoleTextCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI rect(offset, mBounds.extent);
   if (mProfile && mProfile->mBorder)
   {
      dglDrawRectFill(rect, mProfile->mFillColor);
      dglDrawRect(rect, mProfile->mBorderColor);
   }
   dglDrawRectCorners(offset, Point2I(offset.x + rect.extent.x - 1, offset.y + rect.extent.y - 1),
                      ColorI(0, 0, 0, 0));
   if (mHasResult && mProfile && mHeldFont)
   {
      GFont* font = mHeldFont;
      const S32 textWidth = S32(font->getStrWidth(mResult.c_str()));
      Point2I local(2, 0);
      // Alignment 1 is right, 2 centred, else left with 2 px inset; e.g. 40 px of text in a 100 px
      // label sits at 58 or 30.
      if (mProfile->mAlignment == 1)
         local.x = rect.extent.x - textWidth - 2;
      else if (mProfile->mAlignment == 2)
         local.x = (rect.extent.x - textWidth) / 2;
      dglSetBitmapModulation(mProfile->fontColor().toColorF());
      dglDrawText(font, offset + local, mResult.c_str(), mProfile->mFontColors);
   }
   renderChildren(offset, updateRect);
}
