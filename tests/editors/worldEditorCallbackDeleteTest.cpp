// The world editor's selection callbacks deleting the clicked object, another
// one of the selection or the band, or the editor itself. The editor is held
// for each gesture as the canvas holds the control that input goes to.

#include "worldEditorFixture.h"

#include "gui/core/guiControl.h"

#include <string>

namespace
{
enum class WEditGesture
{
   Click,      // press and release on WEA
   ShiftClick, // WEB selected first, then Shift and a click on WEA
   Band,       // a rubber band over WEA and WEB
};

struct WEditDeleteRow
{
   const char* name;
   const char* callbacks;
   WEditGesture gesture;
   const char* log; // the callbacks as they ran
   const char* gone;
   const char* kept;
};

class WorldEditorCallbackDeleteTest : public WorldEditorTest
{
protected:
   static EditMouseEvent rayTo(const Point3F& target, U8 modifier)
   {
      const Point3F eye(0, 0, 10);
      EditMouseEvent event;
      event.pos = eye;
      event.vec = target - eye;
      event.vec.normalize();
      event.event.mousePoint.set(100, 100);
      event.event.modifier = modifier;
      event.event.mouseClickCount = 1;
      return event;
   }

   // One gesture with the editor held; false when the editor is gone after.
   bool run(WEditGesture gesture, SceneObject* a, SceneObject* b)
   {
      GuiChainHold hold(mEditor);
      const U8 shift = 0x01;
      if (gesture == WEditGesture::Band)
      {
         const EditMouseEvent empty = rayTo(Point3F(0, 0, 11), 0);
         mEditor->onEditMouseDown(empty);
         if (hold.isGone()) return false;
         mEditor->getDragSelection().addObject(a);
         mEditor->getDragSelection().addObject(b);
         mEditor->onEditMouseUp(empty);
         return !hold.isGone();
      }
      if (gesture == WEditGesture::ShiftClick) mEditor->getSelection().addObject(b);
      const EditMouseEvent onA = rayTo(Point3F(0, 50, 0), gesture == WEditGesture::ShiftClick ? shift : 0);
      mEditor->onEditMouseDown(onA);
      if (hold.isGone()) return false;
      mEditor->onEditMouseUp(onA);
      return !hold.isGone();
   }
};
} // namespace

TEST_F(WorldEditorCallbackDeleteTest, SelectionCallbacksMayDeleteObjectsOrTheEditor)
{
   // Each callback notes itself (s select, c click, x clear) before it
   // deletes; none runs once the editor is gone.
   const WEditDeleteRow rows[] = {
       {"onSelect deletes the clicked object",
        "function WEdit::onSelect(%this, %id) { weNote(s); %id.delete(); }", WEditGesture::Click, "sc", "WEA",
        "WEdit WEB"},
       {"onClick deletes the clicked object",
        "function WEdit::onClick(%this, %id) { weNote(c); %id.delete(); }", WEditGesture::Click, "sc", "WEA",
        "WEdit WEB"},
       {"onSelect deletes another selected object",
        "function WEdit::onSelect(%this, %id) { weNote(s); WEB.delete(); }", WEditGesture::ShiftClick, "sc",
        "WEB", "WEdit WEA"},
       {"onSelect deletes the band's next object",
        "function WEdit::onSelect(%this, %id) { weNote(s); if (isObject(WEB)) WEB.delete(); }",
        WEditGesture::Band, "xsc", "WEB", "WEdit WEA"},
       {"onSelect deletes the editor", "function WEdit::onSelect(%this, %id) { weNote(s); %this.delete(); }",
        WEditGesture::Click, "s", "WEdit", "WEA WEB"},
       {"onClick deletes the editor", "function WEdit::onClick(%this, %id) { weNote(c); %this.delete(); }",
        WEditGesture::Click, "sc", "WEdit", "WEA WEB"},
       {"onClearSelection deletes the editor",
        "function WEdit::onClearSelection(%this) { weNote(x); %this.delete(); }", WEditGesture::Band, "x",
        "WEdit", "WEA WEB"},
       {"band onSelect deletes the editor",
        "function WEdit::onSelect(%this, %id) { weNote(s); %this.delete(); }", WEditGesture::Band, "xs",
        "WEdit", "WEA WEB"},
   };
   for (const WEditDeleteRow& row : rows)
   {
      SCOPED_TRACE(row.name);
      ASSERT_TRUE(makeEditor());
      mEditor->mBounds.set(0, 0, 200, 200);
      mEditor->mAxisGizmoActive = false;
      eval("WEdit.setLayer(MissionGroup); $weLog = \"\";"
           "function weNote(%what) { $weLog = $weLog @ %what; }"
           "function WEdit::onSelect(%this, %id) { weNote(s); } function WEdit::onUnSelect(%this, %id) {}"
           "function WEdit::onClick(%this, %id) { weNote(c); }"
           "function WEdit::onClearSelection(%this) { weNote(x); }");
      eval(row.callbacks);
      TestShape* a = addShape(Point3F(0, 50, 0), mLayer, "WEA");
      TestShape* b = addShape(Point3F(10, 50, 0), mLayer, "WEB");
      const bool editorStays = run(row.gesture, a, b);
      if (!editorStays) mEditor = nullptr;
      EXPECT_EQ(std::string(Con::getVariable("$weLog")), row.log);
      expectGoneAndKept(row.gone, row.kept, {"WEA", "WEB", "WEdit"});
      // An editor that stays goes on working: a click selects what is left.
      if (mEditor)
      {
         eval("function WEdit::onSelect(%this, %id) {} function WEdit::onClick(%this, %id) {}"
              "function WEdit::onClearSelection(%this) {}");
         const bool keptA = Sim::findObject("WEA") != nullptr;
         SceneObject* left = dynamic_cast<SceneObject*>(Sim::findObject(keptA ? "WEA" : "WEB"));
         ASSERT_NE(left, nullptr);
         mEditor->getSelection().clear();
         const EditMouseEvent onLeft = rayTo(left->getTransformPosition(), 0);
         mEditor->onEditMouseDown(onLeft);
         mEditor->onEditMouseUp(onLeft);
         ASSERT_EQ(mEditor->getSelection().size(), 1u);
         EXPECT_EQ(mEditor->getSelection()[0], left);
         mEditor->deleteObject();
         mEditor = nullptr;
      }
      eval("if (isObject(WEA)) WEA.delete(); if (isObject(WEB)) WEB.delete();");
   }
}
