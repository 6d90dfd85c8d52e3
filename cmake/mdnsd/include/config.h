/* Build settings for the mDNS core, in place of the generated header of its
 * own build. Only the two core files (1035.c, mdnsd.c) are compiled. */
#ifndef KV_MDNSD_CONFIG_H
#define KV_MDNSD_CONFIG_H

#ifdef _WIN32
#include <stdlib.h>
#include <winsock2.h>
#include <ws2tcpip.h>
/* Winsock has no per-call non-blocking flag: the caller's socket decides. */
#ifndef MSG_DONTWAIT
#define MSG_DONTWAIT 0
#endif
#define random() rand()
#define srandom(seed) srand(seed)
#else
#define HAVE_NETINET_IN_H 1
#define HAVE_SYS_SOCKET_H 1
#endif

#endif
