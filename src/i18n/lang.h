#ifndef I18N_LANG_H
#define I18N_LANG_H

// Language tables: translatable texts named by number. A table holds one
// string file per language; lookups try the current language, then the
// default one.
//
// Language file: a sequence of strings, each a U8 length followed by that
// many bytes (no terminator), up to the end of the file; the first string
// has id 0.

#include "console/simObject.h"
#include "core/tVector.h"

class Stream;

class LangFile
{
public:
   explicit LangFile(const char* langName = nullptr);
   virtual ~LangFile();
   LangFile(const LangFile&) = delete;
   LangFile& operator=(const LangFile&) = delete;

   // Through the resource manager; false when the file is unknown.
   bool load(const char* path);
   // Reads strings to the end of the stream; a string cut off by the end is
   // dropped.
   bool load(Stream* stream);

   U32 addString(const char* text);
   // Null for id -1 or an id past the end.
   const char* getString(U32 id) const;
   U32 getNumStrings() const { return mStringTable.size(); }

   void setLangName(const char* name);
   void setLangFile(const char* path);
   const char* getLangName() const { return mLangName; }
   const char* getLangFile() const { return mLangFile; }

   bool isLoaded() const { return !mStringTable.empty(); }
   // Loads the strings from the file when they are not loaded.
   bool activateLanguage();
   // Drops the strings of a language that can read them again from its file.
   void deactivateLanguage();
   void freeTable();

private:
   Vector<char*> mStringTable;
   char* mLangName;
   char* mLangFile;
};

class LangTable : public SimObject
{
   typedef SimObject Parent;

public:
   LangTable();
   ~LangTable() override;

   DeclareConsoleClass(LangTable);

   S32 addLanguage(LangFile* lang);
   // -1 when the resource manager does not know the file.
   S32 addLanguage(const char* path, const char* name = nullptr);

   const char* lookupString(U32 id) const;

   void setDefaultLanguage(S32 index);
   void setCurrentLanguage(S32 index);
   S32 getDefaultLanguage() const { return mDefaultLang; }
   S32 getCurrentLanguage() const { return mCurrentLang; }
   S32 getNumLang() const { return S32(mLangTable.size()); }
   const LangFile* getLangFile(S32 index) const;

   // The table whose id is in the script variable "I18N::" + name (letters
   // and digits kept, other runs of characters turned into one '_').
   static LangTable* findByVariable(const char* name);
   // The variable name findByVariable reads; buffer holds 256 bytes.
   static void makeVariableName(const char* name, char* buffer);

private:
   bool isValidIndex(S32 index) const { return index >= 0 && index < S32(mLangTable.size()); }

   Vector<LangFile*> mLangTable;
   S32 mDefaultLang;
   S32 mCurrentLang;
};

#endif
