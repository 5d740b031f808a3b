/*
 * Keeps an ordered list of tagged text lines, each an owned copy, and reports every change to
 * registered spectators through one callback that takes a code and a line index. Notices go out
 * after the list has changed, so a spectator can read the line at that index. A new spectator gets
 * an insertion for each existing line, and a leaving one gets a deletion for each, from last to
 * first, so a spectator can mirror the list from notices alone. Removal from the simulation
 * reports all lines deleted, then the vector's deletion, and forgets every spectator.
 */
#include "gui/utility/messageVector.h"

#include "console/console.h"
#include "console/simBase.h"
#include "core/fileObject.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

#include <cstring>

ImplementConsoleClass(MessageVector);
ConsoleClassDoc(MessageVector,
                "An ordered list of text lines, each with a tag number, such as a chat log. "
                "GuiMessageVectorCtrl controls attached to it show its lines and follow every change.");

MessageVector::MessageVector() = default;

MessageVector::~MessageVector()
{
   // Each text was allocated with new[] in insertLine and is owned by its line.
   for (MessageLine& line : mMessageLines)
      delete[] line.message;
}

void MessageVector::notify(S32 message, S32 index)
{
   // A spectator may unregister while being told; walk a copy.
   const Vector<SpectatorRef> spectators = mSpectators;
   for (const SpectatorRef& spectator : spectators)
      spectator.callback(spectator.key, message, index);
}

void MessageVector::insertLine(U32 position, const char* text, S32 tag)
{
   // A position equal to the size appends; anything beyond that is dropped without a message.
   if (position > mMessageLines.size()) return;
   if (!text) text = "";
   const size_t length = std::strlen(text);
   MessageLine line;
   // The copy includes the terminator, so callers may free or reuse their own text.
   line.message = new char[length + 1];
   std::memcpy(line.message, text, length + 1);
   line.messageTag = tag;
   mMessageLines.insert(position, line);
   // The notice comes after the insert, so a spectator reading line position sees the new text.
   notify(LineInserted, S32(position));
}

void MessageVector::deleteLine(U32 position)
{
   if (position >= mMessageLines.size()) return;
   // The text is freed and the entry removed before spectators hear of it.
   delete[] mMessageLines[position].message;
   mMessageLines.erase(position);
   notify(LineDeleted, S32(position));
}

S32 MessageVector::registerSpectator(SpectatorCallback callback, void* opaque)
{
   // Registering the same key again returns its existing slot with no replay.
   for (U32 i = 0; i < mSpectators.size(); i++)
      if (mSpectators[i].key == opaque) return S32(i);
   mSpectators.push_back(SpectatorRef{callback, opaque});
   // The replay goes from index 0 upward, so each insertion lands at the end of the spectator's
   // parallel list.
   for (U32 i = 0; i < mMessageLines.size(); i++)
      callback(opaque, LineInserted, S32(i));
   return S32(mSpectators.size() - 1);
}

void MessageVector::unregisterSpectator(void* opaque)
{
   for (U32 i = 0; i < mSpectators.size(); i++)
   {
      if (mSpectators[i].key != opaque) continue;
      const SpectatorRef spectator = mSpectators[i];
      // Deletions go from last to first, so every reported index is still valid in the spectator's
      // list; the entry is erased only after the replay.
      for (S32 line = S32(mMessageLines.size()) - 1; line >= 0; line--)
         spectator.callback(spectator.key, LineDeleted, line);
      mSpectators.erase(i);
      return;
   }
   Con::errorf("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!");
}

void MessageVector::onRemove()
{
   // Spectators are told of every line going, last to first, then of the deletion itself with
   // index 0; the texts are freed later in the destructor.
   for (S32 line = S32(mMessageLines.size()) - 1; line >= 0; line--)
      notify(LineDeleted, line);
   notify(VectorDeletion, 0);
   mSpectators.clear();
   Parent::onRemove();
}

void MessageVector::dump(const char* fileName, const char* header)
{
   const char* name = getName();
   Con::printf("Dumping message vector %s to %s...", name ? name : "", fileName);
   FileObject file;
   // If the file cannot be opened, only the console message is written.
   if (!file.openForWrite(fileName)) return;
   if (header) file.writeLine(header);
   char count[16];
   dSprintf(count, sizeof(count), "%u", mMessageLines.size());
   file.writeLine(count);
   Vector<char> escaped;
   for (const MessageLine& line : mMessageLines)
   {
      const size_t length = std::strlen(line.message);
      // An escape is at most four bytes; the tag and its blank need 12 more.
      escaped.setSize(U32(4 * length + 16));
      // A limit of 13 fits "-2147483648 " plus the terminator; the escaped text is written right
      // after the prefix that was printed.
      const S32 prefix = dSprintf(escaped.address(), 13, "%d ", line.messageTag);
      Con::expandEscape(escaped.address() + prefix, line.message);
      file.writeLine(escaped.address());
   }
   file.close();
}

// ---------------------------------------------------------------------------
// Console methods

ConsoleMethod(MessageVector, clear, void, 2, 2, "Clear the message vector.")
{
   // Deleting from the back means each notice names the current last line.
   while (object->getNumLines() > 0)
      object->deleteLine(object->getNumLines() - 1);
}

ConsoleMethod(MessageVector, pushBackLine, void, 4, 4,
              "(string msg, int tag=0)Push a line onto the back of the list.")
{
   // This form requires the tag argument, whereas pushFrontLine and insertLine default it to 0.
   object->insertLine(object->getNumLines(), argv[2], dAtoi(argv[3]));
}

ConsoleMethod(MessageVector, popBackLine, bool, 2, 2,
              "()Pop a line from the back of the list; destroys the line.")
{
   if (object->getNumLines() == 0)
   {
      Con::errorf("MessageVector::popBackLine(): underflow");
      return false;
   }
   object->deleteLine(object->getNumLines() - 1);
   return true;
}

ConsoleMethod(MessageVector, pushFrontLine, void, 3, 4,
              "(string msg, int tag=0)Push a line onto the front of the vector.")
{
   object->insertLine(0, argv[2], argc > 3 ? dAtoi(argv[3]) : 0);
}

ConsoleMethod(MessageVector, popFrontLine, bool, 2, 2,
              "Pop a line from the front of the vector, destroying the line.")
{
   if (object->getNumLines() == 0)
   {
      Con::errorf("MessageVector::popFrontLine(): underflow");
      return false;
   }
   object->deleteLine(0);
   return true;
}

ConsoleMethod(MessageVector, insertLine, bool, 4, 5,
              "(int insertPos, string msg, int tag=0)Insert a new line into the vector at the specified "
              "position.")
{
   // A negative position becomes a large unsigned value and fails the range check, returning
   // false.
   const U32 position = U32(dAtoi(argv[2]));
   if (position > object->getNumLines()) return false;
   object->insertLine(position, argv[3], argc > 4 ? dAtoi(argv[4]) : 0);
   return true;
}

ConsoleMethod(MessageVector, deleteLine, bool, 3, 3,
              "(int deletePos)Delete the line at the specified position.")
{
   const U32 position = U32(dAtoi(argv[2]));
   if (position >= object->getNumLines()) return false;
   object->deleteLine(position);
   return true;
}

ConsoleMethod(
    MessageVector, dump, void, 3, 4,
    "(string filename, string header=NULL)Dump the message vector to a file, optionally prefixing a "
    "header.")
{
   object->dump(argv[2], argc > 3 ? argv[3] : nullptr);
}

ConsoleMethod(MessageVector, getNumLines, S32, 2, 2, "Get the number of lines in the vector.")
{
   return S32(object->getNumLines());
}

ConsoleMethod(
    MessageVector, getLineTextByTag, const char*, 3, 3,
    "(int tag)Scan through the lines in the vector, returning the first line that has a matching tag.")
{
   const S32 tag = dAtoi(argv[2]);
   for (U32 i = 0; i < object->getNumLines(); i++)
      if (object->getLine(i).messageTag == tag) return object->getLine(i).message;
   return "";
}

ConsoleMethod(
    MessageVector, getLineIndexByTag, S32, 3, 3,
    "(int tag)Scan through the vector, returning the line number of the first line that matches the "
    "specified tag; else returns -1 if no match was found.")
{
   const S32 tag = dAtoi(argv[2]);
   for (U32 i = 0; i < object->getNumLines(); i++)
      if (object->getLine(i).messageTag == tag) return S32(i);
   return -1;
}

ConsoleMethod(MessageVector, getLineText, const char*, 3, 3, "(int line)Get the text at a specified line.")
{
   const U32 line = U32(dAtoi(argv[2]));
   if (line >= object->getNumLines())
   {
      Con::errorf("MessageVector::getLineText(con): out of bounds line");
      return "";
   }
   return object->getLine(line).message;
}

ConsoleMethod(MessageVector, getLineTag, S32, 3, 3, "(int line)Get the tag of a specified line.")
{
   const U32 line = U32(dAtoi(argv[2]));
   if (line >= object->getNumLines())
   {
      Con::errorf("MessageVector::getLineTag(con): out of bounds line");
      return 0;
   }
   return object->getLine(line).messageTag;
}
