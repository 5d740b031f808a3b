/*
 * Shows one tab page at a time and draws a strip of tabs for them. mPages mirrors the book's
 * GuiTabPageCtrl children in the order they were added. onChildAdded, removeObject and
 * onChildRemoved keep that list and each page's index current, and move any non-page child
 * somewhere else. Tab and page rectangles come from the extent and the three tab fields. They are
 * computed again on add, wake and resize, and whenever a field changes before a draw. Every
 * child's bounds are set straight to the page rectangle. selectPage is the one path that hides
 * pages and calls the script.
 */
#include "gui/containers/guiTabBookCtrl.h"

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "gui/containers/guiTabPageCtrl.h"
#include "gui/editor/guiEditCtrl.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiTabBookCtrl);
ConsoleClassDoc(GuiTabBookCtrl,
                "Shows one of its GuiTabPageCtrl children at a time under or over a strip of tabs, one tab "
                "per page labelled with the page's text; clicking a tab shows its page.");

namespace
{
// Names the TabPosition field accepts, matched to the enum values.
const EnumValueTable::Value gTabPositionValues[] = {
    {GuiTabBookCtrl::AlignTop, "Top"},
    {GuiTabBookCtrl::AlignBottom, "Bottom"},
};
const EnumValueTable gTabPositionTable = {2, gTabPositionValues};
} // namespace

// The "last" values match the defaults, so checkTabGeometry sees no change until a field is
// edited.
GuiTabBookCtrl::GuiTabBookCtrl()
    : mTabPosition(AlignTop), mTabHeight(24), mTabWidth(64), mActivePage(nullptr), mHoverTab(nullptr),
      mLastTabPosition(AlignTop), mLastTabHeight(24), mLastTabWidth(64)
{
   mBounds.extent.set(400, 300);
}

GuiTabBookCtrl::~GuiTabBookCtrl() {}

void GuiTabBookCtrl::initPersistFields()
{
   addField("TabPosition", TypeEnum, Offset(mTabPosition, GuiTabBookCtrl), 1, &gTabPositionTable,
            "Where the strip of tabs sits: Top or Bottom.");
   addField("TabHeight", TypeS32, Offset(mTabHeight, GuiTabBookCtrl), 1, nullptr,
            "Height in pixels of the strip of tabs.");
   addField("TabWidth", TypeS32, Offset(mTabWidth, GuiTabBookCtrl), 1, nullptr,
            "Width in pixels of each tab; 0 or less shows no tabs. The strip holds as many tabs as its width "
            "allows: pages past that have no tab to click.");
}

bool GuiTabBookCtrl::onAdd()
{
   // The rectangles are computed here so pages added before the book wakes already get a page
   // area.
   if (!Parent::onAdd()) return false;
   computeRects();
   return true;
}

void GuiTabBookCtrl::onRemove()
{
   Parent::onRemove();
}

bool GuiTabBookCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // Builds the piece rectangles that onRender checks to decide whether the tabs are skinned.
   mProfile->constructBitmapArray();
   computeRects();
   return true;
}

void GuiTabBookCtrl::onSleep()
{
   Parent::onSleep();
}

// ---------------------------------------------------------------------------
// Geometry

void GuiTabBookCtrl::computeRects()
{
   // Example: height 300 and TabHeight 24 give a strip (0,0,w,24) and a page area (0,24,w,276) at
   // the top; at the bottom the strip moves to y 276 and the pages start at 0.
   const S32 width = mBounds.extent.x;
   const S32 height = mBounds.extent.y;
   if (mTabPosition == AlignBottom)
   {
      mTabRect.set(0, height - mTabHeight, width, mTabHeight);
      mPageRect.set(0, 0, width, height - mTabHeight);
   }
   else
   {
      mTabRect.set(0, 0, width, mTabHeight);
      mPageRect.set(0, mTabHeight, width, height - mTabHeight);
   }
   // Recording the fields used lets checkTabGeometry notice a later script edit.
   mLastTabPosition = mTabPosition;
   mLastTabHeight = mTabHeight;
   mLastTabWidth = mTabWidth;
}

void GuiTabBookCtrl::checkTabGeometry()
{
   // Running resize with the same bounds recomputes both rectangles and snaps every child to the
   // new page area.
   if (mTabPosition != mLastTabPosition || mTabHeight != mLastTabHeight || mTabWidth != mLastTabWidth)
      resize(mBounds.point, mBounds.extent);
}

void GuiTabBookCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // The parent's resize runs first, so mBounds.extent is already the new size when the rectangles
   // are derived.
   Parent::resize(newPosition, newExtent);
   computeRects();
   // Pages take the page area as it is; their own resize does not run.
   for (SimObject* member : *this)
      if (GuiControl* child = dynamic_cast<GuiControl*>(member)) child->mBounds = mPageRect;
}

void GuiTabBookCtrl::childResized(GuiControl* child)
{
   // A child that resizes itself is put back over the page area.
   if (child) child->mBounds = mPageRect;
}

void GuiTabBookCtrl::onPreRender()
{
   checkTabGeometry();
}

S32 GuiTabBookCtrl::getTabSlotCount() const
{
   if (mTabWidth <= 0) return 0;
   // Rounds up, so a partly visible tab still counts. Example: a strip 150 wide with tabs 64 wide
   // gives 3 slots, and the strip clip cuts the third tab at 22 pixels.
   return (mTabRect.extent.x + mTabWidth - 1) / mTabWidth;
}

// ---------------------------------------------------------------------------
// Pages

void GuiTabBookCtrl::onChildAdded(GuiControl* child)
{
   // A page added twice keeps its first place and index. Every add, new or repeated, selects the
   // page and so calls onTabSelected.
   if (GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(child))
   {
      // The page is placed in the page area before it is shown.
      page->mBounds = mPageRect;
      if (!mPages.contains(page))
      {
         page->setPageIndex(S32(mPages.size()));
         mPages.push_back(page);
      }
      selectPage(page);
      return;
   }

   // A control that is not a page is taken out of the book. It goes to the active page, else to
   // the book's parent, else to the GUI group.
   Con::warnf("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page");
   removeObject(child);
   if (mActivePage)
   {
      mActivePage->addObject(child);
      return;
   }
   Con::warnf("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign ownership of new child "
              "control to, placing on parent");
   if (GuiControl* parent = getParent())
      parent->addObject(child);
   else if (SimGroup* guiGroup = Sim::getGuiGroup())
      // Without a parent the control stays owned, among the free controls.
      guiGroup->addObject(child);
}

void GuiTabBookCtrl::dropPage(GuiControl* child)
{
   // A child that is not a page, or is not in the list, is ignored. A second call for the same
   // page therefore does nothing.
   GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(child);
   const S32 index = page ? mPages.find(page) : -1;
   if (index < 0) return;
   mPages.erase(U32(index));
   page->setPageIndex(-1);
   // Pages are numbered by their order in the list, for Ctrl+Tab.
   for (U32 i = 0; i < mPages.size(); i++)
      mPages[i]->setPageIndex(S32(i));
   // Hover and active pointers are cleared so they never refer to a page outside the list.
   if (mHoverTab == page) mHoverTab = nullptr;
   if (mActivePage == page) mActivePage = nullptr;
   // The first page stands in, neither shown nor announced.
   if (!mActivePage && !mPages.empty()) mActivePage = mPages[0];
}

void GuiTabBookCtrl::onChildRemoved(GuiControl* child)
{
   dropPage(child);
}

void GuiTabBookCtrl::removeObject(SimObject* object)
{
   // The child's onSleep may delete the child or this control: the child
   // and every group above it stay readable to the end.
   GuiChainHold hold(object);
   // Checking isRemoved before and after tells whether removing the child took the book down too.
   // In that case mPages is left alone.
   const bool going = isRemoved();
   Parent::removeObject(object);
   if (!going && isRemoved()) return;
   // Also runs when onChildRemoved has already dropped the page; dropPage then finds nothing.
   if (GuiControl* child = dynamic_cast<GuiControl*>(object)) dropPage(child);
}

void GuiTabBookCtrl::selectPage(GuiTabPageCtrl* page)
{
   // A page not in the list leaves every page hidden and calls no script.
   GuiTabPageCtrl* selected = nullptr;
   for (GuiTabPageCtrl* candidate : mPages)
   {
      if (candidate == page)
      {
         mActivePage = candidate;
         candidate->setVisible(true);
         selected = candidate;
      }
      else
         candidate->setVisible(false);
   }
   // The script runs last: it may change the book.
   if (selected)
   {
      char text[512];
      // Copies the title into a local buffer of 511 characters plus terminator before the script
      // runs, because the script may change the page.
      dSprintf(text, sizeof(text), "%s", selected->getText());
      Con::executef(this, 2, "onTabSelected", text);
   }
}

void GuiTabBookCtrl::addNewPage()
{
   // addObject below reaches onChildAdded, which lists and selects the page.
   GuiTabPageCtrl* page = new GuiTabPageCtrl;
   // As a script would set it (an unknown name gives the default profile).
   page->setModStaticFields(true);
   page->setDataField(gStringTable->insert("profile"), nullptr, "GuiTabPageProfile");
   // The page has no id before it is registered: every name ends in "_0".
   char name[64];
   dSprintf(name, sizeof(name), "TabBookPage%d_%d", S32(getId()), S32(page->getId()));
   if (!page->registerObject(name))
   {
      Con::errorf("GuiTabBookCtrl::addPage - could not register a new page");
      delete page;
      return;
   }
   addObject(page);
}

// ---------------------------------------------------------------------------
// Mouse

GuiTabPageCtrl* GuiTabBookCtrl::findHitTab(const Point2I& point)
{
   // Both a non-positive tab width and a point outside the strip return null before any division.
   if (mTabWidth <= 0 || !mTabRect.pointInRect(point)) return nullptr;
   const S32 x = point.x - mTabRect.point.x;
   if (x < 0) return nullptr;
   // Example: TabWidth 64 and x 130 give index 2, the third page. An index past the last page
   // returns null.
   const S32 index = x / mTabWidth;
   if (U32(index) >= mPages.size()) return nullptr;
   return mPages[U32(index)];
}

void GuiTabBookCtrl::onMouseDown(const GuiEvent& event)
{
   if (GuiTabPageCtrl* page = findHitTab(toLocalPoint(event.mousePoint))) selectPage(page);
}

void GuiTabBookCtrl::onMouseMove(const GuiEvent& event)
{
   const Point2I local = toLocalPoint(event.mousePoint);
   // Hover changes only while the point is inside the strip; onMouseLeave clears it.
   if (mTabRect.pointInRect(local)) mHoverTab = findHitTab(local);
   Parent::onMouseMove(event);
}

void GuiTabBookCtrl::onMouseLeave(const GuiEvent&)
{
   mHoverTab = nullptr;
}

void GuiTabBookCtrl::onRightMouseDown(const GuiEvent& event)
{
   // An inactive book ignores the right button entirely.
   if (!mActive) return;
   setFirstResponder();
   GuiControl* hit = findHitControl(toLocalPoint(event.mousePoint), mLayer - 1);
   // The script runs only when a control other than the book itself is hit.
   if (hit && hit != this) Con::executef(this, 1, "onClearSelected");
}

void GuiTabBookCtrl::onMouseDownEditor(const GuiEvent& event, Point2I offset)
{
   // The editor passes the point in its own coordinates and its origin.
   if (GuiTabPageCtrl* page = findHitTab(toLocalPoint(event.mousePoint + offset))) selectPage(page);
   // When the book is the editor's add set, the editor's selection moves to the active page.
   if (!GuiEditCtrl::isEditorActive()) return;
   GuiEditCtrl* editor = GuiEditCtrl::getCurrentEditor();
   if (GuiEditCtrl::isCurrentAddSet(editor, this) && mActivePage)
      GuiEditCtrl::setSelection(editor, mActivePage);
}

// ---------------------------------------------------------------------------
// Drawing

void GuiTabBookCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Picks up field edits made since the last frame before anything is drawn. The bitmap
   // modulation is saved here and restored at the end.
   checkTabGeometry();
   ColorI saved;
   dglGetBitmapModulation(saved);
   dglClearBitmapModulation();

   const bool bottom = mTabPosition == AlignBottom;
   const RectI strip(offset + mTabRect.point, mTabRect.extent);
   RectI stripClip = strip;
   if (mProfile && stripClip.intersect(updateRect))
   {
      dglSetClipRect(stripClip);
      // Skinning needs exactly three pieces and a texture; any other profile draws the tabs as
      // filled rectangles.
      const bool skinned = mProfile->mBitmapArrayRects.size() == 3 && mProfile->mTextureHandle;
      const S32 slots = getTabSlotCount();
      // Stops at whichever is smaller, the number of pages or the number of slots.
      for (S32 i = 0; U32(i) < mPages.size() && i < slots; i++)
      {
         GuiTabPageCtrl* page = mPages[U32(i)];
         // Tab i starts i * TabWidth from the strip's left edge. Example: width 64 gives x offsets
         // 0, 64 and 128.
         const RectI tab(strip.point.x + i * mTabWidth, strip.point.y, mTabWidth, mTabHeight);
         if (skinned)
         {
            const S32 piece = page == mActivePage ? 0 : page == mHoverTab ? 2 : 1;
            dglClearBitmapModulation();
            // A bottom strip draws the same pieces flipped vertically.
            dglDrawBitmapStretchSR(mProfile->mTextureHandle, tab, mProfile->mBitmapArrayRects[U32(piece)],
                                   bottom ? GFlip_Y : GFlip_None);
         }
         else
            dglDrawRectFill(tab, page == mActivePage ? mProfile->mFillColor
                                 : page == mHoverTab ? mProfile->mFillColorHL
                                                     : mProfile->mFillColorNA);
         // Each label is drawn in the profile's font colour over its own tab rectangle.
         dglSetBitmapModulation(mProfile->fontColor().toColorF());
         renderJustifiedText(page->getText(), tab.point, tab.extent);
      }
   }

   const RectI area(offset + mPageRect.point, mPageRect.extent);
   RectI areaClip = area;
   // The same fallback as dropPage covers a book whose active page was never set.
   if (!mActivePage && !mPages.empty()) mActivePage = mPages[0];
   if (mActivePage)
   {
      // A page made active without being selected shows once drawn, so
      // the mouse reaches what is on screen.
      mActivePage->mVisible = true;
      if (areaClip.intersect(updateRect))
      {
         dglSetClipRect(areaClip);
         // The page is drawn at the page area's screen position.
         mActivePage->onRender(area.point, area);
      }
   }
   else if (mProfile && areaClip.intersect(updateRect))
   {
      dglSetClipRect(areaClip);
      dglDrawRectFill(area, mProfile->mFillColor);
   }
   dglSetBitmapModulation(saved.toColorF());
}

ConsoleMethod(GuiTabBookCtrl, addPage, void, 2, 2, "(no arguments expected)")
{
   object->addNewPage();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    GuiTabBookCtrl, onTabSelected, "%this, %text", "the control",
    "When a page is selected (clicked, selectPage, or a page added to the book); %text is the page's title.");
ConsoleCallbackDoc(GuiTabBookCtrl, onClearSelected, "%this", "the control",
                   "When the active book is right-clicked over a page, or a control on one, that the mouse finds "
                   "(its profile is modal). The search looks below the book's own layer, so a book in a dialog "
                   "pushed on a layer above 0, whose pages share its layer, never calls it.");
