#ifndef LEARNING_ITEMBANKRECORDS_H
#define LEARNING_ITEMBANKRECORDS_H

// The records of a loaded topic file: topic > subtopics > skills > items >
// answers, each owning its children in document order.

#include <memory>
#include <string>
#include <vector>

#include "platform/platformString.h"
#include "platform/types.h"

struct BankAnswer
{
   S32 id = 0;
   std::string value; // IML page or MathML text
   bool correct = false;
};

struct BankItem
{
   S32 id = 0;
   std::vector<std::unique_ptr<BankAnswer>> answers;
   std::string status; // "A" (any case) is active
   std::string question;
   std::string description;
   std::string demo = "0";

   bool isActive() const { return status == "A" || status == "a"; }
   bool isDemo() const { return Platform::stringToBool(demo.c_str()); }
   // Index of the first correct answer, -1 when none is.
   S32 firstCorrectAnswer() const
   {
      for (size_t i = 0; i < answers.size(); i++)
         if (answers[i]->correct)
            return S32(i);
      return -1;
   }
};

struct BankSkill
{
   S32 id = 0;
   std::string name;
   std::vector<std::unique_ptr<BankItem>> items;
   S32 skillSortLevel = 0;
   S32 activeItemCount = 0;
};

struct BankSubTopic
{
   S32 id = 0;
   std::string name;
   std::vector<std::unique_ptr<BankSkill>> skills;
};

struct BankTopic
{
   // Longest stored loadTopic arguments, in bytes.
   static const size_t MaxSubjectName = 1023;
   static const size_t MaxPackId = 63;
   static const size_t MaxImageCacheDir = 1023;

   S32 id = 0;
   std::string name;
   std::vector<std::unique_ptr<BankSubTopic>> subTopics;
   std::string levelId;
   std::string sourceId;
   std::string subjectId;
   std::string bandId;
   S32 topicSortLevel = 0;
   S32 levelSortLevel = 0;
   S32 activeItemCount = 0;
   std::string subjectName;
   std::string packId;
   std::string imageCacheDir;
};

#endif
