/*
 * Reduces samples to order statistics and time stamps to gaps.
 */
#include "bench/Statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace bench {

double Percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  // Ten samples at 0.99 give rank 10, index 9; at 0.5, rank 5, index 4. The clamps below keep
  // fractions outside 0 to 1 within the samples.
  const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
  const size_t index = rank < 1.0 ? 0 : std::min(samples.size() - 1, static_cast<size_t>(rank) - 1);
  return samples[index];
}

Summary Summarise(const std::vector<double>& samples) {
  Summary summary;
  summary.count = samples.size();
  // Leaves the zeros in place and avoids dividing by zero or dereferencing end().
  if (samples.empty()) return summary;
  summary.median = Percentile(samples, 0.5);
  summary.p99 = Percentile(samples, 0.99);
  summary.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
  summary.max = *std::max_element(samples.begin(), samples.end());
  return summary;
}

std::vector<double> Gaps(const std::vector<double>& stamps) {
  std::vector<double> gaps;
  for (size_t i = 1; i < stamps.size(); ++i) gaps.push_back(stamps[i] - stamps[i - 1]);
  return gaps;
}

}  // namespace bench
