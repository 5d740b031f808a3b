#include "game/shapeBase.h"

ImplementNetworkClass(ShapeBaseData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 0);
ImplementNetworkClass(ShapeBase, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

ShapeBaseData::ShapeBaseData()
    : useEyePoint(false), firstPersonOnly(false), cameraDefaultFov(90), cameraMinFov(5), cameraMaxFov(120)
{
}

ShapeBase::ShapeBase() : mCameraFov(90) {}

ShapeBaseData* ShapeBase::getShapeBaseData() const
{
   return dynamic_cast<ShapeBaseData*>(mDataBlock);
}

void ShapeBase::getCameraTransform(F32*, MatrixF* transform)
{
   *transform = getRenderTransform();
}

F32 ShapeBase::getDefaultCameraFov()
{
   const ShapeBaseData* data = getShapeBaseData();
   return data ? data->cameraDefaultFov : 90;
}

void ShapeBase::setCameraFov(F32 fov)
{
   const ShapeBaseData* data = getShapeBaseData();
   if (data)
      fov = fov < data->cameraMinFov ? data->cameraMinFov
                                     : (fov > data->cameraMaxFov ? data->cameraMaxFov : fov);
   mCameraFov = fov;
}

bool ShapeBase::isValidCameraFov(F32 fov)
{
   const ShapeBaseData* data = getShapeBaseData();
   return !data || (fov >= data->cameraMinFov && fov <= data->cameraMaxFov);
}
