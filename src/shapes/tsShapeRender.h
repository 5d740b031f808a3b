#ifndef SHAPES_TSSHAPERENDER_H
#define SHAPES_TSSHAPERENDER_H

// The process-wide record through which a drawing shape instance tells its
// meshes how to draw: detail, morph factor, fades, override texture, the
// texturing methods with their texture units, and fog. Main thread only.

#include "dgl/gTexManager.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

struct TSShapeRenderState
{
   // Texturing method codes.
   enum : S32
   {
      NoEnvironmentMap = 0,
      EnvironmentMapOneUnit = 1,    // masked by the base texture's alpha
      EnvironmentMapThreeUnits = 2, // separate reflectance map
      EnvironmentMapTwoPass = 3,
      NoDetailMap = 4,
      DetailMapOneUnit = 5,
      DetailMapTwoUnits = 6, // detail map in unit 0 below the base texture
      DetailMapTwoPass = 7,
      NoFog = 8,
      FogOneUnit = 9,
      FogTwoPass = 11
   };

   S32 detail = -1;
   F32 intraDetail = 1.0f; // also the morph factor
   const Point3F* objectScale = nullptr;
   bool alwaysAlpha = false;
   F32 alwaysAlphaValue = 1.0f;
   const MatrixF* nodeTransforms = nullptr; // null outside a draw
   bool meshScaleOn = false;
   F32 meshScale = 1.0f;
   bool overrideTextureOn = false;
   TextureRef overrideTexture;
   // The node transform whose matrix is pushed on the modelview stack.
   const MatrixF* currentPushed = nullptr;
   bool fogOn = false;
   F32 fogColour[3] = {0.0f, 0.0f, 0.0f};
   F32 fogAmount = 0.0f;
   S32 environmentMethod = NoEnvironmentMap;
   S32 detailMethod = NoDetailMap;
   S32 fogMethod = NoFog;
   S32 baseUnit = 0;
   S32 environmentUnit = 1;
   S32 detailUnit = 1;
   S32 fogUnit = 1;
   U32 environmentMapGLName = 0;
   F32 environmentMapAlpha = 1.0f;
   F32 detailMapAlpha = 1.0f;
   // Set by game objects that draw their opaque and translucent parts in
   // separate scene passes.
   bool skipOpaque = false;
   bool skipTranslucent = false;
};

extern TSShapeRenderState gTSRenderState;

// Pieces of a detail's draw shared by instances and shape parts.
// Drops the modelview push of the current node transform.
void tsPopNodeTransform();
// Decals draw offset toward the eye, culled, without environment map,
// detail map or fog; the fog method is kept over them.
void tsBeginDecals();
void tsEndDecals();
// The untextured fog colour over the drawn objects, unlit; end restores
// lighting as begin found it.
void tsBeginFogPass();
void tsEndFogPass();

// The fade of the shape-based object being drawn; objects set it around
// their shape's draw and back to 1 after. The material set-up reads it.
extern F32 objectFade;

// Set by game objects around the draw of a shape that covers only a few
// pixels on screen.
extern bool gTSRenderingSmall;

#endif
