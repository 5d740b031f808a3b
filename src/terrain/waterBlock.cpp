/*
 * A liquid volume placed in the world, run as a server object and as client ghosts. The server
 * raises too-small divisors, snaps placement through the fluid and sends every field in each
 * packUpdate; unpackUpdate on the ghost reads them back in the same order, reloads textures and
 * places the block again. A ghost also builds two depth-fade bitmaps from terrain heights under
 * the surface and draws through mFluid in a grid space shifted by GridOffset. Program-wide state
 * is shared by all blocks: whether the camera was under the last water drawn, its liquid type, and
 * two submerge overlay textures. The terrain is looked up lazily from several entry points and
 * kept once found.
 */
#include "terrain/waterBlock.h"

#include <cmath>
#include <cstring>

#include "audio/audioDataBlock.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "lighting/lightManager.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "sceneGraph/sgUtil.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"
#include "console/consoleDoc.h"

// Ghostable game object, so clients receive their own copies through packUpdate and unpackUpdate.
ImplementNetworkClass(WaterBlock, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(WaterBlock,
                "A placed body of water, lava or quicksand: the top of its box is the surface. Objects in it "
                "float, sink and slow down by its density and viscosity, and the camera under its surface "
                "sees it tinted; position and size snap to the terrain's 8-unit squares, and rotation is "
                "ignored.");

namespace
{
// Names the liquidType field shows and accepts in the editor and in scripts.
const EnumValueTable::Value sLiquidTypeValues[] = {
    {WaterBlock::Water, "Water"},
    {WaterBlock::OceanWater, "OceanWater"},
    {WaterBlock::RiverWater, "RiverWater"},
    {WaterBlock::StagnantWater, "StagnantWater"},
    {WaterBlock::Lava, "Lava"},
    {WaterBlock::HotLava, "HotLava"},
    {WaterBlock::CrustyLava, "CrustyLava"},
    {WaterBlock::Quicksand, "Quicksand"},
};
const EnumValueTable sLiquidTypeTable = {WaterBlock::NumLiquidTypes, sLiquidTypeValues};

// What the last water drawn found at the camera.
bool sCameraInLiquid = false;
// Written only by renderObject when the fluid reports the eye under its surface, and reset only by
// clearCameraInLiquid, so a true value lasts until that is called.
S32 sCameraLiquidType = 0;
// The submerge pair of the last water block to load one.
TextureRef* sOverlayTextures = nullptr;

// Returns the two-slot overlay array, allocating it on the first call.
TextureRef* overlayTextures()
{
   // Never destroyed: handles may outlive the texture manager at exit.
   if (!sOverlayTextures) sOverlayTextures = new TextureRef[2];
   return sOverlayTextures;
}

// Data block ids 3..1026 travel less 3 in 10 bits.
const S32 AudioIdBits = 10;

// Water textures are ordinary material textures.
const U32 WaterTextureType = HeldMipTexture;

// Names from the server stay inside the resource tree; any other loads
// nothing, like a missing file.
bool loadWaterTexture(TextureRef& handle, InternedString name)
{
   // Releasing first means a failed or empty name leaves the handle empty rather than holding the
   // previous texture.
   handle.release();
   // Null or empty names load nothing and print no message.
   if (!name || !name[0]) return false;
   if (!ResourceManager::isSafeFileName(name))
   {
      Con::errorf("WaterBlock::loadTextures - unsafe texture name '%s' refused.", name);
      return false;
   }
   // True only when the texture manager could load the file.
   return handle.set(name, WaterTextureType);
}

// Adapts SceneState::getHazeAndFog to a function-plus-data callback; renderObject installs it for
// one fluid render and removes it afterwards.
F32 hazeOfState(void* data, F32 distance, F32 dz)
{
   return static_cast<SceneState*>(data)->getHazeAndFog(distance, dz);
}

// Maps a 0..1 alpha to a byte by truncation, e.g. 0.5 gives 127.5 and so 127. The negated test
// also sends NaN to 0.
U8 alphaByte(F32 alpha)
{
   const F32 value = alpha * 255.0f;
   if (!(value > 0.0f)) return 0;
   if (value >= 255.0f) return 255;
   return U8(value);
}
} // namespace

// ---- process-wide state --------------------------------------------------------------

bool cameraInLiquid(S32* liquidType)
{
   // The type is optional output; the return says whether the camera was found in liquid.
   if (liquidType) *liquidType = sCameraLiquidType;
   return sCameraInLiquid;
}

void clearCameraInLiquid()
{
   sCameraInLiquid = false;
   sCameraLiquidType = 0;
}

bool isCameraInLava()
{
   // Treats every type from Lava to CrustyLava inclusive as lava, so the lava kinds must stay
   // consecutive in the enum.
   return sCameraLiquidType >= WaterBlock::Lava && sCameraLiquidType <= WaterBlock::CrustyLava;
}

TextureRef getLiquidOverlayTexture(U32 index)
{
   // Only indices 0 and 1 exist; any other index yields an empty handle.
   return index < 2 ? overlayTextures()[index] : TextureRef();
}

// ---- object ------------------------------------------------------------------------------

WaterBlock::WaterBlock()
    : mUseDepthMask(true), mLiquidType(OceanWater), mDensity(1.0f), mViscosity(15.0f), mWaveMagnitude(1.0f),
      mSurfaceOpacity(0.75f), mEnvMapIntensity(0.4f), mTessSurface(50.0f), mTessShore(60.0f),
      mSurfaceParallax(0.5f), mFlowAngle(0.0f), mFlowRate(0.0f), mDistortGridScale(0.1f), mDistortMag(0.05f),
      mDistortTime(0.5f), mShoreDepth(20.0f), mDepthGradient(1.0f), mMinAlpha(0.03f), mMaxAlpha(1.0f),
      mTile(true), mAudioEnvironment(nullptr), mRemoveWetEdges(false), mSpecularColor(1.0f, 1.0f, 1.0f, 1.0f),
      mSpecularPower(6.0f), mSurfaceHeight(0.0f), mTexturesChanged(false), mOwnsDepthBitmaps(false)
{
   mTypeMask = WaterObjectType;
   // ScopeAlways sends the water to every client regardless of what it can see.
   mNetFlags |= ScopeAlways | Ghostable;
   // A unit box whose size comes entirely from the object scale. Its top face, z = 1 in object
   // space, is the surface that castRay and prepRenderImage use.
   mObjectBox.min.set(0.0f, 0.0f, 0.0f);
   mObjectBox.max.set(1.0f, 1.0f, 1.0f);
   // A null name means "no texture" throughout: it is sent as "" and loads nothing.
   for (U32 i = 0; i < TextureNameCount; i++)
      mNames[i] = nullptr;
   // Only ghosts ever get depth bitmaps, in makeDepthFades.
   mDepthBitmap[0] = mDepthBitmap[1] = nullptr;
}

WaterBlock::~WaterBlock()
{
   // Textures go first. The bitmaps are deleted here only when makeDepthFades kept them as this
   // object's own; otherwise the texture side holds them.
   mDepthTexture[0].release();
   mDepthTexture[1].release();
   if (mOwnsDepthBitmaps)
   {
      delete mDepthBitmap[0];
      delete mDepthBitmap[1];
   }
}

void WaterBlock::initPersistFields()
{
   // Each field writes straight into its member through Offset. The groups only arrange the editor
   // view.
   Parent::initPersistFields();
   addGroup("Debugging");
   addField("UseDepthMask", TypeBool, Offset(mUseDepthMask, WaterBlock), 1, nullptr,
            "Fade the surface by the depth of the water beneath it (see ShoreDepth, MinAlpha, MaxAlpha); "
            "false, or a card without multitexture, draws the plain look instead: surfaceOpacity, the "
            "surface texture once every 48 units, and no shore texture, flow, highlight or TessSurface.");
   endGroup("Debugging");
   addGroup("Media");
   addField("surfaceTexture", TypeFilename, Offset(mNames[SurfaceName], WaterBlock), 1, nullptr,
            "Picture drawn as the water's surface, twice over (one layer flowing, one turned by 30 degrees); "
            "empty or missing draws no surface, without a message.");
   addField("ShoreTexture", TypeFilename, Offset(mNames[ShoreName], WaterBlock), 1, nullptr,
            "Texture drawn where the water is shallow, near the shore.");
   addField("envMapOverTexture", TypeFilename, Offset(mNames[EnvOverName], WaterBlock), 1, nullptr,
            "Environment map reflected on the surface seen from above.");
   addField("envMapUnderTexture", TypeFilename, Offset(mNames[EnvUnderName], WaterBlock), 1, nullptr,
            "Environment map reflected on the surface seen from below.");
   // A count of 2 fills Submerge1Name and the slot after it, so the second submerge name must
   // follow the first in the name enum.
   addField("submergeTexture", TypeFilename, Offset(mNames[Submerge1Name], WaterBlock), 2, nullptr,
            "Two textures laid over the view while the camera is inside a lava kind of liquid. They are "
            "shared: the last water block added decides them for every lava. A client of a remote server "
            "refuses the block when a named one cannot be loaded.");
   addField("specularMaskTex", TypeFilename, Offset(mNames[SpecularMaskName], WaterBlock), 1, nullptr,
            "Texture whose alpha masks where the surface shows the sun's highlight.");
   endGroup("Media");
   addGroup("Fluid");
   addField("liquidType", TypeEnum, Offset(mLiquidType, WaterBlock), 1, &sLiquidTypeTable,
            "What the liquid is: Water, OceanWater, RiverWater, StagnantWater, Lava, HotLava, CrustyLava or "
            "Quicksand; the water kinds tint the view under the surface and make splashes and wakes, the "
            "lava kinds cover the view with submergeTexture, Quicksand does neither.");
   addField("density", TypeF32, Offset(mDensity, WaterBlock), 1, nullptr,
            "Density of the liquid: a shape's buoyancy is this divided by its data block's density, times the "
            "share of it under water; so shapes of lower density float, higher ones sink.");
   addField("viscosity", TypeF32, Offset(mViscosity, WaterBlock), 1, nullptr,
            "Factor on the data block's drag of a shape at least a tenth under water, times the share of it "
            "under water.");
   endGroup("Fluid");
   addGroup("Surface");
   addField("waveMagnitude", TypeF32, Offset(mWaveMagnitude, WaterBlock), 1, nullptr,
            "Height of the waves in world units, from trough to crest.");
   addField("surfaceOpacity", TypeF32, Offset(mSurfaceOpacity, WaterBlock), 1, nullptr,
            "Opacity of the surface without the depth mask, 0 (clear) to 1.");
   addField("envMapIntensity", TypeF32, Offset(mEnvMapIntensity, WaterBlock), 1, nullptr,
            "Strength of the environment map's reflection, 0 to 1.");
   addField("TessSurface", TypeF32, Offset(mTessSurface, WaterBlock), 1, nullptr,
            "How many times the surface texture repeats across the water block.");
   addField("TessShore", TypeF32, Offset(mTessShore, WaterBlock), 1, nullptr,
            "How many times the shore texture repeats across the water block.");
   addField("SurfaceParallax", TypeF32, Offset(mSurfaceParallax, WaterBlock), 1, nullptr,
            "Share of the flow the second surface layer moves with, giving depth to the surface; 0 keeps it "
            "still.");
   endGroup("Surface");
   addGroup("Movement");
   addField("FlowAngle", TypeF32, Offset(mFlowAngle, WaterBlock), 1, nullptr,
            "Direction the surface texture flows in, in degrees.");
   addField("FlowRate", TypeF32, Offset(mFlowRate, WaterBlock), 1, nullptr,
            "Speed the surface texture flows at, in texture lengths per second; 0 for still water.");
   addField("DistortGridScale", TypeF32, Offset(mDistortGridScale, WaterBlock), 1, nullptr,
            "Spatial frequency of the ripples that distort the textures; larger gives smaller ripples.");
   addField("DistortMag", TypeF32, Offset(mDistortMag, WaterBlock), 1, nullptr,
            "Size of the ripples' distortion, in texture lengths.");
   addField("DistortTime", TypeF32, Offset(mDistortTime, WaterBlock), 1, nullptr,
            "Time scale of the ripples in seconds (one cycle takes 2 pi times it); larger makes them slower. "
            "Below 0.01 (0 included) it is raised to 0.01 with a console warning.");
   endGroup("Movement");
   addGroup("Depth Fx");
   addField("ShoreDepth", TypeF32, Offset(mShoreDepth, WaterBlock), 1, nullptr,
            "Depth in world units over which the water fades in from the shore.");
   addField("DepthGradient", TypeF32, Offset(mDepthGradient, WaterBlock), 1, nullptr,
            "Shape of the fade with depth: 1 is even, above 1 turns opaque sooner, below 1 later. Below 0.01 "
            "(0 included) it is raised to 0.01 with a console warning.");
   addField("MinAlpha", TypeF32, Offset(mMinAlpha, WaterBlock), 1, nullptr,
            "Opacity of the water at the shore, 0 to 1.");
   addField("MaxAlpha", TypeF32, Offset(mMaxAlpha, WaterBlock), 1, nullptr,
            "Opacity of the water at ShoreDepth and deeper, 0 to 1.");
   endGroup("Depth Fx");
   addGroup("Misc");
   addField("tile", TypeBool, Offset(mTile, WaterBlock), 1, nullptr,
            "Marks the water as repeating with a tiled terrain; sent to clients, the water is drawn where "
            "its box lies either way.");
   addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(mAudioEnvironment, WaterBlock), 1, nullptr,
            "An AudioEnvironment (room reverberation) for sound under the surface. Stored and sent, not acted "
            "on: nothing applies it when the camera goes under.");
   addField("removeWetEdges", TypeBool, Offset(mRemoveWetEdges, WaterBlock), 1, nullptr,
            "Leave out the parts of the water that reach the edges of its area, so that only enclosed lakes "
            "remain.");
   addField("specularColor", TypeColorF, Offset(mSpecularColor, WaterBlock), 1, nullptr,
            "Colour of the sun's highlight on the surface.");
   addField("specularPower", TypeF32, Offset(mSpecularPower, WaterBlock), 1, nullptr,
            "Sharpness of the sun's highlight; larger gives a smaller, tighter spot.");
   endGroup("Misc");
}

TerrainBlock* WaterBlock::getTerrain() const
{
   // Null until findTerrain finds a terrain with file data.
   return mTerrain;
}

const char* WaterBlock::getTextureName(TextureName which) const
{
   // Unset names read as "", never as null.
   return mNames[which] ? mNames[which] : "";
}

void WaterBlock::setTextureName(TextureName which, const char* name)
{
   // Null or empty input is stored as null. Other names are interned in the string table, so the
   // stored pointer stays valid.
   mNames[which] = name && name[0] ? gStringTable->insert(name) : nullptr;
}

// ---- placement ---------------------------------------------------------------------------

FluidSettings WaterBlock::fluidSettings() const
{
   // Only the surface settings the fluid needs. The depth-fade values are used here by
   // depthFadeAlpha instead.
   FluidSettings s;
   s.waveMagnitude = mWaveMagnitude;
   s.surfaceOpacity = mSurfaceOpacity;
   s.envMapIntensity = mEnvMapIntensity;
   s.removeWetEdges = mRemoveWetEdges;
   s.useDepthMask = mUseDepthMask;
   s.tessSurface = mTessSurface;
   s.tessShore = mTessShore;
   s.surfaceParallax = mSurfaceParallax;
   s.flowAngle = mFlowAngle;
   s.flowRate = mFlowRate;
   s.distortGridScale = mDistortGridScale;
   s.distortMag = mDistortMag;
   s.distortTime = mDistortTime;
   s.specularColor = mSpecularColor;
   s.specularPower = mSpecularPower;
   return s;
}

void WaterBlock::updatePlacement()
{
   const Point3F translation = mObjectToWorld.getPosition();
   // The top of the unit box scaled up, e.g. z = 10 with scale.z = 5 gives a surface at 15.
   mSurfaceHeight = translation.z + mObjectScale.z;
   // Moves into grid space, where the fluid works.
   F32 x = translation.x + GridOffset, y = translation.y + GridOffset;
   F32 scaleX = mObjectScale.x, scaleY = mObjectScale.y;
   // x, y and both scales are read back after the call, so whatever configure adjusts them to
   // becomes the block's position and size. The z scale is left as given.
   mFluid.configure(x, y, scaleX, scaleY, mSurfaceHeight, fluidSettings());
   mObjectScale.x = scaleX;
   mObjectScale.y = scaleY;

   // Water is never rotated: a pure translation onto the grid.
   MatrixF transform(true);
   // Back out of grid space, keeping the original z. Any rotation in the incoming transform is
   // dropped.
   transform.setPosition(Point3F(x - GridOffset, y - GridOffset, translation.z));
   // Calls the parent directly, since this class's setWorldTransform would run updatePlacement
   // again.
   Parent::setWorldTransform(transform);
   // Only the server marks the block for sending; ghosts receive their placement.
   if (!isGhost()) setMaskBits(UpdateMask);
}

void WaterBlock::setWorldTransform(const MatrixF& transform)
{
   // Stores the raw transform so updatePlacement can take its position and replace the rest.
   mObjectToWorld = transform;
   updatePlacement();
}

void WaterBlock::setObjectScale(const Point3F& scale)
{
   mObjectScale = scale;
   updatePlacement();
}

void WaterBlock::findTerrain(bool searchContainer)
{
   // A terrain once found is kept; a failed search leaves mTerrain null, so the next call tries
   // again.
   if (mTerrain) return;
   TerrainBlock* terrain = nullptr;
   // The scene graph's current terrain is tried before any container search.
   if (mSceneGraph) terrain = dynamic_cast<TerrainBlock*>(mSceneGraph->getCurrentTerrain());
   // The container search runs only when the caller allows it and a container exists.
   if (!terrain && searchContainer && mContainer)
      mContainer->findAllObjects(
          SceneGraph::TerrainObjectType,
          [](SceneObject* object, void* data)
          {
             // The callback keeps the first terrain it meets; data points at the local terrain
             // pointer.
             TerrainBlock*& found = *static_cast<TerrainBlock**>(data);
             if (!found) found = dynamic_cast<TerrainBlock*>(object);
          },
          &terrain);
   // A terrain without file data counts as none, and nothing is stored.
   if (!terrain || !terrain->getFile()) return;

   mTerrain = terrain;
   // The terrain's corner in grid space, so a terrain placed anywhere is
   // sampled where it lies.
   const Point3F origin = terrain->getTransformPosition();
   // Hands the fluid the raw height map, the terrain's grid-space corner and its square size, so
   // shore and coverage tests read the terrain directly.
   mFluid.setTerrainHeights(terrain->getFile()->mHeightMap,
                            Point2F(origin.x + GridOffset, origin.y + GridOffset),
                            F32(terrain->getSquareSize()));
   // Only ghosts hold depth bitmaps. Fades built before this point assumed deep water.
   if (isGhost()) rebuildDepthFades();
}

bool WaterBlock::isPointSubmerged(const Point3F& point)
{
   // Points above the surface are never submerged; below it, the fluid decides coverage in grid
   // space.
   if (point.z > mSurfaceHeight) return false;
   findTerrain(false);
   return mFluid.isCovered(point.x + GridOffset, point.y + GridOffset);
}

bool WaterBlock::castRay(const Point3F& start, const Point3F& end, RayInfo* info)
{
   // Object space: the surface is the plane z = 1.
   if ((start.z > 1.0f && end.z > 1.0f) || (start.z < 1.0f && end.z < 1.0f)) return false;
   // A ray lying in the surface plane crosses it nowhere in particular.
   if (start.z == end.z) return false;
   // Fraction along the ray where it meets z = 1, e.g. start.z = 2, end.z = 0 gives t = 0.5.
   const F32 t = (start.z - 1.0f) / (start.z - end.z);
   const F32 x = start.x + (end.x - start.x) * t, y = start.y + (end.y - start.y) * t;
   const Point3F translation = mObjectToWorld.getPosition();
   findTerrain(false);
   // Object-space hit to world by scale and translation alone (placement removes rotation), then
   // into grid space for the coverage test.
   if (!mFluid.isCovered(translation.x + x * mObjectScale.x + GridOffset,
                         translation.y + y * mObjectScale.y + GridOffset))
      return false;
   // The hit point and normal are reported in object space.
   info->t = t;
   info->object = this;
   info->point.set(x, y, 1.0f);
   info->normal.set(0.0f, 0.0f, 1.0f);
   info->material = 0;
   return true;
}

// ---- life cycle ------------------------------------------------------------------------

void WaterBlock::loadTextures()
{
   // Each load releases first, so a cleared name empties its slot.
   loadWaterTexture(mSurfaceTexture, mNames[SurfaceName]);
   loadWaterTexture(mSpecularMaskTexture, mNames[SpecularMaskName]);
   loadWaterTexture(mEnvOverTexture, mNames[EnvOverName]);
   loadWaterTexture(mEnvUnderTexture, mNames[EnvUnderName]);
   loadWaterTexture(mShoreTexture, mNames[ShoreName]);
   // The order must match the fluid's texture slots. The depth textures are included, which is why
   // onAdd makes the depth fades before calling this.
   const TextureRef textures[Fluid::TextureCount] = {mSurfaceTexture,     mEnvOverTexture,  mEnvUnderTexture,
                                                     mShoreTexture,       mDepthTexture[0], mDepthTexture[1],
                                                     mSpecularMaskTexture};
   mFluid.setTextures(textures);
}

void WaterBlock::loadSubmergeTextures()
{
   // An unnamed slot leaves the shared overlay as it was. A named slot whose load fails writes an
   // empty handle over it.
   for (U32 i = 0; i < 2; i++)
   {
      if (!mNames[Submerge1Name + i]) continue;
      loadWaterTexture(mSubmergeTexture[i], mNames[Submerge1Name + i]);
      overlayTextures()[i] = mSubmergeTexture[i];
   }
}

bool WaterBlock::makeDepthFades()
{
   for (U32 i = 0; i < 2; i++)
   {
      // A failed allocation makes onAdd refuse the ghost.
      mDepthBitmap[i] = new GBitmap(DepthFadeSize, DepthFadeSize, false, GBitmap::RGBA);
      if (!mDepthBitmap[i]->getBits()) return false;
   }
   // Deep water until a terrain says otherwise.
   rebuildDepthFades();
   // Passing true gives the bitmap to the texture. The second texture is attempted only if the
   // first succeeded.
   TextureObject* fade1 = TextureManager::registerKeptTexture(nullptr, mDepthBitmap[0], true);
   TextureObject* fade2 =
       fade1 ? TextureManager::registerKeptTexture(nullptr, mDepthBitmap[1], true) : nullptr;
   mDepthTexture[0] = fade1;
   mDepthTexture[1] = fade2;
   // When either registration fails, both depth textures end up empty. The bitmaps stay with this
   // object, so rebuildDepthFades can still write them and the destructor deletes them.
   if (!fade2)
   {
      // The first texture already owns its bitmap; keep a copy of our own.
      if (fade1) mDepthBitmap[0] = new GBitmap(*mDepthBitmap[0]);
      mDepthTexture[0].release();
      mOwnsDepthBitmaps = true;
   }
   // True even when the textures failed; the fluid then gets empty depth slots.
   return true;
}

// Raises DistortTime and DepthGradient to their minimums, because both are divisors
// (depthFadeAlpha takes 1 / mDepthGradient). For example, a DepthGradient of 0 becomes 0.01,
// giving an exponent of 100. A null owner raises them without a message.
void WaterBlock::raiseDivisors(const char* owner)
{
   const struct
   {
      const char* name;
      F32* value;
      F32 least;
   } divisors[] = {{"DistortTime", &mDistortTime, MinDistortTime},
                   {"DepthGradient", &mDepthGradient, MinDepthGradient}};
   for (const auto& d : divisors)
   {
      if (*d.value >= d.least) continue;
      // The values are widened to F64 to match %g.
      if (owner) Con::warnf("%s - %s of %g raised to %g.", owner, d.name, F64(*d.value), F64(d.least));
      *d.value = d.least;
   }
}

bool WaterBlock::onAdd()
{
   if (!isGhost())
   {
      raiseDivisors("WaterBlock::onAdd");
      // On the server, the snapped transform and scale are in place before the parent adds the
      // object.
      updatePlacement();
   }
   if (!Parent::onAdd()) return false;
   if (!isGhost())
   {
      // Clears the names last accepted so keepSentNames checks each current name from scratch.
      for (U32 i = 0; i < TextureNameCount; i++)
         mGoodNames[i] = nullptr;
      keepSentNames("WaterBlock::onAdd");
   }

   if (isGhost())
   {
      // Ghost path: the shared overlays are set before the check below and before the depth fades
      // and the other textures.
      loadSubmergeTextures();
      for (U32 i = 0; i < 2; i++)
      {
         InternedString name = mNames[Submerge1Name + i];
         // Only a client of a remote server needs them to go on.
         if (name && !mSubmergeTexture[i] && !getServerObject())
         {
            Con::errorf("WaterBlock::onAdd - missing submerge texture '%s'.", name);
            return false;
         }
      }
      if (!makeDepthFades())
      {
         Con::errorf("WaterBlock::onAdd - cannot allocate the depth fades.");
         return false;
      }
      // Runs after makeDepthFades so the depth textures reach the fluid.
      loadTextures();
   }

   // Without removeWetEdges the bounds are infinite; with it, the world box comes from the object
   // box.
   if (!mRemoveWetEdges) setInfiniteBounds();
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   addToScene();
   // Also where no scene graph hands out onSceneAdd.
   findTerrain();
   return true;
}

void WaterBlock::onRemove()
{
   // Releases the shared overlays whichever block loaded them, so the remaining lava blocks lose
   // them too.
   for (U32 i = 0; i < 2; i++)
      overlayTextures()[i].release();
   removeFromScene();
   Parent::onRemove();
}

void WaterBlock::inspectPostApply()
{
   // Values are raised before the parent applies the inspected fields.
   raiseDivisors("WaterBlock::inspectPostApply");
   // Snaps moved or resized blocks through the placement update.
   Parent::inspectPostApply();
   // Sent once with the next update so clients rebuild their depth fades.
   mTexturesChanged = true;
   resetWorldBox();
   setMaskBits(UpdateMask);
}

bool WaterBlock::onSceneAdd(SceneGraph* graph)
{
   if (!Parent::onSceneAdd(graph)) return false;
   // Finds the terrain as soon as a scene graph exists, searching the container too.
   findTerrain();
   return true;
}

// ---- depth fades -------------------------------------------------------------------------

U8 WaterBlock::depthFadeAlpha(F32 depth, bool second) const
{
   // Ground at or above the surface gets MinAlpha. For shallow water the alpha is MinAlpha + range
   // x (depth / ShoreDepth)^(1 / DepthGradient); e.g. ShoreDepth 20, alphas 0.03..1, gradient 1
   // and depth 10 give 0.515, which is byte 131.
   if (depth <= 0.0f) return alphaByte(mMinAlpha);
   const F32 exponent = 1.0f / mDepthGradient;
   const F32 range = mMaxAlpha - mMinAlpha;
   auto clamp01 = [](F32 v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; };
   if (depth < mShoreDepth)
      return alphaByte(std::pow(clamp01(depth / mShoreDepth), exponent) * range + mMinAlpha);
   // From ShoreDepth down, the first fade holds MaxAlpha.
   if (!second) return alphaByte(mMaxAlpha);
   const F32 t = clamp01((depth - mShoreDepth) / mShoreDepth);
   // The second fade falls from MaxAlpha - MinAlpha at ShoreDepth (0.97, byte 247, with the
   // defaults) to 0 at twice ShoreDepth and below. Shallow water gets the same value in both
   // fades.
   return alphaByte(mMaxAlpha - (std::pow(t, exponent) * range + mMinAlpha));
}

void WaterBlock::rebuildDepthFades()
{
   // Nothing to do on the server, or when the depth fades were never made.
   if (!mDepthBitmap[0] || !mDepthBitmap[1]) return;
   TerrainBlock* terrain = mTerrain;
   const Point3F position = mObjectToWorld.getPosition();
   const Point3F terrainOrigin = terrain ? terrain->getTransformPosition() : Point3F(0.0f, 0.0f, 0.0f);
   // Each texel spans scale / DepthFadeSize world units and samples terrain height at its low
   // corner.
   const F32 stepX = mObjectScale.x / DepthFadeSize, stepY = mObjectScale.y / DepthFadeSize;
   for (U32 j = 0; j < DepthFadeSize; j++)
      for (U32 i = 0; i < DepthFadeSize; i++)
      {
         U8* texel[2] = {mDepthBitmap[0]->getAddress(S32(i), S32(j)),
                         mDepthBitmap[1]->getAddress(S32(i), S32(j))};
         // With no terrain, the first fade gets MaxAlpha and the second 0, since the clamped t is
         // 1.
         F32 depth = 1e30f; // no terrain: deep water
         if (terrain)
         {
            // Relative to the terrain's corner: the grid position itself
            // for a terrain at (-1024, -1024).
            const Point2F at(position.x + i * stepX - terrainOrigin.x,
                             position.y + j * stepY - terrainOrigin.y);
            F32 height = 0.0f;
            // Points off the terrain become white, fully transparent texels in both fades.
            if (!terrain->getHeight(at, &height))
            {
               for (U8* p : texel)
               {
                  p[0] = p[1] = p[2] = 0xFF;
                  p[3] = 0;
               }
               continue;
            }
            depth = mSurfaceHeight - height;
         }
         for (U32 k = 0; k < 2; k++)
         {
            // The colour stays white in both fades; only alpha carries the fade.
            texel[k][0] = texel[k][1] = texel[k][2] = 0xFF;
            texel[k][3] = depthFadeAlpha(depth, k == 1);
         }
      }
   // Uploads the rewritten bitmaps to their textures.
   mDepthTexture[0].refresh();
   mDepthTexture[1].refresh();
}

// ---- drawing -------------------------------------------------------------------------------

bool WaterBlock::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Called every frame, so the terrain search keeps retrying until one is found.
   findTerrain();
   // The same state and key means the block was already queued in this pass.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (!state->isObjectRendered(this)) return false;

   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   image->translucent = true;
   image->sortType = SceneRenderImage::SortByPlane;
   // The plane z = surface height, which the scene uses to sort translucent images.
   image->plane = PlaneF(0.0f, 0.0f, 1.0f, -mSurfaceHeight);
   const Box3F& box = mObjectBox;
   // The corners of the top face; z = 1 times the z scale lands on the surface.
   const Point3F corners[4] = {Point3F(box.min.x, box.min.y, 1.0f), Point3F(box.min.x, box.max.y, 1.0f),
                               Point3F(box.max.x, box.max.y, 1.0f), Point3F(box.max.x, box.min.y, 1.0f)};
   for (U32 k = 0; k < 4; k++)
   {
      Point3F p(corners[k].x * mObjectScale.x, corners[k].y * mObjectScale.y, corners[k].z * mObjectScale.z);
      mObjectToWorld.mulP(p, &image->poly[k]);
   }
   const Point3F cross = mCross(image->poly[2] - image->poly[0], image->poly[3] - image->poly[1]);
   // Half the cross product of the diagonals is the rectangle's area, e.g. 64 x 32 gives 2048.
   image->polyArea = cross.len() * 0.5f;
   state->insertRenderImage(image);
   // The block is always queued as one image, whatever is returned.
   return false;
}

void WaterBlock::renderObject(SceneState* state, SceneRenderImage*)
{
   // The viewport and both matrices are saved here and restored after drawing, since the fluid
   // changes them.
   RectI viewport;
   dglGetViewport(viewport);
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   // The fluid draws in grid space.
   MatrixF shift(true);
   // Grid space is world space shifted by GridOffset; this shift makes world-placed drawing accept
   // grid coordinates.
   shift.setPosition(Point3F(-F32(GridOffset), -F32(GridOffset), 0.0f));
   dglMultMatrix(shift);

   mFluid.setEyePosition(state->getCameraPosition() + Point3F(F32(GridOffset), F32(GridOffset), 0.0f));
   MatrixF cameraToGrid;
   dglGetModelview(cameraToGrid);
   bool under = false;
   // The inverse of the modelview places the camera in grid space. If the matrix is singular,
   // nothing is drawn and under stays false.
   if (cameraToGrid.fullInverse())
   {
      F64 frustum[6];
      dglGetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
      PlaneF planes[5];
      SGUtil::computeFrustumPlanes(frustum, &planes[4], cameraToGrid.getPosition(), cameraToGrid, &planes[0],
                                   &planes[1], &planes[2], &planes[3]);
      PlaneF nearPlane;
      // The camera-space plane y = near distance, carried into grid space.
      transformPlaneByMatrix(cameraToGrid, Point3F(1.0f, 1.0f, 1.0f),
                             PlaneF(0.0f, 1.0f, 0.0f, -F32(frustum[4])), &nearPlane);
      mFluid.setFrustumPlanes(planes, nearPlane);
      mFluid.setFog(state->getFogColor(), state->getFogDistance());
      // Valid only during this render; cleared right after because the state pointer does not
      // outlive the frame.
      mFluid.setHazeQuery(hazeOfState, state);
      LightInfo* sun = mSceneGraph ? mSceneGraph->getLightManager()->getSunLight() : nullptr;
      // A fixed direction is used when there is no sun light.
      mFluid.setLightDirection(sun ? sun->mDirection : Point3F(0.5f, 0.5f, -0.5f));
      under = mFluid.render();
      mFluid.setHazeQuery(nullptr, nullptr);
   }

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   // Leaves texture unit combining at replace for whatever draws next.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   dglSetViewport(viewport);
   // Only ever sets the flag. With several blocks drawn, the last one to find the eye under
   // decides the liquid type.
   if (under)
   {
      sCameraInLiquid = true;
      sCameraLiquidType = mLiquidType;
   }
}

// ---- network -------------------------------------------------------------------------------

void WaterBlock::keepSentNames(const char* owner)
{
   // Every name must stay in the game's tree; a client of a remote server
   // fails to add the water without its submerge textures, so those must load.
   auto loads = [](const char* name)
   {
      // Loads the bitmap just to test it can be loaded, then frees it at once.
      GBitmap* bitmap = TextureManager::loadBitmap(name, true);
      delete bitmap;
      return bitmap != nullptr;
   };
   for (U32 i = 0; i < TextureNameCount; i++)
   {
      const bool submerge = i == Submerge1Name || i == Submerge1Name + 1;
      // Unary plus turns the capture-free lambda into a plain function pointer. Only the two
      // submerge names get the load check.
      ResourceManager::keepSentFileName(owner, mNames[i], mGoodNames[i], submerge ? +loads : nullptr);
   }
}

void WaterBlock::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // Only added server objects revalidate; ghosts take names from the network.
   if (!slotName || !isProperlyAdded() || isGhost()) return;
   static const char* const fields[] = {"surfaceTexture",     "ShoreTexture",    "envMapOverTexture",
                                        "envMapUnderTexture", "submergeTexture", "specularMaskTex"};
   for (const char* field : fields)
      if (!dStricmp(slotName, field))
      {
         char owner[64];
         // The owner becomes the message prefix, e.g. "WaterBlock::surfaceTexture".
         dSprintf(owner, sizeof(owner), "WaterBlock::%s", field);
         keepSentNames(owner);
         return;
      }
}

U32 WaterBlock::packUpdate(NetConnection*, U32, BitStream* stream)
{
   // Every field is sent on every update, and the order must match unpackUpdate field for field.
   stream->writeFlag(mTile);
   stream->writeTransform(mObjectToWorld);
   stream->write(mObjectScale.x);
   stream->write(mObjectScale.y);
   stream->write(mObjectScale.z);
   for (U32 i = 0; i < TextureNameCount; i++)
      stream->writeString(mNames[i] ? mNames[i] : "");
   stream->write(mLiquidType);
   stream->write(mDensity);
   stream->write(mViscosity);
   stream->write(mWaveMagnitude);
   stream->write(mSurfaceOpacity);
   stream->write(mEnvMapIntensity);
   stream->write(U8(mRemoveWetEdges));
   if (stream->writeFlag(mAudioEnvironment != nullptr))
      stream->writeInt(S32(mAudioEnvironment->getId()) - DataBlockObjectIdFirst, AudioIdBits);
   stream->write(U8(mUseDepthMask));
   // Twelve values in the same order as the pointer list in unpackUpdate.
   for (F32 value : {mShoreDepth, mMinAlpha, mMaxAlpha, mDepthGradient, mTessSurface, mTessShore,
                     mSurfaceParallax, mFlowAngle, mFlowRate, mDistortGridScale, mDistortMag, mDistortTime})
      stream->write(value);
   // Sent as 8 bits a channel, so the client's colour is rounded to steps of 1/255.
   const ColorI specular = mSpecularColor.toColorI();
   stream->write(specular.red);
   stream->write(specular.green);
   stream->write(specular.blue);
   stream->write(specular.alpha);
   stream->write(mSpecularPower);
   stream->writeFlag(mTexturesChanged);
   // Cleared once it has been written.
   mTexturesChanged = false;
   // No mask bits are left to send.
   return 0;
}

void WaterBlock::unpackUpdate(NetConnection*, BitStream* stream)
{
   mTile = stream->readFlag();
   MatrixF transform;
   stream->readTransform(&transform);
   Point3F scale;
   stream->read(&scale.x);
   stream->read(&scale.y);
   stream->read(&scale.z);
   for (U32 i = 0; i < TextureNameCount; i++)
   {
      char buffer[256];
      stream->readString(buffer);
      // An empty name becomes null again.
      mNames[i] = buffer[0] ? gStringTable->insert(buffer) : nullptr;
   }
   S32 liquidType = 0;
   stream->read(&liquidType);
   // Screen effects index by the type: keep the last good one.
   if (liquidType >= 0 && liquidType < NumLiquidTypes)
      mLiquidType = liquidType;
   else
      Con::errorf("WaterBlock::unpackUpdate - liquid type %d out of range.", liquidType);
   stream->read(&mDensity);
   stream->read(&mViscosity);
   stream->read(&mWaveMagnitude);
   stream->read(&mSurfaceOpacity);
   stream->read(&mEnvMapIntensity);
   U8 flag = 0;
   stream->read(&flag);
   mRemoveWetEdges = flag != 0;
   // Cleared before lookup, so an unknown id, or one that is not an AudioEnvironment, leaves it
   // null.
   mAudioEnvironment = nullptr;
   if (stream->readFlag())
   {
      const S32 id = stream->readInt(AudioIdBits) + DataBlockObjectIdFirst;
      mAudioEnvironment = dynamic_cast<AudioEnvironment*>(SimDataBlock::findById(SimObjectId(id)));
   }
   updateDataBlockHolds();
   stream->read(&flag);
   mUseDepthMask = flag != 0;
   for (F32* value :
        {&mShoreDepth, &mMinAlpha, &mMaxAlpha, &mDepthGradient, &mTessSurface, &mTessShore, &mSurfaceParallax,
         &mFlowAngle, &mFlowRate, &mDistortGridScale, &mDistortMag, &mDistortTime})
      stream->read(value);
   // Client values get the same minimums, without a message.
   raiseDivisors(nullptr);
   ColorI specular;
   stream->read(&specular.red);
   stream->read(&specular.green);
   stream->read(&specular.blue);
   stream->read(&specular.alpha);
   mSpecularColor = specular.toColorF();
   stream->read(&mSpecularPower);
   const bool texturesChanged = stream->readFlag();

   // Before onAdd, the textures are left to it. Afterwards, every update reloads all of them.
   if (isProperlyAdded())
   {
      loadTextures();
      loadSubmergeTextures();
   }
   // The received placement goes through updatePlacement, which snaps it again on the client.
   mObjectToWorld = transform;
   mObjectScale = scale;
   updatePlacement();
   // Fades are rebuilt only when the server flagged a change, and only where the bitmaps exist.
   if (texturesChanged) rebuildDepthFades();
   if (isProperlyAdded()) resetWorldBox();
}

// ---- console -------------------------------------------------------------------------------

ConsoleMethod(WaterBlock, toggleWireFrame, void, 2, 2, "()")
{
   // Flips the fluid's wire-frame drawing and prints the new setting.
   object->getFluid().toggleWireFrame();
   Con::printf(object->getFluid().isWireFrame() ? "WaterBlock wire frame ENABLED"
                                                : "WaterBlock wire frame DISABLED");
}
