// The inspector: groups from a class's field groups, rows by console type,
// dynamic fields added, renamed, stored and deleted, hostile values and
// names, and the groups' height animation on the tick clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guiContainerFixture.h"

#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "console/simDataBlock.h"
#include "core/iTickable.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiCheckBoxCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiInspector.h"
#include "gui/editor/guiInspectorTypes.h"

namespace
{
// A data block class for the block field; that field's row lists instances of it and of its
// subclass below.
class InspectProbeData : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   DeclareConsoleClass(InspectProbeData);
};

class InspectProbeSubData : public InspectProbeData
{
   typedef InspectProbeData Parent;

public:
   DeclareConsoleClass(InspectProbeSubData);
};

// Its address goes to the type object below, and InspectProbe's block field is declared with it as
// its console type.
S32 TypeInspectProbeDataPtr = -1;
DataBlockPtrType<InspectProbeData> gInspectProbeDataPtrType(&TypeInspectProbeDataPtr,
                                                            "TypeInspectProbeDataPtr", "InspectProbeData");

// Three labels for the mode field; InspectProbe's default mode of 1 shows as Beta in the row's
// popup.
const EnumValueTable::Value gModeValues[] = {{0, "Alpha"}, {1, "Beta"}, {2, "Gamma"}};
const EnumValueTable gModeTable = {3, gModeValues};

// Records its inspect calls with the flag's value at each.
class InspectProbeBase : public SimObject
{
   typedef SimObject Parent;

public:
   DeclareConsoleClass(InspectProbeBase);
   // baseLoose sits outside any group and baseShared in Shared; the subclass opens a group spelt
   // shared, and the tests expect both fields in one group.
   static void initPersistFields()
   {
      addField("baseLoose", TypeS32, Offset(mBaseLoose, InspectProbeBase));
      addGroup("Shared");
      addField("baseShared", TypeS32, Offset(mBaseShared, InspectProbeBase));
      endGroup("Shared");
   }
   void inspectPreApply() override { record("pre"); }
   void inspectPostApply() override { record("post"); }
   // Appends what, a space, the flag field's text and a semicolon to $applyLog, reading the flag
   // through getDataField so the log shows its value at the moment of each call, as in pre 1;post
   // 0;.
   void record(const char* what)
   {
      const std::string entry =
          std::string(what) + " " + getDataField(gStringTable->insert("flag"), nullptr) + ";";
      Con::setVariable("$applyLog", (std::string(Con::getVariable("$applyLog")) + entry).c_str());
   }

   S32 mBaseLoose = 0;
   S32 mBaseShared = 0;
};

class InspectProbe : public InspectProbeBase
{
   typedef InspectProbeBase Parent;

public:
   DeclareConsoleClass(InspectProbe);
   // These ungrouped fields follow the base's baseLoose in General; ownShared joins the base's
   // group, though declared here in other case.
   static void initPersistFields()
   {
      addField("flag", TypeBool, Offset(mFlag, InspectProbe));
      addField("mode", TypeEnum, Offset(mMode, InspectProbe), 1, &gModeTable);
      addField("artFile", TypeFilename, Offset(mFile, InspectProbe));
      addField("tint", TypeColorI, Offset(mTint, InspectProbe));
      addField("block", TypeInspectProbeDataPtr, Offset(mBlock, InspectProbe));
      addGroup("shared");
      addField("ownShared", TypeS32, Offset(mOwnShared, InspectProbe));
      endGroup("shared");
   }

   // Defaults the tests read back: flag as 1, mode as Beta, tint as 1 2 3 4.
   bool mFlag = true;
   S32 mMode = 1;
   InternedString mFile = nullptr;
   ColorI mTint = ColorI(1, 2, 3, 4);
   InspectProbeData* mBlock = nullptr;
   S32 mOwnShared = 0;
};

// Its only field is grouped, so inspecting it shows no General group.
class InspectGroupedProbe : public SimObject
{
   typedef SimObject Parent;

public:
   DeclareConsoleClass(InspectGroupedProbe);
   static void initPersistFields()
   {
      addGroup("Only");
      addField("inside", TypeS32, Offset(mInside, InspectGroupedProbe));
      endGroup("Only");
   }
   S32 mInside = 0;
};

// One ungrouped field gives General plus Dynamic Fields.
class InspectPlainProbe : public SimObject
{
   typedef SimObject Parent;

public:
   DeclareConsoleClass(InspectPlainProbe);
   static void initPersistFields() { addField("loose", TypeS32, Offset(mLoose, InspectPlainProbe)); }
   S32 mLoose = 0;
};
} // namespace

ImplementConsoleClass(InspectProbeData);
ImplementConsoleClass(InspectProbeSubData);
ImplementConsoleClass(InspectProbeBase);
ImplementConsoleClass(InspectProbe);
ImplementConsoleClass(InspectGroupedProbe);
ImplementConsoleClass(InspectPlainProbe);

namespace
{
class InspectorTest : public GuiContainerTest
{
protected:
   // Found by name in SetUp; the deleting cases look it up again each time they make a new Sheet.
   GuiInspector* sheet = nullptr;

   void SetUp() override
   {
      GuiContainerTest::SetUp();
      // The groups' toggle boxes are laid out from the profile's font,
      // which the content loads again on waking.
      content->sleep();
      Con::setVariable("$GUI::fontCacheDirectory", "cache");
      profile->mFontType = gStringTable->insert("DejaVu Sans");
      profile->mFontSize = 14;
      content->awaken();
      // The pickers record their arguments; hostile() must never run.
      eval("function getLoadFilename(%filter, %callback, %value) { $picked = %filter @ \"|\" @ %callback @ "
           "\"|\" @ %value; }"
           "function getColorI(%value, %callback) { $picked = %value @ \"|\" @ %callback; }"
           "function hostile() { $hostileRan = 1; }"
           "new GuiInspector(Sheet) { extent = \"300 400\"; };");
      // find returns null if the script block made no GuiInspector named Sheet, and the ASSERT
      // then ends the setup.
      sheet = find<GuiInspector>("Sheet");
      ASSERT_NE(sheet, nullptr);
      content->addObject(sheet);
      // Resets the tick clock so the animation test counts its ticks from a known start.
      ITickable::resetTime();
   }

   // Lists each group's caption lower-cased, in group order, skipping empty slots; the case tables
   // give captions in that form.
   std::vector<std::string> captions() const
   {
      std::vector<std::string> list;
      for (U32 i = 0; i < sheet->getGroupCount(); i++)
         if (GuiInspectorGroup* group = sheet->getGroup(i))
         {
            // Group names are interned: another text may give their case.
            std::string caption = group->getCaption();
            for (char& c : caption)
               c = char(tolower(c));
            list.push_back(caption);
         }
      return list;
   }

   static std::vector<std::string> rowNames(GuiInspectorGroup* group)
   {
      std::vector<std::string> list;
      // A null group gives an empty list, so a missing General group compares equal to a case with
      // no rows.
      for (U32 i = 0; group && i < group->getFieldCount(); i++)
         if (GuiInspectorField* row = group->getField(i)) list.push_back(row->currentFieldName());
      return list;
   }

   GuiInspectorField* row(const char* group, const char* field) const
   {
      // Null if either the group or the field editor is missing, so callers can ASSERT on the
      // result.
      GuiInspectorGroup* found = sheet->findGroup(group);
      return found ? found->findFieldEditor(field) : nullptr;
   }

   GuiInspectorDynamicGroup* dynamicGroup() const
   {
      // Null unless the group of that name is a dynamic group.
      return dynamic_cast<GuiInspectorDynamicGroup*>(sheet->findGroup("Dynamic Fields"));
   }

   static std::string text(GuiControl* control)
   {
      GuiTextEditCtrl* edit = dynamic_cast<GuiTextEditCtrl*>(control);
      // Gives a marker text instead of crashing when the row's control is not a text box, so the
      // comparison fails readably.
      return edit ? edit->getTextUTF8() : "(not a text box)";
   }

   static void tick(U32 count)
   {
      // Each step advances by one TickMs, so tick(3) is exactly three animation ticks.
      for (U32 i = 0; i < count; i++)
         ITickable::advanceTime(U32(ITickable::TickMs));
   }

   static void runCommand(GuiControl* control)
   {
      ASSERT_NE(control, nullptr);
      // Runs the control's console command directly, with no mouse event.
      Con::evaluate(control->mConsoleCommand);
   }
};
} // namespace

TEST_F(InspectorTest, GroupsFollowTheClassFieldGroups)
{
   struct Case
   {
      const char* name;
      const char* declaration;
      std::vector<std::string> groups;
      std::vector<std::string> generalRows;
   };
   // Each case gives the lower-cased group captions in order and the General rows, where the base
   // class's field comes before the subclass's.
   const Case cases[] = {
       {"no groups", "new InspectPlainProbe(Target);", {"general", "dynamic fields"}, {"loose"}},
       {"every field grouped", "new InspectGroupedProbe(Target);", {"only", "dynamic fields"}, {}},
       {"a group of the class and its base",
        "new InspectProbe(Target);",
        {"general", "shared", "dynamic fields"},
        {"baseLoose", "flag", "mode", "artFile", "tint", "block"}},
   };
   for (const Case& c : cases)
   {
      eval(c.declaration);
      eval("Sheet.inspect(Target);");
      EXPECT_EQ(captions(), c.groups) << c.name;
      EXPECT_EQ(rowNames(sheet->findGroup("General")), c.generalRows) << c.name;
      // Deleted so the next case can make a new Target.
      eval("Target.delete();");
   }
   eval("new InspectProbe(Target);");
   eval("Sheet.inspect(Target);");
   // baseShared and ownShared share one group, though declared under Shared and shared.
   EXPECT_EQ(rowNames(sheet->findGroup("Shared")), (std::vector<std::string>{"baseShared", "ownShared"}));
   // A freshly built group starts fully open: its height is its open height.
   EXPECT_EQ(sheet->findGroup("Shared")->getExtent().y, sheet->findGroup("Shared")->getOpenHeight());

   // The same target again keeps its rows and re-reads their values.
   GuiInspectorField* loose = row("General", "baseLoose");
   ASSERT_NE(loose, nullptr);
   const SimObjectId looseId = loose->getId();
   eval("Target.baseLoose = 7;");
   eval("Sheet.inspect(Target);");
   // The row object found before the second inspect is still the one found now, and its box shows
   // the new value 7.
   EXPECT_EQ(row("General", "baseLoose"), Sim::findObject(looseId));
   EXPECT_EQ(text(loose->getEditControl()), "7");

   // Texts that find nothing remove the groups; only a positive number warns.
   for (const char* missing : {"0", "", "99999"})
   {
      // Inspected again first, so each text has groups to remove.
      eval("Sheet.inspect(Target);");
      messages().clear();
      eval((std::string("Sheet.inspect(\"") + missing + "\");").c_str());
      EXPECT_TRUE(captions().empty()) << missing;
      // Only 99999 prints the warning; 0 and the empty text clear the groups silently.
      EXPECT_EQ(printed("inspect::inspect(): invalid object: 99999"), std::string(missing) == "99999")
          << missing;
   }
   // The kept target is shown again in full.
   eval("Sheet.inspect(Target);");
   EXPECT_EQ(captions(), (std::vector<std::string>{"general", "shared", "dynamic fields"}));

   // setName names the target; without one it warns.
   SimObject* target = Sim::findObject("Target");
   // setName on the sheet renames its target, not the sheet.
   eval("Sheet.setName(Renamed);");
   EXPECT_EQ(Sim::findObject("Renamed"), target);
   // Blank inspects nothing, so its setName only warns.
   eval("new GuiInspector(Blank); Blank.setName(Nobody);");
   EXPECT_TRUE(printed("GuiInspector::setName - No Target!"));
}

TEST_F(InspectorTest, RowsEditFieldsByType)
{
   // Two blocks of the probe class, one of its subclass and an unrelated SimDataBlock; the names
   // mix case to test the sort, and Other must stay out of the list.
   eval("datablock InspectProbeData(probeZeta) { note = 1; }; datablock InspectProbeSubData(ProbeAlpha) { "
        "note = 1; };"
        "datablock InspectProbeData(probeBeta) { note = 1; }; datablock SimDataBlock(Other) { note = 1; };"
        "new InspectProbe(Target) { block = probeBeta; };");
   eval("Sheet.inspect(Target);");
   const std::string id = Con::evaluate("return Target.getId();");

   // A text row, named by its edit control's class and the target.
   GuiControl* edit = row("General", "baseLoose")->getEditControl();
   // For example, with a target id of 1234 the name is IE_GuiTextEditCtrl_1234_Field.
   EXPECT_STREQ(edit->getName(), ("IE_GuiTextEditCtrl_" + id + "_Field").c_str());

   // A check box: a click stores 0 between the pre- and post-apply calls.
   GuiCheckBoxCtrl* box = dynamic_cast<GuiCheckBoxCtrl*>(row("General", "flag")->getEditControl());
   ASSERT_NE(box, nullptr);
   EXPECT_STREQ(box->getScriptValue(), "1");
   // Emptied so the log holds only this click's pre- and post-apply entries.
   Con::setVariable("$applyLog", "");
   box->setScriptValue("0");
   runCommand(box);
   EXPECT_STREQ(Con::getVariable("$applyLog"), "pre 1;post 0;");

   // An enumeration shows its label and stores another without them.
   GuiPopUpMenuCtrl* mode = dynamic_cast<GuiPopUpMenuCtrl*>(row("General", "mode")->getEditControl());
   ASSERT_NE(mode, nullptr);
   EXPECT_STREQ(mode->getText(), "Beta");
   // All three table entries are listed.
   EXPECT_EQ(mode->getNumEntries(), 3);
   Con::setVariable("$applyLog", "");
   mode->setText("Gamma");
   runCommand(mode);
   EXPECT_STREQ(Con::evaluate("return Target.mode;"), "Gamma");
   EXPECT_STREQ(Con::getVariable("$applyLog"), "");

   // A data block: every block of the class and its subclasses, sorted ignoring case.
   GuiPopUpMenuCtrl* blocks = dynamic_cast<GuiPopUpMenuCtrl*>(row("General", "block")->getEditControl());
   ASSERT_NE(blocks, nullptr);
   EXPECT_STREQ(blocks->getText(), "probeBeta");
   std::vector<std::string> names;
   for (S32 i = 0; i < blocks->getNumEntries(); i++)
      names.push_back(blocks->getEntry(i)->buf);
   // Other, a plain SimDataBlock, is left out, while the subclass's ProbeAlpha is in.
   EXPECT_EQ(names, (std::vector<std::string>{"ProbeAlpha", "probeBeta", "probeZeta"}));
   blocks->setText("probeZeta");
   runCommand(blocks);
   EXPECT_STREQ(Con::evaluate("return Target.block;"), "probeZeta");

   // The colour button hands the value and the row's apply to the picker.
   GuiInspectorTypeColor* tint = dynamic_cast<GuiInspectorTypeColor*>(row("General", "tint"));
   ASSERT_NE(tint, nullptr);
   runCommand(tint->getBrowseButton());
   // The picker gets the default tint 1 2 3 4 and, as its callback, the row's own apply method
   // called by id.
   EXPECT_STREQ(Con::getVariable("$picked"), ("1 2 3 4|" + std::to_string(tint->getId()) + ".apply").c_str());
}

TEST_F(InspectorTest, HostileFileNamesReachThePickerAsOneArgument)
{
   // Closes a quoted argument and calls hostile(); if it reached the command as code, $hostileRan
   // would be set.
   const std::string hostile = "x\"); hostile(); (\"";
   // A plain path, the quote-breaking text, and a backslash followed by a real tab.
   const char* values[] = {"art/plain.png", hostile.c_str(), "back\\slash\ttab"};
   for (const char* value : values)
   {
      eval("new InspectProbe(Target);");
      SimObject* target = Sim::findObject("Target");
      // Set natively so the value reaches the field without passing through the script parser.
      target->setDataField(gStringTable->insert("artFile"), nullptr, value);
      eval("Sheet.inspect(Target);");
      GuiInspectorTypeFileName* file = dynamic_cast<GuiInspectorTypeFileName*>(row("General", "artFile"));
      ASSERT_NE(file, nullptr);
      Con::setVariable("$picked", "");
      runCommand(file->getBrowseButton());
      // The picker's third argument must equal the stored field text exactly, whatever quotes,
      // backslashes or tabs it holds.
      EXPECT_EQ(std::string(Con::getVariable("$picked")),
                std::string("*.*|") + std::to_string(file->getId()) + ".apply|" +
                    target->getDataField(gStringTable->insert("artFile"), nullptr))
          << value;
      EXPECT_STREQ(Con::getVariable("$hostileRan"), "") << value;
      // A new Target for each value, so each row is built from scratch.
      eval("Target.delete();");
   }
   // An ordinary value gives the plain command.
   eval("new InspectProbe(Target) { artFile = \"art/plain.png\"; };");
   eval("Sheet.inspect(Target);");
   GuiInspectorTypeFileName* file = dynamic_cast<GuiInspectorTypeFileName*>(row("General", "artFile"));
   EXPECT_EQ(std::string(file->getBrowseButton()->mConsoleCommand),
             "getLoadFilename(\"*.*\", \"" + std::to_string(file->getId()) + ".apply\", \"art/plain.png\");");
}

TEST_F(InspectorTest, DynamicFieldsAreAddedRenamedStoredAndDeleted)
{
   // foo is not a declared field of the probe, so it is the one dynamic field.
   eval("new InspectPlainProbe(Target) { foo = 3; };");
   eval("Sheet.inspect(Target);");
   GuiInspectorDynamicGroup* group = dynamicGroup();
   ASSERT_NE(group, nullptr);
   EXPECT_EQ(rowNames(group), std::vector<std::string>{"foo"});

   // Added twice: the second resets the value and warns.
   group->addDynamicField();
   EXPECT_EQ(rowNames(group), (std::vector<std::string>{"foo", "NewDynamicField"}));
   eval("Target.NewDynamicField = \"changed\";");
   messages().clear();
   group->addDynamicField();
   EXPECT_STREQ(Con::evaluate("return Target.NewDynamicField;"), "Default Value");
   EXPECT_TRUE(printed("GuiInspectorDynamicGroup::addDynamicField - Dynamic Field already exists with name "
                       "(NewDynamicField)"));
   // Still two rows: the repeated add makes no duplicate.
   EXPECT_EQ(group->getFieldCount(), 2u);

   // Renames: to another name, to the same name in other case, to names a
   // statement cannot hold.
   GuiInspectorDynamicField* foo = group->findDynamicEditor("foo");
   ASSERT_NE(foo, nullptr);
   // A rename that differs only in case changes nothing: the value stays under foo and the row
   // keeps its name.
   foo->renameField("FOO");
   EXPECT_STREQ(Con::evaluate("return Target.foo;"), "3");
   EXPECT_STREQ(foo->currentFieldName(), "foo");
   // A semicolon, a leading digit and a space are each refused with the warning, and none of them
   // runs hostile().
   for (const char* bad : {"a;hostile()", "1abc", "a b"})
   {
      messages().clear();
      foo->renameField(bad);
      EXPECT_TRUE(printed("GuiInspectorDynamicField::renameField - Invalid field name specified!")) << bad;
   }
   EXPECT_STREQ(Con::getVariable("$hostileRan"), "");
   // Renamed through the script method: the value moves to bar and foo is left empty.
   eval((std::to_string(foo->getId()) + ".renameField(\"bar\");").c_str());
   EXPECT_STREQ(Con::evaluate("return Target.bar;"), "3");
   EXPECT_STREQ(Con::evaluate("return Target.foo;"), "");
   EXPECT_STREQ(foo->currentFieldName(), "bar");

   // A typed a\tb is stored with a real tab, through the renamed box too.
   GuiTextEditCtrl* value = dynamic_cast<GuiTextEditCtrl*>(foo->getEditControl());
   ASSERT_NE(value, nullptr);
   // In C++ this text is a backslash and a t; the row turns it into a tab when storing.
   value->setText("a\\tb");
   // The argument is not used; the value is read from the row's text box.
   foo->storeValue("ignored");
   EXPECT_STREQ(Con::evaluate("return Target.bar;"), "a\tb");

   // The delete button empties the field and the group is rebuilt without it.
   foo->getDeleteButton()->onAction();
   EXPECT_STREQ(Con::evaluate("return Target.bar;"), "");
   group = dynamicGroup();
   ASSERT_NE(group, nullptr);
   EXPECT_EQ(rowNames(group), std::vector<std::string>{"NewDynamicField"});

   // A name set by script that no statement can hold is deleted natively.
   SimObject* target = Sim::findObject("Target");
   target->setDataField(gStringTable->insert("a b"), nullptr, "1");
   eval("Sheet.inspect(Target);");
   group = dynamicGroup();
   GuiInspectorDynamicField* odd = group->findDynamicEditor("a b");
   ASSERT_NE(odd, nullptr);
   // Its value box stores through the row too: a value longer than any
   // fixed buffer, holding a quote and a statement, arrives whole and runs
   // nothing.
   const std::string longValue = std::string(3000, 'v') + "\"; hostile(); \"";
   GuiTextEditCtrl* oddValue = dynamic_cast<GuiTextEditCtrl*>(odd->getEditControl());
   ASSERT_NE(oddValue, nullptr);
   oddValue->setText(longValue.c_str());
   // Evaluated as it stands; the field dictionary is then read directly, bypassing script, to
   // compare all 3015 characters.
   Con::evaluate(oddValue->mAltConsoleCommand);
   EXPECT_EQ(std::string(target->getFieldDictionary()->getFieldValue(gStringTable->insert("a b"))), longValue);
   EXPECT_STREQ(Con::getVariable("$hostileRan"), "");
   eval("Sheet.inspect(Target);");
   odd = dynamicGroup()->findDynamicEditor("a b");
   ASSERT_NE(odd, nullptr);
   EXPECT_EQ(text(odd->getEditControl()), longValue) << "shown whole";
   odd->getDeleteButton()->onAction();
   // Deleting the odd field removes it from the dictionary entirely rather than leaving an empty
   // value.
   EXPECT_EQ(target->getFieldDictionary()->getFieldValue(gStringTable->insert("a b")), nullptr);
   EXPECT_EQ(rowNames(dynamicGroup()), std::vector<std::string>{"NewDynamicField"});

   // An empty group opens to the header height + 60.
   eval("Target.NewDynamicField = \"\"; Sheet.inspect(Target);");
   group = dynamicGroup();
   EXPECT_EQ(group->getOpenHeight(), group->getHeaderHeight() + 60);
   EXPECT_EQ(group->getExtent().y, group->getHeaderHeight() + 60);
}

TEST_F(InspectorTest, GroupsAnimateTheirHeightOnTicks)
{
   eval("new InspectProbe(Target);");
   eval("Sheet.inspect(Target);");
   GuiInspectorGroup* group = sheet->findGroup("General");
   ASSERT_NE(group, nullptr);
   // The open height is the row stack's height plus 19, and a new group starts at it.
   const S32 open = group->getOpenHeight();
   EXPECT_EQ(open, group->getStack()->getExtent().y + 19);
   EXPECT_EQ(group->getExtent().y, open);

   // The toggle box collapses; a click while animating does nothing.
   group->onMouseDown(mouse(group->toScreenPoint(Point2I(9, 9)).x, group->toScreenPoint(Point2I(9, 9)).y));
   ASSERT_TRUE(group->isAnimating());
   tick(1);
   // One tick in, the height has dropped below the open height but the animation is not over.
   const S32 midway = group->getExtent().y;
   EXPECT_LT(midway, open);
   // This second click comes while animating and is ignored, so two more ticks finish the collapse
   // at 18 with the group closed.
   group->onMouseDown(mouse(group->toScreenPoint(Point2I(9, 9)).x, group->toScreenPoint(Point2I(9, 9)).y));
   tick(2);
   EXPECT_EQ(group->getExtent().y, 18);
   EXPECT_FALSE(group->isAnimating());
   EXPECT_FALSE(group->isExpanded());

   // From 18 high it opens to the stack height + 19 on its third tick.
   group->startHeightAnimation(group->getOpenHeight());
   tick(2);
   // Two ticks leave it short of the open height.
   EXPECT_TRUE(group->isAnimating());
   tick(1);
   EXPECT_FALSE(group->isAnimating());
   EXPECT_TRUE(group->isExpanded());
   EXPECT_EQ(group->getExtent().y, open);

   // A change of one pixel ends too.
   group->startHeightAnimation(open - 1);
   tick(3);
   EXPECT_FALSE(group->isAnimating());
   EXPECT_EQ(group->getExtent().y, open - 1);
}

TEST_F(InspectorTest, InAScrollControlTheSheetFollowsItsWidth)
{
   GuiScrollCtrl* scroll = new GuiScrollCtrl;
   scroll->mBounds.set(20, 20, 200, 200);
   ASSERT_TRUE(scroll->registerObject());
   content->addObject(scroll);
   scroll->addObject(sheet);
   // Widened from 200 to 320 while the sheet is a child of the scroll control.
   scroll->resize(Point2I(20, 20), Point2I(320, 200));
   // For example, a bar thickness of 16 would give 320 - 16 - 4 = 300.
   EXPECT_EQ(sheet->getExtent().x, 320 - scroll->getBarThickness() - 4);
}

// A control inspected while awake goes to sleep and wakes around each
// applied value: its onSleep or onWake may delete it or the inspector.
TEST_F(InspectorTest, AppliedValueSurvivesCallbacksThatDeleteTheTargetOrTheInspector)
{
   struct Case
   {
      const char* name;
      const char* callbacks;
      bool targetStays;
      bool sheetStays;
      const char* className = "GuiControl"; // the target's, named InsTarget or else InsText
   };
   // Each case deletes either the target or the inspector from one callback; the flags give what
   // must still exist after the apply.
   const Case cases[] = {
       {"onSleep deletes the target", "function InsTarget::onSleep(%this) { %this.delete(); }", false, true},
       {"onSleep deletes the inspector", "function InsTarget::onSleep(%this) { Sheet.delete(); }", true, false},
       {"onWake deletes the target", "function InsTarget::onWake(%this) { %this.delete(); }", false, true},
       {"onWake deletes the inspector", "function InsTarget::onWake(%this) { Sheet.delete(); }", true, false},
       // A text control goes on after its parent's wake and post-apply.
       {"onWake deletes a text control target", "function InsText::onWake(%this) { %this.delete(); }", false,
        true, "GuiTextCtrl"},
       {"onSleep deletes a text control target", "function InsText::onSleep(%this) { %this.delete(); }", false,
        true, "GuiTextCtrl"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // A case that deleted Sheet leaves none, so a new one is made and put in content.
      if (!find<GuiInspector>("Sheet"))
      {
         eval("new GuiInspector(Sheet) { extent = \"300 400\"; };");
         content->addObject(find<GuiInspector>("Sheet"));
      }
      sheet = find<GuiInspector>("Sheet");
      const std::string className = c.className;
      const char* const name = className == "GuiControl" ? "InsTarget" : "InsText";
      // Both callbacks are reset to empty first, since the previous case's deleting handler is
      // defined on the same name.
      Con::evaluatef("function %s::onSleep(%%this) {} function %s::onWake(%%this) {}", name, name);
      Con::evaluatef("new %s(%s) { position = \"1 1\"; extent = \"50 50\"; };", c.className, name);
      content->addObject(find<GuiControl>(name));
      Con::evaluatef("Sheet.inspect(%s);", name);
      // Position is a row of the Parent group for these control targets.
      GuiInspectorField* position = row("Parent", "Position");
      ASSERT_NE(position, nullptr);
      // Built from the row's id before any callback is installed, then run as script.
      const std::string apply = std::to_string(position->getId()) + ".apply(\"7 8\");";
      // Installed only now, so the addObject and inspect above ran with the empty callbacks.
      eval(c.callbacks);
      eval(apply.c_str());
      EXPECT_EQ(find<GuiControl>(name) != nullptr, c.targetStays);
      EXPECT_EQ(find<GuiInspector>("Sheet") != nullptr, c.sheetStays);
      if (c.targetStays)
      {
         // A surviving target holds the applied value.
         EXPECT_STREQ(Con::evaluatef("return %s.position;", name), "7 8");
      }
      // Removes a surviving target so the next case can reuse the name.
      Con::evaluatef("if (isObject(%s)) %s.delete();", name, name);
   }
}
