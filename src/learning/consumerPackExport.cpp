// Retail content packs from a loaded question bank: cutting the bank down to
// its demo items, and exporting every pack's filter list, the curriculum file
// and a picture per question and answer.

#include "learning/itemBankInterface.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "dgl/gBitmap.h"
#include "gui/core/guiCanvas.h"
#include "learning/imlComponent.h"
#include "learning/xmlFile.h"

namespace
{
// Size of the buffer that expand passes to Con::expandFilename.
const U32 MaxPath = 1024;
// Every exported picture is this wide, with its content centred; the height is the content's own.
const S32 PictureWidth = 500;
const S32 QuestionMaxHeight = 176;
const S32 AnswerMaxHeight = 70;

void repaint()
{
   // Called after each progress message; it paints only when a canvas exists.
   if (Canvas) Canvas->paint();
}

std::string format(const char* pattern, ...)
{
   va_list args;
   va_start(args, pattern);
   va_list copy;
   // The first vsnprintf call consumes its argument list, so it measures with a copy and keeps the
   // original for the second call.
   va_copy(copy, args);
   const int length = std::vsnprintf(nullptr, 0, pattern, copy);
   va_end(copy);
   // Example: format("item %d", 7) measures 6 characters and makes a string of 6; length + 1
   // leaves room for the terminator vsnprintf writes. A failed or empty format gives "".
   std::string text(length > 0 ? size_t(length) : 0, '\0');
   if (length > 0) std::vsnprintf(&text[0], size_t(length) + 1, pattern, args);
   va_end(args);
   return text;
}

std::string escapeXML(const std::string& text)
{
   std::string out;
   out.reserve(text.size());
   for (char c : text)
   {
      switch (c)
      {
      case '&':
         out += "&amp;";
         break;
      case '<':
         out += "&lt;";
         break;
      case '>':
         out += "&gt;";
         break;
      case '"':
         out += "&quot;";
         break;
      case '\'':
         out += "&apos;";
         break;
      default:
         out += c;
      }
   }
   return out;
}

std::string levelName(const std::string& levelId)
{
   // Level codes D through J map to Grade 3 through Grade 9; any other code is returned unchanged,
   // as "K" would be.
   static const char* const grades[][2] = {{"D", "Grade 3"}, {"E", "Grade 4"}, {"F", "Grade 5"},
                                           {"G", "Grade 6"}, {"H", "Grade 7"}, {"I", "Grade 8"},
                                           {"J", "Grade 9"}};
   for (const auto& grade : grades)
      if (levelId == grade[0]) return grade[1];
   return levelId;
}

// The script-relative form of path; "" when it does not fit.
std::string expand(const std::string& path)
{
   char buffer[MaxPath];
   // An empty result makes writeLines and renderItemText fail without opening a file.
   return Con::expandFilename(path.c_str(), buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

// A text file of the given lines through the checked write path.
bool writeLines(const std::string& path, const std::vector<std::string>& lines)
{
   SafeFileStream stream;
   if (path.empty() || !gResourceManager || !gResourceManager->openFileForReplace(stream, path.c_str()))
      return false;
   for (const std::string& line : lines)
   {
      // Each line ends in CR LF.
      const std::string whole = line + "\r\n";
      if (!stream.write(U32(whole.size()), whole.data()))
      {
         // On a failed write nothing is committed.
         stream.discard();
         return false;
      }
   }
   return stream.commit();
}

template <class Visit> void forEachItem(BankTopic& topic, Visit visit)
{
   // Visits every item of the topic along with its subtopic and skill.
   for (auto& subTopic : topic.subTopics)
      for (auto& skill : subTopic->skills)
         for (auto& item : skill->items)
            visit(*subTopic, *skill, *item);
}

S32 countActive(BankTopic& topic)
{
   S32 count = 0;
   // isActive adds 1 or 0 to the count.
   forEachItem(topic, [&](BankSubTopic&, BankSkill&, BankItem& item) { count += item.isActive(); });
   return count;
}
} // namespace

void ItemBankInterface::filterRetailItems()
{
   // Raw pointers to the demo-less items and emptied skills are collected before the erases below
   // destroy them, so they can afterwards be removed from the other lists by address.
   std::vector<BankItem*> dropped;
   std::vector<BankSkill*> droppedSkills;
   for (auto& topic : mTopics)
   {
      for (auto& subTopic : topic->subTopics)
      {
         for (auto& skill : subTopic->skills)
         {
            auto& items = skill->items;
            for (auto& item : items)
               if (!item->isDemo()) dropped.push_back(item.get());
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [](const std::unique_ptr<BankItem>& item) { return !item->isDemo(); }),
                        items.end());
            // A skill with no demo items left is recorded here and erased from its subtopic below.
            if (items.empty()) droppedSkills.push_back(skill.get());
         }
         auto& skills = subTopic->skills;
         // Skills are removed first, then subtopics left empty, then topics left empty, so every
         // level that remains still leads to at least one demo item.
         skills.erase(std::remove_if(skills.begin(), skills.end(),
                                     [](const std::unique_ptr<BankSkill>& skill)
                                     { return skill->items.empty(); }),
                      skills.end());
      }
      auto& subTopics = topic->subTopics;
      subTopics.erase(std::remove_if(subTopics.begin(), subTopics.end(),
                                     [](const std::unique_ptr<BankSubTopic>& sub)
                                     { return sub->skills.empty(); }),
                      subTopics.end());
   }
   mTopics.erase(std::remove_if(mTopics.begin(), mTopics.end(),
                                [](const std::unique_ptr<BankTopic>& topic)
                                { return topic->subTopics.empty(); }),
                 mTopics.end());

   // The lists point into the records just freed.
   auto without = [](std::vector<BankItem*>& list, const std::vector<BankItem*>& gone)
   {
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](BankItem* item)
                                { return std::find(gone.begin(), gone.end(), item) != gone.end(); }),
                 list.end());
   };
   // The recent items, item set and skill set are cleared of every address that was collected
   // above.
   without(mRecentItems, dropped);
   without(mItemSet, dropped);
   mSkillSet.erase(std::remove_if(mSkillSet.begin(), mSkillSet.end(),
                                  [&](BankSkill* skill) {
                                     return std::find(droppedSkills.begin(), droppedSkills.end(), skill) !=
                                            droppedSkills.end();
                                  }),
                   mSkillSet.end());
}

ItemBankInterface::RenderResult ItemBankInterface::renderItemText(const char* text, S32 maxHeight,
                                                                  const char* labelOrPath, bool write)
{
   TiXmlDocument document;
   // The text is parsed as XML, and the first element under its root is composed into a picture.
   XMLFile::parse(document, text, "ItemBank::renderItemText");
   const TiXmlElement* root = document.FirstChildElement();
   const TiXmlElement* element = root ? root->FirstChildElement() : nullptr;
   IMLObject object;
   object.kind = IMLComponent::QuestionKind;
   if (element)
   {
      object.readElement(element);
      // A failed composition frees the bitmap, which then counts as no picture.
      if (!object.compose()) object.freeBitmap();
   }
   const GBitmap* picture = object.bitmap;
   if (!picture)
   {
      Con::errorf("   Unable to generate %s!", labelOrPath);
      Con::errorf("     %s", text ? text : "");
      return RenderFailed;
   }
   // Sizes are held to at least 1 so that empty pictures still give a valid rectangle.
   const S32 w = getMax(S32(picture->getWidth()), 1), h = getMax(S32(picture->getHeight()), 1);
   // A maxHeight of 0 turns the height check off, as the picture export does.
   if (maxHeight > 0 && h > maxHeight) return RenderTooTall;
   // With write false this is only a check, and a picture that composes and fits gives RenderDone.
   if (!write) return RenderDone;

   GBitmap page(U32(PictureWidth), U32(h), false, GBitmap::RGBA);
   // The page starts fully transparent.
   page.fillRect(RectI(0, 0, PictureWidth, h), ColorI(0, 0, 0, 0));
   // Narrower pictures end up centred.
   page.blendRect(*picture, RectI(0, 0, w, h), Point2I(PictureWidth / 2 - S32(std::floor(F32(w) * 0.5f)), 0),
                  1.0f);
   const std::string path = expand(labelOrPath);
   SafeFileStream stream;
   if (path.empty() || !gResourceManager || !gResourceManager->openFileForReplace(stream, path.c_str()))
   {
      Con::errorf("   Unable to write %s!", labelOrPath);
      return RenderFailed;
   }
   // The PNG goes to the stream first, and only a successful commit counts as done.
   if (!page.writePNG(stream))
   {
      stream.discard();
      Con::errorf("   Unable to write %s!", labelOrPath);
      return RenderFailed;
   }
   if (!stream.commit())
   {
      Con::errorf("   Unable to write %s!", labelOrPath);
      return RenderFailed;
   }
   return RenderDone;
}

void ItemBankInterface::exportConsumerPacks(const char* basePath)
{
   const std::string base = basePath ? basePath : "";
   Con::printf("Filtering items...");
   repaint();

   // Render check: items that cannot be shown are withheld.
   for (auto& topic : mTopics)
   {
      // The cache directory is set for each topic before its items are composed.
      Con::setVariable("$ImageLibrary::cacheDir", topic->imageCacheDir.c_str());
      forEachItem(
          *topic,
          [&](BankSubTopic&, BankSkill&, BankItem& item)
          {
             // Items are checked against the question and answer height limits without writing
             // anything.
             const std::string label = format("item %d (question)", item.id);
             if (renderItemText(item.question.c_str(), QuestionMaxHeight, label.c_str(), false) != RenderDone)
             {
                // An item whose question fails or is too tall gets status "I", and its answers are
                // not checked.
                item.status = "I";
                return;
             }
             for (auto& answer : item.answers)
             {
                const std::string answerLabel = format("item %d (answer %d)", item.id, answer->id);
                if (renderItemText(answer->value.c_str(), AnswerMaxHeight, answerLabel.c_str(), false) !=
                    RenderDone)
                {
                   item.status = "I";
                   // The first failing answer marks the item and ends the answer loop.
                   break;
                }
             }
          });
   }

   // Filter lists; the first one that cannot be written ends this step.
   for (auto& topic : mTopics)
   {
      // One filter file per pack lists the ids of the items that are not active.
      const std::string path = format("%s/pack_%s/filter.txt", base.c_str(), topic->packId.c_str());
      std::vector<std::string> lines;
      forEachItem(*topic,
                  [&](BankSubTopic&, BankSkill&, BankItem& item)
                  {
                     if (!item.isActive()) lines.push_back(format("%d", item.id));
                  });
      if (!writeLines(expand(path), lines))
      {
         Con::errorf("Unable to write to file %s", path.c_str());
         // A failed write stops the filter step, and the packs after it get no filter file.
         break;
      }
   }

   Con::printf("Exporting manifest...");
   repaint();

   // Curriculum: every name is escaped, so any name gives well-formed XML.
   std::vector<std::string> lines;
   lines.push_back("<Curriculum>");
   std::vector<std::string> subjects;
   // Subjects are listed in order of first appearance, each only once; levels within a subject are
   // gathered the same way.
   for (auto& topic : mTopics)
      if (std::find(subjects.begin(), subjects.end(), topic->subjectName) == subjects.end())
         subjects.push_back(topic->subjectName);
   for (const std::string& subject : subjects)
   {
      lines.push_back(format("<Subject name=\"%s\">", escapeXML(subject).c_str()));
      std::vector<std::string> levels;
      for (auto& topic : mTopics)
         if (topic->subjectName == subject &&
             std::find(levels.begin(), levels.end(), topic->levelId) == levels.end())
            levels.push_back(topic->levelId);
      for (const std::string& level : levels)
      {
         S32 levelCount = 0;
         for (auto& topic : mTopics)
            if (topic->subjectName == subject && topic->levelId == level) levelCount += countActive(*topic);
         // A level with no active items across its topics gets no element; topics and skills with
         // no active items are skipped the same way.
         if (levelCount == 0) continue;
         lines.push_back(format("<Level name=\"%s\">", escapeXML(levelName(level)).c_str()));
         for (auto& topic : mTopics)
         {
            if (topic->subjectName != subject || topic->levelId != level) continue;
            const S32 topicCount = countActive(*topic);
            if (topicCount == 0) continue;
            lines.push_back(format("<Topic name=\"%s\" packId=\"%s\" topicId=\"%d\" itemCount=\"%d\">",
                                   escapeXML(topic->name).c_str(), escapeXML(topic->packId).c_str(),
                                   topic->id, topicCount));
            for (auto& subTopic : topic->subTopics)
               for (auto& skill : subTopic->skills)
               {
                  S32 active = 0;
                  bool demo = false;
                  for (auto& item : skill->items)
                  {
                     active += item->isActive();
                     // demoItems is 1 when any item of the skill, active or not, is a demo item.
                     demo = demo || item->isDemo();
                  }
                  if (active == 0) continue;
                  lines.push_back(format("<Skill name=\"%s\" subtopicId=\"%d\" skillId=\"%d\" "
                                         "demoItems=\"%d\" itemCount=\"%d\" />",
                                         escapeXML(skill->name).c_str(), subTopic->id, skill->id,
                                         demo ? 1 : 0, active));
               }
            lines.push_back("</Topic>");
         }
         lines.push_back("</Level>");
      }
      lines.push_back("</Subject>");
   }
   lines.push_back("</Curriculum>");
   const std::string curriculum = format("%s/curriculum.xml", base.c_str());
   // A failed curriculum write is reported and the export goes on to the pictures.
   if (!writeLines(expand(curriculum), lines)) Con::errorf("Unable to write to file %s", curriculum.c_str());

   // Pictures of the items that passed.
   for (auto& topic : mTopics)
   {
      Con::setVariable("$ImageLibrary::cacheDir", topic->imageCacheDir.c_str());
      Con::printf("Generating images for %s...", topic->name.c_str());
      repaint();
      forEachItem(*topic,
                  [&](BankSubTopic& subTopic, BankSkill& skill, BankItem& item)
                  {
                     // Only active items get pictures, at
                     // basePath/pack_<packId>/images/<topic>/<subtopic>/<skill>/<item>/, named by
                     // question id or answer id.
                     if (!item.isActive()) return;
                     const std::string folder =
                         format("%s/pack_%s/images/%d/%d/%d/%d/", base.c_str(), topic->packId.c_str(),
                                topic->id, subTopic.id, skill.id, item.id);
                     // A max height of 0 skips the height check here; failures are reported by
                     // renderItemText and do not stop the loop.
                     renderItemText(item.question.c_str(), 0,
                                    format("%s%d.png", folder.c_str(), item.id).c_str(), true);
                     for (auto& answer : item.answers)
                        renderItemText(answer->value.c_str(), 0,
                                       format("%s%d.png", folder.c_str(), answer->id).c_str(), true);
                  });
   }
   Con::printf("Export complete.");
}

ConsoleMethod(ItemBankInterface, filterRetailItems, void, 2, 2, "() Keep only the demo items.")
{
   object->filterRetailItems();
}

ConsoleMethod(ItemBankInterface, exportConsumerPacks, void, 3, 3,
              "(basePath) Write the retail packs' filter lists, curriculum and pictures.")
{
   // The one argument is the base folder that all of the pack paths are built under.
   object->exportConsumerPacks(argv[2]);
}
