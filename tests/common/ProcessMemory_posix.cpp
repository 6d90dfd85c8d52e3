#include "tests/common/ProcessMemory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace kvtest {

namespace {

long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = field + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

}  // namespace

long ResidentKib() { return StatusKib("VmRSS"); }

long PeakResidentKib() { return StatusKib("VmHWM"); }

}  // namespace kvtest
