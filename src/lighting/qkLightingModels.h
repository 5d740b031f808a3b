#ifndef LIGHTING_QKLIGHTINGMODELS_H
#define LIGHTING_QKLIGHTINGMODELS_H

// Lighting models: each turns a LightInfo into GL light parameters, light-map
// terms at a point, a score at an object, a reach test and a reach radius.
// The models are shared singletons: getLightingModel, setState, the work,
// then resetState, one light at a time.

#include "core/color.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "math/mSphere.h"
#include "platform/types.h"

class LightInfo;

class qkLightingModel
{
public:
   explicit qkLightingModel(const char* shortName);
   virtual ~qkLightingModel() = default;

   virtual void setState(LightInfo* light);
   // glLight is GL_LIGHT0 + n.
   virtual void lightingGL(S32 glLight);
   virtual void initStateLM();
   // Diffuse and ambient that the light gives at point on a surface with
   // normal; lightingNormal is the direction towards the light.
   virtual void lightingLM(const Point3F& point, const Point3F& normal, ColorF& diffuse, ColorF& ambient,
                           Point3F& lightingNormal);
   virtual void resetState();
   virtual F32 scoreLight(LightInfo* light, const SphereF& sphere);
   virtual bool canIlluminate(const Box3F& box) = 0;
   virtual F32 getMaxRadius(bool speedOverQuality, bool glStyle) = 0;
   virtual Point3F getModelInfo() = 0;

   const char* getName() const { return mModelName; }
   LightInfo* getLight() const { return mLight; }

protected:
   bool mStateSet;
   bool mStateUsed;
   LightInfo* mLight;
   char mModelName[64];
};

// GL-style attenuation 1 / (c + l d + q d^2).
class qkLightingModelGLBase : public qkLightingModel
{
   typedef qkLightingModel Parent;

public:
   explicit qkLightingModelGLBase(const char* shortName);

   void setState(LightInfo* light) override;
   void lightingGL(S32 glLight) override;
   void initStateLM() override;
   void lightingLM(const Point3F& point, const Point3F& normal, ColorF& diffuse, ColorF& ambient,
                   Point3F& lightingNormal) override;
   F32 scoreLight(LightInfo* light, const SphereF& sphere) override;
   bool canIlluminate(const Box3F& box) override;
   F32 getMaxRadius(bool speedOverQuality, bool glStyle) override;
   Point3F getModelInfo() override;

   const ColorF& getDiffuse() const { return mDiffuse; }

protected:
   // The model's attenuation constants for the bound light.
   virtual void setAttenuation(F32 radius) = 0;
   // Spot fade of a static spot at cosine s off the axis, 0..1.
   F32 spotFactor(F32 s) const;

   F32 mConstantAttenuation;
   F32 mLinearAttenuation;
   F32 mQuadraticAttenuation;
   F32 mSpotCosCutoff;
   F32 mSpotFadeRange;
   ColorF mDiffuse;
   ColorF mAmbient;
   F32 mGLPosition[4];
   F32 mGLDirection[4];
};

class qkLightingModelStock : public qkLightingModelGLBase
{
public:
   qkLightingModelStock() : qkLightingModelGLBase("Original Stock") {}

protected:
   void setAttenuation(F32 radius) override;
};

class qkLightingModelAdvanced : public qkLightingModelGLBase
{
   typedef qkLightingModelGLBase Parent;

public:
   qkLightingModelAdvanced() : qkLightingModelGLBase("Original Advanced"), mRadiusSquared(0.0f) {}

   void initStateLM() override;
   void lightingLM(const Point3F& point, const Point3F& normal, ColorF& diffuse, ColorF& ambient,
                   Point3F& lightingNormal) override;
   bool canIlluminate(const Box3F& box) override;
   F32 getMaxRadius(bool speedOverQuality, bool glStyle) override;

protected:
   void setAttenuation(F32 radius) override;

private:
   F32 mRadiusSquared;
};

class qkLightingModelInverseSquare : public qkLightingModelGLBase
{
public:
   qkLightingModelInverseSquare() : qkLightingModelGLBase("Inverse Square") {}

protected:
   void setAttenuation(F32 radius) override;
};

class qkLightingModelInverseSquareFastFalloff : public qkLightingModelGLBase
{
public:
   qkLightingModelInverseSquareFastFalloff() : qkLightingModelGLBase("Inverse Square Fast Falloff") {}

protected:
   void setAttenuation(F32 radius) override;
};

class qkLightingModelNearLinear : public qkLightingModelGLBase
{
public:
   qkLightingModelNearLinear() : qkLightingModelGLBase("Near Linear") {}

protected:
   void setAttenuation(F32 radius) override;
};

class qkLightingModelNearLinearFastFalloff : public qkLightingModelGLBase
{
public:
   qkLightingModelNearLinearFastFalloff() : qkLightingModelGLBase("Near Linear Fast Falloff") {}

protected:
   void setAttenuation(F32 radius) override;
};

namespace qkLightingModelManager
{
// Exact, case-sensitive name; Stock for null, "" or an unknown name.
qkLightingModel* getLightingModel(const char* name);
U32 getModelCount();
// Null past the end.
qkLightingModel* getModel(U32 index);
} // namespace qkLightingModelManager

#endif
