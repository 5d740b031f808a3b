/*
 * Parses console script text with the compiler's grammar and turns the resulting syntax tree into
 * a compact, parenthesised string, so a test can compare it with a literal. parse frees the
 * previous tree and clears the syntax error flag. It makes the file's parser active only while
 * parsing, and the statements it produces stay in Compiler. render picks the node kind with
 * dynamic_cast and recurses into children. renderList joins an expression chain with ", " and
 * renderStatements ends every statement with ";". parseAndRender chains parsing and rendering. A
 * tree must be rendered before the next parse, because that parse frees it.
 */
#ifndef TESTS_CONSOLE_COMPILERTESTUTIL_H
#define TESTS_CONSOLE_COMPILERTESTUTIL_H

// Helpers of the compiler tests: parse text with the main grammar and render
// the syntax tree as a compact text, so tests can state the expected tree.

#include <string>

#include "console/ast.h"
#include "console/compiler.h"
#include "console/consoleParser.h"
#include "console/scriptScanner.h"
#include "platform/platformString.h"

namespace CompilerTestUtil
{
   // Parses text into the compiler's statement list (valid until the next
   // parse or Compiler::freeConsoleParserMemory). Returns parse's result.
   inline int parse(const char* text, const char* fileName = "test.cs")
   {
      // Freeing comes first, so any node pointer kept from an earlier parse is dangling once this
      // runs.
      Compiler::freeConsoleParserMemory();
      // The flag survives between parses; without clearing it, one failed text would make every
      // later parseAndRender return "ERROR".
      Compiler::setSyntaxError(false);
      ConsoleParser* parser = ConsoleParser::getParserForFile(fileName);
      // The parser is active only around the parse call and reset to null afterwards, so nothing
      // outside this helper sees it as active.
      Compiler::setActiveParser(parser);
      parser->setScanBuffer(text, fileName);
      parser->restart(nullptr);
      const int result = parser->parse();
      Compiler::setActiveParser(nullptr);
      return result;
   }

   // Forward declaration, because render recurses into if, loop and function bodies through
   // renderStatements, which is defined below.
   std::string renderStatements(StmtNode* list);

   // Operators with more than one character have named codes; any other op is the character
   // itself, which the default case turns into a one-letter string such as "+" or "*".
   inline std::string opText(S32 op)
   {
      switch (op)
      {
         case opEqual: return "==";
         case opNotEqual: return "!=";
         case opGreaterEq: return ">=";
         case opLessEq: return "<=";
         case opLogicalAnd: return "&&";
         case opLogicalOr: return "||";
         case opShiftLeft: return "<<";
         case opShiftRight: return ">>";
         default: return std::string(1, char(op));
      }
   }

   // Declared ahead because render needs it for call arguments, object constructor arguments and
   // function parameters.
   inline std::string renderList(ExprNode* list);

   // render prints a single node and never follows next. A null node prints "null" and a kind not
   // listed prints "?". For example, an IntBinaryExprNode with op '+' over the ints 1 and 2
   // renders as "(1 + 2)".
   inline std::string render(StmtNode* node)
   {
      if (!node)
         return "null";
      char number[64];
      if (auto* n = dynamic_cast<IntNode*>(node))
         return std::to_string(n->value);
      if (auto* n = dynamic_cast<FloatNode*>(node))
      {
         // %g plus a trailing f marks floats, so 0.5 prints "0.5f" and 2.0 prints "2f", unlike the
         // int 2. The 64-byte buffer easily holds %g's short form.
         Platform::stringPrintf(number, sizeof(number), "%gf", n->value);
         return number;
      }
      if (auto* n = dynamic_cast<StrConstNode*>(node))
         return n->tag ? "'" + std::string(n->text) + "'" : "\"" + std::string(n->text) + "\"";
      if (auto* n = dynamic_cast<ConstantNode*>(node))
         return n->value;
      if (auto* n = dynamic_cast<VarNode*>(node))
         return n->arrayIndex ? std::string(n->varName) + "[" + render(n->arrayIndex) + "]" : n->varName;
      if (auto* n = dynamic_cast<FloatBinaryExprNode*>(node))
         return "(" + render(n->left) + " " + opText(n->op) + " " + render(n->right) + ")";
      if (auto* n = dynamic_cast<IntBinaryExprNode*>(node))
         return "(" + render(n->left) + " " + opText(n->op) + " " + render(n->right) + ")";
      if (auto* n = dynamic_cast<StreqExprNode*>(node))
         return "(" + render(n->left) + (n->eq ? " $= " : " !$= ") + render(n->right) + ")";
      if (auto* n = dynamic_cast<StrcatExprNode*>(node))
      {
         // Newline, tab and space append characters map to the script words NL, TAB and SPC; any
         // other appendChar prints as "@".
         const char* op = n->appendChar == '\n' ? "NL" : n->appendChar == '\t' ? "TAB"
                          : n->appendChar == ' ' ? "SPC" : "@";
         return "(" + render(n->left) + " " + op + " " + render(n->right) + ")";
      }
      if (auto* n = dynamic_cast<CommaCatExprNode*>(node))
         return render(n->left) + "," + render(n->right);
      // The float unary form is always printed as negation; its op field is not read.
      if (auto* n = dynamic_cast<FloatUnaryExprNode*>(node))
         return "(-" + render(n->expr) + ")";
      // The int unary form prints its own operator, giving for example "(!x)" or "(~x)".
      if (auto* n = dynamic_cast<IntUnaryExprNode*>(node))
         return "(" + opText(n->op) + render(n->expr) + ")";
      if (auto* n = dynamic_cast<ConditionalExprNode*>(node))
         return "(" + render(n->testExpr) + " ? " + render(n->trueExpr) + " : " + render(n->falseExpr) + ")";
      if (auto* n = dynamic_cast<AssignExprNode*>(node))
      {
         std::string target = n->varName;
         if (n->arrayIndex)
            target += "[" + render(n->arrayIndex) + "]";
         return "(" + target + " = " + render(n->expr) + ")";
      }
      if (auto* n = dynamic_cast<AssignOpExprNode*>(node))
      {
         std::string target = n->varName;
         if (n->arrayIndex)
            target += "[" + render(n->arrayIndex) + "]";
         return "(" + target + " " + opText(n->op) + "= " + render(n->expr) + ")";
      }
      if (auto* n = dynamic_cast<SlotAccessNode*>(node))
      {
         std::string text = render(n->objectExpr) + "." + n->slotName;
         return n->arrayExpr ? text + "[" + render(n->arrayExpr) + "]" : text;
      }
      if (auto* n = dynamic_cast<SlotAssignNode*>(node))
      {
         // Only the plain slot assignment allows a missing object, printing just the slot name.
         // The access and compound-assign forms always render objectExpr, so a null one would show
         // as "null.".
         std::string text = (n->objectExpr ? render(n->objectExpr) + "." : std::string()) + n->slotName;
         if (n->arrayExpr)
            text += "[" + render(n->arrayExpr) + "]";
         return "(" + text + " = " + render(n->valueExpr) + ")";
      }
      if (auto* n = dynamic_cast<SlotAssignOpNode*>(node))
      {
         std::string text = render(n->objectExpr) + "." + n->slotName;
         if (n->arrayExpr)
            text += "[" + render(n->arrayExpr) + "]";
         return "(" + text + " " + opText(n->op) + "= " + render(n->valueExpr) + ")";
      }
      if (auto* n = dynamic_cast<FuncCallExprNode*>(node))
      {
         // In a method call the first argument is the receiver. It is rendered before the dot, and
         // only the chain after it becomes the argument list. This reads args->next, so the node
         // must carry at least the receiver.
         if (n->callType == Compiler::MethodCall)
            return render(n->args) + "." + n->funcName + "(" +
                   renderList(static_cast<ExprNode*>(n->args->next)) + ")";
         std::string prefix = n->nameSpace ? std::string(n->nameSpace) + "::" : std::string();
         return prefix + n->funcName + "(" + renderList(n->args) + ")";
      }
      if (auto* n = dynamic_cast<ObjectDeclNode*>(node))
      {
         // structDecl chooses "datablock" over "new". A missing class or object name expression
         // shows as "null" through render.
         std::string text = std::string(n->structDecl ? "datablock " : "new ") + render(n->classNameExpr) + "(" +
                            render(n->objectNameExpr);
         if (n->parentObject)
            text += " : " + std::string(n->parentObject);
         if (n->argList)
            text += ", " + renderList(n->argList);
         text += ")";
         // Braces appear only when there are slots or sub-objects; slots come first, and each item
         // is followed by ";".
         if (n->slotDecls || n->subObjects)
         {
            text += "{";
            for (StmtNode* slot = n->slotDecls; slot; slot = slot->next)
               text += render(slot) + ";";
            for (StmtNode* child = n->subObjects; child; child = child->next)
               text += render(child) + ";";
            text += "}";
         }
         return text;
      }
      if (dynamic_cast<BreakStmtNode*>(node))
         return "break";
      if (dynamic_cast<ContinueStmtNode*>(node))
         return "continue";
      if (auto* n = dynamic_cast<ReturnStmtNode*>(node))
         return n->value ? "return " + render(n->value) : "return";
      if (auto* n = dynamic_cast<IfStmtNode*>(node))
      {
         // The then-block is always braced, even when it is empty: "if x {}".
         std::string text = "if " + render(n->test) + " {" + renderStatements(n->ifBlock) + "}";
         if (n->elseBlock)
            text += " else {" + renderStatements(n->elseBlock) + "}";
         return text;
      }
      if (auto* n = dynamic_cast<LoopStmtNode*>(node))
      {
         // A do-loop prints its body before "while", mirroring the script order.
         if (n->isDoLoop)
            return "do {" + renderStatements(n->loopBlock) + "} while " + render(n->testExpr);
         // Every other loop uses one shape, with an absent init or end expression left blank, so a
         // while-loop reads "loop(; test; ) {...}".
         return "loop(" + (n->initExpr ? render(n->initExpr) : std::string()) + "; " + render(n->testExpr) +
                "; " + (n->endLoopExpr ? render(n->endLoopExpr) : std::string()) + ") {" +
                renderStatements(n->loopBlock) + "}";
      }
      if (auto* n = dynamic_cast<FunctionDeclStmtNode*>(node))
      {
         std::string text = "function ";
         if (n->package)
            text += "[" + std::string(n->package) + "] ";
         if (n->nameSpace)
            text += std::string(n->nameSpace) + "::";
         text += std::string(n->fnName) + "(" + renderList(n->args) + ") {" + renderStatements(n->stmts) + "}";
         return text;
      }
      return "?";
   }

   // Puts ", " before every item but the first; an empty chain gives "".
   inline std::string renderList(ExprNode* list)
   {
      std::string text;
      // walk is a StmtNode* because next is declared with that type; render's dynamic_cast still
      // finds the expression kind.
      for (StmtNode* walk = list; walk; walk = walk->next)
         text += (text.empty() ? "" : ", ") + render(walk);
      return text;
   }

   // Every statement, the last included, is followed by ";", so two statements give "a;b;" and
   // none give "".
   inline std::string renderStatements(StmtNode* list)
   {
      std::string text;
      for (StmtNode* walk = list; walk; walk = walk->next)
         text += render(walk) + ";";
      return text;
   }

   // Parses text and renders its top-level statements; "ERROR" after a
   // syntax error.
   inline std::string parseAndRender(const char* text)
   {
      const int result = parse(text);
      // Either a nonzero parser result or the compiler's syntax error flag yields "ERROR"; the
      // tree is rendered only when both are clear.
      if (result != 0 || Compiler::getSyntaxError())
         return "ERROR";
      return renderStatements(Compiler::getStatementList());
   }
}

#endif
