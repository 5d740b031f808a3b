// Writing a shape the demo's shape tools built: one line for each file
// written, one line on the error stream naming the tool and the file when
// it cannot be written whole.
#ifndef _SHAPEFILEOUT_H_
#define _SHAPEFILEOUT_H_

#include <cstdio>
#include <string>
#include <vector>

#include "shapeWriter.h"

inline bool writeShapeFile(const char* tool, const std::string& path, const shapeWriter::Shape& shape)
{
   const std::vector<U8> bytes = shapeWriter::write(shape, 24);
   FILE* file = std::fopen(path.c_str(), "wb");
   bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
   if (file && std::fclose(file) != 0) ok = false;
   if (!ok)
   {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
      return false;
   }
   std::printf("wrote %s\n", path.c_str());
   return true;
}

#endif
