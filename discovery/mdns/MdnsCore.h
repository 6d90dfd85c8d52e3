/* A narrow C face of the mDNS core library for the responder wrapper.
 * The core's own headers cannot be included from C++ (they use C++ keywords as
 * member names), so only this file's C source sees them. Nothing here is thread
 * safe: the caller serialises every call on one core. */
#ifndef KV_DISCOVERY_MDNS_MDNS_CORE_H
#define KV_DISCOVERY_MDNS_MDNS_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kv_mdns_core kv_mdns_core;

/* The core keeps each message it writes under this many bytes (a question of the longest name
 * always goes out): well within one Ethernet frame. */
#define KV_MDNS_FRAME_BYTES 1000

/* One answer as the core hands it out; every pointer is valid only during the call. */
typedef struct kv_mdns_answer {
  const char* name;
  uint16_t type;
  uint32_t ttl_seconds; /* the remaining lifetime in the core's cache; 0 when the answer is gone */
  uint16_t rdata_length;
  const unsigned char* rdata;
  const char* target; /* PTR and SRV target; may be NULL */
  uint16_t port;      /* SRV port, host byte order */
} kv_mdns_answer;

/* Called for each answer record of a received response before the core sees it; a
 * non-zero result lets the record reach the core's cache. */
typedef int (*kv_mdns_admit_fn)(void* context, const kv_mdns_answer* answer);
/* Called for an answer to a query (added, refreshed away or expired when ttl_seconds is 0). */
typedef void (*kv_mdns_answer_fn)(void* context, const kv_mdns_answer* answer);

/* A new core for class IN, or NULL when memory is short. */
kv_mdns_core* kv_mdns_core_new(kv_mdns_answer_fn on_answer, void* context);
void kv_mdns_core_free(kv_mdns_core* core);

/* Hands one received datagram to the core. Only responses are used; each answer
 * record passes `admit` first. Returns 0 when the datagram was taken. */
int kv_mdns_core_input(kv_mdns_core* core, const unsigned char* datagram, size_t length, uint32_t source_ip_be,
                       uint16_t source_port, kv_mdns_admit_fn admit, void* admit_context);

/* The next datagram the core wants multicast, copied into `buffer`; its length, or 0 when
 * there is none (or it does not fit). */
size_t kv_mdns_core_output(kv_mdns_core* core, unsigned char* buffer, size_t capacity);

/* Milliseconds until the core next wants kv_mdns_core_output called. */
int64_t kv_mdns_core_sleep_ms(kv_mdns_core* core);

/* Starts (or keeps) the core's question for name and type. */
void kv_mdns_core_start_query(kv_mdns_core* core, const char* name, uint16_t type);
/* Ends the core's question for name and type. */
void kv_mdns_core_stop_query(kv_mdns_core* core, const char* name, uint16_t type);

/* Calls `visit` with every cached answer for name and type. */
void kv_mdns_core_list(kv_mdns_core* core, const char* name, uint16_t type, kv_mdns_answer_fn visit, void* context);

/* Where the core's log lines go: the system's logger (MdnsCoreLog.cpp), with the system log's
 * severities (3 error, 4 warning, above that progress). Any thread. */
void kv_mdns_core_log_line(int severity, const char* text);

#ifdef __cplusplus
}
#endif

#endif
