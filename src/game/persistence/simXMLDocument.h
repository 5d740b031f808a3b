#ifndef GAME_PERSISTENCE_SIMXMLDOCUMENT_H
#define GAME_PERSISTENCE_SIMXMLDOCUMENT_H

// An XML document for scripts. Navigation and editing work on a stack of
// elements: every method acts on the top element, or on the document itself
// while the stack is empty ("base"). A failed nextSiblingElement leaves a
// null top that only popElement removes.

#include <memory>
#include <string>
#include <vector>

#include "console/simObject.h"

class TiXmlAttribute;
class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

class SimXMLDocument : public SimObject
{
   typedef SimObject Parent;

public:
   SimXMLDocument();
   ~SimXMLDocument() override;
   DeclareConsoleClass(SimXMLDocument);

   // The document lives from onAdd to onRemove.
   bool onAdd() override;
   void onRemove() override;

   // Empties the document, its error state, the stack and the attribute walk.
   void reset();
   bool loadFile(const char* fileName);
   bool saveFile(const char* fileName);
   void parse(const char* text);
   // "No document" before onAdd.
   const char* getErrorDesc() const;
   void clearError();

   bool pushFirstChildElement(const char* name);
   bool pushChildElement(S32 index);
   bool nextSiblingElement(const char* name);
   const char* elementValue() const;
   void popElement();

   // "" when there is no top or no such attribute.
   const char* attribute(const char* name) const;
   bool attributeExists(const char* name) const;
   const char* firstAttribute();
   const char* lastAttribute();
   const char* nextAttribute();
   const char* prevAttribute();
   void setAttribute(const char* name, const char* value);
   // "Name" and one "Property" child per single-element class field.
   void setObjectAttributes(const char* objectId);

   void pushNewElement(const char* name);
   void addNewElement(const char* name);
   void addHeader();
   // Always a child of the document.
   void addComment(const char* comment);
   const char* readComment(S32 index);
   void addText(const char* text);
   const char* getText() const;
   void removeText();
   void dump() const;

   TiXmlDocument* getDocument() const { return mDocument.get(); }
   S32 getStackDepth() const { return S32(mElementStack.size()); }

private:
   // Null when the top entry is null.
   TiXmlNode* base() const;
   TiXmlElement* top() const;
   void dumpNode(const TiXmlNode* node, S32 depth) const;

   std::unique_ptr<TiXmlDocument> mDocument;
   std::vector<TiXmlElement*> mElementStack; // not owned
   TiXmlAttribute* mCurrentAttribute;
};

#endif
