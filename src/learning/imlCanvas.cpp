/*
 * Turns IML page text into question and answer objects on the canvas, and turns them back into
 * text. readObject parses a page with TinyXML, wrapping a bare formula first, and builds an
 * IMLObject from the root's first child element. For questions it also collects the following
 * siblings' Pos and Size as answerSlots. addAnswer places each new answer in the slot numbered by
 * its child index minus 2, so slots are filled in order after the question. writeObject rebuilds a
 * Version 1 root and, for a question, regenerates the AnswerSlot elements from the current
 * answers; duplicateObject copies an object by writing it and reading it back. compose positions
 * the content, composes the component tree, then blends marker bitmaps named by console variables.
 */
#include "learning/imlCanvas.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "dgl/gBitmap.h"
#include "learning/xmlFile.h"

namespace
{
// Size of the buffer that receives the expanded file name in savePNG.
const U32 MaxPath = 1024;

// The root every generated text starts with; Version is printed as "1.0", which parsePage accepts
// because strtod reads it as exactly 1.0.
TiXmlElement* makeRoot()
{
   TiXmlElement* root = new TiXmlElement("IML");
   char version[16];
   std::snprintf(version, sizeof(version), "%0.1f", 1.0);
   root->SetAttribute("Version", version);
   return root;
}

// One math component at its object's origin. Its Data child holds the formula as a CDATA text
// node, which IMLComponent::readElement later takes as the component's data.
TiXmlElement* makeMathComp(const char* formula, const char* size)
{
   TiXmlElement* comp = new TiXmlElement("Comp");
   comp->SetAttribute("Type", "math");
   comp->SetAttribute("Pos", "0 0");
   comp->SetAttribute("Size", size);
   TiXmlElement* dataElement = new TiXmlElement("Data");
   TiXmlText* textNode = new TiXmlText(formula);
   textNode->SetCDATA(true);
   dataElement->LinkEndChild(textNode);
   comp->LinkEndChild(dataElement);
   return comp;
}

// A bare formula ("<math...") becomes the page of one formula; the tree is
// built directly, so the formula needs no escaping and has no length limit.
void wrapFormula(TiXmlDocument& document, const char* formula, bool question)
{
   // Question pages get the question box plus four fixed AnswerSlot siblings, each 500 x 100 and
   // 102 pixels apart vertically, which readObject then reads as answer slots. Answer pages get an
   // Answer element with neither Pos nor Size, only the 500 x 100 math component, so the object
   // keeps its default box until addAnswer gives it a slot.
   TiXmlElement* root = makeRoot();
   if (question)
   {
      TiXmlElement* object = new TiXmlElement("Question");
      object->SetAttribute("Pos", "254 23");
      object->SetAttribute("Size", "500 300");
      object->LinkEndChild(makeMathComp(formula, "500 300"));
      root->LinkEndChild(object);
      static const char* const slots[4] = {"254 325", "254 427", "254 529", "254 631"};
      for (const char* pos : slots)
      {
         TiXmlElement* slot = new TiXmlElement("AnswerSlot");
         slot->SetAttribute("Pos", pos);
         slot->SetAttribute("Size", "500 100");
         root->LinkEndChild(slot);
      }
   }
   else
   {
      TiXmlElement* object = new TiXmlElement("Answer");
      object->LinkEndChild(makeMathComp(formula, "500 100"));
      root->LinkEndChild(object);
   }
   document.LinkEndChild(root);
}

// The page root of a text: the first element, carrying Version 1.
const TiXmlElement* parsePage(TiXmlDocument& document, const char* text, bool question, const char* operation)
{
   // Null is read as empty text. The prefix test is case-sensitive, so "<MATH" goes to the XML
   // parser instead of being wrapped.
   if (!text) text = "";
   if (std::strncmp(text, "<math", 5) == 0)
      wrapFormula(document, text, question);
   else
      XMLFile::parse(document, text, operation);
   // FirstChildElement skips a declaration or comment, so the first element is the page root.
   const TiXmlElement* root = document.FirstChildElement();
   if (!root)
   {
      Con::errorf("%s - the IML text has no root element.", operation);
      return nullptr;
   }
   // The check is numeric: "1", "1.0" and "1.00" all pass. A missing attribute, or a text that
   // strtod reads as any other number (0 for non-numbers), fails.
   const char* version = root->Attribute("Version");
   if (!version || std::strtod(version, nullptr) != 1.0)
   {
      Con::errorf("%s - unsupported IML version '%s'.", operation, version ? version : "");
      return nullptr;
   }
   return root;
}

// Prints with no indentation and no line breaks, so the page is one line of text. The copy takes
// the printer's Size and does not rely on a terminator.
std::string print(const TiXmlDocument& document)
{
   TiXmlPrinter printer;
   printer.SetIndent("");
   printer.SetLineBreak("");
   document.Accept(&printer);
   return std::string(printer.CStr(), printer.Size());
}
} // namespace

// Any later sibling element counts as a slot, whatever its name, if it has a Size whose first
// number is at least 1; Pos defaults to 0 0. For example, Pos "254 325" and Size "500 100" add
// RectI(254, 325, 500, 100).
IMLComponent* IMLCanvas::readObject(const char* text, bool question, bool withSlots, const char* operation)
{
   TiXmlDocument document;
   const TiXmlElement* root = parsePage(document, text, question, operation);
   if (!root) return nullptr;
   const TiXmlElement* element = root->FirstChildElement();
   if (!element)
   {
      Con::errorf("%s - the IML text holds no object.", operation);
      return nullptr;
   }
   // Component reading stops at the first child that is not a known Comp without failing
   // readObject, so an object may end up with fewer components than its text lists.
   IMLObject* object = new IMLObject;
   object->readElement(element);
   if (withSlots)
   {
      for (const TiXmlElement* slot = element->NextSiblingElement(); slot; slot = slot->NextSiblingElement())
      {
         if (!slot->Attribute("Size")) continue;
         S32 sx = 0, sy = 0, sw = 0, sh = 0;
         // With only one number in Size, sh stays 0 but the slot is still kept; a first number
         // below 1, or none, skips it.
         std::sscanf(slot->Attribute("Size"), "%d %d", &sw, &sh);
         if (sw < 1) continue;
         if (const char* pos = slot->Attribute("Pos")) std::sscanf(pos, "%d %d", &sx, &sy);
         answerSlots.push_back(RectI(sx, sy, sw, sh));
      }
   }
   return object;
}

// Nothing here removes an existing question, so a second call adds another QuestionKind object,
// and findQuestion keeps returning the first one.
bool IMLCanvas::addQuestion(const char* text)
{
   IMLComponent* object = readObject(text, true, true, "IMLCanvas::addQuestion");
   if (!object) return false;
   object->kind = QuestionKind;
   addChild(object);
   return true;
}

bool IMLCanvas::addAnswer(const char* text, bool correct)
{
   IMLComponent* object = readObject(text, false, false, "IMLCanvas::addAnswer");
   if (!object) return false;
   object->kind = correct ? CorrectKind : IncorrectKind;
   addChild(object);
   // After addChild the new answer is at children.size() - 1, and one more is subtracted for the
   // question in front. With the question and three answers, the third answer takes slot 2.
   // Without a matching slot the answer keeps the box read from its text.
   const S32 slot = S32(children.size()) - 2;
   if (slot >= 0 && slot < S32(answerSlots.size()))
   {
      const RectI& rect = answerSlots[slot];
      object->x = rect.point.x;
      object->y = rect.point.y;
      object->width = rect.extent.x;
      object->height = rect.extent.y;
   }
   return true;
}

void IMLCanvas::replaceQuestion(const char* text)
{
   const S32 index = findQuestion();
   if (index < 0) return;
   // The replacement is read before the old object is deleted, so an unreadable text leaves the
   // old question in place. Its slots are appended to answerSlots as in addQuestion.
   IMLComponent* object = readObject(text, true, true, "IMLCanvas::replaceQuestion");
   if (!object) return;
   object->kind = QuestionKind;
   // Set by hand because the object goes straight into the vector instead of through addChild.
   object->parent = this;
   delete children[index];
   children[index] = object;
}

void IMLCanvas::replaceAnswer(S32 n, const char* text)
{
   const S32 index = findAnswer(n);
   if (index < 0) return;
   // Same read-before-delete order as replaceQuestion: a failed read leaves answer n untouched.
   IMLComponent* object = readObject(text, false, false, "IMLCanvas::replaceAnswer");
   if (!object) return;
   const IMLComponent* old = children[index];
   object->kind = old->kind;
   object->x = old->x;
   object->y = old->y;
   object->width = old->width;
   object->height = old->height;
   object->parent = this;
   delete children[index];
   children[index] = object;
}

// With withSlots, each non-question child becomes one AnswerSlot recording its current x, y, width
// and height. A question page written here and read back by addQuestion therefore gives later
// addAnswer calls the same positions.
std::string IMLCanvas::writeObject(const IMLComponent* object, bool question, bool withSlots) const
{
   TiXmlDocument document;
   TiXmlElement* root = makeRoot();
   TiXmlElement* element = new TiXmlElement(question ? "Question" : "Answer");
   object->writeElement(element);
   root->LinkEndChild(element);
   if (withSlots)
   {
      for (const IMLComponent* answer : children)
      {
         if (answer->kind == QuestionKind) continue;
         TiXmlElement* slot = new TiXmlElement("AnswerSlot");
         char text[64];
         std::snprintf(text, sizeof(text), "%d %d", answer->x, answer->y);
         slot->SetAttribute("Pos", text);
         std::snprintf(text, sizeof(text), "%d %d", answer->width, answer->height);
         slot->SetAttribute("Size", text);
         root->LinkEndChild(slot);
      }
   }
   document.LinkEndChild(root);
   return print(document);
}

std::string IMLCanvas::writeQuestion() const
{
   const S32 index = findQuestion();
   return index < 0 ? std::string() : writeObject(children[index], true, true);
}

std::string IMLCanvas::writeAnswer(S32 n) const
{
   const S32 index = findAnswer(n);
   return index < 0 ? std::string() : writeObject(children[index], false, false);
}

// Copies through text: writing without slots and reading back gives the same attributes and
// components, separate children and no bitmap until the next compose. The copy is shifted 20
// pixels right and down and appended last, with no slot placement.
void IMLCanvas::duplicateObject(S32 index)
{
   const IMLComponent* source = getObject(index);
   if (!source) return;
   const bool question = source->kind == QuestionKind;
   const std::string text = writeObject(source, question, false);
   IMLComponent* copy = readObject(text.c_str(), question, false, "IMLCanvas::duplicateObject");
   if (!copy) return;
   copy->kind = source->kind;
   copy->x += 20;
   copy->y += 20;
   addChild(copy);
}

// The component is written as a Comp under a temporary root, and the object reads that root as if
// it were its own element. IMLObject::readElement appends the Comp as a new last child at the
// source's Pos. The root carries only Version and no box attributes or Data element, so the
// object's own box and data stay unchanged.
void IMLCanvas::duplicateComponent(S32 objectIndex, S32 componentIndex)
{
   IMLComponent* object = getObject(objectIndex);
   if (!object || componentIndex < 0 || componentIndex >= S32(object->children.size())) return;
   TiXmlDocument document;
   TiXmlElement* root = makeRoot();
   TiXmlElement* comp = new TiXmlElement("Comp");
   object->children[componentIndex]->writeElement(comp);
   root->LinkEndChild(comp);
   document.LinkEndChild(root);
   object->readElement(root);
}

// Unlike readObject, there is no Version check and no formula wrapping. The root's box attributes
// overwrite the object's box, and its Comps are added after the existing children.
bool IMLCanvas::addComponents(S32 objectIndex, const char* text)
{
   IMLComponent* object = getObject(objectIndex);
   if (!object) return false;
   TiXmlDocument document;
   XMLFile::parse(document, text, "IMLCanvas::addComponents");
   const TiXmlElement* root = document.FirstChildElement();
   if (!root)
   {
      Con::errorf("IMLCanvas::addComponents - the text has no root element.");
      return false;
   }
   object->readElement(root);
   return true;
}

void IMLCanvas::moveCorrectAnswerToFront()
{
   const S32 index = findCorrectAnswer();
   // Child 1 is the place right after the question when the question is child 0. The two swapped
   // objects keep their own x and y, so only the order and the answer numbers change, not where
   // they are drawn.
   if (index < 0 || children.size() < 2 || index == 1) return;
   IMLComponent* swap = children[1];
   children[1] = children[index];
   children[index] = swap;
}

S32 IMLCanvas::findQuestion() const
{
   for (S32 i = 0; i < S32(children.size()); i++)
      if (children[i]->kind == QuestionKind) return i;
   return -1;
}

S32 IMLCanvas::findCorrectAnswer() const
{
   for (S32 i = 0; i < S32(children.size()); i++)
      if (children[i]->kind == CorrectKind) return i;
   return -1;
}

// Counts n down on each non-question child. With children question, A, B and n = 1, A takes n from
// 1 to 0 without matching, and B returns index 2.
S32 IMLCanvas::findAnswer(S32 n) const
{
   if (n < 0) return -1;
   for (S32 i = 0; i < S32(children.size()); i++)
      if (children[i]->kind != QuestionKind && n-- == 0) return i;
   return -1;
}

void IMLCanvas::removeObject(S32 index)
{
   removeChild(index);
}

void IMLCanvas::moveObject(S32 from, S32 to)
{
   const S32 count = S32(children.size());
   // Erasing first shifts later entries down, and inserting at to then leaves the object at final
   // index to in either direction. For example, from 1 to 3 in [Q, A, B, C] gives [Q, B, C, A].
   if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
   IMLComponent* object = children[from];
   children.erase(U32(from));
   children.insert(U32(to), object);
}

bool IMLCanvas::compose()
{
   // Offsets are reset on each call, so repeated composes do not add up. The bounding box covers
   // every object's box.
   offsetX = offsetY = 0;
   if (!children.empty() && (centerContent || fitToContent))
   {
      S32 left = 10000, top = 10000, right = 0, bottom = 0;
      for (const IMLComponent* object : children)
      {
         if (object->x < left) left = object->x;
         if (object->y < top) top = object->y;
         if (object->x + object->width > right) right = object->x + object->width;
         if (object->y + object->height > bottom) bottom = object->y + object->height;
      }
      const S32 boxW = right - left, boxH = bottom - top;
      if (centerContent)
      {
         // Centring example: width 800 and content from 254 to 754 (boxW 500) give offsetX =
         // floor(150) - 254 = -104, so the content starts at 150.
         offsetX = S32(std::floor(F32(width - boxW) * 0.5f)) - left;
         offsetY = S32(std::floor(F32(height - boxH) * 0.5f)) - top;
      }
      // Runs after centring and overrides its offsets: the canvas shrinks to the content box and
      // the box moves to the origin.
      if (fitToContent)
      {
         offsetX = -left;
         offsetY = -top;
         width = boxW;
         height = boxH;
      }
   }
   // The base compose blends each child at offsetX + x, so the offsets move every object without
   // changing its stored position.
   if (!IMLComponent::compose()) return false;
   // Markers are drawn only after a successful compose and only into an existing page bitmap.
   if (!showMarkers || !bitmap) return true;

   // An unset or empty preference variable yields no marker, and blend then draws nothing for it.
   auto loadMarker = [](const char* variable)
   {
      const char* name = Con::getVariable(variable);
      return name && name[0] ? GBitmap::loadResource(name) : nullptr;
   };
   GBitmap* question = loadMarker("$pref::IML::markerQuestion");
   GBitmap* answer = loadMarker("$pref::IML::markerAnswer");
   GBitmap* first = loadMarker("$pref::IML::markerAnswer1");
   GBitmap* second = loadMarker("$pref::IML::markerAnswer2");
   auto blend = [this](GBitmap* marker, S32 mx, S32 my)
   {
      if (marker)
         bitmap->blendRect(*marker, RectI(0, 0, S32(marker->getWidth()), S32(marker->getHeight())),
                           Point2I(mx, my), 1.0f);
   };
   // Question and correct-answer markers go 5 pixels inside each such object's top-left corner, in
   // page coordinates after the offsets.
   for (const IMLComponent* object : children)
   {
      const S32 mx = object->x + offsetX + 5, my = object->y + offsetY + 5;
      if (object->kind == QuestionKind)
         blend(question, mx, my);
      else if (object->kind == CorrectKind)
         blend(answer, mx, my);
   }
   // Selections are answer numbers, not child indices. The marker goes 5 pixels inside the
   // answer's bottom-left corner. A selection of -1, or one past the last answer, finds no object
   // and draws nothing.
   auto cornerOf = [this](S32 n, GBitmap* marker, S32& mx, S32& my)
   {
      const IMLComponent* object = getObject(findAnswer(n));
      if (!object || !marker) return false;
      mx = object->x + offsetX + 5;
      my = object->y + object->height + offsetY - S32(marker->getHeight()) - 5;
      return true;
   };
   S32 mx, my;
   if (cornerOf(selectedAnswer1, first, mx, my)) blend(first, mx, my);
   if (cornerOf(selectedAnswer2, second, mx, my))
   {
      // When both selections name the same answer, the second marker moves right by the first
      // marker's width plus 3, so the two sit side by side.
      if (selectedAnswer1 == selectedAnswer2 && first) mx += S32(first->getWidth()) + 3;
      blend(second, mx, my);
   }
   // The marker bitmaps are loaded anew on every compose and freed here once blended.
   delete question;
   delete answer;
   delete first;
   delete second;
   return true;
}

bool IMLCanvas::savePNG(const char* fileName) const
{
   char path[MaxPath];
   // Fails at once without a bitmap, without a name, or when the console cannot expand the name.
   if (!bitmap || !fileName || !Con::expandFilename(fileName, path, sizeof(path))) return false;
   SafeFileStream stream;
   if (!gResourceManager || !gResourceManager->openFileForReplace(stream, path))
   {
      Con::errorf("Unable to write %s!", path);
      return false;
   }
   // A failed PNG write discards the stream, so commit is reached only after a complete write.
   if (!bitmap->writePNG(stream))
   {
      stream.discard();
      Con::errorf("Unable to write %s!", path);
      return false;
   }
   return stream.commit();
}
