#ifndef DGL_GTEXMANAGER_H
#define DGL_GTEXMANAGER_H

// The texture manager: turns GBitmaps into GL textures and keeps one shared,
// reference-counted TextureObject per (name, type, clamp). Holders keep a
// TextureRef. On zombify every GL texture is deleted while the entries stay;
// on resurrect each is rebuilt from its file, kept bitmap or owner, and the
// registered listeners are told. Main thread only.

#include "console/simObject.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;

// Texture types; the numbers are what callers pass.
enum TextureHandleType
{
   FileTexture = 0,           // no mips; bitmap freed after upload
   KeptBitmapTexture = 1,     // no mips; bitmap kept
   BitmapOnlyTexture = 2,     // never uploaded; bitmap kept
   UpdatableTexture = 3,      // caller's mips; bitmap kept and refreshed
   HeldMipTexture = 4,        // mips, general reduction, held at 0 refs
   ExternalBitmapTexture = 5, // no mips; bitmap stays with the caller
   SkyMipTexture = 6,         // mips, sky reduction
   InteriorMipTexture = 7,    // mips, interior reduction
   HalvedTexture = 8,         // every byte halved, mips
   InvertedHalvedTexture = 9, // every byte inverted then halved, mips
   FullMipTexture = 10,       // mips
   ClearBorderMipTexture = 11 // mips with cleared borders, general reduction
};

class TextureObject
{
public:
   TextureObject* next;
   TextureObject* prev;
   TextureObject* hashNext;

   U32 texGLName;      // 0 when not uploaded
   U32 reducedGLName;  // levels from the fourth below the top; types 4 and 7
   InternedString texFileName; // null for an unnamed entry
   GBitmap* bitmap;

   U32 texWidth, texHeight;               // bitmap sizes rounded up to powers of two
   U32 bitmapWidth, bitmapHeight;         // at least 1
   U32 downloadedWidth, downloadedHeight; // bitmap sizes >> mip reduction

   U32 type;
   bool filterNearest;
   bool clamp;
   bool holding;
   S32 refCount;

   // For owners that rebuild their bitmap at resurrect; all zero on
   // creation. The entry may outlive its owner: owner reads null then.
   SimObjectPtr<SimObject> owner;
   U32 ownerIndex;
   bool ownerFlag;
   U32 ownerWord;
};

// Texture event: 0 at zombify (before any GL texture is deleted), 1 at
// resurrect (after every texture is rebuilt).
typedef void (*TextureEventCallback)(U32 eventCode, void* userData);

class TextureManager
{
public:
   enum
   {
      BucketCount = 1023,
      MaxReduction = 5
   };
   enum Events
   {
      Zombify = 0,
      Resurrect = 1
   };

   // Binds the preferences too when the console runs already; otherwise
   // consoleInit binds them once it does.
   static void create();
   static void consoleInit();
   // Deletes every GL name and kept bitmap; entries stay until destroy.
   static void preDestroy();
   static void destroy();
   static bool isCreated() { return smCreated; }

   // The entry for (name, type, clamp), loading the image when needed; with
   // the image missing, the same name one directory up (shared under that
   // shorter name). Null when nothing is found.
   static TextureObject* loadTexture(const char* name, U32 type, bool clamp, bool checkNested = true);
   // Takes the bitmap (see the type table for what is kept).
   static TextureObject* registerTexture(const char* name, GBitmap* bitmap, U32 type, bool clamp);
   // Type 3 entry. The entry owns the bitmap (freed with it); its maker may go
   // on drawing into it and refresh the texture.
   static TextureObject* registerKeptTexture(const char* name, GBitmap* bitmap, bool clamp);
   // A new bitmap owned by the caller, by the extension search, joining an
   // RGB JPEG with its ".alpha.jpg"; with walkUp, a directory higher each time.
   static GBitmap* loadBitmap(const char* name, bool walkUp = false);
   static TextureObject* findTexture(InternedString name, U32 type, bool clamp);

   static void zombify();
   static void resurrect();
   static void flush();
   static bool isZombie() { return smIsZombie; }
   static bool isResurrecting() { return smIsResurrecting; }

   // Re-uploads an entry's kept bitmap (or source when given).
   static void refresh(TextureObject* entry, GBitmap* source = nullptr);

   static U32 registerEventCallback(TextureEventCallback callback, void* userData);
   static void unregisterEventCallback(U32 key);

   // Frees held entries at count 0 and un-holds the others; the count freed.
   static U32 clearTextureHolds();

   // Frees an entry (GL names, bitmap, links); used by TextureRef.
   static void freeTexture(TextureObject* entry);

   // GL calls are made only while uploads are allowed (the game is active)
   // or during resurrect; the game sets this as it gains and loses focus.
   static void setUploadsAllowed(bool allowed) { smUploadsAllowed = allowed; }
   // Also false with no GL driver bound (no display device yet): textures
   // made then have no GL name, and nothing calls the stubs.
   static bool areUploadsAllowed();

   // Hooks of chunked textures: dropped at zombify, rebuilt at resurrect.
   static void setChunkHooks(void (*drop)(), void (*rebuild)());

   // Mip reductions (0..5) applied to textures registered afterwards.
   static void setMipReduction(U32 general, U32 sky, U32 interior);
   static U32 getGeneralReduction() { return smGeneralReduction; }
   static U32 getSkyReduction() { return smSkyReduction; }
   static U32 getInteriorReduction() { return smInteriorReduction; }

   // Number of entries (for tests and metrics).
   static U32 getEntryCount();
   static TextureObject* getEntryList() { return smListHead; }

   // While set, TextureRef::getGLName gives the reduced name where there is
   // one (special renders).
   static bool smUseReducedTextures;

   // Preferences ("$pref::OpenGL::...", bound at create).
   static bool smForce16BitTexture;
   static bool smForcePalettedTexture;
   static bool smAllowCompression;
   static bool smDisableSubImage;
   static bool smTextureTrilinear;
   static F32 smTextureAnisotropy;
   static U32 smCompressionHint;

   // Console function bodies (also callable directly).
   static U32 clampReduction(S32 n);
   static U32 compressionHintFromName(const char* name);

private:
   friend class TextureRef;

   static bool upload(TextureObject* entry, GBitmap* bitmap, U32 reduction);
   static void unlink(TextureObject* entry);
   static void link(TextureObject* entry);
   static U32 bucketOf(InternedString name);
   static void deleteGLNames(TextureObject* entry);
   static GBitmap* loadBitmapOnce(const char* name);

   struct EventCallback
   {
      TextureEventCallback callback;
      void* userData;
      U32 key;
   };

   static bool smCreated;
   static bool smIsZombie;
   static bool smIsResurrecting;
   static bool smUploadsAllowed;
   static TextureObject* smListHead;
   static TextureObject** smBuckets;
   static Vector<EventCallback> smCallbacks;
   static U32 smNextCallbackKey;
   static U32 smGeneralReduction;
   static U32 smSkyReduction;
   static U32 smInteriorReduction;
   static void (*smChunkDrop)();
   static void (*smChunkRebuild)();
};

// A counted handle to a texture entry: copying retains, destruction and
// re-assignment release.
class TextureRef
{
public:
   TextureRef() : mObject(nullptr) {}
   TextureRef(TextureObject* entry);
   // Loads (name, type, clamp); empty when the image is missing.
   TextureRef(const char* name, U32 type = FileTexture, bool clamp = false);
   // Registers bitmap (taken) under name, which may be null.
   TextureRef(const char* name, GBitmap* bitmap, U32 type = FileTexture, bool clamp = false);
   TextureRef(const TextureRef& other);
   ~TextureRef() { release(); }

   TextureRef& operator=(const TextureRef& other);
   TextureRef& operator=(TextureObject* entry);

   // Loads a texture into the handle, replacing the entry only when it
   // differs; true when the handle is non-empty afterwards.
   bool set(const char* name, U32 type = FileTexture, bool clamp = false);

   void retain();
   void release();

   // 0 for an empty handle; the reduced name while reduced textures are in
   // use and the entry has one.
   U32 getGLName() const;
   void setFilterNearest();
   void setClamp(bool clamp);
   // Re-uploads the entry's kept bitmap, or source when given (a shared
   // bitmap such as the terrain blend bitmap).
   void refresh(GBitmap* source = nullptr);

   TextureObject* object() const { return mObject; }
   explicit operator bool() const { return mObject != nullptr; }
   bool isNull() const { return mObject == nullptr; }
   const char* getName() const { return mObject ? mObject->texFileName : nullptr; }
   U32 getWidth() const { return mObject ? mObject->bitmapWidth : 0; }
   U32 getHeight() const { return mObject ? mObject->bitmapHeight : 0; }
   U32 getDownloadedWidth() const { return mObject ? mObject->downloadedWidth : 0; }
   U32 getDownloadedHeight() const { return mObject ? mObject->downloadedHeight : 0; }
   GBitmap* getBitmap() const { return mObject ? mObject->bitmap : nullptr; }

private:
   TextureObject* mObject;
};

#endif
