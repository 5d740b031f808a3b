#ifndef SHAPES_TSSHAPE_H
#define SHAPES_TSSHAPE_H

// The shared, read-only description of one 3-space shape, loaded from a
// ".dts" file: node tree, objects with their meshes, decals, detail levels,
// sequences, triggers, names and material list. Most arrays live in one
// block filled by the reader's two assembly passes.

#include <memory>
#include <vector>

#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "shapes/tsIndexSet.h"

class MatrixF;
class Stream;
class TSMesh;
class TSMaterialList;
class TSBillboardRenderer;
class TSShapeInstance;

// A rotation as four S16 components, each / 32767.
struct Quat16
{
   S16 x, y, z, w;
};

// The collision hull of one detail: welded vertices, one normal per face,
// and per vertex an emit string (all one-byte fields): vertex count V and V
// vertex numbers; edge count E and E pairs of local positions; face count F
// and F groups of face number and three local positions.
struct ConvexHullAccelerator
{
   S32 numVerts = 0;
   std::vector<Point3F> vertexList;
   std::vector<Point3F> normalList;
   std::vector<std::vector<U8>> emitStrings;
};

class TSShape : public ResourceInstance
{
public:
   // The newest file version read.
   static constexpr S32 smVersion = 24;
   // Index sets hold this many members.
   static constexpr S32 MaxIndexed = TSIndexSet::MaxIndices;

   struct Node
   {
      S32 nameIndex, parentIndex, firstObject, firstChild, nextSibling;
   };
   struct Object
   {
      S32 nameIndex, numMeshes, startMeshIndex, nodeIndex, nextSibling, firstDecal;
   };
   struct Decal
   {
      S32 nameIndex, numMeshes, startMeshIndex, objectIndex, nextSibling;
   };
   struct IflMaterial
   {
      S32 nameIndex, materialSlot, firstFrame, firstFrameOffTimeIndex, numFrames;
   };
   struct ObjectState
   {
      F32 vis;
      S32 frameIndex, matFrameIndex;
   };
   struct DecalState
   {
      S32 frameIndex;
   };
   struct Detail
   {
      S32 nameIndex, subShapeNum, objectDetailNum;
      F32 size, averageError, maxError;
      S32 polyCount;
   };
   struct Trigger
   {
      U32 state;
      F32 pos;
   };
   struct Sequence
   {
      enum : U32
      {
         UniformScale = 1,
         AlignedScale = 2,
         ArbitraryScale = 4,
         Blend = 8,
         Cyclic = 0x10,
         MakePath = 0x20,
         AnyScale = 7
      };
      S32 nameIndex = 0;
      S32 numKeyframes = 0;
      F32 duration = 0.0f;
      S32 baseRotation = 0, baseTranslation = 0, baseScale = 0, baseObjectState = 0, baseDecalState = 0;
      S32 firstGroundFrame = 0, numGroundFrames = 0;
      S32 firstTrigger = 0, numTriggers = 0;
      F32 toolBegin = 0.0f;
      TSIndexSet rotationMatters, translationMatters, scaleMatters, visMatters, frameMatters, matFrameMatters,
          decalMatters, iflMatters;
      S32 priority = 0;
      U32 flags = 0;
      U32 dirtyFlags = 0;
   };

   enum : U32
   {
      ScaleMask = 7,
      IflInit = 0x40,
      HasTranslucency = 0x80
   };

   // Where a mesh's vertex data live, for meshes that name it as parent.
   struct MeshData
   {
      bool recorded = false;
      bool copied = false; // in the block (the mesh was kept)
      const Point3F* verts = nullptr;
      S32 numVerts = 0;
      const Point2F* tverts = nullptr;
      S32 numTVerts = 0;
      const Point3F* norms = nullptr;
      S32 numNorms = 0;
      // Skinned meshes.
      const MatrixF* initialTransforms = nullptr;
      S32 numTransforms = 0;
      const S32* vertexIndex = nullptr;
      const S32* boneIndex = nullptr;
      const F32* weight = nullptr;
      S32 numWeights = 0;
      const S32* nodeIndex = nullptr;
      S32 numNodeIndices = 0;
   };

   // Block arrays with their counts.
   Node* nodes = nullptr;
   S32 numNodes = 0;
   Object* objects = nullptr;
   S32 numObjects = 0;
   Decal* decals = nullptr;
   S32 numDecals = 0;
   IflMaterial* iflMaterials = nullptr;
   S32 numIflMaterials = 0;
   ObjectState* objectStates = nullptr;
   S32 numObjectStates = 0;
   DecalState* decalStates = nullptr;
   S32 numDecalStates = 0;
   S32* subShapeFirstNode = nullptr;
   S32* subShapeFirstObject = nullptr;
   S32* subShapeFirstDecal = nullptr;
   S32* subShapeNumNodes = nullptr;
   S32* subShapeNumObjects = nullptr;
   S32* subShapeNumDecals = nullptr;
   S32 numSubShapes = 0;
   Detail* details = nullptr;
   S32 numDetails = 0;
   Quat16* defaultRotations = nullptr;
   Point3F* defaultTranslations = nullptr;
   S32* subShapeFirstTranslucentObject = nullptr;
   TSMesh** meshes = nullptr;
   S32 numMeshes = 0;
   F32* alphaIn = nullptr;
   F32* alphaOut = nullptr;

   // Member lists.
   Vector<Sequence> sequences;
   Vector<Quat16> nodeRotations;
   Vector<Point3F> nodeTranslations;
   Vector<F32> nodeUniformScales;
   Vector<Point3F> nodeAlignedScales;
   Vector<Quat16> nodeArbitraryScaleRots;
   Vector<Point3F> nodeArbitraryScaleFactors;
   Vector<Quat16> groundRotations;
   Vector<Point3F> groundTranslations;
   Vector<Trigger> triggers;
   Vector<F32> iflFrameOffTimes;
   Vector<const char*> names;
   std::vector<std::unique_ptr<ConvexHullAccelerator>> detailAccelerators;
   // One per billboard detail (null elsewhere); made by setupBillboardDetails.
   Vector<TSBillboardRenderer*> billboardDetails;
   Vector<MeshData> meshData; // scratch of one read

   TSMaterialList* materialList = nullptr;
   F32 radius = 0.0f;
   F32 tubeRadius = 0.0f;
   Point3F center;
   Box3F bounds;
   U8* mMemoryBlock = nullptr;
   size_t mMemoryBlockSize = 0;
   S32 mExporterVersion = 0;
   F32 smallestVisibleSize = 0.0f;
   S32 smallestVisibleDL = 0;
   S32 mReadVersion = -1;
   U32 mFlags = 0;
   bool mSequencesImported = false;
   bool mSkinsAreObjects = false;
   S32 mMergeBufferSize = 0;

   // $pref::TS::skipLoadDLs: the most detailed levels whose meshes are not
   // stored.
   static S32 smNumSkipLoadDetails;
   // File version of the last read.
   static S32 smReadVersion;

   TSShape();
   ~TSShape() override;

   const char* getName(S32 nameIndex) const;
   S32 findName(const char* name) const;
   S32 findNode(S32 nameIndex) const;
   S32 findDetail(S32 nameIndex) const;
   S32 findSequence(S32 nameIndex) const;
   // The detail's hull, built on first use; null for -1, a billboard, or a
   // hull of more than 256 vertices or faces (one-byte numbers).
   ConvexHullAccelerator* getAccelerator(S32 detail);
   // Bounds of a detail in the default pose; -1 leaves the box alone.
   void computeDetailBounds(S32 detail, Box3F& box) const;
   // Loads every material texture from the shape's folder; true when each
   // named material got one (or there is no list).
   bool preloadMaterialList();
   // Makes the billboard renderers once, taking their images with instance.
   void setupBillboardDetails(TSShapeInstance* instance);

   // Reads a whole ".dts" stream; false (and a console line) on any fault.
   bool readFromStream(Stream& stream);
   // Appends the sequences of a sequence file, matching its nodes by name;
   // false (and a console line) on any fault, the shape then unchanged.
   bool importSequences(Stream& stream);
   void initAfterRead();
   // Reads the ".ifl" lists of the image-list materials once; folder is
   // the shape's own.
   void readIflMaterials(const char* folder);
   // Re-scans the materials for the first translucent object per sub-shape.
   void computeTranslucency();

private:
   // Files of version 18 and below: fills the three assembly parts (and the
   // sequences and material list) from the older stream layout.
   bool readOldVersion(Stream& stream, S32 version, std::vector<U32>& words32, std::vector<U16>& words16,
                       std::vector<U8>& bytes8);
   bool assembleParts(const U32* words32, U32 count32, const U16* words16, U32 count16, const U8* bytes8,
                      U32 count8, S32 version);
   // Old skins (files before version 23) become objects behind the others.
   bool convertSkinsToObjects(S32 firstSkinMesh, S32 numSkins, const S32* detailFirstSkin,
                              const S32* detailNumSkins, S32 capacity);
   bool assembleFromBuffers();
   bool checkIndices();
   void recordMeshData(S32 index, TSMesh* mesh, bool skip);
   bool isMeshSkipped(S32 meshIndex, S32 skipLevel, S32& objectCursor, S32& decalCursor) const;
   void destroyMeshes();
};

// The ".dts" resource create function.
ResourceInstance* constructTSShape(Stream& stream);

// Reads one sequence record; false on a bad stream or index set. Records
// before version 17 hold a first and an end keyframe: the first goes to
// oldFirstKeyframe when given.
bool readSequenceRecord(TSShape::Sequence& seq, Stream& stream, S32 version, bool readNameIndex,
                        S32* oldFirstKeyframe = nullptr);

#endif
