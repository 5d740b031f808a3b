#ifndef CONSOLE_AST_H
#define CONSOLE_AST_H

// Syntax tree of a script: statement and expression nodes built by the
// grammars and turned into code words in two passes. The sizing pass
// (statementSize/expressionSize) counts the words every node will emit and
// enters constants and identifiers into the compiler's tables; the emission
// pass (emitStatement/emitExpression) writes exactly that many words. Sizing
// must run once on a node before it is emitted: it fills the offsets, table
// indexes and instruction choices that emission uses.
//
// Nodes live in the compiler's chunk allocator and are never freed one by
// one (Compiler::freeConsoleParserMemory releases them all).

#include "console/compiler.h"
#include "core/stringTable.h"
#include "platform/types.h"

// What an expression leaves behind: nothing, a U32 on the integer stack, an
// F64 on the float stack, or text in the string register.
enum class ValueKind : U32
{
   None = 0,
   UInt = 1,
   Float = 2,
   String = 3
};

// The instruction that turns a value of kind produced into kind requested
// (INVALID for pairs no correct tree asks for).
U32 conversionOp(ValueKind produced, ValueKind requested);

// Operator tokens of the grammar that name a node's operation. Single
// character operators use their character code.
enum NodeOperator
{
   opEqual = 256, // "=="
   opNotEqual,    // "!="
   opGreaterEq,   // ">="
   opLessEq,      // "<="
   opLogicalAnd,  // "&&"
   opLogicalOr,   // "||"
   opShiftLeft,   // "<<"
   opShiftRight   // ">>"
};

// Deepest nesting of nodes the code generator accepts. Sizing and emission
// recurse once per level, so deeper trees (long chains of left-associative
// operators keep the parser stack flat) would exhaust the machine stack; the
// grammar reports them as syntax errors.
const U32 MaxNodeDepth = 2000;

struct StmtNode
{
   StmtNode* next;
   S32 line;
   U32 depth; // 1 + the deepest child, set when the node is built

   // Takes the file and line of the grammar running now.
   StmtNode();
   virtual ~StmtNode() {}

   void append(StmtNode* node);
   StmtNode* getNext() const { return next; }
   // Every node of one compile comes from one file: it is kept once, not
   // per node.
   InternedString getFileName() const { return Compiler::getNodeFile(); }

   virtual U32 statementSize(U32 loopDepth) = 0;
   virtual U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) = 0;
   virtual void setPackage(InternedString packageName);
};

// A statement list being built by a grammar: its first and last node.
struct StmtList
{
   StmtNode* head;
   StmtNode* tail;
};

// Depth of a node (0 for none) and the deepest node of a list.
U32 nodeDepth(const StmtNode* node);
U32 listDepth(const StmtNode* list);

// Sum of statementSize over a list.
U32 statementListSize(StmtNode* list, U32 loopDepth);
// emitStatement over a list; returns the next ip.
U32 emitStatementList(StmtNode* list, CodeWord* code, U32 ip, U32 continueIp, U32 breakIp);

struct BreakStmtNode : StmtNode
{
   static BreakStmtNode* alloc();
   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

struct ContinueStmtNode : StmtNode
{
   static ContinueStmtNode* alloc();
   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

struct ExprNode : StmtNode
{
   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;

   virtual U32 expressionSize(ValueKind kind) = 0;
   virtual U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) = 0;
   virtual ValueKind preferredKind() = 0;
   // The kind the value is kept in when it is stored or handed on as it is
   // (an assignment, a branch of "?:"): the preferred kind, except where a
   // value computed in the unsigned register may have come from a negative
   // or fractional operand and would read differently as text and as a
   // number once stored there.
   virtual ValueKind keptKind() { return preferredKind(); }
};

struct ReturnStmtNode : StmtNode
{
   ExprNode* value;

   static ReturnStmtNode* alloc(ExprNode* value);
   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

struct IfStmtNode : StmtNode
{
   ExprNode* test;
   StmtNode* ifBlock;
   StmtNode* elseBlock;
   bool propagate; // the else branch is the next case of a switch chain
   bool integer;
   U32 elseOffset;
   U32 endifOffset;

   static IfStmtNode* alloc(S32 lineNumber, ExprNode* test, StmtNode* ifBlock, StmtNode* elseBlock,
                            bool propagate);
   // Turns the chain of case nodes into tests against the switch value.
   void propagateSwitchExpr(ExprNode* left, bool string);
   ExprNode* getSwitchOr(ExprNode* left, ExprNode* list, bool string);

   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

struct LoopStmtNode : StmtNode
{
   ExprNode* testExpr;
   ExprNode* initExpr;
   ExprNode* endLoopExpr;
   StmtNode* loopBlock;
   bool isDoLoop;
   bool integer;
   U32 loopBlockStartOffset;
   U32 continueOffset;
   U32 breakOffset;

   static LoopStmtNode* alloc(S32 lineNumber, ExprNode* initExpr, ExprNode* testExpr,
                              ExprNode* endLoopExpr, StmtNode* loopBlock, bool isDoLoop);
   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

// Binary expressions ------------------------------------------------------
struct BinaryExprNode : ExprNode
{
   S32 op;
   ExprNode* left;
   ExprNode* right;
};

struct FloatBinaryExprNode : BinaryExprNode
{
   static FloatBinaryExprNode* alloc(S32 op, ExprNode* left, ExprNode* right);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct ConditionalExprNode : ExprNode
{
   ExprNode* testExpr;
   ExprNode* trueExpr;
   ExprNode* falseExpr;
   bool integer;

   static ConditionalExprNode* alloc(ExprNode* testExpr, ExprNode* trueExpr, ExprNode* falseExpr);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct IntBinaryExprNode : BinaryExprNode
{
   ValueKind subKind;
   U32 operand;

   static IntBinaryExprNode* alloc(S32 op, ExprNode* left, ExprNode* right);
   void getSubKindOperand();
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
   ValueKind keptKind() override;
};

struct StreqExprNode : BinaryExprNode
{
   bool eq;

   static StreqExprNode* alloc(ExprNode* left, ExprNode* right, bool eq);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct StrcatExprNode : BinaryExprNode
{
   S32 appendChar; // 0 for none

   static StrcatExprNode* alloc(ExprNode* left, ExprNode* right, S32 appendChar);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct CommaCatExprNode : BinaryExprNode
{
   static CommaCatExprNode* alloc(ExprNode* left, ExprNode* right);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

// Unary expressions -------------------------------------------------------
struct IntUnaryExprNode : ExprNode
{
   S32 op;
   ExprNode* expr;
   bool integer;

   static IntUnaryExprNode* alloc(S32 op, ExprNode* expr);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct FloatUnaryExprNode : ExprNode
{
   S32 op;
   ExprNode* expr;

   static FloatUnaryExprNode* alloc(S32 op, ExprNode* expr);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

// Values ------------------------------------------------------------------
struct VarNode : ExprNode
{
   InternedString varName;
   ExprNode* arrayIndex;

   static VarNode* alloc(InternedString varName, ExprNode* arrayIndex);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct IntNode : ExprNode
{
   S32 value;
   U32 index; // float table index or string table offset

   static IntNode* alloc(S32 value);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct FloatNode : ExprNode
{
   F64 value;
   U32 index;

   static FloatNode* alloc(F64 value);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct StrConstNode : ExprNode
{
   char* text; // copy in the compiler's allocator
   bool tag;
   F64 fVal;
   U32 index;

   static StrConstNode* alloc(const char* text, bool tag);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct ConstantNode : ExprNode
{
   InternedString value;
   F64 fVal;
   U32 index;

   static ConstantNode* alloc(InternedString value);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

// Assignments -------------------------------------------------------------
struct AssignExprNode : ExprNode
{
   InternedString varName;
   ExprNode* arrayIndex;
   ExprNode* expr;
   ValueKind subKind;

   static AssignExprNode* alloc(InternedString varName, ExprNode* arrayIndex, ExprNode* expr);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

// Operator and operand of "+=", "++" and the like, as the grammar hands
// them to the assignment nodes.
struct AssignDecl
{
   S32 token;
   ExprNode* expr;
};

// The instruction and operand kind of an assignment operator.
void getAssignOpInstruction(S32 op, ValueKind* kind, U32* instruction);

struct AssignOpExprNode : ExprNode
{
   InternedString varName;
   ExprNode* arrayIndex;
   ExprNode* expr;
   S32 op;
   U32 operand;
   ValueKind subKind;

   static AssignOpExprNode* alloc(InternedString varName, ExprNode* arrayIndex, ExprNode* expr, S32 op);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct TTagSetStmtNode : StmtNode
{
   InternedString tag;
   ExprNode* valueExpr;
   ExprNode* stringExpr;

   static TTagSetStmtNode* alloc(InternedString tag, ExprNode* valueExpr, ExprNode* stringExpr);
   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
};

struct TTagDerefNode : ExprNode
{
   ExprNode* expr;

   static TTagDerefNode* alloc(ExprNode* expr);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct TTagExprNode : ExprNode
{
   InternedString tag;

   static TTagExprNode* alloc(InternedString tag);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

// Calls and fields ----------------------------------------------------------
struct FuncCallExprNode : ExprNode
{
   InternedString funcName;
   InternedString nameSpace;
   ExprNode* args;
   U32 callType; // Compiler::CallKind

   static FuncCallExprNode* alloc(InternedString funcName, InternedString nameSpace, ExprNode* args,
                                  bool dot);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

// A field reference as the grammar hands it to the field nodes.
struct SlotDecl
{
   ExprNode* object;
   InternedString slotName;
   ExprNode* array;
};

struct SlotAccessNode : ExprNode
{
   ExprNode* objectExpr;
   ExprNode* arrayExpr;
   InternedString slotName;

   static SlotAccessNode* alloc(ExprNode* objectExpr, ExprNode* arrayExpr, InternedString slotName);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct SlotAssignNode : ExprNode
{
   ExprNode* objectExpr; // null inside an object body: the object being made
   ExprNode* arrayExpr;
   InternedString slotName;
   ExprNode* valueExpr;

   static SlotAssignNode* alloc(ExprNode* objectExpr, ExprNode* arrayExpr, InternedString slotName,
                                ExprNode* valueExpr);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct SlotAssignOpNode : ExprNode
{
   ExprNode* objectExpr;
   InternedString slotName;
   ExprNode* arrayExpr;
   S32 op;
   U32 operand;
   ExprNode* valueExpr;
   ValueKind subKind;

   static SlotAssignOpNode* alloc(ExprNode* objectExpr, InternedString slotName, ExprNode* arrayExpr,
                                  S32 op, ExprNode* valueExpr);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

struct ObjectDeclNode : ExprNode
{
   ExprNode* classNameExpr;
   ExprNode* objectNameExpr;
   ExprNode* argList;
   InternedString parentObject;
   SlotAssignNode* slotDecls;
   ObjectDeclNode* subObjects;
   bool structDecl; // data block
   U32 endOffset;

   static ObjectDeclNode* alloc(ExprNode* classNameExpr, ExprNode* objectNameExpr, ExprNode* argList,
                                InternedString parentObject, SlotAssignNode* slotDecls,
                                ObjectDeclNode* subObjects, bool structDecl);
   U32 precompileSubObject(bool root);
   U32 compileSubObject(CodeWord* code, U32 ip, bool root);
   U32 expressionSize(ValueKind kind) override;
   U32 emitExpression(CodeWord* code, U32 ip, ValueKind kind) override;
   ValueKind preferredKind() override;
};

// Field assignments and child objects of an object body.
struct ObjectBlockDecl
{
   SlotAssignNode* slots;
   ObjectDeclNode* decls;
};

struct FunctionDeclStmtNode : StmtNode
{
   InternedString fnName;
   VarNode* args;
   StmtNode* stmts;
   InternedString nameSpace;
   InternedString package;
   U32 endOffset;
   U32 argc;

   static FunctionDeclStmtNode* alloc(InternedString fnName, InternedString nameSpace, VarNode* args,
                                      StmtNode* stmts);
   U32 statementSize(U32 loopDepth) override;
   U32 emitStatement(CodeWord* code, U32 ip, U32 continueIp, U32 breakIp) override;
   void setPackage(InternedString packageName) override;
};

#endif
