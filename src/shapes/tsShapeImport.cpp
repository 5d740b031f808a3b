// Sequence files: animation sequences exported apart from a shape, imported
// into a loaded shape by matching their nodes by name. The whole file is
// read and checked before anything is appended, so a refused file leaves
// the shape as it was.

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "console/console.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "shapes/tsOldFormat.h"
#include "shapes/tsShape.h"

namespace
{
// The smallest sequence record with its name takes more than this.
constexpr U32 kMinSequenceBytes = 40;

// Checks that the range [first, first + n) fits in a list of size entries, in 64 bits so that sums
// of 32-bit file values cannot wrap; for example first 10, n 5 fits size 15 but not size 14.
bool within(S64 first, S64 n, S64 size)
{
   return first >= 0 && n >= 0 && first + n <= size;
}

// Bit k (a node of the file) becomes bit map[k] (a node of the shape).
TSIndexSet remapNodes(const TSIndexSet& set, const std::vector<S32>& map)
{
   // Members past the end of map are dropped, so callers first check that no set reaches past the
   // file's node count; with map {3, 0}, file bit 0 becomes shape bit 3 and file bit 1 becomes
   // shape bit 0.
   TSIndexSet out;
   for (S32 k = 0; k < S32(map.size()) && k < TSIndexSet::MaxIndices; k++)
      if (set.test(k)) out.set(map[size_t(k)]);
   return out;
}
// Keyframe data run member by member in the order of the set's bits. When
// the shape's nodes of the file's members come in another order, the
// members' blocks of keys are put in the shape's order.
template <class T>
void orderMembers(T* data, S32 keys, const TSIndexSet& fileSet, const std::vector<S32>& map)
{
   // The shape node of each file member, in file-bit order, which is the order the blocks of keys
   // are stored in.
   std::vector<S32> members;
   for (S32 k = 0; k < S32(map.size()) && k < TSIndexSet::MaxIndices; k++)
      if (fileSet.test(k)) members.push_back(map[size_t(k)]);
   // Nothing moves when there are no keys or the shape nodes already ascend.
   if (keys <= 0 || std::is_sorted(members.begin(), members.end())) return;
   std::vector<size_t> order(members.size());
   std::iota(order.begin(), order.end(), size_t(0));
   // order[j] is the file member whose block goes j-th; with members {5, 2}, order is {1, 0} and
   // the block for shape node 2 moves to the front.
   std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return members[a] < members[b]; });
   // A copy is needed because moving blocks in place would overwrite blocks not yet read.
   const std::vector<T> copy(data, data + members.size() * size_t(keys));
   for (size_t j = 0; j < order.size(); j++)
      for (S32 k = 0; k < keys; k++)
         data[j * size_t(keys) + size_t(k)] = copy[order[j] * size_t(keys) + size_t(k)];
}
} // namespace

bool TSShape::importSequences(Stream& stream)
{
   TSStreamReader in(stream);
   auto bad = [](const char* what)
   {
      Con::errorf("TSShape::importSequences - bad sequence file (%s).", what);
      return false;
   };

   // Nothing in the shape is touched before the final append loop, so each early return leaves it
   // as it was; only smReadVersion is set on the way.
   const U32 version = in.u32();
   if (!in.ok()) return bad("version");
   if (version > U32(smVersion))
   {
      Con::errorf("Sequence import failed:  shape exporter newer than running executable.");
      return false;
   }
   const S32 v = S32(version);
   smReadVersion = v;

   // The k-th file node is the (d + 1)-th shape node of its name, d being
   // how often the file named it before.
   const S32 fileNodes = in.count(4);
   std::vector<S32> nodeMap;
   std::vector<S32> seen;
   for (S32 k = 0; k < fileNodes; k++)
   {
      char name[256];
      if (!in.name(name)) return bad("node name");
      // An empty name gets -1 and so fails the lookup below.
      const S32 nameIndex = name[0] ? findName(name) : -1;
      // d counts earlier file nodes with the same name; a file naming "arm" twice maps its second
      // "arm" to the shape's second node of that name, and fails if the shape has only one.
      S32 d = 0;
      for (S32 s : seen)
         if (s == nameIndex) d++;
      S32 node = -1;
      if (nameIndex >= 0)
         for (S32 i = 0, match = 0; i < numNodes && node < 0; i++)
            if (nodes[i].nameIndex == nameIndex && match++ == d) node = i;
      if (node < 0)
      {
         if (d > 0)
            Con::errorf(
                "Sequence import failed: sequence node \"%s\" duplicated more in sequence than in shape.",
                name);
         else
            Con::errorf("Sequence import failed:  sequence node \"%s\" not found in base shape.", name);
         return false;
      }
      seen.push_back(nameIndex);
      nodeMap.push_back(node);
   }
   if (!in.ok()) return bad("nodes");

   // A word is read and not used.
   in.u32();
   // Used only for files before version 17, to place their object-state bases.
   const S32 fileObjectStates = in.s32();
   std::vector<S32> keyTable;
   // Files before version 17 carry a table of triples per entry: rotation base, object-state base
   // and decal-state base, picked per sequence by its old first keyframe.
   if (v < 17)
   {
      const S32 entries = in.count(12);
      for (S32 i = 0; i < entries * 3 && in.ok(); i++)
         keyTable.push_back(in.s32());
   }

   std::vector<Quat16> rotations, arbitraryRotations, groundRots;
   std::vector<Point3F> translations, aligned, arbitraryFactors, groundTrans;
   std::vector<F32> uniform;
   auto readQuat = [&]()
   {
      Quat16 q;
      in.bytes(&q, sizeof(q));
      return q;
   };
   auto readPoint = [&]()
   {
      Point3F p(0, 0, 0);
      in.bytes(&p, sizeof(p));
      return p;
   };
   // Before version 22 rotations and translations alternate key by key; from 22 each list is
   // stored whole, the arbitrary-scale rotations and factors sharing one count and the ground
   // translations and rotations another.
   if (v < 22)
   {
      const S32 n = in.count(20);
      for (S32 i = 0; i < n && in.ok(); i++)
      {
         rotations.push_back(readQuat());
         translations.push_back(readPoint());
      }
   }
   else
   {
      S32 n = in.count(8);
      for (S32 i = 0; i < n && in.ok(); i++)
         rotations.push_back(readQuat());
      n = in.count(12);
      for (S32 i = 0; i < n && in.ok(); i++)
         translations.push_back(readPoint());
      n = in.count(4);
      for (S32 i = 0; i < n && in.ok(); i++)
      {
         F32 f = 0.0f;
         in.bytes(&f, 4);
         uniform.push_back(f);
      }
      n = in.count(12);
      for (S32 i = 0; i < n && in.ok(); i++)
         aligned.push_back(readPoint());
      n = in.count(20);
      for (S32 i = 0; i < n && in.ok(); i++)
         arbitraryRotations.push_back(readQuat());
      for (S32 i = 0; i < n && in.ok(); i++)
         arbitraryFactors.push_back(readPoint());
      n = in.count(20);
      for (S32 i = 0; i < n && in.ok(); i++)
         groundTrans.push_back(readPoint());
      for (S32 i = 0; i < n && in.ok(); i++)
         groundRots.push_back(readQuat());
   }
   // Any short read in the key lists stops here.
   if (!in.ok()) return bad("keyframes");

   in.u32();
   const S32 sequenceCount = in.count(kMinSequenceBytes);
   if (!in.ok()) return bad("sequence count");
   std::vector<Sequence> added(static_cast<size_t>(sequenceCount));
   std::vector<S32> keyTableEntry(size_t(sequenceCount), 0);
   std::vector<std::vector<char>> sequenceNames;
   for (S32 i = 0; i < sequenceCount; i++)
   {
      char name[256];
      if (!in.name(name)) return bad("sequence name");
      sequenceNames.emplace_back(name, name + std::strlen(name) + 1);
      // The record is read from the raw stream after its name; keyTableEntry receives the old
      // first keyframe that selects a key-table triple.
      if (!readSequenceRecord(added[size_t(i)], stream, v, false, &keyTableEntry[size_t(i)]))
         return bad("sequence");
   }
   std::vector<Trigger> fileTriggers;
   // Triggers are stored only from version 9.
   if (v > 8)
   {
      const S32 n = in.count(8);
      for (S32 i = 0; i < n && in.ok(); i++)
      {
         Trigger t;
         t.state = in.u32();
         in.bytes(&t.pos, 4);
         fileTriggers.push_back(t);
      }
   }
   if (!in.ok()) return bad("triggers");

   // Where the file's data land in the shape's lists. Before 22 the file
   // counts its keyframes from behind its nodes' default transforms.
   S64 rotBase = nodeRotations.size(), transBase = nodeTranslations.size();
   if (v < 22)
   {
      // Subtracting the file's node count makes the file's first keyframe index land at the
      // current end; with 100 shape rotations and 10 file nodes, file index 10 becomes 100.
      rotBase -= fileNodes;
      transBase -= fileNodes;
   }
   // Ground frames before version 22 are copied out of the node keys and appended, so no base
   // applies then.
   const S64 groundBase = v < 22 ? 0 : groundTranslations.size();
   const S64 totalRotations = S64(nodeRotations.size()) + S64(rotations.size());
   const S64 totalTranslations = S64(nodeTranslations.size()) + S64(translations.size());
   const S64 totalUniform = S64(nodeUniformScales.size()) + S64(uniform.size());
   const S64 totalAligned = S64(nodeAlignedScales.size()) + S64(aligned.size());
   const S64 totalArbitrary = S64(nodeArbitraryScaleFactors.size()) + S64(arbitraryFactors.size());
   const S64 totalTriggers = S64(triggers.size()) + S64(fileTriggers.size());
   S64 totalGround = S64(groundTranslations.size()) + S64(groundTrans.size());
   // For files before version 22, where each sequence's ground frames start in the merged node key
   // lists.
   std::vector<S64> groundSource(size_t(sequenceCount), 0);
   // The node sets as the file numbers them: rotation, translation, scale.
   std::vector<TSIndexSet> fileSets(size_t(sequenceCount) * 3);
   // Number of whole triples; a partial trailing triple is ignored.
   const S32 tableEntries = S32(keyTable.size() / 3);

   for (S32 i = 0; i < sequenceCount; i++)
   {
      Sequence& seq = added[size_t(i)];
      const S64 keys = seq.numKeyframes;
      TSIndexSet objectSet = seq.visMatters;
      objectSet.unionWith(seq.frameMatters);
      objectSet.unionWith(seq.matFrameMatters);
      const S32 nr = seq.rotationMatters.count(), nt = seq.translationMatters.count();
      const S32 no = objectSet.count(), nd = seq.decalMatters.count();
      // Node sets must stay inside the file's nodes, since remapNodes would silently drop higher
      // bits.
      if (keys < 0 || seq.rotationMatters.end() > fileNodes || seq.translationMatters.end() > fileNodes ||
          seq.scaleMatters.end() > fileNodes)
         return bad("node set");

      S64 baseRotation = seq.baseRotation, baseTranslation = seq.baseTranslation, baseScale = seq.baseScale;
      S64 baseObjectState = seq.baseObjectState, baseDecalState = seq.baseDecalState;
      // From version 22 bases are offsets into the file's own lists, shifted by the sizes of the
      // shape's lists before the append; the scale base follows the first scale flag set, uniform
      // before aligned before arbitrary.
      if (v > 21)
      {
         baseRotation += rotBase;
         baseTranslation += transBase;
         baseScale += seq.flags & Sequence::UniformScale     ? S64(nodeUniformScales.size())
                      : seq.flags & Sequence::AlignedScale   ? S64(nodeAlignedScales.size())
                      : seq.flags & Sequence::ArbitraryScale ? S64(nodeArbitraryScaleFactors.size())
                                                             : 0;
      }
      else if (v >= 17)
      {
         baseRotation += rotBase;
         baseTranslation += transBase;
      }
      else
      {
         // Before version 17 the bases come from the table, rotation and translation sharing one;
         // object states are counted so the file's last one lines up with the shape's last one,
         // and decal-state bases are used as stored.
         const S32 entry = keyTableEntry[size_t(i)];
         if (entry < 0 || entry >= tableEntries) return bad("old keyframe table");
         const S32* e = &keyTable[size_t(entry) * 3];
         baseRotation = baseTranslation = nr > 0 ? e[0] + rotBase : 0;
         baseObjectState = no > 0 ? S64(e[1]) + numObjectStates - fileObjectStates : 0;
         baseDecalState = nd > 0 ? e[2] : 0;
      }
      // Scale keys exist only from version 22.
      if (v < 22) baseScale = 0;
      const S64 firstTrigger = S64(seq.firstTrigger) + S64(triggers.size());
      S64 firstGround = S64(seq.firstGroundFrame) + groundBase;
      // Such ground frames must lie inside both merged node lists; they are then reserved at the
      // end of the ground list, so with 4 ground frames already and 3 here, firstGround is 4 and
      // the total becomes 7.
      if (v < 22 && seq.numGroundFrames != 0)
      {
         // Ground frames sit in the node keyframes; they are copied out.
         groundSource[size_t(i)] = seq.firstGroundFrame + rotBase;
         if (!within(groundSource[size_t(i)], seq.numGroundFrames, totalRotations) ||
             !within(groundSource[size_t(i)], seq.numGroundFrames, totalTranslations))
            return bad("ground frames");
         firstGround = totalGround;
         totalGround += seq.numGroundFrames;
      }
      else if (v < 22)
         firstGround = totalGround;

      // Picks which scale list the range check below measures against, arbitrary before aligned
      // before uniform.
      const U32 scale = seq.flags & Sequence::AnyScale;
      const S64 scaleCount = scale & Sequence::ArbitraryScale ? totalArbitrary
                             : scale & Sequence::AlignedScale ? totalAligned
                                                              : totalUniform;
      // Key ranges are checked against totals that include this file's data, while object, decal
      // and image-list ranges must already exist in the shape since none are appended; each base
      // must also fit the S32 casts below.
      if (!within(baseRotation, keys * nr, totalRotations) ||
          !within(baseTranslation, keys * nt, totalTranslations) ||
          (seq.scaleMatters.testAll() && !within(baseScale, keys * seq.scaleMatters.count(), scaleCount)) ||
          objectSet.end() > numObjects || seq.decalMatters.end() > numDecals ||
          seq.iflMatters.end() > numIflMaterials || !within(baseObjectState, keys * no, numObjectStates) ||
          !within(baseDecalState, keys * nd, numDecalStates) ||
          !within(firstTrigger, seq.numTriggers, totalTriggers) ||
          (v >= 22 && !within(firstGround, seq.numGroundFrames, totalGround)) || baseRotation > 0x7FFFFFFF ||
          baseTranslation > 0x7FFFFFFF || baseScale > 0x7FFFFFFF || firstTrigger > 0x7FFFFFFF ||
          firstGround > 0x7FFFFFFF)
         return bad("sequence range");

      seq.baseRotation = S32(baseRotation);
      seq.baseTranslation = S32(baseTranslation);
      seq.baseScale = S32(baseScale);
      seq.baseObjectState = S32(baseObjectState);
      seq.baseDecalState = S32(baseDecalState);
      seq.firstTrigger = S32(firstTrigger);
      seq.firstGroundFrame = S32(firstGround);
      // The file-numbered sets are kept because orderMembers needs the file's bit order after the
      // sets are remapped.
      fileSets[size_t(i) * 3] = seq.rotationMatters;
      fileSets[size_t(i) * 3 + 1] = seq.translationMatters;
      fileSets[size_t(i) * 3 + 2] = seq.scaleMatters;
      seq.rotationMatters = remapNodes(seq.rotationMatters, nodeMap);
      seq.translationMatters = remapNodes(seq.translationMatters, nodeMap);
      seq.scaleMatters = remapNodes(seq.scaleMatters, nodeMap);
   }
   // Checked before appending so this failure too leaves the shape unchanged.
   if (!gStringTable) return bad("no string table");

   // Everything checked: append.
   for (const Quat16& q : rotations)
      nodeRotations.push_back(q);
   for (const Point3F& p : translations)
      nodeTranslations.push_back(p);
   for (F32 f : uniform)
      nodeUniformScales.push_back(f);
   for (const Point3F& p : aligned)
      nodeAlignedScales.push_back(p);
   for (const Quat16& q : arbitraryRotations)
      nodeArbitraryScaleRots.push_back(q);
   for (const Point3F& p : arbitraryFactors)
      nodeArbitraryScaleFactors.push_back(p);
   for (const Point3F& p : groundTrans)
      groundTranslations.push_back(p);
   for (const Quat16& q : groundRots)
      groundRotations.push_back(q);
   for (S32 i = 0; i < sequenceCount; i++)
   {
      Sequence& seq = added[size_t(i)];
      const char* name = sequenceNames[size_t(i)].data();
      // A name the shape already has is reused instead of added again.
      seq.nameIndex = findName(name);
      if (seq.nameIndex < 0)
      {
         seq.nameIndex = S32(names.size());
         names.push_back(gStringTable->insert(name));
      }
      // Keys of files before version 17 are reordered only now, once they sit in the shape's lists
      // at the bases fixed above.
      if (v < 17 && seq.numKeyframes > 0)
      {
         TSIndexSet objectSet = seq.visMatters;
         objectSet.unionWith(seq.frameMatters);
         objectSet.unionWith(seq.matFrameMatters);
         const S32 nr = seq.rotationMatters.count(), no = objectSet.count(), nd = seq.decalMatters.count();
         if (nr > 0)
         {
            reorderOldKeyframes(nodeRotations.address() + seq.baseRotation, seq.numKeyframes, nr);
            reorderOldKeyframes(nodeTranslations.address() + seq.baseTranslation, seq.numKeyframes, nr);
         }
         if (no > 0) reorderOldKeyframes(objectStates + seq.baseObjectState, seq.numKeyframes, no);
         if (nd > 0) reorderOldKeyframes(decalStates + seq.baseDecalState, seq.numKeyframes, nd);
      }
      // The stored blocks of keys are put in the shape's node order, using the sets as the file
      // numbered them.
      const S32 keys = seq.numKeyframes;
      if (seq.rotationMatters.testAll())
         orderMembers(nodeRotations.address() + seq.baseRotation, keys, fileSets[size_t(i) * 3], nodeMap);
      if (seq.translationMatters.testAll())
         orderMembers(nodeTranslations.address() + seq.baseTranslation, keys, fileSets[size_t(i) * 3 + 1],
                      nodeMap);
      if (seq.scaleMatters.testAll())
      {
         const TSIndexSet& set = fileSets[size_t(i) * 3 + 2];
         if (seq.flags & Sequence::ArbitraryScale)
         {
            orderMembers(nodeArbitraryScaleRots.address() + seq.baseScale, keys, set, nodeMap);
            orderMembers(nodeArbitraryScaleFactors.address() + seq.baseScale, keys, set, nodeMap);
         }
         else if (seq.flags & Sequence::AlignedScale)
            orderMembers(nodeAlignedScales.address() + seq.baseScale, keys, set, nodeMap);
         else
            orderMembers(nodeUniformScales.address() + seq.baseScale, keys, set, nodeMap);
      }
      // Copied after the node keys are reordered; the positions reserved above match because
      // sequences are appended in the same order they were checked.
      if (v < 22)
         for (S32 g = 0; g < seq.numGroundFrames; g++)
         {
            groundTranslations.push_back(nodeTranslations[U32(groundSource[size_t(i)] + g)]);
            groundRotations.push_back(nodeRotations[U32(groundSource[size_t(i)] + g)]);
         }
      sequences.push_back(seq);
   }
   // Each trigger base was shifted by the trigger count before this append, so it points into the
   // appended part.
   for (const Trigger& t : fileTriggers)
      triggers.push_back(t);
   // Runs once, after every list has grown, not per sequence.
   initAfterRead();
   return true;
}
