// Writes the interior fuzz seeds into a folder: the writer's two-room
// building, an empty file, a one-level file with the extension word and
// two ".map" texts behind the fuzz target's "MAP\n" prefix.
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
   const std::string classic =
      "MAP\n{\n\"classname\" \"worldspawn\"\n\"geometry_scale\" \"2\"\n{\n"
      "( 0 1 2 ) ( 0 0 2 ) ( 1 0 2 ) stone 8 0 15 0.5 1\n( 1 0 0 ) ( 0 0 0 ) ( 0 1 0 ) stone 0 0 0 1 1\n"
      "( 2 1 0 ) ( 2 0 0 ) ( 2 0 1 ) stone 0 0 0 1 1\n( 0 0 1 ) ( 0 0 0 ) ( 0 1 0 ) stone 0 0 0 1 1\n"
      "( 0 2 1 ) ( 0 2 0 ) ( 1 2 0 ) stone 0 0 0 1 1\n( 1 0 0 ) ( 0 0 0 ) ( 0 0 1 ) stone 0 0 0 1 1\n}\n}\n"
      "{\n\"classname\" \"detail\"\n{\npatchDef2\n{\nstone\n( 1 2 3 4 5 )\n}\n}\n}\n";
   save(folder + "/classic.map", std::vector<U8>(classic.begin(), classic.end()));
   const std::string bracket =
      "MAP\n{\n\"classname\" \"worldspawn\"\n{\n"
      "( 0 1 2 ) ( 0 0 2 ) ( 1 0 2 ) stone [ 1 0 0 8 ] [ 0 -1 0 0 ] 0 0.5 1\n"
      "( 1 0 0 ) ( 0 0 0 ) ( 0 1 0 ) stone [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n}\n}\n";
   save(folder + "/bracket.map", std::vector<U8>(bracket.begin(), bracket.end()));
   StringTable::destroy();
   return 0;
}
