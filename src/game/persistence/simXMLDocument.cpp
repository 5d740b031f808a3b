/*
 * Wraps a TinyXML document so scripts can read, build and save XML through a stack of element
 * pointers. top() is the element at the stack's end, and base() is where searches and new children
 * start: that element, or the document while the stack is empty. Navigation methods push or
 * replace stack entries, editing methods act on top() or base(), and mCurrentAttribute holds the
 * position of an attribute walk over top(). The document exists only between onAdd and onRemove,
 * so members check mDocument or base() and do nothing, or answer "" or false, without it.
 */
#include "game/persistence/simXMLDocument.h"

#include <tinyxml.h>

#include <cstring>

#include "console/consoleObject.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simPersist.h"
#include "learning/xmlFile.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(SimXMLDocument);
ConsoleClassDoc(SimXMLDocument, "An XML document for scripts to read, build and save; its methods work on a "
                                "stack of elements, acting on the element on top.");

SimXMLDocument::SimXMLDocument() : mCurrentAttribute(nullptr)
{
}

SimXMLDocument::~SimXMLDocument() = default;

bool SimXMLDocument::onAdd()
{
   // When the parent refuses registration no document is created, so every later call falls back
   // to its no-document result.
   if (!Parent::onAdd())
      return false;
   // Created only when absent, so a repeated onAdd keeps the existing content.
   if (!mDocument)
      mDocument = std::make_unique<TiXmlDocument>();
   return true;
}

void SimXMLDocument::onRemove()
{
   // The stack and the attribute walk are dropped before the document is freed, so no pointer is
   // left into released nodes.
   reset();
   mDocument.reset();
   Parent::onRemove();
}

TiXmlElement* SimXMLDocument::top() const
{
   // Null both for an empty stack and for a null entry on top, so callers handle the two cases
   // alike.
   return mElementStack.empty() ? nullptr : mElementStack.back();
}

TiXmlNode* SimXMLDocument::base() const
{
   // An empty stack means the document itself; otherwise the top entry is returned even when it is
   // null, which blocks child searches and pushNewElement until that entry is popped.
   if (mElementStack.empty())
      return mDocument.get();
   return mElementStack.back();
}

void SimXMLDocument::reset()
{
   // The stack points into the document: it goes first.
   mElementStack.clear();
   mCurrentAttribute = nullptr;
   if (mDocument)
   {
      mDocument->Clear();
      // Clear only removes child nodes, so the load or parse error is cleared separately;
      // otherwise getErrorDesc would keep reporting a failure from older content.
      mDocument->ClearError();
   }
}

bool SimXMLDocument::loadFile(const char* fileName)
{
   reset();
   // The stack is emptied even when loading fails; false comes both from a missing document and
   // from XMLFile::load.
   return mDocument && XMLFile::load(*mDocument, fileName);
}

bool SimXMLDocument::saveFile(const char* fileName)
{
   return mDocument && XMLFile::save(*mDocument, fileName, "SimXMLDocument::saveFile");
}

void SimXMLDocument::parse(const char* text)
{
   // No result is returned: a failed parse shows only through getErrorDesc, and the console method
   // answers 1 either way.
   reset();
   if (mDocument)
      XMLFile::parse(*mDocument, text, "SimXMLDocument::parse");
}

const char* SimXMLDocument::getErrorDesc() const
{
   return mDocument ? mDocument->ErrorDesc() : "No document";
}

void SimXMLDocument::clearError()
{
   if (mDocument)
      mDocument->ClearError();
}

bool SimXMLDocument::pushFirstChildElement(const char* name)
{
   mCurrentAttribute = nullptr;
   TiXmlNode* node = base();
   TiXmlElement* child = node ? node->FirstChildElement(name) : nullptr;
   // On failure the stack is left as it was.
   if (!child)
      return false;
   mElementStack.push_back(child);
   return true;
}

bool SimXMLDocument::pushChildElement(S32 index)
{
   mCurrentAttribute = nullptr;
   TiXmlNode* node = base();
   if (!node || index < 0)
      return false;
   // The index counts element children only; text and comments between them are skipped. For
   // children <a/>, text, <b/>, <c/>, index 2 selects <c/>.
   TiXmlElement* child = node->FirstChildElement();
   for (S32 i = 0; child && i < index; i++)
      child = child->NextSiblingElement();
   if (!child)
      return false;
   mElementStack.push_back(child);
   return true;
}

bool SimXMLDocument::nextSiblingElement(const char* name)
{
   mCurrentAttribute = nullptr;
   TiXmlElement* element = top();
   if (!element)
      return false;
   // The top entry is replaced rather than pushed, so walking siblings keeps the stack depth; the
   // search starts after the current element, so it never returns that element again.
   mElementStack.back() = element->NextSiblingElement(name);
   return mElementStack.back() != nullptr;
}

const char* SimXMLDocument::elementValue() const
{
   TiXmlElement* element = top();
   // For an element, Value() is its tag name, not its text.
   return element ? element->Value() : "";
}

void SimXMLDocument::popElement()
{
   // Popping an empty stack is ignored.
   if (!mElementStack.empty())
      mElementStack.pop_back();
}

const char* SimXMLDocument::attribute(const char* name) const
{
   TiXmlElement* element = top();
   const char* value = element ? element->Attribute(name) : nullptr;
   // A missing attribute and a missing element both give "", so attributeF32 and attributeS32
   // convert an empty string in those cases.
   return value ? value : "";
}

bool SimXMLDocument::attributeExists(const char* name) const
{
   TiXmlElement* element = top();
   return element && element->Attribute(name);
}

const char* SimXMLDocument::firstAttribute()
{
   TiXmlElement* element = top();
   // Starts the forward walk that nextAttribute continues; calling it again restarts from the
   // first attribute.
   mCurrentAttribute = element ? element->FirstAttribute() : nullptr;
   return mCurrentAttribute ? mCurrentAttribute->Name() : "";
}

const char* SimXMLDocument::lastAttribute()
{
   TiXmlElement* element = top();
   // Starts the backward walk that prevAttribute continues.
   mCurrentAttribute = element ? element->LastAttribute() : nullptr;
   return mCurrentAttribute ? mCurrentAttribute->Name() : "";
}

const char* SimXMLDocument::nextAttribute()
{
   // Past the end the walk stays null, so further calls keep answering "" until firstAttribute or
   // lastAttribute restarts it.
   if (mCurrentAttribute)
      mCurrentAttribute = mCurrentAttribute->Next();
   return mCurrentAttribute ? mCurrentAttribute->Name() : "";
}

const char* SimXMLDocument::prevAttribute()
{
   if (mCurrentAttribute)
      mCurrentAttribute = mCurrentAttribute->Previous();
   return mCurrentAttribute ? mCurrentAttribute->Name() : "";
}

void SimXMLDocument::setAttribute(const char* name, const char* value)
{
   // Without a top element nothing is written; an existing attribute of that name takes the new
   // value.
   if (TiXmlElement* element = top())
      element->SetAttribute(name, value);
}

void SimXMLDocument::setObjectAttributes(const char* objectId)
{
   TiXmlElement* element = top();
   // Needs a non-empty object id and a top element; lacking either, the call does nothing.
   if (!objectId || !objectId[0] || !element)
      return;
   SimObject* object = Sim::findObject(objectId);
   if (!object)
      return;

   const char* name = object->getName();
   // An unnamed object gets an empty Name attribute rather than none.
   element->SetAttribute("Name", name ? name : "");
   AbstractClassRep* rep = object->getClassRep();
   if (!rep)
      return;
   for (const ClassField* entry : rep->getAllFields())
   {
      const ClassField& field = *entry;
      // Group markers and deprecated fields have negative types.
      if (field.type < 0 || field.elementCount != 1 || !field.fieldName)
         continue;
      // Reads the field's current value straight from the object's memory at its registered
      // offset, formatted by its console type.
      const char* value =
         Con::getData(field.type, reinterpret_cast<U8*>(object) + field.offset, 0, field.table, field.flags);
      if (!SimPersist::shouldWriteField(field.fieldName, value))
         continue;
      // The buffer holds four output characters per input character plus a terminator, and is then
      // trimmed to the written length so the attribute carries no trailing zeros.
      std::string escaped(strlen(value) * 4 + 1, '\0');
      Con::expandEscape(&escaped[0], value);
      escaped.resize(strlen(escaped.c_str()));
      // The escaped text is tested again, so a field is kept only when both its raw and its
      // escaped value pass shouldWriteField.
      if (!SimPersist::shouldWriteField(field.fieldName, escaped.c_str()))
         continue;
      ConsoleBaseType* type = ConsoleBaseType::getType(field.type);
      TiXmlElement property("Property");
      property.SetAttribute("name", field.fieldName);
      // Fields whose type has no registered name are labelled TypeString.
      property.SetAttribute("type", type && type->getTypeName() ? type->getTypeName() : "TypeString");
      property.SetAttribute("data", escaped.c_str());
      // InsertEndChild stores a copy, so the local element may go out of scope.
      element->InsertEndChild(property);
   }
}

void SimXMLDocument::pushNewElement(const char* name)
{
   TiXmlNode* parent = base();
   if (!parent)
      return;
   // The temporary is copied into the tree; the pointer to that copy is what gets pushed.
   TiXmlNode* inserted = parent->InsertEndChild(TiXmlElement(name));
   if (TiXmlElement* element = inserted ? inserted->ToElement() : nullptr)
      mElementStack.push_back(element);
}

void SimXMLDocument::addNewElement(const char* name)
{
   if (!mDocument)
      return;
   // With fewer than two entries the new element goes to the document level.
   if (mElementStack.size() < 2)
   {
      // With stack [root] the new element becomes a document-level sibling of root and is pushed,
      // giving [root, new]; an empty stack gives [new].
      TiXmlNode* inserted = mDocument->InsertEndChild(TiXmlElement(name));
      if (TiXmlElement* element = inserted ? inserted->ToElement() : nullptr)
         mElementStack.push_back(element);
      return;
   }
   // Otherwise the element is appended under the entry below top and replaces top, becoming the
   // current element's next sibling: stack [root, a] turns into [root, b], with b after a inside
   // root.
   TiXmlElement* parent = mElementStack[mElementStack.size() - 2];
   if (!parent)
      return;
   TiXmlNode* inserted = parent->InsertEndChild(TiXmlElement(name));
   if (TiXmlElement* element = inserted ? inserted->ToElement() : nullptr)
      mElementStack.back() = element;
}

void SimXMLDocument::addHeader()
{
   // The declaration is appended after existing content, so it leads the file only when added
   // before anything else.
   if (mDocument)
      mDocument->InsertEndChild(TiXmlDeclaration("1.0", "utf-8", "yes"));
}

void SimXMLDocument::addComment(const char* comment)
{
   if (!mDocument)
      return;
   TiXmlComment node;
   node.SetValue(comment);
   // The comment goes to the document's end whatever the stack holds.
   mDocument->InsertEndChild(node);
}

const char* SimXMLDocument::readComment(S32 index)
{
   mCurrentAttribute = nullptr;
   TiXmlNode* node = base();
   if (!node || index < 0)
      return "";
   // Unlike pushChildElement, the index counts every child node: for children <a/> and <!--x-->,
   // index 1 gives "x" while index 0 gives "" because <a/> is no comment.
   TiXmlNode* child = node->FirstChild();
   for (S32 i = 0; child && i < index; i++)
      child = child->NextSibling();
   if (!child || child->Type() != TiXmlNode::TINYXML_COMMENT)
      return "";
   return child->Value();
}

void SimXMLDocument::addText(const char* text)
{
   if (TiXmlElement* element = top())
      element->InsertEndChild(TiXmlText(text));
}

const char* SimXMLDocument::getText() const
{
   TiXmlElement* element = top();
   // Only the first child is examined: an element that starts with a child element gives "" even
   // when text follows.
   TiXmlNode* child = element ? element->FirstChild() : nullptr;
   if (!child || !child->ToText())
      return "";
   return child->Value();
}

void SimXMLDocument::removeText()
{
   TiXmlElement* element = top();
   TiXmlNode* child = element ? element->FirstChild() : nullptr;
   // Only a leading text node is removed; later text children remain.
   if (child && child->ToText())
      element->RemoveChild(child);
}

namespace
{
   const S32 IndentWidth = 40;

   // The last min(2 x depth, 40) characters of a 40-character text.
   const char* indentTail(const char* text, S32 depth)
   {
      // Two characters per level, capped at 40: depth 0 points at the terminator and prints
      // nothing, depth 3 gives the last 6 characters, depth 20 and deeper the whole text.
      const S32 length = depth * 2 < IndentWidth ? depth * 2 : IndentWidth;
      return text + IndentWidth - length;
   }

   const char* nodePrefix(S32 depth)
   {
      // Spaces ending in "+ ", so depth 1 prints just "+ " and each further level adds two spaces
      // in front.
      static const char text[] = "                                      + ";
      return indentTail(text, depth);
   }

   const char* attributePrefix(S32 depth)
   {
      // Attribute lines use spaces only and are indented one level deeper than their element.
      static const char text[] = "                                        ";
      return indentTail(text, depth);
   }
}

void SimXMLDocument::dumpNode(const TiXmlNode* node, S32 depth) const
{
   const char* prefix = nodePrefix(depth);
   // Each node prints one line at its depth, elements also list their attributes, then the
   // children recurse one level deeper.
   switch (node->Type())
   {
   case TiXmlNode::TINYXML_DOCUMENT:
      Con::printf("%sDocument", prefix);
      break;
   case TiXmlNode::TINYXML_ELEMENT:
      Con::printf("%sElement [%s]", prefix, node->Value());
      for (const TiXmlAttribute* a = node->ToElement()->FirstAttribute(); a; a = a->Next())
         Con::printf("%s%s: value=[%s]", attributePrefix(depth + 1), a->Name(), a->Value());
      break;
   case TiXmlNode::TINYXML_COMMENT:
      Con::printf("%sComment: [%s]", prefix, node->Value());
      break;
   case TiXmlNode::TINYXML_TEXT:
      Con::printf("%sText: [%s]", prefix, node->Value());
      break;
   case TiXmlNode::TINYXML_DECLARATION:
      Con::printf("%sDeclaration", prefix);
      break;
   default:
      Con::printf("%sUnknown", prefix);
      break;
   }
   for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
      dumpNode(child, depth + 1);
}

void SimXMLDocument::dump() const
{
   // Starts at depth 0, so the document line has no prefix and its top-level children print with
   // "+ ".
   if (mDocument)
      dumpNode(mDocument.get(), 0);
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(SimXMLDocument, reset, void, 2, 2, "Set this to default state at construction.")
{
   // reset and clear run the same member.
   object->reset();
}

ConsoleMethod(SimXMLDocument, clear, void, 2, 2, "Clear contents of XML document.")
{
   object->reset();
}

ConsoleMethod(SimXMLDocument, loadFile, S32, 3, 3, "Load file from given filename.")
{
   // The boolean result reaches scripts as 1 or 0.
   return object->loadFile(argv[2]) ? 1 : 0;
}

ConsoleMethod(SimXMLDocument, saveFile, S32, 3, 3, "Save file to given filename.")
{
   return object->saveFile(argv[2]) ? 1 : 0;
}

ConsoleMethod(SimXMLDocument, parse, S32, 3, 3, "Create document from XML string.")
{
   object->parse(argv[2]);
   return 1;
}

ConsoleMethod(SimXMLDocument, getErrorDesc, const char*, 2, 2, "Get current error description.")
{
   return object->getErrorDesc();
}

ConsoleMethod(SimXMLDocument, clearError, void, 2, 2, "Clear error description.")
{
   object->clearError();
}

ConsoleMethod(SimXMLDocument, pushFirstChildElement, bool, 3, 3,
              "Push first child element with given name onto stack.")
{
   return object->pushFirstChildElement(argv[2]);
}

ConsoleMethod(SimXMLDocument, pushChildElement, bool, 3, 3, "Push the child element at the given index onto stack.")
{
   // The index argument is converted with dAtoi, so negative values fail in pushChildElement.
   return object->pushChildElement(dAtoi(argv[2]));
}

ConsoleMethod(SimXMLDocument, nextSiblingElement, bool, 3, 3,
              "Set top element on stack to next element with given name.")
{
   return object->nextSiblingElement(argv[2]);
}

ConsoleMethod(SimXMLDocument, elementValue, const char*, 2, 2, "Get element value if it exists (string).")
{
   return object->elementValue();
}

ConsoleMethod(SimXMLDocument, popElement, void, 2, 2, "Pop last element off of stack.")
{
   object->popElement();
}

ConsoleMethod(SimXMLDocument, attribute, const char*, 3, 3, "Get attribute value if it exists (string).")
{
   return object->attribute(argv[2]);
}

ConsoleMethod(SimXMLDocument, attributeF32, F32, 3, 3, "Get attribute value if it exists (float).")
{
   return dAtof(object->attribute(argv[2]));
}

ConsoleMethod(SimXMLDocument, attributeS32, S32, 3, 3, "Get attribute value if it exists (int).")
{
   return dAtoi(object->attribute(argv[2]));
}

ConsoleMethod(SimXMLDocument, attributeExists, bool, 3, 3, "Get true if named attribute exists.")
{
   return object->attributeExists(argv[2]);
}

ConsoleMethod(SimXMLDocument, firstAttribute, const char*, 2, 2,
              "Obtain the name of the current element's first attribute.")
{
   return object->firstAttribute();
}

ConsoleMethod(SimXMLDocument, lastAttribute, const char*, 2, 2,
              "Obtain the name of the current element's last attribute.")
{
   return object->lastAttribute();
}

ConsoleMethod(SimXMLDocument, nextAttribute, const char*, 2, 2,
              "Get the name of the next attribute for the current element after a call to firstAttribute().")
{
   return object->nextAttribute();
}

ConsoleMethod(SimXMLDocument, prevAttribute, const char*, 2, 2,
              "Get the name of the previous attribute for the current element after a call to lastAttribute().")
{
   return object->prevAttribute();
}

ConsoleMethod(SimXMLDocument, setAttribute, void, 4, 4, "Set attribute of top stack element to given value.")
{
   object->setAttribute(argv[2], argv[3]);
}

ConsoleMethod(SimXMLDocument, setObjectAttributes, void, 3, 3,
              "(SimObject object)Gives the top stack element a Name attribute (the object's name) and a "
              "Property child element (name, type, data) for each single-valued field the object would "
              "save.")
{
   object->setObjectAttributes(argv[2]);
}

ConsoleMethod(SimXMLDocument, pushNewElement, void, 3, 3,
              "Create new element as child of current stack element and push new element on to stack.")
{
   object->pushNewElement(argv[2]);
}

ConsoleMethod(SimXMLDocument, addNewElement, void, 3, 3,
              "Create new element as child of current stack element and push new element on to stack.")
{
   object->addNewElement(argv[2]);
}

ConsoleMethod(SimXMLDocument, addHeader, void, 2, 2, "Add XML header to document.")
{
   object->addHeader();
}

ConsoleMethod(SimXMLDocument, addComment, void, 3, 3, "Add the given comment as a child of current stack element.")
{
   object->addComment(argv[2]);
}

ConsoleMethod(SimXMLDocument, readComment, const char*, 3, 3, "Returns the comment at the specified index.")
{
   return object->readComment(dAtoi(argv[2]));
}

ConsoleMethod(SimXMLDocument, addText, void, 3, 3, "Add the given text as a child of current stack element.")
{
   object->addText(argv[2]);
}

ConsoleMethod(SimXMLDocument, addData, void, 3, 3, "Add the given text as a child of current stack element.")
{
   // addData and getData are alternative names for addText and getText.
   object->addText(argv[2]);
}

ConsoleMethod(SimXMLDocument, getText, const char*, 2, 2, "Gets the text from the current stack element.")
{
   return object->getText();
}

ConsoleMethod(SimXMLDocument, getData, const char*, 2, 2, "Gets the text from the current stack element.")
{
   return object->getText();
}

ConsoleMethod(SimXMLDocument, removeText, void, 2, 2, "Remove any text on the current stack element.")
{
   object->removeText();
}

ConsoleMethod(SimXMLDocument, dump, void, 2, 2, "Dump the current document to the console.")
{
   object->dump();
}
