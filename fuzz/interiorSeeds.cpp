// Writes the interior fuzz seeds into a folder: the writer's two-room
// building, an empty file and a one-level file with the extension word.
// Usage: interiorSeeds folder

#include <cstdio>
#include <string>

#include "core/stringTable.h"
#include "interiorWriter.h"

using namespace interiorWriter;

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
   StringTable::create();
   const std::string folder = argv[1];
   save(folder + "/rooms.dif", write(twoRoomFile()));
   save(folder + "/empty.dif", write(File{}));
   File one;
   one.levels.push_back(emptyLevel());
   one.extensionFlag = 1;
   one.extensionValue = 7;
   save(folder + "/oneLevel.dif", write(one));
   StringTable::destroy();
   return 0;
}
