#ifndef LEARNING_XMLFILE_H
#define LEARNING_XMLFILE_H

// XML documents as files of the data tree: loading reads through the
// resource manager (so members of zip volumes load like loose files),
// saving goes through the checked write path. Also the attribute readers
// the content files share.

#include <string>

#include "platform/types.h"

class TiXmlDocument;
class TiXmlElement;

namespace XMLFile
{
   // Expands a script-relative name ("~/", "./"), reads the file and parses
   // it into document (cleared first). False when the file is missing or
   // unreadable (document error "Failed to open file") or does not parse
   // (parse below; the file's path is its source).
   bool load(TiXmlDocument& document, const char* fileName);

   // The deepest element nesting accepted in text from outside: the XML
   // library parses recursively, one level per element.
   const U32 MaxDepth = 1000;

   // Parses text that came from outside (a file, a server's answer, a
   // script) into document. Text nested deeper than MaxDepth never reaches
   // the library: the document gets a parse error and one console error
   // names source. False when the text does not parse.
   bool parse(TiXmlDocument& document, const char* text, const char* source);

   // The element nesting the library would build from text; counting stops
   // past limit (limit + 1 then).
   U32 nestingDepth(const char* text, U32 limit);

   // Writes the document, indented as TinyXML prints it, to a script-chosen
   // file: the name is expanded and must pass the resource manager's write
   // check; the old file is replaced only by a complete new one. operation
   // prefixes the console line of a refusal.
   bool save(const TiXmlDocument& document, const char* fileName, const char* operation);

   // Integer attribute; 0 when absent or not a number.
   S32 readInt(const TiXmlElement* element, const char* name);
   // Text attribute; fallback when absent.
   const char* readText(const TiXmlElement* element, const char* name, const char* fallback = "");
   // The first maxBytes bytes of text at most, never ending inside a UTF-8
   // sequence.
   std::string cutUTF8(const char* text, size_t maxBytes);
}

#endif
