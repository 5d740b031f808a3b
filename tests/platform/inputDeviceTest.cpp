// Input devices through a fake backend: object tables, the events built from
// state changes, activation bookkeeping and the console texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/consoleTestFixture.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"

namespace
{
   // One fake device: state holds one raw value per entry of info.objects, in the same order, and
   // acquireFailure is the text acquire hands back, which appears after "NOT acquired:" when
   // acquisition fails.
   struct FakeDevice
   {
      InputDeviceInfo info;
      std::vector<S32> state;
      const char* acquireFailure = "";
   };

   // Serves the devices vector by index to the input layer; loadResult decides whether load
   // reports success, and with it whether input is enabled at all.
   class FakeBackend : public InputBackend
   {
   public:
      bool loadResult = true;
      std::vector<FakeDevice> devices;

      bool load() override { return loadResult; }
      void unload() override {}
      U32 getDeviceCount() override { return U32(devices.size()); }
      bool getDeviceInfo(U32 index, InputDeviceInfo& info) override
      {
         // An index past the end answers false instead of reading outside the vector.
         if (index >= devices.size())
            return false;
         info = devices[index].info;
         return true;
      }
      const char* acquire(U32 index) override { return devices[index].acquireFailure; }
      bool unacquire(U32) override { return true; }
      bool readState(U32 index, Vector<S32>& values) override
      {
         // The table leaves unknown-GUID objects out; so does this state.
         values.clear();
         // Objects and state are walked together, so state needs one entry per object; in
         // addJoystick the slider at state index 6 lands at position 5 once the unknown-GUID entry
         // is skipped.
         for (U32 i = 0; i < devices[index].state.size(); i++)
            if (devices[index].info.objects[i].kind != InputObjectUnknownGuid)
               values.push_back(devices[index].state[i]);
         return true;
      }
   };

   InputObjectInfo object(U32 kind, U32 number, bool rangeKnown = false, S32 low = 0, S32 high = 0)
   {
      InputObjectInfo info;
      info.kind = kind;
      info.number = number;
      info.rangeKnown = rangeKnown;
      info.rangeMin = low;
      info.rangeMax = high;
      return info;
   }

   // A function-local static shared by every test; SetUp clears it.
   std::vector<InputEvent>& posted()
   {
      static std::vector<InputEvent> events;
      return events;
   }

   void captureEvent(Event& event)
   {
      // Only input events are kept; the static_cast relies on the type tag having said the event
      // is an InputEvent.
      if (event.type == InputEventType)
         posted().push_back(static_cast<InputEvent&>(event));
   }
}

class InputDeviceTest : public ConsoleTest
{
protected:
   // The event sink and the fake backend are installed before any Input call, and the modifier
   // state is cleared because it is global and would let a key still held from an earlier test
   // mark this test's events.
   void SetUp() override
   {
      ConsoleTest::SetUp();
      posted().clear();
      PlatformWindow::setEventSink(captureEvent);
      Input::setBackend(&mBackend);
      Input::clearModifierState();
   }

   // mBackend is a fixture member, so input is torn down and the global backend pointer cleared
   // before the fixture itself goes away.
   void TearDown() override
   {
      Input::destroy();
      Input::setBackend(nullptr);
      PlatformWindow::setEventSink(nullptr);
      ConsoleTest::TearDown();
   }

   // A joystick with x, y, a hat, two buttons, an unknown-GUID object and a slider.
   void addJoystick()
   {
      FakeDevice stick;
      stick.info.deviceType = JoystickDevice;
      for (const InputObjectInfo& info :
           {object(InputObjectXAxis, 0, true, 0, 65535), object(InputObjectYAxis, 0, true, 0, 65535),
            object(InputObjectPov, 0), object(InputObjectButton, 0), object(InputObjectButton, 1),
            object(InputObjectUnknownGuid, 0), object(InputObjectSlider, 0)})
         stick.info.objects.push_back(info);
      // Axes start at 32767, near the middle of 0..65535, the hat at 0xFFFF, which povDirection
      // maps to -1 (no direction), and buttons and slider at 0.
      stick.state = {32767, 32767, 0xFFFF, 0, 0, 0, 0};
      mBackend.devices.push_back(stick);
   }

   // The enable preferences are set between init and activate; the tests expect activate to
   // acquire the joystick and keyboard after that.
   void startActive()
   {
      Input::init();
      ASSERT_TRUE(Input::isEnabled());
      Con::setBoolVariable("$enableDirectInput", true);
      Con::setBoolVariable("$pref::Input::JoystickEnabled", true);
      Con::setBoolVariable("$pref::Input::KeyboardEnabled", true);
      Input::activate();
   }

   FakeBackend mBackend;
};

TEST_F(InputDeviceTest, PovDirectionsAndAxisNormalisation)
{
   // The table gives the bands: 31500..35999 and 0..4499 give 0, so the band wraps past 0;
   // 4500..13499 give 1, 13500 starts 2, 27000..31499 give 3, and 0xFFFF or 0x1FFFF give -1.
   struct
   {
      S32 value;
      S32 direction;
   } const povs[] = {{31500, 0}, {35999, 0}, {0, 0},     {4499, 0},  {4500, 1},
                     {13499, 1}, {13500, 2}, {27000, 3}, {31499, 3}, {0xFFFF, -1}, {0x1FFFF, -1}};
   for (const auto& c : povs)
      EXPECT_EQ(Input::povDirection(c.value), c.direction) << c.value;

   // The low end of the range maps to -1 and the high end to 1, so 0, the midpoint of -100..100,
   // maps to 0.
   EXPECT_FLOAT_EQ(Input::normalizeAxis(0, 0, 65535), -1.0f);
   EXPECT_FLOAT_EQ(Input::normalizeAxis(65535, 0, 65535), 1.0f);
   EXPECT_FLOAT_EQ(Input::normalizeAxis(0, -100, 100), 0.0f);
}

TEST_F(InputDeviceTest, JoystickChangesPostEvents)
{
   addJoystick();
   startActive();
   EXPECT_TRUE(printed("   joystick0 input device created."));
   EXPECT_TRUE(printed("   DirectInput enabled."));
   EXPECT_TRUE(printed("joystick0 input device acquired."));
   // A count, then one letter per axis, tab separated: X, Y and S for the slider, with no entry
   // for the hat or the buttons; a joystick index with no device gives an empty string.
   EXPECT_STREQ(Con::evaluate("return getJoystickAxes(0);"), "3\tX\tY\tS");
   EXPECT_STREQ(Con::evaluate("return getJoystickAxes(1);"), "");
   EXPECT_STREQ(Con::evaluate("return isJoystickDetected();"), "1");

   Input::process();
   EXPECT_TRUE(posted().empty()); // nothing changed since acquisition

   // Hat up, then straight to right: break upov, make rpov.
   mBackend.devices[0].state[2] = 0;
   Input::process();
   mBackend.devices[0].state[2] = 9000;
   Input::process();
   // Three events in all: the make from the first pass, then the break and the make from the
   // second.
   ASSERT_EQ(posted().size(), 3u);
   EXPECT_EQ(posted()[0].action, ActionMake);
   EXPECT_EQ(posted()[0].objectCode, SI_UPOV);
   EXPECT_EQ(posted()[1].action, ActionBreak);
   EXPECT_EQ(posted()[1].objectCode, SI_UPOV);
   EXPECT_EQ(posted()[2].action, ActionMake);
   EXPECT_EQ(posted()[2].objectCode, SI_RPOV);
   EXPECT_EQ(posted()[2].objectType, SI_POV);

   posted().clear();
   mBackend.devices[0].state[0] = 0;     // x fully left
   // 0x80 counts as pressed, as for the keyboard keys below.
   mBackend.devices[0].state[4] = 0x80;  // button1 down
   mBackend.devices[0].state[6] = 65535; // slider (after the left-out object)
   Input::process();
   // One event per changed object, posted in the objects' table order: axis, button, slider.
   ASSERT_EQ(posted().size(), 3u);
   EXPECT_EQ(posted()[0].action, ActionMove);
   EXPECT_EQ(posted()[0].objectType, SI_XAXIS);
   EXPECT_FLOAT_EQ(posted()[0].value, -1.0f);
   // Button number 1 maps to KEY_BUTTON0 + 1.
   EXPECT_EQ(posted()[1].objectCode, KEY_BUTTON0 + 1);
   EXPECT_EQ(posted()[1].action, ActionMake);
   EXPECT_EQ(posted()[2].objectType, SI_SLIDER);
   EXPECT_FLOAT_EQ(posted()[2].value, 65535.0f); // range unknown: the raw value
   EXPECT_EQ(posted()[2].deviceType, JoystickDevice);
}

TEST_F(InputDeviceTest, KeyboardModifiersPickTheCharacterColumn)
{
   FakeDevice keyboard;
   keyboard.info.deviceType = KeyboardDevice;
   keyboard.info.objects.push_back(object(InputObjectKey, KEY_LSHIFT));
   keyboard.info.objects.push_back(object(InputObjectKey, KEY_A));
   keyboard.state = {0, 0};
   mBackend.devices.push_back(keyboard);
   startActive();
   ASSERT_TRUE(printed("   keyboard0 input device created."));

   // Shift goes down alone first, so its own event is posted before A is pressed with shift held.
   mBackend.devices[0].state = {0x80, 0};
   Input::process();
   mBackend.devices[0].state = {0x80, 0x80};
   Input::process();
   ASSERT_EQ(posted().size(), 2u);
   EXPECT_EQ(posted()[0].modifier, 0); // the modifier key itself carries none
   EXPECT_EQ(posted()[1].objectCode, KEY_A);
   // With left shift held the character comes from the shifted column, giving 'A'.
   EXPECT_EQ(posted()[1].character, 'A');
   EXPECT_EQ(posted()[1].modifier, ModifierLShift);
   // The window state's modifier keys hold the same value the event carried.
   EXPECT_EQ(PlatformWindow::state().modifierKeys, ModifierLShift);

   // Releasing both keys clears the tracked modifier state back to 0.
   mBackend.devices[0].state = {0, 0};
   Input::process();
   EXPECT_EQ(Input::getModifierState(), 0);
}

TEST_F(InputDeviceTest, ActivationAndConsoleTexts)
{
   // No backend load: input stays disabled.
   mBackend.loadResult = false;
   // With load refused, init still prints its heading but leaves input disabled, and
   // echoInputState reports that.
   Input::init();
   EXPECT_TRUE(printed("Input Init:"));
   EXPECT_TRUE(printed("   DirectInput not enabled."));
   Con::evaluate("echoInputState();");
   EXPECT_TRUE(printed("DirectInput is not enabled."));

   mBackend.loadResult = true;
   addJoystick();
   // The joystick will refuse acquisition with this reason, and the mouse has no objects at all.
   mBackend.devices[0].acquireFailure = "Other app has priority";
   FakeDevice mouse;
   mouse.info.deviceType = MouseDevice;
   mBackend.devices.push_back(mouse);
   startActive();
   EXPECT_TRUE(printed("Activating DirectInput..."));
   EXPECT_TRUE(printed("joystick0 input device NOT acquired: Other app has priority"));
   EXPECT_TRUE(printed("   mouse0 input device created."));

   messages().clear();
   Con::evaluate("echoInputState();");
   // startActive sets no mouse preference, and the mouse reports disabled; the joystick is enabled
   // but inactive after its refused acquisition.
   std::vector<std::string> expected = {"DirectInput is enabled and active.",
                                        "- Keyboard is enabled and inactive.",
                                        "- Mouse is disabled and inactive.",
                                        "- Joystick is enabled and inactive."};
   ASSERT_EQ(messages().size(), expected.size());
   for (size_t i = 0; i < expected.size(); i++)
      EXPECT_EQ(messages()[i].text, expected[i]);

   // enableJoystick returns 0 while acquisition keeps failing and 1 once the failure text is
   // cleared.
   EXPECT_STREQ(Con::evaluate("return enableJoystick();"), "0");
   EXPECT_TRUE(printed("DirectInput joystick failed to enable!"));
   mBackend.devices[0].acquireFailure = "";
   EXPECT_STREQ(Con::evaluate("return enableJoystick();"), "1");
   EXPECT_TRUE(printed("DirectInput joystick enabled."));
   // Windowed: the mouse stays with the window messages after activation.
   Input::deactivate();
   EXPECT_TRUE(printed("DirectInput deactivated."));
   EXPECT_TRUE(printed("joystick0 input device unacquired."));
   Input::activate();
   EXPECT_FALSE(Input::getManager()->isMouseActive());
   // The joystick enabled just before is acquired again by activate.
   EXPECT_TRUE(Input::getManager()->isJoystickActive());
   Con::evaluate("disableJoystick();");
   EXPECT_TRUE(printed("DirectInput joystick disabled."));
   // disableJoystick also leaves the joystick inactive.
   EXPECT_FALSE(Input::getManager()->isJoystickActive());
}
