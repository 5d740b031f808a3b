#ifndef TESTS_GAME_CLIENTFXHELPERS_H
#define TESTS_GAME_CLIENTFXHELPERS_H

// What the client-effect tests share: a client copy of a server terrain in
// the same process, the particle emitters the client container holds, and
// a young particle's colour.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/bitStream.h"
#include "game/fx/particleEmitter.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrData.h"

namespace clientFx
{
struct ClientCopyTerrain : TerrainBlock
{
   void linkServer(NetObject* server) { mServerObject = server; }
};

// Registers the client copy of `server` (its first update unpacked) under
// the root group.
inline TerrainBlock* addClientCopy(TerrainBlock* server)
{
   static U8 record[8192];
   BitStream out(record, sizeof(record));
   server->packUpdate(nullptr, TerrainBlock::InitMask, &out);
   BitStream in(record, out.getPosition());
   ClientCopyTerrain* copy = new ClientCopyTerrain;
   copy->linkServer(server);
   copy->setNetFlags(NetObject::GhostFlag);
   copy->unpackUpdate(nullptr, &in);
   EXPECT_TRUE(copy->registerObject());
   Sim::getRootGroup()->addObject(copy);
   return copy;
}

inline std::vector<ParticleEmitter*> clientEmitters()
{
   std::vector<ParticleEmitter*> found;
   const Box3F everywhere(Point3F(-1e6f, -1e6f, -1e6f), Point3F(1e6f, 1e6f, 1e6f));
   gClientContainer.findObjects(
       everywhere, 0x400,
       [](SceneObject* object, void* data)
       {
          if (ParticleEmitter* emitter = dynamic_cast<ParticleEmitter*>(object))
             static_cast<std::vector<ParticleEmitter*>*>(data)->push_back(emitter);
       },
       &found);
   return found;
}

// A young particle's colour is the emitter's first key.
inline bool tintedLike(ParticleEmitter* emitter, const ColorF& key)
{
   emitter->advanceTime(0.01f);
   const ColorF& c = emitter->getParticles()->color;
   return std::fabs(c.red - key.red) < 1e-3f && std::fabs(c.green - key.green) < 1e-3f &&
          std::fabs(c.blue - key.blue) < 1e-3f && std::fabs(c.alpha - key.alpha) < 0.02f;
}
} // namespace clientFx

#endif
