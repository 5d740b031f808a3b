// GuiControl: fields, tree, sizing, wake and sleep, focus, hit testing,
// accelerators, commands, variables, language table and border drawing
// (read back from a real GL context).

#define KG_GL_NO_REDIRECT
#include "platform/platformGL.h"

#include "glTestContext.h"

#include <SDL.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/consoleObject.h"
#include "console/simBase.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "guiTestFixture.h"
#include "i18n/lang.h"
#include "platform/keyCodes.h"
#include "platform/platformWindow.h"

namespace
{
   // Records what the base class tells a control about its relatives.
   class GuiProbeCtrl : public GuiControl
   {
      // Lets parentResized forward to the base.
      typedef GuiControl Parent;

   public:
      // A console class of its own, so it can be made by makeControl and looks for a profile named
      // after its class.
      DeclareConsoleClass(GuiProbeCtrl);

      struct Resized
      {
         Point2I oldParent;
         Point2I newParent;
      };
      // One entry per parentResized call, with the extents passed in.
      std::vector<Resized> parentResizes;
      std::vector<GuiControl*> childResizes;
      std::vector<std::pair<GuiControl*, S32>> messages;

      void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override
      {
         parentResizes.push_back({oldParentExtent, newParentExtent});
         // Forwarding keeps the base's sizing behaviour, which the clamping test relies on to
         // resize the child.
         Parent::parentResized(oldParentExtent, newParentExtent);
      }
      // Only recorded; the base's handling is not run.
      void childResized(GuiControl* child) override { childResizes.push_back(child); }
      // Records each message with its sender, so messageSiblings tests can see who received what.
      void onMessage(GuiControl* sender, S32 message) override { messages.push_back({sender, message}); }
   };

   // A canvas that only records the accelerators it is given.
   class RecordingCanvas : public GuiCanvas
   {
   public:
      struct Key
      {
         GuiControl* control;
         U32 index;
         U32 keyCode;
         U32 modifier;
         // Two entries match only when control, index, key code and modifier are all equal.
         bool operator==(const Key& o) const
         {
            return control == o.control && index == o.index && keyCode == o.keyCode && modifier == o.modifier;
         }
      };
      std::vector<Key> keys;

      // Records each accelerator in call order and registers nothing, so tests can check exactly
      // what buildAcceleratorMap asks for.
      void addAcceleratorKey(GuiControl* control, U32 index, U32 keyCode, U32 modifier) override
      {
         keys.push_back({control, index, keyCode, modifier});
      }
   };
}

// Registers the probe class with the console, so script and makeControl can create it by name.
ImplementConsoleClass(GuiProbeCtrl);

namespace
{
   class GuiControlTest : public GuiTest
   {
   protected:
      // A named profile with the tab, key-focus and modal flags given; the flags default to off.
      static GuiControlProfile* profile(const char* name, bool tab = false, bool canKeyFocus = false,
                                        bool modal = false)
      {
         GuiControlProfile* result = makeProfile(name);
         result->mTabable = tab;
         result->mCanKeyFocus = canKeyFocus;
         result->mModal = modal;
         return result;
      }

      // Registered without a name, unlike the canvas the container fixture names "Canvas".
      static RecordingCanvas* makeCanvas()
      {
         RecordingCanvas* canvas = new RecordingCanvas;
         canvas->registerObject();
         return canvas;
      }

      // Calls a script method on the object through its id, e.g. "return 12.getExtent();", and
      // returns the result string.
      static std::string callOn(SimObject* object, const std::string& call)
      {
         return Con::evaluatef("return %u.%s;", object->getId(), call.c_str());
      }
   };

   void expectPoint(const Point2I& actual, S32 x, S32 y)
   {
      EXPECT_EQ(actual.x, x);
      EXPECT_EQ(actual.y, y);
   }
}

// ---- fields ---------------------------------------------------------------------

TEST_F(GuiControlTest, FieldsAreRegisteredInOrderWithTheirGroups)
{
   // Inherited fields (if any) come first; the control's own start at its group.
   std::vector<std::string> names;
   // started turns true at "Parent_begingroup" and stays true, so inherited fields listed before
   // it are skipped.
   bool started = false;
   for (const ClassField& field : GuiControl::getStaticClassRep()->getFieldList())
   {
      started = started || std::string(field.fieldName) == "Parent_begingroup";
      if (started)
         names.push_back(field.fieldName);
   }
   const std::vector<std::string> expected = {
      "Parent_begingroup", "Profile",     "HorizSizing", "VertSizing",     "Position", "Extent",
      "MinExtent",         "Visible",     "Modal",       "SetFirstResponder", "Variable", "Command",
      "AltCommand",        "Accelerator", "tooltipprofile", "tooltip",      "alpha",    "modColor",
      "Parent_endgroup",   "I18N_begingroup", "langTableMod", "I18N_endgroup",
   };
   ASSERT_EQ(names.size(), expected.size());
   for (size_t i = 0; i < expected.size(); i++)
      EXPECT_STRCASEEQ(names[i].c_str(), expected[i].c_str()) << "field " << i; // names are interned ignoring case
}

TEST_F(GuiControlTest, ScriptDeclarationSetsFieldsAndKeepsDefaults)
{
   // Plain sets nothing and shows the defaults; Declared sets its fields in mixed case to check
   // the parsing.
   eval("new GuiControl(Plain);"
        "new GuiControl(Declared) { HorizSizing = \"CENTER\"; VertSizing = \"relative\";"
        " Position = \"3 4\"; Extent = \"30 40\"; Modal = 1; SetFirstResponder = 1;"
        " Command = \"$x = 1;\"; langTableMod = \"Menu\"; };");
   GuiControl* plain = dynamic_cast<GuiControl*>(Sim::findObject("Plain"));
   GuiControl* declared = dynamic_cast<GuiControl*>(Sim::findObject("Declared"));
   ASSERT_TRUE(plain && declared);

   // Defaults: sizing right and bottom, extent 64 x 64, minimum 8 x 2, position 0 0, inactive,
   // visible, alpha 1, empty value.
   EXPECT_STREQ(eval("return Plain.HorizSizing;"), "right");
   EXPECT_STREQ(eval("return Plain.VertSizing;"), "bottom");
   EXPECT_EQ(callOn(plain, "getExtent()"), "64 64");
   EXPECT_EQ(callOn(plain, "getMinExtent()"), "8 2");
   EXPECT_EQ(callOn(plain, "getPosition()"), "0 0");
   EXPECT_STREQ(eval("return Plain.isActive();"), "0");
   EXPECT_STREQ(eval("return Plain.isVisible();"), "1");
   EXPECT_STREQ(eval("return Plain.alpha;"), "1");
   EXPECT_STREQ(eval("return Plain.getValue();"), "");
   // New controls are put into the GUI group.
   EXPECT_EQ(plain->getGroup(), Sim::getGuiGroup());

   // "CENTER" is accepted whatever its case and read back in lower case.
   EXPECT_EQ(declared->mHorizSizing, S32(GuiControl::horizResizeCenter));
   EXPECT_EQ(declared->mVertSizing, S32(GuiControl::vertResizeRelative));
   EXPECT_STREQ(eval("return Declared.HorizSizing;"), "center");
   EXPECT_EQ(callOn(declared, "getPosition()"), "3 4");
   EXPECT_EQ(callOn(declared, "getExtent()"), "30 40");
   EXPECT_STREQ(declared->mLangTableName, "Menu");
}

TEST_F(GuiControlTest, ConsoleMethodsResizeAndSetProfile)
{
   GuiControlProfile* good = profile("GoodProfile");
   eval("new GuiControl(Target); new SimObject(NotAProfile);");
   GuiControl* target = dynamic_cast<GuiControl*>(Sim::findObject("Target"));
   ASSERT_TRUE(target);

   // The string "5x" is read as 5; the width 1 is raised to the minimum width 8.
   eval("Target.resize(\"5x\", 6, 1, 100);");
   expectPoint(target->getPosition(), 5, 6);
   expectPoint(target->getExtent(), 8, 100); // MinExtent 8 2

   eval("Target.setProfile(GoodProfile);");
   EXPECT_EQ(target->getControlProfile(), good);
   // Neither a non-profile object nor an unknown name replaces the profile already set.
   eval("Target.setProfile(NotAProfile); Target.setProfile(NoSuchThing);");
   EXPECT_EQ(target->getControlProfile(), good);

   eval("Target.setActive(true);");
   EXPECT_TRUE(target->isActive());
   eval("Target.setVisible(0);");
   EXPECT_FALSE(target->isVisible());
}

// ---- tree ---------------------------------------------------------------------------

TEST_F(GuiControlTest, OnlyControlsBecomeChildren)
{
   // A plain SimObject added to a control does not become its child; the test deletes it
   // afterwards itself.
   GuiControl* parent = makeControl(0, 0, 100, 100);
   SimObject* plain = new SimObject;
   ASSERT_TRUE(plain->registerObject());
   parent->addObject(plain);
   EXPECT_EQ(parent->size(), 0u);
   plain->deleteObject();

   GuiControl* child = makeControl(0, 0, 10, 10, parent);
   EXPECT_EQ(child->getParent(), parent);
   EXPECT_EQ(parent->size(), 1u);
   EXPECT_TRUE(parent->controlIsChild(child));
   EXPECT_FALSE(child->controlIsChild(parent));
   // Not under any canvas, so no canvas is found.
   EXPECT_EQ(parent->findCanvas(), nullptr);
}

TEST_F(GuiControlTest, ScreenAndLocalPointsAddEveryAncestor)
{
   GuiControl* outer = makeControl(10, 20, 100, 100);
   GuiControl* inner = makeControl(3, 4, 50, 50, outer);
   // inner at (3, 4) inside outer at (10, 20): 1 + 3 + 10 = 14 and 1 + 4 + 20 = 25.
   expectPoint(inner->toScreenPoint(Point2I(1, 1)), 14, 25);
   expectPoint(inner->toLocalPoint(Point2I(14, 25)), 1, 1);
}

// ---- sizing ---------------------------------------------------------------------------

TEST_F(GuiControlTest, ParentResizedByMode)
{
   struct Case
   {
      const char* name;
      S32 mode;
      S32 oldParent, newParent;
      S32 position, extent;
      S32 expectedPosition, expectedExtent;
   };
   // Worked numbers: left adds the parent's growth 50 to the position; width adds it to the
   // extent; center 100 to 51 gives (51 - 10) / 2 = 20; (9 - 20) / 2 = -5.5 comes out as -6;
   // relative scales by 200 / 100; 1 * 2 / 3 truncates the position to 0 while the extent stays 1;
   // an old parent of 0 leaves position and extent unchanged.
   const Case cases[] = {
      {"right keeps", GuiControl::horizResizeRight, 100, 150, 10, 20, 10, 20},
      {"width stretches", GuiControl::horizResizeWidth, 100, 150, 10, 20, 10, 70},
      {"left moves", GuiControl::horizResizeLeft, 100, 150, 10, 20, 60, 20},
      {"center shrink", GuiControl::horizResizeCenter, 100, 51, 0, 10, 20, 10},
      {"center odd negative", GuiControl::horizResizeCenter, 100, 9, 0, 20, -6, 20},
      {"relative doubles", GuiControl::horizResizeRelative, 100, 200, 10, 20, 20, 40},
      {"relative truncates", GuiControl::horizResizeRelative, 3, 2, 1, 1, 0, 1},
      {"relative from zero", GuiControl::horizResizeRelative, 0, 200, 10, 20, 10, 20},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      GuiControl* control = makeControl(c.position, c.position, c.extent, c.extent);
      // A zero minimum keeps the minimum-extent clamp from changing the small expected extents.
      control->mMinExtent.set(0, 0);
      control->mHorizSizing = c.mode;
      control->mVertSizing = c.mode; // the vertical modes share the values
      control->parentResized(Point2I(c.oldParent, c.oldParent), Point2I(c.newParent, c.newParent));
      expectPoint(control->getPosition(), c.expectedPosition, c.expectedPosition);
      expectPoint(control->getExtent(), c.expectedExtent, c.expectedExtent);
      // Each case uses a fresh control.
      control->deleteObject();
   }
}

TEST_F(GuiControlTest, ResizeClampsToMinExtentAndChildrenSeeTheClampedExtent)
{
   // Resizing to 10 x 60 is raised to the parent's minimum width: 40 x 60.
   GuiControl* parent = makeControl(0, 0, 100, 50);
   parent->mMinExtent.set(40, 30);
   GuiProbeCtrl* child = makeControl<GuiProbeCtrl>(0, 0, 100, 50, parent);
   child->mHorizSizing = GuiControl::horizResizeWidth;
   child->mVertSizing = GuiControl::vertResizeHeight;
   child->mMinExtent.set(0, 0);

   parent->resize(Point2I(1, 2), Point2I(10, 60));
   expectPoint(parent->getPosition(), 1, 2);
   expectPoint(parent->getExtent(), 40, 60);
   ASSERT_EQ(child->parentResizes.size(), 1u);
   expectPoint(child->parentResizes[0].oldParent, 100, 50);
   // The child is told the clamped extent, not the requested one, and its width and height modes
   // make it fill 40 x 60.
   expectPoint(child->parentResizes[0].newParent, 40, 60);
   expectPoint(child->getExtent(), 40, 60);
}

TEST_F(GuiControlTest, ResizeToTheSameRectangleStillTellsRelatives)
{
   GuiProbeCtrl* parent = makeControl<GuiProbeCtrl>(0, 0, 100, 100);
   GuiControl* middle = makeControl(5, 5, 50, 50, parent);
   GuiProbeCtrl* child = makeControl<GuiProbeCtrl>(1, 1, 10, 10, middle);

   // The same position and extent still call parentResized on the children and childResized on the
   // parent.
   middle->resize(Point2I(5, 5), Point2I(50, 50));
   ASSERT_EQ(child->parentResizes.size(), 1u);
   expectPoint(child->parentResizes[0].oldParent, 50, 50);
   expectPoint(child->parentResizes[0].newParent, 50, 50);
   ASSERT_EQ(parent->childResizes.size(), 1u);
   EXPECT_EQ(parent->childResizes[0], middle);
}

TEST_F(GuiControlTest, SettersReplaceOnePart)
{
   GuiControl* control = makeControl(1, 2, 30, 40);
   control->setLeft(7);
   control->setTop(8);
   control->setWidth(9);
   control->setHeight(10);
   expectPoint(control->getPosition(), 7, 8);
   expectPoint(control->getExtent(), 9, 10);
   control->setPosition(Point2I(-1, -2));
   control->setExtent(Point2I(1, 1)); // clamped to MinExtent 8 2
   expectPoint(control->getPosition(), -1, -2);
   expectPoint(control->getExtent(), 8, 2);
}

// ---- wake and sleep -----------------------------------------------------------------

TEST_F(GuiControlTest, WakeChoosesTheProfile)
{
   // Which objects exist before the wake; expected names the profile the control must end up with.
   struct Case
   {
      const char* name;
      bool classProfile;
      bool probeProfile;
      bool defaultProfile;
      const char* expected; // null: the wake fails
   };
   // The probe's profile name comes from its class, "GuiProbeProfile"; a non-profile object of
   // that name is skipped in favour of the default; with no profile at all the wake fails.
   const Case cases[] = {
      {"class stem profile", false, true, true, "GuiProbeProfile"},
      {"falls back to default", false, false, true, "GuiDefaultProfile"},
      {"not a profile, falls back", true, false, true, "GuiDefaultProfile"},
      {"none at all", false, false, false, nullptr},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Only this case's console output is checked by printed().
      messages().clear();
      std::vector<SimObject*> made;
      if (c.probeProfile)
         made.push_back(makeProfile("GuiProbeProfile"));
      if (c.classProfile)
      {
         // An object of the stem's name that is not a profile is passed over.
         SimObject* other = new SimObject;
         other->registerObject("GuiProbeProfile");
         made.push_back(other);
      }
      if (c.defaultProfile)
         made.push_back(makeProfile("GuiDefaultProfile"));

      RecordingCanvas* canvas = makeCanvas();
      GuiProbeCtrl* control = makeControl<GuiProbeCtrl>(0, 0, 10, 10, nullptr, "Probe");
      const SimObjectId id = control->getId();
      // Adding to the canvas wakes the control.
      canvas->addObject(control);
      // Looked up by id, because a failed wake deletes the control and its pointer can no longer
      // be used.
      GuiControl* found = dynamic_cast<GuiControl*>(Sim::findObject(id));
      if (c.expected)
      {
         ASSERT_EQ(found, control);
         EXPECT_TRUE(control->isAwake());
         ASSERT_NE(control->getControlProfile(), nullptr);
         EXPECT_STREQ(control->getControlProfile()->getName(), c.expected);
         // One use of the profile is held by the awake control.
         EXPECT_EQ(control->getControlProfile()->getRefCount(), 1);
      }
      else
      {
         EXPECT_EQ(found, nullptr);
         EXPECT_EQ(canvas->size(), 0u);
         EXPECT_TRUE(printed("GuiControl::awaken: failed onWake for obj: Probe"));
      }
      canvas->deleteObject();
      // Removes this case's profiles and objects, so the next case starts without them.
      for (SimObject* object : made)
         object->deleteObject();
   }
}

// A plain GuiControl prefers the profile named "GuiControlProfile" over the default.
TEST_F(GuiControlTest, PlainControlLooksForItsWholeClassNameProfile)
{
   makeProfile("GuiDefaultProfile");
   GuiControlProfile* own = makeProfile("GuiControlProfile");
   RecordingCanvas* canvas = makeCanvas();
   GuiControl* control = makeControl(0, 0, 10, 10, canvas);
   EXPECT_EQ(control->getControlProfile(), own);
}

TEST_F(GuiControlTest, WakeAndSleepRunChildrenFirstAndHoldProfileUses)
{
   GuiControlProfile* look = makeProfile("GuiDefaultProfile");
   // Each script callback appends to $order, so the order of wake and sleep calls can be read
   // afterwards.
   eval("$order = \"\";"
        "function Outer::onWake(%this) { $order = $order @ \"wake outer,\"; }"
        "function Inner::onWake(%this) { $order = $order @ \"wake inner,\"; }"
        "function Outer::onSleep(%this) { $order = $order @ \"sleep outer,\"; }"
        "function Inner::onSleep(%this) { $order = $order @ \"sleep inner,\"; }");
   GuiControl* outer = makeControl(0, 0, 100, 100, nullptr, "Outer");
   GuiControl* inner = makeControl(0, 0, 10, 10, outer, "Inner");
   RecordingCanvas* canvas = makeCanvas();

   canvas->addObject(outer);
   EXPECT_TRUE(outer->isAwake());
   EXPECT_TRUE(inner->isAwake());
   // Both awake controls use the default profile, so it has two uses.
   EXPECT_EQ(look->getRefCount(), 2);

   canvas->removeObject(outer);
   EXPECT_FALSE(outer->isAwake());
   EXPECT_FALSE(inner->isAwake());
   EXPECT_EQ(look->getRefCount(), 0);
   // Children wake and sleep before their parent.
   EXPECT_STREQ(Con::getVariable("$order"), "wake inner,wake outer,sleep inner,sleep outer,");
   outer->deleteObject(); // no longer in any group
}

TEST_F(GuiControlTest, ChildrenTakeTheDialogLayerOfTheirParent)
{
   makeProfile("GuiDefaultProfile");
   RecordingCanvas* canvas = makeCanvas();
   GuiControl* dialog = makeControl(0, 0, 100, 100);
   GuiControl* child = makeControl(0, 0, 10, 10, dialog);
   // Layer set before the wake; on waking, the child takes its parent's layer.
   dialog->setLayer(3);
   canvas->addObject(dialog);
   EXPECT_EQ(dialog->getLayer(), 3); // the canvas does not overwrite it
   EXPECT_EQ(child->getLayer(), 3);
}

TEST_F(GuiControlTest, DeletingAnAwakeParentReleasesItsFocusedChild)
{
   makeProfile("GuiDefaultProfile");
   GuiControlProfile* focusable = profile("FocusProfile", true, true);
   RecordingCanvas* canvas = makeCanvas();
   GuiControl* parent = makeControl(0, 0, 100, 100, canvas);
   GuiControl* child = makeControl(0, 0, 10, 10);
   child->setControlProfile(focusable);
   parent->addObject(child);
   // A focusable child added under an awake parent takes the first responder.
   ASSERT_EQ(canvas->getFirstResponder(), child);

   // Deleting the parent clears the canvas's first responder and releases the child's use of its
   // profile.
   parent->deleteObject();
   EXPECT_EQ(canvas->getFirstResponder(), nullptr);
   EXPECT_EQ(focusable->getRefCount(), 0);
}

// ---- visibility, activity, focus ---------------------------------------------------------

TEST_F(GuiControlTest, HidingAndDeactivatingGiveUpTheFocus)
{
   makeProfile("GuiDefaultProfile");
   GuiControlProfile* focusable = profile("FocusProfile", true, true);
   RecordingCanvas* canvas = makeCanvas();
   GuiProbeCtrl* parent = makeControl<GuiProbeCtrl>(0, 0, 100, 100, canvas);
   GuiControl* child = makeControl(0, 0, 10, 10);
   child->setControlProfile(focusable);
   parent->addObject(child);
   ASSERT_TRUE(child->isFirstResponder());
   EXPECT_EQ(parent->getFirstResponder(), child);

   // Hiding the parent takes the focus from its child and clears the parent's record of it.
   parent->setVisible(false);
   EXPECT_FALSE(child->isFirstResponder());
   EXPECT_EQ(parent->getFirstResponder(), nullptr);

   parent->setVisible(true);
   child->setFirstResponder();
   ASSERT_TRUE(child->isFirstResponder());
   // Activation alone keeps the focus; turning the child inactive takes it away.
   child->setActive(true);
   child->setActive(false);
   EXPECT_FALSE(child->isFirstResponder());

   // Hidden controls cannot take the focus.
   child->setVisible(false);
   child->makeFirstResponder(true);
   EXPECT_FALSE(child->isFirstResponder());
}

TEST_F(GuiControlTest, TabSearchesFollowTreeOrder)
{
   // root
   //  +- a (tab)
   //  +- box
   //  |   +- b (tab)
   //  |   +- c (tab, inactive)
   //  +- d (tab)
   makeProfile("GuiDefaultProfile");
   GuiControlProfile* tab = profile("TabProfile", true, true);
   RecordingCanvas* canvas = makeCanvas();
   GuiControl* root = makeControl(0, 0, 100, 100, canvas);
   // Makes a 10 x 10 control, gives it the tab profile when it is a tab stop, and sets its
   // activity only after it has been added.
   auto add = [&](GuiControl* parent, bool tabStop, bool active) {
      GuiControl* control = makeControl(0, 0, 10, 10);
      if (tabStop)
         control->setControlProfile(tab);
      parent->addObject(control);
      control->setActive(active);
      return control;
   };
   GuiControl* a = add(root, true, true);
   GuiControl* box = add(root, false, true);
   GuiControl* b = add(box, true, true);
   GuiControl* c = add(box, true, false);
   GuiControl* d = add(root, true, true);

   // First and last searches go depth-first through the tree.
   EXPECT_EQ(root->findFirstFocusable(), a);
   EXPECT_EQ(box->findFirstFocusable(), b);
   EXPECT_EQ(root->findLastFocusable(), d);
   EXPECT_EQ(box->findLastFocusable(), c); // inactive still counts here

   // Next and previous searches pass over inactive stops and return null past either end.
   EXPECT_EQ(root->findNextFocusable(a), b);
   EXPECT_EQ(root->findNextFocusable(b), d); // c is inactive
   EXPECT_EQ(root->findNextFocusable(d), nullptr);
   EXPECT_EQ(root->findPrevFocusable(d), b);
   EXPECT_EQ(root->findPrevFocusable(b), a);
   EXPECT_EQ(root->findPrevFocusable(a), nullptr);

   // An inactive tab stop alone is still found first.
   GuiControl* lone = makeControl(0, 0, 10, 10);
   // A lone inactive tab stop is returned by findFirstFocusable.
   lone->setControlProfile(tab);
   EXPECT_EQ(lone->findFirstFocusable(), lone);
   // Starting the next search from no control finds nothing, even though the first search finds
   // the control itself.
   EXPECT_EQ(lone->findNextFocusable(nullptr), nullptr);
   lone->setVisible(false);
   // Once hidden, it is not found at all.
   EXPECT_EQ(lone->findFirstFocusable(), nullptr);
}

// ---- hit testing -------------------------------------------------------------------------

TEST_F(GuiControlTest, PointInControlExcludesRightAndBottom)
{
   // At (10, 20) with extent 5 x 4 it covers x 10 to 14 and y 20 to 23.
   GuiControl* control = makeControl(10, 20, 5, 4);
   EXPECT_TRUE(control->pointInControl(Point2I(10, 20)));
   EXPECT_TRUE(control->pointInControl(Point2I(14, 23)));
   EXPECT_FALSE(control->pointInControl(Point2I(15, 23)));
   EXPECT_FALSE(control->pointInControl(Point2I(14, 24)));
   EXPECT_FALSE(control->pointInControl(Point2I(9, 20)));
}

TEST_F(GuiControlTest, FindHitControlStopsOnlyAtModalControls)
{
   // Only controls with a modal profile end a hit test; others are passed through to what lies
   // behind them.
   GuiControlProfile* modal = profile("ModalProfile", false, false, true);
   GuiControlProfile* plain = profile("PlainProfile");
   GuiControl* root = makeControl(0, 0, 100, 100);
   // back: modal, covers 0..49; front: not modal, covers 0..29 with a modal
   // grandchild at 20..29.
   GuiControl* back = makeControl(0, 0, 50, 50, root);
   back->setControlProfile(modal);
   GuiControl* front = makeControl(0, 0, 30, 30, root);
   front->setControlProfile(plain);
   GuiControl* inner = makeControl(20, 20, 10, 10, front);
   inner->setControlProfile(modal);

   // The modal grandchild covers screen points 20 to 29 and is found through its plain parent.
   EXPECT_EQ(root->findHitControl(Point2I(25, 25)), inner);
   EXPECT_EQ(root->findHitControl(Point2I(5, 5)), back);    // falls through front
   EXPECT_EQ(root->findHitControl(Point2I(70, 70)), root);  // nothing there
   back->setControlProfile(plain);
   EXPECT_EQ(root->findHitControl(Point2I(5, 5)), root);    // nobody modal

   back->setControlProfile(modal);
   // With back at layer 2, the second argument is a layer bound: at 1 back is skipped, at 2 it is
   // found.
   back->setLayer(2);
   EXPECT_EQ(root->findHitControl(Point2I(5, 5), 1), root); // layer above 1 skipped
   EXPECT_EQ(root->findHitControl(Point2I(5, 5), 2), back);
   // Cleared directly, so a hidden control is skipped without going through setVisible.
   back->mVisible = false;
   EXPECT_EQ(root->findHitControl(Point2I(5, 5)), root);
}

// ---- accelerators, commands, messages ------------------------------------------------------

TEST_F(GuiControlTest, AcceleratorsParseTheBindingSyntax)
{
   struct Case
   {
      const char* text;
      std::vector<std::pair<U32, U32>> expected; // key code, modifier mask
   };
   // "Enter" and "return" register both return and numpad enter; a modifier plus enter registers
   // return only; an unknown name or empty text registers nothing.
   const Case cases[] = {
      {"Enter", {{KEY_RETURN, 0}, {KEY_NUMPADENTER, 0}}},
      {"return", {{KEY_RETURN, 0}, {KEY_NUMPADENTER, 0}}},
      {"ctrl a", {{KEY_A, 0x0C}}},
      {"shift-alt f1", {{KEY_F1, 0x33}}},
      {"ctrl enter", {{KEY_RETURN, 0x0C}}},
      {"nosuchkey", {}},
      {"", {}},
   };
   makeProfile("GuiDefaultProfile");
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.text);
      RecordingCanvas* canvas = makeCanvas();
      GuiControl* parent = makeControl(0, 0, 10, 10);
      GuiControl* control = makeControl(0, 0, 10, 10, parent);
      // Set directly as an interned string.
      control->mAcceleratorKey = gStringTable->insert(c.text);
      parent->buildAcceleratorMap(); // not under a canvas: nothing registered
      EXPECT_TRUE(canvas->keys.empty());

      // The qualified call uses GuiControl's addObject rather than the canvas's own version.
      canvas->GuiControl::addObject(parent);
      // Entries recorded while adding are dropped, so only the explicit build is counted.
      canvas->keys.clear();
      parent->buildAcceleratorMap();
      ASSERT_EQ(canvas->keys.size(), c.expected.size());
      for (size_t i = 0; i < c.expected.size(); i++)
      {
         // Each entry is for the same control and index 0.
         const RecordingCanvas::Key key = {control, 0, c.expected[i].first, c.expected[i].second};
         EXPECT_TRUE(canvas->keys[i] == key) << "entry " << i << " key " << canvas->keys[i].keyCode
                                             << " modifier " << canvas->keys[i].modifier;
      }
      // A fresh canvas for each case.
      canvas->deleteObject();
   }
}

TEST_F(GuiControlTest, AcceleratorsRegisterInTreeOrder)
{
   makeProfile("GuiDefaultProfile");
   RecordingCanvas* canvas = makeCanvas();
   GuiControl* root = makeControl(0, 0, 10, 10);
   GuiControl* first = makeControl(0, 0, 10, 10, root);
   GuiControl* nested = makeControl(0, 0, 10, 10, first);
   GuiControl* second = makeControl(0, 0, 10, 10, root);
   // Registration is depth-first: root, then nested inside first, then second.
   root->mAcceleratorKey = gStringTable->insert("x");
   nested->mAcceleratorKey = gStringTable->insert("y");
   second->mAcceleratorKey = gStringTable->insert("z");
   canvas->addObject(root);
   canvas->keys.clear();
   root->buildAcceleratorMap();
   ASSERT_EQ(canvas->keys.size(), 3u);
   EXPECT_EQ(canvas->keys[0].control, root);
   EXPECT_EQ(canvas->keys[1].control, nested);
   EXPECT_EQ(canvas->keys[2].control, second);
   // 'y' is 24 letters after 'a', so it maps to KEY_A + 24.
   EXPECT_EQ(canvas->keys[1].keyCode, U32(KEY_A + ('y' - 'a')));
}

TEST_F(GuiControlTest, OnActionRunsTheCommandOrTheScriptCallback)
{
   // The callback stores the id it receives as %this in $called.
   eval("$ThisControl = \"\"; $ran = 0; $called = 0;"
        "function Clicker::onAction(%this) { $called = %this; }");
   GuiControl* withCommand = makeControl(0, 0, 10, 10, nullptr, "Commander");
   // The command copies $ThisControl, which must hold this control's id while the command runs.
   withCommand->mConsoleCommand = gStringTable->insert("$ran = $ThisControl;");
   GuiControl* withCallback = makeControl(0, 0, 10, 10, nullptr, "Clicker");

   // New controls are inactive, so neither the command nor the callback runs.
   withCommand->onAction(); // inactive: nothing
   withCallback->acceleratorKeyPress(0);
   EXPECT_STREQ(Con::getVariable("$ran"), "0");
   EXPECT_STREQ(Con::getVariable("$called"), "0");

   withCommand->setActive(true);
   withCallback->setActive(true);
   // Once active, either path runs: the accelerator press runs the command, and onAction on the
   // named control calls its script onAction.
   withCommand->acceleratorKeyPress(0);
   withCallback->onAction();
   EXPECT_EQ(std::string(Con::getVariable("$ran")), std::to_string(withCommand->getId()));
   EXPECT_EQ(std::string(Con::getVariable("$called")), std::to_string(withCallback->getId()));
}

TEST_F(GuiControlTest, MessageSiblingsSkipsTheSender)
{
   GuiControl* parent = makeControl(0, 0, 10, 10);
   GuiProbeCtrl* a = makeControl<GuiProbeCtrl>(0, 0, 10, 10, parent);
   GuiProbeCtrl* b = makeControl<GuiProbeCtrl>(0, 0, 10, 10, parent);
   GuiProbeCtrl* c = makeControl<GuiProbeCtrl>(0, 0, 10, 10, parent);
   // b's message reaches a and c as (b, 7) but not b itself.
   b->messageSiblings(7);
   ASSERT_EQ(a->messages.size(), 1u);
   EXPECT_EQ(a->messages[0].first, b);
   EXPECT_EQ(a->messages[0].second, 7);
   EXPECT_TRUE(b->messages.empty());
   EXPECT_EQ(c->messages.size(), 1u);

   GuiProbeCtrl* orphan = makeControl<GuiProbeCtrl>(0, 0, 10, 10);
   orphan->messageSiblings(1); // no parent: nothing, no crash
}

TEST_F(GuiControlTest, HandlerDefaultsForwardToTheParent)
{
   // A default event, unused by the defaults tested here.
   GuiEvent event;
   GuiControl* lone = makeControl(0, 0, 10, 10);
   EXPECT_FALSE(lone->onKeyDown(event));
   EXPECT_FALSE(lone->onKeyUp(event));
   EXPECT_TRUE(lone->onMouseWheelUp(event)); // asleep
   EXPECT_TRUE(lone->onMouseWheelDown(event));
   U32 rows = 0, columns = 0;
   // Default scroll line sizes: 10 rows and 30 columns.
   lone->getScrollLineSizes(&rows, &columns);
   EXPECT_EQ(rows, 10u);
   EXPECT_EQ(columns, 30u);
   GuiCursor* cursor = new GuiCursor;
   ASSERT_TRUE(cursor->registerObject());
   bool visible = false;
   // The cursor passed in is replaced with null and visible set to true.
   lone->getCursor(cursor, visible, event);
   EXPECT_EQ(cursor, nullptr);
   EXPECT_TRUE(visible);
}

// ---- variables and language table --------------------------------------------------------

TEST_F(GuiControlTest, VariableIsWrittenOnlyWhenNamed)
{
   GuiControl* control = makeControl(0, 0, 10, 10);
   // With no variable name there is nothing to read, and setVariable writes nothing.
   EXPECT_EQ(control->getVariable(), nullptr);
   control->setVariable("ignored");

   control->setVariableName("$Gui::Value");
   control->setVariable("text");
   EXPECT_STREQ(Con::getVariable("$Gui::Value"), "text");
   // The integer and float setters write their text forms: "-12" and "0.5".
   control->setIntVariable(-12);
   EXPECT_STREQ(control->getVariable(), "-12");
   control->setFloatVariable(0.5f);
   EXPECT_STREQ(control->getVariable(), "0.5");
}

TEST_F(GuiControlTest, LanguageTableIsFoundThroughTheParentsAndCached)
{
   eval("new LangTable(MenuTable);");
   LangTable* table = dynamic_cast<LangTable*>(Sim::findObject("MenuTable"));
   ASSERT_TRUE(table);
   char variable[256];
   // The console variable named for "Menu" holds the table's id; the control finds the table
   // through it.
   LangTable::makeVariableName("Menu", variable);
   Con::setIntVariable(variable, S32(table->getId()));

   GuiControl* parent = makeControl(0, 0, 10, 10);
   GuiControl* child = makeControl(0, 0, 10, 10, parent);
   // No table name on the child or its parent: no table and no string.
   EXPECT_EQ(child->getGUILangTable(), nullptr);
   EXPECT_EQ(child->getLangString(1), nullptr);

   // The name on the parent is found from the child by walking up the parents.
   parent->mLangTableName = gStringTable->insert("Menu");
   EXPECT_EQ(child->getGUILangTable(), table);
   EXPECT_EQ(child->getLangString(1), nullptr); // no language loaded

   // Cached on the parent until it wakes again.
   parent->mLangTableName = gStringTable->insert("Other");
   // Renaming does not change the table already found, since it is cached.
   EXPECT_EQ(child->getGUILangTable(), table);
}

// ---- drawing ------------------------------------------------------------------------------

namespace
{
   // Side of the square GL context and window in pixels.
   const S32 c_glSize = 32;

   struct ControlDrawContext : GLTestContext
   {
      ControlDrawContext() : GLTestContext("control", c_glSize, c_glSize) {}
      static ControlDrawContext& get()
      {
         // One context for every drawing test, made on first use and kept for the whole run.
         static ControlDrawContext* instance = new ControlDrawContext;
         return *instance;
      }
   };

   class GuiControlDrawTest : public GuiControlTest
   {
   protected:
      // The GL call table before binding, put back on tear-down.
      GLCallTable mSaved;
      // True only after binding succeeds, so tear-down restores the table only then.
      bool mRunning = false;
      std::vector<U8> mPixels;

      void SetUp() override
      {
         GuiControlTest::SetUp();
         ControlDrawContext& gl = ControlDrawContext::get();
         if (!gl.open())
            GTEST_SKIP() << "no GL context: " << gl.error;
         mSaved = gGLCall;
         gl.bind();
         // The table is restored here because tear-down will not do it with mRunning still false.
         if (!gGLCall.glReadPixels || !gGLCall.glRecti)
         {
            gGLCall = mSaved;
            GTEST_SKIP() << "GL entry points missing";
         }
         mRunning = true;
         // The window size matches the 32 x 32 context, so the coordinates dgl draws with fall on
         // the read-back pixels.
         Platform::setWindowSize(c_glSize, c_glSize);
         clear();
      }

      void TearDown() override
      {
         if (mRunning)
            gGLCall = mSaved;
         GuiControlTest::TearDown();
      }

      void clear()
      {
         // Full-window clip, canonical state and no bitmap modulation, then a black clear, so
         // every case starts from the same state.
         dglSetClipRect(RectI(0, 0, c_glSize, c_glSize));
         dglSetCanonicalState();
         dglClearBitmapModulation();
         gGLCall.glClearColor(0, 0, 0, 1);
         gGLCall.glClear(GL_COLOR_BUFFER_BIT);
      }

      void readBack()
      {
         // Finish drawing before reading; byte packing keeps the rows tight in mPixels.
         gGLCall.glFinish();
         mPixels.assign(c_glSize * c_glSize * 4, 0);
         gGLCall.glPixelStorei(GL_PACK_ALIGNMENT, 1);
         gGLCall.glReadPixels(0, 0, c_glSize, c_glSize, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
      }

      // Window pixel, y growing downwards; alpha ignored.
      ColorI at(S32 x, S32 y) const
      {
         // GL rows run from the bottom, so window row y is row 31 - y: at(0, 0) reads the last row
         // in mPixels.
         const U8* p = &mPixels[((c_glSize - 1 - y) * c_glSize + x) * 4];
         return ColorI(p[0], p[1], p[2], 255);
      }
   };

   std::string text(const ColorI& c)
   {
      return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
   }
}

TEST_F(GuiControlDrawTest, BorderStylesDrawTheirLines)
{
   const ColorI black(0, 0, 0);
   const ColorI border(200, 0, 0), borderHL(0, 200, 0), borderNA(0, 0, 200);
   const ColorI bevelHL(200, 200, 0), bevelLL(0, 200, 200), fill(200, 0, 200);

   GuiControlProfile* look = profile("BorderProfile");
   look->mBorderColor = border;
   look->mBorderColorHL = borderHL;
   look->mBorderColorNA = borderNA;
   look->mBevelColorHL = bevelHL;
   look->mBevelColorLL = bevelLL;
   look->mFillColor = fill;
   GuiControl* control = makeControl(0, 0, 10, 10);

   // The rectangle: x 10, y 10, r 21, b 19.
   struct Pixel
   {
      S32 x, y;
      ColorI color;
   };
   struct Case
   {
      S32 style;
      std::vector<Pixel> pixels;
   };
   // The rectangle at (10, 10), 12 x 10, is drawn with each border style in turn: 1 is a plain
   // ring, 2 to 4 are bevelled forms, 5 is a highlighted ring around the fill, and 0 and 6 draw
   // nothing.
   const Case cases[] = {
      {1, {{10, 10, border}, {21, 10, border}, {10, 19, border}, {21, 19, border}, {15, 10, border},
           {10, 15, border}, {15, 15, black}, {9, 10, black}, {22, 19, black}}},
      {2, {{10, 10, borderNA}, {20, 10, borderNA}, {21, 10, bevelHL}, {21, 19, bevelHL}, {10, 19, bevelHL},
           {20, 19, bevelHL}, {11, 11, bevelHL}, {11, 17, bevelHL}, {19, 11, bevelHL}, {10, 18, borderNA},
           {11, 18, borderNA}, {20, 18, borderNA}, {20, 11, borderNA}, {20, 17, borderNA}, {12, 12, black}}},
      {3, {{10, 10, borderNA}, {20, 10, borderNA}, {10, 18, borderNA}, {21, 10, bevelHL}, {21, 18, bevelHL},
           {10, 19, bevelHL}, {21, 19, bevelHL}, {11, 18, fill}, {20, 18, fill}, {20, 11, fill},
           {11, 11, bevelLL}, {11, 17, bevelLL}, {19, 11, bevelLL}, {12, 12, black}}},
      {4, {{10, 10, bevelHL}, {21, 10, bevelHL}, {10, 18, bevelHL}, {10, 19, bevelLL}, {21, 19, bevelLL},
           {21, 11, bevelLL}, {21, 18, bevelLL}, {11, 18, border}, {20, 18, border}, {20, 11, border},
           {20, 17, border}, {11, 11, black}, {15, 15, black}}},
      {5, {{10, 10, borderHL}, {21, 19, borderHL}, {15, 19, borderHL}, {11, 11, fill}, {20, 18, fill},
           {15, 15, fill}, {22, 10, black}}},
      {0, {{10, 10, black}, {21, 19, black}, {15, 15, black}}},
      {6, {{10, 10, black}, {21, 19, black}}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE("border " + std::to_string(c.style));
      clear();
      look->mBorder = c.style;
      // The same control and profile with only the border style changed per case.
      control->renderBorder(RectI(10, 10, 12, 10), look);
      readBack();
      for (const Pixel& p : c.pixels)
         EXPECT_EQ(text(at(p.x, p.y)), text(p.color)) << "at " << p.x << "," << p.y;
   }
}

TEST_F(GuiControlDrawTest, RaisedAndSunkenBoxes)
{
   const ColorI border(200, 0, 0), bevelHL(200, 200, 0), fill(0, 0, 200);
   GuiControlProfile* look = profile("BoxProfile");
   look->mBorderColor = border;
   look->mBevelColorHL = bevelHL;
   look->mFillColor = fill;
   GuiControl* control = makeControl(0, 0, 10, 10);

   // Raised box: highlight along the top and left, border colour along the bottom and right, fill
   // inside.
   control->renderRaisedBox(RectI(10, 10, 12, 10), look);
   readBack();
   EXPECT_EQ(text(at(10, 10)), text(bevelHL));
   EXPECT_EQ(text(at(10, 19)), text(bevelHL));
   EXPECT_EQ(text(at(21, 10)), text(bevelHL));
   EXPECT_EQ(text(at(11, 19)), text(border));
   EXPECT_EQ(text(at(21, 11)), text(border));
   EXPECT_EQ(text(at(15, 15)), text(fill));

   clear();
   // Sunken box: the highlight moves to the bottom and right and the border to the top and left.
   control->renderSunkenBox(RectI(10, 10, 12, 10), look);
   readBack();
   EXPECT_EQ(text(at(10, 19)), text(bevelHL));
   EXPECT_EQ(text(at(21, 10)), text(bevelHL));
   EXPECT_EQ(text(at(10, 10)), text(border));
   EXPECT_EQ(text(at(20, 10)), text(border));
   EXPECT_EQ(text(at(10, 18)), text(border));
   EXPECT_EQ(text(at(15, 15)), text(fill));
}

TEST_F(GuiControlDrawTest, RenderFillsOpaqueControlsAndClipsChildren)
{
   GuiControlProfile* back = profile("BackProfile");
   back->mOpaque = true;
   back->mFillColor = ColorI(0, 0, 200);
   GuiControlProfile* front = profile("FrontProfile");
   front->mOpaque = true;
   front->mFillColor = ColorI(200, 0, 0);

   GuiControl* root = makeControl(0, 0, c_glSize, c_glSize);
   root->setControlProfile(back);
   GuiControl* child = makeControl(4, 4, 8, 8, root);
   child->setControlProfile(front);
   GuiControl* hidden = makeControl(20, 20, 8, 8, root);
   hidden->setControlProfile(front);
   hidden->mVisible = false;

   // Only the left half is to be updated.
   root->onRender(Point2I(0, 0), RectI(0, 0, 8, c_glSize));
   readBack();
   EXPECT_EQ(text(at(4, 4)), "200 0 0");
   EXPECT_EQ(text(at(7, 11)), "200 0 0");
   EXPECT_EQ(text(at(8, 4)), "0 0 200"); // child clipped to the update rectangle
   EXPECT_EQ(text(at(2, 2)), "0 0 200"); // the background itself is not clipped here
   EXPECT_EQ(text(at(22, 22)), "0 0 200");
}
