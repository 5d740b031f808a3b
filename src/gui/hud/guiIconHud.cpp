/*
 * guiIconHud has to be the child of a 3D view so that it can project world points to the screen.
 * setBitmap, called on each wake, loads the marker picture and slices it into square cells.
 * onRender takes the camera from the server connection, finds the grid cell around it with
 * cellCorner, and puts each corner on the ground with vertical ray casts into the server's world.
 * It then skips corners that lineOfSight hides, lifts the rest with distance, projects them, and
 * draws the marker and label faded by distanceAlpha. Child controls render after the markers.
 */
#include "gui/hud/guiIconHud.h"

#include <cmath>

#include "collision/collision.h"
#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/core/guiTSControl.h"
#include "gui/hud/hudCommon.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(guiIconHud);
ConsoleClassDoc(guiIconHud,
                "Grid-corner markers for coordinate lessons: inside a 3D view, the four corners of the "
                "100-unit world grid cell around the camera get a marker picture and their grid coordinates, "
                "standing on the terrain, fading with distance and hidden behind the ground. The ground is "
                "read from the server's world, so the markers stand right only in a game this program hosts.");

guiIconHud::guiIconHud()
    : mFillColor(0.25f, 0.25f, 0.25f, 0.25f), mFrameColor(0, 1, 0, 1), mTextColor(0, 1, 0, 1),
      mTalkColor(0, 0, 0, 1), mShowFill(true), mShowFrame(true), mVerticalOffset(0.5f), mDistanceFade(0.1f),
      mDistanceScale(100), mBitmapName(gStringTable->insert("")), mIconSize(0), mIconBitmapSize(64),
      mMaxIcon(0)
{
}

void guiIconHud::initPersistFields()
{
   // The parent's fields are registered first, so its fields come before this control's groups.
   Parent::initPersistFields();
   addGroup("Colors", "Colours; not used by the markers, which take the profile's font colour.");
   addField("fillColor", TypeColorF, Offset(mFillColor, guiIconHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("frameColor", TypeColorF, Offset(mFrameColor, guiIconHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("textColor", TypeColorF, Offset(mTextColor, guiIconHud), 1, nullptr,
            "Not used; the coordinates are drawn in the profile's font colour.");
   addField("talkColor", TypeColorF, Offset(mTalkColor, guiIconHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   endGroup("Colors");
   addGroup("Misc", "Layout settings kept from older layouts.");
   addField("showFill", TypeBool, Offset(mShowFill, guiIconHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("showFrame", TypeBool, Offset(mShowFrame, guiIconHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("verticalOffset", TypeF32, Offset(mVerticalOffset, guiIconHud), 1, nullptr,
            "Not used; markers rise with their distance from the camera.");
   addField("distanceFade", TypeF32, Offset(mDistanceFade, guiIconHud), 1, nullptr,
            "Not used; markers fade in up to 35 units and out by 110 units.");
   addField("distanceScale", TypeF32, Offset(mDistanceScale, guiIconHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   endGroup("Misc");
   addGroup("BMP", "The marker picture.");
   addField("bitmap", TypeFilename, Offset(mBitmapName, guiIconHud), 1, nullptr,
            "Image file of the marker drawn at each grid corner; empty shows nothing.");
   addField("IconSize", TypeF32, Offset(mIconSize, guiIconHud), 1, nullptr,
            "Not used; markers are drawn at the picture's own size.");
   addField("IconBitmapSize", TypeS32, Offset(mIconBitmapSize, guiIconHud), 1, nullptr,
            "Side in pixels of the square cells the picture is divided into, counted in MaxIcon.");
   addField("MaxIcon", TypeS32, Offset(mMaxIcon, guiIconHud), 1, nullptr,
            "Number of cells found in the picture; set by the control when the bitmap is loaded.");
   endGroup("BMP");
}

bool guiIconHud::onWake()
{
   if (!Parent::onWake()) return false;
   setBitmap(mBitmapName);
   return true;
}

void guiIconHud::onSleep()
{
   // The texture is freed while asleep; onWake loads it again through setBitmap.
   mTexture = TextureRef();
   Parent::onSleep();
}

void guiIconHud::setBitmap(const char* name)
{
   mBitmapName = gStringTable->insert(name ? name : "");
   mCells.clear();
   mMaxIcon = 0;
   mTexture = mBitmapName[0] ? TextureRef(mBitmapName, FileTexture, true) : TextureRef();
   // With no picture or a cell side of zero or less, mCells stays empty and MaxIcon stays 0.
   if (!mTexture || mIconBitmapSize <= 0) return;
   const S32 side = mIconBitmapSize;
   // Example: a 256x128 picture with side 64 gives 2 rows and 4 columns, 8 cells in row-major
   // order; leftover pixels are not counted.
   const S32 rows = S32(mTexture.getHeight()) / side, columns = S32(mTexture.getWidth()) / side;
   for (S32 row = 0; row < rows; row++)
      for (S32 column = 0; column < columns; column++)
         mCells.push_back(RectI(column * side, row * side, side, side));
   mMaxIcon = S32(mCells.size());
}

Point3F guiIconHud::groundPoint(F32 x, F32 y)
{
   RayInfo info;
   // The ray runs straight down from z 1000 to z -1000 against terrain only; a miss returns the
   // origin instead of failing.
   if (gServerContainer.castRay(Point3F(x, y, 1000), Point3F(x, y, -1000), Hud::TerrainObjectType, &info))
      return info.point;
   return Point3F(0, 0, 0);
}

bool guiIconHud::lineOfSight(const Point3F& a, const Point3F& b)
{
   // Both ends are put on the ground first, the eye included, so sight is tested 3 units above the
   // ground, not from the camera's height, and terrain or interiors between the points block it.
   Point3F from = groundPoint(a.x, a.y), to = groundPoint(b.x, b.y);
   from.z += 3;
   to.z += 3;
   RayInfo info;
   return !gServerContainer.castRay(from, to, Hud::TerrainObjectType | Hud::InteriorObjectType, &info);
}

Point2F guiIconHud::cellCorner(F32 x, F32 y)
{
   // Flooring rounds toward minus infinity: x = -250 gives floor(-2.5) = -3 times GridSize, not
   // -2.
   return Point2F(std::floor(x * 0.01f) * GridSize, std::floor(y * 0.01f) * GridSize);
}

F32 guiIconHud::distanceAlpha(F32 d)
{
   // Example: d = 17.5 gives 0.5; d = 35 gives (110 - 35) / 75 = 1; d = 72.5 gives 0.5; beyond 110
   // the marker is invisible.
   if (d < 35) return d / 35;
   if (d <= 110) return (110 - d) * 0.013333334f;
   return 0;
}

void guiIconHud::formatLabel(const Point3F& corner, char* out)
{
   // The label shows tenths of the world coordinate, floored: x = 300 shows 30 and x = -305 shows
   // -31.
   dSprintf(out, 32, "%d, %d", Hud::toS32(std::floor(corner.x * 0.1f)),
            Hud::toS32(std::floor(corner.y * 0.1f)));
}

void guiIconHud::onRender(Point2I offset, const RectI& updateRect)
{
   // Without a 3D-view parent, a server connection, a control object or a camera transform, only
   // the children are drawn.
   GuiTSCtrl* view = dynamic_cast<GuiTSCtrl*>(getParent());
   GameConnection* connection = Hud::getServerConnection();
   MatrixF camera;
   if (mTexture && view && connection && connection->getControlObject() &&
       connection->getControlCameraTransform(0, &camera))
   {
      const Point3F eye = camera.getPosition();
      const Point2F corner = cellCorner(eye.x, eye.y);
      const Point3F base = groundPoint(corner.x, corner.y);
      const S32 w = S32(mTexture.getWidth()), h = S32(mTexture.getHeight());
      // Both i and j take the values 0 and GridSize, which gives the cell's four corners.
      for (S32 i = 0; i <= GridSize; i += GridSize)
         for (S32 j = 0; j <= GridSize; j += GridSize)
         {
            // Each corner is grounded again from the grounded base corner's x and y.
            Point3F q = groundPoint(base.x + F32(i), base.y + F32(j));
            if (!lineOfSight(eye, q)) continue;
            const F32 d = (q - eye).len();
            // The lift grows by 1/35 per unit of distance: at d = 70 the marker stands 70 / 35 +
            // 0.25 = 2.25 units above the ground.
            q.z += d * 0.028571429f + 0.25f;
            Point3F screen;
            // A point that worldToScreen cannot project is skipped.
            if (!view->worldToScreen(q, &screen)) continue;
            const F32 alpha = distanceAlpha(d);

            // The picture is centred on the projected point at its own pixel size.
            const RectI rect(Hud::toS32(screen.x) - w / 2, Hud::toS32(screen.y) - h / 2, w, h);
            dglSetBitmapModulation(ColorF(1, 1, 1, alpha));
            dglDrawBitmap(mTexture, rect.point);
            dglClearBitmapModulation();

            // Without a profile font, the marker is still drawn but gets no label.
            if (!mProfile || !mProfile->mFont) continue;
            char label[32];
            formatLabel(q, label);
            GFont* font = mProfile->mFont;
            ColorF color = mProfile->fontColor().toColorF();
            // The label takes the marker's alpha, so the two fade together.
            color.alpha = alpha;
            // The label is centred in the marker's rectangle and then shifted by the profile's
            // text offset.
            const Point2I text(rect.point.x + (w - S32(font->getStrWidth(label))) / 2 +
                                   mProfile->mTextOffset.x,
                               rect.point.y + (h - S32(font->getHeight())) / 2 + mProfile->mTextOffset.y);
            dglSetBitmapModulation(color);
            dglDrawText(font, text, label);
            dglClearBitmapModulation();
         }
   }
   renderChildren(offset, updateRect);
}
