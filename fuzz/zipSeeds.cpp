// Writes seed volumes for zipVolumeFuzz into the folder given, with the zip
// header writers: stored and deflated members in folders, an empty member,
// a folder entry and a volume with a trailing comment.

#include <string>

#include "zipTestArchive.h"

int main(int argc, char** argv)
{
   if (argc < 2) return 1;
   const std::string folder = argv[1];
   using namespace ZipTest;

   ArchiveBuilder mixed;
   mixed.addStored("data/stored.txt", toBytes("stored text\n"));
   mixed.addDeflated("data/deflated.bin", patternBytes(3000, 7));
   mixed.addFolder("data/empty/");
   mixed.addStored("top.txt", Bytes());
   writeFile(folder + "/mixed.zip", mixed.build());

   ArchiveBuilder commented;
   commented.addDeflated("scripts/main.cs", toBytes("echo(\"hello\");\n"));
   writeFile(folder + "/commented.zip", commented.build("a volume comment"));
   return 0;
}
