/*
 * Draws a radar from the objects ghosted to the server connection. Over a stretched background it
 * puts each player and, on request, each item, placed by their offset from the camera and rotated
 * so the camera's facing is up. Script icons are drawn on top, placed around mCenter or at raw
 * pixels. onRender recomputes the radar area, its centre pixel and the pixels-per-unit scale each
 * frame, and records up to NumHitSlots drawn object icons. onMouseDown and worldPoint reuse those
 * values between frames. Script icons are heap objects owned by mIcons and freed by removeIcon,
 * clearIcons and the destructor.
 */
#include "gui/hud/guiRadarCtrl.h"

#include <cmath>
#include <cstring>

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "game/gameConnection.h"
#include "game/world/item.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/hud/hudCommon.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiRadarCtrl);
ConsoleClassDoc(GuiRadarCtrl,
                "A radar around the camera: a background picture with the players of team 1 or more, and if "
                "asked the items, placed by their distance from the camera and turned so that the camera's view "
                "points up, plus icons that scripts place. Only objects whose datablock names a radarIcon are "
                "drawn. A click removes every script icon; on an object's icon it selects it and calls onSelect.");

namespace
{
// Type bit tested before the cast to Item when trackPowerUnits is on.
const U32 ItemObjectType = 0x8000;
const F32 DegToRad = 0.017453292f;

// Copies at most MaxIconName characters and always terminates, so out needs MaxIconName + 1 bytes.
// A null name becomes an empty string.
void cutName(const char* name, char out[GuiRadarCtrl::MaxIconName + 1])
{
   const char* text = name ? name : "";
   const size_t length = getMin(std::strlen(text), size_t(GuiRadarCtrl::MaxIconName));
   std::memcpy(out, text, length);
   out[length] = 0;
}
} // namespace

GuiRadarCtrl::GuiRadarCtrl()
    : mUnderBitmapName(gStringTable->insert("")), mOverBitmapName(mUnderBitmapName),
      mSelectBitmapName(mUnderBitmapName), mRadius(50), mTrackPlayer(true), mTrackPowerUnits(false),
      mCenter(0, 0), mGrid(true), mGridInterval(10), mOffRadarTrack(true), mGridUnit(10),
      mDontAdjustIcons(false), mCenterLineColor(0, 0, 0, 0), mMajorLineColor(0, 0, 0, 0),
      mMinorLineColor(0, 0, 0, 0), mShowTeams(false), mShowOnlyLine(false),
      mShowPlayer(true), mLine{0, 0, 0, 0}, mSelectedId(0), mRadarArea(0, 0, 0, 0), mRadarCentre(0, 0),
      mScale(0)
{
   for (HitSlot& slot : mHitSlots)
   {
      slot.rect.set(0, 0, 0, 0);
      slot.ghostId = -1;
   }
}

GuiRadarCtrl::~GuiRadarCtrl()
{
   clearIcons();
}

void GuiRadarCtrl::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Misc", "Pictures and range of the radar.");
   addField("underBitmap", TypeFilename, Offset(mUnderBitmapName, GuiRadarCtrl), 1, nullptr,
            "Image file stretched over the control under the icons.");
   addField("overBitmap", TypeFilename, Offset(mOverBitmapName, GuiRadarCtrl), 1, nullptr,
            "Image file meant to lie over the icons; loaded but not drawn by the current radar.");
   addField("selectBitmap", TypeFilename, Offset(mSelectBitmapName, GuiRadarCtrl), 1, nullptr,
            "Image file of the script icon added where a clicked object stands; empty for none.");
   addField("radius", TypeF32, Offset(mRadius, GuiRadarCtrl), 1, nullptr,
            "World distance from the centre to the radar's edge, in units; 0 shows no objects.");
   addField("trackPlayer", TypeBool, Offset(mTrackPlayer, GuiRadarCtrl), 1, nullptr,
            "Every frame copy the control object's x y into center, so that script icons follow it; players "
            "and items are placed around the camera either way.");
   addField("trackPowerUnits", TypeBool, Offset(mTrackPowerUnits, GuiRadarCtrl), 1, nullptr,
            "Also show items on the radar.");
   addField("center", TypePoint2F, Offset(mCenter, GuiRadarCtrl), 1, nullptr,
            "World position (x y) that script icons are placed around; players and items are placed around "
            "the camera, not this. Overwritten every frame while trackPlayer is on.");
   addField("grid", TypeBool, Offset(mGrid, GuiRadarCtrl), 1, nullptr,
            "Kept for scripts (setGrid); the radar draws no grid.");
   addField("gridInterval", TypeF32, Offset(mGridInterval, GuiRadarCtrl), 1, nullptr,
            "Kept for scripts (setGridInterval); the radar draws no grid.");
   addField("offRadarTrack", TypeBool, Offset(mOffRadarTrack, GuiRadarCtrl), 1, nullptr,
            "Kept for scripts (setOffRadarTrack); not used in drawing.");
   addField("gridUnit", TypeF32, Offset(mGridUnit, GuiRadarCtrl), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("dontAdjustIcons", TypeBool, Offset(mDontAdjustIcons, GuiRadarCtrl), 1, nullptr,
            "Place script icons at their given control pixel instead of at world positions.");
   endGroup("Misc");
   addGroup("Color", "Line colours.");
   addField("CenterLine", TypeColorI, Offset(mCenterLineColor, GuiRadarCtrl), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("MajorLine", TypeColorI, Offset(mMajorLineColor, GuiRadarCtrl), 1, nullptr,
            "Colour of the frame round the radar area.");
   addField("MinorLine", TypeColorI, Offset(mMinorLineColor, GuiRadarCtrl), 1, nullptr,
            "Not used; kept so that older layouts load.");
   endGroup("Color");
}

bool GuiRadarCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   setActive(true);
   setOverBitmap(mOverBitmapName);
   setUnderBitmap(mUnderBitmapName);
   return true;
}

void GuiRadarCtrl::onSleep()
{
   // The per-object icon textures are dropped while the control sleeps.
   mObjectIcons.clear();
   Parent::onSleep();
}

void GuiRadarCtrl::setOverBitmap(const char* name)
{
   // An empty or null name leaves the texture unset.
   mOverTexture = name && name[0] ? TextureRef(name) : TextureRef();
}

void GuiRadarCtrl::setUnderBitmap(const char* name)
{
   mUnderTexture = name && name[0] ? TextureRef(name) : TextureRef();
}

// ---- added icons ----

void GuiRadarCtrl::addIcon(F32 x, F32 y, const char* name)
{
   // The icon is stored even with an empty name. Without a texture it is simply skipped when
   // drawn.
   Icon* icon = new Icon;
   icon->x = x;
   icon->y = y;
   // Longer names are cut.
   cutName(name, icon->name);
   if (icon->name[0]) icon->texture = TextureRef(icon->name);
   mIcons.push_back(icon);
}

void GuiRadarCtrl::removeIcon(F32 x, F32 y, const char* name)
{
   // Cut as addIcon cuts, so the name an icon was added with removes it.
   char cut[MaxIconName + 1];
   cutName(name, cut);
   for (U32 i = 0; i < mIcons.size(); i++)
   {
      Icon* icon = mIcons[i];
      // Coordinates must match exactly as floats, and only the first matching icon is removed.
      if (icon->x == x && icon->y == y && std::strcmp(icon->name, cut) == 0)
      {
         delete icon;
         mIcons.erase(i);
         return;
      }
   }
}

void GuiRadarCtrl::clearIcons()
{
   for (Icon* icon : mIcons)
      delete icon;
   mIcons.clear();
}

// ---- geometry ----

Point2F GuiRadarCtrl::objectOffset(const Point3F& object, const MatrixF& camera, F32 scale)
{
   // Takes the object's x y relative to the camera, with y negated for a screen whose y points
   // down. It then turns that vector by the difference between its own angle and the camera's
   // facing (row 1, reversed). The result keeps the length d * scale: an object 25 units away at
   // scale 2 lands 50 pixels from the centre.
   const Point3F eye = camera.getPosition();
   const Point2F rel(object.x - eye.x, -(object.y - eye.y));
   Point3F row;
   camera.getRow(1, &row);
   const F32 a = planarAngleDegrees(rel.x, rel.y);
   const F32 b = planarAngleDegrees(-row.x, -row.y);
   const F32 d = std::sqrt(rel.x * rel.x + rel.y * rel.y);
   const F32 t = (360.0f - a + b) * DegToRad;
   return Point2F(-std::sin(t) * d * scale, -std::cos(t) * d * scale);
}

F32 GuiRadarCtrl::objectRotation(const MatrixF& object, const MatrixF& camera)
{
   Point3F objectRow, cameraRow;
   object.getRow(1, &objectRow);
   camera.getRow(1, &cameraRow);
   const F32 b = planarAngleDegrees(-cameraRow.x, -cameraRow.y);
   // The object's facing relative to the camera's facing in radians, plus a half turn.
   return (360.0f - planarAngleDegrees(objectRow.x, objectRow.y) + b) * DegToRad + F32(M_PI);
}

Point2F GuiRadarCtrl::worldPoint(F32 x, F32 y) const
{
   // Maps a world point around mCenter to screen pixels, flipping y. With mCenter (100, 100),
   // scale 1 and centre pixel (60, 60), world (110, 90) gives (70, 70). It uses the scale and
   // centre of the last frame.
   return Point2F((x - mCenter.x) * mScale + mRadarCentre.x, (y - mCenter.y) * -mScale + mRadarCentre.y);
}

Point2F GuiRadarCtrl::iconPoint(F32 x, F32 y) const
{
   // Under dontAdjustIcons the stored coordinates are already control pixels.
   if (mDontAdjustIcons) return Point2F(x, y);
   return worldPoint(x, y);
}

// ---- drawing ----

void GuiRadarCtrl::drawObjectIcon(ShapeBase* object, const MatrixF& matrix, const MatrixF& camera,
                                  S32 colorIndex, F32 alpha, bool rotated, S32& slot)
{
   // Objects with no icon texture are neither drawn nor made clickable.
   const TextureRef& icon = mObjectIcons.get(object);
   if (!icon) return;
   const Point2F at = mRadarCentre + objectOffset(matrix.getPosition(), camera, mScale);
   const S32 w = S32(icon.getWidth()), h = S32(icon.getHeight());
   const RectI rect(Hud::toS32(at.x - w / 2.0f), Hud::toS32(at.y - h / 2.0f), w, h);

   ColorF color;
   // When the colour index has a team colour, its alpha becomes mAlpha scaled by the given alpha
   // (the cloak fade). Otherwise the modulation colour is used at full mAlpha.
   if (Hud::getTeamColor(colorIndex, &color))
      color.alpha = mAlpha * alpha;
   else
      color = ColorF(mModColor.red, mModColor.green, mModColor.blue, mAlpha);
   dglSetBitmapModulation(color);
   // Positive angles turn counter-clockwise on a screen whose y points down.
   dglDrawBitmapRotatedOffset(icon, RectI(0, 0, w, h), rect, rotated ? -objectRotation(matrix, camera) : 0.0f,
                              0, 0);
   dglClearBitmapModulation();

   // What a click can select: the icons drawn inside the radar area.
   RectI visible = rect;
   // Only icons that overlap the radar area take a slot, and once NumHitSlots are filled later
   // icons cannot be clicked. The slot stores the full icon rectangle, not the clipped part.
   if (slot < NumHitSlots && visible.intersect(mRadarArea))
   {
      mHitSlots[slot].rect = rect;
      mHitSlots[slot].ghostId = object->getNetIndex();
      mHitSlots[slot].object = object;
      slot++;
   }
}

void GuiRadarCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Slots are cleared first so that a click after a frame without a connection selects nothing.
   for (HitSlot& slot : mHitSlots)
   {
      slot.ghostId = -1;
      slot.object = nullptr;
      slot.rect.set(0, 0, 0, 0);
   }

   GameConnection* connection = Hud::getServerConnection();
   if (!connection)
   {
      renderChildren(offset, updateRect);
      return;
   }
   ShapeBase* control = connection->getControlObject();

   const Point2I extent = getExtent();
   // The radar area is the control's rectangle inset by BorderSize on every side.
   mRadarArea.set(offset.x + BorderSize, offset.y + BorderSize, extent.x - 2 * BorderSize,
                  extent.y - 2 * BorderSize);
   mRadarCentre.set(mRadarArea.point.x + mRadarArea.extent.x / 2.0f,
                    mRadarArea.point.y + mRadarArea.extent.y / 2.0f);
   MatrixF camera(true);
   const bool haveCamera = connection->getControlCameraTransform(0, &camera);
   if (mTrackPlayer && control)
   {
      const Point3F position = control->getRenderPosition();
      mCenter.set(position.x, position.y);
   }
   // No radius, no scale: nothing placed by world distance is drawn.
   mScale = mRadius > 0 ? mRadarArea.extent.x / (2.0f * mRadius) : 0.0f;
   // Catches a non-finite radius or result, which would otherwise reach the placement maths.
   if (!std::isfinite(mScale)) mScale = 0;

   if (mUnderTexture)
   {
      dglSetBitmapModulation(ColorF(mModColor.red, mModColor.green, mModColor.blue, mAlpha));
      dglDrawBitmapStretch(mUnderTexture, RectI(offset, extent));
      dglClearBitmapModulation();
   }
   dglDrawRect(mRadarArea, mMajorLineColor);

   const RectI savedClip = dglGetClipRect();
   RectI clip = mRadarArea;
   // If the radar area lies wholly outside the current clip, no icons are drawn at all.
   if (clip.intersect(savedClip))
   {
      dglSetClipRect(clip);
      // With showOnlyLine on, neither object icons nor script icons are drawn.
      if (!mShowOnlyLine)
      {
         S32 slot = 0;
         // Objects are placed around the camera, so they need both a camera transform and a
         // positive scale.
         if (haveCamera && mScale > 0)
            for (SimSetIterator it(connection); *it; ++it)
            {
               // The type bits come from the server: the class is what counts.
               ShapeBase* shape = dynamic_cast<ShapeBase*>(*it);
               if (!shape) continue;
               const U32 types = shape->getTypeMask();
               // Items are drawn at their position with an identity rotation, coloured by their
               // team and rotated against the camera.
               if (mTrackPowerUnits && (types & ItemObjectType) && dynamic_cast<Item*>(shape))
               {
                  MatrixF at(true);
                  at.setPosition(shape->getRenderPosition());
                  drawObjectIcon(shape, at, camera, shape->getTeam(), 1.0f, true, slot);
               }
               if ((types & Hud::PlayerObjectType) && shape->getTeam() > 0)
               {
                  const bool isControl = shape == control;
                  // With showTeams the team picks the colour. Otherwise the control object uses
                  // index 4 and other players index 2.
                  const S32 index = mShowTeams ? shape->getTeam() : (isControl ? 4 : 2);
                  // The control player is drawn opaque and unrotated. Other players fade with
                  // their cloak level and turn with their facing.
                  drawObjectIcon(shape, shape->getRenderTransform(), camera, index,
                                 isControl ? 1.0f : 1.0f - shape->getCloakLevel(), !isControl, slot);
               }
            }

         for (Icon* icon : mIcons)
         {
            // World-placed icons need a positive scale. Icons at pixel positions are drawn
            // regardless.
            if (!icon->texture || (!mDontAdjustIcons && mScale <= 0)) continue;
            const Point2F at = iconPoint(icon->x, icon->y);
            // Icons are drawn as squares with the texture's width as side, centred on their point.
            const S32 size = S32(icon->texture.getWidth());
            dglSetBitmapModulation(ColorF(1, 1, 1, mAlpha));
            dglDrawBitmapStretch(icon->texture, RectI(Hud::toS32(at.x - size / 2.0f),
                                                      Hud::toS32(at.y - size / 2.0f), size, size));
            dglClearBitmapModulation();
         }
      }
      dglSetClipRect(savedClip);
   }
   renderChildren(offset, updateRect);
}

void GuiRadarCtrl::onMouseDown(const GuiEvent& event)
{
   // Every click removes all script icons and zeroes the line, even one that hits no object.
   clearIcons();
   for (F32& value : mLine)
      value = 0;
   for (const HitSlot& slot : mHitSlots)
   {
      // The first recorded slot under the pointer wins, in drawing order.
      if (slot.ghostId == -1 || !slot.rect.pointInRect(event.mousePoint)) continue;
      mSelectedId = slot.ghostId;
      if (mSelectBitmapName && mSelectBitmapName[0] && slot.object)
      {
         ShapeBase* at = slot.object;
         // A mounted object's icon marks the object it is mounted on.
         if (ShapeBase* mount = at->getObjectMount()) at = mount;
         const Point3F position = at->getRenderPosition();
         // Icons are stored in the form drawing maps: world x y, or screen
         // pixels under dontAdjustIcons.
         const Point2F stored =
             mDontAdjustIcons ? worldPoint(position.x, position.y) : Point2F(position.x, position.y);
         // The name is cut to MaxIconName characters, as in addIcon.
         addIcon(stored.x, stored.y, mSelectBitmapName);
      }
      // Runs only on a hit, after mSelectedId and the marker icon are set.
      Con::executef(this, 1, "onSelect");
      return;
   }
}

// ---- script methods ----

ConsoleMethod(GuiRadarCtrl, getRadius, F32, 2, 2, "Get the display radius of the radar.")
{
   return object->mRadius;
}

ConsoleMethod(GuiRadarCtrl, setRadius, void, 3, 3, "(F32 radius)")
{
   // The new radius takes effect on the next frame's scale.
   object->mRadius = F32(dAtof(argv[2]));
}

ConsoleMethod(GuiRadarCtrl, showTeams, void, 3, 3, "(bool)")
{
   object->mShowTeams = dAtoi(argv[2]) != 0;
}

ConsoleMethod(GuiRadarCtrl, setCenter, void, 4, 4, "(x, y)")
{
   object->mCenter.set(F32(dAtof(argv[2])), F32(dAtof(argv[3])));
   // Turns off tracking so the next frame does not overwrite the centre.
   object->mTrackPlayer = false;
}

ConsoleMethod(GuiRadarCtrl, trackPlayer, void, 2, 2, "()")
{
   object->mTrackPlayer = true;
}

ConsoleMethod(GuiRadarCtrl, showPlayer, void, 3, 3, "(bool)")
{
   object->mShowPlayer = dAtoi(argv[2]) != 0;
}

ConsoleMethod(GuiRadarCtrl, setGrid, void, 3, 3, "(visible)")
{
   object->mGrid = dAtoi(argv[2]) != 0;
}

ConsoleMethod(GuiRadarCtrl, setOffRadarTrack, void, 3, 3, "(visible)")
{
   object->mOffRadarTrack = dAtoi(argv[2]) != 0;
}

ConsoleMethod(GuiRadarCtrl, setOverBitmap, void, 3, 3, "(name)")
{
   object->setOverBitmap(argv[2]);
}

ConsoleMethod(GuiRadarCtrl, setUnderBitmap, void, 3, 3, "(name)")
{
   object->setUnderBitmap(argv[2]);
}

ConsoleMethod(GuiRadarCtrl, addIcon, void, 5, 5, "(x, y, icon)")
{
   object->addIcon(F32(dAtof(argv[2])), F32(dAtof(argv[3])), argv[4]);
}

ConsoleMethod(GuiRadarCtrl, removeIcon, void, 5, 5, "(x, y, icon)")
{
   object->removeIcon(F32(dAtof(argv[2])), F32(dAtof(argv[3])), argv[4]);
}

ConsoleMethod(GuiRadarCtrl, clearIcons, void, 2, 2, "()")
{
   // Deletes every script icon.
   object->clearIcons();
}

ConsoleMethod(GuiRadarCtrl, setLine, void, 6, 6, "(x1, y1, x2, y2)")
{
   for (S32 i = 0; i < 4; i++)
      object->mLine[i] = F32(dAtof(argv[2 + i]));
}

ConsoleMethod(GuiRadarCtrl, clearLine, void, 2, 2, "()")
{
   for (F32& value : object->mLine)
      value = 0;
}

ConsoleMethod(GuiRadarCtrl, setGridInterval, void, 3, 3, "(interval)")
{
   object->mGridInterval = F32(dAtof(argv[2]));
}

ConsoleMethod(GuiRadarCtrl, showOnlyLine, void, 3, 3, "(bool)")
{
   // Parsed with stringToBool, unlike the other toggles, which take a number.
   object->mShowOnlyLine = Platform::stringToBool(argv[2]);
}

ConsoleMethod(GuiRadarCtrl, getSelectedId, S32, 2, 2,
              "()Returns the ghost id of the object clicked last, 0 before any click.")
{
   return object->getSelectedId();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiRadarCtrl, onSelect, "%this", "the control",
                   "When an object's icon is clicked; the selected ghost id is set first.");
