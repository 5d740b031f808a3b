#include "learning/xmlFile.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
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

   // The element nesting TinyXML's parser reaches for a text, found without
   // recursion by stepping through the text as its tokenizer does (the
   // parser recurses once per element level, so a deep text overflows the
   // stack). Wherever the library parses on, the walk agrees with it; where
   // the library gives up with an error, what the walk does after no longer
   // matters, since the library builds nothing more.
   class NestingScan
   {
   public:
      NestingScan(const char* text, U32 limit) : mText(reinterpret_cast<const U8*>(text)), mLimit(limit) {}

      U32 run()
      {
         const U8* p = mText;
         // A byte-order mark fixes UTF-8; otherwise the first declaration at
         // the top level decides.
         mUtf8 = p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
         bool decided = mUtf8;
         p = skipWhite(p);
         while (p && *p == '<')
         {
            const Kind kind = identify(p);
            if (kind == Element)
               p = element(p);
            else if (kind == Declaration)
            {
               std::string encoding;
               p = declaration(p, decided ? nullptr : &encoding);
               if (!decided)
               {
                  // An empty or missing encoding counts as UTF-8 too.
                  const char* name = encoding.c_str();
                  mUtf8 = !*name || startsNoCase(name, "utf-8") || startsNoCase(name, "utf8");
                  decided = true;
               }
            }
            else
               p = leaf(p, kind);
            if (p)
               p = skipWhite(p);
         }
         return mMax;
      }

   private:
      enum Kind
      {
         Element,
         Declaration,
         Comment,
         CData,
         Unknown,
      };

      const U8* mText;
      const U32 mLimit;
      bool mUtf8 = false;
      U32 mDepth = 0;
      U32 mMax = 0;
      // The next ';' at or after a place, kept so entities cost no rescans.
      const U8* mSemicolon = nullptr;

      static bool isWhite(U8 c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
      // The library counts every byte from 127 up as a letter.
      static bool isLetter(U8 c) { return c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
      static bool isNameChar(U8 c)
      {
         return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
      }
      static U8 lower(U8 c) { return c >= 'A' && c <= 'Z' ? U8(c - 'A' + 'a') : c; }
      static bool startsNoCase(const char* text, const char* prefix)
      {
         for (; *prefix; text++, prefix++)
            if (lower(U8(*text)) != U8(*prefix))
               return false;
         return true;
      }
      static bool starts(const U8* p, const char* prefix)
      {
         return std::strncmp(reinterpret_cast<const char*>(p), prefix, std::strlen(prefix)) == 0;
      }

      // Null at the end of the text.
      const U8* skipWhite(const U8* p) const
      {
         for (;;)
         {
            // In UTF-8 the library also passes over these marks (EF BB BF,
            // EF BF BE, EF BF BF).
            const bool mark =
                p[0] == 0xEF && ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)));
            if (mUtf8 && mark)
               p += 3;
            else if (isWhite(*p))
               p++;
            else
               break;
         }
         return *p ? p : nullptr;
      }

      Kind identify(const U8* p) const
      {
         if (startsNoCase(reinterpret_cast<const char*>(p), "<?xml"))
            return Declaration;
         if (starts(p, "<!--"))
            return Comment;
         if (starts(p, "<![CDATA["))
            return CData;
         if (p[1] == '!')
            return Unknown;
         return isLetter(p[1]) || p[1] == '_' ? Element : Unknown;
      }

      // One character of text or of a quoted value, as the library reads
      // it: a UTF-8 lead byte takes its whole sequence, whatever follows,
      // and '&' takes an entity. Null where the library fails.
      const U8* nextChar(const U8* p, std::string* decoded)
      {
         U32 length = 1;
         if (mUtf8)
            length = *p >= 0xC2 && *p <= 0xDF ? 2 : *p >= 0xE0 && *p <= 0xEF ? 3 : *p >= 0xF0 && *p <= 0xF4 ? 4 : 1;
         if (length > 1)
         {
            // The library steps past the text's end here; the text is
            // handed to it padded, so it stops.
            for (U32 i = 1; i < length; i++)
               if (!p[i])
                  return nullptr;
            return p + length;
         }
         if (*p != '&')
         {
            if (decoded)
               decoded->push_back(char(*p));
            return p + 1;
         }
         return entity(p, decoded);
      }

      const U8* entity(const U8* p, std::string* decoded)
      {
         if (p[1] == '#' && p[2])
         {
            // A number runs from the next ';' back to the 'x' or '#'.
            const bool hex = p[2] == 'x';
            if (hex && !p[3])
               return nullptr;
            const U8* from = p + (hex ? 3 : 2);
            if (!mSemicolon || mSemicolon < from)
            {
               mSemicolon = reinterpret_cast<const U8*>(std::strchr(reinterpret_cast<const char*>(from), ';'));
               if (!mSemicolon)
                  mSemicolon = from + std::strlen(reinterpret_cast<const char*>(from));
            }
            if (!*mSemicolon)
               return nullptr;
            U32 value = 0;
            U32 scale = 1;
            for (const U8* q = mSemicolon - 1; *q != (hex ? 'x' : '#'); q--)
            {
               U32 digit;
               if (*q >= '0' && *q <= '9')
                  digit = U32(*q - '0');
               else if (hex && *q >= 'a' && *q <= 'f')
                  digit = U32(*q - 'a' + 10);
               else if (hex && *q >= 'A' && *q <= 'F')
                  digit = U32(*q - 'A' + 10);
               else
                  return nullptr;
               value += scale * digit;
               scale *= hex ? 16 : 10;
            }
            // Only the declaration's encoding is decoded, while the
            // encoding is still open: a character is one byte then.
            if (decoded)
               decoded->push_back(char(value));
            return mSemicolon + 1;
         }
         static const struct
         {
            const char* text;
            char value;
         } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
         for (const auto& entry : named)
            if (starts(p, entry.text))
            {
               if (decoded)
                  decoded->push_back(entry.value);
               return p + std::strlen(entry.text);
            }
         if (decoded)
            decoded->push_back('&');
         return p + 1;
      }

      // name = value, the value quoted or running to white space, '/' or '>'.
      const U8* attribute(const U8* p, std::string* decoded)
      {
         p = skipWhite(p);
         if (!p || !(isLetter(*p) || *p == '_'))
            return nullptr;
         while (isNameChar(*p))
            p++;
         p = skipWhite(p);
         if (!p || *p != '=')
            return nullptr;
         p = skipWhite(p + 1);
         if (!p)
            return nullptr;
         if (decoded)
            decoded->clear();
         if (*p == '"' || *p == '\'')
         {
            const U8 quote = *p++;
            while (p && *p && *p != quote)
               p = nextChar(p, decoded);
            return p && *p ? p + 1 : nullptr;
         }
         while (*p && !isWhite(*p) && *p != '/' && *p != '>')
         {
            if (*p == '"' || *p == '\'')
               return nullptr;
            if (decoded)
               decoded->push_back(char(*p));
            p++;
         }
         return p;
      }

      // "<?xml" with its version, encoding and standalone values; anything
      // else in it is skipped a word at a time.
      const U8* declaration(const U8* p, std::string* encoding)
      {
         p += 5;
         while (p && *p)
         {
            if (*p == '>')
               return p + 1;
            p = skipWhite(p);
            if (!p)
               return nullptr;
            const char* at = reinterpret_cast<const char*>(p);
            if (startsNoCase(at, "encoding"))
               p = attribute(p, encoding);
            else if (startsNoCase(at, "version") || startsNoCase(at, "standalone"))
               p = attribute(p, nullptr);
            else
               while (*p && *p != '>' && !isWhite(*p))
                  p++;
         }
         return nullptr;
      }

      // Comments, CDATA sections and other "<!" or "<?" markup: no nesting.
      const U8* leaf(const U8* p, Kind kind)
      {
         const char* at = reinterpret_cast<const char*>(p);
         if (kind == Comment || kind == CData)
         {
            const char* end = kind == Comment ? "-->" : "]]>";
            const char* found = std::strstr(at + (kind == Comment ? 4 : 9), end);
            return found && found[3] ? reinterpret_cast<const U8*>(found + 3) : nullptr;
         }
         if (kind == Declaration)
            return declaration(p, nullptr);
         const char* close = std::strchr(at + 1, '>');
         return close ? reinterpret_cast<const U8*>(close + 1) : nullptr;
      }

      // A start tag from its '<' to past its '>' or "/>"; empty tells which.
      const U8* startTag(const U8* p, bool& empty)
      {
         p = skipWhite(p + 1);
         if (!p || !(isLetter(*p) || *p == '_'))
            return nullptr;
         while (isNameChar(*p))
            p++;
         for (;;)
         {
            p = skipWhite(p);
            if (!p)
               return nullptr;
            if (*p == '/')
            {
               empty = true;
               return p[1] == '>' ? p + 2 : nullptr;
            }
            if (*p == '>')
            {
               empty = false;
               return p + 1;
            }
            p = attribute(p, nullptr);
            if (!p || !*p)
               return nullptr;
         }
      }

      // An element and everything in it, with an explicit depth in place of
      // the library's recursion. Null at the end of the text, at a library
      // error, or once the depth passes the limit.
      const U8* element(const U8* p)
      {
         const U32 outer = mDepth;
         for (;;)
         {
            // p is at a start tag.
            mDepth++;
            mMax = getMax(mMax, mDepth);
            if (mDepth > mLimit)
               return nullptr;
            bool empty = false;
            p = startTag(p, empty);
            if (!p)
               return nullptr;
            if (empty)
               mDepth--;
            for (;;)
            {
               if (mDepth == outer)
                  return p;
               p = skipWhite(p);
               if (!p)
                  return nullptr;
               if (*p != '<')
               {
                  while (p && *p && *p != '<')
                     p = nextChar(p, nullptr);
                  if (!p || !*p)
                     return nullptr;
                  continue;
               }
               if (p[1] == '/')
               {
                  // "</", the name, white space and '>'.
                  p += 2;
                  while (isNameChar(*p))
                     p++;
                  p = skipWhite(p);
                  if (!p || *p != '>')
                     return nullptr;
                  p++;
                  mDepth--;
                  continue;
               }
               const Kind kind = identify(p);
               if (kind == Element)
                  break;
               p = leaf(p, kind);
               if (!p)
                  return nullptr;
            }
         }
      }
   };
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
      return parse(document, text.data(), path);
   }

   U32 nestingDepth(const char* text, U32 limit)
   {
      return text ? NestingScan(text, limit).run() : 0;
   }

   bool parse(TiXmlDocument& document, const char* text, const char* source)
   {
      if (!text)
         text = "";
      if (nestingDepth(text, MaxDepth) > MaxDepth)
      {
         Con::errorf("XML: %s is nested deeper than %u elements; not read.", source, MaxDepth);
         document.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
         return false;
      }
      // Reading a UTF-8 sequence, the library may step up to three bytes past
      // the end of the text: those are zeros here, so it stops.
      std::string padded(text);
      padded.append(3, '\0');
      document.Parse(padded.c_str());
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
         const char* refusal = ResourceManager::getWriteRefusal(path);
         if (refusal)
            Con::errorf("%s - cannot write '%s': not a writable path (%s).", operation, path, refusal);
         else
            Con::errorf("%s - cannot write '%s': the file cannot be opened for writing.", operation, path);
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
