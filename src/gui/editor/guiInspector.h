#ifndef GUI_EDITOR_GUIINSPECTOR_H
#define GUI_EDITOR_GUIINSPECTOR_H

// The inspector: a property sheet of any object. The sheet stacks one
// collapsible group per field group of the object's class ("General" for
// the fields outside every group) and a group of the object's dynamic
// fields; each group holds one row per field (guiInspectorTypes.h). Edits
// go straight into the object.

#include "gui/containers/guiStackCtrl.h"
#include "gui/shiny/guiTickCtrl.h"

struct ClassField;
class GuiInspectorField;
class GuiInspectorDynamicField;
class DynamicFieldTable;

class GuiInspector : public GuiStackControl
{
   typedef GuiStackControl Parent;

public:
   GuiInspector();
   ~GuiInspector() override;

   DeclareConsoleClass(GuiInspector);

   bool onAdd() override;
   void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;

   // The same target refreshes every group; another rebuilds them all.
   void inspect(SimObject* object);
   void removeAllGroups();
   SimObject* getTarget() const { return mTarget; }
   U32 getGroupCount() const { return mGroups.size(); }
   // Null when that group has gone.
   class GuiInspectorGroup* getGroup(U32 index) const;
   GuiInspectorGroup* findGroup(const char* caption) const;

private:
   bool addGroup(GuiInspectorGroup* group);

   // Ids, so a group deleted behind the sheet's back is only skipped.
   Vector<SimObjectId> mGroups;
   SimObjectPtr<SimObject> mTarget;
};

// One collapsible group: a caption row with a toggle box over a stack of
// rows, indented by the toggle column. Its height animates on ticks.
class GuiInspectorGroup : public GuiTickCtrl
{
   // Scripts see a group as a plain control: its namespace and fields
   // follow GuiControl's.
   typedef GuiControl Parent;

public:
   GuiInspectorGroup();
   GuiInspectorGroup(const char* caption, SimObject* target, GuiInspector* inspector);
   ~GuiInspectorGroup() override;

   DeclareConsoleClass(GuiInspectorGroup);
   static void initPersistFields();

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   void processTick() override;

   virtual S32 getOpenHeight();
   // A row for the console type, or null when the type has no editor class.
   virtual GuiInspectorField* makeFieldEditor(S32 typeId);
   virtual GuiInspectorField* findFieldEditor(const char* name);
   // Re-reads values and adds rows for fields without one; false without a target.
   virtual bool refreshFields();

   void startHeightAnimation(S32 height);
   bool isExpanded() const { return mExpanded; }
   bool isAnimating() const { return mAnimating; }
   S32 getHeaderHeight() const { return mHeaderHeight; }
   S32 getIndent() const { return mIndent; }
   const char* getCaption() const { return mCaption ? mCaption : ""; }
   GuiStackControl* getStack() const { return mStack; }
   GuiInspector* getInspector() const { return mInspector; }
   SimObject* getTarget() const { return mTarget; }
   U32 getFieldCount() const { return mFields.size(); }
   // Null when that row has gone.
   GuiInspectorField* getField(U32 index) const;

   InternedString mCaption; // "Caption"

protected:
   // Registers the row, lists it and stacks it; false (row deleted) when
   // it cannot be registered.
   bool adoptRow(GuiInspectorField* row);
   void deleteRows();
   RectI toggleBox() const;
   S32 fontHeight() const;

   S32 mIndent;
   S32 mHeaderHeight;
   bool mExpanded;
   bool mAnimating;
   bool mCollapsing;
   S32 mDestHeight;
   S32 mStep;
   SimObjectPtr<SimObject> mTarget;
   SimObjectPtr<GuiInspector> mInspector;
   Vector<SimObjectId> mFields;
   SimObjectPtr<GuiStackControl> mStack;
};

// The group of the target's dynamic fields ("Dynamic Fields"); a click on
// its "Add Field" label adds "NewDynamicField". It has no console class of
// its own: it reports the class GuiInspectorGroup.
class GuiInspectorDynamicGroup : public GuiInspectorGroup
{
   typedef GuiInspectorGroup Parent;

public:
   GuiInspectorDynamicGroup(SimObject* target, GuiInspector* inspector);

   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   S32 getOpenHeight() override;
   bool refreshFields() override;

   // Name of the first dynamic field of the target equal to name ignoring
   // case; null without one.
   const char* findDynamicEntry(const char* name) const;
   GuiInspectorDynamicField* findDynamicEditor(const char* name);
   void addDynamicField();
};

#endif
