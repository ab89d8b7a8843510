/* Starting the pilot's web panel, on the simulator's thread, and what the pilot is told. */
#ifndef PANEL_LISTEN_H
#define PANEL_LISTEN_H

#include <winsock2.h>

#include "klcx_network.h"

/* The descriptor's startHttp word: listens and hands the socket to the worker. */
int32_t KLCX_CALL HttpStart(const KlcxHttpSettings* settings, uint32_t* ignored);
void HttpStop(void);
/* Where the panel listens and its key; 0 while it does not. */
int HttpListening(struct in_addr* address, uint16_t* port, const char** key);

#endif
