#ifndef PLATFORM_PLATFORMINPUT_H
#define PLATFORM_PLATFORMINPUT_H

// Input devices beside the window-message path: the keyboard character
// table, an input manager holding one device object per attached device,
// device classes switched on and off by preference, and activation with the
// window's focus. The device logic is portable; the system layer supplies an
// InputBackend that enumerates devices and reads their state.

#include "console/simSet.h"
#include "core/tVector.h"
#include "platform/types.h"

// Kinds of device objects as the backend reports them.
enum InputObjectKind
{
   InputObjectOther = 0,      // kept in the table, never posts
   InputObjectUnknownGuid,    // left out of the table
   InputObjectButton,
   InputObjectPov,
   InputObjectXAxis,
   InputObjectYAxis,
   InputObjectZAxis,
   InputObjectRXAxis,
   InputObjectRYAxis,
   InputObjectRZAxis,
   InputObjectSlider,
   InputObjectKey,            // number is the engine key code
};

struct InputObjectInfo
{
   U32 kind = InputObjectOther;
   U32 number = 0;            // button/hat/axis number among its kind
   bool rangeKnown = false;   // axes and sliders only
   S32 rangeMin = 0;
   S32 rangeMax = 0;
};

struct InputDeviceInfo
{
   U32 deviceType = 0;        // InputDeviceType
   Vector<InputObjectInfo> objects;
};

// What the device logic needs of the system. Values per object: buttons and
// keys bit 7 for down, hats hundredths of degrees clockwise from up (0xFFFF
// low word when centred), axes the raw position.
class InputBackend
{
public:
   virtual ~InputBackend() {}

   // Loads the input system; false leaves input disabled.
   virtual bool load() = 0;
   virtual void unload() = 0;
   virtual U32 getDeviceCount() = 0;
   virtual bool getDeviceInfo(U32 index, InputDeviceInfo& info) = 0;
   // Answers "" on success or the failure text.
   virtual const char* acquire(U32 index) = 0;
   virtual bool unacquire(U32 index) = 0;
   // Fills one value per object of the device; false when unavailable.
   virtual bool readState(U32 index, Vector<S32>& values) = 0;
};

class InputDevice : public SimObject
{
   typedef SimObject Parent;

public:
   struct ObjectMapping
   {
      InputObjectInfo info;
      U16 objectType = 0;
      U16 objectCode = 0;
   };

   InputDevice();
   DeclareConsoleClass(InputDevice);

   // Builds the object table from the backend's description.
   bool create(U32 backendIndex, U32 deviceType, U32 instance, const InputDeviceInfo& info);

   bool acquire();
   bool unacquire();
   bool isAcquired() const { return mAcquired; }
   // Reads the state and posts an event per change.
   void process();

   const char* getDeviceName() const { return mName; }
   U32 getDeviceType() const { return mDeviceType; }
   U32 getDeviceInstance() const { return mDeviceInstance; }
   U32 getObjectCount() const { return mObjects.size(); }
   const ObjectMapping& getObject(U32 index) const { return mObjects[index]; }
   // "%d" axis count, then a tab and X/Y/Z/R/U/V/S per axis.
   const char* getJoystickAxesString() const;

   // Posts the events for a change of one object's value.
   void buildEvent(U32 objectIndex, S32 newValue, S32 oldValue);

private:
   char mName[32];
   U32 mDeviceType = 0;
   U32 mDeviceInstance = 0;
   U32 mBackendIndex = 0;
   bool mAcquired = false;
   Vector<ObjectMapping> mObjects;
   Vector<S32> mPrevState;
   Vector<S32> mCurrState;
};

class InputManager : public SimGroup
{
   typedef SimGroup Parent;

public:
   InputManager();
   DeclareConsoleClass(InputManager);

   // Loads the backend and creates one device per attached device.
   bool enable();
   void disable();
   bool isEnabled() const { return mEnabled; }

   // Device type and instance (-1 any); true when any was acquired.
   bool activateDevices(U32 deviceType, S32 instance);
   void deactivateDevices(U32 deviceType, S32 instance);

   bool activateKeyboard();
   void deactivateKeyboard();
   bool activateMouse();
   void deactivateMouse();
   bool activateJoystick();
   void deactivateJoystick();
   bool isKeyboardActive() const { return mKeyboardActive; }
   bool isMouseActive() const { return mMouseActive; }
   bool isJoystickActive() const { return mJoystickActive; }
   bool isJoystickDetected();

   void process();
   InputDevice* findDevice(U32 deviceType, U32 instance);

private:
   bool mEnabled = false;
   bool mKeyboardActive = false;
   bool mMouseActive = false;
   bool mJoystickActive = false;
};

namespace Input
{
   // Columns of the keyboard character table.
   enum KeyCharMode
   {
      PlainChar = 0,
      ShiftChar = 1,
      AltGrChar = 2,
   };

   // The system's backend; null means no input system (tests set a fake).
   // Input::init installs the system's own when none is set.
   void setBackend(InputBackend* backend);
   // Implemented by the system layer; one instance for the program's life.
   InputBackend* getSystemBackend();
   InputBackend* getBackend();

   void init();
   void destroy();
   bool enable();
   void disable();
   bool isEnabled();
   bool isActive();
   void activate();
   void deactivate();
   void process();
   InputManager* getManager();

   // Modifier bits held by the input devices' keyboard.
   U8 getModifierState();
   void clearModifierState();

   // POV direction of a hat value: 0 up, 1 right, 2 down, 3 left, -1 centred.
   S32 povDirection(S32 value);
   // -1..1 from a raw axis value and its range.
   F32 normalizeAxis(S32 value, S32 rangeMin, S32 rangeMax);

   // ---- keyboard character table -------------------------------------------
   // Character of a key code in a mode (0 when none).
   U16 getAscii(U32 keyCode, U32 mode);
   // Key code that produces the character plainly or with shift (0 when none).
   U16 getKeyCode(U16 character);
   // Fills the table with the US layout.
   void buildDefaultKeyTable();
   void setKeyCharacters(U32 keyCode, U16 plain, U16 shifted, U16 altGr);
}

#endif
