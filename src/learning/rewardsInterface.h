#ifndef LEARNING_REWARDSINTERFACE_H
#define LEARNING_REWARDSINTERFACE_H

// The rewards catalogue the shop and locker screens ask: categories of
// rewards, colours and reward levels loaded from a manifest file
// ("rewarddetails" root), updated by deltas that scripts receive as XML text
// in a variable. The same object keeps the player's credentials and signs
// web requests with them. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "console/simObject.h"
#include "core/stringTable.h"

class TiXmlElement;

struct RewardRecord
{
   std::string id;
   bool dependent = false;
   bool composite = false;
   bool uiVisible = false;
   bool purchasable = false;
   bool aboveHairLayer = false;
   bool active = false;
   std::string name;
   std::string displayName;
   std::string tokenValue;
   std::string description;
   std::string filePath;
   std::string modelFilePath;
   S32 colorId = 0;
   S32 levelId = 0;
   S32 scopeId = 1;
   std::string code;
   std::string categoryCode; // set from the holding category, never by a delta
   // Interned case-sensitively: look-ups compare ids exactly.
   std::vector<InternedString> childRewards;

   // Overwrites the fields whose source is present in a "reward" element.
   void read(const TiXmlElement* element);
};

struct RewardCategory
{
   std::string name;
   std::string code;
   bool dependent = false;
   std::vector<std::unique_ptr<RewardRecord>> rewards;
};

class RewardsInterface : public SimObject
{
   typedef SimObject Parent;

public:
   RewardsInterface();
   ~RewardsInterface() override;
   DeclareConsoleClass(RewardsInterface);

   // Appends the file's categories, colours and reward levels.
   bool loadManifest(const char* fileName);
   // Applies the delta held in the named script variable: every reward it
   // names by id takes the attributes and elements the delta gives.
   bool loadManifestUpdate(const char* varName);
   void dump() const;
   // Drops the categories and their rewards; colours, levels, version and
   // credentials stay.
   void clear();

   std::string getRewardsByParent(const char* parentId) const;
   // Active rewards whose purchasable flag equals filter, each followed by a
   // blank.
   std::string getRewardsByCategory(const char* categoryCode, bool filter) const;
   // categoryCode null to search every category.
   std::string getProperty(const char* categoryCode, const char* rewardId, const char* propertyName);

   void setPriceFilter(bool free) { mPriceFilter = free; }
   void setOwnedRewardsFilter(const char* rewardIdList);
   const char* getVersion() const { return mVersion.c_str(); }

   // Keeps the user name whole and the password's first 8 characters.
   void setAuthorization(const char* userName, const char* password);
   // The signed header line, then headers. withUser signs with the password
   // and names the user.
   std::string addAuthHeader(const char* headers, const char* command, const char* urlPath, bool withUser) const;

   // First match in load order; ids and codes compare exactly.
   RewardCategory* findCategoryByCode(const char* code) const;
   RewardRecord* findReward(const char* id) const;
   RewardRecord* findRewardInCategory(const char* categoryCode, const char* id) const;

   S32 getCategoryCount() const { return S32(mCategories.size()); }
   bool getPriceFilter() const { return mPriceFilter; }
   const std::vector<InternedString>& getOwnedRewards() const { return mOwnedRewards; }

private:
   void readVersion(const TiXmlElement* root);

   struct IdText
   {
      S32 id;
      InternedString text;
   };

   std::vector<IdText> mColors;
   std::vector<IdText> mRewardLevels;
   std::vector<std::unique_ptr<RewardCategory>> mCategories;
   RewardRecord* mCachedReward = nullptr; // the reward the last getProperty used
   bool mPriceFilter = false;
   std::vector<InternedString> mOwnedRewards;
   std::string mVersion;
   std::string mUserName;
   std::string mPassword;
};

#endif
