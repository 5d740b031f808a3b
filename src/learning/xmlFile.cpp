#include "learning/xmlFile.h"

#include <tinyxml.h>

#include <cstring>
#include <vector>

#include "console/console.h"
#include "core/resManager.h"
#include "core/safeFileStream.h"
#include "core/stream.h"

namespace
{
   const U32 MaxPath = 1024;
   // Read in pieces so a size claimed by a volume header is never allocated
   // before the bytes really arrive.
   const U32 ReadPiece = 64 * 1024;

   bool readWholeFile(const char* path, std::vector<char>& text)
   {
      Stream* stream = gResourceManager ? gResourceManager->openStream(path) : nullptr;
      if (!stream)
         return false;
      const U32 size = gResourceManager->getSize(path);
      U32 total = 0;
      while (total < size)
      {
         const U32 want = getMin(size - total, ReadPiece);
         text.resize(size_t(total) + want);
         const U32 start = stream->getPosition();
         stream->read(want, text.data() + total);
         const U32 delivered = getMin(stream->getPosition() - start, want);
         total += delivered;
         if (delivered < want)
            break;
      }
      gResourceManager->closeStream(stream);
      text.resize(total);
      return true;
   }

   // TinyXML's own file loader turns CR LF and lone CR into LF before
   // parsing; files read here get the same treatment.
   void normaliseLineEnds(std::vector<char>& text)
   {
      size_t out = 0;
      for (size_t in = 0; in < text.size(); in++)
      {
         if (text[in] == '\r')
         {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n')
               in++;
            continue;
         }
         text[out++] = text[in];
      }
      text.resize(out);
   }
}

namespace XMLFile
{
   bool load(TiXmlDocument& document, const char* fileName)
   {
      document.Clear();
      document.ClearError();
      char path[MaxPath];
      std::vector<char> text;
      if (!fileName || !Con::expandFilename(fileName, path, sizeof(path)) || !readWholeFile(path, text))
      {
         document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
         return false;
      }
      document.SetValue(path);
      normaliseLineEnds(text);
      text.push_back(0);
      document.Parse(text.data());
      return !document.Error();
   }

   bool save(const TiXmlDocument& document, const char* fileName, const char* operation)
   {
      char path[MaxPath];
      if (!fileName || !Con::expandFilename(fileName, path, sizeof(path)))
         return false;
      SafeFileStream stream;
      if (!gResourceManager || !gResourceManager->openFileForReplace(stream, path))
      {
         Con::errorf("%s - cannot write '%s': not a writable path.", operation, path);
         return false;
      }
      TiXmlPrinter printer;
      printer.SetIndent("    ");
      printer.SetLineBreak("\n");
      document.Accept(&printer);
      const U32 size = U32(printer.Size());
      if (size && !stream.write(size, printer.CStr()))
      {
         stream.discard();
         return false;
      }
      return stream.commit();
   }

   S32 readInt(const TiXmlElement* element, const char* name)
   {
      // The query leaves its output untouched when the attribute is absent.
      int value = 0;
      if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS)
         value = 0;
      return S32(value);
   }

   const char* readText(const TiXmlElement* element, const char* name, const char* fallback)
   {
      const char* value = element->Attribute(name);
      return value ? value : fallback;
   }

   std::string cutUTF8(const char* text, size_t maxBytes)
   {
      size_t length = strlen(text);
      if (length <= maxBytes)
         return std::string(text, length);
      length = maxBytes;
      // Back off continuation bytes (10xxxxxx) so the lead byte goes too.
      while (length > 0 && (U8(text[length]) & 0xC0) == 0x80)
         length--;
      return std::string(text, length);
   }
}
