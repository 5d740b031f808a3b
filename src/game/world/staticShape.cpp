/*
 * Implements static shapes and their data block, and draws text or rendered question pictures at
 * named nodes of the model. StaticShapeData resolves each slot's node name to a node index in
 * preload, and sends the text layout, colour, font and slots to clients. On the server,
 * setBitmapNameText keeps each slot's text as a net string tag and flags TextMask. packUpdate
 * sends the tags; unpackUpdate swaps them in on the client and calls updateTextSlot.
 * updateTextSlot builds a texture from the item bank for prefixed question text, or from the font
 * otherwise. renderObject draws the model, then renderText draws slot 0's texture at every text
 * node.
 */
#include "game/world/staticShape.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "dgl/bitmapText.h"
#include "dgl/dgl.h"
#include "dgl/dglMatrix.h"
#include "game/moveManager.h"
#include "dgl/gBitmap.h"
#include "game/shapeBase/shapeShadow.h"
#include "learning/imlCanvas.h"
#include "learning/itemBankInterface.h"
#include "learning/mathMLProfile.h"
#include "lighting/qkObjectLighting.h"
#include "math/mMath.h"
#include "platform/platformGL.h"
#include "platform/platformString.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/objectTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsShapeRender.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "console/consoleDoc.h"

ImplementNetworkClass(StaticShapeData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 1);
ConsoleClassDoc(StaticShapeData, "The data block of a static shape: how it shows text on its text nodes "
                                 "(font, colour, size and scale) and whether its model is hidden.");
ImplementNetworkClass(StaticShape, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 1);
ConsoleClassDoc(
    StaticShape,
    "A shape placed in a mission that does not move by itself, such as a sign, a door or a machine; it can "
    "be damaged, powered, animated, and show text or a formula on its text nodes.");
ImplementNetworkClass(ScopeAlwaysShapeData, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeDataBlock, 1);
ConsoleClassDoc(ScopeAlwaysShapeData,
                "The data block of a ScopeAlwaysShape; the same fields as StaticShapeData.");
ImplementNetworkClass(ScopeAlwaysShape, AbstractClassRep::NetClassGroupGameMask,
                      AbstractClassRep::NetClassTypeObject, 1);
ConsoleClassDoc(ScopeAlwaysShape,
                "A static shape that every client always knows about, however far away it is.");

namespace
{
// Text starting with this prefix is a question. What follows its first blank is the seed given to
// the item bank.
const char QuestionPrefix[] = "[ibcode]";

// Finds the point of the render box nearest the camera; a camera inside the box maps to itself.
F32 clampF(F32 v, F32 lo, F32 hi)
{
   return v < lo ? lo : (v > hi ? hi : v);
}

bool scriptBool(const char* text)
{
   return Platform::stringToBool(text);
}
} // namespace

// Numbers the names of question textures so each one gets a distinct name; it only grows.
U32 StaticShape::sQuestionTextureCount = 0;

// ---- data block ------------------------------------------------------------------------------

StaticShapeData::StaticShapeData()
    : billboardName(true), displayName(true), hideShape(false), mazeBillboards(false),
      noIndividualDamage(false), dynamicType(0), textColor(1, 1, 1, 1),
      textFont(gStringTable->insert("BetaSans Bold")), textFontSize(12),
      mathMLProfile(gStringTable->insert("")), bitmapTextScale(1.0f), questionHeight(0), answerHeight(0)
{
   // Every slot starts with a 64x64 picture and looks for a node called textNode. An index of -1
   // means no node until preload finds one.
   for (U32 i = 0; i < NumTextSlots; i++)
   {
      generatedBitmapWidth[i] = 64;
      generatedBitmapHeight[i] = 64;
      bitmapTextNameNodes[i] = gStringTable->insert("textNode");
      textNodeIndex[i] = -1;
   }
   genericShadowLevel = 0.4f;
   noShadowLevel = 0.01f;
}

void StaticShapeData::initPersistFields()
{
   Parent::initPersistFields();
   addField("billboardName", TypeBool, Offset(billboardName, StaticShapeData), 1, nullptr,
            "Turn the text on the shape's text nodes to face the camera.");
   addField("displayName", TypeBool, Offset(displayName, StaticShapeData), 1, nullptr,
            "Draw the text set with setBitmapNameText on the shape's text nodes.");
   addField("hideShape", TypeBool, Offset(hideShape, StaticShapeData), 1, nullptr,
            "Start with the model hidden, so that only its text shows (setHideShape changes it).");
   addField("mazeBillboards", TypeBool, Offset(mazeBillboards, StaticShapeData), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("noIndividualDamage", TypeBool, Offset(noIndividualDamage, StaticShapeData), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("dynamicType", TypeS32, Offset(dynamicType, StaticShapeData), 1, nullptr,
            "Extra type bits (the low 24) added to the shape's type mask, so that searches by type find it.");
   addField("textColor", TypeColorF, Offset(textColor, StaticShapeData), 1, nullptr,
            "Colour the text's picture is tinted with, red green blue alpha, 0 to 1 (sent as bytes); pixels "
            "whose alpha comes to 0.1 or less are not drawn.");
   addField("textFont", TypeString, Offset(textFont, StaticShapeData), 1, nullptr,
            "Font face of the text on the text nodes; a face with a slash, a colon or \"..\" is refused, and "
            "a face that cannot be made prints \"Failed to load/create font for static shape\".");
   addField("textFontSize", TypeS32, Offset(textFontSize, StaticShapeData), 1, nullptr,
            "Font size of the text on the text nodes, in pixels.");
   addField("generatedBitmapWidth", TypeS32, Offset(generatedBitmapWidth, StaticShapeData), NumTextSlots,
            nullptr,
            "Width in pixels (1 to 2048) of the picture each text slot is drawn into (five entries).");
   addField("generatedBitmapHeight", TypeS32, Offset(generatedBitmapHeight, StaticShapeData), NumTextSlots,
            nullptr,
            "Height in pixels (1 to 2048) of the picture each text slot is drawn into (five entries).");
   addField("bitmapTextNameNodes", TypeString, Offset(bitmapTextNameNodes, StaticShapeData), NumTextSlots,
            nullptr,
            "Name of a node the text is shown at (five entries); a missing node shows nothing. Every node "
            "shows the text of the first slot, not its own.");
   addField("mathMLProfile", TypeString, Offset(mathMLProfile, StaticShapeData), 1, nullptr,
            "Name of the MathMLProfile used when a slot's text is a formula; empty for none.");
   addField("bitmapTextScale", TypeF32, Offset(bitmapTextScale, StaticShapeData), 1, nullptr,
            "Size factor of the text: at 1, each 100 pixels of the picture span 2 world units. A picture "
            "smaller than the first slot's generatedBitmapWidth and generatedBitmapHeight is drawn up to "
            "twice as large.");
   addField("questionHeight", TypeS32, Offset(questionHeight, StaticShapeData), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
   addField("answerHeight", TypeS32, Offset(answerHeight, StaticShapeData), 1, nullptr,
            "Sent to clients with the block; the engine does not read it.");
}

S32 StaticShapeData::bitmapWidth(U32 slot) const
{
   // The slot is not range-checked here; callers pass values below NumTextSlots. Example: a stored
   // 0 is used as 1, and anything above MaxBitmapSide as MaxBitmapSide.
   return std::clamp(generatedBitmapWidth[slot], 1, S32(MaxBitmapSide));
}

S32 StaticShapeData::bitmapHeight(U32 slot) const
{
   return std::clamp(generatedBitmapHeight[slot], 1, S32(MaxBitmapSide));
}

bool StaticShapeData::preload(bool server, char errorBuffer[PreloadErrorBufferSize])
{
   if (!Parent::preload(server, errorBuffer))
   {
      Con::printf("%sObject Not Added", Con::getScriptLocationPrefix());
      return false;
   }
   // Reset first, so a reload never keeps indices from an earlier shape.
   for (U32 i = 0; i < NumTextSlots; i++)
      textNodeIndex[i] = -1;
   // Without a shape there are no text nodes: every slot stays -1.
   if (!shapeName || !shapeName[0]) return true;
   nodeShape = shape;
   if (nodeShape.isNull())
   {
      Con::printf("%sObject Not Added", Con::getScriptLocationPrefix());
      return false;
   }
   for (U32 i = 0; i < NumTextSlots; i++)
   {
      // A name absent from the shape's name table, or a name with no node, gives -1. renderText
      // skips such slots.
      const S32 name = bitmapTextNameNodes[i] ? nodeShape->findName(bitmapTextNameNodes[i]) : -1;
      textNodeIndex[i] = name < 0 ? -1 : nodeShape->findNode(name);
   }
   return true;
}

void StaticShapeData::packData(BitStream* stream)
{
   // The order of fields here must match unpackData exactly. The colour travels as four byte
   // components, so it arrives quantised.
   Parent::packData(stream);
   stream->writeFlag(noIndividualDamage);
   stream->write(dynamicType);
   stream->writeFlag(displayName);
   stream->writeFlag(billboardName);
   stream->writeFlag(hideShape);
   stream->writeFlag(mazeBillboards);
   const ColorI color = textColor.toColorI();
   stream->write(color.red);
   stream->write(color.green);
   stream->write(color.blue);
   stream->write(color.alpha);
   stream->write(textFontSize);
   stream->writeString(textFont);
   stream->writeString(mathMLProfile);
   stream->write(bitmapTextScale);
   stream->write(questionHeight);
   stream->write(answerHeight);
   for (U32 i = 0; i < NumTextSlots; i++)
   {
      stream->writeString(bitmapTextNameNodes[i]);
      stream->write(textNodeIndex[i]);
      stream->write(generatedBitmapWidth[i]);
      stream->write(generatedBitmapHeight[i]);
   }
}

void StaticShapeData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // One buffer is reused for every string; each is interned in gStringTable before the next read
   // overwrites it.
   char text[256];
   noIndividualDamage = stream->readFlag();
   stream->read(&dynamicType);
   displayName = stream->readFlag();
   billboardName = stream->readFlag();
   hideShape = stream->readFlag();
   mazeBillboards = stream->readFlag();
   ColorI color;
   stream->read(&color.red);
   stream->read(&color.green);
   stream->read(&color.blue);
   stream->read(&color.alpha);
   textColor = color.toColorF();
   stream->read(&textFontSize);
   stream->readString(text);
   textFont = gStringTable->insert(text);
   stream->readString(text);
   mathMLProfile = gStringTable->insert(text);
   stream->read(&bitmapTextScale);
   stream->read(&questionHeight);
   stream->read(&answerHeight);
   for (U32 i = 0; i < NumTextSlots; i++)
   {
      stream->readString(text);
      bitmapTextNameNodes[i] = gStringTable->insert(text);
      stream->read(&textNodeIndex[i]);
      stream->read(&generatedBitmapWidth[i]);
      stream->read(&generatedBitmapHeight[i]);
      // Sizes from the server size client bitmaps; indices must name a node.
      generatedBitmapWidth[i] = bitmapWidth(i);
      generatedBitmapHeight[i] = bitmapHeight(i);
      // Any index below -1 is treated as no node.
      if (textNodeIndex[i] < -1) textNodeIndex[i] = -1;
   }
}

// ---- object ----------------------------------------------------------------------------------

StaticShape::StaticShape()
{
   // ScopeAlways means every client receives every static shape.
   mTypeMask |= TypeMasks::StaticObjectType | TypeMasks::StaticShapeObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   // Each slot starts with the empty string's tag. addString gives one reference and each further
   // slot adds one, so the destructor's one removeString per slot balances them. With no net
   // string table the tags stay 0.
   const U32 empty = gNetStringTable ? gNetStringTable->addString("") : 0;
   for (U32 i = 0; i < NumTextSlots; i++)
   {
      mTextTags[i] = empty;
      if (i && empty) gNetStringTable->incStringRef(empty);
   }
}

StaticShape::~StaticShape()
{
   // Each nonzero slot holds exactly one reference, released here.
   for (U32 i = 0; i < NumTextSlots; i++)
      if (mTextTags[i] && gNetStringTable) gNetStringTable->removeString(mTextTags[i]);
}

void StaticShape::initPersistFields()
{
   Parent::initPersistFields();
   qkInitLightingFields();
}

bool StaticShape::isSafeFontFace(const char* face)
{
   // Rejects null and any face containing a slash, a backslash, a colon or "..". Example: "Sans"
   // passes and "../x" fails.
   if (!face) return false;
   return !std::strchr(face, '/') && !std::strchr(face, '\\') && !std::strchr(face, ':') &&
          !std::strstr(face, "..");
}

bool StaticShape::onNewDataBlock(GameBaseData* dataBlock)
{
   StaticShapeData* data = dynamic_cast<StaticShapeData*>(dataBlock);
   // The cast rejects any block that is not a StaticShapeData before the parent sees it.
   if (!data || !Parent::onNewDataBlock(dataBlock)) return false;
   mDataBlock = data;
   if (isGhost())
   {
      // The face comes from the server: a path in it would open or write files.
      mFont = Resource<GFont>();
      if (isSafeFontFace(data->textFont))
         mFont = GFont::create(Con::getVariable("$GUI::fontCacheDirectory"), data->textFont,
                               U32(data->textFontSize), 0);
      // A rejected face leaves mFont null and logs the same error as a failed load.
      if (mFont.isNull())
         Con::errorf("Failed to load/create font for static shape (%s/%d)", data->textFont,
                     data->textFontSize);
      mMathMLProfile = nullptr;
      // An empty profile name leaves mMathMLProfile null without an error.
      if (data->mathMLProfile && data->mathMLProfile[0])
      {
         mMathMLProfile = dynamic_cast<MathMLProfile*>(Sim::findObject(data->mathMLProfile));
         if (!mMathMLProfile)
            Con::errorf("Unable to locate the MathML Profile named %s!", data->mathMLProfile);
      }
   }
   // Each new block resets the hide state to the block's hideShape.
   mHideShape = data->hideShape;
   if (!isGhost()) scriptOnNewDataBlock();
   return true;
}

bool StaticShape::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock) return false;
   // Only the low 24 bits are added. Example: dynamicType 0x12345678 adds 0x345678.
   mTypeMask |= U32(mDataBlock->dynamicType) & 0xFFFFFF;
   addToScene();
   if (!isGhost()) scriptOnAdd();
   return !isRemoved(); // the script onAdd may have deleted it
}

void StaticShape::onRemove()
{
   // The script onRemove runs first, while the shape is still in the scene.
   if (!isGhost()) scriptOnRemove();
   removeFromScene();
   Parent::onRemove();
   if (isGhost())
   {
      mFont = Resource<GFont>();
      mMathMLProfile = nullptr;
   }
}

void StaticShape::inspectPostApply()
{
   Parent::inspectPostApply();
   // Any inspector change on the server resends every state group.
   if (!isGhost()) setMaskBits(0xFFFFFFFF);
}

void StaticShape::setWorldTransform(const MatrixF& transform)
{
   Parent::setWorldTransform(transform);
   // Flags PositionMask on every move. unpackUpdate calls SceneObject::setWorldTransform directly,
   // so applying an update on a client does not come back here.
   setMaskBits(PositionMask);
}

void StaticShape::installLights()
{
   qkInstallStaticShapeLights(getLightingSettings(), this);
}

void StaticShape::uninstallLights()
{
   qkUninstallStaticShapeLights(this);
}

void StaticShape::onUnmount(ShapeBase*, S32)
{
   // Resends the position after leaving a mount, because a mounted shape moves without setting
   // PositionMask.
   setMaskBits(PositionMask);
}

void StaticShape::processTick(const Move* move)
{
   // The tick's scripts may delete the shape; a player that controls it
   // does not hold it for the call.
   SimObjectHold hold(this);
   Parent::processTick(move);
   // The parent tick's scripts may have deleted the shape; the hold keeps it valid enough to ask.
   if (isRemoved()) return;
   if (move && mDamageState == Enabled)
   {
      // Triggers 0 and 1 drive image slots 0 and 1, but only while Enabled. Each call can run
      // scripts, so removal is checked between the calls and after them.
      setImageTriggerState(0, move->trigger[0]);
      if (!isRemoved()) setImageTriggerState(1, move->trigger[1]);
      if (isRemoved()) return;
   }
   // A mounted shape takes its mount's node transform each tick, through SceneObject so that no
   // PositionMask is flagged.
   if (mMount.object)
   {
      MatrixF mat;
      mMount.object->getMountTransform(mMount.node, &mat);
      SceneObject::setWorldTransform(mat);
      SceneObject::setRenderTransform(mat);
   }
}

void StaticShape::interpolateTick(F32 delta)
{
   Parent::interpolateTick(delta);
   if (mMount.object)
   {
      MatrixF mat;
      mMount.object->getRenderMountTransform(mMount.node, &mat);
      SceneObject::setRenderTransform(mat);
   }
   if (mShadow)
   {
      // A shape whose model has no sequences gets its shadow updated only when something changes.
      mShadow->setReceiversCached(true);
      if (mDataBlock && !mDataBlock->shape.isNull() && mDataBlock->shape->sequences.empty())
         mShadow->setUpdateOnChangeOnly(true);
   }
}

// ---- script state ----------------------------------------------------------------------------

void StaticShape::setHideShape(bool hide)
{
   mHideShape = hide;
   setMaskBits(HideShapeMask);
}

void StaticShape::incPosition(F32 amount)
{
   MatrixF mat = getTransform();
   Point3F pos = mat.getPosition();
   // Moves along world z only: amount 2 at z 10 gives z 12. It goes through setWorldTransform, so
   // PositionMask is flagged.
   pos.z += amount;
   mat.setPosition(pos);
   setWorldTransform(mat);
}

void StaticShape::setBitmapNameText(S32 slot, const char* text, bool centered)
{
   // On the server the slot's tag is replaced and TextMask is flagged. On a client the text shows
   // at once, and mTextOverride makes unpackUpdate discard server text from then on.
   if (slot < 0 || slot >= NumTextSlots || !gNetStringTable) return;
   if (text[0])
   {
      U32 id;
      // A leading byte of 1 marks a tag reference; the characters after it are read as a decimal
      // net string id.
      if (text[0] == 1)
      {
         // A tag reference counts only when it names a live string.
         id = U32(std::strtoul(text + 1, nullptr, 10));
         if (!gNetStringTable->lookupString(id)) return;
         // The new reference is taken before the old tag is released, so setting a slot to its own
         // tag keeps the string alive.
         gNetStringTable->incStringRef(id);
      }
      else
         id = gNetStringTable->addString(text);
      if (mTextTags[slot]) gNetStringTable->removeString(mTextTags[slot]);
      mTextTags[slot] = id;
      // Centering is one flag for all slots; the latest call with non-empty text sets it.
      mTextCentered = centered;
   }
   if (!isGhost())
   {
      // On the server, empty text stores the empty string's tag, never 0. On a client, empty text
      // leaves the slot as it was.
      if (!text[0])
      {
         const U32 empty = gNetStringTable->addString("");
         if (mTextTags[slot]) gNetStringTable->removeString(mTextTags[slot]);
         mTextTags[slot] = empty;
      }
      setMaskBits(TextMask);
      return;
   }
   // From here on, unpackUpdate discards server text on this client.
   mTextOverride = true;
   if (text[0]) updateTextSlot(U32(slot));
}

const char* StaticShape::getBitmapNameText(S32 slot) const
{
   // Returns "" for a bad slot, a zero tag or an unknown id, never null.
   if (slot < 0 || slot >= NumTextSlots || !mTextTags[slot] || !gNetStringTable) return "";
   const char* text = gNetStringTable->lookupString(mTextTags[slot]);
   return text ? text : "";
}

// ---- text slots ------------------------------------------------------------------------------

const char* StaticShape::questionSeed(const char* text)
{
   // Returns null for text that is not a question. Example: "[ibcode] abc" gives "abc", while
   // "[ibcode]" with no blank gives "", which renderQuestionBitmap refuses. The seed starts after
   // the first blank anywhere in the text.
   if (!text || std::strncmp(text, QuestionPrefix, sizeof(QuestionPrefix) - 1) != 0) return nullptr;
   const char* blank = std::strchr(text, ' ');
   // Without a seed there is no question to draw.
   return blank ? blank + 1 : "";
}

GBitmap* StaticShape::renderQuestionBitmap(U32 slot, const char* seed)
{
   // Builds an IML canvas at the slot's bitmap size with the bank's question and answers. The
   // caller owns the returned copy of the canvas bitmap; the canvas itself is freed on return.
   if (!seed[0] || !mDataBlock) return nullptr;
   ItemBankInterface* bank = ItemBankInterface::findBank();
   if (!bank) return nullptr;
   static const ColorI answerColors[4] = {ColorI(0, 0, 255, 255), ColorI(255, 0, 0, 255),
                                          ColorI(0, 255, 0, 255), ColorI(255, 255, 0, 255)};
   std::unique_ptr<IMLCanvas> canvas(new IMLCanvas);
   canvas->width = mDataBlock->bitmapWidth(slot);
   canvas->height = mDataBlock->bitmapHeight(slot);
   canvas->addQuestion(bank->getQuestion(seed).c_str());
   const S32 correct = std::atoi(bank->getCorrectAnswer(seed).c_str());
   const std::string count = bank->getNumberOfAnswers(seed);
   // A missing answer count means no answers; atoi of a non-number gives 0.
   const S32 answers = count.empty() ? 0 : std::atoi(count.c_str());
   for (S32 k = 0; k < answers; k++)
   {
      // Answer k is flagged correct when it equals the bank's correct index. An answer the canvas
      // refuses is skipped and not coloured.
      if (!canvas->addAnswer(bank->getAnswer(seed, k).c_str(), k == correct)) continue;
      const S32 index = canvas->findAnswer(k);
      if (IMLComponent* answer = canvas->getObject(index))
      {
         answer->backgroundEnabled = true;
         // Answers 0 to 3 get fixed background colours; later answers are white.
         answer->backgroundColor = k < 4 ? answerColors[k] : ColorI(255, 255, 255, 255);
      }
   }
   canvas->fitToContent = true;
   if (!canvas->compose() || !canvas->bitmap) return nullptr;
   return new GBitmap(*canvas->bitmap);
}

GBitmap* StaticShape::renderTextBitmap(U32 slot)
{
   // Returns null without a tag, font, data block or known string; otherwise the caller owns the
   // new BitmapText.
   if (!mTextTags[slot] || mFont.isNull() || !mDataBlock) return nullptr;
   const char* text = gNetStringTable ? gNetStringTable->lookupString(mTextTags[slot]) : nullptr;
   if (!text) return nullptr;
   BitmapText* bitmap =
       new BitmapText(mFont, U32(mDataBlock->bitmapWidth(slot)), U32(mDataBlock->bitmapHeight(slot)));
   bitmap->setText(text, true, mTextCentered);
   return bitmap;
}

void StaticShape::updateTextSlot(U32 slot)
{
   if (slot >= NumTextSlots) return;
   // The old texture is dropped first, so a slot whose text cannot be drawn ends up with none.
   mTextTextures[slot] = TextureRef();
   const char* text =
       mTextTags[slot] && gNetStringTable ? gNetStringTable->lookupString(mTextTags[slot]) : nullptr;
   if (const char* seed = questionSeed(text))
   {
      GBitmap* bitmap = renderQuestionBitmap(slot, seed);
      if (!bitmap) return;
      char name[32];
      // Question textures get a unique counted name; plain text textures are registered without a
      // name.
      std::snprintf(name, sizeof(name), "IMLShapeTexture%u", sQuestionTextureCount++);
      mTextTextures[slot] = TextureRef(name, bitmap, 0, false);
   }
   else
   {
      GBitmap* bitmap = renderTextBitmap(slot);
      if (!bitmap) return;
      mTextTextures[slot] = TextureRef(TextureManager::registerTexture(nullptr, bitmap, 0, false));
   }
   if (TextureObject* entry = mTextTextures[slot].object())
   {
      // Records this shape and the slot on the texture entry; this is the same slot number
      // rebuildTexture receives.
      entry->owner = this;
      entry->ownerIndex = slot;
   }
}

GBitmap* StaticShape::rebuildTexture(const char*, U32 slot)
{
   // Makes the same bitmap updateTextSlot would, but does not register it. On failure the slot's
   // texture is dropped. The caller owns the returned bitmap.
   if (slot >= NumTextSlots) return nullptr;
   const char* text =
       mTextTags[slot] && gNetStringTable ? gNetStringTable->lookupString(mTextTags[slot]) : nullptr;
   GBitmap* bitmap = nullptr;
   if (const char* seed = questionSeed(text))
      bitmap = renderQuestionBitmap(slot, seed);
   else
      bitmap = renderTextBitmap(slot);
   if (!bitmap) mTextTextures[slot] = TextureRef();
   return bitmap;
}

// ---- network ---------------------------------------------------------------------------------

U32 StaticShape::packUpdate(NetConnection* connection, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(connection, mask, stream);
   if (stream->writeFlag(mask & PositionMask))
   {
      stream->writeTransform(getTransform());
      stream->write(getScale().x);
      stream->write(getScale().y);
      stream->write(getScale().z);
   }
   // The powered state goes out on every update; position, text and hide state go only when their
   // masks are set.
   stream->writeFlag(mPowered);
   if (stream->writeFlag(mask & TextMask))
   {
      stream->writeFlag(mTextCentered);
      for (U32 i = 0; i < NumTextSlots; i++)
         connection->packNetStringHandle(stream, mTextTags[i]);
   }
   if (stream->writeFlag(mask & HideShapeMask)) stream->writeFlag(mHideShape);
   getLightingSettings().pack(stream, mask, mLightingMask, this, connection);
   return retMask;
}

void StaticShape::unpackUpdate(NetConnection* connection, BitStream* stream)
{
   Parent::unpackUpdate(connection, stream);
   if (stream->readFlag())
   {
      MatrixF mat;
      stream->readTransform(&mat);
      Point3F scale;
      stream->read(&scale.x);
      stream->read(&scale.y);
      stream->read(&scale.z);
      SceneObject::setWorldTransform(mat);
      SceneObject::setRenderTransform(mat);
      setObjectScale(scale);
   }
   mPowered = stream->readFlag();
   if (stream->readFlag())
   {
      const bool centered = stream->readFlag();
      // While a local override is on, the server's centering and text are read to keep the stream
      // aligned, then discarded. Each received tag's reference is released at once.
      if (!mTextOverride) mTextCentered = centered;
      for (U32 i = 0; i < NumTextSlots; i++)
      {
         U32 id = 0;
         connection->unpackNetStringHandle(stream, &id);
         if (mTextOverride)
         {
            if (id && gNetStringTable) gNetStringTable->removeString(id);
            continue;
         }
         // The old tag's reference is released before the new tag replaces it, and the slot's
         // texture is rebuilt from the new text.
         if (mTextTags[i] && gNetStringTable) gNetStringTable->removeString(mTextTags[i]);
         mTextTags[i] = id;
         updateTextSlot(i);
      }
   }
   if (stream->readFlag()) mHideShape = stream->readFlag();
   getLightingSettings().unpack(this, stream);
}

// ---- drawing ---------------------------------------------------------------------------------

void StaticShape::renderObject(SceneState* state, SceneRenderImage* image)
{
   // A hidden model skips the whole model pass, but its text still draws below.
   if (!mHideShape)
   {
      installLights();
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      state->setupObjectProjection(this);
      glMatrixMode(GL_MODELVIEW);

      const Point3F camera = state->getCameraPosition();
      const Box3F& world = getRenderWorldBox();
      const Point3F nearest(clampF(camera.x, world.min.x, world.max.x),
                            clampF(camera.y, world.min.y, world.max.y),
                            clampF(camera.z, world.min.z, world.max.z));
      // Distance from the camera to the nearest point of the render box; 0 when the camera is
      // inside it.
      const F32 boxDist = (nearest - camera).len();
      if (boxDist != 0)
      {
         const Point3F edges = getObjBox().max - getObjBox().min;
         // Uses the mean edge of the object box as a size. If its projected radius times 0.04
         // falls below 0.0625, gTSRenderingSmall is set, and renderText then picks the reduced
         // texture.
         if (dglProjectRadius(boxDist, (edges.x + edges.y + edges.z) / 3.0f) * 0.04f < 0.0625f)
            gTSRenderingSmall = true;
      }
      // A fully visible, uncloaked shape draws only the part whose translucency matches this
      // render image.
      if (mCloakLevel == 0 && mFadeVal == 1)
      {
         gTSRenderState.skipOpaque = image->translucent;
         gTSRenderState.skipTranslucent = !image->translucent;
      }
      objectFade = mFadeVal;
      if (ShapeImageRenderImage* imageSlot = dynamic_cast<ShapeImageRenderImage*>(image))
         renderMountedImage(state, imageSlot);
      else
         renderImage(state, image);
      objectFade = 1.0f;
      gTSRenderState.skipOpaque = false;
      gTSRenderState.skipTranslucent = false;
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      uninstallLights();
   }
   // The text once per frame, with the opaque image (or the only one).
   if (!image->translucent || !mShapeInstance || !mShapeInstance->hasSolid()) renderText(state);
   dglSetCanonicalState();
   // Cleared so the next object starts without the small-rendering flag.
   gTSRenderingSmall = false;
}

void StaticShape::renderText(SceneState*)
{
   // Only slot 0's texture is used, and it is drawn at every text node with a valid index.
   if (!mDataBlock || !mDataBlock->displayName || !mTextTextures[0]) return;
   TextureObject* entry = mTextTextures[0].object();
   const F32 bitmapW = F32(entry->bitmapWidth);
   const F32 bitmapH = F32(entry->bitmapHeight);
   F32 s = mDataBlock->bitmapTextScale;
   // A picture smaller than slot 0's size is enlarged by 2 minus the larger ratio. Example: 32x48
   // in a 64x64 slot gives ratios 0.5 and 0.75, so the scale is multiplied by 1.25.
   if (mDataBlock->generatedBitmapWidth[0] > 0)
   {
      const F32 m =
          getMax(bitmapW / F32(mDataBlock->bitmapWidth(0)), bitmapH / F32(mDataBlock->bitmapHeight(0)));
      if (m < 1) s *= 2 - m;
   }
   // These are half-extents: a 100-pixel-wide picture at scale 1 gives X = 1, a quad 2 units wide.
   const F32 X = bitmapW * 0.01f * s;
   const F32 Y = bitmapH * 0.01f * s;
   // u and v crop the texture to its bitmap, since the texture can be larger. Example: 100 of 128
   // pixels gives u = 0.78125.
   const F32 u = bitmapW / F32(entry->texWidth);
   const F32 v = bitmapH / F32(entry->texHeight);
   const ColorF& color = mDataBlock->textColor;

   for (U32 k = 0; k < NumTextSlots; k++)
   {
      const S32 node = mDataBlock->textNodeIndex[k];
      if (node == -1) continue;
      glEnable(GL_TEXTURE_2D);
      // The reduced texture is used only while the shape renders small and the entry has one.
      const bool reduced = gTSRenderingSmall && entry->reducedGLName;
      glBindTexture(GL_TEXTURE_2D, reduced ? entry->reducedGLName : entry->texGLName);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glColor4f(color.red, color.green, color.blue, color.alpha);
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0.1f);
      glEnable(GL_CULL_FACE);

      glPushMatrix();
      MatrixF nodeMat;
      getRenderNodeTransform(node, &nodeMat);
      dglMultMatrix(nodeMat);
      // Clears the rotation part of the modelview and keeps the translation, so the quad faces the
      // camera. This also drops node and object scale.
      if (mDataBlock->billboardName)
      {
         F32 m[16];
         glGetFloatv(GL_MODELVIEW_MATRIX, m);
         m[0] = 1, m[1] = 0, m[2] = 0;
         m[4] = 0, m[5] = 1, m[6] = 0;
         m[8] = 0, m[9] = 0, m[10] = 1;
         glLoadMatrixf(m);
      }
      // Seen from its front (-y, the only side drawn) the bitmap's first
      // column is on the left, so the text reads forwards.
      glBegin(GL_QUADS);
      glTexCoord2f(u, 0);
      glVertex3f(X, 0, Y);
      glTexCoord2f(0, 0);
      glVertex3f(-X, 0, Y);
      glTexCoord2f(0, v);
      glVertex3f(-X, 0, -Y);
      glTexCoord2f(u, v);
      glVertex3f(X, 0, -Y);
      glEnd();
      glPopMatrix();

      // State is restored after each node, so the next node and later drawing start from the
      // defaults.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glDisable(GL_CULL_FACE);
      glDisable(GL_ALPHA_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
   }
}

// ---- scope-always shape ----------------------------------------------------------------------

ScopeAlwaysShape::ScopeAlwaysShape()
{
   mNetFlags |= Ghostable | ScopeAlways;
   qkSetStaticObjectMask(this);
}

// ---- script methods --------------------------------------------------------------------------

ConsoleMethod(StaticShape, setPoweredState, void, 3, 3, "(bool isPowered)")
{
   // Clients ignore the call, and getPoweredState on a client always returns false.
   if (!object->isGhost()) object->setPoweredState(scriptBool(argv[2]));
}

ConsoleMethod(StaticShape, getPoweredState, bool, 2, 2, "()Returns true while the shape is powered.")
{
   return !object->isGhost() && object->getPoweredState();
}

ConsoleMethod(StaticShape, setBitmapNameText, void, 4, 5, "(string tag, index, [centered])")
{
   // In script the text comes first and the slot second; centered is false unless a fifth argument
   // is true.
   object->setBitmapNameText(std::atoi(argv[3]), argv[2], argc > 4 && scriptBool(argv[4]));
}

ConsoleMethod(StaticShape, getBitmapNameText, const char*, 3, 3, "(index)")
{
   return object->getBitmapNameText(std::atoi(argv[2]));
}

ConsoleMethod(StaticShape, turnOffMathMLOverride, void, 2, 2, "()")
{
   object->turnOffTextOverride();
}

ConsoleMethod(StaticShape, setHideShape, void, 3, 3, "(bool)")
{
   object->setHideShape(scriptBool(argv[2]));
}

ConsoleMethod(StaticShape, setHideShapeLocally, void, 3, 3, "(bool)")
{
   object->setHideShapeLocally(scriptBool(argv[2]));
}

ConsoleMethod(StaticShape, getHideShape, bool, 2, 2, "()")
{
   return object->getHideShape();
}

ConsoleMethod(StaticShape, incPosition, void, 3, 3, "(ammount)")
{
   // atof of a non-number gives 0, which leaves the position unchanged.
   object->incPosition(F32(std::atof(argv[2])));
}
