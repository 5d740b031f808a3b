// Writes the shape fuzz seeds: writer-made ".dts" files into a folder, and
// when two more folders are named, old-layout shapes (in the form
// tsShapeOldFuzz reads) and sequence files.
// Usage: tsShapeSeeds folder [oldFolder sequenceFolder]

#include <cstdio>
#include <string>

#include "shapeWriter.h"

using namespace shapeWriter;

namespace
{
void save(const std::string& path, const std::vector<U8>& bytes)
{
   // A file that cannot be opened is skipped silently, and write errors are not reported.
   if (FILE* file = std::fopen(path.c_str(), "wb"))
   {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
   }
}

// The old-layout target's form: one byte for the version (15 + low two
// bits) and the exporter (bit 2: 116, else 115), then the file after its
// version word.
void saveOld(const std::string& path, const std::vector<U8>& file, S32 version, bool newExporter)
{
   // Examples: version 18 with the newer exporter gives (18 - 15) | 4 = 7, and version 15 with the
   // older one gives 0.
   std::vector<U8> bytes = {U8((version - 15) | (newExporter ? 4 : 0))};
   // The four-byte version word is dropped, because the old-layout target rebuilds it from the
   // leading byte.
   bytes.insert(bytes.end(), file.begin() + 4, file.end());
   save(path, bytes);
}

// A type 1 mesh with one vertex fully weighted to node 1. The argument x places its initial
// vertex, so skins made from different values differ.
Mesh skin(F32 x)
{
   Mesh m;
   m.type = 1;
   m.verts = {Point3F(0, 0, 0)};
   m.initialVerts = {Point3F(x, 0, 0)};
   m.initialNorms = {Point3F(0, 0, 1)};
   m.initialTransforms = {MatrixF(true)};
   m.vertexIndex = {0};
   m.boneIndex = {0};
   m.weight = {1.0f};
   m.nodeIndex = {1};
   return m;
}
} // namespace

int main(int argc, char** argv)
{
   // Without a folder it exits with 1; with one folder, only the writer-made shapes are written.
   if (argc < 2) return 1;
   const std::string folder = argv[1];
   Shape cube = cubeShape();
   save(folder + "/cube24.dts", write(cube, 24));
   save(folder + "/cube22.dts", write(cube, 22));

   const Shape all = allKindsShape();
   save(folder + "/allKinds24.dts", write(all, 24));
   save(folder + "/allKinds22.dts", write(all, 22));
   Shape skinned = cubeShape();
   skinned.skins = {skin(1), skin(2), skin(3)};
   skinned.detailFirstSkin = {0, 1, 3};
   save(folder + "/skins21.dts", write(skinned, 21));
   if (argc < 4) return 0;

   const std::string old = argv[2], sequences = argv[3];
   Shape oldAll = allKindsShape();
   // The old-layout allKinds variant gives mesh 1 no parent and copies mesh 0's vertices into it,
   // and its first sequence loses flag bit 1 and its first scale-set entry.
   oldAll.meshes[1].parent = -1;
   oldAll.meshes[1].verts = oldAll.meshes[0].verts;
   oldAll.sequences[0].flags &= ~1u;
   oldAll.sequences[0].sets[ScaleSet][0] = 0;
   Shape translucent = cubeShape();
   translucent.materials[0].flags = 0x4;
   // Each version from 18 down to 15 gets four files. Cube and skins are written for exporter 116,
   // and allKinds and the translucent material shape for exporter 115.
   for (S32 version : {18, 17, 16, 15})
   {
      const std::string v = std::to_string(version);
      saveOld(old + "/cube" + v, write(cube, version), version, true);
      saveOld(old + "/allKinds" + v, write(oldAll, version), version, false);
      saveOld(old + "/skins" + v, write(skinned, version), version, true);
      saveOld(old + "/translucent" + v, write(translucent, version), version, false);
   }

   SequenceFile f;
   // Arm and Hand are node names of the base shape that tsShapeImportFuzz imports into.
   f.nodes = {"Arm", "Hand"};
   f.objectStateCount = 3;
   f.rotations = {Quat(), Quat(), Quat(), Quat()};
   f.translations = {Point3F(0, 0, 1), Point3F(0, 0, 2), Point3F(1, 0, 0), Point3F(2, 0, 0)};
   f.uniformScales = {1.0f, 2.0f};
   f.alignedScales = {Point3F(1, 1, 1), Point3F(2, 2, 2)};
   f.arbitraryRotations = {Quat(), Quat()};
   f.arbitraryFactors = {Point3F(1, 1, 1), Point3F(2, 2, 2)};
   f.groundRotations = {Quat()};
   f.groundTranslations = {Point3F(0, 1, 0)};
   Sequence wave;
   wave.numKeyframes = 2;
   wave.flags = 0x12;
   wave.sets[RotSet][0] = 3;
   wave.sets[TransSet][0] = 3;
   wave.numGround = 1;
   wave.numTriggers = 1;
   Sequence grow;
   grow.numKeyframes = 2;
   grow.flags = 1;
   grow.sets[ScaleSet][0] = 1;
   grow.sets[VisSet][0] = 1;
   grow.baseObjectState = 1;
   f.sequenceNames = {"Wave", "Grow"};
   f.sequences = {wave, grow};
   f.triggers = {{0x80000001u, 0.5f}};
   save(sequences + "/wave24.dsq", writeSequenceFile(f, 24));
   // Before the version 21 file is written, Grow loses its flags and its first scale-set entry.
   f.sequences[1].flags = 0;
   f.sequences[1].sets[ScaleSet][0] = 0;
   save(sequences + "/wave21.dsq", writeSequenceFile(f, 21));
   // Arm named twice matches the base shape, which also has two nodes called Arm.
   f.nodes = {"Arm", "Arm"};
   save(sequences + "/twice24.dsq", writeSequenceFile(f, 24));
   return 0;
}
