// Construction of syntax-tree nodes in the compiler's chunk allocator. The
// nodes are never destroyed one by one: their memory goes with the
// allocator's blocks.

#include <new>

#include "console/ast.h"
#include "console/compiler.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

namespace
{
   // Builds a node of type T in memory taken from Compiler::consoleAlloc, using placement new.
   // Nothing ever deletes the node or runs its destructor; the memory is reclaimed only when the
   // allocator's blocks are released.
   template <class T> T* allocNode()
   {
      void* memory = Compiler::consoleAlloc(sizeof(T));
      return new (memory) T();
   }
}

U32 nodeDepth(const StmtNode* node)
{
   // A missing optional child, such as an absent else block, array index or step expression,
   // counts as depth 0, so it adds nothing to its parent's depth.
   return node ? node->depth : 0;
}

U32 listDepth(const StmtNode* list)
{
   U32 depth = 0;
   // Siblings in a list are emitted one after another rather than nested, so the list's depth is
   // its deepest member, not the sum of its members.
   for (const StmtNode* walk = list; walk; walk = walk->next)
      depth = getMax(depth, walk->depth);
   return depth;
}

namespace
{
   U32 deeper(U32 a, U32 b, U32 c = 0)
   {
      // Gives one more than the deepest of up to three children. For example, children of depth 3
      // and 5 with the default third 0 give 6. Leaves keep the depth 1 set by the StmtNode
      // constructor.
      return 1 + getMax(a, getMax(b, c));
   }
}

StmtNode::StmtNode() : next(nullptr), line(0), depth(1)
{
   // Each node construction records the file of the grammar running now, interned through the
   // string table, as the compile's single node file. When there is no file it records null, which
   // warnings then print as "<input>".
   const char* file = Compiler::getCurrentFile();
   Compiler::setNodeFile(file ? gStringTable->insert(file) : nullptr);
   // This line is taken from the grammar's current position. The alloc functions that receive an
   // explicit lineNumber overwrite it afterwards.
   line = Compiler::getCurrentLine();
}

BreakStmtNode* BreakStmtNode::alloc()
{
   return allocNode<BreakStmtNode>();
}

ContinueStmtNode* ContinueStmtNode::alloc()
{
   return allocNode<ContinueStmtNode>();
}

ReturnStmtNode* ReturnStmtNode::alloc(ExprNode* value)
{
   ReturnStmtNode* node = allocNode<ReturnStmtNode>();
   node->value = value;
   // The 0 fills the second slot of deeper. A return with no value therefore has depth 1.
   node->depth = deeper(nodeDepth(value), 0);
   return node;
}

IfStmtNode* IfStmtNode::alloc(S32 lineNumber, ExprNode* test, StmtNode* ifBlock, StmtNode* elseBlock,
                              bool propagate)
{
   IfStmtNode* node = allocNode<IfStmtNode>();
   // The line passed in by the grammar replaces the one the constructor took.
   node->line = lineNumber;
   node->test = test;
   node->ifBlock = ifBlock;
   node->elseBlock = elseBlock;
   node->propagate = propagate;
   // The test kind and the two offsets are placeholders until statementSize fills them.
   // emitStatement relies on those values, so the node must be sized before it is emitted.
   node->integer = false;
   node->elseOffset = 0;
   node->endifOffset = 0;
   node->depth = deeper(nodeDepth(test), listDepth(ifBlock), listDepth(elseBlock));
   return node;
}

LoopStmtNode* LoopStmtNode::alloc(S32 lineNumber, ExprNode* initExpr, ExprNode* testExpr,
                                  ExprNode* endLoopExpr, StmtNode* loopBlock, bool isDoLoop)
{
   LoopStmtNode* node = allocNode<LoopStmtNode>();
   node->line = lineNumber;
   node->testExpr = testExpr;
   node->initExpr = initExpr;
   node->endLoopExpr = endLoopExpr;
   node->loopBlock = loopBlock;
   node->isDoLoop = isDoLoop;
   node->integer = false;
   node->loopBlockStartOffset = 0;
   node->continueOffset = 0;
   node->breakOffset = 0;
   // deeper takes only three children, so the init and test depths share one slot through getMax.
   // Only the deepest value matters, so the result is the same.
   node->depth = deeper(getMax(nodeDepth(testExpr), nodeDepth(initExpr)), nodeDepth(endLoopExpr), listDepth(loopBlock));
   return node;
}

FloatBinaryExprNode* FloatBinaryExprNode::alloc(S32 op, ExprNode* left, ExprNode* right)
{
   FloatBinaryExprNode* node = allocNode<FloatBinaryExprNode>();
   node->op = op;
   node->left = left;
   node->right = right;
   node->depth = deeper(nodeDepth(left), nodeDepth(right));
   return node;
}

IntBinaryExprNode* IntBinaryExprNode::alloc(S32 op, ExprNode* left, ExprNode* right)
{
   IntBinaryExprNode* node = allocNode<IntBinaryExprNode>();
   node->op = op;
   node->left = left;
   node->right = right;
   // These defaults hold only until sizing. getSubKindOperand recomputes both from op on every
   // expressionSize call.
   node->subKind = ValueKind::UInt;
   node->operand = Compiler::INVALID;
   node->depth = deeper(nodeDepth(left), nodeDepth(right));
   return node;
}

StreqExprNode* StreqExprNode::alloc(ExprNode* left, ExprNode* right, bool eq)
{
   StreqExprNode* node = allocNode<StreqExprNode>();
   // op is unused by string comparison. It is set to 0 so the BinaryExprNode field holds a defined
   // value.
   node->op = 0;
   node->left = left;
   node->right = right;
   node->eq = eq;
   node->depth = deeper(nodeDepth(left), nodeDepth(right));
   return node;
}

StrcatExprNode* StrcatExprNode::alloc(ExprNode* left, ExprNode* right, S32 appendChar)
{
   StrcatExprNode* node = allocNode<StrcatExprNode>();
   node->op = 0;
   node->left = left;
   node->right = right;
   node->appendChar = appendChar;
   node->depth = deeper(nodeDepth(left), nodeDepth(right));
   return node;
}

CommaCatExprNode* CommaCatExprNode::alloc(ExprNode* left, ExprNode* right)
{
   CommaCatExprNode* node = allocNode<CommaCatExprNode>();
   // A comma concatenation records ',' as its operator.
   node->op = ',';
   node->left = left;
   node->right = right;
   node->depth = deeper(nodeDepth(left), nodeDepth(right));
   return node;
}

ConditionalExprNode* ConditionalExprNode::alloc(ExprNode* testExpr, ExprNode* trueExpr, ExprNode* falseExpr)
{
   ConditionalExprNode* node = allocNode<ConditionalExprNode>();
   node->testExpr = testExpr;
   node->trueExpr = trueExpr;
   node->falseExpr = falseExpr;
   node->integer = false;
   node->depth = deeper(nodeDepth(testExpr), nodeDepth(trueExpr), nodeDepth(falseExpr));
   return node;
}

IntUnaryExprNode* IntUnaryExprNode::alloc(S32 op, ExprNode* expr)
{
   IntUnaryExprNode* node = allocNode<IntUnaryExprNode>();
   node->op = op;
   node->expr = expr;
   node->integer = false;
   // A unary node's depth is one more than its operand's.
   node->depth = deeper(nodeDepth(expr), 0);
   return node;
}

FloatUnaryExprNode* FloatUnaryExprNode::alloc(S32 op, ExprNode* expr)
{
   FloatUnaryExprNode* node = allocNode<FloatUnaryExprNode>();
   node->op = op;
   node->expr = expr;
   node->depth = deeper(nodeDepth(expr), 0);
   return node;
}

VarNode* VarNode::alloc(InternedString varName, ExprNode* arrayIndex)
{
   VarNode* node = allocNode<VarNode>();
   node->varName = varName;
   node->arrayIndex = arrayIndex;
   // A variable with no array index has depth 1, like any leaf.
   node->depth = deeper(nodeDepth(arrayIndex), 0);
   return node;
}

IntNode* IntNode::alloc(S32 value)
{
   IntNode* node = allocNode<IntNode>();
   // index is filled at sizing with a float table index or a string table offset, depending on the
   // kind requested.
   node->value = value;
   node->index = 0;
   return node;
}

FloatNode* FloatNode::alloc(F64 value)
{
   FloatNode* node = allocNode<FloatNode>();
   node->value = value;
   node->index = 0;
   return node;
}

StrConstNode* StrConstNode::alloc(const char* text, bool tag)
{
   StrConstNode* node = allocNode<StrConstNode>();
   // A null text is stored as an empty string. The node keeps its own copy in the compiler's
   // allocator, so it does not point into the caller's buffer.
   node->text = Compiler::consoleStringCopy(text ? text : "");
   node->tag = tag;
   node->fVal = 0;
   node->index = 0;
   return node;
}

ConstantNode* ConstantNode::alloc(InternedString value)
{
   ConstantNode* node = allocNode<ConstantNode>();
   node->value = value;
   node->fVal = 0;
   node->index = 0;
   return node;
}

AssignExprNode* AssignExprNode::alloc(InternedString varName, ExprNode* arrayIndex, ExprNode* expr)
{
   AssignExprNode* node = allocNode<AssignExprNode>();
   node->varName = varName;
   node->arrayIndex = arrayIndex;
   node->expr = expr;
   // String is a placeholder. expressionSize chooses the real stored kind from the value's
   // keptKind and the kind requested.
   node->subKind = ValueKind::String;
   node->depth = deeper(nodeDepth(arrayIndex), nodeDepth(expr));
   return node;
}

AssignOpExprNode* AssignOpExprNode::alloc(InternedString varName, ExprNode* arrayIndex, ExprNode* expr,
                                          S32 op)
{
   AssignOpExprNode* node = allocNode<AssignOpExprNode>();
   node->varName = varName;
   node->arrayIndex = arrayIndex;
   node->expr = expr;
   node->op = op;
   node->operand = Compiler::INVALID;
   // Float is a placeholder. Sizing sets subKind and operand through getAssignOpInstruction from
   // op.
   node->subKind = ValueKind::Float;
   node->depth = deeper(nodeDepth(arrayIndex), nodeDepth(expr));
   return node;
}

TTagSetStmtNode* TTagSetStmtNode::alloc(InternedString tag, ExprNode* valueExpr, ExprNode* stringExpr)
{
   TTagSetStmtNode* node = allocNode<TTagSetStmtNode>();
   node->tag = tag;
   node->valueExpr = valueExpr;
   node->stringExpr = stringExpr;
   node->depth = deeper(nodeDepth(valueExpr), nodeDepth(stringExpr));
   return node;
}

TTagDerefNode* TTagDerefNode::alloc(ExprNode* expr)
{
   TTagDerefNode* node = allocNode<TTagDerefNode>();
   node->expr = expr;
   node->depth = deeper(nodeDepth(expr), 0);
   return node;
}

TTagExprNode* TTagExprNode::alloc(InternedString tag)
{
   TTagExprNode* node = allocNode<TTagExprNode>();
   node->tag = tag;
   return node;
}

FuncCallExprNode* FuncCallExprNode::alloc(InternedString funcName, InternedString nameSpace, ExprNode* args,
                                          bool dot)
{
   FuncCallExprNode* node = allocNode<FuncCallExprNode>();
   node->funcName = funcName;
   node->nameSpace = nameSpace;
   node->args = args;
   // A dot call is always a method call, whatever its namespace. Otherwise a namespace equal to
   // "Parent", compared without case, makes a parent call, and anything else, including no
   // namespace, makes a plain function call.
   if (dot)
      node->callType = Compiler::MethodCall;
   else if (nameSpace && Platform::stringCompareNoCase(nameSpace, "Parent") == 0)
      node->callType = Compiler::ParentCall;
   else
      node->callType = Compiler::FunctionCall;
   // args is a chain of expressions linked through next, so its depth is the deepest argument.
   node->depth = deeper(listDepth(args), 0);
   return node;
}

SlotAccessNode* SlotAccessNode::alloc(ExprNode* objectExpr, ExprNode* arrayExpr, InternedString slotName)
{
   SlotAccessNode* node = allocNode<SlotAccessNode>();
   node->objectExpr = objectExpr;
   node->arrayExpr = arrayExpr;
   node->slotName = slotName;
   node->depth = deeper(nodeDepth(objectExpr), nodeDepth(arrayExpr));
   return node;
}

SlotAssignNode* SlotAssignNode::alloc(ExprNode* objectExpr, ExprNode* arrayExpr, InternedString slotName,
                                      ExprNode* valueExpr)
{
   SlotAssignNode* node = allocNode<SlotAssignNode>();
   node->objectExpr = objectExpr;
   node->arrayExpr = arrayExpr;
   node->slotName = slotName;
   node->valueExpr = valueExpr;
   // The value's depth is taken over the whole chain that starts at valueExpr.
   node->depth = deeper(nodeDepth(objectExpr), nodeDepth(arrayExpr), listDepth(valueExpr));
   return node;
}

SlotAssignOpNode* SlotAssignOpNode::alloc(ExprNode* objectExpr, InternedString slotName, ExprNode* arrayExpr,
                                          S32 op, ExprNode* valueExpr)
{
   SlotAssignOpNode* node = allocNode<SlotAssignOpNode>();
   node->objectExpr = objectExpr;
   node->slotName = slotName;
   node->arrayExpr = arrayExpr;
   node->op = op;
   // operand is INVALID until sizing looks it up from op.
   node->operand = Compiler::INVALID;
   node->valueExpr = valueExpr;
   node->subKind = ValueKind::Float;
   // objectExpr is measured with nodeDepth, which treats a null child as depth 0.
   node->depth = deeper(nodeDepth(objectExpr), nodeDepth(arrayExpr), nodeDepth(valueExpr));
   return node;
}

ObjectDeclNode* ObjectDeclNode::alloc(ExprNode* classNameExpr, ExprNode* objectNameExpr, ExprNode* argList,
                                      InternedString parentObject, SlotAssignNode* slotDecls,
                                      ObjectDeclNode* subObjects, bool structDecl)
{
   ObjectDeclNode* node = allocNode<ObjectDeclNode>();
   node->classNameExpr = classNameExpr;
   node->objectNameExpr = objectNameExpr;
   node->argList = argList;
   node->parentObject = parentObject;
   node->slotDecls = slotDecls;
   node->subObjects = subObjects;
   node->structDecl = structDecl;
   node->endOffset = 0;
   // The five child groups are folded into deeper's three slots with getMax. The argument, field
   // and sub-object lists each count by their deepest member.
   node->depth = deeper(getMax(nodeDepth(classNameExpr), nodeDepth(objectNameExpr)), getMax(listDepth(argList), listDepth(slotDecls)), listDepth(subObjects));
   return node;
}

FunctionDeclStmtNode* FunctionDeclStmtNode::alloc(InternedString fnName, InternedString nameSpace,
                                                  VarNode* args, StmtNode* stmts)
{
   FunctionDeclStmtNode* node = allocNode<FunctionDeclStmtNode>();
   node->fnName = fnName;
   node->nameSpace = nameSpace;
   node->args = args;
   node->stmts = stmts;
   // A function declared outside any package keeps a null package. setPackage replaces it when the
   // grammar places the declaration in a package.
   node->package = nullptr;
   node->endOffset = 0;
   node->argc = 0;
   node->depth = deeper(listDepth(args), listDepth(stmts));
   return node;
}
