#ifndef LEARNING_IMLCANVAS_H
#define LEARNING_IMLCANVAS_H

// An IML page: one question box and any number of answer boxes, read from
// and written to IML text (an XML document, or a bare MathML formula that
// is wrapped into a page first), composed into one RGBA bitmap.
//
// Answer numbers count the objects whose kind is not question, from 0, in
// page order.

#include <string>

#include "learning/imlComponent.h"

class TiXmlElement;

class IMLCanvas : public IMLComponent
{
public:
   // False, adding nothing, when the text has no root, no Version or a
   // Version other than 1; the answer slots the text lists are appended.
   bool addQuestion(const char* text);
   // The answer takes the next free slot (the object count after adding
   // minus 2) when there is one.
   bool addAnswer(const char* text, bool correct);
   void replaceQuestion(const char* text);
   // Keeps the old answer's kind, position and size.
   void replaceAnswer(S32 n, const char* text);
   // The whole IML text of the question with one AnswerSlot per answer, or
   // "" without a question.
   std::string writeQuestion() const;
   // The whole IML text of answer n, or "".
   std::string writeAnswer(S32 n) const;
   void duplicateObject(S32 index);
   void duplicateComponent(S32 objectIndex, S32 componentIndex);
   // Reads the text's root into the object: its attributes and its Comps.
   bool addComponents(S32 objectIndex, const char* text);
   void moveCorrectAnswerToFront();
   S32 findQuestion() const;
   S32 findCorrectAnswer() const;
   S32 findAnswer(S32 n) const;
   void removeObject(S32 index);
   void moveObject(S32 from, S32 to);
   S32 getObjectCount() const { return S32(children.size()); }
   IMLComponent* getObject(S32 index) const
   {
      return index >= 0 && index < S32(children.size()) ? children[index] : nullptr;
   }

   // Rebuilds every bitmap; with centerContent or fitToContent the objects
   // are moved by offsetX, offsetY; with showMarkers the marker bitmaps are
   // drawn on top.
   bool compose() override;
   // Writes the page bitmap as a PNG through the checked write path.
   bool savePNG(const char* fileName) const;

   Vector<RectI> answerSlots;
   bool centerContent = false;
   bool fitToContent = false;
   S32 selectedAnswer1 = -1;
   S32 selectedAnswer2 = -1;
   bool showMarkers = false;

private:
   // A new object read from text (kind unset), slots appended when
   // withSlots; null on a failure, reported under operation.
   IMLComponent* readObject(const char* text, bool question, bool withSlots, const char* operation);
   std::string writeObject(const IMLComponent* object, bool question, bool withSlots) const;
};

#endif
