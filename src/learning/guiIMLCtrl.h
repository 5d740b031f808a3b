#ifndef LEARNING_GUIIMLCTRL_H
#define LEARNING_GUIIMLCTRL_H

// Shows an IML question page and lets scripts and authors edit it. Edit
// mode 0 plays (in game mode a click on an answer box is reported), mode 1
// moves and resizes the page's question and answer boxes, mode 2 arranges
// the components of the page's first box. Every edit regenerates the page
// bitmap and the texture drawn from it; selections and drags are reported
// through script callbacks.

#include <string>

#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class IMLCanvas;
class IMLComponent;

class GuiIMLCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiIMLCtrl();
   ~GuiIMLCtrl() override;

   DeclareConsoleClass(GuiIMLCtrl);
   static void initPersistFields();

   GBitmap* rebuildTexture(const char* description) override;
   void getCursor(GuiCursor*& cursor, bool& visible, const GuiEvent& event) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   GuiControl* findPrevFocusable(GuiControl* current, bool firstCall = true) override;
   GuiControl* findNextFocusable(GuiControl* current, bool firstCall = true) override;
   bool onKeyDown(const GuiEvent& event) override;

   // ---- filling (no regeneration) ---------------------------------------------
   void addQuestion(const char* text);
   void updateQuestion(const char* text);
   void addAnswer(const char* text, bool correct);
   void updateAnswer(S32 answer, const char* text);
   // Whole IML texts; "" without a page or that box.
   std::string getQuestion() const;
   std::string getAnswer(S32 answer) const;
   // The Data texts of every image component, page order, one blank apart.
   std::string getImageList() const;

   // ---- editing (regenerates, then fires the selection callback) ---------------
   const char* getComponentData() const;
   void setComponentData(const char* data);
   // Composes the page and makes its texture; false without a page or bitmap.
   bool generate();
   void clear();
   bool createNewObject();
   void duplicateObject();
   void duplicateComponent();
   // Removes the selected item of the edited list (SimObject::deleteObject
   // stays the way to delete the control).
   void deleteSelected();
   void bringComponentToFront();
   void sendComponentToBack();
   void sizeComponentToFit();
   void sizeComponentToFitParent();
   bool newItem();
   // type 0 image, 1 math, 2 text.
   void createNewComponent(S32 type, const char* content);
   void alignComponent(S32 hAlign, S32 vAlign);
   bool setObjectType(S32 kind);
   void setObjectProperties(S32 left, S32 top, S32 width, S32 height);
   void setComponentProperties(S32 left, S32 top, S32 width, S32 height, S32 opacity, S32 rotate,
                               S32 drawOrder, S32 hAlign, S32 vAlign, bool border);
   void moveCorrectAnswerToFront();
   S32 countObjects(S32 kind) const;
   // Writes the page bitmap as a PNG.
   bool save(const char* fileName);
   void setSelectedAnswers(S32 answer1, S32 answer2);

   S32 getSelection() const { return mSelection; }
   S32 getObjectCount() const;
   IMLCanvas* getPage() const { return mPage; }
   const TextureRef& getTexture() const { return mTexture; }
   bool isResizing() const { return mResizing; }
   bool isDragging() const { return mDragging; }

   InternedString mMathMLProfileName;
   InternedString mEscapeCommand;
   S32 mEditMode;
   bool mGameMode;
   Point2I mBitmapExtent; // a 0 component takes the control's extent on wake
   bool mAutoSize;
   bool mCenterContent;
   bool mShowMarkers;
   InternedString mButtonBitmap;

private:
   struct Edges
   {
      bool top = false, left = false, bottom = false, right = false;
      bool any() const { return top || left || bottom || right; }
   };

   IMLCanvas* ensurePage();
   // The current object (the page's first), or null.
   IMLComponent* currentObject() const;
   // The components of the current object in mode 2, the page's objects
   // otherwise; null without a page.
   Vector<IMLComponent*>* editedList() const;
   IMLComponent* selectedItem() const;
   Point2I drawOffset() const;
   // The item's rectangle in the coordinates of the control's parent.
   RectI itemRect(const IMLComponent* item) const;
   // Index of the topmost item under the point, or -1.
   S32 hitTest(const Point2I& point) const;
   Edges edgeTest(const IMLComponent* item, const Point2I& point) const;
   S32 answerNumber(S32 index) const;
   void applyProperties(S32 left, S32 top, S32 width, S32 height, S32 opacity, S32 rotate, S32 index,
                        S32 hAlign, S32 vAlign, bool border);
   void fireSelection();
   // fireSelection with the control held; false when its script deleted it.
   bool fireSelectionStays();
   void regenerate();
   void releaseTexture();
   void runScript(const char* script);
   GBitmap* shownBitmap() const;

   IMLCanvas* mPage = nullptr;
   TextureRef mTexture;
   S32 mCurrentObject = 0;
   S32 mSelection = -1;
   bool mDragging = false;
   S32 mDragIndex = -1;
   Point2I mDragStart, mDragPoint;
   bool mResizing = false;
   Edges mResizeEdges;
   S32 mResizeIndex = -1;
   Point2I mResizeStart, mResizePoint;
   SimObjectPtr<GuiCursor> mUpDownCursor, mLeftRightCursor, mMoveCursor, mNWSECursor, mNESWCursor;
   S32 mSelectedAnswer1 = -1;
   S32 mSelectedAnswer2 = -1;
   TextureRef mButtonTexture;
};

#endif
