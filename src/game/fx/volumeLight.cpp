/*
 * Draws a shaft of light: an additively blended textured footprint quad at the object's origin,
 * plus translucent slices that fan out from a light point LPDistance behind it and run
 * ShootDistance forward. Fields change through the inspector, persistent fields or the console
 * methods below; on the server each change sets fxLightConfigChangeMask. packUpdate then sends the
 * whole state, and unpackUpdate rebuilds the texture, box and transforms on the client. Rendering
 * runs prepRenderImage, which queues one translucent image per scene pass, then renderObject, then
 * renderVolume, which draws the footprint and calls drawSlabs once per axis.
 */
#include "game/fx/volumeLight.h"

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/dglMatrix.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/sceneState.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(volumeLight, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);
ConsoleClassDoc(
    volumeLight,
    "A shaft of light, such as sun through a window: a bright textured footprint with many translucent "
    "slices spreading out from a light point behind it, fading from FootColour to TailColour.");

// No texture is loaded here, and an empty Texture name means setVolumeTexture never loads one, so
// nothing renders until a non-empty name arrives.
volumeLight::volumeLight()
    : mTexture(gStringTable->insert("")), mLPDistance(8.0f), mShootDistance(15.0f), mXExtent(6.0f),
      mYExtent(6.0f), mSubdivideU(32), mSubdivideV(32), mFootColour(1, 1, 1, 0.2f), mTailColour(0, 0, 0, 0),
      mVolumeAdded(false)
{
}

volumeLight::~volumeLight()
{
   mVolumeTexture.release();
}

void volumeLight::initPersistFields()
{
   Parent::initPersistFields();
   addField("Texture", TypeFilename, Offset(mTexture, volumeLight), 1, nullptr,
            "Picture drawn on the footprint and the slices of the shaft; without one nothing is drawn.");
   addField("lpDistance", TypeF32, Offset(mLPDistance, volumeLight), 1, nullptr,
            "Distance in units of the light point behind the footprint (along the object's -z); the shaft "
            "spreads out from it, less the further it is.");
   addField("ShootDistance", TypeF32, Offset(mShootDistance, volumeLight), 1, nullptr,
            "Length in units of the shaft beyond the footprint.");
   addField("Xextent", TypeF32, Offset(mXExtent, volumeLight), 1, nullptr,
            "Width in units of the footprint along the object's x axis.");
   addField("Yextent", TypeF32, Offset(mYExtent, volumeLight), 1, nullptr,
            "Width in units of the footprint along the object's y axis.");
   addField("SubdivideU", TypeS32, Offset(mSubdivideU, volumeLight), 1, nullptr,
            "Number of slices across the x axis; 0 draws none that way.");
   addField("SubdivideV", TypeS32, Offset(mSubdivideV, volumeLight), 1, nullptr,
            "Number of slices across the y axis; 0 draws none that way.");
   addField("FootColour", TypeColorF, Offset(mFootColour, volumeLight), 1, nullptr,
            "Colour and alpha of the shaft at the footprint.");
   addField("TailColour", TypeColorF, Offset(mTailColour, volumeLight), 1, nullptr,
            "Colour and alpha of the shaft at its far end.");
}

bool volumeLight::onAdd()
{
   if (!Parent::onAdd()) return false;
   // The name goes to every client: only one inside the game's tree.
   if (!isGhost())
   {
      // The last-good name is cleared before keepSentFileName is handed the current Texture, so no
      // earlier name carries over.
      mGoodTexture = gStringTable->insert("");
      ResourceManager::keepSentFileName("volumeLight::onAdd", mTexture, mGoodTexture);
   }
   // The object box must be rebuilt before the render transform is set, because updateObjectBox
   // also resets the world box from it.
   updateObjectBox();
   setRenderTransform(mObjectToWorld);
   mVolumeAdded = true;
   return true;
}

void volumeLight::onRemove()
{
   mVolumeAdded = false;
   mVolumeTexture.release();
   Parent::onRemove();
}

void volumeLight::inspectPostApply()
{
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   Parent::inspectPostApply();
   setMaskBits(fxLightConfigChangeMask);
}

void volumeLight::updateObjectBox()
{
   // The box spans the full X and Y extents, twice the footprint's half-widths used in
   // renderVolume, and runs ShootDistance on both sides of the footprint in z.
   mObjectBox.min.set(-mXExtent, -mYExtent, -mShootDistance);
   mObjectBox.max.set(mXExtent, mYExtent, mShootDistance);
   resetWorldBox();
}

void volumeLight::updateBox()
{
   updateObjectBox();
   setRenderTransform(mObjectToWorld);
   // Only the server marks the change; clients receive the new extents through packUpdate.
   if (!isGhost()) setMaskBits(fxLightConfigChangeMask);
}

void volumeLight::setVolumeTexture(const char* name)
{
   // A null name becomes empty, which releases the texture and loads none.
   mTexture = gStringTable->insert(name ? name : "");
   // Before the object is added, onAdd performs this name check instead.
   if (!isGhost() && isProperlyAdded())
      ResourceManager::keepSentFileName("volumeLight::setTexture", mTexture, mGoodTexture);
   mVolumeTexture.release();
   // The name goes to every client: it stays in the resource tree on both sides.
   if (mTexture[0] && ResourceManager::isSafeFileName(mTexture))
      mVolumeTexture.set(mTexture, FileTexture, true);
   if (!isGhost()) setMaskBits(fxLightConfigChangeMask);
}

void volumeLight::onStaticModified(const char* slotName)
{
   Parent::onStaticModified(slotName);
   // This only acts when the Texture slot changed (matched case-insensitively) on a server object
   // that has already been added.
   if (!slotName || dStricmp(slotName, "Texture") || !isProperlyAdded() || isGhost()) return;
   ResourceManager::keepSentFileName("volumeLight::Texture", mTexture, mGoodTexture);
}

U32 volumeLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 result = Parent::packUpdate(connection, mask, stream);
   // Every update carries the whole volume.
   stream->writeTransform(mObjectToWorld);
   // Fields are written in exactly the order unpackUpdate reads them; any change must be made in
   // both places.
   stream->writeString(mTexture);
   stream->write(mLPDistance);
   stream->write(mShootDistance);
   stream->write(mXExtent);
   stream->write(mYExtent);
   stream->write(mSubdivideU);
   stream->write(mSubdivideV);
   stream->writeColorF(mFootColour);
   stream->writeColorF(mTailColour);
   return result;
}

void volumeLight::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   MatrixF transform;
   stream->readTransform(&transform);
   // On a ghost, setVolumeTexture skips the name check and mask bits and only reloads the texture.
   setVolumeTexture(stream->readInternedString(true));
   stream->read(&mLPDistance);
   stream->read(&mShootDistance);
   stream->read(&mXExtent);
   stream->read(&mYExtent);
   stream->read(&mSubdivideU);
   stream->read(&mSubdivideV);
   stream->readColorF(&mFootColour);
   stream->readColorF(&mTailColour);
   // The transform is applied after every field is read, so the box is rebuilt from the new
   // extents under the new transform.
   setWorldTransform(transform);
   updateObjectBox();
   setRenderTransform(mObjectToWorld);
}

bool volumeLight::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // This stops the object from being queued twice in the same scene pass.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   // The object is skipped when disabled, when it has no loaded texture, or when the scene does
   // not render it. The return value is always false.
   if (!mEnable || !mVolumeTexture || !state->isObjectRendered(this)) return false;
   SceneRenderImage* image = new SceneRenderImage;
   image->object = this;
   image->translucent = true;
   image->sortType = SceneRenderImage::SortByPoint;
   state->setImageRefPoint(this, image);
   state->insertRenderImage(image);
   return false;
}

void volumeLight::renderObject(SceneState* state, SceneRenderImage* image)
{
   Parent::renderObject(state, image);

   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   RectI viewport;
   dglGetViewport(viewport);
   state->setupBaseProjection();
   glPushMatrix();
   MatrixF transform = mObjectToWorld;
   dglMultMatrix(transform);

   renderVolume();

   // After drawing, the texture environment goes back to replace, texturing and blending are
   // turned off, and depth testing stays on.
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glEnable(GL_DEPTH_TEST);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glPopMatrix();
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   dglSetViewport(viewport);
}

void volumeLight::renderVolume()
{
   // The footprint is centred on the origin, so an Xextent of 6 runs from -3 to 3.
   const F32 hx = mXExtent * 0.5f;
   const F32 hy = mYExtent * 0.5f;

   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_BLEND);
   // The blend is additive (source alpha, one), so FootColour's alpha does not matter for the
   // footprint, which is drawn at full alpha and simply adds its colour.
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glBindTexture(GL_TEXTURE_2D, mVolumeTexture.getGLName());
   glEnable(GL_DEPTH_TEST);

   // The footprint writes depth, but the slices do not, so overlapping slices never hide one
   // another; depth writes are turned back on afterwards.
   glDepthMask(GL_TRUE);
   glColor4f(mFootColour.red, mFootColour.green, mFootColour.blue, 1.0f);
   glBegin(GL_QUADS);
   glTexCoord2f(0, 0);
   glVertex3f(-hx, -hy, 0);
   glTexCoord2f(1, 0);
   glVertex3f(hx, -hy, 0);
   glTexCoord2f(1, 1);
   glVertex3f(hx, hy, 0);
   glTexCoord2f(0, 1);
   glVertex3f(-hx, hy, 0);
   glEnd();

   glDepthMask(GL_FALSE);
   drawSlabs(true);
   drawSlabs(false);
   glDepthMask(GL_TRUE);
}

void volumeLight::drawSlabs(bool acrossX)
{
   // The strip gets steps + 1 slices; for example, a SubdivideU of 32 gives 33 slices across x.
   const S32 steps = acrossX ? mSubdivideU : mSubdivideV;
   // No steps would divide by zero: no slices that way.
   if (steps <= 0) return;
   const F32 extent = acrossX ? mXExtent : mYExtent;
   const F32 half = extent * 0.5f;
   const F32 halfSpan = (acrossX ? mYExtent : mXExtent) * 0.5f;

   const Point3F lightPoint(0, 0, -mLPDistance);
   // The tail pushes a footprint point ShootDistance along the ray from the light point through
   // it. With lpDistance 8 and ShootDistance 15, the point (3,0,0) has a ray of about (3,0,8) with
   // length 8.544, so the tail is about (8.27, 0, 14.04). A larger lpDistance brings the rays
   // closer to +z, so the shaft spreads less.
   auto tail = [&](const Point3F& p)
   {
      Point3F ray = p - lightPoint;
      ray.normalize();
      return p + ray * mShootDistance;
   };
   for (S32 n = 0; n <= steps; n++)
   {
      // Across x the slices run from the far edge back; across y forwards.
      const S32 k = acrossX ? steps - n : n;
      // f runs from 0 to 1 across the slices, and position runs from -half to +half. With 32 steps
      // and an extent of 6, k = 16 gives f = 0.5 and position 0.
      const F32 f = F32(k) / F32(steps);
      const F32 position = F32(k) * extent / F32(steps) - half;
      if (acrossX)
      {
         const Point3F edge(position, halfSpan, 0.0f);
         // Each slice is handed its fraction, the tails of both of its ends, its near end on the
         // footprint edge, and both colours.
         drawSlabStripX(f, tail(Point3F(position, -halfSpan, 0.0f)), tail(edge), edge, mFootColour,
                        mTailColour);
      }
      else
      {
         const Point3F edge(halfSpan, position, 0.0f);
         drawSlabStripY(f, tail(Point3F(-halfSpan, position, 0.0f)), tail(edge), edge, mFootColour,
                        mTailColour);
      }
   }
}

// ---- console -----------------------------------------------------------------------------

ConsoleMethod(volumeLight, setLTexture, void, 3, 3, "vlight.setLTexture(bitmap)")
{
   object->setVolumeTexture(argv[2]);
}

ConsoleMethod(volumeLight, setlpDistance, void, 3, 3, "vlight.setlpDistance(value)")
{
   // The light distance does not change the object box, so this only marks the change and skips
   // updateBox.
   object->mLPDistance = Platform::stringToFloat(argv[2]);
   if (!object->isGhost()) object->setMaskBits(fxLight::fxLightConfigChangeMask);
}

ConsoleMethod(volumeLight, setShootDistance, void, 3, 3, "vlight.setShootDistance(value)")
{
   object->mShootDistance = Platform::stringToFloat(argv[2]);
   // updateBox recomputes the box and render transform and marks the change for clients.
   object->updateBox();
}

ConsoleMethod(volumeLight, setXextent, void, 3, 3, "vlight.setXextent(value)")
{
   object->mXExtent = Platform::stringToFloat(argv[2]);
   object->updateBox();
}

ConsoleMethod(volumeLight, setYextent, void, 3, 3, "vlight.setYextent(value)")
{
   object->mYExtent = Platform::stringToFloat(argv[2]);
   object->updateBox();
}

ConsoleMethod(volumeLight, setSubdivideU, void, 3, 3, "vlight.setSubdivideU(value)")
{
   // The value is not clamped here; drawSlabs draws nothing across x when it is zero or negative.
   object->mSubdivideU = Platform::stringToInt(argv[2]);
   if (!object->isGhost()) object->setMaskBits(fxLight::fxLightConfigChangeMask);
}

ConsoleMethod(volumeLight, setSubdivideV, void, 3, 3, "vlight.setSubdivideV(value)")
{
   object->mSubdivideV = Platform::stringToInt(argv[2]);
   if (!object->isGhost()) object->setMaskBits(fxLight::fxLightConfigChangeMask);
}

ConsoleMethod(volumeLight, setfootColour, void, 6, 6, "vlight.setfootColour(r, g, b, a)")
{
   // argv[2] to argv[5] hold red, green, blue and alpha; the argument count of 6 also includes the
   // two leading entries before them.
   object->mFootColour.set(Platform::stringToFloat(argv[2]), Platform::stringToFloat(argv[3]),
                           Platform::stringToFloat(argv[4]), Platform::stringToFloat(argv[5]));
   if (!object->isGhost()) object->setMaskBits(fxLight::fxLightConfigChangeMask);
}

ConsoleMethod(volumeLight, settailColour, void, 6, 6, "vlight.settailColour(r, g, b, a)")
{
   object->mTailColour.set(Platform::stringToFloat(argv[2]), Platform::stringToFloat(argv[3]),
                           Platform::stringToFloat(argv[4]), Platform::stringToFloat(argv[5]));
   if (!object->isGhost()) object->setMaskBits(fxLight::fxLightConfigChangeMask);
}
