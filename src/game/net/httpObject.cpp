/*
 * Runs one HTTP/1.1 GET or POST over its parent's line-based socket and passes the response body
 * on line by line. get or post stores the host, path, query and body, then starts the connect.
 * onConnected percent-encodes the path and sends the request, and onReceive hands the incoming
 * bytes to receiveLines, which calls onLine once per line. onLine is a state machine: it drops the
 * status line, reads headers up to the blank line and, for chunked answers, reads each size line
 * before letting that many body bytes through. mSavedLine and mPendingLine carry a line cut by a
 * chunk boundary over to the next chunk.
 */
#include "game/net/httpObject.h"

#include <cstdio>

#include "console/console.h"
#include "platform/platformString.h"
#include "console/consoleDoc.h"

ImplementConsoleClass(HTTPObject);
ConsoleClassDoc(
    HTTPObject,
    "A script object for one HTTP GET or POST: the response body reaches its onLine callback line by line.");

namespace
{
   // True for control bytes, bytes of 128 and up, and the listed punctuation; '/', '?' and '='
   // pass unchanged, so path and query separators stay as they are.
   bool needsEscape(U8 c)
   {
      if (c < 32 || c >= 128)
         return true;
      switch (c)
      {
      case ' ':
      case '"':
      case '#':
      case '$':
      case '%':
      case '&':
      case '\'':
      case '+':
      case '-':
      case '_':
      case '~':
         return true;
      default:
         return false;
      }
   }

   // Value of one hex digit in either case, or -1 so that callers stop at the first non-digit.
   S32 hexDigit(char c)
   {
      if (c >= '0' && c <= '9')
         return c - '0';
      if (c >= 'a' && c <= 'f')
         return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
         return c - 'A' + 10;
      return -1;
   }
}

HTTPObject::HTTPObject()
   : mParseState(ParseStatusLine),
     mChunked(false),
     mChunkRemaining(0),
     mHasQuery(false),
     mHasPostBody(false)
{
}

bool HTTPObject::encodePath(const char* path, std::string* encoded)
{
   // Each escaped byte becomes three characters, e.g. a space becomes "%20".
   static const char digits[] = "0123456789ABCDEF";
   encoded->clear();
   for (const U8* c = reinterpret_cast<const U8*>(path); *c; c++)
   {
      if (needsEscape(*c))
      {
         encoded->push_back('%');
         encoded->push_back(digits[*c >> 4]);
         encoded->push_back(digits[*c & 15]);
      }
      else
         encoded->push_back(char(*c));
      // Checked after each byte, so the function gives up as soon as the output passes
      // MaxEncodedPath and leaves the partial text in encoded.
      if (encoded->size() > size_t(MaxEncodedPath))
         return false;
   }
   return true;
}

bool HTTPObject::parseChunkSize(const char* line, S32* size)
{
   U32 value = 0;
   // Reads only the leading run of hex digits and stops at the first other byte, so "1a;ext" gives
   // 26 and a line with no leading digit gives 0.
   for (const char* c = line; hexDigit(*c) >= 0; c++)
   {
      value = value * 16 + U32(hexDigit(*c));
      if (value > 0x7fffffffu)
         return false;
   }
   *size = S32(value);
   return true;
}

// Post body, saved line and parse state are left alone; get resets those itself.
void HTTPObject::clearRequest()
{
   mHost.clear();
   mUri.clear();
   mQuery.clear();
   mHasQuery = false;
}

void HTTPObject::get(const char* address, const char* uri, const char* query)
{
   // Clears any earlier post body, so post has to set its body after this call.
   clearRequest();
   mPostBody.clear();
   mHasPostBody = false;
   mSavedLine.clear();
   mHost = address;
   mUri = uri;
   mHasQuery = query != nullptr;
   if (query)
      mQuery = query;
   // The request itself is built and sent later, in onConnected.
   connect(address);
}

// An empty query counts as none, so no "?" is added to the path.
void HTTPObject::post(const char* address, const char* uri, const char* query, const char* body)
{
   get(address, uri, query && query[0] ? query : nullptr);
   // The request goes out on the connected event, which comes later, so the
   // body may follow the connect.
   mPostBody = body;
   mHasPostBody = true;
}

void HTTPObject::onConnected()
{
   // self becomes null if the object is deleted during the parent's handler; after that no member
   // may be touched.
   SimObjectPtr<HTTPObject> self(this);
   Parent::onConnected();
   if (self.isNull())
      return;

   // Each connection parses a fresh answer, so no state from an earlier request carries over.
   mParseState = ParseStatusLine;
   mChunked = false;
   std::string path = mUri;
   // E.g. uri "/list" with query "a b" gives "/list?a%20b"; the '?' is not escaped.
   if (mHasQuery)
      path += "?" + mQuery;
   std::string encoded;
   if (!encodePath(path.c_str(), &encoded))
   {
      Con::errorf("HTTPObject::onConnected - the request path is longer than %d characters when encoded; nothing "
                  "sent.",
                  S32(MaxEncodedPath));
      callScript(1, "onSendError");
      return;
   }

   std::string request;
   // Content-length counts only the body; the trailing CRLF is sent after it.
   if (mHasPostBody)
   {
      request = "POST " + encoded + " HTTP/1.1\r\nHost: " + mHost +
                "\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: " +
                std::to_string(mPostBody.size()) + "\r\n\r\n" + mPostBody + "\r\n";
   }
   else
      request = "GET " + encoded + " HTTP/1.1\r\nHost: " + mHost + "\r\n\r\n";
   sendText(request);
}

void HTTPObject::onConnectFailed()
{
   clearRequest();
   Parent::onConnectFailed();
}

void HTTPObject::onDisconnect()
{
   clearRequest();
   Parent::onDisconnect();
}

U32 HTTPObject::onReceive(U8* buffer, U32 bufferLength)
{
   // Bytes that arrive after the socket is gone or the answer is done are reported as consumed and
   // dropped.
   if (getSocket() == InvalidSocket || mParseState == ParseDone)
      return bufferLength;

   SimObjectPtr<HTTPObject> self(this);
   // When the buffer reaches the end of the current chunk, only the chunk's remaining bytes are
   // passed on, so the next size line is not read as body; e.g. with 10 left and a 25-byte buffer,
   // 10 are passed and 15 stay unconsumed.
   if (mParseState == ParseBody && mChunked && bufferLength >= U32(mChunkRemaining))
   {
      const U32 consumed = receiveLines(buffer, U32(mChunkRemaining));
      if (self.isNull())
         return bufferLength;
      // receiveLines may consume fewer bytes than it is offered; the chunk only ends once all of
      // it is used.
      mChunkRemaining -= S32(consumed);
      if (mChunkRemaining == 0)
      {
         // The chunk ended inside a line: its start waits for the next chunk.
         mSavedLine.swap(mPendingLine);
         mPendingLine.clear();
         mParseState = ParseChunkSize;
      }
      return consumed;
   }

   const bool inChunk = mParseState == ParseBody && mChunked;
   const U32 consumed = receiveLines(buffer, bufferLength);
   if (self.isNull())
      return bufferLength;
   // Here the whole buffer lies inside the chunk, so everything consumed counts against it.
   if (inChunk)
      mChunkRemaining -= S32(consumed);
   return consumed;
}

bool HTTPObject::onLine(const char* line)
{
   switch (mParseState)
   {
   case ParseStatusLine:
      mParseState = ParseHeaders;
      return true;
   case ParseHeaders:
      // Only an exact, case-insensitive match of this header line turns on chunked mode; other
      // headers are ignored.
      if (Platform::stringCompareNoCase(line, "transfer-encoding: chunked") == 0)
         mChunked = true;
      else if (!line[0])
         mParseState = mChunked ? ParseChunkSize : ParseBody;
      return true;
   case ParseChunkSize:
   {
      // Blank lines here are the CRLF that ends the previous chunk's data.
      if (!line[0])
         return true;
      S32 size = 0;
      if (!parseChunkSize(line, &size))
      {
         // A size no S32 holds cannot be trusted: the answer is dropped.
         Con::errorf("HTTPObject::onLine - chunk size '%.32s' is too large; connection closed.", line);
         mSavedLine.clear();
         mPendingLine.clear();
         mParseState = ParseDone;
         disconnect();
         SimObjectPtr<HTTPObject> self(this);
         onDisconnect();
         // onDisconnect may delete the object; false then tells the caller to stop using it.
         return !self.isNull();
      }
      // A line cut by the chunk boundary becomes pending again, so the next chunk's bytes continue
      // it.
      mPendingLine.swap(mSavedLine);
      mSavedLine.clear();
      if (size > 0)
      {
         mParseState = ParseBody;
         mChunkRemaining = size;
         return true;
      }
      // A size of 0 marks the last chunk: any pending partial line is flushed through onLine,
      // which in ParseDone hands it to the parent.
      mParseState = ParseDone;
      if (mPendingLine.empty())
         return true;
      std::string rest;
      rest.swap(mPendingLine);
      return onLine(rest.c_str());
   }
   default:
      // Body lines, and any lines after the answer is done, go to the parent's line handling.
      return Parent::onLine(line);
   }
}

// ---- console methods -------------------------------------------------------------

ConsoleMethod(HTTPObject, get, void, 4, 5, "(TransportAddress addr, string requirstURI, string query=NULL)")
{
   // The script's own arguments start at argv[2]; the query is optional.
   object->get(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
}

ConsoleMethod(HTTPObject, post, void, 6, 6, "(TransportAddress addr, string requestURI, string query, string post)")
{
   // All four arguments are required; an empty query string counts as none.
   object->post(argv[2], argv[3], argv[4], argv[5]);
}
