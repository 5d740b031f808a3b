#ifndef TERRAIN_SKY_H
#define TERRAIN_SKY_H

// The mission's sky: far distances, fog colour and up to three fog volumes
// for the scene graph, the wind, storm clouds and storm fog. The server
// object runs the console methods; the ghost loads the material list (six
// sky-box faces, the environment map, then up to three cloud layers) and
// draws the sky box, the fog bands and the drifting cloud layers around the
// camera before everything else.

#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneState.h"

// Storm clouds run one storm for the whole program (the clouds of every
// sky share it).
struct SkyStormState
{
   bool active;
   U32 state; // 1 rolling in, 2 rolling out
   S32 layer; // the layer being stormed
   U32 layerCount;
   U32 axis; // 120 along x, 121 along y
   F32 fadeRate;
   bool fadingIn;
   bool fadingOut;
   F32 cloudRadius;
};

// One cloud layer: a 5 x 5 grid dome of points (index row x 5 + column) with
// a drifting texture, faded out towards its edge.
class SkyCloudLayer
{
public:
   enum
   {
      GridSide = 5,
      PointCount = GridSide * GridSide,
   };

   // Resets the shared storm state (and the cloud radius to 1).
   SkyCloudLayer();

   // Heights as fractions of the cloud radius: centre p, inner ring p - 0.05,
   // edge 0.05.
   void setHeights(F32 percentage);
   void setSpeed(const Point2F& speed) { mSpeed = speed; }
   // The grid and its alphas for the current cloud radius.
   void setPoints();
   void setTexture(const TextureRef& texture) { mTexture = texture; }
   const TextureRef& getTexture() const { return mTexture; }

   // Draws layer index of layerCount at simulation time now (ms), clipped
   // against four planes through the camera.
   void render(U32 layerCount, U32 now, U32 index, const PlaneF planes[4]);
   // Places the storm disc 2r away against the drift (or at the centre for
   // a storm rolling out); speed in units per 32 ms.
   void startStormPath(F32 speed, F32 fadeRate);

   // The steps of render without the drawing: the time since the last draw
   // (1 for the first), the texture drift, and the storm step.
   void advanceTime(U32 layerCount, U32 now);
   void drift();
   void stormStep();

   // 1.3 - d / r, 0 below 0.4 and 1 above 0.8.
   static F32 cloudAlpha(F32 distanceOverRadius);
   static SkyStormState& storm();

   const Point3F& getPoint(U32 i) const { return mPoints[i]; }
   F32 getAlpha(U32 i) const { return mAlphas[i]; }
   F32 getStormAlpha(U32 i) const { return mStormAlphas[i]; }
   F32 getOffsetU() const { return mOffsetU; }
   F32 getOffsetV() const { return mOffsetV; }
   F32 getTimeStep() const { return mDt; }
   const Point2F& getSpeed() const { return mSpeed; }
   const Point2F& getStormOffset() const { return mStormOffset; }
   const Point2F& getStormSpeed() const { return mStormSpeed; }
   const F32* getTexCoords(U32 i) const { return mTexCoords[i]; }

private:
   Point3F mPoints[PointCount];
   Point2F mSpeed;
   F32 mCentreHeight, mRingHeight, mEdgeHeight;
   F32 mAlphas[PointCount];
   U32 mLastTime;
   F32 mDt;
   F32 mOffsetU, mOffsetV;
   F32 mTexCoords[PointCount][2];
   F32 mTexScaleU, mTexScaleV;
   TextureRef mTexture;
   Point2F mStormOffset;
   Point2F mStormSpeed;
   F32 mStormAlphas[PointCount];
   F32 mStormRestAlphas[PointCount];
};

class Sky : public SceneObject, public SceneSkyQuery
{
   typedef SceneObject Parent;

public:
   enum
   {
      InitMask = BIT(0),
      VisibilityMask = BIT(1),
      StormCloudMask = BIT(2),
      StormFogMask = BIT(3),
      RealFogMask = BIT(4),
      WindMask = BIT(5),
      StormCloudsShowMask = BIT(6),
      StormFogShowMask = BIT(7),
   };
   enum
   {
      MaxFogVolumes = 3,
      MaxCloudLayers = 3,
      SkyBoxFaces = 6,
      // Materials 0-5 the box, 6 the environment map, 7-9 the clouds.
      EnvironmentMapIndex = 6,
      FirstCloudMaterial = 7,
   };

   // Storm side of one fog volume.
   struct FogStorm
   {
      bool flag;     // the volume takes part in storm fog (fogStormN)
      U32 direction; // 0 still, 1 rising, 2 falling
      F32 speed;     // percentage per 32 ms (real fog: per frame)
      F32 target;
      F32 limit;
   };

   // The fog band heights and alphas of one camera height.
   struct Bands
   {
      F32 depth; // fogLine - camera z; 0 without fog volumes
      F32 lower, upper;
      F32 alphaBand, alphaTop;
   };

   Sky();
   ~Sky() override;

   DeclareConsoleClass(Sky);
   static void initPersistFields();
   // $pref::CloudsOn, $pref::NumCloudLayers, $pref::SkyOn.
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // Also the program's wind (precipitation reads it); a server object
   // sends it on.
   void setWindVelocity(const Point3F& velocity);
   static Point3F getWindVelocity();
   bool getWindEffectPrecipitation() const { return mWindEffectPrecipitation; }

   // ---- server commands (the console methods) -------------------------------------
   void stormClouds(bool show, F32 duration);
   void stormFog(F32 percentage, F32 duration);
   void realFog(bool show, F32 max, F32 min, F32 speed);
   void stormCloudsShow(bool show);
   void stormFogShow(bool show);

   // ---- client ------------------------------------------------------------------------
   // Radius, box rings and fog line for the current visible distance.
   void buildGeometry();
   // The band heights and alphas seen from the camera.
   Bands computeBands(const Point3F& camera) const;
   // The sky pass's storm fog and real fog steps of one frame.
   void updateStormFog();
   void updateRealFog();

   U32 getFogVolumeCount() const { return mNumFogVolumes; }
   const FogVolume& getFogVolume(U32 i) const { return mFogVolumes[i]; }
   const FogStorm& getFogStorm(U32 i) const { return mFogStorm[i]; }
   const U8* getFogColorBytes() const { return mFogColorBytes; }
   const U8* getSolidColorBytes() const { return mSolidColorBytes; }
   U32 getCloudLayerCount() const { return mNumCloudLayers; }
   SkyCloudLayer& getCloudLayer(U32 i) { return mCloudLayers[i]; }
   const TextureRef& getSkyBoxTexture(U32 face) const { return mSkyBoxTextures[face]; }
   // Material 6 of the list; empty without one.
   TextureRef getEnvironmentMap();
   TextureRef getSceneEnvironmentMap() override { return getEnvironmentMap(); }
   F32 getRadius() const { return mRadius; }
   F32 getHalfSize() const { return mHalfSize; }
   F32 getHorizonHeight() const { return mHorizonHeight; }
   F32 getFogLine() const { return mFogLine; }
   bool isStormFogOn() const { return mStormFogOn; }
   bool areStormCloudsOn() const { return mStormCloudsOn; }
   U32 getStormCloudState() const { return mStormCloudState; }
   F32 getStormCloudSpeed() const { return mStormCloudSpeed; }
   U32 getStormFogDirection() const { return mStormFogDirection; }
   F32 getStormFogStart() const { return mStormFogStart; }
   S32 getStormFogLayer() const { return mStormFogLayer; }

   static bool smCloudsOn;
   static S32 smNumCloudLayers;
   static bool smSkyOn;

private:
   // Leading fog volumes whose distance is neither -1 nor 0.
   void countFogVolumes();
   // Reads the list at name (a safe path) into list; path receives its
   // folder, where the textures are looked for.
   static bool readMaterialList(const char* name, MaterialList& list, char (&path)[1024]);
   // The clients' rule: the list reads and every texture it names loads.
   static bool materialListLoads(const char* name);
   bool loadMaterialList();
   // Geometry, wind direction, cloud layers, then the visibility.
   void clientSetup();
   // Fog colour, distances and volumes into the scene graph.
   void applyVisibility();
   void startStorm(U32 state);
   void startClientStormFog();
   void readRealFog();
   void computeFogBands(F32 z, F32 depth, Bands& bands) const;
   void renderSkyBox(F32 lower, F32 alphaTop);
   void renderBands(F32 lower, F32 upper, F32 alphaBand, F32 alphaTop);
   void skyPass(const Point3F& camera);

   // Persistent fields.
   InternedString mMaterialListName;
   // The last list the server could load; a later one that does not is put
   // back to it.
   InternedString mGoodMaterialListName = nullptr;
   InternedString mCloudText[MaxCloudLayers];
   F32 mCloudHeightPer[MaxCloudLayers];
   F32 mCloudSpeed[MaxCloudLayers];
   F32 mVisibleDistance;
   F32 mFogDistance;
   ColorF mFogColor;
   FogVolume mFogVolumes[MaxFogVolumes];
   FogStorm mFogStorm[MaxFogVolumes];
   Point3F mWindVelocity;
   bool mWindEffectPrecipitation;
   ColorF mSolidColor;
   bool mUseSkyTextures;
   bool mRenderBottomTexture;
   bool mNoRenderBans;

   TextureRef mSkyBoxTextures[SkyBoxFaces];
   SkyCloudLayer mCloudLayers[MaxCloudLayers];
   U32 mNumCloudLayers;
   MaterialList mMaterials;
   U32 mNumFogVolumes;
   F32 mFogLine;
   U8 mFogColorBytes[4];
   U8 mSolidColorBytes[3];

   U32 mStormCloudState;
   F32 mStormCloudDuration;
   F32 mStormCloudSpeed;
   F32 mStormCloudFadeRate;
   U32 mStormFogDirection;
   F32 mStormFogTarget;
   F32 mStormFogDuration;
   U32 mStormFogStartTime;
   S32 mStormFogLayer;
   U32 mStormFogClientStart;
   // Server: the percentage the current storm fog starts from; client: the
   // storm fog's target.
   F32 mStormFogStart;
   S32 mStormFogVolume;
   S32 mRealFogOn;
   F32 mRealFogMax, mRealFogMin, mRealFogSpeed;
   bool mStormCloudsOn;
   bool mStormFogOn;
   bool mFogVolumesDirty;
   F32 mLastVisibleDistance;
   bool mSavedForce16;
   bool mSavedPaletted;
   Point2F mWindDirection;

   // Geometry (buildGeometry).
   F32 mRadius;
   F32 mHalfSize;
   F32 mHorizonHeight;
   Point3F mTopRing[5];
   Point3F mBottomRing[5];
   Point2F mBoxTexCoords[4];
   Point3F mTopCentre;
};

#endif
