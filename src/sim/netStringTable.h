#ifndef SIM_NETSTRINGTABLE_H
#define SIM_NETSTRINGTABLE_H

// The global table of strings shared with network peers.
class NetStringTable
{
public:
   static void create();
   static void destroy();
};

#endif
