/*
 * Defines the ParticleData and ParticleEmitterData data blocks: their console fields, their
 * checks, their compact network form and their preloading. On the server, onAdd runs checkFields,
 * which for an emitter also turns the particles text into particle blocks and their ids. packData
 * sends fields in quantised form, sending some only when they differ from a default-constructed
 * block, and the emitter sends the ids. On the client, unpackData reads the fields in the same
 * order, and preload then loads particle textures or resolves the emitter's ids into blocks. The
 * reload console methods rerun the checks and the loading on an existing block.
 */
#include "game/fx/particle.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/fx/particleEmitter.h"
#include "sim/netConnection.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(ParticleData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(
    ParticleData,
    "One kind of particle: how it moves (drag, wind, gravity), how long it lives, and how its texture, "
    "colour and size change over its life. A ParticleEmitterData lists the kinds it ejects.");
ImplementNetworkClass(ParticleEmitterData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, AbstractClassRep::NetEventDirAny);
ConsoleClassDoc(ParticleEmitterData,
                "How an emitter ejects particles: how often, how fast, in which directions around its axis, "
                "and which ParticleData kinds it picks from. Used by emitter nodes, explosions, debris, "
                "splashes, vehicles and projectiles.");

// The type object below is given this variable's address.
S32 TypeParticleEmitterDataPtr = -1;
namespace
{
DataBlockPtrType<ParticleEmitterData> gParticleEmitterDataPtrType(&TypeParticleEmitterDataPtr,
                                                                  "TypeParticleEmitterDataPtr",
                                                                  "ParticleEmitterData");

// The wire leaves out fields equal to these blocks' defaults.
const ParticleData& defaultParticle()
{
   // Built once, on first use, by the constructor, so the sender and the receiver compare against
   // the same defaults. Changing a constructor default changes what a cleared flag means on the
   // wire.
   static ParticleData block;
   return block;
}
const ParticleEmitterData& defaultEmitter()
{
   static ParticleEmitterData block;
   return block;
}

F32 clampF(F32 value, F32 low, F32 high)
{
   // Comparisons with NaN are false, so a NaN comes back unchanged.
   return value < low ? low : (value > high ? high : value);
}

// Non-negative integer limited to what bitCount bits hold.
S32 clampBits(S64 value, S32 bitCount)
{
   // For example, 10 bits give a maximum of 1023. A lifetime of 40000 ms shifted to 1250 is
   // limited to 1023, which a client reads back as 32736 ms.
   const S64 max = (S64(1) << bitCount) - 1;
   return S32(value < 0 ? 0 : (value > max ? max : value));
}
} // namespace

bool Sim::findParticleEmitterData(SimObjectId id, ParticleEmitterData*& out)
{
   return findDataBlockOf(id, out);
}

// ---- ParticleData ---------------------------------------------------------------------------

ParticleData::ParticleData()
    : dragCoefficient(0), windCoefficient(1), gravityCoefficient(0), inheritedVelFactor(0),
      constantAcceleration(0), lifetimeMS(1000), lifetimeVarianceMS(0), spinSpeed(0), spinRandomMin(0),
      spinRandomMax(0), useInvAlpha(false), animateTexture(false), framesPerSec(1), qkAllowLighting(false),
      numFrames(1)
{
   // A null slot ends the name list that packData sends.
   for (S32 i = 0; i < PDC_MAX_TEX; i++)
      animTexName[i] = nullptr;
   for (S32 i = 0; i < PDC_NUM_KEYS; i++)
   {
      colors[i].set(1, 1, 1, 1);
      sizes[i] = 1;
   }
   // With these times, packData stops at key 1 (time 1), so by default only the first two colour
   // and size keys go on the wire.
   times[0] = 0;
   times[1] = 1;
   times[2] = 2;
   times[3] = 2;
}

void ParticleData::initPersistFields()
{
   Parent::initPersistFields();
   addField("dragCoefficient", TypeF32, Offset(dragCoefficient, ParticleData), 1, nullptr,
            "Slows the particle in proportion to its speed (deceleration = speed times this, per second); 0 "
            "to 5, 0 for no drag.");
   addField("windCoefficient", TypeF32, Offset(windCoefficient, ParticleData), 1, nullptr,
            "How strongly the sky's wind acts on the particle: it accelerates by minus the sky's "
            "windVelocity times this, in units/s per second; 0 ignores the wind.");
   addField("gravityCoefficient", TypeF32, Offset(gravityCoefficient, ParticleData), 1, nullptr,
            "Multiple of gravity (a downward pull of 9.81 units/s per second) on the particle, -10 to 10; "
            "negative values make it rise.");
   addField("inheritedVelFactor", TypeF32, Offset(inheritedVelFactor, ParticleData), 1, nullptr,
            "Share of the emitter's own velocity the particle starts with, 0 to 1.");
   addField("constantAcceleration", TypeF32, Offset(constantAcceleration, ParticleData), 1, nullptr,
            "Steady acceleration along the particle's starting velocity, as a multiple of that velocity per "
            "second; negative values slow it.");
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleData), 1, nullptr,
            "How long the particle lives in milliseconds (at least 1; clients receive it rounded down to 32 "
            "ms steps).");
   addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, ParticleData), 1, nullptr,
            "Random spread of lifetimeMS in milliseconds, plus or minus; kept below lifetimeMS.");
   addField("spinSpeed", TypeF32, Offset(spinSpeed, ParticleData), 1, nullptr,
            "Rotation of the particle's picture in degrees per second; negative turns the other way.");
   addField(
       "spinRandomMin", TypeF32, Offset(spinRandomMin, ParticleData), 1, nullptr,
       "Lowest random amount in degrees per second added to spinSpeed for each particle, -1000 to 1000.");
   addField("spinRandomMax", TypeF32, Offset(spinRandomMax, ParticleData), 1, nullptr,
            "Highest random amount in degrees per second added to spinSpeed for each particle, -1000 to "
            "1000; not below spinRandomMin.");
   addField("useInvAlpha", TypeBool, Offset(useInvAlpha, ParticleData), 1, nullptr,
            "Blend the particle over what lies behind it by its alpha (smoke, dust); false adds its colour "
            "to the scene (fire, sparks).");
   addField("animateTexture", TypeBool, Offset(animateTexture, ParticleData), 1, nullptr,
            "Cycle through the animTexName pictures at framesPerSec over the particle's life; false shows "
            "the first picture only.");
   addField("framesPerSec", TypeS32, Offset(framesPerSec, ParticleData), 1, nullptr,
            "Pictures per second of an animated particle, 0 to 200.");
   addField("textureName", TypeFilename, Offset(animTexName, ParticleData), 1, nullptr,
            "The particle's picture, a file in the game's folders; the same slot as animTexName[0].");
   addField("animTexName", TypeFilename, Offset(animTexName, ParticleData), PDC_MAX_TEX, nullptr,
            "Up to 50 pictures of an animated particle, played in order; empty slots are skipped.");
   addField("colors", TypeColorF, Offset(colors, ParticleData), PDC_NUM_KEYS, nullptr,
            "Colour and alpha (each 0 to 1) of the particle at each of the four keys in times; the colour "
            "between two keys is blended.");
   addField("sizes", TypeF32, Offset(sizes, ParticleData), PDC_NUM_KEYS, nullptr,
            "Width of the particle in world units at each of the four keys in times, 0 to 50; blended "
            "between keys.");
   addField("times", TypeF32, Offset(times, ParticleData), PDC_NUM_KEYS, nullptr,
            "When each colour and size key applies, as a share of the particle's life from 0 to 1, rising; "
            "the first key is always 0.");
   addField("qkAllowLighting", TypeBool, Offset(qkAllowLighting, ParticleData), 1, nullptr,
            "Let scene lights light the particle; the current renderer draws particles in their own colour "
            "either way.");
}

// Out-of-range values are corrected with a warning. Lifetime, drag and times are fixed and
// accepted; spin and frame-rate problems return false, which makes onAdd refuse the block. The
// reload console methods ignore the result, so the corrections stay in place.
bool ParticleData::checkFields()
{
   const char* name = getName() ? getName() : "";
   if (dragCoefficient < 0)
   {
      Con::warnf("ParticleData(%s) drag coeff less than 0", name);
      dragCoefficient = 0;
   }
   if (lifetimeMS < 1)
   {
      Con::warnf("ParticleData(%s) lifetime < 1 ms", name);
      lifetimeMS = 1;
   }
   // This keeps the variance below the lifetime, so initializeParticle cannot produce a lifetime
   // under 1 ms. For example, lifetime 1000 with variance 999 gives a shortest lifetime of 1.
   if (lifetimeVarianceMS >= lifetimeMS)
   {
      Con::warnf("ParticleData(%s) lifetimeVariance >= lifetime", name);
      lifetimeVarianceMS = lifetimeMS - 1;
   }
   // The check stops at the first spin problem it finds, so a block with several reports only one.
   if (spinSpeed > 10000 || spinSpeed < -10000)
   {
      Con::warnf("ParticleData(%s) spinSpeed invalid", name);
      return false;
   }
   if (spinRandomMin > 10000 || spinRandomMin < -10000)
   {
      Con::warnf("ParticleData(%s) spinRandomMin invalid", name);
      spinRandomMin = -360;
      return false;
   }
   if (spinRandomMin > spinRandomMax)
   {
      Con::warnf("ParticleData(%s) spinRandomMin greater than spinRandomMax", name);
      // This mirrors the minimum below the maximum by the same gap: min 50 and max 10 become min
      // -30.
      spinRandomMin = spinRandomMax - (spinRandomMin - spinRandomMax);
      return false;
   }
   if (spinRandomMax > 10000 || spinRandomMax < -10000)
   {
      Con::warnf("ParticleData(%s) spinRandomMax invalid", name);
      spinRandomMax = 360;
      return false;
   }
   if (numFrames > PDC_MAX_TEX)
   {
      Con::warnf("ParticleData(%s) numFrames invalid", name);
      numFrames = PDC_MAX_TEX;
      return false;
   }
   // The unsigned cast makes a negative rate compare as huge, so negative rates are caught too.
   if (U32(framesPerSec) > 200)
   {
      Con::warnf("ParticleData(%s) framesPerSec invalid", name);
      framesPerSec = 20;
      return false;
   }
   // Key 0 is forced to 0 and each later key is raised to at least the one before it, so {0, 0.5,
   // 0.3, 1} becomes {0, 0.5, 0.5, 1}.
   times[0] = 0;
   for (S32 i = 1; i < PDC_NUM_KEYS; i++)
      if (times[i] < times[i - 1])
      {
         Con::warnf("ParticleData(%s) times[%d] < times[%d]", name, i, i - 1);
         times[i] = times[i - 1];
      }
   return true;
}

bool ParticleData::onAdd()
{
   if (!Parent::onAdd()) return false;
   return checkFields();
}

// unpackData must read fields in exactly this order and at these widths. Drag is sent as a share
// of 5 and gravity as a signed share of 10, so values outside 0..5 and -10..10 arrive at the
// limit.
void ParticleData::packData(BitStream* stream)
{
   const ParticleData& def = defaultParticle();
   stream->writeUnitFloat(clampF(dragCoefficient / 5, 0, 1), 10);
   if (stream->writeFlag(windCoefficient != def.windCoefficient)) stream->write(windCoefficient);
   stream->writeSignedUnitFloat(clampF(gravityCoefficient / 10, -1, 1), 12);
   stream->writeUnitFloat(clampF(inheritedVelFactor, 0, 1), 9);
   if (stream->writeFlag(constantAcceleration != def.constantAcceleration))
      stream->write(constantAcceleration);
   // Lifetimes travel in 32 ms steps: 1000 ms is sent as 31 and read as 992 ms.
   stream->writeInt(clampBits(lifetimeMS >> 5, 10), 10);
   stream->writeInt(clampBits(lifetimeVarianceMS >> 5, 10), 10);
   if (stream->writeFlag(spinSpeed != def.spinSpeed)) stream->write(spinSpeed);
   if (stream->writeFlag(spinRandomMin != def.spinRandomMin || spinRandomMax != def.spinRandomMax))
   {
      // Offsetting by 1000 makes the values non-negative for 11 bits. -360 is sent as 640, and the
      // S64 cast drops any fraction.
      stream->writeInt(clampBits(S64(spinRandomMin + 1000), 11), 11);
      stream->writeInt(clampBits(S64(spinRandomMax + 1000), 11), 11);
   }
   stream->writeFlag(useInvAlpha);

   // The count is the number of keys up to and including the first of keys 0 to 2 whose time
   // reaches 1, or all four. It goes on the wire as count - 1 in 2 bits.
   S32 count = PDC_NUM_KEYS;
   for (S32 i = 0; i < PDC_NUM_KEYS - 1; i++)
      if (times[i] >= 1.0f)
      {
         count = i + 1;
         break;
      }
   stream->writeInt(count - 1, 2);
   for (S32 i = 0; i < count; i++)
   {
      stream->writeUnitFloat(clampF(colors[i].red, 0, 1), 7);
      stream->writeUnitFloat(clampF(colors[i].green, 0, 1), 7);
      stream->writeUnitFloat(clampF(colors[i].blue, 0, 1), 7);
      stream->writeUnitFloat(clampF(colors[i].alpha, 0, 1), 7);
      // Size is sent as a share of 50, in 14 bits.
      stream->writeUnitFloat(clampF(sizes[i] / 50, 0, 1), 14);
      stream->writeUnitFloat(clampF(times[i], 0, 1), 8);
   }

   // Names are counted only up to the first null slot, so a name after a gap is not sent.
   S32 names = 0;
   while (names < PDC_MAX_TEX && animTexName[names])
      names++;
   stream->writeInt(names, 6);
   for (S32 i = 0; i < names; i++)
      stream->writeString(animTexName[i]);
   stream->writeFlag(qkAllowLighting);
}

// Each field behind a cleared flag is first reset to the default block's value. Keys past the
// received count keep whatever this block already held.
void ParticleData::unpackData(BitStream* stream)
{
   const ParticleData& def = defaultParticle();
   dragCoefficient = stream->readUnitFloat(10) * 5;
   windCoefficient = def.windCoefficient;
   if (stream->readFlag()) stream->read(&windCoefficient);
   gravityCoefficient = stream->readSignedUnitFloat(12) * 10;
   inheritedVelFactor = stream->readUnitFloat(9);
   constantAcceleration = def.constantAcceleration;
   if (stream->readFlag()) stream->read(&constantAcceleration);
   // The shift restores milliseconds, always a multiple of 32.
   lifetimeMS = stream->readInt(10) << 5;
   lifetimeVarianceMS = stream->readInt(10) << 5;
   spinSpeed = def.spinSpeed;
   if (stream->readFlag()) stream->read(&spinSpeed);
   spinRandomMin = def.spinRandomMin;
   spinRandomMax = def.spinRandomMax;
   if (stream->readFlag())
   {
      spinRandomMin = F32(stream->readInt(11) - 1000);
      spinRandomMax = F32(stream->readInt(11) - 1000);
   }
   useInvAlpha = stream->readFlag();

   const S32 count = stream->readInt(2) + 1;
   for (S32 i = 0; i < count; i++)
   {
      colors[i].red = stream->readUnitFloat(7);
      colors[i].green = stream->readUnitFloat(7);
      colors[i].blue = stream->readUnitFloat(7);
      colors[i].alpha = stream->readUnitFloat(7);
      sizes[i] = stream->readUnitFloat(14) * 50;
      times[i] = stream->readUnitFloat(8);
   }

   // Six bits can say 63; the block holds 50 names.
   const S32 names = stream->readInt(6);
   if (names > PDC_MAX_TEX)
   {
      NetConnection::setLastError("Invalid packet.");
      return;
   }
   // If a name is rejected, reading stops there: later slots and qkAllowLighting keep their
   // earlier values.
   for (S32 i = 0; i < names; i++)
   {
      InternedString texture = stream->readInternedString(true);
      // A peer's name must not reach outside the resource tree.
      if (texture && texture[0] && !ResourceManager::isSafeFileName(texture))
      {
         NetConnection::setLastError("Invalid packet.");
         return;
      }
      animTexName[i] = texture;
   }
   // Clearing the remaining slots stops names from an earlier, longer list from lingering.
   for (S32 i = names; i < PDC_MAX_TEX; i++)
      animTexName[i] = nullptr;
   qkAllowLighting = stream->readFlag();
}

// numFrames counts only the non-empty names, but each texture keeps the index of its name slot. A
// failure does not stop the loop, and errorBuffer ends up naming only the last missing texture.
bool ParticleData::loadTextures(char errorBuffer[PreloadErrorBufferSize])
{
   bool loaded = true;
   numFrames = 0;
   for (S32 i = 0; i < PDC_MAX_TEX; i++)
   {
      if (!animTexName[i] || !animTexName[i][0]) continue;
      numFrames++;
      if (!textures[i].set(animTexName[i], HeldMipTexture, false))
      {
         std::snprintf(errorBuffer, PreloadErrorBufferSize, "Missing particle texture: %s", animTexName[i]);
         loaded = false;
      }
   }
   return loaded;
}

bool ParticleData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   // The server loads no textures; it only checks the names before they are sent.
   if (server) return ResourceManager::checkSentFileNames("ParticleData", animTexName, PDC_MAX_TEX, errorBuffer,
                                                          PreloadErrorBufferSize);
   return loadTextures(errorBuffer);
}

// The particle's vel is expected to already hold its ejection velocity. The inherited share is
// added first, so the constant acceleration also scales the inherited part.
void ParticleData::initializeParticle(Particle* particle, const Point3F& inheritVelocity)
{
   particle->dataBlock = this;
   particle->vel += inheritVelocity * inheritedVelFactor;
   particle->acc = particle->vel * constantAcceleration;
   particle->totalLifetime = U32(lifetimeMS);
   if (lifetimeVarianceMS != 0)
   {
      // The spread holds 2v + 1 values, so the modulo minus v gives -v to +v: v = 100 gives 201
      // values and an offset from -100 to 100. Adding a negative offset to the U32 lifetime wraps
      // back to the correct result.
      const U32 spread = U32(2 * lifetimeVarianceMS + 1);
      particle->totalLifetime += S32(gParticleRandom.nextInt() % spread) - lifetimeVarianceMS;
   }
   particle->spinSpeed =
       spinSpeed + spinRandomMin + gParticleRandom.randF() * (spinRandomMax - spinRandomMin);
}

ConsoleMethod(ParticleData, reload, void, 2, 2, "(void)Reloads this particle")
{
   // The result of checkFields is ignored, so corrections apply even when the block would be
   // refused, and any texture error is thrown away with the local buffer.
   object->checkFields();
   char error[SimDataBlock::PreloadErrorBufferSize] = "";
   object->loadTextures(error);
}

// ---- ParticleEmitterData -------------------------------------------------------------------

ParticleEmitterData::ParticleEmitterData()
    : ejectionPeriodMS(100), periodVarianceMS(0), ejectionVelocity(2), velocityVariance(1), ejectionOffset(0),
      thetaMin(0), thetaMax(90), phiReferenceVel(0), phiVariance(360), overrideAdvance(false),
      orientParticles(false), orientOnVelocity(true), particleString(nullptr), lifetimeMS(0),
      lifetimeVarianceMS(0), useEmitterSizes(false), useEmitterColors(false)
{
}

void ParticleEmitterData::initPersistFields()
{
   Parent::initPersistFields();
   addField("ejectionPeriodMS", TypeS32, Offset(ejectionPeriodMS, ParticleEmitterData), 1, nullptr,
            "Milliseconds between two particles, 1 to 1023.");
   addField("periodVarianceMS", TypeS32, Offset(periodVarianceMS, ParticleEmitterData), 1, nullptr,
            "Random spread of ejectionPeriodMS in milliseconds, plus or minus; kept below ejectionPeriodMS.");
   addField("ejectionVelocity", TypeF32, Offset(ejectionVelocity, ParticleEmitterData), 1, nullptr,
            "Speed of a new particle in units per second, 0 or more.");
   addField(
       "velocityVariance", TypeF32, Offset(velocityVariance, ParticleEmitterData), 1, nullptr,
       "Random spread of ejectionVelocity in units per second, plus or minus; at most ejectionVelocity.");
   addField("ejectionOffset", TypeF32, Offset(ejectionOffset, ParticleEmitterData), 1, nullptr,
            "Distance in units from the emitter, along its ejection direction, at which a particle starts.");
   addField("thetaMin", TypeF32, Offset(thetaMin, ParticleEmitterData), 1, nullptr,
            "Least angle in degrees between a particle's direction and the emitter's axis, 0 to 180.");
   addField("thetaMax", TypeF32, Offset(thetaMax, ParticleEmitterData), 1, nullptr,
            "Greatest angle in degrees between a particle's direction and the emitter's axis, 0 to 180; 90 "
            "sprays over a half sphere, 180 over a whole one.");
   addField("phiReferenceVel", TypeF32, Offset(phiReferenceVel, ParticleEmitterData), 1, nullptr,
            "Degrees per second by which the ejection direction turns around the emitter's axis, for "
            "spiralling streams.");
   addField("phiVariance", TypeF32, Offset(phiVariance, ParticleEmitterData), 1, nullptr,
            "Random spread in degrees, 0 to 360, of the ejection direction around the emitter's axis; 360 "
            "spreads it all round.");
   addField("overrideAdvance", TypeBool, Offset(overrideAdvance, ParticleEmitterData), 1, nullptr,
            "Start every particle ejected during a frame at its ejection point, rather than moving it on by "
            "the rest of the frame.");
   addField("orientParticles", TypeBool, Offset(orientParticles, ParticleEmitterData), 1, nullptr,
            "Draw each particle as a strip along its direction instead of a picture facing the camera.");
   addField("orientOnVelocity", TypeBool, Offset(orientOnVelocity, ParticleEmitterData), 1, nullptr,
            "With orientParticles, align a particle with its current velocity; false keeps the direction it "
            "was ejected in.");
   addField(
       "particles", TypeString, Offset(particleString, ParticleEmitterData), 1, nullptr,
       "Names of the ParticleData kinds to eject, separated by spaces, at most 255 characters; each "
       "particle picks one at random. Names not found are skipped with a warning; empty, too long or "
       "none found refuses the data block.");
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleEmitterData), 1, nullptr,
            "Time in milliseconds after which the emitter stops ejecting; 0 ejects for ever.");
   addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, ParticleEmitterData), 1, nullptr,
            "Random spread of lifetimeMS in milliseconds, plus or minus; at most lifetimeMS.");
   addField(
       "useEmitterSizes", TypeBool, Offset(useEmitterSizes, ParticleEmitterData), 1, nullptr,
       "Use the sizes its owner gives the emitter (debris trails do) instead of those of the particles; "
       "where no owner gives any (a ParticleEmitterNode, an explosion) every size is 1.");
   addField("useEmitterColors", TypeBool, Offset(useEmitterColors, ParticleEmitterData), 1, nullptr,
            "Use the colours its owner gives the emitter (ground dust takes the terrain's colours) instead "
            "of those of the particles; where no owner gives any (a ParticleEmitterNode, an explosion) "
            "particles are opaque white.");
}

// This fixes numeric ranges with warnings and then builds particleDataBlocks and dataBlockIds from
// the particles text. It returns false when there is no usable text or no block is found; a client
// copy without text passes as long as it has ids from the wire.
bool ParticleEmitterData::checkFields()
{
   const char* name = getName() ? getName() : "";
   if (ejectionPeriodMS < 1)
   {
      Con::warnf("ParticleEmitterData(%s) period < 1 ms", name);
      ejectionPeriodMS = 1;
   }
   // Keeping the period variance below the period means a randomised period never drops to zero or
   // below.
   if (periodVarianceMS >= ejectionPeriodMS)
   {
      Con::warnf("ParticleEmitterData(%s) periodVariance >= period", name);
      periodVarianceMS = ejectionPeriodMS - 1;
   }
   if (ejectionVelocity < 0)
   {
      Con::warnf("ParticleEmitterData(%s) ejectionVelocity < 0.0f", name);
      ejectionVelocity = 0;
   }
   if (velocityVariance > ejectionVelocity)
   {
      Con::warnf("ParticleEmitterData(%s) velocityVariance > ejectionVelocity", name);
      velocityVariance = ejectionVelocity;
   }
   if (ejectionOffset < 0)
   {
      Con::warnf("ParticleEmitterData(%s) ejectionOffset < 0", name);
      ejectionOffset = 0;
   }
   if (thetaMin < 0)
   {
      Con::warnf("ParticleEmitterData(%s) thetaMin < 0.0", name);
      thetaMin = 0;
   }
   if (thetaMax > 180)
   {
      Con::warnf("ParticleEmitterData(%s) thetaMax > 180.0", name);
      thetaMax = 180;
   }
   if (thetaMin > thetaMax)
   {
      Con::warnf("ParticleEmitterData(%s) thetaMin > thetaMax", name);
      thetaMin = thetaMax;
   }
   // An out-of-range value goes to the nearer limit: -10 becomes 0 and 400 becomes 360.
   if (phiVariance < 0 || phiVariance > 360)
   {
      Con::warnf("ParticleEmitterData(%s) invalid phiVariance", name);
      phiVariance = phiVariance < 0 ? 0 : 360;
   }
   if (!particleString)
   {
      // A client copy has the ids from the wire and no text.
      if (dataBlockIds.empty())
      {
         Con::warnf("ParticleEmitterData(%s) no particleString, invalid datablock", name);
         return false;
      }
   }
   else if (!particleString[0])
   {
      Con::warnf("ParticleEmitterData(%s) no particleString, invalid datablock", name);
      return false;
   }
   else if (std::strlen(particleString) > 255)
   {
      Con::errorf("ParticleEmitterData(%s) particle string too long [> 255 chars]", name);
      return false;
   }
   // The unsigned casts make a negative variance compare as huge, so variance -5 with lifetime
   // 1000 becomes 1000.
   if (U32(lifetimeVarianceMS) > U32(lifetimeMS))
   {
      Con::warnf("ParticleEmitterData(%s) lifetimeVarianceMS >= lifetimeMS", name);
      lifetimeVarianceMS = lifetimeMS;
   }
   // A copy without text keeps the ids it received; they are resolved later by resolveParticles.
   if (!particleString) return true;

   // strtok writes into its buffer, so the names are copied first. The length check above keeps
   // the copy whole, and the pointers in list point into words, which lives only inside this
   // function.
   char words[256];
   std::snprintf(words, sizeof(words), "%s", particleString);
   Vector<const char*> list;
   for (char* word = std::strtok(words, " \t"); word; word = std::strtok(nullptr, " \t"))
      list.push_back(word);
   // This is reached when the text holds only spaces and tabs.
   if (list.empty())
   {
      Con::warnf("ParticleEmitterData(%s) invalid particles string.  No datablocks found", name);
      return false;
   }
   // Both lists are rebuilt from scratch so that a reload does not duplicate entries. The ids
   // follow the order of the names that were found.
   particleDataBlocks.clear();
   dataBlockIds.clear();
   for (const char* word : list)
   {
      // An object that has the name but is not a ParticleData counts as not found.
      ParticleData* block = dynamic_cast<ParticleData*>(Sim::findObject(word));
      if (!block)
      {
         Con::warnf("ParticleEmitterData(%s) unable to find particle datablock: %s", name, word);
         continue;
      }
      particleDataBlocks.push_back(block);
      dataBlockIds.push_back(block->getId());
   }
   if (particleDataBlocks.empty())
   {
      Con::warnf("ParticleEmitterData(%s) unable to find any particle datablocks", name);
      return false;
   }
   return true;
}

bool ParticleEmitterData::onAdd()
{
   if (!Parent::onAdd()) return false;
   return checkFields();
}

// Velocities and the offset are sent in hundredths, so 16 bits reach 655.35 and the variance's 14
// bits reach 163.83. Angles are cut to whole degrees, and a negative value is sent as 0.
void ParticleEmitterData::packData(BitStream* stream)
{
   Parent::packData(stream);
   const ParticleEmitterData& def = defaultEmitter();
   stream->writeInt(clampBits(ejectionPeriodMS, 10), 10);
   stream->writeInt(clampBits(periodVarianceMS, 10), 10);
   stream->writeInt(clampBits(S64(ejectionVelocity * 100), 16), 16);
   stream->writeInt(clampBits(S64(velocityVariance * 100), 14), 14);
   if (stream->writeFlag(ejectionOffset != def.ejectionOffset))
      stream->writeInt(clampBits(S64(ejectionOffset * 100), 16), 16);
   stream->writeInt(clampBits(S64(thetaMin), 8), 8);
   stream->writeInt(clampBits(S64(thetaMax), 8), 8);
   if (stream->writeFlag(phiReferenceVel != def.phiReferenceVel))
      stream->writeInt(clampBits(S64(phiReferenceVel), 9), 9);
   if (stream->writeFlag(phiVariance != def.phiVariance)) stream->writeInt(clampBits(S64(phiVariance), 9), 9);
   stream->writeFlag(overrideAdvance);
   stream->writeFlag(orientParticles);
   stream->writeFlag(orientOnVelocity);
   // A lifetime of 0 (eject for ever) stays 0 through the 32 ms steps.
   stream->writeInt(clampBits(U32(lifetimeMS) >> 5, 10), 10);
   stream->writeInt(clampBits(U32(lifetimeVarianceMS) >> 5, 10), 10);
   stream->writeFlag(useEmitterSizes);
   stream->writeFlag(useEmitterColors);
   // The count and each id are sent at full width, which is what the size check in unpackData
   // relies on.
   stream->write(U32(dataBlockIds.size()));
   for (U32 id : dataBlockIds)
      stream->write(id);
}

// This reads in the same order and at the same widths as packData, and turns the hundredths and 32
// ms steps back into values.
void ParticleEmitterData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   const ParticleEmitterData& def = defaultEmitter();
   ejectionPeriodMS = stream->readInt(10);
   periodVarianceMS = stream->readInt(10);
   ejectionVelocity = F32(stream->readInt(16)) / 100.0f;
   velocityVariance = F32(stream->readInt(14)) / 100.0f;
   ejectionOffset = stream->readFlag() ? F32(stream->readInt(16)) / 100.0f : def.ejectionOffset;
   thetaMin = F32(stream->readInt(8));
   thetaMax = F32(stream->readInt(8));
   phiReferenceVel = stream->readFlag() ? F32(stream->readInt(9)) : def.phiReferenceVel;
   phiVariance = stream->readFlag() ? F32(stream->readInt(9)) : def.phiVariance;
   overrideAdvance = stream->readFlag();
   orientParticles = stream->readFlag();
   orientOnVelocity = stream->readFlag();
   lifetimeMS = stream->readInt(10) << 5;
   lifetimeVarianceMS = stream->readInt(10) << 5;
   useEmitterSizes = stream->readFlag();
   useEmitterColors = stream->readFlag();

   U32 count = 0;
   stream->read(&count);
   // Each id takes 32 bits: a count the packet cannot hold is a lie.
   if (count > U32(stream->getReadBitsLeft()) / 32)
   {
      NetConnection::setLastError("Invalid packet.");
      return;
   }
   // The vector is sized only after the count has passed the check, so a false count cannot cause
   // a huge allocation.
   dataBlockIds.setSize(count);
   for (U32 i = 0; i < count; i++)
      stream->read(&dataBlockIds[i]);
}

// This turns the ids received or built by checkFields into blocks. preload calls it on the client,
// after the data blocks have arrived. Ids that are not found are skipped with a warning, so the
// list can come out shorter than the ids.
void ParticleEmitterData::resolveParticles()
{
   particleDataBlocks.clear();
   for (U32 id : dataBlockIds)
   {
      ParticleData* block = dynamic_cast<ParticleData*>(SimDataBlock::findById(id));
      if (!block)
      {
         Con::warnf("ParticleEmitterData(%s) unable to find particle datablock: %d",
                    getName() ? getName() : "", S32(id));
         continue;
      }
      particleDataBlocks.push_back(block);
   }
}

void ParticleEmitterData::gatherHeldDataBlocks(Vector<SimObject*>& blocks)
{
   Parent::gatherHeldDataBlocks(blocks);
   // Each resolved particle block is reported along with the blocks the parent adds.
   for (ParticleData* block : particleDataBlocks)
      blocks.push_back(block);
}

bool ParticleEmitterData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer)) return false;
   resolveParticles();
   return true;
}

ConsoleMethod(ParticleEmitterData, reload, void, 2, 2, "(void)Reloads this emitter")
{
   // On a copy with text, this rebuilds the ids from the text and then looks them up. On a client
   // copy without text, checkFields keeps the received ids and resolveParticles looks them up
   // again. The result of checkFields is ignored.
   object->checkFields();
   object->resolveParticles();
}
