/*
 * Draws a horizontal progress track. Each player's marker is placed along it by markerX from the
 * art status that the player carries. In onRender the background or a plain line comes first, then
 * the other players, then the local control object on top. The three bitmaps are loaded on wake
 * from their file name fields; setBGBitmap replaces only the background, and showTeams switches
 * between team colours and fixed tints.
 */
#include "gui/hud/guiObstacleStatusHud.h"

#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "gui/hud/hudCommon.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiObstacleStatusHud);
ConsoleClassDoc(GuiObstacleStatusHud,
                "A race bar: each player stands on a horizontal track at the place his progress (0 to 1, "
                "set on the server by Player.setArtStatus) gives, with the local player drawn last in his own "
                "marker; a local player of team 0 is not drawn.");

namespace
{
const ColorI OtherMarker(70, 240, 250, 255);
const ColorI LocalMarker(0, 255, 0, 255);
const S32 MarkerSize = 10;

TextureRef loadTexture(InternedString name)
{
   // An empty or missing name gives an empty texture, and the drawing code falls back to plain
   // shapes.
   return name && name[0] ? TextureRef(name, FileTexture, true) : TextureRef();
}
} // namespace

GuiObstacleStatusHud::GuiObstacleStatusHud()
    : mLeft(20), mRight(20), mHeight(5), mTeamsName(gStringTable->insert("")),
      mPlayerName(gStringTable->insert("")), mBackgroundName(gStringTable->insert("")), mShowTeams(true)
{
}

GuiObstacleStatusHud::~GuiObstacleStatusHud()
{
   // The textures are released explicitly when the control is destroyed.
   mTeamsTexture.release();
   mPlayerTexture.release();
   mBackgroundTexture.release();
}

void GuiObstacleStatusHud::initPersistFields()
{
   addGroup("Offsets", "Where the track lies in the control.");
   addField("Left", TypeS32, Offset(mLeft, GuiObstacleStatusHud), 1, nullptr,
            "Pixels from the control's left edge to the start of the track.");
   addField("Right", TypeS32, Offset(mRight, GuiObstacleStatusHud), 1, nullptr,
            "Pixels from the control's right edge to the end of the track.");
   addField("Height", TypeS32, Offset(mHeight, GuiObstacleStatusHud), 1, nullptr,
            "Pixels from the control's top to the top of the markers.");
   endGroup("Offsets");
   addGroup("Bitmaps", "Pictures of the bar; empty draws plain shapes.");
   addField(
       "Teams", TypeFilename, Offset(mTeamsName, GuiObstacleStatusHud), 1, nullptr,
       "Image file of the other players' markers, tinted in their team colours; empty draws small squares.");
   addField("Player", TypeFilename, Offset(mPlayerName, GuiObstacleStatusHud), 1, nullptr,
            "Image file of the local player's marker; empty draws a small square.");
   addField("Background", TypeFilename, Offset(mBackgroundName, GuiObstacleStatusHud), 1, nullptr,
            "Image file stretched over the control; empty draws a plain line for the track.");
   endGroup("Bitmaps");
}

bool GuiObstacleStatusHud::onWake()
{
   if (!Parent::onWake()) return false;
   // Textures are reloaded on each wake, so name changes take effect then.
   mTeamsTexture = loadTexture(mTeamsName);
   mPlayerTexture = loadTexture(mPlayerName);
   mBackgroundTexture = loadTexture(mBackgroundName);
   requestRedraw();
   return true;
}

void GuiObstacleStatusHud::setBackground(const char* name)
{
   mBackgroundTexture = loadTexture(name);
   requestRedraw();
}

S32 GuiObstacleStatusHud::markerX(S32 offsetX, S32 width, F32 artStatus) const
{
   // 64-bit arithmetic keeps large extents or offsets from overflowing. Example: width 240 with
   // offsets 20 and 20 gives a 200-pixel track, and a status of 0.5 puts the marker at offsetX +
   // 120. Statuses outside 0 to 1 fall off the track.
   const S64 track = S64(width) - mLeft - mRight;
   const S64 x = S64(offsetX) + mLeft + Hud::toS32(F64(track) * F64(artStatus));
   return Hud::toS32(F64(x));
}

ColorF GuiObstacleStatusHud::otherColor(S32 team)
{
   // The colour starts white and is passed to Hud::getTeamColor. Its alpha is then forced to half.
   ColorF color(1, 1, 1, 1);
   Hud::getTeamColor(team, &color);
   color.alpha = 0.5f;
   return color;
}

ColorF GuiObstacleStatusHud::localColor(S32 team)
{
   // The colour starts at half alpha, and the local marker keeps whatever alpha Hud::getTeamColor
   // leaves.
   ColorF color(1, 1, 1, 0.5f);
   Hud::getTeamColor(team, &color);
   return color;
}

void GuiObstacleStatusHud::onRender(Point2I offset, const RectI&)
{
   GameConnection* connection = Hud::getServerConnection();
   if (!connection) return;
   dglClearBitmapModulation();

   const S32 trackLeft = offset.x + mLeft;
   const S32 trackRight = offset.x + mBounds.extent.x - mRight;
   const S32 y = offset.y + mHeight;
   if (mBackgroundTexture)
      dglDrawBitmapStretch(mBackgroundTexture, RectI(offset, mBounds.extent));
   else
      // A plain track through the middle of the markers.
      dglDrawLineXY(trackLeft, y + MarkerSize / 2, trackRight, y + MarkerSize / 2, ColorI(0, 0, 0, 255));

   ShapeBase* control = connection->getControlObject();
   // Without a control object only the track is drawn.
   if (!control) return;

   for (SimSetIterator it(connection); *it; ++it)
   {
      // The type bit and the control check come before the cast. The control object is drawn after
      // the loop so it stays on top.
      if (!((*it)->getTypeMask() & Hud::PlayerObjectType) || *it == control) continue;
      // Only a player has an art status, whatever type bits the server sent.
      Player* player = dynamic_cast<Player*>(*it);
      if (!player) continue;
      const S32 x = markerX(offset.x, mBounds.extent.x, player->getArtStatus());
      if (mTeamsTexture)
      {
         dglSetBitmapModulation(mShowTeams ? otherColor(player->getTeam()) : ColorF(1, 1, 1, 0.5f));
         // Bitmap markers are centred on x, with their top at y.
         dglDrawBitmap(mTeamsTexture, Point2I(x - S32(mTeamsTexture.getWidth()) / 2, y));
         dglClearBitmapModulation();
      }
      else
         dglDrawRectFill(RectI(x - MarkerSize / 2, y, MarkerSize, MarkerSize), OtherMarker);
   }

   Player* local = dynamic_cast<Player*>(control);
   // A control object that is not a player, or a player on team 0, gets no marker.
   if (!local || local->getTeam() == 0) return;
   const S32 x = markerX(offset.x, mBounds.extent.x, local->getArtStatus());
   if (mPlayerTexture)
   {
      dglSetBitmapModulation(mShowTeams ? localColor(local->getTeam()) : OtherMarker.toColorF());
      dglDrawBitmap(mPlayerTexture, Point2I(x - S32(mPlayerTexture.getWidth()) / 2, y));
      dglClearBitmapModulation();
   }
   else
   {
      Point2I size(MarkerSize, MarkerSize);
      // Without a player bitmap, the square is sized like the team bitmap so it matches the other
      // markers.
      if (mTeamsTexture) size.set(S32(mTeamsTexture.getWidth()), S32(mTeamsTexture.getHeight()));
      dglDrawRectFill(RectI(x - size.x / 2, y, size.x, size.y), LocalMarker);
   }
}

ConsoleMethod(GuiObstacleStatusHud, showTeams, void, 3, 3, "(bool)")
{
   // Any non-zero integer turns team colours on. The change shows on the next frame.
   object->mShowTeams = dAtoi(argv[2]) != 0;
}

ConsoleMethod(GuiObstacleStatusHud, setBGBitmap, void, 3, 3, "(name)")
{
   object->setBackground(argv[2]);
}
