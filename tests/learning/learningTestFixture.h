/*
 * Gives each learning test a console and Sim, a fresh working folder and a resource manager, and
 * collects the console objects a test creates so they can be deleted afterwards. SetUp starts
 * SimTest first, then makes the folder, then the resource manager. TearDown undoes this in
 * reverse: it deletes the objects, destroys the resource manager, removes the folder and only then
 * stops SimTest. The TopicXML helpers return XML text that nests from the inside out: answer
 * inside answers, answers inside item, then skill, subTopic and topic. Each caller joins sibling
 * pieces with + before passing them to the next level up.
 */
#ifndef TESTS_LEARNING_LEARNINGTESTFIXTURE_H
#define TESTS_LEARNING_LEARNINGTESTFIXTURE_H

// A running console and Sim, a resource manager and a private working
// folder for each test, plus writers for small topic and journal files.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "console/consoleObject.h"
#include "console/simObject.h"
#include "core/resManager.h"
#include "core/zipTestArchive.h"

class LearningTest : public SimTest
{
protected:
   void SetUp() override
   {
      SimTest::SetUp();
      mFolder = std::make_unique<ZipTest::WorkingFolder>();
      ResourceManager::create();
   }

   // Objects are deleted while the Sim and the resource manager still exist, and the folder is
   // removed only after the resource manager is destroyed.
   void TearDown() override
   {
      for (SimObject* object : mObjects)
         object->deleteObject();
      mObjects.clear();
      ResourceManager::destroy();
      mFolder.reset();
      SimTest::TearDown();
   }

   // A registered object of the class, deleted after the test.
   template <class T> T* make(const char* className, const char* name = nullptr)
   {
      // Creates the object by its console class name. The dynamic_cast gives null if the class is
      // unknown or of another type.
      T* object = dynamic_cast<T*>(ConsoleObject::create(className));
      // EXPECT and not ASSERT, so the test goes on and the caller receives nullptr.
      EXPECT_NE(object, nullptr) << className;
      if (!object)
         return nullptr;
      // Uses the given name if there is one, otherwise registers the object without a name.
      EXPECT_TRUE(name ? object->registerObject(name) : object->registerObject());
      // The object is recorded even if registration failed, so TearDown still deletes it.
      mObjects.push_back(object);
      return object;
   }

   void writeText(const std::string& path, const std::string& text)
   {
      // The path is relative to this test's working folder.
      ZipTest::writeFile(mFolder->file(path), ZipTest::toBytes(text));
   }

   bool fileExists(const std::string& path) const { return std::filesystem::exists(mFolder->file(path)); }
   std::string readText(const std::string& path) const
   {
      const ZipTest::Bytes bytes = ZipTest::readFile(mFolder->file(path));
      return std::string(bytes.begin(), bytes.end());
   }

   // Counts captured messages that match the text exactly, so a message printed twice gives 2.
   static int countMessages(const std::string& text)
   {
      int count = 0;
      for (const CapturedMessage& message : messages())
         count += message.text == text;
      return count;
   }

   std::unique_ptr<ZipTest::WorkingFolder> mFolder;
   std::vector<SimObject*> mObjects;
};

// Topic file text built from nested pieces.
namespace TopicXML
{
// Escapes the characters that would break a double-quoted attribute; "a<b" becomes "a&lt;b".
inline std::string escape(const std::string& text)
{
   std::string out;
   for (char c : text)
   {
      switch (c)
      {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
      }
   }
   return out;
}

inline std::string answer(int id, const std::string& value, int correct)
{
   // correct is written as a plain integer, so a test can also pass values other than 0 and 1.
   return "<Answers AnswerId=\"" + std::to_string(id) + "\" Value=\"" + escape(value) + "\" Correct=\"" +
          std::to_string(correct) + "\"/>";
}

// count answers with values "a<item>_<n>", the answer at correctIdx correct.
inline std::string answers(int itemId, int count, int correctIdx)
{
   std::string text;
   for (int i = 0; i < count; i++)
      text += answer(itemId * 10 + i, "a" + std::to_string(itemId) + "_" + std::to_string(i), i == correctIdx);
   return text;
}

inline std::string item(int id, const std::string& status, const std::string& children,
                        const std::string& question = "")
{
   // Without a question the text is "q" plus the id, which is what getItemQuestion is expected to
   // return in the bank tests.
   const std::string q = question.empty() ? "q" + std::to_string(id) : question;
   return "<Items ItemId=\"" + std::to_string(id) + "\" Status=\"" + status + "\" Question=\"" + escape(q) +
          "\" ItemDesc=\"d" + std::to_string(id) + "\">" + children + "</Items>";
}

inline std::string skill(int id, const std::string& name, int sortLevel, const std::string& items)
{
   // The skill name is not escaped, so callers pass names without markup characters.
   return "<Skills SkillId=\"" + std::to_string(id) + "\" SkillName=\"" + name + "\" SkillSortLevel=\"" +
          std::to_string(sortLevel) + "\">" + items + "</Skills>";
}

inline std::string subTopic(int id, const std::string& skills)
{
   return "<SubTopics SubTopicId=\"" + std::to_string(id) + "\" SubTopicName=\"sub" + std::to_string(id) + "\">" +
          skills + "</SubTopics>";
}

inline std::string topic(int id, const std::string& name, const std::string& level, int levelSort, int topicSort,
                         const std::string& subTopics)
{
   // SourceId, SubjectId and BandId are fixed as "src" plus the id, "M" and "ES", the values the
   // look-up tests expect.
   return "<?xml version=\"1.0\"?>\n<Topics TopicId=\"" + std::to_string(id) + "\" TopicName=\"" + name +
          "\" LevelId=\"" + level + "\" SourceId=\"src" + std::to_string(id) + "\" SubjectId=\"M\" BandId=\"ES\"" +
          " TopicSortLevel=\"" + std::to_string(topicSort) + "\" LevelSortLevel=\"" + std::to_string(levelSort) +
          "\">" + subTopics + "</Topics>\n";
}
} // namespace TopicXML

#endif
