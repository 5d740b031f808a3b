/*
 * Catches raw input while awake and forwards chosen events to the script. onWake takes the mouse
 * lock and the keyboard focus, and onSleep gives them back. onInputEvent turns each event it
 * accepts into an onInputEvent call with a device, an action text and a value. Returning false
 * passes an event on as if the control were not there.
 */
#include "gui/controls/guiInputCtrl.h"

#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "sim/actionMap.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiInputCtrl);
ConsoleClassDoc(
    GuiInputCtrl,
    "An invisible catcher for key-binding screens: while awake it holds the mouse and the keyboard focus and "
    "reports to onInputEvent (device, action, value) the presses of buttons, hats and keys (not of modifier "
    "keys alone), the releases of modifier keys and wheel turns; other input (moves, axes, other releases) "
    "goes on as if it were not there.");

bool GuiInputCtrl::onWake()
{
   // With no profile set, the object named GuiInputCtrlProfile is used if it exists and is a
   // GuiControlProfile. It is looked up before the parent's wake, so that the wake already has a
   // profile.
   if (!mProfile)
      if (GuiControlProfile* profile =
              dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiInputCtrlProfile")))
         setProfileSlot(mProfile, profile);
   if (!Parent::onWake()) return false;
   mouseLock();
   setFirstResponder();
   return true;
}

void GuiInputCtrl::onSleep()
{
   Parent::onSleep();
   mouseUnlock();
   clearFirstResponder();
}

namespace
{
bool isModifierKey(U16 code)
{
   // Every key code from KEY_LCONTROL to KEY_RSHIFT inclusive counts as a modifier.
   return code >= KEY_LCONTROL && code <= KEY_RSHIFT;
}
} // namespace

bool GuiInputCtrl::onInputEvent(const InputEvent& event)
{
   char device[32];
   if (event.action == ActionMake)
   {
      const bool reportable =
          event.objectType == SI_BUTTON || event.objectType == SI_POV || event.objectType == SI_KEY;
      if (!reportable || (event.objectType == SI_KEY && isModifierKey(event.objectCode))) return false;
      // An event whose device has no name is passed on without being reported.
      if (!ActionMap::getDeviceName(event.deviceType, event.deviceInstance, device)) return false;
      // Copied: the text lives in the console's return buffer.
      char action[64];
      dSprintf(action, sizeof(action), "%s", ActionMap::eventText(&event));
      Con::executef(this, 4, "onInputEvent", device, action, "1");
      return true;
   }
   if (event.action == ActionBreak)
   {
      // Releases are reported only for modifier keys, whose presses were passed on above.
      if (event.objectType != SI_KEY || !isModifierKey(event.objectCode)) return false;
      char key[32];
      if (!ActionMap::getKeyString(event.objectCode, key)) return false;
      Con::executef(this, 4, "onInputEvent", "keyboard", key, "0");
      return true;
   }
   if (event.action == ActionMove && event.objectType == SI_ZAXIS)
   {
      if (!ActionMap::getDeviceName(event.deviceType, event.deviceInstance, device)) return false;
      char value[32];
      // "%g" keeps the text short: 120 gives "120" and -0.5 gives "-0.5".
      dSprintf(value, sizeof(value), "%g", event.value);
      Con::executef(this, 4, "onInputEvent", device, "zaxis", value);
      return true;
   }
   return false;
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiInputCtrl, onInputEvent, "%this, %device, %action, %state", "the control",
                   "While the control has the input: a button, hat or key (not a modifier key) going down "
                   "(%state 1) with the action's text such as \"ctrl a\"; a modifier key going up "
                   "(\"keyboard\", its name, 0); a wheel turn (\"zaxis\", %state the amount).");
