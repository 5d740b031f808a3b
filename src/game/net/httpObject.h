#ifndef GAME_NET_HTTPOBJECT_H
#define GAME_NET_HTTPOBJECT_H

// One HTTP GET or POST per connection: "get" or "post" connects, the
// request goes out once connected, and the response body reaches scripts
// line by line ("onLine"), chunked transfer encoding decoded.

#include <string>

#include "game/net/tcpObject.h"

class HTTPObject : public TCPObject
{
   typedef TCPObject Parent;

public:
   enum ParseState
   {
      ParseStatusLine = 0,
      ParseHeaders = 1,
      ParseChunkSize = 2,
      ParseBody = 3,
      ParseDone = 4,
   };

   enum
   {
      // Longest encoded request path; a longer one is not sent.
      MaxEncodedPath = 8189,
   };

   HTTPObject();

   DeclareConsoleClass(HTTPObject);

   U32 onReceive(U8* buffer, U32 bufferLength) override;
   bool onLine(const char* line) override;
   void onConnected() override;
   void onConnectFailed() override;
   void onDisconnect() override;

   // query may be null (none).
   void get(const char* address, const char* uri, const char* query);
   // An empty query counts as none.
   void post(const char* address, const char* uri, const char* query, const char* body);

   S32 getParseState() const { return mParseState; }

   // Percent-encodes a request path; false when the result would be longer
   // than MaxEncodedPath characters.
   static bool encodePath(const char* path, std::string* encoded);
   // The hexadecimal size at the start of a chunk size line (up to the first
   // character that is not a hex digit); false above 2^31 - 1.
   static bool parseChunkSize(const char* line, S32* size);

private:
   // Drops the request texts of the last exchange.
   void clearRequest();

   S32 mParseState;
   bool mChunked;
   S32 mChunkRemaining;
   std::string mHost;
   std::string mUri;
   std::string mQuery;
   bool mHasQuery;
   std::string mPostBody;
   bool mHasPostBody;
   // The partial line set aside while a chunk size line is read.
   std::string mSavedLine;
};

#endif
