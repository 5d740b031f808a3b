/*
 * Test fixture for HTTPSObject. SetUp defines the HttpsProbe script callbacks before any object
 * exists. makeObject then creates one HTTPSObject and registers it under that name, so the
 * callbacks apply to it. Tests drive it through command() and read back the callbacks' echoes with
 * events(). TearDown deletes the object, if a test made one, before the base fixture tears down.
 */
#ifndef TESTS_GAME_HTTPSTESTFIXTURE_H
#define TESTS_GAME_HTTPSTESTFIXTURE_H

// An HTTPSObject named HttpsProbe whose script callbacks print one line each
// ("onLine text", "onHTTPError 404", ...); events() lists them in order.
// Setting $HttpsProbe::stopAt to a line makes onLine disconnect after it.

#include <string>
#include <vector>

#include "console/simTestFixture.h"
#include "game/net/httpsObject.h"

class HTTPSObjectTest : public SimTest
{
protected:
   // Null until makeObject runs, so TearDown skips the delete in tests that never make one.
   HTTPSObject* object = nullptr;

   void SetUp() override
   {
      SimTest::SetUp();
      // The functions live in the HttpsProbe namespace, so they bind to whatever object is
      // registered under that name. onLine disconnects only when $HttpsProbe::stopAt is set and
      // equals the received line.
      Con::evaluate("function HttpsProbe::onConnectRequest(%this, %host, %zero)"
                    "{ echo(\"onConnectRequest \" @ %host @ \" \" @ %zero); }"
                    "function HttpsProbe::onDNSResolved(%this) { echo(\"onDNSResolved\"); }"
                    "function HttpsProbe::onDNSFailed(%this) { echo(\"onDNSFailed\"); }"
                    "function HttpsProbe::onConnected(%this) { echo(\"onConnected\"); }"
                    "function HttpsProbe::onConnectFailed(%this) { echo(\"onConnectFailed\"); }"
                    "function HttpsProbe::onHTTPError(%this, %code) { echo(\"onHTTPError \" @ %code); }"
                    "function HttpsProbe::onLine(%this, %line) { echo(\"onLine \" @ %line);"
                    "   if ($HttpsProbe::stopAt !$= \"\" && %line $= $HttpsProbe::stopAt) %this.disconnect(); }"
                    "function HttpsProbe::onDisconnect(%this) { echo(\"onDisconnect\"); }");
   }

   void TearDown() override
   {
      if (object)
         object->deleteObject();
      object = nullptr;
      SimTest::TearDown();
   }

   void makeObject()
   {
      object = new HTTPSObject;
      // Registering under the name ties the object to the HttpsProbe:: callbacks. Clearing the
      // messages afterwards drops registration output, so events() starts empty.
      ASSERT_TRUE(object->registerObject("HttpsProbe"));
      messages().clear();
   }

   // Runs a console method on the probe.
   void command(const std::string& text) { Con::evaluate(("HttpsProbe." + text + ";").c_str()); }

   static std::vector<std::string> events()
   {
      std::vector<std::string> list;
      // Keeps only captured messages that begin with "on", which are the callback echoes, in the
      // order they were captured. Other console output is skipped.
      for (const CapturedMessage& message : messages())
         if (message.text.compare(0, 2, "on") == 0)
            list.push_back(message.text);
      return list;
   }
};

#endif
