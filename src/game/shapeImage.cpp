#include "game/shapeBase.h"

// Mounted images: their data blocks, state machine, drawing and lights.

void ShapeBase::prepMountedImageRenderImages(SceneState*, F32, F32)
{
}

void ShapeBase::renderMountedImage(SceneState*, ShapeImageRenderImage*)
{
}

void ShapeBase::registerImageLights(LightManager*, bool)
{
}
