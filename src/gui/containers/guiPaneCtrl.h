#ifndef GUI_CONTAINERS_GUIPANECTRL_H
#define GUI_CONTAINERS_GUIPANECTRL_H

// A collapsible section: a header (thumb, caption, decorative bar) over one
// content child. A click on the header collapses the pane to the header's
// height and hides the child, or restores the saved size and shows it.
// Bitmap pieces: 0 thumb collapsed, 1 thumb expanded, 2-4 bar left end,
// middle and right end.

#include "core/resManager.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiPaneControl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiPaneControl();
   ~GuiPaneControl() override;

   DeclareConsoleClass(GuiPaneControl);
   static void initPersistFields();

   // variableName holds a language-table string id; unset or -1 changes
   // nothing.
   virtual void setCaptionID(const char* variableName);
   virtual void setCaptionID(S32 id);

   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;

   // Nothing without a child or when not collapsable.
   void setCollapsed(bool collapsed);
   bool isCollapsed() const { return mCollapsed; }
   // Thumb width and header height.
   const Point2I& getHeaderSize() const { return mThumbSize; }
   const Point2I& getSavedExtent() const { return mOriginalExtents; }
   bool isButtonHeld() const { return mButtonHeld; }

   InternedString mCaption;
   InternedString mCaptionID;
   bool mCollapsable;
   bool mBarBehindText;

private:
   bool inHeader(const Point2I& local) const;

   Resource<GFont> mFont;
   bool mCollapsed;
   Point2I mOriginalExtents;
   Point2I mThumbSize;
   bool mMouseOver;
   bool mButtonHeld;
};

#endif
