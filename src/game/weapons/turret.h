#ifndef GAME_WEAPONS_TURRET_H
#define GAME_WEAPONS_TURRET_H

// A shape with a yawing turret node ("codeTurret") and a pitching weapon
// node ("codeWeapon"), aimed by the moves of the client that controls it.
// The aim is two angles in -1..1 scaled by the data block's ranges; the
// visible head follows it at limited rates. It fires its images with the
// first two triggers, can control another object, follows its mount, and
// shakes the local player's camera on recoil and with an engine rumble.

#include "game/moveManager.h"
#include "game/shapeBase/shapeBase.h"

class TurretData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   TurretData();
   DeclareConsoleClass(TurretData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 activateTime; // for scripts only; 0 until set
   F32 turretVerCenter;
   F32 turretHorRange; // degrees at aim 1
   F32 turretVerRange;
   F32 turretHorRate; // degrees per second of head motion
   F32 turretVerRate;
   F32 turretAutoLevel;
   bool recoilShake;
   Point3F recoilShakeFreq;
   Point3F recoilShakeAmp;
   F32 recoilShakeDuration;
   bool engineShake;
   Point3F engineShakeFreq;
   Point3F engineShakeAmp;
   F32 engineShakeDuration;

   Resource<TSShape> turretShape;
   S32 turretNode;
   S32 weaponNode;
   S32 cam1Node;
   S32 cam2Node;
};

class Turret : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum
   {
      // No script name; projectiles collide with it.
      TurretObjectType = 0x80,
      // A 6000 s rumble: as long as the turret is controlled.
      EngineShakeSeconds = 6000,
   };
   enum TurretMasks
   {
      ActiveMask = BIT(25),
      AimMask = BIT(26),
   };

   Turret();
   ~Turret() override;
   DeclareConsoleClass(Turret);

   bool onAdd() override;
   void onRemove() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void setWorldTransform(const MatrixF& transform) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void advanceTime(F32 dt) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;
   void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) override;
   void setControllingClient(GameConnection* connection) override;
   void onImageRecoil(U32 slot, ShapeBaseImageData::StateData::RecoilState recoil) override;
   void mountObject(ShapeBase* object, U32 node) override;
   void getCameraTransform(F32* pos, MatrixF* transform) override;
   ShapeBase* getControlObject() override { return mControlObject; }
   // Refused, with an error, when it would close a control cycle.
   void setControlObject(ShapeBase* object) override;

   void setActive(bool active);
   bool getActive() const { return mActive; }
   U32 getActiveTime() const { return mActiveTime; }

   // Aim (pitch in x, yaw in z) and head (yaw in x, pitch in y), each -1..1.
   const Point3F& getAim() const { return mAim; }
   void setAim(const Point3F& aim);
   const Point2F& getHead() const { return mHead; }
   void setHead(const Point2F& head) { mHead = head; }
   // One tick's aim change from a move, and the head's step toward the aim.
   void updateAim(const Move& move);
   void updateHead();
   // Node rotations from head and aim; animates the instance.
   void poseNodes();

   // x wrapped into -1..1 (once round) then clamped.
   static F32 wrapUnit(F32 x);

private:
   void resetInterpolation();

   TurretData* mTurretData;
   Point3F mAim;
   Point3F mAimBase;
   Point3F mAimDelta;
   Point2F mHead;
   F32 mInterpFrac;
   SimObjectPtr<ShapeBase> mControlObject;
   bool mActive;
   U32 mActiveTime;
   TSThread* mActivateThread;
   Move mLastMove;
};

#endif
