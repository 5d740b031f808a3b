// Fuzz target: the learning-content loaders on outside XML: a topic file of
// the question bank (then a question seed drawn from each topic), a journal
// file, the rewards manifest and a manifest update, the billboard and ad
// manifest, and IML question and answer pages (read, then written back).
// Each loader parses through the guarded XML parse and reads its records
// from the tree; look-ups and dumps then walk what was kept.
//
// Input: byte 0 picks the loader (0 topic, 1 journal, 2 rewards manifest,
// 3 rewards update, 4 ads, 5 IML page); the rest is the XML text. Seeds:
// documents written by fuzz/learningSeeds.cpp and the demo's topic file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "learning/dynamicAdsInterface.h"
#include "learning/imlCanvas.h"
#include "learning/itemBankInterface.h"
#include "learning/journalInterface.h"
#include "learning/rewardsInterface.h"
#include "platform/platform.h"

namespace
{
std::filesystem::path gFolder;
volatile size_t gSink;

void use(const std::string& text)
{
   gSink = gSink + text.size();
}

void use(const char* text)
{
   gSink = gSink + (text ? std::strlen(text) : 0);
}

// The text as a file on the data path, read through the resource manager.
template <class Load> void loadFile(const std::string& text, Load load)
{
   if (FILE* file = std::fopen("c/content.xml", "wb"))
   {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
   }
   ResourceManager::create();
   gResourceManager->addPath("c");
   load("c/content.xml");
   ResourceManager::destroy();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   Sim::init();
   gFolder = std::filesystem::temp_directory_path() / ("kgLearningFuzz-" + std::to_string(std::random_device()()));
   std::filesystem::create_directories(gFolder / "c");
   Platform::setCurrentDirectory(gFolder.string().c_str());
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 1) return 0;
   const U8 loader = data[0];
   // The loaders take zero-terminated text, as files and variables give it.
   std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
   text.resize(std::strlen(text.c_str()));

   switch (loader % 6)
   {
   case 0:
   {
      ItemBankInterface bank;
      loadFile(text, [&](const char* name) { bank.loadTopic(name, "Maths", "pack1", "images"); });
      for (S32 t = 0; t < bank.getTopicCount(); t++)
      {
         const BankTopic* topic = bank.getTopic(t);
         const std::string seed = bank.getQuestionSeed(topic->id, "", 4);
         use(seed);
         use(bank.getNextQuestionSeed(seed.c_str()));
      }
      use(bank.getItemSeed(0, 4));
      bank.dump();
      break;
   }
   case 1:
   {
      JournalInterface journal;
      loadFile(text, [&](const char* name) { journal.load(name); });
      const std::string levels = journal.getLevelList();
      use(levels);
      use(journal.getTopicList(levels.c_str()));
      for (S32 id = 0; id < 4; id++)
         gSink = gSink + size_t(journal.getPageCount(id) + journal.getIdBySkill(id));
      journal.dump();
      break;
   }
   case 2:
   case 3:
   {
      RewardsInterface rewards;
      if (loader % 6 == 2)
         loadFile(text, [&](const char* name) { rewards.loadManifest(name); });
      else
      {
         Con::setVariable("$FuzzRewards", text.c_str());
         rewards.loadManifestUpdate("$FuzzRewards");
      }
      use(rewards.getVersion());
      use(rewards.getRewardsByParent(""));
      use(rewards.getRewardsByCategory("", false));
      use(rewards.getProperty("", "", "name"));
      rewards.dump();
      break;
   }
   case 4:
   {
      DynamicAdsInterface ads;
      Con::setVariable("$FuzzAds", text.c_str());
      ads.loadManifest("$FuzzAds");
      use(ads.getVersion());
      for (S32 i = 0; i < ads.getBillboardCount() && i < 64; i++)
         use(ads.getBillboardByIdx(i));
      for (S32 i = 0; i < ads.getAdCount() && i < 64; i++)
         use(ads.getAdByIdx(i));
      use(ads.getAd("top"));
      use(ads.getAdLink("top"));
      use(ads.getMessage("start"));
      use(ads.getBillboard("world", "game"));
      gSink = gSink + ads.isValidBillboard("art/billboard.png");
      ads.dump();
      break;
   }
   default:
   {
      // A page read as a question and as an answer, each written back.
      IMLCanvas canvas;
      if (canvas.addQuestion(text.c_str())) use(canvas.writeQuestion());
      if (canvas.addAnswer(text.c_str(), true)) use(canvas.writeAnswer(0));
      canvas.moveCorrectAnswerToFront();
      break;
   }
   }
   return 0;
}
