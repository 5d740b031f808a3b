/*
 * Tints the area of this control over the 3D view by modulating what is already drawn with a
 * colour scaled by an exposure value, then draws the children on top. onRender asks
 * computeExposure for the value. computeExposure updates at most once per UpdateInterval, takes
 * the eye from smViewSource and a copy of the client light manager's list, and passes both to
 * updateExposure. updateExposure turns getLightTotal's weighted brightness into a target and moves
 * part of the way toward it. smViewSource is a public static pointer, so another view provider can
 * replace the default.
 */
#include "lighting/fullScreenFilter.h"

#include "collision/collision.h"
#include "console/consoleTypes.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "lighting/lightManager.h"
#include "lighting/qkLightingModels.h"
#include "platform/platformGL.h"
#include "platform/platformTime.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneObject.h"
#include "console/consoleDoc.h"

#include <algorithm>
#include <cfloat>

namespace
{
const U32 kBlockerMask = 13; // Static, Terrain and Interior objects

// Fails without a server connection, a control object or a client scene graph, leaving eye
// untouched; the eye is the control object's full transform.
bool controlObjectView(MatrixF* eye)
{
   GameConnection* connection = GameConnection::getServerConnection();
   ShapeBase* control = connection ? connection->getControlObject() : nullptr;
   if (!gClientSceneGraph || !control) return false;
   *eye = control->getTransform();
   return true;
}
} // namespace

qkGuiFullScreenFilter::ViewSource qkGuiFullScreenFilter::smViewSource = controlObjectView;

ImplementConsoleClass(qkGuiFullScreenFilter);
ConsoleClassDoc(
    qkGuiFullScreenFilter,
    "A control laid over the 3D view that tints the whole picture and brightens it a little where the "
    "player's view takes in little light, as the eye adapts. Its children are drawn on top, untinted.");

// The exposure starts at 1, so at the default colour the first frames are unchanged until updates
// move it.
qkGuiFullScreenFilter::qkGuiFullScreenFilter()
    : mExposureColor(0.5f, 0.5f, 0.5f, 1.0f), mLastUpdate(0.0f), mExposure(1.0f)
{
}

void qkGuiFullScreenFilter::initPersistFields()
{
   addField("qkExposure", TypeColorF, Offset(mExposureColor, qkGuiFullScreenFilter), 1, nullptr,
            "Colour the picture is modulated by, doubled: 0.5 0.5 0.5 leaves it unchanged, higher brightens, "
            "lower darkens.");
}

F32 qkGuiFullScreenFilter::computeExposure()
{
   const F32 now = F32(Platform::getRealMilliseconds());
   // mLastUpdate is taken before the view is checked, so a failed view lookup also waits a full
   // interval before it is tried again.
   if (now - mLastUpdate < F32(UpdateInterval)) return mExposure;
   mLastUpdate = now;

   MatrixF eye;
   if (!smViewSource || !smViewSource(&eye)) return mExposure;
   // mLights is a reused buffer. It is cleared because, with no light manager, getLightTotal then
   // sees an empty list: a total of 0, which gives the brightest target.
   mLights.clear();
   if (LightManager* manager = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr)
      manager->getLights(mLights);
   return updateExposure(eye, mLights);
}

F32 qkGuiFullScreenFilter::updateExposure(const MatrixF& eye, const Vector<LightInfo*>& lights)
{
   const F32 total = getLightTotal(eye, lights);
   // Little light raises the target, capped at 0.3 above 1. A total of 0 gives 1.3, a total of 0.8
   // gives 1.2, and any total of 1 or more gives 1.
   const F32 target = 1.0f + std::clamp(1.0f - total, 0.0f, 0.3f);
   // Each update closes a fifth of the gap. From 1 toward 1.3 the steps are 1.06, then 1.108, and
   // so on.
   mExposure += (target - mExposure) * 0.2f;
   return mExposure;
}

F32 qkGuiFullScreenFilter::getLightTotal(const MatrixF& eyeTransform, const Vector<LightInfo*>& lights)
{
   const Point3F eye = eyeTransform.getPosition();
   // The view's local +Y axis turned into world space; mulV applies only the rotation part.
   Point3F forward(0.0f, 1.0f, 0.0f);
   eyeTransform.mulV(forward);
   forward.normalize();

   F32 total = 0.0f;
   for (LightInfo* light : lights)
   {
      const bool directional = light->mType == LightInfo::Vector || light->mType == LightInfo::Ambient;
      F32 reach = FLT_MAX;
      if (!directional)
      {
         // The model's state is set for this light around the radius query and reset afterwards. A
         // light whose model reports no positive radius adds nothing.
         qkLightingModel* model = qkLightingModelManager::getLightingModel(light->mLightingModelName);
         model->setState(light);
         reach = model->getMaxRadius(true, false);
         model->resetState();
         if (reach <= 0.0f) continue;
      }
      // Directional lights have no position, so a point 20 units back against their travel
      // direction stands in for the source. Any blocker the ray hits between source and eye drops
      // the light.
      const Point3F source = directional ? eye - light->mDirection * 20.0f : light->mPosition;
      RayInfo info;
      if (gClientContainer.castRay(source, eye, kBlockerMask, &info)) continue;

      F32 strength;
      if (directional)
         strength = (light->mColour.red + light->mAmbient.red + light->mColour.green + light->mAmbient.green +
                     light->mColour.blue + light->mAmbient.blue) *
                    0.666f;
      else
      {
         const F32 distanceSquared = (light->mPosition - eye).lenSquared();
         if (distanceSquared <= 0.0f) continue;
         // The strength is (reach / distance)². At the light's full reach it is 1, at half its
         // reach it is 4. A zero distance is skipped above to avoid dividing by zero.
         strength = reach * reach / distanceSquared;
      }
      if (strength <= 0.0f) continue;

      // toLight is normalised in 3D, so a light straight overhead has no horizontal part and
      // weighs 0.7.
      Point3F toLight = source - eye;
      toLight.normalize();
      // Only the horizontal directions count: behind weighs 0.4, ahead 1.
      total +=
          std::clamp(strength, 0.0f, 4.0f) * (0.3f * (toLight.x * forward.x + toLight.y * forward.y) + 0.7f);
   }
   return total;
}

void qkGuiFullScreenFilter::onRender(Point2I offset, const RectI& updateRect)
{
   const F32 exposure = computeExposure();
   // GL_DST_COLOR / GL_SRC_COLOR gives 2 x c x the pixel.
   glEnable(GL_BLEND);
   glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
   glDisable(GL_TEXTURE_2D);
   // At the default 0.5 grey and an exposure of 1.3, each channel is 0.65, which multiplies the
   // pixel by 1.3.
   glColor4f(exposure * mExposureColor.red, exposure * mExposureColor.green, exposure * mExposureColor.blue,
             exposure * mExposureColor.alpha);
   glRecti(offset.x, offset.y, offset.x + getExtent().x, offset.y + getExtent().y);
   glDisable(GL_BLEND);
   renderChildren(offset, updateRect);
}
