#include "gui/containers/guiStackCtrl.h"

#include "console/consoleTypes.h"
#include "math/mathTypes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiStackControl);
ConsoleClassDoc(GuiStackControl,
                "Lays its children out in one column: each keeps its height, takes the stack's width and "
                "sits below the one before; the stack takes the total height.");

GuiStackControl::GuiStackControl() : mStackFromBottom(false), mPadding(0.0f), mRestacking(false)
{
   mMinExtent.set(60, 60);
}

void GuiStackControl::initPersistFields()
{
   addField("stackFromBottom", TypeBool, Offset(mStackFromBottom, GuiStackControl), 1, nullptr,
            "Pack the column against the stack's bottom edge instead of its top.");
   addField("padding", TypeF32, Offset(mPadding, GuiStackControl), 1, nullptr,
            "Gap in pixels between children.");
}

void GuiStackControl::addObject(SimObject* object)
{
   // The child's onWake may delete this control.
   GuiChainHold hold(this);
   Parent::addObject(object);
   if (!hold.isGone()) restack();
}

void GuiStackControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   requestRedraw();
   mBounds.point = newPosition;
   mBounds.extent.set(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y));
   if (GuiControl* parent = getParent()) parent->childResized(this);
   requestRedraw();
   restack();
}

void GuiStackControl::childResized(GuiControl*)
{
   restack();
}

bool GuiStackControl::onWake()
{
   if (!Parent::onWake()) return false;
   restack();
   return true;
}

void GuiStackControl::onSleep()
{
   Parent::onSleep();
}

void GuiStackControl::restack()
{
   // Resizing a child or the stack itself asks for another re-stack.
   if (mRestacking) return;
   mRestacking = true;

   const S32 width = mBounds.extent.x;
   // Top-down: y runs in the parent's coordinates; y and the total are both
   // truncated after every child, so fractional padding is lost at each step.
   const S32 top = mBounds.point.y;
   S32 y = top;
   S32 total = 0;
   Vector<GuiControl*> children;
   Vector<S32> offsets;
   for (SimObject* member : *this)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(member);
      if (!child) continue;
      children.push_back(child);
      offsets.push_back(y - top);
      child->resize(Point2I(0, y - top), Point2I(width, child->getExtent().y));
      const S32 height = child->getExtent().y;
      y = S32(F32(y) + F32(height) + mPadding);
      total = S32(F32(total) + F32(height) + mPadding);
   }

   if (!mStackFromBottom)
      resize(mBounds.point, Point2I(width, total));
   else
   {
      // Bottom-up: the same column shifted down until its end meets the
      // stack's bottom edge. The stack keeps its height unless the column
      // needs more, so no child is placed above the stack's top.
      if (total > mBounds.extent.y) resize(mBounds.point, Point2I(width, total));
      const S32 shift = mBounds.extent.y - total;
      for (U32 i = 0; i < children.size(); i++)
         children[i]->resize(Point2I(0, offsets[i] + shift), Point2I(width, children[i]->getExtent().y));
   }
   mRestacking = false;
}
