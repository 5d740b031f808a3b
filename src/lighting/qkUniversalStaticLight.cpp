#include "lighting/qkUniversalStaticLight.h"

#include "console/consoleTypes.h"
#include "core/stringTable.h"

ImplementNetworkClass(qkUniversalStaticLight, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 0);

qkUniversalStaticLight::qkUniversalStaticLight()
    : mParticleColorAttenuation(1.0f), mParticleEmitterName(gStringTable->insert(""))
{
}

void qkUniversalStaticLight::initPersistFields()
{
   Parent::initPersistFields();
   addField("ParticleColorAttenuation", TypeF32, Offset(mParticleColorAttenuation, qkUniversalStaticLight));
   addField("ParticleEmitterName", TypeString, Offset(mParticleEmitterName, qkUniversalStaticLight));
}

bool qkUniversalStaticLight::onAdd()
{
   return Parent::onAdd();
}

void qkUniversalStaticLight::inspectPostApply()
{
   Parent::inspectPostApply();
   setMaskBits(0xFFFFFFFF);
}

U32 qkUniversalStaticLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   return Parent::packUpdate(connection, mask, stream);
}

void qkUniversalStaticLight::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
}

void qkUniversalStaticLight::renderObject(SceneState* state, SceneRenderImage* image)
{
   Parent::renderObject(state, image);
}

void qkUniversalStaticLight::followAttachedObject()
{
   if (SceneObject* object = dynamic_cast<SceneObject*>(mAttachedObject))
      mLightPosition = object->getRenderPosition();
}
