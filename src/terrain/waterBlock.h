#ifndef TERRAIN_WATERBLOCK_H
#define TERRAIN_WATERBLOCK_H

// A placed body of water, lava or quicksand. The surface is the top face of
// the unit box scaled by the object scale (height position.z + scale.z);
// position and size snap to the terrain's 8-unit squares of a 2048-unit
// grid whose origin lies at world (-1024, -1024). Server objects answer
// submersion and ray queries; client ghosts also draw through their fluid
// with two depth-fade textures built from the terrain heights.

#include "core/color.h"
#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "sceneGraph/sceneObject.h"
#include "console/simObject.h"
#include "terrain/fluid.h"

class AudioEnvironment;
class GBitmap;
class TerrainBlock;

class WaterBlock : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum LiquidType
   {
      Water = 0,
      OceanWater = 1,
      RiverWater = 2,
      StagnantWater = 3,
      Lava = 4,
      HotLava = 5,
      CrustyLava = 6,
      Quicksand = 7,
      NumLiquidTypes
   };

   enum
   {
      UpdateMask = BIT(1),
      DepthFadeSize = 512,
      WaterObjectType = 0x10, // $TypeMasks::WaterObjectType
      GridOffset = 1024,      // world to grid space in x and y
   };

   // The seven texture names, in network order.
   enum TextureName
   {
      SurfaceName,
      SpecularMaskName,
      EnvOverName,
      EnvUnderName,
      ShoreName,
      Submerge1Name,
      Submerge2Name,
      TextureNameCount
   };

   // Least DistortTime (ripple time is divided by it) and least
   // DepthGradient (the depth fade's exponent is 1 over it).
   static constexpr F32 MinDistortTime = 0.01f;
   static constexpr F32 MinDepthGradient = 0.01f;

   WaterBlock();
   ~WaterBlock() override;

   DeclareConsoleClass(WaterBlock);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;

   void setWorldTransform(const MatrixF& transform) override;
   void setObjectScale(const Point3F& scale) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool onSceneAdd(SceneGraph* graph) override;

   // A point at or below the surface over a wet part of the area.
   bool isPointSubmerged(const Point3F& point);
   bool isUnderwater(const Point3F& point) { return isPointSubmerged(point); }
   // Types 0 to 3; lava and quicksand are not water.
   static bool isWater(S32 liquidType) { return liquidType >= Water && liquidType <= StagnantWater; }

   S32 getLiquidType() const { return mLiquidType; }
   F32 getSurfaceHeight() const { return mSurfaceHeight; }
   F32 getDensity() const { return mDensity; }
   F32 getViscosity() const { return mViscosity; }
   F32 getDistortTime() const { return mDistortTime; }
   F32 getDepthGradient() const { return mDepthGradient; }
   AudioEnvironment* getAudioEnvironment() const { return mAudioEnvironment; }
   const char* getTextureName(TextureName which) const;
   void setTextureName(TextureName which, const char* name);
   Fluid& getFluid() { return mFluid; }
   TerrainBlock* getTerrain() const;
   // Client: the two RGBA depth-fade images (null on a server).
   GBitmap* getDepthFade(U32 index) const { return index < 2 ? mDepthBitmap[index] : nullptr; }
   const TextureRef& getSurfaceTexture() const { return mSurfaceTexture; }

   // Alpha 0..255 of a depth-fade texel over water depth (surface minus
   // terrain height); second picks the shore fade.
   U8 depthFadeAlpha(F32 depth, bool second) const;
   void rebuildDepthFades();

private:
   FluidSettings fluidSettings() const;
   void updatePlacement();
   // Finds the terrain under the water (once) and hands its heights over;
   // queries only ask the scene graph, which costs nothing.
   void findTerrain(bool searchContainer = true);
   void loadTextures();
   void loadSubmergeTextures();
   // A server copy: puts back, with a console line naming owner, each name
   // its clients could not take.
   void keepSentNames(const char* owner);
   bool makeDepthFades();
   // Raises DistortTime and DepthGradient below their least (or NaN) to it;
   // with an owner, a console line names each one raised.
   void raiseDivisors(const char* owner);

   // Fields.
   bool mUseDepthMask;
   InternedString mNames[TextureNameCount];
   // The names last sent to clients; one they could not take is put back.
   InternedString mGoodNames[TextureNameCount] = {};
   S32 mLiquidType;
   F32 mDensity;
   F32 mViscosity;
   F32 mWaveMagnitude;
   F32 mSurfaceOpacity;
   F32 mEnvMapIntensity;
   F32 mTessSurface;
   F32 mTessShore;
   F32 mSurfaceParallax;
   F32 mFlowAngle;
   F32 mFlowRate;
   F32 mDistortGridScale;
   F32 mDistortMag;
   F32 mDistortTime;
   F32 mShoreDepth;
   F32 mDepthGradient;
   F32 mMinAlpha;
   F32 mMaxAlpha;
   bool mTile; // kept and sent; the surface always repeats every 2048 units
   AudioEnvironment* mAudioEnvironment;
   bool mRemoveWetEdges;
   ColorF mSpecularColor;
   F32 mSpecularPower;

   F32 mSurfaceHeight;
   bool mTexturesChanged;
   SimObjectPtr<TerrainBlock> mTerrain;
   Fluid mFluid;

   // Client only.
   TextureRef mSurfaceTexture;
   TextureRef mSpecularMaskTexture;
   TextureRef mEnvOverTexture;
   TextureRef mEnvUnderTexture;
   TextureRef mShoreTexture;
   TextureRef mSubmergeTexture[2];
   GBitmap* mDepthBitmap[2];
   bool mOwnsDepthBitmaps; // no texture manager took them
   TextureRef mDepthTexture[2];
};

// ---- process-wide liquid state ------------------------------------------------------

// Whether the last water drawn found the camera under its surface, and that
// block's liquid type; the game's screen effects read it each frame and
// clear it afterwards.
bool cameraInLiquid(S32* liquidType = nullptr);
void clearCameraInLiquid();
// The camera's recorded liquid is Lava, HotLava or CrustyLava.
bool isCameraInLava();
// The submerge texture pair of the last water block that loaded it (index
// 0 or 1); empty after any water block's removal.
TextureRef getLiquidOverlayTexture(U32 index);

#endif
