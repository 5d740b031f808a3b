#ifndef INTERIOR_INTERIORMAP_H
#define INTERIOR_INTERIORMAP_H

// A building placed straight from a ".map" file: draws its brushes face by
// face, collides through one convex per brush and answers ray casts.

#include "collision/convex.h"
#include "core/resManager.h"
#include "dgl/gTexManager.h"
#include "interior/interiorMapRes.h"
#include "sceneGraph/sceneObject.h"

class InteriorMap;

class InteriorMapConvex : public Convex
{
public:
   InteriorMapConvex() { mType = InteriorMapConvexType; }
   InteriorMap* mMap = nullptr;
   U32 mBrushIndex = 0;
   Box3F mBox;

   Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) override;
   Point3F support(const Point3F& v) const override;
   void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* feature) override;
   void getPolyList(AbstractPolyList* list) override;
};

class InteriorMap : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum NetMaskBits
   {
      FileMask = BIT(0),
      RenderModeMask = BIT(1),
   };
   static const U32 InteriorMapObjectType = 0x100;

   InteriorMap();
   ~InteriorMap() override;
   DeclareConsoleClass(InteriorMap);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPostApply() override;
   void onStaticModified(const char* slotName) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void buildConvex(const Box3F& box, Convex* convex) override;
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;

   InteriorMapResource* getResource() const { return mResource; }
   // The name as given, unchecked; an added object keeps its loaded map.
   void setFileName(const char* name) { mFileName = gStringTable->insert(name ? name : ""); }
   // Draws the drawn brushes face by face in object space; the caller has
   // set up the matrices.
   void renderBrushes();
   // A texture of the brushes, or null when it has no image.
   TextureRef* getMaterialTexture(U32 material);
   const char* getTexturePath() const { return mTexturePath; }

private:
   // The map at name, when this copy may load it: a safe path to a map file
   // that reads. Clients apply the same rule to what they are sent.
   static Resource<InteriorMapResource> openResource(const char* name);
   // Paths, textures and box from mResource, which came from mFileName.
   void setUpResource();

   bool mLoaded = false;
   Vector<TextureRef*> mMaterialTextures;
   TextureRef mWhiteTexture;
   InternedString mFileName = nullptr;
   InternedString mLoadedFileName = nullptr; // the file mResource came from
   InternedString mFilePath = nullptr;
   InternedString mTexturePath = nullptr;
   S32 mRenderMode = 0;
   bool mLit = true;
   Resource<InteriorMapResource> mResource;
   Convex mConvexList;
};

#endif
