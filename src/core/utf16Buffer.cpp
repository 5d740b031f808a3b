/*
 * UTF16Buffer wraps a Vector<UTF16> whose last unit is the terminator, and every operation resizes
 * the vector to text length plus one and writes that 0 again. set converts UTF-8 into a frame
 * scratch buffer sized one unit per byte, then copies only what was converted. The editing
 * operations move raw units with memmove where source and target can overlap. Inserting a buffer
 * into itself goes through a temporary copy.
 */
#include "core/utf16Buffer.h"

#include "core/frameAllocator.h"
#include "core/unicode.h"

#include <cstring>

void UTF16Buffer::makeEmpty()
{
   mBuffer.setSize(1);
   mBuffer.compact();
   mBuffer[0] = 0;
}

UTF16Buffer::UTF16Buffer()
{
   makeEmpty();
}

UTF16Buffer::UTF16Buffer(const UTF8* text)
{
   set(text);
}

UTF16Buffer::UTF16Buffer(const UTF16* text)
{
   if (!text)
   {
      makeEmpty();
      return;
   }
   // The + 1 copies the terminator along with the text.
   const U32 units = dStrlen(text) + 1;
   mBuffer.setSize(units);
   std::memcpy(mBuffer.address(), text, units * sizeof(UTF16));
}

UTF16Buffer::UTF16Buffer(const UTF16Buffer& other)
   : mBuffer(other.mBuffer)
{
}

UTF16Buffer& UTF16Buffer::operator=(const UTF16Buffer& other)
{
   setFrom(other);
   return *this;
}

void UTF16Buffer::setFrom(const UTF16Buffer& other)
{
   if (this != &other)
      mBuffer = other.mBuffer;
}

void UTF16Buffer::set(const UTF8* text)
{
   const size_t textLength = text ? std::strlen(text) : 0;
   // Each byte yields at most one unit; the terminator needs one more.
   if (textLength == 0 || textLength >= (U32_MAX - 2) / 2)
   {
      makeEmpty();
      return;
   }

   const U32 unitLimit = U32(textLength) + 1;
   FrameTempBuffer scratch(unitLimit * sizeof(UTF16));
   UTF16* units = static_cast<UTF16*>(scratch.address());
   // Every UTF-8 sequence decodes to exactly one unit, so unitLimit units always hold the whole
   // text plus its terminator.
   const U32 converted = convertUTF8toUTF16(text, units, unitLimit);
   if (converted == 0)
   {
      makeEmpty();
      return;
   }

   mBuffer.setSize(converted + 1);
   // converted + 1 takes the terminator the converter wrote.
   std::memcpy(mBuffer.address(), units, (converted + 1) * sizeof(UTF16));
   mBuffer.compact();
}

void UTF16Buffer::append(const UTF16Buffer& other)
{
   // Measured first: other may be this buffer.
   const U32 oldLength = length();
   const U32 otherLength = other.length();
   mBuffer.setSize(oldLength + otherLength + 1);
   // The source address is read after setSize, so with other == this it points at the resized
   // storage.
   std::memmove(mBuffer.address() + oldLength, other.mBuffer.address(),
                otherLength * sizeof(UTF16));
   mBuffer[oldLength + otherLength] = 0;
}

void UTF16Buffer::insert(U32 index, const UTF16Buffer& other)
{
   if (index >= length())
   {
      append(other);
      return;
   }
   // With other == this, the move below would shift part of the source before it is copied.
   if (&other == this)
   {
      const UTF16Buffer copy(other);
      insert(index, copy);
      return;
   }

   const U32 oldLength = length();
   const U32 otherLength = other.length();
   mBuffer.setSize(oldLength + otherLength + 1);
   UTF16* data = mBuffer.address();
   // For "abcd" with "XY" at 1, "bcd" moves up to units 3..5, "XY" fills 1..2, and the terminator
   // goes at 6, giving "aXYbcd".
   std::memmove(data + index + otherLength, data + index, (oldLength - index) * sizeof(UTF16));
   std::memcpy(data + index, other.mBuffer.address(), otherLength * sizeof(UTF16));
   data[oldLength + otherLength] = 0;
}

UTF16Buffer UTF16Buffer::substring(U32 start, U32 count) const
{
   UTF16Buffer result;
   const U32 textLength = length();
   if (start >= textLength || count == 0)
      return result;
   if (count > textLength - start)
      count = textLength - start;

   result.mBuffer.setSize(count + 1);
   std::memcpy(result.mBuffer.address(), mBuffer.address() + start, count * sizeof(UTF16));
   result.mBuffer[count] = 0;
   return result;
}

UTF16Buffer UTF16Buffer::cut(U32 start, U32 count)
{
   UTF16Buffer result = substring(start, count);
   const U32 removed = result.length();
   if (removed == 0)
      return result;

   // The terminator moves down with the units after the cut.
   UTF16* data = mBuffer.address();
   const U32 units = mBuffer.size();
   // For "abcdef" (7 units) and cut(1, 2), 7 - 1 - 2 = 4 units "def" and 0 move down to unit 1,
   // leaving "adef" in 5 units.
   std::memmove(data + start, data + start + removed, (units - start - removed) * sizeof(UTF16));
   mBuffer.setSize(units - removed);
   mBuffer.compact();
   return result;
}

UTF16 UTF16Buffer::getChar(U32 index) const
{
   // At index == length() this returns the stored terminator, which is also 0.
   return index < mBuffer.size() ? mBuffer[index] : UTF16(0);
}

void UTF16Buffer::getCopyUTF8(UTF8* destination, U32 size) const
{
   convertUTF16toUTF8(mBuffer.address(), destination, size);
}
