#ifndef TESTS_GUI_GUITEXTTESTFIXTURE_H
#define TESTS_GUI_GUITEXTTESTFIXTURE_H

// Text controls under a canvas without a window: DejaVu Sans 14 as the
// profile font, the in-process clipboard, synthetic key and mouse events on
// the virtual clock, and the denied sound on OpenAL Soft's null output
// (counted through the sound layer's handle serials).

#include "guiTestFixture.h"

#include "audio/audioTestUtil.h"
#include "dgl/dglTestUtil.h"

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "audio/audioOpenAL.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformFont.h"
#include "platform/platformWindow.h"

#include <memory>
#include <string>

class GuiTextTest : public GuiTest
{
protected:
   std::unique_ptr<DglTest::TempWorkingFolder> folder;
   GuiCanvas* canvas = nullptr;
   GuiControl* content = nullptr;
   GuiControlProfile* profile = nullptr;
   S32 savedWidth = 0;
   S32 savedHeight = 0;
   bool audio = false;
   // Drawing tests set this before SetUp: fonts made with uploads off never
   // reach GL.
   bool allowUploads = false;

   // The sound layer hands out serials from one above this.
   static constexpr U32 FirstSerial = 5000;

   void SetUp() override
   {
      GuiTest::SetUp();
      folder.reset(new DglTest::TempWorkingFolder);
      ResourceManager::create();
      GBitmap::registerResourceTypes();
      GFont::registerResourceType();
      TextureManager::create();
      TextureManager::setUploadsAllowed(allowUploads);
      Con::setVariable("$GUI::fontCacheDirectory", "cache");
      Platform::getWindowSize(savedWidth, savedHeight);
      Platform::setWindowSize(640, 480);

      eval("new GuiControlProfile(GuiDefaultProfile) { fontType = \"DejaVu Sans\"; fontSize = 14;"
           " fontColor = \"0 0 0 255\"; fontColorHL = \"255 255 255 255\"; fillColorHL = \"0 0 255 255\";"
           " canKeyFocus = true; };");
      profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiDefaultProfile"));

      canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
      content = makeControl(0, 0, 640, 480);
      canvas->setContent(content);
   }

   void TearDown() override
   {
      if (Canvas) Canvas->deleteObject();
      Canvas = nullptr;
      GuiTest::TearDown();
      if (audio)
      {
         Audio::OpenALShutdown();
         OpenAL::setLibraryName(nullptr);
      }
      TextureManager::preDestroy();
      ResourceManager::destroy();
      TextureManager::destroy();
      destroyPlatformFonts();
      Platform::setWindowSize(savedWidth, savedHeight);
      folder.reset();
   }

   // False (the test skips) when this machine has no DejaVu Sans.
   bool haveFont()
   {
      profile->incRefCount();
      const bool ok = profile->mFont && profile->mFont->getHeight() > 0 &&
                      std::string(profile->mFont->getFaceName()).find("DejaVu") != std::string::npos;
      profile->decRefCount();
      return ok;
   }

   // Starts the null sound output and declares "InputDeniedSound" (before
   // the controls, which pick it up when they are made).
   bool startDeniedSound()
   {
      AudioTest::writeFile(folder->path() + "/sounds/denied.wav",
                           AudioTest::makeWav(1, 22050, 16, AudioTest::sine16(22050, 0.5, 440.0)));
      gResourceManager->addPath(folder->path().c_str());
      AudioTest::useOutput("null");
      audio = Audio::OpenALInit();
      if (!audio) return false;
      eval("datablock AudioDescription(AudioGui) { volume = 1.0; };"
           "datablock AudioProfile(InputDeniedSound) { filename = \"sounds/denied.wav\"; description = "
           "AudioGui; };");
      Audio::setNextSerial(FirstSerial);
      return Sim::findObject("InputDeniedSound") != nullptr;
   }

   // Sounds made since startDeniedSound (or the last call): each takes the
   // next serial, so a probe's serial counts them. All sounds stop after,
   // which keeps sources free for the next probe.
   static U32 soundsMade()
   {
      alxStopAll();
      alxUpdate();
      Audio::Description description;
      const AudioHandle probe = alxCreateSource(&description, "sounds/denied.wav");
      EXPECT_NE(probe, NULL_AUDIOHANDLE);
      const U32 made = (probe & Audio::HandleSerialMask) - FirstSerial - 1;
      alxStopAll();
      alxUpdate();
      Audio::setNextSerial(FirstSerial);
      return made;
   }

   template <class T = GuiTextEditCtrl>
   T* makeEdit(S32 x = 10, S32 y = 10, S32 width = 200, S32 height = 24, const char* name = nullptr)
   {
      return makeControl<T>(x, y, width, height, content, name);
   }

   static GuiEvent keyEvent(U8 keyCode, U8 modifier = 0, U16 ascii = 0)
   {
      GuiEvent event;
      event.keyCode = keyCode;
      event.modifier = modifier;
      event.ascii = ascii;
      return event;
   }

   static GuiEvent mouseEvent(S32 x, S32 y, U8 clicks = 1)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      event.mouseClickCount = clicks;
      return event;
   }

   // Presses the keys of a small script: plain characters are typed;
   // "<name>" is a key without modifiers, "<^x>" with Ctrl, "<+name>" with
   // Shift (names: bs del left right home end up down ins ret esc tab, or
   // one letter).
   static void press(GuiControl* control, const char* script)
   {
      for (const char* p = script; *p; p++)
      {
         if (*p != '<')
         {
            control->onKeyDown(keyEvent(0, 0, U16(U8(*p))));
            continue;
         }
         const char* end = std::strchr(p, '>');
         std::string name(p + 1, end);
         p = end;
         U8 modifier = 0;
         if (name[0] == '^')
            modifier = ModifierLCtrl;
         else if (name[0] == '+')
            modifier = ModifierLShift;
         if (modifier) name.erase(0, 1);
         control->onKeyDown(keyEvent(keyCode(name), modifier));
      }
   }

   static U8 keyCode(const std::string& name)
   {
      static const struct
      {
         const char* name;
         U8 code;
      } keys[] = {
          {"bs", KEY_BACKSPACE}, {"del", KEY_DELETE}, {"left", KEY_LEFT},  {"right", KEY_RIGHT},
          {"home", KEY_HOME},    {"end", KEY_END},    {"up", KEY_UP},      {"down", KEY_DOWN},
          {"ins", KEY_INSERT},   {"ret", KEY_RETURN}, {"esc", KEY_ESCAPE}, {"tab", KEY_TAB},
      };
      for (const auto& key : keys)
         if (name == key.name) return key.code;
      return U8(KEY_A + (name[0] - 'a'));
   }

   static std::string textOf(GuiTextEditCtrl* edit) { return edit->getTextUTF8(); }
};

#endif
