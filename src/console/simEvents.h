#ifndef CONSOLE_SIMEVENTS_H
#define CONSOLE_SIMEVENTS_H

// Events of the Sim event queue: a timed call on a target object. The queue
// owns a posted event and deletes it after processing or cancellation.

#include "console/simBase.h"
#include "platform/types.h"

class SimEvent
{
public:
   SimEvent* nextEvent = nullptr;
   U32 startTime = 0;     // Sim time when posted (ms)
   U32 time = 0;          // due time (ms)
   U32 sequenceCount = 0; // the event's id
   SimObject* destObject = nullptr;

   SimEvent() {}
   virtual ~SimEvent() {}
   SimEvent(const SimEvent&) = delete;
   SimEvent& operator=(const SimEvent&) = delete;

   virtual void process(SimObject* object) = 0;
};

// Calls a script function (argv[0]) or, with onObject, a method of the target.
class SimConsoleEvent : public SimEvent
{
public:
   // Copies the strings into one owned block.
   SimConsoleEvent(S32 argc, const char** argv, bool onObject);
   ~SimConsoleEvent() override;

   void process(SimObject* object) override;

protected:
   // Runs the call and answers its result text.
   const char* run(SimObject* object);

   S32 mArgc;
   char** mArgv; // argc pointers followed by the strings
   bool mOnObject;
};

// A call handed to the main thread by another thread, which waits on the
// reply's semaphore.
class SimConsoleThreadExecEvent : public SimConsoleEvent
{
public:
   SimConsoleThreadExecEvent(S32 argc, const char** argv, bool onObject, Sim::ThreadExecResult* reply);
   // Releases a waiting thread when the event is dropped without running.
   ~SimConsoleThreadExecEvent() override;

   void process(SimObject* object) override;

private:
   Sim::ThreadExecResult* mReply;
};

#endif
