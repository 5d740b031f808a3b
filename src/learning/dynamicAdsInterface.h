#ifndef LEARNING_DYNAMICADSINTERFACE_H
#define LEARNING_DYNAMICADSINTERFACE_H

// Billboards, ad slots and messages of the game worlds, as the web service's
// manifest ("dynamicads" root, handed over as text in a script variable)
// names them. The parsed document is kept; every answer is read from it.
// Main thread only.

#include <memory>

#include "console/simObject.h"

class TiXmlDocument;
class TiXmlElement;

class DynamicAdsInterface : public SimObject
{
   typedef SimObject Parent;

public:
   DynamicAdsInterface();
   ~DynamicAdsInterface() override;
   DeclareConsoleClass(DynamicAdsInterface);

   // Replaces the manifest with the text of the named variable; false (and
   // no manifest) when the text has no "dynamicads" element.
   bool loadManifest(const char* varName);
   bool hasManifest() const { return mManifestRoot != nullptr; }

   // Look-ups answer "" or 0 without a manifest, a section or a match.
   // Attribute values compare exactly.
   const char* getVersion() const;
   S32 getBillboardCount() const { return countSection("billboards"); }
   S32 getAdCount() const { return countSection("ads"); }
   S32 getMessageCount() const { return countSection("messages"); }
   const char* getBillboard(const char* world, const char* game) const;
   const char* getBillboardByIdx(S32 index) const { return textAt("billboards", index); }
   const char* getAdByIdx(S32 index) const { return textAt("ads", index); }
   const char* getAdLink(const char* slot) const;
   const char* getAd(const char* slot) const;
   const char* getMessage(const char* location) const;

   // True without a manifest or billboards; else whether the lower-cased
   // file name contains a billboard's text. Lower-cases the billboard texts
   // in the document, so later look-ups answer them in lower case.
   bool isValidBillboard(const char* fileName);

   void dump() const;

private:
   TiXmlElement* section(const char* name) const;
   S32 countSection(const char* name) const;
   const char* textAt(const char* sectionName, S32 index) const;
   // The first child of the section whose attribute equals value.
   const TiXmlElement* findByAttribute(const char* sectionName, const char* attribute, const char* value) const;

   std::unique_ptr<TiXmlDocument> mDocument;
   TiXmlElement* mManifestRoot = nullptr;
};

#endif
