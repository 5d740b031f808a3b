#ifndef GUI_UTILITY_MESSAGEVECTOR_H
#define GUI_UTILITY_MESSAGEVECTOR_H

// An ordered list of tagged text lines (a chat log) that tells its
// spectators of every line inserted or deleted and of its own removal.

#include "console/simObject.h"
#include "core/tVector.h"

class MessageVector : public SimObject
{
   typedef SimObject Parent;

public:
   enum MessageCode
   {
      LineInserted = 0,   // a line now exists at the index
      LineDeleted = 1,    // the line that was at the index is gone
      VectorDeletion = 2, // the vector is being removed (index 0)
   };
   typedef void (*SpectatorCallback)(void* opaque, S32 message, S32 index);

   struct MessageLine
   {
      char* message; // owned copy
      S32 messageTag;
   };

   MessageVector();
   ~MessageVector() override;

   DeclareConsoleClass(MessageVector);

   void onRemove() override;

   // position <= line count.
   virtual void insertLine(U32 position, const char* text, S32 tag);
   // position < line count.
   virtual void deleteLine(U32 position);

   // Replays a LineInserted for every line to a new spectator; returns its
   // place in the list.
   S32 registerSpectator(SpectatorCallback callback, void* opaque);
   void unregisterSpectator(void* opaque);

   U32 getNumLines() const { return mMessageLines.size(); }
   const MessageLine& getLine(U32 index) const { return mMessageLines[index]; }
   // Writes the header (when given), the count, then "tag text" per line with
   // escapes expanded.
   void dump(const char* fileName, const char* header);

private:
   struct SpectatorRef
   {
      SpectatorCallback callback;
      void* key;
   };

   void notify(S32 message, S32 index);

   Vector<MessageLine> mMessageLines;
   Vector<SpectatorRef> mSpectators;
};

#endif
