#ifndef CORE_UTF16BUFFER_H
#define CORE_UTF16BUFFER_H

// Growable UTF-16 text for editing. The unit count always includes the
// terminating 0, so an empty buffer holds one unit. Positions and counts
// passed to the operations are in units of the text (terminator excluded).

#include "core/tVector.h"
#include "platform/types.h"

class UTF16Buffer
{
   Vector<UTF16> mBuffer;

   void makeEmpty();

public:
   UTF16Buffer();
   explicit UTF16Buffer(const UTF8* text);
   // Copies a 0-terminated UTF-16 string (null gives an empty buffer).
   explicit UTF16Buffer(const UTF16* text);
   UTF16Buffer(const UTF16Buffer& other);
   UTF16Buffer& operator=(const UTF16Buffer& other);

   void setFrom(const UTF16Buffer& other);
   // Replaces the text by a UTF-8 one; null, empty or unconvertible text
   // leaves the buffer empty.
   void set(const UTF8* text);

   void append(const UTF16Buffer& other);
   // Inserts other's text before unit index; an index at or past the end
   // appends.
   void insert(U32 index, const UTF16Buffer& other);
   // The count units from start, cut short at the end of the text; empty when
   // start is at or past the end or count is 0.
   UTF16Buffer substring(U32 start, U32 count) const;
   // Removes what substring(start, count) returns and returns it.
   UTF16Buffer cut(U32 start, U32 count);

   // The unit at index; 0 at the terminator and beyond.
   UTF16 getChar(U32 index) const;
   // The text as UTF-8, cut to fit size bytes and always terminated (size 0
   // writes nothing).
   void getCopyUTF8(UTF8* destination, U32 size) const;

   // Units before the terminator.
   U32 length() const { return mBuffer.size() - 1; }
   // Units including the terminator.
   U32 getBufferLength() const { return mBuffer.size(); }
   const UTF16* getPtr() const { return mBuffer.address(); }
};

#endif
