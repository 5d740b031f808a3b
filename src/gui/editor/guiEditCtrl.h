#ifndef GUI_EDITOR_GUIEDITCTRL_H
#define GUI_EDITOR_GUIEDITCTRL_H

// The in-game GUI editor: a transparent control over the GUI being edited
// (the root). Controls are selected by click or band, moved, sized by eight
// knobs, aligned, spaced, reordered, deleted and copied through a clipboard
// script file. While one is awake it is the current editor and the editor
// counts as active; tab books and pages make their pick the selection
// through the static setSelection.
//
// The active flag, the current editor and the two static calls of the tab
// controls are defined in guiEditCtrlState.cpp, which both programs link;
// everything else is the game program's, which reaches the shared part
// through hooks, so the launcher needs none of the editor's code or type
// information.

#include "gui/core/guiControl.h"

class GuiEditCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum Mode
   {
      Idle = 0,
      Moving = 1,
      Sizing = 2,
      Banding = 3,
   };
   // Bits of a knob code; 0 is no knob.
   enum KnobEdge
   {
      KnobLeft = 1,
      KnobRight = 2,
      KnobTop = 4,
      KnobBottom = 8,
   };

   GuiEditCtrl();
   ~GuiEditCtrl() override;

   DeclareConsoleClass(GuiEditCtrl);

   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;
   void onDeleteNotify(SimObject* object) override;

   // True while an editor is awake; the current editor is then that one.
   static bool isEditorActive() { return smEditorActive; }
   static GuiEditCtrl* getCurrentEditor() { return smCurrentEditor; }

   // The root becomes the add set too; "onClearSelected", selection emptied.
   void setRoot(GuiControl* root);
   GuiControl* getRoot() const { return mRootControl; }
   // A different add set empties the selection ("onClearSelected").
   void setCurrentAddSet(GuiControl* control);
   GuiControl* getCurrentAddSet() const { return mAddParent; }

   // "onClearSelected", selection emptied; the root becomes the add set,
   // any other control that is not locked is selected ("onAddSelected").
   void setSelection(GuiControl* control);
   // The same on the given editor; nothing without one.
   static void setSelection(GuiEditCtrl* editor, GuiControl* control);
   // Whether control is the given editor's add set; false without one.
   static bool isCurrentAddSet(GuiEditCtrl* editor, GuiControl* control);
   const Vector<GuiControl*>& getSelection() const { return mSelection; }

   // The add set (or the root) adopts the control, which becomes the
   // selection unless locked.
   void addNewCtrl(GuiControl* control);
   // Appends without callback, lock or duplicate check.
   void addSelection(GuiControl* control);
   void removeSelection(GuiControl* control);
   // Empties the selection; "onClearSelected" only when notifyScript.
   void clearSelection(bool notifyScript);
   void select(GuiControl* control);
   void toggle();
   // 0 left, 1 centre, 2 right, 3 top, 4 bottom, 5 vertical and 6
   // horizontal spacing; two or more controls only.
   void justify(U32 mode);
   void bringToFront();
   void pushToBack();
   void deleteSelection();
   void moveSelection(const Point2I& delta);
   void saveSelection(const char* fileName);
   void loadSelection(const char* fileName);
   void selectAll();
   // The knob code of point near rect (editor coordinates), 0 for none.
   static S32 pickKnob(const RectI& rect, const Point2I& point);

   S32 getMode() const { return mMode; }

private:
   void appendSelected(GuiControl* control, bool notifyScript);
   void reportSelected(const char* callback, GuiControl* control);
   void reportSingleSelection();
   // A control's rectangle in this editor's coordinates.
   RectI editorRect(GuiControl* control);
   GuiControl* addParentOrRoot();
   void drawKnobs(const RectI& rect, const ColorI& fill, const ColorI& outline);
   bool findCursors();

   SimObjectPtr<GuiControl> mRootControl;
   SimObjectPtr<GuiControl> mAddParent;
   // Each selected control is watched, so a deleted one leaves the list.
   Vector<GuiControl*> mSelection;
   Point2I mMouseLast;
   Point2I mBandStart;
   Point2I mPressPoint;
   Vector<Point2I> mPressPositions;
   S32 mMode;
   S32 mKnob;

   SimObjectPtr<GuiCursor> mDefaultCursor;
   SimObjectPtr<GuiCursor> mLeftRightCursor;
   SimObjectPtr<GuiCursor> mUpDownCursor;
   SimObjectPtr<GuiCursor> mNWSECursor;
   SimObjectPtr<GuiCursor> mNESWCursor;
   SimObjectPtr<GuiCursor> mMoveCursor;

   static bool smEditorActive;
   static GuiEditCtrl* smCurrentEditor;

public:
   // Installed by the editor's own code; empty in a program without it.
   struct Hooks
   {
      void (*select)(GuiEditCtrl* editor, GuiControl* control);
      GuiControl* (*addSetOf)(GuiEditCtrl* editor);
   };
   static Hooks smHooks;
};

#endif
