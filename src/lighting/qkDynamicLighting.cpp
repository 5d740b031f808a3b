/*
 * Holds the lighting pack's preference globals and the state of the object being lit. It also
 * scores lights so the best ones get the GL light slots, draws one dynamic light onto interior
 * surfaces as an additive pass, and sets up the texture combiners used by the shape, terrain and
 * particle renderers. qkRegisterPreferences binds the globals to console variables, and renderers
 * then read the globals directly. qkScoreLight writes each light's score, which
 * qkCollectScoredLights reads in the manager's order. The combiner set-ups change the texture
 * environment of whatever unit is active, so the caller selects the unit first.
 */
#include "lighting/qkDynamicLighting.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "interior/interior.h"
#include "lighting/lightManager.h"
#include "lighting/qkLightingModels.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"

#include <climits>
#include <cmath>
#include "console/consoleDoc.h"

bool gQkDynamicDTSVectorLighting = false;
S32 gQkShadowDetailSize = 0;
bool gQkDynamicParticleSystemLighting = true;
F32 gQkDynamicDTSShadingDiffuseAmount = 0.3f;
bool gQkMultiDynamicDTSShadows = true;
S32 gQkLightingProfileQuality = 0;
bool gQkLightingProfileAllowShadows = true;
bool gQkUndergroundWater = false;
bool gQkDetailMaps = true;

// All four flags start false; qkRegisterPreferences clears them again.
qkCurrentObjectLighting gQkCurrentObject = {false, false, false, false};
ColorF qkCurrentAmbientColour(0.0f, 0.0f, 0.0f, 1.0f);
// Off by default, with both zones at -2 (unset).
qkLightingZoneFilter gQkZoneFilter = {false, {-2, -2}};

namespace
{
// Below this brightness x strength a light is invisible (1/255).
const F32 MinScoreProduct = 0.0039215f;
} // namespace

void qkRegisterPreferences()
{
   gQkCurrentObject = {false, false, false, false};
   Con::addVariable("$pref::OpenGL::qkDynamicDTSVectorLighting", TypeBool, &gQkDynamicDTSVectorLighting);
   Con::addVariable("$pref::TS::qkShadowDetailSize", TypeS32, &gQkShadowDetailSize);
   Con::addVariable("$pref::OpenGL::qkDynamicParticleSystemLighting", TypeBool,
                    &gQkDynamicParticleSystemLighting);
   Con::addVariable("$pref::OpenGL::qkDynamicDTSShadingDiffuseAmount", TypeF32,
                    &gQkDynamicDTSShadingDiffuseAmount);
   Con::addVariable("$pref::TS::qkMultiDynamicDTSShadows", TypeBool, &gQkMultiDynamicDTSShadows);
   Con::addVariable("$pref::qkLightManager::qkLightingProfileQuality", TypeS32, &gQkLightingProfileQuality);
   Con::addVariable("$pref::qkLightManager::qkLightingProfileAllowShadows", TypeBool,
                    &gQkLightingProfileAllowShadows);
   Con::addVariable("$pref::Terrain::qkUndergroundWater", TypeBool, &gQkUndergroundWater);
   Con::addVariable("$pref::Interior::qkDetailMaps", TypeBool, &gQkDetailMaps);
}

LightManager* qkGetLightManager()
{
   return gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
}

// ---- scoring ----------------------------------------------------------------------------

void qkScoreLight(LightInfo* light, const SphereF& sphere)
{
   // While the filter is active, a light that restricts its diffuse light scores 0 unless one of
   // the filter's set zones matches either of the light's zones. For example, filter zones {3, -2}
   // pass a light in zones {0, 3}.
   if (gQkZoneFilter.active && light->mDiffuseRestrictZone)
   {
      bool inZone = false;
      for (U32 i = 0; i < 2; i++)
      {
         const S32 zone = gQkZoneFilter.zone[i];
         if (zone != -2 && (zone == light->mZone[0] || zone == light->mZone[1])) inZone = true;
      }
      if (!inZone)
      {
         light->mScore = 0;
         return;
      }
   }

   F32 weight;
   F32 strength;
   F32 brightness;
   const ColorF& c = light->mColour;
   // Vector and ambient lights weigh ambient plus diffuse colour per channel, with strength fixed
   // at 1 and weight at 6. Colour 0.5 and ambient 0.2 on every channel give brightness 0.7 x 1.004
   // = 0.7028 and a score of 6 x 0.7028 x 1024, about 4318.
   if (light->mType == LightInfo::Vector || light->mType == LightInfo::Ambient)
   {
      const ColorF& a = light->mAmbient;
      weight = 6.0f;
      strength = 1.0f;
      brightness = 0.346f * (a.red + c.red) + 0.588f * (a.green + c.green) + 0.07f * (a.blue + c.blue);
   }
   else
   {
      // Other lights use the mean channel value, or 0.5 when the colour comes from an emitter,
      // times the lighting model's strength for the sphere. The model's state is set before the
      // call and reset after it.
      brightness = light->mColourFromEmitter ? 0.5f : (c.red + c.green + c.blue) * 0.3333f;
      qkLightingModel* model = qkLightingModelManager::getLightingModel(light->mLightingModelName);
      model->setState(light);
      strength = model->scoreLight(light, sphere);
      model->resetState();
      // Lights assigned to an object rank with the sun, static lights come next and dynamic ones
      // last. A static point light with brightness 0.4 and strength 0.5 scores 4 x 0.2 x 1024 =
      // 819.
      if (light->mAssignedToObject)
         weight = 6.0f;
      else if (light->mType == LightInfo::StaticPoint || light->mType == LightInfo::StaticSpot)
         weight = 4.0f;
      else
         weight = 1.0f;
   }

   F32 product = brightness * strength;
   // Products under 1/255 count as 0, so an invisible light never takes a GL slot.
   if (product < MinScoreProduct) product = 0.0f;
   // A light at the object's centre has strength 1e6: the score saturates
   // instead of leaving the S32 range.
   const F64 score = F64(weight) * F64(product) * 1024.0;
   // The score is computed in F64 so it can be compared with S32_MAX before conversion.
   light->mScore = score >= F64(S32_MAX) ? S32_MAX : S32(score);
}

void qkCollectScoredLights(Vector<LightInfo*>& out, LightManager* manager)
{
   // Appends to out, and entries already in out count toward the GL light limit. The loop stops at
   // the first light scored 0 or less, so later lights are not taken whatever their score.
   const U32 limit = manager->getMaxGLLightCount();
   for (U32 i = 0; i < manager->getNumLights() && out.size() < limit; i++)
   {
      LightInfo* light = manager->getLight(i);
      if (light->mScore <= 0) break;
      out.push_back(light);
   }
}

// ---- dynamic light on interior surfaces -------------------------------------------------

void qkLightInteriorSurfaces(const Point3F& scale, const MatrixF& worldToObject, const Interior* detail,
                             const LightInfo* light, const U32* surfaces, U32 count)
{
   // A flat instance has no lit surface; the light position would divide by 0.
   if (!detail || count == 0 || scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f ||
       light->mRadius <= 0.0f)
      return;

   // The light position goes into object space and is divided by the scale, because the interior's
   // planes and points are unscaled.
   Point3F p = light->mPosition;
   worldToObject.mulP(p);
   p.x /= scale.x;
   p.y /= scale.y;
   p.z /= scale.z;
   const F32 radius = light->mRadius;

   // Unit 0 applies the falloff texture modulated by the vertex colour, which is the light colour
   // with a per-surface alpha. Unit 1 multiplies in the surface's base texture x 2 and the alpha
   // of both.
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, detail->getDynamicLightFalloffTexture());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

   glActiveTextureARB(GL_TEXTURE1_ARB);
   glEnable(GL_TEXTURE_2D);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);

   // Additive blending weighted by alpha. The polygon offset pulls the pass toward the viewer so
   // it passes the depth test over the surfaces already drawn, and depth writes are off.
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE);
   glEnable(GL_POLYGON_OFFSET_FILL);
   glPolygonOffset(-1.0f, -1.0f);
   glDepthMask(GL_FALSE);

   // The surface list and its indices come from the interior file.
   S64 boundTexture = -1;
   for (U32 i = 0; i < count; i++)
   {
      const U32 index = surfaces[i];
      if (!detail->isValidSurface(index)) continue;
      const Interior::Surface& surface = detail->surfaces[index];

      const U32 texture = detail->getSurfaceBaseTexture(index);
      if (S64(texture) != boundTexture)
      {
         glBindTexture(GL_TEXTURE_2D, texture);
         boundTexture = texture;
      }

      const PlaneF plane = detail->getSurfacePlane(surface);
      const F32 d = plane.distToPlane(p);
      // Surfaces facing away from the light are skipped unless the light is double-sided. Any
      // surface at or beyond the radius is skipped too.
      if (d < 0.0f && !light->mDoubleSidedAmbient) continue;
      const F32 a = std::fabs(d);
      if (a >= radius) continue;
      // R is the radius of the circle where the light's sphere cuts the plane, and q is the light
      // projected onto the plane. Radius 10 at distance 6 gives R = 8 and alpha (10 - 6) / 10 =
      // 0.4.
      const F32 R = std::sqrt(radius * radius - a * a);
      const Point3F normal(plane.x, plane.y, plane.z);
      const Point3F q = p - normal * d;

      // Two tangents span the plane. The z axis is replaced by the y axis when the normal is
      // within about 26 degrees of vertical, where the cross product would be near zero.
      Point3F t1 = std::fabs(normal.z) < 0.9f ? mCross(normal, Point3F(0.0f, 0.0f, 1.0f))
                                              : mCross(normal, Point3F(0.0f, 1.0f, 0.0f));
      t1.normalize();
      Point3F t2 = mCross(t1, normal);
      t2.normalize();
      // d1 and d2 shift the tangent coordinates so that q sits at 0.
      const F32 d1 = -mDot(t1, q);
      const F32 d2 = -mDot(t2, q);

      const Interior::TexMapping& texGen = detail->texMappings[surface.texMappingIndex];
      glColor4f(light->mColour.red, light->mColour.green, light->mColour.blue, (radius - a) / radius);
      glBegin(GL_TRIANGLE_STRIP);
      // Each winding is drawn as one triangle strip; point indices outside the point list are
      // skipped.
      for (U32 w = 0; w < surface.windingCount; w++)
      {
         const U32 pointIndex = detail->windings[surface.windingStart + w];
         if (pointIndex >= detail->points.size()) continue;
         const Point3F& v = detail->points[pointIndex].point;
         // The falloff coordinates map the circle of radius R around q to 0..1, with its centre at
         // 0.5. Unit 1 gets base texture coordinates from the surface's texgen planes.
         glMultiTexCoord2fARB(GL_TEXTURE0_ARB, ((mDot(t1, v) + d1) / R + 1.0f) * 0.5f,
                              ((mDot(t2, v) + d2) / R + 1.0f) * 0.5f);
         glMultiTexCoord2fARB(GL_TEXTURE1_ARB, texGen.planeS.distToPlane(v), texGen.planeT.distToPlane(v));
         glVertex3f(v.x, v.y, v.z);
      }
      glEnd();
   }

   // Restores the state the pass changed: unit 1 to replace mode with scale 1, unit 0 active in
   // replace mode, and blending off with the default blend function.
   glDisable(GL_POLYGON_OFFSET_FILL);
   glDepthMask(GL_TRUE);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
   glActiveTextureARB(GL_TEXTURE0_ARB);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   glDisable(GL_BLEND);
   glBlendFunc(GL_ONE, GL_ZERO);
}

// ---- combiner and colour set-ups --------------------------------------------------------

namespace
{
void combineModulate(bool withAlpha)
{
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   // Computes texture x previous x 2, so 0.5 on either input leaves the other unchanged.
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
   if (withAlpha)
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
   }
}
} // namespace

void qkSetupModulate2xAlpha()
{
   combineModulate(true);
}

void qkResetSelfIllumCombiner()
{
   // Uses the same multitexture test as the detail maps; only the active unit's mode and scale are
   // restored.
   if (gGLState.multitextureSupported && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture"))
   {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
   }
}

void qkSetupSelfIllumColour(U32 materialFlags, F32 alpha, bool lightingOn)
{
   // For self-illuminating materials with adaptive self-illumination, lighting is turned off and
   // the current ambient colour becomes the vertex colour, so the glow follows the surroundings.
   // Without it they are drawn full white.
   if (materialFlags & QkSelfIlluminatingFlag)
   {
      if (gQkCurrentObject.useAdaptiveSelfIllumination)
      {
         glDisable(GL_LIGHTING);
         glColor4f(qkCurrentAmbientColour.red, qkCurrentAmbientColour.green, qkCurrentAmbientColour.blue,
                   alpha);
      }
      else
         glColor4f(1.0f, 1.0f, 1.0f, alpha);
   }
   else if (!lightingOn)
      // Under the doubling combiner 0.5 is full brightness.
      glColor4f(0.5f, 0.5f, 0.5f, alpha);
}

void qkResetRgbScale()
{
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
}

void qkSetupModulate2x()
{
   combineModulate(false);
}

void qkSetupTerrainBlend()
{
   // A constant alpha of 0.5 makes INTERPOLATE an even mix of the texture and the previous colour.
   // The blend function DST_COLOR, SRC_COLOR then writes src x dst + dst x src, which is twice
   // their product.
   static const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
   glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
   glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
   glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
   glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
   glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
   glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
}

void qkSetupParticleColour(const ColorF& colour)
{
   GLfloat c[4] = {colour.red, colour.green, colour.blue, colour.alpha};
   glColor4fv(c);
}

// Engine variables defined here, for the scripting reference.
ConsoleVariableDoc(
    "$pref::OpenGL::qkDynamicDTSVectorLighting",
    "True lights shapes standing outdoors with the sun's direction taken from the light maps under "
    "them (vector lighting); false (the default) lights them with the plain ambient of the light map.");
ConsoleVariableDoc(
    "$pref::TS::qkShadowDetailSize",
    "Quality step of the shapes' shadows, 0 (finest) to 6 (plain blobs); values outside are clamped "
    "and written back. 0 by default.");
ConsoleVariableDoc("$pref::OpenGL::qkDynamicParticleSystemLighting",
                   "Not read by the engine: particles are drawn unlit; kept for old preference files.");
ConsoleVariableDoc(
    "$pref::OpenGL::qkDynamicDTSShadingDiffuseAmount",
    "Share of the light-map colour under a shape that lights it as an ambient light from the sun's "
    "direction, 0 to 1; 0.3 by default.");
ConsoleVariableDoc("$pref::TS::qkMultiDynamicDTSShadows",
                   "True (the default) lets each shape cast a shadow for several lights; false only for the "
                   "strongest one.");
ConsoleVariableDoc(
    "$pref::qkLightManager::qkLightingProfileQuality",
    "Quality of the light maps the scene lighting computes: 0 (the default) full, 1 every second "
    "texel, 2 every fourth (faster, coarser, and not kept in the lighting cache).");
ConsoleVariableDoc(
    "$pref::qkLightManager::qkLightingProfileAllowShadows",
    "False makes the scene lighting compute light maps without shadows (faster); true by default.");
ConsoleVariableDoc("$pref::Terrain::qkUndergroundWater",
                   "Not read by the engine; kept for old preference files.");
ConsoleVariableDoc(
    "$pref::Interior::qkDetailMaps",
    "True (the default) draws the detail maps of buildings where the card has four texture units and "
    "multitexturing is allowed.");
