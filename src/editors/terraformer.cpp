// The terrain generator object: registers, settings, images and files, the
// mission terrain, the camera, the preview and the console interface.

#include "editors/terraformer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/numericUtils.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "gui/editor/guiTerrPreviewCtrl.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(Terraformer);
ConsoleClassDoc(Terraformer, "The terrain generator: numbered height maps that scripts fill with noise, "
                             "transform, erode, turn into masks, save and load as images or raw files, write "
                             "into the mission's terrain and show in a preview control.");

// ---- registers ----------------------------------------------------------------

Heightfield::Heightfield(S32 number, U32 edge) : registerNumber(number), mask(0), shift(0)
{
   // The register is sized and zero-filled through resize, so a new register starts cleared at the
   // edge it is given.
   resize(edge);
}

// Derives the addressing for val: mask keeps a coordinate's low bits and shift is the smallest
// power with 1 << shift >= edge. For edge 256, mask is 255 and shift 8, so cell (3, 2) sits at 3 +
// 512 = 515.
void Heightfield::resize(U32 edge)
{
   mask = edge - 1;
   shift = 0;
   while ((1u << shift) < edge)
      shift++;
   // assign replaces the whole contents, so a resize drops every old height and leaves edge * edge
   // zeros, even when the edge is unchanged.
   data.assign(size_t(edge) * edge, 0.0f);
}

void Heightfield::clear()
{
   // Keeps the size and only zeroes the heights, unlike resize.
   std::fill(data.begin(), data.end(), 0.0f);
}

Terraformer::Terraformer() {}

// The object owns every register that lookup created, in both lists, and frees them here.
Terraformer::~Terraformer()
{
   for (Heightfield* field : mRegisters)
      delete field;
   for (Heightfield* field : mScratch)
      delete field;
}

bool Terraformer::setTerrainInfo(S32 blockSize, F32 tileSize, F32 minHeight, F32 heightRange,
                                 F32 waterPercent)
{
   // The four float settings are stored before the block size is checked, so a call rejected below
   // still changes them.
   mTileSize = tileSize;
   mMinHeight = minHeight;
   mHeightRange = heightRange;
   mWaterPercent = waterPercent;
   // The mask must stay inside the register: a size of 0 or less has none.
   if (blockSize < 1 || blockSize > MaxBlockSize)
   {
      Con::errorf("Terraformer::setTerrainInfo - block size %d is outside 1..%d.", blockSize,
                  S32(MaxBlockSize));
      return false;
   }
   mBlockSize = blockSize;
   // The coordinate mask comes from the block size, while the registers use the rounded-up edge;
   // for a block size of 256 both give 255 and 256.
   mMask = U32(blockSize - 1);
   const U32 edge = nextPowerOfTwo(U32(blockSize));
   // Registers are resized only when the edge actually changes, and resize zeroes them, so
   // changing the edge clears the contents of every register and scratch register.
   if (edge != mEdge)
   {
      // Every register follows the edge length, or operations would walk
      // off the old, smaller ones.
      mEdge = edge;
      for (Heightfield* field : mRegisters)
         field->resize(edge);
      for (Heightfield* field : mScratch)
         field->resize(edge);
   }
   return true;
}

// Linear search by number; a number not yet in the list gets a new zeroed register at the current
// edge, appended and owned by this object. Registers and scratch registers are separate lists, so
// the same number names two different fields.
Heightfield* Terraformer::lookup(Vector<Heightfield*>& list, S32 number)
{
   for (Heightfield* field : list)
      if (field->registerNumber == number) return field;
   Heightfield* field = new Heightfield(number, mEdge);
   list.push_back(field);
   return field;
}

Heightfield* Terraformer::getRegister(S32 number)
{
   return lookup(mRegisters, number);
}

Heightfield* Terraformer::getScratchRegister(S32 number)
{
   return lookup(mScratch, number);
}

void Terraformer::copyRegister(const Heightfield* src, Heightfield* dst)
{
   // Copies only the heights; both registers are expected to share the current edge, and copying a
   // register onto itself does nothing.
   if (src != dst) dst->data = src->data;
}

void Terraformer::getMinMax(const Heightfield* field, F32* min, F32* max) const
{
   // Starts from the first cell, so no sentinel value is needed for the running minimum and
   // maximum.
   F32 lo = field->data[0], hi = field->data[0];
   for (F32 h : field->data)
   {
      if (h < lo) lo = h;
      if (h > hi) hi = h;
   }
   *min = lo;
   *max = hi;
}

void Terraformer::getNeighbours(const Heightfield* field, S32 x, S32 y, F32 out[9]) const
{
   S32 k = 0;
   // Offsets wrap through mMask. At x = 0 with a mask of 255, dx = -1 gives U32(-1) & 255 = 255,
   // the opposite edge of the register.
   for (S32 dy = -1; dy <= 1; dy++)
      for (S32 dx = -1; dx <= 1; dx++)
         out[k++] = field->val(U32(x + dx) & mMask, U32(y + dy) & mMask);
}

S32 Terraformer::generateSeed(U32 virtualTimeMs)
{
   // Integer hash of the virtual clock: unsigned arithmetic wraps modulo 2^32, and the final AND
   // clears the sign bit, so the seed is never negative. The same millisecond always gives the
   // same seed.
   U32 n = virtualTimeMs;
   n = (n * 57) ^ ((n * 57) << 13);
   return S32((n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
}

// ---- images and files -------------------------------------------------------

namespace
{
// Channel mix of a two-entry ramp (black, colour) at t in [0, 1].
void lerpColor(U8* out, const U8 colour[3], F32 t)
{
   // For t in (0, 1) floor is 0 and ceil is 1, so the result is black mixed toward the colour by
   // t. At t = 0 both ends are black, and at t = 1 both are the colour. For example, t = 0.5 on a
   // channel of 255 gives 0.5 * 255 + 0.5 = 128.
   const F32 lo = std::floor(t), hi = std::ceil(t);
   const F32 f = t - lo;
   for (S32 c = 0; c < 3; c++)
   {
      const F32 a = lo >= 1.0f ? F32(colour[c]) : 0.0f;
      const F32 b = hi >= 1.0f ? F32(colour[c]) : 0.0f;
      // Adding 0.5 before truncation rounds each channel to the nearest integer.
      out[c] = U8(S32((1.0f - f) * a + f * b + 0.5f));
   }
}

F32 clampUnit(F32 t)
{
   // A NaN fails the first comparison and so becomes 0.
   return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}
} // namespace

GBitmap* Terraformer::makeColorImage(const Heightfield* field) const
{
   static const U8 Water[3] = {20, 20, 255};
   static const U8 Land[3] = {20, 255, 20};
   GBitmap* image = new GBitmap(mEdge, mEdge, false, GBitmap::RGB);
   F32 min;
   // k maps the register onto [0, 1], so v is the cell's relative height. With mWaterPercent at 0
   // no v is below it, so the whole image uses the land ramp and the division by mWaterPercent is
   // never reached.
   const F32 k = rangeFactor(field, 1.0f, &min);
   for (U32 y = 0; y < mEdge; y++)
   {
      // Image rows are flipped: register row 0 becomes the bottom row of the image.
      U8* row = image->getAddress(0, S32(mEdge - 1 - y));
      for (U32 x = 0; x < mEdge; x++)
      {
         const F32 v = (field->val(x, y) - min) * k;
         if (v < mWaterPercent)
            lerpColor(row + 3 * x, Water, clampUnit(v / mWaterPercent));
         else
            lerpColor(row + 3 * x, Land, clampUnit(v));
      }
   }
   return image;
}

GBitmap* Terraformer::makeGreyImage(const Heightfield* field) const
{
   GBitmap* image = new GBitmap(mEdge, mEdge, false, GBitmap::RGB);
   for (U32 y = 0; y < mEdge; y++)
   {
      U8* row = image->getAddress(0, S32(mEdge - 1 - y));
      for (U32 x = 0; x < mEdge; x++)
      {
         const F32 v = field->val(x, y) * 255.0f;
         // Expects heights in [0, 1]. Values are clamped to 0..255 and truncated rather than
         // rounded, so 0.5 gives 127.5 and becomes 127.
         const U8 grey = v >= 255.0f ? 255 : (v > 0.0f ? U8(S32(v)) : 0);
         row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
      }
   }
   return image;
}

bool Terraformer::saveGreyscale(S32 r, const char* fileName)
{
   char path[1024];
   Con::expandFilename(fileName, path, sizeof(path));
   // The name comes from script: it follows the rule of every script writer.
   if (!ResourceManager::checkWriteFileName("Terraformer::saveGreyscale", path)) return false;
   // The PNG is the water and land colour image from makeColorImage, not the grey one. A register
   // number not yet used is created empty and saved as such.
   GBitmap* image = makeColorImage(getRegister(r));
   FileStream stream;
   // A missing resource manager counts as a failed open. The image is freed on both the success
   // and failure paths.
   bool ok = gResourceManager && gResourceManager->openFileForWrite(stream, path);
   if (ok) ok = image->writePNG(stream);
   delete image;
   return ok;
}

bool Terraformer::loadGreyscale(S32 r, const char* fileName)
{
   char path[1024];
   Con::expandFilename(fileName, path, sizeof(path));
   ResourceInstance* instance = gResourceManager ? gResourceManager->loadInstance(path) : nullptr;
   GBitmap* image = dynamic_cast<GBitmap*>(instance);
   if (!image)
   {
      // Any resource that loads but is not a bitmap is freed here, and the register is left
      // untouched.
      delete instance;
      return false;
   }
   // Every cell reads a pixel: the image must cover the register.
   if (image->getWidth() < mEdge || image->getHeight() < mEdge || image->getBytesPerPixel() < 3)
   {
      Con::errorf("Terraformer::loadGreyscale - '%s' is %ux%u with %u bytes per pixel; needs %ux%u RGB.",
                  path, image->getWidth(), image->getHeight(), image->getBytesPerPixel(), mEdge, mEdge);
      delete image;
      return false;
   }
   // Only the first mEdge rows and columns of a larger image are read, flipped vertically as in
   // the image writers.
   Heightfield* field = getRegister(r);
   const U32 bpp = image->getBytesPerPixel();
   for (U32 y = 0; y < mEdge; y++)
   {
      const U8* row = image->getAddress(0, S32(mEdge - 1 - y));
      for (U32 x = 0; x < mEdge; x++)
      {
         const U8* p = row + bpp * x;
         // Weighted luminance whose weights sum to 1, divided by 256. A white pixel gives 255 /
         // 256, so about 0.996, and loaded heights lie in [0, 1).
         field->val(x, y) =
             F32(p[0]) * 0.299f / 256.0f + F32(p[1]) * 0.587f / 256.0f + F32(p[2]) * 0.114f / 256.0f;
      }
   }
   delete image;
   return true;
}

bool Terraformer::saveHeightField(S32 r, const char* fileName)
{
   char path[1024];
   Con::expandFilename(fileName, path, sizeof(path));
   FileStream stream;
   // The name check comes first. If it fails, the short-circuit means no file is opened.
   if (!ResourceManager::checkWriteFileName("Terraformer::saveHeightField", path) || !gResourceManager ||
       !gResourceManager->openFileForWrite(stream, path))
      return false;
   const Heightfield* field = getRegister(r);
   F32 min;
   // Heights are scaled onto [0, edge * 32]. For edge 256 that is 0..8192, so the top cell becomes
   // 0x2000.
   const F32 k = rangeFactor(field, F32(mEdge) * 32.0f, &min);
   std::vector<U8> bytes;
   bytes.reserve(size_t(mEdge) * mEdge * 2);
   for (U32 y = 0; y < mEdge; y++)
      for (U32 x = 0; x < mEdge; x++)
      {
         // The shift scrolls the output: sample (x + shift) is truncated and wrapped, so a shift
         // of 10 on a 256 register makes the file's first column register column 10.
         const F32 h =
             field->val(U32(truncCoord(F32(x) + mShiftX)) & mMask, U32(truncCoord(F32(y) + mShiftY)) & mMask);
         const U32 value = U32(S32((h - min) * k));
         // Each height is written as two bytes, low byte first, row after row with x varying
         // fastest.
         bytes.push_back(U8(value));
         bytes.push_back(U8(value >> 8));
      }
   // The whole buffer goes out in one write, and the result is that write's result.
   return stream.write(U32(bytes.size()), bytes.data());
}

// ---- the mission terrain ----------------------------------------------------

namespace
{
TerrainBlock* findServerTerrain()
{
   // Returns null when no object is named "Terrain" or it is not a TerrainBlock.
   return dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
}

// The client's copy of a server object through the local connection pair.
TerrainBlock* findGhost(TerrainBlock* server)
{
   // Both local connections are needed, so this only works when server and client run in one
   // process. A negative ghost index means the block has not been ghosted yet.
   NetConnection* toClient = NetConnection::getLocalClientConnection();
   NetConnection* toServer = NetConnection::getConnectionToServer();
   if (!toClient || !toServer) return nullptr;
   const S32 index = toClient->getGhostIndex(server);
   if (index < 0) return nullptr;
   return dynamic_cast<TerrainBlock*>(toServer->resolveGhost(index));
}

ShapeBase* findCamera()
{
   // Returns null with no local client connection, when that connection is not a GameConnection,
   // or when it has no control object.
   GameConnection* connection = dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
   return connection ? connection->getControlObject() : nullptr;
}
} // namespace

bool Terraformer::setTerrain(S32 r)
{
   TerrainBlock* terrain = findServerTerrain();
   if (!terrain || !terrain->getFile()) return false;
   const Heightfield* field = getRegister(r);
   F32 min;
   // Heights map onto [minHeight, minHeight + heightRange] in world units and are stored times 32
   // as fixed point. With 100 and 300, the lowest cell is stored as 3200 and the highest as 12800.
   const F32 k = rangeFactor(field, mHeightRange, &min);
   // The shift is in world units and becomes cells by dividing by the square size. A shift of 64
   // with squares of 8 moves the terrain by 8 cells. A square size of 0 or less is treated as 1.
   const F32 square = F32(terrain->getSquareSize() > 0 ? terrain->getSquareSize() : 1);
   const F32 shiftX = mShiftX / square, shiftY = mShiftY / square;
   TerrainFile* file = terrain->getFile();
   // Always writes the full TerrainConst::BlockSize square, whatever the register's edge; source
   // coordinates wrap through mMask.
   for (S32 y = 0; y < TerrainConst::BlockSize; y++)
      for (S32 x = 0; x < TerrainConst::BlockSize; x++)
      {
         const U32 fx = U32(truncCoord(F32(x) + shiftX)) & mMask;
         const U32 fy = U32(truncCoord(F32(y) + shiftY)) & mMask;
         // Clamped: a wrap would put mountain tops at the bottom.
         const F32 h = ((field->val(fx, fy) - min) * k + mMinHeight) * 32.0f;
         file->mHeightMap[terrIndex(x, y)] = h >= 65535.0f ? 65535 : (h > 0.0f ? U16(S32(h)) : 0);
      }
   // Called once after all heights are written, not per cell.
   terrain->buildGridMap();
   // A server block has no light map: relight the copy that is drawn.
   if (TerrainBlock* ghost = findGhost(terrain))
   {
      // buildGridMap runs on the ghost only when it holds a different file object from the server
      // block.
      if (ghost->getFile() != file) ghost->buildGridMap();
      ghost->lightTerrain(ColorF(0.8f, 0.8f, 0.8f, 1.0f), ColorF(0.35f, 0.35f, 0.35f, 1.0f),
                          Point3F(0.5f, 0.5f, -0.5f));
      TerrainRender::flushCache();
   }
   // Each camera step reports its own miss, so a level set without a camera
   // says so twice.
   Point3F camera(0.0f, 0.0f, 0.0f);
   getCameraPosition(&camera);
   // Passing z = 0 at the camera's own x and y lets setCameraPosition lift it above the new
   // ground. The result is true even when no camera is found.
   setCameraPosition(camera.x, camera.y, 0.0f);
   return true;
}

bool Terraformer::terrainData(S32 r)
{
   Heightfield* field = getRegister(r);
   // Only a 256 edge is accepted. On every failure the register is cleared, so stale heights never
   // pass for loaded ones.
   if (mEdge != 256)
   {
      Con::errorf("Terraformer::terrainData - invalid blocksize.");
      field->clear();
      return false;
   }
   TerrainBlock* terrain = findServerTerrain();
   if (!terrain || !terrain->getFile())
   {
      Con::warnf("Terraformer::terrainData - TerrainBlock 'terrain' not found.");
      field->clear();
      return false;
   }
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
         field->val(U32(x), U32(y)) = F32(terrain->getFile()->getHeight(x, y)) * 0.03125f;
   return true;
}

bool Terraformer::terrainFile(S32 r, const char* fileName)
{
   Heightfield* field = getRegister(r);
   if (mEdge != 256)
   {
      Con::errorf("Terraformer::terrainFile - invalid blocksize.");
      field->clear();
      return false;
   }
   // The name is passed as given, without the expandFilename step the image loaders use.
   ResourceHandle handle(gResourceManager ? gResourceManager->load(fileName) : nullptr);
   TerrainFile* file = dynamic_cast<TerrainFile*>(handle.getInstance());
   if (!file)
   {
      Con::errorf("Terraformer::terrainFile - invalid terrain file '%s'.", fileName);
      field->clear();
      return false;
   }
   for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++)
         field->val(U32(x), U32(y)) = F32(file->getHeight(x, y)) * 0.03125f;
   return true;
}

bool Terraformer::getCameraPosition(Point3F* position) const
{
   ShapeBase* camera = findCamera();
   if (!camera)
   {
      // On failure *position is left as the caller set it, which the console method relies on for
      // its default.
      Con::warnf("Terraformer::getCameraPosition: could not get camera.");
      return false;
   }
   *position = camera->getTransform().getPosition();
   return true;
}

bool Terraformer::setCameraPosition(F32 x, F32 y, F32 z)
{
   ShapeBase* camera = findCamera();
   if (!camera)
   {
      Con::warnf("Terraformer::setCameraPosition: could not get camera.");
      return false;
   }
   MatrixF transform = camera->getTransform();
   if (TerrainBlock* terrain = findServerTerrain())
   {
      // The height lookup works in block-local coordinates, so the block origin's x and y are
      // subtracted first.
      const Point3F origin = terrain->getTransformPosition();
      F32 height;
      // The camera is lifted only when the ground is found and z is less than 2 units above it.
      // With ground at 150, z = 0 or 151 becomes 160, while z = 153 is kept.
      if (terrain->getHeight(Point2F(x - origin.x, y - origin.y), &height) && z < height + 2.0f)
         z = height + 10.0f;
   }
   // Only the position changes; the camera's rotation comes from its current transform.
   transform.setPosition(Point3F(x, y, z));
   camera->setWorldTransform(transform);
   return true;
}

bool Terraformer::preview(const char* destination, S32 r, bool colour)
{
   GuiTerrPreviewCtrl* control = dynamic_cast<GuiTerrPreviewCtrl*>(Sim::findObject(destination));
   if (!control)
   {
      Con::errorf("Terraformer::preview - '%s' is not a GuiTerrPreviewCtrl.", destination);
      return false;
   }
   const Heightfield* field = getRegister(r);
   GBitmap* image = colour ? makeColorImage(field) : makeGreyImage(field);
   // Every preview registers its image under the same texture name "tfImage".
   control->setBitmap(TextureRef(TextureManager::registerKeptTexture("tfImage", image, false)));
   return true;
}

// ---- console interface ------------------------------------------------------

namespace
{
S32 argInt(const char* text)
{
   return Platform::stringToInt(text);
}
F32 argFloat(const char* text)
{
   return Platform::stringToFloat(text);
}
FilterCurve argCurve(const char* text)
{
   FilterCurve curve;
   // The curve is parsed from the script's text by FilterCurve::set.
   curve.set(text);
   return curve;
}
} // namespace

// The argument counts include the method name and the object, so 7 means five script arguments,
// starting at argv[2].
ConsoleMethod(Terraformer, setTerrainInfo, void, 7, 7,
              "(int blockSize, int tileSize, float minHeight, float heightRange, float waterPercent)")
{
   // The false result from an out-of-range block size is not passed back to the script; the
   // console error is its only sign.
   object->setTerrainInfo(argInt(argv[2]), argFloat(argv[3]), argFloat(argv[4]), argFloat(argv[5]),
                          argFloat(argv[6]));
}

ConsoleMethod(Terraformer, setShift, void, 4, 4, "(int x, int y)")
{
   // Both values are parsed as floats. Fractional shifts survive here and are only truncated
   // through truncCoord where they are used.
   object->setShift(argFloat(argv[2]), argFloat(argv[3]));
}

ConsoleMethod(Terraformer, generateSeed, S32, 2, 2, "()Returns a new random seed for the generators.")
{
   // Depends only on the virtual clock; the object itself is not read.
   return Terraformer::generateSeed(Platform::getVirtualTimeMs());
}

ConsoleMethod(Terraformer, saveGreyscale, bool, 4, 4, "(int register, string filename)")
{
   return object->saveGreyscale(argInt(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, loadGreyscale, bool, 4, 4, "(int register, string filename)")
{
   return object->loadGreyscale(argInt(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, saveHeightField, bool, 4, 4, "(int register, string filename)")
{
   return object->saveHeightField(argInt(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, setTerrain, bool, 3, 3, "(int register)")
{
   return object->setTerrain(argInt(argv[2]));
}

ConsoleMethod(Terraformer, getCameraPosition, const char*, 2, 2, "Get the position of the camera.")
{
   Point3F position(0.0f, 0.0f, 0.0f);
   // Returns the literal "0 0 0" when there is no camera, after getCameraPosition has printed its
   // warning.
   if (!object->getCameraPosition(&position)) return "0 0 0";
   char* buffer = Con::getReturnBuffer(100);
   std::snprintf(buffer, 100, "%g %g %g", position.x, position.y, position.z);
   return buffer;
}

ConsoleMethod(Terraformer, setCameraPosition, void, 4, 5, "(float x, float y, float z=0)")
{
   // A missing z means 0, which the terrain check in setCameraPosition then raises above the
   // ground.
   object->setCameraPosition(argFloat(argv[2]), argFloat(argv[3]), argc > 4 ? argFloat(argv[4]) : 0.0f);
}

ConsoleMethod(Terraformer, terrainData, bool, 3, 3, "(int register)")
{
   return object->terrainData(argInt(argv[2]));
}

ConsoleMethod(Terraformer, terrainFile, bool, 4, 4, "(int register, string filename)")
{
   return object->terrainFile(argInt(argv[2]), argv[3]);
}

ConsoleMethod(Terraformer, scale, bool, 6, 6, "(int src_register, int dst_register, float min, float max)")
{
   // This method and the generator wrappers below return true whatever the call did.
   object->scale(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argFloat(argv[5]));
   return true;
}

ConsoleMethod(Terraformer, smooth, bool, 6, 6,
              "(int src_register, int dst_register, float factor, int iterations)")
{
   object->smooth(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argInt(argv[5]));
   return true;
}

ConsoleMethod(Terraformer, smoothWater, bool, 6, 6,
              "(int src_register, int dst_register, float factor, int iterations)")
{
   // Takes the same arguments as smooth and changes only the SmoothKind passed.
   object->smooth(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argInt(argv[5]),
                  Terraformer::SmoothWater);
   return true;
}

ConsoleMethod(Terraformer, smoothRidges, bool, 6, 6,
              "(int src_register, int dst_register, float factor, int iterations)")
{
   object->smooth(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argInt(argv[5]),
                  Terraformer::SmoothRidges);
   return true;
}

ConsoleMethod(Terraformer, filter, bool, 5, 5, "(int src_register, int dst_register, Filter arr)")
{
   object->filter(argInt(argv[2]), argInt(argv[3]), argCurve(argv[4]));
   return true;
}

ConsoleMethod(
    Terraformer, blend, bool, 7, 7,
    "(int srcA, int srcB, int dest_register, float factor, string operation)Perform a blending "
    "operation on the terrain.\n\n@param   srcA           First source for operation.\n@param   srcB  "
    "         Second source for operation.\n@param   dest_register  Destination register for "
    "blend.\n@param   factor         Blending factor, from 0-1.\n@param   operation      One of: add, "
    "subtract, max, min, multiply")
{
   // The operation text is handed on unparsed.
   object->blend(argInt(argv[2]), argInt(argv[3]), argInt(argv[4]), argFloat(argv[5]), argv[6]);
   return true;
}

ConsoleMethod(Terraformer, turbulence, bool, 6, 6,
              "(int src_register, int dst_register, float factor, float radius)")
{
   object->turbulence(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argFloat(argv[5]));
   return true;
}

ConsoleMethod(
    Terraformer, maskFBm, void, 9, 9,
    "(int dest_register, int frequency, float roughness, int seed, Filter arr, bool distort_factor, int "
    "distort_reg)")
{
   // The boolean is parsed with Platform::stringToBool; the seed and the distortion register are
   // integers.
   object->maskFBm(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argInt(argv[5]), argCurve(argv[6]),
                   Platform::stringToBool(argv[7]), argInt(argv[8]));
}

ConsoleMethod(Terraformer, maskHeight, bool, 7, 7,
              "(int src_register, int dst_register, Filter arr, bool distort_factor, int distort_register)")
{
   object->maskHeight(argInt(argv[2]), argInt(argv[3]), argCurve(argv[4]), Platform::stringToBool(argv[5]),
                      argInt(argv[6]));
   return true;
}

ConsoleMethod(Terraformer, maskSlope, bool, 7, 7,
              "(int src_register, int dst_register, Filter arr, bool distort_factor, int distort_register)")
{
   object->maskSlope(argInt(argv[2]), argInt(argv[3]), argCurve(argv[4]), Platform::stringToBool(argv[5]),
                     argInt(argv[6]));
   return true;
}

ConsoleMethod(Terraformer, maskWater, bool, 6, 6,
              "(int src_register, int dst_register, bool distort_factor, int distort_reg)")
{
   object->maskWater(argInt(argv[2]), argInt(argv[3]), Platform::stringToBool(argv[4]), argInt(argv[5]));
   return true;
}

ConsoleMethod(Terraformer, mergeMasks, bool, 4, 4, "( src_array, int dst_register)")
{
   object->mergeMasks(argv[2], argInt(argv[3]));
   return true;
}

ConsoleMethod(Terraformer, setMaterials, bool, 4, 4, "( src_array, material_array )")
{
   return object->setMaterials(argv[2], argv[3]);
}

ConsoleMethod(Terraformer, erodeHydraulic, bool, 6, 6,
              "(int src_register, int dst_register, int iterations, Filter arr )")
{
   object->erodeHydraulic(argInt(argv[2]), argInt(argv[3]), argInt(argv[4]));
   return true;
}

ConsoleMethod(Terraformer, erodeThermal, bool, 7, 7,
              "(int src_register, int dst_register, float slope, float materialLoss, int iterations )")
{
   object->erodeThermal(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argFloat(argv[5]),
                        argInt(argv[6]));
   return true;
}

ConsoleMethod(Terraformer, canyon, bool, 6, 6,
              "(int dest_register, int frequency, float turbulence, int seed)")
{
   object->canyon(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argInt(argv[5]));
   return true;
}

ConsoleMethod(Terraformer, previewScaled, void, 4, 4, "(GuiTerrPreviewCtrl destination, int source)")
{
   // previewScaled shows the water and land colour image, while preview below shows the grey
   // image.
   object->preview(argv[2], argInt(argv[3]), true);
}

ConsoleMethod(Terraformer, preview, void, 4, 4, "(GuiTerrPreviewCtrl destination, int register)")
{
   object->preview(argv[2], argInt(argv[3]), false);
}

ConsoleMethod(Terraformer, clearRegister, void, 3, 3, "(int r)")
{
   object->clearRegister(argInt(argv[2]));
}

ConsoleMethod(
    Terraformer, fBm, void, 7, 7,
    "(int r, int freq, float roughness, string detail, int seed)Run an fBm pass.\n\n@param   roughness   "
    "From 0.0-1.0\n@param   detail      One of 'Very Low', 'Low', 'Normal', 'High', or 'Very High'")
{
   // The detail level is passed as text, and the frequency and seed as integers.
   object->fBm(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argv[5], argInt(argv[6]));
}

ConsoleMethod(Terraformer, sinus, void, 5, 5, "(int r, Filter a, int seed)")
{
   object->sinus(argInt(argv[2]), argCurve(argv[3]), argInt(argv[4]));
}

ConsoleMethod(
    Terraformer, rigidMultiFractal, void, 7, 7,
    "(int r, int freq, float roughness, string detail, int seed)Run a rigid multi fractal pass.\n\n@param "
    "  roughness   From 0.0-1.0\n@param   detail      One of 'Very Low', 'Low', 'Normal', 'High', or "
    "'Very High'")
{
   // Takes the same arguments as fBm, in the same order.
   object->rigidMultiFractal(argInt(argv[2]), argInt(argv[3]), argFloat(argv[4]), argv[5], argInt(argv[6]));
}
