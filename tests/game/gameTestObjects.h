#ifndef TESTS_GAME_GAMETESTOBJECTS_H
#define TESTS_GAME_GAMETESTOBJECTS_H

// A shape double that records its ticks and sends a small state block as
// control object, and a game connection whose connect request and accept
// carry crafted fields.

#include <functional>
#include <string>
#include <vector>

#include "console/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/shapeBase/shapeBase.h"

class TestShape : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   DeclareConsoleClass(TestShape);

   void processTick(const Move* move) override
   {
      Parent::processTick(move);
      ticks.push_back(move ? move->id : ~0u);
      if (onTick) onTick(this);
   }
   void interpolateTick(F32 delta) override
   {
      Parent::interpolateTick(delta);
      interpolations.push_back(delta);
   }
   void advanceTime(F32 dt) override { advanced.push_back(dt); }
   void writePacketData(GameConnection*, BitStream* stream) override { stream->writeInt(S32(state), 16); }
   void readPacketData(GameConnection*, BitStream* stream) override
   {
      state = U32(stream->readInt(16));
      packetReads++;
   }
   U32 getPacketDataChecksum(GameConnection*) override { return state; }
   F32 getDamageFlash() const override { return damageFlash; }
   F32 getWhiteOut() const override { return whiteOut; }
   F32 getInvincibleEffect() const override { return invincible; }
   void getCameraTransform(F32*, MatrixF* transform) override
   {
      transform->identity();
      transform->setPosition(fixedCamera ? cameraPoint : Point3F(F32(cameraFrame++), 0, 0));
   }
   // Keeps what it is given, so the connection's own clamp shows.
   void setCameraFov(F32 fov) override { mCameraFov = fov; }

   std::vector<U32> ticks;
   std::vector<F32> interpolations;
   std::vector<F32> advanced;
   std::function<void(TestShape*)> onTick;
   U32 state = 0;
   U32 packetReads = 0;
   U32 cameraFrame = 0;
   // When set, every camera query answers cameraPoint.
   bool fixedCamera = false;
   Point3F cameraPoint{0, 0, 0};
   F32 damageFlash = 0;
   F32 whiteOut = 0;
   F32 invincible = 0;
};

// The fields a crafted connect request carries.
struct CraftedRequest
{
   std::string game = "Drovik Game Engine Demo";
   U32 current = 13;
   U32 minimum = 13;
   std::string password;
   std::vector<std::string> args;
};

class CraftedGameConnection : public GameConnection
{
   typedef GameConnection Parent;

public:
   DeclareConsoleClass(CraftedGameConnection);

   void writeConnectRequest(BitStream* stream) override
   {
      NetConnection::writeConnectRequest(stream);
      stream->writeString(sRequest.game.c_str());
      stream->write(sRequest.current);
      stream->write(sRequest.minimum);
      stream->writeString(sRequest.password.c_str());
      stream->write(U32(sRequest.args.size()));
      for (const std::string& arg : sRequest.args)
         stream->writeString(arg.c_str());
   }
   void writeConnectAccept(BitStream* stream) override { stream->write(sAcceptVersion); }
   void sendPacket(BitStream* stream) override
   {
      if (hold) return;
      Parent::sendPacket(stream);
   }
   void sendNow() { checkPacketSend(true); }
   // The screen effect levels a server's packets would bring.
   void setEffects(F32 flash, F32 whiteOut)
   {
      mDamageFlash = flash;
      mWhiteOut = whiteOut;
   }
   void setRawCameraFov(F32 fov)
   {
      mCameraFov = fov;
      mCameraFovChanged = true;
   }

   bool hold = false;
   static inline CraftedRequest sRequest;
   static inline U32 sAcceptVersion = 13;
};

typedef SimObjectPtr<CraftedGameConnection> CraftedConnectionPtr;

// A registered TestShape of data in the root group.
TestShape* makeTestShape(ShapeBaseData* data);

// The connection state a fixture starts from: the game's variables, empty
// process lists, the default crafted request and a 450-byte packet size.
void resetGameConnectionTestState();
// Deletes every connection left.
void deleteGameConnections();
// Deletes the client particle emitters left behind. Emitters handed over by
// deleted owners wait for client ticks (or an event pass) to go; a fixture
// that resets the process lists calls this first so none outlives its test.
void deleteClientEmitters();
// connectLocal through a new registered client: its answer; the client and
// the server side are kept when it connected.
std::string connectLocalPair(CraftedConnectionPtr& client, CraftedConnectionPtr& server);
// count rounds of a forced server packet then a forced client packet (dirty
// ghosts collapsed before each when collapseDirty); stops when either side
// is gone.
void exchangePackets(CraftedConnectionPtr& server, CraftedConnectionPtr& client, int count,
                     bool collapseDirty = true);

#endif
