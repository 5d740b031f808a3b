#ifndef DGL_GPALETTE_H
#define DGL_GPALETTE_H

// The 256-colour table of a paletted (format 0) bitmap.

#include "core/color.h"
#include "platform/types.h"

class Stream;

class GPalette
{
public:
   enum PaletteType
   {
      RGB = 0, // alpha bytes unused
      RGBA = 1 // any non-zero value means RGBA
   };

   GPalette();
   virtual ~GPalette() {}

   U32 getPaletteType() const { return mPaletteType; }
   void setPaletteType(U32 type) { mPaletteType = type; }

   const ColorI* getColors() const { return mColors; }
   ColorI* getColors() { return mColors; }
   const ColorI& getColor(U32 index) const { return mColors[index & 0xFF]; }
   ColorI& getColor(U32 index) { return mColors[index & 0xFF]; }

   // Stream form: U32 version (written 1, ignored on read), U32 palette type,
   // then 256 x (r, g, b, a). True when every field transferred.
   bool read(Stream& stream);
   bool write(Stream& stream) const;

private:
   U32 mPaletteType;
   ColorI mColors[256];
};

#endif
