/*
 * Holds the ad manifest that scripts pass in as XML text inside a console variable, and answers
 * script look-ups from it. loadManifest parses the text into the owned TinyXML document and keeps
 * a pointer to its top-level "dynamicads" element. Every later query goes through that pointer:
 * section picks a child section by name, and the helpers count, index or search that section's
 * child elements. When there is no manifest, each answer is "" or 0. isValidBillboard is the only
 * call that writes to the document.
 */
#include "learning/dynamicAdsInterface.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

#include "console/consoleObject.h"
#include "learning/xmlFile.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(DynamicAdsInterface);
ConsoleClassDoc(DynamicAdsInterface,
                "The billboards, ad slots and messages of the game worlds, read from the web service's "
                "manifest that scripts hand over as text; scripts ask it what to show where.");

namespace
{
   // The text of the element's first child when that child is text.
   TiXmlText* elementText(const TiXmlElement* element)
   {
      // FirstChild is not const, hence the const_cast. A null element or an element with no
      // children gives null, and so does a first child that is an element rather than text.
      TiXmlNode* child = element ? const_cast<TiXmlElement*>(element)->FirstChild() : nullptr;
      return child ? child->ToText() : nullptr;
   }

   // Gives "" when the element is null or its first child is not text. Any other result points
   // into the document and stays valid only until the next load.
   const char* textOf(const TiXmlElement* element)
   {
      const TiXmlText* text = elementText(element);
      return text ? text->Value() : "";
   }
}

DynamicAdsInterface::DynamicAdsInterface() : mDocument(std::make_unique<TiXmlDocument>())
{
}

DynamicAdsInterface::~DynamicAdsInterface() = default;

bool DynamicAdsInterface::loadManifest(const char* varName)
{
   // A null name is treated as empty text and takes the error path below.
   const char* text = varName ? Con::getVariable(varName) : "";
   if (!text || !*text)
   {
      Con::errorf("DynamicAdsInterface: unable to locate data in variable %s!", varName ? varName : "");
      return false;
   }
   // The old manifest is dropped before parsing, so a failed load leaves none behind.
   mManifestRoot = nullptr;
   mDocument->Clear();
   mDocument->ClearError();
   const std::string source = std::string("DynamicAdsInterface::loadManifest (") + varName + ")";
   // The root is looked for only after a successful parse, and it must be a top-level element
   // named "dynamicads".
   if (XMLFile::parse(*mDocument, text, source.c_str()))
      mManifestRoot = mDocument->FirstChildElement("dynamicads");
   if (!mManifestRoot)
   {
      // Clearing the document here means a failed load keeps no partial tree around.
      mDocument->Clear();
      return false;
   }
   return true;
}

TiXmlElement* DynamicAdsInterface::section(const char* name) const
{
   // Only the first child with this name counts; any later sections of the same name are ignored.
   return mManifestRoot ? mManifestRoot->FirstChildElement(name) : nullptr;
}

S32 DynamicAdsInterface::countSection(const char* name) const
{
   // Every child element of the section is counted, whatever its tag name.
   S32 count = 0;
   if (const TiXmlElement* list = section(name))
      for (const TiXmlElement* element = list->FirstChildElement(); element; element = element->NextSiblingElement())
         count++;
   return count;
}

const char* DynamicAdsInterface::textAt(const char* sectionName, S32 index) const
{
   // Indexing counts child elements only. Example: index 2 drops to 1 at the first element and to
   // 0 at the second, then matches the third. An index past the end gives "".
   const TiXmlElement* list = section(sectionName);
   if (!list || index < 0)
      return "";
   for (const TiXmlElement* element = list->FirstChildElement(); element; element = element->NextSiblingElement())
      if (index-- == 0)
         return textOf(element);
   return "";
}

const TiXmlElement* DynamicAdsInterface::findByAttribute(const char* sectionName, const char* attribute,
                                                         const char* value) const
{
   // Elements without the attribute are skipped. The first exact, case-sensitive match wins.
   if (const TiXmlElement* list = section(sectionName))
      for (const TiXmlElement* element = list->FirstChildElement(); element; element = element->NextSiblingElement())
      {
         const char* own = element->Attribute(attribute);
         if (own && !strcmp(own, value))
            return element;
      }
   return nullptr;
}

const char* DynamicAdsInterface::getVersion() const
{
   // The version is the "version" attribute of the root element, or "" when that attribute is
   // missing.
   const char* version = mManifestRoot ? mManifestRoot->Attribute("version") : nullptr;
   return version ? version : "";
}

const char* DynamicAdsInterface::getBillboard(const char* world, const char* game) const
{
   // Both attributes must be present and equal to the arguments. The first such billboard wins.
   if (const TiXmlElement* list = section("billboards"))
      for (const TiXmlElement* element = list->FirstChildElement(); element; element = element->NextSiblingElement())
      {
         const char* ownWorld = element->Attribute("world");
         const char* ownGame = element->Attribute("game");
         if (ownWorld && ownGame && !strcmp(ownWorld, world) && !strcmp(ownGame, game))
            return textOf(element);
      }
   return "";
}

const char* DynamicAdsInterface::getAdLink(const char* slot) const
{
   // getAd and getAdLink both use the first advert whose slot matches, so they describe the same
   // element.
   const TiXmlElement* ad = findByAttribute("ads", "slot", slot);
   const char* link = ad ? ad->Attribute("link") : nullptr;
   return link ? link : "";
}

const char* DynamicAdsInterface::getAd(const char* slot) const
{
   return textOf(findByAttribute("ads", "slot", slot));
}

const char* DynamicAdsInterface::getMessage(const char* location) const
{
   return textOf(findByAttribute("messages", "location", location));
}

bool DynamicAdsInterface::isValidBillboard(const char* fileName)
{
   // With no billboards section the answer is true. A section with no entries, or only empty ones,
   // gives false.
   TiXmlElement* list = section("billboards");
   if (!list)
      return true;
   std::string name = fileName ? fileName : "";
   // The lower-casing runs in place in the string's own buffer.
   Platform::stringToLower(&name[0]);
   for (TiXmlElement* element = list->FirstChildElement(); element; element = element->NextSiblingElement())
   {
      TiXmlText* text = elementText(element);
      if (!text || !*text->Value())
         continue;
      std::string picture = text->Value();
      Platform::stringToLower(&picture[0]);
      // The lower-cased text is written back into the document, so later getBillboard answers come
      // back lower-case.
      text->SetValue(picture.c_str());
      // This is a substring test. Example: "Art/Sky_Ad.PNG" becomes "art/sky_ad.png", which
      // contains a billboard text "sky_ad".
      if (name.find(picture) != std::string::npos)
         return true;
   }
   return false;
}

void DynamicAdsInterface::dump() const
{
   // Only the message count is printed.
   Con::printf("\nDynamic Ads");
   Con::printf("   Message count = %d", getMessageCount());
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(DynamicAdsInterface, loadManifest, bool, 3, 3, "(string varName)")
{
   // argv[2] is the first script argument, because argv[0] and argv[1] hold the method name and
   // the object.
   return object->loadManifest(argv[2]);
}

ConsoleMethod(DynamicAdsInterface, getVersion, const char*, 2, 2,
              "()Returns the version text of the loaded advert file.")
{
   return object->getVersion();
}

ConsoleMethod(DynamicAdsInterface, getBillboardCount, S32, 2, 2, "()Returns the number of loaded billboards.")
{
   return object->getBillboardCount();
}

ConsoleMethod(DynamicAdsInterface, getBillboard, const char*, 4, 4,
              "(string world, string game)Returns the text of the billboard whose world and game "
              "attributes are these, \"\" when none.")
{
   return object->getBillboard(argv[2], argv[3]);
}

ConsoleMethod(DynamicAdsInterface, getBillboardByIdx, const char*, 3, 3,
              "(int index)Returns the text of the billboard at that index (from 0), \"\" past the last.")
{
   return object->getBillboardByIdx(dAtoi(argv[2]));
}

ConsoleMethod(DynamicAdsInterface, isValidBillboard, bool, 3, 3,
              "(string fileName)True when the file name, lower-cased, contains a billboard's text, or "
              "when there is no manifest or no billboard; the billboard texts are lower-cased from then on.")
{
   return object->isValidBillboard(argv[2]);
}

ConsoleMethod(DynamicAdsInterface, getAdCount, S32, 2, 2, "()Returns the number of loaded adverts.")
{
   return object->getAdCount();
}

// The argument of the next two is a slot name.
ConsoleMethod(DynamicAdsInterface, getAdLink, const char*, 3, 3,
              "(string slot)Returns the link attribute of the advert whose slot attribute is this, \"\" when "
              "none.")
{
   return object->getAdLink(argv[2]);
}

ConsoleMethod(DynamicAdsInterface, getAd, const char*, 3, 3,
              "(string slot)Returns the text of the advert whose slot attribute is this, \"\" when none.")
{
   return object->getAd(argv[2]);
}

ConsoleMethod(DynamicAdsInterface, getAdByIdx, const char*, 3, 3,
              "(int index)Returns the text of the advert at that index (from 0), \"\" past the last.")
{
   return object->getAdByIdx(dAtoi(argv[2]));
}

ConsoleMethod(DynamicAdsInterface, getMessageCount, S32, 2, 2, "()Returns the number of loaded messages.")
{
   return object->getMessageCount();
}

ConsoleMethod(DynamicAdsInterface, getMessage, const char*, 3, 3,
              "(string location)Returns the text of the message whose location attribute is this, \"\" "
              "when none.")
{
   return object->getMessage(argv[2]);
}

ConsoleMethod(DynamicAdsInterface, dump, void, 2, 2,
              "()Prints the loaded adverts, billboards and messages to the console.")
{
   object->dump();
}
