#ifndef GUI_CONTROLS_GUIBUTTONBASECTRL_H
#define GUI_CONTROLS_GUIBUTTONBASECTRL_H

// The clickable control every button derives from: the press state machine
// (mouse, accelerator key, Return and Space), the push, toggle and radio
// types, the profile's press and hover sounds and the caption text.

#include "gui/core/guiControl.h"

class AudioProfile;

class GuiButtonBaseCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   enum ButtonType
   {
      ButtonTypePush = 0,
      ButtonTypeCheck = 1, // toggle
      ButtonTypeRadio = 2,
   };

   GuiButtonBaseCtrl();

   DeclareConsoleClass(GuiButtonBaseCtrl);
   static void initPersistFields();

   bool onWake() override;
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void acceleratorKeyPress(U32 index) override;
   void acceleratorKeyRelease(U32 index) override;
   bool onKeyDown(const GuiEvent& event) override;
   bool onKeyUp(const GuiEvent& event) override;
   void onAction() override;
   void onMessage(GuiControl* sender, S32 message) override;

   void setText(const char* text);
   // name is a script variable holding a language-table string id.
   void setTextID(const char* name);
   const char* getText() const { return mButtonText; }

   bool isPressed() const { return mDepressed; }
   bool isHovered() const { return mMouseOver; }
   bool getStateOn() const { return mStateOn; }

   InternedString mButtonText;
   InternedString mButtonTextID;
   S32 mButtonType;
   S32 mRadioGroup;

protected:
   // A one-shot interface sound with no position; nothing for no profile.
   static void playSound(AudioProfile* profile);

   bool mDepressed;
   bool mMouseOver;
   bool mStateOn;
};

#endif
