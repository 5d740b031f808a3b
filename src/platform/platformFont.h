#ifndef PLATFORM_PLATFORMFONT_H
#define PLATFORM_PLATFORMFONT_H

// The operating system's font, asked for glyph images one UTF-16 code unit at
// a time. GFont packs what it delivers into its sheets and font cache files.

#include "platform/types.h"

#include <vector>

class PlatformFont
{
public:
   // One glyph. The first nine bytes' worth of fields are what ".uft" files
   // store; bitmapData (width x height grey bytes, rows top to bottom) is not.
   struct CharInfo
   {
      U16 bitmapIndex; // sheet; 0xFFFF without an image
      U8 xOffset;      // top-left of the image in the sheet
      U8 yOffset;
      U8 width;
      U8 height;
      S8 xOrigin;    // image offset from the pen position
      S8 yOrigin;    // image top above the baseline
      S8 xIncrement; // pen advance
      U8* bitmapData;
   };

   virtual ~PlatformFont() {}

   // Both decode the first character of a UTF-8 string and ask the UTF-16 form.
   virtual bool isValidChar(const UTF8* text);
   virtual bool isValidChar(UTF16 unit) = 0;
   virtual U32 getFontHeight() const = 0;
   virtual U32 getFontBaseline() const = 0;
   virtual const CharInfo& getCharInfo(const UTF8* text);
   // A record shared by all calls (overwritten by the next one); bitmapData is
   // a new[] block handed to the caller (null without an image).
   virtual const CharInfo& getCharInfo(UTF16 unit) = 0;
   virtual bool create(const char* faceName, U32 size, U32 charSet) = 0;
};

// A new platform font for the face, kept when its create succeeds; else null.
PlatformFont* createPlatformFont(const char* faceName, U32 size, U32 charSet);
// A glyph map stands in for a single-byte symbol face the system does not
// have: fonts made for the face name afterwards show code unit u as code point
// map[u] and have no glyph where the map holds 0 or does not reach. An empty
// map removes the face's map. Face names compare ignoring case.
void setPlatformFontGlyphMap(const char* faceName, const std::vector<UTF32>& map);
// The face's map; false when it has none.
bool getPlatformFontGlyphMap(const char* faceName, std::vector<UTF32>& map);
// Frees the font system's shared state at shutdown (fonts made later start
// it again). No platform font may be alive.
void destroyPlatformFonts();

#endif
