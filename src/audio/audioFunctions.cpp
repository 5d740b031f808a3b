/*
 * Script console functions wrapping the engine's OpenAL layer: driver start and stop, source
 * creation and playback, source and listener properties, channel volumes and stream timing.
 * Property names arrive as text and are mapped through EnumTable by getEnum. Its flag mask checks
 * that the name suits the call's target (source, listener or context), direction and value shape
 * before any audio call runs. Coordinates come either as three arguments or as one "x y z" text,
 * parsed by the two point helpers, and triples return through formatPoint in a console return
 * buffer. Most calls go through the alx wrappers; the few direct OpenAL listener calls hold an
 * Audio::Lock.
 */
#include "audio/audio.h"
#include "audio/audioBuffer.h"
#include "audio/audioDataBlock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "platform/platformString.h"

#include <cstdio>

namespace
{
   // Each table entry combines one target bit (Source, Listener, Context), the directions it
   // allows (Get, Set) and at most one value shape (Int, Float, Float3, FloatVector); getEnum
   // matches a requested subset of these bits.
   enum EnumFlags
   {
      Source = 1 << 0,
      Listener = 1 << 1,
      Context = 1 << 2,
      Get = 1 << 4,
      Set = 1 << 5,
      Int = 1 << 6,
      Float = 1 << 7,
      Float3 = 1 << 8,
      FloatVector = 1 << 9,
   };

   struct ALEnumEntry
   {
      const char* name;
      ALenum value;
      U32 flags;
   };

   // Names listed here are the only ones any console function accepts; the Context entries carry
   // Get but not Set, so they are only read, through alGetString.
   const ALEnumEntry EnumTable[] = {
      {"AL_GAIN", AL_GAIN, Float | Set | Get | Listener | Source},
      {"AL_GAIN_LINEAR", AL_GAIN_LINEAR, Float | Set | Get | Listener | Source},
      {"AL_PITCH", AL_PITCH, Float | Set | Get | Source},
      {"AL_REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE, Float | Set | Get | Source},
      {"AL_MAX_DISTANCE", AL_MAX_DISTANCE, Float | Set | Get | Source},
      {"AL_CONE_OUTER_GAIN", AL_CONE_OUTER_GAIN, Float | Set | Get | Source},
      {"AL_POSITION", AL_POSITION, Float3 | Set | Get | Listener | Source},
      {"AL_DIRECTION", AL_DIRECTION, Float3 | Set | Get | Source},
      {"AL_VELOCITY", AL_VELOCITY, Float3 | Set | Get | Listener | Source},
      {"AL_ORIENTATION", AL_ORIENTATION, FloatVector | Set | Listener},
      {"AL_CONE_INNER_ANGLE", AL_CONE_INNER_ANGLE, Int | Set | Get | Source},
      {"AL_CONE_OUTER_ANGLE", AL_CONE_OUTER_ANGLE, Int | Set | Get | Source},
      {"AL_LOOPING", AL_LOOPING, Int | Set | Get | Source},
      {"AL_VENDOR", AL_VENDOR, Get | Context},
      {"AL_VERSION", AL_VERSION, Get | Context},
      {"AL_RENDERER", AL_RENDERER, Get | Context},
      {"AL_EXTENSIONS", AL_EXTENSIONS, Get | Context},
   };

   // The first entry named so whose flags include all of flags; -1 if none.
   ALenum getEnum(const char* name, U32 flags)
   {
      // Matching ignores case, and every requested bit must be present: getEnum("al_gain", Float |
      // Set | Listener) returns AL_GAIN, while getEnum("AL_PITCH", Float | Set | Listener) returns
      // -1 because AL_PITCH lacks Listener.
      for (const ALEnumEntry& entry : EnumTable)
         if (dStricmp(entry.name, name) == 0 && (entry.flags & flags) == flags)
            return entry.value;
      return -1;
   }

   // Three numbers from separate arguments; missing ones count as 0.
   Point3F pointFromArgs(S32 argc, const char** argv, S32 first)
   {
      Point3F p(0.0f, 0.0f, 0.0f);
      // Pointers to the three components let the loop fill them by index; with argc 4 and first 2,
      // x and y come from argv[2] and argv[3] and z stays 0.
      F32* out[3] = {&p.x, &p.y, &p.z};
      for (S32 i = 0; i < 3; i++)
         if (first + i < argc)
            *out[i] = dAtof(argv[first + i]);
      return p;
   }

   // "x y z" in one argument; missing numbers count as 0.
   Point3F pointFromText(const char* text)
   {
      Point3F p(0.0f, 0.0f, 0.0f);
      // sscanf stops at the first text that is not a number, so "1 2" gives (1, 2, 0) and an empty
      // text gives the origin; components it does not read keep their zero.
      std::sscanf(text, "%f %f %f", &p.x, &p.y, &p.z);
      return p;
   }

   const char* formatPoint(F32 x, F32 y, F32 z)
   {
      // Each component is printed with three decimals, padded to at least seven characters, so 1.5
      // becomes "  1.500".
      char* buffer = Con::getReturnBuffer(128);
      dSprintf(buffer, 128, "%7.3f %7.3f %7.3f", x, y, z);
      return buffer;
   }

   // Factory handed to the resource manager for the .wav and .ogg extensions; it reads nothing
   // from the stream and yields no resource instance.
   ResourceInstance* createNothing(Stream&)
   {
      return nullptr;
   }

   // Set once the extensions are registered, so repeated driver starts register them only once; it
   // stays false while gResourceManager is null, leaving registration to a later successful start.
   bool gExtensionsRegistered = false;
}

ConsoleFunctionGroupBegin(Audio, "Functions dealing with the OpenAL audio layer.\n\n"
                                 "@see www.OpenAL.org for what the wrapped calls do.");

ConsoleFunction(OpenALInitDriver, bool, 1, 1,
                "Initializes the OpenAL driver.\n\n@note You must call this before any sounds will work!")
{
   // A failed start returns before registration, so the extensions are only registered once the
   // driver has come up.
   if (!Audio::OpenALInit())
      return false;
   if (!gExtensionsRegistered && gResourceManager)
   {
      gResourceManager->registerExtension(".wav", &createNothing);
      gResourceManager->registerExtension(".ogg", &createNothing);
      gExtensionsRegistered = true;
   }
   return true;
}

ConsoleFunction(OpenALShutdownDriver, void, 1, 1, "OpenALShutdownDriver()")
{
   Audio::OpenALShutdown();
}

ConsoleFunction(OpenALRegisterExtensions, void, 1, 1, "OpenALRegisterExtensions()")
{
}

ConsoleFunction(alGetString, const char*, 2, 2, "(string item)\n\nThis wraps alGetString().")
{
   // Only the Get and Context entries qualify here: AL_VENDOR, AL_VERSION, AL_RENDERER and
   // AL_EXTENSIONS.
   const ALenum e = getEnum(argv[1], Get | Context);
   if (e == -1)
   {
      Con::errorf("alGetString: invalid enum name '%s'", argv[1]);
      return "";
   }
   // The text belongs to OpenAL, so it is copied into a console return buffer sized for its
   // terminating zero; a null answer becomes an empty text.
   const char* text = OpenAL::alGetString(e);
   if (!text)
      return "";
   char* buffer = Con::getReturnBuffer(U32(std::strlen(text) + 1));
   std::strcpy(buffer, text);
   return buffer;
}

ConsoleFunction(alxGetWaveLen, S32, 2, 2,
                "(string filename)\n\n@param filename File to determine length of.\n@returns Length in milliseconds.")
{
   Resource<AudioBuffer> buffer = AudioBuffer::find(argv[1]);
   // An unknown file yields a null resource and a length of 0 without asking the driver.
   if (buffer.isNull())
      return 0;
   return alxGetWaveLen(buffer->getALBuffer());
}

ConsoleFunction(alxCreateSource, S32, 2, 6,
                "(profile) or (profile, x,y,z) or (description, filename) or (description, filename, x,y,z)")
{
   SimObject* found = Sim::findObject(argv[1]);
   // A profile carries its own file and description, so only an optional position follows it; with
   // argc 3 or 4 the missing coordinates are 0, and with no coordinate no transform is passed.
   if (AudioProfile* profile = dynamic_cast<AudioProfile*>(found))
   {
      if (argc == 2)
         return S32(alxCreateSourceFromProfile(profile, nullptr));
      // The identity matrix with column 3 set places the source at the point with no rotation.
      MatrixF transform(true);
      transform.setColumn(3, pointFromArgs(argc, argv, 2));
      return S32(alxCreateSourceFromProfile(profile, &transform));
   }
   AudioDescription* description = dynamic_cast<AudioDescription*>(found);
   if (!description)
   {
      // When the name finds an object of another class, the message appends that class name.
      Con::printf("%sUnable to locate audio profile/description '%s'%s%s", Con::getScriptLocationPrefix(), argv[1],
                  found ? ": it is a " : "", found ? found->getClassName() : "");
      return 0;
   }
   // A description alone names no file, so it creates nothing and returns 0 without a message.
   if (argc < 3)
      return 0;
   if (argc == 3)
      return S32(alxCreateSourceFromDescription(description, nullptr, argv[2]));
   MatrixF transform(true);
   transform.setColumn(3, pointFromArgs(argc, argv, 3));
   return S32(alxCreateSourceFromDescription(description, &transform, argv[2]));
}

ConsoleFunction(
    alxSourcef, void, 4, 4,
    "(handle, ALenum, value)Sets a number of the playing source: \"AL_GAIN\", \"AL_GAIN_LINEAR\", "
    "\"AL_PITCH\", \"AL_REFERENCE_DISTANCE\", \"AL_MAX_DISTANCE\" or \"AL_CONE_OUTER_GAIN\"; another "
    "name prints an error.")
{
   const ALenum e = getEnum(argv[2], Float | Set | Source);
   if (e == -1)
   {
      Con::errorf("cAudio_alxSourcef: invalid enum name '%s'", argv[2]);
      return;
   }
   // The handle is read with dAtoi, so a non-numeric handle text reaches alxSourcef as 0.
   alxSourcef(AudioHandle(dAtoi(argv[1])), e, dAtof(argv[3]));
}

ConsoleFunction(
    alxSource3f, void, 3, 6,
    "(handle, ALenum, x, y, z)Sets \"AL_POSITION\", \"AL_DIRECTION\" or \"AL_VELOCITY\" of the "
    "playing source; the three numbers may also be one \"x y z\" text. Another name prints an error.")
{
   const ALenum e = getEnum(argv[2], Float3 | Set | Source);
   if (e == -1)
   {
      Con::errorf("cAudio_alxSource3f: invalid enum name '%s'", argv[2]);
      return;
   }
   Point3F p;
   // One argument is read as an "x y z" text and three as separate numbers; two coordinates (argc
   // 5) print an error rather than filling z with 0.
   if (argc == 4)
      p = pointFromText(argv[3]);
   else if (argc == 6)
      p = pointFromArgs(argc, argv, 3);
   else
   {
      Con::errorf("cAudio_alxSource3f: wrong number of args");
      return;
   }
   alxSource3f(AudioHandle(dAtoi(argv[1])), e, p.x, p.y, p.z);
}

ConsoleFunction(
    alxSourcei, void, 4, 4,
    "(handle, ALenum, value)Sets a whole-number value of the playing source: \"AL_CONE_INNER_ANGLE\", "
    "\"AL_CONE_OUTER_ANGLE\" or \"AL_LOOPING\"; another name prints an error.")
{
   const ALenum e = getEnum(argv[2], Int | Set | Source);
   if (e == -1)
   {
      Con::errorf("cAudio_alxSourcei: invalid enum name '%s'", argv[2]);
      return;
   }
   alxSourcei(AudioHandle(dAtoi(argv[1])), e, dAtoi(argv[3]));
}

ConsoleFunction(
    alxGetSourcef, F32, 3, 3,
    "(handle, ALenum)Returns a number of the source (the names alxSourcef takes); 0 for a name it does not "
    "know (with an error).")
{
   const ALenum e = getEnum(argv[2], Float | Get | Source);
   if (e == -1)
   {
      Con::errorf("cAudio_alxGetSourcef: invalid enum name '%s'", argv[2]);
      return 0.0f;
   }
   F32 value = 0.0f;
   alxGetSourcef(AudioHandle(dAtoi(argv[1])), e, &value);
   return value;
}

ConsoleFunction(
    alxGetSource3f, const char*, 3, 3,
    "(handle, ALenum)Returns \"AL_POSITION\", \"AL_DIRECTION\" or \"AL_VELOCITY\" of the source as "
    "\"x y z\"; \"0 0 0\" for another name (with an error).")
{
   const ALenum e = getEnum(argv[2], Float3 | Get | Source);
   if (e == -1)
   {
      Con::errorf("cAudio_alxGetSource3f: invalid enum name '%s'", argv[2]);
      return "0 0 0";
   }
   F32 x = 0.0f, y = 0.0f, z = 0.0f;
   alxGetSource3f(AudioHandle(dAtoi(argv[1])), e, &x, &y, &z);
   return formatPoint(x, y, z);
}

ConsoleFunction(
    alxGetSourcei, S32, 3, 3,
    "(handle, ALenum)Returns a whole-number value of the source (the names alxSourcei takes); 0 for a "
    "name it does not know (with an error).")
{
   const ALenum e = getEnum(argv[2], Int | Get | Source);
   if (e == -1)
   {
      Con::errorf("cAudio_alxGetSourcei: invalid enum name '%s'", argv[2]);
      return 0;
   }
   ALint value = 0;
   alxGetSourcei(AudioHandle(dAtoi(argv[1])), e, &value);
   return value;
}

ConsoleFunction(
    alxPlay, S32, 2, 5,
    "alxPlay(handle) or alxPlay(profile) or alxPlay(profile, x,y,z)Plays a source made by alxCreateSource, "
    "or the AudioProfile (at the point given, else the origin); returns the playing handle, 0 when "
    "nothing plays.")
{
   // With one argument, a non-zero number is taken as a source handle, even when it is the numeric
   // id of a profile; a name gives 0 through dAtoi and falls through to the profile lookup.
   if (argc == 2)
   {
      const AudioHandle handle = AudioHandle(dAtoi(argv[1]));
      if (handle != 0)
         return S32(alxPlay(handle));
   }
   SimObject* found = Sim::findObject(argv[1]);
   AudioProfile* profile = dynamic_cast<AudioProfile*>(found);
   if (!profile)
   {
      Con::printf("%sUnable to locate audio profile '%s'%s%s", Con::getScriptLocationPrefix(), argv[1],
                  found ? ": it is a " : "", found ? found->getClassName() : "");
      return 0;
   }
   // Without coordinates the profile plays at the origin; argc 3 reads one "x y z" text, argc 4
   // leaves z at 0 and argc 5 gives all three.
   Point3F position(0.0f, 0.0f, 0.0f);
   if (argc == 3)
      position = pointFromText(argv[2]);
   else if (argc >= 4)
      position = pointFromArgs(argc, argv, 2);
   MatrixF transform(true);
   transform.setColumn(3, position);
   return S32(alxPlayProfile(profile, &transform));
}

ConsoleFunction(alxStop, void, 2, 2, "(int handle)Stops the sound of the handle; 0 does nothing.")
{
   const AudioHandle handle = AudioHandle(dAtoi(argv[1]));
   if (handle != 0)
      alxStop(handle);
}

ConsoleFunction(alxStopAll, void, 1, 1, "()Stops every sound playing.")
{
   alxStopAll();
}

ConsoleFunction(alxIsPlaying, bool, 2, 5,
                "alxIsPlaying(handle)Returns true while the sound of the handle plays.")
{
   // Only argv[1] is read, so further arguments allowed by the count are ignored; handle 0 answers
   // false without asking the driver.
   const AudioHandle handle = AudioHandle(dAtoi(argv[1]));
   return handle != 0 && alxIsPlaying(handle);
}

ConsoleFunction(
    alxListenerf, void, 3, 3,
    "alxListenerf(ALenum, value)Sets a number of the listener: the enum is \"AL_GAIN\" (the listener's gain, "
    "0 silent to 1 full) or \"AL_GAIN_LINEAR\" (the same on a linear scale); another name prints an error "
    "and sets nothing.")
{
   const ALenum e = getEnum(argv[1], Float | Set | Listener);
   if (e == -1)
   {
      Con::errorf("alxListenerf: invalid enum name '%s'", argv[1]);
      return;
   }
   alxListenerf(e, dAtof(argv[2]));
}

ConsoleFunction(
    alListener3f, void, 3, 5,
    "alListener3f(ALenum, \"x y z\") or alListener3f(ALenum, x, y, z)Sets the listener's \"AL_POSITION\" or "
    "\"AL_VELOCITY\"; another name prints an error and sets nothing.")
{
   const ALenum e = getEnum(argv[1], Float3 | Set | Listener);
   if (e == -1)
   {
      Con::errorf("alListener3f: invalid enum name '%s'", argv[1]);
      return;
   }
   Point3F p;
   if (argc == 3)
      p = pointFromText(argv[2]);
   else if (argc == 5)
      p = pointFromArgs(argc, argv, 2);
   else
   {
      Con::errorf("alListener3f: wrong number of arguments");
      return;
   }
   // The direct OpenAL call bypasses the alx wrappers, so it holds the audio lock until the
   // function returns.
   Audio::Lock lock;
   OpenAL::alListener3f(e, p.x, p.y, p.z);
}

ConsoleFunction(
    alxGetListenerf, F32, 2, 2,
    "alxGetListenerf(ALenum)Returns a number of the listener, such as \"AL_GAIN\" or \"AL_GAIN_LINEAR\"; 0 "
    "(with an error) for a name it does not know.")
{
   // The mask asks for Source rather than Listener, so AL_PITCH and the other Float source names
   // also pass this lookup and reach alxGetListenerf.
   const ALenum e = getEnum(argv[1], Float | Get | Source);
   if (e == -1)
   {
      Con::errorf("alxGetListenerf: invalid enum name '%s'", argv[1]);
      return 0.0f;
   }
   F32 value = 0.0f;
   alxGetListenerf(e, &value);
   return value;
}

ConsoleFunction(alGetListener3f, const char*, 2, 2,
                "alGetListener3f(ALenum)Returns the listener's \"AL_POSITION\" or \"AL_VELOCITY\" as \"x y "
                "z\"; \"0 0 0\" "
                "(with an error) for another name.")
{
   const ALenum e = getEnum(argv[1], Float3 | Get | Listener);
   if (e == -1)
   {
      Con::errorf("alGetListener3f: invalid enum name '%s'", argv[1]);
      return "0 0 0";
   }
   F32 x = 0.0f, y = 0.0f, z = 0.0f;
   {
      // The inner scope releases the lock before the text is formatted.
      Audio::Lock lock;
      OpenAL::alGetListener3f(e, &x, &y, &z);
   }
   return formatPoint(x, y, z);
}

ConsoleFunction(
    alGetListeneri, S32, 2, 2,
    "alGetListeneri(ALenum)Returns a whole-number value of the listener for the name; 0 (with an error) for "
    "a name it does not know.")
{
   // The mask names Source, so the cone angles and AL_LOOPING pass this lookup and go to
   // alGetListeneri.
   const ALenum e = getEnum(argv[1], Int | Get | Source);
   if (e == -1)
   {
      Con::errorf("alGetListeneri: invalid enum name '%s'", argv[1]);
      return 0;
   }
   ALint value = 0;
   Audio::Lock lock;
   OpenAL::alGetListeneri(e, &value);
   return value;
}

ConsoleFunction(alxGetChannelVolume, F32, 2, 2,
                "(int channel_id)\n\n@param  channel_id  ID of channel to fetch volume from.\n@return Volume of channel.")
{
   const S32 channel = dAtoi(argv[1]);
   // Valid channels run from 0 to Audio::NumChannels - 1.
   if (channel < 0 || channel >= Audio::NumChannels)
   {
      Con::errorf("alxGetChannelVolume: invalid channel '%d'", channel);
      return 0.0f;
   }
   return alxGetChannelVolume(channel);
}

ConsoleFunction(alxSetChannelVolume, bool, 3, 3,
                "(int channel_id, float volume)\n\n@param channel_id  ID of channel to set volume on.\n"
                "@param volume      New volume of channel, from 0.0f-1.0f")
{
   const S32 channel = dAtoi(argv[1]);
   F32 volume = dAtof(argv[2]);
   // The volume is clamped before the channel check, so 1.5 becomes 1.0 and -0.2 becomes 0.0.
   volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
   if (channel < 0 || channel >= Audio::NumChannels)
   {
      Con::errorf("alxSetChannelVolume: channel '%d' out of range [0, %d]", channel, S32(Audio::NumChannels));
      return false;
   }
   alxSetChannelVolume(channel, volume);
   return true;
}

ConsoleFunction(alxGetStreamPosition, F32, 2, 2,
                "alxGetStreamPosition(handle)Returns how far a streamed sound has played, in seconds (a WAV "
                "stream gives -1); -1 when the handle is no "
                "streamed sound.")
{
   const AudioHandle handle = AudioHandle(dAtoi(argv[1]));
   // Handle 0 returns -1 without asking the stream code.
   return handle ? alxGetStreamPosition(handle) : -1.0f;
}

ConsoleFunction(alxGetStreamDuration, F32, 2, 2,
                "alxGetStreamDuration(handle)Returns the length of a streamed sound in seconds; -1 when the "
                "handle is no streamed sound.")
{
   const AudioHandle handle = AudioHandle(dAtoi(argv[1]));
   return handle ? alxGetStreamDuration(handle) : -1.0f;
}

ConsoleFunctionGroupEnd(Audio);
