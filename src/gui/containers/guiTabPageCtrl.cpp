/*
 * Draws one page of a tab book, either as a tiled texture or as a fill, with its children on top.
 * Tab and Shift+Tab focus stays inside the page through the window's shared helper, and the last
 * control found is remembered. Ctrl+Tab looks among the parent's pages for the one whose index is
 * one higher, and wraps to index 0.
 */
#include "gui/containers/guiTabPageCtrl.h"

#include "dgl/dgl.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/editor/guiEditCtrl.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiTabPageCtrl);
ConsoleClassDoc(
    GuiTabPageCtrl,
    "One page of a GuiTabBookCtrl; its text is the label of its tab. Ctrl+Tab steps to the next page.");

GuiTabPageCtrl::GuiTabPageCtrl() : mTabIndex(-1)
{
   // Default title, which is also the tab's label.
   mInitialText = gStringTable->insert("TabPage", true);
   mBounds.extent.set(100, 200);
   mActive = true;
}

bool GuiTabPageCtrl::onWake()
{
   return Parent::onWake();
}

void GuiTabPageCtrl::onSleep()
{
   Parent::onSleep();
}

GuiControl* GuiTabPageCtrl::findHitControl(const Point2I& point, S32 initialLayer)
{
   return GuiControl::findHitControl(point, initialLayer);
}

void GuiTabPageCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile)
   {
      const RectI page(offset, mBounds.extent);
      RectI clip = page;
      if (clip.intersect(updateRect))
      {
         dglSetClipRect(clip);
         const TextureRef& texture = mProfile->mTextureHandle;
         const S32 tileWidth = S32(texture.getWidth());
         const S32 tileHeight = S32(texture.getHeight());
         // Tiling runs only for a texture profile without a bitmap array. The tiles start at the
         // top-left, and the clip rectangle trims those that hang over. Example: a page 100 wide
         // with 64-pixel tiles draws at x 0 and 64.
         if (texture && mProfile->mBitmapArrayRects.empty() && tileWidth > 0 && tileHeight > 0)
         {
            dglClearBitmapModulation();
            for (S32 y = 0; y < page.extent.y; y += tileHeight)
               for (S32 x = 0; x < page.extent.x; x += tileWidth)
                  dglDrawBitmap(texture, Point2I(offset.x + x, offset.y + y));
         }
         else
            dglDrawRectFill(page, mProfile->mFillColor);
      }
   }
   renderChildren(offset, updateRect);
}

void GuiTabPageCtrl::onMouseDown(const GuiEvent& event)
{
   requestRedraw();
   // The page only forwards the click to the child under the point and acts on nothing else.
   GuiControl* hit = findHitControl(toLocalPoint(event.mousePoint), -1);
   if (hit && hit != this) hit->onMouseDown(event);
}

void GuiTabPageCtrl::onMouseDownEditor(const GuiEvent&, Point2I)
{
   // A click in the editor selects the page itself rather than its tab book.
   if (GuiEditCtrl::isEditorActive()) GuiEditCtrl::setSelection(GuiEditCtrl::getCurrentEditor(), this);
}

GuiControl* GuiTabPageCtrl::findNextFocusable(GuiControl* current, bool)
{
   // mFirstResponder receives whatever control is found, so selectPage can give focus back to it
   // later.
   return GuiWindowCtrl::findFocusableWithin(this, mFirstResponder, current, true);
}

GuiControl* GuiTabPageCtrl::findPrevFocusable(GuiControl* current, bool)
{
   return GuiWindowCtrl::findFocusableWithin(this, mFirstResponder, current, false);
}

void GuiTabPageCtrl::selectPage()
{
   if (GuiControl* parent = getParent()) parent->reOrder(this, nullptr);
   // Only a remembered control gets the focus back.
   if (mFirstResponder) setFirstResponder(mFirstResponder);
}

bool GuiTabPageCtrl::onKeyDown(const GuiEvent& event)
{
   GuiControl* parent = getParent();
   // Ctrl+Tab needs a parent to search. Example: on the page with index 2 of pages 0 to 2, no page
   // has index 3, so the search wraps to index 0.
   if (event.keyCode == KEY_TAB && (event.modifier & ModifierCtrl) && parent)
   {
      GuiTabPageCtrl* target = nullptr;
      for (SimObject* member : *parent)
      {
         GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(member);
         // Pages with index -1 are outside a book and are never targets.
         if (page && page->mTabIndex >= 0 && page->mTabIndex == mTabIndex + 1)
         {
            target = page;
            break;
         }
      }
      if (!target)
         for (SimObject* member : *parent)
         {
            GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(member);
            if (page && page != this && page->mTabIndex == 0)
            {
               target = page;
               break;
            }
         }
      if (target)
      {
         target->selectPage();
         return true;
      }
   }
   // Any other key, or Ctrl+Tab with no target, goes to the text control's handling.
   return Parent::onKeyDown(event);
}
