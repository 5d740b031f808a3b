#ifndef INTERIOR_INTERIORINSTANCE_H
#define INTERIOR_INTERIORINSTANCE_H

// A building placed in the world: one ".dif" file at a transform and scale.
// The server object carries the fields and is ghosted to every client; each
// client copy loads the same file, checks it against the server's CRC,
// registers the building's zones with the scene graph, runs its animated
// lights and collides.

#include "collision/convex.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "interior/interiorRes.h"
#include "sceneGraph/sceneObject.h"
#include "sceneGraph/sceneState.h"

class AudioProfile;
class AudioEnvironment;
class GBitmap;
class Interior;
class InteriorSubObject;
class MaterialList;
class MRandomLCG;

// Maps each triggerable light (key: detail level << 16 | light index) to one
// of eight update-mask bits, 3 to 10: the key at list position p takes bit
// 3 + p mod 8, so eight bits carry any number of lights.
class LightUpdateGrouper
{
public:
   enum
   {
      FirstBit = 3,
      LastBit = 10,
   };

   static U32 makeKey(U32 detail, U32 light) { return (detail << 16) | light; }
   void addKey(U32 key) { mKeys.push_back(key); }
   // 0 for a key that is not in the list.
   U32 getKeyMask(U32 key) const;
   // The keys of bit b, in list order.
   void getKeysOfBit(U32 bit, Vector<U32>& out) const;
   bool bitHasKeys(U32 bit) const
   {
      return bit >= FirstBit && bit <= LastBit && bit - FirstBit < mKeys.size();
   }
   U32 getKeyCount() const { return mKeys.size(); }

private:
   Vector<U32> mKeys;
};

// A bit per item over a byte buffer whose size is a multiple of 4 bytes.
class InteriorBitSet
{
public:
   void setSize(U32 count);
   U32 getSize() const { return mCount; }
   void set(U32 bit)
   {
      if (bit < mCount) mBits[bit >> 3] |= U8(1 << (bit & 7));
   }
   void clear(U32 bit)
   {
      if (bit < mCount) mBits[bit >> 3] &= U8(~(1 << (bit & 7)));
   }
   bool test(U32 bit) const { return bit < mCount && (mBits[bit >> 3] & (1 << (bit & 7))) != 0; }
   void clearAll();

private:
   U32 mCount = 0;
   Vector<U8> mBits;
};

// The request of a placed building to be drawn: which level, and the zone
// of the building the view started in (-1 from outside).
class InteriorRenderImage : public SceneRenderImage
{
public:
   U32 detailLevel = 0;
   S32 startZone = -1;
};

class InteriorInstance : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum UpdateMasks
   {
      InitMask = BIT(0),
      TransformMask = BIT(1),
      AlarmMask = BIT(2),
      LightUpdateMasks = 0xFF << LightUpdateGrouper::FirstBit,
      SkinBaseMask = BIT(11),
      AudioMask = BIT(12),
   };

   enum LightType
   {
      TriggerableRamp = 0,
      TriggerableLoop = 2,
      AmbientLooping = 3,
      TriggerableFlicker = 4,
      AmbientFlicker = 5,
      LightTypeMask = 7,
      AmbientLightBit = 1,
      AlarmLightBit = 8,
   };

   // One animated light's state in this instance.
   struct LightRecord
   {
      U32 curKeyFrame;
      U32 curTime; // milliseconds
      U8 red, green, blue, alpha;
      U8 active;
      U8 alarm;
   };
   // What one light feeds into a surface's light map.
   struct LightSlot
   {
      U32 colour; // R | G << 8 | B << 16 | A << 24
      const U8* intensityMap;
      U8 alarm;
   };
   // The animated-light state of one detail level.
   struct LightInfo
   {
      Vector<LightRecord> lights;
      Vector<LightSlot> slots;
      InteriorBitSet surfacesToRebuild;
   };

   // Most zone numbers one overlap query returns.
   static const U32 MaxZoneQuery = 128;

   InteriorInstance();
   ~InteriorInstance() override;

   DeclareConsoleClass(InteriorInstance);
   static void initPersistFields();
   // Binds the preferences; at start-up, before a display device sets any.
   static void consoleInit();

   bool onAdd() override;
   void onRemove() override;
   void onStaticModified(const char* slotName) override;
   void inspectPreApply() override;
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   bool getOverlappingZones(SceneObject* object, U32* zones, U32* numZones) override;
   U32 getPointZone(const Point3F& p) override;
   bool scopeObject(const Point3F& rootPosition, F32 rootDistance, bool* zoneScopeState) override;
   bool onSceneAdd(SceneGraph* graph) override;
   void onSceneRemove() override;
   bool getLightMapColorBelow(ColorF*) override { return false; }
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // The level to draw for a view that starts outside the building.
   U32 chooseDetailLevel(SceneState* state);
   // Refills the vertex colours of every level from the light maps.
   void rebuildVertexColors();
   const Vector<ColorI>* getNormalColours(U32 detail) const
   {
      return detail < mNormalColours.size() ? &mNormalColours[detail] : nullptr;
   }
   // Scene lighting reads and restores these; null without a resource or
   // outside the levels.
   // One normal and one alarm list per level, kept where they exist: the
   // lighting cache fills them before anything is drawn.
   void sizeVertexColourLists()
   {
      mNormalColours.setSize(getNumDetailLevels());
      mAlarmColours.setSize(getNumDetailLevels());
   }
   Vector<ColorI>* getNormalVertexColours(U32 detail)
   {
      return mInteriorRes && detail < mNormalColours.size() ? &mNormalColours[detail] : nullptr;
   }
   Vector<ColorI>* getAlarmVertexColours(U32 detail)
   {
      return mInteriorRes && detail < mAlarmColours.size() ? &mAlarmColours[detail] : nullptr;
   }
   // Sends the changed light-map rectangles of the level's visible
   // surfaces (animated lights) to their textures.
   void uploadLightMaps(U32 detail);

   // ---- the file -------------------------------------------------------------
   const char* getInteriorFile() const { return mInteriorFileName; }
   void setInteriorFile(const char* name) { mInteriorFileName = gStringTable->insert(name ? name : ""); }
   InteriorResource* getResource() const { return mInteriorRes; }
   U32 getCRC() const { return mCRC; }
   U32 getNumDetailLevels() const;
   // Detail level i of the file; null outside the levels.
   Interior* getDetailLevel(U32 i) const;

   // ---- lights, alarm, skins ----------------------------------------------------
   void setAlarmMode(bool alarm);
   bool inAlarmState() const { return mAlarmState; }
   void setSkinBase(const char* name);
   const char* getSkinBase() const { return mSkinBase; }
   // By name, in every detail level: the first triggerable light whose name
   // matches, ignoring case.
   void activateLight(const char* name);
   void deactivateLight(const char* name);
   void activateLight(U32 detail, U32 light);
   void deactivateLight(U32 detail, U32 light);
   void echoTriggerableLights();
   // Advances every light that runs in the current mode by dt milliseconds.
   void updateAllLights(U32 dt);
   void updateLight(U32 detail, U32 light, U32 dt);
   void applyLight(U32 detail, U32 light);
   LightInfo* getLightInfo(U32 detail) { return detail < mLightInfo.size() ? mLightInfo[detail] : nullptr; }
   const LightUpdateGrouper* getLightGrouper() const { return mUpdateGrouper; }
   // Adds the surface's light slots that match the alarm mode to its light-map
   // rectangle (mapSizeX x mapSizeY RGB texels, row by row), saturating.
   void addLightToRegion(U32 detail, U32 surfaceIndex, U8* region) const;
   static const char* getLightTypeString(U32 type);

   // ---- detail, inside ---------------------------------------------------------
   void setDetailLevel(S32 level);
   S32 getForcedDetailLevel() const { return mForcedDetailLevel; }
   // 1 deep inside, fading to 0 at the portals that lead outside; always true.
   bool getPointInsideScale(const Point3F& point, F32* scale);
   bool useGLLighting() const { return mUseGLLighting; }
   // A client copy moved in the editor lights itself with dynamic lights
   // until the mission is relit.
   bool doesGLLighting() const { return mDoesGLLighting; }
   void setDoesGLLighting(bool on) { mDoesGLLighting = on; }
   AudioProfile* getAudioProfile() const { return mAudioProfile; }
   AudioEnvironment* getAudioEnvironment() const { return mAudioEnvironment; }
   // Client copies: the per-level material lists the skin applies to.
   MaterialList* getMaterialList(U32 detail) const
   {
      return detail < mMaterialLists.size() ? mMaterialLists[detail] : nullptr;
   }
   S32 getLightMapSlot() const { return mLightMapSlot; }
   // Reads the file again and hands over each level's light-map bitmaps,
   // one array per level (the caller's). False, with an error when the file
   // cannot be opened, or when it does not read.
   bool loadOriginalLightMaps(Vector<Vector<GBitmap*>*>& levels);
   // This building's copies of level detail's sub-objects (mirrors).
   const Vector<InteriorSubObject*>* getSubObjects(U32 detail) const
   {
      return detail < mSubObjects.size() ? &mSubObjects[detail] : nullptr;
   }

   // The random source of flickering lights, shared by every instance.
   static MRandomLCG& flickerRandom();

   // Preferences.
   static S32 smLightUpdatePeriod;
   static bool smShowEnvironmentMaps;
   static bool smDynamicLights;
   static bool smVertexLighting;
   static bool smTexturedFog;
   static bool smLockArrays;
   static F32 smDetailAdjust;

private:
   // The interior at name with its CRC, when this copy may load it: a safe
   // path to a file with at least one detail level. Clients apply the same rule.
   static Resource<InteriorResource> openResource(const char* name);
   bool loadResource();
   // Server, once added: a changed interiorFile that loads replaces the
   // interior here too (so the CRC sent matches the name); one that does not
   // is put back to the loaded name.
   void changeInteriorFile();
   void applySkin();
   void createLightInfo();
   void updateRampLight(const Interior& level, LightRecord& light, U32 index, U32 dt);
   void updateLoopLight(const Interior& level, LightRecord& light, U32 index, U32 dt);
   void updateFlickerLight(const Interior& level, LightRecord& light, U32 index, U32 dt);
   void setLightActive(U32 detail, U32 light, bool active);
   void writeAudio(BitStream* stream);
   void readAudio(BitStream* stream);
   Point3F toInteriorSpace(const Point3F& world) const;
   void cloneSubObjects();
   void deleteSubObjects();
   // Files the sub-objects' images for a view drawing level detail.
   void prepSubObjectImages(SceneState* state, U32 detail, bool modifyBaseZoneState);

   Convex mConvexList;
   U32 mLastLightUpdate;
   bool mUseGLLighting;
   bool mDoesGLLighting; // the render-time copy
   InternedString mInteriorFileName;
   InternedString mLoadedFileName = nullptr; // the file mInteriorRes came from
   U32 mInteriorFileHash;
   Resource<InteriorResource> mInteriorRes;
   Vector<MaterialList*> mMaterialLists;
   InternedString mSkinBase;
   bool mShowTerrainInside;
   S32 mLightMapSlot;
   AudioProfile* mAudioProfile;
   AudioEnvironment* mAudioEnvironment;
   AudioProfile* mPreApplyProfile;
   AudioEnvironment* mPreApplyEnvironment;
   S32 mForcedDetailLevel;
   U32 mCRC;
   bool mAlarmState;
   Vector<LightInfo*> mLightInfo;
   Vector<Vector<ColorI>> mNormalColours;
   Vector<Vector<ColorI>> mAlarmColours;
   LightUpdateGrouper* mUpdateGrouper;
   Vector<Vector<InteriorSubObject*>> mSubObjects;
};

#endif
