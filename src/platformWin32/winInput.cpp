// Joysticks and game controllers through DirectInput 8, loaded at run time
// (a system without it runs without joysticks). Keyboard and mouse arrive
// through the window's messages, so only game controllers are offered to the
// device logic.

#include "platform/platformInput.h"

#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstring>
#include <vector>

#include "platform/event.h"
#include "platform/platformLibrary.h"

namespace
{
   // The signature of DirectInput8Create, which is found by name in dinput8.dll at load time.
   typedef HRESULT(WINAPI* DirectInputCreate)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);

   // IID_IDirectInput8W.
   const GUID kDirectInput8W = {0xBF798031, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

   // One controller: its device interface, what it reports to the engine, and offsets kept
   // parallel to info.objects, so index i names the same object in both.
   struct Joystick
   {
      IDirectInputDevice8W* device = nullptr;
      InputDeviceInfo info;
      std::vector<DWORD> offsets; // each object's place in DIJOYSTATE2
   };

   // Maps a DirectInput axis type to the engine's kind. number is 0 except for sliders, which are
   // numbered in the order they are met, so a device's first slider is 0 and its second is 1.
   // Unknown types return InputObjectUnknownGuid and do not advance the slider count.
   U32 axisKind(const GUID& type, U32& sliders, U32& number)
   {
      number = 0;
      if (type == GUID_XAxis) return InputObjectXAxis;
      if (type == GUID_YAxis) return InputObjectYAxis;
      if (type == GUID_ZAxis) return InputObjectZAxis;
      if (type == GUID_RxAxis) return InputObjectRXAxis;
      if (type == GUID_RyAxis) return InputObjectRYAxis;
      if (type == GUID_RzAxis) return InputObjectRZAxis;
      if (type == GUID_Slider)
      {
         number = sliders++;
         return InputObjectSlider;
      }
      return InputObjectUnknownGuid;
   }

   // Counters for one device's enumeration, so buttons, POVs and sliders are numbered from 0 on
   // each device.
   struct ObjectScan
   {
      Joystick* joystick;
      U32 buttons = 0;
      U32 povs = 0;
      U32 sliders = 0;
   };

   BOOL CALLBACK addObject(LPCDIDEVICEOBJECTINSTANCEW object, LPVOID data)
   {
      ObjectScan* scan = static_cast<ObjectScan*>(data);
      InputObjectInfo info;
      if (object->dwType & DIDFT_BUTTON)
      {
         // Buttons past the 32nd are skipped altogether, so they get neither an entry nor an
         // offset.
         if (scan->buttons >= 32)
            return DIENUM_CONTINUE;
         info.kind = InputObjectButton;
         info.number = scan->buttons++;
      }
      else if (object->dwType & DIDFT_POV)
      {
         info.kind = InputObjectPov;
         info.number = scan->povs++;
      }
      else if (object->dwType & DIDFT_AXIS)
      {
         info.kind = axisKind(object->guidType, scan->sliders, info.number);
         // Axes of unknown type are left out, like objects that are neither a button, a POV nor an
         // axis.
         if (info.kind == InputObjectUnknownGuid)
            return DIENUM_CONTINUE;
         DIPROPRANGE range;
         range.diph.dwSize = sizeof(range);
         range.diph.dwHeaderSize = sizeof(range.diph);
         range.diph.dwObj = object->dwType;
         range.diph.dwHow = DIPH_BYID;
         // The range is asked for by the object's type id; when the query fails, the range fields
         // are left as they were.
         if (SUCCEEDED(scan->joystick->device->GetProperty(DIPROP_RANGE, &range.diph)))
         {
            info.rangeKnown = true;
            info.rangeMin = range.lMin;
            info.rangeMax = range.lMax;
         }
      }
      else
         return DIENUM_CONTINUE;
      // Both pushes happen together, which keeps objects and offsets the same length.
      scan->joystick->info.objects.push_back(info);
      scan->joystick->offsets.push_back(object->dwOfs);
      return DIENUM_CONTINUE;
   }

   class DirectInputBackend : public InputBackend
   {
   public:
      // Repeat calls return true without reloading. Any failure before the interface exists frees
      // the library through unload and returns false.
      bool load() override
      {
         if (mInput)
            return true;
         mLibrary = Platform::loadLibrary("dinput8.dll");
         DirectInputCreate create =
            mLibrary ? reinterpret_cast<DirectInputCreate>(Platform::findSymbol(mLibrary, "DirectInput8Create"))
                     : nullptr;
         void* input = nullptr;
         if (!create || FAILED(create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, kDirectInput8W, &input, nullptr)))
         {
            unload();
            return false;
         }
         mInput = static_cast<IDirectInput8W*>(input);
         // Only attached game controllers are enumerated, and addDevice keeps each one that
         // accepts the joystick format. The enumeration result is not checked, so load can succeed
         // with zero joysticks.
         mInput->EnumDevices(DI8DEVCLASS_GAMECTRL, addDevice, this, DIEDFL_ATTACHEDONLY);
         return true;
      }

      // Devices are released before the interface, and the interface before the library is freed,
      // because their methods live in that library. With nothing loaded it does nothing, since the
      // list is empty and both pointers are null.
      void unload() override
      {
         for (Joystick& joystick : mJoysticks)
         {
            joystick.device->Unacquire();
            joystick.device->Release();
         }
         mJoysticks.clear();
         if (mInput)
            mInput->Release();
         mInput = nullptr;
         if (mLibrary)
            Platform::freeLibrary(mLibrary);
         mLibrary = nullptr;
      }

      U32 getDeviceCount() override { return U32(mJoysticks.size()); }

      bool getDeviceInfo(U32 index, InputDeviceInfo& info) override
      {
         if (index >= mJoysticks.size())
            return false;
         info.deviceType = JoystickDevice;
         info.objects = mJoysticks[index].info.objects;
         return true;
      }

      // An empty string means success; any failure other than another application's priority is
      // reported as not initialized.
      const char* acquire(U32 index) override
      {
         if (index >= mJoysticks.size())
            return "Invalid parameter";
         const HRESULT result = mJoysticks[index].device->Acquire();
         if (SUCCEEDED(result))
            return "";
         return result == DIERR_OTHERAPPHASPRIO ? "Other application has priority" : "Not initialized";
      }

      bool unacquire(U32 index) override
      {
         return index < mJoysticks.size() && SUCCEEDED(mJoysticks[index].device->Unacquire());
      }

      // Polls, then reads the whole DIJOYSTATE2 and writes one value per object, in object order:
      // a button's state byte, or the LONG at an axis or POV offset. An offset whose value would
      // run past the state gives 0. values is cleared only after the read succeeds, so a failed
      // read leaves the previous values.
      bool readState(U32 index, Vector<S32>& values) override
      {
         if (index >= mJoysticks.size())
            return false;
         Joystick& joystick = mJoysticks[index];
         // Poll's result is ignored; a device that needs no polling simply goes on to
         // GetDeviceState.
         joystick.device->Poll();
         DIJOYSTATE2 state;
         if (FAILED(joystick.device->GetDeviceState(sizeof(state), &state)))
            return false;
         const U8* bytes = reinterpret_cast<const U8*>(&state);
         values.clear();
         for (U32 i = 0; i < joystick.info.objects.size(); i++)
         {
            const DWORD offset = joystick.offsets[i];
            if (joystick.info.objects[i].kind == InputObjectButton)
               values.push_back(offset < sizeof(state) ? bytes[offset] : 0);
            else if (offset + sizeof(LONG) <= sizeof(state))
            {
               LONG value;
               std::memcpy(&value, bytes + offset, sizeof(value));
               values.push_back(S32(value));
            }
            else
               values.push_back(0);
         }
         return true;
      }

   private:
      // A device that cannot be created or will not take the joystick format is skipped;
      // enumeration always continues.
      static BOOL CALLBACK addDevice(LPCDIDEVICEINSTANCEW instance, LPVOID data)
      {
         DirectInputBackend* backend = static_cast<DirectInputBackend*>(data);
         IDirectInputDevice8W* device = nullptr;
         if (FAILED(backend->mInput->CreateDevice(instance->guidInstance, &device, nullptr)))
            return DIENUM_CONTINUE;
         // c_dfDIJoystick2 makes each object's dwOfs a byte offset into DIJOYSTATE2, which
         // readState relies on.
         if (FAILED(device->SetDataFormat(&c_dfDIJoystick2)))
         {
            device->Release();
            return DIENUM_CONTINUE;
         }
         Joystick joystick;
         joystick.device = device;
         joystick.info.deviceType = JoystickDevice;
         // The scan points at the local joystick, which is filled completely before it is copied
         // into the list.
         ObjectScan scan;
         scan.joystick = &joystick;
         device->EnumObjects(addObject, &scan, DIDFT_AXIS | DIDFT_BUTTON | DIDFT_POV);
         backend->mJoysticks.push_back(joystick);
         return DIENUM_CONTINUE;
      }

      void* mLibrary = nullptr;
      IDirectInput8W* mInput = nullptr;
      std::vector<Joystick> mJoysticks;
   };
}

namespace Input
{
   InputBackend* getSystemBackend()
   {
      // A function-local static: made on the first call and shared by all callers for the rest of
      // the program.
      static DirectInputBackend backend;
      return &backend;
   }
}
