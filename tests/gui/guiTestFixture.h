#ifndef TESTS_GUI_GUITESTFIXTURE_H
#define TESTS_GUI_GUITESTFIXTURE_H

// A started console and Sim for each GUI test, a virtual clock that the test
// moves by hand, and helpers to build small control trees.

#include "console/simTestFixture.h"
#include "gui/core/guiControl.h"
#include "gui/core/guiTypes.h"
#include "platform/platformTime.h"

class GuiTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      mClockStart = Platform::getVirtualTimeMs();
   }

   void TearDown() override { SimTest::TearDown(); }

   // Moves the virtual clock forward by ms.
   static void advanceTime(U32 ms) { Platform::advanceVirtualTime(ms); }

   // Virtual milliseconds since this test started.
   U32 elapsedTime() const { return Platform::getVirtualTimeMs() - mClockStart; }

   // Runs a script and returns its result text.
   static const char* eval(const char* script) { return Con::evaluate(script); }

   // Registers a new control of type T with the given bounds, adding it to
   // parent when one is given. Null when registration fails.
   template <class T = GuiControl>
   static T* makeControl(S32 x, S32 y, S32 width, S32 height, GuiControl* parent = nullptr,
                         const char* name = nullptr)
   {
      T* control = new T;
      control->mBounds.set(x, y, width, height);
      const bool ok = name ? control->registerObject(name) : control->registerObject();
      if (!ok)
      {
         delete control;
         return nullptr;
      }
      if (parent)
         parent->addObject(control);
      return control;
   }

   // Registers a profile under the given name ("GuiDefaultProfile" when none).
   static GuiControlProfile* makeProfile(const char* name = "GuiDefaultProfile")
   {
      GuiControlProfile* profile = new GuiControlProfile;
      if (!profile->registerObject(name))
      {
         delete profile;
         return nullptr;
      }
      return profile;
   }

   U32 mClockStart = 0;
};

#endif
