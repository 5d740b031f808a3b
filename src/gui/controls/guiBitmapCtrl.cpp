/*
 * Shows a texture over the control, either stretched to the bounds or tiled at its own size.
 * setBitmap loads the texture from a file and can resize the control to it, while setTexture takes
 * an already built one. setValue sets a tile origin in the range 0..255 that shifts the tiling
 * grid, and the source offsets choose where in the picture each tile is read from. When no texture
 * is loaded, or the profile asks for a border, a frame is drawn in the border colour, and the
 * children are drawn on top.
 */
#include "gui/controls/guiBitmapCtrl.h"

#include "console/consoleTypes.h"
#include "dgl/dgl.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiBitmapCtrl);
ConsoleClassDoc(GuiBitmapCtrl, "Shows a picture stretched over the control, or tiled across it.");

GuiBitmapCtrl::GuiBitmapCtrl()
    : mBitmapName(gStringTable->insert("")), mTileOrigin(0, 0), mWrap(false), mSrcXOffset(0), mSrcYOffset(0)
{
}

GuiBitmapCtrl::~GuiBitmapCtrl()
{
   mTextureHandle.release();
}

void GuiBitmapCtrl::initPersistFields()
{
   addGroup("Misc", "The picture and how it fills the control.");
   addField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapCtrl), 1, nullptr,
            "Image file to show; empty, or a file that does not load, shows only a frame in the profile's "
            "borderColor.");
   addField("wrap", TypeBool, Offset(mWrap, GuiBitmapCtrl), 1, nullptr,
            "Tile the picture at its own size across the control instead of stretching it.");
   addField("srcXOffset", TypeS32, Offset(mSrcXOffset, GuiBitmapCtrl), 1, nullptr,
            "Horizontal offset in pixels into the picture of each tile when wrap is on.");
   addField("srcYOffset", TypeS32, Offset(mSrcYOffset, GuiBitmapCtrl), 1, nullptr,
            "Vertical offset in pixels into the picture of each tile when wrap is on.");
   endGroup("Misc");
}

bool GuiBitmapCtrl::onWake()
{
   if (!Parent::onWake()) return false;
   // The control is made active each time it wakes.
   setActive(true);
   // Reloads the stored name on each wake without changing the control's size.
   setBitmap(mBitmapName, false);
   return true;
}

void GuiBitmapCtrl::onSleep()
{
   mTextureHandle.release();
   Parent::onSleep();
}

void GuiBitmapCtrl::inspectPostApply()
{
   Parent::inspectPostApply();
   // A zero-sized, non-wrapping control adopts its texture's size after editing.
   if (!mWrap && mBounds.extent.x == 0 && mBounds.extent.y == 0 && mTextureHandle)
      mBounds.extent.set(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
}

void GuiBitmapCtrl::setBitmap(const char* name, bool resize)
{
   mBitmapName = gStringTable->insert(name ? name : "");
   if (mBitmapName[0])
   {
      mTextureHandle = TextureRef(mBitmapName, FileTexture, true);
      if (mTextureHandle && resize)
      {
         mBounds.extent.set(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
         // Passing the parent's extent as both old and new size re-applies this control's sizing
         // rules at its new size.
         if (GuiControl* parent = getParent()) parentResized(parent->getExtent(), parent->getExtent());
      }
   }
   else
      mTextureHandle.release();
   requestRedraw();
}

void GuiBitmapCtrl::setTexture(const TextureRef& texture)
{
   mTextureHandle = texture;
   requestRedraw();
}

void GuiBitmapCtrl::setValue(S32 x, S32 y)
{
   // S64 keeps a value near the S32 limit from overflowing when half the texture size is added.
   S64 originX = x;
   S64 originY = y;
   if (mTextureHandle)
   {
      originX += mTextureHandle.getWidth() / 2;
      originY += mTextureHandle.getHeight() / 2;
   }
   // Adding 256 while negative, then the remainder by 256.
   originX %= 256;
   originY %= 256;
   // C++ % keeps the sign of the left side; e.g. x = -300 with no texture gives -44, then 212.
   // With a 64x32 texture, setValue(-10, 300) gives (22, 60).
   if (originX < 0) originX += 256;
   if (originY < 0) originY += 256;
   mTileOrigin.set(S32(originX), S32(originY));
}

void GuiBitmapCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (mTextureHandle)
   {
      dglSetBitmapModulation(ColorF(mModColor.red, mModColor.green, mModColor.blue, mAlpha));
      if (!mWrap)
         dglDrawBitmapStretch(mTextureHandle, RectI(offset, mBounds.extent));
      else
      {
         // Tiles past the control's edges are cut by the clip rectangle.
         const S32 width = S32(mTextureHandle.getWidth());
         const S32 height = S32(mTextureHandle.getHeight());
         // One extra column covers the partial tile left after shifting; 100 pixels of 64-pixel
         // tiles gives 2.5625, so columns 0, 1 and 2 are drawn.
         const F32 columns = F32(mBounds.extent.x) / F32(width) + 1.0f;
         const F32 rows = F32(mBounds.extent.y) / F32(height) + 1.0f;
         // Each tile is moved left and up by the origin taken modulo the tile size.
         const S32 xshift = mTileOrigin.x % width;
         const S32 yshift = mTileOrigin.y % height;
         // Every tile reads the same source rectangle, offset by srcXOffset and srcYOffset.
         const RectI source(mSrcXOffset, mSrcYOffset, width, height);
         for (S32 r = 0; F32(r) < rows; r++)
            for (S32 c = 0; F32(c) < columns; c++)
               dglDrawBitmapStretchSR(
                   mTextureHandle,
                   RectI(offset.x + c * width - xshift, offset.y + r * height - yshift, width, height),
                   source);
      }
   }
   // The frame appears when the profile has a border, or whenever there is no texture.
   if (mProfile && (mProfile->mBorder || !mTextureHandle))
      dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);
   renderChildren(offset, updateRect);
}

ConsoleMethod(GuiBitmapCtrl, setValue, void, 4, 4, "(int xAxis, int yAxis)Set the offset of the bitmap.")
{
   object->setValue(dAtoi(argv[2]), dAtoi(argv[3]));
}

ConsoleMethod(GuiBitmapCtrl, setSrcOffsets, void, 4, 4,
              "(int xAxis, int yAxis)Set the source offset for the wrapping graphic within the  control")
{
   // The offsets take effect at the next redraw; none is requested here.
   object->mSrcXOffset = dAtoi(argv[2]);
   object->mSrcYOffset = dAtoi(argv[3]);
}

ConsoleMethod(GuiBitmapCtrl, setBitmap, void, 3, 3,
              "(string filename)Shows the picture file in the control; an empty name shows none.")
{
   object->setBitmap(argv[2], false);
}

ConsoleMethod(
    GuiBitmapCtrl, setBitmapAndResize, void, 3, 3,
    "(string filename)Shows the picture file in the control and makes the control the picture's size; "
    "an empty name shows none.")
{
   object->setBitmap(argv[2], true);
}
