#include "learning/mathElement.h"

#include "core/stringTable.h"

MathElement::MathElement()
    : tagName(nullptr), parent(nullptr), errorText(""), width(0), height(0), axis(0), scriptLevel(0)
{
}

MathElement::~MathElement()
{
   for (U32 i = 0; i < children.size(); i++)
      delete children[i];
}

void MathElement::setError(const char* text)
{
   MathElement* root = this;
   while (root->parent)
      root = root->parent;
   root->errorText = gStringTable->insert(text, true);
}

S32 MathElement::parse(const char*)
{
   setError("MathML support is not available.");
   return 0;
}

void MathElement::dump(S32) {}

void MathElement::layout(MathDrawTarget&)
{
   width = height = axis = 0;
}

void MathElement::render(S32, S32, MathDrawTarget&) {}

// The element tree is not built in this program yet: every formula reports
// that it cannot be read, so callers show the error text in its place.
S32 MathFormula::parse(const char* text)
{
   if (!text || !*text)
   {
      setError("Empty formula.");
      return 0;
   }
   return MathElement::parse(text);
}
