// The shape object's data block: its fields, what preload derives from the
// shape, how it travels to clients, and deploy checks.

#include "game/dataBlockRefs.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeBaseInternal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "collision/earlyOutPolyList.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "math/mQuat.h"
#include "sceneGraph/objectTypes.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

using ShapeBaseInternal::findDataBlock;

namespace
{
// Constructor values of mass, drag, density, maxEnergy, cameraMaxDist,
// cameraMinDist, cameraDefaultFov, cameraMinFov and cameraMaxFov: sent only
// when a block differs from them.
const F32 kSentDefaults[9] = {1, 0, 1, 0, 0, 0.2f, 90, 5, 120};

// Treats a null pointer and a string whose first character is 0 the same, so an unset interned
// name and an empty one both count as no file.
bool isEmpty(const char* text)
{
   return !text || !text[0];
}

// Returns -1 when the shape's name table lacks the name; otherwise it returns whatever findNode
// gives for that name index.
S32 nodeByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findNode(nameIndex);
}

// Same lookup as nodeByName but for detail levels; -1 when the name is absent.
S32 detailByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findDetail(nameIndex);
}

// Whether the detail's name holds key, ignoring case.
bool detailNameHas(const TSShape* shape, S32 detail, const char* key)
{
   // A detail whose name index gives no string never matches.
   const char* name = shape->getName(shape->details[detail].nameIndex);
   if (!name) return false;
   char lower[256];
   size_t i = 0;
   // Copies at most 255 characters, lowercased, so "Collision-1" matches the key "collision-";
   // longer names are cut to 255 characters before the search, and callers must pass lowercase
   // keys.
   for (; name[i] && i < sizeof(lower) - 1; i++)
      lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
   lower[i] = 0;
   return std::strstr(lower, key) != nullptr;
}

// A shape file inside the tree. The server keeps to the rule its clients
// apply to the names it sends, so no client refuses what it accepted.
Resource<TSShape> loadShape(const char* name, bool computeCRC)
{
   Resource<TSShape> shape;
   // An empty Resource is returned when there is no resource manager or the name fails
   // isSafeFileName; callers see this through isNull() and report it as a shape that could not
   // load.
   if (!gResourceManager || !ResourceManager::isSafeFileName(name)) return shape;
   shape = gResourceManager->load(name, computeCRC);
   return shape;
}

using DataBlockRef::writeDataBlockId;
using DataBlockRef::readDataBlockId;

// A texture name from a server: unsafe names are dropped like missing files.
InternedString readSafeName(BitStream* stream)
{
   // The text is read into a 256-byte stack buffer and interned below, so the returned name
   // outlives the buffer.
   char buffer[256];
   stream->readString(buffer);
   // An empty string stays empty; any other name that fails isSafeFileName becomes empty as well.
   if (buffer[0] && !ResourceManager::isSafeFileName(buffer)) buffer[0] = 0;
   return gStringTable->insert(buffer);
}
} // namespace

// Registers the class as a data block in the game network group, so packData and unpackData below
// carry it from server to clients.
ImplementNetworkClass(ShapeBaseData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ConsoleClassDoc(
    ShapeBaseData,
    "The data block shared by every game shape: its model, destruction effects, physical mass and drag, "
    "damage and energy limits and the view a player gets when controlling or riding it. Players, vehicles, "
    "items, static shapes and turrets all derive their data blocks from it.");

// ---- ShapeBaseData -----------------------------------------------------------------------

ShapeBaseData::ShapeBaseData()
    : shapeName(gStringTable->insert("")), cloakTexName(gStringTable->insert("")), emap(false),
      explosion(nullptr), underwaterExplosion(nullptr), debris(nullptr), renderWhenDestroyed(true),
      debrisShapeName(gStringTable->insert("")), mass(1), drag(0), density(1), maxEnergy(0), maxDamage(1),
      disabledLevel(1), destroyedLevel(1), repairRate(0.0033f), inheritEnergyFromMount(false),
      isInvincible(false), cameraMaxDist(0), cameraMinDist(0.2f), cameraDefaultFov(90), cameraMinFov(5),
      cameraMaxFov(120), firstPersonOnly(false), useEyePoint(false), observeThroughObject(false),
      aiAvoidThis(false), computeCRC(false), radarIcon(gStringTable->insert("")),
      offRadarIcon(gStringTable->insert("")), shapeCrc(0), explosionId(0), underwaterExplosionId(0),
      debrisId(0), eyeNode(-1), cameraNode(-1), debrisDetail(-1), damageSequence(-1), destroyedSequence(-1),
      genericShadowLevel(2.0f), noShadowLevel(2.0f)
{
   // -1 means no node; preload replaces these only when the shape has the named nodes.
   for (S32 i = 0; i < NumMountPoints; i++)
      mountPointNode[i] = -1;
   for (S32 i = 0; i < NumHudEntries; i++)
   {
      // The HUD arrays start empty and false; nothing in this file reads them afterwards.
      hudImageNameFriendly[i] = hudImageNameEnemy[i] = gStringTable->insert("");
      hudRenderCenter[i] = hudRenderModulated[i] = hudRenderAlways[i] = hudRenderDistance[i] =
          hudRenderName[i] = false;
   }
}

ShapeBaseData::~ShapeBaseData() = default;

void ShapeBaseData::initPersistFields()
{
   // Parent fields are registered first, ahead of this class's groups.
   Parent::initPersistFields();

   addGroup("Render");
   addField("shapeFile", TypeFilename, Offset(shapeName, ShapeBaseData), 1, nullptr,
            "The shape file (.dts) the object shows and collides with, a path in the game's folders; a name "
            "that does not load fails the block's preload (\"ShapeBaseData: Couldn't load shape\").");
   addField("cloakTexture", TypeFilename, Offset(cloakTexName, ShapeBaseData), 1, nullptr,
            "Scrolling texture drawn over the shape while it is cloaked.");
   addField("emap", TypeBool, Offset(emap, ShapeBaseData), 1, nullptr,
            "Draw the shape with the scene's environment map reflected on it.");
   endGroup("Render");

   addGroup("Destruction", "Parameters related to the destruction effects of this object.");
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, ShapeBaseData), 1, nullptr,
            "ExplosionData played where the shape blows up when it is destroyed.");
   addField("underwaterExplosion", TypeExplosionDataPtr, Offset(underwaterExplosion, ShapeBaseData), 1,
            nullptr,
            "ExplosionData played instead of explosion when the shape blows up under water; empty uses "
            "explosion.");
   addField(
       "debris", TypeDebrisDataPtr, Offset(debris, ShapeBaseData), 1, nullptr,
       "DebrisData that drives the pieces of debrisShapeName when the shape blows up; empty uses a default.");
   addField("renderWhenDestroyed", TypeBool, Offset(renderWhenDestroyed, ShapeBaseData), 1, nullptr,
            "Keep drawing the shape once it is in the Destroyed state; false hides it.");
   addField("debrisShapeName", TypeFilename, Offset(debrisShapeName, ShapeBaseData), 1, nullptr,
            "Shape file broken into flying pieces when the shape blows up; empty for none.");
   endGroup("Destruction");

   addGroup("Physics");
   addField("mass", TypeF32, Offset(mass, ShapeBaseData), 1, nullptr,
            "Mass of the shape (0.01 to 100000); impulses are divided by it and the mass of mounted images "
            "adds to it.");
   addField(
       "drag", TypeF32, Offset(drag, ShapeBaseData), 1, nullptr,
       "Drag that slows the shape's movement, 0 to 30; in water it is multiplied by the water's viscosity.");
   addField("density", TypeF32, Offset(density, ShapeBaseData), 1, nullptr,
            "Density compared with water's (0.01 to 10000): below the water's density the shape floats, "
            "above it sinks.");
   endGroup("Physics");

   addGroup("Damage/Energy");
   addField("maxEnergy", TypeF32, Offset(maxEnergy, ShapeBaseData), 1, nullptr,
            "Energy the shape can hold; energy recharges up to it at the object's recharge rate.");
   addField("maxDamage", TypeF32, Offset(maxDamage, ShapeBaseData), 1, nullptr,
            "Damage the shape can take; damage is held between 0 and this value.");
   addField(
       "disabledLevel", TypeF32, Offset(disabledLevel, ShapeBaseData), 1, nullptr,
       "Damage at which the game's scripts treat the shape as disabled; the engine only keeps the value.");
   addField("destroyedLevel", TypeF32, Offset(destroyedLevel, ShapeBaseData), 1, nullptr,
            "Damage at which the shape counts as destroyed; the shape's Damage animation runs from 0 to this "
            "level.");
   addField("repairRate", TypeF32, Offset(repairRate, ShapeBaseData), 1, nullptr,
            "Damage repaired per tick (32 ms) from the repair reserve given by applyRepair.");
   addField("inheritEnergyFromMount", TypeBool, Offset(inheritEnergyFromMount, ShapeBaseData), 1, nullptr,
            "Use the energy of the object this shape is mounted on instead of its own.");
   addField("isInvincible", TypeBool, Offset(isInvincible, ShapeBaseData), 1, nullptr,
            "The shape takes no damage and nothing can change its damage level; a SplineBeam that meets it "
            "bends toward it.");
   endGroup("Damage/Energy");

   addGroup("Camera");
   addField("cameraMaxDist", TypeF32, Offset(cameraMaxDist, ShapeBaseData), 1, nullptr,
            "Distance in world units of the third-person camera behind the shape; raised to half the shape's "
            "length when smaller.");
   addField(
       "cameraMinDist", TypeF32, Offset(cameraMinDist, ShapeBaseData), 1, nullptr,
       "Closest the third-person camera comes to the shape, in world units, when something is in the way.");
   addField(
       "cameraDefaultFov", TypeF32, Offset(cameraDefaultFov, ShapeBaseData), 1, nullptr,
       "Field of view in degrees when controlling the shape. Brought between cameraMinFov and cameraMaxFov "
       "only when the data block is sent to a client (transmitDataBlocks), which changes the server's copy "
       "too; until then, and in a game that sends no blocks, the value is used as given.");
   addField("cameraMinFov", TypeF32, Offset(cameraMinFov, ShapeBaseData), 1, nullptr,
            "Narrowest field of view in degrees that setFov allows (zoom in).");
   addField("cameraMaxFov", TypeF32, Offset(cameraMaxFov, ShapeBaseData), 1, nullptr,
            "Widest field of view in degrees that setFov allows.");
   addField("firstPersonOnly", TypeBool, Offset(firstPersonOnly, ShapeBaseData), 1, nullptr,
            "Always view through the shape's eye; the third-person view is not offered.");
   addField("useEyePoint", TypeBool, Offset(useEyePoint, ShapeBaseData), 1, nullptr,
            "A controlled object mounted on this shape views from this shape's eye instead of its own.");
   addField("observeThroughObject", TypeBool, Offset(observeThroughObject, ShapeBaseData), 1, nullptr,
            "An observer camera that follows this shape looks through the shape's eye rather than from "
            "behind it.");
   endGroup("Camera");

   // Deprecated and likely to be removed.
   addGroup("HUD", "Old HUD settings the engine no longer uses.");
   // hudImageName and hudImageNameFriendly share one offset, so a value set under either name
   // lands in the same array.
   addField("hudImageName", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), NumHudEntries, nullptr,
            "Unused; the same entries as hudImageNameFriendly, kept so that older data blocks load.");
   addField("hudImageNameFriendly", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), NumHudEntries,
            nullptr, "Unused; kept so that older data blocks load.");
   addField("hudImageNameEnemy", TypeFilename, Offset(hudImageNameEnemy, ShapeBaseData), NumHudEntries,
            nullptr, "Unused; kept so that older data blocks load.");
   addField("hudRenderCenter", TypeBool, Offset(hudRenderCenter, ShapeBaseData), NumHudEntries, nullptr,
            "Unused; kept so that older data blocks load.");
   addField("hudRenderModulated", TypeBool, Offset(hudRenderModulated, ShapeBaseData), NumHudEntries, nullptr,
            "Unused; kept so that older data blocks load.");
   addField("hudRenderAlways", TypeBool, Offset(hudRenderAlways, ShapeBaseData), NumHudEntries, nullptr,
            "Unused; kept so that older data blocks load.");
   addField("hudRenderDistance", TypeBool, Offset(hudRenderDistance, ShapeBaseData), NumHudEntries, nullptr,
            "Unused; kept so that older data blocks load.");
   addField("hudRenderName", TypeBool, Offset(hudRenderName, ShapeBaseData), NumHudEntries, nullptr,
            "Unused; kept so that older data blocks load.");
   endGroup("HUD");

   addGroup("Misc");
   addField("aiAvoidThis", TypeBool, Offset(aiAvoidThis, ShapeBaseData), 1, nullptr,
            "Marks the shape as something AI should steer around; the engine itself does not read it.");
   addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseData), 1, nullptr,
            "Check that each client's copy of shapeFile matches the server's; a client with a different file "
            "is refused.");
   addField("radarIcon", TypeString, Offset(radarIcon, ShapeBaseData), 1, nullptr,
            "Texture drawn for the shape by a GuiMapHud when it is a player, and by a GuiRadarCtrl when it "
            "is a player of a team above 0 or, on a radar tracking power units, an item; empty draws "
            "nothing for it.");
   addField("offRadarIcon", TypeString, Offset(offRadarIcon, ShapeBaseData), 1, nullptr,
            "Texture a radar or map HUD may show at its edge when the shape is out of range; no HUD of the "
            "engine draws it.");
   endGroup("Misc");
}

// Logs a warning and writes a replacement into value when it lies outside low..high; values inside
// the range are left untouched.
void ShapeBaseData::clampField(const char* operation, const char* field, F32& value, F32 low, F32 high,
                               F32 fallback)
{
   // NaN fails both comparisons, so it falls through to the replacement below instead of returning
   // here.
   if (value >= low && value <= high) return;
   // A NaN becomes fallback, a value below low becomes low, and anything else (including
   // +infinity) becomes high; e.g. a mass of 1e6 with the range 0.01..1e5 becomes 1e5.
   const F32 clamped = std::isnan(value) ? fallback : (value < low ? low : high);
   // Said while the block's statement runs: the line names its file and line.
   Con::warnf("%s%s - %s: %s %g is out of range, clamped to %g..%g.", Con::getScriptLocationPrefix(), operation,
              getName() ? getName() : "", field, value, low, high);
   // The warning prints the original value before it is overwritten here.
   value = clamped;
}

bool ShapeBaseData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   // A failing parent preload stops here and leaves errorBuffer as the parent filled it.
   if (!Parent::preload(server, errorBuffer)) return false;
   // A material-list failure does not stop preload; it is held here so that every derived field is
   // still filled before false is returned.
   bool shapeError = false;
   // Values the physics divides by or multiplies into every tick: a mass of
   // 1e15 or a drag of 1e30 turns a body's numbers into NaN or infinity.
   clampField("ShapeBaseData::preload", "mass", mass, 0.01f, 1e5f, 1.0f);
   clampField("ShapeBaseData::preload", "drag", drag, 0.0f, 30.0f, 0.0f);
   clampField("ShapeBaseData::preload", "density", density, 0.01f, 1e4f, 1.0f);

   // On a client the pointers are still null after unpackData, so the ids it read are resolved
   // here. Each id is looked up only when the pointer is unset and the id is nonzero.
   if (!server)
   {
      // An unknown explosion id is logged but does not fail the preload; the pointer stays null.
      if (!explosion && explosionId != 0 && !findDataBlock(explosionId, explosion))
         Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(explosion): 0x%x", explosionId);
      if (!underwaterExplosion && underwaterExplosionId != 0 &&
          !findDataBlock(underwaterExplosionId, underwaterExplosion))
         Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(underwaterExplosion): 0x%x",
                     underwaterExplosionId);
      // An unknown debris id is ignored without a message.
      if (!debris && debrisId != 0) findDataBlock(debrisId, debris);

      // The debris shape is loaded only on clients and only once; a second preload with
      // debrisShape already loaded skips this block.
      if (!isEmpty(debrisShapeName) && debrisShape.isNull())
      {
         debrisShape = loadShape(debrisShapeName, false);
         if (debrisShape.isNull())
         {
            std::snprintf(errorBuffer, PreloadErrorBufferSize,
                          "ShapeBaseData::load: Couldn't load shape \"%s\"", debrisShapeName);
            return false;
         }
         // Missing materials count as an error only when NetConnection::filesMayBeDownloaded() is
         // true.
         if (!debrisShape->preloadMaterialList() && NetConnection::filesMayBeDownloaded()) shapeError = true;
         TSShapeInstance* instance = new TSShapeInstance(debrisShape, true);
         delete instance;
      }
   }

   // With no shapeFile the block preloads with no shape: collision lists, nodes and sequences keep
   // their earlier values, and checkDeployPos returns false.
   if (!isEmpty(shapeName))
   {
      // The CRC is computed only when computeCRC asks for it, because the check below needs it.
      shape = loadShape(shapeName, computeCRC);
      if (shape.isNull())
      {
         std::snprintf(errorBuffer, PreloadErrorBufferSize, "ShapeBaseData: Couldn't load shape \"%s\"",
                       shapeName);
         return false;
      }
      if (!server && !shape->preloadMaterialList() && NetConnection::filesMayBeDownloaded())
         shapeError = true;

      // The order matters: the server stores its CRC here before packData sends it, and the client
      // compares the loaded file against the shapeCrc that unpackData read. For example, a server
      // CRC of 0x1234 against a client file with 0x5678 fails this preload with the mismatch
      // message.
      if (computeCRC)
      {
         Con::printf("Validation required for shape: %s", shapeName);
         if (server)
            shapeCrc = shape.getCRC();
         else if (shapeCrc != shape.getCRC())
         {
            std::snprintf(errorBuffer, PreloadErrorBufferSize,
                          "Shape \"%s\" does not match version on server.", shapeName);
            return false;
         }
      }

      // Converts the Resource into a plain pointer for the detail and node lookups below.
      TSShape* s = shape;
      // The three lists are emptied first, so running preload again rebuilds them rather than
      // appending duplicates.
      collisionDetails.clear();
      collisionBounds.clear();
      LOSDetails.clear();
      for (S32 i = 0; i < s->numDetails; i++)
      {
         // Every detail whose lowercased name contains "collision-" becomes a collision detail;
         // collisionDetails, collisionBounds and the first LOSDetails entries grow together, so
         // equal indices describe the same detail.
         if (!detailNameHas(s, i, "collision-")) continue;
         collisionDetails.push_back(i);
         Box3F bounds;
         s->computeDetailBounds(i, bounds);
         s->getAccelerator(i);
         // listed is the entry's index in collisionDetails, while i is the detail's index in the
         // shape; both appear in the messages.
         const S32 listed = S32(collisionDetails.size()) - 1;
         // Bounds that reach outside the shape's box, or bounds with min above max on any axis,
         // are replaced by the whole shape's bounds.
         if (!bounds.isContained(s->bounds))
         {
            Con::warnf("Warning: shape %s collision detail %d (Collision-%d) bounds exceed that of shape.",
                       shapeName, listed, i);
            bounds = s->bounds;
         }
         else if ((bounds.min.x > bounds.max.x || bounds.min.y > bounds.max.y || bounds.min.z > bounds.max.z))
         {
            Con::errorf("Error: shape %s-collision detail %d (Collision-%d) bounds box invalid!", shapeName,
                        listed, i);
            bounds = s->bounds;
         }
         // Pushed in step with collisionDetails so collisionBounds[k] belongs to
         // collisionDetails[k].
         collisionBounds.push_back(bounds);

         char losName[32];
         // For the collision detail at shape index i, the name searched is "LOS-" followed by i +
         // 9; e.g. detail 2 looks up "LOS-11". When no detail has that name, the collision detail
         // itself serves for line-of-sight.
         std::snprintf(losName, sizeof(losName), "LOS-%d", i + 9);
         const S32 los = detailByName(s, losName);
         LOSDetails.push_back(los >= 0 ? los : i);
      }
      // After the pairs, every other detail whose name contains "los-" is appended once; find()
      // skips details that are already listed.
      for (S32 i = 0; i < s->numDetails; i++)
         if (detailNameHas(s, i, "los-") && LOSDetails.find(i) < 0) LOSDetails.push_back(i);

      // -1 when the shape has no detail of this name.
      debrisDetail = detailByName(s, "Debris-17");
      eyeNode = nodeByName(s, "eye");
      cameraNode = nodeByName(s, "cam");
      // A shape without a "cam" node uses its eye node as the camera; with neither node both stay
      // -1.
      if (cameraNode < 0) cameraNode = eyeNode;
      // This loop fills slots 0 to NumMountPoints - 2 from the nodes "mount0", "mount1" and so on;
      // a missing node gives -1.
      for (S32 i = 0; i < NumMountPoints - 1; i++)
      {
         char mountName[16];
         std::snprintf(mountName, sizeof(mountName), "mount%d", i);
         mountPointNode[i] = nodeByName(s, mountName);
      }
      // The AIRepairNode slot is taken from the node of that exact name, not from a mountN name.
      mountPointNode[AIRepairNode] = nodeByName(s, "AIRepairNode");

      // -1 when the name is absent from the shape's name table; otherwise the result of
      // findSequence.
      const S32 visibility = s->findName("Visibility");
      destroyedSequence = visibility < 0 ? -1 : s->findSequence(visibility);
      const S32 damage = s->findName("Damage");
      damageSequence = damage < 0 ? -1 : s->findSequence(damage);

      // Raises cameraMaxDist to half the shape's Y extent; e.g. bounds from y = -2 to y = 4 give
      // 3, so a cameraMaxDist of 0 becomes 3 while a value of 5 stays 5.
      const F32 halfY = (s->bounds.max.y - s->bounds.min.y) * 0.5f;
      if (halfY > cameraMaxDist) cameraMaxDist = halfY;
   }

   // Load failures have already returned false; this is false only for the deferred material-list
   // case.
   return !shapeError;
}

// The write order here must match the read order in unpackData field for field, and every flag is
// read back in the same position.
void ShapeBaseData::packData(BitStream* stream)
{
   Parent::packData(stream);

   // The CRC follows its flag only when computeCRC is set; the client reads it only in that case.
   if (stream->writeFlag(computeCRC)) stream->write(shapeCrc);
   // Null names are written as empty strings, so the client reads every string in this sequence.
   stream->writeString(radarIcon ? radarIcon : "");
   stream->writeString(offRadarIcon ? offRadarIcon : "");
   stream->writeString(shapeName ? shapeName : "");
   stream->writeString(cloakTexName ? cloakTexName : "");

   // This changes the server's own value. The max bound is applied first and the min bound last,
   // so when cameraMinFov exceeds cameraMaxFov the min wins; e.g. min 130, max 120 and default 90
   // give 130.
   if (cameraDefaultFov > cameraMaxFov) cameraDefaultFov = cameraMaxFov;
   if (cameraDefaultFov < cameraMinFov) cameraDefaultFov = cameraMinFov;
   const F32 values[] = {mass,          drag,          density,          maxEnergy,
                         cameraMaxDist, cameraMinDist, cameraDefaultFov, cameraMinFov,
                         cameraMaxFov};
   // Each value costs one flag bit, and the float is written only when it differs exactly from the
   // constructor value in kSentDefaults; e.g. a mass of 1 sends just a 0 bit, while 2.5 sends a 1
   // bit and then the float.
   for (U32 i = 0; i < 9; i++)
      if (stream->writeFlag(values[i] != kSentDefaults[i])) stream->write(values[i]);

   stream->writeString(debrisShapeName ? debrisShapeName : "");
   stream->writeFlag(observeThroughObject);
   // When packed is true the stored debrisId is written; otherwise the id of the resolved debris
   // block is written, or 0 when there is none.
   writeDataBlockId(stream, packed ? debrisId : (debris ? S32(debris->getId()) : 0));
   stream->writeFlag(emap);
   stream->writeFlag(isInvincible);
   stream->writeFlag(renderWhenDestroyed);
   writeDataBlockId(stream, explosion ? S32(explosion->getId()) : 0);
   writeDataBlockId(stream, underwaterExplosion ? S32(underwaterExplosion->getId()) : 0);
   stream->writeFlag(inheritEnergyFromMount);
   stream->writeFlag(firstPersonOnly);
   stream->writeFlag(useEyePoint);
}

// Reads the same sequence packData writes; the data block ids read here are turned into pointers
// only in the client branch of preload.
void ShapeBaseData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);

   // The CRC is present only when the flag is set; preload compares against it later.
   computeCRC = stream->readFlag();
   if (computeCRC) stream->read(&shapeCrc);
   radarIcon = readSafeName(stream);
   offRadarIcon = readSafeName(stream);
   // Unlike the texture names, the shape names are read without the safe-name filter here;
   // loadShape applies isSafeFileName when preload loads them.
   shapeName = stream->readInternedString();
   cloakTexName = readSafeName(stream);

   F32* values[] = {&mass,          &drag,          &density,          &maxEnergy,
                    &cameraMaxDist, &cameraMinDist, &cameraDefaultFov, &cameraMinFov,
                    &cameraMaxFov};
   // The values arrive in kSentDefaults order, and a value whose flag is clear is reset to its
   // default, so the client ends with the same number the server held.
   for (U32 i = 0; i < 9; i++)
   {
      if (stream->readFlag())
         stream->read(values[i]);
      else
         *values[i] = kSentDefaults[i];
   }

   debrisShapeName = stream->readInternedString();
   observeThroughObject = stream->readFlag();
   debrisId = readDataBlockId(stream);
   emap = stream->readFlag();
   isInvincible = stream->readFlag();
   renderWhenDestroyed = stream->readFlag();
   explosionId = readDataBlockId(stream);
   underwaterExplosionId = readDataBlockId(stream);
   inheritEnergyFromMount = stream->readFlag();
   firstPersonOnly = stream->readFlag();
   useEyePoint = stream->readFlag();
}

// Builds a rotation whose Z column is the given normal and puts the origin at pos; a zero normal
// is treated as straight up.
MatrixF ShapeBaseData::getDeployTransform(const Point3F& pos, const Point3F& normal)
{
   Point3F z = normal;
   if (z.lenSquared() == 0) z.set(0, 0, 1);
   z.normalize();
   // A normal that lies mostly along Z is crossed with the Y axis and any other normal with the Z
   // axis, which keeps the reference from being parallel to the normal. For example, a normal of
   // (0,0,1) picks Y, giving x = (1,0,0) and y = (0,1,0), the identity rotation. A normal of
   // (1,0,0) picks Z, giving x = (0,1,0) and y = (0,0,1).
   const bool useY = std::fabs(z.x) < std::fabs(z.z) && std::fabs(z.y) < std::fabs(z.z);
   const Point3F reference = useY ? Point3F(0, 1, 0) : Point3F(0, 0, 1);
   const Point3F x = mCross(reference, z);
   const Point3F y = mCross(z, x);
   MatrixF mat(true);
   mat.setColumn(0, x);
   mat.setColumn(1, y);
   mat.setColumn(2, z);
   mat.setPosition(pos);
   return mat;
}

bool ShapeBaseData::checkDeployPos(const MatrixF& transform)
{
   // Without a loaded shape no placement is accepted.
   if (shape.isNull()) return false;

   Box3F box = shape->bounds;
   const Point3F centre = box.getCenter();
   // Each extent is shrunk to 90% about the centre, so polygons in the outer 5% on each side are
   // not counted; e.g. bounds from (0,0,0) to (2,2,4) become (0.1,0.1,0.2) to (1.9,1.9,3.8).
   const Point3F half = (box.max - box.min) * 0.45f;
   box.min = centre - half;
   box.max = centre + half;

   EarlyOutPolyList list;
   const Point3F normals[6] = {Point3F(-1, 0, 0), Point3F(0, 1, 0),  Point3F(1, 0, 0),
                               Point3F(0, -1, 0), Point3F(0, 0, -1), Point3F(0, 0, 1)};
   // Each face's plane goes through box.max when its normal points along a positive axis and
   // through box.min otherwise, and is then moved into world space by transform.
   for (U32 i = 0; i < 6; i++)
   {
      const Point3F facePoint = normals[i].x + normals[i].y + normals[i].z > 0 ? box.max : box.min;
      Point3F worldPoint, worldNormal;
      transform.mulP(facePoint, &worldPoint);
      transform.mulV(normals[i], &worldNormal);
      list.addClipPlane(PlaneF(worldPoint, worldNormal));
   }
   // The query box is the shrunk box carried into world space by transform; only interior and
   // static shape polygons are collected.
   Box3F worldBox = box;
   transform.mul(worldBox);
   gServerContainer.buildPolyList(worldBox, TypeMasks::InteriorObjectType | TypeMasks::StaticShapeObjectType,
                                  &list);
   // The position is free only when no polygon of those types falls inside the six clip planes.
   return list.isEmpty();
}

// Parses each argument as "x y z", and parts that do not parse stay 0. The result is "px py pz ax
// ay az angle", with pos unchanged and the rotation as axis and angle, in the same format
// checkDeployPos reads.
ConsoleMethod(ShapeBaseData, getDeployTransform, const char*, 4, 4, "(Point3F pos, Point3F normal)")
{
   Point3F pos(0, 0, 0), normal(0, 0, 0);
   std::sscanf(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
   std::sscanf(argv[3], "%g %g %g", &normal.x, &normal.y, &normal.z);
   const MatrixF mat = ShapeBaseData::getDeployTransform(pos, normal);
   const AngAxisF aa(mat);
   // The text goes into the console's return buffer, so the caller can use it after this method
   // returns.
   char* buffer = Con::getReturnBuffer(256);
   std::snprintf(buffer, 256, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z,
                 aa.angle);
   return buffer;
}

// Reads a "px py pz ax ay az angle" transform; missing parts keep the defaults of origin, Z axis
// and angle 0.
ConsoleMethod(ShapeBaseData, checkDeployPos, bool, 3, 3, "(Transform xform)")
{
   Point3F pos(0, 0, 0), axis(0, 0, 1);
   F32 angle = 0;
   std::sscanf(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &axis.x, &axis.y, &axis.z, &angle);
   MatrixF mat;
   // The rotation is set from axis and angle first, and the position is written afterwards, so it
   // is not overwritten.
   AngAxisF(axis, angle).setMatrix(&mat);
   mat.setPosition(pos);
   return object->checkDeployPos(mat);
}
