#ifndef GUI_CONTROLS_GUIMATHMLCTRL_H
#define GUI_CONTROLS_GUIMATHMLCTRL_H

// Shows one MathML formula: the formula is drawn once into a BitmapMathML
// of "bitmapExtent" with the fonts of the "MathMLProfile" object, and the
// texture made of it is stretched over the control. Ctrl+C and Ctrl+V copy
// and paste the formula text; after a display-device change the texture
// manager asks the control to draw the stored text again.

#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"

class GuiMathMLCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiMathMLCtrl();
   ~GuiMathMLCtrl() override;

   DeclareConsoleClass(GuiMathMLCtrl);
   static void initPersistFields();

   GBitmap* rebuildTexture(const char* description) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onMouseDown(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   // An empty text clears the picture. Either way "Command" runs after.
   void setFormula(const char* text, bool correctAnswer);
   const char* getFormula() const { return mText; }
   // Laid-out size of the formula (0 after a parse error or without one).
   S32 getFormulaWidth() const { return mFormulaWidth; }
   S32 getFormulaHeight() const { return mFormulaHeight; }
   const TextureRef& getTexture() const { return mTexture; }

   InternedString mMathMLProfileName;
   Point2I mBitmapExtent; // a 0 component takes the control's extent on wake
   bool mBitmapBorder;
   InternedString mEscapeCommand;

private:
   // The profile object named by "MathMLProfile", or null with an error line.
   SimObject* findFormulaProfile() const;
   // A rendered bitmap of the text, or null when the text is refused.
   GBitmap* drawFormula(SimObject& profile, const char* text, bool correctAnswer, S32* width, S32* height);
   void releaseTexture();
   void runScript(const char* script);

   TextureRef mTexture;
   InternedString mText;
   bool mCorrectAnswer;
   S32 mFormulaWidth;
   S32 mFormulaHeight;
};

#endif
