/*
 * Holds the per-instance state of a shared TSShape and selects its detail level. Construction
 * binds mesh-object and decal instances to slices of the shape's mesh array and loads the material
 * list. It then marks meshes that need a detail-map pass, poses every sub-shape and logs badly
 * named collision meshes. Materials are either shared with the shape or owned after cloning, which
 * re-skinning forces before it swaps the "base." part of texture names. The detail selectors turn
 * a distance or the current modelview into a pixel size or error tolerance, and all of them end in
 * setCurrentDetail, which clamps intra detail and applies the skip limit.
 */
#include "shapes/tsShapeInstance.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "dgl/dglMatrix.h"
#include "platform/platform.h"
#include "platform/platformString.h"
#include "sceneGraph/detailManager.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShapeRender.h"
#include "shapes/tsThread.h"
#include "sim/netStringTable.h"
#include "console/consoleDoc.h"

// Defaults for the $pref::TS:: variables; init hands their addresses to the console, which writes
// straight into these statics.
bool TSShapeInstance::smFogTexture = false;
F32 TSShapeInstance::smDetailAdjust = 1.0f;
S32 TSShapeInstance::smNumSkipRenderDetails = 0;
F32 TSShapeInstance::smScreenError = 5.0f;
bool TSShapeInstance::smDrawDecals = true;
TextureRef* TSShapeInstance::smFogTextureHandle = nullptr;

void TSShapeInstance::init()
{
   // Deleting before nulling lets init run again without leaking a handle made by an earlier fog
   // setup; deleting null does nothing.
   delete smFogTextureHandle;
   smFogTextureHandle = nullptr;
   smDrawDecals = true;
   Con::addVariable("$pref::TS::fogTexture", TypeBool, &smFogTexture);
   Con::addVariable("$pref::TS::detailAdjust", TypeF32, &smDetailAdjust);
   // This preference is bound to TSShape's own static, not to one of this class.
   Con::addVariable("$pref::TS::skipLoadDLs", TypeS32, &TSShape::smNumSkipLoadDetails);
   Con::addVariable("$pref::TS::skipRenderDLs", TypeS32, &smNumSkipRenderDetails);
   Con::addVariable("$pref::TS::screenError", TypeF32, &smScreenError);
   Con::addVariable("$pref::TS::UseTriangles", TypeBool, &TSMesh::smUseTriangles);
}

void TSShapeInstance::destroyStatics()
{
   delete smFogTextureHandle;
   smFogTextureHandle = nullptr;
}

TSMesh* TSShapeInstance::MeshObjectInstance::getMesh(S32 objectDetail) const
{
   // Detail -1, which the selectors use for a hidden shape, and any detail past the object's
   // meshes both give null.
   if (!meshList || !object || objectDetail < 0 || objectDetail >= object->numMeshes) return nullptr;
   return meshList[objectDetail];
}

// ---- construction

namespace
{
// Case-insensitive prefix test; if text ends first, its terminator differs from the prefix
// character and the answer is false. An empty prefix matches anything, and "colBox" matches "Col".
bool startsWithNoCase(const char* text, const char* prefix)
{
   for (; *prefix; text++, prefix++)
      if (std::tolower(U8(*text)) != std::tolower(U8(*prefix))) return false;
   return true;
}
} // namespace

namespace
{
// Points each decal mesh at the target object's mesh of the same detail.
// A decal mesh with nothing to lie on is destroyed and its shape slot
// nulled; the shape's destructor skips null slots, so it is destroyed once.
void bindDecalMeshes(TSShape& shape, TSShapeInstance::DecalObjectInstance& inst)
{
   if (!inst.meshList) return;
   const TSShape::Object* target = inst.targetObject ? inst.targetObject->object : nullptr;
   for (S32 k = 0; k < inst.decal->numMeshes; k++)
   {
      TSMesh*& slot = inst.meshList[k];
      if (!slot) continue;
      TSMesh* onto = nullptr;
      // Decal detail k lies on the target object's mesh k; a target with fewer meshes, or no
      // target at all, leaves onto null.
      if (target && k < target->numMeshes) onto = shape.meshes[target->startMeshIndex + k];
      // A slot whose mesh is not a decal mesh is destroyed as well, even when a target mesh
      // exists.
      if (onto && slot->getMeshType() == TSMesh::DecalMeshType)
      {
         static_cast<TSDecalMesh*>(slot)->targetMesh = onto;
         continue;
      }
      // Mesh objects live in the shape's block: destroyed, never freed.
      slot->~TSMesh();
      slot = nullptr;
   }
}
} // namespace

TSShapeInstance::TSShapeInstance(const Resource<TSShape>& shape, bool loadMaterials)
    : mShapeResource(shape), mShape(shape)
{
   // Either accessor may give null, which leaves the folder or name empty.
   if (const char* path = mShapeResource.getFilePath()) mFolder = path;
   if (const char* name = mShapeResource.getFileName()) mShapeName = name;
   // The collision message adds the extension itself.
   const size_t dot = mShapeName.rfind('.');
   if (dot != std::string::npos) mShapeName.erase(dot);
   construct(loadMaterials);
}

// mShapeResource stays default here, so this instance holds no resource lock on the shape.
TSShapeInstance::TSShapeInstance(TSShape* shape, bool loadMaterials, const char* folder)
    : mShape(shape), mFolder(folder ? folder : "")
{
   construct(loadMaterials);
}

void TSShapeInstance::construct(bool loadMaterials)
{
   mGroundTransform.identity();
   // gTSRenderState is global, so constructing any instance turns fog off for every later draw; a
   // null shape returns right after this with all vectors empty.
   gTSRenderState.fogOn = false;
   if (!mShape) return;
   TSShape& shape = *mShape;

   // Materials come first because the detail-map scan below needs mMaterialList.
   if (loadMaterials) setMaterialList(shape.materialList);

   mNodeTransforms.setSize(U32(shape.numNodes));
   for (S32 i = 0; i < shape.numNodes; i++)
      mNodeTransforms[i].identity();

   mMeshObjects.setSize(U32(shape.numObjects));
   for (S32 i = 0; i < shape.numObjects; i++)
   {
      const TSShape::Object& obj = shape.objects[i];
      MeshObjectInstance& inst = mMeshObjects[i];
      // Resetting each element clears every field the loop does not set, such as visibility and
      // frames.
      inst = MeshObjectInstance();
      inst.object = &obj;
      inst.nodeIndex = obj.nodeIndex;
      // Mesh k of object i is shape.meshes[startMeshIndex + k], so meshList must never be indexed
      // past numMeshes.
      inst.meshList = obj.numMeshes > 0 ? &shape.meshes[obj.startMeshIndex] : nullptr;
   }

   mDecalObjects.setSize(U32(shape.numDecals));
   for (S32 i = 0; i < shape.numDecals; i++)
   {
      const TSShape::Decal& decal = shape.decals[i];
      DecalObjectInstance& inst = mDecalObjects[i];
      inst = DecalObjectInstance();
      inst.decal = &decal;
      // A decal whose objectIndex is out of range keeps a null target and nodeIndex -1, and
      // bindDecalMeshes then destroys every one of its meshes.
      if (decal.objectIndex >= 0 && decal.objectIndex < shape.numObjects)
      {
         inst.targetObject = &mMeshObjects[decal.objectIndex];
         inst.nodeIndex = inst.targetObject->nodeIndex;
      }
      inst.meshList = decal.numMeshes > 0 ? &shape.meshes[decal.startMeshIndex] : nullptr;
      // A decal with no matching decal state starts at frame -1.
      inst.frame = i < shape.numDecalStates ? shape.decalStates[i].frameIndex : -1;
      bindDecalMeshes(shape, inst);
   }

   if (loadMaterials)
   {
      // Without materials the image-list frames stay empty.
      mIflMaterialInstances.setSize(U32(shape.numIflMaterials));
      for (S32 i = 0; i < shape.numIflMaterials; i++)
      {
         mIflMaterialInstances[i].iflMaterial = &shape.iflMaterials[i];
         mIflMaterialInstances[i].frame = -1;
      }
   }

   // Meshes whose materials carry a detail map draw a second pass.
   mMaxDetailMapDL = -1;
   if (loadMaterials && mMaterialList)
   {
      for (S32 d = 0; d < shape.numDetails; d++)
      {
         const S32 ss = shape.details[d].subShapeNum;
         if (ss < 0) continue;
         const S32 od = shape.details[d].objectDetailNum;
         const S32 first = shape.subShapeFirstObject[ss];
         for (S32 o = first; o < first + shape.subShapeNumObjects[ss]; o++)
         {
            TSMesh* mesh = mMeshObjects[o].getMesh(od);
            if (!mesh) continue;
            for (S32 p = 0; p < mesh->primitives.size(); p++)
            {
               // matIndex packs flags with the material index; NoMaterial primitives are skipped,
               // and MaterialMask extracts the index into mDetailMaps.
               const U32 word = mesh->primitives[p].matIndex;
               if (word & TSDrawPrimitive::NoMaterial) continue;
               const U32 mat = word & TSDrawPrimitive::MaterialMask;
               if (mat < mMaterialList->mDetailMaps.size() && mMaterialList->mDetailMaps[mat] != -1)
               {
                  // The bit is set on the shape's shared mesh, so every instance of the shape sees
                  // it. mMaxDetailMapDL keeps the highest-numbered, smallest-size detail with such
                  // a mesh: hits at details 0 and 2 leave 2.
                  mesh->meshType |= 0x40000000u;
                  if (mMaxDetailMapDL < d) mMaxDetailMapDL = d;
               }
            }
         }
      }
   }

   // One zeroed dirty word per sub-shape; animateAllSubShapes then poses them all, and because it
   // runs after the instances above are set up, it can read them.
   mDirtyFlags.setSize(U32(shape.numSubShapes));
   for (S32 i = 0; i < shape.numSubShapes; i++)
      mDirtyFlags[i] = 0;
   mGroundThread = nullptr;
   mCurrentDetail = 0;
   animateAllSubShapes();

   // Billboard images are taken once per shape, with its first drawn instance.
   if (loadMaterials) shape.setupBillboardDetails(this);

   checkCollisionNames();
}

void TSShapeInstance::checkCollisionNames()
{
   // Only Collision-1 to Collision-16 are checked; a missing name, detail or sub-shape skips that
   // number.
   for (S32 n = 1; n <= 16; n++)
   {
      char name[32];
      dSprintf(name, sizeof(name), "Collision-%d", n);
      const S32 nameIndex = mShape->findName(name);
      if (nameIndex < 0) continue;
      const S32 detail = mShape->findDetail(nameIndex);
      if (detail < 0) continue;
      const S32 ss = mShape->details[detail].subShapeNum;
      if (ss < 0) continue;
      const S32 od = mShape->details[detail].objectDetailNum;
      const S32 first = mShape->subShapeFirstObject[ss];
      for (S32 o = first; o < first + mShape->subShapeNumObjects[ss]; o++)
      {
         const TSShape::Object& obj = mShape->objects[o];
         // An object with no mesh at this object detail takes no part in the collision detail, so
         // its name is not checked.
         if (obj.numMeshes <= od) continue;
         const char* objName = mShape->getName(obj.nameIndex);
         if (!objName) objName = "";
         if (startsWithNoCase(objName, "Col") || startsWithNoCase(objName, "LOSCol")) continue;
         // Only a message is logged; the shape is left as it is.
         Con::errorf("%s.dts - Collision mesh names should start with Col or LOSCol, encountered '%s' in "
                     "detail level %d",
                     mShapeName.c_str(), objName, detail);
      }
   }
}

TSShapeInstance::~TSShapeInstance()
{
   // The loop ends only if destroyThread takes the thread out of mThreadList.
   while (mThreadList.size())
      destroyThread(mThreadList.last());
   // Passing null frees the list only when the instance owns a clone; a shared list is left to the
   // shape.
   setMaterialList(nullptr);
   // A record left with the detail manager must not name a dead instance.
   if (detailRecord && detailRecord->instance == this) detailRecord->instance = nullptr;
   detailRecord = nullptr;
}

// ---- materials

void TSShapeInstance::setMaterialList(TSMaterialList* list)
{
   // Only an owned clone is deleted; afterwards the new list always counts as shared.
   if (mOwnMaterialList) delete mMaterialList;
   mMaterialList = list;
   mOwnMaterialList = false;
   if (!list) return;

   // Image-list materials are read only for the shape's own list, from the instance's folder.
   if (mShape && list == mShape->materialList) mShape->readIflMaterials(mFolder);
   list->setTextureType(HeldMipTexture);
   list->setClamp(true);
   // An empty folder is passed as null.
   list->load(*mFolder ? mFolder : nullptr);

   // mEnvironmentMapFromBaseAlpha is cleared once any material without the listed flags has a
   // reflectance map other than itself; nothing here sets it back to true. A material with no
   // reflectance entry counts as its own.
   for (U32 i = 0; i < list->size(); i++)
   {
      const U32 flags = list->getFlags(i);
      const bool marked =
          (flags & (TSMaterialList::NeverEnvMap | 0x20000000u | 0x40000000u | 0x80000000u)) != 0;
      const S32 reflectance = i < list->mReflectanceMaps.size() ? list->mReflectanceMaps[i] : S32(i);
      if (!marked && reflectance != S32(i))
      {
         mEnvironmentMapFromBaseAlpha = false;
         break;
      }
   }
}

void TSShapeInstance::cloneMaterialList()
{
   // Clones at most once; a null list stays null.
   if (mOwnMaterialList || !mMaterialList) return;
   mMaterialList = new TSMaterialList(*mMaterialList);
   mOwnMaterialList = true;
}

bool TSShapeInstance::isPlainBaseName(const char* name)
{
   if (!name || !*name) return false;
   for (const char* c = name; *c; c++)
      if (!std::isalnum(U8(*c)) && *c != '_' && *c != '-') return false;
   return true;
}

bool TSShapeInstance::reSkin(U32 newBaseId, const char* folder)
{
   // Id 0 means "base" without any string-table lookup.
   const char* newBase = "base";
   if (newBaseId != 0)
   {
      // A missing string table is treated like an unknown id, so reSkin returns false and changes
      // nothing.
      newBase = gNetStringTable ? gNetStringTable->lookupString(newBaseId) : nullptr;
      if (!newBase) return false;
   }
   reSkinName(newBase, folder);
   return true;
}

void TSShapeInstance::reSkinName(const char* newBase, const char* folder)
{
   if (!isPlainBaseName(newBase)) newBase = "base";
   if (!folder) folder = mFolder;
   // Cloning first keeps the re-skin from altering the list shared with the shape and its other
   // instances.
   cloneMaterialList();
   if (!mMaterialList) return;
   const std::string prefix = *folder ? std::string(folder) + "/" : std::string();

   for (U32 i = 0; i < mMaterialList->size(); i++)
   {
      const char* name = mMaterialList->getMaterialName(i);
      if (!name || !*name) continue;
      TextureRef& texture = mMaterialList->getMaterial(i);
      // Only the first "base." counts. With newBase "red", "tank.base.png" becomes
      // folder/tank.red.png, and base + 5 skips the five characters of "base.".
      const char* base = std::strstr(name, "base.");
      if (base)
      {
         const std::string candidate = prefix + std::string(name, base - name) + newBase + "." + (base + 5);
         if (TextureObject* entry = TextureManager::loadTexture(candidate.c_str(), HeldMipTexture, false))
         {
            texture = entry;
            continue;
         }
      }
      // With no "base." part, or when the swapped name fails to load, the name as stored is loaded
      // and its result is assigned, whatever it is.
      const std::string plain = prefix + name;
      texture = TextureManager::loadTexture(plain.c_str(), HeldMipTexture, false);
   }
}

// ---- detail levels

void TSShapeInstance::setCurrentDetail(S32 detail, F32 intraDetail)
{
   mCurrentDetail = detail;
   // Intra detail is clamped to 0..1, so 1.7 becomes 1 and -0.2 becomes 0.
   mCurrentIntraDetail = intraDetail < 0.0f ? 0.0f : (intraDetail > 1.0f ? 1.0f : intraDetail);
   // The finest levels may be skipped for speed, but never past the
   // smallest visible one.
   S32 limit = mShape ? mShape->smallestVisibleDL : 0;
   // The limit is the smaller of smallestVisibleDL and the skip count. With a skip of 2 and
   // smallestVisibleDL 4, details 0 and 1 become 2 at intra 1, while detail -1 is left alone.
   if (smNumSkipRenderDetails < limit) limit = smNumSkipRenderDetails;
   if (mCurrentDetail >= 0 && mCurrentDetail < limit)
   {
      mCurrentDetail = limit;
      mCurrentIntraDetail = 1.0f;
   }
}

S32 TSShapeInstance::selectCurrentDetail2(F32 size)
{
   const TSShape::Detail* details = mShape->details;
   const S32 count = mShape->numDetails;
   // At or below smallestVisibleSize, or with no details, the shape is hidden: the detail is -1
   // and the return value is -1.
   if (size <= mShape->smallestVisibleSize || count <= 0)
   {
      mCurrentDetail = -1;
      mCurrentIntraDetail = 0.0f;
      return -1;
   }
   S32 d = mCurrentDetail;
   // The current detail is kept while size stays in its band, above its own size and at most the
   // previous detail's size; detail 0's band has no upper end.
   const bool keep = (d == 0 && size > details[0].size) ||
                     (d > 0 && d < count && details[d].size < size && size <= details[d - 1].size);
   if (!keep)
   {
      d = 0;
      // The search stops at the first detail smaller than size, at the last detail, or just before
      // a detail with a negative size. For sizes 200, 100 and 50, a size of 120 stops at detail 1.
      while (details[d].size >= size && d + 1 < count && details[d + 1].size >= 0.0f)
         d++;
   }
   const F32 above = d == 0 ? 2.0f * details[0].size : details[d - 1].size;
   const F32 span = above - details[d].size;
   // Intra detail is the share of the band above this detail: (120 - 100) / (200 - 100) = 0.2.
   // Detail 0 uses twice its own size as the upper end, and a band of 0.01 or less gives 1.
   const F32 intra = span <= 0.01f ? 1.0f : (size - details[d].size) / span;
   setCurrentDetail(d, intra);
   return mCurrentDetail;
}

S32 TSShapeInstance::selectCurrentDetailByError(F32 tolerance)
{
   const TSShape::Detail* details = mShape->details;
   const S32 s = mShape->smallestVisibleDL;
   // An invalid smallestVisibleDL falls back to selection by size 0.
   if (s < 0 || s >= mShape->numDetails) return selectCurrentDetail2(0.0f);
   // Errors are scaled to pixels: 200x at the coarsest level, 10x below.
   F32 prev = 200.0f * details[s].averageError;
   // A tolerance larger than the coarsest level's 200x error shows the coarsest level at intra 0.
   if (tolerance > prev)
   {
      setCurrentDetail(s, 0.0f);
      return mCurrentDetail;
   }
   for (S32 d = s; d >= 0; d--)
   {
      const F32 e = 10.0f * details[d].averageError;
      if (e < tolerance)
      {
         // Intra detail runs from 1 at e to 0 at prev. For averageError 0.5 at s, prev is 100 and
         // e is 5, so a tolerance of 20 gives 1 - 15/95, about 0.84.
         setCurrentDetail(d, 1.0f - (tolerance - e) / (prev - e));
         return mCurrentDetail;
      }
      prev = e;
   }
   // When no level's error is under the tolerance, the finest level is used at intra 1.
   setCurrentDetail(0, 1.0f);
   return mCurrentDetail;
}

bool TSShapeInstance::usesErrorRule() const
{
   // The error rule applies only with a valid smallestVisibleDL and a non-negative maxError on
   // detail 0.
   return mShape->smallestVisibleDL >= 0 && mShape->smallestVisibleDL < mShape->numDetails &&
          mShape->details[0].maxError >= 0.0f;
}

S32 TSShapeInstance::selectCurrentDetail(F32 distance)
{
   if (mShape->numDetails <= 0) return selectCurrentDetail2(0.0f);
   if (usesErrorRule())
      return selectCurrentDetailByError(smScreenError /
                                        (dglProjectRadius(distance, 1.0f) * dglGetPixelScale()));
   F32 size = dglProjectRadius(distance, mShape->radius) * dglGetPixelScale() * smDetailAdjust;
   // Distance alone never hides the shape: far away it shows its coarsest level.
   if (size <= mShape->smallestVisibleSize) size = mShape->smallestVisibleSize + 0.01f;
   return selectCurrentDetail2(size);
}

S32 TSShapeInstance::selectCurrentDetailFromMatrix()
{
   if (mShape->numDetails <= 0) return selectCurrentDetail2(0.0f);
   MatrixF modelview;
   dglGetModelview(modelview);
   Point3F center;
   modelview.mulP(mShape->center, &center);
   // The longest squared row length of the modelview is its scale, so dividing it out of the
   // eye-space length of the centre gives an unscaled distance; a zero scale counts as very far
   // away.
   F32 scale2 = 0.0f;
   for (U32 r = 0; r < 3; r++)
   {
      Point3F row;
      modelview.getRow(r, &row);
      const F32 len2 = mDot(row, row);
      if (len2 > scale2) scale2 = len2;
   }
   const F32 distance = scale2 > 0.0f ? std::sqrt(mDot(center, center) / scale2) : 1e30f;
   if (usesErrorRule())
      return selectCurrentDetailByError(smScreenError /
                                        (dglProjectRadius(distance, 1.0f) * dglGetPixelScale()));
   // Unlike selectCurrentDetail, this size is not raised above smallestVisibleSize, so a distant
   // shape can be hidden here.
   return selectCurrentDetail2(dglProjectRadius(distance, mShape->radius) * dglGetPixelScale() *
                               smDetailAdjust);
}

bool TSShapeInstance::hasTranslucency() const
{
   if (!mShape || mShape->numDetails <= 0) return false;
   // Only detail 0's sub-shape is checked, and a detail with no sub-shape counts as neither solid
   // nor translucent.
   const S32 ss = mShape->details[0].subShapeNum;
   if (ss < 0) return false;
   // Translucent objects start at subShapeFirstTranslucentObject; it is equal to the sub-shape's
   // end only when there are none.
   return mShape->subShapeFirstTranslucentObject[ss] !=
          mShape->subShapeFirstObject[ss] + mShape->subShapeNumObjects[ss];
}

bool TSShapeInstance::hasSolid() const
{
   if (!mShape || mShape->numDetails <= 0) return false;
   const S32 ss = mShape->details[0].subShapeNum;
   if (ss < 0) return false;
   return mShape->subShapeFirstTranslucentObject[ss] != mShape->subShapeFirstObject[ss];
}

// ---- holders and render switches

S32 TSShapeInstance::decRefCount()
{
   // The holder count never drops below zero.
   if (mHolderCount > 0) mHolderCount--;
   return mHolderCount;
}

void TSShapeInstance::setAlphaAlways(F32 value)
{
   mAlphaAlwaysValue = value;
   // Values below 0.99 switch forced alpha on; 1 switches it off.
   mAlphaAlways = value < 0.99f;
}

void TSShapeInstance::setOverrideTexture(const TextureRef& texture)
{
   mOverrideTexture = texture;
   mOverrideTextureOn = true;
}

void TSShapeInstance::clearOverrideTexture()
{
   // The cast picks the TextureObject* assignment to empty the reference.
   mOverrideTexture = static_cast<TextureObject*>(nullptr);
   mOverrideTextureOn = false;
}

void TSShapeInstance::setEnvironmentMap(const TextureRef& texture)
{
   // Only the texture is stored; mEnvironmentMapOn is left unchanged.
   mEnvironmentMap = texture;
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::TS::fogTexture",
    "True fogs shapes with a fog texture in an extra texture unit instead of a constant fog colour; "
    "set by the card profile.");
ConsoleVariableDoc(
    "$pref::TS::detailAdjust",
    "Scales the size on screen by which a shape (and a building) picks its detail level: below 1 "
    "switches to coarser levels sooner. 1 by default.");
ConsoleVariableDoc(
    "$pref::TS::skipRenderDLs",
    "How many of the finest detail levels shapes skip when drawing (never past the smallest visible "
    "level); 0 by default.");
ConsoleVariableDoc(
    "$pref::TS::screenError",
    "Pixels of error on screen a shape with error-based details allows before it takes a finer level; "
    "5 by default.");
