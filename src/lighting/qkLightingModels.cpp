/*
 * Turns a LightInfo into two kinds of lighting: fixed-function GL light state, and per-point
 * diffuse and ambient terms for light maps. The GL-style base class gets constant, linear and
 * quadratic attenuation terms from the light's radius through each model's setAttenuation, then
 * uses them for GL setup, light-map shading, light scoring and reach tests. The Advanced model
 * replaces the light-map path with a falloff that reaches zero at the radius. setState must come
 * first, and initStateLM must run before lightingLM because it computes the spot cutoff and, for
 * Advanced, the squared radius. Each model adds itself to a registry when it is constructed; the
 * manager finds models by name or by index.
 */
#include "lighting/qkLightingModels.h"

#include "console/console.h"
#include "core/tVector.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "math/mMath.h"
#include "platform/platformGL.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Below this a light-map term is invisible (1/255).
const F32 MinLightMapAttenuation = 0.00392f;
// Smallest attenuated colour channel that canIlluminate treats as visible.
const F32 MinVisibleChannel = 0.0039215f;
// Upper bound returned for scores and radii when the attenuation gives no finite falloff.
const F32 MaxScoreStrength = 1000000.0f;

// A function-local static is built on its first call, so the global models in this file can
// register from their constructors whatever the initialization order.
Vector<qkLightingModel*>& modelRegistry()
{
   static Vector<qkLightingModel*> models;
   return models;
}

F32 clamp01(F32 v)
{
   return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

bool isDirectional(const LightInfo* light)
{
   // Vector and ambient lights both count as directional: they have no position and no distance
   // falloff.
   return light->mType == LightInfo::Vector || light->mType == LightInfo::Ambient;
}

void zeroOutputs(ColorF& diffuse, ColorF& ambient, Point3F& lightingNormal)
{
   diffuse.set(0.0f, 0.0f, 0.0f, 1.0f);
   ambient.set(0.0f, 0.0f, 0.0f, 1.0f);
   lightingNormal.set(0.0f, 0.0f, 0.0f);
}

ColorF scaled(const ColorF& c, F32 s)
{
   return ColorF(c.red * s, c.green * s, c.blue * s, c.alpha * s);
}

Point3F unitNormal(const Point3F& normal)
{
   // A zero normal falls back to straight up instead of normalizing a zero vector.
   if (normal.isZero()) return Point3F(0.0f, 0.0f, 1.0f);
   Point3F n = normal;
   n.normalize();
   return n;
}
} // namespace

// ---- base -------------------------------------------------------------------------

qkLightingModel::qkLightingModel(const char* shortName) : mStateSet(false), mStateUsed(false), mLight(nullptr)
{
   // snprintf truncates the formatted name to the buffer, and getLightingModel compares against
   // this full formatted string, not the short name.
   snprintf(mModelName, sizeof(mModelName), "QK - %s (Lighting Pack)", shortName);
   // The registry keeps raw pointers and nothing removes them.
   modelRegistry().push_back(this);
}

void qkLightingModel::setState(LightInfo* light)
{
   mStateSet = true;
   mStateUsed = false;
   mLight = light;
}

// The base model sets no GL light, leaves the light-map outputs untouched and scores every light
// 0.
void qkLightingModel::lightingGL(S32) {}

void qkLightingModel::initStateLM()
{
   mStateUsed = true;
}

void qkLightingModel::lightingLM(const Point3F&, const Point3F&, ColorF&, ColorF&, Point3F&) {}

void qkLightingModel::resetState()
{
   mStateSet = mStateUsed = false;
   mLight = nullptr;
}

F32 qkLightingModel::scoreLight(LightInfo*, const SphereF&)
{
   return 0.0f;
}

// ---- GL-style attenuation -------------------------------------------------------

qkLightingModelGLBase::qkLightingModelGLBase(const char* shortName)
    : qkLightingModel(shortName), mConstantAttenuation(0.0f), mLinearAttenuation(0.0f),
      mQuadraticAttenuation(0.0f), mSpotCosCutoff(1.0f), mSpotFadeRange(0.0f), mDiffuse(0, 0, 0, 1),
      mAmbient(0, 0, 0, 1)
{
   mGLPosition[0] = mGLPosition[1] = mGLPosition[2] = 0.0f;
   mGLPosition[3] = 1.0f;
   mGLDirection[0] = mGLDirection[1] = mGLDirection[2] = mGLDirection[3] = 0.0f;
}

void qkLightingModelGLBase::setState(LightInfo* light)
{
   Parent::setState(light);
   // Each model sets only some of the three terms, so all are cleared first; otherwise the
   // previous light's terms would remain.
   mConstantAttenuation = mLinearAttenuation = mQuadraticAttenuation = 0.0f;
   mDiffuse.set(light->mColour.red, light->mColour.green, light->mColour.blue, 1.0f);
   mAmbient.set(light->mAmbient.red, light->mAmbient.green, light->mAmbient.blue, 1.0f);
   mGLPosition[0] = light->mPosition.x;
   mGLPosition[1] = light->mPosition.y;
   mGLPosition[2] = light->mPosition.z;
   mGLPosition[3] = 1.0f;
   // The negated direction with w = 0 is also used as the GL position of directional lights, which
   // GL reads as a direction.
   mGLDirection[0] = -light->mDirection.x;
   mGLDirection[1] = -light->mDirection.y;
   mGLDirection[2] = -light->mDirection.z;
   mGLDirection[3] = 0.0f;
   setAttenuation(light->mRadius);
}

void qkLightingModelGLBase::lightingGL(S32 glLight)
{
   const GLenum n = GLenum(glLight);
   static const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   const U32 type = mLight->mType;
   const bool spot = type == LightInfo::Spot || type == LightInfo::StaticSpot;

   if (!isDirectional(mLight))
   {
      glLightfv(n, GL_POSITION, mGLPosition);
      if (spot) glLightfv(n, GL_SPOT_DIRECTION, mGLDirection);
      GLfloat diffuse[4] = {mDiffuse.red, mDiffuse.green, mDiffuse.blue, mDiffuse.alpha};
      glLightfv(n, GL_DIFFUSE, diffuse);
      glLightfv(n, GL_AMBIENT, black);
      glLightfv(n, GL_SPECULAR, black);
      // GL takes a half angle here, and 180 turns the spot cone off.
      glLightf(n, GL_SPOT_CUTOFF, spot ? mLight->mSpotAngle * 0.5f : 180.0f);
      glLightf(n, GL_CONSTANT_ATTENUATION, mConstantAttenuation);
      glLightf(n, GL_QUADRATIC_ATTENUATION, mQuadraticAttenuation);
      glLightf(n, GL_LINEAR_ATTENUATION, mLinearAttenuation);
      return;
   }

   // The sun is dimmed by the ground below the object while it may light it.
   F32 brightness = 1.0f;
   LightManager* manager = qkGetLightManager();
   if (manager && manager->isSunInstallAllowed()) brightness = manager->getLightMapBrightness();
   // The sun's diffuse is scaled by the brightness minus the mean ambient, clamped; e.g.
   // brightness 1 with ambient 0.3 in each channel gives k = 0.7. Without a manager, or when the
   // sun may not be installed, brightness is 1.
   const F32 k = clamp01(brightness - (mAmbient.red + mAmbient.green + mAmbient.blue) / 3.0f);
   mDiffuse.red *= k;
   mDiffuse.green *= k;
   mDiffuse.blue *= k;

   GLfloat diffuse[4] = {mDiffuse.red, mDiffuse.green, mDiffuse.blue, mDiffuse.alpha};
   GLfloat ambient[4] = {mAmbient.red, mAmbient.green, mAmbient.blue, mAmbient.alpha};
   glLightfv(n, GL_POSITION, mGLDirection);
   glLightfv(n, GL_DIFFUSE, diffuse);
   glLightfv(n, GL_AMBIENT, ambient);
   glLightfv(n, GL_SPECULAR, black);
   // Unless the object supplies its own ambient, vector lights publish their diffuse as the
   // current ambient colour and ambient lights publish their ambient.
   if (!gQkCurrentObject.useCustomAmbientLighting)
   {
      const ColorF& source = type == LightInfo::Vector ? mDiffuse : mAmbient;
      qkCurrentAmbientColour.set(source.red, source.green, source.blue, 1.0f);
   }
   glLightf(n, GL_SPOT_CUTOFF, 180.0f);
   glLightf(n, GL_CONSTANT_ATTENUATION, 0.0f);
   glLightf(n, GL_QUADRATIC_ATTENUATION, 0.0f);
   glLightf(n, GL_LINEAR_ATTENUATION, 1.0f);
}

void qkLightingModelGLBase::initStateLM()
{
   Parent::initStateLM();
   // Half the spot angle in radians; a 60 degree spot gives cos 30° ≈ 0.866 and a fade range of
   // about 0.134.
   const F32 c = std::cos(mLight->mSpotAngle * M_PI_F / 360.0f);
   mSpotCosCutoff = c;
   mSpotFadeRange = 1.0f - c;
}

F32 qkLightingModelGLBase::spotFactor(F32 s) const
{
   // A 0 degree cone has no fade range: inside it the spot is full on
   // (the plain division would give 0/0).
   F32 f = mSpotFadeRange > 0.0f ? clamp01((s - mSpotCosCutoff) / mSpotFadeRange) : 1.0f;
   // For that spot, s = 0.933 gives f = 0.5, and smoothing turns it into 0.6 × 0.5 = 0.3.
   if (mLight->mSmoothSpotLight) f = std::min(1.2f * f, 1.0f) * f;
   return f;
}

void qkLightingModelGLBase::lightingLM(const Point3F& point, const Point3F& normal, ColorF& diffuse,
                                       ColorF& ambient, Point3F& lightingNormal)
{
   const LightInfo* light = mLight;
   const bool vector = light->mType == LightInfo::Vector;
   // L points from the surface toward the light and is not normalized yet; for vector lights it is
   // the negated light direction.
   Point3F L = vector ? -light->mDirection : light->mPosition - point;
   lightingNormal = L;

   // Back-facing points go dark unless double-sided ambient is on with a local ambient amount of
   // at least the visibility threshold.
   if (mDot(L, normal) <= 0.0f &&
       !(light->mDoubleSidedAmbient && light->mLocalAmbientAmount >= MinLightMapAttenuation))
   {
      zeroOutputs(diffuse, ambient, lightingNormal);
      return;
   }

   F32 att = 1.0f;
   F32 s = 1.0f;
   if (!vector)
   {
      const F32 d2 = L.lenSquared();
      const F32 d = mLinearAttenuation > 0.0f ? std::sqrt(d2) : 0.0f;
      const F32 den = mConstantAttenuation + mLinearAttenuation * d + mQuadraticAttenuation * d2;
      // Stock model, r = 10: at d = 100 the denominator is 100 and att 0.01 passes; at d = 200 it
      // is 400 and att 0.0025 falls below the threshold, so the point is dark.
      if (den <= 0.0f || 1.0f / den < MinLightMapAttenuation)
      {
         zeroOutputs(diffuse, ambient, lightingNormal);
         return;
      }
      att = 1.0f / den;
      L.normalize();
      lightingNormal = L;
      if (light->mType == LightInfo::StaticSpot)
      {
         s = mDot(L, light->mDirection);
         if (s < mSpotCosCutoff)
         {
            zeroOutputs(diffuse, ambient, lightingNormal);
            return;
         }
      }
   }

   const Point3F n = unitNormal(normal);
   const F32 nl = clamp01(mDot(L, n));
   F32 f = light->mType == LightInfo::StaticSpot ? spotFactor(s) : 1.0f;
   f *= att;

   // The local ambient share is taken out of the diffuse term; e.g. f = 1, nl = 0.5 and amount 0.2
   // give 0.4.
   F32 i = light->mUseNormals ? f * nl : f;
   i = clamp01(i * (1.0f - light->mLocalAmbientAmount));
   diffuse = scaled(light->mColour, i);

   if (!light->mDoubleSidedAmbient && nl <= 0.0f)
      ambient.set(0.0f, 0.0f, 0.0f, 1.0f);
   else
      ambient = scaled(light->mColour, clamp01(light->mLocalAmbientAmount * f));
}

F32 qkLightingModelGLBase::scoreLight(LightInfo* light, const SphereF& sphere)
{
   // Directional lights all get the same middling score; point lights score by their attenuation
   // at the sphere centre.
   if (isDirectional(light)) return 0.5f;
   const F32 d2 = (light->mPosition - sphere.center).lenSquared();
   const F32 d = mLinearAttenuation > 0.0f ? std::sqrt(d2) : 0.0f;
   const F32 den = mQuadraticAttenuation * d2 + mLinearAttenuation * d + mConstantAttenuation;
   // Inverse-square model, r = 10, light 10 from the centre: denominator 2, score 0.5; a
   // denominator near zero gives the cap.
   const F32 score = den <= 0.000001f ? MaxScoreStrength : 1.0f / den;
   return score < 0.0f ? 0.0f : score;
}

bool qkLightingModelGLBase::canIlluminate(const Box3F& box)
{
   if (isDirectional(mLight)) return true;
   const Point3F& pos = mLight->mPosition;
   // Nearest point of the box to the light; a light inside the box gives d2 = 0 and a denominator
   // of 1.
   Point3F p(std::fmax(box.min.x, std::fmin(pos.x, box.max.x)),
             std::fmax(box.min.y, std::fmin(pos.y, box.max.y)),
             std::fmax(box.min.z, std::fmin(pos.z, box.max.z)));
   const F32 d2 = (pos - p).lenSquared();
   F32 den = 1.0f;
   if (d2 > 0.0f)
   {
      den = mConstantAttenuation + mQuadraticAttenuation * d2;
      if (mLinearAttenuation > 0.0f) den += mLinearAttenuation * std::sqrt(d2);
   }
   if (den <= 0.0f) return false;
   const F32 att = 1.0f / den;
   const ColorF& c = mLight->mColour;
   return c.red * att >= MinVisibleChannel || c.green * att >= MinVisibleChannel ||
          c.blue * att >= MinVisibleChannel;
}

F32 qkLightingModelGLBase::getMaxRadius(bool speedOverQuality, bool)
{
   // Solves for the distance at which the denominator reaches target; e.g. near-linear with r = 10
   // and speedOverQuality gives (10 − 1) / 0.1 = 90. A model with only a constant term gets the
   // cap, and one with no terms gets 0.
   const F32 target = speedOverQuality ? 10.0f : 255.00447f;
   const F32 x = target - mConstantAttenuation;
   if (x <= 0.0f) return 0.0f;
   if (mLinearAttenuation > 0.0f) return x / mLinearAttenuation;
   if (mQuadraticAttenuation > 0.0f) return std::sqrt(x / mQuadraticAttenuation);
   return mConstantAttenuation > 0.0f ? MaxScoreStrength : 0.0f;
}

Point3F qkLightingModelGLBase::getModelInfo()
{
   return Point3F(mConstantAttenuation, mLinearAttenuation, mQuadraticAttenuation);
}

// ---- the six models -------------------------------------------------------------

void qkLightingModelStock::setAttenuation(F32 r)
{
   // With no constant term the denominator is 1 at d = r, so closer points get att above 1, e.g. 4
   // at r / 2; the light-map intensity is clamped afterwards.
   mQuadraticAttenuation = r > 0.0f ? 1.0f / (r * r) : 0.0f;
}

void qkLightingModelAdvanced::setAttenuation(F32 r)
{
   // The denominator is 6 at d = r.
   mLinearAttenuation = r > 0.0f ? 6.0f / r : 0.0f;
}

void qkLightingModelInverseSquare::setAttenuation(F32 r)
{
   // The denominator is 2 at d = r.
   mConstantAttenuation = 1.0f;
   mQuadraticAttenuation = r > 0.0f ? 1.0f / (r * r) : 0.0f;
}

void qkLightingModelInverseSquareFastFalloff::setAttenuation(F32 r)
{
   mConstantAttenuation = 1.0f;
   // The denominator is 11 at d = r.
   mQuadraticAttenuation = r > 0.0f ? 10.0f / (r * r) : 0.0f;
}

void qkLightingModelNearLinear::setAttenuation(F32 r)
{
   mConstantAttenuation = 1.0f;
   // The denominator is 2 at d = r.
   mLinearAttenuation = r > 0.0f ? 1.0f / r : 0.0f;
}

void qkLightingModelNearLinearFastFalloff::setAttenuation(F32 r)
{
   mConstantAttenuation = 1.0f;
   // The denominator is 11 at d = r.
   mLinearAttenuation = r > 0.0f ? 10.0f / r : 0.0f;
}

void qkLightingModelAdvanced::initStateLM()
{
   Parent::initStateLM();
   mRadiusSquared = mLight->mRadius * mLight->mRadius;
}

void qkLightingModelAdvanced::lightingLM(const Point3F& point, const Point3F& normal, ColorF& diffuse,
                                         ColorF& ambient, Point3F& lightingNormal)
{
   // Outputs start black, so every early return below leaves an unlit point.
   zeroOutputs(diffuse, ambient, lightingNormal);
   const LightInfo* light = mLight;
   const bool vector = light->mType == LightInfo::Vector;
   Point3F L;
   F32 d2 = 0.0f;
   if (vector)
      L = -light->mDirection;
   else
   {
      L = light->mPosition - point;
      d2 = L.lenSquared();
      if (d2 >= mRadiusSquared) return;
      L.normalize();
   }
   lightingNormal = L;

   F32 s = 1.0f;
   if (light->mType == LightInfo::StaticSpot)
   {
      s = mDot(light->mDirection, L);
      if (s < mSpotCosCutoff) return;
   }

   const Point3F n = unitNormal(normal);
   const F32 nl = mDot(L, n);
   const F32 i = clamp01(light->mUseNormals ? nl : 1.0f);
   F32 att = 1.0f;
   if (!vector)
   {
      // Falls linearly in squared distance, e.g. r = 10 and d = 5 give 0.75.
      att = std::fmax(1.0f - d2 / mRadiusSquared, 0.0f);
      if (light->mType == LightInfo::StaticSpot) att *= spotFactor(s);
   }
   diffuse = scaled(light->mColour, clamp01(att * i * (1.0f - light->mLocalAmbientAmount)));
   // Ambient reaches only front faces unless double-sided ambient is on.
   if (light->mDoubleSidedAmbient || nl > 0.0f)
      ambient = scaled(light->mColour, clamp01(att * light->mLocalAmbientAmount));
}

bool qkLightingModelAdvanced::canIlluminate(const Box3F& box)
{
   if (isDirectional(mLight)) return true;
   const Point3F& pos = mLight->mPosition;
   Point3F p(std::fmax(box.min.x, std::fmin(pos.x, box.max.x)),
             std::fmax(box.min.y, std::fmin(pos.y, box.max.y)),
             std::fmax(box.min.z, std::fmin(pos.z, box.max.z)));
   // Strict comparison: a box touching the radius exactly is out of reach.
   return (pos - p).lenSquared() < mLight->mRadius * mLight->mRadius;
}

F32 qkLightingModelAdvanced::getMaxRadius(bool speedOverQuality, bool glStyle)
{
   // Unless GL-style attenuation is asked for, the reach is simply the light's radius.
   if (!glStyle) return mLight->mRadius;
   return Parent::getMaxRadius(speedOverQuality, glStyle);
}

// ---- registry -------------------------------------------------------------------

namespace
{
// Constructed in index order; the index of a model is stable for the run.
qkLightingModelStock gStock;
qkLightingModelAdvanced gAdvanced;
qkLightingModelInverseSquare gInverseSquare;
qkLightingModelInverseSquareFastFalloff gInverseSquareFast;
qkLightingModelNearLinear gNearLinear;
qkLightingModelNearLinearFastFalloff gNearLinearFast;
} // namespace

qkLightingModel* qkLightingModelManager::getLightingModel(const char* name)
{
   Vector<qkLightingModel*>& models = modelRegistry();
   // A null name, an empty name or an unknown name all give the stock model.
   if (name && name[0])
      for (U32 i = 0; i < models.size(); i++)
         if (strcmp(models[i]->getName(), name) == 0) return models[i];
   return &gStock;
}

U32 qkLightingModelManager::getModelCount()
{
   return modelRegistry().size();
}

qkLightingModel* qkLightingModelManager::getModel(U32 index)
{
   // Indices past the end give null.
   return index < modelRegistry().size() ? modelRegistry()[index] : nullptr;
}

ConsoleFunction(qkLightingModelCount, S32, 1, 1, "Get the number of Lighting Pack Lighting Models.")
{
   return S32(qkLightingModelManager::getModelCount());
}

ConsoleFunction(qkLightingModelName, const char*, 2, 2,
                "(int index)Returns the name of the lighting model with that index, \"\" past the last.")
{
   // Unsigned, so negative indices fall past the end too.
   qkLightingModel* model = qkLightingModelManager::getModel(U32(atoi(argv[1])));
   return model ? model->getName() : "";
}
