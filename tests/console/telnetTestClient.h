#ifndef TESTS_CONSOLE_TELNETTESTCLIENT_H
#define TESTS_CONSOLE_TELNETTESTCLIENT_H

// A loopback TCP client for the telnet console and debugger tests. The
// server side is stepped by a callback between polls.

#include <functional>
#include <random>
#include <string>

#include "platform/platformNet.h"
#include "platform/platformTime.h"

inline U16 randomTestPort()
{
   return U16(40000 + std::random_device{}() % 20000);
}

class TelnetTestClient
{
public:
   NetSocket socket = InvalidSocket;
   std::string received;
   bool closed = false;
   std::function<void()> step;

   explicit TelnetTestClient(std::function<void()> serverStep)
      : step(std::move(serverStep))
   {
   }

   ~TelnetTestClient()
   {
      if (socket != InvalidSocket)
         Net::closeConnectTo(socket);
   }

   bool connect(U16 port)
   {
      socket = Net::openConnectTo(("127.0.0.1:" + std::to_string(port)).c_str());
      return socket != InvalidSocket;
   }

   void send(const std::string& text)
   {
      for (S32 attempt = 0; attempt < 100; attempt++)
      {
         if (Net::send(socket, reinterpret_cast<const U8*>(text.data()), S32(text.size())) == Net::NoError)
            return;
         Platform::sleep(2);
      }
   }

   // Steps the server and reads until the received text holds expected (or
   // the connection closed, or the passes ran out).
   bool waitFor(const std::string& expected, S32 passes = 300)
   {
      for (S32 pass = 0; pass < passes; pass++)
      {
         if (received.find(expected) != std::string::npos)
            return true;
         pump();
         if (closed)
            return received.find(expected) != std::string::npos;
         Platform::sleep(2);
      }
      return received.find(expected) != std::string::npos;
   }

   // A few server steps; whatever arrives is appended.
   void pump(S32 passes = 1)
   {
      for (S32 pass = 0; pass < passes; pass++)
      {
         if (step)
            step();
         for (;;)
         {
            U8 buffer[2048];
            S32 count = 0;
            const Net::Error error = Net::recv(socket, buffer, sizeof(buffer), &count);
            if (error == Net::WouldBlock)
               break;
            if (error != Net::NoError || count == 0)
            {
               closed = true;
               break;
            }
            received.append(reinterpret_cast<const char*>(buffer), size_t(count));
         }
      }
   }

   bool waitForClose(S32 passes = 300)
   {
      for (S32 pass = 0; pass < passes && !closed; pass++)
      {
         pump();
         Platform::sleep(2);
      }
      return closed;
   }

   std::string take()
   {
      std::string text = received;
      received.clear();
      return text;
   }
};

#endif
