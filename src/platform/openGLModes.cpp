// Mode-list and gamma rules of the OpenGL display device.

#include "platform/openGLDevice.h"

#include <cmath>
#include <cstdlib>

// Defaults hold until a probe changes them: depth switches allowed, no 16-bit-only restriction.
bool gBitDepthSwitchAllowed = true;
bool gOnly16BitDevice = false;

void OpenGLModes::addMode(Vector<Resolution>& list, const Resolution& mode,
                          bool bitDepthSwitchAllowed, U32 desktopBpp)
{
   if (mode.w < 480 || mode.h < 360)
      return;
   if (mode.bpp != 16 && mode.bpp != 32)
      return;
   if (!bitDepthSwitchAllowed && mode.bpp != desktopBpp)
      return;
   // The duplicate check is linear. Modes keep insertion order, which findClosest's tie-breaking
   // and windowedFallback depend on.
   for (U32 i = 0; i < list.size(); ++i)
      if (list[i] == mode)
         return;
   list.push_back(mode);
}

Resolution OpenGLModes::findClosest(const Vector<Resolution>& list, const Resolution& request)
{
   if (list.empty())
      return request;
   S32 bestIndex = -1;
   S64 bestDistance = 0;
   for (U32 i = 0; i < list.size(); ++i)
   {
      const Resolution& res = list[i];
      if (res == request)
         return res;
      // Example: for a request of 1000x700x32, 1024x768x32 scores 68+24=92 and 800x600x16 scores
      // 100+200+1=301, so 1024x768x32 wins.
      const S64 distance = std::llabs(S64(res.h) - S64(request.h)) +
                           std::llabs(S64(res.w) - S64(request.w)) + (res.bpp != request.bpp ? 1 : 0);
      if (bestIndex < 0 || distance < bestDistance)
      {
         bestIndex = S32(i);
         bestDistance = distance;
      }
   }
   // bestIndex is set on the first pass because the list is not empty.
   return list[bestIndex];
}

void OpenGLModes::snapFullScreen(const Vector<Resolution>& list, bool fullScreenOnly, U32& width, U32& height,
                                 U32& bpp)
{
   if (fullScreenOnly)
      bpp = 16;
   const Resolution chosen = findClosest(list, Resolution(width, height, bpp));
   width = chosen.w;
   height = chosen.h;
   bpp = chosen.bpp;
}

bool OpenGLModes::windowedFallback(const Vector<Resolution>& list, U32 desktopWidth,
                                   U32 desktopHeight, U32& width, U32& height)
{
   if (list.empty())
      return false;
   // Counts down from the end. Testing i-- > 0 stops at 0 without unsigned wrap.
   for (U32 i = list.size(); i-- > 0;)
      if (list[i].w < desktopWidth && list[i].h < desktopHeight)
      {
         width = list[i].w;
         height = list[i].h;
         return true;
      }
   width = list[0].w;
   height = list[0].h;
   return true;
}

bool OpenGLModes::gammaFromRamp(const U16* red, F32& gamma)
{
   F64 sum = 0.0;
   U32 terms = 0;
   for (U32 i = 1; i < 256; ++i)
   {
      const U16 v = red[i];
      if (v == 0 || v == 65535)
         continue;
      // Starts at entry 1 because ln(0/256) is undefined. Example: v=16384 at i=128 gives
      // ln(0.25)/ln(0.5), about 2.
      sum += std::log(F64(v) / 65535.0) / std::log(F64(i) / 256.0);
      ++terms;
   }
   if (!terms)
      return false;
   gamma = F32(sum / F64(terms));
   return true;
}

void OpenGLModes::rampFromGamma(F32 gamma, U16* ramp)
{
   for (U32 i = 0; i < 256; ++i)
   {
      // Example: gamma 2 at i=128 gives 0.25 x 65535 = 16383.75, stored as 16383. Entry 255 stays
      // below 65535 since 255/256 < 1. The clamp catches infinities, such as entry 0 with a
      // negative gamma.
      const F64 value = std::pow(F64(i) / 256.0, F64(gamma)) * 65535.0;
      ramp[i] = U16(value < 0.0 ? 0.0 : (value > 65535.0 ? 65535.0 : value));
   }
}
