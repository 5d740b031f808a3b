/*
 * Draws name labels for the other players each frame. onRender walks the objects of the client's
 * server connection and keeps players that have a name, are within the visible distance, pass
 * inView and are not blocked by a line-of-sight ray. For each, it projects a point above the eye
 * into the parent 3D view and hands the name, damage and a colour from labelColor and labelAlpha
 * to drawLabel. The backup profile is chosen when the control wakes, and watchBackupProfile keeps
 * a delete notification on whichever profile that field holds, so onDeleteNotify can clear the
 * field when that profile is deleted.
 */
#include "gui/hud/guiShapeNameHud.h"

#include <cmath>
#include <cstring>
#include <string>

#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "collision/collision.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/core/guiTSControl.h"
#include "gui/hud/hudCommon.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiShapeNameHud);
ConsoleClassDoc(GuiShapeNameHud,
                "Writes the names of other players over their heads in the 3D view it sits in, fading with "
                "distance and hidden behind terrain, buildings and shapes, optionally in team colours and "
                "over a damage bar. The player's own name and objects that are not players are not shown, "
                "nor players without a name from setShapeName. Only players near the middle of the view get a "
                "name: the test compares the cosine of their angle off the view's centre with half the field "
                "of view in radians (about 38 degrees off centre at a 90 degree view).");

// Defaults: a quarter-alpha grey fill, a green frame, names half a world unit above the eye,
// fading past a tenth of the visible distance, health bars on and team colours off.
GuiShapeNameHud::GuiShapeNameHud()
    : mFillColor(0.25f, 0.25f, 0.25f, 0.25f), mFrameColor(0, 1, 0, 1), mTextColor(0, 1, 0, 1),
      mShowFill(true), mShowFrame(true), mVerticalOffset(0.5f), mDistanceFade(0.1f), mAssaultGame(false),
      mBackupProfile(nullptr), mShowTeams(false), mShowHealth(true), mWatchedProfile(nullptr)
{
}

// The backup profile is held through a profile slot, so it is let go through clearProfileSlot
// rather than by simply dropping the pointer.
GuiShapeNameHud::~GuiShapeNameHud() { clearProfileSlot(mBackupProfile); }

void GuiShapeNameHud::initPersistFields()
{
   addGroup("Colors", "Colours of the control's background and frame.");
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiShapeNameHud), 1, nullptr,
            "Background colour of the control (red green blue alpha, 0 to 1).");
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiShapeNameHud), 1, nullptr,
            "Frame colour of the control (red green blue alpha, 0 to 1).");
   addField("textColor", TypeColorF, Offset(mTextColor, GuiShapeNameHud), 1, nullptr,
            "Not used; names are drawn in the profile's font colour or the team colour.");
   endGroup("Colors");
   addGroup("Misc", "Placement and fading of the names.");
   addField("showFill", TypeBool, Offset(mShowFill, GuiShapeNameHud), 1, nullptr,
            "Fill the control with fillColor. On by default, which tints the whole 3D view the control "
            "covers; usually turned off.");
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiShapeNameHud), 1, nullptr,
            "Draw a frame in frameColor round the control.");
   addField("verticalOffset", TypeF32, Offset(mVerticalOffset, GuiShapeNameHud), 1, nullptr,
            "Height in world units of a name above the player's eye.");
   addField("distanceFade", TypeF32, Offset(mDistanceFade, GuiShapeNameHud), 1, nullptr,
            "Share (0 to 1) of the visible distance beyond which names fade out.");
   addField("assaultGame", TypeBool, Offset(mAssaultGame, GuiShapeNameHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("backupProfile", TypeGuiProfile, Offset(mBackupProfile, GuiShapeNameHud), 1, nullptr,
            "Spare profile found when the control wakes; names are drawn with the control's own profile.");
   endGroup("Misc");
}

namespace
{
// Returns the named object only when it is a GuiControlProfile; a missing name or an object of
// another class gives null.
GuiControlProfile* findProfile(const std::string& name)
{
   return dynamic_cast<GuiControlProfile*>(Sim::findObject(name.c_str()));
}
} // namespace

// The parent's registration must succeed first, because watchBackupProfile does nothing for a
// control that is not yet properly added. A profile set in the layout before add is first watched
// from here.
bool GuiShapeNameHud::onAdd()
{
   if (!Parent::onAdd()) return false;
   watchBackupProfile();
   return true;
}

bool GuiShapeNameHud::onWake()
{
   if (!Parent::onWake()) return false;
   // A profile already in the field wins, then one named after the class, then GuiDefaultProfile.
   // Example: "GuiShapeNameHud" contains no "Ctrl", so the whole name is kept and
   // "GuiShapeNameHudProfile" is looked up.
   if (!mBackupProfile)
   {
      // The class name up to "Ctrl", then "Profile".
      std::string name = getClassName();
      const size_t ctrl = name.find("Ctrl");
      if (ctrl != std::string::npos) name.resize(ctrl);
      setProfileSlot(mBackupProfile, findProfile(name + "Profile"));
   }
   if (!mBackupProfile) setProfileSlot(mBackupProfile, findProfile("GuiDefaultProfile"));
   // The field may have just changed, so the watch is moved to its current value.
   watchBackupProfile();
   return true;
}

// A script can assign backupProfile directly. After any static field write, the watch follows the
// field's new value.
void GuiShapeNameHud::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   watchBackupProfile();
}

void GuiShapeNameHud::watchBackupProfile()
{
   // Watches are undone when the control is removed, so only a registered
   // control keeps one.
   if (!isProperlyAdded() || mWatchedProfile == mBackupProfile) return;
   // The old watch is dropped before the new one is taken, so only the profile the field holds
   // notifies this control.
   clearNotify(mWatchedProfile);
   mWatchedProfile = mBackupProfile;
   deleteNotify(mWatchedProfile);
}

void GuiShapeNameHud::onDeleteNotify(SimObject* object)
{
   // Only the watched profile's deletion matters here. The field is cleared only when it still
   // points at the deleted object.
   if (object == mWatchedProfile)
   {
      mWatchedProfile = nullptr;
      if (mBackupProfile == object) clearProfileSlot(mBackupProfile);
   }
   // The parent still gets the notice for its own references.
   Parent::onDeleteNotify(object);
}

// Opacity stays full up to the fade distance f, then falls linearly to zero at the visible
// distance v, and is scaled down by cloak. Example: v 1000, f 100, d 550 gives 1 - 450/900 = 0.5;
// with cloak 0.5 the result is 0.25. When v is not beyond f, any d at or past f gives 0.
F32 GuiShapeNameHud::labelAlpha(F32 d, F32 v, F32 f, F32 cloak)
{
   F32 opacity = 1.0f;
   if (d >= f) opacity = v > f ? 1.0f - (d - f) / (v - f) : 0.0f;
   return opacity * (1.0f - cloak);
}

// Example: a 90 degree view gives a threshold of 90 * pi / 180 * 0.5, about 0.785. A direction
// passes when its dot with the view axis is at least that.
bool GuiShapeNameHud::inView(F32 dot, F32 fovDegrees)
{
   return !(dot < fovDegrees * F32(M_PI) * (1.0f / 180.0f) * 0.5f);
}

// The colour starts from the profile's font colour, or white without a profile. Team display swaps
// in only red, green and blue, and only for a team that has a colour. Alpha always comes from the
// argument.
ColorF GuiShapeNameHud::labelColor(S32 team, F32 alpha) const
{
   ColorF color = mProfile ? mProfile->fontColor().toColorF() : ColorF(1, 1, 1, 1);
   ColorF teamColor;
   if (mShowTeams && Hud::getTeamColor(team, &teamColor))
   {
      color.red = teamColor.red;
      color.green = teamColor.green;
      color.blue = teamColor.blue;
   }
   color.alpha = alpha;
   return color;
}

void GuiShapeNameHud::drawLabel(const char* name, F32 damage, S32 px, S32 py, const ColorF& color)
{
   // Without a font nothing is drawn, not even the damage bar.
   if (!mProfile || !mProfile->mFont) return;
   GFont* font = mProfile->mFont;
   const S32 w = S32(font->getStrWidth(name));
   const S32 h = S32(font->getHeight());
   dglSetBitmapModulation(color);
   // The text is centred on px, with its bottom at py, which leaves room for the bar just below.
   dglDrawText(font, Point2I(px - w / 2, py - h), name);
   dglClearBitmapModulation();

   if (mShowHealth)
   {
      // A 50-pixel bar with n pixels of damage; dgl's lines include both
      // ends, so each stops one short.
      const ColorI dark = ColorF(0, 0, 0, 0.5f * color.alpha).toColorI();
      dglDrawLineXY(px - 25, py + 1, px + 24, py + 1, dark);
      dglDrawLineXY(px - 25, py + 2, px + 24, py + 2, dark);
      // Example: damage 0.5 gives n 25 and a green run from px-25 to px-1, which is 25 pixels.
      // Damage 1 fills all 50, and damage under 0.02 gives n 0 and no green.
      const S32 n = Hud::toS32(std::floor(F64(damage) * 50.0));
      if (n >= 1)
      {
         const ColorI green = ColorF(0, 1, 0, color.alpha).toColorI();
         dglDrawLineXY(px - 25, py + 1, px - 26 + n, py + 1, green);
         dglDrawLineXY(px - 25, py + 2, px - 26 + n, py + 2, green);
      }
   }
}

void GuiShapeNameHud::onRender(Point2I, const RectI& updateRect)
{
   // The fill is drawn before the labels so that they sit on top of it.
   if (mShowFill) dglDrawRectFill(updateRect, mFillColor.toColorI());

   // Projection comes from the direct parent only, so names appear only when this control sits
   // straight inside a 3D view.
   GuiTSCtrl* view = dynamic_cast<GuiTSCtrl*>(getParent());
   GameConnection* connection = Hud::getServerConnection();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!view || !control) return;

   MatrixF camera;
   F32 fov = 0;
   if (!connection->getControlCameraTransform(0, &camera) || !connection->getControlCameraFov(&fov)) return;
   Point3F cameraPos, cameraDir;
   // Column 3 of the camera matrix is its position and column 1 its forward axis, which the view
   // test compares against.
   camera.getColumn(3, &cameraPos);
   camera.getColumn(1, &cameraDir);

   // Without a client scene graph the visible distance is 0, so the range test below skips every
   // player.
   const F32 visible = gClientSceneGraph ? gClientSceneGraph->getVisibleDistance() : 0.0f;
   const F32 fade = visible * mDistanceFade;

   // The player's own shape is out of collision for the whole loop so that the rays do not stop on
   // it. It is turned back on after the loop.
   control->disableCollision();
   for (SimSetIterator it(connection); *it; ++it)
   {
      SimObject* object = *it;
      if (!(object->getTypeMask() & Hud::PlayerObjectType) || object == control) continue;
      // The type bits come from the server; only a shape has a name to read.
      ShapeBase* shape = dynamic_cast<ShapeBase*>(object);
      // Empty without a name tag or when the tag's entry is no longer in use.
      if (!shape || !shape->getShapeNameText()[0]) continue;

      MatrixF eye;
      shape->getRenderEyeTransform(&eye);
      Point3F pos;
      eye.getColumn(3, &pos);
      Point3F dir = pos - cameraPos;
      const F32 lenSquared = mDot(dir, dir);
      // A player exactly at the camera would divide by zero when normalising, so it is skipped
      // along with those beyond the visible distance.
      if (lenSquared == 0.0f || lenSquared > visible * visible) continue;
      const F32 dist = std::sqrt(lenSquared);
      dir *= 1.0f / dist;
      if (!inView(mDot(dir, cameraDir), fov)) continue;

      ShapeBase* mount = shape->getObjectMount();
      // The target and its mount leave collision so that the ray cannot hit the shape it starts
      // from. Both are restored right after the cast.
      shape->disableCollision();
      if (mount) mount->disableCollision();
      RayInfo info;
      // The ray runs from the eye back to the camera; any hit on terrain, an interior or a shape
      // hides the name.
      const bool hidden = gClientContainer.castRay(
          pos, cameraPos, Hud::TerrainObjectType | Hud::InteriorObjectType | Hud::ShapeBaseObjectType, &info);
      if (mount) mount->enableCollision();
      shape->enableCollision();
      if (hidden) continue;

      // The label point is raised only after the ray, so occlusion is tested from the eye itself.
      pos.z += mVerticalOffset;
      Point3F screen;
      // Points that fail to project, such as those behind the camera, are skipped.
      if (!view->worldToScreen(pos, &screen)) continue;

      const F32 alpha = labelAlpha(dist, visible, fade, shape->getCloakLevel());
      drawLabel(shape->getShapeNameText(), shape->getDamageValue(), S32(screen.x), S32(screen.y),
                labelColor(shape->getTeam(), alpha));
   }
   control->enableCollision();

   // The frame is drawn last, over the labels.
   if (mShowFrame) dglDrawRect(updateRect, mFrameColor.toColorI());
}

ConsoleMethod(GuiShapeNameHud, showTeams, void, 3, 3, "(bool)")
{
   // Any nonzero integer turns team colours on; text that reads as 0 turns them off.
   object->mShowTeams = dAtoi(argv[2]) != 0;
}

ConsoleMethod(GuiShapeNameHud, showHealth, void, 3, 3, "(bool)")
{
   object->mShowHealth = dAtoi(argv[2]) != 0;
}
