#ifndef SHAPES_TSLASTDETAIL_H
#define SHAPES_TSLASTDETAIL_H

// A billboard detail: the shape rendered once from a ring (or several rings
// and the poles) of directions into small images, and drawn as the image
// nearest the view direction on a camera-facing quad.

#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class GBitmap;
class TextureRef;
class TSShapeInstance;

class TSBillboardRenderer
{
public:
   // The packed billboard word of a detail (its objectDetailNum).
   struct Settings
   {
      U32 numEquatorSteps = 0;
      U32 numPolarSteps = 0;
      F32 polarAngle = 0.0f; // radians
      S32 detail = 0;        // the level whose images are taken
      U32 imageSize = 0;
      bool includePoles = false;
   };
   static Settings unpack(U32 word);

   // Takes the images with the instance (which it animates and draws).
   TSBillboardRenderer(TSShapeInstance* instance, U32 numEquatorSteps, U32 numPolarSteps, F32 polarAngle,
                       bool includePoles, S32 detail, U32 imageSize);
   ~TSBillboardRenderer();
   TSBillboardRenderer(const TSBillboardRenderer&) = delete;
   TSBillboardRenderer& operator=(const TSBillboardRenderer&) = delete;

   // Draws the image nearest the view at the current modelview; nothing
   // when there are no textures.
   void render(F32 alpha, bool drawFog);

   // The n x n 32-bit image of the instance at detail seen through rotation
   // (mip levels built); null when the window has no size.
   static GBitmap* snapshot(TSShapeInstance* instance, S32 detail, U32 size, const MatrixF& rotation);
   // Joins a read over black (dark) and over white (light), each w x h RGB,
   // into an n x n RGBA image (n = w / scale): coverage from the difference,
   // colour from the dark read.
   static GBitmap* combineSnapshots(const U8* dark, const U8* light, U32 scale, U32 size);
   // The image index for a modelview with the billboard's center as its
   // translation (row-major), and the roll to draw it with.
   void chooseView(const MatrixF& modelview, S32& image, F32& roll) const;

   U32 getImageCount() const { return mTextures.size(); }
   TextureRef* getTexture(U32 index) const { return mTextures[index]; }
   const Point3F& getCenter() const { return mCenter; }

private:
   U32 mNumEquatorSteps;
   U32 mNumPolarSteps;
   F32 mPolarAngle;
   bool mIncludePoles;
   Point3F mCenter;
   S32 mImage = 0;
   F32 mRoll = 0.0f;
   Vector<GBitmap*> mImages;      // owned by their textures
   Vector<TextureRef*> mTextures; // null where an image is missing
   Point3F mPoints[4];
};

// The name the instance renderer knows the billboard detail by.
typedef TSBillboardRenderer TSLastDetail;

#endif
