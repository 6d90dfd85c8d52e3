#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// One line of the benchmark's table: a figure beside its floor, the measurement, the target and the
// verdict. A row that could not be measured says why instead of giving a number.
struct FigureRow {
  enum class Verdict { Pass, Miss, NotMeasured };

  std::string figure;
  std::string floor;     // the floor as measured in this run, with its unit
  std::string measured;  // the figure as measured, with its unit
  std::string target;    // the rule, in terms of the floor
  Verdict verdict = Verdict::NotMeasured;
  std::string note;  // the reason for "not measured", or what the window held
};

class FigureTable {
 public:
  void Add(FigureRow row);
  // A figure that passes when `measured` <= `factor` x `floor` (or >= for a lower bound).
  void AddRatio(const std::string& figure, double floor, double measured, double factor, bool atLeast,
                const std::string& unit, const std::string& floorName, const std::string& note = {});
  void AddNotMeasured(const std::string& figure, const std::string& floor, const std::string& target,
                      const std::string& reason);

  // The table as plain text with aligned columns, then one line per note.
  [[nodiscard]] std::string Render() const;
  [[nodiscard]] bool AnyMiss() const;
  [[nodiscard]] bool AnyNotMeasured() const;

 private:
  std::vector<FigureRow> rows_;
};

// The pieces one after another (string concatenation without temporaries).
[[nodiscard]] std::string Concat(std::initializer_list<std::string_view> pieces);

// A number with a fixed count of decimals.
[[nodiscard]] std::string Fixed(double value, int decimals);

}  // namespace bench
