// Shape files of version 18 and below: the stream is read into the three
// assembly parts in the layout the assembly pass expects, so that the pass
// serves every version. Old skins become objects after the pass.

#include <cstring>
#include <vector>

#include "console/console.h"
#include "core/stream.h"
#include "shapes/shapeAssembler.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"
#include "shapes/tsOldFormat.h"
#include "shapes/tsShape.h"

namespace
{
// The count words at the front of the 32-bit part, in the pass's order.
enum CountWord
{
   CNodes,
   CObjects,
   CDecals,
   CSubShapes,
   CIflMaterials,
   CKeyframes, // default transforms plus node keyframes
   CObjectStates,
   CDecalStates,
   CTriggers,
   CDetails,
   CMeshes,
   CSkins,
   CNames,
   CSmallestSize,
   CSmallestDetail,
   NumCountWords
};

struct Parts
{
   std::vector<U32>& w32;
   std::vector<U16>& w16;
   std::vector<U8>& w8;
   U32 guard = 0;

   void put(U32 v) { w32.push_back(v); }
   void putS(S32 v) { w32.push_back(U32(v)); }
   void putF(F32 f)
   {
      U32 v;
      std::memcpy(&v, &f, 4);
      w32.push_back(v);
   }
   // Each part's guard counts its checkpoints from 0.
   void checkpoint()
   {
      w32.push_back(guard);
      w16.push_back(U16(guard));
      w8.push_back(U8(guard));
      guard++;
   }
};

struct Rot16
{
   U16 v[4];
};
struct Words3
{
   U32 v[3];
};

// One mesh record of the old layout, rewritten in the current one.
class MeshConverter
{
public:
   MeshConverter(TSStreamReader& in, Parts& out, S32 version) : in(in), out(out), v(version) {}

   bool convert(U32 type)
   {
      if (type == TSMesh::DecalMeshType) return decal();
      if (!standard()) return false;
      if (type == TSMesh::SkinMeshType) return skin();
      if (type == TSMesh::SortedMeshType) return sorted();
      return true;
   }

private:
   TSStreamReader& in;
   Parts& out;
   S32 v;

   void copyWords(S32 n)
   {
      for (S32 i = 0; i < n && in.ok(); i++)
         out.put(in.u32());
   }
   // Count-prefixed words; the count is written too.
   S32 countedWords(U32 wordsPerItem)
   {
      const S32 n = in.count(4 * wordsPerItem);
      out.putS(n);
      copyWords(n * S32(wordsPerItem));
      return n;
   }

   // Primitives and indices: 16-bit pairs and U16 indices in v18, U32
   // fields (low 16 bits kept) before.
   bool primitivesAndIndices()
   {
      const S32 numPrims = in.count(v == 18 ? 8 : 12);
      out.putS(numPrims);
      for (S32 p = 0; p < numPrims && in.ok(); p++)
      {
         const U16 start = v == 18 ? in.u16() : U16(in.u32());
         const U16 count = v == 18 ? in.u16() : U16(in.u32());
         out.w16.push_back(start);
         out.w16.push_back(count);
         out.put(in.u32());
      }
      const S32 numIndices = in.count(v == 18 ? 2 : 4);
      out.putS(numIndices);
      for (S32 i = 0; i < numIndices && in.ok(); i++)
         out.w16.push_back(v == 18 ? in.u16() : U16(in.u32()));
      return in.ok();
   }

   bool standard()
   {
      out.checkpoint();
      out.put(in.u32()); // numFrames
      out.put(in.u32()); // numMatFrames
      out.putS(-1);      // no parent: old files share nothing
      for (S32 i = 0; i < 10; i++)
         out.put(0); // bounds, centre and radius, computed after reading
      const S32 numVerts = countedWords(3);
      countedWords(2);
      // The current layout has one normal per vertex and no count.
      const S32 numNormals = in.count(12);
      if (numNormals != numVerts) in.fail();
      copyWords(numNormals * 3);
      if (!primitivesAndIndices()) return false;
      out.put(0);        // no merge indices
      out.put(in.u32()); // vertsPerFrame
      out.put(in.u32()); // flags
      out.checkpoint();
      return in.ok();
   }

   bool skin()
   {
      const S32 numInit = countedWords(3);
      if (S32(in.u32()) != numInit) in.fail(); // normals: one per initial vertex
      copyWords(numInit * 3);
      countedWords(16);
      // Vertex indices, bone indices and weights share one count now, and
      // the weights come before the node indices.
      const S32 numWeights = countedWords(1);
      if (S32(in.u32()) != numWeights) in.fail();
      copyWords(numWeights);
      const S32 numNodes = in.count(4);
      std::vector<U32> nodeIndex;
      for (S32 i = 0; i < numNodes && in.ok(); i++)
         nodeIndex.push_back(in.u32());
      if (S32(in.u32()) != numWeights) in.fail();
      copyWords(numWeights);
      out.putS(numNodes);
      out.w32.insert(out.w32.end(), nodeIndex.begin(), nodeIndex.end());
      out.checkpoint();
      return in.ok();
   }

   bool sorted()
   {
      countedWords(8); // clusters
      for (S32 list = 0; list < 4; list++)
         countedWords(1);       // startCluster, firstVerts, numVerts, firstTVerts
      out.put(in.u8() ? 1 : 0); // alwaysWriteDepth, a byte here
      out.checkpoint();
      return in.ok();
   }

   // A standard part without vertices, texture coordinates and normals,
   // then the texture generation start primitives and the material.
   bool decal()
   {
      out.checkpoint();
      out.put(in.u32()); // numFrames
      out.put(in.u32()); // numMatFrames
      out.putS(-1);
      for (S32 i = 0; i < 12; i++)
         out.put(0); // the record's 15 unused words
      if (!primitivesAndIndices()) return false;
      out.put(in.u32()); // vertsPerFrame
      out.put(in.u32()); // flags
      out.put(0);
      out.checkpoint();
      countedWords(1); // start primitives
      if (v >= 17)
         for (S32 skipped = 0; skipped < 2; skipped++)
         {
            const S32 n = in.count(4);
            for (S32 i = 0; i < n && in.ok(); i++)
               in.u32();
         }
      out.put(in.u32()); // materialIndex
      out.checkpoint();
      return in.ok();
   }
};
} // namespace

bool TSShape::readOldVersion(Stream& stream, S32 v, std::vector<U32>& words32, std::vector<U16>& words16,
                             std::vector<U8>& bytes8)
{
   TSStreamReader in(stream);
   Parts out{words32, words16, bytes8};
   auto bad = [](const char* what)
   {
      Con::errorf("TSShape::readOldVersion - bad shape file (%s).", what);
      return false;
   };

   words32.assign(NumCountWords, 0);
   out.checkpoint();
   for (S32 i = 0; i < 11; i++)
      out.put(in.u32()); // radius, tubeRadius, center, bounds

   out.checkpoint();
   const S32 nodeCount = in.count(v <= 16 ? 9 : 8);
   words32[CNodes] = U32(nodeCount);
   for (S32 i = 0; i < nodeCount && in.ok(); i++)
   {
      out.put(in.u32()); // nameIndex
      out.put(in.u32()); // parentIndex
      if (v <= 16) in.u8();
      for (S32 k = 0; k < 3; k++)
         out.putS(-1); // links, rebuilt after reading
   }

   out.checkpoint();
   const S32 objectCount = in.count(16);
   words32[CObjects] = U32(objectCount);
   for (S32 i = 0; i < objectCount && in.ok(); i++)
   {
      for (S32 k = 0; k < 4; k++)
         out.put(in.u32());
      out.putS(-1);
      out.putS(-1);
   }

   out.checkpoint();
   const S32 decalCount = in.count(16);
   words32[CDecals] = U32(decalCount);
   for (S32 i = 0; i < decalCount && in.ok(); i++)
   {
      for (S32 k = 0; k < 4; k++)
         out.put(in.u32());
      out.putS(-1);
   }

   out.checkpoint();
   const S32 iflCount = in.count(8);
   words32[CIflMaterials] = U32(iflCount);
   for (S32 i = 0; i < iflCount && in.ok(); i++)
   {
      out.put(in.u32());
      out.put(in.u32());
      for (S32 k = 0; k < 3; k++)
         out.put(0); // filled when the image lists are read
   }

   // First node, object and decal per sub-shape (each list after the first
   // has a count of its own, not used); the counts per sub-shape follow from
   // the next sub-shape's first index.
   out.checkpoint();
   const S32 subShapeCount = in.count(12);
   words32[CSubShapes] = U32(subShapeCount);
   std::vector<S32> firsts[3];
   for (S32 list = 0; list < 3 && in.ok(); list++)
   {
      if (list > 0) in.u32();
      for (S32 i = 0; i < subShapeCount && in.ok(); i++)
         firsts[list].push_back(in.s32());
   }
   if (!in.ok()) return bad("header");
   for (S32 list = 0; list < 3; list++)
      for (S32 first : firsts[list])
         out.putS(first);
   out.checkpoint();
   const S32 totals[3] = {nodeCount, objectCount, decalCount};
   for (S32 list = 0; list < 3; list++)
      for (S32 i = 0; i < subShapeCount; i++)
      {
         const S64 next = i + 1 < subShapeCount ? firsts[list][size_t(i + 1)] : totals[list];
         const S64 n = next - firsts[list][size_t(i)];
         out.putS(n < 0 || n > 0x7FFFFFFF ? -1 : S32(n));
      }
   out.checkpoint();

   // Before 16: which mesh entries have a record.
   S32 meshRecords = 0;
   if (v < 16)
   {
      const S32 listSize = in.count(4);
      out.putS(listSize);
      for (S32 i = 0; i < listSize && in.ok(); i++)
      {
         const S32 entry = in.s32();
         out.putS(entry);
         if (entry >= 0) meshRecords++;
      }
   }

   // Up to 16: per sequence, first node keyframe, object state and decal state.
   std::vector<S32> keyTable;
   if (v <= 16)
   {
      const S32 entries = in.count(12);
      for (S32 i = 0; i < entries * 3 && in.ok(); i++)
         keyTable.push_back(in.s32());
   }

   // Rotations (16-bit part) and translations (32-bit part); the first
   // nodeCount of each are the default transforms.
   const S32 keyframes = in.count(20);
   words32[CKeyframes] = U32(keyframes);
   if (!in.ok() || keyframes < nodeCount) return bad("keyframes");
   const size_t rotationsAt = words16.size();
   const size_t translationsAt = words32.size();
   for (S32 i = 0; i < keyframes && in.ok(); i++)
   {
      for (S32 k = 0; k < 4; k++)
         words16.push_back(in.u16());
      for (S32 k = 0; k < 3; k++)
         out.put(in.u32());
   }
   out.checkpoint();

   S32 objectStateCount = in.count(12);
   words32[CObjectStates] = U32(objectStateCount);
   const size_t objectStatesAt = words32.size();
   for (S32 i = 0; i < objectStateCount * 3 && in.ok(); i++)
      out.put(in.u32());
   out.checkpoint();

   // Before 14 the file has no default state per decal: each gets -1.
   const S32 defaultDecalStates = v < 14 ? decalCount : 0;
   const S32 decalStateCount = in.count(4);
   words32[CDecalStates] = U32(decalStateCount + defaultDecalStates);
   const size_t decalStatesAt = words32.size();
   for (S32 i = 0; i < defaultDecalStates; i++)
      out.putS(-1);
   for (S32 i = 0; i < decalStateCount && in.ok(); i++)
      out.put(in.u32());
   out.checkpoint();

   const S32 triggerCount = in.count(8);
   words32[CTriggers] = U32(triggerCount);
   for (S32 i = 0; i < triggerCount * 2 && in.ok(); i++)
      out.put(in.u32());
   out.checkpoint();

   // The smallest visible detail is the last whose size, cut to an
   // integer, is 0 or more.
   const S32 detailCount = in.count(16);
   words32[CDetails] = U32(detailCount);
   for (S32 i = 0; i < detailCount && in.ok(); i++)
   {
      for (S32 k = 0; k < 3; k++)
         out.put(in.u32());
      const U32 sizeBits = in.u32();
      F32 size;
      std::memcpy(&size, &sizeBits, 4);
      out.put(sizeBits);
      out.putF(-1.0f);
      out.putF(-1.0f);
      out.put(0);
      if (size > -1.0f)
      {
         words32[CSmallestSize] = U32(size < 2147483520.0f ? S32(size) : 0x7FFFFF80);
         words32[CSmallestDetail] = U32(i);
      }
   }
   out.checkpoint();
   if (!in.ok()) return bad("header");

   // A sequence record takes at least 40 bytes.
   const S32 sequenceCount = in.count(40);
   if (!in.ok()) return bad("sequence count");
   sequences.setSize(U32(sequenceCount));
   std::vector<S32> keyTableEntry(size_t(sequenceCount), 0);
   for (S32 i = 0; i < sequenceCount; i++)
   {
      sequences[U32(i)] = Sequence();
      if (!readSequenceRecord(sequences[U32(i)], stream, v, true, &keyTableEntry[size_t(i)]))
         return bad("sequence");
   }

   // Type words: 0 standard, 1 skinned, 2 decal, 3 sorted, 4 none.
   const S32 meshCount = in.count(4);
   words32[CMeshes] = U32(meshCount);
   if (v < 16 && meshCount != meshRecords) return bad("mesh count");
   MeshConverter meshes(in, out, v);
   for (S32 i = 0; i < meshCount && in.ok(); i++)
   {
      const U32 type = in.u32();
      if (type > 4) return bad("mesh type");
      out.put(type);
      if (type < 4 && !meshes.convert(type)) return bad("mesh");
   }
   out.checkpoint();

   const S32 nameCount = in.count(4);
   words32[CNames] = U32(nameCount);
   for (S32 i = 0; i < nameCount && in.ok(); i++)
   {
      char name[256];
      if (!in.name(name)) return bad("name");
      bytes8.insert(bytes8.end(), name, name + std::strlen(name) + 1);
   }
   out.checkpoint();
   if (!in.ok()) return bad("names");

   delete materialList;
   materialList = nullptr;
   if (in.u32())
   {
      materialList = new TSMaterialList;
      if (!materialList->read(stream, v)) return bad("material list");
      // Older exporters left clamped translucent textures without a border.
      if (mExporterVersion < 116)
         for (U32 i = 0; i < materialList->size(); i++)
         {
            const U32 flags = materialList->getFlags(i);
            if ((flags & TSMaterialList::Translucent) &&
                !(flags & (TSMaterialList::S_Wrap | TSMaterialList::T_Wrap)))
               materialList->setFlags(i, flags | TSMaterialList::MipMap_ZeroBorder);
         }
   }

   // The first skin and skin count per detail go before the skins.
   const size_t detailSkinsAt = words32.size();
   out.checkpoint();
   const S32 skinCount = in.count(4);
   words32[CSkins] = U32(skinCount);
   for (S32 i = 0; i < skinCount && in.ok(); i++)
   {
      out.put(TSMesh::SkinMeshType);
      words32.pop_back(); // skins have no type word
      if (!meshes.convert(TSMesh::SkinMeshType)) return bad("skin");
   }
   out.checkpoint();
   std::vector<U32> detailSkins(size_t(detailCount) * 2, 0);
   if (skinCount > 0)
   {
      in.u32();
      for (S32 d = 0; d < detailCount; d++)
         detailSkins[size_t(d)] = in.u32();
      for (S32 d = 0; d < detailCount; d++)
      {
         const S64 next = d + 1 < detailCount ? S32(detailSkins[size_t(d + 1)]) : skinCount;
         const S64 n = next - S32(detailSkins[size_t(d)]);
         detailSkins[size_t(detailCount + d)] = U32(n < 0 || n > 0x7FFFFFFF ? -1 : S32(n));
      }
   }
   if (!in.ok()) return bad("skins");
   words32.insert(words32.begin() + std::ptrdiff_t(detailSkinsAt), detailSkins.begin(), detailSkins.end());

   // Up to 16 the keyframe data run keyframe by keyframe.
   if (v <= 16)
   {
      const S32 tableEntries = S32(keyTable.size() / 3);
      for (S32 i = 0; i < sequenceCount; i++)
      {
         Sequence& seq = sequences[U32(i)];
         const S32 entry = keyTableEntry[size_t(i)];
         if (entry < 0 || entry >= tableEntries || seq.numKeyframes < 0) return bad("old keyframes");
         TSIndexSet objectSet = seq.visMatters;
         objectSet.unionWith(seq.frameMatters);
         objectSet.unionWith(seq.matFrameMatters);
         const S32 nr = seq.rotationMatters.count(), no = objectSet.count(), nd = seq.decalMatters.count();
         const S32* e = &keyTable[size_t(entry) * 3];
         seq.baseRotation = seq.baseTranslation = nr > 0 ? e[0] : 0;
         seq.baseObjectState = no > 0 ? e[1] : 0;
         const S64 decalBase = nd > 0 ? S64(e[2]) + defaultDecalStates : 0;
         if (decalBase > 0x7FFFFFFF) return bad("old keyframes");
         seq.baseDecalState = S32(decalBase);
         const S64 keys = seq.numKeyframes;
         auto fits = [&](S64 base, S64 members, S64 size)
         { return members == 0 || keys == 0 || (base >= 0 && base + keys * members <= size); };
         if (!fits(seq.baseRotation, nr, keyframes) || !fits(seq.baseObjectState, no, objectStateCount) ||
             !fits(seq.baseDecalState, nd, decalStateCount + defaultDecalStates))
            return bad("old keyframes");
         if (keys == 0) continue;
         reorderOldKeyframes(reinterpret_cast<Rot16*>(&words16[rotationsAt]) + seq.baseRotation,
                             seq.numKeyframes, nr);
         reorderOldKeyframes(reinterpret_cast<Words3*>(&words32[translationsAt]) + seq.baseTranslation,
                             seq.numKeyframes, nr);
         reorderOldKeyframes(reinterpret_cast<Words3*>(&words32[objectStatesAt]) + seq.baseObjectState,
                             seq.numKeyframes, no);
         reorderOldKeyframes(&words32[decalStatesAt] + seq.baseDecalState, seq.numKeyframes, nd);
      }
   }
   return true;
}

bool TSShape::convertSkinsToObjects(S32 start, S32 numSkins, const S32* detailFirstSkin,
                                    const S32* detailNumSkins, S32 capacity)
{
   std::vector<TSMesh*> skins(meshes + start, meshes + start + numSkins);
   std::vector<bool> placed(size_t(numSkins), false);
   std::vector<TSMesh*> entries;
   const S32 firstObject = numObjects;
   S32 newObjects = 0;
   // One object per round: each detail gives it its first skin not placed
   // yet (or a null entry), so an object's meshes line up with the details.
   for (;;)
   {
      bool waiting = false;
      for (S32 i = 0; i < numSkins; i++)
         if (skins[size_t(i)] && !placed[size_t(i)]) waiting = true;
      if (!waiting) break;
      std::vector<TSMesh*> list;
      bool took = false;
      for (S32 k = 0; k < numDetails; k++)
      {
         const S32 first = detailFirstSkin[k];
         if (first >= numSkins) continue;
         S32 found = -1;
         for (S32 i = first; i < first + detailNumSkins[k] && found < 0; i++)
            if (!placed[size_t(i)]) found = i;
         if (found >= 0)
         {
            placed[size_t(found)] = true;
            took = true;
         }
         list.push_back(found >= 0 ? skins[size_t(found)] : nullptr);
      }
      // Skins outside every detail's range are never placed.
      if (!took) break;
      while (!list.empty() && !list.back())
         list.pop_back();
      if (list.empty()) continue;
      if (numObjects + newObjects >= MaxIndexed) return gShapeAssembler.fail("too many objects"), false;
      Object& obj = objects[firstObject + newObjects];
      obj.nameIndex = 0;
      obj.numMeshes = S32(list.size());
      obj.startMeshIndex = start + S32(entries.size());
      obj.nodeIndex = -1;
      obj.nextSibling = -1;
      obj.firstDecal = -1;
      newObjects++;
      entries.insert(entries.end(), list.begin(), list.end());
   }
   if (start + S64(entries.size()) > capacity) return gShapeAssembler.fail("skin entries"), false;
   // Every state past the objects' own moves up to make room for theirs.
   if (newObjects > 0 && numObjectStates < numObjects) return gShapeAssembler.fail("object states"), false;
   for (const Sequence& seq : sequences)
      if (seq.baseObjectState > 0x7FFFFFFF - newObjects)
         return gShapeAssembler.fail("sequence states"), false;

   for (S32 i = 0; i < numSkins; i++)
      if (skins[size_t(i)] && !placed[size_t(i)]) skins[size_t(i)]->~TSMesh();
   for (S32 i = 0; i < numSkins; i++)
      meshes[start + i] = nullptr;
   for (size_t e = 0; e < entries.size(); e++)
      meshes[start + S32(e)] = entries[e];
   numMeshes = start + S32(entries.size());

   if (numSubShapes == 1) subShapeNumObjects[0] += newObjects;
   std::memmove(objectStates + numObjects + newObjects, objectStates + numObjects,
                sizeof(ObjectState) * size_t(numObjectStates - numObjects));
   for (S32 i = 0; i < newObjects; i++)
      objectStates[numObjects + i] = ObjectState{1.0f, 0, 0};
   numObjectStates += newObjects;
   for (Sequence& seq : sequences)
      seq.baseObjectState += newObjects;
   numObjects += newObjects;
   return true;
}
