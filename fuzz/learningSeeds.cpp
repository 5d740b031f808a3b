// Writes seeds for learningContentFuzz into the folder given: a topic, a
// journal, a rewards manifest and update, an ad manifest built as element
// trees and printed by the XML library the program saves with, and IML
// question and answer pages written by the page writer. Each file starts
// with the target's loader byte.
// Usage: learningSeeds folder

#include <cstdio>
#include <string>

#include <tinyxml.h>

#include "console/console.h"
#include "core/stringTable.h"
#include "learning/imlCanvas.h"

namespace
{
// Writes the target's loader byte and then the text; if the file cannot be opened, nothing is
// written and no error is reported.
void save(const std::string& path, char loader, const std::string& text)
{
   if (FILE* file = std::fopen(path.c_str(), "wb"))
   {
      std::fputc(loader, file);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
   }
}

// Copies the printer's output into a std::string before the printer goes out of scope.
std::string print(const TiXmlDocument& document)
{
   TiXmlPrinter printer;
   document.Accept(&printer);
   return printer.CStr();
}

// Makes an element, sets its attributes in the order given, optionally adds a text child, and
// links it at the end of parent, which then owns it. Returning the element lets calls nest, as in
// add(add(...), ...).
TiXmlElement* add(TiXmlNode* parent, const char* name, std::initializer_list<std::pair<const char*, const char*>> attributes = {},
                  const char* text = nullptr)
{
   TiXmlElement* element = new TiXmlElement(name);
   for (const auto& attribute : attributes)
      element->SetAttribute(attribute.first, attribute.second);
   if (text) element->LinkEndChild(new TiXmlText(text));
   parent->LinkEndChild(element);
   return element;
}

// Each document starts with an XML 1.0 declaration with empty encoding and standalone fields.
TiXmlDocument document()
{
   TiXmlDocument doc;
   doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
   return doc;
}
} // namespace

int main(int argc, char** argv)
{
   // Without a folder argument, the program exits with 1 before creating anything.
   if (argc < 2) return 1;
   StringTable::create();
   Con::init();
   const std::string folder = argv[1];

   // The topic tree is Topics > SubTopics > Skills > Items, with items 3 and 4 each holding three
   // Answers, only the first marked Correct. The Question attribute carries IML markup, which the
   // printer escapes as an attribute value.
   TiXmlDocument topic = document();
   TiXmlElement* topics = add(&topic, "Topics",
                              {{"TopicId", "9"}, {"TopicName", "Sums"}, {"LevelId", "E"}, {"SourceId", "src9"},
                               {"SubjectId", "M"}, {"BandId", "ES"}, {"TopicSortLevel", "1"}, {"LevelSortLevel", "2"}});
   TiXmlElement* sub = add(topics, "SubTopics", {{"SubTopicId", "1"}, {"SubTopicName", "Adding"}});
   TiXmlElement* skill = add(sub, "Skills", {{"SkillId", "2"}, {"SkillName", "Tens"}});
   for (int item = 3; item < 5; item++)
   {
      // id must outlive the add call, because only its c_str pointer is passed.
      const std::string id = std::to_string(item);
      TiXmlElement* entry = add(skill, "Items",
                                {{"ItemId", id.c_str()}, {"ItemDesc", "sum"}, {"ItemStatus", "Demo"},
                                 {"Question", "<IML Version=\"1\"><Question><Comp Type=\"text\"><Data>2+2</Data></Comp></Question></IML>"}});
      add(entry, "Answers", {{"AnswerId", "1"}, {"Value", "4"}, {"Correct", "1"}});
      add(entry, "Answers", {{"AnswerId", "2"}, {"Value", "5"}, {"Correct", "0"}});
      add(entry, "Answers", {{"AnswerId", "3"}, {"Value", "22"}, {"Correct", "0"}});
   }
   save(folder + "/topic.xml", 0, print(topic));

   // Two j records: the first has every field and two p pages, while the second has only three
   // attributes, so the loader also meets a record with fields missing.
   TiXmlDocument journal = document();
   TiXmlElement* root = add(&journal, "root");
   TiXmlElement* j = add(root, "j",
                         {{"JournalId", "501"}, {"JournalLevel", "JrnE"}, {"JournalTopic", "Fractions"},
                          {"JournalSkill", "Halves"}, {"LevelSortLevel", "0"}, {"TopicSortLevel", "2"},
                          {"SkillSortLevel", "3"}, {"ContextSkillId", "900"}});
   add(j, "p", {{"PageNumber", "1"}, {"JournalImage", "jrnlImg501_1.png"}});
   add(j, "p", {{"PageNumber", "2"}, {"JournalImage", "jrnlImg501_2.png"}});
   add(root, "j", {{"JournalId", "502"}, {"JournalLevel", "JrnD"}, {"JournalTopic", "Counting"}});
   save(folder + "/journal.xml", 1, print(journal));

   // Reward rwA refers to color 3, rewardlevel 2 and child rwB, and each of these ids is also
   // defined elsewhere in the manifest, so the lookups find matches.
   TiXmlDocument manifest = document();
   TiXmlElement* details = add(&manifest, "rewarddetails", {{"ver", "0.9"}, {"version", "1.2"}});
   TiXmlElement* category = add(add(details, "rewardcategories"), "rewardcategory", {{"dependent", "TRUE"}});
   add(category, "name", {}, "Hats");
   add(category, "code", {}, "HAT");
   TiXmlElement* reward = add(category, "reward", {{"id", "rwA"}, {"active", "true"}, {"purchasable", "TRUE"}});
   add(reward, "name", {}, "Cap");
   add(reward, "tokenvalue", {}, "50");
   add(reward, "color", {{"id", "3"}});
   add(reward, "rewardlevel", {{"id", "2"}});
   add(add(reward, "childrewards"), "childreward", {{"id", "rwB"}});
   add(category, "reward", {{"id", "rwB"}, {"active", "true"}});
   add(add(add(details, "colors"), "color", {{"id", "3"}}), "rgbcode", {}, "#c0ffee");
   add(add(add(details, "rewardlevels"), "rewardlevel", {{"id", "2"}}), "name", {}, "RwdGold");
   const std::string manifestText = print(manifest);
   // The same manifest text is saved under loader byte 2 and byte 3, so it reaches both the file
   // load and the variable update.
   save(folder + "/rewards.xml", 2, manifestText);
   save(folder + "/rewardsUpdate.xml", 3, manifestText);

   TiXmlDocument ads = document();
   TiXmlElement* adRoot = add(&ads, "dynamicads", {{"version", "2.5"}});
   add(add(adRoot, "billboards"), "billboard", {{"world", "world"}, {"game", "game"}}, "billboard.png");
   TiXmlElement* adList = add(adRoot, "ads");
   add(adList, "ad", {{"slot", "top"}, {"link", "http://127.0.0.1/x"}}, "banner.png");
   add(add(adRoot, "messages"), "message", {{"location", "start"}}, "Hello");
   save(folder + "/ads.xml", 4, print(ads));

   // The question page is saved only if addQuestion accepts it; its CDATA carries markup as text.
   IMLCanvas page;
   if (page.addQuestion("<IML Version=\"1\"><Question Pos=\"10 10\" Size=\"200 100\"><Comp Type=\"text\">"
                        "<Data><![CDATA[Add <b>2</b> and 2]]></Data></Comp></Question>"
                        "<AnswerSlot Pos=\"10 120\" Size=\"90 40\"/></IML>"))
      save(folder + "/question.iml", 5, page.writeQuestion());
   // The answer is added to the same canvas that holds the question and is written back as answer
   // 0.
   if (page.addAnswer("<math><mn>4</mn></math>", true)) save(folder + "/answer.iml", 5, page.writeAnswer(0));
   return 0;
}
