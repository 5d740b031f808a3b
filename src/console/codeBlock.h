#ifndef CONSOLE_CODEBLOCK_H
#define CONSOLE_CODEBLOCK_H

// One compiled script unit: the code words of its top-level code and of the
// functions it declares, its string and float constants, and a line table
// for messages and the debugger. Blocks come from compiling script text in
// memory (compileExec) or from reading a compiled script file (read); a
// script file is turned into such a file by compile.
//
// Compiled script file (little-endian):
//    U32 version (36, read and checked by the caller)
//    U32 G, G bytes of global strings; U32 H, H bytes of function strings
//    U32 m, m F64 global floats; U32 k, k F64 function floats
//    U32 N code words, U32 L line entries
//    N code words: a word below 255 as one byte, else 0xFF and the word as
//       U32; identifier words are stored as 0
//    2L U32 line words: (line, ip) pairs in emission order
//    U32 E identifiers: U32 offset into the global strings, U32 count c,
//       c U32 code indexes that receive the interned text

#include "console/compiler.h"
#include "core/stringTable.h"
#include "platform/types.h"

class Namespace;
class NamespaceEntry;
class SimObject;
class Stream;
class VariableEntry;
struct StmtNode;

class CodeBlock
{
public:
   CodeBlock();
   // Removes a named block from the code block list and frees everything.
   ~CodeBlock();
   CodeBlock(const CodeBlock&) = delete;
   CodeBlock& operator=(const CodeBlock&) = delete;

   InternedString name;    // file name, null for anonymous text
   InternedString modPath; // the name up to its first "/" (read blocks), else ""

   char* globalStrings; // each a block of strings addressed by byte offset;
   char* functionStrings; // one 0 byte beyond the size ends the last text
   U32 globalStringsSize;
   U32 functionStringsSize;
   F64* globalFloats;
   F64* functionFloats;
   U32 globalFloatsCount;
   U32 functionFloatsCount;

   // codeSize words of code (the last one RETURN), then the line table.
   U32 codeSize;
   CodeWord* code;
   // (line, ip) pairs; once the block is loaded or compiled the first word
   // holds line * 256 + the low byte of the instruction at ip.
   U32 lineBreakPairCount;
   CodeWord* lineBreakPairs;

   // Alternating gap and run lengths of the lines that have code, starting
   // with a gap.
   U32 breakListSize;
   U32* breakList;

   // (line, start ip, end ip) of each top-level statement and field
   // assignment (Compiler::addSourceLine), for messages. A block compiled
   // in memory keeps the compiler's; a block read from a compiled file
   // builds it from its script the first time a message needs it.
   U32 sourceLineCount;
   U32* sourceLines;
   bool sourceLinesTried;

   U32 refCount;
   CodeBlock* nextFile;

   // The interpreter's memo of variable selections: the entry a select at ip
   // found in the table whose serial it records. Direct-mapped by ip; made
   // at the first selection.
   struct VariableSite
   {
      U32 ip;
      U64 serial;
      VariableEntry* entry;
   };
   enum
   {
      VariableSiteCount = 256,
   };
   VariableSite* variableSites;

   // The method a call at ip found in a namespace, valid while the
   // namespaces' cache sequence is the one it records. Direct-mapped by ip.
   struct MethodSite
   {
      U32 ip;
      U32 sequence;
      Namespace* ns;
      NamespaceEntry* entry;
   };
   enum
   {
      MethodSiteCount = 64,
   };
   MethodSite* methodSites;

   // The object a reference text named at ip (a fused object selection, a
   // method call's object): the text (a plain name or id, shorter than
   // ObjectSiteTextSize) and its object, valid while the name dictionaries'
   // generation is the one recorded, which moves whenever an object gets or
   // loses a name or an id. Direct-mapped by ip; generation 0 is never
   // current.
   enum
   {
      ObjectSiteCount = 64,
      ObjectSiteTextSize = 32,
   };
   struct ObjectSite
   {
      U32 ip;
      U32 length;
      U64 generation;
      SimObject* object;
      char text[ObjectSiteTextSize];
   };
   ObjectSite* objectSites;

   // The interpreter dispatches on this copy of the instruction numbers, one
   // byte per code word (NotInstruction on operand words). Where no
   // breakpoint was ever set, a common pair or triple of instructions has
   // its first byte replaced by a fused number that runs all of them with
   // one dispatch; the code words, the compiled file and the line table stay
   // as they are. Setting a breakpoint copies the code words back over it,
   // in place and with fusion off for good: a run in progress sees the
   // breakpoint at once. The interpreter writes its own rewrites (resolved
   // calls, tagged strings) to both.
   enum FusedInstruction
   {
      FusedFirst = Compiler::INVALID + 1,
      FUSED_SELECT_LOAD_U = FusedFirst,
      FUSED_SELECT_LOAD_F,
      FUSED_SELECT_LOAD_S,
      FUSED_SELECT_CREATE_LOAD_F,
      FUSED_SELECT_CREATE_STORE_U_DROP,
      FUSED_SELECT_CREATE_STORE_F_DROP,
      FUSED_SELECT_CREATE_STORE_S_DROP,
      FUSED_STORE_F_DROP,
      FUSED_CMP_JUMP_IF_ZERO,
      FUSED_CMP_JUMP_IF_NONZERO,
      // The following only in code whose stack depths are known. SELECT is
      // either select unless named CREATE. Each run with an arithmetic
      // operator comes in four numbers, in the order ADD, SUB, MUL, DIV.
      // SELECT; LOAD_F; the operator
      FUSED_SELECT_LOAD_F_ADD,
      FUSED_SELECT_LOAD_F_SUB,
      FUSED_SELECT_LOAD_F_MUL,
      FUSED_SELECT_LOAD_F_DIV,
      // PUSH_F; SELECT; LOAD_F; the operator
      FUSED_PUSH_F_SELECT_LOAD_F_ADD,
      FUSED_PUSH_F_SELECT_LOAD_F_SUB,
      FUSED_PUSH_F_SELECT_LOAD_F_MUL,
      FUSED_PUSH_F_SELECT_LOAD_F_DIV,
      // PUSH_F; SELECT_CREATE; LOAD_F; the operator; STORE_F; F_DROP
      FUSED_PUSH_F_UPDATE_F_ADD,
      FUSED_PUSH_F_UPDATE_F_SUB,
      FUSED_PUSH_F_UPDATE_F_MUL,
      FUSED_PUSH_F_UPDATE_F_DIV,
      // SELECT; LOAD_F; the operator; SELECT_CREATE; STORE_F; F_DROP
      FUSED_SELECT_LOAD_F_STORE_F_ADD,
      FUSED_SELECT_LOAD_F_STORE_F_SUB,
      FUSED_SELECT_LOAD_F_STORE_F_MUL,
      FUSED_SELECT_LOAD_F_STORE_F_DIV,
      // the operator; SELECT_CREATE; STORE_F; F_DROP
      FUSED_ARITH_STORE_F_ADD,
      FUSED_ARITH_STORE_F_SUB,
      FUSED_ARITH_STORE_F_MUL,
      FUSED_ARITH_STORE_F_DIV,
      // Runs with a compare come in six numbers, in the order CMP_EQ, CMP_GT,
      // CMP_GE, CMP_LT, CMP_LE, CMP_NE.
      // SELECT; LOAD_F; the compare; JUMP_IF_ZERO or JUMP_IF_NONZERO
      FUSED_SELECT_LOAD_F_CMP_JUMP_EQ,
      FUSED_SELECT_LOAD_F_CMP_JUMP_GT,
      FUSED_SELECT_LOAD_F_CMP_JUMP_GE,
      FUSED_SELECT_LOAD_F_CMP_JUMP_LT,
      FUSED_SELECT_LOAD_F_CMP_JUMP_LE,
      FUSED_SELECT_LOAD_F_CMP_JUMP_NE,
      // SELECT; LOAD_F; SELECT; LOAD_F; the compare; the jump as above
      FUSED_TWO_SELECT_LOAD_F_CMP_JUMP_EQ,
      FUSED_TWO_SELECT_LOAD_F_CMP_JUMP_GT,
      FUSED_TWO_SELECT_LOAD_F_CMP_JUMP_GE,
      FUSED_TWO_SELECT_LOAD_F_CMP_JUMP_LT,
      FUSED_TWO_SELECT_LOAD_F_CMP_JUMP_LE,
      FUSED_TWO_SELECT_LOAD_F_CMP_JUMP_NE,
      FUSED_F_TO_U_INTOP,                   // F_TO_U; an integer operator
      FUSED_F_TO_U_INTOP_U_TO_F,            // F_TO_U; an integer operator; U_TO_F
      FUSED_F_TO_U_MOD_U_TO_F,              // the same with MOD
      // SELECT; LOAD_S; OBJ_SELECT
      FUSED_SELECT_LOAD_S_OBJ_SELECT,
      // The same where the string register's text is dead after the run
      // (see prepareOpcodes): the object comes straight from the variable's
      // text, which is not copied. Then FIELD_SELECT, and FIELD_LOAD_F or
      // FIELD_LOAD_S after that.
      FUSED_SELECT_OBJECT,
      FUSED_SELECT_OBJECT_FIELD,
      FUSED_SELECT_OBJECT_FIELD_LOAD_F,
      FUSED_SELECT_OBJECT_FIELD_LOAD_S,
      // STR_REWIND_TERMINATE; FIELD_STORE_S; S_DROP
      FUSED_REWIND_FIELD_STORE_S_DROP,
      // PUSH_F; SELECT; LOAD_F; the compare; JUMP_IF_ZERO or JUMP_IF_NONZERO
      FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP_EQ,
      FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP_GT,
      FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP_GE,
      FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP_LT,
      FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP_LE,
      FUSED_PUSH_F_SELECT_LOAD_F_CMP_JUMP_NE,
      // the operator; F_TO_S; RETURN
      FUSED_ARITH_F_TO_S_RETURN_ADD,
      FUSED_ARITH_F_TO_S_RETURN_SUB,
      FUSED_ARITH_F_TO_S_RETURN_MUL,
      FUSED_ARITH_F_TO_S_RETURN_DIV,
      // Any code:
      FUSED_F_TO_S_ARG_PUSH,                // F_TO_S; ARG_PUSH
      FUSED_F_TO_S_RETURN,                  // F_TO_S; RETURN
      FUSED_SELECT_LOAD_S_RETURN,           // VAR_SELECT; VAR_LOAD_S; RETURN
      // S_TO_F, in code whose stack depths are known, where the string
      // register's text is dead after it (see prepareOpcodes).
      FUSED_S_TO_F_LAST_READ,
      // ARG_FRAME for a call whose only argument is a number: up to eight
      // of PUSH_F, VAR_SELECT, VAR_LOAD_F, NEGATE and the four arithmetic
      // operators, then F_TO_S; ARG_PUSH; CALL or CALL_UNRESOLVED. The frame
      // is left to that F_TO_S (the next number), which hands a plain call
      // of a script function the argument without one.
      FUSED_ARG_FRAME_LONE_NUMBER,
      FUSED_F_TO_S_ARG_PUSH_LONE,
      // An append, x = x @ e (also SPC, TAB, NL, the comma's "_", and more
      // texts joined after e) where e makes no call and stores nothing:
      // BEGIN at VAR_SELECT; VAR_LOAD_S; the advance selects x and leaves
      // the empty text in place of x's; END at the last STR_REWIND;
      // VAR_SELECT_CREATE of x; VAR_STORE_S; S_DROP appends what was built
      // after it to x's own buffer. The string register would then hold x's
      // whole text: it is written only where something may read it.
      FUSED_APPEND_BEGIN,
      FUSED_APPEND_END,
      // FIELD_STORE_U or FIELD_STORE_F where the string register's text is
      // never read after it (see prepareOpcodes): a whole number goes to
      // the field without its text.
      FUSED_FIELD_STORE_U_UNREAD,
      FUSED_FIELD_STORE_F_UNREAD,
      // ARG_FRAME; VAR_SELECT; VAR_LOAD_S; ARG_PUSH; CALL: a call whose only
      // argument is a variable's text. A script function gets the text
      // straight from the variable, with no frame opened.
      FUSED_ARG_FRAME_TEXT_CALL,
      // The same where a number follows the text: up to eight instructions
      // of the number stacks only, then U_TO_S or F_TO_S; ARG_PUSH; CALL or
      // CALL_UNRESOLVED. The frame is left to that conversion, numbered
      // FUSED_TO_S_ARG_PUSH_TEXT_CALL, which calls a script function with
      // the text and the number's text and no frame.
      FUSED_ARG_FRAME_TEXT_NUMBER,
      FUSED_TO_S_ARG_PUSH_TEXT_CALL,
      // S_DROP where, on every path after it, the string register is set
      // before anything reads it or an argument frame opens first (see
      // prepareOpcodes): a dropped call result's text is owed till then.
      FUSED_S_DROP_UNREAD,
      // In code whose stack depths are known, and only in runs that do not
      // check their stacks (a run that checks runs the plain instructions):
      // the operator; F_TO_U; MOD; U_TO_F
      FUSED_ARITH_MOD_U_TO_F_ADD,
      FusedUncheckedFirst = FUSED_ARITH_MOD_U_TO_F_ADD,
      FUSED_ARITH_MOD_U_TO_F_SUB,
      FUSED_ARITH_MOD_U_TO_F_MUL,
      FUSED_ARITH_MOD_U_TO_F_DIV,
      // PUSH_U; PUSH_F; PUSH_F; SELECT; LOAD_F; an operator
      FUSED_PUSH_U_F_F_SELECT_LOAD_F_ARITH,
      // an operator; F_TO_U; MOD; U_TO_F; SELECT; LOAD_F; an operator;
      // SELECT_CREATE; STORE_F; F_DROP, both selects of one name
      FUSED_ARITH_MOD_SELECT_LOAD_F_ARITH_STORE_F,
      // PUSH_F; SELECT_CREATE; LOAD_F; ADD or SUB; STORE_F; F_DROP (a loop's
      // step), then VAR_SELECT; LOAD_F; VAR_SELECT of the stepped name; LOAD_F;
      // a compare; JUMP_IF_ZERO or JUMP_IF_NONZERO (its test)
      FUSED_STEP_TWO_SELECT_CMP_JUMP,
      // FUSED_PUSH_U_F_F_SELECT_LOAD_F_ARITH, an operator, then the run of
      // FUSED_ARITH_MOD_SELECT_LOAD_F_ARITH_STORE_F after that operator
      // (%s = %s + (%i * 7 + 3) % 11): no value goes through the stacks
      FUSED_PUSH_U_F_F_ARITH_MOD_UPDATE_F,
      // PUSH_IDENT; STR_ADVANCE; VAR_SELECT; VAR_LOAD_S; STR_REWIND;
      // VAR_SELECT_BY_NAME or its CREATE form (an array element, $a[%i]),
      // where the register is set again before anything reads it
      FUSED_ARRAY_SELECT,
      // VAR_SELECT; VAR_LOAD_S; STR_ADVANCE_NUL; PUSH_S; STR_COMPARE (a
      // variable's text against a constant, as a switch$ case compares)
      FUSED_SELECT_COMPARE_CONSTANT,
      // F_TO_S; STR_ADVANCE; VAR_SELECT; VAR_LOAD_S; OBJ_SELECT; FIELD_SELECT;
      // STR_REWIND_TERMINATE; FIELD_STORE_S; S_DROP (a number stored in a
      // field named on an object variable, %obj.x = ...): a whole number is
      // stored as one, the text is formatted once, where the plain run
      // leaves it.
      FUSED_NUMBER_TO_FIELD,
      // The same where the register's text is never read after the run: a
      // whole number goes to the field without its text.
      FUSED_NUMBER_TO_FIELD_UNREAD,
      // the operator; FIELD_STORE_F; F_DROP, right after a FIELD_LOAD_F (a
      // field updated in place, %obj.x += 1), where the string register's
      // text is never read after the run
      FUSED_ARITH_FIELD_STORE_F_DROP,
      // FUSED_SELECT_OBJECT_FIELD_LOAD_F, _LOAD_S and FUSED_NUMBER_TO_FIELD_UNREAD
      // where the same variable's object was selected last by a run before
      // them with nothing between that stores, calls or jumps, and nothing
      // landing between: its object holds while the name dictionaries'
      // generation does.
      FUSED_SAME_OBJECT_FIELD_LOAD_F,
      FUSED_SAME_OBJECT_FIELD_LOAD_S,
      FUSED_NUMBER_TO_SAME_OBJECT_FIELD,
      FusedEnd,
      NotInstruction = 0xFF,
   };
   U8* opcodes;
   bool fusionAllowed;

   // Deepest the float and integer stacks get above their level at the
   // start of a run from ip 0 or from a function's header, found by
   // prepareOpcodes; stackDepthKnown is false where no bound was found (the
   // interpreter then checks every push and pop), and both depths are then
   // UnknownDepth, more than any stack holds.
   bool stackDepthKnown;
   U32 maxFloatDepth;
   U32 maxIntDepth;
   static const U32 UnknownDepth = 1u << 30;

   // For each code word, 1 + the frame slot of the local it names (a
   // parameter word, or a VAR_SELECT/VAR_SELECT_CREATE of a "%" name inside
   // a function body), else 0. A function numbers its distinct local names
   // from 0, parameters first; names past VariableTable::SlotCount get none.
   // At a function's name word (which names no local), SetsRegisterFirst
   // where on every path of its body the string register is set before
   // anything reads it: the text a call leaves there is then never the
   // function's result.
   U8* localSlots;
   enum
   {
      SetsRegisterFirst = 0x80,
   };

   // Checks the code, finds its stack depths and builds opcodes (with
   // fusion unless a breakpoint word is present); false when the code is
   // malformed.
   bool prepareOpcodes();

   // Named blocks, newest first, and the block the interpreter runs.
   static CodeBlock* smCodeBlockList;
   static CodeBlock* smCurrentCodeBlock;
   // The instruction of the current block that calls out or stores a field
   // now: messages of the code it reaches name its line.
   static U32 smSiteIp;
   // "file (line)" of that instruction; null when no script runs.
   static const char* getCurrentLocation();

   static CodeBlock* find(InternedString name);
   static const char* getCurrentCodeBlockName();

   // A block with the same name is unlinked (not deleted) first.
   void addToCodeList();
   void removeFromCodeList();

   void incRefCount();
   // Deletes the block when the count reaches 0.
   void decRefCount();

   // Reads a compiled file from after its version word. Every size and count
   // is checked against the stream; false on any failure, and the block is
   // then left empty and unlisted (the caller falls back to the source).
   bool read(InternedString fileName, Stream& stream);
   void sizeTopLevel(StmtNode* statements);
   U32 emitTopLevel(StmtNode* statements);
   // The compiler's source-line table, copied into the block.
   void takeSourceLines();
   // The table of a read block, from its script when it can be read and
   // compiles to the same code.
   void buildSourceLines();
   // Compiles script into this (unnamed, empty) block's code without
   // running it, leaving the source-line table in the compiler.
   bool compileCode(InternedString fileName, const char* script);

   // Compiles script text into a compiled file (version word included).
   // False on a syntax error (nothing written) or when the file cannot be
   // opened. The block itself is not run.
   bool compile(const char* codeFileName, InternedString fileName, const char* script);
   // The same into a stream.
   bool compileToStream(Stream& stream, InternedString fileName, const char* script);

   // Compiles text in memory and runs it; returns its result. A block whose
   // text holds no complete statement is deleted at once and "" returned.
   const char* compileExec(InternedString fileName, const char* script, bool noCalls, S32 frameSelector = -1);

   // Runs code from ip (the interpreter). With argv it runs the function
   // whose name word is at ip. The frame selector CallFromScript runs a
   // function like -1 for a script's call, which takes the result from the
   // string stack (it may be a number whose text is not written yet): null
   // is returned then.
   enum
   {
      CallFromScript = -2,
   };
   const char* exec(U32 ip, const char* functionName, Namespace* thisNamespace, U32 argc, const char** argv,
                    bool noCalls, InternedString packageName, S32 frameSelector = -1);

   // "var a, var b" for the function whose name word is at functionOffset
   // ("JUNK" for an empty name).
   void getFunctionArgs(U32 functionOffset, char* buffer, U32 bufferSize);

   // ---- line table -------------------------------------------------------
   // Line 0 and INVALID outside the table; otherwise the pair at ip or the
   // last one before it.
   void findBreakLine(U32 ip, U32& line, U32& instruction);
   // The line of the statement that ip lies in when it is inside a function
   // body; 0 in top-level code, which has no line entries.
   U32 findStatementLine(U32 ip);
   // "name (line)" or "<input> (line)" with findSourceLine's line, in a
   // shared buffer: the line of the statement whose code holds ip, top-level
   // code included.
   const char* getFileLine(U32 ip);
   // The line of the innermost field assignment, object made or top-level
   // statement whose code holds ip, else findStatementLine's; 0 for
   // top-level code of a compiled file whose script is gone or changed.
   U32 findSourceLine(U32 ip);
   // The same as getFileLine.
   const char* getSourceFileLine(U32 ip);
   // The first line with code at or after line; 0 when none.
   U32 findFirstBreakLine(U32 line);
   bool setBreakpoint(U32 line);
   void clearBreakpoint(U32 line);
   void setAllBreaks();
   void clearAllBreaks();
   void calcBreakList();

private:
   // Builds localSlots from the code; kinds gives each word's kind.
   void assignLocalSlots(const U8* kinds);
   // Copies the code words into opcodes and ends fusion (breakpoints).
   void refreshOpcodes();
   // Copies the word at ip after a breakpoint there was cleared.
   void syncOpcode(U32 ip);
   // Parses script with the grammar chosen by fileName into the compiler's
   // statement list. False on a syntax error.
   bool parseScript(InternedString fileName, const char* script);
   // Sizes the parsed statements and writes the compiled file's body.
   void writeCompiled(Stream& stream);
   void freeData();
};

// Installs the compiler in the console core and registers the main grammar;
// done once at start-up.
void installScriptCompiler();

#endif
