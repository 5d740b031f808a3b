// Scanner of the main script grammar: the shared scanner core with "/*"
// comments and the keywords below. Its syntax errors also go to
// $ScriptError.

#include "console/scriptScanner.h"

#include "console/scannerCore.h"

#include "console/scriptGrammarParser.h"

namespace
{
   // Traits that ScannerCore is instantiated with: the core takes the token ids, the operator and
   // keyword tables and the comment and error flags from this struct at compile time.
   struct ScriptTokens
   {
      using Value = CSSTYPE;

      // Maps the scanner core's generic token kinds onto the ids that the generated parser
      // defines.
      static constexpr S32 STRING = tokSTRING;
      static constexpr S32 TAGGEDSTRING = tokTAGGEDSTRING;
      static constexpr S32 INTEGER = tokINTEGER;
      static constexpr S32 FLOAT = tokFLOAT;
      static constexpr S32 SWITCHSTR = tokSWITCHSTR;
      static constexpr S32 CONCAT = tokCONCAT;
      static constexpr S32 IDENT = tokIDENT;
      static constexpr S32 VAR = tokVAR;
      static constexpr S32 ILLEGAL = tokILLEGAL;

      // Longest first, so that the first match is the longest.
      static constexpr ScanWord MultiCharOperators[] = {
         {"!$=", tokSTRNE},       {"<<=", tokSHLASN},      {">>=", tokSHRASN},     {"==", tokEQ},
         {"!=", tokNE},           {">=", tokGE},           {"<=", tokLE},          {"&&", tokANDAND},
         {"||", tokOROR},         {"::", tokCOLONCOLON},   {"--", tokMINUSMINUS},  {"++", tokPLUSPLUS},
         {"$=", tokSTREQ},        {"<<", tokSHL},          {">>", tokSHR},         {"+=", tokPLUSASN},
         {"-=", tokMINUSASN},     {"*=", tokMULASN},       {"/=", tokDIVASN},      {"%=", tokMODASN},
         {"&=", tokANDASN},       {"^=", tokXORASN},       {"|=", tokORASN},
      };

      static constexpr ScanWord Keywords[] = {
         {"break", tokBREAK},       {"case", tokCASE},         {"continue", tokCONTINUE},
         {"datablock", tokDATABLOCK}, {"default", tokDEFAULT}, {"do", tokDO},
         {"else", tokELSE},         {"for", tokFOR},           {"function", tokFUNCTION},
         {"if", tokIF},             {"namespace", tokNAMESPACE}, {"new", tokNEW},
         {"or", tokCASEOR},         {"package", tokPACKAGE},   {"return", tokRETURN},
         {"switch", tokSWITCH},     {"while", tokWHILE},
      };

      // Compile-time constants, so the core chooses its comment handling and error mirroring when
      // it is built, not on each call.
      static constexpr bool RemComments = false;
      static constexpr bool BlockComments = true;
      static constexpr bool SetsScriptError = true;

      // The core reports errors through CSerror, which goes back to gScanner.reportSyntaxError.
      // Errors the core finds therefore take the same path as errors the parser reports.
      static void syntaxError(const char* message) { CSerror(message); }
   };

   // One file-scope scanner serves every entry point below; its buffer, file name and line persist
   // from one call to the next.
   ScannerCore<ScriptTokens> gScanner;
}

// The generated parser calls this for each token; it answers the token id and fills value for
// tokens that carry data.
int CSlex(CSSTYPE* value)
{
   return gScanner.lex(value);
}

void CSerror(const char* message)
{
   gScanner.reportSyntaxError(message);
}

// Must be called before CSparse, because CSlex reads only the buffer set here.
void CSsetScanBuffer(const char* text, const char* fileName)
{
   gScanner.setBuffer(text, fileName);
}

void CSrestart(void*) {}

const char* CSgetCurrentFile()
{
   // Reports the scanner's state at the moment of the call, so an error raised during CSparse
   // names the file being scanned.
   return gScanner.fileName();
}

S32 CSgetCurrentLine()
{
   return gScanner.line();
}
