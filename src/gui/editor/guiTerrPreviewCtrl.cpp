/*
 * Draws a terrain texture repeated around the camera's position, then overlays, in blended white,
 * crosshairs at the map origin and fading markers at tile corners, and a red wedge for the view
 * direction. Root and origin are stored with y negated, and the getters negate it back, so scripts
 * see their own values. Each render asks the game for the camera and reads the size of the object
 * named "Terrain" before drawing. The console methods at the end pass points to and from scripts
 * as space-separated text.
 */
#include "gui/editor/guiTerrPreviewCtrl.h"

#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "dgl/dgl.h"
#include "game/views/gameViewFunctions.h"
#include "gui/core/guiTSControl.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiTerrPreviewCtrl);
ConsoleClassDoc(GuiTerrPreviewCtrl,
                "The terrain generator's map: the terrain texture tiled around the camera, with the map "
                "origin, the tile corners and the view direction drawn over it.");

namespace
{
// Used whenever no terrain block gives a size. The starting world-screen centre of 1024 is half of
// it.
const F32 DefaultTerrainSize = 2048.0f;
}

GuiTerrPreviewCtrl::GuiTerrPreviewCtrl()
    : mRoot(0.0f, 0.0f), mOrigin(0.0f, 0.0f), mWorldScreenCenter(1024.0f, 1024.0f), mCamera(0.0f, 0.0f),
      mDirection(0.0f, 1.0f), mTerrainSize(DefaultTerrainSize)
{
}

void GuiTerrPreviewCtrl::setBitmap(const TextureRef& texture)
{
   mTexture = texture;
}

void GuiTerrPreviewCtrl::onSleep()
{
   Parent::onSleep();
}

void GuiTerrPreviewCtrl::reset()
{
   mRoot.set(0.0f, 0.0f);
   mOrigin.set(0.0f, 0.0f);
}

void GuiTerrPreviewCtrl::setRoot()
{
   // Folds the pending origin into the root. Root (10, -5) and origin (3, 2) give root (13, -3)
   // and origin (0, 0).
   mRoot.set(mRoot.x + mOrigin.x, mRoot.y + mOrigin.y);
   mOrigin.set(0.0f, 0.0f);
}

void GuiTerrPreviewCtrl::setOrigin(const Point2F& scriptPoint)
{
   // The stored y is negated so that getOrigin returns the script's point unchanged.
   mOrigin.set(scriptPoint.x, -scriptPoint.y);
}

void GuiTerrPreviewCtrl::setValue(const Point2F& root, const Point2F& origin)
{
   reset();
   mRoot.set(root.x, -root.y);
   mOrigin.set(origin.x, -origin.y);
}

F32 GuiTerrPreviewCtrl::wrap(F32 v, F32 size)
{
   // A loop of additions never ends for a size of 0 or an infinite v.
   if (!(size > 0.0f) || !std::isfinite(size)) size = DefaultTerrainSize;
   if (!std::isfinite(v)) return 0.0f;
   // The range is inclusive, so v equal to size comes back as size, not 0.
   if (v >= 0.0f && v <= size) return v;
   // fmod keeps the sign of v. With size 2048, -100 stays -100 and becomes 1948 on the next line,
   // and 5000 becomes 904.
   v = std::fmod(v, size);
   if (v < 0.0f) v += size;
   return v;
}

Point2F GuiTerrPreviewCtrl::screenPosition(const Point2F& p) const
{
   // Maps terrain units to pixels across the control's width. A width of 256 with size 2048 gives
   // 0.125 pixels per unit.
   const F32 scale = F32(mBounds.extent.x) / mTerrainSize;
   return Point2F(wrap(p.x - mCamera.x + mOrigin.x - mWorldScreenCenter.x, mTerrainSize) * scale,
                  wrap(p.y - mCamera.y + mOrigin.y - mWorldScreenCenter.y, mTerrainSize) * scale);
}

void GuiTerrPreviewCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Without an answer the last camera stays.
   CameraQuery query;
   if (gameProcessCameraQuery(&query))
   {
      const Point3F position = query.cameraMatrix.getPosition();
      // y is negated to match how root and origin are stored.
      mCamera.set(position.x, -position.y);
      Point3F forward;
      query.cameraMatrix.getRow(1, &forward);
      mDirection.set(forward.x, forward.y);
   }

   mTerrainSize = DefaultTerrainSize;
   if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain")))
      if (terrain->getSquareSize() > 0) mTerrainSize = F32(terrain->getSquareSize()) * 256.0f;

   const S32 width = mBounds.extent.x, height = mBounds.extent.y;
   if (mTexture.getGLName())
   {
      // The texture offset as a fraction of one terrain. With root.x + camera.x = 512 and size
      // 2048, s is 0.25. The quad spans s to s + 1, so exactly one copy of the texture, shifted,
      // fills it, and GL_REPEAT supplies the wrap-around.
      const F32 s = wrap(mRoot.x + mCamera.x, mTerrainSize) / mTerrainSize;
      const F32 t = wrap(mRoot.y + mCamera.y, mTerrainSize) / mTerrainSize;
      glDisable(GL_LIGHTING);
      glDisable(GL_BLEND);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
      glBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glDisable(GL_CULL_FACE);
      const F32 x0 = F32(offset.x) - 0.5f, y0 = F32(offset.y) + 0.5f;
      const F32 x1 = F32(offset.x + width) - 0.5f, y1 = F32(offset.y + width) + 0.5f;
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      glBegin(GL_TRIANGLE_FAN);
      glTexCoord2f(s, t + 1.0f);
      glVertex2f(x0, y1);
      glTexCoord2f(s + 1.0f, t + 1.0f);
      glVertex2f(x1, y1);
      glTexCoord2f(s + 1.0f, t);
      glVertex2f(x1, y0);
      glTexCoord2f(s, t);
      glVertex2f(x0, y0);
      glEnd();
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }
   else
      dglDrawRectFill(RectI(offset, mBounds.extent), ColorI(0, 0, 0, 255));

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4f(1.0f, 1.0f, 1.0f, 0.7f);

   const Point2F origin = screenPosition(Point2F(0.0f, 0.0f));
   glBegin(GL_LINES);
   // A 3x3 grid of crosshairs, 256 pixels apart, centred on the origin's screen point. Each arm
   // runs from -5 to +6 pixels.
   for (S32 i = -1; i <= 1; i++)
      for (S32 j = -1; j <= 1; j++)
      {
         const F32 x = F32(offset.x + j * 256) + origin.x;
         const F32 y = F32(offset.y + i * 256) + origin.y;
         glVertex2f(x, y - 5.0f);
         glVertex2f(x, y + 6.0f);
         glVertex2f(x - 5.0f, y);
         glVertex2f(x + 6.0f, y);
      }
   glEnd();

   // The tile corner lies half a terrain size before the world origin on both axes.
   const Point2F cornerF = screenPosition(Point2F(-mTerrainSize / 2.0f, -mTerrainSize / 2.0f));
   const Point2I corner(S32(cornerF.x), S32(cornerF.y));
   glBegin(GL_TRIANGLES);
   for (S32 i = -256; i <= 256; i += 256)
      for (S32 j = -256; j <= 256; j += 256)
      {
         const S32 x = offset.x + j + corner.x, y = offset.y + i + corner.y;
         // Each corner gets two triangles, opaque at the corner and fully transparent at the
         // 128-pixel ends, so the marker fades outward.
         glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
         glVertex2i(x, y - 128);
         glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
         glVertex2i(x, y);
         glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
         glVertex2i(x + 128, y);
         glVertex2i(x, y + 128);
         glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
         glVertex2i(x, y);
         glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
         glVertex2i(x - 128, y);
      }
   glEnd();

   const Point2I centre(offset.x + width / 2, offset.y + height / 2);
   // a points 40 pixels opposite the direction. k = tan(0.5) ≈ 0.546 turns it about ±0.5 rad. For
   // direction (0, 1), a is (0, -40) and the base vertices land near (21, -40) and (-21, -40) from
   // the centre, with the tip at the centre.
   const Point2F a(mDirection.x * -40.0f, mDirection.y * -40.0f);
   const F32 k = std::tan(0.5f);
   glBegin(GL_TRIANGLES);
   glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
   glVertex2i(centre.x + S32(a.x - a.y * k), centre.y + S32(a.y + a.x * k));
   glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
   glVertex2i(centre.x, centre.y);
   glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
   glVertex2i(centre.x + S32(a.x + a.y * k), centre.y + S32(a.y - a.x * k));
   glEnd();

   glDisable(GL_BLEND);
   renderChildren(offset, updateRect);
}

namespace
{
const char* formatPoints(char* buffer, U32 size, const Point2F* points, U32 count)
{
   // A count of 1 prints one pair. Any other count prints exactly the first two pairs.
   if (count == 1)
      std::snprintf(buffer, size, "%g %g", points[0].x, points[0].y);
   else
      std::snprintf(buffer, size, "%g %g %g %g", points[0].x, points[0].y, points[1].x, points[1].y);
   return buffer;
}
} // namespace

ConsoleMethod(GuiTerrPreviewCtrl, reset, void, 2, 2, "Reset the view of the terrain.")
{
   object->reset();
}

ConsoleMethod(GuiTerrPreviewCtrl, setRoot, void, 2, 2, "Add the origin to the root and reset the origin.")
{
   object->setRoot();
}

ConsoleMethod(GuiTerrPreviewCtrl, getRoot, const char*, 2, 2,
              "Return a Point2F representing the position of the root.")
{
   // Static, so the returned text stays valid only until the next call of this method.
   static char buffer[64];
   const Point2F root = object->getRoot();
   return formatPoints(buffer, sizeof(buffer), &root, 1);
}

ConsoleMethod(GuiTerrPreviewCtrl, setOrigin, void, 4, 4, "(float x, float y)Set the origin of the view.")
{
   object->setOrigin(Point2F(Platform::stringToFloat(argv[2]), Platform::stringToFloat(argv[3])));
}

ConsoleMethod(GuiTerrPreviewCtrl, getOrigin, const char*, 2, 2,
              "Return a Point2F containing the position of the origin.")
{
   static char buffer[64];
   const Point2F origin = object->getOrigin();
   return formatPoints(buffer, sizeof(buffer), &origin, 1);
}

ConsoleMethod(GuiTerrPreviewCtrl, getValue, const char*, 2, 2,
              "Returns a 4-tuple containing: root_x root_y origin_x origin_y")
{
   static char buffer[128];
   const Point2F points[2] = {object->getRoot(), object->getOrigin()};
   return formatPoints(buffer, sizeof(buffer), points, 2);
}

ConsoleMethod(
    GuiTerrPreviewCtrl, setValue, void, 3, 3,
    "Accepts a 4-tuple in the same form as getValue returns.\n\n@see GuiTerrPreviewCtrl::getValue()")
{
   F32 v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   // Fields that fail to parse stay 0. "1 2" gives root (1, 2) and origin (0, 0).
   std::sscanf(argv[2], "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
   object->setValue(Point2F(v[0], v[1]), Point2F(v[2], v[3]));
}
