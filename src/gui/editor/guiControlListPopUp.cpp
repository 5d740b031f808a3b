#include "gui/editor/guiControlListPopUp.h"

ImplementConsoleClass(GuiControlListPopUp);

bool GuiControlListPopUp::onAdd()
{
   if (!Parent::onAdd()) return false;
   clear();
   // Found through the class tree rather than by making an instance of
   // every class, which would run their constructors for nothing.
   AbstractClassRep* control = GuiControl::getStaticClassRep();
   for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
      for (AbstractClassRep* walk = rep; walk; walk = walk->getParentClass())
         if (walk == control)
         {
            appendEntry(rep->getClassName(), 0, 0);
            break;
         }
   sort();
   return true;
}
