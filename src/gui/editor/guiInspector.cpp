/*
 * Builds and maintains the inspector's property sheet for one target object. inspect either
 * refreshes the existing groups or rebuilds them: a "General" group, one group per named field
 * group of the class, and a dynamic-field group last. Each group builds its rows in onAdd through
 * refreshFields and animates its height on ticks. The sheet and each group hold their children as
 * object ids and look them up on every use, so a child deleted elsewhere is skipped. Script run
 * while building may delete the target, so the loops check it after each step.
 */
#include "gui/editor/guiInspector.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/editor/guiInspectorTypes.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiInspector);
ConsoleClassDoc(GuiInspector, "The property sheet of the editors: it shows every field of one object in "
                              "folding groups, one row per field with an editor that fits its type, plus the "
                              "object's dynamic fields. Edits go straight into the object.");
ImplementConsoleClass(GuiInspectorGroup);
ConsoleClassDoc(GuiInspectorGroup, "One folding group of an inspector: a header with the group's name over "
                                   "one row per field of that group.");

namespace
{
const char* const GeneralCaption = "General";
const char* const DynamicCaption = "Dynamic Fields";
const char* const NewFieldName = "NewDynamicField";

// Every field record of the object's class in registration order: the
// base class's first, each class's own after, a field a subclass declares
// again only where the subclass declares it.
Vector<const ClassField*> classFieldList(SimObject* object)
{
   // Objects without a class rep give an empty list, so they get a General group and a dynamic
   // group only.
   AbstractClassRep* rep = object->getClassRep();
   return rep ? rep->getAllFields() : Vector<const ClassField*>();
}

bool sameName(const char* a, const char* b)
{
   // A null name on either side never matches, so a field without a group name matches no caption.
   return a && b && dStricmp(a, b) == 0;
}
} // namespace

// ---------------------------------------------------------------------------
// The sheet

GuiInspector::GuiInspector() {}

GuiInspector::~GuiInspector()
{
   // Groups are deleted through the Sim so each one's own teardown runs.
   removeAllGroups();
}

bool GuiInspector::onAdd()
{
   return Parent::onAdd();
}

void GuiInspector::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent)
{
   GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
   if (!scroll)
   {
      Parent::parentResized(oldParentExtent, newParentExtent);
      return;
   }
   // The width fills the scroll view less its bar and a 4 pixel margin; the height stays, since
   // the stack sets it from its groups.
   resize(getPosition(), Point2I(newParentExtent.x - scroll->getBarThickness() - 4, getExtent().y));
}

GuiInspectorGroup* GuiInspector::getGroup(U32 index) const
{
   // Out of range, or an id whose object has gone or is no group, gives null.
   return index < mGroups.size() ? dynamic_cast<GuiInspectorGroup*>(Sim::findObject(mGroups[index]))
                                 : nullptr;
}

GuiInspectorGroup* GuiInspector::findGroup(const char* caption) const
{
   // The first group whose caption matches ignoring case wins, so a group name seen twice yields
   // one group.
   for (U32 i = 0; i < mGroups.size(); i++)
      if (GuiInspectorGroup* group = getGroup(i))
         if (sameName(group->getCaption(), caption)) return group;
   return nullptr;
}

void GuiInspector::removeAllGroups()
{
   // The list is copied and cleared before any deletion, so code that runs during a group's
   // deletion sees the sheet already empty.
   Vector<SimObjectId> groups = mGroups;
   mGroups.clear();
   for (SimObjectId id : groups)
      if (SimObject* group = Sim::findObject(id)) group->deleteObject();
}

// Ownership passes in: a group that fails to register is deleted here and the caller must not
// touch it.
bool GuiInspector::addGroup(GuiInspectorGroup* group)
{
   // The group's onAdd builds its rows.
   if (!group->registerObject())
   {
      delete group;
      return false;
   }
   // The id is listed before addObject so the group is known to the sheet by the time it is
   // stacked.
   mGroups.push_back(group->getId());
   addObject(group);
   return true;
}

void GuiInspector::inspect(SimObject* object)
{
   if (!object)
   {
      removeAllGroups();
      return;
   }
   // After a failed inspect the target stays but its groups are gone: only
   // a rebuild shows it again.
   if (object == mTarget && !mGroups.empty())
   {
      // Refreshing keeps each group's rows and folding state and only re-reads values and adds
      // rows for new fields.
      for (U32 i = 0; i < mGroups.size(); i++)
         if (GuiInspectorGroup* group = getGroup(i)) group->refreshFields();
      return;
   }

   removeAllGroups();
   mTarget = object;

   // General comes first in the stack; its failure is ignored, as for every group.
   addGroup(new GuiInspectorGroup(GeneralCaption, object, this));
   for (const ClassField* field : classFieldList(object))
   {
      // Only group-start records carry the name of a group; other records are skipped here and
      // picked up by each group's refreshFields.
      if (field->type != ClassField::StartGroupFieldType || !field->groupName) continue;
      if (findGroup(field->groupName)) continue;
      addGroup(new GuiInspectorGroup(field->groupName, object, this));
      // A group's script callbacks may delete the target.
      if (!mTarget) return;
   }
   // The dynamic group always goes last, below every class field group.
   addGroup(new GuiInspectorDynamicGroup(object, this));

   // Every field grouped: "General" stays empty and goes.
   for (U32 i = 0; i < mGroups.size(); i++)
   {
      GuiInspectorGroup* group = getGroup(i);
      if (!group || !sameName(group->getCaption(), GeneralCaption)) continue;
      // A group without a stack is kept; one with an empty stack holds no row and is removed, and
      // the sheet restacks so the gap closes.
      if (group->getStack() && group->getStack()->size() == 0)
      {
         // The id is erased before deletion so the sheet never looks up the dying group.
         mGroups.erase(i);
         group->deleteObject();
         restack();
      }
      break;
   }
}

ConsoleMethod(GuiInspector, inspect, void, 3, 3, "Inspect(Object)")
{
   // The argument may be a name or an id.
   SimObject* target = Sim::findObject(argv[2]);
   if (target)
   {
      object->inspect(target);
      return;
   }
   // The target is kept: inspecting it again only refreshes.
   object->removeAllGroups();
   // Only an argument that reads as a positive number warns; "0" or an unknown name clears the
   // sheet silently.
   if (dAtoi(argv[2]) > 0) Con::warnf("%s::inspect(): invalid object: %s", argv[0], argv[2]);
}

ConsoleMethod(GuiInspector, setName, void, 3, 3, "setName(NewObjectName)")
{
   SimObject* target = object->getTarget();
   if (!target)
   {
      Con::warnf("GuiInspector::setName - No Target!");
      return;
   }
   // Renames the inspected object itself, not the sheet.
   target->assignName(argv[2]);
}

// ---------------------------------------------------------------------------
// A group

GuiInspectorGroup::GuiInspectorGroup() : GuiInspectorGroup(nullptr, nullptr, nullptr) {}

// Header and indent are both 18 pixels, so the toggle column is square; the caption is interned so
// it outlives the argument.
GuiInspectorGroup::GuiInspectorGroup(const char* caption, SimObject* target, GuiInspector* inspector)
    : mCaption(caption ? gStringTable->insert(caption) : nullptr), mIndent(18), mHeaderHeight(18),
      mExpanded(true), mAnimating(false), mCollapsing(false), mDestHeight(18), mStep(1), mTarget(target),
      mInspector(inspector)
{
   // A placeholder size until the sheet stacks the group and resizes it.
   mBounds = RectI(0, 0, 200, 20);
   // The height animation runs on ticks.
   setProcessTicks(true);
}

GuiInspectorGroup::~GuiInspectorGroup() {}

void GuiInspectorGroup::initPersistFields()
{
   // Registered as a plain string field at the caption's offset.
   addField("Caption", TypeString, Offset(mCaption, GuiInspectorGroup), 1, nullptr,
            "Name shown in the group's header; also the field group whose rows it holds (General holds the "
            "fields outside any group).");
}

bool GuiInspectorGroup::onAdd()
{
   // The stack of rows is made only after the group itself is registered.
   if (!Parent::onAdd()) return false;
   GuiStackControl* stack = new GuiStackControl;
   // Rows decide the height; an empty stack is flat.
   stack->mMinExtent.set(0, 0);
   // A stack that fails to register fails the group's onAdd, so addGroup deletes the whole group.
   if (!stack->registerObject())
   {
      delete stack;
      return false;
   }
   mStack = stack;
   addObject(stack);
   stack->setModStaticFields(true);
   // Set as a script would set it, giving one pixel between rows.
   stack->setDataField(gStringTable->insert("padding"), nullptr, "1.0");
   // The stack sits right of the toggle column and below the header, one pixel in from each.
   stack->resize(Point2I(mIndent + 1, mHeaderHeight + 1),
                 Point2I(getExtent().x - mIndent - 1, getExtent().y - mHeaderHeight - 1));
   // Rows are built last, once the stack exists to hold them.
   refreshFields();
   return true;
}

GuiInspectorField* GuiInspectorGroup::getField(U32 index) const
{
   // Same id lookup as the sheet's groups: null when the row has gone or the index is past the
   // end.
   return index < mFields.size() ? dynamic_cast<GuiInspectorField*>(Sim::findObject(mFields[index]))
                                 : nullptr;
}

bool GuiInspectorGroup::adoptRow(GuiInspectorField* row)
{
   if (!row->registerObject())
   {
      delete row;
      return false;
   }
   // Registration runs the row's onAdd, which builds its edit controls, before it is listed and
   // stacked.
   mFields.push_back(row->getId());
   if (GuiStackControl* stack = mStack) stack->addObject(row);
   return true;
}

void GuiInspectorGroup::deleteRows()
{
   // Copied and cleared first, as in removeAllGroups.
   Vector<SimObjectId> rows = mFields;
   mFields.clear();
   for (SimObjectId id : rows)
      if (SimObject* row = Sim::findObject(id)) row->deleteObject();
}

S32 GuiInspectorGroup::getOpenHeight()
{
   GuiStackControl* stack = mStack;
   // Open height is the rows' total plus the header and one pixel; with no rows the group is just
   // its header.
   if (stack && stack->size() > 0) return stack->getExtent().y + mHeaderHeight + 1;
   return mHeaderHeight;
}

GuiInspectorField* GuiInspectorGroup::makeFieldEditor(S32 typeId)
{
   ConsoleBaseType* type = ConsoleBaseType::getType(typeId);
   if (!type) return nullptr;
   // Data block types always get a data block pop-up filtered by the type's class, whatever
   // inspector class the type names.
   if (type->isDatablock()) return new GuiInspectorDatablockField(type->getTypeClassName());
   const char* editorClass = type->getInspectorClassName();
   // A type without a registered inspector class gets null, and the caller falls back to a plain
   // text-box row.
   if (!editorClass || !editorClass[0]) return nullptr;
   ConsoleObject* made = ConsoleObject::create(editorClass);
   // An object of the named class that is not a row is deleted rather than leaked.
   if (GuiInspectorField* row = dynamic_cast<GuiInspectorField*>(made)) return row;
   delete made;
   return nullptr;
}

GuiInspectorField* GuiInspectorGroup::findFieldEditor(const char* name)
{
   for (U32 i = 0; i < mFields.size(); i++)
   {
      GuiInspectorField* row = getField(i);
      const char* rowName = row ? row->currentFieldName() : nullptr;
      // Rows with an empty name never match, so they cannot stand in for a real field.
      if (rowName && rowName[0] && sameName(rowName, name)) return row;
   }
   return nullptr;
}

bool GuiInspectorGroup::refreshFields()
{
   SimObject* target = mTarget;
   if (!target) return false;
   // General is told apart by its caption only.
   const bool general = sameName(getCaption(), GeneralCaption);
   bool grab = false;
   bool added = false;
   for (const ClassField* field : classFieldList(target))
   {
      if (field->type == ClassField::StartGroupFieldType)
      {
         // For General any group start opens a grouped span; for a named group only its own start
         // does.
         if (general || sameName(field->groupName, getCaption())) grab = true;
         continue;
      }
      if (field->type == ClassField::EndGroupFieldType)
      {
         if (general || sameName(field->groupName, getCaption())) grab = false;
         continue;
      }
      if (field->type == ClassField::DeprecatedFieldType) continue;
      // General takes fields where grab is false, outside every group; a named group takes only
      // fields inside its span.
      if (general == grab || !field->fieldName) continue;

      if (GuiInspectorField* row = findFieldEditor(field->fieldName))
      {
         // A field that already has a row only gets its value re-read.
         row->showValue(row->readValue());
         continue;
      }
      added = true;
      GuiInspectorField* row = makeFieldEditor(field->type);
      if (row)
      {
         // An editor made by class name has no constructor arguments, so target, group and field
         // are bound before registration.
         row->bindTarget(target);
         row->bindGroup(this);
         row->bindField(field);
      }
      else
         row = new GuiInspectorField(this, target, field);
      adoptRow(row);
      // Stops at once when a row's script deleted the target.
      if (!mTarget) return false;
   }

   // When nothing was added and rows exist the height is left alone, so a refresh does not undo a
   // collapse or animation.
   if (!added && !mFields.empty()) return true;
   if (mExpanded && getExtent().y != getOpenHeight()) setHeight(getOpenHeight());
   // A group left without rows shrinks to its header.
   if (mFields.empty() && getExtent().y != mHeaderHeight) setHeight(mHeaderHeight);
   requestRedraw();
   return true;
}

void GuiInspectorGroup::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   GuiStackControl* stack = mStack;
   // The stack follows the group's width only when expanded and not animating.
   if (stack && !mAnimating && mExpanded)
      stack->resize(stack->getPosition(),
                    Point2I(getExtent().x - mIndent - 1, getExtent().y - mHeaderHeight - 1));
}

S32 GuiInspectorGroup::fontHeight() const
{
   GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
   // Without a profile or font the height is 0, which puts the box and text at half the header.
   return font ? S32(font->getHeight()) : 0;
}

RectI GuiInspectorGroup::toggleBox() const
{
   const S32 pad = (mHeaderHeight - fontHeight()) / 2;
   // The box is centred in the header's toggle cell; with an 18 pixel header and a 14 pixel font
   // pad is 2 and the box is (3,3) sized 12 by 12.
   return RectI(pad + 1, pad + 1, mIndent - 2 * pad - 2, mHeaderHeight - 2 * pad - 2);
}

void GuiInspectorGroup::onMouseDown(const GuiEvent& event)
{
   const Point2I local = toLocalPoint(event.mousePoint);
   // Clicks during an animation are ignored, so a toggle cannot be restarted midway.
   if (toggleBox().pointInRect(local) && !mAnimating)
      startHeightAnimation(mExpanded ? mHeaderHeight : getOpenHeight());
}

void GuiInspectorGroup::startHeightAnimation(S32 height)
{
   const S32 current = getExtent().y;
   if (mAnimating || height == current) return;
   mDestHeight = height;
   // mCollapsing picks the direction processTick moves; mExpanded changes only when the animation
   // ends.
   mCollapsing = current > height;
   // At least a pixel a tick, or a change of one pixel would never end.
   mStep = getMax((current > height ? current - height : height - current) / 2, 1);
   mAnimating = true;
}

void GuiInspectorGroup::processTick()
{
   if (!mAnimating) return;
   S32& height = mBounds.extent.y;
   if (mCollapsing)
   {
      // From 100 towards 18 with step 41 the ticks go 59, 18, then the third tick sees the target
      // and ends, marking the group collapsed.
      if (height < mDestHeight || height - mStep < mDestHeight) height = mDestHeight;
      if (height == mDestHeight)
      {
         mAnimating = false;
         mExpanded = false;
      }
      else
         height -= mStep;
   }
   else
   {
      // Expanding mirrors collapsing: an overshoot is clamped to the target, and the tick that
      // finds it there marks the group expanded.
      if (height > mDestHeight || height + mStep > mDestHeight) height = mDestHeight;
      if (height == mDestHeight)
      {
         mAnimating = false;
         mExpanded = true;
      }
      else
         height += mStep;
   }
   // Each step tells the parent so the sheet restacks the groups below.
   if (GuiControl* parent = getParent()) parent->childResized(this);
}

void GuiInspectorGroup::onRender(Point2I offset, const RectI& updateRect)
{
   GuiControlProfile* profile = mProfile;
   if (!profile)
   {
      renderChildren(offset, updateRect);
      return;
   }
   const Point2I& extent = getExtent();
   renderFilledBorder(RectI(offset, extent), profile->mBorderColorHL, profile->mFillColor);
   // The white row area is drawn while open or while opening, not while closing.
   if (mExpanded || (mAnimating && !mCollapsing))
      dglDrawRectFill(RectI(offset.x + mIndent, offset.y + mHeaderHeight, extent.x - mIndent - 1,
                            extent.y - mHeaderHeight - 1),
                      ColorI(255, 255, 255, 255));

   const S32 pad = (mHeaderHeight - fontHeight()) / 2;
   if (GFont* font = profile->mFont)
   {
      dglSetBitmapModulation(profile->fontColor().toColorF());
      dglDrawText(font, Point2I(offset.x + mIndent, offset.y + pad), getCaption());
      dglClearBitmapModulation();
   }

   // The same box as toggleBox, moved by the draw offset.
   const RectI box(offset.x + pad + 1, offset.y + pad + 1, mIndent - 2 * pad - 2,
                   mHeaderHeight - 2 * pad - 2);
   // Fill and border colours swap with the state, so open and closed look different.
   if (mExpanded)
      renderFilledBorder(box, profile->mFillColorNA, profile->mBorderColorNA);
   else
      renderFilledBorder(box, profile->mBorderColorNA, profile->mFillColorNA);

   // Parent here is GuiControl, which draws the stack and its rows over the frame.
   Parent::onRender(offset, updateRect);
}

// ---------------------------------------------------------------------------
// The dynamic group

GuiInspectorDynamicGroup::GuiInspectorDynamicGroup(SimObject* target, GuiInspector* inspector)
    : GuiInspectorGroup(DynamicCaption, target, inspector)
{
}

S32 GuiInspectorDynamicGroup::getOpenHeight()
{
   GuiStackControl* stack = mStack;
   // An empty dynamic group still opens 60 pixels below the header, room for its vertical Add
   // Field label.
   if (!stack || stack->size() == 0) return mHeaderHeight + 60;
   return Parent::getOpenHeight();
}

bool GuiInspectorDynamicGroup::refreshFields()
{
   SimObject* target = mTarget;
   if (!target) return false;
   // Unlike class groups, every row is deleted and rebuilt from the current table on each refresh.
   deleteRows();
   // Names first: making a row runs script that may change the table.
   Vector<InternedString> names;
   if (DynamicFieldTable* table = target->getFieldDictionary())
      for (DynamicFieldIterator it(table); *it; ++it)
         names.push_back(it->slotName);
   for (InternedString name : names)
   {
      adoptRow(new GuiInspectorDynamicField(this, target, name));
      if (!mTarget) return false;
   }
   // Unlike the base refresh, a group left empty keeps its height, which getOpenHeight gives with
   // room for the label.
   if (mExpanded && getExtent().y != getOpenHeight()) setHeight(getOpenHeight());
   requestRedraw();
   return true;
}

const char* GuiInspectorDynamicGroup::findDynamicEntry(const char* name) const
{
   SimObject* target = mTarget;
   DynamicFieldTable* table = target ? target->getFieldDictionary() : nullptr;
   if (!table) return nullptr;
   for (DynamicFieldIterator it(table); *it; ++it)
      if (sameName(it->slotName, name)) return it->slotName;
   return nullptr;
}

GuiInspectorDynamicField* GuiInspectorDynamicGroup::findDynamicEditor(const char* name)
{
   for (U32 i = 0; i < mFields.size(); i++)
   {
      GuiInspectorField* row = getField(i);
      if (row && sameName(row->currentFieldName(), name)) return dynamic_cast<GuiInspectorDynamicField*>(row);
   }
   return nullptr;
}

void GuiInspectorDynamicGroup::addDynamicField()
{
   SimObject* target = mTarget;
   if (!target || !mStack)
   {
      Con::warnf(
          "GuiInspectorDynamicGroup::addDynamicField - no target SimObject to add a dynamic field to.");
      return;
   }
   // The field is made through script as a statement would make it, then read back from the table.
   Con::evaluatef("%d.%s = \"Default Value\";", S32(target->getId()), NewFieldName);
   const char* entry = findDynamicEntry(NewFieldName);
   if (!entry)
   {
      Con::warnf("GuiInspectorDynamicGroup::addDynamicField - Unable to locate new dynamic field");
      return;
   }
   // When a row already shows the field no second row is made.
   if (findDynamicEditor(entry))
   {
      Con::warnf("GuiInspectorDynamicGroup::addDynamicField - Dynamic Field already exists with name (%s)",
                 entry);
      return;
   }
   adoptRow(new GuiInspectorDynamicField(this, target, entry));
   // Opens the group to fit the new row.
   startHeightAnimation(getOpenHeight());
}

void GuiInspectorDynamicGroup::onRender(Point2I offset, const RectI& updateRect)
{
   Parent::onRender(offset, updateRect);
   GuiControlProfile* profile = mProfile;
   GFont* font = profile ? static_cast<GFont*>(profile->mFont) : nullptr;
   // The label is drawn only when open and a font exists.
   if (!mExpanded || !font) return;

   const RectI oldClip = dglGetClipRect();
   RectI clip = updateRect;
   // Nothing to draw when the update area lies outside the current clip.
   if (!clip.intersect(oldClip)) return;
   dglSetClipRect(clip);
   const S32 height = S32(font->getHeight());
   const Point2I at(offset.x + (mIndent - height) / 2 + height, offset.y + mHeaderHeight + 4);
   // Rotated a quarter turn back: the label reads bottom to top, from its
   // origin downwards along the toggle column.
   glPushMatrix();
   glTranslatef(F32(at.x), F32(at.y), 0.0f);
   glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
   glTranslatef(-F32(font->getStrWidth("Add Field")), -F32(height), 0.0f);
   dglSetBitmapModulation(profile->fontColor().toColorF());
   dglDrawText(font, Point2I(0, 0), "Add Field");
   dglClearBitmapModulation();
   glPopMatrix();
   dglSetClipRect(oldClip);
}

void GuiInspectorDynamicGroup::onMouseDown(const GuiEvent& event)
{
   // The base handler runs first, so the toggle box keeps working.
   Parent::onMouseDown(event);
   const Point2I local = toLocalPoint(event.mousePoint);
   // The hit area starts at the label's column; with an 18 pixel indent and a 14 pixel font it
   // covers x from 2 to 19, starting 4 pixels below the header.
   const S32 left = (mIndent - fontHeight()) / 2;
   const S32 top = mHeaderHeight + 4;
   if (local.x >= left && local.x < left + mIndent && local.y >= top && local.y < top + getExtent().y)
      addDynamicField();
}

ConsoleMethod(GuiInspectorDynamicGroup, addDynamicField, void, 2, 2, "obj.addDynamicField();")
{
   // Reached through the namespace by name, so the object is checked.
   if (GuiInspectorDynamicGroup* group =
           dynamic_cast<GuiInspectorDynamicGroup*>(static_cast<SimObject*>(object)))
      group->addDynamicField();
}
