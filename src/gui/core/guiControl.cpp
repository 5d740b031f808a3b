/*
 * Base GUI control. It registers each control with the console and the GUI group, keeps its
 * rectangle in parent coordinates and passes size changes down to its children through their
 * sizing modes, and wakes or sleeps whole subtrees as they join or leave an awake parent. Keyboard
 * focus is a chain of mFirstResponder pointers running up to the canvas, and accelerator keys are
 * collected into the canvas's map. Drawing paints the profile's fill and border, then the children
 * clipped to the update rectangle. Many walks can run script that deletes controls, so they pin
 * the ancestor chain with GuiChainHold and iterate ChildSnapshot copies that check each child
 * again. A profile use is taken on wake and given back on sleep, so only awake controls hold one.
 */
#include "gui/core/guiControl.h"

#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiCanvas.h"
#include "i18n/lang.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"
#include "sim/actionMap.h"
#include "console/consoleDoc.h"

#include <cmath>
#include <cstring>

ImplementConsoleClass(GuiControl);
ConsoleClassDoc(GuiControl,
                "The base of every GUI control: a rectangle in its parent with a profile that gives its "
                "look, rules for how it follows its parent's resizing, and the script hooks (command, "
                "variable, accelerator key) that tie it to the game. A plain GuiControl draws only its "
                "profile's fill and border and is used to group other controls. The mouse finds a control "
                "only when its profile has modal set (GuiControlProfile.modal).");

namespace
{
   // Script names for HorizSizing. The enum values are the mode numbers that sizeAxis switches on.
   const EnumValueTable::Value gHorizSizingValues[] = {
      {GuiControl::horizResizeRight, "right"},
      {GuiControl::horizResizeWidth, "width"},
      {GuiControl::horizResizeLeft, "left"},
      {GuiControl::horizResizeCenter, "center"},
      {GuiControl::horizResizeRelative, "relative"},
   };
   // The count must match the number of entries in gHorizSizingValues.
   const EnumValueTable gHorizSizingTable = {5, gHorizSizingValues};

   const EnumValueTable::Value gVertSizingValues[] = {
      {GuiControl::vertResizeBottom, "bottom"},
      {GuiControl::vertResizeHeight, "height"},
      {GuiControl::vertResizeTop, "top"},
      {GuiControl::vertResizeCenter, "center"},
      {GuiControl::vertResizeRelative, "relative"},
   };
   // The count must match the number of entries in gVertSizingValues.
   const EnumValueTable gVertSizingTable = {5, gVertSizingValues};

   // Low byte of trunc(value * scale); out-of-range products wrap like the
   // 32-bit conversion they stand for instead of being undefined.
   U8 lowByteOfTrunc(F32 value, F32 scale)
   {
      // Worked values: 1.0 at scale 255 gives 255 (0xFF), and 2.0 gives 510, whose low byte is
      // 254. -1.0 gives -255, whose two's-complement low byte is 0x01.
      F64 product = std::trunc(F64(value) * F64(scale));
      // NaN and infinite products yield 0.
      if (!std::isfinite(product))
         return 0;
      // fmod keeps the sign and bounds the magnitude below 2^32, so the S64 cast stays in range
      // and a negative value keeps its two's-complement low byte.
      product = std::fmod(product, 4294967296.0);
      return U8(S64(product) & 0xFF);
   }

   // A null pointer and a zero-length string are treated alike.
   bool isEmpty(const char* text) { return !text || !text[0]; }

   U32 utf8CharacterCount(const char* text)
   {
      U32 count = 0;
      // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte
      // character counts once. "a" followed by a two-byte letter gives 2.
      for (const U8* p = reinterpret_cast<const U8*>(text); *p; p++)
         if ((*p & 0xC0) != 0x80)
            count++;
      return count;
   }

   // Tab search scratch shared by every control (not re-entrant); a walk
   // that runs script may see them go. Never destroyed: one still set at
   // exit must not reach the notification pool after it has gone.
   SimObjectPtr<GuiControl>& prevResponder()
   {
      static SimObjectPtr<GuiControl>* const scratch = new SimObjectPtr<GuiControl>;
      return *scratch;
   }

   SimObjectPtr<GuiControl>& curResponder()
   {
      static SimObjectPtr<GuiControl>* const scratch = new SimObjectPtr<GuiControl>;
      return *scratch;
   }

   // The members at one moment, each checked again before use: children may
   // be deleted while a walk runs (a failed wake deletes the control).
   class ChildSnapshot
   {
   public:
      // Records each member with its id at construction. The static_cast relies on addObject
      // admitting only GuiControls.
      explicit ChildSnapshot(SimSet* set) : mSet(set)
      {
         for (SimObject* member : *set)
            mEntries.push_back({static_cast<GuiControl*>(member), member->getId()});
      }
      U32 size() const { return mEntries.size(); }
      // Null once the child is gone.
      GuiControl* get(U32 index) const
      {
         const Entry& entry = mEntries[index];
         // A registered child counts as alive only while its id still resolves to the same
         // pointer, so a freed object whose address was reused is rejected.
         if (entry.id)
            return Sim::findObjectById(entry.id) == entry.control ? entry.control : nullptr;
         // Unregistered entries (id 0) fall back to checking that the pointer is still a member of
         // the set.
         return mSet->isMember(entry.control) ? entry.control : nullptr;
      }

   private:
      struct Entry
      {
         GuiControl* control;
         SimObjectId id;
      };
      SimSet* mSet;
      Vector<Entry> mEntries;
   };
}

// mObject stays null for a null object or one already being removed. Every ancestor group that is
// not being removed is held as well as the object itself.
GuiChainHold::GuiChainHold(SimObject* object)
    : mObject(object && !object->isRemoved() ? object : nullptr)
{
   // An object already being removed is kept by the removal further up the
   // stack; a hold taken and let go inside its deleteObject would free it
   // there and then.
   for (SimObject* walk = object; walk; walk = walk->getGroup())
      if (!walk->isRemoved())
      {
         walk->hold();
         mChain.push_back(walk);
      }
}

GuiChainHold::~GuiChainHold()
{
   // Each hold taken in the constructor is given back once.
   for (SimObject* held : mChain)
      held->release();
}

// Defaults: a 64 x 64 rectangle at the parent's origin, a minimum of 8 x 2, right/bottom sizing,
// visible, inactive and asleep. The string fields point at string table entries, so they are never
// null.
GuiControl::GuiControl()
   : mProfile(nullptr), mTooltipProfile(nullptr), mHorizSizing(horizResizeRight),
     mVertSizing(vertResizeBottom), mBounds(0, 0, 64, 64), mMinExtent(8, 2), mVisible(true),
     mConsoleVariable(gStringTable->insert("")), mConsoleCommand(gStringTable->insert("")),
     mAltConsoleCommand(gStringTable->insert("")), mAcceleratorKey(gStringTable->insert("")),
     mTooltip(gStringTable->insert("")), mAlpha(1.0f), mModColor(1.0f, 1.0f, 1.0f, 1.0f),
     mLangTableName(gStringTable->insert("")), mLayer(0), mAwake(false), mActive(false),
     mFirstResponder(nullptr), mLangTable(nullptr)
{
}

// The profiles stay held to the end: a deleted one is freed here.
GuiControl::~GuiControl()
{
   clearProfileSlot(mTooltipProfile);
   clearProfileSlot(mProfile);
}

// Fields are bound by offset into the object, so the inspector and scripts write the members
// directly. A change goes through inspectPreApply and inspectPostApply, which re-wake an awake
// control.
void GuiControl::initPersistFields()
{
   addGroup("Parent", "Placement, look and script bindings shared by every control.");
   addField("Profile", TypeGuiProfile, Offset(mProfile, GuiControl), 1, nullptr,
            "The GuiControlProfile that gives the control its font, colours, border, bitmap and sounds. Empty: "
            "on waking the control takes the profile named after its class (GuiTextEditCtrl takes "
            "GuiTextEditProfile), else GuiDefaultProfile; with neither it cannot wake and is deleted.");
   addField("HorizSizing", TypeEnum, Offset(mHorizSizing, GuiControl), 1, &gHorizSizingTable,
            "How the control follows a change of its parent's width: right keeps its left edge and width, "
            "width stretches it, left keeps its right margin, center keeps it centred, relative scales "
            "position and width.");
   addField("VertSizing", TypeEnum, Offset(mVertSizing, GuiControl), 1, &gVertSizingTable,
            "How the control follows a change of its parent's height: bottom keeps its top edge and height, "
            "height stretches it, top keeps its bottom margin, center keeps it centred, relative scales "
            "position and height.");
   addField("Position", TypePoint2I, Offset(mBounds.point, GuiControl), 1, nullptr,
            "Top-left corner in pixels, relative to the parent's top-left corner.");
   addField("Extent", TypePoint2I, Offset(mBounds.extent, GuiControl), 1, nullptr,
            "Width and height in pixels.");
   addField("MinExtent", TypePoint2I, Offset(mMinExtent, GuiControl), 1, nullptr,
            "Smallest width and height in pixels the control may be resized to.");
   addField("Visible", TypeBool, Offset(mVisible, GuiControl), 1, nullptr,
            "Whether the control and its children are drawn and can be found by the mouse; a visible control "
            "gets the mouse only when its profile has modal set (GuiControlProfile.modal).");
   addDeprecatedField("Modal", "Accepted from old scripts and ignored: whether the mouse finds a control is set "
                               "by its profile's modal field (GuiControlProfile.modal).");
   addDeprecatedField("SetFirstResponder", "Accepted from old scripts and ignored: makeFirstResponder gives a "
                                           "control the keyboard focus.");
   addField("Variable", TypeString, Offset(mConsoleVariable, GuiControl), 1, nullptr,
            "Name of a console variable the control shows and sets (a slider's value, an edit box's text, a "
            "check box's state); empty for none.");
   addField("Command", TypeString, Offset(mConsoleCommand, GuiControl), 1, nullptr,
            "Script evaluated when the control acts (a button is clicked, a slider let go); $ThisControl "
            "holds the control's id. Empty calls the control's onAction method instead.");
   addField("AltCommand", TypeString, Offset(mAltConsoleCommand, GuiControl), 1, nullptr,
            "Second script, evaluated on the control's other action: a double click in lists, Return in edit "
            "boxes, each move of a slider.");
   addField("Accelerator", TypeString, Offset(mAcceleratorKey, GuiControl), 1, nullptr,
            "Key that acts like a click on the control while it is awake, in action-map form such as "
            "\"escape\", \"ctrl s\" or \"return\"; empty for none.");
   addField("tooltipprofile", TypeGuiProfile, Offset(mTooltipProfile, GuiControl), 1, nullptr,
            "Profile of the tooltip box; empty uses the control's own profile.");
   addField("tooltip", TypeString, Offset(mTooltip, GuiControl), 1, nullptr,
            "Text shown in a box near the cursor when the mouse rests on the control; empty for none.");
   addField(
       "alpha", TypeF32, Offset(mAlpha, GuiControl), 1, nullptr,
       "Opacity from 0 (invisible) to 1 (opaque): it fades the "
       "fill of an opaque profile, the text of labels (GuiTextCtrl), buttons, check boxes, list boxes and "
       "tab books and its shadow, and what the bitmap controls, bitmap buttons, markup text (GuiMLTextCtrl), "
       "the radar and the map draw. Other controls ignore it. setAlpha also sets it on the children.");
   addField(
       "modColor", TypeColorF, Offset(mModColor, GuiControl), 1, nullptr,
       "Colour (red green blue alpha, each 0 to 1) multiplied into what bitmap controls, bitmap buttons, "
       "text labels (GuiTextCtrl), the radar and the map draw; other controls ignore it. Text labels "
       "multiply their text by its alpha and by alpha, the others take alpha instead. 1 1 1 1 leaves them as "
       "they are.");
   endGroup("Parent");

   addGroup("I18N", "Where the control finds its texts in other languages.");
   addField("langTableMod", TypeString, Offset(mLangTableName, GuiControl), 1, nullptr,
            "Name of the language table for this control and its children, looked up through the variable "
            "$I18N::name; empty uses the parent's.");
   endGroup("I18N");
}

// ---------------------------------------------------------------------------
// Registration and the tree

bool GuiControl::onAdd()
{
   // A failed parent registration stops here, before the namespace link, the GUI group or any
   // script runs.
   if (!Parent::onAdd())
      return false;

   // Script methods defined for the object's name apply to it and fall back
   // to the class.
   const char* name = getName();
   AbstractClassRep* rep = getClassRep();
   // The link is tried only for named controls. mNameSpace switches only when linking the name to
   // the class namespace succeeds.
   if (!isEmpty(name) && rep && Con::linkNamespaces(rep->getClassName(), name))
      mNameSpace = Con::lookupNamespace(name);

   if (SimGroup* guiGroup = Sim::getGuiGroup())
      guiGroup->addObject(this);
   // The script's onAdd runs after the control has been put in the GUI group.
   Con::executef(this, 1, "onAdd");
   return !isRemoved(); // the script may have deleted it
}

void GuiControl::onRemove()
{
   // The script sees the control while it still holds its focus and place in the tree.
   Con::executef(this, 1, "onRemove");
   clearFirstResponder();
   // The group's removal unregisters the children detached from this
   // control, so they could no longer give up the focus, the mouse lock or
   // their profile uses; sleeping the subtree first keeps the canvas from
   // holding pointers to deleted controls.
   if (mAwake)
      sleep();
   Parent::onRemove();
   // The parent hook runs last, after the SimGroup removal.
   if (GuiControl* parent = getParent())
      parent->onChildRemoved(this);
}

void GuiControl::inspectPreApply()
{
   // The canvas is skipped. For other awake controls onSleep gives back the profile use and the
   // focus, and mAwake is set true again only to mark the control for re-waking in
   // inspectPostApply.
   if (mAwake && !dynamic_cast<GuiCanvas*>(this))
   {
      // Its onSleep may delete the control.
      GuiChainHold hold(this);
      onSleep();
      if (!hold.isGone())
         mAwake = true;
   }
}

void GuiControl::inspectPostApply()
{
   if (mAwake && !dynamic_cast<GuiCanvas*>(this))
   {
      // onWake refuses an awake control, so the flag is cleared first. Its result is ignored here,
      // so a failed wake after inspection does not delete the control.
      mAwake = false;
      onWake();
   }
}

void GuiControl::addObject(SimObject* object)
{
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   // Objects that are not GuiControls and controls that are already children are ignored without a
   // message.
   if (!control || control->getGroup() == this)
      return;
   Parent::addObject(object);
   // A child whose wake fails is deleted on the spot.
   SimObjectPtr<GuiControl> child = control;
   // A control added to an awake parent wakes together with its whole subtree.
   if (mAwake)
      control->awaken();
   // The hook goes to the child's current parent, which may no longer be this control if a wake
   // script moved it.
   if (!child.isNull())
      if (GuiControl* parent = child->getParent())
         parent->onChildAdded(child);
}

void GuiControl::removeObject(SimObject* object)
{
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   // Only a child of this awake control is put to sleep. It sleeps before it is detached, so its
   // findCanvas still reaches the canvas while it gives up the focus and the mouse lock.
   if (mAwake && control && control->getGroup() == this)
   {
      // A removal from inside its onSleep took it out already.
      GuiChainHold hold(control);
      control->sleep();
      if (hold.isGone())
         return;
   }
   Parent::removeObject(object);
}

GuiControl* GuiControl::getParent()
{
   // Null when the group is not a GuiControl, for example the GUI group that onAdd puts controls
   // in.
   return dynamic_cast<GuiControl*>(getGroup());
}

GuiCanvas* GuiControl::findCanvas()
{
   GuiControl* root = this;
   while (GuiControl* parent = root->getParent())
      root = parent;
   // Null when the topmost GuiControl ancestor is not a canvas, for example a dialog that is not
   // pushed. Every canvas-dependent method then does nothing.
   return dynamic_cast<GuiCanvas*>(root);
}

bool GuiControl::controlIsChild(GuiControl* child)
{
   // Depth-first search of the whole subtree; a control counts as its own child.
   if (child == this)
      return true;
   for (SimObject* member : *this)
      if (static_cast<GuiControl*>(member)->controlIsChild(child))
         return true;
   return false;
}

// ---------------------------------------------------------------------------
// Coordinates and redraw

Point2I GuiControl::toScreenPoint(const Point2I& point)
{
   Point2I result = point;
   // Adds the position of this control and of every ancestor, the root included. Example: (5, 5)
   // in a control at (10, 20), inside a dialog at (100, 0) on a canvas at (0, 0), gives (115, 25).
   for (GuiControl* control = this; control; control = control->getParent())
      result = result + control->mBounds.point;
   return result;
}

Point2I GuiControl::toLocalPoint(const Point2I& point)
{
   Point2I result = point;
   // The exact inverse of toScreenPoint: it subtracts the same chain of positions.
   for (GuiControl* control = this; control; control = control->getParent())
      result = result - control->mBounds.point;
   return result;
}

void GuiControl::requestRedraw()
{
   // The rectangle is in the control's own coordinates, covering its whole extent.
   redrawRect(RectI(Point2I(0, 0), mBounds.extent));
}

void GuiControl::redrawRect(const RectI& rect)
{
   GuiCanvas* canvas = findCanvas();
   if (!canvas)
      return;
   const Point2I corner = toScreenPoint(rect.point);
   // The region is queued in screen coordinates. A control with no canvas queues nothing.
   canvas->addUpdateRegion(corner.x, corner.y, rect.extent.x, rect.extent.y);
}

bool GuiControl::isFirstResponder()
{
   GuiCanvas* canvas = findCanvas();
   // Compares against the canvas's responder rather than the parent chain, so a control that a
   // parent still points at is not the focus unless the canvas agrees.
   return canvas && canvas->getFirstResponder() == this;
}

bool GuiControl::isMouseLocked()
{
   GuiCanvas* canvas = findCanvas();
   return canvas && canvas->getMouseLockedControl() == this;
}

void GuiControl::mouseLock()
{
   if (GuiCanvas* canvas = findCanvas())
      canvas->mouseLock(this);
}

void GuiControl::mouseUnlock()
{
   if (GuiCanvas* canvas = findCanvas())
      canvas->mouseUnlock(this);
}

bool GuiControl::cursorInControl()
{
   GuiCanvas* canvas = findCanvas();
   if (!canvas)
      return false;
   const Point2I cursor = canvas->getCursorPos();
   const Point2I corner = toScreenPoint(Point2I(0, 0));
   // Half-open test in screen coordinates: the right and bottom edges lie outside.
   return cursor.x >= corner.x && cursor.y >= corner.y && cursor.x < corner.x + mBounds.extent.x &&
          cursor.y < corner.y + mBounds.extent.y;
}

// ---------------------------------------------------------------------------
// Profile, visibility, activity

void GuiControl::setControlProfile(GuiControlProfile* profile)
{
   // Setting the same profile again is a no-op, so it cannot count a use twice.
   if (profile == mProfile)
      return;
   // Uses move only while awake, because onWake takes the use and onSleep gives it back. An asleep
   // control holds none.
   if (mAwake)
   {
      if (mProfile)
         mProfile->decRefCount();
      if (profile)
         profile->incRefCount();
   }
   setProfileSlot(mProfile, profile);
}

void GuiControl::setVisible(bool value)
{
   mVisible = value;
   requestRedraw();
   // Only the direct children drop out of their ancestors' focus pointers; the control's own focus
   // is kept.
   for (SimObject* member : *this)
      static_cast<GuiControl*>(member)->clearFirstResponder();
   if (GuiControl* parent = getParent())
      parent->childResized(this);
}

void GuiControl::setActive(bool value)
{
   mActive = value;
   // A deactivated control is removed from its ancestors' focus chain. The redraw is skipped when
   // it would not be drawn.
   if (!value)
      clearFirstResponder();
   if (mVisible && mAwake)
      requestRedraw();
}

void GuiControl::getScrollLineSizes(U32* rowHeight, U32* columnWidth)
{
   // Default scroll steps: 10 pixels per row and 30 per column. A null out-pointer is skipped.
   if (rowHeight)
      *rowHeight = 10;
   if (columnWidth)
      *columnWidth = 30;
}

void GuiControl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent&)
{
   // The base control supplies no cursor of its own and leaves the cursor visible.
   cursor = nullptr;
   visible = true;
}

// ---------------------------------------------------------------------------
// Sizing

void GuiControl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // The old area is queued for redraw before the move and the new one afterwards, so both get
   // repainted.
   requestRedraw();
   // Only a lower limit is applied. Example: a request for (4, 50) with a minimum of (8, 2) gives
   // (8, 50), and negative sizes become the minimum.
   const Point2I actualExtent(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y));

   // Children see the old extent while they lay themselves out.
   const Point2I oldExtent = mBounds.extent;
   ChildSnapshot children(this);
   for (U32 i = 0; i < children.size(); i++)
      if (GuiControl* child = children.get(i))
         child->parentResized(oldExtent, actualExtent);

   mBounds.point = newPosition;
   mBounds.extent = actualExtent;
   // The parent is told only after the new bounds are stored.
   if (GuiControl* parent = getParent())
      parent->childResized(this);
   requestRedraw();
}

// Every setter goes through resize, so the minimum extent, the child layout and the parent
// notification all apply.
void GuiControl::setPosition(const Point2I& position) { resize(position, mBounds.extent); }
void GuiControl::setExtent(const Point2I& extent) { resize(mBounds.point, extent); }
void GuiControl::setLeft(S32 left) { resize(Point2I(left, mBounds.point.y), mBounds.extent); }
void GuiControl::setTop(S32 top) { resize(Point2I(mBounds.point.x, top), mBounds.extent); }
void GuiControl::setWidth(S32 width) { resize(mBounds.point, Point2I(width, mBounds.extent.y)); }
void GuiControl::setHeight(S32 height) { resize(mBounds.point, Point2I(mBounds.extent.x, height)); }

void GuiControl::childResized(GuiControl*) {}

namespace
{
   // One axis of parentResized. Modes: 0 keep, 1 stretch, 2 move, 3 centre,
   // 4 relative (the same values on both axes).
   void sizeAxis(S32 mode, S32 oldParent, S32 newParent, S32& position, S32& extent)
   {
      // Worked with a parent growing from 100 to 150: width turns extent 40 into 90, left turns
      // position 60 into 110, and center with extent 40 gives position 55.
      const S32 delta = newParent - oldParent;
      switch (mode)
      {
      case GuiControl::horizResizeWidth:
         extent += delta;
         break;
      case GuiControl::horizResizeLeft:
         position += delta;
         break;
      case GuiControl::horizResizeCenter:
         // Arithmetic shift: an odd negative difference rounds down.
         position = (newParent - extent) >> 1;
         break;
      // Example: old 100, new 150, position 20, extent 40. The position becomes 30 and the right
      // edge 60 scales to 90, so the extent becomes 60. Scaling the right edge, not the extent,
      // keeps neighbouring relative controls touching despite rounding, and S64 keeps the products
      // from overflowing.
      case GuiControl::horizResizeRelative:
         // A zero old parent size would divide by zero, so the axis is left unchanged.
         if (oldParent != 0)
         {
            const S32 oldPosition = position;
            position = S32(S64(newParent) * oldPosition / oldParent);
            extent = S32(S64(newParent) * (oldPosition + extent) / oldParent) - position;
         }
         break;
      // The keep mode (right or bottom) and any unknown value leave both position and extent as
      // they are.
      default:
         break;
      }
   }
}

void GuiControl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   Point2I newPosition = mBounds.point;
   Point2I newExtent = mBounds.extent;
   sizeAxis(mHorizSizing, oldParentExtent.x, newParentExtent.x, newPosition.x, newExtent.x);
   sizeAxis(mVertSizing, oldParentExtent.y, newParentExtent.y, newPosition.y, newExtent.y);
   // resize clamps to the minimum extent and passes the change on to this control's own children.
   resize(newPosition, newExtent);
}

// ---------------------------------------------------------------------------
// Wake and sleep

void GuiControl::awaken()
{
   // Waking twice does nothing, so an awake subtree cannot take a second profile use.
   if (mAwake)
      return;

   // A child's onWake may delete this control or a parent: the walk stops
   // for a control that has gone.
   GuiChainHold hold(this);
   // Children wake first, so the parent's onWake finds them awake. A child that is already awake
   // is skipped.
   ChildSnapshot children(this);
   for (U32 i = 0; i < children.size(); i++)
   {
      if (GuiControl* child = children.get(i))
         if (!child->isAwake())
            child->awaken();
      if (hold.isGone())
         return;
   }

   // A control deleted by a script its wake ran has gone already.
   if (!mAwake && !onWake() && !hold.isGone())
   {
      const char* name = getName();
      Con::errorf("GuiControl::awaken: failed onWake for obj: %s", name ? name : "");
      deleteObject();
   }
}

void GuiControl::sleep()
{
   // A child's onSleep may delete this control or a parent; its removal
   // puts the rest of the subtree to sleep, so the walk stops.
   GuiChainHold hold(this);
   // Children always sleep first. The control's own flag is not checked until after the walk.
   ChildSnapshot children(this);
   for (U32 i = 0; i < children.size(); i++)
   {
      if (GuiControl* child = children.get(i))
         if (child->isAwake())
            child->sleep();
      if (hold.isGone())
         return;
   }
   // mSleeping blocks re-entry. A script in onSleep that deletes this control reaches onRemove
   // while mAwake is still true, and that call to sleep must not run onSleep a second time.
   if (mAwake && !mSleeping)
   {
      mSleeping = true;
      onSleep();
      mSleeping = false;
   }
}

bool GuiControl::onWake()
{
   // An already awake control reports failure. awaken never calls it in that state.
   if (mAwake)
      return false;
   // The cached language table is dropped, so getGUILangTable looks it up again after waking.
   mLangTable = nullptr;

   if (!mProfile)
   {
      // "GuiTextEditCtrl" looks for "GuiTextEditProfile"; a class without
      // "Ctrl" uses its whole name; one that starts with it has no default.
      const char* className = getClassName();
      const char* ctrl = className ? strstr(className, "Ctrl") : nullptr;
      // strstr finds the first "Ctrl". "GuiTextEditCtrl" gives stem 11, "GuiCanvas" has none and
      // uses all 9 characters, and a name starting with "Ctrl" gives stem 0 and skips straight to
      // GuiDefaultProfile.
      size_t stem = ctrl ? size_t(ctrl - className) : (className ? strlen(className) : 0);
      GuiControlProfile* profile = nullptr;
      if (stem > 0)
      {
         char name[256];
         // The precision caps the copied name at 200 characters, so the name with "Profile" fits
         // the 256-byte buffer.
         dSprintf(name, sizeof(name), "%.*sProfile", S32(getMin(stem, size_t(200))), className);
         profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(name));
      }
      if (!profile)
         profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));
      setProfileSlot(mProfile, profile);
      // Without any profile the control cannot be drawn or focused: the
      // wake fails and the caller deletes the control.
      if (!mProfile)
         return false;
   }

   // Set before the focus change and the script, so both see an awake control; setFirstResponder
   // refuses controls that are not awake.
   mAwake = true;
   GuiControl* parent = getParent();
   // Controls directly under the canvas keep the layer they have. Deeper controls copy their
   // parent's layer at wake time.
   if (parent && !dynamic_cast<GuiCanvas*>(parent))
      mLayer = parent->mLayer;
   if (!mFirstResponder)
      mFirstResponder = findFirstFocusable();
   // The use is taken before the focus change: the old holder's script
   // (a validate) may delete this control, whose sleep gives it back.
   mProfile->incRefCount();
   // A profile that is both tabbable and able to take key focus makes the control take the focus
   // as it wakes.
   if (mProfile->mTabable && mProfile->mCanKeyFocus)
   {
      GuiChainHold hold(this);
      setFirstResponder();
      // Deleted by that script: its sleep has run, and a subclass's wake
      // goes on to balance what its sleep gave back; no "onWake" follows.
      if (hold.isGone())
         return true;
   }
   Con::executef(this, 1, "onWake");
   return true;
}

void GuiControl::onSleep()
{
   if (!mAwake)
      return;
   // Gives back the use onWake took. mProfile can be null only if the control never woke with one.
   if (mProfile)
      mProfile->decRefCount();
   clearFirstResponder();
   mouseUnlock();
   Con::executef(this, 1, "onSleep");
   // Cleared after the script, so the onSleep script still sees an awake control.
   mAwake = false;
}

void GuiControl::onPreRender() {}
void GuiControl::onChildRemoved(GuiControl*) {}
void GuiControl::onChildAdded(GuiControl*) {}
const char* GuiControl::getScriptValue() { return nullptr; }
void GuiControl::setScriptValue(const char*) {}

// ---------------------------------------------------------------------------
// Hit testing

bool GuiControl::pointInControl(const Point2I& parentPoint)
{
   // parentPoint is in the parent's coordinates. The test is half-open: x in [0, width) and y in
   // [0, height).
   const S32 x = parentPoint.x - mBounds.point.x;
   const S32 y = parentPoint.y - mBounds.point.y;
   return x >= 0 && y >= 0 && x < mBounds.extent.x && y < mBounds.extent.y;
}

GuiControl* GuiControl::findHitControl(const Point2I& point, S32 initialLayer)
{
   // Children are scanned from last to first, so a later child, which is drawn on top, wins.
   for (U32 i = size(); i-- > 0;)
   {
      GuiControl* child = static_cast<GuiControl*>(at(i));
      // The layer limit applies only at the top call; recursive calls pass -1 to ignore layers.
      if (initialLayer >= 0 && child->mLayer > initialLayer)
         continue;
      if (!child->mVisible)
         continue;
      if (child->pointInControl(point))
      {
         // A child with no deeper hit returns itself, which is then accepted only with a modal
         // profile. Otherwise the search moves on to earlier siblings, and finally this control is
         // returned whether or not it is modal.
         GuiControl* hit = child->findHitControl(point - child->mBounds.point, -1);
         if (hit && hit->mProfile && hit->mProfile->mModal)
            return hit;
      }
   }
   return this;
}

// ---------------------------------------------------------------------------
// Input defaults

bool GuiControl::onInputEvent(const InputEvent&) { return false; }
void GuiControl::onMouseUp(const GuiEvent&) {}
void GuiControl::onMouseDown(const GuiEvent&) {}

void GuiControl::onMouseMove(const GuiEvent& event)
{
   // The base control handles mouse motion by passing it up the parent chain while visible and
   // awake.
   if (mVisible && mAwake)
      if (GuiControl* parent = getParent())
         parent->onMouseMove(event);
}

void GuiControl::onMouseDragged(const GuiEvent&) {}
void GuiControl::onMouseEnter(const GuiEvent&) {}
void GuiControl::onMouseLeave(const GuiEvent&) {}

bool GuiControl::onMouseWheelUp(const GuiEvent& event)
{
   // A hidden or asleep control reports the wheel as handled without passing it on. At the root
   // with no parent it reports false.
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelUp(event) : false;
}

bool GuiControl::onMouseWheelDown(const GuiEvent& event)
{
   if (!mVisible || !mAwake)
      return true;
   GuiControl* parent = getParent();
   return parent ? parent->onMouseWheelDown(event) : false;
}

void GuiControl::onRightMouseDown(const GuiEvent&) {}
void GuiControl::onRightMouseUp(const GuiEvent&) {}
void GuiControl::onRightMouseDragged(const GuiEvent&) {}
void GuiControl::onMiddleMouseDown(const GuiEvent&) {}
void GuiControl::onMiddleMouseUp(const GuiEvent&) {}
void GuiControl::onMiddleMouseDragged(const GuiEvent&) {}
void GuiControl::onMouseDownEditor(const GuiEvent&, Point2I) {}
void GuiControl::onRightMouseDownEditor(const GuiEvent&, Point2I) {}

bool GuiControl::onKeyDown(const GuiEvent& event)
{
   GuiControl* parent = getParent();
   // Keys bubble up to the parents. The root with no parent reports the key as unhandled.
   return parent ? parent->onKeyDown(event) : false;
}

bool GuiControl::onKeyUp(const GuiEvent& event)
{
   GuiControl* parent = getParent();
   return parent ? parent->onKeyUp(event) : false;
}

// A repeat is treated exactly like a fresh key press, so subclasses that override onKeyDown get
// repeats too.
bool GuiControl::onKeyRepeat(const GuiEvent& event) { return onKeyDown(event); }

// ---------------------------------------------------------------------------
// Keyboard focus

GuiControl* GuiControl::findFirstFocusable()
{
   // Children are searched depth-first before the control itself. A hit is recorded in this
   // control's mFirstResponder; when none is found the pointer is left unchanged.
   for (SimObject* member : *this)
   {
      GuiControl* found = static_cast<GuiControl*>(member)->findFirstFocusable();
      if (found)
      {
         mFirstResponder = found;
         return found;
      }
   }
   // Unlike the next and previous searches, this does not check mAwake or mActive.
   if (mProfile && mProfile->mTabable && mVisible)
      return this;
   return nullptr;
}

GuiControl* GuiControl::findLastFocusable(bool firstCall)
{
   // Pre-order walk that leaves the scratch at the last tabbable control in tree order. Each
   // visited control records the last one found up to the end of its subtree.
   if (firstCall)
      prevResponder() = nullptr;
   if (mProfile && mProfile->mTabable)
      prevResponder() = this;
   for (SimObject* member : *this)
      static_cast<GuiControl*>(member)->findLastFocusable(false);
   mFirstResponder = prevResponder();
   return prevResponder();
}

GuiControl* GuiControl::findNextFocusable(GuiControl* current, bool firstCall)
{
   // After current is seen, the first tabbable, awake, visible and active control in pre-order is
   // returned. There is no wrap-around: past the last one the result is null.
   if (firstCall)
      curResponder() = nullptr;
   if (current == this)
      curResponder() = this;
   else if (curResponder() && mProfile && mProfile->mTabable && mAwake && mVisible && mActive)
      return this;

   GuiControl* result = nullptr;
   for (SimObject* member : *this)
   {
      result = static_cast<GuiControl*>(member)->findNextFocusable(current, false);
      if (result)
         break;
   }
   // Every control on the walk stores the result, or null, in mFirstResponder.
   mFirstResponder = result;
   return result;
}

GuiControl* GuiControl::findPrevFocusable(GuiControl* current, bool firstCall)
{
   // Gives the last eligible control met before current in pre-order. The result is null when
   // current is the first eligible control or is not in the tree.
   if (firstCall)
      prevResponder() = nullptr;
   // The current control's own subtree is not visited.
   if (current == this)
      return prevResponder();
   if (mProfile && mProfile->mTabable && mAwake && mVisible && mActive)
      prevResponder() = this;

   GuiControl* result = nullptr;
   for (SimObject* member : *this)
   {
      result = static_cast<GuiControl*>(member)->findPrevFocusable(current, false);
      if (result)
         break;
   }
   mFirstResponder = result;
   return result;
}

void GuiControl::clearFirstResponder()
{
   // Walks up clearing pointers only while each ancestor points at this control, stopping at the
   // first one that does not.
   for (GuiControl* parent = getParent(); parent; parent = parent->getParent())
   {
      if (parent->mFirstResponder != this)
         break;
      parent->mFirstResponder = nullptr;
   }
}

void GuiControl::setFirstResponder()
{
   // Hidden or asleep controls cannot take the focus; not even the redraw happens.
   if (!mAwake || !mVisible)
      return;
   GuiControl* parent = getParent();
   // A profile that cannot take key focus still gets the redraw below but does not pass the
   // request on.
   if (mProfile && mProfile->mCanKeyFocus && parent)
   {
      // The old holder's script (a validate) may delete this control.
      GuiChainHold hold(this);
      parent->setFirstResponder(this);
      if (hold.isGone())
         return;
   }
   requestRedraw();
}

void GuiControl::setFirstResponder(GuiControl* firstResponder)
{
   // Each ancestor records the responder only when its profile can take key focus, but the call
   // always continues to the root, where the canvas override receives it.
   if (firstResponder && firstResponder->mProfile && firstResponder->mProfile->mCanKeyFocus)
      mFirstResponder = firstResponder;
   if (GuiControl* parent = getParent())
      parent->setFirstResponder(firstResponder);
}

void GuiControl::makeFirstResponder(bool value)
{
   if (value)
      setFirstResponder();
   else
      clearFirstResponder();
}

void GuiControl::onLoseFirstResponder() { requestRedraw(); }

// ---------------------------------------------------------------------------
// Accelerators, commands, messages

void GuiControl::buildAcceleratorMap()
{
   // The walk always recurses into the children, whether or not this control has a key of its own,
   // and it does not check whether they are awake.
   if (!isEmpty(mAcceleratorKey))
   {
      GuiCanvas* canvas = findCanvas();
      U32 modifiers = 0, objectType = 0, keyCode = 0;
      // Only keyboard descriptors are mapped. Mouse or joystick descriptors, unparsable text and
      // controls with no canvas add nothing.
      if (canvas && ActionMap::parseEventDescriptor(mAcceleratorKey, modifiers, objectType, keyCode) &&
          objectType == SI_KEY)
      {
         canvas->addAcceleratorKey(this, 0, keyCode, modifiers);
         // The numeric-pad Enter answers the same accelerator.
         if (!dStricmp(mAcceleratorKey, "enter") || !dStricmp(mAcceleratorKey, "return"))
         {
            U32 padModifiers = 0, padType = 0, padKey = 0;
            if (ActionMap::parseEventDescriptor("numpadenter", padModifiers, padType, padKey))
               canvas->addAcceleratorKey(this, 0, padKey, padModifiers);
         }
      }
   }
   for (SimObject* member : *this)
      static_cast<GuiControl*>(member)->buildAcceleratorMap();
}

// Every accelerator key press acts as the control's action; releases do nothing in the base
// control.
void GuiControl::acceleratorKeyPress(U32) { onAction(); }
void GuiControl::acceleratorKeyRelease(U32) {}

void GuiControl::onAction()
{
   // An inactive control ignores both its command and its script onAction.
   if (!mActive)
      return;
   if (!isEmpty(mConsoleCommand))
   {
      char id[16];
      // The id is written in decimal; 16 bytes hold any S32. $ThisControl keeps that value after
      // the command has run.
      dSprintf(id, sizeof(id), "%d", S32(getId()));
      Con::setVariable("$ThisControl", id);
      Con::evaluate(mConsoleCommand);
   }
   else
      Con::executef(this, 1, "onAction");
}

void GuiControl::onMessage(GuiControl*, S32) {}
void GuiControl::onDialogPush() {}
void GuiControl::onDialogPop() {}

void GuiControl::messageSiblings(S32 message)
{
   GuiControl* parent = getParent();
   if (!parent)
      return;
   // Siblings are taken from a snapshot because an onMessage handler may delete controls. The
   // sender itself is skipped.
   ChildSnapshot siblings(parent);
   for (U32 i = 0; i < siblings.size(); i++)
      if (GuiControl* sibling = siblings.get(i))
         if (sibling != this)
            sibling->onMessage(this, message);
}

// ---------------------------------------------------------------------------
// Variables and language table

void GuiControl::setVariable(const char* value)
{
   // With no variable name the value is dropped and nothing is set.
   if (!isEmpty(mConsoleVariable))
      Con::setVariable(mConsoleVariable, value);
}

void GuiControl::setIntVariable(S32 value)
{
   if (!isEmpty(mConsoleVariable))
      Con::setIntVariable(mConsoleVariable, value);
}

void GuiControl::setFloatVariable(F32 value)
{
   if (!isEmpty(mConsoleVariable))
      Con::setFloatVariable(mConsoleVariable, value);
}

const char* GuiControl::getVariable()
{
   // Null means there is no variable, which callers can tell apart from a variable's value.
   if (isEmpty(mConsoleVariable))
      return nullptr;
   return Con::getVariable(mConsoleVariable);
}

void GuiControl::setVariableName(const char* name)
{
   // A null name is stored as an empty one, which the setters and getVariable treat as no
   // variable.
   mConsoleVariable = gStringTable->insert(name ? name : "");
}

LangTable* GuiControl::getGUILangTable()
{
   // Returns the nearest cached table or looks up the nearest named one. It stops at the first
   // named control even when that lookup fails, and only a successful lookup is cached.
   for (GuiControl* control = this; control; control = control->getParent())
   {
      if (control->mLangTable)
         return control->mLangTable;
      if (!isEmpty(control->mLangTableName))
      {
         control->mLangTable = LangTable::findByVariable(control->mLangTableName);
         return control->mLangTable;
      }
   }
   return nullptr;
}

const char* GuiControl::getLangString(U32 id)
{
   LangTable* table = getGUILangTable();
   return table ? table->lookupString(id) : nullptr;
}

// ---------------------------------------------------------------------------
// Rendering

void GuiControl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mProfile)
   {
      // A fully opaque fill follows the control's alpha; a translucent one
      // keeps its own.
      ColorI color = mProfile->mFillColor;
      // Example: mAlpha 0.5 gives trunc(127.5) = 127.
      if (color.alpha == 255)
         color.alpha = lowByteOfTrunc(mAlpha, 255.0f);
      const RectI bounds(offset, mBounds.extent);
      // The fill and the border are independent: a transparent profile can still draw a border.
      if (mProfile->mOpaque)
         dglDrawRectFill(bounds, color);
      if (mProfile->mBorder)
         renderBorder(bounds, mProfile);
   }
   // Children are drawn even when the control has no profile.
   renderChildren(offset, updateRect);
}

void GuiControl::renderChildren(Point2I offset, const RectI& updateRect)
{
   ChildSnapshot children(this);
   for (U32 i = 0; i < children.size(); i++)
   {
      GuiControl* child = children.get(i);
      if (!child || !child->mVisible)
         continue;
      // Tweens step for every visible child, even one that lies outside the update rectangle.
      child->stepTweens();
      const Point2I childPosition = offset + child->mBounds.point;
      RectI clip(childPosition, child->mBounds.extent);
      // A child is drawn only where it overlaps the parent's update rectangle. The clipped
      // rectangle becomes the child's own updateRect.
      if (clip.intersect(updateRect))
      {
         dglSetClipRect(clip);
         glDisable(GL_CULL_FACE);
         child->onRender(childPosition, clip);
      }
   }
}

void GuiControl::renderBorder(const RectI& bounds, GuiControlProfile* profile)
{
   if (!profile)
      return;
   const S32 x = bounds.point.x;
   const S32 y = bounds.point.y;
   // r and b are the last pixel column and row, inclusive. Bounds (10, 10, 20, 5) give r = 29 and
   // b = 14.
   const S32 r = bounds.point.x + bounds.extent.x - 1;
   const S32 b = bounds.point.y + bounds.extent.y - 1;

   // Style 1 is a plain outline, styles 2 to 4 are different sets of bevel lines, and 5 is an
   // outline filled with the fill colour. Any other value draws nothing.
   switch (profile->mBorder)
   {
   case 1:
      dglDrawRect(bounds, profile->mBorderColor);
      break;
   case 2:
      dglDrawLineXY(x + 1, y + 1, x + 1, b - 2, profile->mBevelColorHL);
      dglDrawLineXY(x + 2, y + 1, r - 2, y + 1, profile->mBevelColorHL);
      dglDrawLineXY(r, y, r, b, profile->mBevelColorHL);
      dglDrawLineXY(x, b, r - 1, b, profile->mBevelColorHL);
      dglDrawLineXY(x, y, r - 1, y, profile->mBorderColorNA);
      dglDrawLineXY(x, y + 1, x, b - 1, profile->mBorderColorNA);
      dglDrawLineXY(x + 1, b - 1, r - 1, b - 1, profile->mBorderColorNA);
      dglDrawLineXY(r - 1, y + 1, r - 1, b - 2, profile->mBorderColorNA);
      break;
   case 3:
      dglDrawLineXY(x, b, r, b, profile->mBevelColorHL);
      dglDrawLineXY(r, y, r, b - 1, profile->mBevelColorHL);
      dglDrawLineXY(x + 1, b - 1, r - 1, b - 1, profile->mFillColor);
      dglDrawLineXY(r - 1, y + 1, r - 1, b - 2, profile->mFillColor);
      dglDrawLineXY(x, y, x, b - 1, profile->mBorderColorNA);
      dglDrawLineXY(x + 1, y, r - 1, y, profile->mBorderColorNA);
      dglDrawLineXY(x + 1, y + 1, x + 1, b - 2, profile->mBevelColorLL);
      dglDrawLineXY(x + 2, y + 1, r - 2, y + 1, profile->mBevelColorLL);
      break;
   case 4:
      dglDrawLineXY(x, y, x, b - 1, profile->mBevelColorHL);
      dglDrawLineXY(x + 1, y, r, y, profile->mBevelColorHL);
      dglDrawLineXY(x, b, r, b, profile->mBevelColorLL);
      dglDrawLineXY(r, y + 1, r, b - 1, profile->mBevelColorLL);
      dglDrawLineXY(x + 1, b - 1, r - 1, b - 1, profile->mBorderColor);
      dglDrawLineXY(r - 1, y + 1, r - 1, b - 2, profile->mBorderColor);
      break;
   case 5:
      renderFilledBorder(bounds, profile->mBorderColorHL, profile->mFillColor);
      break;
   default:
      break;
   }
}

void GuiControl::renderFilledBorder(const RectI& bounds, const ColorI& outline, const ColorI& fill)
{
   dglDrawRect(bounds, outline);
   // The fill is inset by one pixel on every side. A bounds 2 pixels wide or less leaves no inner
   // area, so only the outline is drawn.
   const RectI inner(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 2, bounds.extent.y - 2);
   if (inner.extent.x > 0 && inner.extent.y > 0)
      dglDrawRectFill(inner, fill);
}

void GuiControl::renderRaisedBox(const RectI& bounds, GuiControlProfile* profile)
{
   if (!profile)
      return;
   const S32 x = bounds.point.x;
   const S32 y = bounds.point.y;
   const S32 r = bounds.point.x + bounds.extent.x - 1;
   const S32 b = bounds.point.y + bounds.extent.y - 1;
   // Highlight on the left and top edges, border colour on the bottom and right.
   dglDrawRectFill(bounds, profile->mFillColor);
   dglDrawLineXY(x, y, x, b, profile->mBevelColorHL);
   dglDrawLineXY(x, y, r, y, profile->mBevelColorHL);
   dglDrawLineXY(x + 1, b, r, b, profile->mBorderColor);
   dglDrawLineXY(r, y + 1, r, b - 1, profile->mBorderColor);
}

void GuiControl::renderSunkenBox(const RectI& bounds, GuiControlProfile* profile)
{
   if (!profile)
      return;
   const S32 x = bounds.point.x;
   const S32 y = bounds.point.y;
   const S32 r = bounds.point.x + bounds.extent.x - 1;
   const S32 b = bounds.point.y + bounds.extent.y - 1;
   // The mirror of renderRaisedBox: highlight on the bottom and right, border colour on the left
   // and top.
   dglDrawRectFill(bounds, profile->mFillColor);
   dglDrawLineXY(x, b, r, b, profile->mBevelColorHL);
   dglDrawLineXY(r, y, r, b - 1, profile->mBevelColorHL);
   dglDrawLineXY(x, y, x, b - 1, profile->mBorderColor);
   dglDrawLineXY(x + 1, y, r - 1, y, profile->mBorderColor);
}

void GuiControl::renderJustifiedText(const char* text, Point2I offset, Point2I areaExtent)
{
   if (!mProfile || !text)
      return;
   GFont* font = mProfile->mFont;
   if (!font)
      return;

   // Spacing is added once per character. A width of 50 for 5 characters with spacing 1 gives 55,
   // and negative spacing narrows the text.
   const S32 textWidth =
      S32(font->getStrWidth(text)) + S32(utf8CharacterCount(text)) * mProfile->mFontSpacing;
   S32 x = 0;
   // Text wider than the area stays at x = 0, whatever the alignment.
   if (textWidth <= areaExtent.x)
   {
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
         x = areaExtent.x - textWidth;
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
         x = (areaExtent.x - textWidth) / 2;
   }

   const U32 fontHeight = font->getHeight();
   const U32 areaHeight = U32(areaExtent.y);
   S32 y;
   // The subtraction is ordered to keep the unsigned arithmetic from going negative. A font of 16
   // in an area of 10 gives y = -3, and a font of 10 in an area of 16 gives y = 3.
   if (areaHeight < fontHeight)
      y = -S32((fontHeight - areaHeight) >> 1);
   else
      y = S32((areaHeight - fontHeight) >> 1);

   // The shadow has at most half opacity: an mAlpha of 1 gives 128.
   const U8 shadowAlpha = lowByteOfTrunc(mAlpha, 128.0f);
   ColorI saved;
   dglGetBitmapModulation(saved);

   // The shadow is drawn in black, 2 pixels to the right of and below the text.
   if (mProfile->mShadow)
   {
      dglSetBitmapModulation(ColorF(0.0f, 0.0f, 0.0f, F32(shadowAlpha) / 255.0f));
      dglDrawText(font, Point2I(offset.x + x + 2, offset.y + y + 2), text);
   }

   // The text takes the control's opacity: the colour set by the caller and
   // the profile's colours that colour codes in the text switch to.
   const F32 opacity = mAlpha >= 1.0f ? 1.0f : (mAlpha > 0.0f ? mAlpha : 0.0f);
   ColorF modulation = saved.toColorF();
   modulation.alpha *= opacity;
   ColorI colors[GuiControlProfile::FontColorCount];
   for (U32 i = 0; i < GuiControlProfile::FontColorCount; i++)
   {
      colors[i] = mProfile->mFontColors[i];
      // Rounded to the nearest value: an alpha of 255 at opacity 0.5 gives 128.
      colors[i].alpha = U8(F32(colors[i].alpha) * opacity + 0.5f);
   }
   dglSetBitmapModulation(modulation);
   dglDrawText(font, Point2I(offset.x + x, offset.y + y), text, colors,
               U32(getMax(mProfile->mFontSpacing, 0)));
   // The caller's modulation is restored after the text has been drawn.
   dglSetBitmapModulation(saved.toColorF());
}

bool GuiControl::renderTooltip(Point2I cursorPoint)
{
   // Returns whether a tooltip was drawn. Asleep controls and controls with no tooltip text draw
   // none.
   if (!mAwake || isEmpty(mTooltip))
      return false;
   GuiCanvas* canvas = findCanvas();
   if (!canvas)
      return false;

   // The control's profile is stored as its tooltip profile on first use and kept from then on.
   if (!mTooltipProfile)
      setProfileSlot(mTooltipProfile, mProfile);
   GuiControlProfile* profile = mTooltipProfile;
   if (!profile)
      return false;
   GFont* font = profile->mFont;
   if (!font)
      return false;

   const S32 fontHeight = S32(font->getHeight());
   // The text is padded by 4 pixels on each side and by 2 above and below.
   const S32 width = S32(font->getStrWidth(mTooltip)) + 8;
   const S32 height = fontHeight + 4;

   // Without a default cursor the canvas draws a 2 x 2 square in its place.
   GuiCursor* cursor = canvas->getDefaultCursor();
   const S32 cursorHeight = cursor ? cursor->getExtent().y : 2;
   S32 x = cursorPoint.x;
   S32 y = cursorPoint.y + cursorHeight;

   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   // If the platform reports no window size, the canvas's extent is used.
   if (windowWidth <= 0 || windowHeight <= 0)
   {
      windowWidth = canvas->getExtent().x;
      windowHeight = canvas->getExtent().y;
   }
   // Keeps the box 5 pixels from the right edge. In a window 800 wide, a box 100 wide at x = 750
   // moves to 695.
   if (x + width + 5 > windowWidth)
      x = windowWidth - width - 5;
   // A box that would come within 5 pixels of the bottom is drawn above the cursor instead.
   if (y + fontHeight + 9 > windowHeight)
      y = cursorPoint.y - height - 5;

   const RectI box(x, y, width, height);
   // The clip rectangle is left set to the box when the function returns.
   dglSetClipRect(box);
   dglDrawRectFill(box, profile->mFillColor);
   renderBorder(box, profile);
   dglSetBitmapModulation(profile->fontColor().toColorF());
   dglDrawText(font, Point2I(x + 4, y + ((height - fontHeight) >> 1)), mTooltip);
   return true;
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiControl, setValue, void, 3, 3,
              "(string value)Sets the control's value as text (what it means is the control's: a text "
              "label's text, a check box's state, a slider's position).")
{
   // The base control's setScriptValue does nothing, so only subclasses give this call a meaning.
   object->setScriptValue(argv[2]);
}

ConsoleMethod(GuiControl, getValue, const char*, 2, 2, "()Returns the control's value as text.")
{
   const char* value = object->getScriptValue();
   // A null value from the control becomes an empty string for the script.
   return value ? value : "";
}

ConsoleMethod(GuiControl, setActive, void, 3, 3,
              "(bool active)False makes the control refuse input and draw in its inactive colours; true "
              "makes it take input again.")
{
   object->setActive(Platform::stringToBool(argv[2]));
}

ConsoleMethod(GuiControl, isActive, bool, 2, 2, "()Returns true when the control takes input.")
{
   return object->isActive();
}

ConsoleMethod(
    GuiControl, setVisible, void, 3, 3,
    "(bool visible)Shows (true) or hides the control and its children; a hidden control gets no input.")
{
   object->setVisible(Platform::stringToBool(argv[2]));
}

ConsoleMethod(GuiControl, makeFirstResponder, void, 3, 3,
              "(bool isFirst)True gives the control the keyboard focus (its keys come first); false takes "
              "the focus away when it has it.")
{
   object->makeFirstResponder(Platform::stringToBool(argv[2]));
}

ConsoleMethod(GuiControl, isVisible, bool, 2, 2, "()Returns true when the control is visible.")
{
   return object->isVisible();
}

ConsoleMethod(GuiControl, isAwake, bool, 2, 2, "()Returns true while the control is in a shown content tree.")
{
   return object->isAwake();
}

ConsoleMethod(GuiControl, setProfile, void, 3, 3,
              "(GuiControlProfile p)Gives the control the profile (its look); a name that is no "
              "GuiControlProfile changes nothing.")
{
   // Names that are not a GuiControlProfile are ignored. setControlProfile keeps the profile use
   // count balanced.
   if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject(argv[2])))
      object->setControlProfile(profile);
}

ConsoleMethod(GuiControl, resize, void, 6, 6,
              "(int x, int y, int w, int h)Moves the control to (x, y) in its parent and gives it the size, "
              "at least its minExtent; its children follow their sizing.")
{
   const Point2I position(dAtoi(argv[2]), dAtoi(argv[3]));
   const Point2I extent(dAtoi(argv[4]), dAtoi(argv[5]));
   // resize applies the minimum extent and lays out the children.
   object->resize(position, extent);
}

ConsoleMethod(GuiControl, getPosition, const char*, 2, 2,
              "()Returns the control's position in its parent as \"x y\".")
{
   // 32 bytes hold two signed 32-bit integers and the space between them.
   char* buffer = Con::getReturnBuffer(32);
   dSprintf(buffer, 32, "%d %d", object->getPosition().x, object->getPosition().y);
   return buffer;
}

ConsoleMethod(GuiControl, getExtent, const char*, 2, 2, "Get the width and height of the control.")
{
   char* buffer = Con::getReturnBuffer(32);
   dSprintf(buffer, 32, "%d %d", object->getExtent().x, object->getExtent().y);
   return buffer;
}

ConsoleMethod(GuiControl, getMinExtent, const char*, 2, 2, "Get the minimum allowed size of the control.")
{
   char* buffer = Con::getReturnBuffer(32);
   dSprintf(buffer, 32, "%d %d", object->getMinExtent().x, object->getMinExtent().y);
   return buffer;
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiControl, onAdd, "%this", "the control",
                   "When the control has been registered (and put in the GUI group).");
ConsoleCallbackDoc(GuiControl, onRemove, "%this", "the control", "When the control is removed (deleted).");
ConsoleCallbackDoc(GuiControl, onWake, "%this", "the control",
                   "When the control becomes part of the canvas's content (its dialog or screen is shown), "
                   "after its children woke.");
ConsoleCallbackDoc(GuiControl, onSleep, "%this", "the control",
                   "When the control leaves the canvas's content, after its children slept.");
ConsoleCallbackDoc(GuiControl, onAction, "%this", "the control",
                   "When an active control acts (a button is clicked, an accelerator key pressed) and its "
                   "command field is empty; with a command the command runs instead. Check boxes and radio "
                   "buttons (buttonType ToggleButton, RadioButton) only run their command and never call it; "
                   "GuiMenuBar calls onMenuSelect instead, and GuiPopUpMenuCtrl calls its own onAction when "
                   "its menu opens.");
