/*
 * Runs lightning storms across server and clients. On the server, Lightning counts ticks toward
 * its strike rate, picks a random point as fractions of its box, may pick an exposed object there
 * and call the data block's applyDamage script, then posts a LightningStrikeEvent to each client.
 * Each client's ghost turns the fractions back into a world point using its own copy of the
 * position and scale. It then builds jagged bolts from recursive polylines and splits, plays the
 * strike sound and schedules thunder. advanceTime ages the bolts and thunder delays, and
 * renderObject draws camera-facing ribbons with additive blending. LightningData carries the
 * sounds and textures, sent as datablock ids and names.
 */
#include "game/fx/lightning.h"

#include <algorithm>
#include <cstdio>

#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/fx/weatherLightning.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "math/mMath.h"
#include "math/mathUtils.h"
#include "platform/platformGL.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(LightningData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(LightningData,
                "The sounds and picture of a Lightning storm. Its script callback applyDamage(%data, %storm, "
                "%target, %position, %normal) runs on the server when a strike hits an object.");
ImplementNetworkClass(Lightning, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(
    Lightning,
    "A lightning storm over the area of its box (its scale gives the width, depth and height): bolts strike "
    "random points at a steady rate, sometimes hitting an object, with a strike sound and delayed thunder.");
ImplementNetworkClass(LightningStrikeEvent, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient);
ConsoleClassDoc(LightningStrikeEvent,
                "The message by which the server tells a client where a Lightning storm struck and what it "
                "hit, so that the client draws the bolt and plays the sounds.");

// Only used to pick which thunder profile plays; all bolt and strike randomness goes through
// globalRandom.
MRandomLCG gLightningRandom;

namespace
{
// Surfaces a client strike may land on when no target was hit.
const U32 GroundMask = TypeMasks::StaticObjectType | TypeMasks::TerrainObjectType |
                       TypeMasks::InteriorObjectType | TypeMasks::WaterObjectType;
// Object kinds a strike may hit instead of the ground.
const U32 TargetMask =
    TypeMasks::PlayerObjectType | TypeMasks::VehicleObjectType | TypeMasks::DamagableItemObjectType;

// Ghost indices are sent in this many bits, so they range up to 8191.
const S32 GhostIndexBits = 13;

F32 randF()
{
   return globalRandom.randF();
}

// The raw integer times 2^-31.
F32 randUnit()
{
   return F32(F64(globalRandom.nextInt()) * (1.0 / 2147483648.0));
}

// Normalizes a copy, leaving a zero vector as zero so that normalize never divides by zero length.
Point3F unit(const Point3F& v)
{
   Point3F u = v;
   if (!u.isZero()) u.normalize();
   return u;
}
} // namespace

// ---- bolts ---------------------------------------------------------------------------------

void generateLightningPolyline(LightningPolyline* line, const Point3F& start, const Point3F& end, U32 n,
                               F32 chaos)
{
   // The node count is clamped to 2..MaxNodes, so both ends always exist and the array is never
   // overrun. Spacing is length/(n-1): a 100-unit line with n = 5 has seg = 25.
   n = std::min<U32>(std::max<U32>(n, 2), LightningPolyline::MaxNodes);
   line->numNodes = n;
   const Point3F d = end - start;
   const F32 seg = d.len() / F32(n - 1);
   // Each step is between seg and seg/cos(chaos). With chaos 60 that is 25 to 50 units, so a step
   // bent by up to chaos degrees still tends to cover about seg along the line.
   const F32 farStep = seg / mathCos(mDegToRad(chaos));
   line->nodes[0].point = start;
   line->nodes[0].dir = unit(d);
   for (U32 i = 1; i + 1 < n; i++)
   {
      const F32 step = seg + randF() * (farStep - seg);
      // Bends the previous node's heading by up to chaos degrees in any roll. That heading points
      // at the end, so the path keeps homing toward it.
      const Point3F dir = perturbDirection(line->nodes[i - 1].dir, 0, chaos, 0, 360);
      LightningNode& node = line->nodes[i];
      node.point = line->nodes[i - 1].point + dir * step;
      const Point3F toEnd = end - node.point;
      // A node that lands on the end keeps the previous heading rather than normalizing a zero
      // vector.
      node.dir = toEnd.len() < 0.0001f ? line->nodes[i - 1].dir : unit(toEnd);
   }
   // The last node is pinned to the end whatever the random walk did, so the bolt always reaches
   // its target.
   line->nodes[n - 1].point = end;
   line->nodes[n - 1].dir = line->nodes[n - 2].dir;
}

void LightningBolt::generateMinor()
{
   minor.clear();
   // One fine polyline per major segment, running from node i to node i+1. Each one starts where
   // the previous one ended, which renderBolt relies on.
   for (U32 i = 0; i + 1 < major.numNodes; i++)
   {
      minor.push_back(LightningPolyline());
      generateLightningPolyline(&minor.last(), major.nodes[i].point, major.nodes[i + 1].point, numMinorNodes,
                                maxMinorAngle);
   }
}

void LightningBolt::generate()
{
   // The major line must be built first, because generateMinor reads its nodes.
   generateLightningPolyline(&major, startPoint, endPoint, numMajorNodes, maxMajorAngle);
   generateMinor();
}

void LightningBolt::createSplits()
{
   for (U32 i = 0; i + 1 < major.numNodes; i++)
   {
      // Roughly three segments in ten get a side branch, if randUnit spreads evenly over 0..1.
      if (randUnit() > 0.3f) continue;
      const Point3F d = major.nodes[i + 1].point - major.nodes[i].point;
      const Point3F dir = perturbDirection(unit(d), 20, 40, 0, 360);
      // The branch length is 0.5 to 1.5 times the segment length, for randF in 0..1.
      const Point3F end = major.nodes[i].point + dir * ((randF() + 0.5f) * d.len());
      addSplit(major.nodes[i].point, end, 4, width * 0.3f);
   }
}

void LightningBolt::addSplit(const Point3F& start, const Point3F& end, U32 depth, F32 splitWidth)
{
   // Each level stops with about a 0.3 chance, and depth caps the recursion at four levels from
   // createSplits.
   if (depth == 0 || randUnit() > 0.7f) return;
   // Widths shrink by 0.3 per level (2.5, 0.75, 0.225...), so this floor keeps deep branches
   // visible.
   if (splitWidth < 0.75f) splitWidth = 0.75f;
   LightningBolt split;
   split.startPoint = start;
   split.endPoint = end;
   split.width = splitWidth;
   split.numMajorNodes = 3;
   split.maxMajorAngle = 30;
   split.numMinorNodes = 3;
   split.maxMinorAngle = 10;
   // Branches show at once instead of waiting on a start delay.
   split.started = true;
   split.generate();
   // The branch is pushed by value, and its own children also go into this bolt's splits, not the
   // copy's. All branches therefore live in one flat list drawn after the bolt.
   splits.push_back(split);
   const Point3F d = end - start;
   for (U32 child = 0; child < 2; child++)
   {
      const Point3F dir = perturbDirection(unit(d), 10, 45, 0, 360);
      // Two children grow from the branch tip, each bent 10 to 45 degrees from its direction.
      addSplit(end, end + dir * ((randF() + 0.5f) * d.len()), depth - 1, splitWidth * 0.3f);
   }
}

// ---- LightningData -------------------------------------------------------------------------

LightningData::LightningData() : strikeSound(nullptr), strikeSoundId(-1), numThunders(0)
{
   // An id of -1 means no sound. unpackData fills the ids and onAdd turns them into profiles.
   for (U32 i = 0; i < MaxThunders; i++)
   {
      thunderSounds[i] = nullptr;
      thunderSoundIds[i] = -1;
   }
   for (U32 i = 0; i < MaxTextures; i++)
      strikeTextureNames[i] = nullptr;
}

void LightningData::initPersistFields()
{
   Parent::initPersistFields();
   addField("strikeSound", TypeAudioProfilePtr, Offset(strikeSound, LightningData), 1, nullptr,
            "AudioProfile played where a bolt strikes.");
   addField("thunderSounds", TypeAudioProfilePtr, Offset(thunderSounds, LightningData), MaxThunders, nullptr,
            "Up to eight AudioProfiles of thunder; one is picked at random for each strike and delayed by "
            "the distance to the listener.");
   addField("strikeTextures", TypeString, Offset(strikeTextureNames, LightningData), MaxTextures, nullptr,
            "Up to eight pictures for the bolts; the first one is drawn.");
}

bool LightningData::onAdd()
{
   if (!Parent::onAdd()) return false;
   // On a client, pointers are still null after unpackData; here the received ids are resolved. A
   // missing datablock leaves that slot null and is only reported.
   for (U32 i = 0; i < MaxThunders; i++)
      if (!thunderSounds[i] && thunderSoundIds[i] != -1)
      {
         thunderSounds[i] =
             dynamic_cast<AudioProfile*>(SimDataBlock::findById(SimObjectId(thunderSoundIds[i])));
         if (!thunderSounds[i])
            Con::errorf("LightningData::onAdd: Invalid packet, bad datablockId(sound: %d",
                        thunderSoundIds[i]);
      }
   if (!strikeSound && strikeSoundId != -1)
   {
      strikeSound = dynamic_cast<AudioProfile*>(SimDataBlock::findById(SimObjectId(strikeSoundId)));
      if (!strikeSound)
         Con::errorf("LightningData::onAdd: Invalid packet, bad datablockId(sound: %d", strikeSoundId);
   }
   return true;
}

void LightningData::packData(BitStream* stream)
{
   Parent::packData(stream);
   // Ids are sent as offsets from DataBlockObjectIdFirst in 10 bits, so they must fall within 1024
   // of it. The field order must match unpackData.
   for (U32 i = 0; i < MaxThunders; i++)
      if (stream->writeFlag(thunderSounds[i] != nullptr))
         stream->writeInt(S32(thunderSounds[i]->getId() - DataBlockObjectIdFirst), 10);
   for (U32 i = 0; i < MaxTextures; i++)
      stream->writeString(strikeTextureNames[i] ? strikeTextureNames[i] : "");
   if (stream->writeFlag(strikeSound != nullptr))
      stream->writeInt(S32(strikeSound->getId() - DataBlockObjectIdFirst), 10);
}

void LightningData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   for (U32 i = 0; i < MaxThunders; i++)
      thunderSoundIds[i] = stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : -1;
   for (U32 i = 0; i < MaxTextures; i++)
   {
      InternedString name = stream->readInternedString(true);
      // A peer's name must not reach outside the resource tree.
      if (name && name[0] && !ResourceManager::isSafeFileName(name))
      {
         NetConnection::setLastError("Invalid packet.");
         // Stops reading at the first unsafe name, and the later fields are not read.
         return;
      }
      strikeTextureNames[i] = name;
   }
   strikeSoundId = stream->readFlag() ? stream->readInt(10) + DataBlockObjectIdFirst : -1;
}

bool LightningData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Only the server checks names it will send to clients.
   if (server && !ResourceManager::checkSentFileNames("LightningData", strikeTextureNames, MaxTextures, errorBuffer,
                                                      PreloadErrorBufferSize))
      return false;
   // Sorting pointers in descending order moves every null slot behind the set ones, so
   // numThunders counts the profiles set, wherever they sat in the field.
   std::sort(thunderSounds, thunderSounds + MaxThunders,
             [](AudioProfile* a, AudioProfile* b) { return a > b; });
   numThunders = 0;
   while (numThunders < MaxThunders && thunderSounds[numThunders])
      numThunders++;
   // Textures are loaded only where they are drawn, on clients. An empty name leaves the slot
   // unloaded.
   if (!server)
      for (U32 i = 0; i < MaxTextures; i++)
         if (strikeTextureNames[i] && strikeTextureNames[i][0])
            strikeTextures[i].set(strikeTextureNames[i], HeldMipTexture, false);
   return true;
}

// ---- Lightning -----------------------------------------------------------------------------

Lightning::Lightning()
    : mStrikesPerMinute(12), mStrikeWidth(2.5f), mStrikeRadius(20.0f), mColor(1, 1, 1, 1),
      mFadeColor(0.1f, 0.1f, 1, 1), mChanceToHitTarget(0.5f), mBoltStartRadius(20.0f), mUseFog(true),
      mData(nullptr), mStrikeAccumulator(0), mStrikesMade(0)
{
   // ScopeAlways ghosts the storm to every client whatever its position, so strike events can
   // always resolve it.
   mNetFlags |= Ghostable | ScopeAlways;
   mTypeMask |= TypeMasks::StaticObjectType | TypeMasks::EnvironmentObjectType;
   // The default storm covers 512 by 512 units and is 300 units tall. The scale is the area's
   // size, not a shape scale.
   mObjectScale.set(512, 512, 300);
}

Lightning::~Lightning()
{
   for (LightningStrike* strike : mStrikes)
      delete strike;
   mStrikes.clear();
}

void Lightning::initPersistFields()
{
   Parent::initPersistFields();
   addGroup("Strikes");
   addField("strikesPerMinute", TypeS32, Offset(mStrikesPerMinute, Lightning), 1, nullptr,
            "Number of strikes per minute at random points of the storm's area; 0 for none. At most one "
            "strike falls per tick (32 ms, about 1875 a minute). A negative value is raised to 0 with a "
            "console warning.");
   addField("strikeWidth", TypeF32, Offset(mStrikeWidth, Lightning), 1, nullptr, "Width of a bolt in units.");
   addField(
       "strikeRadius", TypeF32, Offset(mStrikeRadius, Lightning), 1, nullptr,
       "Distance in units around a strike's point within which an object under open sky may be hit instead.");
   endGroup("Strikes");
   addGroup("Colors");
   addField("color", TypeColorF, Offset(mColor, Lightning), 1, nullptr,
            "Colour of a bolt while it is bright.");
   addField("fadeColor", TypeColorF, Offset(mFadeColor, Lightning), 1, nullptr,
            "Colour of a bolt while it fades.");
   endGroup("Colors");
   addGroup("Bolts");
   addField("chanceToHitTarget", TypeF32, Offset(mChanceToHitTarget, Lightning), 1, nullptr,
            "Chance, 0 to 1, that a strike hits an object found near its point; players nobody controls are "
            "spared.");
   addField(
       "boltStartRadius", TypeF32, Offset(mBoltStartRadius, Lightning), 1, nullptr,
       "Distance in units around the point above the strike from which bolts start at the top of the storm.");
   addField("useFog", TypeBool, Offset(mUseFog, Lightning), 1, nullptr,
            "Let the scene's fog dim distant bolts.");
   endGroup("Bolts");
}

bool Lightning::onNewDataBlock(GameBaseData* dataBlock)
{
   LightningData* data = dynamic_cast<LightningData*>(dataBlock);
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mData = data;
   scriptOnNewDataBlock();
   return true;
}

bool Lightning::onAdd()
{
   if (!Parent::onAdd()) return false;
   lightningRaiseRate(mStrikesPerMinute, "Lightning::onAdd");
   // A unit box, so that the scale alone makes the world box the storm's area.
   mObjectBox.min.set(-0.5f, -0.5f, -0.5f);
   mObjectBox.max.set(0.5f, 0.5f, 0.5f);
   resetWorldBox();
   addToScene();
   return true;
}

void Lightning::onRemove()
{
   removeFromScene();
   Parent::onRemove();
}

U32 Lightning::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   // Every setting is sent together whenever either mask bit is raised. The order must match
   // unpackUpdate.
   if (stream->writeFlag(mask & (SettingsMask | ExtendedInfoMask)))
   {
      stream->writePoint3F(getTransformPosition());
      stream->writePoint3F(mObjectScale);
      stream->write(mStrikeWidth);
      stream->write(mChanceToHitTarget);
      stream->write(mStrikeRadius);
      stream->write(mBoltStartRadius);
      stream->write(mColor.red);
      stream->write(mColor.green);
      stream->write(mColor.blue);
      stream->write(mFadeColor.red);
      stream->write(mFadeColor.green);
      stream->write(mFadeColor.blue);
      // The bool is sent as a byte, and any nonzero value reads back as true.
      stream->write(U8(mUseFog ? 1 : 0));
      stream->write(mStrikesPerMinute);
   }
   return result;
}

void Lightning::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (!stream->readFlag()) return;
   Point3F position;
   stream->readPoint3F(&position);
   stream->readPoint3F(&mObjectScale);
   stream->read(&mStrikeWidth);
   stream->read(&mChanceToHitTarget);
   stream->read(&mStrikeRadius);
   stream->read(&mBoltStartRadius);
   stream->read(&mColor.red);
   stream->read(&mColor.green);
   stream->read(&mColor.blue);
   stream->read(&mFadeColor.red);
   stream->read(&mFadeColor.green);
   stream->read(&mFadeColor.blue);
   U8 fog = 0;
   stream->read(&fog);
   mUseFog = fog != 0;
   stream->read(&mStrikesPerMinute);
   // Position is applied after all fields are read, via setPosition, so the world box follows.
   setPosition(position);
}

void Lightning::processTick(const Move* move)
{
   Parent::processTick(move);
   // Only the server decides when strikes happen; clients draw them when events arrive.
   if (isGhost()) return;
   if (lightningStrikeDue(mStrikeAccumulator, mStrikesPerMinute)) strikeRandomPoint();
}

namespace
{
void collectTarget(SceneObject* object, void* data)
{
   static_cast<Vector<SceneObject*>*>(data)->push_back(object);
}

// Each connection in the client group gets its own event with the same fractions and target.
void postToClients(Lightning* storm, SceneObject* target, F32 x, F32 y)
{
   if (SimGroup* clients = Sim::getClientGroup())
      for (SimObject* member : *clients)
         if (NetConnection* connection = dynamic_cast<NetConnection*>(member))
            connection->postNetEvent(new LightningStrikeEvent(storm, target, x, y));
}
} // namespace

SceneObject* Lightning::findTarget(const Point3F& p)
{
   const Point3F position = getTransformPosition();
   // The search box spans strikeRadius around p in x and y and the storm's full height in z.
   const F32 top = position.z + mObjectScale.z / 2;
   const F32 bottom = position.z - mObjectScale.z / 2;
   Box3F area;
   area.min.set(p.x - mStrikeRadius, p.y - mStrikeRadius, bottom);
   area.max.set(p.x + mStrikeRadius, p.y + mStrikeRadius, top);
   Vector<SceneObject*> found;
   gServerContainer.findObjects(area, TargetMask, collectTarget, &found);

   SceneObject* best = nullptr;
   F32 bestZ = 0;
   for (SceneObject* object : found)
   {
      const Point3F c = object->getWorldBox().getCenter();
      RayInfo hit;
      // Open sky above: the first thing the ray meets is the object itself.
      if (!gServerContainer.castRay(Point3F(c.x, c.y, top), Point3F(c.x, c.y, bottom), 0xFFFFFFFF, &hit) ||
          hit.object != object)
         continue;
      // Among exposed objects, the one with the highest box centre wins. Ties keep the first one
      // found.
      if (!best || c.z > bestZ)
      {
         best = object;
         bestZ = c.z;
      }
   }
   return best;
}

void Lightning::strikeRandomPoint()
{
   const F32 u = randF();
   const F32 v = randF();
   const Point3F position = getTransformPosition();
   // u and v are fractions of the area: with u = 0.75 and scale x 512, x = centre + 128. The
   // fractions, not the point, go to clients.
   const Point3F p(position.x + (u - 0.5f) * mObjectScale.x, position.y + (v - 0.5f) * mObjectScale.y,
                   position.z);
   mStrikesMade++;

   // applyDamage's script may delete the target or the storm.
   SimObjectPtr<SceneObject> target;
   if (SceneObject* candidate = findTarget(p))
   {
      // A player nobody controls (an AI) is spared.
      GameBase* game = dynamic_cast<GameBase*>(candidate);
      const bool uncontrolledPlayer = (candidate->getTypeMask() & TypeMasks::PlayerObjectType) &&
                                      (!game || !game->getControllingClient());
      // A strike on a spared player or a failed roll lands on the ground at p instead.
      if (randF() <= mChanceToHitTarget && !uncontrolledPlayer)
      {
         target = candidate;
         if (mData)
         {
            const Point3F c = candidate->getWorldBox().getCenter();
            char position[96];
            // Script arguments are strings: the object's box centre as "x y z" and both ids as
            // unsigned numbers.
            std::snprintf(position, sizeof(position), "%g %g %g", c.x, c.y, c.z);
            char stormId[16];
            char targetId[16];
            std::snprintf(stormId, sizeof(stormId), "%u", getId());
            std::snprintf(targetId, sizeof(targetId), "%u", candidate->getId());
            // The hold keeps this storm allocated while the script runs, so isRemoved can still be
            // asked afterwards.
            SimObjectHold hold(this);
            Con::executef(mData, 5, "applyDamage", stormId, targetId, position, "0 0 1");
            if (isRemoved()) return;
         }
      }
   }
   postToClients(this, target, u, v);
}

void Lightning::warningFlashes()
{
   // No point is chosen: the flashes land at the storm's centre.
   postToClients(this, nullptr, 0.5f, 0.5f);
}

void Lightning::processStrike(SceneObject* target, F32 x, F32 y)
{
   // Strikes and thunders are capped by the larger of the two queues. Over the limit the strike is
   // dropped with no bolt or sound.
   if (!lightningHasRoom(getMax(mStrikes.size(), mThunders.size()), &mStrikeLimitWarned, "Lightning")) return;
   const Point3F position = getTransformPosition();
   const F32 top = position.z + mObjectScale.z / 2;
   const F32 bottom = position.z - mObjectScale.z / 2;
   Point3F p;
   if (target)
      p = target->getWorldBox().getCenter();
   else
   {
      // Same fraction-to-point mapping as strikeRandomPoint, applied with this client's position
      // and scale.
      p.set(position.x + (x - 0.5f) * mObjectScale.x, position.y + (y - 0.5f) * mObjectScale.y, 0);
      RayInfo hit;
      // Drops a ray from the storm's top to its bottom to find the ground.
      if (gClientContainer.castRay(Point3F(p.x, p.y, top), Point3F(p.x, p.y, bottom), GroundMask, &hit))
         p.z = hit.point.z;
      else if (SceneTerrainQuery* terrain = gClientSceneGraph ? dynamic_cast<SceneTerrainQuery*>(
                                                                    gClientSceneGraph->getCurrentTerrain())
                                                              : nullptr)
      {
         // Fallback when the ray meets nothing: the point is moved into the terrain block's own
         // space and its height sampled. If that also fails, z stays 0.
         SceneObject* block = gClientSceneGraph->getCurrentTerrain();
         Point3F local = p;
         block->getWorldTransform().mulP(local);
         F32 height = 0;
         if (terrain->getSceneHeight(Point2F(local.x, local.y), &height))
            p.z = height + block->getTransformPosition().z;
      }
   }

   LightningStrike* strike = new LightningStrike;
   strike->x = p.x;
   strike->y = p.y;
   // Newest strikes go to the front of the list.
   mStrikes.push_front(strike);
   for (LightningBolt& bolt : strike->bolts)
   {
      const F32 r = mBoltStartRadius;
      // Each bolt starts at a random spot in a square of side 2r centred above the strike and at
      // the storm's top, so the bolts converge on p.
      const F32 dy = -r + 2 * r * randF();
      const F32 dx = -r + 2 * r * randF();
      bolt.startPoint.set(p.x + dx, p.y + dy, top);
      bolt.endPoint = p;
      bolt.width = mStrikeWidth;
      bolt.generate();
      bolt.createSplits();
      // Staggers the bolts over the first quarter second.
      bolt.startDelay = randF() * 0.25f;
   }

   GameConnection* connection = GameConnection::getServerConnection();
   ShapeBase* camera = connection ? connection->getCameraObject() : nullptr;
   if (mData && mData->numThunders > 0 && camera)
   {
      MatrixF eye;
      camera->getEyeTransform(&eye);
      const Point3F c = eye.getPosition();
      // The thunder delay is the horizontal camera distance times 0.0030303, so 660 units waits
      // 2.0 s. It is capped at MaxThunderDelay hundredths of a second.
      const F32 delay = getMin(mathSqrt((c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y)) * 0.0030303f,
                               F32(MaxThunderDelay) / 100.0f);
      // Very short delays play the thunder at once rather than queuing it for a frame.
      if (delay <= 0.03f)
         playThunder();
      else
         mThunders.push_front(delay);
   }
   if (mData && mData->strikeSound)
   {
      MatrixF at(true);
      at.setPosition(p);
      alxPlayProfile(mData->strikeSound, &at);
   }
}

void Lightning::playThunder()
{
   if (!mData || mData->numThunders == 0) return;
   // Picks only among the first numThunders slots, which preload made the non-null ones.
   const U32 pick = gLightningRandom.nextInt() % mData->numThunders;
   alxPlayProfile(mData->thunderSounds[pick]);
}

void Lightning::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   for (U32 i = 0; i < mStrikes.size();)
   {
      LightningStrike* strike = mStrikes[i];
      for (LightningBolt& bolt : strike->bolts)
      {
         bolt.elapsed += dt;
         if (bolt.elapsed > bolt.brightTime)
         {
            bolt.fading = true;
            bolt.fade = (bolt.elapsed + bolt.brightTime) / bolt.fadeTime;
         }
         // A bolt's elapsed time restarts from zero when its start delay passes, so brightTime and
         // fadeTime count from when it appears.
         if (!bolt.started && bolt.elapsed > bolt.startDelay)
         {
            bolt.started = true;
            bolt.elapsed = 0;
            bolt.fading = false;
         }
      }
      strike->elapsed += dt;
      if (strike->elapsed > strike->lifetime)
      {
         delete strike;
         // The strike is erased without advancing i, so the next entry, now at i, is not skipped.
         mStrikes.erase(i);
         continue;
      }
      i++;
   }
   for (U32 i = 0; i < mThunders.size();)
   {
      mThunders[i] -= dt;
      // Each thunder counts down its own delay and plays once when it reaches zero.
      if (mThunders[i] <= 0)
      {
         mThunders.erase(i);
         playThunder();
         continue;
      }
      i++;
   }
}

// ---- drawing -------------------------------------------------------------------------------

bool Lightning::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // The image is queued once per scene state and key, however many zones the storm touches.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      image->translucent = true;
      image->sortType = SceneRenderImage::SortByPoint;
      // Translucent images are sorted by this reference point so they blend in depth order.
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
   }
   return false;
}

void Lightning::renderObject(SceneState* state, SceneRenderImage*)
{
   GLint viewport[4];
   // The viewport and projection are saved here and restored at the end, because
   // setupObjectProjection may change them.
   glGetIntegerv(GL_VIEWPORT, viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);

   glDisable(GL_CULL_FACE);
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   // Additive blending: overlapping bolts brighten each other. Depth writes are off so translucent
   // bolts never hide one another.
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glDepthMask(GL_FALSE);
   // Fog needs both extensions and neither disable preference set.
   const bool fog = mUseFog && gGLState.multitextureSupported && gGLState.fogCoordSupported &&
                    !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture") &&
                    !Con::getBoolVariable("$pref::OpenGL::disableEXTFogCoord");
   if (fog)
   {
      glEnable(GL_FOG);
      glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
      ColorF colour = state->getFogColor();
      const GLfloat fogColour[4] = {colour.red, colour.green, colour.blue, 0.5f};
      glFogfv(GL_FOG_COLOR, fogColour);
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, 0.0f);
      glFogf(GL_FOG_END, 1.0f);
   }

   const Point3F camera = state->getCameraPosition();
   // With no data block, texture 0 is bound and bolts draw untextured.
   const U32 texture = mData ? mData->strikeTextures[0].getGLName() : 0;
   for (LightningStrike* strike : mStrikes)
   {
      glBindTexture(GL_TEXTURE_2D, texture);
      for (LightningBolt& bolt : strike->bolts)
      {
         if (bolt.fading)
            glColor4f(mFadeColor.red, mFadeColor.green, mFadeColor.blue, bolt.alpha());
         else
            glColor4f(mColor.red, mColor.green, mColor.blue, mColor.alpha);
         renderBolt(bolt, camera);
      }
   }

   glDepthMask(GL_TRUE);
   glDisable(GL_FOG);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   // Puts back the GL state changed above for the rest of the scene.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Lightning::renderBolt(LightningBolt& bolt, const Point3F& camera)
{
   // Bolts still in their start delay draw nothing.
   if (!bolt.started) return;
   // Bright bolts flicker: fresh fine detail every frame.
   if (!bolt.fading) bolt.generateMinor();
   // All fine polylines of a bolt go into one strip.
   glBegin(GL_TRIANGLE_STRIP);
   for (U32 l = 0; l < bolt.minor.size(); l++)
   {
      const LightningPolyline& line = bolt.minor[l];
      const bool lastLine = l + 1 == bolt.minor.size();
      // Every line but the last skips its final node, which is the same point as the next line's
      // first node. This avoids a doubled vertex pair in the strip.
      const U32 count = lastLine ? line.numNodes : line.numNodes - 1;
      for (U32 k = 0; k < count; k++)
      {
         const Point3F& node = line.nodes[k].point;
         // The tangent looks ahead to the next node, or back from the last node.
         Point3F t = k + 1 < line.numNodes ? line.nodes[k + 1].point - node
                                           : node - line.nodes[k > 0 ? k - 1 : 0].point;
         t = unit(t);
         // Perpendicular to both the view ray and the tangent, so the ribbon faces the camera and
         // is bolt.width wide.
         const Point3F side = unit(mCross(node - camera, t)) * (bolt.width / 2);
         // The u coordinate counts nodes, so the texture repeats once per segment along the bolt.
         glTexCoord2f(F32(k), 1);
         glVertex3f(node.x - side.x, node.y - side.y, node.z - side.z);
         glTexCoord2f(F32(k), 0);
         glVertex3f(node.x + side.x, node.y + side.y, node.z + side.z);
      }
   }
   glEnd();
   for (LightningBolt& split : bolt.splits)
   {
      // Branches fade with their parent bolt, and keep fading once it has begun.
      if (bolt.fading) split.fading = true;
      renderBolt(split, camera);
   }
}

// ---- LightningStrikeEvent ------------------------------------------------------------------

LightningStrikeEvent::LightningStrikeEvent(Lightning* storm, SceneObject* target, F32 x, F32 y)
    : mStorm(storm), mTarget(target), mX(x), mY(y)
{
}

void LightningStrikeEvent::pack(NetConnection* connection, BitStream* stream)
{
   const S32 index = mStorm ? connection->getGhostIndex(mStorm) : -1;
   // If this connection has not ghosted the storm, only a false flag is sent and the client
   // ignores the event.
   if (!stream->writeFlag(index >= 0)) return;
   stream->writeInt(index, GhostIndexBits);
   // Fractions are sent in 10 bits, about 1/1023 steps, which is roughly half a unit across 512
   // units.
   stream->writeUnitFloat(mX, 10);
   stream->writeUnitFloat(mY, 10);
   // The target is optional. An object not ghosted to this client is sent as no target, so the
   // bolt hits the ground there.
   const S32 target = mTarget ? connection->getGhostIndex(mTarget) : -1;
   if (stream->writeFlag(target >= 0)) stream->writeInt(target, GhostIndexBits);
}

void LightningStrikeEvent::unpack(NetConnection* connection, BitStream* stream)
{
   if (!stream->readFlag()) return;
   // resolveGhost answers null for an index past the ghost table.
   mStorm = dynamic_cast<Lightning*>(connection->resolveGhost(stream->readInt(GhostIndexBits)));
   mX = stream->readUnitFloat(10);
   mY = stream->readUnitFloat(10);
   if (stream->readFlag())
   {
      mTarget = dynamic_cast<SceneObject*>(connection->resolveGhost(stream->readInt(GhostIndexBits)));
      if (!mTarget) Con::errorf("LightningStrikeEvent::unpack: could not resolve target ghost properly");
   }
}

void LightningStrikeEvent::process(NetConnection*)
{
   // If the storm's ghost did not resolve, the strike is dropped.
   if (mStorm) mStorm->processStrike(mTarget, mX, mY);
}

// ---- console -------------------------------------------------------------------------------

ConsoleMethod(Lightning, warningFlashes, void, 2, 2,
              "()On the server: flashes the sky on every client without a strike.")
{
   // Both methods act only on the server object; calls on a ghost do nothing.
   if (!object->isGhost()) object->warningFlashes();
}

ConsoleMethod(Lightning, strikeRandomPoint, void, 2, 2,
              "()On the server: strikes one random point of the storm's area.")
{
   if (!object->isGhost()) object->strikeRandomPoint();
}

ConsoleMethod(Lightning, strikeObject, void, 3, 3, "(ShapeBase id)")
{
   // Resolved only; striking it is left to scripts.
   if (!object->isGhost()) (void)dynamic_cast<ShapeBase*>(Sim::findObject(argv[2]));
}

// Script callbacks made here, for the scripting reference.
ConsoleCallbackDoc(LightningData, applyDamage, "%this, %lightning, %target, %position, %normal",
                   "the data block of the Lightning",
                   "On the server, when a random strike hits an object (chanceToHitTarget; never a player "
                   "nobody controls); %position is the centre of the object's box, %normal is \"0 0 1\". The "
                   "engine applies no damage itself.");
