/*
 * Splits a seed on bars into text fields, and builds a seed from numbers.
 */
#include "learning/questionSeed.h"

#include "platform/platformString.h"

QuestionSeed::QuestionSeed(const char* text)
{
   std::string current;
   // A null text reads as ""; "5||2" gives fields 5, "" and 2, a trailing bar adds an empty last
   // field, and even "" yields one field.
   for (const char* c = text ? text : ""; *c; c++)
   {
      if (*c == '|')
      {
         mFields.push_back(current);
         current.clear();
      }
      else
         current += *c;
   }
   mFields.push_back(current);
}

const char* QuestionSeed::field(S32 index) const
{
   if (index < 0 || index >= S32(mFields.size()))
      return "";
   // The pointer stays valid as long as the seed and its fields do.
   return mFields[size_t(index)].c_str();
}

S32 QuestionSeed::number(S32 index) const
{
   return Platform::stringToInt(field(index));
}

std::string QuestionSeed::format(S32 itemId, S32 count, S32 correct, const std::vector<S32>& order)
{
   // itemId 12, count 3, correct 1 and order {2, 0, 1} give "12|3|1|2|0|1"; an empty order leaves
   // a trailing bar, which reads back as an empty fourth field.
   std::string text = std::to_string(itemId) + "|" + std::to_string(count) + "|" + std::to_string(correct) + "|";
   for (size_t i = 0; i < order.size(); i++)
   {
      if (i)
         text += "|";
      text += std::to_string(order[i]);
   }
   return text;
}
