#ifndef CONSOLE_CONSOLETYPES_H
#define CONSOLE_CONSOLETYPES_H

// Console types convert between the text script sees and a native value in
// an object field or a bound variable. Each type is one static instance of a
// ConsoleBaseType subclass that registers itself during static construction
// and receives a small integer id, stored in a global such as TypeS32.
//
// Defining a type (in a source file; DeclareConsoleType(TypeFoo) in the
// header that others include):
//    ImplementConsoleType(TypeFoo, Foo, "foo")
//    ConsoleTypeSetData(TypeFoo) { ... dptr, argc, argv, table, flags ... }
//    ConsoleTypeGetData(TypeFoo) { ... return text ... }

#include "console/console.h"
#include "platform/types.h"

class SimObject;

class ConsoleBaseType
{
public:
   virtual ~ConsoleBaseType() {}
   ConsoleBaseType(const ConsoleBaseType&) = delete;
   ConsoleBaseType& operator=(const ConsoleBaseType&) = delete;

   // Stores the value given as argc strings at dptr.
   virtual void setData(void* dptr, S32 argc, const char** argv, const EnumValueTable* table,
                        U32 flags) = 0;
   // The value at dptr as text: a return buffer, a stored interned string
   // or a constant.
   virtual const char* getData(void* dptr, const EnumValueTable* table, U32 flags) = 0;
   // Native value's type name for the self-documentation.
   virtual const char* getTypeClassName() = 0;
   virtual bool isDatablock() { return false; }
   // For a data-block type: the block the value at dptr points at, or null.
   virtual SimObject* getDataBlock(void*) { return nullptr; }
   // True when the value is made of floats: its text is refused when a
   // number in it is not finite (Con::refusesNonFinite).
   virtual bool holdsFloats() const { return false; }
   // What the one-string form of a value is made of: any text, numbers
   // separated by white space, or a truth value (a number, "true" or
   // "false").
   enum TextForm
   {
      AnyText,
      NumberText,
      TruthText,
   };
   virtual TextForm getTextForm() const { return AnyText; }

   S32 getTypeID() const { return mTypeID; }
   // Bytes of one native value; fields of several elements are arrays of it.
   S32 getTypeSize() const { return mTypeSize; }
   const char* getTypeName() const { return mTypeName; }
   const char* getInspectorClassName() const { return mInspectorClassName; }
   void setInspectorClassName(const char* name) { mInspectorClassName = name; }
   ConsoleBaseType* getListNext() const { return mListNext; }

   static ConsoleBaseType* getListHead();
   // Builds the id table (run by Con::init).
   static void initialize();
   // Null for an unused id.
   static ConsoleBaseType* getType(S32 typeID);
   static S32 getTypeCount();

protected:
   // Takes the next id and writes it to *idPtr.
   ConsoleBaseType(S32 size, S32* idPtr, const char* typeName);

private:
   ConsoleBaseType* mListNext;
   S32 mTypeID;
   S32 mTypeSize;
   const char* mTypeName;
   const char* mInspectorClassName;
};

#define DeclareConsoleType(typeId) extern S32 typeId

#define ImplementConsoleType(typeId, nativeType, className) \
   ImplementConsoleTypeOf(typeId, nativeType, className, false, AnyText)
// A type whose value is floats (a number, a point, a colour, a box).
#define ImplementFloatConsoleType(typeId, nativeType, className) \
   ImplementConsoleTypeOf(typeId, nativeType, className, true, NumberText)
// A type whose value is whole numbers (a number, a point, a rectangle).
#define ImplementIntConsoleType(typeId, nativeType, className) \
   ImplementConsoleTypeOf(typeId, nativeType, className, false, NumberText)
// A type whose value is true or false.
#define ImplementTruthConsoleType(typeId, nativeType, className) \
   ImplementConsoleTypeOf(typeId, nativeType, className, false, TruthText)

#define ImplementConsoleTypeOf(typeId, nativeType, className, floats, form)        \
   S32 typeId = -1;                                                                \
   class ConsoleType##typeId : public ConsoleBaseType                              \
   {                                                                               \
   public:                                                                         \
      ConsoleType##typeId() : ConsoleBaseType(S32(sizeof(nativeType)), &typeId, #typeId) {} \
      void setData(void* dptr, S32 argc, const char** argv, const EnumValueTable* table, \
                   U32 flags) override;                                            \
      const char* getData(void* dptr, const EnumValueTable* table, U32 flags) override; \
      const char* getTypeClassName() override { return className; }                \
      bool holdsFloats() const override { return floats; }                         \
      TextForm getTextForm() const override { return form; }                       \
   };                                                                              \
   static ConsoleType##typeId gConsoleType##typeId##Instance

#define ConsoleTypeSetData(typeId)                                                 \
   void ConsoleType##typeId::setData([[maybe_unused]] void* dptr,                  \
                                     [[maybe_unused]] S32 argc,                    \
                                     [[maybe_unused]] const char** argv,           \
                                     [[maybe_unused]] const EnumValueTable* table, \
                                     [[maybe_unused]] U32 flags)

#define ConsoleTypeGetData(typeId)                                                 \
   const char* ConsoleType##typeId::getData([[maybe_unused]] void* dptr,           \
                                            [[maybe_unused]] const EnumValueTable* table, \
                                            [[maybe_unused]] U32 flags)

// The base types.
DeclareConsoleType(TypeString);       // InternedString, interned ignoring case
DeclareConsoleType(TypeCaseString);   // InternedString, interned case-sensitively
DeclareConsoleType(TypeFilename);     // InternedString, expanded with Con::expandFilename
DeclareConsoleType(TypeS8);           // S8 (read back 0 to 255)
DeclareConsoleType(TypeS32);          // S32
DeclareConsoleType(TypeF32);          // F32
DeclareConsoleType(TypeBool);         // bool
DeclareConsoleType(TypeS32Vector);    // Vector<S32>
DeclareConsoleType(TypeF32Vector);    // Vector<F32>
DeclareConsoleType(TypeBoolVector);   // Vector<bool>
DeclareConsoleType(TypeEnum);         // S32 with an EnumValueTable
DeclareConsoleType(TypeFlag);         // S32; the flags argument is the bit mask
DeclareConsoleType(TypeColorF);       // ColorF
DeclareConsoleType(TypeColorI);       // ColorI
DeclareConsoleType(TypeSimObjectPtr); // SimObject*

namespace Con
{
// Null when text is what the type's one-string form is made of (empty text
// included); otherwise the first word that is not, and *length its length.
// A number is decimal: an optional sign, digits with an optional point and
// an optional exponent.
const char* findMisfitWord(S32 type, const char* text, U32* length);
} // namespace Con

#endif
