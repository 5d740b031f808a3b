#ifndef DGL_GCHUNKEDTEXMANAGER_H
#define DGL_GCHUNKEDTEXMANAGER_H

// Texture utilities on top of the texture manager for GUI controls:
// - ChunkedTexture: an image of any size cut into textures of at most
//   256 x 256 pixels (full-screen backgrounds);
// - VectorField: a regular grid mesh whose texture coordinates can be
//   displaced per grid point, drawn over the whole viewport;
// - BackBufferTexture: a texture that receives a copy of a rectangle of the
//   GL back buffer, so the rendered screen can be drawn again through a
//   vector field.
// Main thread only.

#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class GBitmap;

// One image cut into chunks; kept in one global list, newest first, shared by
// name and counted by ChunkedTextureRef.
class ChunkedTexture
{
public:
   enum
   {
      ChunkSize = 256
   };

   ChunkedTexture* next;
   InternedString name;
   U32 chunksAcross; // (width + 255) / 256
   U32 chunksDown;   // (height + 255) / 256
   U32 width;        // of the whole image, at least 1
   U32 height;
   TextureRef* chunks; // chunksAcross x chunksDown, row-major; empty when dropped
   S32 refCount;
   GBitmap* bitmap; // held only while chunks are being made

   // The entry of that name, else a new one from the image found by the
   // texture manager's search (walking up directories). Null when name is
   // null or empty or no image is found.
   static ChunkedTexture* load(const char* name);
   // A new entry at the list head, cut from bitmap, which is freed.
   static ChunkedTexture* create(const char* name, GBitmap* bitmap);
   static ChunkedTexture* getList() { return smList; }

   // Called by the texture manager: drop every chunk, then cut every entry
   // again from its reloaded image.
   static void zombifyAll();
   static void resurrectAll();

   // Handle to chunk (column, row); empty when dropped or out of range.
   TextureRef getSubTexture(U32 column, U32 row) const;

   static void retain(ChunkedTexture* texture);
   // At 0 the entry is unlinked and freed with its chunks.
   static void release(ChunkedTexture* texture);

private:
   ChunkedTexture();
   ~ChunkedTexture();
   ChunkedTexture(const ChunkedTexture&) = delete;
   ChunkedTexture& operator=(const ChunkedTexture&) = delete;

   // Replaces the chunks with new ones cut from bitmap.
   void cutChunks();
   void dropChunks();

   static ChunkedTexture* smList;
};

// Handle holding one reference to a ChunkedTexture.
class ChunkedTextureRef
{
public:
   ChunkedTextureRef() : mTexture(nullptr) {}
   // Loads by name (ChunkedTexture::load); empty when nothing is found.
   explicit ChunkedTextureRef(const char* name);
   explicit ChunkedTextureRef(ChunkedTexture* texture);
   ChunkedTextureRef(const ChunkedTextureRef& other);
   ~ChunkedTextureRef() { release(); }
   ChunkedTextureRef& operator=(const ChunkedTextureRef& other);

   void retain() { ChunkedTexture::retain(mTexture); }
   void release();

   TextureRef getSubTexture(U32 column, U32 row) const;
   ChunkedTexture* object() const { return mTexture; }
   explicit operator bool() const { return mTexture != nullptr; }
   U32 getWidth() const { return mTexture ? mTexture->width : 0; }
   U32 getHeight() const { return mTexture ? mTexture->height : 0; }
   U32 getChunksAcross() const { return mTexture ? mTexture->chunksAcross : 0; }
   U32 getChunksDown() const { return mTexture ? mTexture->chunksDown : 0; }

private:
   ChunkedTexture* mTexture;
};

// A grid of columns x rows points. Point (i, j) has a position and a texture
// coordinate, both (i / (columns - 1) x scaleX, j / (rows - 1) x scaleY)
// after a reset; callers move the texture coordinates between frames.
class VectorField
{
public:
   // May change the texture coordinate of grid point (i, j) during a reset.
   typedef void (*PointFunction)(S32 i, S32 j, VectorField* field, F32 scaleX, F32 scaleY,
                                 Point2F& texCoord);

   // Sizes below 2 are raised to 2 and above 32768 columns lowered (the
   // strip indices are 16-bit); the field is reset with scale (1, 1).
   VectorField(S32 columns, S32 rows);
   ~VectorField();
   VectorField(const VectorField&) = delete;
   VectorField& operator=(const VectorField&) = delete;

   void reset(F32 scaleX, F32 scaleY, PointFunction function = nullptr);

   // Draws the grid with the bound texture over the whole viewport (grid
   // extent (scaleX, scaleY)), blending by source alpha; with
   // keepBlendFunction, by the blend function the caller set.
   void render(bool keepBlendFunction = false) const;
   // The grid as white lines, green lines from each position to its saved
   // texture coordinate, and red points at the positions.
   void renderDebug() const;

   S32 getColumns() const { return mColumns; }
   S32 getRows() const { return mRows; }
   F32 getScaleX() const { return mScaleX; }
   F32 getScaleY() const { return mScaleY; }
   Point2F& texCoord(S32 i, S32 j) { return mTexCoords[j * mColumns + i]; }
   const Point2F& texCoord(S32 i, S32 j) const { return mTexCoords[j * mColumns + i]; }
   Point2F& position(S32 i, S32 j) { return mPositions[j * mColumns + i]; }
   const Point2F& position(S32 i, S32 j) const { return mPositions[j * mColumns + i]; }
   const Point2F& savedTexCoord(S32 i, S32 j) const { return mSavedTexCoords[j * mColumns + i]; }
   // 2 x columns indices of one strip between two neighbouring rows:
   // 0, columns, 1, columns + 1, ...
   const U16* getStripIndices() const { return mStripIndices; }

private:
   void beginProjection() const;
   void endProjection() const;

   S32 mColumns;
   S32 mRows;
   Point2F* mTexCoords;
   Point2F* mPositions;
   U16* mStripIndices;
   F32 mScaleX;
   F32 mScaleY;
   Point2F* mSavedTexCoords;
};

// A texture (or chain of them) that receives a copy of a screen rectangle
// of the back buffer. Follows the texture manager's zombify and resurrect.
class BackBufferTexture
{
public:
   BackBufferTexture();
   ~BackBufferTexture();
   BackBufferTexture(const BackBufferTexture&) = delete;
   BackBufferTexture& operator=(const BackBufferTexture&) = delete;

   // Makes the texture active for rect (window pixels, y down), making or
   // growing the texture when needed; a smaller rect keeps the texture.
   void rebuild(const RectI& rect);
   // When active, copies the rectangle of the back buffer into the texture
   // at (0, 0).
   void copyBackBuffer();
   // Unregisters from the texture manager, releases the texture and frees
   // the chain.
   void free();

   // Takes next (freed with this one); the chain is rebuilt with it.
   void setNext(BackBufferTexture* next);
   BackBufferTexture* getNext() const { return mNext; }

   const TextureRef& getTexture() const { return mTexture; }
   U32 getTextureWidth() const { return mTexWidth; }
   U32 getTextureHeight() const { return mTexHeight; }
   // The rectangle in GL window coordinates (y from the bottom).
   const RectI& getScreenRect() const { return mScreenRect; }
   // The rectangle's share of the power-of-two texture on each axis.
   const Point2F& getTexScale() const { return mTexScale; }
   const Point2F& getPosition() const { return mPosition; }
   bool isActive() const { return mActive; }

private:
   static void textureEvent(U32 eventCode, void* userData);
   void makeTexture(U32 width, U32 height);

   TextureRef mTexture;
   U32 mTexWidth;
   U32 mTexHeight;
   U32 mCallbackKey;
   bool mRegistered;
   RectI mScreenRect;
   Point2F mTexScale;
   Point2F mPosition;
   bool mActive;
   BackBufferTexture* mNext;
};

#endif
