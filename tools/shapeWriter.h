/*
 * Turns in-memory shape descriptions into the bytes of shape files and sequence files. For
 * versions above 18, write() feeds every field into a Writer, which sorts values by width into
 * three streams (32-bit, 16-bit and 8-bit), with checkpoints marking matching points in all three.
 * It then pads the streams, puts a four-word header holding their word offsets in front, and
 * appends the sequences and the material list byte by byte. Versions 18 and below go to writeOld,
 * where an OldWriter emits the fields in order into one byte stream, with counts ahead of the
 * arrays. Both paths share putSequence and putMaterials, and all multi-byte values go out
 * little-endian.
 */
#ifndef TOOLS_SHAPEWRITER_H
#define TOOLS_SHAPEWRITER_H

// Writes ".dts" shape files from a plain description, for the demo's shape
// tools, the tests and the fuzz seeds: versions 21, 22 and 24 in the buffer
// layout, 15 to 18 in the older stream layout. Guard words hold the checkpoint ordinals. Before 24
// the ground frames sit behind the node frames of the node arrays, and
// before 22 keyframe bases count the nodes' default transforms too; up to
// 16 the keyframe data run keyframe by keyframe. Old skins (before 23) are
// the shape's `skins` with the first skin of each detail. Also writes
// sequence files (versions 21 and 24).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

namespace shapeWriter
{
// Default-constructed, it is the identity rotation that every writer pads with when a rotation
// list is short.
struct Quat
{
   S16 x = 0, y = 0, z = 0, w = 32767;
};

// start and count are cast to U16 on output, so a negative value is written as its
// two's-complement bit pattern.
struct Prim
{
   S16 start;
   S16 count;
   U32 mat; // bits 30-31: 0 list, 1 strip
};

// Both writers emit these fields in declaration order, with the normal as three floats.
struct Cluster
{
   S32 startPrimitive, endPrimitive;
   Point3F normal;
   F32 k;
   S32 frontCluster, backCluster;
};

// One description serves both writers; which members are read depends on type: the skinned members
// only for type 1, the sorted members only for type 3, and for type 2 the primitives, indices and
// decalMaterial.
struct Mesh
{
   U32 type = 0; // 0 standard, 1 skinned, 2 decal, 3 sorted
   S32 numFrames = 1;
   S32 numMatFrames = 1;
   // At 0 or above, the buffer writer still writes the vertex, texture-vertex and skin counts but
   // leaves out their arrays; the stream writer ignores this field.
   S32 parent = -1;
   std::vector<Point3F> verts;
   // When not empty, the list is indexed for each of the verts.size() vertices, so it must be at
   // least that long.
   std::vector<Point3F> norms;  // defaults to (0, 0, 1) each
   std::vector<Point2F> tverts; // defaults to zeros, one per vertex
   std::vector<Prim> prims;
   std::vector<U16> indices;
   std::vector<U16> merge;
   // Worked value: 8 verts with numFrames 2 writes 4; numFrames 0 writes 0 instead of dividing.
   S32 vertsPerFrame = -1; // -1: verts / numFrames
   U32 flags = 0;
   // Skinned.
   std::vector<Point3F> initialVerts, initialNorms;
   std::vector<MatrixF> initialTransforms;
   // The buffer writer announces only weight.size() for these three lists, so vertexIndex,
   // boneIndex and weight must have equal lengths for its output to line up.
   std::vector<S32> vertexIndex, boneIndex;
   std::vector<F32> weight;
   std::vector<S32> nodeIndex;
   // Sorted.
   std::vector<Cluster> clusters;
   // Each of these four lists is written as its count followed by its values.
   std::vector<S32> startCluster, firstVerts, numVerts, firstTVerts;
   // Written as a 32-bit word by Writer and as a single byte by OldWriter.
   bool alwaysWriteDepth = false;
   // Decal.
   S32 decalMaterial = 0;
};

struct Node
{
   // name is an index into Shape::names; parent is a node index, with -1 for a root (see
   // cubeShape).
   S32 name, parent;
};
struct Object
{
   // startMesh and numMeshes select a run of Shape::meshes.
   S32 name, numMeshes, startMesh, node;
};
struct Decal
{
   S32 name, numMeshes, startMesh, object;
};
struct Ifl
{
   S32 name, slot;
};
struct SubShape
{
   // Both writers emit sub-shapes column by column: every firstNode, then every firstObject, and
   // so on.
   S32 firstNode, firstObject, firstDecal, numNodes, numObjects, numDecals;
};
struct Detail
{
   // The stream writer writes only name, subShape, objectDetail and size.
   S32 name, subShape, objectDetail;
   F32 size;
   S32 polyCount = 0;
   F32 averageError = 0.0f;
   F32 maxError = 0.0f; // below 0: the shape picks details by size alone
};
struct ObjectState
{
   F32 vis;
   S32 frame, matFrame;
};
struct Trigger
{
   // Written raw as a 32-bit word, before pos.
   U32 state;
   F32 pos;
};
struct Material
{
   // Its length is stored in a single byte, so names must stay under 256 characters.
   std::string name;
   U32 flags = 3;
   F32 detailScale = 1.0f;
   F32 reflection = 1.0f;
};

// Index sets in file order: rotation, translation, scale, decal, image list,
// visibility, frame, material frame.
enum SetIndex
{
   RotSet,
   TransSet,
   ScaleSet,
   DecalSet,
   IflSet,
   VisSet,
   FrameSet,
   MatFrameSet,
   // Counts the sets and is the first dimension of Sequence::sets.
   NumSets
};

// The base fields are offsets into the shape's keyframe lists; the writers shift them where older
// layouts put other entries in front.
struct Sequence
{
   S32 name = 0;
   U32 flags = 0;
   S32 numKeyframes = 1;
   F32 duration = 1.0f;
   S32 priority = 0;
   S32 firstGround = 0, numGround = 0; // into the shape's ground lists
   S32 baseRotation = 0, baseTranslation = 0, baseScale = 0, baseObjectState = 0, baseDecalState = 0;
   S32 firstTrigger = 0, numTriggers = 0;
   F32 toolBegin = 0.0f;
   // Bit i of a row marks member i; for example, word 0 set to 2 selects node 1. The seventh word
   // keeps a setWords value of 7 inside the row.
   U32 sets[NumSets][7] = {};
   S32 setWords[NumSets] = {6, 6, 6, 6, 6, 6, 6, 6}; // words announced (7 is past a set)
};

// All counts in the file come from the vector sizes here, so the vectors alone decide what is
// written.
struct Shape
{
   // Shifted into the upper 16 bits of the first file word, above the version number.
   U32 exporterVersion = 0;
   std::vector<std::string> names;
   std::vector<Node> nodes;
   std::vector<Object> objects;
   std::vector<Decal> decals;
   std::vector<Ifl> ifls;
   std::vector<SubShape> subShapes;
   std::vector<Quat> defaultRotations; // one per node, identity when short
   // Read by index only up to nodes.size(); extra entries are ignored and missing ones become
   // zero.
   std::vector<Point3F> defaultTranslations;
   // The keyframe lists; before version 24 the writers pad the two lists to equal length before
   // appending the ground frames.
   std::vector<Quat> nodeRotations;
   std::vector<Point3F> nodeTranslations;
   // These scale lists are written only for versions above 21.
   std::vector<F32> uniformScales;
   std::vector<Point3F> alignedScales;
   // Only this list's size is announced in the header, so arbitraryRotations should have the same
   // length.
   std::vector<Point3F> arbitraryFactors;
   std::vector<Quat> arbitraryRotations;
   // In version 24 these lists stand alone with one count, taken from groundTranslations.
   std::vector<Quat> groundRotations;
   std::vector<Point3F> groundTranslations;
   std::vector<ObjectState> objectStates;
   std::vector<S32> decalStates;
   std::vector<Trigger> triggers;
   std::vector<Detail> details;
   std::vector<Mesh> meshes;
   std::vector<Sequence> sequences;
   std::vector<Material> materials;
   S32 smallestVisibleSize = 0;
   S32 smallestVisibleDL = 0;
   // Also gives the bounding box, a cube from -radius to radius around the origin.
   F32 radius = 1.0f;
   F32 tubeRadius = 1.0f;
   // Mesh type words written in place of the real ones (for bad files).
   std::vector<std::pair<S32, U32>> typeOverrides;
   // Old skins (versions before 23): skinned meshes and each detail's first.
   std::vector<Mesh> skins;
   // The first skin index for each detail; details past the end of this list fall back to a
   // default in each writer.
   std::vector<S32> detailFirstSkin;
};

// Counts the set bits in the first six words of a set, clearing the lowest set bit on each step;
// word 6 (bits 1 and 2) counts 2. The seventh word is not counted.
inline S32 popCount(const U32* words)
{
   S32 n = 0;
   for (S32 i = 0; i < 6; i++)
      for (U32 w = words[i]; w; w &= w - 1)
         n++;
   return n;
}

// Each value goes to the stream matching its width, and write() later lays the streams end to end,
// so the order of calls within one stream is what fixes the file layout.
class Writer
{
public:
   std::vector<U32> b32;
   std::vector<U16> b16;
   std::vector<U8> b8;
   U32 guard = 0;

   void w32(U32 v) { b32.push_back(v); }
   void wS32(S32 v) { b32.push_back(U32(v)); }
   void wF32(F32 f)
   {
      U32 v;
      std::memcpy(&v, &f, 4);
      b32.push_back(v);
   }
   void wPoint(const Point3F& p)
   {
      wF32(p.x);
      wF32(p.y);
      wF32(p.z);
   }
   void wQuat(const Quat& q)
   {
      b16.push_back(U16(q.x));
      b16.push_back(U16(q.y));
      b16.push_back(U16(q.z));
      b16.push_back(U16(q.w));
   }
   // Puts the same ordinal into all three streams, truncated to each width; for example, guard 300
   // is written as 300, as 300 and as 44.
   void checkpoint()
   {
      w32(guard);
      b16.push_back(U16(guard));
      b8.push_back(U8(guard));
      guard++;
   }

   void mesh(const Mesh& m, S32 version)
   {
      // Decal meshes skip the leading checkpoint and the frame, bounds and vertex block; decal()
      // closes with its own checkpoint.
      if (m.type == 2)
      {
         decal(m);
         return;
      }
      checkpoint();
      wS32(m.numFrames);
      wS32(m.numMatFrames);
      wS32(m.parent);
      // The sentinels are replaced by the first vertex; an empty list would otherwise leave them
      // in the output, hence the reset below.
      Point3F lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
      for (const Point3F& p : m.verts)
      {
         lo.setMin(p);
         hi.setMax(p);
      }
      if (m.verts.empty()) lo = hi = Point3F(0, 0, 0);
      wPoint(lo);
      wPoint(hi);
      wPoint((lo + hi) * 0.5f);
      // Half the box diagonal, truncated to an integer; the -1 to 1 cube gives sqrt(12) / 2 ≈
      // 1.73, written as 1.
      wS32(S32((hi - lo).len() * 0.5f));
      const S32 n = S32(m.verts.size());
      wS32(n);
      if (m.parent < 0)
         for (const Point3F& p : m.verts)
            wPoint(p);
      // With no texture vertices given, the count follows the vertex count and each pair is
      // written as zeros.
      const S32 nt = m.tverts.empty() ? n : S32(m.tverts.size());
      wS32(nt);
      if (m.parent < 0)
         for (S32 i = 0; i < nt; i++)
         {
            wF32(m.tverts.empty() ? 0.0f : m.tverts[i].x);
            wF32(m.tverts.empty() ? 0.0f : m.tverts[i].y);
         }
      if (m.parent < 0)
      {
         for (S32 i = 0; i < n; i++)
            wPoint(m.norms.empty() ? Point3F(0, 0, 1) : m.norms[i]);
         // For versions 22 and up, one zero byte per vertex goes into the byte stream after the
         // normals.
         if (version > 21)
            for (S32 i = 0; i < n; i++)
               b8.push_back(0);
      }
      // Start and count go to the 16-bit stream, and the material word goes to the 32-bit stream.
      wS32(S32(m.prims.size()));
      for (const Prim& p : m.prims)
      {
         b16.push_back(U16(p.start));
         b16.push_back(U16(p.count));
         w32(p.mat);
      }
      wS32(S32(m.indices.size()));
      for (U16 i : m.indices)
         b16.push_back(i);
      wS32(S32(m.merge.size()));
      for (U16 i : m.merge)
         b16.push_back(i);
      wS32(m.vertsPerFrame >= 0 ? m.vertsPerFrame : (m.numFrames ? n / m.numFrames : 0));
      w32(m.flags);
      // Closes the base mesh; skin and sorted data follow and end with their own checkpoint.
      checkpoint();
      if (m.type == 1) skin(m, version);
      if (m.type == 3) sorted(m);
   }

   void skin(const Mesh& m, S32 version)
   {
      const S32 n = S32(m.initialVerts.size());
      wS32(n);
      if (m.parent < 0)
         for (const Point3F& p : m.initialVerts)
            wPoint(p);
      if (m.parent < 0)
      {
         for (S32 i = 0; i < n; i++)
            wPoint(m.initialNorms.empty() ? Point3F(0, 0, 1) : m.initialNorms[i]);
         if (version >= 22)
            for (S32 i = 0; i < n; i++)
               b8.push_back(0);
      }
      // The matrices are written as 16 floats each, in index order.
      wS32(S32(m.initialTransforms.size()));
      if (m.parent < 0)
         for (const MatrixF& t : m.initialTransforms)
            for (S32 i = 0; i < 16; i++)
               wF32(t[i]);
      // The weight count is the only count ahead of the vertex-index, bone-index and weight lists.
      wS32(S32(m.weight.size()));
      if (m.parent < 0)
      {
         for (S32 v : m.vertexIndex)
            wS32(v);
         for (S32 b : m.boneIndex)
            wS32(b);
         for (F32 w : m.weight)
            wF32(w);
      }
      wS32(S32(m.nodeIndex.size()));
      if (m.parent < 0)
         for (S32 i : m.nodeIndex)
            wS32(i);
      checkpoint();
   }

   void sorted(const Mesh& m)
   {
      wS32(S32(m.clusters.size()));
      for (const Cluster& c : m.clusters)
      {
         wS32(c.startPrimitive);
         wS32(c.endPrimitive);
         wPoint(c.normal);
         wF32(c.k);
         wS32(c.frontCluster);
         wS32(c.backCluster);
      }
      // Each list is written as its count followed by its values.
      for (const std::vector<S32>* list : {&m.startCluster, &m.firstVerts, &m.numVerts, &m.firstTVerts})
      {
         wS32(S32(list->size()));
         for (S32 v : *list)
            wS32(v);
      }
      w32(m.alwaysWriteDepth ? 1 : 0);
      checkpoint();
   }

   void decal(const Mesh& m)
   {
      wS32(S32(m.prims.size()));
      for (const Prim& p : m.prims)
      {
         b16.push_back(U16(p.start));
         b16.push_back(U16(p.count));
         w32(p.mat);
      }
      wS32(S32(m.indices.size()));
      for (U16 i : m.indices)
         b16.push_back(i);
      wS32(1); // one texture generation from primitive 0
      wS32(0);
      for (S32 i = 0; i < 8; i++)
         wF32(i == 0 || i == 5 ? 1.0f : 0.0f);
      wS32(m.decalMaterial);
      checkpoint();
   }
};

// Writes the lowest byte first regardless of host order; 0x01020304 becomes 04 03 02 01.
inline void putU32(std::vector<U8>& out, U32 v)
{
   for (S32 i = 0; i < 4; i++)
      out.push_back(U8(v >> (8 * i)));
}

// Copies the float's bit pattern unchanged through memcpy.
inline void putF32(std::vector<U8>& out, F32 f)
{
   U32 v;
   std::memcpy(&v, &f, 4);
   putU32(out, v);
}

// One sequence record. keyBase is added to the keyframe bases and
// groundFirst replaces the first ground frame; before 17 the record holds
// the first and end entries oldFirst and oldFirst + keys instead of bases.
inline void putSequence(std::vector<U8>& out, const Sequence& q, S32 version, bool withName, S32 keyBase,
                        S32 groundFirst, S32 oldFirst = 0)
{
   if (withName) putU32(out, U32(q.name));
   // From version 22, all flags travel in one word; before that, three single bits go out as bytes
   // after the duration.
   if (version >= 22) putU32(out, q.flags);
   // Before 17, writeOld passes the sequence index as oldFirst, so sequence 1 with 2 keyframes
   // writes 1 and 3.
   if (version > 16)
      putU32(out, U32(q.numKeyframes));
   else
   {
      putU32(out, U32(oldFirst));
      putU32(out, U32(oldFirst + q.numKeyframes));
   }
   putF32(out, q.duration);
   if (version < 22)
   {
      out.push_back(q.flags & 8 ? 1 : 0);
      out.push_back(q.flags & 0x10 ? 1 : 0);
      out.push_back(q.flags & 0x20 ? 1 : 0);
   }
   putU32(out, U32(q.priority));
   // The caller has already moved groundFirst to where the ground frames sit in the written
   // keyframe list.
   putU32(out, U32(groundFirst));
   putU32(out, U32(q.numGround));
   // Versions 17 to 21 share one base between rotation and translation, shifted by keyBase (the
   // node count) because default transforms lead the list; 2 nodes with baseRotation 0 give 2.
   // Before 17, writeOld writes its bases in a separate table.
   if (version > 21)
   {
      putU32(out, U32(q.baseRotation));
      putU32(out, U32(q.baseTranslation));
      putU32(out, U32(q.baseScale));
      putU32(out, U32(q.baseObjectState));
      putU32(out, U32(q.baseDecalState));
   }
   else if (version >= 17)
   {
      putU32(out, U32(q.baseRotation + keyBase)); // rotation and translation
      putU32(out, U32(q.baseObjectState));
      putU32(out, U32(q.baseDecalState));
   }
   if (version >= 9)
   {
      putU32(out, U32(q.firstTrigger));
      putU32(out, U32(q.numTriggers));
   }
   if (version >= 8) putF32(out, q.toolBegin);
   // A set is a zero word, the announced word count, then that many words from the row.
   auto set = [&](S32 index)
   {
      putU32(out, 0);
      putU32(out, U32(q.setWords[index]));
      for (S32 i = 0; i < q.setWords[index]; i++)
         putU32(out, q.sets[index][i]);
   };
   // An empty set: a zero word and a word count of zero.
   auto emptySet = [&]()
   {
      putU32(out, 0);
      putU32(out, 0);
   };
   set(RotSet);
   // The written order is rotation, translation, scale, decal, image list, visibility, frame and
   // material frame, with gates removing the later-version sets.
   if (version > 21)
   {
      set(TransSet);
      set(ScaleSet);
   }
   // Before 17, one empty set follows the rotation set and another closes the record.
   if (version < 17) emptySet();
   if (version > 10) set(DecalSet);
   if (version > 5) set(IflSet);
   set(VisSet);
   set(FrameSet);
   set(MatFrameSet);
   if (version < 17) emptySet();
}

// Names are length-prefixed by one byte; each later per-material array appears only from the
// version that gates it.
inline void putMaterials(std::vector<U8>& out, const std::vector<Material>& materials, S32 version)
{
   out.push_back(1); // material list binary version
   putU32(out, U32(materials.size()));
   for (const Material& m : materials)
   {
      out.push_back(U8(m.name.size()));
      out.insert(out.end(), m.name.begin(), m.name.end());
   }
   if (version >= 2)
      for (const Material& m : materials)
         putU32(out, m.flags);
   // From version 5, writes the indices 0 to n - 1, then two arrays of -1 words, one entry per
   // material in each.
   if (version >= 5)
   {
      for (size_t i = 0; i < materials.size(); i++)
         putU32(out, U32(i));
      for (size_t i = 0; i < materials.size(); i++)
         putU32(out, U32(-1));
      for (size_t i = 0; i < materials.size(); i++)
         putU32(out, U32(-1));
   }
   if (version >= 12)
      for (const Material& m : materials)
         putF32(out, m.detailScale);
   if (version >= 21)
      for (const Material& m : materials)
         putF32(out, m.reflection);
}

// Declared ahead because write() hands versions up to 18 to it.
inline std::vector<U8> writeOld(const Shape& s, S32 version);

// The whole file; versions 21, 22 and 24, or 15 to 18 (writeOld).
inline std::vector<U8> write(const Shape& s, S32 version)
{
   // Versions above 18 all take the buffer path; the version gates below choose among its fields.
   if (version <= 18) return writeOld(s, version);
   Writer w;
   const S32 numNodes = S32(s.nodes.size());
   // Version 22 keeps the ground frames behind the node frames, so the two
   // node lists are padded to one length first.
   std::vector<Quat> rots = s.nodeRotations;
   // A worked value with cubeShape: 2 nodes and 2 keyframe pairs give groundBase 4, so a ground
   // index of 0 is written as 4.
   std::vector<Point3F> trans = s.nodeTranslations;
   S32 groundBase = 0;
   if (version < 24)
   {
      while (rots.size() < trans.size())
         rots.push_back(Quat());
      while (trans.size() < rots.size())
         trans.push_back(Point3F(0, 0, 0));
      groundBase = numNodes + S32(rots.size());
      rots.insert(rots.end(), s.groundRotations.begin(), s.groundRotations.end());
      trans.insert(trans.end(), s.groundTranslations.begin(), s.groundTranslations.end());
   }

   w.wS32(numNodes);
   w.wS32(S32(s.objects.size()));
   w.wS32(S32(s.decals.size()));
   w.wS32(S32(s.subShapes.size()));
   w.wS32(S32(s.ifls.size()));
   // Before 22, one count covers the default transforms plus the padded keyframe and ground list;
   // cubeShape gives 2 + 3 = 5.
   if (version >= 22)
   {
      w.wS32(S32(rots.size()));
      w.wS32(S32(trans.size()));
      w.wS32(S32(s.uniformScales.size()));
      w.wS32(S32(s.alignedScales.size()));
      w.wS32(S32(s.arbitraryFactors.size()));
   }
   else
      w.wS32(numNodes + S32(rots.size())); // default transforms and keyframes
   if (version >= 24) w.wS32(S32(s.groundTranslations.size()));
   w.wS32(S32(s.objectStates.size()));
   w.wS32(S32(s.decalStates.size()));
   w.wS32(S32(s.triggers.size()));
   w.wS32(S32(s.details.size()));
   w.wS32(S32(s.meshes.size()));
   // The old-skin count appears only before version 23, matching the skin block written at the
   // end.
   if (version < 23) w.wS32(S32(s.skins.size()));
   w.wS32(S32(s.names.size()));
   w.wS32(s.smallestVisibleSize);
   w.wS32(s.smallestVisibleDL);

   w.checkpoint();
   w.wF32(s.radius);
   w.wF32(s.tubeRadius);
   w.wPoint(Point3F(0, 0, 0));
   w.wPoint(Point3F(-s.radius, -s.radius, -s.radius));
   w.wPoint(Point3F(s.radius, s.radius, s.radius));
   w.checkpoint();
   // The three -1 words after name and parent are written as constants for every node.
   for (const Node& n : s.nodes)
   {
      w.wS32(n.name);
      w.wS32(n.parent);
      w.wS32(-1);
      w.wS32(-1);
      w.wS32(-1);
   }
   w.checkpoint();
   for (const Object& o : s.objects)
   {
      w.wS32(o.name);
      w.wS32(o.numMeshes);
      w.wS32(o.startMesh);
      w.wS32(o.node);
      w.wS32(-1);
      w.wS32(-1);
   }
   w.checkpoint();
   for (const Decal& d : s.decals)
   {
      w.wS32(d.name);
      w.wS32(d.numMeshes);
      w.wS32(d.startMesh);
      w.wS32(d.object);
      w.wS32(-1);
   }
   w.checkpoint();
   for (const Ifl& i : s.ifls)
   {
      w.wS32(i.name);
      w.wS32(i.slot);
      w.wS32(0);
      w.wS32(0);
      w.wS32(0);
   }
   w.checkpoint();
   for (const SubShape& ss : s.subShapes)
      w.wS32(ss.firstNode);
   for (const SubShape& ss : s.subShapes)
      w.wS32(ss.firstObject);
   for (const SubShape& ss : s.subShapes)
      w.wS32(ss.firstDecal);
   w.checkpoint();
   for (const SubShape& ss : s.subShapes)
      w.wS32(ss.numNodes);
   for (const SubShape& ss : s.subShapes)
      w.wS32(ss.numObjects);
   for (const SubShape& ss : s.subShapes)
      w.wS32(ss.numDecals);
   w.checkpoint();
   // Default transforms are padded to the node count. Rotations go to the 16-bit stream and
   // translations to the 32-bit one, so each stream holds the defaults first and then the
   // keyframes.
   for (S32 i = 0; i < numNodes; i++)
      w.wQuat(i < S32(s.defaultRotations.size()) ? s.defaultRotations[i] : Quat());
   for (S32 i = 0; i < numNodes; i++)
      w.wPoint(i < S32(s.defaultTranslations.size()) ? s.defaultTranslations[i] : Point3F(0, 0, 0));
   for (const Point3F& p : trans)
      w.wPoint(p);
   for (const Quat& q : rots)
      w.wQuat(q);
   w.checkpoint();
   // The scale lists get their own checkpointed group only from version 22.
   if (version > 21)
   {
      for (F32 f : s.uniformScales)
         w.wF32(f);
      for (const Point3F& p : s.alignedScales)
         w.wPoint(p);
      for (const Point3F& p : s.arbitraryFactors)
         w.wPoint(p);
      for (const Quat& q : s.arbitraryRotations)
         w.wQuat(q);
      w.checkpoint();
   }
   // In version 24 the ground frames form a separate group instead of trailing the node keyframes.
   if (version >= 24)
   {
      for (const Point3F& p : s.groundTranslations)
         w.wPoint(p);
      for (const Quat& q : s.groundRotations)
         w.wQuat(q);
      w.checkpoint();
   }
   for (const ObjectState& o : s.objectStates)
   {
      w.wF32(o.vis);
      w.wS32(o.frame);
      w.wS32(o.matFrame);
   }
   w.checkpoint();
   for (S32 d : s.decalStates)
      w.wS32(d);
   w.checkpoint();
   for (const Trigger& t : s.triggers)
   {
      w.w32(t.state);
      w.wF32(t.pos);
   }
   w.checkpoint();
   for (const Detail& d : s.details)
   {
      w.wS32(d.name);
      w.wS32(d.subShape);
      w.wS32(d.objectDetail);
      w.wF32(d.size);
      w.wF32(d.averageError);
      w.wF32(d.maxError);
      w.wS32(d.polyCount);
   }
   w.checkpoint();
   // Each mesh starts with its type word; a type above 3 writes the word alone with no body.
   for (size_t i = 0; i < s.meshes.size(); i++)
   {
      U32 type = s.meshes[i].type;
      // When several overrides name the same mesh, the last one wins.
      for (const auto& o : s.typeOverrides)
         if (o.first == S32(i)) type = o.second;
      w.w32(type);
      if (type <= 3) w.mesh(s.meshes[i], version);
   }
   w.checkpoint();
   // Names are NUL-terminated in the byte stream.
   for (const std::string& n : s.names)
   {
      w.b8.insert(w.b8.end(), n.begin(), n.end());
      w.b8.push_back(0);
   }
   w.checkpoint();
   // For three skins with detailFirstSkin {0, 2} and two details, this writes the firsts 0 and 2,
   // then the counts 2 and 1, the last detail running to the skin count.
   if (version < 23)
   {
      // Old-style skins: first skin and skin count per detail.
      const S32 numSkins = S32(s.skins.size());
      for (size_t i = 0; i < s.details.size(); i++)
         w.wS32(numSkins && i < s.detailFirstSkin.size() ? s.detailFirstSkin[i] : 0);
      for (size_t i = 0; i < s.details.size(); i++)
      {
         const S32 first = numSkins && i < s.detailFirstSkin.size() ? s.detailFirstSkin[i] : 0;
         const S32 next = i + 1 < s.detailFirstSkin.size() ? s.detailFirstSkin[i + 1] : numSkins;
         w.wS32(numSkins ? next - first : 0);
      }
      w.checkpoint();
      for (const Mesh& m : s.skins)
      {
         // Copies each skin and forces type 1, whatever type the caller set.
         Mesh skin = m;
         skin.type = 1;
         w.mesh(skin, version);
      }
      w.checkpoint();
   }

   // The 16-bit stream is padded to an even count and the byte stream to a multiple of 4, so both
   // end on word boundaries for the offsets below.
   if (w.b16.size() & 1) w.b16.push_back(0);
   while (w.b8.size() & 3)
      w.b8.push_back(0);
   // Offsets are counted in 32-bit words after the header; 10 words, 6 halfwords and 8 bytes give
   // start16 10, start8 13 and sizeAll 15.
   const U32 start16 = U32(w.b32.size());
   const U32 start8 = start16 + U32(w.b16.size() / 2);
   const U32 sizeAll = start8 + U32(w.b8.size() / 4);

   std::vector<U8> out;
   putU32(out, (s.exporterVersion << 16) | U32(version));
   putU32(out, sizeAll);
   putU32(out, start16);
   putU32(out, start8);
   for (U32 v : w.b32)
      putU32(out, v);
   for (U16 v : w.b16)
   {
      out.push_back(U8(v));
      out.push_back(U8(v >> 8));
   }
   out.insert(out.end(), w.b8.begin(), w.b8.end());

   putU32(out, U32(s.sequences.size()));
   // Sequences and materials follow the streams byte-packed and have no checkpoints.
   for (const Sequence& q : s.sequences)
      putSequence(out, q, version, true, numNodes, version < 24 ? groundBase + q.firstGround : q.firstGround);
   putMaterials(out, s.materials, version);
   return out;
}

// The older stream layout (versions 15 to 18): every field in file order.
class OldWriter
{
public:
   // The whole stream after the version word, which writeOld prepends.
   std::vector<U8> out;
   S32 version;

   explicit OldWriter(S32 v) : version(v) {}

   void u32(U32 v) { putU32(out, v); }
   void s32(S32 v) { putU32(out, U32(v)); }
   void f32(F32 v) { putF32(out, v); }
   void u16(U16 v)
   {
      out.push_back(U8(v));
      out.push_back(U8(v >> 8));
   }
   void point(const Point3F& p)
   {
      f32(p.x);
      f32(p.y);
      f32(p.z);
   }
   void quat(const Quat& q)
   {
      u16(U16(q.x));
      u16(U16(q.y));
      u16(U16(q.z));
      u16(U16(q.w));
   }
   // Primitives and indices: 16-bit in version 18, whole words before.
   void primitives(const Mesh& m)
   {
      // In version 18, start and count are 16-bit; before that, they are zero-extended into whole
      // words.
      s32(S32(m.prims.size()));
      for (const Prim& p : m.prims)
      {
         if (version == 18)
         {
            u16(U16(p.start));
            u16(U16(p.count));
         }
         else
         {
            u32(U16(p.start));
            u32(U16(p.count));
         }
         u32(p.mat);
      }
      s32(S32(m.indices.size()));
      for (U16 i : m.indices)
         if (version == 18)
            u16(i);
         else
            u32(i);
   }

   void mesh(const Mesh& m)
   {
      s32(m.numFrames);
      s32(m.numMatFrames);
      const S32 n = S32(m.verts.size());
      const S32 vertsPerFrame = m.vertsPerFrame >= 0 ? m.vertsPerFrame : (m.numFrames ? n / m.numFrames : 0);
      // Decal meshes return before any vertex data. From version 17, two pairs of words, 1 and 77,
      // sit between the texture generation and the material.
      if (m.type == 2)
      {
         primitives(m);
         s32(vertsPerFrame);
         u32(m.flags);
         s32(1); // one texture generation from primitive 0
         s32(0);
         if (version >= 17)
            for (S32 skipped = 0; skipped < 2; skipped++)
            {
               s32(1);
               s32(77);
            }
         s32(m.decalMaterial);
         return;
      }
      // Unlike Writer, every array is written even for meshes with a parent.
      s32(n);
      for (const Point3F& p : m.verts)
         point(p);
      const S32 nt = m.tverts.empty() ? n : S32(m.tverts.size());
      s32(nt);
      for (S32 i = 0; i < nt; i++)
      {
         f32(m.tverts.empty() ? 0.0f : m.tverts[i].x);
         f32(m.tverts.empty() ? 0.0f : m.tverts[i].y);
      }
      // The normal count is written again and always equals the vertex count.
      s32(n);
      for (S32 i = 0; i < n; i++)
         point(m.norms.empty() ? Point3F(0, 0, 1) : m.norms[i]);
      primitives(m);
      s32(vertsPerFrame);
      u32(m.flags);
      if (m.type == 1) skin(m);
      if (m.type == 3) sorted(m);
   }

   // Each skin list has its own count here, and node indices come before weights, unlike in
   // Writer.
   void skin(const Mesh& m)
   {
      const S32 n = S32(m.initialVerts.size());
      s32(n);
      for (const Point3F& p : m.initialVerts)
         point(p);
      s32(n);
      for (S32 i = 0; i < n; i++)
         point(m.initialNorms.empty() ? Point3F(0, 0, 1) : m.initialNorms[i]);
      s32(S32(m.initialTransforms.size()));
      for (const MatrixF& t : m.initialTransforms)
         for (S32 i = 0; i < 16; i++)
            f32(t[i]);
      s32(S32(m.vertexIndex.size()));
      for (S32 v : m.vertexIndex)
         s32(v);
      s32(S32(m.boneIndex.size()));
      for (S32 b : m.boneIndex)
         s32(b);
      s32(S32(m.nodeIndex.size()));
      for (S32 i : m.nodeIndex)
         s32(i);
      s32(S32(m.weight.size()));
      for (F32 w : m.weight)
         f32(w);
   }

   void sorted(const Mesh& m)
   {
      s32(S32(m.clusters.size()));
      for (const Cluster& c : m.clusters)
      {
         s32(c.startPrimitive);
         s32(c.endPrimitive);
         point(c.normal);
         f32(c.k);
         s32(c.frontCluster);
         s32(c.backCluster);
      }
      for (const std::vector<S32>* list : {&m.startCluster, &m.firstVerts, &m.numVerts, &m.firstTVerts})
      {
         s32(S32(list->size()));
         for (S32 v : *list)
            s32(v);
      }
      // A single byte closes a sorted mesh, with no checkpoint.
      out.push_back(m.alwaysWriteDepth ? 1 : 0);
   }
};

// Up to 16 a sequence's keyframe data run keyframe by keyframe: element
// j * keys + k (member j, keyframe k) is stored at k * members + j.
template <class T> void toKeyframeOrder(std::vector<T>& data, size_t first, S32 keys, S32 members)
{
   // A run that would reach past the end, or a zero count, leaves the data untouched.
   if (keys <= 0 || members <= 0 || first + size_t(keys) * size_t(members) > data.size()) return;
   // The copy is needed because the permutation would overwrite entries it still has to read. With
   // keys 2 and members 3, the element for member 1 and keyframe 0 moves from index 2 to index 1.
   const std::vector<T> copy(data.begin() + std::ptrdiff_t(first),
                             data.begin() + std::ptrdiff_t(first + size_t(keys) * size_t(members)));
   for (S32 k = 0; k < keys; k++)
      for (S32 j = 0; j < members; j++)
         data[first + size_t(k) * size_t(members) + size_t(j)] = copy[size_t(j) * size_t(keys) + size_t(k)];
}

inline std::vector<U8> writeOld(const Shape& s, S32 version)
{
   OldWriter w(version);
   const S32 numNodes = S32(s.nodes.size());
   // Default transforms, node keyframes and ground frames in one list.
   std::vector<Quat> rots;
   // The list begins with one default transform per node, so keyframe bases are shifted by
   // numNodes below.
   std::vector<Point3F> trans;
   for (S32 i = 0; i < numNodes; i++)
   {
      rots.push_back(i < S32(s.defaultRotations.size()) ? s.defaultRotations[i] : Quat());
      trans.push_back(i < S32(s.defaultTranslations.size()) ? s.defaultTranslations[i] : Point3F(0, 0, 0));
   }
   rots.insert(rots.end(), s.nodeRotations.begin(), s.nodeRotations.end());
   trans.insert(trans.end(), s.nodeTranslations.begin(), s.nodeTranslations.end());
   while (rots.size() < trans.size())
      rots.push_back(Quat());
   while (trans.size() < rots.size())
      trans.push_back(Point3F(0, 0, 0));
   // Taken after padding, so ground indices skip all node keyframes; cubeShape gives 4.
   const S32 groundBase = S32(rots.size());
   rots.insert(rots.end(), s.groundRotations.begin(), s.groundRotations.end());
   trans.insert(trans.end(), s.groundTranslations.begin(), s.groundTranslations.end());
   std::vector<ObjectState> objectStates = s.objectStates;
   std::vector<S32> decalStates = s.decalStates;
   // Rotation and translation runs both use the member count of the rotation set. The object-state
   // run counts every object named by any of the visibility, frame or material-frame sets.
   if (version <= 16)
      for (const Sequence& q : s.sequences)
      {
         U32 objects[6];
         for (S32 i = 0; i < 6; i++)
            objects[i] = q.sets[VisSet][i] | q.sets[FrameSet][i] | q.sets[MatFrameSet][i];
         const S32 nr = popCount(q.sets[RotSet]);
         toKeyframeOrder(rots, size_t(numNodes + q.baseRotation), q.numKeyframes, nr);
         toKeyframeOrder(trans, size_t(numNodes + q.baseRotation), q.numKeyframes, nr);
         toKeyframeOrder(objectStates, size_t(q.baseObjectState), q.numKeyframes, popCount(objects));
         toKeyframeOrder(decalStates, size_t(q.baseDecalState), q.numKeyframes, popCount(q.sets[DecalSet]));
      }

   w.f32(s.radius);
   w.f32(s.tubeRadius);
   w.point(Point3F(0, 0, 0));
   w.point(Point3F(-s.radius, -s.radius, -s.radius));
   w.point(Point3F(s.radius, s.radius, s.radius));
   w.s32(numNodes);
   for (const Node& n : s.nodes)
   {
      w.s32(n.name);
      w.s32(n.parent);
      // Up to version 16, each node has one extra zero byte.
      if (version <= 16) w.out.push_back(0);
   }
   w.s32(S32(s.objects.size()));
   for (const Object& o : s.objects)
   {
      w.s32(o.name);
      w.s32(o.numMeshes);
      w.s32(o.startMesh);
      w.s32(o.node);
   }
   w.s32(S32(s.decals.size()));
   for (const Decal& d : s.decals)
   {
      w.s32(d.name);
      w.s32(d.numMeshes);
      w.s32(d.startMesh);
      w.s32(d.object);
   }
   w.s32(S32(s.ifls.size()));
   for (const Ifl& i : s.ifls)
   {
      w.s32(i.name);
      w.s32(i.slot);
   }
   w.s32(S32(s.subShapes.size()));
   for (const SubShape& ss : s.subShapes)
      w.s32(ss.firstNode);
   w.s32(S32(s.subShapes.size()));
   for (const SubShape& ss : s.subShapes)
      w.s32(ss.firstObject);
   w.s32(S32(s.subShapes.size()));
   for (const SubShape& ss : s.subShapes)
      w.s32(ss.firstDecal);
   // Before version 16, a mesh-index table 0 to n - 1 is written.
   if (version < 16)
   {
      w.s32(S32(s.meshes.size()));
      for (size_t i = 0; i < s.meshes.size(); i++)
         w.s32(S32(i));
   }
   // The bases also appear in each sequence record for 17 and up; this table replaces them before
   // 17.
   if (version <= 16)
   {
      // One entry per sequence: first node keyframe, object and decal state.
      w.s32(S32(s.sequences.size()));
      for (const Sequence& q : s.sequences)
      {
         w.s32(numNodes + q.baseRotation);
         w.s32(q.baseObjectState);
         w.s32(q.baseDecalState);
      }
   }
   // Each entry is written as a rotation then a translation, interleaved, under one count.
   w.s32(S32(rots.size()));
   for (size_t i = 0; i < rots.size(); i++)
   {
      w.quat(rots[i]);
      w.point(trans[i]);
   }
   w.s32(S32(objectStates.size()));
   for (const ObjectState& o : objectStates)
   {
      w.f32(o.vis);
      w.s32(o.frame);
      w.s32(o.matFrame);
   }
   w.s32(S32(decalStates.size()));
   for (S32 d : decalStates)
      w.s32(d);
   w.s32(S32(s.triggers.size()));
   for (const Trigger& t : s.triggers)
   {
      w.u32(t.state);
      w.f32(t.pos);
   }
   w.s32(S32(s.details.size()));
   for (const Detail& d : s.details)
   {
      w.s32(d.name);
      w.s32(d.subShape);
      w.s32(d.objectDetail);
      w.f32(d.size);
   }
   w.s32(S32(s.sequences.size()));
   for (size_t i = 0; i < s.sequences.size(); i++)
   {
      const Sequence& q = s.sequences[i];
      putSequence(w.out, q, version, true, numNodes, groundBase + q.firstGround, S32(i));
   }
   w.s32(S32(s.meshes.size()));
   for (size_t i = 0; i < s.meshes.size(); i++)
   {
      U32 type = s.meshes[i].type;
      for (const auto& o : s.typeOverrides)
         if (o.first == S32(i)) type = o.second;
      w.u32(type);
      if (type <= 3) w.mesh(s.meshes[i]);
   }
   w.s32(S32(s.names.size()));
   for (const std::string& n : s.names)
   {
      w.s32(S32(n.size()));
      w.out.insert(w.out.end(), n.begin(), n.end());
   }
   // A word of 1 or 0 tells whether a material list follows.
   w.s32(s.materials.empty() ? 0 : 1);
   if (!s.materials.empty()) putMaterials(w.out, s.materials, version);
   w.s32(S32(s.skins.size()));
   for (const Mesh& m : s.skins)
   {
      Mesh skin = m;
      skin.type = 1;
      w.mesh(skin);
   }
   if (!s.skins.empty())
   {
      // Details past the end of detailFirstSkin point at the skin count.
      w.s32(S32(s.details.size()));
      for (size_t i = 0; i < s.details.size(); i++)
         w.s32(i < s.detailFirstSkin.size() ? s.detailFirstSkin[i] : S32(s.skins.size()));
   }
   // The stream format has only the version word in front, with no size or offsets.
   std::vector<U8> file;
   putU32(file, (s.exporterVersion << 16) | U32(version));
   file.insert(file.end(), w.out.begin(), w.out.end());
   return file;
}

// A sequence file: the nodes it animates (by name), keyframe data counted
// as in a shape of version 24, sequences with their names and triggers.
struct SequenceFile
{
   std::vector<std::string> nodes;
   // Only this count is written; the file carries no object-state data.
   S32 objectStateCount = 0;
   std::vector<Quat> rotations;
   std::vector<Point3F> translations;
   std::vector<F32> uniformScales;
   std::vector<Point3F> alignedScales;
   std::vector<Quat> arbitraryRotations;
   std::vector<Point3F> arbitraryFactors;
   std::vector<Point3F> groundTranslations;
   std::vector<Quat> groundRotations;
   std::vector<std::string> sequenceNames;
   std::vector<Sequence> sequences; // rotation, translation and scale sets name file nodes
   std::vector<Trigger> triggers;
};

// Versions 21 and 24 (21: keyframes as rotation and translation pairs, the
// ground frames behind them, bases counting the nodes).
inline std::vector<U8> writeSequenceFile(const SequenceFile& f, S32 version)
{
   std::vector<U8> out;
   // Unlike shape files, no exporter version shares this word.
   putU32(out, U32(version));
   putU32(out, U32(f.nodes.size()));
   // Strings here carry a full word of length and no terminator.
   auto name = [&](const std::string& n)
   {
      putU32(out, U32(n.size()));
      out.insert(out.end(), n.begin(), n.end());
   };
   for (const std::string& n : f.nodes)
      name(n);
   putU32(out, 0);
   putU32(out, U32(f.objectStateCount));
   auto quat = [&](const Quat& q)
   {
      for (S16 c : {q.x, q.y, q.z, q.w})
      {
         out.push_back(U8(U16(c)));
         out.push_back(U8(U16(c) >> 8));
      }
   };
   auto point = [&](const Point3F& p)
   {
      putF32(out, p.x);
      putF32(out, p.y);
      putF32(out, p.z);
   };
   const S32 numNodes = S32(f.nodes.size());
   S32 groundBase = 0;
   // Before 22, the layout matches a version 21 shape: padded pairs followed by ground frames,
   // with groundBase counting the nodes.
   if (version < 22)
   {
      std::vector<Quat> rots = f.rotations;
      std::vector<Point3F> trans = f.translations;
      while (rots.size() < trans.size())
         rots.push_back(Quat());
      while (trans.size() < rots.size())
         trans.push_back(Point3F(0, 0, 0));
      groundBase = numNodes + S32(rots.size());
      rots.insert(rots.end(), f.groundRotations.begin(), f.groundRotations.end());
      trans.insert(trans.end(), f.groundTranslations.begin(), f.groundTranslations.end());
      putU32(out, U32(rots.size()));
      for (size_t i = 0; i < rots.size(); i++)
      {
         quat(rots[i]);
         point(trans[i]);
      }
   }
   else
   {
      putU32(out, U32(f.rotations.size()));
      for (const Quat& q : f.rotations)
         quat(q);
      putU32(out, U32(f.translations.size()));
      for (const Point3F& p : f.translations)
         point(p);
      putU32(out, U32(f.uniformScales.size()));
      for (F32 s : f.uniformScales)
         putF32(out, s);
      putU32(out, U32(f.alignedScales.size()));
      for (const Point3F& p : f.alignedScales)
         point(p);
      // One count covers both arbitrary lists, and rotations precede factors, the reverse of the
      // shape file.
      putU32(out, U32(f.arbitraryFactors.size()));
      for (const Quat& q : f.arbitraryRotations)
         quat(q);
      for (const Point3F& p : f.arbitraryFactors)
         point(p);
      // One count, taken from the translations, covers both ground lists.
      putU32(out, U32(f.groundTranslations.size()));
      for (const Point3F& p : f.groundTranslations)
         point(p);
      for (const Quat& q : f.groundRotations)
         quat(q);
   }
   putU32(out, 0);
   putU32(out, U32(f.sequences.size()));
   for (size_t i = 0; i < f.sequences.size(); i++)
   {
      // A sequence without a name entry gets an empty name.
      name(i < f.sequenceNames.size() ? f.sequenceNames[i] : std::string());
      const Sequence& q = f.sequences[i];
      // withName is false because the name was already written as a string just above.
      putSequence(out, q, version, false, numNodes,
                  version < 22 ? groundBase + q.firstGround : q.firstGround);
   }
   if (version > 8)
   {
      putU32(out, U32(f.triggers.size()));
      for (const Trigger& t : f.triggers)
      {
         putU32(out, t.state);
         putF32(out, t.pos);
      }
   }
   return out;
}

// A triangle-list cube from -1 to 1, wound so that the hull normals
// ((C - A) x (B - A)) face out: 8 vertices, 12 triangles.
inline Mesh cubeMesh(U32 material = 0)
{
   // Bit 2 of i gives x, bit 1 gives y and bit 0 gives z; i = 5 is (1, -1, 1).
   Mesh m;
   for (S32 i = 0; i < 8; i++)
      m.verts.push_back(Point3F(i & 4 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 1 ? 1.0f : -1.0f));
   // Each side: its four corners in a ring.
   const S32 sides[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                            {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
   for (const auto& side : sides)
   {
      // The sum of a side's corners points outward from the centre; side {0, 1, 3, 2} sums to (-4,
      // 0, 0).
      Point3F normal(0, 0, 0);
      for (S32 c : side)
         normal += m.verts[c];
      const S32 tris[2][3] = {{side[0], side[1], side[2]}, {side[0], side[2], side[3]}};
      for (const auto& t : tris)
      {
         const Point3F& a = m.verts[t[0]];
         Point3F b = m.verts[t[1]], c = m.verts[t[2]];
         // When the triangle's hull normal points inward, the last two indices are swapped to
         // reverse the winding.
         const bool out = mDot(mCross(c - a, b - a), normal) > 0.0f;
         m.indices.push_back(U16(t[0]));
         m.indices.push_back(U16(out ? t[1] : t[2]));
         m.indices.push_back(U16(out ? t[2] : t[1]));
      }
   }
   // One list primitive over all 36 indices; a material below 2^30 leaves bits 30 and 31 clear.
   m.prims.push_back(Prim{0, 36, material});
   return m;
}

// Nodes "Root" and "Cube", one object "Cube" on node 1 with three meshes
// (cubes), details "Detail10", "Detail5" and "Collision-1" of sizes 10, 5
// and -1, one cyclic sequence "Spin" and one material "cubeSkin".
inline Shape cubeShape()
{
   Shape s;
   // The name fields below index this list; node 1, for example, is named "Cube".
   s.names = {"Root", "Cube", "Detail10", "Detail5", "Collision-1", "Spin"};
   s.nodes = {{0, -1}, {1, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 2)};
   // The object is named "Cube", with 3 meshes starting at mesh 0, on node 1.
   s.objects = {{1, 3, 0, 1}};
   s.subShapes = {{0, 0, 0, 2, 1, 0}};
   s.details = {{2, 0, 0, 10.0f}, {3, 0, 1, 5.0f}, {4, 0, 2, -1.0f}};
   s.meshes = {cubeMesh(), cubeMesh(), cubeMesh()};
   // Two keyframes for the one node in the rotation and translation sets.
   s.nodeRotations = {Quat(), Quat()};
   s.nodeTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 1)};
   s.groundRotations = {Quat()};
   s.groundTranslations = {Point3F(0, 1, 0)};
   s.objectStates = {{1.0f, 0, 0}};
   // The state word is written raw.
   s.triggers = {{0x80000001u, 0.5f}};
   Sequence spin;
   spin.name = 5;
   spin.flags = Sequence().flags | 0x10;
   spin.numKeyframes = 2;
   // Bit 1 selects node 1; with 2 keyframes this uses both keyframe entries.
   spin.sets[RotSet][0] = 2; // node 1
   spin.sets[TransSet][0] = 2;
   spin.numGround = 1;
   spin.numTriggers = 1;
   s.sequences = {spin};
   s.materials = {{"cubeSkin"}};
   s.smallestVisibleDL = 1;
   return s;
}
// The cube shape as a sign: nodes "eye" and "cam" in front of the cube
// (-y), "textNode" above it (z 4.5), and a fourth detail "LOS-10".
inline Shape signShape()
{
   Shape s = cubeShape();
   s.names = {"Root", "Cube", "Detail10", "Detail5", "Collision-1", "Spin", "eye", "cam", "textNode", "LOS-10"};
   s.nodes = {{0, -1}, {1, 0}, {6, 0}, {7, 0}, {8, 0}};
   s.defaultTranslations = {Point3F(0, 0, 0), Point3F(0, 0, 2), Point3F(0, -3, 2), Point3F(0, -5, 2),
                            Point3F(0, 0, 4.5f)};
   // Four meshes, to cover the added fourth detail.
   s.objects = {{1, 4, 0, 1}};
   s.subShapes = {{0, 0, 0, 5, 1, 0}};
   s.details.push_back({9, 0, 3, -1.0f});
   s.meshes.push_back(cubeMesh());
   s.radius = 5.0f;
   return s;
}

// The cube shape with one mesh of every kind: a strip with a merge index, a
// child sharing its parent's arrays, a skin, a sorted mesh and a decal; one
// sequence with uniform scale.
inline Shape allKindsShape()
{
   Shape all = cubeShape();
   all.objects[0].numMeshes = 5;
   Mesh strip;
   for (S32 i = 0; i < 4; i++)
      strip.verts.push_back(Point3F(F32(i & 1), F32(i >> 1), 0));
   // Bits 30 and 31 of the material word equal 1, which marks a strip.
   strip.prims = {{0, 4, 0x40000000u}};
   strip.indices = {0, 1, 2, 3};
   strip.merge = {0};
   all.meshes[0] = strip;
   all.meshes[1] = cubeMesh();
   all.meshes[1].parent = 0; // shares mesh 0's arrays
   // The vertex count must match the parent's 4 vertices, since only the count is written for a
   // child.
   all.meshes[1].verts.resize(4);
   all.meshes[1].indices = {0, 1, 2};
   all.meshes[1].prims = {{0, 3, 0}};
   Mesh skin;
   skin.type = 1;
   skin.verts = {Point3F(0, 0, 0)};
   skin.initialVerts = {Point3F(1, 2, 3)};
   skin.initialNorms = {Point3F(0, 0, 1)};
   skin.initialTransforms = {MatrixF(true)};
   skin.vertexIndex = {0};
   skin.boneIndex = {0};
   skin.weight = {1.0f};
   skin.nodeIndex = {1};
   all.meshes[2] = skin;
   Mesh sorted = cubeMesh();
   sorted.type = 3;
   // The 36 cube indices split into two 18-index primitives, one per cluster.
   sorted.prims = {{0, 18, 0}, {18, 18, 0}};
   sorted.clusters = {{0, 1, Point3F(1, 0, 0), 0.0f, 1, -1}, {1, 2, Point3F(0, 0, 0), 0.0f, -1, -1}};
   sorted.startCluster = {0};
   sorted.firstVerts = {0};
   sorted.numVerts = {8};
   sorted.firstTVerts = {0};
   all.meshes.push_back(sorted);
   Mesh decal;
   decal.type = 2;
   decal.prims = {{0, 3, 0}};
   decal.indices = {0, 1, 2};
   all.meshes.push_back(decal);
   all.sequences[0].flags |= 1;
   all.uniformScales = {1.0f, 2.0f};
   // Bit 1 marks node 1, and its 2 keyframes use both uniform scales.
   all.sequences[0].sets[ScaleSet][0] = 2;
   all.sequences[0].baseScale = 0;
   all.smallestVisibleDL = 2;
   return all;
}
} // namespace shapeWriter

#endif
