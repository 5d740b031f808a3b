#ifndef AUDIO_AUDIOOPENAL_H
#define AUDIO_AUDIOOPENAL_H

// The OpenAL library is not linked: it is loaded when the sound driver
// starts and called only through this table of entry points. While no
// library is bound every entry is a harmless default, so the sound layer
// runs without sound hardware.

#include "platform/types.h"

typedef char ALboolean;
typedef char ALchar;
typedef S32 ALint;
typedef U32 ALuint;
typedef S32 ALsizei;
typedef S32 ALenum;
typedef F32 ALfloat;
typedef F64 ALdouble;
typedef void ALvoid;
typedef char ALCboolean;
typedef char ALCchar;
typedef S32 ALCint;
typedef S32 ALCenum;
struct ALCdevice;
struct ALCcontext;

enum : ALenum
{
   AL_NONE = 0,
   AL_FALSE = 0,
   AL_TRUE = 1,
   AL_SOURCE_RELATIVE = 0x0202,
   AL_CONE_INNER_ANGLE = 0x1001,
   AL_CONE_OUTER_ANGLE = 0x1002,
   AL_PITCH = 0x1003,
   AL_POSITION = 0x1004,
   AL_DIRECTION = 0x1005,
   AL_VELOCITY = 0x1006,
   AL_LOOPING = 0x1007,
   AL_BUFFER = 0x1009,
   AL_GAIN = 0x100A,
   AL_ORIENTATION = 0x100F,
   AL_SOURCE_STATE = 0x1010,
   AL_PLAYING = 0x1012,
   AL_STOPPED = 0x1014,
   AL_BUFFERS_QUEUED = 0x1015,
   AL_BUFFERS_PROCESSED = 0x1016,
   AL_REFERENCE_DISTANCE = 0x1020,
   AL_CONE_OUTER_GAIN = 0x1022,
   AL_MAX_DISTANCE = 0x1023,
   AL_FORMAT_MONO8 = 0x1100,
   AL_FORMAT_MONO16 = 0x1101,
   AL_FORMAT_STEREO8 = 0x1102,
   AL_FORMAT_STEREO16 = 0x1103,
   AL_FREQUENCY = 0x2001,
   AL_BITS = 0x2002,
   AL_CHANNELS = 0x2003,
   AL_SIZE = 0x2004,
   AL_NO_ERROR = 0,
   AL_INVALID_ENUM = 0xA002,
   AL_INVALID_OPERATION = 0xA004,
   AL_VENDOR = 0xB001,
   AL_VERSION = 0xB002,
   AL_RENDERER = 0xB003,
   AL_EXTENSIONS = 0xB004,
   AL_DISTANCE_MODEL = 0xD000,
   AL_INVERSE_DISTANCE = 0xD001,
   // The sound layer's own: AL_GAIN in linear volume units.
   AL_GAIN_LINEAR = 0xFF01,
   ALC_INVALID_DEVICE = 0xA001,
};

// name, return type, parameter list; in lookup order.
#define OPENAL_CORE_ENTRIES(X)                                                   \
   X(alEnable, void, (ALenum))                                                  \
   X(alDisable, void, (ALenum))                                                 \
   X(alIsEnabled, ALboolean, (ALenum))                                          \
   X(alGetBoolean, ALboolean, (ALenum))                                         \
   X(alGetInteger, ALint, (ALenum))                                             \
   X(alGetFloat, ALfloat, (ALenum))                                             \
   X(alGetDouble, ALdouble, (ALenum))                                           \
   X(alGetBooleanv, void, (ALenum, ALboolean*))                                 \
   X(alGetIntegerv, void, (ALenum, ALint*))                                     \
   X(alGetFloatv, void, (ALenum, ALfloat*))                                     \
   X(alGetDoublev, void, (ALenum, ALdouble*))                                   \
   X(alGetString, const ALchar*, (ALenum))                                      \
   X(alGetError, ALenum, ())                                                    \
   X(alIsExtensionPresent, ALboolean, (const ALchar*))                          \
   X(alGetProcAddress, void*, (const ALchar*))                                  \
   X(alGetEnumValue, ALenum, (const ALchar*))                                   \
   X(alListeneri, void, (ALenum, ALint))                                        \
   X(alListenerf, void, (ALenum, ALfloat))                                      \
   X(alListener3f, void, (ALenum, ALfloat, ALfloat, ALfloat))                   \
   X(alListenerfv, void, (ALenum, const ALfloat*))                              \
   X(alGetListeneri, void, (ALenum, ALint*))                                    \
   X(alGetListenerf, void, (ALenum, ALfloat*))                                  \
   X(alGetListener3f, void, (ALenum, ALfloat*, ALfloat*, ALfloat*))             \
   X(alGetListenerfv, void, (ALenum, ALfloat*))                                 \
   X(alGenSources, void, (ALsizei, ALuint*))                                    \
   X(alDeleteSources, void, (ALsizei, const ALuint*))                           \
   X(alIsSource, ALboolean, (ALuint))                                           \
   X(alSourcei, void, (ALuint, ALenum, ALint))                                  \
   X(alSourcef, void, (ALuint, ALenum, ALfloat))                                \
   X(alSource3f, void, (ALuint, ALenum, ALfloat, ALfloat, ALfloat))             \
   X(alSourcefv, void, (ALuint, ALenum, const ALfloat*))                        \
   X(alGetSourcei, void, (ALuint, ALenum, ALint*))                              \
   X(alGetSourcef, void, (ALuint, ALenum, ALfloat*))                            \
   X(alGetSourcefv, void, (ALuint, ALenum, ALfloat*))                           \
   X(alSourcePlayv, void, (ALsizei, const ALuint*))                             \
   X(alSourcePausev, void, (ALsizei, const ALuint*))                            \
   X(alSourceStopv, void, (ALsizei, const ALuint*))                             \
   X(alSourceRewindv, void, (ALsizei, const ALuint*))                           \
   X(alSourcePlay, void, (ALuint))                                              \
   X(alSourcePause, void, (ALuint))                                             \
   X(alSourceStop, void, (ALuint))                                              \
   X(alSourceRewind, void, (ALuint))                                            \
   X(alGenBuffers, void, (ALsizei, ALuint*))                                    \
   X(alDeleteBuffers, void, (ALsizei, const ALuint*))                           \
   X(alIsBuffer, ALboolean, (ALuint))                                           \
   X(alBufferData, void, (ALuint, ALenum, const ALvoid*, ALsizei, ALsizei))     \
   X(alGetBufferi, void, (ALuint, ALenum, ALint*))                              \
   X(alGetBufferf, void, (ALuint, ALenum, ALfloat*))                            \
   X(alSourceQueueBuffers, void, (ALuint, ALsizei, const ALuint*))              \
   X(alSourceUnqueueBuffers, void, (ALuint, ALsizei, ALuint*))                  \
   X(alDistanceModel, void, (ALenum))                                           \
   X(alDopplerFactor, void, (ALfloat))                                          \
   X(alDopplerVelocity, void, (ALfloat))                                        \
   X(alcOpenDevice, ALCdevice*, (const ALCchar*))                               \
   X(alcCloseDevice, ALCboolean, (ALCdevice*))                                  \
   X(alcCreateContext, ALCcontext*, (ALCdevice*, const ALCint*))                \
   X(alcMakeContextCurrent, ALCboolean, (ALCcontext*))                          \
   X(alcProcessContext, void, (ALCcontext*))                                    \
   X(alcGetCurrentContext, ALCcontext*, ())                                     \
   X(alcGetContextsDevice, ALCdevice*, (ALCcontext*))                           \
   X(alcSuspendContext, void, (ALCcontext*))                                    \
   X(alcDestroyContext, void, (ALCcontext*))                                    \
   X(alcGetError, ALCenum, (ALCdevice*))

#define OPENAL_EXTENSION_ENTRIES(X)                                              \
   X(EAXSet, ALenum, (const void*, ALuint, ALuint, void*, ALuint))              \
   X(EAXGet, ALenum, (const void*, ALuint, ALuint, void*, ALuint))

// Namespaced so the table never stands in for the library's own exports.
namespace OpenAL
{
#define OPENAL_DECLARE_ENTRY(name, ret, params) \
   typedef ret(*name##_fn) params;              \
   extern name##_fn name;
   OPENAL_CORE_ENTRIES(OPENAL_DECLARE_ENTRY)
   OPENAL_EXTENSION_ENTRIES(OPENAL_DECLARE_ENTRY)
#undef OPENAL_DECLARE_ENTRY

   // Loads the library and looks up every entry; false (table at its
   // defaults) when the library or a core entry is missing. A missing
   // extension entry keeps its default and is only noted.
   bool bind();
   // Prints a line for each extension entry the bind did not find, once;
   // called when the driver has started on the library.
   void reportMissingExtensions();
   // Frees the library and restores every default.
   void unbind();
   bool isBound();

   // Test hooks: the library's system name, and the lookup used for core
   // names (null restores the platform's).
   void setLibraryName(const char* name);
   typedef void* (*SymbolResolver)(void* library, const char* name);
   void setSymbolResolver(SymbolResolver resolver);
}

#endif
