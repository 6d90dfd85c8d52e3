/* Stand-in for the POSIX header on Windows: the address helpers live in Winsock. */
#ifndef KV_MDNSD_ARPA_INET_H
#define KV_MDNSD_ARPA_INET_H
#include <winsock2.h>
#include <ws2tcpip.h>
#endif
