#ifndef SHAPES_TSMESHRENDER_H
#define SHAPES_TSMESHRENDER_H

// The GL state machine around mesh draws: what the material set-ups of one
// detail draw have left in force. Process-wide, main thread only; the
// operations are TSMesh's static members (tsMesh.h).

#include "math/mMatrix.h"
#include "platform/types.h"

class TSMesh;

struct TSMeshRenderState
{
   // Flags of the material set up last (plus 0x4 when forced translucent).
   U32 currentMaterialFlags = 3;
   // Material index set up last, or a word with bit 28 for no material.
   U32 currentMaterialIndex = 0x10000000;
   bool fading = false;
   bool lightingWasOn = false;
   F32 detailTextureScale = 1.0f;
   // An identity texture matrix is pushed for a translucent material under
   // the override texture.
   bool textureMatrixPushed = false;
   F32 fadeFactor = 1.0f;
   F32 materialAlphaFactor = 1.0f;
   F32 fogAlphaFactor = 1.0f;
   F32 alwaysAlphaFactor = 1.0f;
   // Alpha of the GL colour: the product of the four factors.
   F32 currentAlpha = 1.0f;
   // Unit g was switched off for an additive or subtractive material.
   bool fogUnitOff = false;
};

extern TSMeshRenderState gTSMeshState;

// The camera-facing turn of a modelview (row-major, column vectors): the
// rotation becomes the identity, or with zAxisOnly only the Z column stays
// and the other two are rebuilt around it. The translation stays.
void tsFaceCamera(MatrixF& modelview, bool zAxisOnly);

// Sizes the two morph save buffers (positions, texture coordinates) to the
// shape's merge buffer size.
void tsSizeMorphBuffers(S32 size);
// Moves the morph vertices of frame 0 toward their targets by the render
// state's intra detail, saving what they held; restoreMorphedVertices puts
// them back.
void morphVertices(TSMesh* mesh);
void restoreMorphedVertices(TSMesh* mesh);

#endif
