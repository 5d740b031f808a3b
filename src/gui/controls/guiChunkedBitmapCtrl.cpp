/*
 * Loads a chunked texture when the control wakes, from the bitmap field or from Variable, and
 * drops it on sleep. Rendering stretches every chunk into its share of the target rectangle using
 * chunkRect, or repeats the whole picture at its own size when tiling. setBitmap reloads the
 * texture by running a sleep and wake cycle.
 */
#include "gui/controls/guiChunkedBitmapCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiChunkedBitmapCtrl);
ConsoleClassDoc(GuiChunkedBitmapCtrl,
                "Shows a picture of any size, such as a full-screen background or a splash picture, split "
                "into textures of at most 256 pixels a side, stretched over the control or tiled.");

GuiChunkedBitmapCtrl::GuiChunkedBitmapCtrl()
    : mBitmapName(gStringTable->insert("")), mUseVariable(false), mTile(false)
{
}

void GuiChunkedBitmapCtrl::initPersistFields()
{
   addGroup("Misc", "The picture and how it fills the control.");
   addField("bitmap", TypeFilename, Offset(mBitmapName, GuiChunkedBitmapCtrl), 1, nullptr,
            "Image file to show; empty draws the control as a plain one.");
   addField("useVariable", TypeBool, Offset(mUseVariable, GuiChunkedBitmapCtrl), 1, nullptr,
            "Take the image file name from the variable named in Variable when the control wakes, instead of "
            "bitmap.");
   addField("tile", TypeBool, Offset(mTile, GuiChunkedBitmapCtrl), 1, nullptr,
            "Repeat the picture at its own size across the control instead of stretching it.");
   endGroup("Misc");
}

bool GuiChunkedBitmapCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   const char* name = mBitmapName;
   if (mUseVariable)
   {
      const char* value = getVariable();
      // A null variable value gives an empty name.
      name = value ? value : "";
   }
   // A missing bitmap leaves the handle empty.
   mTexture = ChunkedTextureRef(name);
   return true;
}

void GuiChunkedBitmapCtrl::onSleep()
{
   // The texture is released while asleep and loaded again on the next wake.
   mTexture = ChunkedTextureRef();
   Parent::onSleep();
}

void GuiChunkedBitmapCtrl::setBitmap(const char* name)
{
   // The control's onSleep and onWake scripts may delete it.
   GuiChainHold hold(this);
   // Sleeping and waking again is how a new name is loaded; a sleeping control only stores it.
   const bool awake = isAwake();
   if (awake) onSleep();
   if (hold.isGone()) return;
   // With useVariable set, the next wake still takes the name from Variable, not from this one.
   mBitmapName = gStringTable->insert(name ? name : "");
   if (awake) onWake();
   if (hold.isGone()) return;
   requestRedraw();
}

RectI GuiChunkedBitmapCtrl::chunkRect(U32 width, U32 height, const Point2I& pos, const Point2I& size,
                                      U32 column, U32 row)
{
   const U32 chunk = ChunkedTexture::ChunkSize;
   // Rounds up: a 600-pixel-wide image with 256-pixel chunks needs 3 columns.
   const U32 columns = (width + chunk - 1) / chunk;
   const U32 rows = (height + chunk - 1) / chunk;
   // Example: 600 pixels drawn into 300 gives sx = 0.5, so column 1 starts 128 pixels from pos.x.
   const F32 sx = F32(size.x) / F32(width);
   const F32 sy = F32(size.y) / F32(height);
   // The last chunk may be short: 600 - 2 * 256 leaves 88 pixels for column 2.
   const U32 chunkWidth = getMin(chunk, width - column * chunk);
   const U32 chunkHeight = getMin(chunk, height - row * chunk);
   const S32 x = S32(F32(pos.x) + F32(column * chunk) * sx);
   const S32 y = S32(F32(pos.y) + F32(row * chunk) * sy);
   // Inner chunks get the distance from their start to their scaled end; the last one is sized to
   // end exactly at pos + size.
   const S32 w = column + 1 == columns ? pos.x + size.x - x
                                       : S32(F32(pos.x) + F32(column * chunk + chunkWidth) * sx - F32(x));
   const S32 h =
       row + 1 == rows ? pos.y + size.y - y : S32(F32(pos.y) + F32(row * chunk + chunkHeight) * sy - F32(y));
   return RectI(x, y, w, h);
}

void GuiChunkedBitmapCtrl::drawTexture(const Point2I& pos, const Point2I& size)
{
   const U32 width = mTexture.getWidth();
   const U32 height = mTexture.getHeight();
   // An empty texture draws nothing.
   if (width == 0 || height == 0) return;
   dglClearBitmapModulation();
   for (U32 row = 0; row < mTexture.getChunksDown(); row++)
      for (U32 column = 0; column < mTexture.getChunksAcross(); column++)
      {
         TextureRef chunk = mTexture.getSubTexture(column, row);
         // A chunk with no texture is skipped, leaving its area undrawn.
         if (chunk) dglDrawBitmapStretch(chunk, chunkRect(width, height, pos, size, column, row));
      }
}

void GuiChunkedBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // No loaded texture: draw as a plain control.
   if (!mTexture)
   {
      Parent::onRender(offset, updateRect);
      return;
   }
   if (!mTile)
      drawTexture(offset, mBounds.extent);
   else
   {
      // Tiles past the extent are cut only by the clip rectangle.
      const Point2I tile(S32(mTexture.getWidth()), S32(mTexture.getHeight()));
      // Tiles start at the top-left corner and step by the picture's own size.
      for (S32 y = 0; y < mBounds.extent.y; y += tile.y)
         for (S32 x = 0; x < mBounds.extent.x; x += tile.x)
            drawTexture(Point2I(offset.x + x, offset.y + y), tile);
   }
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiChunkedBitmapCtrl, setBitmap, void, 3, 3,
              "(string filename)Set the bitmap contained in this control.")
{
   object->setBitmap(argv[2]);
}
