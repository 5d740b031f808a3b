#ifndef LIGHTING_QKUNIVERSALSTATICLIGHT_H
#define LIGHTING_QKUNIVERSALSTATICLIGHT_H

// A static light of the lighting pack: lights light maps and, when assigned
// to an object through its lightGroupName, that object's drawing. Here only
// what object lighting reads; the light's own behaviour comes with the
// static lights themselves.

#include "lighting/lightManager.h"
#include "sceneGraph/sceneObject.h"

class qkUniversalStaticLight : public SceneObject
{
   typedef SceneObject Parent;

public:
   // Its data block has StaticLight and LightOn set and the light is on.
   virtual bool isAssignableStaticLight() const { return false; }
   LightInfo* getLightInfo() { return &mLight; }

protected:
   LightInfo mLight;
};

#endif
