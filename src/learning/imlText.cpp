/*
 * Renders a text component written in a small tag language, in three passes that share tokenKinds,
 * tokenTexts and the line vectors. tokenize splits Data into text runs, line breaks, and font,
 * colour, justification and character tokens, and turns <b>, <i> and <u> into new font tokens that
 * add or remove a style word. measureLines walks the tokens to record each line's first token,
 * token count, width, height and baseline. buildBitmap draws the lines into a bitmap of the box
 * size, replaying the tokens so font, colour, underline and justification take effect where they
 * appear. The passes must run in this order, since drawing indexes tokens through the line tables.
 */
#include "learning/imlText.h"

#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/unicode.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"

namespace
{
// Shared error text for any run, character or style tag met before a font is set.
const char* const c_noFont = "IML Text does not start with a font definition!";

std::string lowered(std::string text)
{
   for (char& c : text)
      c = char(std::tolower((unsigned char)c));
   return text;
}

// Case-insensitive prefix test.
bool startsWith(const char* text, const char* prefix)
{
   for (; *prefix; text++, prefix++)
      if (std::tolower((unsigned char)*text) != std::tolower((unsigned char)*prefix)) return false;
   return true;
}

// Removes only the first occurrence; a missing word leaves the text as it is.
void eraseFirst(std::string& text, const char* word)
{
   const size_t at = text.find(word);
   if (at != std::string::npos) text.erase(at, std::strlen(word));
}

// The font a font token names: " underline" removed, face before the first ':', size
// after it (20 without one).
bool openFont(const char* fontToken, Resource<GFont>& font, bool& underline)
{
   std::string text = fontToken;
   // "Serif bold underline:14" gives underline on, face "Serif bold" and size 14. A size after the
   // colon that is zero, negative or unparsable fails with an error.
   underline = text.find(" underline") != std::string::npos;
   eraseFirst(text, " underline");
   S32 size = 20;
   const size_t colon = text.find(':');
   if (colon != std::string::npos)
   {
      size = std::atoi(text.c_str() + colon + 1);
      text.erase(colon);
   }
   // Reset before any check, so a failure leaves the caller with a null font instead of the
   // previous one.
   font = Resource<GFont>();
   if (size <= 0)
   {
      Con::errorf("Invalid font specified in text component!");
      return false;
   }
   font = GFont::create(Con::getVariable("$GUI::fontCacheDirectory"), text.c_str(), U32(size), 0);
   // A font of height 0 is refused as well as a null one.
   if (font.isNull() || font->getHeight() == 0)
   {
      Con::errorf("Invalid font specified in text component!");
      font = Resource<GFont>();
      return false;
   }
   return true;
}

ColorI parseColor(const char* value)
{
   static const struct
   {
      const char* name;
      U8 r, g, b;
   } named[] = {{"black", 0, 0, 0},    {"red", 255, 0, 0},       {"green", 0, 255, 0},
                {"blue", 0, 0, 255},   {"yellow", 255, 255, 0},  {"purple", 255, 0, 255},
                {"cyan", 0, 255, 255}, {"white", 255, 255, 255}, {"gray", 128, 128, 128}};
   // Names match regardless of case. Otherwise three integers are taken as red, green and blue,
   // e.g. "255 128 0". Anything else warns and gives opaque white.
   const std::string text = lowered(value);
   for (const auto& entry : named)
      if (text == entry.name) return ColorI(entry.r, entry.g, entry.b, 255);
   int r, g, b;
   if (std::sscanf(text.c_str(), "%d %d %d", &r, &g, &b) == 3) return ColorI(U8(r), U8(g), U8(b), 255);
   Con::warnf("Unable to parse color %s.", value);
   return ColorI(255, 255, 255, 255);
}

// Glyph coverage of one code unit written in colour with its font line's
// top-left at (x, y); the advance.
S32 drawGlyph(GBitmap& bitmap, GFont& font, UTF16 unit, S32 x, S32 y, const ColorI& color)
{
   // Characters the font lacks draw nothing and advance 0. A glyph whose bitmapIndex is 0xFFFF has
   // no sheet pixels but still advances the pen.
   if (!font.isValidChar(unit)) return 0;
   const GFont::CharInfo& info = font.getCharInfo(unit);
   GBitmap* sheet = info.bitmapIndex == 0xFFFF ? nullptr : font.getSheetBitmap(info.bitmapIndex);
   if (sheet)
   {
      // The glyph's top is set from the font baseline minus its yOrigin, so all glyphs of one font
      // share a baseline. Pixels left of or above the bitmap are skipped, and only the sheet's
      // alpha is kept, in the requested colour.
      const S32 left = x + info.xOrigin, top = y + S32(font.getBaseline()) - info.yOrigin;
      for (U32 j = 0; j < info.height; j++)
         for (U32 i = 0; i < info.width; i++)
         {
            ColorI c;
            if (!sheet->getColor(info.xOffset + i, info.yOffset + j, c) || c.alpha == 0) continue;
            const S32 px = left + S32(i), py = top + S32(j);
            if (px < 0 || py < 0) continue;
            bitmap.setColor(U32(px), U32(py), ColorI(color.red, color.green, color.blue, c.alpha));
         }
   }
   return info.xIncrement;
}

S32 glyphAdvance(GFont& font, UTF16 unit)
{
   return font.isValidChar(unit) ? font.getCharInfo(unit).xIncrement : 0;
}
} // namespace

// Reads the hexadecimal code of a <char:> tag: "41" gives 0x41, and "20AC" gives 2, 0, 10, 12,
// that is 0x20AC. Only the low 16 bits are returned.
U16 IMLText::charCode(const char* hex)
{
   // Digits count as code - 48 up to '@', letters as code - 55 (upper-case
   // A-F); the sum wraps in unsigned arithmetic.
   U32 value = 0;
   for (const unsigned char* p = (const unsigned char*)hex; *p; p++)
      value = value * 16u + (*p <= 64 ? U32(*p) - 48u : U32(*p) - 55u);
   return U16(value & 0xFFFF);
}

void IMLText::addToken(S32 tokenKind, const char* text)
{
   // Kinds and texts are parallel vectors: index i of each describes token i.
   tokenKinds.push_back(tokenKind);
   tokenTexts.push_back(gStringTable->insert(text, true));
}

bool IMLText::tokenize()
{
   // Earlier tokens are cleared, so each call starts over. A failure returns false with the tokens
   // made so far left in place.
   tokenKinds.clear();
   tokenTexts.clear();
   std::string currentSpec;
   bool haveFont = false;
   std::string run;
   // Pending plain text becomes one TextRun before any tag or break, so no run spans a tag.
   auto flushRun = [&]()
   {
      if (!run.empty()) addToken(TextRun, run.c_str());
      run.clear();
   };

   static const struct
   {
      const char* tag;
      S32 kind;
   } valueTags[] = {{"<font:", Font}, {"<color:", Color}, {"<just:", Justify}, {"<char:", Char}};
   static const char* const styles[3] = {"bold", "italic", "underline"};
   static const char* const styleLetters = "biu";

   const char* p = data;
   while (*p)
   {
      // A newline and a <br> in any case both end a line.
      if (*p == '\n' || startsWith(p, "<br>"))
      {
         flushRun();
         addToken(LineBreak, "");
         p += *p == '\n' ? 1 : 4;
         continue;
      }
      bool matched = false;
      if (*p == '<')
      {
         for (const auto& entry : valueTags)
         {
            if (!startsWith(p, entry.tag)) continue;
            const char* value = p + std::strlen(entry.tag);
            const char* close = std::strchr(value, '>');
            // A value tag without a closing '>' is not a tag: its '<' is kept as plain text, as is
            // the '<' of any unknown tag.
            if (!close) break;
            flushRun();
            const std::string text(value, close - value);
            addToken(entry.kind, text.c_str());
            // Only <font:> replaces currentSpec; the style tags edit it from then on.
            if (entry.kind == Font)
            {
               currentSpec = text;
               haveFont = true;
            }
            p = close + 1;
            matched = true;
            break;
         }
         for (S32 s = 0; !matched && s < 3; s++)
         {
            const char open[4] = {'<', styleLetters[s], '>', 0};
            const char closing[5] = {'<', '/', styleLetters[s], '>', 0};
            const bool isOpen = startsWith(p, open);
            if (!isOpen && !startsWith(p, closing)) continue;
            flushRun();
            // A style tag needs a font spec to edit, so one before the first <font:> aborts
            // tokenizing.
            if (!haveFont)
            {
               Con::errorf("%s", c_noFont);
               return false;
            }
            // The spec is lowered before editing, so the font tokens a style tag emits carry a
            // lower-case face name.
            currentSpec = lowered(currentSpec);
            const std::string word = std::string(" ") + styles[s];
            if (isOpen)
            {
               // Opening inserts the style word before the colon: "serif:14" with <b> becomes
               // "serif bold:14". If the spec already holds the word, nothing is emitted. Closing
               // removes the first " bold" and emits the shorter spec.
               if (currentSpec.find(styles[s]) == std::string::npos)
               {
                  const size_t colon = currentSpec.find(':');
                  if (colon == std::string::npos)
                  {
                     Con::errorf("IML Text font definition does not have a point size!");
                     return false;
                  }
                  currentSpec.replace(colon, 1, word + ":");
                  addToken(Font, currentSpec.c_str());
               }
            }
            else if (currentSpec.find(word) != std::string::npos)
            {
               eraseFirst(currentSpec, word.c_str());
               addToken(Font, currentSpec.c_str());
            }
            // Style tags are three or four characters long: "<b>" and "</b>".
            p += isOpen ? 3 : 4;
            matched = true;
         }
      }
      if (!matched) run += *p++;
   }
   flushRun();
   // The closing LineBreak makes measureLines record the last line, even an empty one.
   addToken(LineBreak, "");
   return true;
}

// Line widths add up token by token: each run adds its precise string width plus 1, and each char
// token adds its glyph advance. A line's height and baseline come from the tallest font used by a
// run or char on it.
bool IMLText::measureLines()
{
   lineFirstToken.clear();
   lineTokenCount.clear();
   lineWidth.clear();
   lineHeight.clear();
   lineBaseline.clear();
   Resource<GFont> font;
   bool underline = false;
   S32 first = 0, w = 0, h = 0, baseline = 0;
   auto grow = [&](GFont& f)
   {
      if (S32(f.getHeight()) > h)
      {
         h = S32(f.getHeight());
         baseline = S32(f.getBaseline());
      }
   };
   for (S32 i = 0; i < S32(tokenKinds.size()); i++)
   {
      const char* text = tokenTexts[i];
      switch (tokenKinds[i])
      {
      case Font:
         if (!openFont(text, font, underline)) return false;
         break;
      case TextRun:
         if (font.isNull())
         {
            Con::errorf("%s", c_noFont);
            return false;
         }
         // Runs are measured whole, and drawing later advances glyph by glyph, so the two widths
         // can differ slightly.
         w += S32(font->getStrWidthPrecise(text)) + 1;
         grow(*font);
         break;
      case Char:
         if (font.isNull())
         {
            Con::errorf("%s", c_noFont);
            return false;
         }
         w += glyphAdvance(*font, charCode(text));
         grow(*font);
         break;
      case LineBreak:
         // Before any font an empty line stays 0 high.
         if (h == 0 && !font.isNull())
         {
            h = S32(font->getHeight());
            baseline = S32(font->getBaseline());
         }
         // Each line includes its break token. Font, Run, Break, Run, Break gives one line
         // starting at 0 with 3 tokens and one starting at 3 with 2.
         lineFirstToken.push_back(first);
         lineTokenCount.push_back(i + 1 - first);
         lineWidth.push_back(w);
         lineHeight.push_back(h);
         lineBaseline.push_back(baseline);
         first = i + 1;
         w = h = baseline = 0;
         break;
      default:
         break;
      }
   }
   return true;
}

void IMLText::getContentSize(S32& w, S32& h)
{
   // The natural size is the widest line by the summed line heights, plus textMarginX and
   // textMarginY on each side when the border is on.
   w = h = 0;
   for (U32 i = 0; i < lineWidth.size(); i++)
   {
      if (lineWidth[i] > w) w = lineWidth[i];
      h += lineHeight[i];
   }
   if (border)
   {
      w += 2 * textMarginX;
      h += 2 * textMarginY;
   }
}

void IMLText::writeElement(TiXmlElement* element) const
{
   element->SetAttribute("Type", "text");
   writeBoxAttributes(element);
}

bool IMLText::buildBitmap()
{
   freeBitmap();
   tokenize();
   measureLines();
   S32 naturalW, naturalH;
   getContentSize(naturalW, naturalH);
   // A zero natural size, for instance from empty data or no measured lines, logs the data and
   // shows the error square.
   if (naturalW == 0 || naturalH == 0)
   {
      Con::errorf("%s", data);
      makeErrorBitmap();
      return true;
   }
   // The bitmap takes the box size, not the natural size, which only places the text vertically.
   if (!allocateClearBitmap(width, height, "IMLText::buildBitmap") || !bitmap) return true;

   const S32 bitmapW = S32(bitmap->getWidth());
   // Only bordered left-aligned text starts at textMarginX; centred and right-aligned lines are
   // placed by shift below.
   const S32 startX = border && halign == 0 ? textMarginX : 0;
   S32 top = 0;
   // valign 1 centres the text block: a box 100 high with text 40 high gives top 30. valign 2 puts
   // it at the bottom. The border margin moves the text down for top alignment and up for bottom
   // alignment.
   if (valign == 1)
      top = S32(std::floor(F32(height - naturalH) * 0.5f));
   else if (valign == 2)
      top = height - naturalH;
   if (border && valign == 0)
      top += textMarginY;
   else if (border && valign == 2)
      top -= textMarginY;

   ColorI color(0, 0, 0, 255);
   // Starts from halign and changes with each <just:> token; font, colour and underline carry over
   // from line to line.
   S32 justify = halign;
   Resource<GFont> font;
   bool underline = false;
   for (U32 line = 0; line < lineFirstToken.size(); line++)
   {
      S32 pen = startX;
      const S32 end = lineFirstToken[line] + lineTokenCount[line];
      for (S32 i = lineFirstToken[line]; i < end; i++)
      {
         const S32 tokenKind = tokenKinds[i];
         const char* text = tokenTexts[i];
         if (tokenKind == TextRun || tokenKind == Char)
         {
            if (font.isNull())
            {
               Con::errorf("%s", c_noFont);
               return true;
            }
            S32 shift = 0;
            // The shift uses the whole line's measured width: a 200-wide bitmap and a 120-wide
            // line give a centring shift of 40.
            if (justify == 1)
               shift = S32(F32(bitmapW - lineWidth[line]) * 0.5f);
            else if (justify == 2)
               shift = bitmapW - lineWidth[line] - (border ? textMarginX : 0);
            const S32 drawX = shift + pen;
            // Each font's baseline meets the line baseline, which is that of the line's tallest
            // font, so a smaller font's glyphs start lower.
            const S32 drawY = top + lineBaseline[line] - S32(font->getBaseline());
            S32 advance = 0;
            if (tokenKind == Char)
               advance = drawGlyph(*bitmap, *font, charCode(text), drawX, drawY, color);
            else
            {
               // One UTF-16 slot per byte plus one is enough, since a UTF-8 sequence never gives
               // more UTF-16 units than it has bytes; each unit is drawn in turn.
               std::vector<UTF16> units(std::strlen(text) + 1);
               const U32 count = convertUTF8toUTF16(text, units.data(), U32(units.size()));
               for (U32 u = 0; u < count; u++)
                  advance += drawGlyph(*bitmap, *font, units[u], drawX + advance, drawY, color);
            }
            // The underline is black, 2 pixels below the line baseline and as long as the token's
            // advance, whatever the text colour.
            if (underline)
               for (S32 ux = 0; ux < advance; ux++)
                  bitmap->setColor(U32(drawX + ux), U32(top + lineBaseline[line] + 2), ColorI(0, 0, 0, 255));
            pen += advance;
         }
         else if (tokenKind == Font)
         {
            // A bad font token stops drawing but keeps what is already drawn.
            if (!openFont(text, font, underline)) return true;
         }
         else if (tokenKind == Color)
            color = parseColor(text);
         else if (tokenKind == Justify)
         {
            const std::string value = lowered(text);
            if (value == "left")
               justify = 0;
            else if (value == "center")
               justify = 1;
            else if (value == "right")
               justify = 2;
         }
      }
      // Lines stack by their measured heights.
      top += lineHeight[line];
   }
   return true;
}
