/*
 * Turns the state of attached input devices into engine input events, alongside the window-message
 * path. Input::init installs a backend and creates an InputManager, which asks the backend for its
 * devices and builds one InputDevice per device; it then fills the key-character table.
 * Input::activate and Input::deactivate acquire or release device classes by preference and window
 * focus, and Input::process polls every device while input is active. Each InputDevice keeps the
 * previous and current value of every object, and buildEvent posts make, break or move events for
 * the values that changed, using the shared modifier bits and the character table. Console
 * functions let scripts switch the keyboard, mouse and joystick and report their state.
 */
#include "platform/platformInput.h"

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformAssert.h"
#include "platform/platformString.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "console/consoleDoc.h"

namespace
{
   enum
   {
      KeyTableSize = 256
   };

   // One row of the character table, indexed by the KeyCharMode columns; 0 means the key gives no
   // character in that column.
   struct KeyCharacters
   {
      U16 chars[3]; // plain, shift, AltGr
   };

   KeyCharacters gKeyTable[KeyTableSize];
   // Set by buildDefaultKeyTable; lets getAscii and getKeyCode build the table lazily when
   // Input::init has not run yet.
   bool gKeyTableBuilt = false;

   void ensureKeyTable()
   {
      if (!gKeyTableBuilt)
         Input::buildDefaultKeyTable();
   }
}

namespace Input
{
   // Key codes at or above the table size are ignored without notice, so callers cannot write past
   // the table.
   void setKeyCharacters(U32 keyCode, U16 plain, U16 shifted, U16 altGr)
   {
      if (keyCode >= KeyTableSize)
         return;
      gKeyTable[keyCode].chars[PlainChar] = plain;
      gKeyTable[keyCode].chars[ShiftChar] = shifted;
      gKeyTable[keyCode].chars[AltGrChar] = altGr;
   }

   // Clears every row first, so keys not listed below give no character and any entries set
   // earlier through setKeyCharacters are discarded; Input::init calls this on each run.
   void buildDefaultKeyTable()
   {
      gKeyTableBuilt = true;
      for (KeyCharacters& entry : gKeyTable)
         entry = KeyCharacters{{0, 0, 0}};

      // Relies on the 26 letter key codes being consecutive; e.g. i = 2 gives KEY_A + 2 with 'c'
      // plain and 'C' shifted.
      for (U32 i = 0; i < 26; i++)
         setKeyCharacters(KEY_A + i, U16('a' + i), U16('A' + i), 0);
      // Indexed by digit: KEY_0 + 3 gets '3' plain and digitShift[3], '#', shifted.
      static const char digitShift[] = ")!@#$%^&*(";
      for (U32 i = 0; i < 10; i++)
         setKeyCharacters(KEY_0 + i, U16('0' + i), U16(digitShift[i]), 0);
      // Numpad digits give the same character with or without shift.
      for (U32 i = 0; i < 10; i++)
         setKeyCharacters(KEY_NUMPAD0 + i, U16('0' + i), U16('0' + i), 0);

      struct
      {
         U32 key;
         char plain;
         char shifted;
      } const punctuation[] = {
         {KEY_SPACE, ' ', ' '},      {KEY_TAB, '\t', '\t'},      {KEY_TILDE, '`', '~'},
         {KEY_MINUS, '-', '_'},      {KEY_EQUALS, '=', '+'},     {KEY_LBRACKET, '[', '{'},
         {KEY_RBRACKET, ']', '}'},   {KEY_BACKSLASH, '\\', '|'}, {KEY_SEMICOLON, ';', ':'},
         {KEY_APOSTROPHE, '\'', '"'}, {KEY_COMMA, ',', '<'},      {KEY_PERIOD, '.', '>'},
         {KEY_SLASH, '/', '?'},      {KEY_MULTIPLY, '*', '*'},   {KEY_ADD, '+', '+'},
         {KEY_SUBTRACT, '-', '-'},   {KEY_DECIMAL, '.', '.'},    {KEY_DIVIDE, '/', '/'},
         {KEY_OEM_102, '\\', '|'},
      };
      // The U8 cast keeps a char from sign-extending before it widens to U16.
      for (const auto& entry : punctuation)
         setKeyCharacters(entry.key, U16(U8(entry.plain)), U16(U8(entry.shifted)), 0);
   }

   // Returns 0 for unknown key codes and for modes past AltGrChar, so callers may pass any value.
   U16 getAscii(U32 keyCode, U32 mode)
   {
      ensureKeyTable();
      if (keyCode >= KeyTableSize || mode > AltGrChar)
         return 0;
      return gKeyTable[keyCode].chars[mode];
   }

   // Only the plain and shift columns are searched, with the whole plain column checked before any
   // shift entry; e.g. '!' appears only in the shift column of KEY_0 + 1, so that key is returned.
   // AltGr characters are never found.
   U16 getKeyCode(U16 character)
   {
      ensureKeyTable();
      if (character == 0)
         return 0;
      // Plain characters win over shifted ones (the digit row and the numpad
      // both give digits; the first key wins).
      for (U32 mode = PlainChar; mode <= ShiftChar; mode++)
         for (U32 key = 0; key < KeyTableSize; key++)
            if (gKeyTable[key].chars[mode] == character)
               return U16(key);
      return 0;
   }
}

// ---------------------------------------------------------------------------
// Devices, the manager and activation

namespace
{
   // Set by setBackend or by Input::init from getSystemBackend. It is only stored here and never
   // deleted, so the caller keeps it alive.
   InputBackend* gBackend = nullptr;
   // Created by Input::init and kept only when its enable succeeds; null otherwise.
   InputManager* gManager = nullptr;
   // True between Input::activate and Input::deactivate; Input::process polls only while it is
   // set.
   bool gInputActive = false;
   // Which classes were active at the last deactivation.
   bool gKeyboardWasActive = true;
   bool gMouseWasActive = true;
   bool gJoystickWasActive = true;
   // Modifier bits from device keys, mirrored into the window state so both input paths see the
   // same modifiers.
   U8 gModifierKeys = 0;

   // False by default; bound to the pref::Input console variables once the manager enables, and
   // written by the enable and disable console functions.
   bool gPrefKeyboardEnabled = false;
   bool gPrefMouseEnabled = false;
   bool gPrefJoystickEnabled = false;

   // Event codes of the four directions of a hat (up, right, down, left).
   const U16 gPovCodes[2][4] = {
      {SI_UPOV, SI_RPOV, SI_DPOV, SI_LPOV},
      {0x214, 0x217, 0x215, 0x216},
   };

   // Maps the six modifier keys to their bits; 0 for every other key, which buildEvent reads as
   // "not a modifier".
   U8 modifierBitOfKey(U32 keyCode)
   {
      switch (keyCode)
      {
      case KEY_LCONTROL: return ModifierLCtrl;
      case KEY_RCONTROL: return ModifierRCtrl;
      case KEY_LALT: return ModifierLAlt;
      case KEY_RALT: return ModifierRAlt;
      case KEY_LSHIFT: return ModifierLShift;
      case KEY_RSHIFT: return ModifierRShift;
      default: return 0;
      }
   }

   // Event object type for an axis kind; 0 for every non-axis kind, which create also uses to drop
   // range data.
   U16 axisCodeOfKind(U32 kind)
   {
      switch (kind)
      {
      case InputObjectXAxis: return SI_XAXIS;
      case InputObjectYAxis: return SI_YAXIS;
      case InputObjectZAxis: return SI_ZAXIS;
      case InputObjectRXAxis: return SI_RXAXIS;
      case InputObjectRYAxis: return SI_RYAXIS;
      case InputObjectRZAxis: return SI_RZAXIS;
      case InputObjectSlider: return SI_SLIDER;
      default: return 0;
      }
   }

   // Prefix of device names, e.g. "mouse" in "mouse0".
   const char* deviceWord(U32 deviceType)
   {
      switch (deviceType)
      {
      case KeyboardDevice: return "keyboard";
      case MouseDevice: return "mouse";
      case JoystickDevice: return "joystick";
      default: return "unknown";
      }
   }

   // Bound again at every enable: a restarted console has forgotten them.
   void bindPreferences()
   {
      Con::addVariable("pref::Input::KeyboardEnabled", TypeBool, &gPrefKeyboardEnabled);
      Con::addVariable("pref::Input::MouseEnabled", TypeBool, &gPrefMouseEnabled);
      Con::addVariable("pref::Input::JoystickEnabled", TypeBool, &gPrefJoystickEnabled);
   }
}

namespace Input
{
   void setBackend(InputBackend* backend) { gBackend = backend; }
   InputBackend* getBackend() { return gBackend; }
   InputManager* getManager() { return gManager; }
   U8 getModifierState() { return gModifierKeys; }

   // Clears both the local bits and the window state's copy so the two stay equal.
   void clearModifierState()
   {
      gModifierKeys = 0;
      PlatformWindow::state().modifierKeys = 0;
   }

   // Adding 31500 (315 degrees) makes the division by 9000 split at the 45-degree marks. For
   // example, 0 gives 31500/9000 = 3, +1 = 4, %4 = 0 (up); 9000 gives 4+1 = 5, %4 = 1 (right).
   // 4500 gives 1, so a boundary goes to the clockwise direction, and 35999 gives 7+1, %4 = 0
   // (up).
   S32 povDirection(S32 value)
   {
      // Only the low word counts; 0xFFFF there means centred, whatever the high word holds.
      U32 low = U32(value) & 0xFFFF;
      if (low == 0xFFFF)
         return -1;
      // Each direction covers 90 degrees centred on it.
      return S32(((low + 31500) / 9000 + 1) % 4);
   }

   // (2v - min - max) / (max - min) maps min to -1 and max to 1: with a range of 0..65535, 0 gives
   // -1 and 65535 gives 1. An empty range returns the raw value instead of dividing by zero, and
   // F64 keeps the sums from overflowing S32.
   F32 normalizeAxis(S32 value, S32 rangeMin, S32 rangeMax)
   {
      if (rangeMax == rangeMin)
         return F32(value);
      return F32((2.0 * value - rangeMin - F64(rangeMax)) / (F64(rangeMax) - rangeMin));
   }
}

// ---- InputDevice -------------------------------------------------------------

ImplementConsoleClass(InputDevice);
ConsoleClassDoc(InputDevice,
                "One attached input device (keyboard, mouse or joystick) as the input manager sees it: it "
                "reads the device's keys, buttons, axes and hats and posts an input event for every change.");

InputDevice::InputDevice()
{
   mName[0] = 0;
}

// The name is the device word plus the per-type instance, e.g. "joystick1".
bool InputDevice::create(U32 backendIndex, U32 deviceType, U32 instance, const InputDeviceInfo& info)
{
   mBackendIndex = backendIndex;
   mDeviceType = deviceType;
   mDeviceInstance = instance;
   dSprintf(mName, sizeof(mName), "%s%u", deviceWord(deviceType), instance);

   // Counter for Other objects, so they get codes 0, 1, 2, and so on in table order.
   U32 others = 0;
   mObjects.clear();
   for (const InputObjectInfo& object : info.objects)
   {
      // Such objects get no table entry, so readState has to answer one value per kept object;
      // process rejects reads whose size differs from the table.
      if (object.kind == InputObjectUnknownGuid)
         continue;
      ObjectMapping mapping;
      mapping.info = object;
      switch (object.kind)
      {
      case InputObjectButton:
         mapping.objectType = SI_BUTTON;
         // Button numbers become key codes counted from KEY_BUTTON0; e.g. number 3 gives
         // KEY_BUTTON0 + 3.
         mapping.objectCode = U16(KEY_BUTTON0 + object.number);
         break;
      case InputObjectPov:
         mapping.objectType = SI_POV;
         mapping.objectCode = U16(object.number);
         break;
      case InputObjectKey:
         mapping.objectType = SI_KEY;
         mapping.objectCode = U16(object.number);
         break;
      case InputObjectOther:
         // Type 1 marks objects that buildEvent drops without posting.
         mapping.objectType = 1;
         mapping.objectCode = U16(others++);
         break;
      default:
         // The remaining kinds are axes and sliders; a kind not known to axisCodeOfKind gets type
         // 0.
         mapping.objectType = axisCodeOfKind(object.kind);
         mapping.objectCode = U16(object.number);
         break;
      }
      // Range data is kept only for axis kinds, so buildEvent never normalises a button, key or
      // hat.
      if (!axisCodeOfKind(object.kind))
         mapping.info.rangeKnown = false;
      mObjects.push_back(mapping);
   }
   // Both state vectors are sized to the table and zeroed, so a first read compares against zeros.
   mPrevState.setSize(mObjects.size());
   mCurrState.setSize(mObjects.size());
   for (U32 i = 0; i < mObjects.size(); i++)
      mPrevState[i] = mCurrState[i] = 0;
   return true;
}

// Repeated calls succeed without touching the backend.
bool InputDevice::acquire()
{
   if (mAcquired)
      return true;
   // A null or empty answer counts as success; without a backend the call fails with its own text.
   const char* failure = gBackend ? gBackend->acquire(mBackendIndex) : "Not initialized";
   if (failure && failure[0])
   {
      Con::printf("%s input device NOT acquired: %s", mName, failure);
      return false;
   }
   Con::printf("%s input device acquired.", mName);
   mAcquired = true;
   // The state at acquisition is the baseline: only later changes post.
   Vector<S32> values;
   values.setSize(mObjects.size());
   for (U32 i = 0; i < values.size(); i++)
      values[i] = 0;
   // Only a complete read replaces the baseline; otherwise the previous baseline stays.
   if (gBackend->readState(mBackendIndex, values) && values.size() == mObjects.size())
      mPrevState = values;
   // After a failed read every hat baseline is set to centred; a zero baseline would decode as up
   // and post a break that never had a make.
   for (U32 i = 0; i < mObjects.size(); i++)
      if (mObjects[i].objectType == SI_POV && values.size() != mObjects.size())
         mPrevState[i] = 0xFFFF;
   return true;
}

// Returns true when already released; if the backend fails, the device stays marked acquired.
bool InputDevice::unacquire()
{
   if (!mAcquired)
      return true;
   if (!gBackend || !gBackend->unacquire(mBackendIndex))
   {
      Con::warnf("%s input device NOT unacquired.", mName);
      return false;
   }
   Con::printf("%s input device unacquired.", mName);
   mAcquired = false;
   return true;
}

// Reads into mCurrState, posts for each changed object, then copies it over mPrevState. A failed
// or short read skips the whole pass and keeps the old baseline.
void InputDevice::process()
{
   if (!mAcquired || !gBackend)
      return;
   mCurrState.setSize(mObjects.size());
   if (!gBackend->readState(mBackendIndex, mCurrState) || mCurrState.size() != mObjects.size())
   {
      Con::warnf("DInputDevice::processPolled -- Data not yet available for the %s input device!", mName);
      return;
   }
   for (U32 i = 0; i < mObjects.size(); i++)
   {
      S32 newValue = mCurrState[i];
      S32 oldValue = mPrevState[i];
      bool changed = false;
      switch (mObjects[i].objectType)
      {
      case SI_BUTTON:
      case SI_KEY:
         // Buttons and keys compare only the low byte, where bit 7 is the down flag; changes in
         // higher bits post nothing.
         changed = (newValue & 0xFF) != (oldValue & 0xFF);
         break;
      case SI_POV:
         // Hats compare the low word, the part povDirection reads.
         changed = (newValue & 0xFFFF) != (oldValue & 0xFFFF);
         break;
      default:
         changed = newValue != oldValue;
         break;
      }
      if (changed)
         buildEvent(i, newValue, oldValue);
   }
   // Copied so the next pass compares against this one.
   mPrevState = mCurrState;
}

void InputDevice::buildEvent(U32 objectIndex, S32 newValue, S32 oldValue)
{
   AssertFatal(objectIndex < mObjects.size(), "InputDevice::buildEvent - object index out of range");
   const ObjectMapping& object = mObjects[objectIndex];

   InputEvent event;
   event.deviceType = U16(mDeviceType);
   event.deviceInstance = mDeviceInstance;
   event.objectType = object.objectType;
   event.objectCode = object.objectCode;
   // Events carry the modifier bits held before this change.
   event.modifier = gModifierKeys;

   switch (object.objectType)
   {
   case 1: // unknown object
      return;

   case SI_BUTTON:
      // Bit 7 of the value is the down flag: with 0x80 set the button makes, without it the button
      // breaks.
      event.action = (newValue & 0x80) ? ActionMake : ActionBreak;
      event.value = (newValue & 0x80) ? 1.0f : 0.0f;
      PlatformWindow::postEvent(event);
      return;

   case SI_KEY:
   {
      const bool down = (newValue & 0x80) != 0;
      event.action = down ? ActionMake : ActionBreak;
      event.value = down ? 1.0f : 0.0f;
      // Modifier keys update the shared bits and post with modifier 0 and their plain-column
      // character, which the default table leaves at 0.
      if (U8 bit = modifierBitOfKey(object.objectCode))
      {
         gModifierKeys = down ? U8(gModifierKeys | bit) : U8(gModifierKeys & ~bit);
         PlatformWindow::state().modifierKeys = gModifierKeys;
         event.modifier = 0;
         event.character = Input::getAscii(object.objectCode, Input::PlainChar);
      }
      else
      {
         U32 mode = Input::PlainChar;
         // Shift takes priority: Shift with Ctrl gives the shift column, while Ctrl or Alt alone
         // gives the AltGr column, which the default table leaves at 0.
         if (gModifierKeys & ModifierShift)
            mode = Input::ShiftChar;
         else if (gModifierKeys & (ModifierCtrl | ModifierAlt))
            mode = Input::AltGrChar;
         event.character = Input::getAscii(object.objectCode, mode);
      }
      PlatformWindow::postEvent(event);
      return;
   }

   case SI_POV:
   {
      S32 oldDirection = Input::povDirection(oldValue);
      S32 newDirection = Input::povDirection(newValue);
      // Movement that stays within one direction posts nothing.
      if (oldDirection == newDirection)
         return;
      // Hat 0 uses the SI_*POV codes; every other hat shares the second row.
      const U16* codes = gPovCodes[object.objectCode == 0 ? 0 : 1];
      // The break of the old direction is posted before the make of the new one: up to right posts
      // a break with SI_UPOV, then a make with SI_RPOV. Centring posts only the break.
      if (oldDirection >= 0)
      {
         event.action = ActionBreak;
         event.value = 0.0f;
         event.objectCode = codes[oldDirection];
         PlatformWindow::postEvent(event);
      }
      if (newDirection >= 0)
      {
         event.action = ActionMake;
         event.value = 1.0f;
         event.objectCode = codes[newDirection];
         PlatformWindow::postEvent(event);
      }
      return;
   }

   default: // axes and sliders
      event.action = ActionMove;
      // Mouse axes and axes without a known range post the raw value; other axes are scaled to
      // -1..1 by normalizeAxis.
      if (mDeviceType == MouseDevice || !object.info.rangeKnown)
         event.value = F32(newValue);
      else
         event.value = Input::normalizeAxis(newValue, object.info.rangeMin, object.info.rangeMax);
      PlatformWindow::postEvent(event);
      return;
   }
}

// Walks the table in order and counts axis kinds; e.g. X, Y and a slider give "3\tX\tY\tS". The
// text is copied into a console return buffer so it outlives the local string.
const char* InputDevice::getJoystickAxesString() const
{
   std::string letters;
   U32 count = 0;
   for (const ObjectMapping& object : mObjects)
   {
      const char* letter = nullptr;
      switch (object.info.kind)
      {
      case InputObjectXAxis: letter = "X"; break;
      case InputObjectYAxis: letter = "Y"; break;
      case InputObjectZAxis: letter = "Z"; break;
      case InputObjectRXAxis: letter = "R"; break;
      case InputObjectRYAxis: letter = "U"; break;
      case InputObjectRZAxis: letter = "V"; break;
      case InputObjectSlider: letter = "S"; break;
      default: break;
      }
      if (!letter)
         continue;
      count++;
      letters += "\t";
      letters += letter;
   }
   char countText[16];
   dSprintf(countText, sizeof(countText), "%u", count);
   std::string text = countText + letters;
   char* buffer = Con::getReturnBuffer(U32(text.size() + 1));
   memcpy(buffer, text.c_str(), text.size() + 1);
   return buffer;
}

// ---- InputManager ----------------------------------------------------------------

ImplementConsoleClass(InputManager);
ConsoleClassDoc(
    InputManager,
    "The group of input devices: it loads the system's input layer, creates one InputDevice per attached "
    "device, and switches device kinds on and off by preference and with the window's focus.");

InputManager::InputManager()
{
}

// Returns true at once when already enabled; a failed load leaves the manager disabled and empty.
bool InputManager::enable()
{
   if (mEnabled)
      return true;
   if (!gBackend || !gBackend->load())
      return false;
   mEnabled = true;

   // Keyboards first, then mice, then joysticks; instances count per type.
   const U32 order[] = {KeyboardDevice, MouseDevice, JoystickDevice, UnknownDevice};
   // Each type pass walks every backend index and asks for its info again, so instances count up
   // per type in index order: joysticks at indexes 1 and 3 become joystick0 and joystick1.
   const U32 count = gBackend->getDeviceCount();
   for (U32 type : order)
   {
      U32 instance = 0;
      for (U32 index = 0; index < count; index++)
      {
         InputDeviceInfo info;
         if (!gBackend->getDeviceInfo(index, info))
         {
            // Failures are printed only on the last pass, so each failing index is reported once.
            if (type == UnknownDevice)
               Con::printf("  CreateDevice failed for the %s%u input device!", deviceWord(type), index);
            continue;
         }
         // Types numerically above JoystickDevice fall into UnknownDevice and are collected by the
         // last pass.
         U32 deviceType = info.deviceType <= JoystickDevice ? info.deviceType : U32(UnknownDevice);
         if (deviceType != type)
            continue;
         // The group holds the device; disable removes and deletes it.
         InputDevice* device = new InputDevice;
         device->create(index, deviceType, instance++, info);
         addObject(device);
         Con::printf("   %s input device created.", device->getDeviceName());
      }
   }
   return true;
}

// Releases every device (type ignored with -2), then removes and deletes them from last to first;
// the active flags clear and the backend unloads.
void InputManager::disable()
{
   if (!mEnabled)
      return;
   deactivateDevices(UnknownDevice, -2);
   while (size())
   {
      SimObject* device = last();
      removeObject(device);
      delete device;
   }
   mKeyboardActive = mMouseActive = mJoystickActive = false;
   if (gBackend)
      gBackend->unload();
   mEnabled = false;
}

// Linear search by type and instance; null when none matches.
InputDevice* InputManager::findDevice(U32 deviceType, U32 instance)
{
   for (U32 i = 0; i < size(); i++)
   {
      InputDevice* device = static_cast<InputDevice*>(at(i));
      if (device->getDeviceType() == deviceType && device->getDeviceInstance() == instance)
         return device;
   }
   return nullptr;
}

// instance -1 takes every instance; deviceType UnknownDevice with -2 every device.
bool InputManager::activateDevices(U32 deviceType, S32 instance)
{
   bool any = false;
   for (U32 i = 0; i < size(); i++)
   {
      InputDevice* device = static_cast<InputDevice*>(at(i));
      if (instance != -2 && device->getDeviceType() != deviceType)
         continue;
      if (instance >= 0 && device->getDeviceInstance() != U32(instance))
         continue;
      // acquire comes before the ||, so every matching device is tried even after one has
      // succeeded.
      any = device->acquire() || any;
   }
   return any;
}

void InputManager::deactivateDevices(U32 deviceType, S32 instance)
{
   for (U32 i = 0; i < size(); i++)
   {
      InputDevice* device = static_cast<InputDevice*>(at(i));
      if (instance != -2 && device->getDeviceType() != deviceType)
         continue;
      if (instance >= 0 && device->getDeviceInstance() != U32(instance))
         continue;
      device->unacquire();
   }
}

bool InputManager::activateKeyboard()
{
   // Only keyboard instance 0. The flag becomes the result, and it is false without acquiring
   // anything when the manager is disabled.
   return mKeyboardActive = mEnabled && activateDevices(KeyboardDevice, 0);
}

void InputManager::deactivateKeyboard()
{
   deactivateDevices(KeyboardDevice, 0);
   mKeyboardActive = false;
}

bool InputManager::activateMouse()
{
   // All mouse instances; the flag is true when at least one was acquired.
   return mMouseActive = mEnabled && activateDevices(MouseDevice, -1);
}

void InputManager::deactivateMouse()
{
   deactivateDevices(MouseDevice, -1);
   mMouseActive = false;
}

bool InputManager::activateJoystick()
{
   return mJoystickActive = mEnabled && activateDevices(JoystickDevice, -1);
}

void InputManager::deactivateJoystick()
{
   deactivateDevices(JoystickDevice, -1);
   mJoystickActive = false;
}

// Looks at created devices, whether or not they are acquired.
bool InputManager::isJoystickDetected()
{
   for (U32 i = 0; i < size(); i++)
      if (static_cast<InputDevice*>(at(i))->getDeviceType() == JoystickDevice)
         return true;
   return false;
}

// Each device returns at once unless it is acquired.
void InputManager::process()
{
   for (U32 i = 0; i < size(); i++)
      static_cast<InputDevice*>(at(i))->process();
}

// ---- Input ---------------------------------------------------------------------------

namespace Input
{
   // Starts from a clean state: any earlier manager is destroyed and the remembered classes are
   // reset to active. Preferences are bound only when the manager enables, but the key table is
   // rebuilt in either case.
   void init()
   {
      Con::printf("Input Init:");
      destroy();
      gInputActive = false;
      gKeyboardWasActive = gMouseWasActive = gJoystickWasActive = true;
      if (!gBackend)
         gBackend = getSystemBackend();

      gManager = new InputManager;
      if (gManager->enable())
      {
         bindPreferences();
         Con::printf("   DirectInput enabled.");
      }
      else
      {
         Con::printf("   DirectInput not enabled.");
         delete gManager;
         gManager = nullptr;
      }
      buildDefaultKeyTable();
      Con::printf("%s", "");
   }

   // Does nothing without a manager; otherwise devices are released and deleted with it.
   void destroy()
   {
      if (!gManager)
         return;
      gManager->disable();
      delete gManager;
      gManager = nullptr;
      gInputActive = false;
   }

   // Never creates a manager, so it fails after an init whose enable failed.
   bool enable()
   {
      return gManager && gManager->enable();
   }

   void disable()
   {
      if (gManager)
         gManager->disable();
   }

   bool isEnabled() { return gManager && gManager->isEnabled(); }
   bool isActive() { return gInputActive; }

   // Modifiers clear on every call, even when activation is skipped, so keys held across a focus
   // change do not stay set.
   void activate()
   {
      clearModifierState();
      // Activation also needs the console variable checked here to be true.
      if (!Con::getBoolVariable("$enableDirectInput"))
         return;
      if (!isEnabled() || gInputActive)
         return;
      Con::printf("Activating DirectInput...");
      gInputActive = true;
      // A class is reacquired only when its preference is on and it was active at the last
      // deactivation.
      if (gPrefKeyboardEnabled && gKeyboardWasActive)
         gManager->activateKeyboard();
      // Windowed: the mouse stays with the window messages.
      if (!Video::isFullScreen())
         gManager->deactivateMouse();
      else if (gPrefMouseEnabled && gMouseWasActive)
         gManager->activateMouse();
      if (gPrefJoystickEnabled && gJoystickWasActive)
         gManager->activateJoystick();
   }

   // Records which classes were active so the next activate restores just those.
   void deactivate()
   {
      if (!isEnabled() || !gInputActive)
         return;
      gKeyboardWasActive = gManager->isKeyboardActive();
      gMouseWasActive = gManager->isMouseActive();
      gJoystickWasActive = gManager->isJoystickActive();
      gManager->deactivateKeyboard();
      gManager->deactivateMouse();
      gManager->deactivateJoystick();
      gInputActive = false;
      Con::printf("DirectInput deactivated.");
   }

   void process()
   {
      if (isEnabled() && gInputActive)
         gManager->process();
   }
}

// ---- console functions ------------------------------------------------------------------

ConsoleFunction(activateKeyboard, bool, 1, 1, "activateKeyboard()")
{
   // Needs input enabled and active and the keyboard preference on.
   if (!Input::isEnabled() || !Input::isActive() || !gPrefKeyboardEnabled)
      return false;
   return gManager->activateKeyboard();
}

ConsoleFunction(deactivateKeyboard, void, 1, 1, "deactivateKeyboard()")
{
   if (gManager)
      gManager->deactivateKeyboard();
}

ConsoleFunction(enableMouse, bool, 1, 1, "enableMouse()")
{
   // Returns true when the mouse is already enabled and active.
   if (gPrefMouseEnabled && gManager && gManager->isMouseActive())
      return true;
   // The preference is set before trying and then replaced by the result; when input is inactive,
   // only the preference is set and Input::activate acquires the mouse later.
   gPrefMouseEnabled = true;
   if (Input::isActive() && gManager)
   {
      gPrefMouseEnabled = gManager->activateMouse();
      if (!gPrefMouseEnabled)
      {
         Con::errorf("DirectInput mouse failed to enable!");
         return false;
      }
   }
   Con::printf("DirectInput mouse enabled.");
   return gPrefMouseEnabled;
}

// Does nothing when the preference is already off; otherwise the preference is cleared even when
// no manager exists.
ConsoleFunction(disableMouse, void, 1, 1, "disableMouse()")
{
   if (!gPrefMouseEnabled)
      return;
   if (gManager)
      gManager->deactivateMouse();
   gPrefMouseEnabled = false;
   Con::printf("DirectInput mouse disabled.");
}

// Same flow as enableMouse, for joysticks.
ConsoleFunction(enableJoystick, bool, 1, 1, "enableJoystick()")
{
   if (gPrefJoystickEnabled && gManager && gManager->isJoystickActive())
      return true;
   gPrefJoystickEnabled = true;
   if (Input::isActive() && gManager)
   {
      gPrefJoystickEnabled = gManager->activateJoystick();
      if (!gPrefJoystickEnabled)
      {
         Con::errorf("DirectInput joystick failed to enable!");
         return false;
      }
   }
   Con::printf("DirectInput joystick enabled.");
   return gPrefJoystickEnabled;
}

ConsoleFunction(disableJoystick, void, 1, 1, "disableJoystick()")
{
   if (!gPrefJoystickEnabled)
      return;
   if (gManager)
      gManager->deactivateJoystick();
   gPrefJoystickEnabled = false;
   Con::printf("DirectInput joystick disabled.");
}

ConsoleFunction(echoInputState, void, 1, 1, "echoInputState()")
{
   // The manager is read below only after isEnabled has confirmed it exists.
   if (!Input::isEnabled())
   {
      Con::printf("DirectInput is not enabled.");
      return;
   }
   Con::printf("DirectInput is enabled %s.", Input::isActive() ? "and active" : "but inactive");
   Con::printf("- Keyboard is %sabled and %sactive.", gPrefKeyboardEnabled ? "en" : "dis",
               gManager->isKeyboardActive() ? "" : "in");
   Con::printf("- Mouse is %sabled and %sactive.", gPrefMouseEnabled ? "en" : "dis",
               gManager->isMouseActive() ? "" : "in");
   Con::printf("- Joystick is %sabled and %sactive.", gPrefJoystickEnabled ? "en" : "dis",
               gManager->isJoystickActive() ? "" : "in");
}

ConsoleFunction(isJoystickDetected, bool, 1, 1, "isJoystickDetected()")
{
   return gManager && gManager->isJoystickDetected();
}

ConsoleFunction(getJoystickAxes, const char*, 2, 2, "getJoystickAxes( instance )")
{
   // Negative instances and instances with no matching joystick answer an empty string.
   S32 instance = dAtoi(argv[1]);
   InputDevice* device = (gManager && instance >= 0) ? gManager->findDevice(JoystickDevice, U32(instance)) : nullptr;
   return device ? device->getJoystickAxesString() : "";
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc("$pref::Input::KeyboardEnabled",
                   "Whether keyboard input goes to the game when input is activated; false by default.");
ConsoleVariableDoc(
    "$pref::Input::MouseEnabled",
    "Whether mouse input goes to the game when input is activated; enableMouse and disableMouse set "
    "it.");
ConsoleVariableDoc("$pref::Input::JoystickEnabled",
                   "Whether joystick input goes to the game when input is activated; enableJoystick and "
                   "disableJoystick set it.");
