#ifndef GAME_NET_SERVERQUERY_H
#define GAME_NET_SERVERQUERY_H

// Registers the server-query script variables.
void initServerQueryVariables();

#endif
