#ifndef TESTS_GUI_GUICONTAINERFIXTURE_H
#define TESTS_GUI_GUICONTAINERFIXTURE_H

// A canvas without a window over a GUI fixture, with platform input sent
// through it; and on it containers (800 x 600): skins generated as bitmap
// arrays in the test's folder, cursors declared by name, and synthetic
// mouse and key events.

#include "guiImageFixture.h"

#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

#include <string>
#include <vector>

// Base's set-up, then a virtual window of width x height, "Canvas", a modal
// default profile (so hit tests reach the controls of the test) and a
// content control over the whole window, shown on the canvas unless the
// test shows it itself.
template <class Base> class GuiCanvasTest : public Base
{
protected:
   GuiCanvas* canvas = nullptr;
   GuiControl* content = nullptr;
   GuiControlProfile* profile = nullptr;

   GuiCanvasTest(S32 width, S32 height, bool showContent = true)
       : mWidth(width), mHeight(height), mShowContent(showContent)
   {
   }

   void SetUp() override
   {
      Base::SetUp();
      Platform::getWindowSize(mSavedWidth, mSavedHeight);
      Platform::setWindowSize(mWidth, mHeight);
      profile = this->makeProfile();
      ASSERT_NE(profile, nullptr);
      profile->mModal = true;
      canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
      content = this->makeControl(0, 0, mWidth, mHeight);
      if (mShowContent) canvas->setContent(content);
   }

   void TearDown() override
   {
      if (Canvas) Canvas->deleteObject();
      Canvas = nullptr;
      Platform::setWindowSize(mSavedWidth, mSavedHeight);
      Base::TearDown();
   }

   // Platform events as the window layer posts them to the canvas.
   bool key(U16 code, U8 action, U8 modifier = 0)
   {
      return sendInput(KeyboardDevice, SI_KEY, code, action, modifier);
   }
   bool mouseButton(bool press, U8 modifier = 0)
   {
      return sendInput(MouseDevice, SI_BUTTON, KEY_BUTTON0, press ? ActionMake : ActionBreak, modifier);
   }
   void moveTo(S32 x, S32 y)
   {
      MouseMoveEvent event;
      event.x = x;
      event.y = y;
      canvas->processMouseMoveEvent(&event);
   }
   bool sendInput(U16 device, U16 type, U16 code, U8 action, U8 modifier = 0, F32 value = 0.0f)
   {
      InputEvent event;
      event.deviceType = device;
      event.objectType = type;
      event.objectCode = code;
      event.action = action;
      event.modifier = modifier;
      event.value = value;
      return canvas->processInputEvent(&event);
   }

   template <class T> static T* find(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }

   // Each of the space-separated names in gone no longer finds an object;
   // each of those in kept still does.
   static void expectObjects(const char* row, const char* gone, const char* kept)
   {
      for (const std::string& name : words(gone))
         EXPECT_FALSE(Sim::findObject(name.c_str())) << row << ": " << name << " should be gone";
      for (const std::string& name : words(kept))
         EXPECT_TRUE(Sim::findObject(name.c_str())) << row << ": " << name << " should stay";
   }

   static std::vector<std::string> words(const char* list)
   {
      std::vector<std::string> out;
      std::string word;
      for (const char* p = list;; p++)
      {
         if (*p == ' ' || *p == 0)
         {
            if (!word.empty()) out.push_back(word);
            word.clear();
            if (*p == 0) break;
         }
         else
            word += *p;
      }
      return out;
   }

private:
   S32 mWidth;
   S32 mHeight;
   bool mShowContent;
   S32 mSavedWidth = 0;
   S32 mSavedHeight = 0;
};

class GuiContainerTest : public GuiCanvasTest<GuiImageTest>
{
protected:
   GuiContainerTest() : GuiCanvasTest(800, 600) {}

   // The five resize cursors plus "MoveCursor", declared by name.
   static void declareCursors()
   {
      for (const char* name :
           {"DefaultCursor", "UpDownCursor", "LeftRightCursor", "NESWCursor", "NWSECursor", "MoveCursor"})
         eval((std::string("new GuiCursor(") + name + ");").c_str());
   }

   static std::string cursorName(GuiControl* control, S32 x, S32 y)
   {
      GuiCursor* cursor = nullptr;
      bool visible = true;
      control->getCursor(cursor, visible, mouse(x, y));
      const char* name = cursor ? cursor->getName() : nullptr;
      return name ? name : "none";
   }

   static GuiEvent mouse(S32 x, S32 y)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      event.mouseClickCount = 1;
      return event;
   }

   static GuiEvent key(U8 keyCode, U8 modifier = 0)
   {
      GuiEvent event;
      event.keyCode = keyCode;
      event.modifier = modifier;
      return event;
   }

   // Press at one screen point and release at another.
   static void click(GuiControl* control, S32 x, S32 y, S32 upX, S32 upY)
   {
      control->onMouseDown(mouse(x, y));
      control->onMouseUp(mouse(upX, upY));
   }
   static void click(GuiControl* control, S32 x, S32 y) { click(control, x, y, x, y); }

   static void drag(GuiControl* control, S32 x, S32 y, S32 toX, S32 toY)
   {
      control->onMouseDown(mouse(x, y));
      control->onMouseDragged(mouse(toX, toY));
      control->onMouseUp(mouse(toX, toY));
   }
};

#endif
