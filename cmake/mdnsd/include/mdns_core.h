// The mDNS core as C++ sees it. Its C headers name struct members and
// parameters `class`, a C++ keyword, which reads here as `rr_class`; its
// short log macros (DBG, INFO, ...) are removed again so they cannot clash.
//
// The core logs through two functions that the program supplies:
//   extern "C" void mdnsd_log(int severity, const char* fmt, ...);
//   extern "C" void mdnsd_log_hex(char* msg, unsigned char* buffer, ssize_t len);
#ifndef KV_MDNS_CORE_H
#define KV_MDNS_CORE_H

#ifdef __cplusplus
// The headers the core pulls in are read first, outside the renaming.
#include <arpa/inet.h>
#include <stdbool.h>
#include <stdio.h>
#include <sys/time.h>
#include <sys/types.h>
#include "config.h"
#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>
#else
#include "syslog.h"
#endif

extern "C" {
#define class rr_class
#include "mdnsd.h"
#undef class
}
#else
#include "mdnsd.h"
#endif

#undef DBG
#undef INFO
#undef NOTE
#undef WARN
#undef ERR

#endif
