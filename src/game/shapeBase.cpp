/*
 * Provides the data block and the runtime object for shapes that can be damaged, mounted, animated
 * and ghosted. ShapeBaseData reads script fields and clamps its physics values in preload. Preload
 * also loads the shape and finds its collision, line-of-sight, eye, camera and mount nodes, and
 * packData sends the block's values to clients. ShapeBase takes these in onNewDataBlock and builds
 * its shape instance, then keeps energy, damage, script threads, sounds, cloak and fade, mounts,
 * water state and collision timeouts. The server changes state in processTick and the setters and
 * marks mask bits; packUpdate sends only the marked groups, and unpackUpdate reads them back in
 * the same order. Script callbacks can delete the object, so callers hold a SimObjectPtr and stop
 * once it clears.
 */
#include "game/dataBlockRefs.h"
#include "game/shapeBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/audioDataBlock.h"
#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "collision/earlyOutPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/dataChunker.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/physicalZone.h"
#include "game/shapeShadow.h"
#include "math/mQuat.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "math/mathUtils.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "terrain/waterBlock.h"

ImplementNetworkClass(ShapeBaseData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ImplementNetworkClass(ShapeBase, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

namespace
{
// Seconds per server tick, used to advance threads and the fade clock in processTick.
const F32 TickSec = 0.032f;

// Bits of a datablock id on the wire (ids 3 to 1026).
const S32 DataBlockIdBits = 10;
const S32 FirstDataBlockId = 3;

// Constructor values of mass, drag, density, maxEnergy, cameraMaxDist,
// cameraMinDist, cameraDefaultFov, cameraMinFov and cameraMaxFov: sent only
// when a block differs from them.
const F32 kSentDefaults[9] = {1, 0, 1, 0, 0, 0.2f, 90, 5, 120};

// Indexed by DamageState. setDamageState(const char*) matches these names ignoring case, and the
// damage callbacks receive them as the previous state.
const char* const kDamageStateName[] = {"Enabled", "Disabled", "Destroyed"};

// The id as text in a buffer of the caller's, for callbacks that outlive
// the next getIdString.
struct IdText
{
   // Room for any U32 in decimal (ten digits) plus the terminator.
   char text[16];
   // A null object is written as "0".
   explicit IdText(const SimObject* object)
   {
      std::snprintf(text, sizeof(text), "%u", U32(object ? object->getId() : 0));
   }
};

// Looks up the id and casts the result. out is null and the function returns false when no object
// has that id or the object has another type.
template <class T> bool findDataBlock(S32 id, T*& out)
{
   out = dynamic_cast<T*>(Sim::findObject(SimObjectId(id)));
   return out != nullptr;
}

bool isEmpty(const char* text)
{
   // A null pointer and an empty string both count as empty.
   return !text || !text[0];
}

S32 nodeByName(const TSShape* shape, const char* name)
{
   // Resolves the name first, then the node. The result is -1 when the name is not in the shape's
   // name table.
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findNode(nameIndex);
}

S32 detailByName(const TSShape* shape, const char* name)
{
   const S32 nameIndex = shape->findName(name);
   return nameIndex < 0 ? -1 : shape->findDetail(nameIndex);
}

// Whether the detail's name holds key, ignoring case.
bool detailNameHas(const TSShape* shape, S32 detail, const char* key)
{
   // The name is copied lower-cased into a local buffer, cut at 255 characters. key must therefore
   // be lower case; for example "collision-" matches "Collision-1".
   const char* name = shape->getName(shape->details[detail].nameIndex);
   if (!name) return false;
   char lower[256];
   size_t i = 0;
   for (; name[i] && i < sizeof(lower) - 1; i++)
      lower[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
   lower[i] = 0;
   return std::strstr(lower, key) != nullptr;
}

// A shape file inside the tree. The server keeps to the rule its clients
// apply to the names it sends, so no client refuses what it accepted.
Resource<TSShape> loadShape(const char* name, bool computeCRC)
{
   // Returns an empty handle when there is no resource manager or the name fails isSafeFileName,
   // so callers test isNull.
   Resource<TSShape> shape;
   if (!gResourceManager || !ResourceManager::isSafeFileName(name)) return shape;
   shape = gResourceManager->load(name, computeCRC);
   return shape;
}

using DataBlockRef::writeDataBlockId;
using DataBlockRef::readDataBlockId;

// A texture name from a server: unsafe names are dropped like missing files.
InternedString readSafeName(BitStream* stream)
{
   char buffer[256];
   stream->readString(buffer);
   // An empty name is kept as it is. A non-empty name that fails isSafeFileName becomes empty and
   // then behaves like a missing texture.
   if (buffer[0] && !ResourceManager::isSafeFileName(buffer)) buffer[0] = 0;
   return gStringTable->insert(buffer);
}

// ---- collision timeout entries -------------------------------------------------------

ShapeBase::CollisionTimeout* sFreeTimeoutList = nullptr;

// Takes an entry from sFreeTimeoutList when one is there, and only otherwise asks the free-list
// chunker for memory. freeTimeout puts entries back on this list rather than releasing them, and
// each entry is constructed in place.
ShapeBase::CollisionTimeout* allocTimeout()
{
   ShapeBase::CollisionTimeout* entry = sFreeTimeoutList;
   if (entry)
      sFreeTimeoutList = entry->next;
   else
      entry = static_cast<ShapeBase::CollisionTimeout*>(
          DataChunker::getFreeListChunker().alloc(sizeof(ShapeBase::CollisionTimeout)));
   return new (entry) ShapeBase::CollisionTimeout();
}

void freeTimeout(ShapeBase::CollisionTimeout* entry)
{
   // The entry is destroyed in place and then linked into the shared free list for reuse.
   entry->~CollisionTimeout();
   entry->next = sFreeTimeoutList;
   sFreeTimeoutList = entry;
}
} // namespace

// Amounts by which the damage flash and the whiteout fall each tick; consoleInit exposes them as
// console variables.
F32 ShapeBase::sDamageFlashDec = 0.007f;
F32 ShapeBase::sWhiteoutDec = 0.007f;
bool ShapeBase::sUseEnvironmentMaps = true;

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
   // -1 marks a mount point for which the shape has no node.
   for (S32 i = 0; i < NumMountPoints; i++)
      mountPointNode[i] = -1;
   for (S32 i = 0; i < NumHudEntries; i++)
   {
      hudImageNameFriendly[i] = hudImageNameEnemy[i] = gStringTable->insert("");
      hudRenderCenter[i] = hudRenderModulated[i] = hudRenderAlways[i] = hudRenderDistance[i] =
          hudRenderName[i] = false;
   }
}

ShapeBaseData::~ShapeBaseData() = default;

void ShapeBaseData::initPersistFields()
{
   Parent::initPersistFields();

   addGroup("Render");
   addField("shapeFile", TypeFilename, Offset(shapeName, ShapeBaseData));
   addField("cloakTexture", TypeFilename, Offset(cloakTexName, ShapeBaseData));
   addField("emap", TypeBool, Offset(emap, ShapeBaseData));
   endGroup("Render");

   addGroup("Destruction", "Parameters related to the destruction effects of this object.");
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, ShapeBaseData));
   addField("underwaterExplosion", TypeExplosionDataPtr, Offset(underwaterExplosion, ShapeBaseData));
   addField("debris", TypeDebrisDataPtr, Offset(debris, ShapeBaseData));
   addField("renderWhenDestroyed", TypeBool, Offset(renderWhenDestroyed, ShapeBaseData));
   addField("debrisShapeName", TypeFilename, Offset(debrisShapeName, ShapeBaseData));
   endGroup("Destruction");

   addGroup("Physics");
   addField("mass", TypeF32, Offset(mass, ShapeBaseData));
   addField("drag", TypeF32, Offset(drag, ShapeBaseData));
   addField("density", TypeF32, Offset(density, ShapeBaseData));
   endGroup("Physics");

   addGroup("Damage/Energy");
   addField("maxEnergy", TypeF32, Offset(maxEnergy, ShapeBaseData));
   addField("maxDamage", TypeF32, Offset(maxDamage, ShapeBaseData));
   addField("disabledLevel", TypeF32, Offset(disabledLevel, ShapeBaseData));
   addField("destroyedLevel", TypeF32, Offset(destroyedLevel, ShapeBaseData));
   addField("repairRate", TypeF32, Offset(repairRate, ShapeBaseData));
   addField("inheritEnergyFromMount", TypeBool, Offset(inheritEnergyFromMount, ShapeBaseData));
   addField("isInvincible", TypeBool, Offset(isInvincible, ShapeBaseData));
   endGroup("Damage/Energy");

   addGroup("Camera");
   addField("cameraMaxDist", TypeF32, Offset(cameraMaxDist, ShapeBaseData));
   addField("cameraMinDist", TypeF32, Offset(cameraMinDist, ShapeBaseData));
   addField("cameraDefaultFov", TypeF32, Offset(cameraDefaultFov, ShapeBaseData));
   addField("cameraMinFov", TypeF32, Offset(cameraMinFov, ShapeBaseData));
   addField("cameraMaxFov", TypeF32, Offset(cameraMaxFov, ShapeBaseData));
   addField("firstPersonOnly", TypeBool, Offset(firstPersonOnly, ShapeBaseData));
   addField("useEyePoint", TypeBool, Offset(useEyePoint, ShapeBaseData));
   addField("observeThroughObject", TypeBool, Offset(observeThroughObject, ShapeBaseData));
   endGroup("Camera");

   // Deprecated and likely to be removed.
   addGroup("HUD");
   // hudImageName and hudImageNameFriendly write the same array, so a script may use either name.
   addField("hudImageName", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), NumHudEntries);
   addField("hudImageNameFriendly", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), NumHudEntries);
   addField("hudImageNameEnemy", TypeFilename, Offset(hudImageNameEnemy, ShapeBaseData), NumHudEntries);
   addField("hudRenderCenter", TypeBool, Offset(hudRenderCenter, ShapeBaseData), NumHudEntries);
   addField("hudRenderModulated", TypeBool, Offset(hudRenderModulated, ShapeBaseData), NumHudEntries);
   addField("hudRenderAlways", TypeBool, Offset(hudRenderAlways, ShapeBaseData), NumHudEntries);
   addField("hudRenderDistance", TypeBool, Offset(hudRenderDistance, ShapeBaseData), NumHudEntries);
   addField("hudRenderName", TypeBool, Offset(hudRenderName, ShapeBaseData), NumHudEntries);
   endGroup("HUD");

   addGroup("Misc");
   addField("aiAvoidThis", TypeBool, Offset(aiAvoidThis, ShapeBaseData));
   addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseData));
   addField("radarIcon", TypeString, Offset(radarIcon, ShapeBaseData));
   addField("offRadarIcon", TypeString, Offset(offRadarIcon, ShapeBaseData));
   endGroup("Misc");
}

void ShapeBaseData::clampField(const char* operation, const char* field, F32& value, F32 low, F32 high,
                               F32 fallback)
{
   // NaN fails both comparisons, so it reaches the clamp and takes the fallback; other values take
   // the nearer bound. For example, a mass of 1e15 becomes 1e5, and the warning names the field
   // and the range.
   if (value >= low && value <= high) return;
   const F32 clamped = std::isnan(value) ? fallback : (value < low ? low : high);
   Con::warnf("%s - %s: %s %g is out of range, clamped to %g..%g.", operation, getName() ? getName() : "",
              field, value, low, high);
   value = clamped;
}

bool ShapeBaseData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   bool shapeError = false;
   // Values the physics divides by or multiplies into every tick: a mass of
   // 1e15 or a drag of 1e30 turns a body's numbers into NaN or infinity.
   clampField("ShapeBaseData::preload", "mass", mass, 0.01f, 1e5f, 1.0f);
   clampField("ShapeBaseData::preload", "drag", drag, 0.0f, 30.0f, 0.0f);
   clampField("ShapeBaseData::preload", "density", density, 0.01f, 1e4f, 1.0f);

   // Only the client resolves the ids that unpackData read; on the server the script fields
   // already hold the pointers.
   if (!server)
   {
      // An id that names no block of the right type is logged as a bad packet, but the preload
      // does not fail for it.
      if (!explosion && explosionId != 0 && !findDataBlock(explosionId, explosion))
         Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(explosion): 0x%x", explosionId);
      if (!underwaterExplosion && underwaterExplosionId != 0 &&
          !findDataBlock(underwaterExplosionId, underwaterExplosion))
         Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(underwaterExplosion): 0x%x",
                     underwaterExplosionId);
      // A debris id that resolves to nothing leaves debris null. blowUp then falls back to
      // DebrisData::getDefault.
      if (!debris && debrisId != 0) findDataBlock(debrisId, debris);

      // The debris shape is loaded only on the client and only once. If it cannot be loaded, the
      // preload fails with the message in errorBuffer.
      if (!isEmpty(debrisShapeName) && debrisShape.isNull())
      {
         debrisShape = loadShape(debrisShapeName, false);
         if (debrisShape.isNull())
         {
            std::snprintf(errorBuffer, PreloadErrorBufferSize,
                          "ShapeBaseData::load: Couldn't load shape \"%s\"", debrisShapeName);
            return false;
         }
         // Missing materials count as an error only while files may still be downloaded. In that
         // case the preload finishes its work but returns false at the end.
         if (!debrisShape->preloadMaterialList() && NetConnection::filesMayBeDownloaded()) shapeError = true;
         TSShapeInstance* instance = new TSShapeInstance(debrisShape, true);
         delete instance;
      }
   }

   // The main shape is loaded on both server and client, and a failed load fails the preload.
   if (!isEmpty(shapeName))
   {
      shape = loadShape(shapeName, computeCRC);
      if (shape.isNull())
      {
         std::snprintf(errorBuffer, PreloadErrorBufferSize, "ShapeBaseData: Couldn't load shape \"%s\"",
                       shapeName);
         return false;
      }
      if (!server && !shape->preloadMaterialList() && NetConnection::filesMayBeDownloaded())
         shapeError = true;

      // With computeCRC set, the server records the file's CRC, which packData sends. The client
      // then refuses a shape whose file gives a different CRC.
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

      TSShape* s = shape;
      // The lists are cleared first so that a repeated preload does not append a second copy of
      // each entry.
      collisionDetails.clear();
      collisionBounds.clear();
      LOSDetails.clear();
      // Each detail whose name holds "collision-" becomes one collision hull. Its position in
      // collisionDetails is the hullId used by ShapeBaseConvex, and collisionBounds and LOSDetails
      // each get one entry at the same position.
      for (S32 i = 0; i < s->numDetails; i++)
      {
         if (!detailNameHas(s, i, "collision-")) continue;
         collisionDetails.push_back(i);
         Box3F bounds;
         s->computeDetailBounds(i, bounds);
         // The result is unused here. buildConvex calls getAccelerator again and skips any detail
         // for which it returns null.
         s->getAccelerator(i);
         const S32 listed = S32(collisionDetails.size()) - 1;
         // Bounds outside the shape's own box, and inverted bounds, are replaced by the shape box
         // so that the overlap test in buildConvex still has a usable box.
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
         collisionBounds.push_back(bounds);

         char losName[32];
         // The collision detail at detail index i pairs with a detail named LOS-(i+9); detail 2,
         // for example, looks for "LOS-11". Without one, rays are cast against the collision
         // detail itself.
         std::snprintf(losName, sizeof(losName), "LOS-%d", i + 9);
         const S32 los = detailByName(s, losName);
         LOSDetails.push_back(los >= 0 ? los : i);
      }
      // Every other detail whose name holds "los-" and is not already listed is then added, so
      // castRay tests it too.
      for (S32 i = 0; i < s->numDetails; i++)
         if (detailNameHas(s, i, "los-") && LOSDetails.find(i) < 0) LOSDetails.push_back(i);

      debrisDetail = detailByName(s, "Debris-17");
      eyeNode = nodeByName(s, "eye");
      cameraNode = nodeByName(s, "cam");
      // Without a "cam" node the camera uses the eye node, which may itself be -1.
      if (cameraNode < 0) cameraNode = eyeNode;
      // The last mount point is kept for the AI repair node set below. The others come from nodes
      // named mount0, mount1 and so on.
      for (S32 i = 0; i < NumMountPoints - 1; i++)
      {
         char mountName[16];
         std::snprintf(mountName, sizeof(mountName), "mount%d", i);
         mountPointNode[i] = nodeByName(s, mountName);
      }
      mountPointNode[AIRepairNode] = nodeByName(s, "AIRepairNode");

      // The Visibility sequence drives the hulk thread and the Damage sequence drives the damage
      // thread; both threads are created in onNewDataBlock.
      const S32 visibility = s->findName("Visibility");
      destroyedSequence = visibility < 0 ? -1 : s->findSequence(visibility);
      const S32 damage = s->findName("Damage");
      damageSequence = damage < 0 ? -1 : s->findSequence(damage);

      // The camera may always back off at least half the shape's Y extent. Bounds from -3 to 5 on
      // Y raise a cameraMaxDist of 2 to 4.
      const F32 halfY = (s->bounds.max.y - s->bounds.min.y) * 0.5f;
      if (halfY > cameraMaxDist) cameraMaxDist = halfY;
   }

   // Returns false here only when material preloading failed while downloads are allowed; the
   // shape data above is filled in even then.
   return !shapeError;
}

void ShapeBaseData::packData(BitStream* stream)
{
   Parent::packData(stream);

   // The CRC follows only when computeCRC is set, and unpackData reads it under the same flag.
   if (stream->writeFlag(computeCRC)) stream->write(shapeCrc);
   // Null names are sent as empty strings. Every write in this method must stay in the same order
   // as the reads in unpackData.
   stream->writeString(radarIcon ? radarIcon : "");
   stream->writeString(offRadarIcon ? offRadarIcon : "");
   stream->writeString(shapeName ? shapeName : "");
   stream->writeString(cloakTexName ? cloakTexName : "");

   // The default fov is forced into the min..max range on the data block itself before it is sent.
   // A default of 130 with a max of 120 becomes 120.
   if (cameraDefaultFov > cameraMaxFov) cameraDefaultFov = cameraMaxFov;
   if (cameraDefaultFov < cameraMinFov) cameraDefaultFov = cameraMinFov;
   const F32 values[] = {mass,          drag,          density,          maxEnergy,
                         cameraMaxDist, cameraMinDist, cameraDefaultFov, cameraMinFov,
                         cameraMaxFov};
   // Each value goes out as a flag, followed by the float only when the value differs from
   // kSentDefaults. unpackData restores the default when the flag is clear.
   for (U32 i = 0; i < 9; i++)
      if (stream->writeFlag(values[i] != kSentDefaults[i])) stream->write(values[i]);

   stream->writeString(debrisShapeName ? debrisShapeName : "");
   stream->writeFlag(observeThroughObject);
   // Data blocks travel as ids, which the client resolves in preload.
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

void ShapeBaseData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);

   computeCRC = stream->readFlag();
   if (computeCRC) stream->read(&shapeCrc);
   // Icon and cloak texture names pass through readSafeName. The shape and debris shape names are
   // not filtered here; they go through loadShape's check during preload.
   radarIcon = readSafeName(stream);
   offRadarIcon = readSafeName(stream);
   shapeName = stream->readInternedString();
   cloakTexName = readSafeName(stream);

   F32* values[] = {&mass,          &drag,          &density,          &maxEnergy,
                    &cameraMaxDist, &cameraMinDist, &cameraDefaultFov, &cameraMinFov,
                    &cameraMaxFov};
   // values must list the same fields in the same order as packData and kSentDefaults.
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

MatrixF ShapeBaseData::getDeployTransform(const Point3F& pos, const Point3F& normal)
{
   Point3F z = normal;
   // A zero normal stands for straight up.
   if (z.lenSquared() == 0) z.set(0, 0, 1);
   z.normalize();
   // The reference axis is Y when the normal lies mostly along Z and Z otherwise, so it is never
   // close to parallel with the normal. A normal of (0, 0, 5) gives z = (0, 0, 1), x = Y × Z = (1,
   // 0, 0) and y = Z × X = (0, 1, 0), which is the identity rotation.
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
   // Without a loaded shape no position counts as clear.
   if (shape.isNull()) return false;

   Box3F box = shape->bounds;
   const Point3F centre = box.getCenter();
   // The test box is the shape box shrunk to 90% about its centre, so touching the ground or a
   // wall at the very edges does not count.
   const Point3F half = (box.max - box.min) * 0.45f;
   box.min = centre - half;
   box.max = centre + half;

   EarlyOutPolyList list;
   const Point3F normals[6] = {Point3F(-1, 0, 0), Point3F(0, 1, 0),  Point3F(1, 0, 0),
                               Point3F(0, -1, 0), Point3F(0, 0, -1), Point3F(0, 0, 1)};
   // Each face of the box becomes a clip plane in world space. Faces with positive normals pass
   // through the max corner and faces with negative normals pass through the min corner.
   for (U32 i = 0; i < 6; i++)
   {
      const Point3F facePoint = normals[i].x + normals[i].y + normals[i].z > 0 ? box.max : box.min;
      Point3F worldPoint, worldNormal;
      transform.mulP(facePoint, &worldPoint);
      transform.mulV(normals[i], &worldNormal);
      list.addClipPlane(PlaneF(worldPoint, worldNormal));
   }
   Box3F worldBox = box;
   transform.mul(worldBox);
   // Only interiors and static shapes block deployment, and they are searched in the server
   // container. Any polygon kept inside the planes makes the list non-empty, so an empty list
   // means the spot is clear.
   gServerContainer.buildPolyList(worldBox, TypeMasks::InteriorObjectType | TypeMasks::StaticShapeObjectType,
                                  &list);
   return list.isEmpty();
}

ConsoleMethod(ShapeBaseData, getDeployTransform, const char*, 4, 4, "(Point3F pos, Point3F normal)")
{
   // Components that fail to parse stay 0, so a missing normal yields the upright frame.
   Point3F pos(0, 0, 0), normal(0, 0, 0);
   std::sscanf(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
   std::sscanf(argv[3], "%g %g %g", &normal.x, &normal.y, &normal.z);
   const MatrixF mat = ShapeBaseData::getDeployTransform(pos, normal);
   // The result is the position followed by axis and angle, the seven-number transform form that
   // checkDeployPos reads.
   const AngAxisF aa(mat);
   char* buffer = Con::getReturnBuffer(256);
   std::snprintf(buffer, 256, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z,
                 aa.angle);
   return buffer;
}

ConsoleMethod(ShapeBaseData, checkDeployPos, bool, 3, 3, "(Transform xform)")
{
   // Components that fail to parse leave no rotation at the origin.
   Point3F pos(0, 0, 0), axis(0, 0, 1);
   F32 angle = 0;
   std::sscanf(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &axis.x, &axis.y, &axis.z, &angle);
   MatrixF mat;
   AngAxisF(axis, angle).setMatrix(&mat);
   mat.setPosition(pos);
   return object->checkDeployPos(mat);
}

// ---- ShapeBaseConvex ---------------------------------------------------------------------

ShapeBaseConvex::ShapeBaseConvex() : hullId(-1), nodeTransform(nullptr), transform(true)
{
   mType = ShapeBaseConvexType;
}

void ShapeBaseConvex::init(ShapeBase* owner, S32 hull, const Box3F& bounds)
{
   // nodeTransform points into the owner's shape instance. It is reset first, so a hull with no
   // matching mesh uses the object transform alone.
   mObject = owner;
   hullId = hull;
   box = bounds;
   nodeTransform = nullptr;

   // The node of the detail's first mesh places the hull in the object.
   TSShapeInstance* instance = owner->getShapeInstance();
   const ShapeBaseData* data = owner->getShapeBaseData();
   if (!instance || !data) return;
   const TSShape* shape = instance->getShape();
   // hull is an index into collisionDetails, not a detail number.
   const S32 detail = data->collisionDetails[hull];
   const S32 subShape = shape->details[detail].subShapeNum;
   const S32 objectDetail = shape->details[detail].objectDetailNum;
   // A detail with no sub-shape leaves nodeTransform null.
   if (subShape < 0) return;
   const S32 start = shape->subShapeFirstObject[subShape];
   const S32 end = start + shape->subShapeNumObjects[subShape];
   // The node comes from the first mesh object of the sub-shape that has a mesh at this detail and
   // a node inside the instance's transform list.
   for (S32 i = start; i < end; i++)
   {
      const TSShapeInstance::MeshObjectInstance& mesh = instance->mMeshObjects[i];
      if (mesh.getMesh(objectDetail) && mesh.nodeIndex >= 0 &&
          mesh.nodeIndex < S32(instance->mNodeTransforms.size()))
      {
         nodeTransform = &instance->mNodeTransforms[mesh.nodeIndex];
         break;
      }
   }
}

const ConvexHullAccelerator* ShapeBaseConvex::getHull() const
{
   const ShapeBase* owner = static_cast<const ShapeBase*>(mObject);
   const ShapeBaseData* data = owner->getShapeBaseData();
   // The checks run on every call, so a hullId beyond the current block's collision list returns
   // null instead of reading past the end.
   if (!data || data->shape.isNull() || hullId < 0 || hullId >= S32(data->collisionDetails.size())) return nullptr;
   return data->shape->getAccelerator(data->collisionDetails[hullId]);
}

const MatrixF& ShapeBaseConvex::getTransform()
{
   // World placement is the object transform times the node's transform inside the shape. It is
   // recomputed on each call into the transform member and returned by reference.
   if (nodeTransform)
      transform.mul(mObject->getTransform(), *nodeTransform);
   else
      transform = mObject->getTransform();
   return transform;
}

Box3F ShapeBaseConvex::getBoundingBox()
{
   return getBoundingBox(mObject->getTransform(), mObject->getScale());
}

Box3F ShapeBaseConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale)
{
   // box is in object space. It is scaled first and then transformed, so a box 1 unit wide at
   // scale 2 spans 2 units before rotation.
   Box3F scaled = box;
   scaled.min.convolve(scale);
   scaled.max.convolve(scale);
   mat.mul(scaled);
   return scaled;
}

Point3F ShapeBaseConvex::support(const Point3F& v) const
{
   return getHullSupport(getHull(), v);
}

Point3F getHullSupport(const ConvexHullAccelerator* hull, const Point3F& v)
{
   // Returns the support point, the hull vertex farthest along v in the hull's own space. A
   // missing or empty hull gives the origin.
   if (!hull || hull->vertexList.empty()) return Point3F(0, 0, 0);
   size_t best = 0;
   // On a tie the earlier vertex is kept, because only a strictly larger dot product replaces the
   // current best.
   F32 bestDot = mDot(hull->vertexList[0], v);
   for (size_t i = 1; i < hull->vertexList.size(); i++)
   {
      const F32 dot = mDot(hull->vertexList[i], v);
      if (dot > bestDot)
      {
         bestDot = dot;
         best = i;
      }
   }
   return hull->vertexList[best];
}

void getHullFeatures(const ConvexHullAccelerator* hull, const MatrixF& mat, const Point3F& n,
                     ConvexFeature* feature)
{
   if (!hull || hull->vertexList.empty()) return;

   size_t best = 0;
   F32 bestDot = mDot(hull->vertexList[0], n);
   for (size_t i = 1; i < hull->vertexList.size(); i++)
   {
      const F32 dot = mDot(hull->vertexList[i], n);
      if (dot > bestDot)
      {
         bestDot = dot;
         best = i;
      }
   }
   // The emit string used is the one stored for the support vertex; if there is no string for it,
   // no features are added.
   if (best >= hull->emitStrings.size()) return;

   // Emit string: V vertices, E edges (local pairs), F faces (face, three locals).
   const std::vector<U8>& emit = hull->emitStrings[best];
   // Indices in the feature are offset by what it already held, so features from several hulls can
   // share one list.
   const U32 firstVertex = feature->mVertexList.size();
   size_t at = 0;
   // Reads the next byte and returns false at the end of the string. That stops parsing and keeps
   // whatever was added so far.
   auto next = [&](U32& out)
   {
      if (at >= emit.size()) return false;
      out = emit[at++];
      return true;
   };
   U32 vertexCount = 0;
   if (!next(vertexCount)) return;
   Vector<U32> locals;
   for (U32 i = 0; i < vertexCount; i++)
   {
      U32 vertex = 0;
      // A vertex number outside the hull ends parsing.
      if (!next(vertex) || vertex >= hull->vertexList.size()) return;
      Point3F p;
      mat.mulP(hull->vertexList[vertex], &p);
      feature->mVertexList.push_back(p);
      locals.push_back(vertex);
   }
   U32 edgeCount = 0;
   if (!next(edgeCount)) return;
   for (U32 i = 0; i < edgeCount; i++)
   {
      U32 a = 0, b = 0;
      // Edges refer to positions within this string's vertex run, not to hull vertex numbers.
      if (!next(a) || !next(b) || a >= vertexCount || b >= vertexCount) return;
      ConvexFeature::Edge edge;
      edge.vertex[0] = firstVertex + a;
      edge.vertex[1] = firstVertex + b;
      feature->mEdgeList.push_back(edge);
   }
   U32 faceCount = 0;
   if (!next(faceCount)) return;
   for (U32 i = 0; i < faceCount; i++)
   {
      U32 face = 0, a = 0, b = 0, c = 0;
      if (!next(face) || !next(a) || !next(b) || !next(c)) return;
      // Faces carry a hull normal index plus three local vertex positions. Any value out of range
      // ends parsing before the face is added.
      if (face >= hull->normalList.size() || a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
      ConvexFeature::Face f;
      mat.mulV(hull->normalList[face], &f.normal);
      f.vertex[0] = firstVertex + a;
      f.vertex[1] = firstVertex + b;
      f.vertex[2] = firstVertex + c;
      feature->mFaceList.push_back(f);
   }
}

void ShapeBaseConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature)
{
   // Hull features always report material 0 and this convex's object.
   feature->material = 0;
   feature->object = mObject;
   getHullFeatures(getHull(), mat, n, feature);
}

void ShapeBaseConvex::getPolyList(AbstractPolyList* list)
{
   ShapeBase* owner = static_cast<ShapeBase*>(mObject);
   TSShapeInstance* instance = owner->getShapeInstance();
   const ShapeBaseData* data = owner->getShapeBaseData();
   if (!instance || !data) return;
   list->setTransform(owner->getTransform(), owner->getScale());
   list->setObject(owner);
   // The detail is animated before building so that the polygons follow the current pose.
   instance->animateDetail(data->collisionDetails[hullId]);
   instance->buildPolyList(list, data->collisionDetails[hullId]);
}

// ---- ShapeBase: life cycle -------------------------------------------------------------------

ShapeBase::ShapeBase()
    : mShapeBaseData(nullptr), mInvincibleCount(0), mInvincibleTime(0), mInvincibleSpeed(0),
      mInvincibleDelta(0), mInvincibleEffect(0), mInvincibleFade(0.1f), mInvincibleOn(false),
      mSkinNameHandle(0), mShapeNameHandle(0), mEnergy(0), mRechargeRate(0), mMass(1), mOneOverMass(1),
      mDrag(0), mBuoyancy(0), mLiquidType(0), mLiquidHeight(0), mWaterCoverage(0), mAppliedForce(0, 0, 0),
      mGravityMod(1), mDamageFlash(0), mWhiteOut(0), mShieldNormal(0, 0, 1), mTimeoutList(nullptr),
      mDamage(0), mRepairRate(0), mRepairReserve(0), mDamageState(Enabled), mDamageThread(nullptr),
      mHulkThread(nullptr), mDamageDir(0, 0, 1), mCloaked(false), mCloakLevel(0), mHidden(false),
      mFadeOut(true), mFading(false), mFadeVal(1), mFadeElapsedTime(0), mFadeTime(1), mFadeDelay(0),
      mCameraFov(90), mHasControllingClient(false), mWaterDensity(1), mWaterViscosity(15)
{
   mTypeMask |= TypeMasks::ShapeBaseObjectType;
   for (bool& trigger : mTrigger)
      trigger = false;
   // Holds a handle for the empty name, which the destructor releases or setShapeName replaces.
   if (gNetStringTable) mShapeNameHandle = gNetStringTable->addString("");
}

ShapeBase::~ShapeBase()
{
   // Each image slot is reset, then the hulls, shape instance and shadows are deleted. Each
   // collision timeout entry goes back to the shared free list.
   for (U32 i = 0; i < MaxMountedImages; i++)
      resetImageSlot(i);
   mConvexList.deleteList();
   delete mShapeInstance;
   mShapeInstance = nullptr;
   delete mShadow;
   mShadow = nullptr;
   deleteShadows();
   while (CollisionTimeout* entry = mTimeoutList)
   {
      mTimeoutList = entry->next;
      freeTimeout(entry);
   }
   // The name and skin handles release their string-table references.
   if (gNetStringTable)
   {
      if (mShapeNameHandle) gNetStringTable->removeString(mShapeNameHandle);
      if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
   }
}

void ShapeBase::consoleInit()
{
   Con::addVariable("SB::DFDec", TypeF32, &sDamageFlashDec);
   Con::addVariable("SB::WODec", TypeF32, &sWhiteoutDec);
   Con::addVariable("pref::environmentMaps", TypeBool, &sUseEnvironmentMaps);
}

ShapeBaseData* ShapeBase::getShapeBaseData() const
{
   return dynamic_cast<ShapeBaseData*>(mDataBlock);
}

bool ShapeBase::onAdd()
{
   if (!Parent::onAdd()) return false;
   // Sounds received before the object was added start now.
   for (Sound& sound : mSoundThread)
      updateAudioState(sound);
   // Sounds and threads whose data arrived in an update before the add are started here.
   for (Thread& thread : mScriptThread)
      if (thread.sequence != -1) updateThread(thread);
   // Images that arrived before the object was added light it now.
   updateImageLightSet();
   return true;
}

void ShapeBase::onRemove()
{
   // On removal the images are reset first, then the hulls leave other objects' working lists,
   // then this object leaves its mount.
   for (U32 i = 0; i < MaxMountedImages; i++)
      resetImageSlot(i);
   removeConvexesFromWorkingLists();
   unmount();
   // Objects still mounted on this one come off it first.
   while (mMount.list)
      mMount.list->unmount();
   Parent::onRemove();
   // Only ghosts play sounds, so only ghosts have handles to stop.
   if (isGhost())
      for (Sound& sound : mSoundThread)
         if (sound.sound)
         {
            alxStop(sound.sound);
            sound.sound = NULL_AUDIOHANDLE;
         }
}

void ShapeBase::onDeleteNotify(SimObject* object)
{
   // If the deleted object is the one this object processes after, or its mount, it is let go so
   // no pointer to it remains.
   if (object == getProcessAfter()) clearProcessAfter();
   if (object == mMount.object) unmount();
   Parent::onDeleteNotify(object);
}

void ShapeBase::onSceneRemove()
{
   removeConvexesFromWorkingLists();
   Parent::onSceneRemove();
}

void ShapeBase::removeConvexesFromWorkingLists()
{
   // Each convex keeps a ring of references from other objects' working lists. Freeing them until
   // the ring points back at itself drops this object's hulls from all of those lists.
   for (Convex* c = mConvexList.mNext; c != &mConvexList; c = c->mNext)
      while (c->mReference.rLink.mNext != &c->mReference)
         c->mReference.rLink.mNext->free();
}

bool ShapeBase::boundWorkingBox(Box3F* box)
{
   // Each axis of box is cut to WorkingReach around the position, but min never moves above max
   // and max never moves below min. With the position at x 0 and reach R, a box from -5R to -2R
   // becomes -2R..-2R: empty but not inverted.
   const Point3F pos = getTransformPosition();
   const Box3F reach(pos - Point3F(WorkingReach, WorkingReach, WorkingReach),
                     pos + Point3F(WorkingReach, WorkingReach, WorkingReach));
   bool cut = false;
   for (U32 i = 0; i < 3; i++)
   {
      if (box->min[i] < reach.min[i])
      {
         box->min[i] = std::min(reach.min[i], box->max[i]);
         cut = true;
      }
      if (box->max[i] > reach.max[i])
      {
         box->max[i] = std::max(reach.max[i], box->min[i]);
         cut = true;
      }
   }
   // The warning is given once per object, however many later cuts happen.
   if (cut && !mWorkingBoxWarned)
   {
      mWorkingBoxWarned = true;
      const char* name = getName();
      const GameBaseData* data = getDataBlock();
      const char* dataName = data ? (const char*)data->getName() : nullptr;
      Con::warnf("updateWorkingCollisionSet: %s %d%s%s (data block %s): speed or size too large, its "
                 "collision box is cut to %g units around it",
                 getClassName(), getId(), name ? " " : "", name ? name : "", dataName ? dataName : "none",
                 WorkingReach);
   }
   return cut;
}

bool ShapeBase::onNewDataBlock(GameBaseData* dataBlock)
{
   // Returns false when the block is not a ShapeBaseData, leaving the old instance in place.
   if (!Parent::onNewDataBlock(dataBlock)) return false;
   mShapeBaseData = dynamic_cast<ShapeBaseData*>(dataBlock);
   if (!mShapeBaseData) return false;
   setMaskBits(DamageMask);
   // These thread pointers belonged to the old instance. They are rebuilt below only if the new
   // shape has the sequences.
   mDamageThread = nullptr;
   mHulkThread = nullptr;

   if (!mShapeBaseData->shape.isNull())
   {
      // The hulls in other objects' working lists point at the old
      // instance's node transforms: they go with it and are built again
      // from the new shape when asked for.
      mConvexList.deleteList();
      delete mShapeInstance;
      mShapeInstance = new TSShapeInstance(mShapeBaseData->shape, isGhost());
      if (isGhost()) mShapeInstance->cloneMaterialList();
      mObjectBox = mShapeBaseData->shape->bounds;
      resetWorldBox();
      delete mShadow;
      mShadow = nullptr;

      // Script threads that were set keep their sequence. The pointer to the old instance's thread
      // is dropped and setThreadSequence adds one on the new instance; if the new shape lacks that
      // sequence it fails and the slot stays empty.
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         Thread& st = mScriptThread[i];
         if (st.sequence == -1) continue;
         const bool existed = st.thread != nullptr;
         const S32 sequence = st.sequence;
         st.thread = nullptr;
         st.sequence = -1;
         setThreadSequence(i, sequence, existed);
      }
      // The damage and hulk threads start at position 0; updateDamageLevel and updateDamageState
      // below move them.
      if (mShapeBaseData->damageSequence != -1)
      {
         mDamageThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(mDamageThread, mShapeBaseData->damageSequence, 0);
      }
      if (mShapeBaseData->destroyedSequence != -1)
      {
         mHulkThread = mShapeInstance->addThread();
         mShapeInstance->setSequence(mHulkThread, mShapeBaseData->destroyedSequence, 0);
      }
      // A skin received before the new block arrived is applied to the new instance.
      if (isGhost() && mSkinNameHandle && gNetStringTable)
         mShapeInstance->reSkinName(gNetStringTable->lookupString(mSkinNameHandle));
   }

   // A new block starts the object enabled, undamaged and with no energy. Mass, drag and camera
   // fov come from the block.
   mEnergy = 0;
   mDamage = 0;
   mRepairReserve = 0;
   mDamageState = Enabled;
   updateMass();
   updateDamageLevel();
   updateDamageState();
   mDrag = mShapeBaseData->drag;
   mCameraFov = mShapeBaseData->cameraDefaultFov;
   return true;
}

// ---- tick and frame ------------------------------------------------------------------------

void ShapeBase::processTick(const Move* move)
{
   Parent::processTick(move);
   if (!mShapeBaseData) return;

   // Energy grows by mRechargeRate each tick and stays within 0..maxEnergy; a negative rate drains
   // it. For example, with a maxEnergy of 100, energy 99.5 and rate 1 reach 100. Objects that
   // inherit energy from their mount do not change their own.
   if (mDamageState == Enabled && !mShapeBaseData->inheritEnergyFromMount)
   {
      const F32 store = mEnergy;
      F32 energy = mEnergy + mRechargeRate;
      if (energy > mShapeBaseData->maxEnergy) energy = mShapeBaseData->maxEnergy;
      if (energy < 0) energy = 0;
      mEnergy = energy;
      if (mEnergy != store) setEnergyLevel(mEnergy);
   }

   // Damage first falls by mRepairRate. The repair reserve then pays out at most repairRate per
   // tick: a reserve of 0.01 with repairRate 0.0033 repairs 0.0033 on each of three ticks and
   // 0.0001 on the fourth.
   if (!mShapeBaseData->isInvincible)
   {
      const F32 store = mDamage;
      mDamage -= mRepairRate;
      if (mDamage < 0) mDamage = 0;
      if (mDamage > mShapeBaseData->maxDamage) mDamage = mShapeBaseData->maxDamage;
      // The reserve is held at or below the damage left, so repair stops at zero damage.
      if (mRepairReserve > mDamage) mRepairReserve = mDamage;
      if (mRepairReserve > 0)
      {
         const F32 rate =
             mShapeBaseData->repairRate < mRepairReserve ? mShapeBaseData->repairRate : mRepairReserve;
         mDamage -= rate;
         mRepairReserve -= rate;
      }
      if (mDamage != store)
      {
         updateDamageLevel();
         // Only the server marks damage for sending and calls onDamage with the change.
         if (!isGhost())
         {
            setMaskBits(DamageMask);
            // onDamage runs script that may delete the object. alive then clears and the tick
            // stops.
            SimObjectPtr<ShapeBase> alive(this);
            callOnDamage(mDamage - store);
            if (!alive) return;
         }
      }
   }

   if (!isGhost())
   {
      SimObjectPtr<ShapeBase> alive(this);
      // Server threads advance by one tick here; onEndSequence may delete the object.
      advanceThreads(TickSec);
      if (!alive) return;
      updateServerAudio();

      // This is the server's fade clock. CloakMask is set on the tick that crosses the delay,
      // because packUpdate sends a fade only once its delay has passed. The fade ends after the
      // delay plus the fade time.
      if (mFading)
      {
         const F32 elapsed = mFadeElapsedTime;
         if (mFadeDelay > elapsed && mFadeDelay <= elapsed + TickSec) setMaskBits(CloakMask);
         mFadeElapsedTime = elapsed + TickSec;
         if (mFadeElapsedTime > mFadeDelay + mFadeTime)
         {
            mFadeVal = mFadeOut ? 0.0f : 1.0f;
            mFading = false;
         }
      }

      // Each trigger whose state differs from the move calls onTrigger(id, index, 0 or 1), once
      // per change.
      if (move)
         for (U32 i = 0; i < MaxTriggerKeys; i++)
         {
            if (move->trigger[i] == mTrigger[i]) continue;
            mTrigger[i] = move->trigger[i];
            const IdText self(this);
            char index[8], state[8];
            std::snprintf(index, sizeof(index), "%u", i);
            std::snprintf(state, sizeof(state), "%d", mTrigger[i] ? 1 : 0);
            Con::executef(mShapeBaseData, 4, "onTrigger", self.text, index, state);
            if (!alive) return;
         }
   }

   // Flash and whiteout fall by the console-set amount each tick. At the default of 0.007, a full
   // flash of 1 lasts about 143 ticks.
   if (mDamageFlash > 0)
   {
      mDamageFlash -= sDamageFlashDec;
      if (mDamageFlash < 0) mDamageFlash = 0;
   }
   if (mWhiteOut > 0)
   {
      mWhiteOut -= sWhiteoutDec;
      if (mWhiteOut < 0) mWhiteOut = 0;
   }

   SimObjectPtr<ShapeBase> alive(this);
   // Images count as wet when more than 40% of the shape is in water.
   if (!isGhost()) setImageWetState(mWaterCoverage > 0.4f);
   // The loop stops early if an image state update deleted the object.
   for (U32 i = 0; i < MaxMountedImages && alive; i++)
      updateImageState(i, TickSec);
}

void ShapeBase::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   advanceThreads(dt);
   updateAudioPos();
   for (U32 i = 0; i < MaxMountedImages; i++)
      updateImageAnimation(i, dt);

   // The cloak level moves toward 1 or 0 at 2 per second, so a full change takes half a second.
   if (mCloaked && mCloakLevel < 1)
   {
      mCloakLevel += dt * 2;
      if (mCloakLevel > 1) mCloakLevel = 1;
   }
   else if (!mCloaked && mCloakLevel > 0)
   {
      mCloakLevel -= dt * 2;
      if (mCloakLevel < 0) mCloakLevel = 0;
   }

   if (mInvincibleOn) updateInvincibleEffect(dt);

   // The client fade has no delay, because it starts when the server sends it. With a time of 2
   // and 0.5 s elapsed the value is 0.25, or 0.75 when fading out.
   if (mFading)
   {
      mFadeElapsedTime += dt;
      if (mFadeElapsedTime > mFadeTime)
      {
         mFadeVal = mFadeOut ? 0.0f : 1.0f;
         mFading = false;
      }
      else
      {
         // A zero fade time jumps straight to the end value.
         mFadeVal = mFadeTime > 0 ? mFadeElapsedTime / mFadeTime : 1.0f;
         if (mFadeOut) mFadeVal = 1 - mFadeVal;
      }
   }
}

// ---- damage and energy ------------------------------------------------------------------

void ShapeBase::callOnDamage(F32 change)
{
   // Calls onDamage(id, change) with the change as %g text; the change is negative when damage
   // falls.
   const IdText self(this);
   char delta[32];
   std::snprintf(delta, sizeof(delta), "%g", change);
   Con::executef(mShapeBaseData, 3, "onDamage", self.text, delta);
}

F32 ShapeBase::getEnergyLevel()
{
   // An inheriting object reports the energy of the first object up the mount chain that does not
   // inherit. The result is 0 when there is no mount or every mount inherits.
   if (!mShapeBaseData || !mShapeBaseData->inheritEnergyFromMount) return mEnergy;
   // Mounts never form a cycle (mountObject refuses one), so the walk ends.
   for (ShapeBase* mount = mMount.object; mount; mount = mount->mMount.object)
   {
      const ShapeBaseData* data = mount->getShapeBaseData();
      if (!data || !data->inheritEnergyFromMount) return mount->mEnergy;
   }
   return 0;
}

F32 ShapeBase::getEnergyValue()
{
   // An inheriting object reports its direct mount's energy level divided by that mount's
   // maxEnergy, or 0 when the mount has no block or no positive maxEnergy.
   if (mShapeBaseData && mShapeBaseData->inheritEnergyFromMount)
   {
      ShapeBase* mount = mMount.object;
      const ShapeBaseData* data = mount ? mount->getShapeBaseData() : nullptr;
      if (!data || data->maxEnergy <= 0) return 0;
      return mount->getEnergyLevel() / data->maxEnergy;
   }
   const F32 maxEnergy = mShapeBaseData ? mShapeBaseData->maxEnergy : 0;
   // With no block or a maxEnergy of zero the value is 0 rather than a division by zero.
   return maxEnergy > 0 ? mEnergy / maxEnergy : 0;
}

void ShapeBase::setEnergyLevel(F32 energy)
{
   if (!mShapeBaseData) return;
   // An inheriting object passes the value up to its mount, which clamps it or passes it further.
   if (mShapeBaseData->inheritEnergyFromMount)
   {
      if (mMount.object) mMount.object->setEnergyLevel(energy);
      return;
   }
   if (energy > mShapeBaseData->maxEnergy) energy = mShapeBaseData->maxEnergy;
   if (energy < 0) energy = 0;
   mEnergy = energy;
}

F32 ShapeBase::getDamageValue()
{
   return mShapeBaseData && mShapeBaseData->maxDamage > 0 ? mDamage / mShapeBaseData->maxDamage : 0;
}

const char* ShapeBase::getDamageStateName() const
{
   // mDamageState must be a valid state; setDamageState and unpackUpdate keep it below
   // NumDamageStates.
   return kDamageStateName[mDamageState];
}

bool ShapeBase::isInvincible() const
{
   return mShapeBaseData && mShapeBaseData->isInvincible;
}

bool ShapeBase::isFirstPersonOnly() const
{
   return mShapeBaseData && mShapeBaseData->firstPersonOnly;
}

bool ShapeBase::useObjsEyePoint() const
{
   return mShapeBaseData && mShapeBaseData->useEyePoint;
}

void ShapeBase::setDamageLevel(F32 damage)
{
   // Invincible objects ignore every change. The value is clamped to 0..maxDamage, and nothing
   // happens when it does not change.
   if (!mShapeBaseData || mShapeBaseData->isInvincible) return;
   const F32 store = mDamage;
   if (damage > mShapeBaseData->maxDamage) damage = mShapeBaseData->maxDamage;
   if (damage < 0) damage = 0;
   mDamage = damage;
   if (mDamage == store) return;
   updateDamageLevel();
   if (!isGhost())
   {
      setMaskBits(DamageMask);
      callOnDamage(mDamage - store);
   }
}

void ShapeBase::applyDamage(F32 amount)
{
   // Only positive amounts are added; repair goes through applyRepair instead.
   if (amount > 0) setDamageLevel(mDamage + amount);
}

void ShapeBase::applyRepair(F32 amount)
{
   if (amount <= 0) return;
   // Repair is not applied at once. It is banked and paid out by processTick, and the bank is
   // capped at the current damage.
   mRepairReserve += amount;
   if (mRepairReserve > mDamage) mRepairReserve = mDamage;
}

void ShapeBase::setRepairRate(F32 rate)
{
   mRepairRate = rate < 0 ? 0 : rate;
}

void ShapeBase::setDamageStateNoChain(DamageState state)
{
   const DamageState previous = mDamageState;
   mDamageState = state;
   // Leaving Enabled empties the repair reserve and the energy.
   if (state != Enabled)
   {
      mRepairReserve = 0;
      mEnergy = 0;
   }
   if (!isGhost() && mShapeBaseData)
   {
      setMaskBits(DamageMask);
      const char* callback = nullptr;
      // onEnabled runs on any return to Enabled, onDisabled only when coming from Enabled, and
      // onDestroyed whenever the object is destroyed. The previous state's name is the second
      // argument, and the mask bit is set even when no callback runs.
      if (state == Enabled)
         callback = "onEnabled";
      else if (state == Disabled && previous == Enabled)
         callback = "onDisabled";
      else if (state == Destroyed)
         callback = "onDestroyed";
      if (callback)
      {
         const IdText self(this);
         Con::executef(mShapeBaseData, 3, callback, self.text, kDamageStateName[previous]);
      }
   }
}

void ShapeBase::setDamageState(DamageState state)
{
   // States out of range and requests for the current state are ignored.
   if (state == mDamageState || state >= NumDamageStates) return;
   SimObjectPtr<ShapeBase> alive(this);
   // Going from Enabled to Destroyed passes through Disabled so that onDisabled runs first. If
   // that callback deleted or destroyed the object, nothing more is done.
   if (state == Destroyed && mDamageState == Enabled)
   {
      setDamageStateNoChain(Disabled);
      if (!alive || mDamageState == Destroyed) return;
   }
   setDamageStateNoChain(state);
   if (!alive) return;
   // The hulk and damage threads follow the new state only after the callbacks have run.
   updateDamageState();
   updateDamageLevel();
}

bool ShapeBase::setDamageState(const char* name)
{
   // Matches against the three state names ignoring case, and returns false for null or unknown
   // names.
   for (S32 i = 0; i < NumDamageStates; i++)
      if (name && Platform::stringCompareNoCase(name, kDamageStateName[i]) == 0)
      {
         setDamageState(DamageState(i));
         return true;
      }
   return false;
}

void ShapeBase::updateDamageLevel()
{
   if (!mDamageThread || !mShapeInstance || !mShapeBaseData) return;
   F32 pos;
   // Below destroyedLevel the damage thread sits at damage divided by destroyedLevel, so damage
   // 0.25 of 1 gives 0.25. At or above that level, or with a zero level, the position is 1, or 0
   // once destroyed.
   if (mShapeBaseData->destroyedLevel != 0 && mDamage < mShapeBaseData->destroyedLevel)
      pos = mDamage / mShapeBaseData->destroyedLevel;
   else
      pos = mDamageState == Destroyed ? 0.0f : 1.0f;
   mShapeInstance->setPos(mDamageThread, pos);
}

void ShapeBase::updateDamageState()
{
   if (!mHulkThread || !mShapeInstance) return;
   // The hulk sequence sits at its end while destroyed and at its start otherwise. Ghosts animate
   // at once so that the change shows immediately.
   const F32 pos = mDamageState == Destroyed ? 1.0f : 0.0f;
   if (mShapeInstance->getPos(mHulkThread) != pos)
   {
      mShapeInstance->setPos(mHulkThread, pos);
      if (isGhost()) mShapeInstance->animate();
   }
}

void ShapeBase::blowUp()
{
   // Effects start at the object box centre moved to the object's position.
   Point3F centre = mObjectBox.getCenter();
   centre += getTransformPosition();
   MatrixF transform = getTransform();
   transform.setPosition(centre);

   ExplosionData* explosionData = nullptr;
   // The underwater explosion is used when the centre is in water and the block has one; otherwise
   // the normal explosion is used, if there is one.
   if (mShapeBaseData)
      explosionData = pointInWater(centre) && mShapeBaseData->underwaterExplosion
                          ? mShapeBaseData->underwaterExplosion
                          : mShapeBaseData->explosion;
   if (explosionData)
   {
      Explosion* explosion = new Explosion;
      explosion->setDataBlock(explosionData);
      explosion->setWorldTransform(transform);
      explosion->setInitialState(centre, mDamageDir);
      // An explosion that fails to register is deleted here.
      if (!explosion->registerObject())
      {
         Con::errorf("ShapeBase(%s)::explode: couldn't register explosion",
                     explosionData->getName() ? explosionData->getName() : "");
         delete explosion;
      }
   }

   // The debris shape is broken into parts, and each part becomes its own Debris object thrown
   // along a perturbed copy of the damage direction.
   if (mShapeBaseData && !mShapeBaseData->debrisShape.isNull())
   {
      // The parts share the broken instance; the last piece to go deletes it.
      TSShapeInstance* broken = new TSShapeInstance(mShapeBaseData->debrisShape, true);
      Vector<TSShapePart*> parts;
      TSShapePart::breakShape(broken, parts);
      broken->incRefCount(); // held while the pieces are made
      // A block without debris data gets the default, which is stored on the block and reused by
      // later calls.
      if (!mShapeBaseData->debris) mShapeBaseData->debris = DebrisData::getDefault();
      const char* name = mShapeBaseData->getName() ? mShapeBaseData->getName() : "";
      for (TSShapePart* part : parts)
      {
         Debris* debris = new Debris;
         debris->setPart(part);
         debris->init(centre, perturbDirection(mDamageDir, 0, 50, 0, 360));
         debris->setDataBlock(mShapeBaseData->debris);
         debris->setWorldTransform(transform);
         if (!debris->registerObject())
         {
            Con::warnf("Could not register debris for class: %s", name);
            delete debris;
         }
      }
      if (broken->decRefCount() == 0) delete broken;
   }
   // The damage direction returns to straight up once it has been used.
   mDamageDir.set(0, 0, 1);
}

// ---- effects ----------------------------------------------------------------------------

void ShapeBase::setDamageFlash(F32 flash)
{
   mDamageFlash = flash < 0 ? 0 : (flash > 1 ? 1 : flash);
}

void ShapeBase::setWhiteOut(F32 flash)
{
   // Whiteout is clamped to 0..1.5, while the damage flash stops at 1.
   mWhiteOut = flash < 0 ? 0 : (flash > 1.5f ? 1.5f : flash);
}

void ShapeBase::setupInvincibleEffect(F32 time, F32 speed)
{
   // The server only records the time and speed and marks them for sending; ghosts run the effect
   // in updateInvincibleEffect.
   if (!isGhost())
   {
      mInvincibleTime = time;
      mInvincibleSpeed = speed;
      setMaskBits(InvincibleMask);
      return;
   }
   mInvincibleTime = time;
   mInvincibleSpeed = speed;
   mInvincibleOn = true;
   mInvincibleCount = time;
   mInvincibleDelta = speed;
   mInvincibleEffect = 0;
   // The effect starts at 0, rising by speed each frame, with the fade at its full value of 1.
   mInvincibleFade = 1;
}

void ShapeBase::updateInvincibleEffect(F32 dt)
{
   if (mInvincibleCount <= 0)
   {
      mInvincibleEffect = 0;
      mInvincibleOn = false;
      return;
   }
   // The effect rises to a peak of fade*0.3 + 0.05 and falls back to 0.05. At each low point, fade
   // is set to the share of time remaining: 5 s left of 10 gives a fade of 0.5 and a next peak of
   // 0.2.
   if (mInvincibleEffect >= mInvincibleFade * 0.3f + 0.05f && mInvincibleDelta > 0)
      mInvincibleDelta = -mInvincibleSpeed;
   else if (mInvincibleEffect <= 0.05f && mInvincibleDelta < 0)
   {
      mInvincibleDelta = mInvincibleSpeed;
      mInvincibleFade = mInvincibleTime != 0 ? mInvincibleCount / mInvincibleTime : 0;
   }
   mInvincibleEffect += mInvincibleDelta;
   // The count runs down in seconds, and the effect switches off once it reaches 0.
   mInvincibleCount -= dt;
}

void ShapeBase::onCollision(ShapeBase* object, const Point3F& vector)
{
   // Runs only on the server and calls onCollision(self, other, vector, length) in script.
   if (isGhost() || !mShapeBaseData) return;
   const IdText self(this), other(object);
   char vec[96], len[32];
   std::snprintf(vec, sizeof(vec), "%g %g %g", vector.x, vector.y, vector.z);
   std::snprintf(len, sizeof(len), "%g", vector.len());
   Con::executef(mShapeBaseData, 5, "onCollision", self.text, other.text, vec, len);
}

void ShapeBase::onImpact(const Point3F& vector)
{
   onImpact(nullptr, vector);
}

void ShapeBase::onImpact(SceneObject* object, const Point3F& vector)
{
   if (isGhost() || !mShapeBaseData) return;
   const IdText self(this);
   char other[16], vec[96], len[32];
   // A null object is sent as id 0.
   std::snprintf(other, sizeof(other), "%u", object ? U32(object->getId()) : 0u);
   std::snprintf(vec, sizeof(vec), "%g %g %g", vector.x, vector.y, vector.z);
   std::snprintf(len, sizeof(len), "%g", vector.len());
   Con::executef(mShapeBaseData, 5, "onImpact", self.text, other, vec, len);
}

// ---- camera ----------------------------------------------------------------------------

void ShapeBase::getEyeTransform(MatrixF* mat)
{
   const ShapeBaseData* data = getShapeBaseData();
   // The eye is the eye node's transform within the shape, placed by the object's transform.
   // Without a usable eye node, the object transform itself is the eye.
   if (data && data->eyeNode >= 0 && mShapeInstance &&
       data->eyeNode < S32(mShapeInstance->mNodeTransforms.size()))
      mat->mul(getTransform(), mShapeInstance->mNodeTransforms[data->eyeNode]);
   else
      *mat = getTransform();
}

void ShapeBase::getRenderEyeTransform(MatrixF* mat)
{
   const ShapeBaseData* data = getShapeBaseData();
   // Same as getEyeTransform, but placed by the interpolated render transform.
   if (data && data->eyeNode >= 0 && mShapeInstance &&
       data->eyeNode < S32(mShapeInstance->mNodeTransforms.size()))
      mat->mul(getRenderTransform(), mShapeInstance->mNodeTransforms[data->eyeNode]);
   else
      *mat = getRenderTransform();
}

bool ShapeBase::isFirstPerson()
{
   // The server treats every object as first person. A client does so only for its own control
   // object, and only while the connection is in first person.
   if (!isGhost()) return true;
   GameConnection* con = dynamic_cast<GameConnection*>(NetConnection::getConnectionToServer());
   return con && con->getControlObject() == this && con->isFirstPerson();
}

F32 ShapeBase::getDefaultCameraFov()
{
   const ShapeBaseData* data = getShapeBaseData();
   return data ? data->cameraDefaultFov : 90;
}

void ShapeBase::setCameraFov(F32 fov)
{
   const ShapeBaseData* data = getShapeBaseData();
   if (data)
      fov = fov < data->cameraMinFov ? data->cameraMinFov
                                     : (fov > data->cameraMaxFov ? data->cameraMaxFov : fov);
   mCameraFov = fov;
}

bool ShapeBase::isValidCameraFov(F32 fov)
{
   const ShapeBaseData* data = getShapeBaseData();
   // Without a block, any fov counts as valid.
   return !data || (fov >= data->cameraMinFov && fov <= data->cameraMaxFov);
}

// ---- script threads ---------------------------------------------------------------------

bool ShapeBase::setThreadSequence(U32 slot, S32 sequence, bool reset)
{
   if (slot >= MaxScriptThreads) return false;
   Thread& st = mScriptThread[slot];
   // A slot already playing this sequence is left alone. Otherwise the sequence must lie within
   // 0..MaxThreadSequence and, when there is an instance, exist in the shape.
   if (st.thread && st.sequence == sequence && st.state == Thread::Play) return true;
   if (sequence < 0 || sequence > MaxThreadSequence) return false;
   if (mShapeInstance && sequence >= S32(mShapeInstance->getShape()->sequences.size())) return false;

   setMaskBits(ThreadMaskN << slot);
   st.sequence = sequence;
   // reset restarts forward play from a fresh state. Without it, the state, direction and end flag
   // set by unpackUpdate are kept.
   if (reset)
   {
      st.state = Thread::Play;
      st.atEnd = false;
      st.forward = true;
   }
   if (mShapeInstance)
   {
      if (!st.thread) st.thread = mShapeInstance->addThread();
      mShapeInstance->setSequence(st.thread, sequence, 0);
      updateThread(st);
   }
   return true;
}

void ShapeBase::updateThread(Thread& st)
{
   if (!st.thread || !mShapeInstance) return;
   // Stop freezes the thread at the start and Pause freezes it where it is. Play runs forward or
   // backward, unless the thread has reached its end, where it is held at 1 or 0.
   switch (st.state)
   {
   case Thread::Stop:
      mShapeInstance->setTimeScale(st.thread, 0);
      mShapeInstance->setPos(st.thread, 0);
      break;
   case Thread::Pause:
      mShapeInstance->setTimeScale(st.thread, 0);
      break;
   case Thread::Play:
      if (st.atEnd)
      {
         mShapeInstance->setTimeScale(st.thread, 0);
         mShapeInstance->setPos(st.thread, st.forward ? 1.0f : 0.0f);
      }
      else
         mShapeInstance->setTimeScale(st.thread, st.forward ? 1.0f : -1.0f);
      break;
   }
}

namespace
{
bool changeThreadState(ShapeBase::Thread& st, U32 state)
{
   // Returns false, so no mask bit is set, when the slot has no sequence or is already in that
   // state.
   if (st.sequence == -1 || st.state == state) return false;
   st.state = state;
   return true;
}
} // namespace

bool ShapeBase::playThread(U32 slot)
{
   if (slot >= MaxScriptThreads || !changeThreadState(mScriptThread[slot], Thread::Play)) return false;
   setMaskBits(ThreadMaskN << slot);
   updateThread(mScriptThread[slot]);
   return true;
}

bool ShapeBase::stopThread(U32 slot)
{
   if (slot >= MaxScriptThreads || !changeThreadState(mScriptThread[slot], Thread::Stop)) return false;
   setMaskBits(ThreadMaskN << slot);
   updateThread(mScriptThread[slot]);
   return true;
}

bool ShapeBase::pauseThread(U32 slot)
{
   if (slot >= MaxScriptThreads || !changeThreadState(mScriptThread[slot], Thread::Pause)) return false;
   setMaskBits(ThreadMaskN << slot);
   updateThread(mScriptThread[slot]);
   return true;
}

bool ShapeBase::setThreadDir(U32 slot, bool forward)
{
   if (slot >= MaxScriptThreads) return false;
   Thread& st = mScriptThread[slot];
   if (st.sequence == -1) return false;
   // Asking for the current direction succeeds without marking the slot.
   if (st.forward == forward) return true;
   setMaskBits(ThreadMaskN << slot);
   st.forward = forward;
   // Turning around clears the end flag, so a finished sequence plays back the other way.
   st.atEnd = false;
   updateThread(st);
   return true;
}

void ShapeBase::advanceThreads(F32 dt)
{
   // A non-cyclic thread that reaches its end in the direction of play is marked at end and held
   // there. Because atEnd is checked first, onEndSequence(id, slot) fires once per finish on the
   // server. This runs from processTick on the server and from advanceTime on clients.
   if (!mShapeInstance) return;
   SimObjectPtr<ShapeBase> alive(this);
   for (U32 i = 0; i < MaxScriptThreads; i++)
   {
      Thread& st = mScriptThread[i];
      if (!st.thread) continue;
      const TSShape* shape = mShapeInstance->getShape();
      const bool cyclic = (shape->sequences[st.sequence].flags & TSShape::Sequence::Cyclic) != 0;
      if (!cyclic && !st.atEnd)
      {
         const F32 pos = mShapeInstance->getPos(st.thread);
         if (st.forward ? pos >= 1.0f : pos <= 0.0f)
         {
            st.atEnd = true;
            updateThread(st);
            if (!isGhost() && mShapeBaseData)
            {
               const IdText self(this);
               char slot[8];
               std::snprintf(slot, sizeof(slot), "%u", i);
               Con::executef(mShapeBaseData, 3, "onEndSequence", self.text, slot);
               if (!alive) return;
            }
         }
      }
      mShapeInstance->advanceTime(st.thread, dt);
   }
}

// ---- sounds -----------------------------------------------------------------------------

void ShapeBase::playAudio(U32 slot, AudioProfile* profile)
{
   // A null profile, or a slot already playing the same profile, changes nothing.
   if (slot >= MaxSoundThreads || !profile) return;
   Sound& st = mSoundThread[slot];
   if (st.play && st.profile == profile) return;
   setMaskBits(SoundMaskN << slot);
   st.play = true;
   st.profile = profile;
   updateAudioState(st);
}

void ShapeBase::stopAudio(U32 slot)
{
   if (slot >= MaxSoundThreads) return;
   Sound& st = mSoundThread[slot];
   if (!st.play) return;
   st.play = false;
   setMaskBits(SoundMaskN << slot);
   updateAudioState(st);
}

void ShapeBase::updateAudioState(Sound& st)
{
   // Any playing handle is stopped first, so both a restart and a stop begin from silence.
   if (st.sound)
   {
      alxStop(st.sound);
      st.sound = NULL_AUDIOHANDLE;
   }
   if (!st.play) return;
   // A profile that arrived as an id is looked up once, and the id is then cleared. An id that
   // names no profile therefore leaves nothing to play.
   if (!st.profile && st.profileId)
   {
      findDataBlock(st.profileId, st.profile);
      st.profileId = 0;
   }
   if (!st.profile) return;

   // The server plays nothing itself. It gives non-looping sounds a deadline SoundTimeoutMs ahead,
   // after which updateServerAudio stops sending them; looping sounds get 0, meaning no deadline.
   if (!isGhost())
   {
      const AudioDescription* description = st.profile->mDescriptionObject;
      const bool looping = description && description->mDescription.mIsLooping;
      st.timeout = looping ? 0 : Sim::getCurrentTime() + SoundTimeoutMs;
      return;
   }
   // Ghosts start a sound only once they are added; onAdd calls this again for each slot.
   if (!isProperlyAdded()) return;
   st.sound = alxPlayProfile(st.profile, &getTransform());
   // A failed play clears play so the slot counts as idle.
   if (!st.sound) st.play = false;
}

void ShapeBase::updateServerAudio()
{
   const U32 now = Sim::getCurrentTime();
   for (U32 i = 0; i < MaxSoundThreads; i++)
   {
      Sound& st = mSoundThread[i];
      // Clearing the mask bit drops any pending update for the expired sound, and the slot is
      // marked as not playing.
      if (st.play && st.timeout && st.timeout < now)
      {
         clearMaskBits(SoundMaskN << i);
         st.play = false;
      }
   }
}

void ShapeBase::updateAudioPos()
{
   for (Sound& st : mSoundThread)
      if (st.sound) alxSourceMatrixF(st.sound, &getTransform());
}

// ---- cloak, fade, names ------------------------------------------------------------------

void ShapeBase::setCloakedState(bool cloaked)
{
   if (cloaked == mCloaked) return;
   if (!isGhost()) setMaskBits(CloakMask);
   mCloaked = cloaked;
   // Before the object is added, the level jumps straight to its end value instead of fading in
   // advanceTime.
   if (!isProperlyAdded()) mCloakLevel = cloaked ? 1.0f : 0.0f;
}

void ShapeBase::setHidden(bool hidden)
{
   if (hidden == mHidden) return;
   setMaskBits(CloakMask);
   if (hidden)
      removeFromScene();
   else
      addToScene();
   mHidden = hidden;
}

void ShapeBase::startFade(bool fadeOut, F32 time, F32 delay)
{
   // A negative time or delay counts as 0. The value starts at 1 when fading out and at 0 when
   // fading in.
   setMaskBits(CloakMask);
   mFadeElapsedTime = 0;
   mFading = true;
   mFadeTime = time < 0 ? 0 : time;
   mFadeDelay = delay < 0 ? 0 : delay;
   mFadeOut = fadeOut;
   mFadeVal = fadeOut ? 1.0f : 0.0f;
}

void ShapeBase::setShapeName(const char* name)
{
   if (isGhost() || !gNetStringTable) return;
   // The new handle is taken before the old one is released, so renaming to the same text never
   // drops its last reference in between.
   const U32 handle = gNetStringTable->addString(name ? name : "");
   if (mShapeNameHandle) gNetStringTable->removeString(mShapeNameHandle);
   mShapeNameHandle = handle;
   setMaskBits(NameMask);
}

const char* ShapeBase::getShapeNameText() const
{
   const char* text =
       mShapeNameHandle && gNetStringTable ? gNetStringTable->lookupString(mShapeNameHandle) : nullptr;
   return text ? text : "";
}

void ShapeBase::setSkinName(const char* name)
{
   if (!gNetStringTable) return;
   if (isGhost())
   {
      // A client's own skin, kept until the override is turned off.
      mSkinOverride = true;
      // A client override is set even for an empty name, which keeps the current skin; from then
      // on, skins sent by the server are ignored.
      if (name && name[0])
      {
         const U32 handle = gNetStringTable->addString(name);
         if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
         mSkinNameHandle = handle;
      }
      if (mShapeInstance && mSkinNameHandle) mShapeInstance->reSkinName(getSkinNameText());
      return;
   }
   // On the server an empty name clears the skin to handle 0.
   const U32 handle = name && name[0] ? gNetStringTable->addString(name) : 0;
   if (mSkinNameHandle) gNetStringTable->removeString(mSkinNameHandle);
   mSkinNameHandle = handle;
   setMaskBits(SkinMask);
}

const char* ShapeBase::getSkinNameText() const
{
   const char* text =
       mSkinNameHandle && gNetStringTable ? gNetStringTable->lookupString(mSkinNameHandle) : nullptr;
   return text ? text : "";
}

// ---- mounting ----------------------------------------------------------------------------

bool ShapeBase::isMountedOn(const ShapeBase* object)
{
   // Chains are acyclic, so the walk ends.
   for (ShapeBase* walk = this; walk; walk = walk->mMount.object)
      if (walk == object) return true;
   // Returns false only after reaching the top of the chain without meeting object; the walk
   // covers this object and each mount above it.
   return false;
}

void ShapeBase::mountObject(ShapeBase* object, U32 node)
{
   if (!object) return;
   // A mount on itself or on anything mounted on it would close a loop that
   // the mount walks never leave.
   if (isMountedOn(object))
   {
      Con::errorf("ShapeBase::mountObject: %s (%u) cannot be mounted on %s (%u): it would mount on itself.",
                  object->getClassName(), U32(object->getId()), getClassName(), U32(getId()));
      return;
   }
   // An object sits on at most one mount, so it leaves the old one first, and its hulls leave
   // other objects' working lists.
   if (object->mMount.object) object->unmount();
   object->removeConvexesFromWorkingLists();

   object->mMount.object = this;
   // Out-of-range nodes become node 0.
   object->mMount.node = node < ShapeBaseData::NumMountPoints ? node : 0;
   // The newest mounted object heads the list, so index 0 in getMountedObject is the one mounted
   // last.
   object->mMount.link = mMount.list;
   mMount.list = object;
   // The mounted object ticks after its mount so that it follows this tick's position. A
   // controlling object keeps the order set in setControllingObject.
   if (object != mControllingObject) object->processAfter(this);
   // Asks for notice when this mount is deleted, so the mounted object's onDeleteNotify can
   // unmount it.
   object->deleteNotify(this);
   object->setMaskBits(MountedMask);
   object->onMount(this, S32(object->mMount.node));
}

void ShapeBase::unmount()
{
   ShapeBase* mount = mMount.object;
   if (!mount) return;
   // Walks the mount's list through a pointer to each link, so this object is unlinked wherever it
   // sits, including at the head.
   ShapeBase** link = &mount->mMount.list;
   while (*link && *link != this)
      link = &(*link)->mMount.link;
   if (*link) *link = mMount.link;

   if (this != mount->mControllingObject) clearProcessAfter();
   clearNotify(mount);
   mMount.object = nullptr;
   mMount.link = nullptr;
   setMaskBits(MountedMask);
   // onUnmount receives the node the object was on, which is still held in mMount.node.
   onUnmount(mount, S32(mMount.node));
}

void ShapeBase::onMount(ShapeBase* object, S32 node)
{
   if (isGhost() || !mShapeBaseData) return;
   const IdText self(this), mount(object);
   char point[16];
   std::snprintf(point, sizeof(point), "%d", node);
   Con::executef(mShapeBaseData, 4, "onMount", self.text, mount.text, point);
}

void ShapeBase::onUnmount(ShapeBase* object, S32 node)
{
   if (isGhost() || !mShapeBaseData) return;
   const IdText self(this), mount(object);
   char point[16];
   std::snprintf(point, sizeof(point), "%d", node);
   Con::executef(mShapeBaseData, 4, "onUnmount", self.text, mount.text, point);
}

void ShapeBase::setControllingObject(ShapeBase* object)
{
   // A controlled object stops ticking on its own and processes after its controller. Clearing the
   // controller restores its tick, and a former controller still mounted on it goes back to
   // processing after it, which is the order mountObject skipped.
   if (object)
   {
      setProcessTick(false);
      processAfter(object);
   }
   else
   {
      setProcessTick(true);
      clearProcessAfter();
      ShapeBase* former = mControllingObject;
      if (former && former->mMount.object == this) former->processAfter(this);
   }
   mControllingObject = object;
}

S32 ShapeBase::getMountedObjectCount()
{
   S32 count = 0;
   for (ShapeBase* walk = mMount.list; walk; walk = walk->mMount.link)
      count++;
   return count;
}

ShapeBase* ShapeBase::getMountedObject(S32 index)
{
   // Negative or past-the-end indices give null.
   if (index < 0) return nullptr;
   ShapeBase* walk = mMount.list;
   for (; walk && index > 0; index--)
      walk = walk->mMount.link;
   return walk;
}

S32 ShapeBase::getMountedObjectNode(S32 index)
{
   ShapeBase* object = getMountedObject(index);
   // The result is -1 when there is no such object.
   return object ? S32(object->mMount.node) : -1;
}

ShapeBase* ShapeBase::getMountNodeObject(S32 node)
{
   // Returns the first object found on that node, newest first.
   for (ShapeBase* walk = mMount.list; walk; walk = walk->mMount.link)
      if (S32(walk->mMount.node) == node) return walk;
   return nullptr;
}

// ---- water and zones -------------------------------------------------------------------------

namespace
{
// Gathers one pass over the water and zone objects under the world box. density and viscosity
// point straight at the object's fields.
struct ContainerQuery
{
   ShapeBase* object;
   F32 coverage = 0;
   S32 liquidType = 0;
   F32 liquidHeight = 0;
   F32* density;
   F32* viscosity;
   F32 gravityMod = 1;
   Point3F appliedForce = Point3F(0, 0, 0);
};

void findContainerObjects(SceneObject* found, void* key)
{
   ContainerQuery* query = static_cast<ContainerQuery*>(key);
   // The type bits alone may be carried by anything; the class decides.
   if (WaterBlock* water = dynamic_cast<WaterBlock*>(found))
   {
      // Only water that contains the object's position counts.
      if (!water->isUnderwater(query->object->getTransformPosition())) return;
      const Box3F& box = query->object->getWorldBox();
      // The surface is the top of the block's box; a block without wet-edge
      // removal has infinite bounds, whose top would cover everything.
      const F32 waterTop = water->getSurfaceHeight();
      // Coverage is the share of the box's height below the surface: a box from z 0 to 2 under a
      // surface at 1.5 gives 0.75. A flat box gets no value here, and a later block overwrites an
      // earlier one.
      if (box.max.z <= waterTop)
         query->coverage = 1;
      else if (box.max.z > box.min.z)
         query->coverage = (waterTop - box.min.z) / (box.max.z - box.min.z);
      query->liquidType = water->getLiquidType();
      query->liquidHeight = water->getSurfaceHeight();
      *query->density = water->getDensity();
      *query->viscosity = water->getViscosity();
   }
   else if (PhysicalZone* zone = dynamic_cast<PhysicalZone*>(found))
   {
      // Each active zone that accepts the object multiplies gravity and adds its force; two zones
      // of 0.5 give 0.25.
      if (!zone->isActive() || !zone->testObject(query->object)) return;
      query->gravityMod *= zone->getGravityMod();
      query->appliedForce += zone->getForce();
   }
}
} // namespace

void ShapeBase::updateContainer()
{
   // Drag, buoyancy, coverage, gravity and force are reset on every call. Water density and
   // viscosity keep the values of the last water block found.
   mDrag = mShapeBaseData ? mShapeBaseData->drag : 0;
   mBuoyancy = 0;
   mWaterCoverage = 0;
   mGravityMod = 1;
   mAppliedForce.set(0, 0, 0);
   if (!mContainer) return;

   ContainerQuery query;
   query.object = this;
   query.density = &mWaterDensity;
   query.viscosity = &mWaterViscosity;
   mContainer->findObjects(mWorldBox, TypeMasks::WaterObjectType | TypeMasks::PhysicalZoneObjectType,
                           findContainerObjects, &query);

   F32 coverage = query.coverage;
   if (coverage < 0) coverage = 0;
   if (coverage > 1) coverage = 1;
   mWaterCoverage = coverage;
   mLiquidType = query.liquidType;
   mLiquidHeight = query.liquidHeight;
   mGravityMod = query.gravityMod;
   mAppliedForce = query.appliedForce;
   // Below 10% coverage the block's drag stands and there is no buoyancy. Otherwise drag 0.5,
   // viscosity 15 and coverage 0.5 give a drag of 3.75, and water density 1 over a body density of
   // 2 at full coverage gives a buoyancy of 0.5.
   if (coverage >= 0.1f && mShapeBaseData)
   {
      mDrag = mShapeBaseData->drag * mWaterViscosity * coverage;
      mBuoyancy = mShapeBaseData->density != 0 ? (mWaterDensity / mShapeBaseData->density) * coverage : 0;
   }
}

bool ShapeBase::pointInWater(const Point3F& point)
{
   // Ghosts test the client scene's water and server objects the server's; the result is false
   // when that scene does not exist.
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   if (!graph) return false;
   Vector<SceneObject*> waters;
   graph->getWaterObjectList(waters);
   for (SceneObject* object : waters)
      if (WaterBlock* water = dynamic_cast<WaterBlock*>(object))
         if (water->isUnderwater(point)) return true;
   return false;
}

// ---- collisions --------------------------------------------------------------------------

void ShapeBase::queueCollision(ShapeBase* object, const Point3F& vector)
{
   // Keeps one entry per object id. A collision with an object whose entry has not expired is
   // dropped, and an expired entry is renewed. Expired entries of other objects met on the way are
   // freed.
   if (!object) return;
   const U32 now = Sim::getCurrentTime();
   const U32 id = object->getId();

   CollisionTimeout** link = &mTimeoutList;
   while (CollisionTimeout* entry = *link)
   {
      if (entry->objectNumber == id)
      {
         if (entry->expireTime < now)
         {
            entry->object = object;
            entry->vector = vector;
            entry->expireTime = now + CollisionTimeoutMs;
         }
         return;
      }
      if (entry->expireTime < now)
      {
         *link = entry->next;
         freeTimeout(entry);
         continue;
      }
      link = &entry->next;
   }

   // A new entry goes at the head of the list.
   CollisionTimeout* entry = allocTimeout();
   entry->next = mTimeoutList;
   entry->object = object;
   entry->objectNumber = id;
   entry->vector = vector;
   entry->expireTime = now + CollisionTimeoutMs;
   mTimeoutList = entry;
}

void ShapeBase::notifyCollisions()
{
   // Only entries set at the current time, whose expiry is exactly now plus the timeout, fire.
   // Each queued collision is therefore reported on the tick it was queued, and clearing
   // entry->object stops a second call in that tick from repeating it.
   const U32 expire = Sim::getCurrentTime() + CollisionTimeoutMs;
   SimObjectPtr<ShapeBase> alive(this);
   for (CollisionTimeout* entry = mTimeoutList; entry; entry = entry->next)
   {
      if (entry->expireTime != expire) continue;
      SimObjectPtr<ShapeBase> other = entry->object;
      if (!other) continue;
      entry->object = nullptr;
      const Point3F vector = entry->vector;
      // This object's callback runs first, then the other object's with the same vector.
      onCollision(other, vector);
      // A callback may delete either object; the list goes with this one.
      if (!alive) return;
      if (other) other->onCollision(this, vector);
      if (!alive) return;
   }
}

bool ShapeBase::buildPolyList(AbstractPolyList* polyList, const Box3F&, const SphereF&)
{
   // Every collision detail is animated and added, scaled by the object. The result is true if any
   // detail added polygons; the box and sphere do not narrow the search.
   if (!mShapeInstance || !mShapeBaseData) return false;
   polyList->setTransform(mObjectToWorld, mObjectScale);
   polyList->setObject(this);
   bool added = false;
   for (S32 detail : mShapeBaseData->collisionDetails)
   {
      mShapeInstance->animateDetail(detail);
      if (mShapeInstance->buildPolyList(polyList, detail)) added = true;
   }
   return added;
}

bool ShapeBase::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   if (!mShapeInstance || !mShapeBaseData) return false;
   RayInfo shortest;
   // 1e8 stands for no hit yet; the nearest hit across all line-of-sight details wins.
   shortest.t = 1e8f;
   info->object = nullptr;
   for (S32 detail : mShapeBaseData->LOSDetails)
   {
      mShapeInstance->animateDetail(detail);
      RayInfo hit;
      if (mShapeInstance->castRay(start, end, &hit, detail) && hit.t < shortest.t) shortest = hit;
   }
   if (shortest.t >= 1e8f) return false;
   *info = shortest;
   info->object = this;
   return true;
}

void ShapeBase::buildConvex(const Box3F& box, Convex* convex)
{
   if (!mShapeInstance || !mShapeBaseData) return;
   mConvexList.deleteUnreferenced();

   // The query box is taken into object space and divided by the scale. A world box 4 wide at
   // scale 2 becomes 2 wide, comparable with mObjectBox.
   Box3F local = box;
   mWorldToObject.mul(local);
   const Point3F& s = mObjectScale;
   local.min.set(local.min.x / s.x, local.min.y / s.y, local.min.z / s.z);
   local.max.set(local.max.x / s.x, local.max.y / s.y, local.max.z / s.z);
   if (!local.overlaps(mObjectBox)) return;

   // A hull is added for each collision detail whose scaled world bounds meet the box, unless the
   // working list already holds this object's hull with that index.
   for (U32 i = 0; i < mShapeBaseData->collisionDetails.size(); i++)
   {
      Box3F detailBox = mShapeBaseData->collisionBounds[i];
      detailBox.min.convolve(mObjectScale);
      detailBox.max.convolve(mObjectScale);
      mObjectToWorld.mul(detailBox);
      if (!box.overlaps(detailBox)) continue;
      // Skipped when the detail has no hull (too many vertices or faces).
      if (!mShapeBaseData->shape->getAccelerator(mShapeBaseData->collisionDetails[i])) continue;

      bool listed = false;
      CollisionWorkingList& head = convex->getWorkingList();
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
      {
         Convex* c = node->mConvex;
         if (c->mType == ShapeBaseConvexType && c->mObject == this &&
             static_cast<ShapeBaseConvex*>(c)->hullId == S32(i))
         {
            listed = true;
            break;
         }
      }
      if (listed) continue;

      // The new hull is owned by mConvexList; the working list only refers to it.
      ShapeBaseConvex* hull = new ShapeBaseConvex;
      hull->init(this, S32(i), mShapeBaseData->collisionBounds[i]);
      hull->linkAfter(&mConvexList);
      convex->addToWorkingList(hull);
   }
}

// ---- ghosting -----------------------------------------------------------------------------

namespace
{
// Bits 5, 6 and 8 to 24: everything this class sends.
const U32 ShapeBaseUpdateBits = 0x1ffff60;
// Name, cloak, shield, invincibility and skin.
const U32 SecondGroupBits = 0x1e20;
// Two bits hold the three damage states.
const S32 DamageStateBits = 2;
// Sequence numbers travel in six bits, giving 0 to 63.
const S32 ThreadSequenceBits = 6;
// Only the low three bits of fireCount are sent, and clients compare the counts in that form.
const S32 FireCountBits = 3;
// Mount nodes travel in five bits, giving 0 to 31.
const S32 MountNodeBits = 5;
} // namespace

U32 ShapeBase::packUpdate(NetConnection* con, U32 mask, BitStream* stream)
{
   U32 retMask = Parent::packUpdate(con, mask, stream);

   if (mask & InitialUpdateMask)
   {
      // A first update sends only what is there.
      for (U32 i = 0; i < MaxSoundThreads; i++)
         if (!mSoundThread[i].play) mask &= ~(SoundMaskN << i);
      for (U32 i = 0; i < MaxScriptThreads; i++)
         if (mScriptThread[i].sequence == -1) mask &= ~(ThreadMaskN << i);
      for (U32 i = 0; i < MaxMountedImages; i++)
         if (!mMountedImageList[i].dataBlock) mask &= ~(ImageMaskN << i);
   }

   // One flag covers all of this class's data; when none of its bits is set, nothing more is
   // written.
   if (!stream->writeFlag(mask & ShapeBaseUpdateBits)) return retMask;

   if (stream->writeFlag(mask & DamageMask))
   {
      // Damage goes as a 6-bit fraction of maxDamage clamped to 0..1, and the client multiplies it
      // back by its own maxDamage.
      F32 fraction =
          mShapeBaseData && mShapeBaseData->maxDamage > 0 ? mDamage / mShapeBaseData->maxDamage : 0;
      fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
      stream->writeUnitFloat(fraction, 6);
      stream->writeInt(mDamageState, DamageStateBits);
      stream->writeNormalVector(mDamageDir, 8);
   }

   // Builds the mask of all thread slot bits. With ThreadMaskN = 0x100 and four slots, (0x1000 -
   // 1) & ~0xff gives 0xf00.
   const U32 threadBits = ((ThreadMaskN << MaxScriptThreads) - 1) & ~(ThreadMaskN - 1);
   if (stream->writeFlag(mask & threadBits))
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         const Thread& st = mScriptThread[i];
         // A slot's data is sent only when the slot is marked and holds a sequence; the state
         // takes two bits.
         if (stream->writeFlag(st.sequence != -1 && (mask & (ThreadMaskN << i))))
         {
            stream->writeInt(st.sequence, ThreadSequenceBits);
            stream->writeInt(S32(st.state), 2);
            stream->writeFlag(st.forward);
            stream->writeFlag(st.atEnd);
         }
      }

   const U32 soundBits = ((SoundMaskN << MaxSoundThreads) - 1) & ~(SoundMaskN - 1);
   if (stream->writeFlag(mask & soundBits))
      for (U32 i = 0; i < MaxSoundThreads; i++)
      {
         const Sound& st = mSoundThread[i];
         // A marked slot sends whether it is playing, then the profile id less
         // DataBlockObjectIdFirst in DataBlockIdBits bits.
         if (stream->writeFlag(mask & (SoundMaskN << i)))
            if (stream->writeFlag(st.play && st.profile))
               stream->writeInt(S32(st.profile->getId()) - DataBlockObjectIdFirst, DataBlockIdBits);
      }

   const U32 imageBits = ((ImageMaskN << MaxMountedImages) - 1) & ~(ImageMaskN - 1);
   if (stream->writeFlag(mask & imageBits))
      for (U32 i = 0; i < MaxMountedImages; i++)
      {
         const MountedImage& image = mMountedImageList[i];
         if (!stream->writeFlag(mask & (ImageMaskN << i))) continue;
         if (stream->writeFlag(image.dataBlock))
            stream->writeInt(S32(image.dataBlock->getId()) - DataBlockObjectIdFirst, DataBlockIdBits);
         con->packNetStringHandle(stream, image.skinNameHandle);
         stream->writeFlag(image.wet);
         stream->writeFlag(image.ammo);
         stream->writeFlag(image.loaded);
         stream->writeFlag(image.target);
         stream->writeFlag(image.triggerDown);
         stream->writeInt(S32(image.fireCount & 7), FireCountBits);
         // The firing flag is written only in the first update; unpackUpdate reads it only before
         // the ghost is added.
         if (mask & InitialUpdateMask) stream->writeFlag(isImageFiring(i));
      }

   if (stream->writeFlag(mask & SecondGroupBits))
   {
      if (stream->writeFlag(mask & CloakMask))
      {
         stream->writeFlag(mCloaked);
         // Whether a client controls the object travels with the cloak data.
         stream->writeFlag(getControllingClient() != nullptr);
         // A fade is sent only after its delay has passed, and it arrives as a fresh fade with no
         // delay. Otherwise only whether the object is fully visible is sent.
         if (stream->writeFlag(mFading && mFadeDelay <= mFadeElapsedTime))
         {
            stream->writeFlag(mFadeOut);
            stream->write(mFadeTime);
         }
         else
            stream->writeFlag(mFadeVal == 1.0f);
      }
      if (stream->writeFlag(mask & NameMask)) con->packNetStringHandle(stream, mShapeNameHandle);
      if (stream->writeFlag(mask & ShieldMask))
      {
         stream->writeNormalVector(mShieldNormal, 8);
         stream->writeUnitFloat(getEnergyValue(), 5);
      }
      if (stream->writeFlag(mask & InvincibleMask))
      {
         stream->write(mInvincibleTime);
         stream->write(mInvincibleSpeed);
      }
      if (stream->writeFlag(mask & SkinMask)) con->packNetStringHandle(stream, mSkinNameHandle);
   }

   // A flag says mount data follows. It is then followed by a set flag with a ghost index and
   // node, or a clear flag meaning unmount. A mount with no ghost yet writes one clear flag and
   // keeps MountedMask for the next packet; a first update with no mount writes one clear flag
   // too.
   if (mask & MountedMask)
   {
      if (mMount.object)
      {
         const S32 index = con->getGhostIndex(mMount.object);
         if (stream->writeFlag(index != -1))
         {
            stream->writeFlag(true);
            stream->writeInt(index, NetConnection::GhostIdBitSize);
            stream->writeInt(S32(mMount.node), MountNodeBits);
         }
         else
            // The mount has no ghost here yet: try again with a later packet.
            retMask |= MountedMask;
      }
      else if (mask & InitialUpdateMask)
         stream->writeFlag(false);
      else
      {
         stream->writeFlag(true);
         stream->writeFlag(false);
      }
   }
   else
      stream->writeFlag(false);

   return retMask;
}

void ShapeBase::unpackUpdate(NetConnection* con, BitStream* stream)
{
   Parent::unpackUpdate(con, stream);
   // Stops if the parent has already flagged a bad packet.
   if (NetConnection::getLastError()[0]) return;
   if (!stream->readFlag()) return;

   if (stream->readFlag())
   {
      // Damage is scaled by this client's maxDamage, or by 1 without a block.
      const F32 maxDamage = mShapeBaseData ? mShapeBaseData->maxDamage : 1.0f;
      F32 damage = stream->readUnitFloat(6) * maxDamage;
      damage = damage < 0 ? 0 : (damage > maxDamage ? maxDamage : damage);
      const S32 state = stream->readInt(DamageStateBits);
      // The two-bit field can carry a fourth value; anything past the last state marks the packet
      // invalid.
      if (state >= NumDamageStates)
      {
         NetConnection::setLastError("Invalid packet (damage state).");
         return;
      }
      Point3F dir;
      stream->readNormalVector(&dir, 8);
      const DamageState previous = mDamageState;
      mDamage = damage;
      mDamageState = DamageState(state);
      mDamageDir = dir;
      // Only a change into Destroyed on an object that is already added explodes, so the first
      // update of a wreck does not.
      if (isProperlyAdded() && previous != Destroyed && mDamageState == Destroyed) blowUp();
      updateDamageLevel();
      updateDamageState();
   }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         if (!stream->readFlag()) continue;
         Thread& st = mScriptThread[i];
         const S32 sequence = stream->readInt(ThreadSequenceBits);
         const U32 state = U32(stream->readInt(2));
         const bool forward = stream->readFlag();
         const bool atEnd = stream->readFlag();
         // A sequence the shape lacks, or a state past Pause, rejects the packet before this slot
         // changes.
         if ((mShapeInstance && sequence >= S32(mShapeInstance->getShape()->sequences.size())) ||
             state > Thread::Pause)
         {
            NetConnection::setLastError("Invalid packet (script thread).");
            return;
         }
         st.state = state;
         st.forward = forward;
         st.atEnd = atEnd;
         // If the sequence is unchanged, only the state is applied. A new sequence goes through
         // setThreadSequence without reset, which keeps the received state, direction and end
         // flag.
         if (st.thread && st.sequence == sequence)
            updateThread(st);
         else
            setThreadSequence(i, sequence, false);
      }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxSoundThreads; i++)
      {
         if (!stream->readFlag()) continue;
         Sound& st = mSoundThread[i];
         st.play = stream->readFlag();
         if (st.play)
         {
            // Only the id is kept here; updateAudioState resolves it to a profile, and before the
            // add this waits for onAdd.
            st.profileId = stream->readInt(DataBlockIdBits) + DataBlockObjectIdFirst;
            st.profile = nullptr;
         }
         if (isProperlyAdded()) updateAudioState(st);
      }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxMountedImages; i++)
      {
         if (!stream->readFlag()) continue;
         ShapeBaseImageData* data = nullptr;
         if (stream->readFlag())
         {
            const SimObjectId id = SimObjectId(stream->readInt(DataBlockIdBits) + DataBlockObjectIdFirst);
            // An id that is not an image data block rejects the packet.
            data = dynamic_cast<ShapeBaseImageData*>(Sim::findObject(id));
            if (!data)
            {
               NetConnection::setLastError("Invalid packet (mounted images).");
               return;
            }
         }
         U32 skin = 0;
         con->unpackNetStringHandle(stream, &skin);
         const bool wet = stream->readFlag();
         const bool ammo = stream->readFlag();
         const bool loaded = stream->readFlag();
         const bool target = stream->readFlag();
         const bool triggerDown = stream->readFlag();
         const U32 fireCount = U32(stream->readInt(FireCountBits));

         MountedImage& image = mMountedImageList[i];
         // The image is set again only when its block or skin changes.
         if (image.dataBlock != data || image.skinNameHandle != skin)
            setImage(i, data, skin, loaded, ammo, triggerDown, false);
         // The handle unpacked here is released after setImage has run.
         if (skin && gNetStringTable) gNetStringTable->removeString(skin);
         if (image.dataBlock)
         {
            image.wet = wet;
            image.ammo = ammo;
            image.loaded = loaded;
            image.target = target;
            image.triggerDown = triggerDown;
         }

         if (isProperlyAdded())
         {
            // Once the object is added, a changed low-bit fireCount means the server fired. The
            // image jumps to its fire state and a weapon-fire light restarts its clock.
            if (image.dataBlock && fireCount != image.fireCount)
            {
               image.fireCount = fireCount;
               if (image.dataBlock->fireState >= 0) setImageState(i, U32(image.dataBlock->fireState), true);
               if (image.dataBlock && image.dataBlock->lightType == ShapeBaseImageData::WeaponFireLight)
                  image.lightStart = Sim::getCurrentTime();
            }
            updateImageState(i, 0);
         }
         else
         {
            // Before the add, the extra firing flag of the first update is read, and an image that
            // was firing starts in its fire state.
            const bool firing = stream->readFlag();
            if (image.dataBlock)
            {
               image.fireCount = fireCount;
               if (firing && image.dataBlock->fireState >= 0)
                  setImageState(i, U32(image.dataBlock->fireState), true);
            }
         }
      }

   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         setCloakedState(stream->readFlag());
         mHasControllingClient = stream->readFlag();
         // A received fade starts at once with no delay. Without one, the value is set straight to
         // fully visible or fully hidden.
         if (stream->readFlag())
         {
            mFading = true;
            mFadeOut = stream->readFlag();
            mFadeVal = mFadeOut ? 1.0f : 0.0f;
            stream->read(&mFadeTime);
            mFadeElapsedTime = 0;
            mFadeDelay = 0;
         }
         else
            mFadeVal = stream->readFlag() ? 1.0f : 0.0f;
      }
      if (stream->readFlag())
      {
         U32 name = 0;
         con->unpackNetStringHandle(stream, &name);
         // The new name handle replaces the old one, whose reference is released.
         if (mShapeNameHandle && gNetStringTable) gNetStringTable->removeString(mShapeNameHandle);
         mShapeNameHandle = name;
      }
      if (stream->readFlag())
      {
         Point3F normal;
         stream->readNormalVector(&normal, 8);
         // The shield normal and energy are read only to keep the stream in step; nothing here
         // uses them.
         stream->readUnitFloat(5);
      }
      if (stream->readFlag())
      {
         F32 time = 0, speed = 0;
         stream->read(&time);
         stream->read(&speed);
         // Starts the client-side effect with the received time and speed.
         setupInvincibleEffect(time, speed);
      }
      if (stream->readFlag())
      {
         U32 skin = 0;
         con->unpackNetStringHandle(stream, &skin);
         // With a client skin override, server skins are ignored; any handle not taken is released
         // below.
         if (skin != mSkinNameHandle && !mSkinOverride)
         {
            if (mSkinNameHandle && gNetStringTable) gNetStringTable->removeString(mSkinNameHandle);
            mSkinNameHandle = skin;
            skin = 0;
            if (mShapeInstance && mSkinNameHandle) mShapeInstance->reSkinName(getSkinNameText());
         }
         if (skin && gNetStringTable) gNetStringTable->removeString(skin);
      }
   }

   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         // The index resolves to a ghost on this connection; a missing ghost, or one that is not a
         // ShapeBase, rejects the packet.
         const S32 index = stream->readInt(NetConnection::GhostIdBitSize);
         const U32 node = U32(stream->readInt(MountNodeBits));
         ShapeBase* mount = dynamic_cast<ShapeBase*>(con->resolveGhost(index));
         if (!mount)
         {
            NetConnection::setLastError("Invalid packet from server.");
            return;
         }
         // A mount on itself or on something mounted on it would loop.
         if (mount->isMountedOn(this))
         {
            NetConnection::setLastError("Invalid packet (mount cycle).");
            return;
         }
         // mountObject takes this object off any earlier mount first.
         mount->mountObject(this, node);
      }
      else
         unmount();
   }
}

// ---- control-object data ----------------------------------------------------------------

void ShapeBase::writePacketData(GameConnection* con, BitStream* stream)
{
   Parent::writePacketData(con, stream);
   // Sends the control object's energy (taken through the mount when inherited) and its recharge
   // rate; readPacketData reads them in the same order.
   stream->write(getEnergyLevel());
   stream->write(mRechargeRate);
}

void ShapeBase::readPacketData(GameConnection* con, BitStream* stream)
{
   Parent::readPacketData(con, stream);
   F32 energy = 0;
   stream->read(&energy);
   // Goes through setEnergyLevel, so the value is clamped or passed on to the mount.
   setEnergyLevel(energy);
   stream->read(&mRechargeRate);
}

U32 ShapeBase::getPacketDataChecksum(GameConnection* con)
{
   // The packet data written to a scratch stream, then its CRC-32.
   static U8 buffer[1500];
   BitStream stream(buffer, sizeof(buffer));
   writePacketData(con, &stream);
   const U32 byteCount = stream.getPosition();
   // Takes a CRC-32 over the bytes written, starting from all ones.
   const U32 crc = calculateCRC(0xFFFFFFFF, byteCount, buffer);
   // Only the bytes written are cleared, ready for the next call.
   std::memset(buffer, 0, byteCount);
   return crc;
}
