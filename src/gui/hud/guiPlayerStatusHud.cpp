/*
 * Builds and draws a team scoreboard from the objects ghosted to the server connection, and maps
 * clicks back to them. Each frame onRender calls collect to empty and refill the fixed player and
 * generator slot arrays by team. It then lays the slots out top to bottom, storing each drawn
 * rectangle in its slot. select later tests clicks against those rectangles, so a click only hits
 * what the last frame drew. The ten bitmap names, their textures and the index enum share one
 * order, which initPersistFields relies on when it binds the fields.
 */
#include "gui/hud/guiPlayerStatusHud.h"

#include "console/consoleTypes.h"
#include "platform/platformString.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "gui/hud/hudCommon.h"
#include "math/mathTypes.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiPlayerStatusHud);
ConsoleClassDoc(GuiPlayerStatusHud, "A scoreboard of up to four teams: for each team a header and a cell for "
                                    "each of its generators and players, with a status word, the name and a "
                                    "health bar. A click on a cell selects that object for scripts. Players "
                                    "appear only with a shape name and a team of 1 to 4; every static shape of "
                                    "a team counts as a generator; a team without players is left out.");

namespace
{
// Indices into the bitmap names and textures.
enum
{
   // Offsets into mBitmapNames and mTextures: the header bitmaps of teams 1..4 are at 0..3, the
   // cell bitmaps at 4..7, so team t uses base + t - 1.
   HeaderBitmaps = 0,
   CellBitmaps = 4,
   HealthBackground = 8,
   HealthFill = 9
};

// Indexed by team - 1, used for a team header that has no bitmap.
const char* const TeamNames[4] = {"Blue Team", "Red Team", "Yellow Team", "Green Team"};
// Pixel width of a header bitmap; its height is the row height h from onRender.
const S32 HeaderWidth = 154;
// Pixels from a cell's text start to the name column, past the status word.
const S32 NameColumn = 48;
} // namespace

GuiPlayerStatusHud::GuiPlayerStatusHud()
    : mFillColor(0.25f, 0.25f, 0.25f, 0.25f), mFrameColor(0, 1, 0, 1), mCellPadding(5, 5), mCellSpacing(5),
      mShowFill(true), mShowFrame(true), mVerticalOffset(0.5f), mDistanceFade(0.1f), mReferenceWidth(0),
      mSelectedId(0)
{
   // Empty names leave every texture unloaded in onWake.
   for (InternedString& name : mBitmapNames)
      name = gStringTable->insert("");
   // Puts every slot into the empty state (ghost index -1, null object) before any frame.
   collect(nullptr);
}

GuiPlayerStatusHud::~GuiPlayerStatusHud()
{
   for (TextureRef& texture : mTextures)
      texture.release();
}

void GuiPlayerStatusHud::initPersistFields()
{
   addGroup("Colors", "Colours of the cells.");
   addField("fillColor", TypeColorF, Offset(mFillColor, GuiPlayerStatusHud), 1, nullptr,
            "Background colour of each cell (red green blue alpha, 0 to 1).");
   addField("frameColor", TypeColorF, Offset(mFrameColor, GuiPlayerStatusHud), 1, nullptr,
            "Frame colour of each cell (red green blue alpha, 0 to 1).");
   endGroup("Colors");
   addGroup("Misc", "Layout and pictures of the board.");
   addField("CellPadding", TypePoint2I, Offset(mCellPadding, GuiPlayerStatusHud), 1, nullptr,
            "Space in pixels (x y) between a cell's edge and its text.");
   addField("CellSpacing", TypeS32, Offset(mCellSpacing, GuiPlayerStatusHud), 1, nullptr,
            "Gap in pixels between cells.");
   addField("showFill", TypeBool, Offset(mShowFill, GuiPlayerStatusHud), 1, nullptr,
            "Fill each cell with fillColor.");
   addField("showFrame", TypeBool, Offset(mShowFrame, GuiPlayerStatusHud), 1, nullptr,
            "Draw a frame in frameColor round each cell.");
   addField("verticalOffset", TypeF32, Offset(mVerticalOffset, GuiPlayerStatusHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   addField("distanceFade", TypeF32, Offset(mDistanceFade, GuiPlayerStatusHud), 1, nullptr,
            "Not used; kept so that older layouts load.");
   static const char* const fields[10] = {
       "bitmapblue",  "bitmapred",      "bitmapyellow",  "bitmapgreen",    "bitmapbluebg",
       "bitmapredbg", "bitmapyellowbg", "bitmapgreenbg", "bitmaphealthbg", "bitmaphealthfill"};
   static const char* const docs[10] = {
       "Image file of the header of team 1 (blue); empty for none.",
       "Image file of the header of team 2 (red); empty for none.",
       "Image file of the header of team 3 (yellow); empty for none.",
       "Image file of the header of team 4 (green); empty for none.",
       "Image file stretched over each cell of team 1 (blue); empty for none.",
       "Image file stretched over each cell of team 2 (red); empty for none.",
       "Image file stretched over each cell of team 3 (yellow); empty for none.",
       "Image file stretched over each cell of team 4 (green); empty for none.",
       "Image file of each health bar's background; empty draws it in green.",
       "Image file of the remaining health in each bar; empty draws it in red."};
   // Each field is bound to the next element of mBitmapNames, so the order of fields must match
   // the enum indices: "bitmaphealthbg" is element 8, HealthBackground.
   for (S32 i = 0; i < 10; i++)
      addField(fields[i], TypeFilename, Offset(mBitmapNames, GuiPlayerStatusHud) + i * sizeof(InternedString),
               1, nullptr, docs[i]);
   endGroup("Misc");
}

bool GuiPlayerStatusHud::onWake()
{
   if (!Parent::onWake()) return false;
   for (S32 i = 0; i < 10; i++)
   {
      const InternedString name = mBitmapNames[i];
      // An empty or null name clears the texture, which makes the drawing code fall back to text
      // or plain colour.
      mTextures[i] = name && name[0] ? TextureRef(name, FileTexture, true) : TextureRef();
   }
   requestRedraw();
   // Width of a 14-digit string in the profile font, used in drawCell to right-align names. It
   // stays 0 without a font, so names are then simply left-aligned at the name column.
   mReferenceWidth = mProfile && mProfile->mFont ? S32(mProfile->mFont->getStrWidth("01234567890123")) : 0;
   return true;
}

const char* GuiPlayerStatusHud::statusWord(F32 artStatus)
{
   // Only the integer part of the status counts, so 1.7 and 5.2 both give "Ready". Statuses of 0,
   // below 0 or above 6 give "Invalid".
   switch (Hud::toS32(F64(artStatus)))
   {
   case 1:
   case 5:
      return "Ready";
   case 2:
   case 3:
   case 4:
   case 6:
      return "";
   default:
      return "Invalid";
   }
}

S32 GuiPlayerStatusHud::healthWidth(S32 barWidth, F32 damage)
{
   // The share of the bar left by the damage: a 100-pixel bar at damage 0.25 gives 75, and damage
   // 1 gives 0.
   return Hud::toS32(F64(barWidth) * (1.0 - F64(damage)));
}

void GuiPlayerStatusHud::collect(GameConnection* connection)
{
   for (Slot& slot : mPlayers)
      slot = {RectI(0, 0, 0, 0), -1, nullptr};
   for (Slot& slot : mGenerators)
      slot = {RectI(0, 0, 0, 0), -1, nullptr};
   if (!connection) return;

   // Per-team fill counts, used as the next free index inside that team's block of slots.
   S32 players[TeamCount] = {};
   S32 generators[TeamCount] = {};
   S32 candidates = 0;
   for (SimSetIterator it(connection); *it; ++it)
   {
      const U32 type = (*it)->getTypeMask();
      // The type bits come from the server: check the class before reading.
      Player* player = type & Hud::PlayerObjectType ? dynamic_cast<Player*>(*it) : nullptr;
      if (player)
      {
         // Unnamed players and those of team 0 or below are skipped before they count toward
         // MaxPlayers.
         if (!player->getShapeNameText()[0] || player->getTeam() < 1) continue;
         // The count rises for each named player of team 1 or more, even one later dropped for a
         // team above 4 or a full team. From the sixteenth such player on, all are skipped.
         if (++candidates > MaxPlayers) continue;
         const S32 team = player->getTeam();
         if (team > TeamCount || players[team - 1] >= PlayersPerTeam) continue;
         // Team t's players occupy slots (t-1)*4 .. (t-1)*4+3, filled in iteration order.
         mPlayers[(team - 1) * PlayersPerTeam + players[team - 1]++] = {
             RectI(0, 0, 0, 0), connection->getGhostIndex(player), player};
         continue;
      }
      ShapeBase* shape = type & Hud::StaticShapeObjectType ? dynamic_cast<ShapeBase*>(*it) : nullptr;
      if (!shape) continue;
      const S32 team = shape->getTeam();
      // Generators follow the same rule with two slots per team, at (t-1)*2 and (t-1)*2+1.
      if (team < 1 || team > TeamCount || generators[team - 1] >= GeneratorsPerTeam) continue;
      mGenerators[(team - 1) * GeneratorsPerTeam + generators[team - 1]++] = {
          RectI(0, 0, 0, 0), connection->getGhostIndex(shape), shape};
   }
}

void GuiPlayerStatusHud::drawCell(const Slot& slot, S32 team, bool player, S32 f)
{
   const RectI& cell = slot.rect;
   if (mShowFill) dglDrawRectFill(cell, mFillColor.toColorI());
   if (mShowFrame) dglDrawRect(cell, mFrameColor.toColorI());
   // The white selection frame is drawn only around player cells, over the normal frame.
   if (player && slot.id == mSelectedId) dglDrawRect(cell, ColorI(255, 255, 255, 255));
   if (mTextures[CellBitmaps + team - 1])
   {
      dglClearBitmapModulation();
      dglDrawBitmapStretch(mTextures[CellBitmaps + team - 1], cell);
   }

   GFont* font = mProfile->mFont;
   const S32 left = cell.point.x + mCellPadding.x;
   // Player text sits 2 pixels below the cell top, generator text 3.
   const S32 textTop = cell.point.y + (player ? 2 : 3);
   dglSetBitmapModulation(mProfile->fontColor().toColorF());
   if (player)
   {
      Player* object = static_cast<Player*>(slot.object.getObject());
      dglDrawText(font, Point2I(left, textTop), statusWord(object->getArtStatus()));
      const char* name = object->getShapeNameText();
      const S32 nameWidth = S32(font->getStrWidth(name));
      S32 nameX = left + NameColumn;
      // Names narrower than mReferenceWidth shift right so they all end at the same x. With a
      // reference of 84 and a name 30 pixels wide, the name starts at left + 48 + 54.
      if (nameWidth < mReferenceWidth) nameX += mReferenceWidth - nameWidth;
      dglDrawText(font, Point2I(nameX, textTop), name);
   }
   else
      dglDrawText(font, Point2I(left, textTop), "Generator");
   dglClearBitmapModulation();

   // The bar starts 4 pixels above the next text line, is one row height tall and spans the cell
   // minus the padding on both sides.
   const RectI bar(left, textTop + f - 4, cell.extent.x - 2 * mCellPadding.x, f);
   if (mTextures[HealthBackground])
      dglDrawBitmapStretch(mTextures[HealthBackground], bar);
   else
      dglDrawRectFill(bar, ColorI(0, 255, 0, 255));
   const RectI health(bar.point.x, bar.point.y, healthWidth(bar.extent.x, slot.object->getDamageValue()),
                      bar.extent.y);
   if (mTextures[HealthFill])
   {
      RectI clip = health;
      const RectI saved = dglGetClipRect();
      // The fill bitmap is stretched over the whole bar but clipped to the health part, so the
      // picture is cut rather than squeezed. Nothing is drawn when the health part lies outside
      // the current clip.
      if (clip.intersect(saved))
      {
         dglSetClipRect(clip);
         dglDrawBitmapStretch(mTextures[HealthFill], bar);
         dglSetClipRect(saved);
      }
   }
   else
      dglDrawRectFill(health, ColorI(255, 0, 0, 255));
}

void GuiPlayerStatusHud::onRender(Point2I offset, const RectI&)
{
   GameConnection* connection = Hud::getServerConnection();
   // Without a control object the slots are emptied too, so clicks between such frames hit
   // nothing.
   collect(connection && connection->getControlObject() ? connection : nullptr);
   if (!connection || !connection->getControlObject() || !mProfile || !mProfile->mFont) return;

   // f is the row height (font height + 2) and h the cell height. A 14-pixel font gives f = 16 and
   // h = 8 + 2 + 16 = 26.
   const S32 f = S32(mProfile->mFont->getHeight()) + 2;
   S32 h = f / 2 + 2 + f;
   const S32 width = mBounds.extent.x;
   Point2I p = offset;
   for (S32 team = 1; team <= TeamCount; team++)
   {
      Slot* players = &mPlayers[(team - 1) * PlayersPerTeam];
      Slot* generators = &mGenerators[(team - 1) * GeneratorsPerTeam];
      // A team whose first player slot is empty is skipped whole, its generators included.
      if (!players[0].object) continue;

      if (mTextures[HeaderBitmaps + team - 1])
      {
         dglClearBitmapModulation();
         dglDrawBitmapStretch(mTextures[HeaderBitmaps + team - 1], RectI(p.x, p.y, HeaderWidth, h));
      }
      else
      {
         ColorF color;
         Hud::getTeamColor(team, &color);
         dglSetBitmapModulation(color);
         dglDrawText(mProfile->mFont, p, TeamNames[team - 1]);
         dglClearBitmapModulation();
      }
      p.y += f + 7;
      h += f / 2;

      auto cells = [&](Slot* slots, S32 count, bool player)
      {
         for (S32 i = 0; i < count && slots[i].object; i++)
         {
            // Cells span the control's full width. The stored rectangle is what select tests
            // against.
            slots[i].rect = RectI(p.x, p.y, width, h);
            drawCell(slots[i], team, player, f);
            p.y += mCellSpacing + h;
         }
      };
      // Generators are listed before players within a team.
      cells(generators, GeneratorsPerTeam, false);
      cells(players, PlayersPerTeam, true);
      h -= f / 2;
   }
}

bool GuiPlayerStatusHud::select(const Point2I& point)
{
   const Slot* hit = nullptr;
   // Players are tested before generators, and the first matching slot in array order wins.
   for (const Slot& slot : mPlayers)
      if (!hit && slot.object && slot.rect.pointInRect(point)) hit = &slot;
   for (const Slot& slot : mGenerators)
      if (!hit && slot.object && slot.rect.pointInRect(point)) hit = &slot;
   if (!hit) return false;
   // Stores the slot's ghost index, not the object.
   mSelectedId = hit->id;
   Con::executef(this, 1, "onSelect");
   return true;
}

void GuiPlayerStatusHud::onMouseDown(const GuiEvent& event)
{
   // The result is ignored, so a click on no cell changes nothing.
   select(event.mousePoint);
}

ConsoleMethod(GuiPlayerStatusHud, getSelectedId, S32, 2, 2,
              "()Returns the id of the player clicked last, 0 before any click.")
{
   return object->getSelectedId();
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(GuiPlayerStatusHud, onSelect, "%this", "the control",
                   "When a player or generator row is clicked; the control's selected id is set first.");
