#ifndef GUI_EDITOR_GUIINSPECTORTYPES_H
#define GUI_EDITOR_GUIINSPECTORTYPES_H

// Rows of the inspector: the field's name on the left (35% of the width),
// an edit control fitting the field's console type on the right. The type
// editors name themselves on their console type when their class
// initialises; the group makes rows through those names.

#include "gui/core/guiControl.h"

struct ClassField;
class AbstractClassRep;
class GuiInspectorGroup;
class GuiTextEditCtrl;

class GuiInspectorField : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiInspectorField();
   GuiInspectorField(GuiInspectorGroup* group, SimObject* target, const ClassField* field);

   DeclareConsoleClass(GuiInspectorField);

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   virtual void bindTarget(SimObject* target);
   virtual void bindGroup(GuiInspectorGroup* group);
   virtual void bindField(const ClassField* field);
   // The edit control, registered and named; null when it cannot be made.
   virtual GuiControl* buildEditControl();
   virtual void showValue(const char* text);
   virtual const char* currentFieldName();
   // The body of the "apply" method.
   virtual void storeValue(const char* text);
   virtual const char* readValue();

   GuiControl* getEditControl() const { return mEdit; }
   const char* getCaption() const { return mCaption ? mCaption : ""; }

protected:
   S32 captionWidth() const;
   RectI valueRect() const;
   void renderRowFrame(Point2I offset, bool withCaption);
   // Registers control under "IE_<class>_<target id>_Field".
   bool registerEditControl(GuiControl* control);
   S32 targetId() const;

   InternedString mCaption;
   SimObjectPtr<GuiInspectorGroup> mGroup;
   SimObjectPtr<SimObject> mTarget;
   const ClassField* mField;
   SimObjectPtr<GuiControl> mEdit;
};

class GuiInspectorTypeEnum : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DeclareConsoleClass(GuiInspectorTypeEnum);
   // Names this class as its console type's inspector editor.
   static void initPersistFields();

   GuiControl* buildEditControl() override;
   void showValue(const char* text) override;
   // Sets the field without inspectPreApply and inspectPostApply.
   void storeValue(const char* text) override;
   const char* readValue() override;
};

class GuiInspectorTypeGuiProfile : public GuiInspectorTypeEnum
{
   typedef GuiInspectorTypeEnum Parent;

public:
   DeclareConsoleClass(GuiInspectorTypeGuiProfile);
   // Names this class as its console type's inspector editor.
   static void initPersistFields();

   GuiControl* buildEditControl() override;
};

// The box is not refreshed: it shows the value it was made with until clicked.
class GuiInspectorTypeCheckBox : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DeclareConsoleClass(GuiInspectorTypeCheckBox);
   // Names this class as its console type's inspector editor.
   static void initPersistFields();

   GuiControl* buildEditControl() override;
};

// A text box and a "..." button that asks the script picker for a file.
class GuiInspectorTypeFileName : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   DeclareConsoleClass(GuiInspectorTypeFileName);
   // Names this class as its console type's inspector editor.
   static void initPersistFields();

   GuiControl* buildEditControl() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;

   GuiControl* getBrowseButton() const { return mBrowseButton; }

protected:
   SimObjectPtr<GuiControl> mBrowseButton;
};

// A text box and a "..." button that asks the script colour picker.
class GuiInspectorTypeColor : public GuiInspectorTypeFileName
{
   typedef GuiInspectorTypeFileName Parent;

public:
   GuiInspectorTypeColor();

   DeclareConsoleClass(GuiInspectorTypeColor);

   GuiControl* buildEditControl() override;

protected:
   InternedString mColorFunction;
};

class GuiInspectorTypeColorI : public GuiInspectorTypeColor
{
   typedef GuiInspectorTypeColor Parent;

public:
   GuiInspectorTypeColorI();

   DeclareConsoleClass(GuiInspectorTypeColorI);
   // Names this class as its console type's inspector editor.
   static void initPersistFields();
};

class GuiInspectorTypeColorF : public GuiInspectorTypeColor
{
   typedef GuiInspectorTypeColor Parent;

public:
   GuiInspectorTypeColorF();

   DeclareConsoleClass(GuiInspectorTypeColorF);
   // Names this class as its console type's inspector editor.
   static void initPersistFields();
};

// A pop-up of every data block of one class and its subclasses.
class GuiInspectorDatablockField : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiInspectorDatablockField();
   explicit GuiInspectorDatablockField(const char* className);

   DeclareConsoleClass(GuiInspectorDatablockField);

   GuiControl* buildEditControl() override;
   void setClassName(const char* className);

protected:
   AbstractClassRep* mDesiredClass;
};

// A row of one dynamic field: its name is an editable box and a button
// deletes the field.
class GuiInspectorDynamicField : public GuiInspectorField
{
   typedef GuiInspectorField Parent;

public:
   GuiInspectorDynamicField();
   GuiInspectorDynamicField(GuiInspectorGroup* group, SimObject* target, const char* fieldName);

   DeclareConsoleClass(GuiInspectorDynamicField);

   bool onAdd() override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* currentFieldName() override;
   // Stores the value box's text with escapes turned into characters; an
   // empty value removes the field.
   void storeValue(const char* text) override;
   const char* readValue() override;

   void renameField(const char* newName);
   // Empties the field and re-inspects the target.
   void deleteField();
   GuiControl* getRenameControl() const { return mRenameEdit; }
   GuiControl* getDeleteButton() const { return mDeleteButton; }

   // Names a script statement may hold as they stand: [A-Za-z_][A-Za-z0-9_]*.
   static bool isPlainFieldName(const char* name);

private:
   bool buildRenameControls();
   void setDeleteCommand();

   // The field's name rather than its table entry: the entry goes when a
   // script empties the field.
   InternedString mFieldName;
   SimObjectPtr<GuiControl> mRenameEdit;
   SimObjectPtr<GuiControl> mDeleteButton;
};

#endif
