/*
 * Immediate-mode OpenGL drawing for the 2D interface: textured and rotated bitmap quads, lines and
 * rectangles, font text on screen or into a GBitmap, the clip viewport, and a PNG-to-JPEG console
 * command. Bitmap and text drawing share file-level colour state. gModulation tints every quad and
 * is overwritten by colour codes inside text, gAnchor is the colour that code 15 returns to, and
 * gSaved holds what code 16 stores. The drawing calls set the GL state they need, and
 * dglSetCanonicalState resets broader state. Text paths convert UTF-8 to UTF-16 in frame memory
 * that a FrameMark releases on return.
 */
#include "dgl/dgl.h"

#include "platform/platformGL.h"

#include "console/console.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/unicode.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Text colour codes overwrite this tint, so a colour change inside one string carries over to
// later bitmaps and text.
ColorI gModulation(255, 255, 255, 255);
ColorI gAnchor(255, 255, 255, 255);
ColorI gSaved(255, 255, 255, 255);
// Holds the last rectangle passed to dglSetClipRect, and stays empty until then.
RectI gClipRect(0, 0, 0, 0);

// 20 bytes; four per character.
struct TextVertex
{
   F32 x, y;
   F32 u, v;
   U8 r, g, b, a;
};
static_assert(sizeof(TextVertex) == 20, "text vertex layout");

// Restores the frame allocator watermark at scope exit, releasing every frame allocation made
// after construction.
struct FrameMark
{
   U32 mark = FrameAllocator::getWaterMark();
   ~FrameMark() { FrameAllocator::setWaterMark(mark); }
};

// Leaves blending and texturing on; the callers in this file disable both after their quad.
void bitmapState(const TextureRef& texture)
{
   glDisable(GL_LIGHTING);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, texture.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void shapeState(const ColorI& color)
{
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_TEXTURE_2D);
   glColor4ub(color.red, color.green, color.blue, color.alpha);
}

void texCoords(const TextureRef& texture, const RectI& src, F32& s0, F32& s1, F32& t0, F32& t1)
{
   const TextureObject* entry = texture.object();
   // With no texture object or a zero size the divisor is 1, so the rectangle passes through
   // unscaled. Example: x 16, width 32 in a 64-wide texture gives s0 0.25 and s1 0.75.
   const F32 tw = entry && entry->texWidth ? F32(entry->texWidth) : 1.0f;
   const F32 th = entry && entry->texHeight ? F32(entry->texHeight) : 1.0f;
   s0 = F32(src.point.x) / tw;
   s1 = F32(src.point.x + src.extent.x) / tw;
   t0 = F32(src.point.y) / th;
   t1 = F32(src.point.y + src.extent.y) / th;
}

void rotatedQuad(const TextureRef& texture, const RectI& src, F32 cx, F32 cy, F32 w, F32 h, F32 radians,
                 F32 offsetX, F32 offsetY)
{
   bitmapState(texture);
   F32 s0, s1, t0, t1;
   texCoords(texture, src, s0, s1, t0, t1);
   const F32 c = std::cos(radians), s = std::sin(radians);
   // Corners are placed around the offset point, rotated about the origin, then moved to (cx, cy),
   // so a nonzero offset swings the quad around the centre.
   const F32 corners[4][2] = {{offsetX - w / 2, offsetY - h / 2},
                              {offsetX - w / 2, offsetY + h / 2},
                              {offsetX + w / 2, offsetY + h / 2},
                              {offsetX + w / 2, offsetY - h / 2}};
   const F32 uv[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
   glColor4ub(gModulation.red, gModulation.green, gModulation.blue, gModulation.alpha);
   glBegin(GL_TRIANGLE_FAN);
   for (U32 i = 0; i < 4; i++)
   {
      glTexCoord2f(uv[i][0], uv[i][1]);
      glVertex2f(corners[i][0] * c - corners[i][1] * s + cx, corners[i][0] * s + corners[i][1] * c + cy);
   }
   glEnd();
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
}

// UTF-16 copy of at most n bytes' worth of text in frame memory.
UTF16* frameUTF16(const UTF8* text, U32 n, U32& units)
{
   const U32 length = U32(std::strlen(text));
   // Has room for min(n, strlen) units plus a terminator, which is enough because UTF-8 never
   // yields more UTF-16 units than bytes.
   const U32 room = (n < length ? n : length) + 1;
   UTF16* buffer = static_cast<UTF16*>(FrameAllocator::alloc(room * sizeof(UTF16)));
   units = convertUTF8toUTF16(text, buffer, room);
   return buffer;
}

U32 tabAdvance(GFont* font)
{
   // Three space advances, or 0 when the font has no space glyph.
   return font->isValidChar(' ') ? 3 * U32(S32(font->getCharInfo(' ').xIncrement)) : 0;
}

bool isControlCode(UTF16 unit)
{
   // Units 15, 16 and 17 are the anchor, save and restore codes that dglDrawTextN acts on.
   return dglColorCodeIndex(unit) >= 0 || unit == 15 || unit == 16 || unit == 17;
}

void writeGlyphPixels(GBitmap* bitmap, GFont* font, const GFont::CharInfo& info, S32 x, S32 y, bool skipZero)
{
   GBitmap* sheet = font->getSheetBitmap(info.bitmapIndex);
   if (!sheet) return;
   for (U32 j = 0; j < info.height; j++)
   {
      for (U32 i = 0; i < info.width; i++)
      {
         ColorI c;
         if (!sheet->getColor(info.xOffset + i, info.yOffset + j, c)) continue;
         // Texel alpha is scaled by the modulation alpha: 200 with modulation 128 gives 200 / 255
         // * 128 = 100.4, stored as 100.
         const U8 alpha = U8(F32(c.alpha) / 255.0f * F32(gModulation.alpha));
         // With skipZero, transparent texels leave the target pixel as it was.
         if (skipZero && alpha == 0) continue;
         const S32 px = x + S32(i), py = y + S32(j);
         // Pixels left of or above the bitmap are skipped.
         if (px < 0 || py < 0) continue;
         c.alpha = alpha;
         bitmap->setColor(U32(px), U32(py), c);
      }
   }
}
} // namespace

// ---- colour state -----------------------------------------------------------------

ColorF dglClampColor(const ColorF& color)
{
   auto clamp = [](F32 v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
   // Each channel is limited to [0, 1] before conversion to bytes.
   return ColorF(clamp(color.red), clamp(color.green), clamp(color.blue), clamp(color.alpha));
}

void dglSetBitmapModulation(const ColorF& color)
{
   gModulation = dglClampColor(color).toColorI();
   // Setting the modulation also moves the anchor, so code 15 returns to this colour.
   gAnchor = gModulation;
}

void dglSetTextAnchorColor(const ColorF& color)
{
   gAnchor = dglClampColor(color).toColorI();
}

void dglGetBitmapModulation(ColorI& out)
{
   out = gModulation;
}

void dglGetTextAnchorColor(ColorI& out)
{
   out = gAnchor;
}

void dglClearBitmapModulation()
{
   // Only the modulation is reset; the anchor and saved colours stay as they were.
   gModulation.set(255, 255, 255, 255);
}

// ---- bitmaps ----------------------------------------------------------------------

void dglDrawBitmapStretchSR(const TextureRef& texture, const RectI& dst, const RectI& src, U32 flip)
{
   // A nonpositive size returns before any GL state is changed.
   if (dst.extent.x <= 0 || dst.extent.y <= 0) return;
   bitmapState(texture);
   F32 s0, s1, t0, t1;
   texCoords(texture, src, s0, s1, t0, t1);
   // Flipping swaps texture coordinates, mirroring the image inside the unchanged destination.
   if (flip & GFlip_X) std::swap(s0, s1);
   if (flip & GFlip_Y) std::swap(t0, t1);
   const F32 x0 = F32(dst.point.x), y0 = F32(dst.point.y);
   const F32 x1 = F32(dst.point.x + dst.extent.x), y1 = F32(dst.point.y + dst.extent.y);
   glColor4ub(gModulation.red, gModulation.green, gModulation.blue, gModulation.alpha);
   glBegin(GL_TRIANGLE_FAN);
   // Vertices go bottom-left, bottom-right, top-right, top-left, with t1 on the bottom edge y1.
   glTexCoord2f(s0, t1);
   glVertex2f(x0, y1);
   glTexCoord2f(s1, t1);
   glVertex2f(x1, y1);
   glTexCoord2f(s1, t0);
   glVertex2f(x1, y0);
   glTexCoord2f(s0, t0);
   glVertex2f(x0, y0);
   glEnd();
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
}

void dglDrawBitmap(const TextureRef& texture, const Point2I& point, U32 flip)
{
   // Draws the whole texture at its own size.
   const RectI src(0, 0, S32(texture.getWidth()), S32(texture.getHeight()));
   dglDrawBitmapStretchSR(texture, RectI(point, src.extent), src, flip);
}

void dglDrawBitmapStretch(const TextureRef& texture, const RectI& dst, U32 flip)
{
   dglDrawBitmapStretchSR(texture, dst, RectI(0, 0, S32(texture.getWidth()), S32(texture.getHeight())), flip);
}

void dglDrawBitmapSR(const TextureRef& texture, const Point2I& point, const RectI& src, U32 flip)
{
   dglDrawBitmapStretchSR(texture, RectI(point, src.extent), src, flip);
}

void dglDrawBitmapRotatedOffset(const TextureRef& texture, const RectI& src, const RectI& dst, F32 angle,
                                F32 offsetX, F32 offsetY)
{
   if (dst.extent.x <= 0 || dst.extent.y <= 0) return;
   const F32 cx = dst.point.x + dst.extent.x * 0.5f, cy = dst.point.y + dst.extent.y * 0.5f;
   // angle is used as radians here, whereas dglDrawBitmapRotated takes degrees.
   rotatedQuad(texture, src, cx, cy, F32(dst.extent.x), F32(dst.extent.y), angle, offsetX, offsetY);
}

void dglDrawBitmapRotated(const TextureRef& texture, const RectI& src, const RectI& dst, F32 angle,
                          F32 shiftX, F32 shiftY, F32 offsetX, F32 offsetY)
{
   if (dst.extent.x <= 0 || dst.extent.y <= 0) return;
   // Degrees to radians with 3.14 / 180, as stored layouts were made with it.
   const F32 radians = angle * 0.017444444444444446f;
   // shift moves the pivot itself, while offset moves the quad away from the pivot.
   const F32 cx = dst.point.x + dst.extent.x * 0.5f + shiftX, cy = dst.point.y + dst.extent.y * 0.5f + shiftY;
   rotatedQuad(texture, src, cx, cy, F32(dst.extent.x), F32(dst.extent.y), radians, offsetX, offsetY);
}

void dglDrawRotatedQuad(const Point2F& centre, F32 size, F32 angle)
{
   // Draws with whatever texture and colour are current; angle is in radians, and texture
   // coordinates span 0 to 1.
   const F32 c = std::cos(angle), s = std::sin(angle), h = size * 0.5f;
   const F32 corners[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
   const F32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
   glBegin(GL_TRIANGLE_FAN);
   for (U32 i = 0; i < 4; i++)
   {
      glTexCoord2f(uv[i][0], uv[i][1]);
      glVertex2f(corners[i][0] * c - corners[i][1] * s + centre.x,
                 corners[i][0] * s + corners[i][1] * c + centre.y);
   }
   glEnd();
}

void dglDrawBillboard(const Point3F& point)
{
   MatrixF modelview;
   dglGetModelview(modelview);
   // Each corner of the 0.1-unit quad in the x-z plane is passed through the inverse modelview and
   // then offset by point.
   modelview.inverse();
   const Point3F corners[4] = {Point3F(-0.05f, 0, -0.05f), Point3F(-0.05f, 0, 0.05f),
                               Point3F(0.05f, 0, 0.05f), Point3F(0.05f, 0, -0.05f)};
   const F32 uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
   glBegin(GL_TRIANGLE_FAN);
   for (U32 i = 0; i < 4; i++)
   {
      Point3F p = corners[i];
      modelview.mulP(p);
      glTexCoord2f(uv[i][0], uv[i][1]);
      glVertex3f(p.x + point.x, p.y + point.y, p.z + point.z);
   }
   glEnd();
}

// ---- shapes -----------------------------------------------------------------------

void dglDrawLineXY(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color)
{
   shapeState(color);
   glBegin(GL_LINES);
   // Adding 0.5 puts each vertex on a pixel centre.
   glVertex2f(x1 + 0.5f, y1 + 0.5f);
   glVertex2f(x2 + 0.5f, y2 + 0.5f);
   glEnd();
   // GL leaves a line's last pixel out, and rasterisers that draw lines as
   // thin quads can drop the first one too: both ends are plotted.
   glBegin(GL_POINTS);
   glVertex2f(x1 + 0.5f, y1 + 0.5f);
   glVertex2f(x2 + 0.5f, y2 + 0.5f);
   glEnd();
}

void dglDrawLine(const Point2I& start, const Point2I& end, const ColorI& color)
{
   dglDrawLineXY(start.x, start.y, end.x, end.y, color);
}

void dglDrawRectCorners(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color)
{
   shapeState(color);
   const F32 x0 = upperLeft.x + 0.5f, y0 = upperLeft.y + 0.5f;
   const F32 x1 = lowerRight.x + 0.5f, y1 = lowerRight.y + 0.5f;
   glBegin(GL_LINE_LOOP);
   glVertex2f(x0, y0);
   glVertex2f(x1, y0);
   glVertex2f(x1, y1);
   glVertex2f(x0, y1);
   glEnd();
   // Both corners are inclusive whatever the rasteriser does at line ends.
   glBegin(GL_POINTS);
   glVertex2f(x0, y0);
   glVertex2f(x1, y0);
   glVertex2f(x1, y1);
   glVertex2f(x0, y1);
   glEnd();
}

void dglDrawRect(const RectI& rect, const ColorI& color)
{
   // Subtracting 1 from the extent gives inclusive corners: rect (10, 10, 5, 5) outlines (10, 10)
   // to (14, 14).
   dglDrawRectCorners(rect.point, Point2I(rect.point.x + rect.extent.x - 1, rect.point.y + rect.extent.y - 1),
                      color);
}

void dglDrawRectFillCorners(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color)
{
   shapeState(color);
   glRecti(upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y);
}

void dglDrawRectFill(const RectI& rect, const ColorI& color)
{
   // The far corner passed to glRecti is exclusive: (10, 10, 5, 5) fills (10, 10) to (15, 15), 5
   // pixels each way.
   dglDrawRectFillCorners(rect.point, Point2I(rect.point.x + rect.extent.x, rect.point.y + rect.extent.y),
                          color);
}

// ---- text -------------------------------------------------------------------------

S32 dglColorCodeIndex(UTF16 unit)
{
   // Units 1 to 7 map to 0 to 6, and 11, 12 and 14 map to 7 to 9, giving ten indexes in all. Units
   // 8, 9, 10 and 13, which include tab and newline, are not colour codes.
   switch (unit)
   {
   case 1:
   case 2:
   case 3:
   case 4:
   case 5:
   case 6:
   case 7:
      return S32(unit) - 1;
   case 11:
      return 7;
   case 12:
      return 8;
   case 14:
      return 9;
   default:
      return -1;
   }
}

U32 dglDrawTextN(GFont* font, const Point2I& point, const UTF8* text, U32 n, const ColorI* colorTable,
                 U32 maxColorIndex, F32 angle, U32 extraAdvance)
{
   // An empty request returns point.x; a null font or text returns 0.
   if (n == 0) return U32(point.x);
   if (!font || !text) return 0;

   // Never more quads than bytes of text.
   const U32 length = U32(std::strlen(text));
   if (n > length) n = length;
   // The check covers 80 bytes of vertices per byte, n + 1 UTF-16 units and some slack. If it
   // fails, the call returns 0 without drawing. The 2^24 cap keeps 80 * n within a U32.
   if (n == 0 || n > (1u << 24) || !FrameAllocator::canAlloc(80 * n + 2 * (n + 1) + 16)) return 0;

   FrameMark mark;
   // angle is given in degrees here.
   const F32 radians = angle * F32(M_PI) / 180.0f;
   const F32 cs = std::cos(radians), sn = std::sin(radians);
   TextVertex* vertices = static_cast<TextVertex*>(FrameAllocator::alloc(80 * n));
   U32 units;
   UTF16* wide = frameUTF16(text, n, units);

   glDisable(GL_LIGHTING);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_BLEND);
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_COLOR_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glVertexPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].x);
   glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].u);
   glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TextVertex), &vertices[0].r);

   ColorI current = gModulation;
   S32 advance = 0;
   U32 count = 0;
   S32 batchSheet = -1;
   // Draws the pending quads with one sheet's texture and then empties the batch; a batch with no
   // sheet yet is only emptied.
   auto flush = [&]()
   {
      if (count > 0 && batchSheet >= 0)
      {
         TextureRef sheet = font->getTextureHandle(U32(batchSheet));
         glBindTexture(GL_TEXTURE_2D, sheet.getGLName());
         glDrawArrays(GL_QUADS, 0, GLsizei(count));
      }
      count = 0;
   };

   for (U32 i = 0; i < units && wide[i]; i++)
   {
      const UTF16 c = wide[i];
      const S32 colorIndex = dglColorCodeIndex(c);
      if (colorIndex >= 0)
      {
         // Codes beyond maxColorIndex, or codes with no table, are ignored. A valid code also
         // changes gModulation, which persists after return.
         if (colorTable && U32(colorIndex) <= maxColorIndex) current = gModulation = colorTable[colorIndex];
         continue;
      }
      if (c == 15)
      {
         current = gModulation = gAnchor;
         continue;
      }
      if (c == 16)
      {
         gSaved = gModulation;
         continue;
      }
      if (c == 17)
      {
         current = gModulation = gSaved;
         continue;
      }
      if (c == '\t')
      {
         advance += S32(tabAdvance(font));
         continue;
      }
      if (!font->isValidChar(c)) continue;
      const GFont::CharInfo& info = font->getCharInfo(c);
      if (info.width && info.height && info.bitmapIndex < font->getSheetCount())
      {
         // Quads are batched per sheet. A change of sheet draws the earlier quads first, so text
         // that alternates sheets issues one draw per run.
         if (S32(info.bitmapIndex) != batchSheet)
         {
            flush();
            batchSheet = info.bitmapIndex;
         }
         TextureRef sheet = font->getTextureHandle(info.bitmapIndex);
         const TextureObject* entry = sheet.object();
         // Without a texture object, the sheet is treated as 256 texels square.
         const F32 tw = entry && entry->texWidth ? F32(entry->texWidth) : 256.0f;
         const F32 th = entry && entry->texHeight ? F32(entry->texHeight) : 256.0f;
         const F32 s0 = info.xOffset / tw, s1 = (info.xOffset + info.width) / tw;
         const F32 t0 = info.yOffset / th, t1 = (info.yOffset + info.height) / th;
         const F32 left = F32(advance + info.xOrigin);
         // The glyph top sits yOrigin above the font baseline, measured from point's y.
         const F32 top = F32(S32(font->getBaseline()) - info.yOrigin);
         const F32 corners[4][2] = {{left, top + info.height},
                                    {left + info.width, top + info.height},
                                    {left + info.width, top},
                                    {left, top}};
         const F32 uv[4][2] = {{s0, t1}, {s1, t1}, {s1, t0}, {s0, t0}};
         for (U32 k = 0; k < 4; k++)
         {
            TextVertex& v = vertices[count++];
            // Rotation is about point: at 90 degrees cs is 0 and sn is 1, so a corner (x, y) lands
            // at (point.x - y, point.y + x).
            v.x = corners[k][0] * cs - corners[k][1] * sn + point.x;
            v.y = corners[k][0] * sn + corners[k][1] * cs + point.y;
            v.u = uv[k][0];
            v.v = uv[k][1];
            v.r = current.red;
            v.g = current.green;
            v.b = current.blue;
            v.a = current.alpha;
         }
      }
      // Every valid glyph, blank ones included, advances by xIncrement plus extraAdvance; tabs and
      // codes get no extra.
      advance += info.xIncrement;
      advance += S32(extraAdvance);
   }
   flush();
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   // The result is the total advance in pixels, not an end coordinate.
   return U32(advance);
}

U32 dglDrawText(GFont* font, const Point2I& point, const UTF8* text, const ColorI* colorTable,
                U32 extraAdvance, F32 angle)
{
   // Colour indexes 0 to 9 are accepted, so a given colorTable needs ten entries.
   return dglDrawTextN(font, point, text, text ? U32(std::strlen(text)) : 0, colorTable, 9, angle,
                       extraAdvance);
}

U32 dglDrawTextToBitmap(GBitmap* bitmap, const Point2I& point, GFont* font, const UTF8* text, U32 n)
{
   if (!bitmap || !font || !text || n == 0) return 0;
   FrameMark mark;
   U32 units;
   UTF16* wide = frameUTF16(text, n, units);
   S32 advance = 0;
   for (U32 i = 0; i < units && wide[i]; i++)
   {
      const UTF16 c = wide[i];
      // Colour, anchor, save and restore codes and newlines draw and advance nothing here, and the
      // modulation colour is not changed.
      if (isControlCode(c) || c == '\n') continue;
      if (c == '\t')
      {
         advance += S32(tabAdvance(font));
         continue;
      }
      if (!font->isValidChar(c)) continue;
      const GFont::CharInfo& info = font->getCharInfo(c);
      if (info.width && info.height)
         writeGlyphPixels(bitmap, font, info, point.x + advance + info.xOrigin,
                          point.y + S32(font->getBaseline()) - info.yOrigin, true);
      advance += info.xIncrement;
   }
   return U32(advance);
}

U32 dglDrawCharToBitmap(GBitmap* bitmap, const Point2I& point, GFont* font, UTF16 unit)
{
   // Invalid units and a bitmap index of 0xFFFF give no drawing and an advance of 0.
   if (!bitmap || !font || !font->isValidChar(unit)) return 0;
   const GFont::CharInfo& info = font->getCharInfo(unit);
   if (info.bitmapIndex == 0xFFFF) return 0;
   if (info.width && info.height)
   {
      const S32 x = point.x + info.xOrigin;
      const S32 y = point.y + S32(font->getBaseline()) - info.yOrigin;
      GBitmap* sheet = font->getSheetBitmap(info.bitmapIndex);
      // Alpha targets blend the sheet rectangle in; other formats are copied texel by texel,
      // transparent texels included.
      if (bitmap->getFormat() == GBitmap::Alpha && sheet)
         bitmap->blendRect(*sheet, RectI(info.xOffset, info.yOffset, info.width, info.height), Point2I(x, y),
                           1.0f);
      else
         writeGlyphPixels(bitmap, font, info, x, y, false);
   }
   return U32(S32(info.xIncrement));
}

// ---- viewport ---------------------------------------------------------------------

void dglSetClipRect(const RectI& rect)
{
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   // A bottom of extent.y and a top of 0 make y grow downward; the translate then shifts by
   // point.y so window coordinates land inside the rectangle.
   glOrtho(rect.point.x, rect.point.x + rect.extent.x, rect.extent.y, 0, 0, 1);
   glTranslatef(0, F32(-rect.point.y), 0);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   // GL's viewport origin is bottom-left: with a window height of 600, rect (0, 100, 800, 200)
   // gives a viewport at y = 600 - 300 = 300.
   glViewport(rect.point.x, height - (rect.point.y + rect.extent.y), rect.extent.x, rect.extent.y);
   gClipRect = rect;
}

const RectI& dglGetClipRect()
{
   return gClipRect;
}

bool dglPointToScreen(const Point3F& point, Point3F& out)
{
   GLdouble modelview[16], projection[16];
   glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
   glGetDoublev(GL_PROJECTION_MATRIX, projection);
   RectI viewport;
   dglGetViewport(viewport);
   // The viewport origin is put at its bottom with a negative height, so the projected y counts
   // down from the top.
   const GLint view[4] = {viewport.point.x, viewport.point.y + viewport.extent.y, viewport.extent.x,
                          -viewport.extent.y};
   GLdouble x, y, z;
   // Returns false when gluProject does, leaving out unchanged.
   if (gluProject(point.x, point.y, point.z, modelview, projection, view, &x, &y, &z) != GL_TRUE)
      return false;
   out.set(F32(x), F32(y), F32(z));
   return true;
}

void dglSetCanonicalState()
{
   glDisable(GL_BLEND);
   glDisable(GL_CULL_FACE);
   glBlendFunc(GL_ONE, GL_ZERO);
   glDisable(GL_LIGHTING);
   // The second texture unit is reset only when multitexture is supported and not disabled by
   // preference; unit 0 is left active afterwards.
   if (gGLState.multitextureSupported && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture"))
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }
   glDisable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisableClientState(GL_COLOR_ARRAY);
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   if (gGLState.fogCoordSupported && !Con::getBoolVariable("$pref::OpenGL::disableEXTFogCoord"))
      glDisableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
}

// ---- png2jpg ----------------------------------------------------------------------

namespace
{
bool writeJpeg(const GBitmap& bitmap, const std::string& name, const char* failure)
{
   FileStream stream;
   // Writes through the resource manager; a missing manager is reported as an open failure.
   if (!gResourceManager || !gResourceManager->openFileForWrite(stream, name.c_str()))
   {
      Con::printf("Error: unable to open file: %s for writing\n", name.c_str());
      return false;
   }
   const bool ok = bitmap.writeJPEG(stream);
   stream.close();
   if (!ok) Con::printf("%s", failure);
   return ok;
}
} // namespace

S32 dglPngToJpg(const char* pngName, S32 quality)
{
   // Quality is clamped to 0 to 100 and stored in GBitmap::sJpegQuality before any write.
   GBitmap::sJpegQuality = U32(quality < 0 ? 0 : quality > 100 ? 100 : quality);
   Con::printf("Converting file: %s", pngName);

   std::string base = pngName;
   // Everything from the first ".png" on is dropped: "ui/logo.png" gives "ui/logo.jpg" and
   // "ui/logo.alpha.jpg".
   const size_t dot = base.find(".png");
   if (dot != std::string::npos) base.erase(dot);
   const std::string jpgName = base + ".jpg";
   const std::string alphaName = base + ".alpha.jpg";

   FileStream input;
   if (!input.open(pngName, FileStream::AccessRead))
   {
      Con::printf("Error: unable to open file: %s for reading\n", pngName);
      return -1;
   }
   GBitmap image;
   const bool read = image.readPNG(input);
   input.close();
   if (!read)
   {
      Con::printf("Error: unable to read %s as a .PNG\n", pngName);
      return -1;
   }
   // Only RGB and RGBA sources are converted; every failure returns -1.
   if (image.getFormat() != GBitmap::RGB && image.getFormat() != GBitmap::RGBA)
   {
      Con::printf("Error: %s is not a 24 or 32-bit .PNG\n", pngName);
      return -1;
   }

   const U32 w = image.getWidth(), h = image.getHeight();
   if (image.getFormat() == GBitmap::RGB)
      return writeJpeg(image, jpgName, "Error: couldn't write RGB as a jpg\n") ? 0 : -1;

   // An RGBA source is split into a colour JPEG and an alpha JPEG of the same size.
   GBitmap rgb(w, h, false, GBitmap::RGB);
   GBitmap alpha(w, h, false, GBitmap::Alpha);
   for (U32 y = 0; y < h; y++)
   {
      for (U32 x = 0; x < w; x++)
      {
         const U8* p = image.getAddress(S32(x), S32(y));
         U8* q = rgb.getAddress(S32(x), S32(y));
         q[0] = p[0];
         q[1] = p[1];
         q[2] = p[2];
         *alpha.getAddress(S32(x), S32(y)) = p[3];
      }
   }
   Con::printf("texture: width=%i, height=%i\n", S32(w), S32(h));
   if (!writeJpeg(rgb, jpgName, "Error: couldn't write RGB as a jpg\n")) return -1;
   // The alpha map is written at quality 60 whatever was asked, and sJpegQuality keeps that value
   // after return.
   GBitmap::sJpegQuality = 60;
   if (!writeJpeg(alpha, alphaName, "Error: couldn't write alpha as a jpg\n")) return -1;
   return 0;
}

ConsoleFunction(png2jpg, S32, 2, 3, "png2jpg(pngName,[quality=0-100])")
{
   // Quality defaults to 90 when no second argument is given.
   return dglPngToJpg(argv[1], argc > 2 ? dAtoi(argv[2]) : 90);
}
