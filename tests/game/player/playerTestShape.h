#ifndef TESTS_GAME_PLAYERTESTSHAPE_H
#define TESTS_GAME_PLAYERTESTSHAPE_H

// A player shape for the movement, animation and network tests: "root",
// "run" (5 units/s along y), "side" (no ground motion), "fall", "jump",
// "standjump", "land", "look", "death1" (2 units along y over its second),
// "wave" and "head"; no "back". The moving and idle ones cycle, the others
// play once.

#include <filesystem>
#include <fstream>
#include <vector>

#include "../../shapes/instanceTestUtil.h"

namespace playerTestShape
{
inline shapeWriter::Shape shape()
{
   shapeWriter::Shape s = instanceTest::animShape();
   s.names = {"Base", "Arm",  "Hand",      "Body", "Detail64", "root",   "run",  "side",
              "fall", "jump", "standjump", "land", "look",     "death1", "wave", "head"};
   s.nodeRotations.clear();
   s.nodeTranslations.clear();
   s.triggers.clear();
   s.groundRotations = {shapeWriter::Quat(), shapeWriter::Quat()};
   s.groundTranslations = {Point3F(0, 5, 0), Point3F(0, 2, 0)};
   s.sequences.clear();
   const U32 cyclic = 0x30, once = 0x20;
   for (S32 name = 5; name <= 15; name++)
      s.sequences.push_back(instanceTest::sequence(name, name <= 8 ? cyclic : once, 2));
   s.sequences[1].numGround = 1; // "run"
   s.sequences[8].numGround = 1; // "death1"
   s.sequences[8].firstGround = 1;
   return s;
}

inline void write(const std::filesystem::path& path)
{
   const std::vector<U8> bytes = shapeWriter::write(shape(), 24);
   std::filesystem::create_directories(path.parent_path());
   std::ofstream(path, std::ios::binary)
       .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
} // namespace playerTestShape

#endif
