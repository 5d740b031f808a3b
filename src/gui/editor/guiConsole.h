#ifndef GUI_EDITOR_GUICONSOLE_H
#define GUI_EDITOR_GUICONSOLE_H

// On-screen views of the script console: the log view (one row per logged
// line, coloured by level, following the end of the log), the input line
// (tab completion, page keys for the log's scroll control) and a label that
// shows the value of a script expression.

#include "console/simObject.h"
#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiArrayCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"

#include <string>

class GuiConsole : public GuiArrayCtrl
{
   typedef GuiArrayCtrl Parent;

public:
   GuiConsole();

   DeclareConsoleClass(GuiConsole);

   bool onWake() override;
   void onPreRender() override;
   void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

private:
   // Widest of the log lines start..end plus 6; 0 for an empty or bad range.
   S32 getMaxWidth(S32 start, S32 end);

   Resource<GFont> mHeldFont;
};

class GuiConsoleEditCtrl : public GuiTextEditCtrl
{
   typedef GuiTextEditCtrl Parent;

public:
   GuiConsoleEditCtrl();

   DeclareConsoleClass(GuiConsoleEditCtrl);
   static void initPersistFields();

   bool onKeyDown(const GuiEvent& event) override;

   bool mUseSiblingScroller;

private:
   // Clears itself when the scroll control is deleted.
   SimObjectPtr<GuiScrollCtrl> mSiblingScroller;
};

class GuiConsoleTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiConsoleTextCtrl();

   DeclareConsoleClass(GuiConsoleTextCtrl);
   static void initPersistFields();

   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;
   virtual void setText(const char* text);

   const char* getResult() const { return mResult.c_str(); }

   InternedString mExpression;

private:
   std::string mResult;
   bool mHasResult;
   Resource<GFont> mHeldFont;
};

#endif
