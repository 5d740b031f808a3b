/*
 * Places, ages, fades and draws flat textured marks on the client. DecalData describes a kind of
 * mark (half sizes, texture, blend, life span); DecalManager takes instances from a pooled free
 * list, sets their four corners from a position and axes, and keeps them in mDecals.
 * prepRenderImage queues one translucent render image per scene pass and ages the decals, which
 * removes expired ones, fades the rest and regroups them by data after additions; renderObject
 * then draws them with drawDecals. The global gDecalManager is what the static removal functions,
 * addOwnedDecal, the console functions and DecalData's destructor use. The console functions parse
 * script vectors and route to addOrientedDecal.
 */
#include "sceneGraph/decalManager.h"

#include "collision/collision.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "platform/platformGL.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

#include <algorithm>
#include <cstdio>

DecalManager* gDecalManager = nullptr;

bool DecalManager::smDecalsOn = true;
// Zero or less stops new decals being made.
S32 DecalManager::smMaxNumDecals = 256;
// Read once by each DecalData's constructor as its default life span.
S32 DecalManager::smDecalTimeout = 5000;

namespace
{
const F32 kSurfaceLift = 0.008f; // keeps the quad off the surface it lies on
const U32 kDropMask = 12;        // TerrainObjectType | InteriorObjectType
const U32 kTextureType = 4;

// A zero vector is left as it is, avoiding a division by zero.
void normalizeIfLong(Point3F& v)
{
   if (!v.isZero()) v *= 1.0f / v.len();
}
} // namespace

// ---------------------------------------------------------------------------
// DecalData

ImplementNetworkClass(DecalData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(DecalData, "What a decal looks like and how long it stays: a textured mark laid flat on "
                           "terrain or an interior (bullet hole, scorch, footprint). Give it to a "
                           "projectile, a player's footprints or a qkDecalProjector.");

DecalData::DecalData()
    : sizeX(1.0f), sizeY(1.0f), textureName(gStringTable->insert("")), selfIlluminated(false),
      lifeSpan(DecalManager::smDecalTimeout)
{
}

DecalData::~DecalData()
{
   // Decals point at their data, so they are removed before the data goes away.
   if (gDecalManager) DecalManager::removeDecalsOfData(this);
}

void DecalData::initPersistFields()
{
   addField("sizeX", TypeF32, Offset(sizeX, DecalData), 1, nullptr,
            "Half the decal's width in world units: the mark reaches this far to each side of its centre.");
   addField(
       "sizeY", TypeF32, Offset(sizeY, DecalData), 1, nullptr,
       "Half the decal's length in world units: the mark reaches this far ahead of and behind its centre.");
   addField("textureName", TypeFilename, Offset(textureName, DecalData), 1, nullptr,
            "The decal's texture; its alpha gives the mark's shape.");
   addField("SelfIlluminated", TypeBool, Offset(selfIlluminated, DecalData), 1, nullptr,
            "Draw the decal added to what lies beneath (glowing, unaffected by dark surfaces) instead of "
            "blended over it.");
   addField("LifeSpan", TypeS32, Offset(lifeSpan, DecalData), 1, nullptr,
            "Time in milliseconds the decal stays; it fades out over the last quarter of that time. The "
            "default is $pref::Decal::decalTimeout (5000) as it was when the data block was made.");
}

// sizeX and sizeY as 32-bit floats, the texture name (at most 255
// characters), SelfIlluminated as a byte, LifeSpan as 32 bits.
void DecalData::packData(BitStream* stream)
{
   // unpackData reads the same fields in the same order.
   stream->write(sizeX);
   stream->write(sizeY);
   stream->writeString(textureName ? textureName : "", 255);
   stream->write(U8(selfIlluminated ? 1 : 0));
   stream->write(lifeSpan);
}

void DecalData::unpackData(BitStream* stream)
{
   stream->read(&sizeX);
   stream->read(&sizeY);
   // 256 bytes hold the 255 characters packData allows plus the terminator.
   char name[256];
   stream->readString(name);
   textureName = gStringTable->insert(name);
   U8 flag = 0;
   // selfIlluminated keeps its old value when the byte cannot be read.
   if (stream->read(&flag)) selfIlluminated = flag != 0;
   stream->read(&lifeSpan);
}

bool DecalData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // Negative half sizes are clamped to 0; only sizeX warns.
   if (sizeX < 0.0f)
   {
      Con::warnf("%sDecalData::preload: sizeX < 0", Con::getScriptLocationPrefix());
      sizeX = 0.0f;
   }
   if (sizeY < 0.0f) sizeY = 0.0f;
   if (!textureName || !textureName[0])
   {
      Con::errorf("No texture name for decal!");
      return false;
   }
   // The server needs no texture, so loading stops here for it.
   if (server) return true;
   // The name may come from a server: only files inside the resource tree.
   if (!ResourceManager::isSafeFileName(textureName) || !textureHandle.set(textureName, kTextureType))
   {
      Con::errorf("Unable to load texture: %s for decal!", textureName);
      return false;
   }
   return true;
}

// ---------------------------------------------------------------------------
// TypeDecalDataPtr

S32 TypeDecalDataPtr = -1;

namespace
{
// Console type for DecalData pointer fields: script text is a datablock name looked up with
// Sim::findObject.
class ConsoleTypeDecalDataPtr : public ConsoleBaseType
{
public:
   ConsoleTypeDecalDataPtr() : ConsoleBaseType(S32(sizeof(DecalData*)), &TypeDecalDataPtr, "TypeDecalDataPtr")
   {
   }

   // More than one argument is refused and the pointer left as it was. Otherwise it is cleared
   // first, so an empty string gives null, and a name that finds nothing or a non-DecalData object
   // also gives null, with a report.
   void setData(void* dptr, S32 argc, const char** argv, const EnumValueTable*, U32) override
   {
      if (argc != 1)
      {
         Con::printf("Cannot set multiple args to a single pointer.");
         return;
      }
      DecalData** value = static_cast<DecalData**>(dptr);
      *value = nullptr;
      if (argv[0] && argv[0][0])
      {
         *value = dynamic_cast<DecalData*>(Sim::findObject(argv[0]));
         if (!*value)
            SimDataBlock::reportNotOfClass(argv[0], "DecalData");
      }
   }

   const char* getData(void* dptr, const EnumValueTable*, U32) override
   {
      DecalData* value = *static_cast<DecalData**>(dptr);
      // Null or unnamed data reads back as an empty string.
      return value && value->getName() ? value->getName() : "";
   }

   const char* getTypeClassName() override { return "DecalData"; }
   bool isDatablock() override { return true; }
   SimObject* getDataBlock(void* dptr) override { return *static_cast<DecalData**>(dptr); }
};

ConsoleTypeDecalDataPtr gConsoleTypeDecalDataPtrInstance;
} // namespace

// ---------------------------------------------------------------------------
// DecalManager

ImplementConsoleClass(DecalManager);
ConsoleClassDoc(DecalManager, "Owns every decal placed on a client: it ages them, fades them out over the "
                              "last quarter of their life, makes room by removing the one closest to its end "
                              "when $pref::Decal::maxNumDecals is reached, and draws them over the scene. The "
                              "engine makes the only one at start, and restartDecalManager() makes it anew "
                              "(dropping every decal); one made with new in script places and draws nothing.");

DecalManager::DecalManager() : mFreeList(nullptr), mDirty(false)
{
   // The box spans 1e7 in every direction so the manager is never culled.
   mTypeMask |= DecalTypeMask;
   // Always in view.
   mObjectBox.min.set(-1e7f, -1e7f, -1e7f);
   mObjectBox.max.set(1e7f, 1e7f, 1e7f);
   mWorldBox = mObjectBox;
}

DecalManager::~DecalManager()
{
   // Instances live inside these blocks, so freeing the blocks frees every decal.
   for (DecalInstance* block : mBlocks)
      delete[] block;
}

void DecalManager::consoleInit()
{
   Con::addVariable("$pref::decalsOn", TypeBool, &smDecalsOn);
   Con::addVariable("$pref::Decal::maxNumDecals", TypeS32, &smMaxNumDecals);
   Con::addVariable("$pref::Decal::decalTimeout", TypeS32, &smDecalTimeout);
}

// When the free list is empty a new block of BlockSize instances is chained into it. Each fresh
// decal starts fully opaque, owned by nobody and timed from now.
DecalInstance* DecalManager::allocDecal(DecalData* data)
{
   if (!mFreeList)
   {
      DecalInstance* block = new DecalInstance[BlockSize];
      mBlocks.push_back(block);
      for (U32 i = 0; i + 1 < BlockSize; i++)
         block[i].next = &block[i + 1];
      block[BlockSize - 1].next = nullptr;
      mFreeList = block;
   }
   DecalInstance* decal = mFreeList;
   mFreeList = decal->next;
   decal->next = nullptr;
   decal->data = data;
   decal->owner = nullptr;
   decal->allocTime = Platform::getVirtualTimeMs();
   decal->fade = 1.0f;
   return decal;
}

void DecalManager::freeDecal(DecalInstance* decal)
{
   // The instance goes back onto the free list; its memory stays in its block.
   decal->next = mFreeList;
   mFreeList = decal;
}

// False only when decals are disabled. When full, removes the decal with the least time left
// (lifeSpan + allocTime - now), in 64 bits so expired decals go negative: at now 9000, a 5000 ms
// decal from 3000 has -1000 left and goes before one from 8000 with 4000 left.
bool DecalManager::makeRoom()
{
   if (smMaxNumDecals <= 0) return false;
   if (mDecals.size() < U32(smMaxNumDecals)) return true;
   const U32 now = Platform::getVirtualTimeMs();
   U32 victim = 0;
   S64 least = 0;
   for (U32 i = 0; i < mDecals.size(); i++)
   {
      const DecalInstance* decal = mDecals[i];
      const S64 remaining = S64(decal->data->lifeSpan) + S64(decal->allocTime) - S64(now);
      if (i == 0 || remaining < least)
      {
         least = remaining;
         victim = i;
      }
   }
   freeDecal(mDecals[victim]);
   mDecals.erase_fast(victim);
   return true;
}

void DecalManager::finishDecal(DecalInstance* decal, const Point3F& centre, Point3F x, Point3F y)
{
   // x and y arrive as unit axes and are scaled to the half sizes, so the quad spans twice sizeX
   // by twice sizeY. Corners go round the quad in order, as the triangle fan in drawDecals needs.
   x *= decal->data->sizeX;
   y *= decal->data->sizeY;
   decal->corners[0] = centre + x + y;
   decal->corners[1] = centre + x - y;
   decal->corners[2] = centre - x - y;
   decal->corners[3] = centre - x + y;
   mDecals.push_back(decal);
   mDirty = true;
}

void DecalManager::addDecal(const Point3F& position, Point3F normal, DecalData* data)
{
   if (!data || !makeRoom()) return;
   DecalInstance* decal = allocDecal(data);
   // The reference axis is switched when the normal is within about 25 degrees of vertical, so the
   // cross product never gets near zero. y = x cross normal completes a frame lying in the
   // surface.
   Point3F x = std::fabs(normal.z) > 0.9f ? mCross(normal, Point3F(0.0f, 1.0f, 0.0f))
                                          : mCross(normal, Point3F(0.0f, 0.0f, 1.0f));
   Point3F y = mCross(x, normal);
   normalizeIfLong(normal);
   normalizeIfLong(x);
   normalizeIfLong(y);
   finishDecal(decal, position + normal * kSurfaceLift, x, y);
}

void DecalManager::addOrientedDecal(const Point3F& position, const Point3F& tangent, const Point3F& normal,
                                    const Point3F& scale, DecalData* data)
{
   // For unit vectors a dot of 0.98 or more means the tangent nearly follows the normal, so their
   // cross product would give no usable axis.
   if (!data || smMaxNumDecals <= 0 || TextureManager::isZombie() || mDot(tangent, normal) >= 0.98f) return;
   placeOriented(position, tangent, normal, scale, data, nullptr);
}

void DecalManager::addOwnedDecal(const Point3F& position, const Point3F& tangent, const Point3F& normal,
                                 const Point3F& scale, DecalData* data, SimObject* owner)
{
   // Static entry point: goes through gDecalManager and does nothing without it. Disabled decals
   // are refused later by makeRoom.
   if (gDecalManager && data && mDot(tangent, normal) < 0.98f)
      gDecalManager->placeOriented(position, tangent, normal, scale, data, owner);
}

void DecalManager::placeOriented(const Point3F& position, const Point3F& tangent, const Point3F& normalIn,
                                 const Point3F& scale, DecalData* data, SimObject* owner)
{
   if (!makeRoom()) return;
   DecalInstance* decal = allocDecal(data);
   decal->owner = owner;
   Point3F normal = normalIn;
   // x lies across the tangent in the surface and y along it; both are scaled per component by
   // scale after normalising.
   Point3F x = mCross(tangent, normal);
   Point3F y = mCross(normal, x);
   normal.normalize();
   x.normalize();
   x.convolve(scale);
   y.normalize();
   y.convolve(scale);
   finishDecal(decal, position + normal * kSurfaceLift, x, y);
}

// Walks backwards so erasing does not skip the next entry; erase keeps the order, so the grouping
// by data holds.
void DecalManager::removeWhere(bool (*match)(const DecalInstance*, const void*), const void* key)
{
   for (S32 i = S32(mDecals.size()) - 1; i >= 0; i--)
      if (match(mDecals[U32(i)], key))
      {
         freeDecal(mDecals[U32(i)]);
         mDecals.erase(U32(i));
      }
}

void DecalManager::removeDecalsOfOwner(SimObject* owner)
{
   if (gDecalManager)
      gDecalManager->removeWhere([](const DecalInstance* d, const void* k) { return d->owner == k; }, owner);
}

void DecalManager::removeDecalsOfData(DecalData* data)
{
   if (gDecalManager)
      gDecalManager->removeWhere([](const DecalInstance* d, const void* k) { return d->data == k; }, data);
}

void DecalManager::ageDecals()
{
   // Ages use unsigned subtraction, which stays correct across a wrap of the millisecond clock.
   const U32 now = Platform::getVirtualTimeMs();
   for (S32 i = S32(mDecals.size()) - 1; i >= 0; i--)
   {
      DecalInstance* decal = mDecals[U32(i)];
      const U32 age = now - decal->allocTime;
      const U32 lifeSpan = U32(decal->data->lifeSpan);
      if (age > lifeSpan)
      {
         freeDecal(decal);
         mDecals.erase(U32(i));
         continue;
      }
      // Example: lifeSpan 5000 gives 3750 and 1250; at age 4375 fade is 1 - 625/1250 = 0.5, and
      // past 5000 the decal is removed.
      const U32 threeQuarters = (3 * lifeSpan) / 4;
      const U32 quarter = lifeSpan / 4;
      // A quarter of 0 (LifeSpan below 4 ms) would divide by zero: such a
      // decal stays opaque until it is removed.
      if (age > threeQuarters && quarter > 0)
         decal->fade = 1.0f - F32(age - threeQuarters) / F32(quarter);
      else
         decal->fade = 1.0f;
   }
   if (mDirty)
   {
      // Grouping by data pointer lets drawDecals bind each texture and blend mode once per group;
      // only done after new decals were added.
      std::sort(mDecals.begin(), mDecals.end(),
                [](const DecalInstance* a, const DecalInstance* b) { return a->data < b->data; });
      mDirty = false;
   }
}

bool DecalManager::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Skips when decals are off, when this scene state and key were already served, or when there
   // is nothing to draw.
   if (!smDecalsOn || (getLastSceneState() == state && getLastSceneStateKey() == stateKey) || mDecals.empty())
      return false;
   setLastSceneState(state, stateKey);
   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   image->translucent = true;
   image->sortType = SceneRenderImage::SortBeforeSorted;
   state->insertRenderImage(image);
   // Aging rides on scene preparation, so decals only age and expire while the scene is drawn.
   ageDecals();
   return false;
}

void DecalManager::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!smDecalsOn) return;
   // setupBaseProjection changes both matrices and the viewport, so all three are saved here and
   // restored afterwards.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   GLint viewport[4];
   glGetIntegerv(GL_VIEWPORT, viewport);
   state->setupBaseProjection();
   drawDecals();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void DecalManager::drawDecals()
{
   if (!smDecalsOn) return;
   glEnable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glEnable(GL_ALPHA_TEST);
   // Decals test depth but do not write it; the polygon offset pulls them toward the viewer so
   // they win over the surface beneath, and the alpha test drops texels at 0.1 alpha or less.
   glDepthMask(GL_FALSE);
   glAlphaFunc(GL_GREATER, 0.1f);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-1.0f, -1.0f);
   bool additive = false;
   const DecalData* bound = nullptr;
   for (const DecalInstance* decal : mDecals)
   {
      if (decal->data != bound)
      {
         bound = decal->data;
         glBindTexture(GL_TEXTURE_2D, bound->textureHandle.getGLName());
      }
      // Self-illuminated data adds its colour; other data blends over the scene.
      if (bound->selfIlluminated != additive)
      {
         additive = bound->selfIlluminated;
         glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      }
      // The vertex alpha carries the fade computed in ageDecals, which GL_MODULATE multiplies into
      // the texture.
      glColor4f(1.0f, 1.0f, 1.0f, decal->fade);
      glBegin(GL_TRIANGLE_FAN);
      glTexCoord2f(0.0f, 0.0f);
      glVertex3fv(&decal->corners[3].x);
      glTexCoord2f(0.0f, 1.0f);
      glVertex3fv(&decal->corners[2].x);
      glTexCoord2f(1.0f, 1.0f);
      glVertex3fv(&decal->corners[1].x);
      glTexCoord2f(1.0f, 0.0f);
      glVertex3fv(&decal->corners[0].x);
      glEnd();
   }
   glDisable(GL_POLYGON_OFFSET_FILL);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_ALPHA_TEST);
   // Leaves texture mode at GL_REPLACE along with the other states switched off.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// ---------------------------------------------------------------------------
// Console functions

namespace
{
// Components that do not parse keep the default.
Point3F parsePoint(const char* text, const Point3F& fallback)
{
   // sscanf stops at the first field it cannot read, so "1 2" gives (1, 2, fallback.z) and text
   // that starts with no number keeps all of fallback.
   Point3F p = fallback;
   std::sscanf(text, "%f %f %f", &p.x, &p.y, &p.z);
   return p;
}

// Arguments of the two console functions after parsing.
struct DecalArgs
{
   Point3F pos, tangent, normal, scale;
   DecalData* data;
};

// argv[0] is the function name, so the five arguments are argv[1] to argv[5]. Fails when the
// datablock is not found or there is no manager.
bool parseDecalArgs(const char** argv, DecalArgs& args)
{
   args.pos = parsePoint(argv[1], Point3F(0.0f, 0.0f, 0.0f));
   args.tangent = parsePoint(argv[2], Point3F(1.0f, 0.0f, 0.0f));
   args.normal = parsePoint(argv[3], Point3F(0.0f, 0.0f, 1.0f));
   args.scale = parsePoint(argv[4], Point3F(1.0f, 1.0f, 1.0f));
   args.data = dynamic_cast<DecalData*>(Sim::findObject(argv[5]));
   return args.data != nullptr && gDecalManager != nullptr;
}
} // namespace

ConsoleFunction(
    _qkCreateDecal, void, 6, 6,
    "(Point3F pos, Point3F tandir, Point3F norm, Point3F scale, decalDataBlock) - this method must be "
    "called on the client side!")
{
   DecalArgs args;
   if (parseDecalArgs(argv, args))
      gDecalManager->addOrientedDecal(args.pos, args.tangent, args.normal, args.scale, args.data);
}

ConsoleFunction(
    _qkDropDecal, void, 6, 6,
    "(Point3F pos, Point3F tandir, Point3F norm, Point3F scale, decalDataBlock) - this method must be "
    "called on the client side! This method drops a decal onto the interior or terrain directly below "
    "the given position.")
{
   DecalArgs args;
   if (!parseDecalArgs(argv, args)) return;
   RayInfo info;
   // Casts a 100-unit ray straight down from pos against terrain and interiors only.
   if (!gClientContainer.castRay(args.pos, args.pos - Point3F(0.0f, 0.0f, 100.0f), kDropMask, &info))
   {
      Con::errorf("Error in _qkDropDecal: no drop object found.");
      return;
   }
   // The decal sits at the hit point and follows the surface normal found there, not the normal
   // given by the script.
   gDecalManager->addOrientedDecal(info.point, args.tangent, info.normal, args.scale, args.data);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::decalsOn",
    "False stops decals (footprints, projectile marks) from being drawn and made; true by default.");
ConsoleVariableDoc(
    "$pref::Decal::maxNumDecals",
    "Most decals kept at once; a new one replaces the oldest, and 0 or less makes none. 256 by "
    "default.");
ConsoleVariableDoc(
    "$pref::Decal::decalTimeout",
    "Milliseconds a decal lasts, taken by each DecalData as its lifeSpan when the data block is made; "
    "5000 by default.");
