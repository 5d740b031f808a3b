#include "gui/editor/guiControlListPopUp.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(GuiControlListPopUp);
ConsoleClassDoc(GuiControlListPopUp, "The GUI editor's menu of new controls: a pop-up menu listing the name "
                                     "of every GUI control class, sorted.");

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
