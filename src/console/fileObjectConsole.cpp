// FileObject as scripts see it: a registered Sim object of the console class
// "FileObject" that carries one core FileObject and offers its operations
// as console methods.

#include "console/console.h"
#include "console/consoleDoc.h"
#include "console/simObject.h"
#include "core/fileObject.h"

namespace
{
   // The core class already has the name FileObject; this one registers
   // under that console class name.
   class ScriptFileObject : public SimObject
   {
      typedef SimObject Parent;

   public:
      // The class record that registers this class under the console name "FileObject". It is
      // defined further down with SimObject's record as its parent.
      static ConcreteClassRep<ScriptFileObject> dynClassRep;
      static AbstractClassRep* getParentStaticClassRep() { return Parent::getStaticClassRep(); }
      static AbstractClassRep* getStaticClassRep() { return &dynClassRep; }
      // Null: the class adds no script fields of its own.
      static void (*getOwnFieldRegistration())() { return nullptr; }
      AbstractClassRep* getClassRep() const override { return &dynClassRep; }

      // The core file that each console method below forwards to. It lives exactly as long as this
      // Sim object.
      FileObject mFile;
   };

   // The cast does no check, so every method below assumes it is called on a ScriptFileObject.
   ScriptFileObject* fileOf(SimObject* object)
   {
      return static_cast<ScriptFileObject*>(object);
   }

   // argv[2] is the single script argument. The registration's minimum and maximum of 3 guarantee
   // that it is present.
   bool openForRead(SimObject* object, S32, const char** argv)
   {
      return fileOf(object)->mFile.openForRead(argv[2]);
   }

   bool openForWrite(SimObject* object, S32, const char** argv)
   {
      return fileOf(object)->mFile.openForWrite(argv[2]);
   }

   bool openForAppend(SimObject* object, S32, const char** argv)
   {
      return fileOf(object)->mFile.openForAppend(argv[2]);
   }

   // Takes no script argument; its registration allows exactly 2 entries.
   bool isEOF(SimObject* object, S32, const char**)
   {
      return fileOf(object)->mFile.isEOF();
   }

   // Returns whatever text the core FileObject gives back.
   const char* readLine(SimObject* object, S32, const char**)
   {
      return fileOf(object)->mFile.readLine();
   }

   void writeLine(SimObject* object, S32, const char** argv)
   {
      fileOf(object)->mFile.writeLine(argv[2]);
   }

   void close(SimObject* object, S32, const char**)
   {
      fileOf(object)->mFile.close();
   }

   // The arguments are the usage text, the method name, the console class, the function, and the
   // minimum and maximum argument counts. The counts include two leading entries before the
   // script's own arguments.
   ConsoleRegistration gOpenForRead("(string filename)", "openForRead", "FileObject", openForRead, 3, 3);
   ConsoleRegistration gOpenForWrite("(string filename)", "openForWrite", "FileObject", openForWrite, 3, 3);
   ConsoleRegistration gOpenForAppend("(string filename)", "openForAppend", "FileObject", openForAppend, 3, 3);
   ConsoleRegistration gIsEOF("Are we at the end of the file?", "isEOF", "FileObject", isEOF, 2, 2);
   ConsoleRegistration gReadLine("Read a line from the file.", "readLine", "FileObject", readLine, 2, 2);
   ConsoleRegistration gWriteLine("(string text)Write a line to the file, if it was opened for writing.", "writeLine",
                                  "FileObject", writeLine, 3, 3);
   ConsoleRegistration gClose("Close the file.", "close", "FileObject", close, 2, 2);
}

// No network class and any event direction: this object is never sent over the network.
ConcreteClassRep<ScriptFileObject> ScriptFileObject::dynClassRep("FileObject", 0, AbstractClassRep::NetClassTypeNone,
                                                                 AbstractClassRep::NetEventDirAny,
                                                                 SimObject::getStaticClassRep());
ConsoleClassDoc(FileObject, "A text file opened by a script: read it line by line, or write or append lines to it.");
