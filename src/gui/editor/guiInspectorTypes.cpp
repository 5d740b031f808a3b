/*
 * Defines the row types of the inspector: each row shows one field of a target object as a caption
 * and an edit control built by buildEditControl in onAdd. The edit control's script command calls
 * the row's apply, which goes to storeValue to write the target and show the value again;
 * readValue and showValue move values the other way. Each row class's initPersistFields registers
 * it as the inspector class of one console type, which the group uses to choose a row by name. A
 * row must have its target, group and field bound before it is registered, since onAdd reads the
 * value then. Dynamic-field rows add a rename box and a delete button and work on the target's
 * field dictionary instead of a declared field.
 */
#include "gui/editor/guiInspectorTypes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simDataBlock.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiButtonCtrl.h"
#include "gui/controls/guiCheckBoxCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/editor/guiInspector.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiInspectorField);
ConsoleClassDoc(GuiInspectorField, "One row of an inspector: the field's name on the left and a text box "
                                   "holding its value on the right. The other row types derive from it.");
ImplementConsoleClass(GuiInspectorTypeEnum);
ConsoleClassDoc(GuiInspectorTypeEnum,
                "An inspector row for a field with a fixed set of values, chosen from a pop-up menu.");
ImplementConsoleClass(GuiInspectorTypeGuiProfile);
ConsoleClassDoc(
    GuiInspectorTypeGuiProfile,
    "An inspector row for a GUI profile field: a pop-up menu of profile InspectorTypeEnumProfile that lists, "
    "sorted by name, the named GuiControlProfiles in the GuiDataGroup (unnamed ones are left out); choosing "
    "one sets the field.");
ImplementConsoleClass(GuiInspectorTypeCheckBox);
ConsoleClassDoc(GuiInspectorTypeCheckBox,
                "An inspector row for a true or false field, shown as a check box.");
ImplementConsoleClass(GuiInspectorTypeFileName);
ConsoleClassDoc(GuiInspectorTypeFileName,
                "An inspector row for a file name: a text box and a \"...\" button of profile "
                "GuiInspectorTypeFileNameProfile. The button calls the script function getLoadFilename(filter, "
                "callback, value), which the engine does not define: the game defines it, lets the player "
                "pick a file and calls the method named by callback (\"<row id>.apply\") with the file name.");
ImplementConsoleClass(GuiInspectorTypeColor);
ConsoleClassDoc(
    GuiInspectorTypeColor,
    "The base of the inspector rows for colours: a text box and a \"...\" button that calls the "
    "derived row's picker function; on this class itself the button does nothing.");
ImplementConsoleClass(GuiInspectorTypeColorI);
ConsoleClassDoc(GuiInspectorTypeColorI, "An inspector row for a colour given as 0 to 255 per channel. Its "
                                        "button calls getColorI(value, callback), which the game defines: a "
                                        "picker that calls the method named by callback with the new colour.");
ImplementConsoleClass(GuiInspectorTypeColorF);
ConsoleClassDoc(GuiInspectorTypeColorF, "An inspector row for a colour given as 0 to 1 per channel. Its "
                                        "button calls getColorF(value, callback), which the game defines: a "
                                        "picker that calls the method named by callback with the new colour.");
ImplementConsoleClass(GuiInspectorDatablockField);
ConsoleClassDoc(GuiInspectorDatablockField, "An inspector row for a data block field, chosen from a pop-up "
                                            "menu of every data block of the right class.");
ImplementConsoleClass(GuiInspectorDynamicField);
ConsoleClassDoc(GuiInspectorDynamicField, "An inspector row for a dynamic field of an object: both its name "
                                          "and its value can be edited, and a button deletes the field.");

namespace
{
// Controls made here take their fields as a script declaration would.
void setField(SimObject* object, const char* field, const char* value)
{
   // Static fields are made writable first so the assignment takes, as in a declaration.
   object->setModStaticFields(true);
   object->setDataField(gStringTable->insert(field), nullptr, value);
}

// A value as it may stand between double quotes in a script statement.
std::string escaped(const char* value)
{
   const size_t length = value ? std::strlen(value) : 0;
   // Sized so each character may grow to four when escaped, plus the terminator.
   std::vector<char> buffer(4 * length + 1);
   Con::expandEscape(buffer.data(), value ? value : "");
   return buffer.data();
}

std::string format(const char* pattern, ...) KG_PRINTF_FORMAT(1, 2);
std::string format(const char* pattern, ...)
{
   va_list args;
   va_start(args, pattern);
   va_list copy;
   va_copy(copy, args);
   // A first pass on a copy only measures; the copy is needed because that pass consumes the
   // argument list.
   const int length = vsnprintf(nullptr, 0, pattern, copy);
   va_end(copy);
   // A failed or empty format gives an empty string.
   std::string text(length > 0 ? size_t(length) : 0, '\0');
   // length + 1 counts the terminator, which lands in the string's final slot.
   if (length > 0) vsnprintf(&text[0], size_t(length) + 1, pattern, args);
   va_end(args);
   return text;
}

bool byNameIgnoringCase(const char* a, const char* b)
{
   // A strict order for stable_sort: names equal ignoring case keep their group order.
   return dStricmp(a, b) < 0;
}

void setInspectorClass(S32 typeId, const char* className)
{
   // An unknown type id is ignored.
   if (ConsoleBaseType* type = ConsoleBaseType::getType(typeId)) type->setInspectorClassName(className);
}

// A pop-up of the names, sorted ignoring case, each with id 0.
void fillSortedNames(GuiPopUpMenuCtrl* popUp, std::vector<const char*>& names)
{
   std::stable_sort(names.begin(), names.end(), byNameIgnoringCase);
   for (const char* name : names)
      popUp->appendEntry(name, 0, 0);
}
} // namespace

// ---------------------------------------------------------------------------
// The base row: a text box

GuiInspectorField::GuiInspectorField() : mCaption(nullptr), mField(nullptr)
{
   // A placeholder size until the group's stack lays the row out.
   mBounds = RectI(0, 0, 100, 20);
}

GuiInspectorField::GuiInspectorField(GuiInspectorGroup* group, SimObject* target, const ClassField* field)
    : GuiInspectorField()
{
   mGroup = group;
   mTarget = target;
   mField = field;
   // The caption shares the field record's name, so it lasts as long as the record.
   mCaption = field ? field->fieldName : nullptr;
}

void GuiInspectorField::bindTarget(SimObject* target)
{
   mTarget = target;
}

void GuiInspectorField::bindGroup(GuiInspectorGroup* group)
{
   mGroup = group;
}

void GuiInspectorField::bindField(const ClassField* field)
{
   mField = field;
   mCaption = field ? field->fieldName : nullptr;
}

S32 GuiInspectorField::targetId() const
{
   SimObject* target = mTarget;
   return target ? S32(target->getId()) : 0;
}

bool GuiInspectorField::registerEditControl(GuiControl* control)
{
   // The name joins the control's class and the target id, for example
   // IE_GuiTextEditCtrl_1234_Field.
   const std::string name = format("IE_%s_%d_Field", control->getClassName(), targetId());
   if (control->registerObject(name.c_str())) return true;
   // A control that fails to register is deleted here and the caller gets false.
   delete control;
   return false;
}

GuiControl* GuiInspectorField::buildEditControl()
{
   GuiTextEditCtrl* edit = new GuiTextEditCtrl;
   setField(edit, "profile", "GuiInspectorTextEditProfile");
   if (!registerEditControl(edit)) return nullptr;
   // Built after registration because it needs the ids: row 2001 and edit 2002 give
   // "2001.apply(2002.getText());", run on Enter and on validation.
   const std::string command = format("%d.apply(%d.getText());", S32(getId()), S32(edit->getId()));
   setField(edit, "AltCommand", command.c_str());
   setField(edit, "Validate", command.c_str());
   return edit;
}

S32 GuiInspectorField::captionWidth() const
{
   // The caption takes 35 percent of the row: 70 of a 200 pixel row.
   return S32(F32(getExtent().x) * 0.35f);
}

RectI GuiInspectorField::valueRect() const
{
   const S32 cw = captionWidth();
   // The value box starts a pixel past the caption and ends 5 pixels short of the edge: 125 wide
   // in a 200 pixel row.
   return RectI(cw + 1, 0, getExtent().x - cw - 5, getExtent().y);
}

bool GuiInspectorField::onAdd()
{
   if (!Parent::onAdd()) return false;
   // An edit control that cannot be built fails the row's onAdd, so adoptRow deletes the row.
   GuiControl* edit = buildEditControl();
   if (!edit) return false;
   mEdit = edit;
   addObject(edit);
   const RectI value = valueRect();
   edit->resize(value.point, value.extent);
   // The row's profile is switched only when a profile of that name exists.
   if (GuiControlProfile* profile =
           dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiInspectorFieldProfile")))
      setControlProfile(profile);
   // The control shows the field's value as soon as the row is added.
   showValue(readValue());
   return true;
}

void GuiInspectorField::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   // The edit control follows the value box whenever the row is resized.
   if (GuiControl* edit = mEdit)
   {
      const RectI value = valueRect();
      edit->resize(value.point, value.extent);
   }
}

void GuiInspectorField::renderRowFrame(Point2I offset, bool withCaption)
{
   GuiControlProfile* profile = mProfile;
   if (!profile) return;
   const S32 cw = captionWidth();
   const S32 h = getExtent().y;
   const RectI caption(offset.x, offset.y, cw, h);
   const RectI value = valueRect();
   renderFilledBorder(caption, profile->mBorderColor, profile->mFillColor);
   renderFilledBorder(RectI(value.point + offset, value.extent), profile->mBorderColor, profile->mFillColor);
   if (!withCaption) return;

   RectI clip = dglGetClipRect();
   // The caption text is skipped when the caption lies outside the current clip.
   if (!clip.intersect(caption)) return;
   // The clip stays at the caption while the rest of the row draws.
   dglSetClipRect(RectI(clip.point, Point2I(cw, clip.extent.y)));
   if (GFont* font = profile->mFont)
   {
      dglSetBitmapModulation(profile->fontColor().toColorF());
      // Text starts 6 pixels in and is centred vertically in the row.
      dglDrawText(font, Point2I(offset.x + 6, offset.y + (h - S32(font->getHeight())) / 2), getCaption());
      dglClearBitmapModulation();
   }
}

void GuiInspectorField::onRender(Point2I offset, const RectI& updateRect)
{
   renderRowFrame(offset, true);
   renderChildren(offset, updateRect);
}

void GuiInspectorField::showValue(const char* text)
{
   // Only text-box editors are updated here; rows with other editors override this.
   if (GuiTextEditCtrl* edit = dynamic_cast<GuiTextEditCtrl*>(mEdit.getObject())) edit->setText(text);
}

const char* GuiInspectorField::currentFieldName()
{
   // Rows without a field record report an empty name, which findFieldEditor never matches.
   return mField && mField->fieldName ? mField->fieldName : "";
}

void GuiInspectorField::storeValue(const char* text)
{
   SimObjectPtr<SimObject> target = mTarget;
   if (!mField || !target) return;
   // Pre-apply may run script (a control's onSleep) that deletes the target
   // or the inspector with this row: the value goes to a target that
   // stays, and only a row that stays shows it.
   // The text may sit in the console's argument buffer, which that script
   // reuses: it is copied first.
   GuiChainHold hold(this);
   const ClassField* field = mField;
   const std::string value = text ? text : "";
   target->inspectPreApply();
   if (!target) return;
   target->setDataField(field->fieldName, nullptr, value.c_str());
   if (!hold.isGone()) showValue(value.c_str());
   if (!target) return;
   // Held through the class's whole post-apply: a control's onWake script
   // may delete it while the class goes on after its parent's part.
   GuiChainHold holdTarget(target);
   target->inspectPostApply();
}

const char* GuiInspectorField::readValue()
{
   SimObject* target = mTarget;
   // An empty string when no field or target is bound.
   if (!mField || !target) return "";
   return target->getDataField(mField->fieldName, nullptr);
}

ConsoleMethod(GuiInspectorField, apply, void, 3, 3, "apply(newValue);")
{
   // Every edit control command ends here with its new value.
   object->storeValue(argv[2]);
}

// ---------------------------------------------------------------------------
// Enumerations and profiles: a pop-up

void GuiInspectorTypeEnum::initPersistFields()
{
   // Registering here makes every enumeration field get this row.
   setInspectorClass(TypeEnum, "GuiInspectorTypeEnum");
}

GuiControl* GuiInspectorTypeEnum::buildEditControl()
{
   GuiPopUpMenuCtrl* popUp = new GuiPopUpMenuCtrl;
   setField(popUp, "profile", "InspectorTypeEnumProfile");
   if (!registerEditControl(popUp)) return nullptr;
   // The current value is shown before the menu entries are added.
   popUp->setText(readValue());
   if (mField && mField->table)
      for (S32 i = 0; i < mField->table->count; i++)
         popUp->appendEntry(mField->table->table[i].label, mField->table->table[i].index, 0);
   setField(popUp, "Command", format("%d.apply(%d.getText());", S32(getId()), S32(popUp->getId())).c_str());
   return popUp;
}

void GuiInspectorTypeEnum::showValue(const char* text)
{
   if (GuiPopUpMenuCtrl* popUp = dynamic_cast<GuiPopUpMenuCtrl*>(mEdit.getObject())) popUp->setText(text);
}

void GuiInspectorTypeEnum::storeValue(const char* text)
{
   SimObject* target = mTarget;
   if (!mField || !target) return;
   // Writes the field directly, without the pre- and post-apply calls the base row makes.
   target->setDataField(mField->fieldName, nullptr, text);
   showValue(text);
}

const char* GuiInspectorTypeEnum::readValue()
{
   return Parent::readValue();
}

void GuiInspectorTypeGuiProfile::initPersistFields()
{
   setInspectorClass(TypeGuiProfile, "GuiInspectorTypeGuiProfile");
}

GuiControl* GuiInspectorTypeGuiProfile::buildEditControl()
{
   GuiPopUpMenuCtrl* popUp = new GuiPopUpMenuCtrl;
   setField(popUp, "profile", "InspectorTypeEnumProfile");
   if (!registerEditControl(popUp)) return nullptr;
   popUp->setText(readValue());
   std::vector<const char*> names;
   // Only named profiles are listed, since the field is set by name.
   if (SimGroup* profiles = Sim::getGuiDataGroup())
      for (U32 i = 0; i < profiles->size(); i++)
         if (GuiControlProfile* profile = dynamic_cast<GuiControlProfile*>(profiles->at(i)))
            if (profile->getName()) names.push_back(profile->getName());
   fillSortedNames(popUp, names);
   setField(popUp, "Command", format("%d.apply(%d.getText());", S32(getId()), S32(popUp->getId())).c_str());
   return popUp;
}

// ---------------------------------------------------------------------------
// Booleans: a check box

void GuiInspectorTypeCheckBox::initPersistFields()
{
   setInspectorClass(TypeBool, "GuiInspectorTypeCheckBox");
}

GuiControl* GuiInspectorTypeCheckBox::buildEditControl()
{
   GuiCheckBoxCtrl* box = new GuiCheckBoxCtrl;
   setField(box, "profile", "InspectorTypeCheckboxProfile");
   setField(box, "text", "");
   // The box is drawn 4 pixels in from the left of the value area.
   box->setBoxOffset(4);
   if (!registerEditControl(box)) return nullptr;
   // The check state is set from the field's text value.
   box->setScriptValue(readValue());
   // The command passes the box's value, not text.
   setField(box, "Command", format("%d.apply(%d.getValue());", S32(getId()), S32(box->getId())).c_str());
   return box;
}

// ---------------------------------------------------------------------------
// File names and colours: a text box and a "..." button

void GuiInspectorTypeFileName::initPersistFields()
{
   setInspectorClass(TypeFilename, "GuiInspectorTypeFileName");
}

GuiControl* GuiInspectorTypeFileName::buildEditControl()
{
   // The text box is the base row's, so typed values apply through the same apply command.
   GuiControl* edit = GuiInspectorField::buildEditControl();
   if (!edit) return nullptr;
   GuiButtonCtrl* button = new GuiButtonCtrl;
   setField(button, "text", "...");
   setField(button, "Profile", "GuiInspectorTypeFileNameProfile");
   // The current value is escaped: a mission file sets it.
   setField(
       button, "Command",
       format("getLoadFilename(\"*.*\", \"%d.apply\", \"%s\");", S32(getId()), escaped(readValue()).c_str())
           .c_str());
   // A button that fails to register is deleted and the row keeps just the text box.
   if (!button->registerObject())
   {
      delete button;
      return edit;
   }
   mBrowseButton = button;
   addObject(button);
   const S32 w = getExtent().x, h = getExtent().y;
   // The button is 20 pixels wide, 2 pixels in from top and bottom.
   button->resize(Point2I(getPosition().x + w - 26, 2), Point2I(20, h - 4));
   return edit;
}

void GuiInspectorTypeFileName::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // Calls GuiControl directly, skipping the base row's layout, and sizes the edit box itself.
   GuiControl::resize(newPosition, newExtent);
   const S32 w = getExtent().x, h = getExtent().y;
   // At 200 pixels cw is 68: the box sits at 69 and is 107 wide, leaving room for the button.
   const S32 cw = S32(F32(w) * 0.35f) - 2;
   if (GuiControl* edit = mEdit) edit->resize(Point2I(cw + 1, 0), Point2I(w - cw - 25, h));
   if (GuiControl* button = mBrowseButton)
      button->resize(Point2I(getPosition().x + w - 26, 2), Point2I(20, h - 4));
}

GuiInspectorTypeColor::GuiInspectorTypeColor() : mColorFunction(nullptr) {}

GuiControl* GuiInspectorTypeColor::buildEditControl()
{
   // Reuses the file-name layout and only replaces the button's command.
   GuiControl* edit = GuiInspectorTypeFileName::buildEditControl();
   GuiControl* button = mBrowseButton;
   // Without an edit box or a button there is no command to set.
   if (!edit || !button) return edit;
   // Without a picker function the button does nothing.
   const std::string command =
       mColorFunction && mColorFunction[0]
           ? format("%s(\"%s\", \"%d.apply\");", mColorFunction, escaped(readValue()).c_str(), S32(getId()))
           : std::string();
   setField(button, "Command", command.c_str());
   return edit;
}

GuiInspectorTypeColorI::GuiInspectorTypeColorI()
{
   mColorFunction = gStringTable->insert("getColorI");
}

void GuiInspectorTypeColorI::initPersistFields()
{
   setInspectorClass(TypeColorI, "GuiInspectorTypeColorI");
}

GuiInspectorTypeColorF::GuiInspectorTypeColorF()
{
   mColorFunction = gStringTable->insert("getColorF");
}

void GuiInspectorTypeColorF::initPersistFields()
{
   setInspectorClass(TypeColorF, "GuiInspectorTypeColorF");
}

// ---------------------------------------------------------------------------
// Data blocks: a pop-up of the blocks of one class

GuiInspectorDatablockField::GuiInspectorDatablockField() : mDesiredClass(nullptr) {}

GuiInspectorDatablockField::GuiInspectorDatablockField(const char* className) : mDesiredClass(nullptr)
{
   setClassName(className);
}

void GuiInspectorDatablockField::setClassName(const char* className)
{
   // Class names match ignoring case; the first match wins.
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
      if (className && dStricmp(rep->getClassName(), className) == 0)
      {
         mDesiredClass = rep;
         return;
      }
   // With no match mDesiredClass stays null and the pop-up lists no blocks.
   Con::warnf("GuiInspectorDatablockField::setClassName - no class '%s' found!", className ? className : "");
}

GuiControl* GuiInspectorDatablockField::buildEditControl()
{
   GuiPopUpMenuCtrl* popUp = new GuiPopUpMenuCtrl;
   setField(popUp, "profile", "InspectorTypeEnumProfile");
   if (!registerEditControl(popUp)) return nullptr;
   // The current value is shown even when it is not among the listed blocks.
   popUp->setText(readValue());
   std::vector<const char*> names;
   if (SimGroup* blocks = Sim::getDataBlockGroup())
      for (U32 i = 0; i < blocks->size() && mDesiredClass; i++)
      {
         SimObject* block = blocks->at(i);
         // Unnamed blocks are left out, since the field is set by name.
         if (!block->getName()) continue;
         // A block is listed when its class is the wanted class or derives from it.
         for (AbstractClassRep* rep = block->getClassRep(); rep; rep = rep->getParentClass())
            if (rep == mDesiredClass)
            {
               names.push_back(block->getName());
               break;
            }
      }
   fillSortedNames(popUp, names);
   // The field name is a declared field's, never a script's text.
   SimObject* target = mTarget;
   // This pop-up assigns the field in script, not through apply, so storeValue's hooks do not run.
   setField(popUp, "Command",
            format("%d.%s = %d.getText();", target ? S32(target->getId()) : 0, currentFieldName(),
                   S32(popUp->getId()))
                .c_str());
   return popUp;
}

// ---------------------------------------------------------------------------
// Dynamic fields

GuiInspectorDynamicField::GuiInspectorDynamicField() : mFieldName(nullptr) {}

GuiInspectorDynamicField::GuiInspectorDynamicField(GuiInspectorGroup* group, SimObject* target,
                                                   const char* fieldName)
    : GuiInspectorField(group, target, nullptr)
{
   // The name is interned so it outlives the argument.
   mFieldName = fieldName ? gStringTable->insert(fieldName) : nullptr;
   mCaption = mFieldName;
}

bool GuiInspectorDynamicField::isPlainFieldName(const char* name)
{
   const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
   // Null or empty names fail, as do names starting with a digit.
   if (!name || !letter(name[0])) return false;
   for (const char* c = name + 1; *c; c++)
      if (!letter(*c) && !(*c >= '0' && *c <= '9')) return false;
   return true;
}

const char* GuiInspectorDynamicField::currentFieldName()
{
   return mFieldName ? mFieldName : "";
}

const char* GuiInspectorDynamicField::readValue()
{
   SimObject* target = mTarget;
   DynamicFieldTable* table = target ? target->getFieldDictionary() : nullptr;
   // An empty string when there is no table, no name or no entry.
   if (!table || !mFieldName) return "";
   const char* value = table->getFieldValue(mFieldName);
   return value ? value : "";
}

void GuiInspectorDynamicField::storeValue(const char* text)
{
   SimObject* target = mTarget;
   DynamicFieldTable* table = target ? target->getFieldDictionary() : nullptr;
   // A name no longer in the table is left alone rather than created again.
   if (!table || !mFieldName || !table->findEntry(mFieldName)) return;
   // The stored value is the box's text, of any length, with its escapes
   // turned into characters.
   std::string value;
   if (GuiTextEditCtrl* edit = dynamic_cast<GuiTextEditCtrl*>(mEdit.getObject())) value = edit->getTextUTF8();
   std::vector<char> buffer(value.begin(), value.end());
   buffer.push_back('\0');
   // Unescaped in place in a copy that carries its terminator.
   Con::collapseEscape(buffer.data());
   table->setFieldValue(mFieldName, buffer.data());
   showValue(text);
}

bool GuiInspectorDynamicField::onAdd()
{
   if (!Parent::onAdd()) return false;
   // A failure here fails the row's onAdd too, so adoptRow deletes it.
   return buildRenameControls();
}

bool GuiInspectorDynamicField::buildRenameControls()
{
   const S32 id = S32(getId());
   const S32 h = getExtent().y;
   GuiTextEditCtrl* rename = new GuiTextEditCtrl;
   setField(rename, "profile", "GuiInspectorTextEditProfile");
   // Unlike the value box, the name includes the field name.
   const std::string name =
       format("IE_%s_%d_%s_Rename", rename->getClassName(), targetId(), currentFieldName());
   if (!rename->registerObject(name.c_str()))
   {
      delete rename;
      return false;
   }
   rename->setText(currentFieldName());
   const S32 renameId = S32(rename->getId());
   const std::string renameCommand =
       format("if( %d.getText() !$= \"\" ) %d.renameField(%d.getText());", renameId, id, renameId);
   setField(rename, "AltCommand", renameCommand.c_str());
   setField(rename, "Validate", renameCommand.c_str());
   mRenameEdit = rename;
   addObject(rename);
   // Sits right of the 16 pixel delete button and fills the rest of the caption.
   rename->resize(Point2I(getPosition().x + 16, 0), Point2I(captionWidth() - 16, h));

   GuiBitmapButtonCtrl* button = new GuiBitmapButtonCtrl;
   setField(button, "Bitmap", "common/ui/inspector_delete");
   setField(button, "Text", "X");
   if (!button->registerObject())
   {
      delete button;
      return false;
   }
   mDeleteButton = button;
   // The command is set before the button is stacked, under the name current at that time.
   setDeleteCommand();
   addObject(button);
   // The delete button takes the first 16 pixels of the row.
   button->resize(Point2I(getPosition().x, 2), Point2I(16, h - 4));
   return true;
}

void GuiInspectorDynamicField::setDeleteCommand()
{
   GuiControl* button = mDeleteButton;
   if (!button) return;
   // A name a statement can hold as it stands is deleted by script; any
   // other name (a script may set one) through this row.
   GuiInspectorGroup* group = mGroup;
   GuiInspector* inspector = group ? group->getInspector() : nullptr;
   // With target 1234, field foo and inspector 99 the command is 1234.foo = "";99.inspect(1234);.
   const std::string command = isPlainFieldName(currentFieldName())
                                   ? format("%d.%s = \"\";%d.inspect(%d);", targetId(), currentFieldName(),
                                            inspector ? S32(inspector->getId()) : 0, targetId())
                                   : format("%d.deleteField();", S32(getId()));
   setField(button, "Command", command.c_str());
}

void GuiInspectorDynamicField::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   if (GuiControl* rename = mRenameEdit)
      rename->resize(Point2I(getPosition().x + 16, 0), Point2I(captionWidth() - 16, getExtent().y));
}

void GuiInspectorDynamicField::onRender(Point2I offset, const RectI& updateRect)
{
   // No caption text: the rename box shows the name.
   renderRowFrame(offset, false);
   renderChildren(offset, updateRect);
}

void GuiInspectorDynamicField::deleteField()
{
   SimObject* target = mTarget;
   DynamicFieldTable* table = target ? target->getFieldDictionary() : nullptr;
   if (!table || !mFieldName) return;
   // An empty value is how the field is removed.
   table->setFieldValue(mFieldName, "");
   // Re-inspecting deletes this row: nothing of it is used after.
   GuiInspectorGroup* group = mGroup;
   if (GuiInspector* inspector = group ? group->getInspector() : nullptr) inspector->inspect(target);
}

void GuiInspectorDynamicField::renameField(const char* newName)
{
   SimObject* target = mTarget;
   GuiInspectorGroup* group = mGroup;
   DynamicFieldTable* table = target ? target->getFieldDictionary() : nullptr;
   if (!target || !table || !mFieldName || !table->findEntry(mFieldName) || !group || !mEdit)
   {
      Con::warnf("GuiInspectorDynamicField::renameField - No target object or dynamic field data found!");
      return;
   }
   // The new name goes into script statements: only plain names.
   if (!newName || !newName[0] || !isPlainFieldName(newName))
   {
      Con::warnf("GuiInspectorDynamicField::renameField - Invalid field name specified!");
      return;
   }
   // Renaming to the same name, ignoring case, does nothing.
   if (dStricmp(newName, mFieldName) == 0) return;
   GuiInspectorDynamicGroup* dynamicGroup = dynamic_cast<GuiInspectorDynamicGroup*>(group);
   if (!dynamicGroup)
   {
      Con::warnf("GuiInspectorDynamicField::renameField - Unable to locate GuiInspectorDynamicGroup parent!");
      return;
   }
   // The value is held in a copy while the table is written.
   const std::string value = readValue();
   target->setDataField(gStringTable->insert(newName), nullptr, value.c_str());
   // Read back from the table, so the row keeps the name as stored.
   const char* entry = dynamicGroup->findDynamicEntry(newName);
   if (!entry)
   {
      Con::warnf("GuiInspectorDynamicField::renameField - Unable to find new field!");
      return;
   }
   // The old field goes only after the new one is found.
   table->setFieldValue(mFieldName, "");
   mFieldName = gStringTable->insert(entry);
   mCaption = mFieldName;
   GuiControl* edit = mEdit;
   const std::string command =
       format("%d.%s = %d.getText();", S32(target->getId()), mFieldName, S32(edit->getId()));
   setField(edit, "AltCommand", command.c_str());
   setField(edit, "Validate", command.c_str());
   // The delete button deletes the field under its new name.
   setDeleteCommand();
}

ConsoleMethod(GuiInspectorDynamicField, renameField, void, 3, 3,
              "field.renameField(newDynamicFieldName); Renames the dynamic field of the inspected object "
              "this row shows, keeping its value (the old name is cleared); a name that is not a plain field "
              "name is refused with a warning.")
{
   // The console text goes straight through; renameField refuses names that are not plain.
   object->renameField(argv[2]);
}

ConsoleMethod(GuiInspectorDynamicField, deleteField, void, 2, 2,
              "()Deletes the dynamic field this row shows from the inspected object (sets it to \"\") and "
              "inspects the object again, which removes the row.")
{
   // The row is deleted by the re-inspect this runs.
   object->deleteField();
}
