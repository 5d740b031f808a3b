#ifndef FUZZ_FUZZFLAGS_H
#define FUZZ_FUZZFLAGS_H

// libFuzzer flags a target runs with unless its command line sets them: for
// LLVMFuzzerInitialize, which libFuzzer calls before it reads its flags. The
// replayer (replayMain.cpp) skips arguments that start with '-'.

#include <cstring>
#include <vector>

// Adds flag ("-name=value") to argv unless an argument already sets -name.
inline void fuzzDefaultFlag(int* argc, char*** argv, const char* flag)
{
   const char* equals = std::strchr(flag, '=');
   const size_t nameLength = equals ? size_t(equals - flag) + 1 : std::strlen(flag);
   for (int i = 1; i < *argc; i++)
      if (std::strncmp((*argv)[i], flag, nameLength) == 0) return;
   // Kept for the process: libFuzzer holds on to argv.
   static std::vector<char*>* arguments = new std::vector<char*>;
   arguments->assign(*argv, *argv + *argc);
   arguments->push_back(const_cast<char*>(flag));
   arguments->push_back(nullptr);
   *argc += 1;
   *argv = arguments->data();
}

#endif
