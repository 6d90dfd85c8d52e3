#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// Order statistics of a set of samples, in the samples' own unit.
struct Summary {
  size_t count = 0;
  double median = 0.0;
  double p99 = 0.0;
  double mean = 0.0;
  double max = 0.0;
};

// Percentile by the nearest rank: the smallest sample that at least `fraction` of all samples do not
// exceed. Empty input gives 0.
[[nodiscard]] double Percentile(std::vector<double> samples, double fraction);

[[nodiscard]] Summary Summarise(const std::vector<double>& samples);

// The gaps between consecutive time stamps (any unit), in order.
[[nodiscard]] std::vector<double> Gaps(const std::vector<double>& stamps);

}  // namespace bench
