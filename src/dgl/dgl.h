#ifndef DGL_DGL_H
#define DGL_DGL_H

// 2D drawing in window pixels (y growing downwards) through the GL entry
// table: bitmaps, lines, rectangles and coloured text, under the clip
// rectangle set by dglSetClipRect. Also draws text into bitmaps. Main
// thread only; the colour state below is global.

#include "core/color.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class GBitmap;
class GFont;
class TextureRef;

// Every component clamped to [0, 1].
ColorF dglClampColor(const ColorF& color);

// Sets the bitmap modulation and the text anchor colour.
void dglSetBitmapModulation(const ColorF& color);
void dglSetTextAnchorColor(const ColorF& color);
void dglGetBitmapModulation(ColorI& out);
void dglGetTextAnchorColor(ColorI& out);
// Modulation back to opaque white; the anchor colour is kept.
void dglClearBitmapModulation();

// Flip bits of the bitmap functions.
enum
{
   GFlip_None = 0,
   GFlip_X = 1,
   GFlip_Y = 2
};

// Nothing is drawn when the destination width or height is 0 or less.
void dglDrawBitmapStretchSR(const TextureRef& texture, const RectI& dst, const RectI& src,
                            U32 flip = GFlip_None);
void dglDrawBitmap(const TextureRef& texture, const Point2I& point, U32 flip = GFlip_None);
void dglDrawBitmapStretch(const TextureRef& texture, const RectI& dst, U32 flip = GFlip_None);
void dglDrawBitmapSR(const TextureRef& texture, const Point2I& point, const RectI& src,
                     U32 flip = GFlip_None);
// Angle in radians.
void dglDrawBitmapRotatedOffset(const TextureRef& texture, const RectI& src, const RectI& dst, F32 angle,
                                F32 offsetX, F32 offsetY);
// Angle in degrees; the centre is shifted by (shiftX, shiftY).
void dglDrawBitmapRotated(const TextureRef& texture, const RectI& src, const RectI& dst, F32 angle,
                          F32 shiftX, F32 shiftY, F32 offsetX, F32 offsetY);
// The caller binds the texture and sets the state. Angle in radians.
void dglDrawRotatedQuad(const Point2F& centre, F32 size, F32 angle);
// A 0.1-sided square at a world point, facing the camera.
void dglDrawBillboard(const Point3F& point);

// Shapes leave blending on.
void dglDrawLineXY(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color);
void dglDrawLine(const Point2I& start, const Point2I& end, const ColorI& color);
// Both corners inclusive.
void dglDrawRectCorners(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color);
void dglDrawRect(const RectI& rect, const ColorI& color);
// The lower right corner exclusive.
void dglDrawRectFillCorners(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color);
void dglDrawRectFill(const RectI& rect, const ColorI& color);

// Text control codes 1-7, 11, 12 and 14 choose colour table entries 0..9 (up
// to maxColorIndex); 15 restores the anchor colour, 16 saves the colour, 17
// restores it; 9 advances by three spaces. Returns the pen advance.
U32 dglDrawTextN(GFont* font, const Point2I& point, const UTF8* text, U32 n,
                 const ColorI* colorTable = nullptr, U32 maxColorIndex = 9, F32 angle = 0.0f,
                 U32 extraAdvance = 0);
U32 dglDrawText(GFont* font, const Point2I& point, const UTF8* text, const ColorI* colorTable = nullptr,
                U32 extraAdvance = 0, F32 angle = 0.0f);
U32 dglDrawTextToBitmap(GBitmap* bitmap, const Point2I& point, GFont* font, const UTF8* text, U32 n);
U32 dglDrawCharToBitmap(GBitmap* bitmap, const Point2I& point, GFont* font, UTF16 unit);

// Colour table index of a text control code, or -1.
S32 dglColorCodeIndex(UTF16 unit);

void dglSetClipRect(const RectI& rect);
const RectI& dglGetClipRect();
bool dglPointToScreen(const Point3F& point, Point3F& out);
void dglSetCanonicalState();

// png2jpg's body: 0, or -1 after its message.
S32 dglPngToJpg(const char* pngName, S32 quality);

#endif
