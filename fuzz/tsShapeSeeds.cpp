// Writes the shape fuzz seeds (writer-made ".dts" files) into a folder.
// Usage: tsShapeSeeds folder

#include <cstdio>
#include <string>

#include "shapeWriter.h"

using namespace shapeWriter;

namespace
{
void save(const std::string& path, const std::vector<U8>& bytes)
{
   if (FILE* file = std::fopen(path.c_str(), "wb"))
   {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
   }
}
} // namespace

int main(int argc, char** argv)
{
   if (argc < 2) return 1;
   const std::string folder = argv[1];
   Shape cube = cubeShape();
   save(folder + "/cube24.dts", write(cube, 24));
   save(folder + "/cube22.dts", write(cube, 22));

   const Shape all = allKindsShape();
   save(folder + "/allKinds24.dts", write(all, 24));
   save(folder + "/allKinds22.dts", write(all, 22));
   return 0;
}
