#include "learning/mathDrawTarget.h"

#include "core/color.h"
#include "dgl/gBitmap.h"

void MathDrawTarget::plotPixel(S32 x, S32 y, U8 alpha)
{
   if (x < 0 || y < 0) return;
   mBitmap.setColor(U32(x), U32(y), ColorI(0, 0, 0, alpha));
}

void MathDrawTarget::drawLine(S32 length, S32 x, S32 y, bool vertical, U8 alpha)
{
   for (S32 i = 0; i <= length; i++)
      plotPixel(vertical ? x : x + i, vertical ? y + i : y, alpha);
}

void MathDrawTarget::drawRect(S32 w, S32 x, S32 y, S32 h, U8 alpha)
{
   drawLine(w, x, y, false, alpha);
   drawLine(w, x, y + h, false, alpha);
   drawLine(h, x, y, true, alpha);
   drawLine(h, x + w, y, true, alpha);
}
