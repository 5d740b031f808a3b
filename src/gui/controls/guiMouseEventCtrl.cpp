/*
 * Passes mouse events over the control to script callbacks on it, each with the modifier bits, the
 * mouse point and the click count, formatted as strings by report. With lockMouse set, a left or
 * right press locks the mouse to the control and the matching release unlocks it. Only the left
 * release also runs Command: it runs after onMouseUp, and only if that callback did not remove the
 * control. initPersistFields also defines the $EventModifier variables that scripts test the first
 * argument against.
 */
#include "gui/controls/guiMouseEventCtrl.h"

#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiMouseEventCtrl);
ConsoleClassDoc(GuiMouseEventCtrl,
                "A transparent area that reports the mouse over it to script methods with the modifier keys, "
                "the point and the click count: left and right presses, releases and drags, moves, enter and "
                "leave (onMouseDown, onMouseUp, onMouseMove, onMouseDragged, onMouseEnter, onMouseLeave and "
                "the right-button ones); not the wheel or the middle button. Its profile must have modal set, "
                "or the mouse never finds it (GuiControlProfile.modal). A left release also runs its command.");

namespace
{
bool isEmpty(const char* text)
{
   return !text || !text[0];
}
} // namespace

GuiMouseEventCtrl::GuiMouseEventCtrl() : mLockMouse(false) {}

void GuiMouseEventCtrl::initPersistFields()
{
   addField(
       "lockMouse", TypeBool, Offset(mLockMouse, GuiMouseEventCtrl), 1, nullptr,
       "Keep the mouse from a press until its release, so that drags outside the control still reach it.");

   // The modifier bits of GuiEvent, for scripts testing the first argument.
   Con::setIntVariable("$EventModifier::LSHIFT", 1);
   Con::setIntVariable("$EventModifier::RSHIFT", 2);
   // Each combined value is the OR of its left and right bits: SHIFT 3 is 1 | 2, CTRL 12 is 4 | 8
   // and ALT 48 is 16 | 32. A test with one of them therefore matches either key.
   Con::setIntVariable("$EventModifier::SHIFT", 3);
   Con::setIntVariable("$EventModifier::LCTRL", 4);
   Con::setIntVariable("$EventModifier::RCTRL", 8);
   Con::setIntVariable("$EventModifier::CTRL", 12);
   Con::setIntVariable("$EventModifier::LALT", 16);
   Con::setIntVariable("$EventModifier::RALT", 32);
   Con::setIntVariable("$EventModifier::ALT", 48);
}

void GuiMouseEventCtrl::report(const char* callback, const GuiEvent& event)
{
   // Each buffer holds any S32 as text (at most 11 characters plus the terminator), and the point
   // buffer holds two of them with a space.
   char modifier[16];
   char point[32];
   char clicks[16];
   // The modifier goes out as the plain decimal of the GuiEvent bits: for example, left Shift with
   // left Ctrl gives 5 (1 | 4).
   dSprintf(modifier, sizeof(modifier), "%d", S32(event.modifier));
   dSprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   dSprintf(clicks, sizeof(clicks), "%d", S32(event.mouseClickCount));
   // Four arguments: the callback name, then the three strings; the script's %this is the control.
   Con::executef(this, 4, callback, modifier, point, clicks);
}

void GuiMouseEventCtrl::onMouseDown(const GuiEvent& event)
{
   // With lockMouse off, no lock is taken and only the callback runs.
   if (mLockMouse) mouseLock();
   report("onMouseDown", event);
}

void GuiMouseEventCtrl::onMouseUp(const GuiEvent& event)
{
   // Unlocking comes before the callback, so the mouse is free again even if the script removes
   // the control.
   if (mLockMouse) mouseUnlock();
   report("onMouseUp", event);
   // The script may have deleted the control (the canvas holds it).
   if (isRemoved()) return;
   // Command runs after onMouseUp with $ThisControl set to this control's id; no right-button
   // event runs it.
   if (!isEmpty(mConsoleCommand))
   {
      char id[16];
      dSprintf(id, sizeof(id), "%d", S32(getId()));
      Con::setVariable("$ThisControl", id);
      Con::evaluate(mConsoleCommand);
   }
}

void GuiMouseEventCtrl::onMouseMove(const GuiEvent& event)
{
   // Moves, drags, enter and leave only report; they neither lock nor run Command.
   report("onMouseMove", event);
}
void GuiMouseEventCtrl::onMouseDragged(const GuiEvent& event)
{
   report("onMouseDragged", event);
}
void GuiMouseEventCtrl::onMouseEnter(const GuiEvent& event)
{
   report("onMouseEnter", event);
}
void GuiMouseEventCtrl::onMouseLeave(const GuiEvent& event)
{
   report("onMouseLeave", event);
}

void GuiMouseEventCtrl::onRightMouseDown(const GuiEvent& event)
{
   // When lockMouse is set, the right button locks and unlocks just as the left one does.
   if (mLockMouse) mouseLock();
   report("onRightMouseDown", event);
}

void GuiMouseEventCtrl::onRightMouseUp(const GuiEvent& event)
{
   if (mLockMouse) mouseUnlock();
   // Nothing here touches the control after this callback, so there is no removal check.
   report("onRightMouseUp", event);
}

void GuiMouseEventCtrl::onRightMouseDragged(const GuiEvent& event)
{
   report("onRightMouseDragged", event);
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiMouseEventCtrl, onMouseDown, "%this, %modifier, %point, %clicks", "the control",
                   "When the button goes down over the control; %modifier holds the $EventModifier bits, "
                   "%point is the mouse position on the canvas \"x y\", %clicks the click count.");
ConsoleCallbackDoc(GuiMouseEventCtrl, onMouseUp, "%this, %modifier, %point, %clicks", "the control",
                   "When the button is let go; %modifier holds the $EventModifier bits, %point is the mouse "
                   "position on the canvas \"x y\", %clicks the click count.");
ConsoleCallbackDoc(GuiMouseEventCtrl, onMouseMove, "%this, %modifier, %point, %clicks", "the control",
                   "When the mouse moves over the control; %modifier holds the $EventModifier bits, %point "
                   "is the mouse position on the canvas \"x y\", %clicks the click count.");
ConsoleCallbackDoc(GuiMouseEventCtrl, onMouseDragged, "%this, %modifier, %point, %clicks", "the control",
                   "When the mouse moves with the button down; %modifier holds the $EventModifier bits, "
                   "%point is the mouse position on the canvas \"x y\", %clicks the click count.");
ConsoleCallbackDoc(GuiMouseEventCtrl, onMouseEnter, "%this, %modifier, %point, %clicks", "the control",
                   "When the mouse pointer moves onto the control; %modifier holds the $EventModifier bits, "
                   "%point is the mouse position on the canvas \"x y\", %clicks the click count.");
ConsoleCallbackDoc(GuiMouseEventCtrl, onMouseLeave, "%this, %modifier, %point, %clicks", "the control",
                   "When the mouse pointer leaves the control; %modifier holds the $EventModifier bits, "
                   "%point is the mouse position on the canvas \"x y\", %clicks the click count.");
ConsoleCallbackDoc(GuiMouseEventCtrl, onRightMouseDown, "%this, %modifier, %point, %clicks", "the control",
                   "When the right button goes down over the control; %modifier holds the $EventModifier "
                   "bits, %point is the mouse position on the canvas \"x y\", %clicks the click count.");
ConsoleCallbackDoc(GuiMouseEventCtrl, onRightMouseUp, "%this, %modifier, %point, %clicks", "the control",
                   "When the right button is let go; %modifier holds the $EventModifier bits, %point is the "
                   "mouse position on the canvas \"x y\", %clicks the click count.");
// All right-button callbacks take the same three arguments as the left ones.
ConsoleCallbackDoc(GuiMouseEventCtrl, onRightMouseDragged, "%this, %modifier, %point, %clicks", "the control",
                   "When the mouse moves with the right button down; %modifier holds the $EventModifier "
                   "bits, %point is the mouse position on the canvas \"x y\", %clicks the click count.");

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$EventModifier::",
    "The modifier-key bits a GuiMouseEventCtrl passes as %modifier: LSHIFT 1, RSHIFT 2, LCTRL 4, "
    "RCTRL 8, LALT 16, RALT 32; SHIFT, CTRL and ALT are both keys of a kind. Test one with (%modifier "
    "& $EventModifier::SHIFT).");
