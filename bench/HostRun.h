#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// What the benchmark's host (BenchHost.cpp) reported, line by line.
struct HostReport {
  struct Colour {
    int64_t askedUs = 0;  // steady clock
    int red = 0;
    int green = 0;
    int blue = 0;
  };
  std::vector<Colour> colours;
  double customFrameMedianUs = -1.0;
  double customFrameP99Us = -1.0;
  long rssStartKib = -1;  // before the library was loaded
  long rssBeforeKib = -1;
  long rssAfterKib = -1;
  long rssPeakKib = -1;
  long framesDriven = 0;
  std::vector<double> releaseMs;
  std::string failure;  // the step that failed, if any
  bool finished = false;
  int exitCode = -1;
};

// Runs the host program with these arguments and the library's common data folder, and reads its report.
[[nodiscard]] HostReport RunHost(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& commonDataFolder);

}  // namespace bench
