#ifndef SCENEGRAPH_DECALMANAGER_H
#define SCENEGRAPH_DECALMANAGER_H

// Marks laid flat on world surfaces (bullet holes, scorches, footprints).
// They live on the client only: the decal manager owns every placed decal,
// ages and fades them by virtual time and draws them over the scene.

#include "console/consoleTypes.h"
#include "dgl/gTexManager.h"
#include "game/gameBase.h"
#include "sceneGraph/sceneObject.h"

DeclareConsoleType(TypeDecalDataPtr); // DecalData*

// A game data block so projectors can take it; to script its parent is
// SimDataBlock and it has only its own fields.
class DecalData : public GameBaseData
{
   typedef SimDataBlock Parent;

public:
   DecalData();
   ~DecalData() override;
   DeclareConsoleClass(DecalData);
   static void initPersistFields();

   // Fixed layout: no parent data (see the .cpp).
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;
   // On the client also loads the texture, from inside the resource tree only.
   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;

   F32 sizeX; // half extents of the quad, world units
   F32 sizeY;
   InternedString textureName;
   bool selfIlluminated; // drawn additively
   S32 lifeSpan;         // ms
   TextureRef textureHandle;
};

// One placed decal.
struct DecalInstance
{
   DecalData* data;
   Point3F corners[4]; // c0 = P+X+Y, c1 = P+X-Y, c2 = P-X-Y, c3 = P-X+Y
   SimObject* owner;   // the projector that placed it, or null
   U32 allocTime;      // virtual ms
   F32 fade;           // opacity 0..1
   DecalInstance* next;
};

class DecalManager : public SceneObject
{
   typedef SceneObject Parent;

public:
   enum
   {
      DecalTypeMask = 0x200, // found by the client scene graph; no script name
      BlockSize = 256,       // records per storage block
   };

   DecalManager();
   ~DecalManager() override;
   DeclareConsoleClass(DecalManager);

   // Binds the preferences (once, after the console is up).
   static void consoleInit();

   // Axis-aligned placement: the side axis comes from a world axis.
   void addDecal(const Point3F& position, Point3F normal, DecalData* data);
   // The quad's Y axis follows the tangent; nothing is placed when the
   // tangent is nearly the normal (dot >= 0.98) or while textures are dropped.
   void addOrientedDecal(const Point3F& position, const Point3F& tangent, const Point3F& normal,
                         const Point3F& scale, DecalData* data);
   // As addOrientedDecal on gDecalManager, recording owner.
   static void addOwnedDecal(const Point3F& position, const Point3F& tangent, const Point3F& normal,
                             const Point3F& scale, DecalData* data, SimObject* owner);
   static void removeDecalsOfOwner(SimObject* owner);
   static void removeDecalsOfData(DecalData* data);

   bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;

   // Ages, fades and removes expired decals at the current virtual time, then
   // sorts by datablock when decals were added; the core of prepRenderImage.
   void ageDecals();
   // Draws every decal with the current matrices; the core of renderObject.
   void drawDecals();

   U32 getDecalCount() const { return mDecals.size(); }
   const DecalInstance* getDecal(U32 index) const { return mDecals[index]; }

   static bool smDecalsOn;
   static S32 smMaxNumDecals;
   static S32 smDecalTimeout;

private:
   DecalInstance* allocDecal(DecalData* data);
   void freeDecal(DecalInstance* decal);
   // False when placing is disabled; else frees the decal closest to expiry
   // when the list is full.
   bool makeRoom();
   void placeOriented(const Point3F& position, const Point3F& tangent, const Point3F& normal,
                      const Point3F& scale, DecalData* data, SimObject* owner);
   void finishDecal(DecalInstance* decal, const Point3F& centre, Point3F x, Point3F y);
   void removeWhere(bool (*match)(const DecalInstance*, const void*), const void* key);

   Vector<DecalInstance*> mDecals; // drawing order
   Vector<DecalInstance*> mBlocks;
   DecalInstance* mFreeList;
   bool mDirty;
};

extern DecalManager* gDecalManager;

#endif
