#ifndef GUI_CORE_GUICONTROL_H
#define GUI_CORE_GUICONTROL_H

// Base class of every GUI element: a rectangle in its parent's coordinates
// with a shared profile and an ordered list of child controls (the group's
// members; the first is drawn first and hit-tested last).

#include "console/simSet.h"
#include "core/color.h"
#include "gui/core/guiTypes.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class GuiCanvas;
class LangTable;
struct InputEvent;

// Holds an object and every group above it for a scope. A script run from
// input or an action may delete the control, its dialog or the whole tree;
// the memory stays valid until the scope ends, and isGone() says whether the
// held object was unregistered meanwhile. Objects already being removed are
// not held: their removal, further up the stack, keeps them. Released
// innermost first, so a group freed at its release finds its members let go.
class GuiChainHold
{
public:
   explicit GuiChainHold(SimObject* object);
   ~GuiChainHold();
   GuiChainHold(const GuiChainHold&) = delete;
   GuiChainHold& operator=(const GuiChainHold&) = delete;

   bool isGone() const { return mObject && mObject->isRemoved(); }

private:
   SimObject* mObject;
   Vector<SimObject*> mChain;
};

class GuiControl : public SimGroup
{
   typedef SimGroup Parent;

public:
   enum HorizSizingOptions
   {
      horizResizeRight = 0,
      horizResizeWidth = 1,
      horizResizeLeft = 2,
      horizResizeCenter = 3,
      horizResizeRelative = 4,
   };
   enum VertSizingOptions
   {
      vertResizeBottom = 0,
      vertResizeHeight = 1,
      vertResizeTop = 2,
      vertResizeCenter = 3,
      vertResizeRelative = 4,
   };

   // One timed animation of position or extent (pixels per millisecond).
   struct PointTween
   {
      bool active = false;
      F32 rate = 0.0f;
      F32 startTime = 0.0f; // virtual ms
      U32 lastStepTime = 0; // 0 = not yet stepped
      Point2I target;
   };
   // Opacity animation (alpha per millisecond, never negative).
   struct AlphaTween
   {
      bool active = false;
      F32 rate = 0.0f;
      F32 startTime = 0.0f;
      U32 lastStepTime = 0;
      F32 target = 0.0f;
   };
   // Modulation colour animation; rate[3] is always 1 and moves nothing.
   struct ColorTween
   {
      bool active = false;
      F32 startTime = 0.0f;
      U32 lastStepTime = 0;
      ColorF target;
      F32 rate[4] = {0.0f, 0.0f, 0.0f, 1.0f};
   };

   GuiControl();
   ~GuiControl() override;

   DeclareConsoleClass(GuiControl);
   static void initPersistFields();

   bool onAdd() override;
   void onRemove() override;
   void inspectPreApply() override;
   void inspectPostApply() override;
   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;

   virtual void setVisible(bool value);
   virtual void getScrollLineSizes(U32* rowHeight, U32* columnWidth);
   // Null cursor by default; visible may be cleared to hide the cursor.
   virtual void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event);

   virtual void resize(const Point2I& newPosition, const Point2I& newExtent);
   virtual void setPosition(const Point2I& position);
   virtual void setExtent(const Point2I& extent);
   virtual void setLeft(S32 left);
   virtual void setTop(S32 top);
   virtual void setWidth(S32 width);
   virtual void setHeight(S32 height);
   virtual void childResized(GuiControl* child);
   virtual void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent);

   // offset = this control's top-left corner on screen.
   virtual void onRender(Point2I offset, const RectI& updateRect);
   // True when a tooltip was drawn.
   virtual bool renderTooltip(Point2I cursorPoint);

   virtual bool onWake();
   virtual void onSleep();
   virtual void onPreRender();
   virtual void onChildRemoved(GuiControl* child);
   virtual void onChildAdded(GuiControl* child);

   virtual const char* getScriptValue();
   virtual void setScriptValue(const char* value);

   // parentPoint is in the parent's coordinates.
   virtual bool pointInControl(const Point2I& parentPoint);
   // point is in this control's coordinates; initialLayer -1 tries every layer.
   virtual GuiControl* findHitControl(const Point2I& point, S32 initialLayer = -1);

   virtual bool onInputEvent(const InputEvent& event);
   virtual void onMouseUp(const GuiEvent& event);
   virtual void onMouseDown(const GuiEvent& event);
   virtual void onMouseMove(const GuiEvent& event);
   virtual void onMouseDragged(const GuiEvent& event);
   virtual void onMouseEnter(const GuiEvent& event);
   virtual void onMouseLeave(const GuiEvent& event);
   virtual bool onMouseWheelUp(const GuiEvent& event);
   virtual bool onMouseWheelDown(const GuiEvent& event);
   virtual void onRightMouseDown(const GuiEvent& event);
   virtual void onRightMouseUp(const GuiEvent& event);
   virtual void onRightMouseDragged(const GuiEvent& event);
   virtual void onMiddleMouseDown(const GuiEvent& event);
   virtual void onMiddleMouseUp(const GuiEvent& event);
   virtual void onMiddleMouseDragged(const GuiEvent& event);
   virtual void onMouseDownEditor(const GuiEvent& event, Point2I offset);
   virtual void onRightMouseDownEditor(const GuiEvent& event, Point2I offset);

   virtual GuiControl* findFirstFocusable();
   virtual GuiControl* findLastFocusable(bool firstCall = true);
   virtual GuiControl* findPrevFocusable(GuiControl* current, bool firstCall = true);
   virtual GuiControl* findNextFocusable(GuiControl* current, bool firstCall = true);
   // True for this control and any descendant.
   virtual bool controlIsChild(GuiControl* child);
   virtual void setFirstResponder();
   virtual void setFirstResponder(GuiControl* firstResponder);
   virtual void makeFirstResponder(bool value);
   virtual void onLoseFirstResponder();

   virtual void buildAcceleratorMap();
   virtual void acceleratorKeyPress(U32 index);
   virtual void acceleratorKeyRelease(U32 index);
   virtual bool onKeyDown(const GuiEvent& event);
   virtual bool onKeyUp(const GuiEvent& event);
   virtual bool onKeyRepeat(const GuiEvent& event);

   virtual void onAction();
   virtual void onMessage(GuiControl* sender, S32 message);
   virtual void onDialogPush();
   virtual void onDialogPop();

   // Non-virtual services.
   GuiControl* getParent();
   GuiCanvas* findCanvas();
   Point2I toScreenPoint(const Point2I& point);
   Point2I toLocalPoint(const Point2I& point);
   void requestRedraw();
   void redrawRect(const RectI& rect);
   bool isFirstResponder();
   bool isMouseLocked();
   void mouseLock();
   void mouseUnlock();
   bool cursorInControl();
   void setControlProfile(GuiControlProfile* profile);
   GuiControlProfile* getControlProfile() const { return mProfile; }
   void setActive(bool value);
   bool isActive() const { return mActive; }
   bool isVisible() const { return mVisible; }
   bool isAwake() const { return mAwake; }
   void clearFirstResponder();
   GuiControl* getFirstResponder() const { return mFirstResponder; }
   void messageSiblings(S32 message);

   void setVariable(const char* value);
   void setIntVariable(S32 value);
   void setFloatVariable(F32 value);
   // Null when "Variable" is empty.
   const char* getVariable();
   void setVariableName(const char* name);
   InternedString getVariableName() const { return mConsoleVariable; }

   // Null when there is no language table or id.
   const char* getLangString(U32 id);
   LangTable* getGUILangTable();

   void renderChildren(Point2I offset, const RectI& updateRect);
   void renderBorder(const RectI& bounds, GuiControlProfile* profile);
   void renderFilledBorder(const RectI& bounds, const ColorI& outline, const ColorI& fill);
   void renderRaisedBox(const RectI& bounds, GuiControlProfile* profile);
   void renderSunkenBox(const RectI& bounds, GuiControlProfile* profile);
   void renderJustifiedText(const char* text, Point2I offset, Point2I areaExtent);

   // Wake and sleep of a subtree (children first); awaken deletes a control
   // whose onWake fails.
   void awaken();
   void sleep();

   // Opacity, modulation colour and tweens.
   void setAlpha(F32 alpha);
   F32 getAlpha() const { return mAlpha; }
   void animatePosition(const Point2I& target, F32 delay, F32 duration, F32 rate);
   void animateExtent(const Point2I& target, F32 delay, F32 duration, F32 rate);
   void animateAlpha(F32 target, F32 delay, F32 duration);
   void setModulationColor(F32 red, F32 green, F32 blue);
   const ColorF& getModulationColor() const { return mModColor; }
   void animateColor(F32 red, F32 green, F32 blue, F32 delay, F32 duration);
   // Steps position, extent, alpha and colour tweens, then requests a redraw.
   void stepTweens();

   const Point2I& getPosition() const { return mBounds.point; }
   const Point2I& getExtent() const { return mBounds.extent; }
   const RectI& getBounds() const { return mBounds; }
   const Point2I& getMinExtent() const { return mMinExtent; }
   S32 getLayer() const { return mLayer; }
   void setLayer(S32 layer) { mLayer = layer; }

   GuiControlProfile* mProfile;
   GuiControlProfile* mTooltipProfile;
   S32 mHorizSizing;
   S32 mVertSizing;
   RectI mBounds;
   Point2I mMinExtent;
   bool mVisible;
   InternedString mConsoleVariable;
   InternedString mConsoleCommand;
   InternedString mAltConsoleCommand;
   InternedString mAcceleratorKey;
   InternedString mTooltip;
   F32 mAlpha;
   ColorF mModColor;
   InternedString mLangTableName;

protected:
   S32 mLayer;
   bool mAwake;
   // Set while sleep() runs onSleep: a removal from inside the script does
   // not put the control to sleep a second time.
   bool mSleeping = false;
   bool mActive;
   // Reads null once the control is deleted: a script may delete it between
   // two uses (a validate run by the focus change, a wake callback).
   SimObjectPtr<GuiControl> mFirstResponder;
   // The table found through langTableMod, kept until the next wake; a
   // script may delete it.
   SimObjectPtr<LangTable> mLangTable;

   PointTween mPositionTween;
   PointTween mExtentTween;
   AlphaTween mAlphaTween;
   ColorTween mColorTween;
};

#endif
