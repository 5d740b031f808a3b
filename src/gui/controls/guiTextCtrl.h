#ifndef GUI_CONTROLS_GUITEXTCTRL_H
#define GUI_CONTROLS_GUITEXTCTRL_H

// A one-line label. Its text comes from "text", from setText, from the
// script variable named by "Variable" (followed every frame) or from a
// language table through "textID".

#include "core/resManager.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiTextCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   // Bytes of the displayed text, terminator not counted.
   enum
   {
      MaxTextLength = 255
   };

   GuiTextCtrl();
   ~GuiTextCtrl() override;

   DeclareConsoleClass(GuiTextCtrl);
   static void initPersistFields();

   bool onAdd() override;
   void inspectPostApply() override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   const char* getScriptValue() override;
   void setScriptValue(const char* value) override;

   // Keeps at most MaxTextLength bytes, cut at a whole character; a null
   // text keeps the current one. Nothing happens without a profile.
   virtual void setText(const char* text);
   // variableName holds the string id; unset or -1 changes nothing.
   virtual void setTextID(const char* variableName);
   virtual void setTextID(S32 id);

   const char* getText() const { return mText; }
   // With the profile's autoSizeWidth or autoSizeHeight, fits the extent to
   // the text and the font.
   void autoResize();

   // Bytes of the longest prefix of text within maxBytes that ends on a
   // whole UTF-8 character.
   static U32 wholeCharacterPrefix(const UTF8* text, U32 maxBytes);

   InternedString mInitialText;   // "text"
   InternedString mInitialTextID; // "textID"
   S32 mMaxStrLen;                // "maxLength", in characters

protected:
   char mText[MaxTextLength + 1];
   // Held while awake (and after a setText while asleep) so that the
   // profile's font outlives a profile that goes out of use.
   Resource<GFont> mFont;
};

#endif
