/*
 * Shows and edits a question page held in an IMLCanvas that the control creates on first use and
 * owns. Scripts fill the page through the add and update calls. generate then colours the answer
 * boxes, composes the page and wraps a copy of the resulting bitmap as the texture that onRender
 * draws, with outlines on top. The edit mode picks the list that mouse, keys and edits work on: in
 * mode 1 the page's objects, in mode 2 the children of the object at mCurrentObject. mSelection
 * indexes into that list. Every edit regenerates the page and then reports the selection through
 * script callbacks, and callers stop working on members once a callback has deleted the control.
 */
#include "learning/guiIMLCtrl.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "gui/core/guiCanvas.h"
#include "learning/imlCanvas.h"
#include "math/mathTypes.h"
#include "platform/event.h"
#include "platform/keyCodes.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiIMLCtrl);
ConsoleClassDoc(
    GuiIMLCtrl,
    "Shows a question page written in IML (a question with its answer boxes, text, formulas and pictures) "
    "and lets scripts and authors edit it. It plays the page, or lets an author move and size its boxes or "
    "arrange what is in them; choices and edits are reported to script methods.");

namespace
{
// Default question markup. createNewObject and newItem add it when a page still needs a question.
const char* const c_defaultQuestion =
    "<IML Version=\"1.0\"><Question Pos=\"0 0\" Size=\"300 200\">"
    "<Comp Type=\"text\" Pos=\"0 0\" Size=\"300 200\">"
    "<Data><![CDATA[<font:arial:20>Question]]></Data></Comp></Question></IML>";
// Default answer markup, added by createNewObject and newItem.
const char* const c_defaultAnswer = "<IML Version=\"1.0\"><Answer Pos=\"0 0\" Size=\"300 200\">"
                                    "<Comp Type=\"text\" Pos=\"0 0\" Size=\"300 200\">"
                                    "<Data><![CDATA[<font:arial:20>Answer]]></Data></Comp></Answer></IML>";

// Raised by one for every page texture of the program run.
S32 s_textureCounter = 0;

bool isEmpty(const char* text)
{
   return !text || !text[0];
}

// Copies the text, terminator included, into the console's return buffer, so the pointer stays
// valid after the std::string temporary is gone.
const char* returnText(const std::string& text)
{
   char* buffer = Con::getReturnBuffer(U32(text.size() + 1));
   std::memcpy(buffer, text.c_str(), text.size() + 1);
   return buffer;
}

// An unset or empty variable gives the fallback. Any other text goes through dAtoi.
S32 readIntVariable(const char* name, S32 fallback)
{
   const char* text = Con::getVariable(name);
   return isEmpty(text) ? fallback : dAtoi(text);
}

// Both bounds are inclusive.
bool within(S32 value, S32 low, S32 high)
{
   return value >= low && value <= high;
}
} // namespace

// The string fields start as the interned empty string, so the isEmpty checks see "" rather than
// null.
GuiIMLCtrl::GuiIMLCtrl()
    : mMathMLProfileName(gStringTable->insert("")), mEscapeCommand(gStringTable->insert("")), mEditMode(0),
      mGameMode(false), mBitmapExtent(0, 0), mAutoSize(false), mCenterContent(false), mShowMarkers(false),
      mButtonBitmap(gStringTable->insert(""))
{
}

// The texture is released first so that its entry's owner link is cleared. The page is owned by
// the control and deleted here.
GuiIMLCtrl::~GuiIMLCtrl()
{
   releaseTexture();
   mButtonTexture.release();
   delete mPage;
}

void GuiIMLCtrl::initPersistFields()
{
   Parent::initPersistFields();
   addField("MathMLProfile", TypeString, Offset(mMathMLProfileName, GuiIMLCtrl), 1, nullptr,
            "Name of a MathMLProfile for the page's formulas; not read by the current control.");
   addField(
       "escapeCommand", TypeString, Offset(mEscapeCommand, GuiIMLCtrl), 1, nullptr,
       "Script evaluated when Escape is pressed while the control has the keyboard focus; empty for none.");
   addField("editMode", TypeS32, Offset(mEditMode, GuiIMLCtrl), 1, nullptr,
            "0 plays the page, 1 moves and sizes the question and answer boxes, 2 arranges the parts inside "
            "the first box.");
   addField(
       "gameMode", TypeBool, Offset(mGameMode, GuiIMLCtrl), 1, nullptr,
       "Colour the answer boxes for a game and report a click on one to scripts, whatever the edit mode.");
   addField("bitmapExtent", TypePoint2I, Offset(mBitmapExtent, GuiIMLCtrl), 1, nullptr,
            "Size in pixels of the page picture; 0 0 takes the control's size when it wakes.");
   addField("autoSize", TypeBool, Offset(mAutoSize, GuiIMLCtrl), 1, nullptr,
            "Shrink the page to the boxes it holds and size the control to it.");
   addField("centerContent", TypeBool, Offset(mCenterContent, GuiIMLCtrl), 1, nullptr,
            "Centre the boxes on the page.");
   addField("showMarkers", TypeBool, Offset(mShowMarkers, GuiIMLCtrl), 1, nullptr,
            "Draw the question and answer markers named by the $pref::IML::marker variables on the page.");
   addField("buttonBitmap", TypeString, Offset(mButtonBitmap, GuiIMLCtrl), 1, nullptr,
            "Image file stretched over each answer box while playing (editMode 0); empty for none.");
}

// ---------------------------------------------------------------------------
// Page and list access

IMLCanvas* GuiIMLCtrl::ensurePage()
{
   // The page takes its size from mBitmapExtent only when it is created. Changing bitmapExtent
   // later does not resize an existing page.
   if (!mPage)
   {
      mPage = new IMLCanvas;
      mPage->width = mBitmapExtent.x;
      mPage->height = mBitmapExtent.y;
   }
   return mPage;
}

IMLComponent* GuiIMLCtrl::currentObject() const
{
   // In mode 2 this is the object whose children are being edited. There is no object without a
   // page.
   return mPage ? mPage->getObject(mCurrentObject) : nullptr;
}

Vector<IMLComponent*>* GuiIMLCtrl::editedList() const
{
   // In mode 2 the list is the current object's children. In modes 0 and 1 it is the page's
   // top-level objects. There is no list without a page, or in mode 2 without a current object.
   if (!mPage) return nullptr;
   if (mEditMode == 2)
   {
      IMLComponent* object = currentObject();
      return object ? &object->children : nullptr;
   }
   return &mPage->children;
}

IMLComponent* GuiIMLCtrl::selectedItem() const
{
   Vector<IMLComponent*>* list = editedList();
   // A selection of -1, or one outside the current list, gives null.
   return list && mSelection >= 0 && mSelection < S32(list->size()) ? (*list)[mSelection] : nullptr;
}

S32 GuiIMLCtrl::getObjectCount() const
{
   return mPage ? mPage->getObjectCount() : 0;
}

Point2I GuiIMLCtrl::drawOffset() const
{
   // In mode 2 the texture shows one object's bitmap, centred in the control. Example: a control
   // 401 wide with a texture 300 wide gives floor(50.5) = 50. A texture wider than the control
   // gives a negative offset.
   if (mEditMode == 2)
      return Point2I(S32(std::floor(F32(mBounds.extent.x - S32(mTexture.getWidth())) * 0.5f)),
                     S32(std::floor(F32(mBounds.extent.y - S32(mTexture.getHeight())) * 0.5f)));
   return mPage ? Point2I(mPage->offsetX, mPage->offsetY) : Point2I(0, 0);
}

RectI GuiIMLCtrl::itemRect(const IMLComponent* item) const
{
   // The rectangle is built from mBounds.point plus the drawing offset plus the item's own
   // position, so it is in the same coordinates as mBounds.point.
   const Point2I offset = mBounds.point + drawOffset();
   return RectI(offset.x + item->x, offset.y + item->y, item->width, item->height);
}

S32 GuiIMLCtrl::hitTest(const Point2I& point) const
{
   Vector<IMLComponent*>* list = editedList();
   if (!list) return -1;
   // The last match in the list wins, so among overlapping items the later one is picked. Example:
   // an item at 10,10 sized 100x50 accepts x from 8 to 111 and y from 8 to 61.
   S32 hit = -1;
   for (S32 i = 0; i < S32(list->size()); i++)
   {
      const RectI r = itemRect((*list)[i]);
      // Grown by 2 on every side; right and bottom edges excluded.
      if (point.x >= r.point.x - 2 && point.x < r.point.x + r.extent.x + 2 && point.y >= r.point.y - 2 &&
          point.y < r.point.y + r.extent.y + 2)
         hit = i;
   }
   return hit;
}

GuiIMLCtrl::Edges GuiIMLCtrl::edgeTest(const IMLComponent* item, const Point2I& p) const
{
   Edges edges;
   if (!item) return edges;
   const RectI r = itemRect(item);
   const S32 l = r.point.x, t = r.point.y, right = l + r.extent.x, b = t + r.extent.y;
   // Each edge band runs from 2 pixels outside to 3 inside, inclusive. Example: with the top edge
   // at 10, y from 8 to 13 counts as top. A corner sets two flags, which getCursor and the resize
   // code rely on.
   edges.top = within(p.y, t - 2, t + 3) && within(p.x, l - 2, right + 2);
   edges.bottom = within(p.y, b - 3, b + 2) && within(p.x, l - 2, right + 2);
   edges.left = within(p.x, l - 2, l + 3) && within(p.y, t - 2, b + 2);
   edges.right = within(p.x, right - 3, right + 2) && within(p.y, t - 2, b + 2);
   return edges;
}

S32 GuiIMLCtrl::answerNumber(S32 index) const
{
   // Counts the non-question objects at indices 0 through index, minus one, so the first answer is
   // numbered 0. Example: for [question, answer, answer], index 2 gives 1, and index 0 gives -1.
   S32 count = 0;
   for (S32 i = 0; mPage && i <= index && i < mPage->getObjectCount(); i++)
      count += mPage->getObject(i)->kind != IMLComponent::QuestionKind;
   return count - 1;
}

// ---------------------------------------------------------------------------
// Callbacks, texture, regeneration

bool GuiIMLCtrl::runScript(const char* script)
{
   // An empty script counts as run, and the control stays alive.
   if (isEmpty(script)) return true;
   char id[16];
   dSprintf(id, sizeof(id), "%d", S32(getId()));
   Con::setVariable("$ThisControl", id);
   // The hold keeps the object alive while the script runs. A false return means the script
   // deleted the control, and callers must then leave its members alone.
   SimObjectHold hold(this);
   Con::evaluate(script);
   return !isRemoved();
}

bool GuiIMLCtrl::fireSelection()
{
   // The selection is reported only in edit modes. Play mode always reports success.
   if (mEditMode != 1 && mEditMode != 2) return true;
   SimObjectHold hold(this);
   const IMLComponent* item = selectedItem();
   if (!item)
   {
      Con::executef(this, 1, mEditMode == 1 ? "onObjectUnselected" : "onComponentUnselected");
      return !isRemoved();
   }
   // The count given to executef covers the method name plus its arguments. Mode 1 sends the first
   // six values and the answer number, mode 2 sends all eleven.
   char a[11][16];
   const S32 values[11] = {mSelection,          item->x,       item->y,      item->width,  item->height,
                           item->kind,          item->opacity, item->rotate, item->halign, item->valign,
                           item->border ? 1 : 0};
   for (S32 i = 0; i < 11; i++)
      dSprintf(a[i], sizeof(a[i]), "%d", values[i]);
   if (mEditMode == 1)
   {
      char number[16];
      dSprintf(number, sizeof(number), "%d", answerNumber(mSelection));
      Con::executef(this, 8, "onObjectSelected", a[0], a[1], a[2], a[3], a[4], a[5], number);
   }
   else
      Con::executef(this, 12, "onComponentSelected", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                    a[9], a[10]);
   return !isRemoved();
}

void GuiIMLCtrl::releaseTexture()
{
   // The entry may outlive this handle; it must not call back a control
   // that is gone.
   if (TextureObject* entry = mTexture.object())
      if (entry->owner == this) entry->owner = nullptr;
   mTexture.release();
}

GBitmap* GuiIMLCtrl::shownBitmap() const
{
   if (!mPage) return nullptr;
   // In mode 2 only the current object's own bitmap is shown. Otherwise the whole page's bitmap is
   // shown.
   if (mEditMode == 2)
   {
      const IMLComponent* object = currentObject();
      return object ? object->bitmap : nullptr;
   }
   return mPage->bitmap;
}

GBitmap* GuiIMLCtrl::rebuildTexture(const char*)
{
   const GBitmap* bitmap = shownBitmap();
   // Gives a new copy of the shown bitmap on each call. The name argument is not used.
   return bitmap ? new GBitmap(*bitmap) : nullptr;
}

bool GuiIMLCtrl::generate()
{
   if (!mPage) return false;
   // Game colours are handed out in answer order. Answers from the fifth on are white.
   static const ColorI gameColors[4] = {ColorI(0, 0, 255, 255), ColorI(255, 0, 0, 255),
                                        ColorI(0, 255, 0, 255), ColorI(255, 255, 0, 255)};
   S32 answer = 0;
   for (S32 i = 0; i < mPage->getObjectCount(); i++)
   {
      IMLComponent* object = mPage->getObject(i);
      if (object->kind == IMLComponent::QuestionKind) continue;
      if (mGameMode)
      {
         object->backgroundEnabled = true;
         object->backgroundColor = answer < 4 ? gameColors[answer] : ColorI(255, 255, 255, 255);
         answer++;
      }
      else if (mEditMode != 2 || i == mCurrentObject)
      {
         object->backgroundEnabled = true;
         object->backgroundColor =
             object->kind == IMLComponent::CorrectKind ? ColorI(0, 200, 0, 255) : ColorI(200, 0, 0, 255);
      }
   }
   // The fields are copied to the page only here, so changing one of them has no effect until the
   // next generate.
   mPage->centerContent = mCenterContent;
   mPage->fitToContent = mAutoSize;
   mPage->showMarkers = mShowMarkers;
   mPage->selectedAnswer1 = mSelectedAnswer1;
   mPage->selectedAnswer2 = mSelectedAnswer2;

   // The old texture goes before composing, so a failed compose leaves no texture and onRender
   // skips the page.
   releaseTexture();
   if (!mPage->compose()) return false;
   const GBitmap* bitmap = shownBitmap();
   if (!bitmap) return false;
   char name[32];
   // The counter gives each texture in the run its own name.
   dSprintf(name, sizeof(name), "IMLTexture%d", s_textureCounter++);
   // The texture holds its own copy of the bitmap.
   mTexture = TextureRef(name, new GBitmap(*bitmap), FileTexture, false);
   // The owner link set here is cleared again by releaseTexture.
   if (TextureObject* entry = mTexture.object()) entry->owner = this;
   // autoSize sizes the control to the shown bitmap, which in mode 2 is the current object's
   // bitmap alone.
   if (mAutoSize) mBounds.extent.set(S32(bitmap->getWidth()), S32(bitmap->getHeight()));
   requestRedraw();
   return true;
}

bool GuiIMLCtrl::regenerate()
{
   // The result of generate is ignored here. What regenerate returns is whether the control
   // survived the selection callbacks.
   generate();
   return fireSelection();
}

// ---------------------------------------------------------------------------
// Filling

void GuiIMLCtrl::addQuestion(const char* text)
{
   ensurePage()->addQuestion(text);
}

void GuiIMLCtrl::updateQuestion(const char* text)
{
   ensurePage()->replaceQuestion(text);
}

void GuiIMLCtrl::addAnswer(const char* text, bool correct)
{
   ensurePage()->addAnswer(text, correct);
}

void GuiIMLCtrl::updateAnswer(S32 answer, const char* text)
{
   ensurePage()->replaceAnswer(answer, text);
}

std::string GuiIMLCtrl::getQuestion() const
{
   // Without a page this gives an empty string.
   return mPage ? mPage->writeQuestion() : std::string();
}

std::string GuiIMLCtrl::getAnswer(S32 answer) const
{
   return mPage ? mPage->writeAnswer(answer) : std::string();
}

std::string GuiIMLCtrl::getImageList() const
{
   std::string list;
   // Only direct children of each top-level object are searched. The data of every image component
   // is joined with single spaces.
   for (S32 i = 0; mPage && i < mPage->getObjectCount(); i++)
      for (const IMLComponent* component : mPage->getObject(i)->children)
      {
         if (component->kind != IMLComponent::ImageKind) continue;
         if (!list.empty()) list += ' ';
         list += component->data;
      }
   return list;
}

// ---------------------------------------------------------------------------
// Editing

const char* GuiIMLCtrl::getComponentData() const
{
   // Outside edit modes this always gives "". The data is string-table text, so the pointer stays
   // valid.
   const IMLComponent* item = (mEditMode == 1 || mEditMode == 2) ? selectedItem() : nullptr;
   return item ? item->data : "";
}

void GuiIMLCtrl::setComponentData(const char* data)
{
   // Unlike getComponentData, this also works in mode 0 whenever something is selected.
   IMLComponent* item = selectedItem();
   if (!item) return;
   item->data = gStringTable->insert(data ? data : "", true);
   regenerate();
}

void GuiIMLCtrl::clear()
{
   // Drops the page and the drag and resize state without regenerating or firing any callback.
   // mCurrentObject is left as it is.
   releaseTexture();
   delete mPage;
   mPage = nullptr;
   mSelection = -1;
   mDragging = mResizing = false;
}

bool GuiIMLCtrl::createNewObject()
{
   IMLCanvas* page = ensurePage();
   bool ok;
   // The first object added becomes the question. Later ones are answers, and an answer is marked
   // correct only when the page has no correct answer yet.
   if (page->findQuestion() < 0)
      ok = page->addQuestion(c_defaultQuestion);
   else
      ok = page->addAnswer(c_defaultAnswer, page->findCorrectAnswer() < 0);
   if (!ok) return false;
   // The new object is the last one on the page, and it becomes the selection.
   mSelection = page->getObjectCount() - 1;
   regenerate();
   return true;
}

void GuiIMLCtrl::duplicateObject()
{
   // mSelection is taken as an index into the page's top-level objects here.
   if (!mPage || mSelection < 0 || mSelection >= mPage->getObjectCount()) return;
   const S32 count = mPage->getObjectCount();
   mPage->duplicateObject(mSelection);
   // The copy is selected only when the page actually grew.
   if (mPage->getObjectCount() > count) mSelection = mPage->getObjectCount() - 1;
   regenerate();
}

void GuiIMLCtrl::duplicateComponent()
{
   IMLComponent* object = currentObject();
   if (mEditMode != 2 || !object || mSelection < 0 || mSelection >= S32(object->children.size())) return;
   const S32 count = S32(object->children.size());
   mPage->duplicateComponent(mCurrentObject, mSelection);
   // The copy is taken to be the last child and is moved 20 pixels right and down from the
   // original. Example: an original at 30,40 puts the copy at 50,60.
   if (S32(object->children.size()) > count)
   {
      IMLComponent* copy = object->children.last();
      copy->x = object->children[mSelection]->x + 20;
      copy->y = object->children[mSelection]->y + 20;
      mSelection = S32(object->children.size()) - 1;
   }
   regenerate();
}

void GuiIMLCtrl::deleteSelected()
{
   Vector<IMLComponent*>* list = editedList();
   if (!list || mSelection < 0 || mSelection >= S32(list->size())) return;
   // The list's pointer is deleted before its slot is erased. The selection is then cleared.
   delete (*list)[mSelection];
   list->erase(U32(mSelection));
   mSelection = -1;
   regenerate();
}

void GuiIMLCtrl::bringComponentToFront()
{
   Vector<IMLComponent*>* list = editedList();
   if (!list || mSelection < 0 || mSelection >= S32(list->size())) return;
   IMLComponent* item = (*list)[mSelection];
   list->erase(U32(mSelection));
   // Moving the item to the end of the list means hitTest picks it over any item it overlaps.
   list->push_back(item);
   mSelection = S32(list->size()) - 1;
   regenerate();
}

void GuiIMLCtrl::sendComponentToBack()
{
   Vector<IMLComponent*>* list = editedList();
   if (!list || mSelection < 0 || mSelection >= S32(list->size())) return;
   IMLComponent* item = (*list)[mSelection];
   list->erase(U32(mSelection));
   // The item moves to index 0, where any overlapping item wins the hit test over it.
   list->insert(0, item);
   mSelection = 0;
   regenerate();
}

void GuiIMLCtrl::sizeComponentToFit()
{
   IMLComponent* item = selectedItem();
   if (!item) return;
   S32 w = 0, h = 0;
   item->getContentSize(w, h);
   // An empty content size leaves the item unchanged.
   if (w < 1 || h < 1) return;
   // The item keeps its centre. Example: width 100 at x 10 with content 60 wide gives x = 50 + 10
   // - 30 = 30, so the centre stays at 60.
   item->x = S32(std::floor(F32(item->width) * 0.5f)) + item->x - S32(std::floor(F32(w) * 0.5f));
   item->y = S32(std::floor(F32(item->height) * 0.5f)) + item->y - S32(std::floor(F32(h) * 0.5f));
   item->width = w;
   item->height = h;
   regenerate();
}

void GuiIMLCtrl::sizeComponentToFitParent()
{
   IMLComponent* item = selectedItem();
   // In mode 2 the container is the current object. Otherwise it is the page.
   const IMLComponent* container = mEditMode == 2 ? currentObject() : mPage;
   if (!item || !container) return;
   // The page has no role of its own: no inset there.
   const bool answerBox = container != mPage && container->kind != IMLComponent::QuestionKind;
   // Only answer boxes in mode 2 keep a frame-width margin. The item then fills the container
   // inside that margin.
   const S32 inset = answerBox ? item->frameWidth : 0;
   item->x = inset;
   item->y = inset;
   item->width = container->width - 2 * inset;
   item->height = container->height - 2 * inset;
   regenerate();
}

bool GuiIMLCtrl::newItem()
{
   // Builds a fresh page holding a question and two answers, the first of them correct.
   clear();
   IMLCanvas* page = ensurePage();
   if (!page->addQuestion(c_defaultQuestion) || !page->addAnswer(c_defaultAnswer, true) ||
       !page->addAnswer(c_defaultAnswer, false))
      return false;
   // The boxes are stacked 210 apart, which is the default height of 200 plus a gap of 10.
   static const S32 tops[3] = {10, 220, 430};
   for (S32 i = 0; i < 3; i++)
   {
      page->getObject(i)->x = 10;
      page->getObject(i)->y = tops[i];
   }
   mSelection = -1;
   regenerate();
   return true;
}

void GuiIMLCtrl::createNewComponent(S32 type, const char* content)
{
   // Type 0 is an image, 1 is math and 2 is text. Any other type does nothing.
   static const char* const types[3] = {"image", "math", "text"};
   if (type < 0 || type > 2) return;
   // The component goes into the current object, whatever the edit mode.
   IMLComponent* object = ensurePage() ? currentObject() : nullptr;
   if (!object) return;
   // Built as a tree, so the content of any length goes whole into its
   // CDATA section.
   TiXmlDocument document;
   TiXmlElement* root = new TiXmlElement("IML");
   TiXmlElement* comp = new TiXmlElement("Comp");
   comp->SetAttribute("Type", types[type]);
   comp->SetAttribute("Pos", "0 0");
   comp->SetAttribute("Size", "200 100");
   TiXmlElement* dataElement = new TiXmlElement("Data");
   const char* text = content ? content : "";
   TiXmlText* textNode = new TiXmlText(text);
   // A CDATA section cannot hold its own end marker.
   textNode->SetCDATA(!std::strstr(text, "]]>"));
   dataElement->LinkEndChild(textNode);
   comp->LinkEndChild(dataElement);
   root->LinkEndChild(comp);
   document.LinkEndChild(root);
   TiXmlPrinter printer;
   // The printer writes one line without indents. Text that could not be CDATA is written as
   // escaped plain text.
   printer.SetIndent("");
   printer.SetLineBreak("");
   document.Accept(&printer);

   const S32 count = S32(object->children.size());
   // Success needs both the call's result and a grown child list. The new component is then taken
   // to be the last child.
   if (!mPage->addComponents(mCurrentObject, printer.CStr()) || S32(object->children.size()) <= count) return;
   IMLComponent* component = object->children.last();
   mSelection = S32(object->children.size()) - 1;
   // The component is sized to its content and shown only when it composes. Otherwise it stays in
   // the list at 200x100 and nothing is regenerated.
   if (component->compose())
   {
      S32 w = 0, h = 0;
      component->getContentSize(w, h);
      if (w > 0 && h > 0)
      {
         component->width = w;
         component->height = h;
      }
      regenerate();
   }
}

void GuiIMLCtrl::alignComponent(S32 hAlign, S32 vAlign)
{
   IMLComponent* item = selectedItem();
   const IMLComponent* container = mEditMode == 2 ? currentObject() : mPage;
   if (!item || !container) return;
   // The margin applies only when the container has a border.
   const S32 inset = container->border ? container->frameWidth : 0;
   S32 nx = item->x, ny = item->y;
   // Alignment 0 is start, 1 is centre and 2 is end. Any other value leaves that axis alone.
   // Centring ignores the margin. Example: a container 300 wide with an item 100 wide gives x 100.
   if (hAlign == 0) nx = inset;
   if (hAlign == 1) nx = S32(std::floor(F32(container->width - item->width) * 0.5f));
   if (hAlign == 2) nx = container->width - item->width - inset;
   if (vAlign == 0) ny = inset;
   if (vAlign == 1) ny = S32(std::floor(F32(container->height - item->height) * 0.5f));
   if (vAlign == 2) ny = container->height - item->height - inset;
   // An unchanged position regenerates nothing and fires no callback.
   if (nx == item->x && ny == item->y) return;
   item->x = nx;
   item->y = ny;
   regenerate();
}

bool GuiIMLCtrl::setObjectType(S32 kind)
{
   // mSelection is taken as an index into the page's top-level objects, whatever the edit mode.
   IMLComponent* object = mPage ? mPage->getObject(mSelection) : nullptr;
   if (!object) return false;
   // The page is regenerated only when the kind actually changes.
   if (object->kind != kind)
   {
      object->kind = kind;
      regenerate();
   }
   return true;
}

bool GuiIMLCtrl::applyProperties(S32 left, S32 top, S32 width, S32 height, S32 opacity, S32 rotate, S32 index,
                                 S32 hAlign, S32 vAlign, bool border)
{
   Vector<IMLComponent*>* list = editedList();
   IMLComponent* item = selectedItem();
   // Gives true when there is nothing to apply. It gives false only when a callback deleted the
   // control.
   if (!list || !item) return true;
   if (left == item->x && top == item->y && width == item->width && height == item->height &&
       opacity == item->opacity && rotate == item->rotate && hAlign == item->halign &&
       vAlign == item->valign && border == item->border && index == mSelection)
      return true;
   // The new draw order is clamped to the list. Example: 7 in a list of 3 becomes 2.
   if (index < 0) index = 0;
   if (index >= S32(list->size())) index = S32(list->size()) - 1;
   const S32 maxWidth = readIntVariable("$pref::IML::maxWidth", 1008);
   const S32 maxHeight = readIntVariable("$pref::IML::maxHeight", 752);
   // Size is clamped to at least 25 and at most the preference values, 1008 by 752 by default.
   // Example: width 10 becomes 25, and 2000 becomes 1008. Position, opacity and rotation are not
   // clamped.
   width = getMin(getMax(width, 25), maxWidth);
   height = getMin(getMax(height, 25), maxHeight);
   item->x = left;
   item->y = top;
   item->width = width;
   item->height = height;
   item->opacity = opacity;
   item->rotate = rotate;
   item->halign = hAlign;
   item->valign = vAlign;
   item->border = border;
   // A new draw order moves the item by erasing it and inserting it again, and the selection
   // follows it.
   if (index != mSelection)
   {
      list->erase(U32(mSelection));
      list->insert(U32(index), item);
      mSelection = index;
   }
   return regenerate();
}

void GuiIMLCtrl::setObjectProperties(S32 left, S32 top, S32 width, S32 height)
{
   const IMLComponent* item = selectedItem();
   if (!item) return;
   // Only the box changes. Every other property and the draw order stay as they are.
   applyProperties(left, top, width, height, item->opacity, item->rotate, mSelection, item->halign,
                   item->valign, item->border);
}

void GuiIMLCtrl::setComponentProperties(S32 left, S32 top, S32 width, S32 height, S32 opacity, S32 rotate,
                                        S32 drawOrder, S32 hAlign, S32 vAlign, bool border)
{
   applyProperties(left, top, width, height, opacity, rotate, drawOrder, hAlign, vAlign, border);
}

void GuiIMLCtrl::moveCorrectAnswerToFront()
{
   // Nothing is regenerated here, so the page shows the change only after the next generate.
   if (mPage) mPage->moveCorrectAnswerToFront();
}

S32 GuiIMLCtrl::countObjects(S32 kind) const
{
   S32 count = 0;
   // Only the page's top-level objects are counted.
   for (S32 i = 0; i < getObjectCount(); i++)
      count += mPage->getObject(i)->kind == kind;
   return count;
}

bool GuiIMLCtrl::save(const char* fileName)
{
   // Without a page this gives false.
   return mPage && mPage->savePNG(fileName);
}

void GuiIMLCtrl::setSelectedAnswers(S32 answer1, S32 answer2)
{
   // The values reach the page only at the next generate.
   mSelectedAnswer1 = answer1;
   mSelectedAnswer2 = answer2;
}

// ---------------------------------------------------------------------------
// Wake, sleep, drawing

bool GuiIMLCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   setActive(true);
   mSelection = -1;
   mDragging = mResizing = false;
   // The page size falls back to the control's size only when a dimension is 0. A page already
   // built keeps its size.
   if (mBitmapExtent.x == 0 || mBitmapExtent.y == 0) mBitmapExtent = mBounds.extent;
   // The button image is loaded again on every wake when a name is set.
   if (!isEmpty(mButtonBitmap)) mButtonTexture = TextureRef(mButtonBitmap);
   return true;
}

void GuiIMLCtrl::onSleep()
{
   // The page is kept but its texture is not. After the next wake nothing is drawn until generate
   // runs again.
   releaseTexture();
   Parent::onSleep();
}

void GuiIMLCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI rect(offset, mBounds.extent);
   if (mProfile && mProfile->mOpaque) dglDrawRectFill(rect, mProfile->mFillColor);
   if (mProfile && mProfile->mBorder) dglDrawRect(rect, mProfile->mBorderColor);
   if (mTexture && mPage)
   {
      const Point2I origin = offset + drawOffset();
      dglClearBitmapModulation();
      // Play mode stretches the texture over the whole control and ignores the offset. Edit modes
      // draw it at its own size from the offset.
      if (mEditMode == 0)
         dglDrawBitmapStretch(mTexture, rect);
      else
         dglDrawBitmap(mTexture, origin);

      const ColorI black(0, 0, 0, 255);
      if (mEditMode == 1 || (mEditMode == 0 && !mGameMode))
         for (S32 i = 0; i < mPage->getObjectCount(); i++)
         {
            const IMLComponent* object = mPage->getObject(i);
            if (object->kind == IMLComponent::QuestionKind)
               dglDrawRect(RectI(origin.x + object->x, origin.y + object->y, object->width, object->height),
                           black);
         }
      // Buttons start at index 1, so the object at index 0 never gets one.
      if (mEditMode == 0 && mButtonTexture)
         for (S32 i = 1; i < mPage->getObjectCount(); i++)
         {
            const IMLComponent* object = mPage->getObject(i);
            dglDrawBitmapStretch(mButtonTexture, RectI(origin.x + object->x, origin.y + object->y,
                                                       object->width, object->height));
         }
      if (mEditMode == 2)
         if (const IMLComponent* object = currentObject())
         {
            if (object->kind == IMLComponent::QuestionKind)
               dglDrawRect(RectI(origin, Point2I(S32(mTexture.getWidth()), S32(mTexture.getHeight()))),
                           black);
            // The unselected children get faint outlines with alpha 32. The selected one is framed
            // below.
            for (S32 i = 0; i < S32(object->children.size()); i++)
            {
               const IMLComponent* c = object->children[i];
               if (i != mSelection)
                  dglDrawRect(RectI(origin.x + c->x, origin.y + c->y, c->width, c->height),
                              ColorI(0, 0, 0, 32));
            }
         }
      // The selected item gets a double frame in the highlight colour, 1 and 2 pixels outside its
      // box.
      if ((mEditMode == 1 || mEditMode == 2) && mProfile)
         if (const IMLComponent* item = selectedItem())
         {
            const RectI r(origin.x + item->x, origin.y + item->y, item->width, item->height);
            dglDrawRect(RectI(r.point.x - 1, r.point.y - 1, r.extent.x + 2, r.extent.y + 2),
                        mProfile->mBorderColorHL);
            dglDrawRect(RectI(r.point.x - 2, r.point.y - 2, r.extent.x + 4, r.extent.y + 4),
                        mProfile->mBorderColorHL);
         }
      Vector<IMLComponent*>* list = editedList();
      const ColorI magenta(255, 0, 255, 255);
      // The drag preview is the item's box moved by the mouse's travel so far. The item itself
      // moves only on mouse-up.
      if (mDragging && mDragPoint != mDragStart && list && mDragIndex >= 0 && mDragIndex < S32(list->size()))
      {
         const IMLComponent* item = (*list)[mDragIndex];
         dglDrawRect(RectI(origin.x + item->x + mDragPoint.x - mDragStart.x,
                           origin.y + item->y + mDragPoint.y - mDragStart.y, item->width, item->height),
                     magenta);
      }
      // The resize preview moves the dragged edges. Example: the top edge pulled down 5 starts 5
      // lower and is 5 shorter.
      if (mResizing && mResizePoint != mResizeStart && list && mResizeIndex >= 0 &&
          mResizeIndex < S32(list->size()))
      {
         const IMLComponent* item = (*list)[mResizeIndex];
         const S32 dx = mResizePoint.x - mResizeStart.x, dy = mResizePoint.y - mResizeStart.y;
         RectI r(origin.x + item->x, origin.y + item->y, item->width, item->height);
         if (mResizeEdges.top) r.point.y += dy, r.extent.y -= dy;
         if (mResizeEdges.left) r.point.x += dx, r.extent.x -= dx;
         if (mResizeEdges.bottom) r.extent.y += dy;
         if (mResizeEdges.right) r.extent.x += dx;
         dglDrawRect(r, magenta);
      }
   }
   // The focus frame is drawn only when nothing is selected, because a selected item carries its
   // own highlight.
   if (mProfile && isFirstResponder() && mSelection < 0)
   {
      dglDrawRect(rect, mProfile->mBorderColorHL);
      dglDrawRect(RectI(rect.point.x - 1, rect.point.y - 1, rect.extent.x + 2, rect.extent.y + 2),
                  mProfile->mBorderColorHL);
   }
   renderChildren(offset, updateRect);
}

// ---------------------------------------------------------------------------
// Mouse and keys

void GuiIMLCtrl::onMouseDown(const GuiEvent& event)
{
   if (!mPage) return;
   // In game mode any hit on an object ends the press. A miss falls through to the edit handling.
   if (mGameMode)
   {
      // Game mode tests the page's objects whatever the edit mode.
      const S32 savedMode = mEditMode;
      // Mode 0 is set for a moment so that hitTest uses the page's objects rather than a mode 2
      // child list.
      mEditMode = 0;
      const S32 hit = hitTest(event.mousePoint);
      mEditMode = savedMode;
      if (hit >= 0)
      {
         const IMLComponent* object = mPage->getObject(hit);
         if (object->kind != IMLComponent::QuestionKind)
         {
            char kind[16], number[16];
            dSprintf(kind, sizeof(kind), "%d", object->kind);
            dSprintf(number, sizeof(number), "%d", answerNumber(hit));
            Con::executef(this, 3, "onObjectClicked", kind, number);
         }
         return;
      }
   }
   if (mEditMode == 0) return;
   if (mProfile && mProfile->mCanKeyFocus) setFirstResponder();

   mResizing = false;
   mDragging = false;
   // The selected item's edges are tested first, so it can be resized even where another item lies
   // on top of it.
   if (const IMLComponent* item = selectedItem())
   {
      const Edges edges = edgeTest(item, event.mousePoint);
      if (edges.any())
      {
         mResizing = true;
         mResizeEdges = edges;
         mResizeIndex = mSelection;
         mResizeStart = mResizePoint = event.mousePoint;
      }
   }
   if (!mResizing)
   {
      // Otherwise the press picks a new selection. Its edges start a resize, and anywhere else
      // starts a drag. A miss clears the selection.
      mSelection = hitTest(event.mousePoint);
      if (const IMLComponent* item = selectedItem())
      {
         const Edges edges = edgeTest(item, event.mousePoint);
         if (edges.any())
         {
            mResizing = true;
            mResizeEdges = edges;
            mResizeIndex = mSelection;
            mResizeStart = mResizePoint = event.mousePoint;
         }
         else
         {
            mDragging = true;
            mDragIndex = mSelection;
            mDragStart = mDragPoint = event.mousePoint;
         }
      }
   }
   // The mouse is locked only when the control survived the selection callbacks.
   if (fireSelection()) mouseLock();
}

void GuiIMLCtrl::onMouseDragged(const GuiEvent& event)
{
   // The hold keeps the control alive across the script callbacks below.
   SimObjectHold hold(this);
   Vector<IMLComponent*>* list = editedList();
   if (mDragging && list && mDragIndex >= 0 && mDragIndex < S32(list->size()))
   {
      mDragPoint = event.mousePoint;
      const IMLComponent* item = (*list)[mDragIndex];
      char x[16], y[16];
      // Only the would-be position is reported. The item is not moved until mouse-up.
      dSprintf(x, sizeof(x), "%d", item->x + mDragPoint.x - mDragStart.x);
      dSprintf(y, sizeof(y), "%d", item->y + mDragPoint.y - mDragStart.y);
      Con::executef(this, 3, mEditMode == 2 ? "onUpdateComponentPos" : "onUpdateObjectPos", x, y);
      if (isRemoved()) return;
      // The script may have replaced the page.
      list = editedList();
   }
   // The list may be null here after being fetched again.
   if (mResizing && list && mResizeIndex >= 0 && mResizeIndex < S32(list->size()))
   {
      mResizePoint = event.mousePoint;
      const IMLComponent* item = (*list)[mResizeIndex];
      const S32 dx = mResizePoint.x - mResizeStart.x, dy = mResizePoint.y - mResizeStart.y;
      // Each dragged edge changes the size by the mouse's travel, with left and top counted
      // reversed. Example: pulling the left edge 10 to the left makes the item 10 wider.
      S32 w = item->width, h = item->height;
      if (mResizeEdges.right) w = item->width + dx;
      if (mResizeEdges.left) w = item->width - dx;
      if (mResizeEdges.bottom) h = item->height + dy;
      if (mResizeEdges.top) h = item->height - dy;
      char ws[16], hs[16];
      dSprintf(ws, sizeof(ws), "%d", w);
      dSprintf(hs, sizeof(hs), "%d", h);
      Con::executef(this, 3, mEditMode == 2 ? "onUpdateComponentSize" : "onUpdateObjectSize", ws, hs);
      if (isRemoved()) return;
   }
   requestRedraw();
}

void GuiIMLCtrl::onMouseUp(const GuiEvent& event)
{
   if (mEditMode == 1 || mEditMode == 2)
   {
      const IMLComponent* item = selectedItem();
      // The move is applied only when the dragged item is still the selected one.
      if (mDragging && item && mDragIndex == mSelection)
      {
         const Point2I delta = event.mousePoint - mDragStart;
         mDragging = false;
         if (!applyProperties(item->x + delta.x, item->y + delta.y, item->width, item->height, item->opacity,
                              item->rotate, mSelection, item->halign, item->valign, item->border))
            return;
      }
      else if (mResizing && item && mResizeIndex == mSelection)
      {
         // Each dragged edge moves by the mouse's travel since the press. Top and left also shift
         // the position, and applyProperties then clamps the size.
         const Point2I d = event.mousePoint - mResizeStart;
         S32 nx = item->x, ny = item->y, w = item->width, h = item->height;
         if (mResizeEdges.top) ny += d.y, h -= d.y;
         if (mResizeEdges.left) nx += d.x, w -= d.x;
         if (mResizeEdges.bottom) h += d.y;
         if (mResizeEdges.right) w += d.x;
         mResizing = false;
         if (!applyProperties(nx, ny, w, h, item->opacity, item->rotate, mSelection, item->halign,
                              item->valign, item->border))
            return;
      }
   }
   mDragging = mResizing = false;
   mouseUnlock();
   requestRedraw();
}

void GuiIMLCtrl::onRightMouseDown(const GuiEvent& event)
{
   // Right presses are ignored while a drag or resize is under way.
   if ((mEditMode != 1 && mEditMode != 2) || mDragging || mResizing) return;
   if (mProfile && mProfile->mCanKeyFocus) setFirstResponder();
   mSelection = hitTest(event.mousePoint);
   if (!fireSelection()) return;
   // The callback fires only when the press hit an item.
   if (selectedItem()) Con::executef(this, 1, "onRightMouseDown");
}

bool GuiIMLCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mActive) return false;
   // Enter and Escape run their scripts only without modifier keys. If the control survives, the
   // key still goes on to the code below.
   if (event.modifier == 0)
   {
      // A command that deleted the control took the key.
      if ((event.keyCode == KEY_RETURN || event.keyCode == KEY_NUMPADENTER) && !runScript(mAltConsoleCommand))
         return true;
      if (event.keyCode == KEY_ESCAPE && !runScript(mEscapeCommand)) return true;
   }
   const IMLComponent* item = (mEditMode == 1 || mEditMode == 2) ? selectedItem() : nullptr;
   if (item)
   {
      // The arrows move the selection 1 pixel, or 10 with Shift. The key is still passed to the
      // parent after the move.
      const S32 step = (event.modifier & ModifierShift) ? 10 : 1;
      S32 dx = 0, dy = 0;
      switch (event.keyCode)
      {
      case KEY_LEFT:
         dx = -step;
         break;
      case KEY_RIGHT:
         dx = step;
         break;
      case KEY_UP:
         dy = -step;
         break;
      case KEY_DOWN:
         dy = step;
         break;
      default:
         break;
      }
      if ((dx || dy) && !applyProperties(item->x + dx, item->y + dy, item->width, item->height, item->opacity,
                                         item->rotate, mSelection, item->halign, item->valign, item->border))
         return true;
   }
   return Parent::onKeyDown(event);
}

GuiControl* GuiIMLCtrl::findNextFocusable(GuiControl* current, bool firstCall)
{
   Vector<IMLComponent*>* list = editedList();
   const S32 count = list ? S32(list->size()) : 0;
   // Tab steps through the items inside the control. Past the last one the selection clears and
   // focus leaves.
   if (current == this)
   {
      // Forward inside the control: the next item, then out.
      mSelection++;
      if (mSelection < count) return fireSelection() ? this : nullptr;
      mSelection = -1;
      if (!fireSelection()) return nullptr;
      return Parent::findNextFocusable(current, firstCall);
   }
   // Entering the control from outside selects its first item.
   GuiControl* found = Parent::findNextFocusable(current, firstCall);
   if (found == this)
   {
      mSelection = count > 0 ? 0 : -1;
      if (!fireSelection()) return nullptr;
   }
   return found;
}

GuiControl* GuiIMLCtrl::findPrevFocusable(GuiControl* current, bool firstCall)
{
   Vector<IMLComponent*>* list = editedList();
   const S32 count = list ? S32(list->size()) : 0;
   if (current == this)
   {
      mSelection--;
      if (mSelection >= 0) return fireSelection() ? this : nullptr;
      mSelection = -1;
      if (!fireSelection()) return nullptr;
      return Parent::findPrevFocusable(current, firstCall);
   }
   // Shift-Tab from outside selects the last item, or nothing when the list is empty.
   GuiControl* found = Parent::findPrevFocusable(current, firstCall);
   if (found == this)
   {
      mSelection = count - 1;
      if (!fireSelection()) return nullptr;
   }
   return found;
}

void GuiIMLCtrl::getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event)
{
   cursor = nullptr;
   visible = true;
   // Each cursor is looked up by name once and then kept.
   auto find = [](SimObjectPtr<GuiCursor>& slot, const char* name)
   {
      if (slot.isNull()) slot = dynamic_cast<GuiCursor*>(Sim::findObject(name));
      return !slot.isNull();
   };
   // The single & makes every lookup run, even after one has failed. Without all five cursors the
   // default cursor stays.
   const bool all = find(mUpDownCursor, "UpDownCursor") & find(mLeftRightCursor, "LeftRightCursor") &
                    find(mMoveCursor, "MoveCursor") & find(mNWSECursor, "NWSECursor") &
                    find(mNESWCursor, "NESWCursor");
   // While dragging, or outside edit modes, the default cursor is kept.
   if (!all || (mEditMode != 1 && mEditMode != 2) || mDragging) return;

   Edges edges;
   if (mResizing)
      edges = mResizeEdges;
   else
   {
      GuiCanvas* canvas = findCanvas();
      const Point2I point = canvas ? canvas->getCursorPos() : event.mousePoint;
      Vector<IMLComponent*>* list = editedList();
      const S32 hit = hitTest(point);
      // The edges of the item under the mouse are tested first, then those of the selected item.
      if (list && hit >= 0) edges = edgeTest((*list)[hit], point);
      if (!edges.any()) edges = edgeTest(selectedItem(), point);
   }
   // Corners take the diagonal cursors. Example: top and left together give the NW-SE cursor.
   if ((edges.top && edges.left) || (edges.bottom && edges.right))
      cursor = mNWSECursor;
   else if ((edges.top && edges.right) || (edges.bottom && edges.left))
      cursor = mNESWCursor;
   else if (edges.top || edges.bottom)
      cursor = mUpDownCursor;
   else if (edges.left || edges.right)
      cursor = mLeftRightCursor;
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(GuiIMLCtrl, addQuestion, void, 3, 3, "(string IML)")
{
   object->addQuestion(argv[2]);
}

ConsoleMethod(GuiIMLCtrl, updateQuestion, void, 3, 3, "(string IML)")
{
   object->updateQuestion(argv[2]);
}

ConsoleMethod(GuiIMLCtrl, addAnswer, void, 4, 4, "(string IML, bool correctAnswer)")
{
   object->addAnswer(argv[2], Platform::stringToBool(argv[3]));
}

ConsoleMethod(GuiIMLCtrl, updateAnswer, void, 4, 4, "(answer slot, string IML)")
{
   object->updateAnswer(dAtoi(argv[2]), argv[3]);
}

ConsoleMethod(GuiIMLCtrl, getQuestion, const char*, 2, 2, "()")
{
   // The text is copied out because the string is a temporary.
   return returnText(object->getQuestion());
}

ConsoleMethod(GuiIMLCtrl, getAnswer, const char*, 3, 3, "(int answerSlot)")
{
   return returnText(object->getAnswer(dAtoi(argv[2])));
}

ConsoleMethod(GuiIMLCtrl, getComponentData, const char*, 2, 2, "()")
{
   return object->getComponentData();
}

ConsoleMethod(GuiIMLCtrl, setComponentData, void, 3, 3, "(data)")
{
   object->setComponentData(argv[2]);
}

ConsoleMethod(GuiIMLCtrl, generate, bool, 2, 2, "()")
{
   return object->generate();
}

ConsoleMethod(GuiIMLCtrl, clear, void, 2, 2, "()")
{
   object->clear();
}

ConsoleMethod(GuiIMLCtrl, createNewObject, bool, 2, 2, "()")
{
   return object->createNewObject();
}

ConsoleMethod(GuiIMLCtrl, duplicateObject, void, 2, 2, "()")
{
   object->duplicateObject();
}

ConsoleMethod(GuiIMLCtrl, duplicateComponent, void, 2, 2, "()")
{
   object->duplicateComponent();
}

// The script name deleteObject runs deleteSelected, which uses whichever list the edit mode is
// working on.
ConsoleMethod(GuiIMLCtrl, deleteObject, void, 2, 2, "()")
{
   object->deleteSelected();
}

ConsoleMethod(GuiIMLCtrl, bringComponentToFront, void, 2, 2, "()")
{
   object->bringComponentToFront();
}

ConsoleMethod(GuiIMLCtrl, sendComponentToBack, void, 2, 2, "()")
{
   object->sendComponentToBack();
}

ConsoleMethod(GuiIMLCtrl, sizeComponentToFit, void, 2, 2, "()")
{
   object->sizeComponentToFit();
}

ConsoleMethod(GuiIMLCtrl, sizeComponentToFitParent, void, 2, 2, "()")
{
   object->sizeComponentToFitParent();
}

ConsoleMethod(GuiIMLCtrl, getCurrentSlot, S32, 2, 2, "()")
{
   // Gives the selection index into the current list, or -1 when nothing is selected.
   return object->getSelection();
}

ConsoleMethod(GuiIMLCtrl, getObjectCount, S32, 2, 2, "()")
{
   return object->getObjectCount();
}

ConsoleMethod(GuiIMLCtrl, newItem, bool, 2, 2, "()")
{
   return object->newItem();
}

ConsoleMethod(GuiIMLCtrl, createNewComponent, void, 4, 4, "(type, content)")
{
   // The type is a number: 0 for image, 1 for math, 2 for text.
   object->createNewComponent(dAtoi(argv[2]), argv[3]);
}

ConsoleMethod(GuiIMLCtrl, alignComponent, void, 4, 4, "(halign, valign)")
{
   object->alignComponent(dAtoi(argv[2]), dAtoi(argv[3]));
}

ConsoleMethod(GuiIMLCtrl, setObjectType, bool, 3, 3, "(typeId)")
{
   return object->setObjectType(dAtoi(argv[2]));
}

ConsoleMethod(GuiIMLCtrl, setObjectProperties, void, 6, 6, "(left, top, width, height)")
{
   object->setObjectProperties(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]));
}

ConsoleMethod(GuiIMLCtrl, setComponentProperties, void, 12, 12,
              "(left, top, width, height, opacity, rotate, drawOrder, hAlign, vAlign, border)")
{
   object->setComponentProperties(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtoi(argv[5]),
                                  dAtoi(argv[6]), dAtoi(argv[7]), dAtoi(argv[8]), dAtoi(argv[9]),
                                  dAtoi(argv[10]), Platform::stringToBool(argv[11]));
}

ConsoleMethod(GuiIMLCtrl, getImageList, const char*, 2, 2, "()")
{
   return returnText(object->getImageList());
}

ConsoleMethod(GuiIMLCtrl, getQuestionCount, S32, 2, 2, "()")
{
   return object->countObjects(IMLComponent::QuestionKind);
}

ConsoleMethod(GuiIMLCtrl, getCorrectAnswerCount, S32, 2, 2, "()")
{
   return object->countObjects(IMLComponent::CorrectKind);
}

ConsoleMethod(GuiIMLCtrl, getIncorrectAnswerCount, S32, 2, 2, "()")
{
   return object->countObjects(IMLComponent::IncorrectKind);
}

ConsoleMethod(GuiIMLCtrl, moveCorrectAnswerToFront, void, 2, 2,
              "()Swaps the page's first correct answer with its second object (index 1, the first answer "
              "after the question); nothing when it is already there, when there is none or the page has "
              "fewer than two objects. The page is drawn anew only by the next edit or generate.")
{
   object->moveCorrectAnswerToFront();
}

ConsoleMethod(GuiIMLCtrl, save, void, 3, 3, "(filename)")
{
   // The result of the save is not passed back to the script.
   object->save(argv[2]);
}

ConsoleMethod(GuiIMLCtrl, setSelectedAnswers, void, 4, 4, "(answer1, answer2)")
{
   object->setSelectedAnswers(dAtoi(argv[2]), dAtoi(argv[3]));
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(
    GuiIMLCtrl, onObjectSelected, "%this, %index, %x, %y, %width, %height, %kind, %answer", "the control",
    "In object edit mode (1), whenever the selection is reported with an object selected: a press on it "
    "(again on the same one too), Tab onto it, and after every page edit made from script while one is "
    "selected; %answer is its answer number.");
ConsoleCallbackDoc(
    GuiIMLCtrl, onComponentSelected,
    "%this, %index, %x, %y, %width, %height, %kind, %opacity, %rotate, %halign, %valign, %border",
    "the control",
    "In component edit mode (2), whenever the selection is reported with a component selected: a press on it "
    "(again on the same one too), Tab onto it, and after every page edit made from script while one is "
    "selected.");
ConsoleCallbackDoc(GuiIMLCtrl, onObjectUnselected, "%this", "the control",
                   "In object edit mode (1), whenever the selection is reported with nothing selected: on "
                   "every press (left or right) that hits no object, even when nothing was selected before; "
                   "on Tab or Shift-Tab past the last or first object; and after every page edit made from "
                   "script (createNewObject, deleteSelected, setObjectProperties and the others) that leaves "
                   "nothing selected.");
ConsoleCallbackDoc(GuiIMLCtrl, onComponentUnselected, "%this", "the control",
                   "In component edit mode (2), whenever the selection is reported with nothing selected: on "
                   "every press (left or right) that hits no component, even when nothing was selected "
                   "before; on Tab or Shift-Tab past the last or first component; and after every page edit "
                   "made from script (setComponentData, deleteSelected, alignComponent and the others) that "
                   "leaves nothing selected.");
ConsoleCallbackDoc(GuiIMLCtrl, onObjectClicked, "%this, %kind, %answer", "the control",
                   "In game mode, when an object of the page that is not a question is clicked.");
ConsoleCallbackDoc(GuiIMLCtrl, onUpdateObjectPos, "%this, %x, %y", "the control",
                   "In object edit mode, while the selected object is dragged: its new place.");
ConsoleCallbackDoc(GuiIMLCtrl, onUpdateComponentPos, "%this, %x, %y", "the control",
                   "In component edit mode, while the selected component is dragged.");
ConsoleCallbackDoc(GuiIMLCtrl, onUpdateObjectSize, "%this, %width, %height", "the control",
                   "In object edit mode, while the selected object is resized by an edge.");
ConsoleCallbackDoc(GuiIMLCtrl, onUpdateComponentSize, "%this, %width, %height", "the control",
                   "In component edit mode, while the selected component is resized.");
ConsoleCallbackDoc(GuiIMLCtrl, onRightMouseDown, "%this", "the control",
                   "In an edit mode, when an item is right-clicked (after it is selected).");
