// Shape objects as a camera and on screen: the third-person camera, what a
// controlling client receives and with which priority, and the queuing and
// drawing of the shape itself.

#include <cmath>
#include <utility>

#include "collision/collision.h"
#include "dgl/dglMatrix.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"
#include "game/shapeBase/shapeShadow.h"
#include "lighting/lightManager.h"
#include "lighting/qkDynamicLighting.h"
#include "lighting/qkLightingModels.h"
#include "lighting/qkObjectLighting.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"

namespace
{
// Limits v to the range lo to hi; renderObject uses it per axis to find the point of a box nearest
// the camera, so clampF(5, 0, 2) gives 2 and clampF(1, 0, 2) gives 1.
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

// Scroll of the cloak texture, shared by every cloaked shape.
U32 sCloakScrollA = 0;
// Both counters advance on every cloaked draw in renderImage, not once per frame, so more cloaked
// shapes on screen scroll the texture faster.
U32 sCloakScrollB = 0;

// Null when there is no server connection or it is not a GameConnection; prepRenderImage then
// treats no object as the view's own.
GameConnection* connectionToServer()
{
   return dynamic_cast<GameConnection*>(NetConnection::getConnectionToServer());
}

// Takes the largest of the signed components, with no absolute value. For a scale of (1, 3, 2) it
// returns 3, so prepRenderImage chooses detail as if the shape were a third of its distance away.
F32 largestComponent(const Point3F& p)
{
   F32 m = p.x;
   if (p.y > m) m = p.y;
   if (p.z > m) m = p.z;
   return m;
}

// Draws the 12 edges of an axis-aligned box as GL lines in the current modelview space; the caller
// sets colour and GL state. Corners 0 to 3 go around the min-z face, 4 to 7 around the max-z face,
// and the last four edges join them.
void wireBox(const Box3F& box)
{
   const Point3F& a = box.min;
   const Point3F& b = box.max;
   const Point3F c[8] = {Point3F(a.x, a.y, a.z), Point3F(b.x, a.y, a.z), Point3F(b.x, b.y, a.z),
                         Point3F(a.x, b.y, a.z), Point3F(a.x, a.y, b.z), Point3F(b.x, a.y, b.z),
                         Point3F(b.x, b.y, b.z), Point3F(a.x, b.y, b.z)};
   static const U8 edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
   glBegin(GL_LINES);
   for (const auto& e : edges)
   {
      glVertex3f(c[e[0]].x, c[e[0]].y, c[e[0]].z);
      glVertex3f(c[e[1]].x, c[e[1]].y, c[e[1]].z);
   }
   glEnd();
}

// Returns an empty reference when there is no client scene graph or its current sky cannot answer
// environment-map queries.
TextureRef sceneEnvironmentMap()
{
   if (!gClientSceneGraph) return TextureRef();
   SceneSkyQuery* sky = dynamic_cast<SceneSkyQuery*>(gClientSceneGraph->getCurrentSky());
   return sky ? sky->getSceneEnvironmentMap() : TextureRef();
}
} // namespace

// ---- camera ------------------------------------------------------------------------------

void ShapeBase::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   // Distances come from the data block, or 0 without one, with no offset and no extra rotation.
   // getCameraTransform uses max − min as the longest pull-back.
   const ShapeBaseData* data = getShapeBaseData();
   *min = data ? data->cameraMinDist : 0.0f;
   *max = data ? data->cameraMaxDist : 0.0f;
   offset->set(0, 0, 0);
   rot->identity();
}

// *pos selects how far behind the eye the camera sits: 0 gives the eye itself, otherwise *pos ×
// (max − min) back along the eye's forward axis, stopped short where a ray hits the world.
void ShapeBase::getCameraTransform(F32* pos, MatrixF* mat)
{
   // A mounted object uses its mount's camera, so a rider sees through the vehicle's third-person
   // view.
   if (ShapeBase* mount = getObjectMount())
   {
      mount->getCameraTransform(pos, mat);
      return;
   }
   // On the server the instance is animated here so the cameraNode transform read below reflects
   // the current pose.
   if (!isGhost() && mShapeInstance) mShapeInstance->animate();
   if (*pos == 0)
   {
      getRenderEyeTransform(mat);
      return;
   }

   F32 min, max;
   Point3F offset;
   MatrixF rot, eye;
   getCameraParameters(&min, &max, &offset, &rot);
   getRenderEyeTransform(&eye);
   // The orientation is the eye's turned by rot; only the position column is replaced below.
   mat->mul(eye, rot);

   Point3F start;
   const ShapeBaseData* data = getShapeBaseData();
   // The camera node's position is scaled, then taken into world space. Without a valid node, the
   // render position is the start.
   if (data && data->cameraNode >= 0 && mShapeInstance &&
       data->cameraNode < S32(mShapeInstance->mNodeTransforms.size()))
   {
      Point3F local = mShapeInstance->mNodeTransforms[data->cameraNode].getPosition();
      local.convolve(getScale());
      getRenderTransform().mulP(local, &start);
   }
   else
      start = getRenderPosition();
   start += offset;

   // Column 1 is the eye's forward axis; negated and scaled it points behind. With min 1, max 5
   // and *pos 0.5, v is 2 units long and points backward.
   Point3F v = eye.getColumn(1);
   v *= -(max - min) * *pos;
   const F32 length = v.len();
   // Equal distances give a ray of no length: the camera stays at its start.
   if (length == 0)
   {
      mat->setColumn(3, start);
      return;
   }
   const Point3F end = start + v;

   // The object and its mount stop taking part in collision for the ray, so it cannot hit the
   // shapes the camera follows. Both are restored in reverse order straight after.
   disableCollision();
   ShapeBase* mount = getObjectMount();
   if (mount) mount->disableCollision();
   RayInfo hit;
   Container* container = getContainer();
   // An object outside any container falls back to the global container of its side.
   if (!container) container = isGhost() ? &gClientContainer : &gServerContainer;
   // Every type except game objects and water stops the camera, so other players and vehicles
   // never push it in.
   const bool hitSomething =
       container &&
       container->castRay(start, end, ~(TypeMasks::GameBaseObjectType | TypeMasks::WaterObjectType), &hit);
   if (mount) mount->enableCollision();
   enableCollision();

   if (!hitSomething)
   {
      mat->setColumn(3, end);
      return;
   }
   // Back off the surface by a tenth of the ray along its normal.
   const F32 t = hit.t + 0.1f * mDot(hit.normal, v) / length;
   // With the normal straight against the ray, mDot gives −length and t falls by exactly 0.1: a
   // hit at t = 0.5 puts the camera at 0.4. A result at or below 0 falls back to the eye's
   // position.
   if (t <= 0)
      mat->setColumn(3, eye.getPosition());
   else
      mat->setColumn(3, start + v * t);
}

// ---- scoping -----------------------------------------------------------------------------

F32 ShapeBase::getUpdatePriority(CameraScopeQuery* query, U32 updateMask, S32 updateSkips)
{
   // The connection's own camera, and the object that camera rides, always get priority 10, ahead
   // of the parent's scoring.
   if (query->camera == this) return 10.0f;
   if (ShapeBase* camera = dynamic_cast<ShapeBase*>(query->camera))
      if (camera->getObjectMount() == this) return 10.0f;
   return Parent::getUpdatePriority(query, updateMask, updateSkips);
}

// Fills the scope query from this object's eye and scopes the scene around it. The object and its
// mount are always in scope, whatever their distance.
void ShapeBase::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query)
{
   query->camera = this;
   F32 fov;
   if (GameConnection* con = dynamic_cast<GameConnection*>(connection))
      if (con->getControlCameraFov(&fov))
      {
         // The field of view is kept as a half-angle in radians: a 90° control fov gives π/4, with
         // sine and cosine both about 0.707. Without a fov from the connection, the query's fov is
         // left as it was.
         query->fov = mDegToRad(fov / 2);
         query->sinFov = std::sin(query->fov);
         query->cosFov = std::cos(query->fov);
      }

   MatrixF eye;
   getEyeTransform(&eye);
   query->pos = eye.getPosition();
   query->orientation = eye.getColumn(1);

   SceneGraph* graph = gServerSceneGraph;
   // The scene's visible distance is used only while a sky exists; otherwise 1000 units.
   query->visibleDistance = graph && graph->getCurrentSky() ? graph->getVisibleDistance() : 1000.0f;

   connection->objectInScope(this);
   if (mMount.object) connection->objectInScope(mMount.object);

   // Without a server scene graph, scoping falls back to NetObject's own.
   if (graph)
      graph->scopeScene(query->pos, query->visibleDistance, connection);
   else
      NetObject::onCameraScopeQuery(connection, query);
}

// ---- queuing -----------------------------------------------------------------------------

bool ShapeBase::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // A second call with the same state and key in one pass does nothing; every path returns false.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);

   const ShapeBaseData* data = getShapeBaseData();
   // A destroyed shape is hidden only when its data block asks for that.
   if (mDamageState == Destroyed && data && !data->renderWhenDestroyed) return false;

   // The view's own object draws at full detail and through any fog.
   bool exempt = false;
   // smScreenError is global, so its value is saved and restored at the end of this method; the
   // lowered error applies only to this shape's detail choice.
   const F32 savedError = TSShapeInstance::smScreenError;
   if (GameConnection* con = connectionToServer())
      if (ShapeBase* control = con->getControlObject())
         if (control == this || control->getObjectMount() == this)
         {
            exempt = true;
            TSShapeInstance::smScreenError = 0.001f;
         }

   if (state->isObjectRendered(this))
   {
      // The detail manager's frame is preferred; without one the counter just increments.
      mLastRenderFrame = gDetailManager ? gDetailManager->getFrame() : mLastRenderFrame + 1;
      const Point3F offset = getRenderPosition() - state->getCameraPosition();
      F32 dist = offset.len();
      // The distance is floored at 0.01 so detail and fog never see zero.
      if (dist < 0.01f) dist = 0.01f;
      const F32 fogAmount = state->getHazeAndFog(dist, offset.z);
      // Larger scales make the shape pick detail as if nearer: scale 2 at 40 units picks the
      // detail for 20.
      const F32 invScale = 1.0f / largestComponent(getScale());

      bool visible = true;
      if (mShapeInstance)
      {
         if (gDetailManager)
            gDetailManager->selectDetails(mShapeInstance, dist, invScale);
         else
            mShapeInstance->selectCurrentDetail(dist * invScale);
         selectPartDetails(dist, invScale);
         mShapeInstance->animate();
         // A negative current detail means no detail level draws at this distance, so nothing is
         // queued.
         visible = mShapeInstance->getCurrentDetail() >= 0;
      }
      // Heavy fog hides all but the view's own object. Without a shape instance, the object is
      // visible only while bounding boxes are drawn, which is when renderObject draws it.
      if (fogAmount > 0.99f && !exempt)
         visible = false;
      else if (!mShapeInstance)
         visible = SceneGraph::smRenderBoundingBoxes;

      if (visible)
      {
         prepMountedImageRenderImages(state, dist, invScale);

         // A shape that is neither cloaked nor faded splits into an opaque image and a translucent
         // one. Cloaked or faded shapes draw everything in the sorted translucent image.
         const bool plain = mCloakLevel == 0 && mFadeVal == 1;
         if (plain && (!mShapeInstance || mShapeInstance->hasSolid()))
         {
            SceneRenderImage* image = new SceneRenderImage;
            image->object = this;
            // The key combines the skin handle and data block id with XOR, so shapes with the same
            // skin and block sort together.
            image->textureSortKey = S32(mSkinNameHandle) ^ S32(getDataBlock() ? getDataBlock()->getId() : 0);
            state->insertRenderImage(image);
         }
         if (!plain || (mShapeInstance && mShapeInstance->hasTranslucency()) ||
             (!mMount.object && mShadowEnabled))
         {
            SceneRenderImage* image = new SceneRenderImage;
            image->object = this;
            image->translucent = true;
            image->sortType = SceneRenderImage::SortByPoint;
            image->textureSortKey = S32(mSkinNameHandle) ^ S32(getDataBlock() ? getDataBlock()->getId() : 0);
            // Translucent images sort by this object's reference point.
            state->setImageRefPoint(this, image);
            state->insertRenderImage(image);
         }
      }
   }
   TSShapeInstance::smScreenError = savedError;
   // The extra hook runs on every call that gets past the first checks, visible or not, after the
   // screen error is restored.
   prepRenderImageExtra(state, stateKey);
   return false;
}

// ---- drawing -----------------------------------------------------------------------------

void ShapeBase::renderObject(SceneState* state, SceneRenderImage* image)
{
   // Lights and the projection are pushed here and popped after drawing in reverse order; an early
   // return in between would unbalance them.
   installLights();
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   state->setupObjectProjection(this);
   glMatrixMode(GL_MODELVIEW);

   // Distance to the nearest point of the world box.
   const Point3F camera = state->getCameraPosition();
   const Box3F& world = getRenderWorldBox();
   Point3F nearest;
   nearest.x = clampF(camera.x, world.min.x, world.max.x);
   nearest.y = clampF(camera.y, world.min.y, world.max.y);
   nearest.z = clampF(camera.z, world.min.z, world.max.z);
   // A camera inside the world box gives 0, and the small-object flag is then left off.
   const F32 boxDist = (nearest - camera).len();
   if (boxDist != 0)
   {
      const Point3F edges = getObjBox().max - getObjBox().min;
      // size is the mean edge length of the object box. When its projected radius × 0.04 falls
      // below 0.0625, the shape renders as small until the flag is cleared at the end.
      const F32 size = (edges.x + edges.y + edges.z) / 3.0f;
      if (dglProjectRadius(boxDist, size) * 0.04f < 0.0625f) gTSRenderingSmall = true;
   }

   // Plain shapes draw opaque parts in the opaque image and translucent parts in the translucent
   // one. Cloaked or faded shapes leave both flags false, so everything draws in one pass.
   if (mCloakLevel == 0 && mFadeVal == 1)
   {
      gTSRenderState.skipOpaque = image->translucent;
      gTSRenderState.skipTranslucent = !image->translucent;
   }
   // objectFade is global and holds this shape's fade only while it draws.
   objectFade = mFadeVal;

   // Mounted-image render images go to the image's own drawing; all other images draw the shape.
   if (ShapeImageRenderImage* imageSlot = dynamic_cast<ShapeImageRenderImage*>(image))
      renderMountedImage(state, imageSlot);
   else
      renderImage(state, image);

   objectFade = 1.0f;
   gTSRenderState.skipOpaque = false;
   gTSRenderState.skipTranslucent = false;
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   uninstallLights();

   // Debug boxes: the object box in magenta in scaled object space, the world box in cyan, and
   // each image's shape bounds in magenta at the image's place.
   if (!mShapeInstance || SceneGraph::smRenderBoundingBoxes)
   {
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_LIGHTING);
      glDisable(GL_BLEND);
      glPushMatrix();
      MatrixF render = getRenderTransform();
      dglMultMatrix(render);
      const Point3F& scale = getScale();
      glScalef(scale.x, scale.y, scale.z);
      glColor3f(1, 0, 1);
      wireBox(getObjBox());
      glPopMatrix();
      glColor3f(0, 1, 1);
      wireBox(getRenderWorldBox());
      // Each mounted image's shape bounds where the image is drawn.
      glColor3f(1, 0, 1);
      for (U32 slot = 0; slot < MaxMountedImages; slot++)
      {
         const MountedImage& mounted = mMountedImageList[slot];
         if (!mounted.shapeInstance) continue;
         MatrixF imageTransform;
         getRenderImageTransform(slot, &imageTransform);
         glPushMatrix();
         dglMultMatrix(imageTransform);
         wireBox(mounted.shapeInstance->getShape()->bounds);
         glPopMatrix();
      }
      glColor4f(1, 1, 1, 1);
   }
   // The small-object flag is always cleared, so it never leaks into the next object.
   gTSRenderingSmall = false;
}

void ShapeBase::renderImage(SceneState* state, SceneRenderImage* image)
{
   // The detail manager may veto the draw, and a negative detail means nothing to draw.
   if (!mShapeInstance) return;
   if (gDetailManager && !gDetailManager->selectCurrentDetail(mShapeInstance)) return;
   if (mShapeInstance->getCurrentDetail() < 0) return;

   glPushMatrix();
   MatrixF render = getRenderTransform();
   dglMultMatrix(render);

   const ShapeBaseData* data = getShapeBaseData();
   const bool cloaked = mCloakLevel > 0;
   if (cloaked)
   {
      // The cloak texture is loaded once, on the first cloaked draw.
      if (mCloakTexture.isNull() && data && data->cloakTexName) mCloakTexture.set(data->cloakTexName);
      // The offsets wrap at different counts, so x and y repeat on different cycles.
      sCloakScrollA = (sCloakScrollA + 1) % 127;
      sCloakScrollB = (sCloakScrollB + 1) % 128;
      glMatrixMode(GL_TEXTURE);
      glPushMatrix();
      glTranslatef(F32(sCloakScrollB) / 127.0f, F32(sCloakScrollA) / 126.0f, 0);
      glMatrixMode(GL_MODELVIEW);
      // The non-cloaked branch undoes alpha and override texture, so a shape that was cloaked on
      // an earlier frame draws normally.
      mShapeInstance->setAlphaAlways(getCloakedAlpha());
      mShapeInstance->setOverrideTexture(mCloakTexture);
   }
   else
   {
      mShapeInstance->setAlphaAlways(1.0f);
      mShapeInstance->clearOverrideTexture();
      // The environment map is set only for blocks that ask for it and while the preference allows
      // it.
      if (data && data->emap && sUseEnvironmentMaps) mShapeInstance->setEnvironmentMap(sceneEnvironmentMap());
   }

   const Point3F offset = getRenderPosition() - state->getCameraPosition();
   F32 dist = offset.len();
   if (dist < 0.01f) dist = 0.01f;
   // Shapes that draw clear of haze get no fog, whatever their distance.
   const F32 fogAmount = drawsClearOfHaze() ? 0.0f : state->getHazeAndFog(dist, offset.z);
   TSShapeInstance::setupFog(fogAmount, state->getFogColor());
   mShapeInstance->render(&getScale());

   if (cloaked)
   {
      glMatrixMode(GL_TEXTURE);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
   }
   glPopMatrix();

   // The shadow is drawn once, in the translucent pass, only for unmounted, uncloaked shapes with
   // shadows on, using the fog and distance found above.
   if (image->translucent && !cloaked && !mMount.object && mShadowEnabled) renderShadow(dist, fogAmount);
}

// ---- HUD support -------------------------------------------------------------------------

TextureRef ShapeBase::getRadarIcon()
{
   // Gives an empty reference for no block, a null name or an empty name; otherwise a reference is
   // made on each call.
   const ShapeBaseData* data = getShapeBaseData();
   return data && data->radarIcon && data->radarIcon[0] ? TextureRef(data->radarIcon) : TextureRef();
}

TextureRef ShapeBase::getOffRadarIcon()
{
   const ShapeBaseData* data = getShapeBaseData();
   return data && data->offRadarIcon && data->offRadarIcon[0] ? TextureRef(data->offRadarIcon) : TextureRef();
}

// Node -1 gives the render transform raised in world z by the object box's unscaled height: a box
// from z 0 to 2 gives a point 2 units up. Any other invalid node gives the render transform
// unchanged.
void ShapeBase::getRenderNodeTransform(S32 node, MatrixF* mat)
{
   if (node == -1 || !mShapeInstance || node < 0 || node >= S32(mShapeInstance->mNodeTransforms.size()))
   {
      *mat = getRenderTransform();
      if (node == -1)
      {
         Point3F pos = mat->getPosition();
         pos.z += getObjBox().max.z - getObjBox().min.z;
         mat->setPosition(pos);
      }
      return;
   }
   MatrixF local = mShapeInstance->mNodeTransforms[node];
   Point3F pos = local.getPosition();
   // Only the node's position is scaled; its rotation is kept as it is.
   pos.convolve(getScale());
   local.setPosition(pos);
   mat->mul(getRenderTransform(), local);
}

// ---- lights ------------------------------------------------------------------------------

void ShapeBase::registerLights(LightManager* manager, bool lightingScene)
{
   // Only mounted images add lights for a ShapeBase.
   registerImageLights(manager, lightingScene);
}

// ---- shadow ------------------------------------------------------------------------------

void ShapeBase::renderShadow(F32 dist, F32 fogAmount)
{
   // Draws one shadow per light that passes the checks below, or only the first when multiple
   // dynamic shadows are off. Each shadow is kept per light in the lighting settings between
   // frames.
   qkLightingSettings& settings = getLightingSettings();
   const F32 level = ShapeShadow::getDetailLevel();
   const ShapeBaseData* data = getShapeBaseData();
   // Returns early when dynamic shadows are off, data or instance is missing, the block's
   // noShadowLevel is above the current level, or shadows are not drawn.
   if (settings.disableDynamicShadows || !data || !mShapeInstance || data->noShadowLevel > level ||
       !ShapeShadow::shadowsDrawn())
      return;
   const TSShape* shape = mShapeInstance->getShape();
   // Returns early too without sub-shapes, or when the first sub-shape's first translucent object
   // index is 0.
   if (shape->numSubShapes <= 0 || !shape->subShapeFirstTranslucentObject ||
       shape->subShapeFirstTranslucentObject[0] == 0)
      return;

   LightManager* manager = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
   Vector<LightInfo*> lights;
   if (manager) qkCollectScoredLights(lights, manager);
   // Shadows of lights gone from the manager are freed before the loop, so each light below finds
   // only current shadows.
   pruneShadows(manager);
   // An ambient light is drawn last, softened by the shadows before it.
   for (U32 i = 0; i + 1 < lights.size(); i++)
      if (lights[i]->mType == LightInfo::Ambient)
      {
         // Only the first ambient light moves; one already last stays, since the loop stops one
         // short of the end.
         std::swap(lights[i], lights.last());
         break;
      }

   // Generic shadows use half the shape's centre. Either the global generic level or the block's
   // own level can switch them on.
   const bool generic = ShapeShadow::GenericLevel > level || data->genericShadowLevel > level;
   const Point3F& scale = getScale();
   // The shadow reaches ten times the shape's radius.
   const F32 shadowLength = shape->radius * 10;
   Point3F centre = shape->center;
   if (generic) centre *= 0.5f;
   centre.convolve(scale);
   getRenderTransform().mulP(centre);
   // Light directions use the game transform, while the centre uses the render transform.
   const Point3F position = getTransform().getPosition();
   // Without multiple shadows, every light takes the same direction from qkGetShadowLightDirection
   // and the loop stops after the first one drawn.
   const bool multi = gQkMultiDynamicDTSShadows;

   U32 n = 0;
   for (LightInfo* light : lights)
   {
      const bool sunLike = light->mType == LightInfo::Vector || light->mType == LightInfo::StaticPoint ||
                           light->mType == LightInfo::StaticSpot;
      // Lights that cast no shadow are skipped, as are sun-like static lights on static objects.
      if (!light->mCastsShadows || (sunLike && (getTypeMask() & QkStaticObjectTypeMask))) continue;

      ShapeShadow* shadow = nullptr;
      // The settings own each ShapeShadow; pruneShadows and deleteShadows free them.
      for (const qkLightingSettings::LightShadow& pair : settings.shadows)
         if (pair.light == light) shadow = pair.shadow;
      if (!shadow)
      {
         shadow = new ShapeShadow;
         settings.shadows.push_back({light, shadow});
      }
      shadow->setGeneric(generic);
      shadow->setReceiversCached(settings.disableDynamicShadowMove);
      shadow->setUpdateOnChangeOnly(settings.disableDynamicShadowAnimate);

      Point3F dir;
      // The default strength of 3 is cut for an ambient light after n drawn shadows to 3 / (n +
      // 1): after 2 shadows it is 1.
      F32 strength = 3.0f;
      if (!multi)
         dir = qkGetShadowLightDirection(manager, this);
      else if (light->mType == LightInfo::Vector)
         dir = light->mDirection;
      else if (light->mType == LightInfo::Ambient)
      {
         dir = qkGetShadowLightDirection(manager, this);
         if (n > 0) strength = 3.0f / F32(n + 1);
      }
      else
      {
         // Point and spot lights shine from their position toward the object; a light exactly at
         // the object's position is skipped, since it has no direction.
         const Point3F d = position - light->mPosition;
         const F32 length = d.len();
         if (length == 0.0f) continue;
         dir = d / length;
         qkLightingModel* model = qkLightingModelManager::getLightingModel(light->mLightingModelName);
         model->setState(light);
         strength = model->scoreLight(light, SphereF(position, getWorldSphere().radius));
         model->resetState();
      }

      // Opacity is strength × 0.5 for emitter colour, otherwise strength × the brightest channel,
      // then × 1.5 and capped at 1. Strength 3 with colour (0.2, 0.4, 0.1) gives 1.8, capped to 1.
      // Strength 0.1 × 0.5 × 1.5 gives 0.075, which is skipped.
      F32 opacity =
          light->mColourFromEmitter
              ? strength * 0.5f
              : strength * getMax(light->mColour.red, getMax(light->mColour.green, light->mColour.blue));
      opacity *= 1.5f;
      if (opacity > 1.0f) opacity = 1.0f;
      // An opacity that works out to exactly 0.1 lands a rounding step
      // either side of it; both are too faint to draw.
      if (opacity <= 0.1f + 1e-6f) continue;
      // The global opacity is set for this shadow just before it prepares and renders, and the
      // drawn count n grows.
      ShapeShadow::smShadowOpacity = opacity;
      n++;

      shadow->calcRadius(mShapeInstance, scale);
      // A shadow that prepare rejects is skipped without counting against the single-shadow limit.
      // Its buffer is redrawn only when it needs it.
      if (!shadow->prepare(scale, centre, dir, shadowLength, dist, fogAmount, mShapeInstance)) continue;
      if (shadow->needsRender()) renderShadowBuffer(*shadow, centre, dist, true);
      shadow->render();
      // Without multiple shadows, the first shadow drawn ends the loop.
      if (!multi) break;
   }
}

// Draws the shape, every mounted image with a block and instance, and optionally the mount link
// into the shadow buffer, then turns the buffer into the bitmap. Images use unit scale because
// their transforms already include the carrier's placement.
void ShapeBase::renderShadowBuffer(ShapeShadow& shadow, const Point3F& centre, F32, bool withMountLink)
{
   const Point3F& scale = getScale();
   shadow.clearBuffer();
   shadow.selectDetail(mShapeInstance);
   shadow.renderToBuffer(mShapeInstance, getRenderTransform(), centre, scale);
   for (U32 i = 0; i < MaxMountedImages; i++)
   {
      const MountedImage& image = mMountedImageList[i];
      if (!image.dataBlock || !image.shapeInstance) continue;
      MatrixF mat;
      getRenderImageTransform(i, &mat);
      shadow.selectDetail(image.shapeInstance);
      shadow.renderToBuffer(image.shapeInstance, mat, centre, Point3F(1, 1, 1));
   }
   // The link is drawn only when asked for, and only when it has a shape instance.
   ShapeBase* link = withMountLink ? mMount.link : nullptr;
   if (link && link->mShapeInstance)
   {
      shadow.selectDetail(link->mShapeInstance);
      shadow.renderToBuffer(link->mShapeInstance, link->getRenderTransform(), centre, link->getScale());
   }
   shadow.updateBitmap();
}

void ShapeBase::pruneShadows(LightManager* manager)
{
   // Lights of passing projectiles and explosions would otherwise keep a
   // shadow and its bitmap for the object's whole life.
   Vector<LightInfo*> live;
   if (manager) manager->getLights(live);
   Vector<qkLightingSettings::LightShadow>& shadows = getLightingSettings().shadows;
   // The index advances only for a kept shadow, since erase shifts the next entry into place.
   for (U32 i = 0; i < shadows.size();)
   {
      bool found = false;
      for (LightInfo* light : live)
         found = found || light == shadows[i].light;
      if (found)
      {
         i++;
         continue;
      }
      // Each shadow is freed before its entry is erased; the vector holds the only pointer.
      delete shadows[i].shadow;
      shadows.erase(i);
   }
}

// Frees every shadow and empties the list, so a later renderShadow starts fresh.
void ShapeBase::deleteShadows()
{
   for (const qkLightingSettings::LightShadow& pair : getLightingSettings().shadows)
      delete pair.shadow;
   getLightingSettings().shadows.clear();
}
