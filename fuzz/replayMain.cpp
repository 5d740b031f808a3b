// Stands in for libFuzzer when a fuzz target is built without it: feeds every
// file named on the command line (folders are read file by file, in name
// order; arguments starting with '-' are libFuzzer's flags and skipped) to
// the target once. Used to replay corpora under valgrind and by the
// tests. A path that does not exist, or no input at all, exits with 1: a
// corpus that went missing is an error, not an empty pass.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional in a target, as with libFuzzer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace
{
void replay(const std::filesystem::path& path)
{
   std::ifstream file(path, std::ios::binary);
   const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
   // Named before the run, so a report that follows belongs to this input.
   std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.string().c_str(), bytes.size());
   static const uint8_t none = 0;
   LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
}
} // namespace

int main(int argc, char** argv)
{
   if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
   size_t count = 0;
   for (int i = 1; i < argc; i++)
   {
      // libFuzzer's flags.
      if (argv[i][0] == '-') continue;
      const std::filesystem::path path(argv[i]);
      if (!std::filesystem::exists(path))
      {
         std::fprintf(stderr, "replay: %s does not exist\n", path.string().c_str());
         return 1;
      }
      if (!std::filesystem::is_directory(path))
      {
         replay(path);
         count++;
         continue;
      }
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
         if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files)
         replay(file);
      count += files.size();
   }
   std::fprintf(stderr, "replay: %zu inputs\n", count);
   return count ? 0 : 1;
}
