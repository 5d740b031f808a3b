#ifndef CONSOLE_SIMPERSIST_H
#define CONSOLE_SIMPERSIST_H

// Objects written as script: the `new` statement that recreates an object
// (fields as assignments, set members nested), saving it between marker
// lines of a file, and the field dump printed at the console.

#include "platform/types.h"

class SimObject;
class Stream;

namespace SimPersist
{
   enum WriteFlags
   {
      SelectedOnly = BIT(0),
   };

   // Longest file name save accepts.
   const U32 MaxSaveFileNameLength = 255;

   extern const char* const BeginMarker;
   extern const char* const EndMarker;

   // The object (and, for sets, its members) as script at tabStop levels of
   // three blanks; CR LF line ends.
   void writeObject(SimObject* object, Stream& stream, U32 tabStop, U32 flags);
   void writeFields(SimObject* object, Stream& stream, U32 tabStop);
   // False for an empty or missing value and for "owner" and "parentGroup".
   bool shouldWriteField(const char* fieldName, const char* value);

   // Splices the written object between the markers of fileName, keeping
   // the lines around them. False when the file cannot be written.
   bool saveObject(SimObject* object, const char* fileName, bool selectedOnly);

   // Member fields, tagged fields and methods, printed to the console.
   void dumpObject(SimObject* object);

   // True for [A-Za-z_][A-Za-z0-9_]* (what script reads as a bare name).
   bool isIdentifier(const char* text);
}

#endif
