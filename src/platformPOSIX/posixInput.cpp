// Joysticks and game controllers through SDL. Keyboard and mouse arrive
// through the window's event path (SDL does not separate devices), so only
// joysticks are offered to the device logic.

#include "platform/platformInput.h"

#include <SDL2/SDL.h>

#include <vector>

#include "platform/event.h"

namespace
{
   // SDL hat bits as hundredths of degrees clockwise from up.
   S32 hatToPov(Uint8 hat)
   {
      // Each of the eight directions maps to a step of 4500. For example, SDL_HAT_RIGHTUP becomes
      // 4500 and SDL_HAT_LEFT becomes 27000. Centred and any other bit combination give 0xFFFF.
      switch (hat)
      {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      default: return 0xFFFF;
      }
   }

   // Opens the joysticks once, at load. The index every other method takes is a position in
   // mJoysticks, which stops matching SDL's device index once any open fails.
   class SdlInputBackend : public InputBackend
   {
   public:
      bool load() override
      {
         // A repeated load changes nothing, so joysticks attached later are seen only after unload
         // and load.
         if (mLoaded)
            return true;
         if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            return false;
         mLoaded = true;
         mJoysticks.clear();
         for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_Joystick* joystick = SDL_JoystickOpen(i))
               mJoysticks.push_back(joystick);
         return true;
      }

      void unload() override
      {
         // Joysticks are closed before the subsystem is shut down. Unload without a load does
         // nothing.
         if (!mLoaded)
            return;
         for (SDL_Joystick* joystick : mJoysticks)
            SDL_JoystickClose(joystick);
         mJoysticks.clear();
         SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
         mLoaded = false;
      }

      U32 getDeviceCount() override { return U32(mJoysticks.size()); }

      // Objects come in the order axes, hats, buttons, which is the order readState writes values,
      // so values[i] belongs to objects[i]. For example, with 8 axes, axes 0 to 5 are x to rz with
      // number 0, and axes 6 and 7 are sliders 0 and 1.
      bool getDeviceInfo(U32 index, InputDeviceInfo& info) override
      {
         if (index >= mJoysticks.size())
            return false;
         SDL_Joystick* joystick = mJoysticks[index];
         info.deviceType = JoystickDevice;
         info.objects.clear();
         // SDL numbers axes only: the first six take the x..rz roles, the
         // rest are sliders.
         static const U32 axisKinds[] = {InputObjectXAxis,  InputObjectYAxis,  InputObjectZAxis,
                                         InputObjectRXAxis, InputObjectRYAxis, InputObjectRZAxis};
         const int axes = SDL_JoystickNumAxes(joystick);
         for (int i = 0; i < axes; i++)
         {
            InputObjectInfo object;
            object.kind = i < 6 ? axisKinds[i] : U32(InputObjectSlider);
            object.number = i < 6 ? 0 : U32(i - 6);
            object.rangeKnown = true;
            // SDL reports every axis over the full signed 16-bit range.
            object.rangeMin = -32768;
            object.rangeMax = 32767;
            info.objects.push_back(object);
         }
         for (int i = 0; i < SDL_JoystickNumHats(joystick); i++)
         {
            InputObjectInfo object;
            object.kind = InputObjectPov;
            object.number = U32(i);
            info.objects.push_back(object);
         }
         const int buttons = SDL_JoystickNumButtons(joystick);
         // Buttons past 32 are left out here and in readState alike, keeping the two lists
         // aligned.
         for (int i = 0; i < buttons && i < 32; i++)
         {
            InputObjectInfo object;
            object.kind = InputObjectButton;
            object.number = U32(i);
            info.objects.push_back(object);
         }
         return true;
      }

      // An empty string means the joystick is usable. An unplugged one gives "Not initialized".
      const char* acquire(U32 index) override
      {
         if (index >= mJoysticks.size())
            return "Invalid parameter";
         return SDL_JoystickGetAttached(mJoysticks[index]) ? "" : "Not initialized";
      }

      // There is nothing to release; any valid index succeeds.
      bool unacquire(U32 index) override { return index < mJoysticks.size(); }

      bool readState(U32 index, Vector<S32>& values) override
      {
         if (index >= mJoysticks.size())
            return false;
         // Refreshes the state of every open joystick before it is read.
         SDL_JoystickUpdate();
         SDL_Joystick* joystick = mJoysticks[index];
         values.clear();
         for (int i = 0; i < SDL_JoystickNumAxes(joystick); i++)
            values.push_back(SDL_JoystickGetAxis(joystick, i));
         for (int i = 0; i < SDL_JoystickNumHats(joystick); i++)
            values.push_back(hatToPov(SDL_JoystickGetHat(joystick, i)));
         // A pressed button reads 0x80, a released one 0.
         for (int i = 0; i < SDL_JoystickNumButtons(joystick) && i < 32; i++)
            values.push_back(SDL_JoystickGetButton(joystick, i) ? 0x80 : 0);
         return true;
      }

   private:
      bool mLoaded = false;
      std::vector<SDL_Joystick*> mJoysticks;
   };
}

namespace Input
{
   InputBackend* getSystemBackend()
   {
      // One backend, built on the first call, is shared by every caller.
      static SdlInputBackend backend;
      return &backend;
   }
}
