// Real requests through the system's web session to servers the test starts
// on 127.0.0.1 (python3's http.server; TLS with a CA the test makes with
// openssl, handed over through CURL_CA_BUNDLE). Certificate checks stay on.

#include "httpsTestFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

// /three answers with three CR LF lines, /status/N with code N, /echo with the method, path,
// chosen headers and body, and /big with 3000 numbered lines. With two arguments the server wraps
// its socket in TLS using that certificate and key. It prints the port the system chose and exits
// when its standard input closes.
const char* const c_serverScript = R"PY(
import http.server, os, ssl, sys, threading

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body):
        data = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def route(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode() if length else ""
        if self.path == "/three":
            self.answer(200, "alpha\r\nbeta\r\ngamma")
        elif self.path.startswith("/status/"):
            self.answer(int(self.path[8:]), "error page\n")
        elif self.path == "/echo":
            lines = [self.command + " " + self.path]
            for name in ("User-Agent", "X-A", "Authorization", "Cookie", "Content-Type", "Pragma"):
                lines.append(name + "=" + str(self.headers.get(name)))
            lines.append("body=" + body)
            self.answer(200, "\n".join(lines) + "\n")
        elif self.path == "/big":
            self.answer(200, "".join("line %d\n" % i for i in range(3000)))
        else:
            self.answer(404, "")

    do_GET = route
    do_POST = route
    do_PUT = route

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
# The test closes our standard input to stop us.
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
server.serve_forever()
)PY";

// Made again on each use: the suite removes it when it ends, and a repeated
// run starts the suite again in the same process.
std::filesystem::path workFolder()
{
   // The process id in the name keeps concurrent test processes in separate folders.
   const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kgHttpsTest" + std::to_string(getpid()));
   std::error_code ignored;
   std::filesystem::create_directories(folder, ignored);
   return folder;
}

// Output is thrown away; success means exit status 0.
bool run(const std::string& command)
{
   return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A CA, a server certificate for 127.0.0.1 and localhost signed by it, and a
// second CA that signed nothing here.
bool makeCertificates()
{
   const std::string dir = workFolder().string();
   {
      std::ofstream ext(dir + "/server.ext");
      ext << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
             "extendedKeyUsage=serverAuth\n";
   }
   const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
   const std::string ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
   // The commands run in order and stop at the first failure. They make two self-signed CAs, then
   // a server key and signing request, then the server certificate signed by the first CA with the
   // names from server.ext.
   return run("cd " + dir + " && openssl req -x509" + key + " -keyout ca.key -out ca.pem -days 2 -subj /CN=KgTestCA" +
              ca) &&
          run("cd " + dir + " && openssl req -x509" + key +
              " -keyout other.key -out other.pem -days 2 -subj /CN=KgOtherCA" + ca) &&
          run("cd " + dir + " && openssl req" + key + " -keyout server.key -out server.csr -subj /CN=localhost") &&
          run("cd " + dir +
              " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem"
              " -days 2 -extfile server.ext");
}

// python3 serving the script's routes until destroyed.
class TestServer
{
public:
   explicit TestServer(bool tls)
   {
      const std::string script = (workFolder() / "server.py").string();
      {
         std::ofstream file(script);
         file << c_serverScript;
      }
      const std::string cert = (workFolder() / "server.pem").string();
      const std::string key = (workFolder() / "server.key").string();
      // Close-on-exec: a second server must not hold this one's input open.
      int input[2];
      int output[2];
      // If a pipe cannot be made, the constructor returns with no child and port 0, which SetUp
      // reports.
      if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
         return;
      mPid = fork();
      // In the child the pipes become standard input and output. execlp replaces the process, so
      // _exit(127) runs only if it fails.
      if (mPid == 0)
      {
         dup2(input[0], 0);
         dup2(output[1], 1);
         close(input[1]);
         close(output[0]);
         if (tls)
            execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), (char*)nullptr);
         else
            execlp("python3", "python3", script.c_str(), (char*)nullptr);
         _exit(127);
      }
      // The parent keeps only the write end of the input, whose closing stops the server. It reads
      // the port from the server's first line of output and then closes that pipe.
      close(input[0]);
      close(output[1]);
      mInput = input[1];
      FILE* out = fdopen(output[0], "r");
      char line[32] = "";
      if (out && std::fgets(line, sizeof(line), out))
         mPort = std::atoi(line);
      if (out)
         std::fclose(out);
   }

   // Closing the input lets the server exit on its own; SIGTERM and waitpid then make sure the
   // child is gone and reaped.
   ~TestServer()
   {
      if (mInput >= 0)
         close(mInput);
      if (mPid > 0)
      {
         kill(mPid, SIGTERM);
         int status = 0;
         waitpid(mPid, &status, 0);
      }
   }

   int port() const { return mPort; }

private:
   pid_t mPid = -1;
   int mInput = -1;
   int mPort = 0;
};

class HTTPSRequestTest : public HTTPSObjectTest
{
protected:
   // The servers start once per suite and all tests share them. The TLS server exists only when
   // the certificates were made.
   static bool sCertificates;
   static TestServer* sPlain;
   static TestServer* sSecure;

   static void SetUpTestSuite()
   {
      // Never through a proxy of the environment.
      setenv("NO_PROXY", "127.0.0.1,localhost", 1);
      sCertificates = makeCertificates();
      sPlain = new TestServer(false);
      if (sCertificates)
         sSecure = new TestServer(true);
   }

   static void TearDownTestSuite()
   {
      delete sPlain;
      delete sSecure;
      sPlain = sSecure = nullptr;
      std::error_code ignored;
      // The work folder is removed with the suite; workFolder() makes it again if the suite runs
      // once more.
      std::filesystem::remove_all(workFolder(), ignored);
   }

   void SetUp() override
   {
      HTTPSObjectTest::SetUp();
      ASSERT_TRUE(sPlain && sPlain->port() > 0) << "python3 did not start";
      // Each test trusts the first CA through CURL_CA_BUNDLE. TlsNeedsTheServersCA changes it, and
      // TearDown removes it.
      setenv("CURL_CA_BUNDLE", (workFolder() / "ca.pem").c_str(), 1);
      makeObject();
   }

   void TearDown() override
   {
      unsetenv("CURL_CA_BUNDLE");
      Con::setVariable("$HttpsProbe::stopAt", "");
      HTTPSObjectTest::TearDown();
   }

   // Ticks until the request is over; bounded, never a timing check.
   void finish()
   {
      // Up to 20000 ticks with a 1 ms pause each give the background reports time to arrive.
      for (int i = 0; i < 20000 && object->getState() != HTTPSObject::Idle; i++)
      {
         object->processTick();
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
   }

   Strings request(const std::string& call)
   {
      // Messages are cleared first, so the returned events belong to this request only.
      messages().clear();
      command(call);
      finish();
      return events();
   }
};

bool HTTPSRequestTest::sCertificates = false;
TestServer* HTTPSRequestTest::sPlain = nullptr;
TestServer* HTTPSRequestTest::sSecure = nullptr;

// Builds the script call get(protocol, host, path, port).
std::string get(const char* protocol, const char* host, int port, const char* path)
{
   return std::string("get(\"") + protocol + "\", \"" + host + "\", \"" + path + "\", " + std::to_string(port) + ")";
}

TEST_F(HTTPSRequestTest, BodyArrivesLineByLine)
{
   const int port = sPlain->port();
   EXPECT_EQ(request(get("http", "127.0.0.1", port, "/three")),
             (Strings{"onConnectRequest 127.0.0.1 0", "onConnected", "onLine alpha", "onLine beta", "onLine gamma",
                      "onDisconnect"}));
   // A name is resolved (locally: "localhost" never asks a name server).
   EXPECT_EQ(request(get("http", "localhost", port, "/three")),
             (Strings{"onConnectRequest localhost 0", "onDNSResolved", "onConnected", "onLine alpha", "onLine beta",
                      "onLine gamma", "onDisconnect"}));
   // Many reads of at most a kilobyte; every line once, in order.
   const Strings big = request(get("http", "127.0.0.1", port, "/big"));
   // 3000 lines plus onConnectRequest, onConnected and onDisconnect; line i sits at index i + 2.
   ASSERT_EQ(big.size(), 3003u);
   EXPECT_EQ(big[2], "onLine line 0");
   EXPECT_EQ(big[3001], "onLine line 2999");
   EXPECT_EQ(big.back(), "onDisconnect");
}

TEST_F(HTTPSRequestTest, StatusCodesAndFailuresGiveTheirCallbacks)
{
   const int port = sPlain->port();
   struct Case
   {
      std::string call;
      Strings expected;
   };
   // 302 gives onHTTPError 302, so the redirect is not followed. 502 and 504 give onConnectFailed,
   // as in the stepped tests.
   const Case cases[] = {
      {get("http", "127.0.0.1", port, "/status/404"), {"onConnectRequest 127.0.0.1 0", "onHTTPError 404"}},
      {get("http", "127.0.0.1", port, "/status/502"), {"onConnectRequest 127.0.0.1 0", "onConnectFailed"}},
      {get("http", "127.0.0.1", port, "/status/504"), {"onConnectRequest 127.0.0.1 0", "onConnectFailed"}},
      {get("http", "127.0.0.1", port, "/status/302"), {"onConnectRequest 127.0.0.1 0", "onHTTPError 302"}},
      // Nothing listens on port 1.
      {get("http", "127.0.0.1", 1, "/three"), {"onConnectRequest 127.0.0.1 0", "onConnectFailed"}},
      // Not a host name at all: refused before any look-up.
      {get("http", "no such host", port, "/three"), {"onConnectRequest no such host 0", "onDNSFailed"}},
   };
   for (const Case& c : cases)
      EXPECT_EQ(request(c.call), c.expected) << c.call;
   // The name with spaces fails with 12007, the code that gives onDNSFailed.
   EXPECT_TRUE(printed("HTTPSObject::onSendRequestStatus: HttpSendRequestExA returned error code 12007"));
}

TEST_F(HTTPSRequestTest, HeadersAndBodyGoOutAsGiven)
{
   const std::string port = std::to_string(sPlain->port());
   const Strings posted = request("post(\"http\", \"127.0.0.1\", \"/echo\", " + port +
                                  ", \"a=1&b=2\", \"X-A: 1\\r\\nAuthorization: Drovik 42:abc=,timestamp:0\\r\\n\")");
   EXPECT_EQ(posted, (Strings{"onConnectRequest 127.0.0.1 0", "onConnected", "onLine POST /echo",
                              "onLine User-Agent=Drovik HTTPSObject", "onLine X-A=1",
                              "onLine Authorization=Drovik 42:abc=,timestamp:0", "onLine Cookie=None",
                              "onLine Content-Type=None", "onLine Pragma=no-cache", "onLine body=a=1&b=2",
                              "onDisconnect"}));
   const Strings put = request("put(\"http\", \"127.0.0.1\", \"/echo\", " + port + ", \"x\")");
   ASSERT_GE(put.size(), 3u);
   EXPECT_EQ(put[2], "onLine PUT /echo");
   EXPECT_EQ(put[put.size() - 2], "onLine body=x");
}

TEST_F(HTTPSRequestTest, TlsNeedsTheServersCA)
{
   ASSERT_TRUE(sCertificates && sSecure && sSecure->port() > 0) << "openssl or the TLS server failed";
   const int port = sSecure->port();
   const Strings answered = {"onConnectRequest 127.0.0.1 0", "onConnected", "onLine alpha", "onLine beta",
                             "onLine gamma", "onDisconnect"};
   // Either spelling of the protocol speaks TLS to the TLS server.
   EXPECT_EQ(request(get("HTTPS", "127.0.0.1", port, "/three")), answered);
   EXPECT_EQ(request(get("https", "127.0.0.1", port, "/three")), answered);
   const Strings named = request(get("https", "localhost", port, "/three"));
   // With the name "localhost", one more event, onDNSResolved, comes in.
   EXPECT_EQ(named.size(), answered.size() + 1);

   // A certificate from a CA the client does not trust.
   setenv("CURL_CA_BUNDLE", (workFolder() / "other.pem").c_str(), 1);
   // With only the other CA trusted, the certificate check fails and the connection ends with
   // onConnectFailed.
   EXPECT_EQ(request(get("HTTPS", "127.0.0.1", port, "/three")),
             (Strings{"onConnectRequest 127.0.0.1 0", "onConnectFailed"}));
}

TEST_F(HTTPSRequestTest, DisconnectWhileReadingStopsEveryCallback)
{
   Con::setVariable("$HttpsProbe::stopAt", "line 5");
   const Strings seen = request(get("http", "127.0.0.1", sPlain->port(), "/big"));
   ASSERT_EQ(seen.size(), 8u);
   EXPECT_EQ(seen.back(), "onLine line 5");
   for (int i = 0; i < 100; i++)
      object->processTick();
   EXPECT_EQ(events().size(), 8u);
}
}
