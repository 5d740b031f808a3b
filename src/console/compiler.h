#ifndef CONSOLE_COMPILER_H
#define CONSOLE_COMPILER_H

// Compiler-wide state shared by the script grammars, the syntax tree and the
// code-block compiler: the instruction numbers of the code stream, the
// constant tables filled while a script is compiled, and the identifier hook
// that decides what a code word naming an interned string holds.

#include <cstdint>
#include <memory>

#include "core/stringTable.h"
#include "platform/types.h"

class CodeBlock;
class DataChunker;
class Stream;
struct StmtNode;
struct ConsoleParser;

// One word of a code stream. In compiled files a word is at most 32 bits; in
// memory it must also hold an interned string or a resolved function entry,
// so it is pointer-wide.
typedef uintptr_t CodeWord;

namespace Compiler
{
   // Instruction numbers; operand words follow their instruction.
   enum CompiledInstruction
   {
      DEFINE_FUNCTION = 0,
      NEW_OBJECT,
      PLACE_OBJECT,
      FINISH_OBJECT,
      JUMP_IF_ZERO_F,
      JUMP_IF_ZERO,
      JUMP_IF_NONZERO_F,
      JUMP_IF_NONZERO,
      JUMP_IF_ZERO_KEEP,
      JUMP_IF_NONZERO_KEEP,
      JUMP, // 10
      RETURN,
      CMP_EQ,
      CMP_GT,
      CMP_GE,
      CMP_LT,
      CMP_LE,
      CMP_NE,
      BIT_XOR,
      MOD,
      BIT_AND, // 20
      BIT_OR,
      NOT,
      NOT_F,
      COMPLEMENT,
      SHIFT_RIGHT,
      SHIFT_LEFT,
      LOGICAL_AND,
      LOGICAL_OR,
      ADD,
      SUB, // 30
      MUL,
      DIV,
      NEGATE,
      VAR_SELECT,
      VAR_SELECT_CREATE,
      VAR_SELECT_BY_NAME,
      VAR_SELECT_BY_NAME_CREATE,
      VAR_LOAD_U,
      VAR_LOAD_F,
      VAR_LOAD_S, // 40
      VAR_STORE_U,
      VAR_STORE_F,
      VAR_STORE_S,
      OBJ_SELECT,
      OBJ_SELECT_NEW,
      FIELD_SELECT,
      FIELD_SELECT_INDEX,
      FIELD_LOAD_U,
      FIELD_LOAD_F,
      FIELD_LOAD_S, // 50
      FIELD_STORE_U,
      FIELD_STORE_F,
      FIELD_STORE_S,
      S_TO_U,
      S_TO_F,
      S_DROP,
      F_TO_U,
      F_TO_S,
      F_DROP,
      U_TO_F, // 60
      U_TO_S,
      U_DROP,
      PUSH_U,
      PUSH_F,
      PUSH_TAGGED_S,
      PUSH_S,
      PUSH_IDENT,
      CALL_UNRESOLVED,
      CALL,
      STR_ADVANCE, // 70
      STR_ADVANCE_CHAR,
      STR_ADVANCE_SEP,
      STR_ADVANCE_NUL,
      STR_REWIND,
      STR_REWIND_TERMINATE,
      STR_COMPARE,
      ARG_PUSH,
      ARG_FRAME,
      BREAKPOINT,
      INVALID // 80; this and every higher number ends a run
   };

   // Call kinds of CALL and CALL_UNRESOLVED.
   enum CallKind
   {
      FunctionCall = 0,
      MethodCall = 1,
      ParentCall = 2
   };

   // Version word at the start of a compiled script file.
   const U32 CompiledFileVersion = 36;

   // F64 to U32: truncated toward zero, low 32 bits; NaN and values beyond
   // the 64-bit range give 0.
   U32 floatToU32(F64 value);
}

// String constants of one compile, addressed by byte offset into the block
// that build() makes (each text followed by its 0 byte).
class CompilerStringTable
{
public:
   struct Entry
   {
      char* text;
      U32 start;
      U32 length;
      bool tagged;
      Entry* next;
   };

   CompilerStringTable();
   ~CompilerStringTable();

   // Offset of an equal entry (same tagged flag; case ignored unless
   // caseSensitive), else of a new one.
   U32 add(const char* text, bool caseSensitive = true, bool tagged = false);
   U32 addIntString(U32 value);
   U32 addFloatString(F64 value);
   void reset();

   U32 getTotalSize() const { return mTotalSize; }
   // A heap block of getTotalSize() bytes (plus a final 0 byte so that no
   // text can run past the end); free with delete[]. Null when empty.
   char* build() const;
   // U32 total size, then each entry's length bytes (short tagged entries
   // are padded with zeros).
   void write(Stream& stream) const;

private:
   // Entries by text, exact and ignoring case, so that a compile's time
   // grows with its constants, not with their square.
   struct Lookup;

   Entry* mHead;
   Entry* mTail;
   U32 mTotalSize;
   char mScratch[256];
   std::unique_ptr<Lookup> mLookup;
};

// Float constants of one compile, addressed by index.
class CompilerFloatTable
{
public:
   CompilerFloatTable();
   ~CompilerFloatTable();

   // Index of an entry equal as a 64-bit float (0 and -0 are equal; NaN
   // equals nothing), else of a new one.
   U32 add(F64 value);
   void reset();

   U32 getCount() const { return mCount; }
   // A heap array of getCount() values; free with delete[]. Null when empty.
   F64* build() const;
   // U32 count, then each value as F64.
   void write(Stream& stream) const;

private:
   struct Entry
   {
      F64 value;
      Entry* next;
   };
   // Indexes by value.
   struct Lookup;

   Entry* mHead;
   Entry* mTail;
   U32 mCount;
   std::unique_ptr<Lookup> mLookup;
};

// Code words that must receive an interned string when a compiled file is
// read: per identifier its offset in the global strings and the code indexes.
class CompilerIdentTable
{
public:
   // Code indexes in blocks that double in size (up to MaxIndexBlock), so
   // an identifier named a million times costs little more than its
   // indexes. The ips follow the record in the same allocation.
   struct IndexBlock
   {
      IndexBlock* next; // older block
      U32 count;
      U32 capacity;
      U32* ips() { return reinterpret_cast<U32*>(this + 1); }
      const U32* ips() const { return reinterpret_cast<const U32*>(this + 1); }
   };
   static const U32 MaxIndexBlock = 1024;
   struct Entry
   {
      U32 offset;
      U32 indexCount;
      IndexBlock* indexes; // newest block first
      Entry* next;
   };

   CompilerIdentTable();
   ~CompilerIdentTable();

   void add(InternedString identifier, U32 ip);
   void reset();
   // U32 entry count, then per entry: U32 offset, U32 index count, the
   // indexes. Entries and indexes newest first.
   void write(Stream& stream) const;

   const Entry* getEntries() const { return mHead; }

private:
   // Entries by string offset.
   struct Lookup;

   Entry* mHead;
   U32 mCount;
   std::unique_ptr<Lookup> mLookup;
};

namespace Compiler
{
   // ---- tables -------------------------------------------------------------
   CompilerStringTable& getGlobalStringTable();
   CompilerStringTable& getFunctionStringTable();
   CompilerStringTable& getCurrentStringTable();
   void setCurrentStringTable(CompilerStringTable* table);

   CompilerFloatTable& getGlobalFloatTable();
   CompilerFloatTable& getFunctionFloatTable();
   CompilerFloatTable& getCurrentFloatTable();
   void setCurrentFloatTable(CompilerFloatTable* table);

   CompilerIdentTable& getIdentTable();

   // Current tables back to the global ones; every table emptied.
   void reset();

   // ---- identifiers --------------------------------------------------------
   // Sizing pass: enters a non-null identifier into the global strings.
   void precompileIdent(InternedString identifier);
   // Emission pass: the word written for an identifier at code index ip.
   CodeWord compileIdent(InternedString identifier, U32 ip);
   // File mode records the code index and writes 0; otherwise the word is
   // the interned pointer itself.
   void setIdentifierFileMode(bool fileMode);

   // ---- nodes and texts ------------------------------------------------------
   // Every node, table entry and copied text of one compile. Freed by
   // freeConsoleParserMemory.
   DataChunker& getConsoleAllocator();
   void* consoleAlloc(U32 size);
   char* consoleStringCopy(const char* text);
   void freeConsoleParserMemory();

   // ---- state shared with the grammars -------------------------------------
   StmtNode* getStatementList();
   void setStatementList(StmtNode* list);
   // Appends one node or a chain to the top-level statement list.
   void addStatement(StmtNode* statement);

   bool getSyntaxError();
   void setSyntaxError(bool error);

   // The grammar being run; nodes take their file and line from it.
   void setActiveParser(const ConsoleParser* parser);
   const ConsoleParser* getActiveParser();
   const char* getCurrentFile();
   S32 getCurrentLine();
   // The file of the nodes alive now (null when they came from no file);
   // each new node sets it.
   InternedString getNodeFile();
   void setNodeFile(InternedString file);

   // ---- line table -----------------------------------------------------------
   // While a function body is sized, each statement that counts a line entry
   // increases the count; while it is emitted, addBreakLine stores the pair
   // into the current code block's line table.
   bool isInFunction();
   void setInFunction(bool inFunction);
   U32 getBreakLineCount();
   void setBreakLineCount(U32 count);
   void countBreakLine();
   void addBreakLine(S32 line, U32 ip);
   CodeBlock* getCurrentCodeBlock();
   void setCurrentCodeBlock(CodeBlock* block);

   // ---- source lines ---------------------------------------------------------
   // Top-level code has no line-table entries: for messages about what code
   // does when it runs (a field given a word, a refused call), each top-level
   // statement and each field assignment records the code range it emitted
   // with its line, as (line, start ip, end ip) triples in emission order.
   void clearSourceLines();
   // While set, compiling prints no warnings (a script compiled again for
   // its source lines has had its say).
   void setQuiet(bool quiet);
   bool isQuiet();
   void addSourceLine(S32 line, U32 startIp, U32 endIp);
   U32 getSourceLineCount();
   const U32* getSourceLines();

   // ---- conversions ----------------------------------------------------------
   // Compile-time reading of a string constant as a number; warns when a
   // text that is neither "true" nor "false" reads as 0.
   F64 stringToNumber(const char* text, const char* fileName, S32 line);
}

#endif
