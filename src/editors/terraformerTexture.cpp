// Mask registers into the mission terrain's material alpha maps, with an
// optional preview image of the blended textures.

#include <cstring>
#include <string>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "editors/terraformer.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"
#include "terrain/terrData.h"

namespace
{
// 2048 pixels give eight preview pixels per grid point of a 256-wide register, matching the shift
// by 3 in sampleSquared.
const U32 PreviewSize = 2048;

TerrainBlock* findTerrainGhost()
{
   // The named server object is mapped to its ghost index on the local client connection, then
   // resolved on the connection to the server to get the client-side copy. Any missing piece
   // yields null.
   TerrainBlock* server = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   NetConnection* toClient = NetConnection::getLocalClientConnection();
   NetConnection* toServer = NetConnection::getConnectionToServer();
   if (!server || !toClient || !toServer) return nullptr;
   const S32 index = toClient->getGhostIndex(server);
   return index < 0 ? nullptr : dynamic_cast<TerrainBlock*>(toServer->resolveGhost(index));
}

// The blank-separated words of text.
Vector<std::string> splitWords(const char* text)
{
   Vector<std::string> words;
   const char* p = text ? text : "";
   for (;;)
   {
      while (*p == ' ' || *p == '\t')
         p++;
      if (!*p) break;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t')
         p++;
      words.push_back(std::string(start, p));
   }
   return words;
}

// The first material's image of a material list file, or null.
GBitmap* loadMaterialBitmap(const char* listName)
{
   // The first material's image is tried relative to the list's folder first, then by its bare
   // name.
   ResourceHandle handle(gResourceManager ? gResourceManager->load(listName) : nullptr);
   MaterialList* list = dynamic_cast<MaterialList*>(handle.getInstance());
   if (!list || !list->size() || !list->getMaterialName(0)) return nullptr;
   std::string folder(listName);
   const size_t slash = folder.find_last_of('/');
   folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
   GBitmap* bitmap = TextureManager::loadBitmap((folder + list->getMaterialName(0)).c_str());
   if (!bitmap) bitmap = TextureManager::loadBitmap(list->getMaterialName(0));
   // Images with fewer than three bytes per pixel or no size are dropped, since the preview reads
   // three bytes and takes coordinates modulo the size. The caller owns and deletes the result.
   if (bitmap && (bitmap->getBytesPerPixel() < 3 || !bitmap->getWidth() || !bitmap->getHeight()))
   {
      delete bitmap;
      bitmap = nullptr;
   }
   return bitmap;
}
} // namespace

bool Terraformer::setMaterials(const char* registers, const char* materials)
{
   // The maps are 256 x 256, one byte per grid point.
   if (mEdge != TerrainConst::BlockSize)
   {
      Con::errorf("Terraformer::setMaterials - registers are %ux%u; the terrain needs 256x256.", mEdge,
                  mEdge);
      return false;
   }
   TerrainBlock* terrain = findTerrainGhost();
   if (!terrain || !terrain->getFile()) return false;

   Vector<Heightfield*> fields;
   // Registers and materials pair by position: register k takes slots[k].
   for (const std::string& word : splitWords(registers))
      fields.push_back(getRegister(Platform::stringToInt(word.c_str())));
   Vector<std::string> names;
   Vector<U32> slots;
   for (const std::string& word : splitWords(materials))
   {
      U32 slot = 0;
      // Names match case-insensitively and a repeat reuses the earlier slot, so "grass rock grass"
      // gives slots 0, 1, 0.
      while (slot < names.size() && dStricmp(names[slot].c_str(), word.c_str()))
         slot++;
      if (slot == names.size()) names.push_back(word);
      slots.push_back(slot);
   }
   // More distinct names than material groups fails before any map is written.
   if (names.size() > TerrainConst::MaterialGroups)
   {
      Con::printf("maximum number of DML Material Exceeded");
      return false;
   }
   const char* nameList[TerrainConst::MaterialGroups];
   for (U32 i = 0; i < names.size(); i++)
      nameList[i] = names[i].c_str();
   terrain->setMaterialNames(names.size(), nameList);

   TerrainFile* file = terrain->getFile();
   // Missing alpha maps are allocated and zeroed so that every group can be written.
   for (U32 i = 0; i < TerrainConst::MaterialGroups; i++)
      if (!file->mMaterialAlphaMap[i])
      {
         file->mMaterialAlphaMap[i] = new U8[TerrainConst::SquareCount];
         std::memset(file->mMaterialAlphaMap[i], 0, TerrainConst::SquareCount);
      }
   // A register without a name of its own falls into slot 0.
   const U32 count = fields.size();
   for (U32 y = 0; y < mEdge; y++)
      for (U32 x = 0; x < mEdge; x++)
      {
         F32 w[TerrainConst::MaterialGroups] = {};
         F32 sum = 0.0f;
         for (U32 k = 0; k < count; k++)
         {
            const F32 v = fields[k]->val(x, y);
            w[k < slots.size() ? slots[k] : 0] += v;
            sum += v;
         }
         // With no registers or a zero sum, slot 0 gets everything.
         if (!count || sum == 0.0f)
         {
            w[0] = 1.0f;
            sum = 1.0f;
         }
         F32 total = 0.0f;
         for (F32& weight : w)
         {
            // Weights under 15% of the sum are dropped and the rest renormalised: 0.6, 0.3 and 0.1
            // give a total of 0.9 and alphas of about 170 and 85.
            if (weight < 0.15f * sum) weight = 0.0f;
            total += weight;
         }
         // Negative values can cancel every weight: give it all to slot 0.
         if (!(total > 0.0f))
         {
            std::memset(w, 0, sizeof(w));
            w[0] = total = 1.0f;
         }
         // The maps are 256 wide, so the row offset is y shifted left by 8.
         const U32 index = (y << 8) + x;
         for (U32 i = 0; i < TerrainConst::MaterialGroups; i++)
         {
            const F32 alpha = w[i] / total * 255.0f;
            file->mMaterialAlphaMap[i][index] = alpha >= 255.0f ? 255 : (alpha > 0.0f ? U8(S32(alpha)) : 0);
         }
         // The base material is the slot of the register with the largest positive value, or slot
         // 0 when none is positive.
         U32 base = 0;
         F32 best = 0.0f;
         for (U32 k = 0; k < count; k++)
            if (fields[k]->val(x, y) > best)
            {
               best = fields[k]->val(x, y);
               base = k < slots.size() ? slots[k] : 0;
            }
         file->mBaseMaterialMap[index] = U8(base);
      }
   // The grid map and material blender are rebuilt after all maps have changed.
   terrain->buildGridMap();
   terrain->initMaterialBlender();

   // When $terrainTestBmp is set, a preview is written to terrain.png, with one texture per
   // register taken from its material's name.
   if (Con::getBoolVariable("$terrainTestBmp") && count)
   {
      Vector<GBitmap*> textures;
      for (U32 k = 0; k < count; k++)
         textures.push_back(loadMaterialBitmap(names[k < slots.size() ? slots[k] : 0].c_str()));
      GBitmap* image = makeTextureImage(fields, textures);
      FileStream stream;
      if (stream.open("terrain.png", FileStream::AccessWrite)) image->writePNG(stream);
      delete image;
      for (GBitmap* bitmap : textures)
         delete bitmap;
   }
   return true;
}

F32 Terraformer::sampleSquared(const Heightfield* field, U32 x, U32 y) const
{
   // Neighbours wrap at the last column and row, as registers do.
   const U32 cx = (x >> 3) & field->mask, cy = (y >> 3) & field->mask;
   const U32 nx = (cx + 1) & field->mask, ny = (cy + 1) & field->mask;
   // Eight preview pixels span one grid cell: x = 20 gives cell 2 with fx = 0.5.
   const F32 fx = F32(x & 7) / 8.0f, fy = F32(y & 7) / 8.0f;
   const F32 top = field->val(cx, cy) + (field->val(nx, cy) - field->val(cx, cy)) * fx;
   const F32 bottom = field->val(cx, ny) + (field->val(nx, ny) - field->val(cx, ny)) * fx;
   const F32 v = top + (bottom - top) * fy;
   // Squaring sharpens the blend toward the stronger register.
   return v * v;
}

GBitmap* Terraformer::makeTextureImage(const Vector<Heightfield*>& fields,
                                       const Vector<GBitmap*>& textures) const
{
   GBitmap* image = new GBitmap(PreviewSize, PreviewSize, false, GBitmap::RGB);
   Vector<F32> weights;
   weights.setSize(fields.size());
   for (U32 y = 0; y < PreviewSize; y++)
   {
      U8* row = image->getAddress(0, S32(y));
      for (U32 x = 0; x < PreviewSize; x++)
      {
         F32 total = 0.0f;
         for (U32 k = 0; k < fields.size(); k++)
            total += weights[k] = sampleSquared(fields[k], x, y);
         U32 colour[3] = {0, 0, 0};
         for (U32 k = 0; k < fields.size(); k++)
         {
            const GBitmap* texture = textures[k];
            // With a zero total only the first texture is drawn, at full weight; a missing texture
            // adds nothing.
            if (!texture || (total > 0.0f ? false : k > 0)) continue;
            const F32 factor = total > 0.0f ? weights[k] / total : 1.0f;
            // Textures tile, since coordinates are taken modulo their size.
            const U8* p = texture->getAddress(S32(x % texture->getWidth()), S32(y % texture->getHeight()));
            // Each channel is rounded and summed, then clamped to 255 below.
            for (S32 c = 0; c < 3; c++)
               colour[c] += U32(S32(F32(p[c]) * factor + 0.5f));
         }
         for (S32 c = 0; c < 3; c++)
            row[3 * x + c] = U8(colour[c] > 255 ? 255 : colour[c]);
      }
   }
   return image;
}
