/*
 * Implements the press, hover and click handling shared by every button. A mouse press locks the
 * mouse and sets mDepressed; leaving or re-entering during the lock clears or restores it, and the
 * release fires onAction only while it is still set. Accelerator keys and Return or Space follow
 * the same press-then-release pattern. onAction branches on mButtonType: a toggle flips mStateOn
 * and writes Variable, a radio turns on and sends its group number to its siblings, whose
 * onMessage sets each radio's state, and a push defers to GuiControl. Because a command may delete
 * the button, each path checks for removal before touching members again.
 */
#include "gui/controls/guiButtonBaseCtrl.h"

#include "audio/audio.h"
#include "console/consoleTypes.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiButtonBaseCtrl);
ConsoleClassDoc(GuiButtonBaseCtrl,
                "The base of every button: presses by mouse, accelerator, Return or Space, push, toggle and "
                "radio behaviour, the profile's press and hover sounds and the caption.");

namespace
{
const EnumValueTable::Value gButtonTypeValues[] = {
    {GuiButtonBaseCtrl::ButtonTypePush, "PushButton"},
    {GuiButtonBaseCtrl::ButtonTypeCheck, "ToggleButton"},
    {GuiButtonBaseCtrl::ButtonTypeRadio, "RadioButton"},
};
// The count must match the number of entries in gButtonTypeValues.
const EnumValueTable gButtonTypeTable = {3, gButtonTypeValues};

// Treats a null pointer and an empty string alike.
bool isEmpty(const char* text)
{
   return !text || !text[0];
}
} // namespace

// mButtonTextID starts empty, so onWake skips the language lookup until a textID is given.
GuiButtonBaseCtrl::GuiButtonBaseCtrl()
    : mButtonText(gStringTable->insert("Button", true)), mButtonTextID(gStringTable->insert("")),
      mButtonType(ButtonTypePush), mRadioGroup(-1), mDepressed(false), mMouseOver(false), mStateOn(false)
{
   mActive = true;
}

void GuiButtonBaseCtrl::initPersistFields()
{
   addGroup("Misc", "Caption and button behaviour.");
   addField("text", TypeCaseString, Offset(mButtonText, GuiButtonBaseCtrl), 1, nullptr,
            "Caption shown on the button.");
   addField("textID", TypeString, Offset(mButtonTextID, GuiButtonBaseCtrl), 1, nullptr,
            "Name of a variable holding the caption's string id in the control's language table; empty uses "
            "text.");
   addField("groupNum", TypeS32, Offset(mRadioGroup, GuiButtonBaseCtrl), 1, nullptr,
            "Radio group: turning a radio button on turns off the radio buttons with the same number under "
            "the same parent. -1, the default, is a group like any other: radio buttons left at -1 under one "
            "parent turn each other off.");
   addField("buttonType", TypeEnum, Offset(mButtonType, GuiButtonBaseCtrl), 1, &gButtonTypeTable,
            "PushButton acts on each click, ToggleButton switches on and off, RadioButton turns on and turns "
            "its group off. Toggle and radio buttons evaluate Command without setting $ThisControl and never "
            "call onAction.");
   endGroup("Misc");
}

void GuiButtonBaseCtrl::playSound(AudioProfile* profile)
{
   if (!profile) return;
   if (AudioHandle handle = alxCreateSourceFromProfile(profile, nullptr)) alxPlay(handle);
}

void GuiButtonBaseCtrl::setText(const char* text)
{
   // A null text becomes an empty caption.
   mButtonText = gStringTable->insert(text ? text : "", true);
}

void GuiButtonBaseCtrl::setTextID(const char* name)
{
   // A variable that is unset or holds -1 reads as -1; the call then returns and keeps both the
   // previous id name and the caption.
   const S32 id = Con::getIntVariable(name, -1);
   if (id == -1) return;
   mButtonTextID = gStringTable->insert(name);
   // The name is stored even when the table has no string for the id; the caption changes only
   // when getLangString returns text.
   if (const char* text = getLangString(U32(id))) setText(text);
}

bool GuiButtonBaseCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // The state is pulled from Variable on each wake, so a change made while asleep shows up.
   if (!isEmpty(mConsoleVariable)) mStateOn = Con::getBoolVariable(mConsoleVariable, false);
   // Re-resolving the id on each wake lets the caption follow the language table current at that
   // time.
   if (!isEmpty(mButtonTextID)) setTextID(mButtonTextID);
   return true;
}

const char* GuiButtonBaseCtrl::getScriptValue()
{
   return mStateOn ? "1" : "0";
}

void GuiButtonBaseCtrl::setScriptValue(const char* value)
{
   // A null value is parsed as an empty string, and the new state is written back to Variable.
   mStateOn = Platform::stringToBool(value ? value : "");
   if (!isEmpty(mConsoleVariable)) Con::setBoolVariable(mConsoleVariable, mStateOn);
   requestRedraw();
}

// ---------------------------------------------------------------------------
// Press state machine

void GuiButtonBaseCtrl::onMouseDown(const GuiEvent&)
{
   if (!mActive) return;
   if (mProfile && mProfile->mCanKeyFocus) setFirstResponder();
   // The press sound plays at mouse down; the keyboard paths play it at release instead.
   playSound(mProfile ? mProfile->mSoundButtonDown : nullptr);
   // The lock sends the later enter, leave and release events here, which the drag-out logic
   // relies on.
   mouseLock();
   mDepressed = true;
   requestRedraw();
}

void GuiButtonBaseCtrl::onMouseEnter(const GuiEvent&)
{
   requestRedraw();
   // Back over the button during a press: releasing here fires again.
   if (isMouseLocked())
   {
      mDepressed = true;
      mMouseOver = true;
      return;
   }
   // The hover sound plays only for an active button that is not in the middle of a press.
   if (mActive) playSound(mProfile ? mProfile->mSoundButtonOver : nullptr);
   mMouseOver = true;
}

void GuiButtonBaseCtrl::onMouseLeave(const GuiEvent&)
{
   requestRedraw();
   // Clearing mDepressed while locked is what stops a release outside from firing.
   if (isMouseLocked()) mDepressed = false;
   mMouseOver = false;
}

void GuiButtonBaseCtrl::onMouseUp(const GuiEvent&)
{
   if (!mActive) return;
   mouseUnlock();
   requestRedraw();
   // Dragging out cleared the press, so a release outside does not fire.
   if (mDepressed)
   {
      onAction();
      // If the command deleted the button, return before writing any member.
      if (isRemoved()) return;
   }
   mDepressed = false;
}

void GuiButtonBaseCtrl::acceleratorKeyPress(U32)
{
   if (!mActive) return;
   // An accelerator press only arms the button; acceleratorKeyRelease fires it.
   mDepressed = true;
   if (mProfile && mProfile->mTabable) setFirstResponder();
}

void GuiButtonBaseCtrl::acceleratorKeyRelease(U32)
{
   if (!mActive) return;
   if (mDepressed)
   {
      mDepressed = false;
      playSound(mProfile ? mProfile->mSoundButtonDown : nullptr);
      onAction();
      if (isRemoved()) return;
   }
   requestRedraw();
}

bool GuiButtonBaseCtrl::onKeyDown(const GuiEvent& event)
{
   // An inactive button reports the key as handled, so it goes no further.
   if (!mActive) return true;
   return Parent::onKeyDown(event);
}

bool GuiButtonBaseCtrl::onKeyUp(const GuiEvent& event)
{
   if (!mActive) return true;
   // Fires only while armed, for Return or Space with no modifier held; other keys go to
   // GuiControl.
   if (mDepressed && (event.keyCode == KEY_RETURN || event.keyCode == KEY_SPACE) && event.modifier == 0)
   {
      playSound(mProfile ? mProfile->mSoundButtonDown : nullptr);
      onAction();
      return true;
   }
   return Parent::onKeyUp(event);
}

// ---------------------------------------------------------------------------
// The click

void GuiButtonBaseCtrl::onAction()
{
   if (!mActive) return;
   // The command may delete the button or its dialog.
   GuiChainHold hold(this);
   if (mButtonType == ButtonTypeCheck)
   {
      // A toggle runs its command directly: no redraw, no script onAction,
      // no "$ThisControl".
      mStateOn = !mStateOn;
      // The variable is written before the command runs, so the command can read the new state.
      if (!isEmpty(mConsoleVariable)) Con::setBoolVariable(mConsoleVariable, mStateOn);
      if (!isEmpty(mConsoleCommand)) Con::evaluate(mConsoleCommand);
   }
   else if (mButtonType == ButtonTypeRadio)
   {
      mStateOn = true;
      if (!isEmpty(mConsoleCommand)) Con::evaluate(mConsoleCommand);
      // Siblings are messaged only if the command left the button alive.
      if (hold.isGone()) return;
      // Example: clicking radio A in group 3 sends 3 to its siblings; each radio in group 3 that
      // gets it compares the sender with itself, so A ends on and the rest off.
      messageSiblings(mRadioGroup);
   }
   else
   {
      requestRedraw();
      Parent::onAction();
   }
}

void GuiButtonBaseCtrl::onMessage(GuiControl* sender, S32 message)
{
   Parent::onMessage(sender, message);
   // Any message equal to the group number counts, whatever control sends it.
   if (message == mRadioGroup && mButtonType == ButtonTypeRadio)
   {
      requestRedraw();
      // A radio that receives its own message stays on; every other radio of the group turns off.
      mStateOn = sender == this;
   }
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiButtonBaseCtrl, performClick, void, 2, 2, "() - simulates a button click from script.")
{
   // The hold keeps the object from being freed while onAction and its command run.
   GuiChainHold hold(object);
   object->onAction();
}

ConsoleMethod(GuiButtonBaseCtrl, setText, void, 3, 3,
              "(string text) - sets the text of the button to the string.")
{
   object->setText(argv[2]);
}

ConsoleMethod(GuiButtonBaseCtrl, setTextID, void, 3, 3,
              "(string id) - sets the text of the button to the localized string.")
{
   object->setTextID(argv[2]);
}

ConsoleMethod(GuiButtonBaseCtrl, getText, const char*, 2, 2, "() - returns the text of the button.")
{
   return object->getText();
}
