/*
 * Reads, checks and prepares a shape. readFromStream takes the version word, then either the
 * pre-19 layout through readOldVersion or one buffer split into 32-bit, 16-bit and 8-bit parts,
 * followed by the sequence records and the material list. assembleParts runs assembleFromBuffers
 * twice through the global assembler: first measuring with no block, then copying into one zeroed
 * block of the measured size, and only then runs checkIndices. initAfterRead then links nodes,
 * objects and decals into sibling chains and derives the scale flags, fade alphas, poly counts,
 * merge-buffer offsets and translucency.
 */
#include "shapes/tsShape.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"
#include "collision/convex.h"
#include "shapes/shapeAssembler.h"
#include "shapes/tsLastDetail.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsSkinMesh.h"
#include "console/consoleDoc.h"

// How many of the finest details loading leaves out; assembly and initAfterRead both read it.
S32 TSShape::smNumSkipLoadDetails = 0;
// Version of the shape read last, set on every readFromStream.
S32 TSShape::smReadVersion = -1;

TSShape::TSShape() = default;

// The meshes live in mMemoryBlock, so destroyMeshes must run their destructors before the block is
// freed.
TSShape::~TSShape()
{
   delete materialList;
   destroyMeshes();
   for (TSBillboardRenderer* billboard : billboardDetails)
      delete billboard;
   delete[] mMemoryBlock;
}

void TSShape::destroyMeshes()
{
   // Nulling the pointer makes a second call a no-op.
   if (!meshes) return;
   // Mesh objects live in the block: destroyed, never freed.
   for (S32 i = 0; i < numMeshes; i++)
      if (meshes[i]) meshes[i]->~TSMesh();
   meshes = nullptr;
}

const char* TSShape::getName(S32 nameIndex) const
{
   // An index outside the name list yields an empty string, never null.
   return nameIndex >= 0 && nameIndex < S32(names.size()) ? names[nameIndex] : "";
}

S32 TSShape::findName(const char* name) const
{
   // First case-insensitive match, or -1.
   for (U32 i = 0; i < names.size(); i++)
      if (dStricmp(names[i], name) == 0) return S32(i);
   return -1;
}

S32 TSShape::findNode(S32 nameIndex) const
{
   // Linear search for the first node with that name index, or -1; the detail and sequence lookups
   // below work the same way.
   for (S32 i = 0; i < numNodes; i++)
      if (nodes[i].nameIndex == nameIndex) return i;
   return -1;
}

S32 TSShape::findDetail(S32 nameIndex) const
{
   for (S32 i = 0; i < numDetails; i++)
      if (details[i].nameIndex == nameIndex) return i;
   return -1;
}

S32 TSShape::findSequence(S32 nameIndex) const
{
   for (U32 i = 0; i < sequences.size(); i++)
      if (sequences[i].nameIndex == nameIndex) return S32(i);
   return -1;
}

namespace
{
MatrixF quatMatrix(const Quat16& q)
{
   // Components are stored scaled to 16 bits: 32767 maps to 1.0 and -16384 to about -0.5.
   QuatF quat(q.x / 32767.0f, q.y / 32767.0f, q.z / 32767.0f, q.w / 32767.0f);
   MatrixF m(true);
   quat.setMatrix(&m);
   return m;
}
} // namespace

bool TSShape::preloadMaterialList()
{
   // A shape without a material list has nothing to load and reports success.
   if (!materialList) return true;
   materialList->setTextureType(HeldMipTexture);
   materialList->setClamp(true);
   const char* folder = mSourceResource && mSourceResource->path ? mSourceResource->path : "";
   // An empty resource path is passed as null, not as an empty folder.
   return materialList->load(*folder ? folder : nullptr);
}

void TSShape::computeDetailBounds(S32 detail, Box3F& box) const
{
   // An out-of-range detail leaves box untouched; a detail without a sub-shape leaves it inverted.
   if (detail < 0 || detail >= numDetails) return;
   const Detail& d = details[detail];
   box.min.set(1e31f, 1e31f, 1e31f);
   box.max.set(-1e31f, -1e31f, -1e31f);
   if (d.subShapeNum < 0) return;
   Vector<MatrixF> world;
   world.setSize(U32(numNodes));
   // One forward pass is enough because checkIndices requires every parent index to be below its
   // child's.
   for (S32 i = 0; i < numNodes; i++)
   {
      MatrixF local = quatMatrix(defaultRotations[i]);
      local.setPosition(defaultTranslations[i]);
      if (nodes[i].parentIndex >= 0)
         world[i].mul(world[nodes[i].parentIndex], local);
      else
         world[i] = local;
   }
   const S32 start = subShapeFirstObject[d.subShapeNum];
   const S32 end = start + subShapeNumObjects[d.subShapeNum];
   for (S32 i = start; i < end; i++)
   {
      const Object& obj = objects[i];
      // An object without a mesh at this detail contributes nothing.
      if (d.objectDetailNum >= obj.numMeshes) continue;
      TSMesh* mesh = meshes[obj.startMeshIndex + d.objectDetailNum];
      if (!mesh) continue;
      const MatrixF m = obj.nodeIndex >= 0 ? world[obj.nodeIndex] : MatrixF(true);
      Box3F b;
      mesh->computeBounds(m, b, 0);
      // A mesh with no vertices per frame has its computed box discarded.
      if (mesh->vertsPerFrame <= 0) continue;
      box.min.setMin(b.min);
      box.max.setMax(b.max);
   }
}

void TSShape::initAfterRead()
{
   // The chains are rebuilt from the parent indices. Each node is appended to the end of its
   // parent's child chain, so children stay in index order: nodes 1 and 3 under node 0 give
   // firstChild 1 and node 1's nextSibling 3.
   for (S32 i = 0; i < numNodes; i++)
      nodes[i].firstObject = nodes[i].firstChild = nodes[i].nextSibling = -1;
   for (S32 i = 0; i < numNodes; i++)
   {
      const S32 parent = nodes[i].parentIndex;
      if (parent < 0) continue;
      S32* link = &nodes[parent].firstChild;
      while (*link >= 0)
         link = &nodes[*link].nextSibling;
      *link = i;
   }

   // Objects are chained onto their node's list in index order; objects without a node belong to
   // no chain.
   for (S32 i = 0; i < numObjects; i++)
      objects[i].nextSibling = objects[i].firstDecal = -1;
   for (S32 i = 0; i < numObjects; i++)
   {
      if (objects[i].nodeIndex < 0) continue;
      S32* link = &nodes[objects[i].nodeIndex].firstObject;
      while (*link >= 0)
         link = &objects[*link].nextSibling;
      *link = i;
   }

   // Decals are chained onto their object the same way; decals without an object stay out.
   for (S32 i = 0; i < numDecals; i++)
      decals[i].nextSibling = -1;
   for (S32 i = 0; i < numDecals; i++)
   {
      if (decals[i].objectIndex < 0) continue;
      S32* link = &objects[decals[i].objectIndex].firstDecal;
      while (*link >= 0)
         link = &decals[*link].nextSibling;
      *link = i;
   }

   // Keeps the numerically largest scale value of any sequence, compared as a whole and not ORed
   // together.
   mFlags &= ~ScaleMask;
   for (const Sequence& seq : sequences)
      if (seq.flags & Sequence::AnyScale)
      {
         const U32 scale = seq.flags & Sequence::AnyScale;
         if (scale > (mFlags & ScaleMask)) mFlags = (mFlags & ~ScaleMask) | scale;
      }

   // Fade alphas depend on the next detail: a negative size gives 0 and 0, the last visible detail
   // gives 0 and -1, a next detail without a sub-shape gives 0.15 and 0.1, and any other gives -1
   // and -1.
   for (S32 i = 0; i < numDetails; i++)
   {
      if (details[i].size < 0.0f)
      {
         alphaIn[i] = 0.0f;
         alphaOut[i] = 0.0f;
      }
      else if (i + 1 == numDetails || details[i + 1].size < 0.0f)
      {
         alphaIn[i] = 0.0f;
         alphaOut[i] = -1.0f;
      }
      else if (details[i + 1].subShapeNum < 0)
      {
         alphaIn[i] = 0.15f;
         alphaOut[i] = 0.1f;
      }
      else
      {
         alphaIn[i] = -1.0f;
         alphaOut[i] = -1.0f;
      }
   }

   // Skipped details borrow the next coarser detail, walking downward so each copy reads an
   // already updated neighbour. Example: with 2 skipped and smallest visible 4, detail 1 copies
   // detail 2 and detail 0 copies the new detail 1, so both draw detail 2's meshes, which were
   // kept at load.
   for (S32 l = smallestVisibleDL - 1; l >= 0; l--)
      if (l < smNumSkipLoadDetails && l + 1 < numDetails)
      {
         details[l].subShapeNum = details[l + 1].subShapeNum;
         details[l].objectDetailNum = details[l + 1].objectDetailNum;
      }

   // Details without a sub-shape keep the polyCount read from the file.
   for (S32 i = 0; i < numDetails; i++)
   {
      Detail& d = details[i];
      if (d.subShapeNum < 0) continue;
      S32 count = 0;
      const S32 start = subShapeFirstObject[d.subShapeNum];
      const S32 end = start + subShapeNumObjects[d.subShapeNum];
      for (S32 o = start; o < end; o++)
         if (d.objectDetailNum < objects[o].numMeshes)
            if (TSMesh* mesh = meshes[objects[o].startMeshIndex + d.objectDetailNum])
               count += mesh->getNumPolys();
      d.polyCount = count;
   }

   // One empty slot per detail; getAccelerator fills them on demand.
   detailAccelerators.clear();
   detailAccelerators.resize(size_t(numDetails));

   // All meshes of one object share one merge region, sized by the largest mergeIndices among
   // them. Example: object A with meshes of 10 and 6 entries starts at 0, and object B with 4
   // starts at 10, for a total of 14.
   mMergeBufferSize = 0;
   for (S32 o = 0; o < numObjects; o++)
   {
      S32 most = 0;
      for (S32 m = 0; m < objects[o].numMeshes; m++)
         if (TSMesh* mesh = meshes[objects[o].startMeshIndex + m])
         {
            mesh->mergeBufferStart = mMergeBufferSize;
            if (mesh->mergeIndices.size() > most) most = mesh->mergeIndices.size();
         }
      mMergeBufferSize += most;
   }

   // Runs last because it needs the meshes' primitives and the material list.
   computeTranslucency();
}

// Records, per sub-shape, the first object with a primitive whose material is translucent without
// auxiliary bits, and sets HasTranslucency when any sub-shape has one. Without a translucent
// object, or without a material list, the index is the sub-shape's end.
void TSShape::computeTranslucency()
{
   mFlags &= ~HasTranslucency;
   for (S32 s = 0; s < numSubShapes; s++)
   {
      const S32 start = subShapeFirstObject[s];
      const S32 end = start + subShapeNumObjects[s];
      subShapeFirstTranslucentObject[s] = end;
      if (!materialList) continue;
      bool found = false;
      for (S32 o = start; o < end && !found; o++)
         for (S32 m = 0; m < objects[o].numMeshes && !found; m++)
         {
            TSMesh* mesh = meshes[objects[o].startMeshIndex + m];
            if (!mesh) continue;
            for (S32 p = 0; p < mesh->primitives.size() && !found; p++)
            {
               const U32 mat = mesh->primitives[p].matIndex;
               // Primitives with no material, or an index past the list, never count as
               // translucent.
               if (mat & TSDrawPrimitive::NoMaterial) continue;
               const U32 index = mat & TSDrawPrimitive::MaterialMask;
               if (index >= materialList->size()) continue;
               const U32 flags = materialList->getFlags(index);
               if ((flags & TSMaterialList::Translucent) && !(flags & TSMaterialList::AuxiliaryMask))
                  found = true;
            }
            if (found)
            {
               subShapeFirstTranslucentObject[s] = o;
               mFlags |= HasTranslucency;
            }
         }
   }
}

// ---- reading

namespace
{
bool readIndexSet(TSIndexSet& set, Stream& stream)
{
   // The first word is read and thrown away; only the second is the word count.
   U32 ignored = 0, count = 0;
   // Some streams answer a short read with true and an end-of-stream status.
   if (!stream.read(&ignored) || !stream.read(&count) || stream.getStatus() != Stream::StatusOk) return false;
   // A set holds six words; more would write past it.
   if (count > U32(TSIndexSet::MaxWords)) return false;
   // Cleared first so the words after count stay zero; a count of 0 yields an empty set.
   set.clearAll();
   for (U32 i = 0; i < count; i++)
      if (!stream.read(&set.words[i])) return false;
   return stream.getStatus() == Stream::StatusOk;
}
} // namespace

bool readSequenceRecord(TSShape::Sequence& seq, Stream& stream, S32 version, bool readNameIndex,
                        S32* oldFirstKeyframe)
{
   // Results are ANDed together and checked once after the scalar fields. Within a && chain, the
   // first failed read stops the rest.
   bool ok = true;
   if (readNameIndex) ok &= stream.read(&seq.nameIndex);
   // Cleared because files before 22 build the flags from the three bytes below.
   seq.flags = 0;
   if (version >= 22) ok &= stream.read(&seq.flags);
   if (version > 16)
      ok &= stream.read(&seq.numKeyframes);
   else
   {
      S32 a = 0, b = 0;
      ok &= stream.read(&a) && stream.read(&b);
      // A span that does not fit a count is no keyframe range.
      const S64 span = S64(b) - a;
      // Before 17 the keyframes are a first and end index. Example: 10 and 14 give 4 keyframes,
      // and 10 is passed back through oldFirstKeyframe.
      if (span < 0 || span > 0x7FFFFFFF) return false;
      seq.numKeyframes = S32(span);
      if (oldFirstKeyframe) *oldFirstKeyframe = a;
   }
   ok &= stream.read(&seq.duration);
   if (version < 22)
   {
      U8 blend = 0, cyclic = 0, makePath = 0;
      ok &= stream.read(&blend) && stream.read(&cyclic) && stream.read(&makePath);
      if (blend) seq.flags |= TSShape::Sequence::Blend;
      if (cyclic) seq.flags |= TSShape::Sequence::Cyclic;
      if (makePath) seq.flags |= TSShape::Sequence::MakePath;
   }
   ok &= stream.read(&seq.priority);
   ok &= stream.read(&seq.firstGroundFrame) && stream.read(&seq.numGroundFrames);
   if (version > 21)
      ok &= stream.read(&seq.baseRotation) && stream.read(&seq.baseTranslation) &&
            stream.read(&seq.baseScale) && stream.read(&seq.baseObjectState) &&
            stream.read(&seq.baseDecalState);
   else if (version >= 17)
   {
      ok &= stream.read(&seq.baseRotation) && stream.read(&seq.baseObjectState) &&
            stream.read(&seq.baseDecalState);
      // Versions 17 to 21 store one base that serves both rotation and translation; baseScale
      // keeps its default.
      seq.baseTranslation = seq.baseRotation;
   }
   if (version >= 9) ok &= stream.read(&seq.firstTrigger) && stream.read(&seq.numTriggers);
   if (version >= 8) ok &= stream.read(&seq.toolBegin);
   if (!ok || stream.getStatus() != Stream::StatusOk) return false;

   // Holds the sets that files before 17 store but that are not kept.
   TSIndexSet discard;
   if (!readIndexSet(seq.rotationMatters, stream)) return false;
   if (version > 21)
   {
      if (!readIndexSet(seq.translationMatters, stream) || !readIndexSet(seq.scaleMatters, stream))
         return false;
   }
   else
   {
      // Before 22 the same nodes carry translation as rotation, and nothing carries scale.
      seq.translationMatters = seq.rotationMatters;
      seq.scaleMatters.clearAll();
   }
   if (version < 17 && !readIndexSet(discard, stream)) return false;
   if (version > 10 && !readIndexSet(seq.decalMatters, stream)) return false;
   if (version > 5 && !readIndexSet(seq.iflMatters, stream)) return false;
   if (!readIndexSet(seq.visMatters, stream) || !readIndexSet(seq.frameMatters, stream) ||
       !readIndexSet(seq.matFrameMatters, stream))
      return false;
   if (version < 17 && !readIndexSet(discard, stream)) return false;

   // Each kind of animated data whose set passes testAll adds one bit: 1 for node transforms, 2
   // visibility, 4 frames, 8 material frames, 0x10 decals and 0x20 image lists.
   seq.dirtyFlags = 0;
   if (seq.rotationMatters.testAll() || seq.translationMatters.testAll() || seq.scaleMatters.testAll())
      seq.dirtyFlags |= 1;
   if (seq.visMatters.testAll()) seq.dirtyFlags |= 2;
   if (seq.frameMatters.testAll()) seq.dirtyFlags |= 4;
   if (seq.matFrameMatters.testAll()) seq.dirtyFlags |= 8;
   if (seq.decalMatters.testAll()) seq.dirtyFlags |= 0x10;
   if (seq.iflMatters.testAll()) seq.dirtyFlags |= 0x20;
   return true;
}

bool TSShape::readFromStream(Stream& stream)
{
   U32 versionWord = 0;
   if (!stream.read(&versionWord))
   {
      Con::errorf("Error: bad shape file.");
      return false;
   }
   // The low byte is the format version and the upper 16 bits the exporter version. Example:
   // 0x00050018 gives exporter 5 and version 24.
   mExporterVersion = S32(versionWord) >> 16;
   const S32 version = S32(versionWord & 0xFF);
   mReadVersion = version;
   smReadVersion = version;
   if (version > smVersion)
   {
      Con::errorf(
          "Error: attempt to load a version %i dts-shape, can currently only load version %i and before.",
          version, smVersion);
      return false;
   }
   // Old files are converted into three word vectors and then assembled the same way as new ones.
   if (version < 19)
   {
      Con::printf("... Shape with old version.");
      std::vector<U32> words32;
      std::vector<U16> words16;
      std::vector<U8> bytes8;
      if (!readOldVersion(stream, version, words32, words16, bytes8)) return false;
      return assembleParts(words32.data(), U32(words32.size()), words16.data(), U32(words16.size()),
                           bytes8.data(), U32(bytes8.size()), version);
   }

   // The buffer's total size in 32-bit words and the word offsets at which its 16-bit and 8-bit
   // parts start.
   U32 sizeAll = 0, start16 = 0, start8 = 0;
   bool ok = stream.read(&sizeAll) && stream.read(&start16) && stream.read(&start8);
   if (!ok || stream.getStatus() != Stream::StatusOk)
   {
      Con::errorf("Error: bad shape file.");
      return false;
   }
   // The buffer must lie in the stream, and its parts in order inside it.
   const U64 remaining = U64(stream.getStreamSize()) - stream.getPosition();
   // The size is checked in 64 bits against what the stream still holds before anything is
   // allocated.
   if (U64(sizeAll) * 4 > remaining || start16 > start8 || start8 > sizeAll)
   {
      Con::errorf("TSShape::readFromStream - bad buffer layout.");
      return false;
   }
   // nothrow turns a huge size into an error instead of an exception; at least one element keeps
   // the pointer non-null for size 0.
   std::unique_ptr<U32[]> buffer(new (std::nothrow) U32[sizeAll ? sizeAll : 1]);
   if (!buffer ||
       (sizeAll && (!stream.read(sizeAll * 4, buffer.get()) || stream.getStatus() != Stream::StatusOk)))
   {
      Con::errorf("TSShape::readFromStream - short buffer.");
      return false;
   }

   U32 numSequences = 0;
   // A sequence record takes at least 16 words.
   if (!stream.read(&numSequences) || stream.getStatus() != Stream::StatusOk ||
       U64(numSequences) * 64 > U64(stream.getStreamSize()))
   {
      Con::errorf("TSShape::readFromStream - bad sequence count.");
      return false;
   }
   // The count was bounded above by the stream size, so a bogus count cannot size a huge vector.
   sequences.setSize(numSequences);
   for (U32 i = 0; i < numSequences; i++)
   {
      // Resets each record so fields an older version does not store, such as baseScale or
      // decalMatters, start from their defaults.
      sequences[i] = Sequence();
      if (!readSequenceRecord(sequences[i], stream, version, true))
      {
         Con::errorf("TSShape::readFromStream - bad sequence %u.", i);
         return false;
      }
   }

   delete materialList;
   // Any earlier list is replaced; the list follows the sequences in the stream.
   materialList = new TSMaterialList;
   if (!materialList->read(stream, version))
   {
      Con::errorf("TSShape::readFromStream - bad material list.");
      return false;
   }

   const U8* bytes = reinterpret_cast<const U8*>(buffer.get());
   // Example: sizeAll 100, start16 60 and start8 80 give a 32-bit part of 60 words, a 16-bit part
   // of (80 - 60) * 2 = 40 halves and an 8-bit part of (100 - 80) * 4 = 80 bytes.
   return assembleParts(buffer.get(), start16, reinterpret_cast<const U16*>(bytes + size_t(start16) * 4),
                        (start8 - start16) * 2, bytes + size_t(start8) * 4, (sizeAll - start8) * 4, version);
}

bool TSShape::assembleParts(const U32* words32, U32 count32, const U16* words16, U32 count16, const U8* bytes8,
                            U32 count8, S32 version)
{
   gShapeAssembler.setParts(words32, count32, words16, count16, bytes8, count8);
   gShapeAssembler.mShape = this;
   gShapeAssembler.mVersion = version;
   // Files before version 19 may come without a material list.
   gShapeAssembler.mMaterialCount = materialList ? S32(materialList->size()) : 0;

   // A null block makes the first pass measure only; the second pass repeats the same reads and
   // copies into the new block.
   gShapeAssembler.beginPass(nullptr);
   bool assembled = assembleFromBuffers();
   if (assembled)
   {
      mMemoryBlockSize = gShapeAssembler.getBlockSize();
      mMemoryBlock = new (std::nothrow) U8[mMemoryBlockSize ? mMemoryBlockSize : 1];
      if (!mMemoryBlock)
         gShapeAssembler.fail("block too large");
      else
      {
         // Zeroed so the reserved areas nothing copies into, such as the alpha arrays and the
         // translucent-object starts, begin at 0.
         std::memset(mMemoryBlock, 0, mMemoryBlockSize ? mMemoryBlockSize : 1);
         gShapeAssembler.beginPass(mMemoryBlock);
         // Indices can only be checked once the arrays lie in the block after the copying pass.
         assembled = assembleFromBuffers() && checkIndices();
      }
   }
   // The mesh records only serve assembly and are dropped whether it succeeds or fails.
   meshData.clear();
   gShapeAssembler.mShape = nullptr;
   if (!assembled)
   {
      Con::errorf("TSShape::readFromStream - bad shape file (%s).", gShapeAssembler.getFailure());
      return false;
   }
   initAfterRead();
   return true;
}

ResourceInstance* constructTSShape(Stream& stream)
{
   TSShape* shape = new TSShape;
   // On failure the half-read shape is deleted and null is returned.
   if (!shape->readFromStream(stream))
   {
      // The reader said why; this says which file (none for a stream not
      // read through the resource manager).
      const char* fileName = gResourceManager ? gResourceManager->getConstructingPath() : "";
      if (fileName[0]) Con::errorf("constructTSShape - cannot load the shape file '%s'.", fileName);
      delete shape;
      return nullptr;
   }
   return shape;
}

// ---- assembly

namespace
{
// Short name for the global assembler that assembleParts has set up.
ShapeAssembler& sa = gShapeAssembler;

// A member list of n records of `words` 32-bit words each, refused before
// sizing when the part cannot hold it.
bool fits32(S32 n, U32 words)
{
   // The product is taken in 64 bits so it cannot wrap. Example: n = 0x40000000 with 6 words needs
   // about 6.4e9 words and is refused.
   if (n < 0 || U64(n) * words > sa.left32())
   {
      sa.fail("count exceeds the 32-bit part");
      return false;
   }
   return true;
}

bool fits16(S32 n, U32 words)
{
   if (n < 0 || U64(n) * words > sa.left16())
   {
      sa.fail("count exceeds the 16-bit part");
      return false;
   }
   return true;
}

void readQuats(Vector<Quat16>& list, S32 n)
{
   // Emptied first so a refused count leaves an empty list; each Quat16 takes four 16-bit words.
   list.setSize(0);
   if (!fits16(n, 4)) return;
   list.setSize(U32(n));
   for (S32 i = 0; i < n; i++)
      sa.read4x16(&list[i]);
}

void readPoints(Vector<Point3F>& list, S32 n)
{
   // Each point takes three 32-bit words.
   list.setSize(0);
   if (!fits32(n, 3)) return;
   list.setSize(U32(n));
   for (S32 i = 0; i < n; i++)
      sa.readWords(3, &list[i]);
}
} // namespace

// Runs once measuring and once copying, reading sections in file order; every pass must make the
// same reads, or the second would read from other offsets than the first.
bool TSShape::assembleFromBuffers()
{
   const S32 v = sa.mVersion;
   // Counts of records in the 32-bit part are bounded by the words left in it; the name count
   // below is bounded by the 8-bit part.
   const S32 most = S32(sa.left32());

   numNodes = sa.readCount(most, "bad node count");
   numObjects = sa.readCount(most, "bad object count");
   numDecals = sa.readCount(most, "bad decal count");
   numSubShapes = sa.readCount(most, "bad sub-shape count");
   numIflMaterials = sa.readCount(most, "bad image-list count");
   S32 numNodeRots, numNodeTrans, numUniform = 0, numAligned = 0, numArbitrary = 0;
   if (v >= 22)
   {
      numNodeRots = sa.readCount(most, "bad rotation count");
      numNodeTrans = sa.readCount(most, "bad translation count");
      numUniform = sa.readCount(most, "bad scale count");
      numAligned = sa.readCount(most, "bad scale count");
      numArbitrary = sa.readCount(most, "bad scale count");
   }
   else
   {
      // Before 22 the stored count includes one default transform per node. Example: 50 with 20
      // nodes leaves 30 keyframe rotations and 30 translations.
      numNodeRots = numNodeTrans = sa.readCount(most, "bad rotation count") - numNodes;
      if (numNodeRots < 0) sa.fail("bad rotation count");
   }
   const S32 numGround = v >= 24 ? sa.readCount(most, "bad ground frame count") : 0;
   numObjectStates = sa.readCount(most, "bad object state count");
   numDecalStates = sa.readCount(most, "bad decal state count");
   const S32 numTriggers = sa.readCount(most, "bad trigger count");
   numDetails = sa.readCount(most, "bad detail count");
   const S32 fileMeshes = sa.readCount(most, "bad mesh count");
   const S32 numSkins = v < 23 ? sa.readCount(most, "bad skin count") : 0;
   const S32 numNames = sa.readCount(S32(sa.left8()), "bad name count");
   // Stored as an integer and turned into a float.
   smallestVisibleSize = F32(sa.readS32());
   smallestVisibleDL = sa.readS32();
   if (sa.failed()) return false;
   // Index sets (and the instance's per-node state) hold 192 members.
   if (numNodes > MaxIndexed || numObjects > MaxIndexed || numDecals > MaxIndexed ||
       numIflMaterials > MaxIndexed)
   {
      sa.fail("more than 192 nodes, objects, decals or image lists");
      return false;
   }
   // Each old skin can become an object of its own; skins are placed by
   // detail, so there must be details.
   if (numSkins > MaxIndexed || (numSkins > 0 && numDetails == 0))
   {
      sa.fail("bad skin count");
      return false;
   }
   if (smallestVisibleDL < -1 || smallestVisibleDL >= numDetails)
   {
      sa.fail("bad smallest visible detail");
      return false;
   }
   // The skip count is capped at the smallest visible detail, so that detail always loads.
   // Example: smallest 1 with 3 skipped gives 1; smallest -1 gives no skip.
   const S32 skipLevel = smallestVisibleDL < smNumSkipLoadDetails ? smallestVisibleDL : smNumSkipLoadDetails;

   sa.checkGuards();
   sa.readWords(1, &radius);
   sa.readWords(1, &tubeRadius);
   sa.readWords(3, &center);
   sa.readWords(6, &bounds);

   sa.checkGuards();
   // Record sizes in words: node 5, object 6, decal 5, image-list material 5.
   nodes = static_cast<Node*>(sa.copy32(numNodes * 5, true));
   sa.checkGuards();
   objects = static_cast<Object*>(sa.copy32(numObjects * 6, true));
   // Room for the objects the old skins become.
   sa.reserve32(numSkins * 6);
   sa.checkGuards();
   decals = static_cast<Decal*>(sa.copy32(numDecals * 5, true));
   sa.checkGuards();
   iflMaterials = static_cast<IflMaterial*>(sa.copy32(numIflMaterials * 5));
   sa.checkGuards();
   // Bounds all six sub-shape arrays at once before any is copied.
   if (!fits32(numSubShapes, 6)) return false;
   subShapeFirstNode = static_cast<S32*>(sa.copy32(numSubShapes, true));
   subShapeFirstObject = static_cast<S32*>(sa.copy32(numSubShapes, true));
   subShapeFirstDecal = static_cast<S32*>(sa.copy32(numSubShapes, true));
   sa.checkGuards();
   subShapeNumNodes = static_cast<S32*>(sa.copy32(numSubShapes, true));
   subShapeNumObjects = static_cast<S32*>(sa.copy32(numSubShapes, true));
   subShapeNumDecals = static_cast<S32*>(sa.copy32(numSubShapes, true));
   sa.checkGuards();
   // Reserved only; computeTranslucency fills it.
   subShapeFirstTranslucentObject = static_cast<S32*>(sa.reserve32(numSubShapes));
   // Before version 16 a list says which mesh entries have a record.
   S32 indexListSize = 0;
   const U32* meshIndexList = nullptr;
   // A negative entry in this list marks a mesh slot with no record in the file.
   if (v < 16)
   {
      indexListSize = sa.readCount(most, "bad mesh index list");
      meshIndexList = sa.skip32(indexListSize);
   }
   if (sa.failed()) return false;

   // Default rotations come from the 16-bit part and default translations from the 32-bit part.
   if (!fits16(numNodes, 4)) return false;
   defaultRotations = static_cast<Quat16*>(sa.copy16(numNodes * 4));
   sa.align32();
   defaultTranslations = static_cast<Point3F*>(sa.copy32(numNodes * 3));

   readPoints(nodeTranslations, numNodeTrans);
   readQuats(nodeRotations, numNodeRots);
   sa.align32();
   sa.checkGuards();

   // Arbitrary scales need a factor and a rotation per entry, so both lists take the same count.
   if (v > 21)
   {
      nodeUniformScales.setSize(0);
      if (fits32(numUniform, 1))
      {
         nodeUniformScales.setSize(U32(numUniform));
         sa.readWords(U32(numUniform), nodeUniformScales.address());
      }
      readPoints(nodeAlignedScales, numAligned);
      readPoints(nodeArbitraryScaleFactors, numArbitrary);
      readQuats(nodeArbitraryScaleRots, numArbitrary);
      sa.align32();
      sa.checkGuards();
   }
   if (sa.failed()) return false;

   // Bases before 22 drop by the node count below: they must not wrap.
   if (v < 22)
      for (const Sequence& seq : sequences)
         if (S64(seq.baseRotation) - numNodes < -S64(0x80000000) ||
             S64(seq.baseTranslation) - numNodes < -S64(0x80000000))
         {
            // A base this far below zero would wrap in 32 bits when the node count is subtracted.
            sa.fail("bad sequence base");
            return false;
         }
   // Example: 20 nodes and a sequence with firstGroundFrame 25 and 3 ground frames copies keyframe
   // entries 5, 6 and 7, then points the sequence at where they landed in the ground lists.
   if (v < 24)
   {
      // Ground frames sit behind the node frames in the node arrays; only
      // files before 22 also count their bases from the node frames.
      groundTranslations.setSize(0);
      groundRotations.setSize(0);
      for (Sequence& seq : sequences)
      {
         if (seq.numGroundFrames == 0)
         {
            // Sequences live outside the block and survive both passes, so they are rewritten only
            // on the copying pass; rewriting them while measuring would subtract the node count
            // twice.
            if (!sa.isMeasuring())
            {
               seq.firstGroundFrame = S32(groundTranslations.size());
               // Keyframe bases count the default transforms before 22.
               if (v < 22)
               {
                  seq.baseRotation -= numNodes;
                  seq.baseTranslation -= numNodes;
                  // Old files carry no scale keyframes, so the base is 0.
                  seq.baseScale = 0;
               }
            }
            continue;
         }
         // Checked on both passes against the keyframe lists just read.
         const S64 first = S64(seq.firstGroundFrame) - numNodes;
         if (seq.numGroundFrames < 0 || first < 0 ||
             first + seq.numGroundFrames > S64(nodeTranslations.size()) ||
             first + seq.numGroundFrames > S64(nodeRotations.size()))
         {
            sa.fail("bad ground frames");
            return false;
         }
         const S32 start = S32(groundTranslations.size());
         for (S32 i = 0; i < seq.numGroundFrames; i++)
         {
            // The ground lists are emptied above, so every pass rebuilds them from scratch.
            groundTranslations.push_back(nodeTranslations[U32(first + i)]);
            groundRotations.push_back(nodeRotations[U32(first + i)]);
         }
         if (!sa.isMeasuring())
         {
            seq.firstGroundFrame = start;
            if (v < 22)
            {
               seq.baseRotation -= numNodes;
               seq.baseTranslation -= numNodes;
               seq.baseScale = 0;
            }
         }
      }
   }
   else
   {
      // From version 24 ground frames have their own lists in the file.
      readPoints(groundTranslations, numGround);
      readQuats(groundRotations, numGround);
      sa.align32();
      sa.checkGuards();
   }

   // Object states take three words each and decal states one.
   objectStates = static_cast<ObjectState*>(sa.copy32(numObjectStates * 3));
   // One more state per object made from old skins.
   sa.reserve32(numSkins * 3);
   sa.checkGuards();
   decalStates = static_cast<DecalState*>(sa.copy32(numDecalStates));
   sa.checkGuards();
   triggers.setSize(0);
   if (!fits32(numTriggers, 2)) return false;
   triggers.setSize(U32(numTriggers));
   // A trigger takes two words.
   if (numTriggers) sa.readWords(U32(numTriggers) * 2, triggers.address());
   sa.checkGuards();
   if (!fits32(numDetails, 7)) return false;
   details = static_cast<Detail*>(sa.copy32(numDetails * 7, true));
   sa.checkGuards();
   if (sa.failed()) return false;

   // The skip walk reads the detail, object and decal records.
   if (skipLevel > 0)
   {
      // skipLevel is at most smallestVisibleDL, which is below numDetails, so the index is in
      // range; a negative sub-shape makes isMeshSkipped skip nothing.
      const S32 sub = details[skipLevel].subShapeNum;
      if (sub >= numSubShapes) return sa.fail("bad sub-shape"), false;
      // checkIndices runs only after assembly, so the fields isMeshSkipped walks are checked here.
      for (S32 i = 0; i < numObjects; i++)
         if (objects[i].numMeshes < 0 || objects[i].startMeshIndex < 0)
            return sa.fail("bad object meshes"), false;
      for (S32 i = 0; i < numDecals; i++)
         if (decals[i].numMeshes < 0 || decals[i].startMeshIndex < 0)
            return sa.fail("bad decal meshes"), false;
   }

   // Before 16 the index list gives the number of mesh slots.
   numMeshes = v < 16 ? indexListSize : fileMeshes;
   meshData.setSize(0);
   meshData.setSize(U32(numMeshes));
   // Converted skins are written behind the meshes: at most one entry per
   // detail for each object they become.
   const size_t meshCapacity = size_t(numMeshes) + size_t(numSkins) * size_t(numDetails < 1 ? 1 : numDetails);
   // The pointer array is reserved object memory and may be null, hence the checks below.
   meshes = static_cast<TSMesh**>(sa.reserveObject(sizeof(TSMesh*) * meshCapacity));
   S32 objectCursor = 0, decalCursor = 0;
   // isMeshSkipped keeps its cursors between calls, which relies on m rising by one each time.
   for (S32 i = 0; i < numMeshes; i++)
   {
      if (meshIndexList && S32(meshIndexList[i]) < 0)
      {
         if (meshes) meshes[i] = nullptr;
         continue;
      }
      // A skipped mesh is still parsed to move past its data, but it is not kept.
      const bool skip = isMeshSkipped(i, skipLevel, objectCursor, decalCursor);
      const U32 type = sa.read32();
      if (sa.failed()) return false;
      sa.mMeshIndex = i;
      TSMesh* mesh = createMeshFromBuffers(type, skip);
      if (sa.failed()) return false;
      // The measuring pass and skipped meshes leave null slots.
      if (meshes) meshes[i] = (skip || sa.isMeasuring()) ? nullptr : mesh;
      // Decal meshes get no record.
      if (mesh && type != TSMesh::DecalMeshType) recordMeshData(i, mesh, skip);
   }

   sa.checkGuards();
   // Names are consecutive NUL-terminated strings in the 8-bit part. memchr is bounded by the
   // bytes left, so an unterminated name fails. Example: "a", "bc" take 2 + 3 = 5 bytes.
   names.setSize(0);
   S32 total = 0;
   for (S32 i = 0; i < numNames; i++)
   {
      const U8* name = sa.peek8() + total;
      const void* end = std::memchr(name, 0, sa.left8() - U32(total));
      if (!end)
      {
         sa.fail("name runs off the 8-bit part");
         return false;
      }
      const S32 length = S32(static_cast<const U8*>(end) - name);
      // Without a string table the entries are filled in further down.
      names.push_back(gStringTable ? gStringTable->insert(reinterpret_cast<const char*>(name)) : nullptr);
      total += length + 1;
   }
   if (gStringTable)
      sa.skip8(total);
   else
   {
      const char* copy = static_cast<const char*>(sa.copy8(total));
      // When copy8 yields no copy, the names point into the 8-bit part itself.
      const char* at = copy ? copy : reinterpret_cast<const char*>(sa.peek8() - total);
      for (S32 i = 0; i < numNames; i++)
      {
         names[U32(i)] = at;
         at += std::strlen(at) + 1;
      }
   }
   sa.align32();
   sa.checkGuards();

   if (v < 23)
   {
      // Old skins: first skin and skin count per detail, then the skinned
      // meshes, whose parents are other skins.
      const S32* firstSkin = reinterpret_cast<const S32*>(sa.skip32(numDetails));
      const S32* skinCount = reinterpret_cast<const S32*>(sa.skip32(numDetails));
      sa.checkGuards();
      if (sa.failed()) return false;
      // Example: 10 skins, first skin 8, count 3 is refused because only 2 skins remain from index
      // 8.
      for (S32 k = 0; k < numDetails && numSkins > 0; k++)
         if (firstSkin[k] < 0 || firstSkin[k] > numSkins || skinCount[k] < 0 ||
             skinCount[k] > numSkins - firstSkin[k])
            return sa.fail("bad detail skins"), false;
      // The shape's mesh records are moved aside so recordMeshData can index skins from 0; they
      // are restored after the loop.
      Vector<MeshData> shapeMeshData(std::move(meshData));
      meshData = Vector<MeshData>();
      meshData.setSize(U32(numSkins));
      sa.reserve32(numSkins);
      // Skins before the skip detail's first skin belong to finer details and are skipped.
      const S32 firstSkipped = skipLevel > 0 && numSkins > 0 ? firstSkin[skipLevel] : 0;
      for (S32 i = 0; i < numSkins && !sa.failed(); i++)
      {
         const bool skip = i < firstSkipped;
         sa.mMeshIndex = i;
         TSMesh* mesh = createMeshFromBuffers(TSMesh::SkinMeshType, skip);
         if (sa.failed()) break;
         // Skins take the slots behind the file's meshes, which meshCapacity reserved.
         if (meshes) meshes[numMeshes + i] = (skip || sa.isMeasuring()) ? nullptr : mesh;
         recordMeshData(i, mesh, skip);
      }
      meshData = std::move(shapeMeshData);
      sa.checkGuards();
      if (sa.failed()) return false;
      // Conversion needs the room reserved above and runs only on the copying pass.
      if (numSkins > 0 && !sa.isMeasuring() &&
          !convertSkinsToObjects(numMeshes, numSkins, firstSkin, skinCount, S32(meshCapacity)))
         return false;
   }

   // Reserved here and filled by initAfterRead.
   alphaIn = static_cast<F32*>(sa.reserve32(numDetails));
   alphaOut = static_cast<F32*>(sa.reserve32(numDetails));
   mSkinsAreObjects = v >= 23;
   return !sa.failed();
}

void TSShape::recordMeshData(S32 index, TSMesh* mesh, bool skip)
{
   // Stores the addresses and sizes of the mesh's arrays; copied is false for a skipped mesh.
   MeshData& d = meshData[U32(index)];
   d.recorded = true;
   d.copied = !skip;
   d.verts = mesh->verts.address;
   d.numVerts = mesh->verts.size();
   d.tverts = mesh->tverts.address;
   d.numTVerts = mesh->tverts.size();
   d.norms = mesh->norms.address;
   d.numNorms = mesh->norms.size();
   if (mesh->getMeshType() == TSMesh::SkinMeshType)
   {
      const TSSkinMesh* skin = static_cast<const TSSkinMesh*>(mesh);
      // For skin meshes the initial vertices and normals take the place of the plain ones, and the
      // bone data is recorded too.
      d.verts = skin->initialVerts.address;
      d.numVerts = skin->initialVerts.size();
      d.norms = skin->initialNorms.address;
      d.numNorms = skin->initialNorms.size();
      d.initialTransforms = skin->initialTransforms.address;
      d.numTransforms = skin->initialTransforms.size();
      d.vertexIndex = skin->vertexIndex.address;
      d.boneIndex = skin->boneIndex.address;
      d.weight = skin->weight.address;
      d.numWeights = skin->weight.size();
      d.nodeIndex = skin->nodeIndex.address;
      d.numNodeIndices = skin->nodeIndex.size();
   }
}

bool TSShape::isMeshSkipped(S32 m, S32 skipLevel, S32& co, S32& cd) const
{
   // Mesh m belongs to the object whose range [startMeshIndex, startMeshIndex + numMeshes) holds
   // it. It is skipped when the object lies in an earlier sub-shape than the skip detail's, or in
   // the same one with a detail below k; later sub-shapes keep theirs.
   if (skipLevel <= 0) return false;
   const S32 sub = details[skipLevel].subShapeNum;
   const S32 k = details[skipLevel].objectDetailNum;
   if (sub < 0) return false;
   while (co < numObjects)
   {
      const Object& obj = objects[co];
      // A mesh between object ranges is not an object mesh and is tried against the decals.
      if (obj.startMeshIndex > m) break;
      if (S64(obj.startMeshIndex) + obj.numMeshes <= m)
      {
         co++;
         continue;
      }
      if (co < subShapeFirstObject[sub]) return true;
      if (sub + 1 < numSubShapes && co >= subShapeFirstObject[sub + 1]) return false;
      // Example: an object starting at mesh 10 with k = 2 skips meshes 10 and 11 and keeps 12 and
      // 13.
      return m - obj.startMeshIndex < k;
   }
   while (cd < numDecals)
   {
      const Decal& dec = decals[cd];
      if (dec.startMeshIndex > m) break;
      if (S64(dec.startMeshIndex) + dec.numMeshes <= m)
      {
         cd++;
         continue;
      }
      if (cd < subShapeFirstDecal[sub]) return true;
      if (sub + 1 < numSubShapes && cd >= subShapeFirstDecal[sub + 1]) return false;
      return m - dec.startMeshIndex < k;
   }
   // A mesh in no object or decal range is kept.
   return false;
}

namespace
{
bool setWithin(const TSIndexSet& set, S32 count)
{
   return set.end() <= count;
}

// Sums are formed in 64 bits. Example: first 5 and n 3 fit a size of 8 but not a size of 7.
bool within(S64 first, S64 n, S64 size)
{
   return first >= 0 && n >= 0 && first + n <= size;
}
} // namespace

bool TSShape::checkIndices()
{
   const S32 nameCount = S32(names.size());
   // -1 stands for no name; anything else must index the name list.
   auto nameOk = [&](S32 index) { return index >= -1 && index < nameCount; };
   // Parents come before their children, so one forward walk builds the tree.
   for (S32 i = 0; i < numNodes; i++)
      if (!nameOk(nodes[i].nameIndex) || nodes[i].parentIndex < -1 || nodes[i].parentIndex >= i)
         return sa.fail("bad node"), false;
   for (S32 i = 0; i < numObjects; i++)
   {
      const Object& o = objects[i];
      if (!nameOk(o.nameIndex) || o.nodeIndex < -1 || o.nodeIndex >= numNodes ||
          !within(o.startMeshIndex, o.numMeshes, numMeshes))
         return sa.fail("bad object"), false;
   }
   for (S32 i = 0; i < numDecals; i++)
   {
      const Decal& d = decals[i];
      if (!nameOk(d.nameIndex) || d.objectIndex < -1 || d.objectIndex >= numObjects ||
          !within(d.startMeshIndex, d.numMeshes, numMeshes))
         return sa.fail("bad decal"), false;
   }
   // An image-list material needs a real name and a slot in the material list.
   for (S32 i = 0; i < numIflMaterials; i++)
   {
      const IflMaterial& m = iflMaterials[i];
      if (m.nameIndex < 0 || m.nameIndex >= nameCount || m.materialSlot < 0 || !materialList ||
          m.materialSlot >= S32(materialList->size()))
         return sa.fail("bad image-list material"), false;
   }
   for (S32 s = 0; s < numSubShapes; s++)
      if (!within(subShapeFirstNode[s], subShapeNumNodes[s], numNodes) ||
          !within(subShapeFirstObject[s], subShapeNumObjects[s], numObjects) ||
          !within(subShapeFirstDecal[s], subShapeNumDecals[s], numDecals))
         return sa.fail("bad sub-shape range"), false;
   for (S32 i = 0; i < numDetails; i++)
   {
      const Detail& d = details[i];
      // A negative sub-shape is allowed; any other must exist and have an object detail of 0 or
      // more.
      if (!nameOk(d.nameIndex) || d.subShapeNum >= numSubShapes ||
          (d.subShapeNum >= 0 && d.objectDetailNum < 0))
         return sa.fail("bad detail"), false;
   }
   for (S32 i = 0; i < numObjectStates; i++)
      if (objectStates[i].frameIndex < 0 || objectStates[i].matFrameIndex < 0)
         return sa.fail("bad object state"), false;
   // Skin meshes' node indices must fall inside the node array.
   for (S32 i = 0; i < numMeshes; i++)
      if (TSMesh* mesh = meshes[i])
         if (mesh->getMeshType() == TSMesh::SkinMeshType &&
             !static_cast<TSSkinMesh*>(mesh)->checkNodes(numNodes))
            return sa.fail("bad skin node"), false;

   for (const Sequence& seq : sequences)
   {
      if (!nameOk(seq.nameIndex) || seq.numKeyframes < 0) return sa.fail("bad sequence"), false;
      const S64 keys = seq.numKeyframes;
      // Object states cover the union of the visibility, frame and material-frame sets.
      TSIndexSet objectSet = seq.visMatters;
      objectSet.unionWith(seq.frameMatters);
      objectSet.unionWith(seq.matFrameMatters);
      const U32 scale = seq.flags & Sequence::AnyScale;
      const S64 scaleCount = scale & Sequence::ArbitraryScale ? nodeArbitraryScaleFactors.size()
                             : scale & Sequence::AlignedScale ? nodeAlignedScales.size()
                                                              : nodeUniformScales.size();
      // Each keyframe range holds keyframes times set members. Example: 10 keyframes and 4 rotated
      // nodes need 40 rotations from baseRotation. Scale data is checked only when the scale set
      // passes testAll.
      if (!setWithin(seq.rotationMatters, numNodes) || !setWithin(seq.translationMatters, numNodes) ||
          !setWithin(seq.scaleMatters, numNodes) || !setWithin(objectSet, numObjects) ||
          !setWithin(seq.decalMatters, numDecals) || !setWithin(seq.iflMatters, numIflMaterials) ||
          !within(seq.baseRotation, keys * seq.rotationMatters.count(), nodeRotations.size()) ||
          !within(seq.baseTranslation, keys * seq.translationMatters.count(), nodeTranslations.size()) ||
          (seq.scaleMatters.testAll() &&
           !within(seq.baseScale, keys * seq.scaleMatters.count(), scaleCount)) ||
          !within(seq.baseObjectState, keys * objectSet.count(), numObjectStates) ||
          !within(seq.baseDecalState, keys * seq.decalMatters.count(), numDecalStates) ||
          !within(seq.firstTrigger, seq.numTriggers, triggers.size()) ||
          !within(seq.firstGroundFrame, seq.numGroundFrames, groundTranslations.size()) ||
          !within(seq.firstGroundFrame, seq.numGroundFrames, groundRotations.size()))
         return sa.fail("bad sequence range"), false;
   }
   return true;
}

// ---- image-file lists

void TSShape::readIflMaterials(const char* folder)
{
   // Runs once per shape; IflInit is set at the end. Each list's frames are appended to the
   // material list, and firstFrame is their index there.
   if ((mFlags & IflInit) || !materialList) return;
   for (S32 i = 0; i < numIflMaterials; i++)
   {
      IflMaterial& ifl = iflMaterials[i];
      ifl.firstFrame = S32(materialList->size());
      ifl.firstFrameOffTimeIndex = S32(iflFrameOffTimes.size());
      ifl.numFrames = 0;
      // The name is shared through the string table: convert a copy.
      char name[256];
      dSprintf(name, sizeof(name), "%s", getName(ifl.nameIndex));
      for (char* c = name; *c; c++)
         if (*c == '\\') *c = '/';
      char path[512];
      dSprintf(path, sizeof(path), "%s/%s", folder ? folder : "", name);
      Stream* stream = gResourceManager ? gResourceManager->openStream(path) : nullptr;
      if (!stream || stream->getStatus() == Stream::StatusIoError)
      {
         if (stream) gResourceManager->closeStream(stream);
         // A missing list leaves no frames and points firstFrame back at the material's own slot.
         ifl.firstFrame = ifl.materialSlot;
         continue;
      }
      S32 total = 0;
      // Each line is a name and an optional frame count that defaults to 1; tabs become spaces and
      // the extension is cut off. Off times are cumulative at 30 per second. Example: "a.png 2"
      // then "b.png" give 2/30 and 3/30, about 0.067 and 0.1.
      for (;;)
      {
         char line[512];
         stream->readLine(line, sizeof(line));
         const bool more = stream->getStatus() == Stream::StatusOk;
         for (char* c = line; *c; c++)
            if (*c == '\t') *c = ' ';
         char* at = line;
         while (*at == ' ')
            at++;
         if (*at)
         {
            char* word = at;
            while (*at && *at != ' ')
               at++;
            if (*at) *at++ = 0;
            while (*at == ' ')
               at++;
            S32 frames = dAtoi(at);
            if (frames <= 0) frames = 1;
            if (char* dot = std::strchr(word, '.')) *dot = 0;
            materialList->pushImageListFrame(word);
            ifl.numFrames++;
            total += frames;
            iflFrameOffTimes.push_back(F32(total) / 30.0f);
         }
         // The line read together with the status change is still processed before the loop ends.
         if (!more) break;
      }
      gResourceManager->closeStream(stream);
   }
   // New frames may be translucent, so the translucency is derived again.
   computeTranslucency();
   mFlags |= IflInit;
}

// ---- collision accelerator

ConvexHullAccelerator* TSShape::getAccelerator(S32 detail)
{
   // Built once per detail and cached. Out-of-range details, details without a sub-shape and hulls
   // over the limit yield null.
   if (detail < 0 || detail >= numDetails || size_t(detail) >= detailAccelerators.size()) return nullptr;
   if (detailAccelerators[size_t(detail)]) return detailAccelerators[size_t(detail)].get();
   const Detail& d = details[detail];
   if (d.subShapeNum < 0) return nullptr;

   ConvexFeature cf;
   U32 key = 0;
   const S32 start = subShapeFirstObject[d.subShapeNum];
   const S32 end = start + subShapeNumObjects[d.subShapeNum];
   // Features of every object's mesh at this detail are gathered in shape space with unit scale.
   for (S32 o = start; o < end; o++)
      if (d.objectDetailNum < objects[o].numMeshes)
         if (TSMesh* mesh = meshes[objects[o].startMeshIndex + d.objectDetailNum])
            mesh->getFeatures(0, MatrixF(true), Point3F(1, 1, 1), &cf, key);

   // Weld: drop unused vertices, merge exactly equal positions.
   std::vector<S32> remap(cf.mVertexList.size(), -1);
   std::vector<bool> used(cf.mVertexList.size(), false);
   for (const ConvexFeature::Face& f : cf.mFaceList)
      for (U32 v : f.vertex)
         used[v] = true;
   auto accel = std::make_unique<ConvexHullAccelerator>();
   for (U32 i = 0; i < cf.mVertexList.size(); i++)
   {
      if (!used[i]) continue;
      // Exact equality only, found by a linear search through the kept vertices.
      for (size_t k = 0; k < accel->vertexList.size() && remap[i] < 0; k++)
         if (accel->vertexList[k] == cf.mVertexList[i]) remap[i] = S32(k);
      if (remap[i] < 0)
      {
         remap[i] = S32(accel->vertexList.size());
         accel->vertexList.push_back(cf.mVertexList[i]);
      }
   }
   const size_t numFaces = cf.mFaceList.size();
   // Emit strings number vertices and faces in one byte each.
   if (accel->vertexList.size() > 256 || numFaces > 256)
   {
      Con::errorf("TSShape::getAccelerator - detail %d has more than 256 hull vertices or faces.", detail);
      return nullptr;
   }
   std::vector<std::array<S32, 3>> faces(numFaces);
   for (size_t f = 0; f < numFaces; f++)
   {
      for (S32 c = 0; c < 3; c++)
         faces[f][size_t(c)] = remap[cf.mFaceList[f].vertex[c]];
      accel->normalList.push_back(cf.mFaceList[f].normal);
   }
   accel->numVerts = S32(accel->vertexList.size());

   // Per vertex, the faces that touch it plus faces coplanar with taken ones, checked in index
   // order. Example: vertex in face 2, face 3 coplanar with 2, face 1 coplanar only with 3: 3 is
   // taken, but 1 was checked before 3 and stays out.
   for (S32 v = 0; v < accel->numVerts; v++)
   {
      std::vector<bool> taken(numFaces, false);
      for (size_t f = 0; f < numFaces; f++)
         for (S32 c : faces[f])
            if (c == v) taken[f] = true;
      // Coplanar neighbours join; a face added here can admit later ones.
      for (size_t f = 0; f < numFaces; f++)
      {
         if (taken[f]) continue;
         for (size_t g = 0; g < numFaces && !taken[f]; g++)
            if (taken[g] && mDot(accel->normalList[f], accel->normalList[g]) > 0.999f) taken[f] = true;
      }
      std::vector<S32> localVerts;
      std::vector<std::pair<S32, S32>> edges;
      std::vector<size_t> localFaces;
      auto local = [&](S32 vertex)
      {
         for (size_t i = 0; i < localVerts.size(); i++)
            if (localVerts[i] == vertex) return S32(i);
         localVerts.push_back(vertex);
         return S32(localVerts.size() - 1);
      };
      for (size_t f = 0; f < numFaces; f++)
      {
         if (!taken[f]) continue;
         localFaces.push_back(f);
         for (S32 c : faces[f])
            local(c);
      }
      // Edges are stored undirected with the smaller index first and kept once.
      for (size_t f : localFaces)
         for (S32 c = 0; c < 3; c++)
         {
            S32 a = faces[f][size_t(c)], b = faces[f][size_t((c + 1) % 3)];
            if (a > b) std::swap(a, b);
            const std::pair<S32, S32> edge(a, b);
            if (std::find(edges.begin(), edges.end(), edge) == edges.end()) edges.push_back(edge);
         }
      // Layout: vertex count and vertex indices, edge count and pairs of local indices, face
      // count, then each face index with its three local vertex indices.
      std::vector<U8> emit;
      emit.push_back(U8(localVerts.size()));
      for (S32 lv : localVerts)
         emit.push_back(U8(lv));
      emit.push_back(U8(edges.size()));
      for (const auto& e : edges)
      {
         emit.push_back(U8(local(e.first)));
         emit.push_back(U8(local(e.second)));
      }
      emit.push_back(U8(localFaces.size()));
      for (size_t f : localFaces)
      {
         emit.push_back(U8(f));
         for (S32 c : faces[f])
            emit.push_back(U8(local(c)));
      }
      accel->emitStrings.push_back(std::move(emit));
   }
   // The slot owns the accelerator; callers get a borrowed pointer.
   detailAccelerators[size_t(detail)] = std::move(accel);
   return detailAccelerators[size_t(detail)].get();
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::TS::skipLoadDLs",
    "How many of the finest detail levels shapes leave out when they are loaded (the next coarser "
    "level is used instead); 0 by default. Read at load time.");
