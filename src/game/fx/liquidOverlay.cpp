/*
 * Draws a full-screen rippling overlay in two textured layers. renderLiquidOverlay reads the
 * current GL viewport and simulation time and builds a LiquidOverlayState with setupLiquidOverlay.
 * It passes that state, with the two overlay textures' GL names, to renderLiquidOverlayLayers,
 * which sets up blending and identity matrices, draws the grid with drawRows once for each
 * non-zero texture, and then resets the GL state. Every texture coordinate goes through
 * liquidOverlayRipple.
 */
#include "game/fx/liquidOverlay.h"

#include "console/simBase.h"
#include "dgl/gTexManager.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "terrain/waterBlock.h"

namespace
{
// Raised by each renderLiquidOverlay call and read by getLiquidOverlayRequests; nothing resets it.
U32 gRequests = 0;

void drawRows(const LiquidOverlayState& s)
{
   // Fewer than two columns make no strip (and no column spacing).
   if (s.columns < 2 || s.rows < 2) return;
   const S32 n = s.columns - 1;
   const S32 m = s.rows - 1;
   for (S32 r = 0; r < s.rows; r++)
   {
      // Rows are laid out in clip-space y, which the identity matrices set by
      // renderLiquidOverlayLayers map onto the viewport.
      const F32 y0 = F32(r) * 2.0f / F32(m) - 1.0f;
      const F32 y1 = F32(r + 1) * 2.0f / F32(m) - 1.0f;
      const F32 t0 = liquidOverlayRipple(s, F32(r) / F32(m) * s.vScale);
      const F32 t1 = liquidOverlayRipple(s, F32(r + 1) / F32(m) * s.vScale);
      glBegin(GL_TRIANGLE_STRIP);
      for (S32 i = 0; i <= n; i++)
      {
         const F32 x = F32(i) * 2.0f / F32(n) - 1.0f;
         const F32 u = liquidOverlayRipple(s, F32(i) / F32(n) * s.uScale);
         glTexCoord2f(u, t0);
         glVertex2f(x, y0);
         glTexCoord2f(u, t1);
         glVertex2f(x, y1);
      }
      glEnd();
   }
}
} // namespace

LiquidOverlayState setupLiquidOverlay(S32 width, S32 height, U32 simTimeMS)
{
   LiquidOverlayState s;
   s.width = width;
   s.height = height;
   // The integer division comes first: a 1280 by 1024 viewport gives uScale 1 and 50 columns, and
   // a 2560 by 1024 one gives 2 and 100 columns.
   s.uScale = height > 0 && width > 0 ? F32(width / height) : 0.0f;
   s.vScale = 1.0f;
   s.columns = S32(s.uScale * 50.0f);
   s.rows = 50;
   s.frequency = 2.0f;
   s.amplitude = 0.02f;
   // Phase moves 2 radians and offset 0.025 texture units per second of simulation time.
   s.phase = F32(simTimeMS) * 0.002f;
   s.offset = F32(simTimeMS) * 0.000025f;
   return s;
}

F32 liquidOverlayRipple(const LiquidOverlayState& s, F32 c)
{
   // With frequency 2, amplitude 0.02 and zero phase and offset, c = 0.125 gives 0.125 + sin(pi/2)
   // * 0.02 = 0.145.
   return c + mathSin(c * s.frequency * 2.0f * M_PI_F + s.phase) * s.amplitude + s.offset;
}

void renderLiquidOverlay()
{
   gRequests++;
   GLint viewport[4] = {0, 0, 0, 0};
   glGetIntegerv(GL_VIEWPORT, viewport);
   const TextureRef first = getLiquidOverlayTexture(0);
   const TextureRef second = getLiquidOverlayTexture(1);
   renderLiquidOverlayLayers(setupLiquidOverlay(viewport[2], viewport[3], Sim::getCurrentTime()),
                             first.getGLName(), second.getGLName());
}

void renderLiquidOverlayLayers(LiquidOverlayState state, U32 firstTexture, U32 secondTexture)
{
   // Both matrices are pushed and set to identity so that the grid's -1..1 coordinates cover the
   // viewport; the pops at the end restore the caller's matrices.
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();

   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, firstTexture);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDepthMask(GL_FALSE);
   glColor4f(1, 1, 1, 0.5f);
   if (firstTexture)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      drawRows(state);
   }
   // The state is a copy, so this only puts the second layer's ripple 10 radians ahead of the
   // first.
   state.phase += 10.0f;
   if (secondTexture)
   {
      glBindTexture(GL_TEXTURE_2D, secondTexture);
      drawRows(state);
   }

   glDepthMask(GL_TRUE);
   glDisable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_BLEND);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
}

U32 getLiquidOverlayRequests()
{
   return gRequests;
}
