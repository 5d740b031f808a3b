#ifndef GAME_VEHICLES_WHEELEDVEHICLE_H
#define GAME_VEHICLES_WHEELEDVEHICLE_H

// The car: up to eight wheels on springs at the shape's "hub<n>" nodes, each
// with a tyre and a spring that scripts fit per wheel. The forces come from
// the springs, deformable tyres inside a friction circle, an engine and
// brakes on the wheels' spin, a jet, buoyancy, drag and gravity.

#include <string>

#include "core/resManager.h"
#include "game/vehicles/vehicle.h"

class ParticleEmitter;
class ParticleEmitterData;
class TSShape;
class TSShapeInstance;
class TSThread;

class WheeledVehicleTire : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   WheeledVehicleTire();

   DeclareConsoleClass(WheeledVehicleTire);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   InternedString shapeName; // "shapeFile"
   Resource<TSShape> shape;
   F32 mass; // carried and sent; the physics does not read it
   F32 radius;
   F32 staticFriction;
   F32 kineticFriction;
   F32 restitution;
   F32 lateralForce;
   F32 lateralDamping;
   F32 lateralRelaxation;
   F32 longitudinalForce;
   F32 longitudinalDamping;
   F32 longitudinalRelaxation; // "logitudinalRelaxation"
};

class WheeledVehicleSpring : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   WheeledVehicleSpring();

   DeclareConsoleClass(WheeledVehicleSpring);
   static void initPersistFields();

   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   F32 length; // travel
   F32 force;  // stiffness
   F32 damping;
   F32 antiSway;
};

class WheeledVehicleData : public VehicleData
{
   typedef VehicleData Parent;

public:
   enum Sounds
   {
      JetSound,
      EngineSound,
      SquealSound,
      WheelImpactSound,
      MaxSounds,
   };
   enum
   {
      MaxWheels = 8,
   };

   // One hub of the body shape, found by preload.
   struct Wheel
   {
      S32 opposite; // wheel index, -1 none
      Point3F pos;  // object space: the wheel centre at extension 0
      S32 springNode;
      S32 springSequence; // -1 none
      F32 springLength;   // hub travel over the spring sequence
   };

   WheeledVehicleData();

   DeclareConsoleClass(WheeledVehicleData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   AudioProfile* sound[MaxSounds];
   ParticleEmitterData* tireEmitter;
   F32 maxWheelSpeed;
   F32 engineTorque;
   F32 engineBrake;
   F32 brakeTorque;

   // Derived by preload.
   Wheel wheel[MaxWheels];
   S32 wheelCount;
   S32 steeringSequence;
   S32 brakeLightSequence;

   S32 soundId[MaxSounds];
   S32 tireEmitterId;
};

class WheeledVehicle : public Vehicle
{
   typedef Vehicle Parent;

public:
   void gatherHeldDataBlocks(Vector<SimObject*>& blocks) override;
   enum MaskBits
   {
      WheelMask = Parent::NextFreeMask,
      NextFreeMask = Parent::NextFreeMask << 1,
   };
   enum
   {
      CollisionMask = 0x103610C, // with InteriorMapObjectType (0x100)
      // What wheel rays hit: the collision mask without players.
      WheelRayMask = 0x103200C,
   };

   struct Wheel
   {
      WheeledVehicleTire* tire;
      WheeledVehicleSpring* spring;
      WheeledVehicleData::Wheel* data; // the data block's hub record

      F32 extension; // 0 compressed .. 1 extended
      F32 avel;      // spin, radians per second
      F32 apos;      // spin position, fraction of a turn
      F32 Dy, Dx;    // longitudinal and lateral tyre deformation

      struct Surface
      {
         bool contact;
         Point3F normal;
         U32 material;
         Point3F pos;
         SimObjectPtr<SceneObject> object; // what the wheel last touched; kept between ticks
      } surface;

      TSShapeInstance* shapeInstance; // tyre shape, clients
      TSThread* springThread;

      F32 steering; // share of the steering angle, -1..1
      bool powered;
      bool slipping; // over the friction circle on the last step
      F32 torqueScale;
      F32 slip;
      SimObjectPtr<ParticleEmitter> emitter;
   };

   WheeledVehicle();
   ~WheeledVehicle() override;

   DeclareConsoleClass(WheeledVehicle);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void advanceTime(F32 dt) override;
   void writePacketData(GameConnection* connection, BitStream* stream) override;
   void readPacketData(GameConnection* connection, BitStream* stream) override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void renderImage(SceneState* state, SceneRenderImage* image) override;
   // One shadow of the body, its images and its wheels, along the shadow
   // light's direction.
   void renderShadow(F32 dist, F32 fogAmount) override;
   void selectPartDetails(F32 dist, F32 invScale) override;
   void updateMove(const Move* move) override;
   void updateForces(F32 dt) override;
   U32 getCollisionMask() override { return CollisionMask; }

   // Script setters: false (and a warning) for a bad index or data block.
   bool setWheelTire(S32 index, WheeledVehicleTire* tire);
   bool setWheelSpring(S32 index, WheeledVehicleSpring* spring);
   bool setWheelSteering(S32 index, F32 steering);
   bool setWheelPowered(S32 index, bool powered);
   S32 getWheelCount() const;

   WheeledVehicleData* getWheeledData() const { return mDataBlock; }
   // The wheel records of the first getWheelCount() wheels; shadows draw them.
   Wheel* getWheel(S32 index) { return &mWheel[index]; }
   const Wheel* getWheel(S32 index) const { return &mWheel[index]; }
   bool isBraking() const { return mBraking; }
   AudioHandle getJetSound() const { return mJetSound; }
   AudioHandle getEngineSound() const { return mEngineSound; }
   AudioHandle getSquealSound() const { return mSquealSound; }
   // Where wheel index is drawn: the render transform, then the hub turned
   // by the steering and lowered by the spring, the spin about x, and a
   // quarter turn about z (+ for hubs at positive x, - otherwise).
   void getWheelRenderTransform(S32 index, MatrixF* mat) const;

protected:
   // Ray-casts each fitted wheel down its spring from mat.
   void extendWheels(const MatrixF& mat);
   void releaseWheels();
   void makeTireInstance(Wheel& wheel);
   // On the server's first step after the car got its block: one line when
   // a wheel has no tyre or no spring, naming where the script made it.
   void reportUnfittedWheels();

   WheeledVehicleData* mDataBlock;
   bool mBraking;
   TSThread* mTailLightThread;
   AudioHandle mJetSound;
   AudioHandle mEngineSound;
   AudioHandle mSquealSound;
   Wheel mWheel[WheeledVehicleData::MaxWheels];
   TSThread* mSteeringThread;
   // "file (line)" of the statement that gave the car its block ("" when no
   // script did), and whether its wheels were looked at since.
   std::string mBlockSite;
   bool mWheelsChecked = true;
};

#endif
