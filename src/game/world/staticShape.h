#ifndef GAME_WORLD_STATICSHAPE_H
#define GAME_WORLD_STATICSHAPE_H

// Shape objects that stay where they are put: props, generators, signs and
// question boards. Scripts power, hide and raise them; five text slots show
// plain text or a rendered question on the shape's text nodes (slot 0 is
// the one drawn). ScopeAlwaysShape is the same object counted as static
// scenery by the lighting pack.

#include "core/resManager.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "game/shapeBase/shapeBase.h"

class GBitmap;
class MathMLProfile;

class StaticShapeData : public ShapeBaseData
{
   typedef ShapeBaseData Parent;

public:
   enum
   {
      NumTextSlots = 5,
      MaxBitmapSide = 2048,
   };

   StaticShapeData();

   DeclareConsoleClass(StaticShapeData);
   static void initPersistFields();

   bool preload(bool server, char errorBuffer[PreloadErrorBufferSize]) override;
   void packData(BitStream* stream) override;
   void unpackData(BitStream* stream) override;

   // The slot's bitmap size kept within 1..MaxBitmapSide.
   S32 bitmapWidth(U32 slot) const;
   S32 bitmapHeight(U32 slot) const;

   bool billboardName;
   bool displayName;
   bool hideShape;
   bool mazeBillboards;
   bool noIndividualDamage;
   S32 dynamicType;
   ColorF textColor;
   InternedString textFont;
   S32 textFontSize;
   S32 generatedBitmapWidth[NumTextSlots];
   S32 generatedBitmapHeight[NumTextSlots];
   InternedString bitmapTextNameNodes[NumTextSlots];
   InternedString mathMLProfile;
   F32 bitmapTextScale;
   S32 questionHeight;
   S32 answerHeight;

   S32 textNodeIndex[NumTextSlots];
   Resource<TSShape> nodeShape; // held for the text node look-up
};

class StaticShape : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   enum StaticShapeMasks
   {
      PositionMask = BIT(25),
      TextMask = BIT(26),
      LightingMask = BIT(27),
      HideShapeMask = BIT(28),
   };
   enum
   {
      NumTextSlots = StaticShapeData::NumTextSlots,
   };

   StaticShape();
   ~StaticShape() override;

   DeclareConsoleClass(StaticShape);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   GBitmap* rebuildTexture(const char* description, U32 slot) override;
   using Parent::rebuildTexture;
   void inspectPostApply() override;
   U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* connection, BitStream* stream) override;
   void setWorldTransform(const MatrixF& transform) override;
   void renderObject(SceneState* state, SceneRenderImage* image) override;
   void installLights() override;
   void uninstallLights() override;
   bool onNewDataBlock(GameBaseData* dataBlock) override;
   void processTick(const Move* move) override;
   void interpolateTick(F32 delta) override;
   void onUnmount(ShapeBase* object, S32 node) override;

   void setPoweredState(bool powered) { mPowered = powered; }
   bool getPoweredState() const { return mPowered; }
   // Slots outside 0..4 are ignored.
   void setBitmapNameText(S32 slot, const char* text, bool centered);
   const char* getBitmapNameText(S32 slot) const;
   void turnOffTextOverride() { mTextOverride = false; }
   bool isTextOverridden() const { return mTextOverride; }
   void setHideShape(bool hide);
   void setHideShapeLocally(bool hide) { mHideShape = hide; }
   bool getHideShape() const { return mHideShape; }
   void incPosition(F32 amount);
   const TextureRef& getTextTexture(U32 slot) const { return mTextTextures[slot]; }
   bool hasTextFont() const { return !mFont.isNull(); }

   // True when face can name a font: no path separators, drive colons or "..".
   static bool isSafeFontFace(const char* face);

protected:
   void updateTextSlot(U32 slot);
   GBitmap* renderQuestionBitmap(U32 slot, const char* seed);
   GBitmap* renderTextBitmap(U32 slot);
   // The seed of a question text, or null when text is no question.
   static const char* questionSeed(const char* text);
   void renderText(SceneState* state);

   StaticShapeData* mDataBlock = nullptr;
   bool mPowered = false;
   U32 mTextTags[NumTextSlots];
   TextureRef mTextTextures[NumTextSlots];
   bool mTextCentered = false;
   bool mHideShape = false;
   bool mTextOverride = false;
   Resource<GFont> mFont;
   SimObjectPtr<MathMLProfile> mMathMLProfile;
   U32 mLightingMask = LightingMask;

   static U32 sQuestionTextureCount;
};

class ScopeAlwaysShapeData : public StaticShapeData
{
   typedef StaticShapeData Parent;

public:
   DeclareConsoleClass(ScopeAlwaysShapeData);
};

class ScopeAlwaysShape : public StaticShape
{
   typedef StaticShape Parent;

public:
   ScopeAlwaysShape();
   DeclareConsoleClass(ScopeAlwaysShape);
};

#endif
