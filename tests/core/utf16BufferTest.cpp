/*
 * Tests UTF16Buffer's empty and null-string states, its conversion from UTF-8 and from UTF-16
 * units and back, and its editing by append, insert, substring and cut. Positions and counts that
 * run past the end are clamped, or they give a buffer that holds only the terminator.
 */
#include <gtest/gtest.h>

#include "core/frameAllocator.h"
#include "core/utf16Buffer.h"

#include <string>

namespace
{
   // Converts to UTF-8 through a fixed 256-byte array, which is enough for every string these
   // tests build.
   std::string utf8(const UTF16Buffer& b)
   {
      char out[256];
      b.getCopyUTF8(out, sizeof(out));
      return out;
   }
}

TEST(UTF16Buffer, EmptyHoldsOnlyTheTerminator)
{
   const UTF16Buffer empty;
   // getBufferLength counts the terminator, so an empty buffer reports 1 while length reports 0.
   EXPECT_EQ(empty.getBufferLength(), 1u);
   EXPECT_EQ(empty.length(), 0u);
   EXPECT_EQ(empty.getChar(0), 0);
   EXPECT_EQ(empty.getChar(5), 0);

   UTF16Buffer b("x");
   b.set("");
   EXPECT_EQ(b.getBufferLength(), 1u);
   b.set(nullptr);
   EXPECT_EQ(b.getBufferLength(), 1u);
   EXPECT_EQ(utf8(b), "");
}

TEST(UTF16Buffer, SetFromUTF8AndBack)
{
   const U32 mark = FrameAllocator::getWaterMark();
   UTF16Buffer b("caf\xC3\xA9!");
   EXPECT_EQ(FrameAllocator::getWaterMark(), mark); // scratch given back
   EXPECT_EQ(b.length(), 5u);
   // Six UTF-8 bytes hold five characters because one two-byte sequence becomes a single UTF-16
   // unit; with the terminator, the buffer holds 6 units.
   EXPECT_EQ(b.getBufferLength(), 6u);
   EXPECT_EQ(b.getChar(3), 0xE9);
   EXPECT_EQ(b.getChar(5), 0);
   EXPECT_EQ(utf8(b), "caf\xC3\xA9!");

   const UTF16 raw[] = {'h', 'i', 0};
   UTF16Buffer fromUnits(raw);
   EXPECT_EQ(utf8(fromUnits), "hi");

   UTF16Buffer copy;
   copy.setFrom(b);
   EXPECT_EQ(utf8(copy), "caf\xC3\xA9!");

   char small[4];
   b.getCopyUTF8(small, sizeof(small));
   EXPECT_STREQ(small, "c");
}

TEST(UTF16Buffer, AppendInsertSubstringCut)
{
   UTF16Buffer b("hello");
   b.append(UTF16Buffer(" world"));
   EXPECT_EQ(utf8(b), "hello world");
   EXPECT_EQ(b.getBufferLength(), 12u);

   b.insert(5, UTF16Buffer(","));
   EXPECT_EQ(utf8(b), "hello, world");
   b.insert(100, UTF16Buffer("!"));
   EXPECT_EQ(utf8(b), "hello, world!");
   // Inserting or appending a buffer into itself doubles it: 13 units become 26, then 52.
   b.insert(0, b);
   EXPECT_EQ(utf8(b), "hello, world!hello, world!");
   b.append(b);
   EXPECT_EQ(b.length(), 52u);

   UTF16Buffer s("abcdef");
   EXPECT_EQ(utf8(s.substring(1, 3)), "bcd");
   // A start at the end of "abcdef" (index 6), or a count of 0, gives only the terminator.
   EXPECT_EQ(s.substring(6, 2).getBufferLength(), 1u);
   EXPECT_EQ(s.substring(2, 0).getBufferLength(), 1u);
   EXPECT_EQ(utf8(s.substring(4, 100)), "ef");

   UTF16Buffer removed = s.cut(1, 2);
   EXPECT_EQ(utf8(removed), "bc");
   EXPECT_EQ(utf8(s), "adef");
   // Cutting 2 units from 6 leaves 4 characters, plus the terminator gives 5.
   EXPECT_EQ(s.getBufferLength(), 5u);
   EXPECT_EQ(utf8(s.cut(2, 50)), "ef");
   EXPECT_EQ(utf8(s), "ad");
   EXPECT_EQ(s.cut(9, 1).getBufferLength(), 1u);
   EXPECT_EQ(utf8(s), "ad");
}
