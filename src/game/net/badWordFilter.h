#ifndef GAME_NET_BADWORDFILTER_H
#define GAME_NET_BADWORDFILTER_H

// The global word filter of chat text.
class BadWordFilter
{
public:
   static void create();
   static void destroy();
};

#endif
