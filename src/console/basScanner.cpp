// Scanner of the second script grammar: the shared scanner core with these
// differences from the main grammar: "rem" followed by a blank or tab starts
// a comment to the end of the line, there is no "/*" comment, syntax errors
// leave $ScriptError alone, and the keyword set differs ("sub" is
// "function", "begin" is "do", "then" and "end" close blocks, "cfor", "to"
// and "step" are reserved, "namespace" is an ordinary word).

#include "console/basScanner.h"

#include "console/consoleParser.h"
#include "console/scannerCore.h"

#include "console/basGrammarParser.h"

namespace
{
   struct BasTokens
   {
      using Value = BASSTYPE;

      static constexpr S32 STRING = basTokSTRING;
      static constexpr S32 TAGGEDSTRING = basTokTAGGEDSTRING;
      static constexpr S32 INTEGER = basTokINTEGER;
      static constexpr S32 FLOAT = basTokFLOAT;
      static constexpr S32 SWITCHSTR = basTokSWITCHSTR;
      static constexpr S32 CONCAT = basTokCONCAT;
      static constexpr S32 IDENT = basTokIDENT;
      static constexpr S32 VAR = basTokVAR;
      static constexpr S32 ILLEGAL = basTokILLEGAL;

      // Longest first, so that the first match is the longest.
      static constexpr ScanWord MultiCharOperators[] = {
         {"!$=", basTokSTRNE},     {"<<=", basTokSHLASN},       {">>=", basTokSHRASN},
         {"==", basTokEQ},         {"!=", basTokNE},            {">=", basTokGE},
         {"<=", basTokLE},         {"&&", basTokANDAND},        {"||", basTokOROR},
         {"::", basTokCOLONCOLON}, {"--", basTokMINUSMINUS},    {"++", basTokPLUSPLUS},
         {"$=", basTokSTREQ},      {"<<", basTokSHL},           {">>", basTokSHR},
         {"+=", basTokPLUSASN},    {"-=", basTokMINUSASN},      {"*=", basTokMULASN},
         {"/=", basTokDIVASN},     {"%=", basTokMODASN},        {"&=", basTokANDASN},
         {"^=", basTokXORASN},     {"|=", basTokORASN},
      };

      static constexpr ScanWord Keywords[] = {
         {"begin", basTokDO},         {"break", basTokBREAK},     {"case", basTokCASE},
         {"cfor", basTokCFOR},        {"continue", basTokCONTINUE}, {"datablock", basTokDATABLOCK},
         {"default", basTokDEFAULT},  {"do", basTokDO},           {"else", basTokELSE},
         {"end", basTokEND},          {"for", basTokFOR},         {"function", basTokFUNCTION},
         {"if", basTokIF},            {"new", basTokNEW},         {"or", basTokCASEOR},
         {"package", basTokPACKAGE},  {"return", basTokRETURN},   {"step", basTokSTEP},
         {"sub", basTokFUNCTION},     {"switch", basTokSWITCH},   {"then", basTokTHEN},
         {"to", basTokTO},            {"while", basTokWHILE},
      };

      static constexpr bool RemComments = true;
      static constexpr bool BlockComments = false;
      static constexpr bool SetsScriptError = false;

      static void syntaxError(const char* message) { BASerror(message); }
   };

   ScannerCore<BasTokens> gScanner;
}

int BASlex(BASSTYPE* value)
{
   return gScanner.lex(value);
}

void BASerror(const char* message)
{
   gScanner.reportSyntaxError(message);
}

void BASsetScanBuffer(const char* text, const char* fileName)
{
   gScanner.setBuffer(text, fileName);
}

void BASrestart(void*) {}

const char* BASgetCurrentFile()
{
   return gScanner.fileName();
}

S32 BASgetCurrentLine()
{
   return gScanner.line();
}

bool registerSecondScriptParser()
{
   // A second call finds the record already in place.
   const ConsoleParser* existing = ConsoleParser::getParserForFile("x.bas");
   if (existing && existing->parse == BASparse)
      return true;
   return ConsoleParser::addScriptParser("bas", BASgetCurrentFile, BASgetCurrentLine, BASparse, BASrestart,
                                         BASsetScanBuffer, false);
}
