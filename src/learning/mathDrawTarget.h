#ifndef LEARNING_MATHDRAWTARGET_H
#define LEARNING_MATHDRAWTARGET_H

// Where a formula draws: a bitmap and the profile whose fonts are used. It
// owns neither. Ink is black with an alpha, written with GBitmap::setColor so
// that an alpha bitmap receives the alpha; pixels outside are skipped.

#include "platform/types.h"

class GBitmap;
class MathMLProfile;

class MathDrawTarget
{
public:
   MathDrawTarget(GBitmap& bitmap, MathMLProfile& profile) : mBitmap(bitmap), mProfile(profile) {}

   GBitmap& getBitmap() const { return mBitmap; }
   MathMLProfile& getProfile() const { return mProfile; }

   void plotPixel(S32 x, S32 y, U8 alpha);
   // length + 1 pixels from (x, y) rightwards, or downwards when vertical.
   void drawLine(S32 length, S32 x, S32 y, bool vertical, U8 alpha);
   // Outline with corners (x, y) and (x + w, y + h), both included.
   void drawRect(S32 w, S32 x, S32 y, S32 h, U8 alpha);

private:
   GBitmap& mBitmap;
   MathMLProfile& mProfile;
};

#endif
