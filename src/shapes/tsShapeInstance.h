#ifndef SHAPES_TSSHAPEINSTANCE_H
#define SHAPES_TSSHAPEINSTANCE_H

// The per-object state of a shared, read-only TSShape: the pose (node
// transforms, object visibility and frames), the animation threads, the
// chosen detail level, the material list used for drawing and the render
// switches. Every world object that shows a shape owns one.

#include <string>

#include "core/color.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "shapes/tsIndexSet.h"
#include "shapes/tsShape.h"

class AbstractPolyList;
struct ConvexFeature;
struct DetailRecord;
struct RayInfo;
class TSMaterialList;
class TSMesh;
class TSThread;

class TSShapeInstance
{
public:
   struct ObjectInstance
   {
      S32 nodeIndex = -1;
      TSMesh** meshList = nullptr; // into the shape's meshes; null without meshes
      S32 frame = 0;
      S32 matFrame = 0;
   };
   struct MeshObjectInstance : ObjectInstance
   {
      const TSShape::Object* object = nullptr;
      F32 visibility = 1.0f;
      // The mesh at an object detail; null past the object's meshes.
      TSMesh* getMesh(S32 objectDetail) const;
      // Draws of the mesh at an object detail (tsShapeRender.cpp).
      void render(S32 objectDetail, TSMaterialList* materials);
      void renderEnvironmentMap(S32 objectDetail, TSMaterialList* materials);
      void renderDetailMap(S32 objectDetail, TSMaterialList* materials);
      void renderFog(S32 objectDetail, TSMaterialList* materials);
      // Collision with the mesh at an object detail in the object's frame;
      // nothing (false) without that mesh or when nearly invisible.
      bool buildPolyList(S32 objectDetail, AbstractPolyList* list, U32& surfaceKey);
      bool getFeatures(S32 objectDetail, const MatrixF& mat, const Point3F& n, ConvexFeature* cf,
                       U32& surfaceKey);
      void support(S32 objectDetail, const Point3F& v, F32* currMaxDP, Point3F* currSupport);
      bool castRay(S32 objectDetail, const Point3F& start, const Point3F& end, RayInfo* rayInfo);
   };
   struct DecalObjectInstance : ObjectInstance
   {
      MeshObjectInstance* targetObject = nullptr;
      const TSShape::Decal* decal = nullptr;
      // Decals never collide.
      bool buildPolyList(S32, AbstractPolyList*, U32&) { return false; }
      bool getFeatures(S32, const MatrixF&, const Point3F&, ConvexFeature*, U32&) { return false; }
      void support(S32, const Point3F&, F32*, Point3F*) {}
      bool castRay(S32, const Point3F&, const Point3F&, RayInfo*) { return false; }
      // Draws the decal mesh at an object detail over its target's mesh.
      void render(S32 objectDetail, TSMaterialList* materials);
   };
   struct ImageListFrame
   {
      TSShape::IflMaterial* iflMaterial = nullptr;
      S32 frame = -1;
   };

   // Dirty bits, one word per sub-shape.
   enum : U32
   {
      TransformDirty = 0x01,
      VisibilityDirty = 0x02,
      FrameDirty = 0x04,
      MatFrameDirty = 0x08,
      DecalDirty = 0x10,
      IflDirty = 0x20,
      ThreadDirty = 0x40,
      AllDirtyMask = 0x7F
   };
   // Node animation states.
   enum : U32
   {
      MaskNodeRotation = 0x01,
      MaskNodePosX = 0x02,
      MaskNodePosY = 0x04,
      MaskNodePosZ = 0x08,
      MaskNodeBlend = 0x10,
      MaskNodeHandsOff = 0x20,
      MaskNodeCallback = 0x40,
      MaskNodeAllPos = 0x0E
   };

   typedef void (*NodeCallback)(TSShapeInstance* inst, MatrixF* transform, S32 node, void* data);

   // Start-up: resets the render statics and binds the $pref::TS:: settings.
   static void init();
   // Releases the shared fog texture.
   static void destroyStatics();

   // Locks the resource for the instance's life.
   TSShapeInstance(const Resource<TSShape>& shape, bool loadMaterials = true);
   // A shape held elsewhere (not through the resource manager); textures
   // and image lists are looked up in folder.
   TSShapeInstance(TSShape* shape, bool loadMaterials = true, const char* folder = "");
   virtual ~TSShapeInstance();
   TSShapeInstance(const TSShapeInstance&) = delete;
   TSShapeInstance& operator=(const TSShapeInstance&) = delete;

   TSShape* getShape() const { return mShape; }
   const Resource<TSShape>& getShapeResource() const { return mShapeResource; }

   // ---- materials
   void setMaterialList(TSMaterialList* list);
   TSMaterialList* getMaterialList() const { return mMaterialList; }
   bool ownMaterialList() const { return mOwnMaterialList; }
   void cloneMaterialList();
   // Swaps the "base." part of every material name for the tagged string's
   // text (id 0: "base"); null folder means the shape's own. False only when
   // a non-zero id has no text.
   bool reSkin(U32 newBaseId, const char* folder = nullptr);
   // The same with the base name given as text; a name that is not letters,
   // digits, '_' and '-' re-skins as "base".
   void reSkinName(const char* newBase, const char* folder = nullptr);
   // A base name a peer sent becomes part of a texture path: true only for
   // letters, digits, '_' and '-', so it cannot leave its folder.
   static bool isPlainBaseName(const char* name);

   // ---- detail levels
   void setCurrentDetail(S32 detail, F32 intraDetail = 1.0f);
   S32 getCurrentDetail() const { return mCurrentDetail; }
   F32 getCurrentIntraDetail() const { return mCurrentIntraDetail; }
   S32 selectCurrentDetail(F32 distance);
   S32 selectCurrentDetailFromMatrix();
   S32 selectCurrentDetail2(F32 pixelSize);
   // The error rule with a tolerance (pixels of error allowed).
   S32 selectCurrentDetailByError(F32 tolerance);
   bool hasTranslucency() const;
   bool hasSolid() const;

   // ---- collision in the current pose (object space); detail -1 answers
   // false. A null rayInfo answers true at the first hit.
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* rayInfo, S32 detail);
   // True when any object added polygons; the list's transform is restored.
   bool buildPolyList(AbstractPolyList* list, S32 detail);
   // Rasterises the detail through mat into a dim x dim shadow mask (layout
   // of core/shadowMask.h); detail -1 sets nothing.
   void renderShadow(S32 detail, const MatrixF& mat, S32 dim, U32* bits);

   // ---- drawing (tsShapeRender.cpp)
   // The current detail, cross-faded into the next one by intra detail.
   virtual void render(const Point3F* objectScale = nullptr);
   // One detail at an intra detail (the morph factor).
   virtual void render(S32 detail, F32 intraDetail, const Point3F* objectScale = nullptr);
   // Fog of the next draws: off at amount 1/64 and below.
   static void setupFog(F32 fogAmount, const ColorF& fogColour);
   // Brackets every detail draw, poly list, ray cast and part draw: the
   // render state gets the instance's switches and node transforms, and
   // the detail's morph vertices are moved (and put back).
   void publishRenderState(S32 detail, F32 intraDetail, const Point3F* objectScale);
   void clearRenderState();
   // Picks the environment, detail and fog methods and their units.
   void selectTexturingMethods(S32 detail, F32 intraDetail);

   DetailRecord* detailRecord = nullptr; // the detail manager's record

   // ---- holders
   S32 getRefCount() const { return mHolderCount; }
   S32 incRefCount() { return ++mHolderCount; }
   S32 decRefCount();

   // ---- render switches
   void setAlphaAlways(F32 value);
   void setOverrideTexture(const TextureRef& texture);
   void clearOverrideTexture();
   void setEnvironmentMap(const TextureRef& texture);

   TextureRef mEnvironmentMap;
   bool mEnvironmentMapOn = false;
   F32 mEnvironmentMapAlpha = 0.0f;
   bool mAllowTwoPassEnvironmentMap = false;
   bool mEnvironmentMapFromBaseAlpha = true;
   bool mAllowTwoPassDetailMap = true;
   S32 mMaxEnvironmentMapDL = 1;
   S32 mMaxDetailMapDL = -1;
   bool mAlphaAlways = false;
   F32 mAlphaAlwaysValue = 1.0f;
   bool mMeshScaleOn = false;
   F32 mMeshScale = 1.0f;
   bool mOverrideTextureOn = false;
   TextureRef mOverrideTexture;

   // ---- threads
   TSThread* addThread();
   void destroyThread(TSThread* thread);
   S32 threadCount() const { return mThreadList.size(); }
   TSThread* getThread(S32 index) const { return mThreadList[index]; }
   void setSequence(TSThread* thread, S32 seq, F32 pos);
   void transitionToSequence(TSThread* thread, S32 seq, F32 pos, F32 duration, bool continuePlay);
   void clearTransition(TSThread* thread);
   S32 getSequence(TSThread* thread) const;
   void setPos(TSThread* thread, F32 pos);
   F32 getPos(TSThread* thread) const;
   void setTimeScale(TSThread* thread, F32 scale);
   F32 getTimeScale(TSThread* thread) const;
   void advanceTime(TSThread* thread, F32 seconds);
   void advancePos(TSThread* thread, F32 delta);
   void advanceAllThreads();
   F32 getDuration(TSThread* thread) const;
   F32 getScaledDuration(TSThread* thread) const;
   F32 getTime(TSThread* thread) const;
   bool isInTransition(TSThread* thread) const;
   void setBlendEnabled(TSThread* thread, bool enabled);
   // Trigger state n (1..32), cleared as it is read; false outside 1..32.
   bool getTriggerState(U32 stateNum);
   void setTriggerStateBit(U32 bits, bool on);
   U32 getTriggerStates() const { return mTriggerStates; }

   // ---- animation passes
   void setDirty(U32 bits);
   U32 getDirtyFlags(S32 subShape) const { return mDirtyFlags[subShape]; }
   void animate() { animateDetail(mCurrentDetail); }
   void animateDetail(S32 detail);
   void animateNodeSubtrees();
   void animateAllSubShapes();
   void setNodeAnimationState(S32 node, U32 flags);
   U32 getNodeAnimationState(S32 node) const;
   void setNodeCallback(NodeCallback callback, void* data);
   // Ground motion of the ground thread's last path into mGroundTransform.
   void animateGround();
   const MatrixF& getGroundTransform() const { return mGroundTransform; }
   void deltaGround(TSThread* thread, F32 start, F32 end, MatrixF& out);
   bool isScaleAnimated() const { return mScaleAnimated; }

   Vector<MeshObjectInstance> mMeshObjects;
   Vector<DecalObjectInstance> mDecalObjects;
   Vector<ImageListFrame> mIflMaterialInstances;
   Vector<MatrixF> mNodeTransforms;
   Vector<Quat16> mNodeReferenceRotations;
   Vector<Point3F> mNodeReferenceTranslations;
   Vector<F32> mNodeReferenceUniformScales;
   Vector<Point3F> mNodeReferenceScaleFactors;
   Vector<Quat16> mNodeReferenceArbitraryScaleRots;

private:
   void construct(bool loadMaterials);
   void checkCollisionNames();
   bool usesErrorRule() const;
   S32 applyDetailByError(F32 tolerance);
   S32 applySkipRenderLimit();
   void refreshScaleAnimated();
   void updateScaleAnimatedFor(const TSShape::Sequence* seq);
   void rebaseTransitions();
   void rebuildTransitionSets();
   bool transitionRunning() const;
   void sortThreads();

   void animateNodes(S32 subShape);
   void animateVisibility(S32 subShape);
   void animateFrame(S32 subShape);
   void animateMatFrame(S32 subShape);
   void animateDecals(S32 subShape);
   void animateIfls();
   void handleDefaultScale(S32 a, S32 b, TSIndexSet& scaleBeenSet);
   void handleAnimatedScale(TSThread* thread, S32 a, S32 b, TSIndexSet& scaleBeenSet);
   void handleTransitionNodes(S32 a, S32 b);
   void handleNodeScale(S32 a, S32 b);
   void handleBlendSequence(TSThread* thread, S32 a, S32 b);
   void accumulateGround(TSThread* thread, F32 start, F32 end, MatrixF& into);

   Resource<TSShape> mShapeResource;
   TSShape* mShape = nullptr;
   const char* mFolder = "";
   std::string mShapeName;
   TSMaterialList* mMaterialList = nullptr;
   bool mOwnMaterialList = false;

   MatrixF mGroundTransform;
   TSThread* mGroundThread = nullptr;
   bool mScaleAnimated = false;
   S32 mCurrentDetail = 0;
   F32 mCurrentIntraDetail = 1.0f;
   S32 mHolderCount = 0;

   Vector<TSThread*> mThreadList;
   Vector<TSThread*> mTransitionThreads;
   TSIndexSet mTransitionRotationNodes;
   TSIndexSet mTransitionTranslationNodes;
   TSIndexSet mTransitionScaleNodes;
   TSIndexSet mMaskRotationNodes;
   TSIndexSet mMaskPosXNodes;
   TSIndexSet mMaskPosYNodes;
   TSIndexSet mMaskPosZNodes;
   TSIndexSet mDisableBlendNodes;
   TSIndexSet mHandsOffNodes;
   TSIndexSet mCallbackNodes;
   U32 mTriggerStates = 0;
   NodeCallback mNodeCallback = nullptr;
   void* mNodeCallbackData = nullptr;
   Vector<U32> mDirtyFlags;

public:
   // Preferences ($pref::TS::...).
   static bool smFogTexture;
   static F32 smDetailAdjust;
   static S32 smNumSkipRenderDetails;
   static F32 smScreenError;
   // Render statics.
   static bool smDrawDecals;
   static TextureRef* smFogTextureHandle; // made at the first fog setup
};

#endif
