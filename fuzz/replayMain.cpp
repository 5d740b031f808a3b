// Stands in for libFuzzer when a fuzz target is built without it: feeds every
// file named on the command line (folders are read file by file, in name
// order; arguments starting with '-' are libFuzzer's flags and skipped) to
// the target once. Used to replay corpora under valgrind and by the
// tests. A path that does not exist, or no input at all, exits with 1: a
// corpus that went missing is an error, not an empty pass. As with
// libFuzzer, -timeout=N (seconds) ends the run with status 70 and a line
// naming the input when one input runs longer: an input that hangs fails
// rather than stalling the replay.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional in a target, as with libFuzzer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace
{
// Watches the input being replayed: one that runs past the limit ends the
// process. A limit of 0 watches nothing.
class Watchdog
{
public:
   explicit Watchdog(unsigned seconds) : mSeconds(seconds)
   {
      if (mSeconds) mThread = std::thread([this] { watch(); });
   }
   ~Watchdog()
   {
      if (!mSeconds) return;
      {
         std::lock_guard<std::mutex> lock(mMutex);
         mDone = true;
      }
      mWake.notify_all();
      mThread.join();
   }
   void begin(const std::string& input)
   {
      std::lock_guard<std::mutex> lock(mMutex);
      mInput = input;
      mRound++;
      mRunning = true;
      mWake.notify_all();
   }
   void end()
   {
      std::lock_guard<std::mutex> lock(mMutex);
      mRunning = false;
      mWake.notify_all();
   }

private:
   void watch()
   {
      std::unique_lock<std::mutex> lock(mMutex);
      while (!mDone)
      {
         if (!mRunning)
         {
            mWake.wait(lock);
            continue;
         }
         const unsigned long round = mRound;
         const bool ended = mWake.wait_for(lock, std::chrono::seconds(mSeconds),
                                           [&] { return mDone || !mRunning || mRound != round; });
         if (ended) continue;
         std::fprintf(stderr, "replay: %s ran past the -timeout of %u s\n", mInput.c_str(), mSeconds);
         std::fflush(stderr);
         std::_Exit(70);
      }
   }

   const unsigned mSeconds;
   std::thread mThread;
   std::mutex mMutex;
   std::condition_variable mWake;
   std::string mInput;
   unsigned long mRound = 0;
   bool mRunning = false;
   bool mDone = false;
};

void replay(const std::filesystem::path& path, Watchdog& watchdog)
{
   std::ifstream file(path, std::ios::binary);
   const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
   // Named before the run, so a report that follows belongs to this input.
   std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.string().c_str(), bytes.size());
   static const uint8_t none = 0;
   watchdog.begin(path.string());
   LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
   watchdog.end();
}

// The seconds of the last -timeout=N argument; 0 without one.
unsigned timeoutSeconds(int argc, char** argv)
{
   unsigned seconds = 0;
   for (int i = 1; i < argc; i++)
      if (std::strncmp(argv[i], "-timeout=", 9) == 0) seconds = unsigned(std::strtoul(argv[i] + 9, nullptr, 10));
   return seconds;
}
} // namespace

int main(int argc, char** argv)
{
   if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
   Watchdog watchdog(timeoutSeconds(argc, argv));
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
         replay(path, watchdog);
         count++;
         continue;
      }
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path))
         if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files)
         replay(file, watchdog);
      count += files.size();
   }
   std::fprintf(stderr, "replay: %zu inputs\n", count);
   return count ? 0 : 1;
}
