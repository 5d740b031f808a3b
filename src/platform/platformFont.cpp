/*
 * Keeps a process-wide table of glyph maps, guarded by a mutex and keyed by face name with ASCII
 * letters lower-cased. It also supplies the UTF-8 overloads of PlatformFont, which decode one
 * character and pass it to the UTF-16 virtuals.
 */
#include "platform/platformFont.h"

#include "core/unicode.h"

#include <map>
#include <mutex>
#include <string>

namespace
{
// Fonts may be made on a loader thread.
std::mutex gGlyphMapLock;

std::map<std::string, std::vector<UTF32>>& glyphMaps()
{
   static std::map<std::string, std::vector<UTF32>> maps;
   return maps;
}

std::string faceKey(const char* faceName)
{
   // A null face name gives the same key as an empty one.
   std::string key = faceName ? faceName : "";
   for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
   return key;
}
} // namespace

void setPlatformFontGlyphMap(const char* faceName, const std::vector<UTF32>& map)
{
   std::lock_guard<std::mutex> guard(gGlyphMapLock);
   if (map.empty())
      glyphMaps().erase(faceKey(faceName));
   else
      glyphMaps()[faceKey(faceName)] = map;
}

bool getPlatformFontGlyphMap(const char* faceName, std::vector<UTF32>& map)
{
   std::lock_guard<std::mutex> guard(gGlyphMapLock);
   auto found = glyphMaps().find(faceKey(faceName));
   if (found == glyphMaps().end()) return false;
   map = found->second;
   return true;
}

bool PlatformFont::isValidChar(const UTF8* text)
{
   if (!text || !*text) return false;
   const UTF32 c = oneUTF8toUTF32(text);
   // Code points above 0xFFFF have no single UTF-16 unit, so they count as invalid instead of
   // being truncated.
   return c <= 0xFFFF && isValidChar(UTF16(c));
}

const PlatformFont::CharInfo& PlatformFont::getCharInfo(const UTF8* text)
{
   const UTF32 c = text ? oneUTF8toUTF32(text) : 0;
   return getCharInfo(UTF16(c <= 0xFFFF ? c : 0));
}
