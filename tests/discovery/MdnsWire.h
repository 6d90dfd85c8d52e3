#pragma once
// Reads an outgoing mDNS datagram as a peer reads it, strictly: the header's counts, every name
// (compressed ones included) within 255 bytes, every record's data within its length, the data of
// the record types whose layout is known, and nothing left over after the last record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct MdnsWireReading {
  std::string fault;                   // empty when the datagram is well-formed
  bool query = false;                  // the response bit is clear
  std::vector<std::string> questions;  // the question names, dotted
  size_t records = 0;                  // answer, authority and additional records
};

namespace wire_detail {

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& datagram) : d_(datagram) {}

  size_t at = 0;
  std::string fault;

  bool Fail(const std::string& what) {
    if (fault.empty()) fault = what + " at byte " + std::to_string(at);
    return false;
  }
  bool Number(int bytes, uint32_t& value) {
    if (at + static_cast<size_t>(bytes) > d_.size()) return Fail("the datagram ends inside a field");
    value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | d_[at++];
    return true;
  }
  // A name at `at`, followed through compression pointers, which must point backwards.
  bool Name(std::string& name) {
    name.clear();
    size_t read = at;
    size_t wire = 0;
    bool jumped = false;
    for (;;) {
      if (read >= d_.size()) return Fail("the datagram ends inside a name");
      const uint8_t length = d_[read];
      if ((length & 0xc0) == 0xc0) {
        if (read + 1 >= d_.size()) return Fail("the datagram ends inside a name's pointer");
        const size_t target = static_cast<size_t>(length & 0x3f) << 8 | d_[read + 1];
        if (target >= read) return Fail("a name's pointer does not point backwards");
        if (!jumped) at = read + 2;
        jumped = true;
        read = target;
        continue;
      }
      if ((length & 0xc0) != 0) return Fail("a label of unknown kind");
      wire += 1u + length;
      if (wire > 255) return Fail("a name longer than 255 bytes");
      if (length == 0) {
        if (!jumped) at = read + 1;
        if (name.empty()) name.push_back('.');
        return true;
      }
      if (read + 1 + length > d_.size()) return Fail("the datagram ends inside a label");
      name.append(reinterpret_cast<const char*>(&d_[read + 1]), length).push_back('.');
      read += 1u + length;
    }
  }
  bool Record() {
    std::string name;
    uint32_t type = 0, klass = 0, ttl = 0, length = 0;
    if (!Name(name) || !Number(2, type) || !Number(2, klass) || !Number(4, ttl) || !Number(2, length)) return false;
    const size_t end = at + length;
    if (end > d_.size()) return Fail("a record's data runs past the datagram");
    bool ok = true;
    std::string target;
    uint32_t ignored = 0;
    switch (type) {
      case 1:  // A
        if (length != 4) return Fail("an address record of " + std::to_string(length) + " bytes");
        at = end;
        break;
      case 12:  // PTR
        ok = Name(target);
        break;
      case 33:  // SRV
        ok = Number(2, ignored) && Number(2, ignored) && Number(2, ignored) && Name(target);
        break;
      default:
        at = end;
    }
    if (!ok) return false;
    if (at != end) return Fail("a record's data does not fill its length");
    return true;
  }

 private:
  const std::vector<uint8_t>& d_;
};

}  // namespace wire_detail

inline MdnsWireReading ReadMdnsDatagram(const std::vector<uint8_t>& datagram) {
  MdnsWireReading reading;
  wire_detail::Reader reader(datagram);
  uint32_t id = 0, flags = 0, questions = 0, answers = 0, authorities = 0, additionals = 0;
  if (!reader.Number(2, id) || !reader.Number(2, flags) || !reader.Number(2, questions) || !reader.Number(2, answers) ||
      !reader.Number(2, authorities) || !reader.Number(2, additionals)) {
    reading.fault = "a datagram shorter than its header";
    return reading;
  }
  reading.query = (flags & 0x8000) == 0;
  for (uint32_t q = 0; q < questions && reader.fault.empty(); ++q) {
    std::string name;
    uint32_t type = 0, klass = 0;
    if (reader.Name(name) && reader.Number(2, type) && reader.Number(2, klass)) reading.questions.push_back(name);
  }
  const uint32_t records = answers + authorities + additionals;
  for (uint32_t r = 0; r < records && reader.fault.empty(); ++r) {
    if (reader.Record()) ++reading.records;
  }
  if (reader.fault.empty() && reader.at != datagram.size()) {
    reader.Fail(std::to_string(datagram.size() - reader.at) + " bytes left over after the last record");
  }
  reading.fault = reader.fault;
  return reading;
}

}  // namespace kvtest
