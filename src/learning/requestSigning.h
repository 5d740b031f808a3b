#ifndef LEARNING_REQUESTSIGNING_H
#define LEARNING_REQUESTSIGNING_H

// The signed "Authorization" header line of requests to the web service:
// HMAC-SHA1 over "command\r\nurlpath\r\n0" under a 255-byte key block (the
// shared signing key, then the player's password for a request with a user,
// zero-filled), Base64-encoded. The signing key is never printed, logged or
// kept in a console variable.

#include <string>

#include "platform/types.h"

namespace RequestSigning
{
   enum
   {
      KeyLength = 8,       // lowercase letters and digits, shared with the web service
      KeyBlockSize = 255,  // the whole block, trailing zeros included, is the HMAC key
      PasswordLength = 8,  // signing uses at most the password's first 8 characters
      SignatureLength = 28 // Base64 of a 20-byte digest
   };

   // Start-up: takes the signing key setting's value (null or "" when
   // unset) in place of the built-in key. A value that is not KeyLength
   // lowercase letters or digits is refused with a console line that does
   // not show it, and the built-in key is used. Answers whether the setting
   // was taken.
   bool init(const char* keySetting);

   // RFC 4648 Base64 with "=" padding.
   std::string base64(const U8* data, U32 length);

   // The signature of command and urlPath; password null for a request
   // without a user.
   std::string sign(const char* command, const char* urlPath, const char* password);

   // The header line, then headers unchanged. userName null for a request
   // without a user (signed with the key alone).
   std::string buildAuthHeader(const char* headers, const char* command, const char* urlPath, const char* gameId,
                               const char* userName, const char* password);
}

#endif
