/*
 * Builds and draws billboard details, pre-rendered images of the shape for a set of view
 * directions, shown as one textured square instead of the meshes. The constructor lays out the
 * directions from the settings that unpack decodes. For each direction, snapshot renders the shape
 * over black and then over white, and combineSnapshots recovers colour and coverage into an RGBA
 * image that becomes a texture. At draw time render reads the modelview, chooseView picks the
 * image and roll for the eye's direction, and the square is drawn blended, with optional fog.
 */
#include "shapes/tsLastDetail.h"

#include <cmath>
#include <vector>

#include "console/console.h"
#include "dgl/dglMatrix.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"

namespace
{
const F32 kPi = 3.14159265358979f;
// One unit of the packed polar angle: pi / 128.
const F32 kPolarAngleUnit = 0.024543693f;

// The corners follow mPoints: the square lies in the x-z plane facing -y, as the normals say, with
// t 1 on the top edge z = r and t 0 on the bottom edge.
const Point2F kTexCoords[4] = {Point2F(0, 1), Point2F(1, 1), Point2F(1, 0), Point2F(0, 0)};
const Point3F kNormals[4] = {Point3F(0, -1, 0), Point3F(0, -1, 0), Point3F(0, -1, 0), Point3F(0, -1, 0)};

// A rotation from Euler angles with only the x and z angles set; the constructor uses x for a tilt
// and z for a turn.
MatrixF eulerMatrix(F32 x, F32 z)
{
   MatrixF m;
   m.set(Point3F(x, 0.0f, z));
   return m;
}

// The fog pass needs a second texture unit and the combine environment, and either can be switched
// off by preference.
bool combineAllowed()
{
   return gGLState.multitextureSupported && gGLState.texEnvCombineSupported &&
          !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture") &&
          !Con::getBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine");
}
} // namespace

// Bits from low to high: 7 for equator steps, 6 for polar steps, 6 for the polar angle, 4 for
// detail, 8 for image size, and the top bit for poles; a word with 8 in bits 0-6 and 64 in bits
// 23-30 gives 8 equator views of 64-pixel images.
TSBillboardRenderer::Settings TSBillboardRenderer::unpack(U32 word)
{
   Settings s;
   s.numEquatorSteps = word & 0x7F;
   s.numPolarSteps = (word >> 7) & 0x3F;
   s.polarAngle = F32((word >> 13) & 0x3F) * kPolarAngleUnit;
   s.detail = S32((word >> 19) & 0x0F);
   s.imageSize = (word >> 23) & 0xFF;
   s.includePoles = (word & 0x80000000u) != 0;
   return s;
}

TSBillboardRenderer::TSBillboardRenderer(TSShapeInstance* instance, U32 numEquatorSteps, U32 numPolarSteps,
                                         F32 polarAngle, bool includePoles, S32 detail, U32 imageSize)
    : mNumEquatorSteps(numEquatorSteps), mNumPolarSteps(numPolarSteps), mPolarAngle(polarAngle),
      mIncludePoles(includePoles)
{
   const TSShape* shape = instance->getShape();
   mCenter = shape->center;
   const F32 r = shape->radius;
   // The square spans the shape's radius in x and z, which matches the -r to r frustum the
   // snapshots are taken with.
   mPoints[0].set(-r, 0, r);
   mPoints[1].set(r, 0, r);
   mPoints[2].set(r, 0, -r);
   mPoints[3].set(-r, 0, -r);

   Vector<MatrixF> views;
   // Views are stored turn by turn: each turn about z gets 2 * numPolarSteps + 1 tilts from
   // polarAngle - pi/2 to pi/2 - polarAngle. With 4 equator steps and 1 polar step there are 12
   // views, turns -pi, -pi/2, 0 and pi/2, each tilted by polarAngle - pi/2, 0 and pi/2 -
   // polarAngle; with no polar steps each turn gets one untilted view.
   for (U32 e = 0; e < numEquatorSteps; e++)
   {
      const F32 turn = F32(e) * 2.0f * kPi / F32(numEquatorSteps) - kPi;
      for (U32 p = 0; p <= 2 * numPolarSteps; p++)
      {
         F32 tilt = 0.0f;
         if (numPolarSteps)
            tilt = (polarAngle - kPi * 0.5f) + F32(p) * (kPi * 0.5f - polarAngle) / F32(numPolarSteps);
         MatrixF m;
         m.mul(eulerMatrix(0.0f, turn), eulerMatrix(tilt, 0.0f));
         views.push_back(m);
      }
   }
   // The two pole views, tilted by +pi/2 and -pi/2, come after every equator view, which is where
   // chooseView looks for them.
   if (includePoles)
   {
      views.push_back(eulerMatrix(kPi * 0.5f, 0.0f));
      views.push_back(eulerMatrix(-kPi * 0.5f, 0.0f));
   }

   // mImages and mTextures stay in step with views: a failed snapshot or registration leaves a
   // null entry, so every later index still matches its view.
   for (const MatrixF& view : views)
   {
      GBitmap* image = snapshot(instance, detail, imageSize, view);
      TextureRef* texture = nullptr;
      if (image)
      {
         // The texture entry owns the image from here on.
         if (TextureObject* entry = TextureManager::registerKeptTexture(nullptr, image, true))
            texture = new TextureRef(entry);
         else
         {
            delete image;
            image = nullptr;
         }
      }
      mImages.push_back(image);
      mTextures.push_back(texture);
   }
}

TSBillboardRenderer::~TSBillboardRenderer()
{
   for (TextureRef* texture : mTextures)
      delete texture;
}

// dark and light hold size * scale pixels per side in tightly packed RGB, and each output pixel
// sums one scale by scale block of them.
GBitmap* TSBillboardRenderer::combineSnapshots(const U8* dark, const U8* light, U32 scale, U32 size)
{
   if (!dark || !light || !scale || !size) return nullptr;
   GBitmap* image = new GBitmap(size, size, false, GBitmap::RGBA);
   if (!image->getBits())
   {
      delete image;
      return nullptr;
   }
   const U32 rowBytes = size * scale * 3;
   for (U32 y = 0; y < size; y++)
      for (U32 x = 0; x < size; x++)
      {
         U32 sumV = 0, covered = 0;
         U32 colour[3] = {0, 0, 0};
         for (U32 j = 0; j < scale; j++)
            for (U32 i = 0; i < scale; i++)
            {
               const U32 at = (y * scale + j) * rowBytes + (x * scale + i) * 3;
               const U8* k = dark + at;
               const U8* l = light + at;
               // Over black a pixel shows c a, over white c a + (1 - a):
               // the difference is the coverage, 765 for a covered pixel.
               const S32 v = S32(k[0] + k[1] + k[2]) - S32(l[0] + l[1] + l[2]) + 765;
               // Negative differences clamp to 0 and count as uncovered, so they add nothing to
               // the colour sums.
               const U32 cv = v > 0 ? U32(v) : 0;
               sumV += cv;
               if (cv)
               {
                  covered++;
                  colour[0] += k[0];
                  colour[1] += k[1];
                  colour[2] += k[2];
               }
            }
         // Covered pixels in whole units, to take the coverage back out of
         // the colour read over black.
         const F32 f = F32(sumV) / 765.0f;
         U8* out = image->getAddress(S32(x), S32(y));
         for (U32 c = 0; c < 3; c++)
         {
            // Dividing the colour summed over covered subpixels by f takes the coverage back out:
            // a 2x2 block with two fully covered red-255 subpixels has sumV 1530, f 2 and red 510
            // / 2 = 255. At f 0.01 or below the pixel stays black.
            F32 value = f > 0.01f ? F32(colour[c]) * (1.0f / f) : 0.0f;
            if (value > 255.0f) value = 255.0f;
            out[c] = U8(value);
         }
         // Alpha is the mean coverage per channel of the covered subpixels, capped at 255: in that
         // example 1530 / (3 * 2) = 255.
         out[3] = covered ? U8(std::min<U32>(sumV / (3 * covered), 255)) : 0;
      }
   image->extrudeMipLevels();
   return image;
}

GBitmap* TSBillboardRenderer::snapshot(TSShapeInstance* instance, S32 detail, U32 size,
                                       const MatrixF& rotation)
{
   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   // Pixels outside the window cannot be read back.
   if (width <= 0 || height <= 0 || size == 0 || S32(size) > width || S32(size) > height) return nullptr;
   // Rendering at twice the size when the window allows lets combineSnapshots average 2x2 blocks:
   // a 64-pixel image in an 800x600 window renders 128 pixels per side.
   const U32 scale = S32(2 * size) <= width && S32(2 * size) <= height ? 2 : 1;
   const S32 side = S32(size * scale);
   const F32 r = instance->getShape()->radius;
   const Point3F& center = instance->getShape()->center;

   RectI oldViewport;
   dglGetViewport(oldViewport);
   dglSetViewport(RectI((width - side) / 2, (height - side) / 2, side, side));
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glLoadIdentity();
   dglSetFrustum(-r, r, -r, r, 1.0, 20.0 * r, true);
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   // The camera sits 10 r from the centre, against the view's y axis, and the far plane at 20 r
   // lies beyond the whole bounding sphere; the inverse is the world-to-eye matrix the modelview
   // needs.
   MatrixF camera = rotation;
   camera.setPosition(center - rotation.getColumn(1) * (10.0f * r));
   camera.inverse();
   dglLoadMatrix(camera);

   instance->setCurrentDetail(detail, 1.0f);
   instance->animate();
   glDisable(GL_CULL_FACE);
   glDisable(GL_LIGHTING);
   glEnable(GL_DEPTH_TEST);
   glDepthFunc(GL_LEQUAL);
   GLfloat oldClear[4] = {0, 0, 0, 0};
   glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClear);
   GLint oldPack = 4;
   glGetIntegerv(GL_PACK_ALIGNMENT, &oldPack);
   // Pack alignment 1 gives rows of exactly side * 3 bytes, the stride combineSnapshots assumes;
   // the old value is put back afterwards.
   glPixelStorei(GL_PACK_ALIGNMENT, 1);

   // Read rows bottom up: row 0 of the image is the billboard's bottom edge,
   // where its texture coordinate t is 0.
   const S32 x0 = (width - side) / 2, y0 = height - (height - side) / 2 - side;
   std::vector<U8> dark(size_t(side) * side * 3, 0), light(size_t(side) * side * 3, 0);
   // The same frame is drawn over black and then over white, with depth cleared each time, to give
   // the pair combineSnapshots compares.
   glClearColor(0, 0, 0, 0);
   glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   instance->render(instance->getCurrentDetail(), instance->getCurrentIntraDetail(), nullptr);
   glReadPixels(x0, y0, side, side, GL_RGB, GL_UNSIGNED_BYTE, dark.data());
   glClearColor(1, 1, 1, 1);
   glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
   instance->render(instance->getCurrentDetail(), instance->getCurrentIntraDetail(), nullptr);
   glReadPixels(x0, y0, side, side, GL_RGB, GL_UNSIGNED_BYTE, light.data());
   glDisable(GL_DEPTH_TEST);
   glClearColor(oldClear[0], oldClear[1], oldClear[2], oldClear[3]);
   glPixelStorei(GL_PACK_ALIGNMENT, oldPack);

   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   dglSetViewport(oldViewport);

   return combineSnapshots(dark.data(), light.data(), scale, size);
}

void TSBillboardRenderer::chooseView(const MatrixF& m, S32& image, F32& roll) const
{
   image = 0;
   roll = 0.0f;
   // The eye relative to the billboard, in the shape's axes.
   const Point3F v(m[3] * m[0] + m[7] * m[4] + m[11] * m[8], m[3] * m[1] + m[7] * m[5] + m[11] * m[9],
                   m[2] * m[3] + m[6] * m[7] + m[10] * m[11]);
   // polar is the angle between the eye direction and the shape's +z axis; clamping c keeps acos
   // inside its domain when rounding lands just past -1 or 1.
   F32 polar = 0.0f;
   if (mIncludePoles || mNumPolarSteps > 0)
   {
      const F32 len = v.len();
      F32 c = len > 0.0f ? v.z / len : 1.0f;
      c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
      polar = std::acos(c);
   }
   const S32 perTurn = S32(2 * mNumPolarSteps + 1);
   // Within polarAngle of either pole a pole image is used: with 4 equator steps and 1 polar step,
   // perTurn is 3 and the pole images are 12 and 13, just after the 12 equator views.
   if (mIncludePoles && (polar < mPolarAngle || polar > kPi - mPolarAngle))
   {
      image = perTurn * S32(mNumEquatorSteps) + (polar > mPolarAngle ? 1 : 0);
      roll = std::atan2(m[5], m[4]);
   }
   else if (mNumEquatorSteps)
   {
      // The heading is shifted into 0 to 2 pi and scaled by 0.999 so it stays below the step
      // count; the whole number of turns times perTurn gives the first view of that turn, and the
      // polar offset in tilt steps is added on. With 4 steps and heading 0: pi * 0.999 / (pi / 2)
      // = 1.998, so turn 1 and image 3.
      image = S32((std::atan2(v.y, v.x) + kPi) * 0.999f / (2.0f * kPi / F32(mNumEquatorSteps))) * perTurn;
      if (mNumPolarSteps)
         image = S32((polar - mPolarAngle) / ((kPi * 0.5f - mPolarAngle) / F32(mNumPolarSteps)) + F32(image));
      roll = std::atan2(m[2], m[10]);
   }
   // Clamping keeps the index inside mTextures whatever angle or rounding the matrix gives.
   const S32 last = S32(mTextures.size()) - 1;
   if (image > last) image = last;
   if (image < 0) image = 0;
}

void TSBillboardRenderer::render(F32 alpha, bool drawFog)
{
   if (mTextures.size() == 0) return;
   MatrixF m;
   dglGetModelview(m);
   Point3F center;
   m.mulP(mCenter, &center);
   // m keeps the modelview's rotation but is moved to the shape's centre in eye space, and
   // chooseView reads the view from it.
   m.setPosition(center);
   chooseView(m, mImage, mRoll);
   // A view whose image could not be taken shows nothing.
   TextureRef* texture = mTextures[mImage];
   if (!texture && !gTSRenderState.overrideTextureOn) return;

   glPushMatrix();
   // Replacing the rotation with identity turns the square to face the eye; a roll, when not
   // negligible, then rotates it within its own x-z plane.
   for (U32 i = 0; i < 3; i++)
      for (U32 j = 0; j < 3; j++)
         m(i, j) = i == j ? 1.0f : 0.0f;
   if (mRoll * mRoll > 0.0001f)
   {
      const F32 c = std::cos(mRoll), s = std::sin(mRoll);
      m[0] = m[10] = c;
      m[2] = s;
      m[8] = -s;
   }
   dglLoadMatrix(m);
   if (gTSRenderState.objectScale)
   {
      const Point3F& sc = *gTSRenderState.objectScale;
      glScalef(sc.x, sc.y, sc.z);
   }

   const bool fogged = drawFog && combineAllowed();
   // Without the combine path, fog is imitated by fading: a fog amount of 0.25 scales alpha 1 to
   // 0.75.
   if (drawFog && !fogged) alpha *= 1.0f - gTSRenderState.fogAmount;

   glEnableClientState(GL_VERTEX_ARRAY);
   glVertexPointer(3, GL_FLOAT, 0, mPoints);
   glEnableClientState(GL_NORMAL_ARRAY);
   glNormalPointer(GL_FLOAT, 0, kNormals);
   glEnableClientState(GL_TEXTURE_COORD_ARRAY);
   glTexCoordPointer(2, GL_FLOAT, 0, kTexCoords);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   const GLfloat material[4] = {1.0f, 1.0f, 1.0f, alpha};
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
   glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_TEXTURE_2D);
   U32 name = texture ? texture->getGLName() : 0;
   // An override texture, when on, replaces the chosen image, which is also why a view without an
   // image is still drawn in that case.
   if (gTSRenderState.overrideTextureOn) name = gTSRenderState.overrideTexture.getGLName();
   glBindTexture(GL_TEXTURE_2D, name);
   glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
   // Depth writes stay off while the blended square is drawn and are turned back on after it.
   glDepthMask(GL_FALSE);

   if (fogged)
   {
      // The second unit blends the fog colour with the first unit's result, weighted by the fog
      // amount held in the constant's alpha, and passes the first unit's alpha through.
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, name);
      const GLfloat fog[4] = {gTSRenderState.fogColour[0], gTSRenderState.fogColour[1],
                              gTSRenderState.fogColour[2], gTSRenderState.fogAmount};
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, fog);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   }

   glDrawArrays(GL_TRIANGLE_FAN, 0, 4);

   if (fogged)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glDisable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
   }
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_NORMAL_ARRAY);
   glDisableClientState(GL_TEXTURE_COORD_ARRAY);
   glDepthMask(GL_TRUE);
   glDisable(GL_BLEND);
   glDisable(GL_TEXTURE_2D);
   glPopMatrix();
}

// ---- the shape's billboard details

void TSShape::setupBillboardDetails(TSShapeInstance* instance)
{
   // Runs once: a non-empty list means the renderers already exist.
   if (billboardDetails.size() || !instance) return;
   for (S32 d = 0; d < numDetails; d++)
   {
      // Only details without a sub-shape are billboards, and for them objectDetailNum holds the
      // packed settings.
      if (details[d].subShapeNum >= 0) continue;
      const TSBillboardRenderer::Settings s = TSBillboardRenderer::unpack(U32(details[d].objectDetailNum));
      // The view choice divides by the equator steps, and an image of no
      // pixels shows nothing: such a detail gets no renderer.
      if (s.numEquatorSteps == 0 || s.imageSize == 0) continue;
      // Null padding keeps billboardDetails[d] aligned with detail d, so mesh details and skipped
      // billboards hold null.
      while (billboardDetails.size() <= U32(d))
         billboardDetails.push_back(nullptr);
      billboardDetails[d] = new TSBillboardRenderer(instance, s.numEquatorSteps, s.numPolarSteps,
                                                    s.polarAngle, s.includePoles, s.detail, s.imageSize);
   }
}
