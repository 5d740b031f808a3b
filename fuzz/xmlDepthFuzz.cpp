// Fuzz target: the nesting count that guards every parse of outside XML.
// The XML library must never build a tree deeper than the count said (its
// parser recurses once per level, so an undercount lets a deep text through
// to overflow the stack); then the text goes through the guarded parse as
// the content loaders hand it over.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "learning/xmlFile.h"

namespace
{
// Without recursion: the tree may be as deep as the input is long.
uint32_t treeDepth(const TiXmlNode* root)
{
   uint32_t deepest = 0;
   std::vector<std::pair<const TiXmlElement*, uint32_t>> pending;
   for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
      pending.push_back({child, 1});
   while (!pending.empty())
   {
      const auto [element, depth] = pending.back();
      pending.pop_back();
      if (depth > deepest) deepest = depth;
      for (const TiXmlElement* child = element->FirstChildElement(); child;
           child = child->NextSiblingElement())
         pending.push_back({child, depth + 1});
   }
   return deepest;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   FrameAllocator::init(3145728);
   StringTable::create();
   Con::init();
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // The text ends at its first zero byte, as the loaders see it.
   std::string text(reinterpret_cast<const char*>(data), size);
   text.resize(std::strlen(text.c_str()));

   // Where the count and the library's tokenizer part ways, shallow texts
   // show it as well as deep ones, and the library's parse of a shallow text
   // is quick (it walks to the root for every node).
   const uint32_t shallow = 200;
   const uint32_t counted = XMLFile::nestingDepth(text.c_str(), shallow);
   if (counted <= shallow)
   {
      // The padding keeps the library's reads inside the buffer.
      std::string padded = text;
      padded.append(3, '\0');
      TiXmlDocument direct;
      direct.Parse(padded.c_str());
      if (treeDepth(&direct) > counted) __builtin_trap();
   }

   TiXmlDocument guarded;
   XMLFile::parse(guarded, text.c_str(), "xmlDepthFuzz");
   if (treeDepth(&guarded) > XMLFile::MaxDepth) __builtin_trap();
   return 0;
}
