/*
 * Keeps a rewards catalogue read from XML: categories that own their reward records, and
 * id-to-text lists of colours and reward levels. loadManifest builds the catalogue from a file,
 * appending to what is already held; loadManifestUpdate rewrites only records already present,
 * from XML held in a console variable. Queries walk the categories in load order, getProperty
 * remembers the last record it found, and clear drops the categories together with that remembered
 * pointer. Stored credentials are passed to RequestSigning to build request headers, and the
 * console methods at the end wrap each call, copying string results into the console return
 * buffer.
 */
#include "learning/rewardsInterface.h"

#include <tinyxml.h>

#include <cstring>

#include "console/consoleObject.h"
#include "learning/requestSigning.h"
#include "learning/xmlFile.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(RewardsInterface);
ConsoleClassDoc(RewardsInterface, "The rewards catalogue of the shop and locker screens: categories, colours "
                                  "and reward levels loaded from a manifest file and updated by the server. "
                                  "It also keeps the player's credentials and signs web requests with them.");

namespace
{
   // Copies the text, terminator included, into the console's return buffer so the result outlives
   // the temporary std::string it came from.
   const char* returnText(const std::string& text)
   {
      char* buffer = Con::getReturnBuffer(U32(text.size() + 1));
      memcpy(buffer, text.c_str(), text.size() + 1);
      return buffer;
   }

   // The text of the element's first child when that child is text.
   const char* elementText(const TiXmlElement* element)
   {
      // A null element, or a first child that is not text, gives ""; "<name><b>x</b></name>" reads
      // as "".
      const TiXmlNode* child = element ? element->FirstChild() : nullptr;
      const TiXmlText* text = child ? child->ToText() : nullptr;
      return text ? text->Value() : "";
   }

   void readFlag(const TiXmlElement* element, const char* name, bool& flag)
   {
      // An absent attribute leaves the flag as it was; any present value except a case-insensitive
      // "true" clears it.
      if (const char* value = element->Attribute(name))
         flag = !dStricmp(value, "true");
   }

   void readChildText(const TiXmlElement* element, const char* name, std::string& field)
   {
      // A missing child keeps the old text; a present but empty child sets "".
      if (const TiXmlElement* child = element->FirstChildElement(name))
         field = elementText(child);
   }

   void readChildId(const TiXmlElement* element, const char* name, S32& field)
   {
      // Reads the child's id attribute through dAtoi; with no child or no attribute the field
      // keeps its value.
      const TiXmlElement* child = element->FirstChildElement(name);
      if (const char* value = child ? child->Attribute("id") : nullptr)
         field = dAtoi(value);
   }

   const char* flagText(bool flag) { return flag ? "1" : "0"; }
}

// Serves both a new record and an update: each attribute or child present overwrites its field and
// each absent one keeps it, so a partial update element changes only what it names.
void RewardRecord::read(const TiXmlElement* element)
{
   if (const char* value = element->Attribute("id"))
      id = value;
   readFlag(element, "dependent", dependent);
   readFlag(element, "composite", composite);
   readFlag(element, "uivisible", uiVisible);
   readFlag(element, "purchasable", purchasable);
   readFlag(element, "abovehairlayer", aboveHairLayer);
   readFlag(element, "active", active);
   readChildText(element, "name", name);
   readChildText(element, "displayname", displayName);
   readChildText(element, "tokenvalue", tokenValue);
   readChildText(element, "description", description);
   readChildText(element, "filepath", filePath);
   readChildText(element, "modelfilepath", modelFilePath);
   readChildId(element, "color", colorId);
   readChildId(element, "rewardlevel", levelId);
   readChildId(element, "rewardscope", scopeId);
   readChildText(element, "code", code);
   // A present childrewards element replaces the whole list, even when it holds none; childreward
   // elements without an id are skipped.
   if (const TiXmlElement* children = element->FirstChildElement("childrewards"))
   {
      childRewards.clear();
      for (const TiXmlElement* child = children->FirstChildElement("childreward"); child;
           child = child->NextSiblingElement("childreward"))
         if (const char* childId = child->Attribute("id"))
            childRewards.push_back(gStringTable->insert(childId, true));
   }
}

RewardsInterface::RewardsInterface()
{
}

RewardsInterface::~RewardsInterface() = default;

void RewardsInterface::readVersion(const TiXmlElement* root)
{
   if (const char* value = root->Attribute("ver"))
      mVersion = value;
   // When both attributes are present, version wins because it is read second.
   if (const char* value = root->Attribute("version"))
      mVersion = value;
}

bool RewardsInterface::loadManifest(const char* fileName)
{
   const U32 start = Platform::getRealMilliseconds();
   TiXmlDocument document;
   const TiXmlElement* root = nullptr;
   // A file that fails to load or has no rewarddetails root yields one error and adds nothing.
   if (XMLFile::load(document, fileName))
      root = document.FirstChildElement("rewarddetails");
   if (!root)
   {
      Con::errorf("RewardsManifest: unable to load (%s)", fileName ? fileName : "");
      return false;
   }
   readVersion(root);

   // Categories are appended, not replaced, so loading a manifest twice holds each reward twice
   // and lookups find the first copy.
   if (const TiXmlElement* section = root->FirstChildElement("rewardcategories"))
   {
      for (const TiXmlElement* element = section->FirstChildElement("rewardcategory"); element;
           element = element->NextSiblingElement("rewardcategory"))
      {
         std::unique_ptr<RewardCategory> category = std::make_unique<RewardCategory>();
         const char* dependent = element->Attribute("dependent");
         // Only a case-insensitive "True" sets dependent; absent means false.
         category->dependent = dependent && !dStricmp(dependent, "True");
         // name and code are read before the rewards so that each reward can copy the category
         // code.
         readChildText(element, "name", category->name);
         readChildText(element, "code", category->code);
         for (const TiXmlElement* item = element->FirstChildElement("reward"); item;
              item = item->NextSiblingElement("reward"))
         {
            std::unique_ptr<RewardRecord> reward = std::make_unique<RewardRecord>();
            reward->read(item);
            reward->categoryCode = category->code;
            category->rewards.push_back(std::move(reward));
         }
         // Categories and records sit behind unique_ptr, so growing the vectors never moves a
         // record and a remembered pointer stays valid until clear.
         mCategories.push_back(std::move(category));
      }
   }

   // An element without "id" reads 0 rather than repeating the id before it.
   if (const TiXmlElement* section = root->FirstChildElement("colors"))
      for (const TiXmlElement* element = section->FirstChildElement("color"); element;
           element = element->NextSiblingElement("color"))
         mColors.push_back({dAtoi(XMLFile::readText(element, "id", "0")),
                            gStringTable->insert(elementText(element->FirstChildElement("rgbcode")))});
   // Levels are appended like colours; lookups by id take the first match.
   if (const TiXmlElement* section = root->FirstChildElement("rewardlevels"))
      for (const TiXmlElement* element = section->FirstChildElement("rewardlevel"); element;
           element = element->NextSiblingElement("rewardlevel"))
         mRewardLevels.push_back({dAtoi(XMLFile::readText(element, "id", "0")),
                                  gStringTable->insert(elementText(element->FirstChildElement("name")))});

   // Elapsed real time in seconds, e.g. 1250 ms prints as 1.25.
   Con::printf("Manifest: loaded. (%4.2f s)", F64(Platform::getRealMilliseconds() - start) * 0.001);
   return true;
}

bool RewardsInterface::loadManifestUpdate(const char* varName)
{
   const U32 start = Platform::getRealMilliseconds();
   // A null name reads as empty text and fails like an unset or empty variable.
   const char* text = varName ? Con::getVariable(varName) : "";
   if (!text || !*text)
   {
      Con::errorf("RewardsManifestDelta: unable to locate data in variable %s!", varName ? varName : "");
      return false;
   }
   TiXmlDocument document;
   const std::string source = std::string("RewardsInterface::loadManifestUpdate (") + varName + ")";
   if (!XMLFile::parse(document, text, source.c_str()))
   {
      Con::errorf("RewardsManifestDelta: unable to parse manifest update!");
      return false;
   }
   const TiXmlElement* root = document.FirstChildElement("rewarddetails");
   // Unlike the full manifest, an update must have a rewards element directly under the root.
   const TiXmlElement* rewards = root ? root->FirstChildElement("rewards") : nullptr;
   if (!rewards)
   {
      Con::errorf("RewardsManifest: unable to parse");
      return false;
   }
   readVersion(root);

   S32 updated = 0;
   for (const TiXmlElement* element = rewards->FirstChildElement("reward"); element;
        element = element->NextSiblingElement("reward"))
   {
      // Only ids already in the catalogue are updated; unknown ids are skipped and never added.
      RewardRecord* reward = findReward(XMLFile::readText(element, "id"));
      if (!reward)
         continue;
      // The record keeps the category code it was loaded with.
      const std::string categoryCode = reward->categoryCode;
      reward->read(element);
      reward->categoryCode = categoryCode;
      updated++;
   }
   Con::printf("LoadManifestDelta: updated %d records in %4.2fs.", updated,
               F64(Platform::getRealMilliseconds() - start) * 0.001);
   return true;
}

void RewardsInterface::dump() const
{
   for (const std::unique_ptr<RewardCategory>& category : mCategories)
   {
      Con::printf("Category: %s", category->code.c_str());
      for (const std::unique_ptr<RewardRecord>& reward : category->rewards)
         Con::printf("   Reward: %s", reward->id.c_str());
   }
}

void RewardsInterface::clear()
{
   mCachedReward = nullptr;
   // Colours, levels, the owned filter and the version stay; the remembered pointer is reset
   // because it points into the records being destroyed.
   mCategories.clear();
}

RewardCategory* RewardsInterface::findCategoryByCode(const char* code) const
{
   // The first category whose code matches exactly, case included.
   for (const std::unique_ptr<RewardCategory>& category : mCategories)
      if (category->code == code)
         return category.get();
   return nullptr;
}

RewardRecord* RewardsInterface::findReward(const char* id) const
{
   // Searches every category in load order; the first record with the id wins.
   for (const std::unique_ptr<RewardCategory>& category : mCategories)
      for (const std::unique_ptr<RewardRecord>& reward : category->rewards)
         if (reward->id == id)
            return reward.get();
   return nullptr;
}

RewardRecord* RewardsInterface::findRewardInCategory(const char* categoryCode, const char* id) const
{
   const RewardCategory* category = findCategoryByCode(categoryCode);
   // An unknown category gives null even when the id exists in another one.
   if (!category)
      return nullptr;
   for (const std::unique_ptr<RewardRecord>& reward : category->rewards)
      if (reward->id == id)
         return reward.get();
   return nullptr;
}

std::string RewardsInterface::getRewardsByParent(const char* parentId) const
{
   std::string list;
   const RewardRecord* parent = findReward(parentId);
   if (!parent)
      return list;
   // Each child id is looked up in the whole catalogue and ids with no record are left out:
   // children a and b with only a known give "a ".
   for (InternedString childId : parent->childRewards)
      if (const RewardRecord* child = findReward(childId))
         list += child->id + " ";
   return list;
}

std::string RewardsInterface::getRewardsByCategory(const char* categoryCode, bool filter) const
{
   std::string list;
   const RewardCategory* category = findCategoryByCode(categoryCode);
   if (!category)
      return list;
   // filter true lists purchasable rewards, false the others; inactive rewards are never listed,
   // and each id is followed by a blank.
   for (const std::unique_ptr<RewardRecord>& reward : category->rewards)
      if (reward->purchasable == filter && reward->active)
         list += reward->id + " ";
   return list;
}

std::string RewardsInterface::getProperty(const char* categoryCode, const char* rewardId, const char* propertyName)
{
   // A remembered reward with the asked id answers even for another category.
   if (mCachedReward && mCachedReward->id != rewardId)
      mCachedReward = nullptr;
   // After a lookup of ("A", "x"), a call with ("B", "x") or with an unknown category returns A's
   // record while x stays remembered.
   if (!mCachedReward)
      mCachedReward = categoryCode ? findRewardInCategory(categoryCode, rewardId) : findReward(rewardId);
   const RewardRecord* reward = mCachedReward;
   if (!reward)
      return "";

   // Property names compare case-insensitively; an unknown name gives "".
   auto is = [propertyName](const char* name) { return !dStricmp(propertyName, name); };
   if (is("id"))
      return reward->id;
   if (is("name"))
      return reward->name;
   if (is("tokenvalue"))
      return reward->tokenValue;
   if (is("category"))
      return reward->categoryCode;
   if (is("filepath"))
      return reward->filePath;
   if (is("modelfilepath"))
      return reward->modelFilePath;
   if (is("displayname"))
      return reward->displayName;
   if (is("description"))
      return reward->description;
   // color and level resolve the stored id through the manifest lists, first match winning; an id
   // with no entry gives "", while colorid and levelid give the number regardless.
   if (is("color"))
   {
      for (const IdText& color : mColors)
         if (color.id == reward->colorId)
            return color.text;
      return "";
   }
   if (is("level"))
   {
      for (const IdText& level : mRewardLevels)
         if (level.id == reward->levelId)
            return level.text;
      return "";
   }
   if (is("colorid"))
      return std::to_string(reward->colorId);
   if (is("levelid"))
      return std::to_string(reward->levelId);
   if (is("code"))
      return reward->code;
   // Flags read as "1" or "0".
   if (is("abovehairlayer"))
      return flagText(reward->aboveHairLayer);
   if (is("uivisible"))
      return flagText(reward->uiVisible);
   if (is("purchasable"))
      return flagText(reward->purchasable);
   if (is("active"))
      return flagText(reward->active);
   return "";
}

void RewardsInterface::setOwnedRewardsFilter(const char* rewardIdList)
{
   // Each call replaces the previous filter; a null or empty list leaves it empty.
   mOwnedRewards.clear();
   if (!rewardIdList || !*rewardIdList)
      return;
   // One word per blank-separated piece, empty pieces included.
   const char* start = rewardIdList;
   // "a  b" yields a, "" and b, and "a " yields a and ""; each word is interned.
   for (;;)
   {
      const char* blank = strchr(start, ' ');
      const size_t length = blank ? size_t(blank - start) : strlen(start);
      mOwnedRewards.push_back(gStringTable->insert(std::string(start, length).c_str(), true));
      if (!blank)
         break;
      start = blank + 1;
   }
}

void RewardsInterface::setAuthorization(const char* userName, const char* password)
{
   mUserName = userName ? userName : "";
   // Keeps at most the first PasswordLength characters, the same limit sign applies; null
   // arguments store "".
   mPassword.assign(password ? password : "", 0, RequestSigning::PasswordLength);
}

std::string RewardsInterface::addAuthHeader(const char* headers, const char* command, const char* urlPath,
                                            bool withUser) const
{
   // An unset game id is sent as "".
   const char* gameId = Con::getVariable("$RankServer::GameId");
   // withUser false signs with the key alone and leaves the username out, even when credentials
   // are stored.
   return RequestSigning::buildAuthHeader(headers, command, urlPath, gameId ? gameId : "",
                                          withUser ? mUserName.c_str() : nullptr, mPassword.c_str());
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(RewardsInterface, loadManifest, bool, 3, 3, "(string filename) - Load the main manifest file.")
{
   // Script arguments start at argv[2]; argc counts the two entries before them, so one argument
   // means argc 3.
   return object->loadManifest(argv[2]);
}

ConsoleMethod(RewardsInterface, loadManifestUpdate, bool, 3, 3,
              "(string varName) - loads delta manifest from specified variable.")
{
   return object->loadManifestUpdate(argv[2]);
}

ConsoleMethod(RewardsInterface, dump, void, 2, 2, "()Prints the rewards catalogue to the console.")
{
   object->dump();
}

ConsoleMethod(RewardsInterface, clear, void, 2, 2, "()")
{
   object->clear();
}

ConsoleMethod(RewardsInterface, getRewardsByParent, const char*, 3, 3,
              "(parentId) Returns a space delimited list of reward IDs by parent reward ID.")
{
   // The list keeps its trailing blank.
   return returnText(object->getRewardsByParent(argv[2]));
}

ConsoleMethod(RewardsInterface, getRewardsByCategory, const char*, 4, 4,
              "(categoryId, filter) Returns a space delimited list of reward IDs by category.")
{
   // The filter text goes through stringToBool; true lists purchasable rewards.
   return returnText(object->getRewardsByCategory(argv[2], Platform::stringToBool(argv[3])));
}

ConsoleMethod(RewardsInterface, getProperty, const char*, 4, 5, "(categoryId [optional], rewardId, propertyName)")
{
   // With five arguments the first is the category; with four the reward is looked up across all
   // categories.
   if (argc == 5)
      return returnText(object->getProperty(argv[2], argv[3], argv[4]));
   return returnText(object->getProperty(nullptr, argv[2], argv[3]));
}

ConsoleMethod(RewardsInterface, setPriceFilter, void, 3, 3, "(free)")
{
   object->setPriceFilter(Platform::stringToBool(argv[2]));
}

ConsoleMethod(RewardsInterface, setOwnedRewardsFilter, void, 3, 3, "(rewardIdList)")
{
   object->setOwnedRewardsFilter(argv[2]);
}

ConsoleMethod(RewardsInterface, getVersion, const char*, 2, 2, "()")
{
   return returnText(object->getVersion());
}

ConsoleMethod(RewardsInterface, setAuthorization, void, 4, 4, "(username, password)")
{
   object->setAuthorization(argv[2], argv[3]);
}

ConsoleMethod(RewardsInterface, addAuthHeader, const char*, 5, 6, "(headers, command, urlpath, [gamename])")
{
   // A fourth text that is empty counts as absent; its value is not used.
   const bool withUser = argc == 6 && argv[5][0];
   return returnText(object->addAuthHeader(argv[2], argv[3], argv[4], withUser));
}
