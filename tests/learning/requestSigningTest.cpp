// SHA-1, HMAC-SHA1 and Base64 against the published vectors; the signed
// header line of the rewards object and where the key never shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "learningTestFixture.h"
#include "learning/hmacSha1.h"
#include "learning/requestSigning.h"
#include "learning/rewardsInterface.h"
#include "learning/sha1.h"

namespace
{
// Each byte becomes two lowercase hex digits, high half first, so a 20-byte digest turns into the
// 40-character strings the vectors are written in: the byte 0xab gives "ab".
std::string hex(const U8* bytes, size_t length)
{
   static const char digits[] = "0123456789abcdef";
   std::string text;
   for (size_t i = 0; i < length; i++)
   {
      text += digits[bytes[i] >> 4];
      text += digits[bytes[i] & 15];
   }
   return text;
}

// Reads the text two characters at a time; a trailing odd character is dropped because the loop
// needs i + 1 inside the text, so "0102" gives the bytes 1 and 2.
std::vector<U8> fromHex(const std::string& text)
{
   std::vector<U8> bytes;
   for (size_t i = 0; i + 1 < text.size(); i += 2)
      bytes.push_back(U8(std::stoi(text.substr(i, 2), nullptr, 16)));
   return bytes;
}

// The message fed in pieces of the given size (0: one piece).
std::string sha1Hex(const std::string& message, size_t piece = 0)
{
   Sha1 hash;
   // A piece size of zero means the whole message in one update; an empty message still gets 1 so
   // the step is never zero, and the loop then runs no update and final alone produces the digest.
   if (!piece)
      piece = message.size() ? message.size() : 1;
   for (size_t at = 0; at < message.size(); at += piece)
      hash.update(message.data() + at, U32(std::min(piece, message.size() - at)));
   // The digest is read only after final, the order every hash in these tests follows.
   hash.final();
   U8 digest[Sha1::DigestSize];
   hash.getHash(digest);
   return hex(digest, sizeof(digest));
}
} // namespace

TEST(Sha1Test, StandardVectorsInOneOrManyPieces)
{
   struct Case
   {
      const char* name;
      std::string message;
      const char* digest;
   };
   // Every message is hashed whole and in pieces of 1, 7, 64 and 1000 bytes, so a digest that
   // depended on how the update calls split the input would fail here.
   const Case cases[] = {
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      // Lengths where the padding and the bit count just fit or spill into
      // another block.
      {"55 bytes", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {"56 bytes", std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {"64 bytes", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {"119 bytes", std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
      {"million", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
   };
   for (const Case& c : cases)
      for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(64), size_t(1000)})
      {
         // One-byte pieces are skipped for the million-byte message, which would take a million
         // update calls; the other piece sizes still cover it.
         if (piece == 1 && c.message.size() > 100000)
            continue;
         EXPECT_EQ(sha1Hex(c.message, piece), c.digest) << c.name << " in pieces of " << piece;
      }

   // reset starts a new message.
   Sha1 hash;
   // A finished hash of a different message comes first, so if reset kept any of its state the
   // "abc" digest below would not match the vector.
   hash.update("xyz", 3);
   hash.final();
   hash.reset();
   hash.update("abc", 3);
   hash.final();
   U8 digest[Sha1::DigestSize];
   hash.getHash(digest);
   EXPECT_EQ(hex(digest, sizeof(digest)), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(HmacSha1Test, Rfc2202Cases)
{
   struct Case
   {
      std::vector<U8> key;
      std::string text;
      const char* digest;
   };
   const Case cases[] = {
      {std::vector<U8>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<U8>(20, 0xaa), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::vector<U8>(20, 0x0c), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      // Keys longer than a block are hashed first.
      {std::vector<U8>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::vector<U8>(80, 0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
   };
   // Counts from 1 so a failure names its case by position in the table.
   int number = 1;
   for (const Case& c : cases)
   {
      U8 digest[Sha1::DigestSize];
      // The text and its length come first, then the key and its length; the key lengths here are
      // 4, 20, 25 and 80 bytes, and the 80-byte key is longer than a block.
      HmacSha1::compute(c.text.data(), U32(c.text.size()), c.key.data(), U32(c.key.size()), digest);
      EXPECT_EQ(hex(digest, sizeof(digest)), c.digest) << "case " << number++;
   }
}

TEST(Base64Test, Rfc4648Vectors)
{
   // Inputs of 0 to 6 bytes cover each ending: one byte left over gives "==", two give "=", and a
   // whole group of three gives no padding.
   const char* cases[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                             {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
   for (const auto& c : cases)
      EXPECT_EQ(RequestSigning::base64(reinterpret_cast<const U8*>(c[0]), U32(strlen(c[0]))), c[1]) << c[0];
   // These bytes split into the 6-bit groups 62, 63, 62, 63, which map to the alphabet's last two
   // characters, "+" and "/".
   const U8 high[] = {0xfb, 0xff, 0xbf};
   EXPECT_EQ(RequestSigning::base64(high, 3), "+/+/");
}

namespace
{
// Gives every signing test a valid key setting, the game id 42 and a fresh rewards object, and
// restores the built-in key afterwards.
class RequestSigningTest : public LearningTest
{
protected:
   void SetUp() override
   {
      LearningTest::SetUp();
      // TearDown's init(nullptr) drops this setting again, so a test that changes the key does not
      // leak into the next one.
      ASSERT_TRUE(RequestSigning::init("abcd1234"));
      Con::setVariable("$RankServer::GameId", "42");
      rewards = make<RewardsInterface>("RewardsInterface");
   }

   void TearDown() override
   {
      RequestSigning::init(nullptr);
      LearningTest::TearDown();
   }

   // The method name goes first, then an empty second slot, then the arguments, so the first test
   // argument arrives third in argv and the count passed includes both leading slots.
   std::string call(const char* method, std::vector<const char*> args = {})
   {
      std::vector<const char*> argv = {method, nullptr};
      argv.insert(argv.end(), args.begin(), args.end());
      return Con::execute(rewards, S32(argv.size()), argv.data());
   }

   RewardsInterface* rewards = nullptr;
};

// A 28-character Base64 text, the length of a 20-byte digest, for GET /rewards/manifest with no
// user under the setting "abcd1234"; it recurs below with an empty game id, so the game id is not
// part of what is signed.
const char* const ManifestSignature = "CDGLH+j/9ojc6JA11dQtrqJElFk=";
} // namespace

TEST_F(RequestSigningTest, HeaderLineComesFirstWithOrWithoutAUser)
{
   // The signed line goes before the headers passed in, which follow unchanged; every expectation
   // in these tests shows timestamp 0.
   EXPECT_EQ(call("addAuthHeader", {"X-A: 1\r\n", "GET", "/rewards/manifest"}),
             std::string("Authorization: MGWSA   42:") + ManifestSignature + ",timestamp:0\r\nX-A: 1\r\n");
   // Empty headers: the line alone.
   EXPECT_EQ(call("addAuthHeader", {"", "GET", "/rewards/manifest"}),
             std::string("Authorization: MGWSA   42:") + ManifestSignature + ",timestamp:0\r\n");

   const std::string withUser = "Authorization: MGWSA   42:PZ/jfcB0iZ5PlbdZ5Dux7apkfug=,username:player1,timestamp:0\r\n";
   // Only the first 8 characters of the password sign.
   for (const char* password : {"pass1234XYZW", "pass1234"})
   {
      call("setAuthorization", {"player1", password});
      // The non-empty fourth argument brings in the stored user: the line gains a username field
      // and the password joins the signature, so both passwords must give the same line.
      EXPECT_EQ(call("addAuthHeader", {"", "POST", "/rewards/buy", "g"}), withUser) << password;
   }
   // An empty fourth argument counts as absent: no user, the key alone.
   EXPECT_EQ(call("addAuthHeader", {"X-A: 1\r\n", "GET", "/rewards/manifest", ""}),
             std::string("Authorization: MGWSA   42:") + ManifestSignature + ",timestamp:0\r\nX-A: 1\r\n");
   // With a user the password changes the signature.
   EXPECT_EQ(call("addAuthHeader", {"", "GET", "/rewards/manifest", "anything"}),
             "Authorization: MGWSA   42:qZRqHAzARZwTJyE3oPcT6FT9ATU=,username:player1,timestamp:0\r\n");

   // No game id: its place stays empty.
   Con::setVariable("$RankServer::GameId", "");
   EXPECT_EQ(call("addAuthHeader", {"", "GET", "/rewards/manifest"}),
             std::string("Authorization: MGWSA   :") + ManifestSignature + ",timestamp:0\r\n");
}

TEST_F(RequestSigningTest, LongTextsAreSignedAndSentWhole)
{
   // A path far past a kilobyte signs over every character.
   const std::string path = "/" + std::string(5000, 'x');
   const std::string line = call("addAuthHeader", {"", "GET", path.c_str()});
   EXPECT_EQ(line, "Authorization: MGWSA   42:8O1H4708M40sIlDAKE5/3QSqGlg=,timestamp:0\r\n");

   // Long user names, game ids and headers reach the result whole.
   const std::string user(100, 'u');
   const std::string gameId(300, '7');
   const std::string headers = "X-Long: " + std::string(2000, 'h') + "\r\n";
   call("setAuthorization", {user.c_str(), "pw"});
   Con::setVariable("$RankServer::GameId", gameId.c_str());
   const std::string result = call("addAuthHeader", {headers.c_str(), "GET", "/p", "1"});
   const std::string prefix = "Authorization: MGWSA   " + gameId + ":";
   ASSERT_EQ(result.compare(0, prefix.size(), prefix), 0);
   // The signature itself is skipped, not compared, since this case checks only that the long game
   // id, user name and headers arrive uncut around it.
   const std::string rest = result.substr(prefix.size() + RequestSigning::SignatureLength);
   EXPECT_EQ(rest, ",username:" + user + ",timestamp:0\r\n" + headers);
}

TEST_F(RequestSigningTest, KeySettingIsCheckedAndNeverShown)
{
   // Kept as the reference signature under the accepted setting.
   const std::string signedWithSetting = call("addAuthHeader", {"", "GET", "/rewards/manifest"});

   // Refused settings fall back to the built-in key and are not echoed.
   for (const char* setting : {"ABCD1234", "abcd123", "abcd12345", "abcd-234"})
   {
      messages().clear();
      // Each refused setting differs from the accepted one in one way: uppercase letters, seven
      // characters, nine characters, or a hyphen.
      EXPECT_FALSE(RequestSigning::init(setting)) << setting;
      // A refusal prints exactly one message, and that message must not contain the refused text.
      ASSERT_EQ(messages().size(), 1u) << setting;
      EXPECT_EQ(messages()[0].text.find(setting), std::string::npos) << setting;
      // After a refusal the signature changes, so the previously accepted setting is not kept.
      EXPECT_NE(call("addAuthHeader", {"", "GET", "/rewards/manifest"}), signedWithSetting) << setting;
   }
   messages().clear();
   EXPECT_FALSE(RequestSigning::init(nullptr));
   // A null or empty setting also returns false, but prints nothing.
   EXPECT_FALSE(RequestSigning::init(""));
   EXPECT_TRUE(messages().empty());
   const std::string builtIn = call("addAuthHeader", {"", "GET", "/rewards/manifest"});
   EXPECT_NE(builtIn, signedWithSetting);
   // The built-in key's signature has the same length, so the header layout does not depend on
   // which key signs.
   EXPECT_EQ(builtIn.size(), signedWithSetting.size());

   // Back on the setting: signing, dumping and exporting every variable
   // print neither the key nor the password.
   ASSERT_TRUE(RequestSigning::init("abcd1234"));
   messages().clear();
   call("setAuthorization", {"player1", "pass1234"});
   EXPECT_EQ(call("addAuthHeader", {"", "GET", "/rewards/manifest"}), signedWithSetting);
   // The form with a user is signed too, so the password passes through signing before the output
   // below is searched for it.
   call("addAuthHeader", {"", "GET", "/rewards/manifest", "1"});
   call("dump");
   // Both export patterns are run, "*" and "$*", so all the printed variables can be searched for
   // the key and the password.
   Con::evaluate("export(\"*\");");
   Con::evaluate("export(\"$*\");");
   ASSERT_FALSE(messages().empty()); // the export printed the variables
   for (const CapturedMessage& message : messages())
   {
      EXPECT_EQ(message.text.find("abcd1234"), std::string::npos) << message.text;
      EXPECT_EQ(message.text.find("pass1234"), std::string::npos) << message.text;
   }
}
