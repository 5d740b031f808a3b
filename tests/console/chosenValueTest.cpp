// A value chosen by "?:" (or handed on by "&&" and "||") reads the same as
// text and as a number wherever it goes, whatever the kinds of the values it
// is chosen from; the unsigned results of the bit operators stay unsigned.
// Every row runs from a script compiled in memory, from the same script
// compiled to its compiled file, and from that compiled file.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "console/folderSimTestFixture.h"
#include "core/resManager.h"

namespace
{
struct ChosenCase
{
   const char* name;
   const char* statements; // leave the value in the variable read
   const char* read;       // the variable (or field) read as text and as a number
   const char* text;
   const char* number;
};

// %yes is 1, %no 0, %j -3, %h 0.5, %name "car"; chosenNeg() returns -4;
// ChosenObject is a script object.
const ChosenCase ChosenCases[] = {
   // The two values in either place; the one chosen reads as itself.
   {"whole_or_negative_takes_negative", "%v = %no ? 3 : -3;", "%v", "-3", "-3"},
   {"negative_or_whole_takes_negative", "%v = %yes ? -3 : 3;", "%v", "-3", "-3"},
   {"negative_or_whole_takes_whole", "%v = %no ? -3 : 3;", "%v", "3", "3"},
   {"destination_left_or_right", "%v = %no ? 40 : -40;", "%v", "-40", "-40"},
   {"whole_or_fraction_takes_fraction", "%v = %no ? 1 : 0.5;", "%v", "0.5", "0.5"},
   {"fraction_or_whole_takes_whole", "%v = %no ? 0.5 : 2;", "%v", "2", "2"},
   {"whole_or_text_takes_text", "%v = %no ? 1 : \"abc\";", "%v", "abc", "0"},
   {"whole_or_number_text_takes_text", "%v = %no ? 1 : \"-2.5\";", "%v", "-2.5", "-2.5"},
   {"text_or_negative_takes_negative", "%v = %no ? \"abc\" : -3;", "%v", "-3", "-3"},
   {"fraction_or_text_takes_text", "%v = %no ? 0.5 : \"abc\";", "%v", "abc", "0"},
   {"whole_or_variable_takes_variable", "%v = !%yes ? 1 : %j;", "%v", "-3", "-3"},
   {"variable_or_whole_takes_variable", "%v = %yes ? %j : 1;", "%v", "-3", "-3"},
   {"whole_or_fraction_variable", "%v = %no ? 1 : %h;", "%v", "0.5", "0.5"},
   {"fraction_or_text_variable", "%v = %no ? 0.5 : %name;", "%v", "car", "0"},
   {"whole_or_function_result", "%v = %no ? 1 : chosenNeg();", "%v", "-4", "-4"},
   {"function_result_or_whole", "%v = %yes ? chosenNeg() : 1;", "%v", "-4", "-4"},
   {"whole_or_whole", "%v = %no ? 3 : 4;", "%v", "4", "4"},
   {"negative_or_negative", "%v = %no ? -1 : -3;", "%v", "-3", "-3"},
   {"nested_choice", "%v = %no ? 3 : (%yes ? -3 : \"x\");", "%v", "-3", "-3"},
   // The chosen value on its way to each kind of place.
   {"global_variable", "$chosenGlobal = %no ? 3 : -3;", "$chosenGlobal", "-3", "-3"},
   {"array_element", "%a[2] = %no ? 3 : -3;", "%a[2]", "-3", "-3"},
   {"chained_assignment", "%w = %v = %no ? 3 : -3;", "%w", "-3", "-3"},
   {"field", "ChosenObject.f = %no ? 3 : -3;", "ChosenObject.f", "-3", "-3"},
   {"field_add_assign", "ChosenObject.g = 1; ChosenObject.g += %no ? 3 : -3;", "ChosenObject.g", "-2", "-2"},
   {"add_assign", "%v = 1; %v += %no ? 3 : -3;", "%v", "-2", "-2"},
   {"subtract_assign", "%v = 1; %v -= %no ? 3 : -3;", "%v", "4", "4"},
   {"argument", "%v = chosenArgument(%no ? 3 : -3);", "%v", "-3|-3", "-3"},
   {"return_value", "%v = chosenPick(0);", "%v", "-3", "-3"},
   {"concatenation", "%v = \"\" @ (%no ? 3 : -3);", "%v", "-3", "-3"},
   {"comparison", "%v = (%no ? 3 : -3) < 0;", "%v", "1", "1"},
   {"switch_case", "switch (%no ? 3 : -3) { case -3: %v = 7; default: %v = 8; }", "%v", "7", "7"},
   {"fraction_chosen_as_test", "%v = (%no ? 1 : 0.5) ? 5 : 6;", "%v", "5", "5"},
   {"fraction_chosen_in_if", "%v = 6; if (%no ? 1 : 0.5) %v = 5;", "%v", "5", "5"},
   // "&&" and "||" hand on the operand that decided.
   {"or_hands_on_negative", "%v = %no || -3;", "%v", "-3", "-3"},
   {"and_hands_on_variable", "%v = %yes && %j;", "%v", "-3", "-3"},
   {"or_inside_choice", "%v = %yes ? (%no || %j) : 3;", "%v", "-3", "-3"},
   {"and_of_whole_numbers", "%v = 3 && 5;", "%v", "5", "5"},
   {"or_of_whole_numbers", "%v = 0 || 7;", "%v", "7", "7"},
   // "!" tests a variable or field as the number it reads as.
   {"not_of_fraction_variable", "%v = !%h;", "%v", "0", "0"},
   {"not_of_fraction_field", "ChosenObject.h = 0.5; %v = !ChosenObject.h;", "%v", "0", "0"},
   {"not_of_zero_variable", "%z = 0; %v = !%z;", "%v", "1", "1"},
   // The unsigned results of the bit operators stay as they are.
   {"complement_of_text", "%v = ~\"5\";", "%v", "-6", "4.29497e+09"},
   {"shift_of_negative", "%v = -1 >> 28;", "%v", "15", "15"},
   {"bit_or_of_chosen_negative", "%v = (%no ? 3 : -3) | 0;", "%v", "-3", "4.29497e+09"},
   {"modulo_assign", "%v = 7; %v %= 3;", "%v", "1", "1"},
};

const U32 ChosenCaseCount = sizeof(ChosenCases) / sizeof(ChosenCases[0]);

// One function per row, called by the script's top-level code, which prints
// "chosen <row>|<text>|<number>".
std::string chosenTableScript()
{
   std::string script = "function chosenNeg() { return -4; }\n"
                        "function chosenArgument(%a) { return %a @ \"|\" @ %a * 1; }\n"
                        "function chosenPick(%c) { return %c ? 3 : -3; }\n"
                        "if (!isObject(ChosenObject)) new ScriptObject(ChosenObject);\n";
   for (U32 i = 0; i < ChosenCaseCount; i++)
   {
      const ChosenCase& row = ChosenCases[i];
      script += "function chosenRow" + std::to_string(i) + "()\n{\n" +
                "   %yes = 1; %no = 0; %j = -3; %h = 0.5; %name = \"car\";\n   " + row.statements +
                "\n   return " + row.read + " @ \"|\" @ " + row.read + " * 1;\n}\n";
      script += "echo(\"chosen " + std::string(row.name) + "|\" @ chosenRow" + std::to_string(i) + "());\n";
   }
   return script;
}

class ChosenValueTest : public FolderSimTest
{
protected:
   ChosenValueTest() : FolderSimTest("kgChosen") {}

   // Every row's printed "<text>|<number>", by name.
   static std::map<std::string, std::string> results()
   {
      std::map<std::string, std::string> found;
      const std::string prefix = "chosen ";
      for (const CapturedMessage& message : messages())
         if (message.text.compare(0, prefix.size(), prefix) == 0)
         {
            const std::string rest = message.text.substr(prefix.size());
            const size_t bar = rest.find('|');
            found[rest.substr(0, bar)] = rest.substr(bar + 1);
         }
      return found;
   }

   static void expectTable(const char* how)
   {
      const std::map<std::string, std::string> found = results();
      for (const ChosenCase& row : ChosenCases)
      {
         const auto at = found.find(row.name);
         ASSERT_NE(at, found.end()) << row.name << " " << how;
         EXPECT_EQ(at->second, std::string(row.text) + "|" + row.number) << row.name << " " << how;
      }
   }
};

TEST_F(ChosenValueTest, ChosenValuesReadTheSameAsTextAndAsNumbers)
{
   const std::string script = chosenTableScript();

   messages().clear();
   Con::evaluate(script.c_str());
   expectTable("compiled in memory");

   std::ofstream("sub/chosen.cs") << script;
   gResourceManager->addResource("sub/chosen.cs");
   messages().clear();
   ASSERT_STREQ(Con::evaluate("return exec(\"sub/chosen.cs\");"), "1");
   ASSERT_TRUE(printed("Compiling sub/chosen.cs..."));
   expectTable("compiled to its file");

   messages().clear();
   ASSERT_STREQ(Con::evaluate("return exec(\"sub/chosen.cs\");"), "1");
   ASSERT_TRUE(printed("Loading compiled script sub/chosen.cs."));
   expectTable("read from its compiled file");
}
} // namespace
