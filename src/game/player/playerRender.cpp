// The player's own drawing: the first-person rules for its body and items,
// its cloak alpha, and the charge display on a mounted image.

#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "dgl/gTexManager.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "game/shapeBase/shapeImage.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneState.h"
#include "shapes/tsShapeInstance.h"

namespace
{
// The display quad in the text node's frame.
const F32 HalfWidth = 0.05f;
// The quad is 0.1 by 0.06, the same 5:3 shape as a 50 by 30 cell.
const F32 HalfHeight = 0.03f;
// Texels whose alpha is 0.1 or less are discarded by the alpha test.
const F32 AlphaCut = 0.1f;
} // namespace

bool Player::isFirstPersonView()
{
   // True only for the client's own control object, and only while the server connection is in
   // first person.
   if (!isClientControlObject()) return false;
   GameConnection* con = GameConnection::getServerConnection();
   return con && con->isFirstPerson();
}

void Player::renderImage(SceneState* state, SceneRenderImage* image)
{
   // Hides the player's body in first person unless rendersOwnShape allows it.
   if (!rendersOwnShape(isFirstPersonView())) return;
   Parent::renderImage(state, image);
}

void Player::renderMountedImage(SceneState* state, ShapeImageRenderImage* image)
{
   const bool firstPerson = isFirstPersonView();
   if (!rendersOwnImages(firstPerson)) return;
   // Items seen from the player's own eyes are at arm's length: full detail
   // and clear of the haze. Otherwise they share the haze at the player.
   if (state)
   {
      // Fog is 0 in first person. Otherwise it takes the haze and fog at the player's distance,
      // floored at 0.01, and at its height offset.
      F32 fogAmount = 0.0f;
      if (!firstPerson)
      {
         const Point3F offset = getRenderPosition() - state->getCameraPosition();
         fogAmount = state->getHazeAndFog(getMax(offset.len(), 0.01f), offset.z);
      }
      TSShapeInstance::setupFog(fogAmount, state->getFogColor());
   }
   // Near a wall the weapon slides back along its own length.
   const bool retract = image && image->mIndex == 0 && mWeaponRetraction > 0 && getDamageState() == Enabled;
   glMatrixMode(GL_MODELVIEW);
   // The push and pop keep the retraction shift on this image alone.
   glPushMatrix();
   if (retract)
   {
      MatrixF imageMat, muzzle;
      getRenderImageTransform(0, &imageMat);
      getRenderMuzzleTransform(0, &muzzle);
      // The weapon moves toward the image origin by the retraction fraction of the muzzle-to-image
      // vector. For example, 0.5 gives half that length.
      const Point3F back = (imageMat.getPosition() - muzzle.getPosition()) * mWeaponRetraction;
      glTranslatef(back.x, back.y, back.z);
   }
   drawMountedImage(state, image, firstPerson);
   glPopMatrix();
   // The charge display below needs a slot index inside the mounted image list.
   if (!image || image->mIndex >= MaxMountedImages) return;

   const MountedImage& mounted = mMountedImageList[image->mIndex];
   const ShapeBaseImageData* data = mounted.dataBlock;
   TSShapeInstance* si = mounted.shapeInstance;
   F32 cell[4];
   // Draws nothing without a text node inside the instance's node list, a texture or a valid cell
   // for mChargeValue.
   if (!data || !si || data->textNode < 0 || data->bitmapTextTexture.isNull() ||
       data->textNode >= S32(si->mNodeTransforms.size()) || !chargeDisplayCell(mChargeValue, cell))
      return;

   MatrixF imageMat, frame;
   getRenderImageTransform(image->mIndex, &imageMat);
   // The image transform times the text node's transform gives the quad's frame. The quad lies in
   // that node's x–z plane.
   frame.mul(imageMat, si->mNodeTransforms[data->textNode]);
   glPushMatrix();
   dglMultMatrix(frame);
   // This sets up an alpha-blended, alpha-tested, textured quad in white, so the texture shows
   // unchanged. Each state is switched off again afterwards rather than restored.
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, data->bitmapTextTexture.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   glEnable(GL_ALPHA_TEST);
   glAlphaFunc(GL_GREATER, AlphaCut);
   glEnable(GL_CULL_FACE);
   glColor4f(1, 1, 1, 1);
   glBegin(GL_QUADS);
   glTexCoord2f(cell[0], cell[2]);
   glVertex3f(-HalfWidth, 0, HalfHeight);
   glTexCoord2f(cell[1], cell[2]);
   glVertex3f(HalfWidth, 0, HalfHeight);
   glTexCoord2f(cell[1], cell[3]);
   glVertex3f(HalfWidth, 0, -HalfHeight);
   glTexCoord2f(cell[0], cell[3]);
   glVertex3f(-HalfWidth, 0, -HalfHeight);
   glEnd();
   glDisable(GL_CULL_FACE);
   glDisable(GL_ALPHA_TEST);
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glPopMatrix();
}

void Player::updateClientEffects(F32 dt)
{
   // Trigger 1 plays the first foot and trigger 2 the second. Only one step plays per call, and
   // trigger 1 wins.
   if (mShapeInstance)
   {
      if (mShapeInstance->getTriggerState(1))
         playFootstep(true);
      else if (mShapeInstance->getTriggerState(2))
         playFootstep(false);
   }
   updateSplash();
   updateWaterEffects(dt);
   updateWaterSounds();
   updateJetEffects();
   // Updated only after the splash and water effects have read the previous position.
   mLastAdvancePos = getTransformPosition();
   // A pending landing sound plays here and is cleared by playImpactSound.
   if (mImpactSound) playImpactSound();
}
