#ifndef LEARNING_QUESTIONSEED_H
#define LEARNING_QUESTIONSEED_H

// The question seed text "item id|answer count|correct position|order...":
// bar-separated decimal fields, where each order field is the index of the
// item answer shown at that position. Seeds come from scripts and other
// players, so every field is read as text first and a missing one reads 0.

#include <string>
#include <vector>

#include "platform/types.h"

class QuestionSeed
{
public:
   enum Field
   {
      ItemIdField = 0,
      CountField = 1,
      CorrectField = 2,
      FirstOrderField = 3,
   };

   explicit QuestionSeed(const char* text);

   // The index-th field, "" when there is none.
   const char* field(S32 index) const;
   bool hasField(S32 index) const { return field(index)[0] != 0; }
   // The field as a number; 0 when missing.
   S32 number(S32 index) const;
   S32 fieldCount() const { return S32(mFields.size()); }

   static std::string format(S32 itemId, S32 count, S32 correct, const std::vector<S32>& order);

private:
   std::vector<std::string> mFields;
};

#endif
