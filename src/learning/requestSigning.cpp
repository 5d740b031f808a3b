/*
 * Keeps the signing key, signs web-service requests with HMAC-SHA1 and writes the Authorization
 * line. init sets the key once at start-up; buildAuthHeader calls sign, which builds the key
 * block, takes the digest and Base64-encodes it.
 */
#include "learning/requestSigning.h"

#include <cstring>

#include "console/console.h"
#include "learning/hmacSha1.h"

namespace
{
   // The value the web service ships with; a deployment overrides it through
   // the setting.
   const char BuiltInKey[RequestSigning::KeyLength + 1] = "k7w2q9xe";

   std::string gSigningKey = BuiltInKey;

   // Exactly KeyLength characters, each a-z or 0-9; an uppercase letter or any punctuation is
   // refused.
   bool isValidKey(const char* key)
   {
      if (strlen(key) != RequestSigning::KeyLength)
         return false;
      for (const char* c = key; *c; c++)
         if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return false;
      return true;
   }

   const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

namespace RequestSigning
{
   bool init(const char* keySetting)
   {
      // Resets first, so an empty or refused setting given after an accepted one falls back to the
      // built-in key.
      gSigningKey = BuiltInKey;
      if (!keySetting || !*keySetting)
         return false;
      if (!isValidKey(keySetting))
      {
         Con::errorf("RequestSigning::init - signing key setting refused: it must be %d lowercase letters or digits.",
                     int(KeyLength));
         return false;
      }
      gSigningKey = keySetting;
      return true;
   }

   std::string base64(const U8* data, U32 length)
   {
      std::string text;
      text.reserve((size_t(length) + 2) / 3 * 4);
      // Each 3 bytes become 4 characters and a short last group is padded: one byte 0x4D gives
      // "TQ==", a 20-byte digest gives 28 characters ending in one '=', and length 0 gives "".
      for (U32 i = 0; i < length; i += 3)
      {
         const U32 left = length - i;
         const U32 group = (U32(data[i]) << 16) | (left > 1 ? U32(data[i + 1]) << 8 : 0) |
                           (left > 2 ? U32(data[i + 2]) : 0);
         text += Base64Alphabet[(group >> 18) & 63];
         text += Base64Alphabet[(group >> 12) & 63];
         text += left > 1 ? Base64Alphabet[(group >> 6) & 63] : '=';
         text += left > 2 ? Base64Alphabet[group & 63] : '=';
      }
      return text;
   }

   std::string sign(const char* command, const char* urlPath, const char* password)
   {
      // The timestamp is always "0", here and in the header line.
      const std::string text = std::string(command) + "\r\n" + urlPath + "\r\n" + "0";

      // Key in bytes 0-7, password in bytes 8 to at most 15, zeros after; a password longer than
      // PasswordLength is cut, a shorter one leaves zeros.
      U8 keyBlock[KeyBlockSize] = {};
      memcpy(keyBlock, gSigningKey.data(), KeyLength);
      if (password)
      {
         size_t length = 0;
         while (length < PasswordLength && password[length])
            length++;
         memcpy(keyBlock + KeyLength, password, length);
      }

      U8 digest[Sha1::DigestSize];
      HmacSha1::compute(text.data(), U32(text.size()), keyBlock, KeyBlockSize, digest);
      // Wiped once the digest exists so key and password do not stay on the stack.
      memset(keyBlock, 0, sizeof(keyBlock));
      return base64(digest, Sha1::DigestSize);
   }

   std::string buildAuthHeader(const char* headers, const char* command, const char* urlPath, const char* gameId,
                               const char* userName, const char* password)
   {
      std::string line = "Authorization: MGWSA   ";
      line += gameId;
      line += ':';
      // Without a user the stored password is not signed even if one is given.
      line += sign(command, urlPath, userName ? password : nullptr);
      if (userName)
      {
         line += ",username:";
         line += userName;
      }
      // The line ends up as "Authorization: MGWSA
      // <gameId>:<signature>[,username:<name>],timestamp:0" plus CRLF, then the caller's headers.
      line += ",timestamp:0\r\n";
      line += headers;
      return line;
   }
}
