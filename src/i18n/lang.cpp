/*
 * Keeps numbered translatable strings for each language and picks the text a script asks for. A
 * LangFile owns a table of heap copies read from a length-prefixed file through the resource
 * manager, and it remembers that file so it can free the strings and read them again. A LangTable
 * owns its LangFiles and tracks a default index and a current index. A language is loaded when it
 * becomes either one, and lookups try the current language before the default. Console methods
 * wrap these calls, and one table id can be marked as the core table for scripts to fetch.
 */
#include "i18n/lang.h"

#include <cstring>

#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(LangTable);
ConsoleClassDoc(LangTable,
                "Translatable texts named by number: one string file per language, added with addLanguage; "
                "getString looks a text up in the current language and falls back to the default one.");

namespace
{
   // The core table, kept by id so a deleted table is simply not found.
   SimObjectId gCoreLangTableId = 0;

   // Returns a new[] copy that the owner frees with delete[]. Null stays null, so an unset name or
   // path is kept as absent.
   char* copyText(const char* text)
   {
      if (!text)
         return nullptr;
      char* copy = new char[std::strlen(text) + 1];
      std::strcpy(copy, text);
      return copy;
   }
}

// ---- LangFile ----

LangFile::LangFile(const char* langName)
   : mLangName(copyText(langName)),
     mLangFile(nullptr)
{
}

// The strings, the name and the path are all owned copies, so each one is freed here.
LangFile::~LangFile()
{
   freeTable();
   delete[] mLangName;
   delete[] mLangFile;
}

bool LangFile::load(const char* path)
{
   if (!gResourceManager || !path)
      return false;
   Stream* stream = gResourceManager->openStream(path);
   if (!stream)
      return false;
   // The result reports only whether the stream opened, not how many strings were read.
   load(stream);
   gResourceManager->closeStream(stream);
   return true;
}

bool LangFile::load(Stream* stream)
{
   // A second load replaces the table instead of appending to it, so ids start again at 0.
   freeTable();
   // The end is found from the stream's size where it has one; a string cut
   // off by the end is dropped.
   const bool sized = stream->hasCapability(Stream::CanPosition);
   const U32 size = sized ? stream->getStreamSize() : 0;
   // When the stream has no size, the loop ends only when a length byte cannot be read.
   for (;;)
   {
      if (sized && stream->getPosition() >= size)
         break;
      U8 length = 0;
      if (!stream->read(&length) || stream->getStatus() == Stream::StatusIoError)
         break;
      char text[256];
      // For example, if 3 bytes remain and the length byte says 10, the string is dropped and
      // reading stops.
      if (sized && size - stream->getPosition() < length)
         break;
      if (length && !stream->read(length, text))
         break;
      // A U8 length is at most 255, so the terminator always fits in the 256-byte buffer.
      text[length] = 0;
      addString(text);
   }
   return true;
}

U32 LangFile::addString(const char* text)
{
   // Null is stored as an empty string, so every id maps to readable text. Ids follow insertion
   // order, and the first string gets id 0.
   mStringTable.push_back(copyText(text ? text : ""));
   return mStringTable.size() - 1;
}

const char* LangFile::getString(U32 id) const
{
   if (id == U32(-1) || id >= mStringTable.size())
      return nullptr;
   return mStringTable[id];
}

void LangFile::setLangName(const char* name)
{
   delete[] mLangName;
   mLangName = copyText(name);
}

void LangFile::setLangFile(const char* path)
{
   delete[] mLangFile;
   mLangFile = copyText(path);
}

// A filled table is kept as it is. Otherwise the strings are read from the remembered path, and a
// language with neither strings nor a path cannot be activated. A file with no strings leaves the
// table empty, so that file is read again on every activation.
bool LangFile::activateLanguage()
{
   if (isLoaded())
      return true;
   if (mLangFile)
      return load(mLangFile);
   return false;
}

void LangFile::deactivateLanguage()
{
   // A language built without a file could not get its strings back.
   if (mLangFile && isLoaded())
      freeTable();
}

void LangFile::freeTable()
{
   for (char* text : mStringTable)
      delete[] text;
   mStringTable.clear();
}

// ---- LangTable ----

LangTable::LangTable()
   : mDefaultLang(-1),
     mCurrentLang(-1)
{
}

LangTable::~LangTable()
{
   // A later object may get the same id (after the simulation restarts):
   // it must not become the core table by chance.
   if (getId() != 0 && gCoreLangTableId == getId())
      gCoreLangTableId = 0;
   for (LangFile* lang : mLangTable)
      delete lang;
   mLangTable.clear();
}

S32 LangTable::addLanguage(LangFile* lang)
{
   mLangTable.push_back(lang);
   const S32 index = S32(mLangTable.size()) - 1;
   // The first language added becomes both the default and the current language. If it cannot be
   // activated, the index stays -1 and the next language added gets the same chance.
   if (mDefaultLang == -1)
      setDefaultLanguage(index);
   if (mCurrentLang == -1)
      setCurrentLanguage(index);
   return index;
}

S32 LangTable::addLanguage(const char* path, const char* name)
{
   if (!path || !gResourceManager || !gResourceManager->find(path))
      return -1;
   // Here the file is only checked to exist. Its strings are read when the language becomes the
   // default or the current one.
   LangFile* lang = new LangFile(name);
   lang->setLangFile(path);
   return addLanguage(lang);
}

const LangFile* LangTable::getLangFile(S32 index) const
{
   return isValidIndex(index) ? mLangTable[index] : nullptr;
}

// Example: with current 1 and default 0, an id missing from language 1 is looked up in language 0.
// When both are the same index, it is searched only once.
const char* LangTable::lookupString(U32 id) const
{
   if (isValidIndex(mCurrentLang))
      if (const char* text = mLangTable[mCurrentLang]->getString(id))
         return text;
   if (isValidIndex(mDefaultLang) && mDefaultLang != mCurrentLang)
      return mLangTable[mDefaultLang]->getString(id);
   return nullptr;
}

void LangTable::setDefaultLanguage(S32 index)
{
   // An index whose strings cannot be loaded is ignored, and the old default stays. The previous
   // default is then released unless it is the new index, and deactivateLanguage keeps any
   // language built without a file.
   if (!isValidIndex(index) || !mLangTable[index]->activateLanguage())
      return;
   if (isValidIndex(mDefaultLang) && mDefaultLang != index)
      mLangTable[mDefaultLang]->deactivateLanguage();
   mDefaultLang = index;
}

static const char* textOrEmpty(const char* text)
{
   return text ? text : "";
}

void LangTable::setCurrentLanguage(S32 index)
{
   if (!isValidIndex(index) || !mLangTable[index]->activateLanguage())
      return;
   LangFile* lang = mLangTable[index];
   Con::printf("Language %s [%s] activated.", textOrEmpty(lang->getLangName()), textOrEmpty(lang->getLangFile()));
   // The old current language is kept when it is also the default, because lookups still fall back
   // to it.
   if (isValidIndex(mCurrentLang) && mCurrentLang != mDefaultLang && mCurrentLang != index)
   {
      LangFile* previous = mLangTable[mCurrentLang];
      previous->deactivateLanguage();
      Con::printf("Language %s [%s] deactivated.", textOrEmpty(previous->getLangName()),
                  textOrEmpty(previous->getLangFile()));
   }
   mCurrentLang = index;
}

void LangTable::makeVariableName(const char* name, char* buffer)
{
   // Capping at 255 keeps index 255 free for the terminator. The prefix writes six characters
   // first, so buffer[length - 1] never reads before the buffer. Example: "English (US)" becomes
   // "I18N::English_US_".
   const U32 limit = 255;
   U32 length = 0;
   const char* prefix = "I18N::";
   while (*prefix && length < limit)
      buffer[length++] = *prefix++;
   for (; *name && length < limit; name++)
   {
      const char c = *name;
      const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (keep)
         buffer[length++] = c;
      else if (buffer[length - 1] != '_')
         buffer[length++] = '_';
   }
   buffer[length] = 0;
}

LangTable* LangTable::findByVariable(const char* name)
{
   if (!name)
      return nullptr;
   char variable[256];
   makeVariableName(name, variable);
   // A missing variable gives id 0. The cast yields null when that id names no LangTable.
   const S32 id = Con::getIntVariable(variable, 0);
   return dynamic_cast<LangTable*>(Sim::findObject(SimObjectId(id)));
}

// ---- console ----

ConsoleMethod(LangTable, addLanguage, S32, 3, 4, "(string filename, [string languageName])")
{
   char path[1024];
   // The script path is expanded first, and a path that cannot be expanded returns -1, just like
   // an unknown file.
   if (!Con::expandFilename(argv[2], path, sizeof(path)))
      return -1;
   return object->addLanguage(path, argc == 4 ? argv[3] : nullptr);
}

ConsoleMethod(LangTable, getString, const char*, 3, 3, "(string filename)")
{
   const char* text = object->lookupString(U32(Platform::stringToInt(argv[2])));
   if (!text)
      return "";
   // The text is copied into the console's return buffer. An unknown id gives an empty string.
   char* result = Con::getReturnBuffer(U32(std::strlen(text) + 1));
   std::strcpy(result, text);
   return result;
}

ConsoleMethod(LangTable, setDefaultLanguage, void, 3, 3, "(int language)")
{
   object->setDefaultLanguage(Platform::stringToInt(argv[2]));
}

ConsoleMethod(LangTable, setCurrentLanguage, void, 3, 3, "(int language)")
{
   object->setCurrentLanguage(Platform::stringToInt(argv[2]));
}

ConsoleMethod(LangTable, getCurrentLanguage, S32, 2, 2, "()")
{
   return object->getCurrentLanguage();
}

ConsoleMethod(LangTable, getLangName, const char*, 3, 3, "(int language)")
{
   const LangFile* lang = object->getLangFile(Platform::stringToInt(argv[2]));
   if (!lang || !lang->getLangName())
      return "";
   char* result = Con::getReturnBuffer(U32(std::strlen(lang->getLangName()) + 1));
   std::strcpy(result, lang->getLangName());
   return result;
}

ConsoleMethod(LangTable, getNumLang, S32, 2, 2, "()")
{
   return object->getNumLang();
}

ConsoleFunction(getCoreLangTable, S32, 1, 1, "()")
{
   // The stored id is looked up on each call, so a table deleted after it was set gives 0.
   LangTable* table = dynamic_cast<LangTable*>(Sim::findObject(gCoreLangTableId));
   return table ? S32(table->getId()) : 0;
}

ConsoleFunction(setCoreLangTable, void, 2, 2, "(LangTable)")
{
   LangTable* table = dynamic_cast<LangTable*>(Sim::findObject(argv[1]));
   if (!table)
   {
      Con::errorf("setCoreLangTable - Unable to find LanTable '%s'", argv[1]);
      return;
   }
   gCoreLangTableId = table->getId();
}
