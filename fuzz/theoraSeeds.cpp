// Writes seed files for theoraFuzz into the folder given: small valid Ogg
// files with a Theora stream, some with a Vorbis stream beside it. High
// frame rates let the fuzzer's short runs decode every frame.

#include <cstdio>
#include <string>
#include <vector>

#include "theoraTestUtil.h"

namespace
{
void save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
   FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
   if (!f) return;
   std::fwrite(bytes.data(), 1, bytes.size(), f);
   std::fclose(f);
}
} // namespace

int main(int argc, char** argv)
{
   const std::string folder = argc > 1 ? argv[1] : ".";
   const TheoraTest::Colour red = {81, 90, 240}, grey = {126, 128, 128}, blue = {41, 240, 110};

   TheoraTest::VideoDesc plain = TheoraTest::flatVideo(4, grey);
   plain.fpsNumerator = 1000;
   plain.frames[1] = red;
   plain.frames[3] = blue;
   save(folder, "plain.ogv", TheoraTest::makeVideo(plain));

   // Picture inside a larger coded frame, at an offset.
   TheoraTest::VideoDesc offset;
   offset.width = 48;
   offset.height = 32;
   offset.pictureWidth = 30;
   offset.pictureHeight = 20;
   offset.offsetX = 8;
   offset.offsetY = 2;
   offset.fpsNumerator = 500;
   offset.border = blue;
   offset.frames.assign(3, red);
   save(folder, "offset.ogv", TheoraTest::makeVideo(offset));

   TheoraTest::VideoDesc mono = TheoraTest::flatVideo(3, grey);
   mono.fpsNumerator = 1000;
   mono.channels = 1;
   mono.audioSeconds = 0.05;
   save(folder, "mono.ogv", TheoraTest::makeVideo(mono));

   // Other serial numbers and a lower sample rate.
   TheoraTest::VideoDesc stereo = TheoraTest::flatVideo(2, red);
   stereo.fpsNumerator = 1000;
   stereo.channels = 2;
   stereo.rate = 11025;
   stereo.audioSeconds = 0.05;
   stereo.audioSerial = 7;
   stereo.videoSerial = 9;
   save(folder, "stereo.ogv", TheoraTest::makeVideo(stereo));
   return 0;
}
