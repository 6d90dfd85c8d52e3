#include "discovery/mdns/MdnsCore.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mdnsd.h>

struct kv_mdns_core {
  mdns_daemon_t* daemon;
  kv_mdns_answer_fn on_answer;
  void* context;
  /* The parser takes no length: it gets a zeroed buffer of the largest size and a zeroed message. */
  unsigned char packet[MAX_PACKET_LEN + 1];
  struct message in;
  struct message out;
};

static uint32_t remaining_seconds(unsigned long expiry) {
  const unsigned long now = (unsigned long)time(NULL);
  return expiry > now ? (uint32_t)(expiry - now) : 0u;
}

static void fill_from_cache(kv_mdns_answer* out, const mdns_answer_t* a) {
  memset(out, 0, sizeof(*out));
  out->name = a->name;
  out->type = a->type;
  out->ttl_seconds = a->ttl == 0 ? 0u : remaining_seconds(a->ttl);
  if (a->ttl != 0 && out->ttl_seconds == 0) {
    out->ttl_seconds = 1;
  }
  out->rdata_length = a->rdlen;
  out->rdata = a->rdata;
  out->target = a->rdname;
  out->port = a->srv.port;
}

static int on_core_answer(mdns_answer_t* a, void* arg) {
  kv_mdns_core* core = (kv_mdns_core*)arg;
  kv_mdns_answer answer;
  fill_from_cache(&answer, a);
  core->on_answer(core->context, &answer);
  return 0;
}

kv_mdns_core* kv_mdns_core_new(kv_mdns_answer_fn on_answer, void* context) {
  kv_mdns_core* core = (kv_mdns_core*)calloc(1, sizeof(kv_mdns_core));
  if (core == NULL) {
    return NULL;
  }
  core->daemon = mdnsd_new(QCLASS_IN, KV_MDNS_FRAME_BYTES);
  if (core->daemon == NULL) {
    free(core);
    return NULL;
  }
  core->on_answer = on_answer;
  core->context = context;
  return core;
}

void kv_mdns_core_free(kv_mdns_core* core) {
  if (core == NULL) {
    return;
  }
  mdnsd_shutdown(core->daemon);
  mdnsd_free(core->daemon);
  free(core);
}

/* Keeps the admitted records of one section at its front; returns how many were kept. */
static int admit_section(struct resource* records, int count, kv_mdns_admit_fn admit, void* admit_context) {
  int kept = 0;
  int i;
  if (records == NULL) {
    return 0;
  }
  for (i = 0; i < count; ++i) {
    struct resource* r = &records[i];
    kv_mdns_answer answer;
    if (r->name == NULL) {
      continue;
    }
    memset(&answer, 0, sizeof(answer));
    answer.name = r->name;
    answer.type = r->type;
    answer.ttl_seconds = (uint32_t)r->ttl;
    answer.rdata_length = r->rdlength;
    answer.rdata = r->rdata;
    if (r->type == QTYPE_PTR) {
      answer.target = r->known.ptr.name;
    } else if (r->type == QTYPE_SRV) {
      answer.target = r->known.srv.name;
      answer.port = r->known.srv.port;
    }
    if (admit(admit_context, &answer)) {
      if (r->type == QTYPE_PTR || r->type == QTYPE_SRV || r->type == QTYPE_NS || r->type == QTYPE_CNAME) {
        /* The raw data of a record that holds a name may point into this datagram (name
         * compression). The core would copy those bytes into the known answers of its next
         * query, which responders then reject whole; without them it writes the parsed name. */
        r->rdlength = 0;
        r->rdata = NULL;
      }
      if (kept != i) {
        records[kept] = *r;
      }
      ++kept;
    }
  }
  return kept;
}

/* The parser trusts the header's four counts: it lays out its question and record arrays in its
 * packet area for them, one after the other, before it reads a record, and only checks each
 * count alone. Counts that together pass the end of that area make it compute addresses
 * beyond it. A datagram shorter than its header, or too short to hold as many questions and
 * records as it announces (each takes at least 5 and 11 bytes), or whose arrays cannot fit,
 * is refused before the parser sees it. */
static int counts_fit(const unsigned char* datagram, size_t length) {
  enum { kHeader = 12, kMinQuestion = 5, kMinRecord = 11, kLongestName = 256, kAlignment = 8 };
  size_t questions;
  size_t records;
  if (length < kHeader) {
    return 0;
  }
  questions = (size_t)datagram[4] << 8 | datagram[5];
  records = ((size_t)datagram[6] << 8 | datagram[7]) + ((size_t)datagram[8] << 8 | datagram[9]) +
            ((size_t)datagram[10] << 8 | datagram[11]);
  if (kHeader + questions * kMinQuestion + records * kMinRecord > length) {
    return 0;
  }
  return questions * (sizeof(struct question) + kLongestName + kAlignment) + records * sizeof(struct resource) +
             4 * kAlignment <=
         MAX_PACKET_LEN - kAlignment;
}

int kv_mdns_core_input(kv_mdns_core* core, const unsigned char* datagram, size_t length, uint32_t source_ip_be,
                       uint16_t source_port, kv_mdns_admit_fn admit, void* admit_context) {
  struct in_addr source;
  struct resource* additional;
  int answers;
  int additionals;
  int result = 0;
  if (length > MAX_PACKET_LEN || !counts_fit(datagram, length)) {
    return 1;
  }
  memset(core->packet, 0, sizeof(core->packet));
  memset(&core->in, 0, sizeof(core->in));
  memcpy(core->packet, datagram, length);
  if (message_parse(&core->in, core->packet) != 0 || core->in.header.qr == 0) {
    return 1;
  }
  /* The core stores the sender's address with pointer records and writes it into known
   * answers as if it were their data: it gets none. */
  (void)source_ip_be;
  source.s_addr = 0;
  answers = admit_section(core->in.an, core->in.ancount, admit, admit_context);
  additional = core->in.ar;
  additionals = admit_section(additional, core->in.arcount, admit, admit_context);
  core->in.nscount = 0;
  core->in.arcount = 0;
  if (answers > 0) {
    core->in.ancount = (unsigned short)answers;
    result = mdnsd_in(core->daemon, &core->in, source, source_port);
  }
  /* The core reads only the answer section; what a responder adds (the service's host
   * address, say) is handed over as answers too. */
  if (additionals > 0) {
    core->in.an = additional;
    core->in.ancount = (unsigned short)additionals;
    result |= mdnsd_in(core->daemon, &core->in, source, source_port);
  }
  return result;
}

size_t kv_mdns_core_output(kv_mdns_core* core, unsigned char* buffer, size_t capacity) {
  struct in_addr ip;
  unsigned short port = 0;
  size_t length;
  if (mdnsd_out(core->daemon, &core->out, &ip, &port) <= 0) {
    return 0;
  }
  length = (size_t)message_packet_len(&core->out);
  if (length > capacity) {
    return 0;
  }
  memcpy(buffer, message_packet(&core->out), length);
  return length;
}

int64_t kv_mdns_core_sleep_ms(kv_mdns_core* core) {
  const struct timeval* wait = mdnsd_sleep(core->daemon);
  return (int64_t)wait->tv_sec * 1000 + (int64_t)wait->tv_usec / 1000;
}

void kv_mdns_core_start_query(kv_mdns_core* core, const char* name, uint16_t type) {
  mdnsd_query(core->daemon, name, type, on_core_answer, core);
}

void kv_mdns_core_stop_query(kv_mdns_core* core, const char* name, uint16_t type) {
  /* An empty answer function ends a known question; for an unknown one the core does nothing. */
  mdnsd_query(core->daemon, name, type, NULL, NULL);
}

void kv_mdns_core_list(kv_mdns_core* core, const char* name, uint16_t type, kv_mdns_answer_fn visit, void* context) {
  mdns_answer_t* a = NULL;
  while ((a = mdnsd_list(core->daemon, name, type, a)) != NULL) {
    kv_mdns_answer answer;
    if (a->type != type) {
      continue;
    }
    fill_from_cache(&answer, a);
    visit(context, &answer);
  }
}

/* The three log functions that the core calls and leaves to its user. */
void mdnsd_log(int severity, const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  kv_mdns_core_log_line(severity, line);
}

void mdnsd_log_hex(char* msg, unsigned char* buffer, ssize_t len) {
  (void)msg;
  (void)buffer;
  (void)len;
}

void mdnsd_log_time(struct timeval* tv, char* buf, size_t len) {
  (void)tv;
  if (buf != NULL && len > 0) {
    buf[0] = '\0';
  }
}
