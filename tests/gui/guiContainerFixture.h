#ifndef TESTS_GUI_GUICONTAINERFIXTURE_H
#define TESTS_GUI_GUICONTAINERFIXTURE_H

// Containers under a canvas without a window (800 x 600): a modal default
// profile, skins generated as bitmap arrays in the test's folder, cursors
// declared by name, and synthetic mouse and key events.

#include "guiImageFixture.h"

#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

#include <string>
#include <vector>

class GuiContainerTest : public GuiImageTest
{
protected:
   GuiCanvas* canvas = nullptr;
   GuiControl* content = nullptr;
   GuiControlProfile* profile = nullptr;
   S32 savedWidth = 0;
   S32 savedHeight = 0;

   void SetUp() override
   {
      GuiImageTest::SetUp();
      Platform::getWindowSize(savedWidth, savedHeight);
      Platform::setWindowSize(800, 600);
      // Modal, so hit tests reach the controls of the test.
      profile = makeProfile();
      ASSERT_NE(profile, nullptr);
      profile->mModal = true;
      canvas = new GuiCanvas;
      ASSERT_TRUE(canvas->registerObject("Canvas"));
      Canvas = canvas;
      content = makeControl(0, 0, 800, 600);
      canvas->setContent(content);
   }

   void TearDown() override
   {
      if (Canvas) Canvas->deleteObject();
      Canvas = nullptr;
      GuiImageTest::TearDown();
      Platform::setWindowSize(savedWidth, savedHeight);
   }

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

   template <class T> static T* find(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }
};

#endif
