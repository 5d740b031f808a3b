// Chunked textures, the vector-field mesh and the back-buffer texture.

#include "dgl/gChunkedTexManager.h"

#include <cstring>

#include "console/console.h"
#include "dgl/gBitmap.h"
#include "dgl/gPalette.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"

// Head of the singly linked list of every live entry, newest first. load searches it by comparing
// the pointer the string table returns for a name, and release unlinks an entry from it before
// deleting it.
ChunkedTexture* ChunkedTexture::smList = nullptr;

namespace
{
   // The texture manager learns of chunked textures once the first exists.
   void installChunkHooks()
   {
      // Hooks are registered at most once per process, and only from create, so the texture
      // manager calls zombifyAll and resurrectAll only after a first chunked texture has been
      // made.
      static bool installed = false;
      if (installed)
         return;
      TextureManager::setChunkHooks(&ChunkedTexture::zombifyAll, &ChunkedTexture::resurrectAll);
      installed = true;
   }

   U32 chunkCount(U32 size)
   {
      // Rounds up to whole chunks and treats a zero size as one chunk, so an empty image still
      // gets one chunk. With 256-pixel chunks a 600-pixel side gives (600 + 255) / 256 = 3 chunks,
      // and 0 gives 1.
      return size ? (size + ChunkedTexture::ChunkSize - 1) / ChunkedTexture::ChunkSize : 1;
   }
}

// ---- ChunkedTexture ---------------------------------------------------------------------

ChunkedTexture::ChunkedTexture()
   : next(nullptr),
     name(nullptr),
     chunksAcross(1),
     chunksDown(1),
     width(1),
     height(1),
     chunks(nullptr),
     refCount(0),
     bitmap(nullptr)
{
}

// The destructor is private and reached only from release, after the entry has been unlinked from
// the list.
ChunkedTexture::~ChunkedTexture()
{
   dropChunks();
   delete bitmap;
}

// An entry found in the list is returned without being retained, and a new one starts at a count
// of 0. The caller must take the reference, as ChunkedTextureRef does.
ChunkedTexture* ChunkedTexture::load(const char* textureName)
{
   if (!textureName || !*textureName)
      return nullptr;
   // Interning makes equal names share one pointer, so the list walk below can compare pointers
   // instead of text.
   InternedString interned = gStringTable->insert(textureName);
   for (ChunkedTexture* walk = smList; walk; walk = walk->next)
      if (walk->name == interned)
         return walk;

   GBitmap* image = TextureManager::loadBitmap(interned, true);
   if (!image)
      return nullptr;
   return create(interned, image);
}

// The size is taken from the raw image dimensions before the image is cut. Only the chunk textures
// are kept afterwards, so a later rebuild of the chunks must reload the image by name.
ChunkedTexture* ChunkedTexture::create(const char* textureName, GBitmap* image)
{
   if (!image)
      return nullptr;
   installChunkHooks();
   ChunkedTexture* texture = new ChunkedTexture;
   // A null name leaves the entry unnamed. load can never find it, and resurrectAll skips it
   // because there is nothing to reload.
   texture->name = textureName ? gStringTable->insert(textureName) : nullptr;
   texture->width = getMax<U32>(image->getWidth(), 1);
   texture->height = getMax<U32>(image->getHeight(), 1);
   texture->chunksAcross = chunkCount(image->getWidth());
   texture->chunksDown = chunkCount(image->getHeight());
   texture->bitmap = image;
   texture->next = smList;
   smList = texture;

   // cutChunks reads the bitmap member rather than taking a parameter, so the image must be stored
   // on the entry before this call and is freed only after it.
   texture->cutChunks();
   delete texture->bitmap;
   texture->bitmap = nullptr;
   return texture;
}

void ChunkedTexture::dropChunks()
{
   delete[] chunks;
   chunks = nullptr;
}

// Any earlier chunks are released first, so calling this twice does not leak handles. Without a
// bitmap the entry is left with no chunks at all.
void ChunkedTexture::cutChunks()
{
   dropChunks();
   if (!bitmap)
      return;
   chunks = new TextureRef[chunksAcross * chunksDown];

   const U32 bytesPerPixel = bitmap->getBytesPerPixel();
   const U32 sourceWidth = bitmap->getWidth();
   const U32 sourceHeight = bitmap->getHeight();
   for (U32 row = 0; row < chunksDown; ++row)
      for (U32 column = 0; column < chunksAcross; ++column)
      {
         const U32 left = column * ChunkSize;
         const U32 top = row * ChunkSize;
         // Interior chunks are full size and the last column or row takes the remainder. For a
         // 600-pixel-wide image the third column starts at 512 and is 88 pixels wide.
         const U32 w = getMin<U32>(ChunkSize, width - left);
         const U32 h = getMin<U32>(ChunkSize, height - top);
         GBitmap* chunk = new GBitmap(w, h, false, bitmap->getFormat());
         // Each chunk gets its own copy of the palette, so freeing the source image afterwards
         // leaves the chunks' palettes intact.
         if (bitmap->getPalette())
            chunk->setPalette(new GPalette(*bitmap->getPalette()));
         // An empty source image leaves its one-pixel chunk as allocated.
         if (bytesPerPixel && left < sourceWidth && top < sourceHeight && chunk->getBits())
         {
            // Rows are copied one at a time because a chunk row is only a slice of a source row;
            // each slice is copyWidth × bytesPerPixel bytes, read from the source at (left, top +
            // y).
            const U32 copyWidth = getMin<U32>(w, sourceWidth - left);
            const U32 copyHeight = getMin<U32>(h, sourceHeight - top);
            for (U32 y = 0; y < copyHeight; ++y)
               std::memcpy(chunk->getAddress(0, S32(y)), bitmap->getAddress(S32(left), S32(top + y)),
                           copyWidth * bytesPerPixel);
         }
         // The texture is registered without a name, and the array element holds its reference
         // until dropChunks deletes the array.
         chunks[row * chunksAcross + column] = TextureManager::registerTexture(nullptr, chunk, FileTexture, true);
      }
}

TextureRef ChunkedTexture::getSubTexture(U32 column, U32 row) const
{
   if (!chunks || column >= chunksAcross || row >= chunksDown)
      return TextureRef();
   // The index is row-major: for 3 chunks across, chunk (2, 1) is element 1 × 3 + 2 = 5.
   return chunks[row * chunksAcross + column];
}

void ChunkedTexture::retain(ChunkedTexture* texture)
{
   if (texture)
      texture->refCount++;
}

void ChunkedTexture::release(ChunkedTexture* texture)
{
   if (!texture)
      return;
   // A release without a matching retain stops here instead of letting the count go negative.
   AssertFatal(texture->refCount > 0, "ChunkedTexture::release - count out of balance");
   if (--texture->refCount > 0)
      return;
   // Walking a pointer to each link lets the list head and inner nodes be unlinked the same way.
   for (ChunkedTexture** link = &smList; *link; link = &(*link)->next)
      if (*link == texture)
      {
         *link = texture->next;
         break;
      }
   delete texture;
}

void ChunkedTexture::zombifyAll()
{
   // Only the chunk handles are dropped. The entries, their names and their sizes stay, so
   // references keep reporting width and height while the chunks are gone.
   for (ChunkedTexture* walk = smList; walk; walk = walk->next)
      walk->dropChunks();
}

// Each named entry is reloaded and cut again with the sizes it already has. An unnamed entry, or
// one whose image cannot be reloaded, keeps no chunks, and getSubTexture then returns empty
// handles for it.
void ChunkedTexture::resurrectAll()
{
   for (ChunkedTexture* walk = smList; walk; walk = walk->next)
   {
      if (!walk->name)
         continue;
      // The image is stored on the entry because cutChunks reads it from there. It is freed right
      // after the cut, so no image stays in memory between resurrections.
      walk->bitmap = TextureManager::loadBitmap(walk->name, true);
      if (!walk->bitmap)
      {
         Con::warnf("ChunkedTexture::resurrect - cannot reload '%s'; it stays empty.", walk->name);
         continue;
      }
      walk->cutChunks();
      delete walk->bitmap;
      walk->bitmap = nullptr;
   }
}

// ---- ChunkedTextureRef ------------------------------------------------------------------

ChunkedTextureRef::ChunkedTextureRef(const char* name)
   : mTexture(ChunkedTexture::load(name))
{
   // load itself does not count the reference, so this retain is the first one for a newly made
   // entry.
   ChunkedTexture::retain(mTexture);
}

ChunkedTextureRef::ChunkedTextureRef(ChunkedTexture* texture)
   : mTexture(texture)
{
   ChunkedTexture::retain(mTexture);
}

ChunkedTextureRef::ChunkedTextureRef(const ChunkedTextureRef& other)
   : mTexture(other.mTexture)
{
   ChunkedTexture::retain(mTexture);
}

ChunkedTextureRef& ChunkedTextureRef::operator=(const ChunkedTextureRef& other)
{
   // Retain first: other may hold the last reference to the same entry (or
   // be this handle).
   ChunkedTexture* texture = other.mTexture;
   ChunkedTexture::retain(texture);
   release();
   mTexture = texture;
   return *this;
}

// Clearing the pointer makes a later release, or the destructor after an explicit release, do
// nothing.
void ChunkedTextureRef::release()
{
   ChunkedTexture::release(mTexture);
   mTexture = nullptr;
}

TextureRef ChunkedTextureRef::getSubTexture(U32 column, U32 row) const
{
   return mTexture ? mTexture->getSubTexture(column, row) : TextureRef();
}

// ---- VectorField ------------------------------------------------------------------------

VectorField::VectorField(S32 columns, S32 rows)
   : mColumns(columns),
     mRows(rows),
     mScaleX(1.0f),
     mScaleY(1.0f)
{
   // Points are placed at i / (columns - 1); strip indices reach 2 x columns - 1.
   if (mColumns < 2 || mRows < 2 || mColumns > 32768 || mRows > 32768)
   {
      // Each out-of-range size is clamped on its own. For example, 1 × 40000 becomes 2 × 32768.
      // The upper bound keeps the largest strip index, 2 × 32768 − 1 = 65535, inside 16 bits.
      Con::warnf("VectorField - a %d x %d grid is out of range; using the nearest allowed size.", columns, rows);
      mColumns = mColumns < 2 ? 2 : (mColumns > 32768 ? 32768 : mColumns);
      mRows = mRows < 2 ? 2 : (mRows > 32768 ? 32768 : mRows);
   }
   const U32 count = U32(mColumns) * U32(mRows);
   mTexCoords = new Point2F[count];
   mPositions = new Point2F[count];
   mSavedTexCoords = new Point2F[count];
   // The indices are relative to the start of a row pair. render moves the array pointers to each
   // row, so one index array serves every strip. With 3 columns the array is 0, 3, 1, 4, 2, 5.
   mStripIndices = new U16[2 * U32(mColumns)];
   for (S32 i = 0; i < mColumns; ++i)
   {
      mStripIndices[2 * i] = U16(i);
      mStripIndices[2 * i + 1] = U16(i + mColumns);
   }
   reset(1.0f, 1.0f);
}

VectorField::~VectorField()
{
   delete[] mTexCoords;
   delete[] mPositions;
   delete[] mSavedTexCoords;
   delete[] mStripIndices;
}

// The saved copy is taken after the optional function has run. savedTexCoord therefore holds the
// displaced coordinates, not the plain grid.
void VectorField::reset(F32 scaleX, F32 scaleY, PointFunction function)
{
   mScaleX = scaleX;
   mScaleY = scaleY;
   for (S32 j = 0; j < mRows; ++j)
      for (S32 i = 0; i < mColumns; ++i)
      {
         // For example, with 5 columns and scaleX 2, column 2 lands at 2 / 4 × 2 = 1.0. The last
         // column always lands at exactly scaleX.
         const Point2F point(F32(i) / F32(mColumns - 1) * scaleX, F32(j) / F32(mRows - 1) * scaleY);
         position(i, j) = point;
         texCoord(i, j) = point;
         if (function)
            function(i, j, this, scaleX, scaleY, texCoord(i, j));
      }
   std::memcpy(mSavedTexCoords, mTexCoords, sizeof(Point2F) * U32(mColumns) * U32(mRows));
}

void VectorField::beginProjection() const
{
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   // The orthographic extent matches the grid's scale, so a grid reset with (scaleX, scaleY)
   // covers the whole viewport. endProjection must follow to pop both matrices.
   glOrtho(0.0, mScaleX, 0.0, mScaleY, -1.0, 1.0);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   glLoadIdentity();
}

void VectorField::endProjection() const
{
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
}

void VectorField::render(bool keepBlendFunction) const
{
   beginProjection();
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glEnable(GL_BLEND);
   if (!keepBlendFunction)
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

   // A grid of N rows draws N − 1 strips, each joining row j to row j + 1 through the same index
   // array.
   for (S32 j = 0; j + 1 < mRows; ++j)
   {
      glTexCoordPointer(2, GL_FLOAT, 0, &mTexCoords[j * mColumns]);
      glVertexPointer(2, GL_FLOAT, 0, &mPositions[j * mColumns]);
      glDrawElements(GL_TRIANGLE_STRIP, 2 * mColumns, GL_UNSIGNED_SHORT, mStripIndices);
   }

   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   // Blending is switched off on exit whatever its state was before. The caller's texture binding
   // and blend function, if kept, are left as they were.
   glDisable(GL_BLEND);
   endProjection();
}

void VectorField::renderDebug() const
{
   beginProjection();
   glDisable(GL_TEXTURE_2D);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

   GLint polygonModes[2] = {GL_FILL, GL_FILL};
   // GL_POLYGON_MODE returns two values. The defaults stand in if the query writes nothing, and
   // the saved modes are restored at the end so the caller's fill mode survives the wireframe
   // pass.
   glGetIntegerv(GL_POLYGON_MODE, polygonModes);
   glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   glEnableClientState(GL_VERTEX_ARRAY);
   for (S32 j = 0; j + 1 < mRows; ++j)
   {
      glVertexPointer(2, GL_FLOAT, 0, &mPositions[j * mColumns]);
      glDrawElements(GL_TRIANGLE_STRIP, 2 * mColumns, GL_UNSIGNED_SHORT, mStripIndices);
   }
   glDisableClientState(GL_VERTEX_ARRAY);

   const U32 count = U32(mColumns) * U32(mRows);
   glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
   glBegin(GL_LINES);
   // Each green segment joins a point's current position to its saved texture coordinate, which
   // shows how far the reset function moved it.
   for (U32 k = 0; k < count; ++k)
   {
      glVertex2f(mPositions[k].x, mPositions[k].y);
      glVertex2f(mSavedTexCoords[k].x, mSavedTexCoords[k].y);
   }
   glEnd();

   glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
   glPointSize(3.0f);
   glEnable(GL_POINT_SMOOTH);
   glBegin(GL_POINTS);
   for (U32 k = 0; k < count; ++k)
      glVertex2f(mPositions[k].x, mPositions[k].y);
   glEnd();
   glDisable(GL_POINT_SMOOTH);
   glPointSize(1.0f);

   // GL reports the front mode first, then the back mode.
   glPolygonMode(GL_FRONT, GLenum(polygonModes[0]));
   glPolygonMode(GL_BACK, GLenum(polygonModes[1]));
   glDisable(GL_BLEND);
   endProjection();
}

// ---- BackBufferTexture ------------------------------------------------------------------

BackBufferTexture::BackBufferTexture()
   : mTexWidth(0),
     mTexHeight(0),
     mCallbackKey(0),
     mRegistered(false),
     mScreenRect(0, 0, 0, 0),
     mTexScale(0.0f, 0.0f),
     mPosition(0.0f, 0.0f),
     mActive(false),
     mNext(nullptr)
{
   // Registering in the constructor makes every instance follow zombify and resurrect. mRegistered
   // lets free run more than once, since the destructor calls it again.
   mCallbackKey = TextureManager::registerEventCallback(&BackBufferTexture::textureEvent, this);
   mRegistered = true;
}

BackBufferTexture::~BackBufferTexture()
{
   free();
}

void BackBufferTexture::free()
{
   if (mRegistered)
   {
      TextureManager::unregisterEventCallback(mCallbackKey);
      mRegistered = false;
   }
   mTexture.release();
   // Deleting the next link runs its destructor, which frees the rest of the chain in turn.
   delete mNext;
   mNext = nullptr;
   mActive = false;
}

void BackBufferTexture::setNext(BackBufferTexture* next)
{
   // Passing the current next link again must not delete the object that is being kept.
   if (next == mNext)
      return;
   delete mNext;
   mNext = next;
}

void BackBufferTexture::makeTexture(U32 width, U32 height)
{
   GBitmap* bitmap = new GBitmap(width, height, false, GBitmap::RGBA);
   // The requested size is remembered apart from the texture so that textureEvent can make a
   // texture of the same size after a resurrect.
   mTexture = TextureManager::registerTexture(nullptr, bitmap, KeptBitmapTexture, true);
   mTexWidth = width;
   mTexHeight = height;
}

void BackBufferTexture::rebuild(const RectI& rect)
{
   // A texture needs at least one pixel each way.
   const U32 width = U32(getMax<S32>(rect.extent.x, 1));
   const U32 height = U32(getMax<S32>(rect.extent.y, 1));

   mActive = true;
   if (mTexture.isNull())
      makeTexture(width, height);
   if (mNext)
      mNext->rebuild(rect);

   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   // Window rectangles count y downward and GL counts upward. With a window 600 high, a rect at y
   // 100 that is 50 high gives a GL y of 600 − 100 − 50 = 450.
   mScreenRect.set(rect.point.x, windowHeight - rect.point.y - S32(height), S32(width), S32(height));

   TextureObject* entry = mTexture.object();
   if (entry->bitmapWidth != width || entry->bitmapHeight != height)
   {
      // When the texture already downloaded is big enough, only the recorded bitmap size shrinks.
      // A new texture is made only when the rect needs more room than the texture has.
      if (entry->downloadedWidth >= width && entry->downloadedHeight >= height)
      {
         entry->bitmapWidth = width;
         entry->bitmapHeight = height;
      }
      else
      {
         mTexture.release();
         makeTexture(width, height);
         entry = mTexture.object();
      }
   }

   // This is the share of the texture that holds the copied pixels. For example, 300 pixels in a
   // texture 512 wide gives 300 / 512 ≈ 0.586.
   mTexScale.set(F32(width) / F32(entry->texWidth), F32(height) / F32(entry->texHeight));
   mPosition.set(F32(rect.point.x), F32(rect.point.y));
}

void BackBufferTexture::copyBackBuffer()
{
   // rebuild must have run first, because it sets mActive and the screen rectangle that this copy
   // reads from.
   if (!mActive || mTexture.isNull())
      return;
   glReadBuffer(GL_BACK);
   glBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
   glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mScreenRect.point.x, mScreenRect.point.y, mScreenRect.extent.x,
                       mScreenRect.extent.y);
}

void BackBufferTexture::textureEvent(U32 eventCode, void* userData)
{
   BackBufferTexture* self = static_cast<BackBufferTexture*>(userData);
   // After a zombify the texture is released. A resurrect remakes one of the remembered size, but
   // it stays empty until the next copyBackBuffer. A texture never built (size 0) is not remade.
   if (eventCode == TextureManager::Zombify)
      self->mTexture.release();
   else if (eventCode == TextureManager::Resurrect && self->mTexWidth && self->mTexHeight)
      self->makeTexture(self->mTexWidth, self->mTexHeight);
}
