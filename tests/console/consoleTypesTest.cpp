// Console types (text <-> native values) and field validators.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoleTestFixture.h"
#include "console/consoleInternal.h"
#include "console/consoleTypes.h"
#include "console/typeValidators.h"
#include "core/color.h"
#include "core/tVector.h"

namespace
{
   // Writes args into value through the type's setter, then reads it back with the same enum table
   // and flags. The returned text is copied into a std::string on return.
   std::string setAndGet(S32 type, void* value, std::vector<const char*> args, const EnumValueTable* table = nullptr,
                         U32 flags = 0)
   {
      Con::setData(type, value, 0, S32(args.size()), args.data(), table, flags);
      return Con::getData(type, value, 0, table, flags);
   }

   // Enum table with the values 0 to 2, shared by the enum test.
   const EnumValueTable::Value gLevelValues[] = {{0, "normal"}, {1, "warning"}, {2, "error"}};
   const EnumValueTable gLevelTable = {3, gLevelValues};
}

TEST_F(ConsoleTest, ElementSizesAreNativeSizes)
{
   struct Case
   {
      S32 type;
      size_t size;
      const char* name;
      const char* className;
   };
   const Case cases[] = {
      {TypeString, sizeof(const char*), "TypeString", "string"},
      {TypeCaseString, sizeof(const char*), "TypeCaseString", "caseString"},
      {TypeFilename, sizeof(const char*), "TypeFilename", "filename"},
      {TypeS8, 1, "TypeS8", "char"},
      {TypeS32, 4, "TypeS32", "int"},
      {TypeF32, 4, "TypeF32", "float"},
      {TypeBool, sizeof(bool), "TypeBool", "bool"},
      {TypeS32Vector, sizeof(Vector<S32>), "TypeS32Vector", "intList"},
      {TypeF32Vector, sizeof(Vector<F32>), "TypeF32Vector", "floatList"},
      {TypeBoolVector, sizeof(Vector<bool>), "TypeBoolVector", "boolList"},
      {TypeEnum, 4, "TypeEnum", "enumval"},
      {TypeFlag, 4, "TypeFlag", "flag"},
      {TypeColorF, sizeof(ColorF), "TypeColorF", "ColorF"},
      {TypeColorI, sizeof(ColorI), "TypeColorI", "ColorI"},
      {TypeSimObjectPtr, sizeof(void*), "TypeSimObjectPtr", "SimObjectPtr"},
   };
   for (const Case& c : cases)
   {
      ConsoleBaseType* type = ConsoleBaseType::getType(c.type);
      ASSERT_NE(type, nullptr) << c.name;
      EXPECT_EQ(type->getTypeSize(), S32(c.size)) << c.name;
      EXPECT_STREQ(type->getTypeName(), c.name);
      EXPECT_STREQ(type->getTypeClassName(), c.className);
      EXPECT_FALSE(type->isDatablock());
   }
   // Valid type ids run from 0 to getTypeCount() - 1; both neighbours outside that range give
   // null.
   EXPECT_EQ(ConsoleBaseType::getType(-1), nullptr);
   EXPECT_EQ(ConsoleBaseType::getType(ConsoleBaseType::getTypeCount()), nullptr);
}

TEST_F(ConsoleTest, ScalarTypes)
{
   U8 byte = 0;
   S32 integer = 0;
   F32 real = 0;
   bool flag = false;
   InternedString text = nullptr;
   struct Case
   {
      const char* name;
      S32 type;
      void* value;
      std::vector<const char*> args;
      std::string expected;
   };
   // The cases share variables, so order matters. A refused multi-argument set keeps the previous
   // case's value: -42 for S32 and "Hello" for the string. An S8 keeps the low eight bits: -1
   // becomes 255, and 300 - 256 = 44.
   const std::vector<Case> cases = {
      {"S8 -1", TypeS8, &byte, {"-1"}, "255"},
      {"S8 300", TypeS8, &byte, {"300"}, "44"},
      {"S32", TypeS32, &integer, {"-42"}, "-42"},
      {"S32 two args keep value", TypeS32, &integer, {"1", "2"}, "-42"},
      {"F32", TypeF32, &real, {"0.1"}, "0.1"},
      {"Bool true any case", TypeBool, &flag, {"TrUe"}, "1"},
      {"Bool number", TypeBool, &flag, {"0"}, "0"},
      {"Bool nonzero", TypeBool, &flag, {"0.5"}, "1"},
      {"String", TypeString, &text, {"Hello"}, "Hello"},
      {"String multiple", TypeString, &text, {"a", "b"}, "Hello"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(setAndGet(c.type, c.value, c.args), c.expected) << c.name;
   EXPECT_TRUE(printed("(TypeS32) Cannot set multiple args to a single S32."));
   EXPECT_TRUE(printed("(TypeString) Cannot set multiple args to a single string."));

   // Case-insensitive interning keeps the existing spelling; TypeCaseString does not.
   gStringTable->insert("MixedCaseTypeText");
   setAndGet(TypeString, &text, {"mixedcasetypetext"});
   EXPECT_STREQ(text, "MixedCaseTypeText");
   setAndGet(TypeCaseString, &text, {"mixedcasetypetext"});
   EXPECT_STREQ(text, "mixedcasetypetext");
}

TEST_F(ConsoleTest, ListTypes)
{
   Vector<S32> ints;
   Vector<F32> floats;
   Vector<bool> bools;
   EXPECT_EQ(setAndGet(TypeS32Vector, &ints, {"1 2 3"}), "1 2 3");
   EXPECT_EQ(ints.size(), 3u);
   EXPECT_EQ(setAndGet(TypeS32Vector, &ints, {""}), "");
   EXPECT_EQ(ints.size(), 0u);
   EXPECT_EQ(setAndGet(TypeS32Vector, &ints, {"4", "5"}), "4 5");
   // Reading stops at the first word that is not a number, so "7 x 9" keeps only 7.
   EXPECT_EQ(setAndGet(TypeS32Vector, &ints, {"7 x 9"}), "7");
   // Extra blanks do not read a number twice.
   EXPECT_EQ(setAndGet(TypeS32Vector, &ints, {"1  2 "}), "1 2");
   // No arguments at all prints the usage message and leaves an empty list.
   EXPECT_EQ(setAndGet(TypeS32Vector, &ints, {}), "");
   EXPECT_TRUE(printed("Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\""));

   EXPECT_EQ(setAndGet(TypeF32Vector, &floats, {"0.5 -2 1e3"}), "0.5 -2 1000");
   EXPECT_EQ(setAndGet(TypeBoolVector, &bools, {"1 0 5"}), "1 0 1");
   EXPECT_EQ(setAndGet(TypeBoolVector, &bools, {"true", "0"}), "1 0");

   // A list longer than the usual 1,024-byte result is returned whole.
   std::string many;
   // 400 copies of "123456 " are 2800 characters. The read-back joins the numbers with single
   // spaces and no trailing blank, giving 400 * 7 - 1 = 2799 characters.
   for (int i = 0; i < 400; i++)
      many += "123456 ";
   setAndGet(TypeS32Vector, &ints, {many.c_str()});
   EXPECT_EQ(ints.size(), 400u);
   EXPECT_EQ(std::string(Con::getData(TypeS32Vector, &ints, 0)).size(), 400u * 7 - 1);
}

TEST_F(ConsoleTest, EnumAndFlagTypes)
{
   S32 level = 7;
   // Names match without regard to case, an unknown name stores the first entry's value 0, and a
   // stored value absent from the table reads back as "".
   EXPECT_EQ(setAndGet(TypeEnum, &level, {"WARNING"}, &gLevelTable), "warning");
   EXPECT_EQ(level, 1);
   EXPECT_EQ(setAndGet(TypeEnum, &level, {"unknown"}, &gLevelTable), "normal");
   EXPECT_EQ(level, 0);
   level = 9;
   EXPECT_STREQ(Con::getData(TypeEnum, &level, 0, &gLevelTable), "");

   S32 bits = 1;
   // Here flags is the bit mask 4: "true" ORs it in, 1 | 4 = 5, and "false" clears it, 5 & ~4 = 1.
   // With two words the message is printed and the bit ends up set again.
   EXPECT_EQ(setAndGet(TypeFlag, &bits, {"true"}, nullptr, 4), "true");
   EXPECT_EQ(bits, 5);
   EXPECT_EQ(setAndGet(TypeFlag, &bits, {"false"}, nullptr, 4), "false");
   EXPECT_EQ(bits, 1);
   setAndGet(TypeFlag, &bits, {"a", "b"}, nullptr, 4);
   EXPECT_EQ(bits, 5);
   EXPECT_TRUE(printed("flag must be true or false"));
}

TEST_F(ConsoleTest, ColorTypes)
{
   ColorI colorI(1, 2, 3, 4);
   struct Case
   {
      const char* name;
      std::vector<const char*> args;
      std::string expected;
   };
   // All cases write one colour in turn. A missing component reads 0 and a missing alpha 255. Each
   // component keeps its low eight bits: 256 gives 0, -1 gives 255 and 300 gives 44. Two strings
   // are refused, so the previous value remains.
   const std::vector<Case> cases = {
      {"one string three values", {"10 20 30"}, "10 20 30 255"},
      {"one string four values", {"10 20 30 40"}, "10 20 30 40"},
      {"one string partial", {"7"}, "7 0 0 255"},
      {"three strings", {"10", "20", "30"}, "10 20 30 255"},
      {"four strings", {"10", "20", "30", "40"}, "10 20 30 40"},
      {"low eight bits", {"256 -1 300"}, "0 255 44 255"},
      {"two strings keep", {"1", "2"}, "0 255 44 255"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(setAndGet(TypeColorI, &colorI, c.args), c.expected) << c.name;

   ColorF colorF(0.1f, 0.2f, 0.3f, 0.4f);
   messages().clear();
   // Two separate strings are neither one text nor three or four components, so the colour keeps
   // its value and the format message is printed.
   EXPECT_EQ(setAndGet(TypeColorF, &colorF, {"1", "0"}), "0.1 0.2 0.3 0.4");
   EXPECT_TRUE(printed("Color must be set as { r, g, b [,a] }"));
   // With three components the float alpha becomes 1.
   EXPECT_EQ(setAndGet(TypeColorF, &colorF, {"0.5 0.25 1"}), "0.5 0.25 1 1");
   EXPECT_EQ(setAndGet(TypeColorF, &colorF, {"1", "0", "0", "0.5"}), "1 0 0 0.5");
}

TEST_F(ConsoleTest, ObjectPointerAndFilenameTypes)
{
   // Any non-null value serves here; the point is that an unknown object name writes null.
   SimObject* object = reinterpret_cast<SimObject*>(this);
   EXPECT_EQ(setAndGet(TypeSimObjectPtr, &object, {"noSuchObject"}), "");
   EXPECT_EQ(object, nullptr);

   InternedString file = nullptr;
   // No script is running: the name is kept as given.
   EXPECT_EQ(setAndGet(TypeFilename, &file, {"~/art/x.png"}), "~/art/x.png");
   setAndGet(TypeFilename, &file, {"a", "b"});
   EXPECT_TRUE(printed("(TypeFilename) Cannot set multiple args to a single filename."));
}

TEST_F(ConsoleTest, RangeValidators)
{
   FRangeValidator unit(0.0f, 1.0f);
   F32 value = 1.5f;
   unit.validateType(nullptr, &value);
   EXPECT_EQ(value, 1.0f);
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_EQ(messages()[0].level, Con::Warning);
   EXPECT_NE(messages()[0].text.find("unnamed(0) - invalid value for : Must be between 0 and 1"), std::string::npos);
   value = -3.0f;
   unit.validateType(nullptr, &value);
   EXPECT_EQ(value, 0.0f);
   value = 0.5f;
   messages().clear();
   unit.validateType(nullptr, &value);
   EXPECT_EQ(value, 0.5f);
   EXPECT_TRUE(messages().empty());

   // The value is divided by the factor, truncating toward zero, and then clamped, so 8 becomes 4
   // within range without a message.
   IRangeValidatorScaled scaled(2, 0, 10);
   S32 number = 25;
   scaled.validateType(nullptr, &number);
   ASSERT_EQ(messages().size(), 1u);
   EXPECT_NE(messages()[0].text.find("Scaled value must be between 0 and 10"), std::string::npos);
   EXPECT_EQ(number, 10); // 25 / 2 = 12, clamped
   number = -7;
   scaled.validateType(nullptr, &number);
   EXPECT_EQ(number, 0); // -3, clamped to the nearer bound
   number = 8;
   scaled.validateType(nullptr, &number);
   EXPECT_EQ(number, 4);

   // With a factor of 0 the value is left as it is.
   IRangeValidatorScaled unscaled(0, 0, 10);
   number = 5;
   unscaled.validateType(nullptr, &number);
   EXPECT_EQ(number, 5);
}

// A number that is not finite would reach physics or drawing: a float-made
// type keeps its value and says so; finite texts go through.
TEST_F(ConsoleTest, FloatTypesRefuseNumbersThatAreNotFinite)
{
   F32 real = 2;
   ColorF color(0.5f, 0.5f, 0.5f, 1);
   Vector<F32> list;
   list.push_back(1);
   ASSERT_TRUE(Con::addVariable("$finiteReal", TypeF32, &real));
   ASSERT_TRUE(Con::addVariable("$finiteColor", TypeColorF, &color));
   ASSERT_TRUE(Con::addVariable("$finiteList", TypeF32Vector, &list));
   struct Case
   {
      const char* variable;
      const char* text;
      const char* kept; // the value read back
      bool refused;
   };
   // Each case keeps the last accepted value. 1e39 and 0x1p200 (2^200) are both finite texts but
   // lie beyond the largest F32, about 3.4e38, so they are refused like nan and inf. A refused
   // list or colour keeps all its elements.
   const Case cases[] = {
      {"$finiteReal", "nan", "2", true},
      {"$finiteReal", "-inf", "2", true},
      {"$finiteReal", "infinity", "2", true},
      {"$finiteReal", "1e39", "2", true}, // beyond the F32 range
      {"$finiteReal", "0x1p200", "2", true},
      {"$finiteReal", "1.5", "1.5", false},
      {"$finiteColor", "1 nan 0 1", "0.5 0.5 0.5 1", true},
      {"$finiteColor", "1,0,inf", "0.5 0.5 0.5 1", true},
      {"$finiteColor", "1 0 0 1", "1 0 0 1", false},
      {"$finiteList", "1 2 nan", "1", true},
      {"$finiteList", "1 2", "1 2", false},
   };
   for (const Case& c : cases)
   {
      messages().clear();
      Con::setVariable(c.variable, c.text);
      EXPECT_STREQ(Con::getVariable(c.variable), c.kept) << c.variable << " = " << c.text;
      // The warning must appear exactly when the case is refused, so an accepted text must print
      // no such warning.
      const std::string warning = std::string("Con::setVariable - ") + c.variable + " refused '" + c.text +
                                  "': not a finite number.";
      EXPECT_EQ(printed(warning), c.refused) << warning;
   }
}

// The words a numeric type's text may not hold: anything but decimal
// numbers separated by white space (true and false too for a truth value);
// empty text and every written form of a number pass.
TEST_F(ConsoleTest, NumericTypesFindTheWordThatIsNotANumber)
{
   struct Case
   {
      const char* name;
      S32 type;
      const char* text;
      const char* misfit; // null: the text fits
   };
   const Case cases[] = {
       {"a word in a float", TypeF32, "lots", "lots"},
       {"a number with a word after it", TypeF32, "6k", "6k"},
       {"an exponent", TypeF32, "1.5e3", nullptr},
       {"leading and trailing blanks", TypeF32, " 3 ", nullptr},
       {"a negative number", TypeF32, "-2", nullptr},
       {"a sign and a bare fraction", TypeF32, "+.5", nullptr},
       {"empty text", TypeF32, "", nullptr},
       {"blanks only", TypeF32, "  ", nullptr},
       {"a hexadecimal number", TypeS32, "0x10", "0x10"},
       {"an exponent without digits", TypeF32, "1e", "1e"},
       {"a lone point", TypeF32, ".", "."},
       {"a fraction in an int", TypeS32, "2.5", nullptr},
       {"a word in a char", TypeS8, "x", "x"},
       {"the last word of a list", TypeS32Vector, "1 2 x", "x"},
       {"a comma in a float list", TypeF32Vector, "1,2", "1,2"},
       {"a word in a colour", TypeColorI, "255 0 x 255", "x"},
       {"tabs between numbers", TypeColorF, "1\t0.5\t0", nullptr},
       {"true in any case", TypeBool, "TRUE", nullptr},
       {"false", TypeBool, "false", nullptr},
       {"a number as a truth", TypeBool, "0", nullptr},
       {"yes is no truth value", TypeBool, "yes", "yes"},
       {"two truth words", TypeFlag, "true false", "false"},
       {"a string takes any word", TypeString, "lots", nullptr},
       {"a label takes any word", TypeEnum, "lots", nullptr},
   };
   for (const Case& c : cases)
   {
      // The misfit pointer points into the text and is not terminated after the word, so length
      // gives its extent for the comparison.
      U32 length = 0;
      const char* misfit = Con::findMisfitWord(c.type, c.text, &length);
      // When either side is null, only the nulls must agree; otherwise the found word is compared,
      // for example "x" with length 1 in "1 2 x". A flag takes a single word, so in "true false"
      // the second word is the misfit.
      if (!c.misfit || !misfit)
      {
         EXPECT_EQ(misfit == nullptr, c.misfit == nullptr) << c.name;
         continue;
      }
      EXPECT_EQ(std::string(misfit, length), c.misfit) << c.name;
   }
}
