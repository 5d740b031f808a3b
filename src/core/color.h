/*
 * Holds colours as four float channels (ColorF) or four byte channels (ColorI) and converts
 * between them: ColorF scales by 255 and rounds, and ColorI divides by 255.
 */
#ifndef CORE_COLOR_H
#define CORE_COLOR_H

#include "platform/types.h"

class ColorI;

// Channels nominally 0 to 1.
class ColorF
{
public:
   F32 red, green, blue, alpha;
   // The default constructor leaves the channels uninitialised.
   ColorF() {}
   ColorF(F32 r, F32 g, F32 b, F32 a = 1.0f) : red(r), green(g), blue(b), alpha(a) {}
   void set(F32 r, F32 g, F32 b, F32 a = 1.0f) { red = r; green = g; blue = b; alpha = a; }
   bool operator==(const ColorF& o) const
   {
      return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
   }
   // Each channel becomes the low 8 bits of (channel x 255 + 0.5), truncated.
   ColorI toColorI() const;
};

class ColorI
{
public:
   U8 red, green, blue, alpha;
   ColorI() {}
   ColorI(U8 r, U8 g, U8 b, U8 a = 255) : red(r), green(g), blue(b), alpha(a) {}
   void set(U8 r, U8 g, U8 b, U8 a = 255) { red = r; green = g; blue = b; alpha = a; }
   bool operator==(const ColorI& o) const
   {
      return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
   }
   bool operator!=(const ColorI& o) const { return !(*this == o); }
   ColorF toColorF() const
   {
      const F32 s = 1.0f / 255.0f;
      // Example: 255 gives 1.0 and 128 gives about 0.502.
      return ColorF(red * s, green * s, blue * s, alpha * s);
   }
};

inline ColorI ColorF::toColorI() const
{
   // Values outside 0 to 1 wrap rather than clamp: 1.2 gives 306.5, truncated to 306, whose low
   // byte is 50.
   auto channel = [](F32 c) { return U8(S32(c * 255.0f + 0.5f) & 0xFF); };
   return ColorI(channel(red), channel(green), channel(blue), channel(alpha));
}

#endif
