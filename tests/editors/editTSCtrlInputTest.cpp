// The editor view's right-button take-over: a control that can hold the
// keyboard locks the mouse and hides the cursor while the right button is
// held; the raw release, wherever it happens, gives both back.

#include "gui/guiContainerFixture.h"

#include "editors/editTSCtrl.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

// Counts the right presses it receives.
class CountingEditView : public EditTSCtrl
{
   typedef EditTSCtrl Parent;

public:
   DeclareConsoleClass(CountingEditView);
   void onEditRightMouseDown(const EditMouseEvent&) override { rightPresses++; }
   S32 rightPresses = 0;
};
ImplementConsoleClass(CountingEditView);

class EditViewInputTest : public GuiCanvasTest<GuiImageTest>
{
protected:
   EditViewInputTest() : GuiCanvasTest(64, 64) {}

   void TearDown() override
   {
      Platform::setMouseLocked(false);
      GuiCanvasTest::TearDown();
   }

   bool rightRelease() { return sendInput(MouseDevice, SI_BUTTON, KEY_BUTTON0 + 1, ActionBreak); }
   static bool locked() { return PlatformWindow::state().mouseLocked; }
};

TEST_F(EditViewInputTest, RightButtonTakesTheMouseOnlyWithKeyFocus)
{
   CountingEditView* view = makeControl<CountingEditView>(0, 0, 64, 64, content);
   ASSERT_NE(view, nullptr);
   GuiEvent press;
   press.mousePoint.set(10, 10);
   press.mouseClickCount = 1;

   view->onRightMouseDown(press);
   EXPECT_EQ(view->rightPresses, 1);
   EXPECT_FALSE(locked());
   EXPECT_TRUE(canvas->isCursorON());

   GuiControlProfile* focus = makeProfile("EditViewFocusProfile");
   ASSERT_NE(focus, nullptr);
   focus->mCanKeyFocus = true;
   view->setControlProfile(focus);
   view->onRightMouseDown(press);
   EXPECT_EQ(view->rightPresses, 2);
   EXPECT_TRUE(locked());
   EXPECT_FALSE(canvas->isCursorON());
   EXPECT_TRUE(view->isFirstResponder());

   // Other buttons' releases leave the take-over on; the right one ends it
   // and the canvas goes on with the event.
   sendInput(MouseDevice, SI_BUTTON, KEY_BUTTON0, ActionBreak);
   EXPECT_TRUE(locked());
   rightRelease();
   EXPECT_FALSE(locked());
   EXPECT_TRUE(canvas->isCursorON());

   // The release frees the mouse even when the press was not the view's.
   Platform::setMouseLocked(true);
   canvas->setCursorON(false);
   rightRelease();
   EXPECT_FALSE(locked());
   EXPECT_TRUE(canvas->isCursorON());
}
