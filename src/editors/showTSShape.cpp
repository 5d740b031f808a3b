/*
 * Puts one 3-space shape into the client scene for the shape viewer, animates it and draws it. The
 * constructor runs the shape's companion script, loads the resource, builds an instance with a
 * first thread and places it at the viewer's camera. onAdd then registers the object with the
 * client container and scene graph and hands it to ShowTool, which makes it the current shape.
 * After that, showToolAdvance calls advance each frame and the scene graph calls prepRenderImage
 * and renderObject. Drawing reads lighting values from ShowTool's state and exchanges the detail
 * level with the GUI controls it finds by name.
 */
#include "editors/showTSShape.h"

#include "console/console.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "editors/showTool.h"
#include "gui/controls/guiTextCtrl.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "terrain/terrData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Longer names are cut to this many characters before any other use.
const size_t MaxShapeName = 255;

GuiControl* findControl(const char* name)
{
   return dynamic_cast<GuiControl*>(Sim::findObject(name));
}

void setText(const char* control, const char* text)
{
   // Only a control that exists and is a GuiTextCtrl gets the text; otherwise nothing happens.
   if (GuiTextCtrl* label = dynamic_cast<GuiTextCtrl*>(Sim::findObject(control))) label->setText(text);
}
} // namespace

ShowTSShape::ShowTSShape(const char* shapeName)
    : mShapeName(shapeName ? shapeName : ""), mShapeInstance(nullptr), mSpeed(1.0f), mPosition(0, 0, 0),
      mRotationZ(0.0f), mAnimateGround(false), mStickToTerrain(true)
{
   // Sets the static-shape type bit so scene and container queries that filter by that mask
   // include this object.
   mTypeMask |= TypeMasks::StaticTSObjectType;
   if (mShapeName.size() > MaxShapeName) mShapeName.resize(MaxShapeName);

   // Only the first ".dts" is replaced, so "a/b.dts" runs "a/b.cs" through the console's exec
   // before the shape itself is loaded.
   const size_t dts = mShapeName.find(".dts");
   if (dts != std::string::npos)
   {
      std::string script = mShapeName;
      script.replace(dts, 4, ".cs");
      Con::executeFunctionf(2, "exec", script.c_str());
   }

   // Without a resource manager the resource stays null, no instance is made and hasShape()
   // reports false.
   if (gResourceManager) mShapeResource = gResourceManager->load(mShapeName.c_str());
   if (!mShapeResource.isNull())
   {
      TSShape* shape = mShapeResource;
      mShapeInstance = new TSShapeInstance(mShapeResource, true);
      // Gives the instance thread 0 on sequence 0 if the shape has any sequences.
      newThread();
      // The centre is recomputed from the bounds and later added to mPosition by updateTransform.
      shape->bounds.getCenter(&shape->center);
   }
   // showShapeLoad moves the shape again afterwards, to a spot in front of the camera.
   setShapePosition(ShowTool::cameraPosition());
}

ShowTSShape::~ShowTSShape()
{
   // Clears the orbit so showToolAdvance no longer reads the transform of an object that is being
   // destroyed.
   if (ShowTool::state().orbitTarget == this) ShowTool::state().orbitTarget = nullptr;
   delete mShapeInstance;
}

TSShape* ShowTSShape::getShape() const
{
   return mShapeInstance ? mShapeInstance->getShape() : nullptr;
}

bool ShowTSShape::onAdd()
{
   if (!Parent::onAdd()) return false;
   // With no shape, the object box keeps its previous value.
   if (TSShape* shape = getShape()) mObjectBox = shape->bounds;
   resetWorldBox();
   setRenderTransform(mObjectToWorld);
   // The container and scene graph must know the object so it can be queried and drawn. ShowTool
   // is told last, because it orbits the object's current transform.
   gClientContainer.addObject(this);
   if (gClientSceneGraph) gClientSceneGraph->addObjectToScene(this);
   ShowTool::onShapeAdded(this);
   return true;
}

void ShowTSShape::onRemove()
{
   // Leaves the scene before ShowTool drops it as the current shape and the base class finishes
   // removal.
   removeFromScene();
   ShowTool::onShapeRemoved(this);
   Parent::onRemove();
}

// ---------------------------------------------------------------------------
// Threads

void ShowTSShape::setPlay(S32 thread, bool play)
{
   if (validThread(thread)) mPlay[thread] = play;
}

void ShowTSShape::setThreadScale(S32 thread, F32 scale)
{
   if (validThread(thread)) mScale[thread] = scale;
}

bool ShowTSShape::newThread()
{
   TSShape* shape = getShape();
   // Fails without a shape, without sequences, or when the instance refuses a thread. On success
   // the three lists grow together so one index names the same thread in each.
   if (!shape || shape->sequences.size() == 0) return false;
   TSThread* thread = mShapeInstance->addThread();
   if (!thread) return false;
   mShapeInstance->setSequence(thread, 0, 0.0f);
   mThreads.push_back(thread);
   mPlay.push_back(true);
   mScale.push_back(1.0f);
   return true;
}

void ShowTSShape::deleteThread(S32 thread)
{
   if (!validThread(thread)) return;
   // All three lists lose the same slot, so every later thread's number drops by one.
   mShapeInstance->destroyThread(mThreads[thread]);
   mThreads.erase(mThreads.begin() + thread);
   mPlay.erase(mPlay.begin() + thread);
   mScale.erase(mScale.begin() + thread);
}

void ShowTSShape::advance(F32 seconds)
{
   if (!mShapeInstance) return;
   for (size_t i = 0; i < mThreads.size(); i++)
      if (mPlay[i]) mShapeInstance->advanceTime(mThreads[i], mScale[i] * mSpeed * seconds);
   if (mAnimateGround)
   {
      // The ground motion is applied only to the render transform, as object-to-world times the
      // ground transform. The world transform, and so the shape's placement, stays as set.
      mShapeInstance->animateGround();
      MatrixF moved = mObjectToWorld;
      moved.mul(mShapeInstance->getGroundTransform());
      setRenderTransform(moved);
   }
   else
      setRenderTransform(mObjectToWorld);
   // Poses the nodes after all threads have moved.
   mShapeInstance->animate();
}

// ---------------------------------------------------------------------------
// Placement

void ShowTSShape::setShapePosition(const Point3F& position)
{
   mPosition = position;
   // If the terrain sits at (100,0,5) and the shape at (110,3,z), the height is looked up at
   // (10,3). A height of 2 gives z = 7. If the lookup fails, z stays as given.
   if (mStickToTerrain && gClientSceneGraph)
      if (TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(gClientSceneGraph->getCurrentTerrain()))
      {
         // The terrain's heights are relative to its own position.
         const Point3F origin = terrain->getTransformPosition();
         F32 height = 0.0f;
         if (terrain->getHeight(Point2F(position.x - origin.x, position.y - origin.y), &height))
            mPosition.z = height + origin.z;
      }
   updateTransform();
}

void ShowTSShape::rotateZ(F32 radians)
{
   mRotationZ += radians;
   updateTransform();
}

// Rotation about Z, then translation to the position plus the shape centre. Both transforms are
// overwritten, so any ground offset from advance is lost until the next advance.
void ShowTSShape::updateTransform()
{
   MatrixF transform;
   transform.set(Point3F(0.0f, 0.0f, mRotationZ));
   Point3F centre(0, 0, 0);
   if (TSShape* shape = getShape()) centre = shape->center;
   transform.setPosition(mPosition + centre);
   setWorldTransform(transform);
   setRenderTransform(transform);
}

// ---------------------------------------------------------------------------
// Drawing

bool ShowTSShape::prepRenderImage(SceneState* state, U32 stateKey, U32, bool)
{
   // Submits at most one image per scene state and key, and always returns false.
   if (getLastSceneState() == state && getLastSceneStateKey() == stateKey) return false;
   setLastSceneState(state, stateKey);
   if (mShapeInstance && state->isObjectRendered(this))
   {
      SceneRenderImage* image = new SceneRenderImage;
      image->object = this;
      state->insertRenderImage(image);
   }
   return false;
}

void ShowTSShape::renderObject(SceneState* state, SceneRenderImage*)
{
   if (!mShapeInstance) return;
   ShowTool::State& tool = ShowTool::state();

   // Both matrices are saved because setupObjectProjection changes them; they are popped at the
   // end.
   glMatrixMode(GL_PROJECTION);
   glPushMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   state->setupObjectProjection(this);

   // The previous enable states are kept so that only what this call turned on is turned off
   // again.
   const GLboolean lighting = glIsEnabled(GL_LIGHTING);
   const GLboolean light0 = glIsEnabled(GL_LIGHT0);
   glEnable(GL_LIGHTING);
   glEnable(GL_LIGHT0);
   // A directional light in world space: given under the camera's matrix.
   glLightfv(GL_LIGHT0, GL_POSITION, tool.lightPosition);

   MatrixF transform = getRenderTransform();
   dglMultMatrix(transform);
   glScalef(mObjectScale.x, mObjectScale.y, mObjectScale.z);
   // The light's own ambient and specular are zero, so ambient comes only from the light model.
   // White materials let the light colours through unchanged.
   const GLfloat ambient[4] = {tool.ambient[0], tool.ambient[1], tool.ambient[2], 0.0f};
   const GLfloat diffuse[4] = {tool.diffuse[0], tool.diffuse[1], tool.diffuse[2], 1.0f};
   const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
   const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
   glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
   glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
   glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
   glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
   glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
   glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
   glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);

   mShapeInstance->mEnvironmentMapAlpha = tool.emapAlpha;
   TSShape* shape = getShape();
   GuiControl* slider = findControl("showDetailSlider");
   // With $showAutoDetail the detail is chosen from the current matrices and the slider is set to
   // match. Otherwise the slider drives the detail: 1.25 selects detail 1 at intra-detail value
   // 0.75.
   if (Con::getBoolVariable("$showAutoDetail", false))
   {
      mShapeInstance->selectCurrentDetailFromMatrix();
      if (slider)
      {
         char value[32];
         dSprintf(value, sizeof(value), "%i", mShapeInstance->getCurrentDetail());
         slider->setDataField(gStringTable->insert("value"), nullptr, value);
      }
   }
   else if (slider)
   {
      const F32 value = F32(std::atof(slider->getDataField(gStringTable->insert("value"), nullptr)));
      const S32 detail = S32(value);
      mShapeInstance->setCurrentDetail(detail, 1.0f - (value - F32(detail)));
   }

   const S32 detail = mShapeInstance->getCurrentDetail();
   const F32 distance = (getRenderPosition() - state->getCameraPosition()).len();
   char text[128];
   // A detail outside the shape's detail table is reported with size 0 and 0 polys.
   const S32 detailSize =
       shape && detail >= 0 && detail < shape->numDetails ? S32(shape->details[detail].size) : 0;
   dSprintf(text, sizeof(text), "detail level: %i, detail size: %i", detail, detailSize);
   setText("showDetailInfoText1", text);
   const S32 polys =
       shape && detail >= 0 && detail < shape->numDetails ? shape->details[detail].polyCount : 0;
   // Projected radius in pixels at the current camera distance.
   const F32 size = shape ? dglProjectRadius(distance, shape->radius) * dglGetPixelScale() : 0.0f;
   dSprintf(text, sizeof(text), "size: %g, polys: %i, dist: %g", size, polys, distance);
   setText("showDetailInfoText2", text);

   // Animates again so the pose matches the detail chosen above before drawing.
   mShapeInstance->animate();
   mShapeInstance->render();

   // Texturing and blending are switched off and the texture environment set to replace whatever
   // their earlier state was.
   if (!lighting) glDisable(GL_LIGHTING);
   if (!light0) glDisable(GL_LIGHT0);
   glMatrixMode(GL_PROJECTION);
   glPopMatrix();
   glMatrixMode(GL_MODELVIEW);
   glPopMatrix();
   glDisable(GL_TEXTURE_2D);
   glDisable(GL_BLEND);
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
