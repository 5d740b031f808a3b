/*
 * Builds whole Ogg files in memory by running the Theora encoder and, when channels is set, the
 * Vorbis encoder over a VideoDesc. makeVideo writes header pages straight into the output, with
 * each stream's first header alone on its own page so that both first pages lead, followed by the
 * remaining headers. Data pages are held as TimedPage records stamped with the time of their
 * granule position, then stable-sorted so video and audio interleave by time. Every header packet
 * passes through headerIn, which lets a test alter a copy of it first. All encoder state is
 * created and cleared within one makeVideo call, and flatVideo fills the default 32x32, 16 fps
 * description with one colour.
 */
#ifndef TESTS_DGL_THEORATESTUTIL_H
#define TESTS_DGL_THEORATESTUTIL_H

// Ogg Theora (+ Vorbis) files made in the test with the libraries' own
// encoders: a few frames of flat colours and a sine tone.

#include <theora/theora.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace TheoraTest
{
struct Colour
{
   // Planar Y'CbCr values, one byte each, written straight into the encoder's planes.
   uint8_t y, u, v;
};

struct VideoDesc
{
   uint32_t width = 32, height = 32; // coded size, multiples of 16
   // The picture rectangle sits inside the coded frame at the offset; makeVideo paints it but does
   // not check that it fits.
   uint32_t pictureWidth = 32, pictureHeight = 32;
   uint32_t offsetX = 0, offsetY = 0;
   // Frame rate as a fraction: 16/1 is 16 frames a second.
   uint32_t fpsNumerator = 16, fpsDenominator = 1;
   std::vector<Colour> frames;     // one flat picture per frame
   Colour border = {16, 128, 128}; // outside the picture
   // Vorbis: none when channels is 0.
   int channels = 0;
   // Samples per second per channel. audioSeconds times rate gives the sample count, so 0.5 s at
   // 22050 is 11025 samples.
   long rate = 22050;
   double audioSeconds = 0.0;
   // Ogg serial numbers, which tell the two logical streams apart in the file.
   uint32_t audioSerial = 2;
   uint32_t videoSerial = 1;
   // When false, the Theora encoder still runs for its headers, but no Theora packet enters the
   // stream, so the file holds sound alone.
   bool video = true; // false: a sound-only file
   // Change header packet index (0..2) before it is written.
   std::function<void(std::vector<uint8_t>&, int)> patchVideoHeader;
   // The same hook for the three Vorbis headers: 0 identification, 1 comment, 2 setup.
   std::function<void(std::vector<uint8_t>&, int)> patchAudioHeader;
};

// Adds a header packet, patched on a copy when asked.
inline void headerIn(ogg_stream_state& stream, ogg_packet packet,
                     const std::function<void(std::vector<uint8_t>&, int)>& patch, int index)
{
   // The packet arrives by value, so pointing it at the patched copy leaves the caller's packet
   // untouched. ogg_stream_packetin copies the bytes into the stream, so the copy may go when this
   // returns.
   std::vector<uint8_t> copy(packet.packet, packet.packet + packet.bytes);
   if (patch)
   {
      patch(copy, index);
      packet.packet = copy.data();
      packet.bytes = long(copy.size());
   }
   ogg_stream_packetin(&stream, &packet);
}

struct TimedPage
{
   // Seconds from the page's granule position; this is the sort key.
   double time;
   int order; // keeps the order of pages of one stream
   std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> pageBytes(const ogg_page& page)
{
   // Header then body, the order in which an Ogg page is stored.
   std::vector<uint8_t> out(page.header, page.header + page.header_len);
   out.insert(out.end(), page.body, page.body + page.body_len);
   return out;
}

// The pages of a whole file: both first pages, then the other header
// pages, then data pages in time order.
inline std::vector<uint8_t> makeVideo(const VideoDesc& desc)
{
   std::vector<uint8_t> file;
   // Data pages wait here until all are made, then follow the header pages, sorted by time.
   std::vector<TimedPage> data;
   ogg_page page;
   ogg_packet packet;

   theora_info ti;
   theora_info_init(&ti);
   ti.width = desc.width;
   ti.height = desc.height;
   ti.frame_width = desc.pictureWidth;
   ti.frame_height = desc.pictureHeight;
   ti.offset_x = desc.offsetX;
   ti.offset_y = desc.offsetY;
   ti.fps_numerator = desc.fpsNumerator;
   ti.fps_denominator = desc.fpsDenominator;
   ti.aspect_numerator = 1;
   ti.aspect_denominator = 1;
   ti.colorspace = OC_CS_UNSPECIFIED;
   ti.pixelformat = OC_PF_420;
   ti.target_bitrate = 0;
   // Quality 63 is the top of Theora's scale, and a target_bitrate of 0 leaves the encoder in
   // quality mode.
   ti.quality = 63;
   ti.dropframes_p = 0;
   ti.quick_p = 1;
   ti.keyframe_auto_p = 1;
   ti.keyframe_frequency = 64;
   ti.keyframe_frequency_force = 64;
   ti.keyframe_data_target_bitrate = 0;
   ti.keyframe_auto_threshold = 80;
   ti.keyframe_mindistance = 8;
   ti.noise_sensitivity = 1;
   ti.sharpness = 0;
   theora_state ts;
   theora_encode_init(&ts, &ti);
   ogg_stream_state vs;
   ogg_stream_init(&vs, int(desc.videoSerial));

   // The identification header is flushed alone so that it forms the stream's first page; when
   // video is false nothing was added and the flush yields no page.
   theora_encode_header(&ts, &packet);
   if (desc.video) headerIn(vs, packet, desc.patchVideoHeader, 0);
   while (ogg_stream_flush(&vs, &page))
   {
      std::vector<uint8_t> b = pageBytes(page);
      file.insert(file.end(), b.begin(), b.end());
   }

   const bool audio = desc.channels > 0;
   vorbis_info vi;
   vorbis_comment vc;
   vorbis_dsp_state vd;
   vorbis_block vb;
   ogg_stream_state as;
   if (audio)
   {
      vorbis_info_init(&vi);
      // Variable bitrate at quality 0.4 with the described channel count and rate.
      vorbis_encode_init_vbr(&vi, desc.channels, desc.rate, 0.4f);
      vorbis_comment_init(&vc);
      vorbis_analysis_init(&vd, &vi);
      vorbis_block_init(&vd, &vb);
      ogg_stream_init(&as, int(desc.audioSerial));
      ogg_packet header, comment, code;
      // Only the first Vorbis header is flushed now, so both first pages come before any other.
      // The comment and setup headers are queued here and flushed after the Theora headers.
      vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
      headerIn(as, header, desc.patchAudioHeader, 0);
      while (ogg_stream_flush(&as, &page))
      {
         std::vector<uint8_t> b = pageBytes(page);
         file.insert(file.end(), b.begin(), b.end());
      }
      headerIn(as, comment, desc.patchAudioHeader, 1);
      headerIn(as, code, desc.patchAudioHeader, 2);
   }

   theora_comment tc;
   theora_comment_init(&tc);
   theora_encode_comment(&tc, &packet);
   if (desc.video) headerIn(vs, packet, desc.patchVideoHeader, 1);
   std::free(packet.packet); // the comment packet is the caller's

   // The third Theora header. The video header pages are flushed after it, then the Vorbis ones,
   // so every header page precedes any data page.
   theora_encode_tables(&ts, &packet);
   if (desc.video) headerIn(vs, packet, desc.patchVideoHeader, 2);
   while (ogg_stream_flush(&vs, &page))
   {
      std::vector<uint8_t> b = pageBytes(page);
      file.insert(file.end(), b.begin(), b.end());
   }
   if (audio)
      while (ogg_stream_flush(&as, &page))
      {
         std::vector<uint8_t> b = pageBytes(page);
         file.insert(file.end(), b.begin(), b.end());
      }

   // Video: one page per frame.
   const uint32_t cw = desc.width / 2, ch = desc.height / 2;
   std::vector<uint8_t> yPlane(desc.width * desc.height), uPlane(cw * ch), vPlane(cw * ch);
   int order = 0;
   for (size_t f = 0; desc.video && f < desc.frames.size(); f++)
   {
      const Colour c = desc.frames[f];
      for (uint32_t y = 0; y < desc.height; y++)
         for (uint32_t x = 0; x < desc.width; x++)
         {
            // Luma inside the picture rectangle gets the frame colour, and the rest gets the
            // border.
            const bool inside = x >= desc.offsetX && x < desc.offsetX + desc.pictureWidth &&
                                y >= desc.offsetY && y < desc.offsetY + desc.pictureHeight;
            yPlane[y * desc.width + x] = inside ? c.y : desc.border.y;
         }
      for (uint32_t y = 0; y < ch; y++)
         for (uint32_t x = 0; x < cw; x++)
         {
            // A chroma sample counts as inside by its top-left luma position: with offsetX 8,
            // chroma column 4 is the first one inside.
            const bool inside = x * 2 >= desc.offsetX && x * 2 < desc.offsetX + desc.pictureWidth &&
                                y * 2 >= desc.offsetY && y * 2 < desc.offsetY + desc.pictureHeight;
            uPlane[y * cw + x] = inside ? c.u : desc.border.u;
            vPlane[y * cw + x] = inside ? c.v : desc.border.v;
         }
      // Packed planes: each stride equals its width.
      yuv_buffer yuv;
      yuv.y_width = int(desc.width);
      yuv.y_height = int(desc.height);
      yuv.y_stride = int(desc.width);
      yuv.uv_width = int(cw);
      yuv.uv_height = int(ch);
      yuv.uv_stride = int(cw);
      yuv.y = yPlane.data();
      yuv.u = uPlane.data();
      yuv.v = vPlane.data();
      theora_encode_YUVin(&ts, &yuv);
      // The second argument marks the last frame's packet as the end of the stream.
      theora_encode_packetout(&ts, f + 1 == desc.frames.size(), &packet);
      ogg_stream_packetin(&vs, &packet);
      // Flushing after every frame puts each frame on its own page, stamped with the time the
      // encoder gives for its granule position.
      while (ogg_stream_flush(&vs, &page))
         data.push_back({theora_granule_time(&ts, ogg_page_granulepos(&page)), order++, pageBytes(page)});
   }

   if (audio)
   {
      // For example, 0.2 s at 22050 Hz gives 4410 samples, fed in chunks of at most 1024.
      const long count = long(desc.audioSeconds * double(desc.rate));
      long done = 0;
      bool eos = false;
      while (!eos)
      {
         const long chunk = done < count ? std::min(1024L, count - done) : 0;
         if (chunk > 0)
         {
            float** buffer = vorbis_analysis_buffer(&vd, int(chunk));
            for (long i = 0; i < chunk; i++)
               for (int c = 0; c < desc.channels; c++)
                  buffer[c][i] =
                      0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(done + i) / double(desc.rate)));
            vorbis_analysis_wrote(&vd, int(chunk));
            done += chunk;
         }
         else
            vorbis_analysis_wrote(&vd, 0);
         while (vorbis_analysis_blockout(&vd, &vb) == 1)
         {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet))
            {
               ogg_stream_packetin(&as, &packet);
               while (ogg_stream_flush(&as, &page))
               {
                  // A Vorbis granule position counts samples per channel, so 22050 at 22050 Hz is
                  // 1.0 s.
                  const double time = double(ogg_page_granulepos(&page)) / double(desc.rate);
                  data.push_back({time, order++, pageBytes(page)});
                  if (ogg_page_eos(&page)) eos = true;
               }
            }
         }
      }
      ogg_stream_clear(&as);
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
      vorbis_comment_clear(&vc);
      vorbis_info_clear(&vi);
   }

   // The stable sort keeps equal times in insertion order, and all video pages were added first,
   // so a video page precedes an audio page with the same time.
   std::stable_sort(data.begin(), data.end(),
                    [](const TimedPage& a, const TimedPage& b) { return a.time < b.time; });
   for (const TimedPage& p : data)
      file.insert(file.end(), p.bytes.begin(), p.bytes.end());

   ogg_stream_clear(&vs);
   theora_comment_clear(&tc);
   theora_clear(&ts);
   theora_info_clear(&ti);
   return file;
}

inline VideoDesc flatVideo(size_t frames, Colour colour)
{
   VideoDesc desc;
   // flatVideo(3, Red) gives three red frames with every other setting at its default.
   desc.frames.assign(frames, colour);
   return desc;
}
} // namespace TheoraTest

#endif
