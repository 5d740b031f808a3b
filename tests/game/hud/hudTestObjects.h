#ifndef TESTS_GAME_HUD_HUDTESTOBJECTS_H
#define TESTS_GAME_HUD_HUDTESTOBJECTS_H

// What the HUD tests show the HUDs: a client connection standing for the
// server connection, holding shape and player doubles the way a client holds
// its ghosts, each with a chosen team, ghost index, name and damage.

#include "console/simBase.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "game/shapeBase/shapeBase.h"
#include "game/world/staticShape.h"
#include "sim/netStringTable.h"

#include "../gameTestObjects.h"

// A ghost double of Base (ShapeBase, Player or StaticShape) that needs no
// scene: it joins only the Sim.
template <class Base> class HudGhost : public Base
{
public:
   HudGhost(ShapeBaseData* data, S32 team, S32 ghostIndex, U32 extraTypes = 0)
   {
      this->mShapeBaseData = data;
      this->mNetIndex = ghostIndex;
      this->mTypeMask |= extraTypes;
      this->setTeam(team);
   }
   bool onAdd() override { return SimObject::onAdd(); }
   void onRemove() override { SimObject::onRemove(); }
   void setDamage(F32 damage) { this->mDamage = damage; }
};

typedef HudGhost<Player> HudPlayer;
typedef HudGhost<StaticShape> HudGenerator;

// A player whose eye is its body, whose datablock names its radar icon and
// whose place the test sets.
class HudEyePlayer : public HudPlayer
{
public:
   HudEyePlayer(ShapeBaseData* data, S32 team, S32 ghostIndex) : HudPlayer(data, team, ghostIndex)
   {
      ShapeBase::mDataBlock = data;
   }
   void getCameraTransform(F32*, MatrixF* transform) override { *transform = getRenderTransform(); }
   void place(const MatrixF& m)
   {
      setWorldTransform(m);
      setRenderTransform(m);
   }
};

// The fixture part: a server connection with a control object; objects the
// test adds to it are the client's ghosts. Base is a GUI fixture.
template <class Fixture> class HudTest : public Fixture
{
protected:
   CraftedGameConnection* connection = nullptr;
   ShapeBaseData* data = nullptr;

   void SetUp() override
   {
      Fixture::SetUp();
      NetStringTable::create();
      resetGameConnectionTestState();
      data = new ShapeBaseData;
      ASSERT_TRUE(data->assignId());
      ASSERT_TRUE(data->registerObject());
      connection = new CraftedGameConnection;
      ASSERT_TRUE(connection->registerObject());
      Sim::getRootGroup()->addObject(connection);
      connection->setTypeFlag(NetConnection::ConnectionToServer);
      NetConnection::setConnectionToServer(connection);
   }

   void TearDown() override
   {
      NetConnection::setConnectionToServer(nullptr);
      deleteGameConnections();
      Fixture::TearDown();
      NetStringTable::destroy();
   }

   // A registered ghost of the connection.
   template <class T> T* ghost(T* object, const char* name = nullptr, F32 damage = 0)
   {
      EXPECT_TRUE(object->registerObject());
      connection->addObject(object);
      if (name) object->setShapeName(name);
      object->setDamage(damage);
      return object;
   }

   HudPlayer* player(S32 team, S32 ghostIndex, const char* name, F32 art = 0, F32 damage = 0)
   {
      HudPlayer* p = ghost(new HudPlayer(data, team, ghostIndex), name, damage);
      p->setArtStatus(art);
      return p;
   }

   HudGenerator* generator(S32 team, S32 ghostIndex, F32 damage = 0)
   {
      return ghost(new HudGenerator(data, team, ghostIndex), nullptr, damage);
   }

   // The control object: a player of the connection.
   HudPlayer* controlPlayer(S32 team, F32 art = 0, F32 damage = 0)
   {
      HudPlayer* p = player(team, 0, "Me", art, damage);
      connection->setControlObject(p);
      return p;
   }
};

#endif
