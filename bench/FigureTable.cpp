/*
 * Builds a plain-text results table in which measurements are judged against a floor. AddRatio
 * judges and formats a figure, AddNotMeasured fills a row that has no number, and both hand the
 * finished row to Add, so rows_ keeps ready-made text in the order of the calls. Render and the
 * two Any queries only read rows_ and reflect the rows added so far.
 */
#include "bench/FigureTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace bench {

// Appends by pointer and size, so a piece may be a view without a terminating zero.
std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece.data(), piece.size());
  return text;
}

std::string Fixed(double value, int decimals) {
  // snprintf stays within the buffer: text beyond 63 characters is cut off.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

namespace {

const char* VerdictText(FigureRow::Verdict verdict) {
  switch (verdict) {
    case FigureRow::Verdict::Pass:
      return "pass";
    case FigureRow::Verdict::Miss:
      return "MISS";
    case FigureRow::Verdict::NotMeasured:
      return "not measured";
  }
  return "";
}

// Larger values get fewer decimals: 250 prints as 250.0, 42 as 42.00 and 3.5 as 3.500.
int DecimalsFor(double value) { return value >= 100.0 ? 1 : value >= 10.0 ? 2 : 3; }

}  // namespace

void FigureTable::Add(FigureRow row) { rows_.push_back(std::move(row)); }

void FigureTable::AddRatio(const std::string& figure, double floor, double measured, double factor, bool atLeast,
                           const std::string& unit, const std::string& floorName, const std::string& note) {
  FigureRow row;
  row.figure = figure;
  row.floor = Concat({floorName, " ", Fixed(floor, DecimalsFor(floor)), " ", unit});
  // A floor of zero or below shows a ratio of 0.000 instead of dividing by it. The verdict
  // compares against factor * floor and does not use this ratio.
  const double ratio = floor > 0.0 ? measured / floor : 0.0;
  row.measured = Concat({Fixed(measured, DecimalsFor(measured)), " ", unit, " (", Fixed(ratio, 3), " x)"});
  // Equality passes in both directions. With atLeast false, floor 50, factor 1.25 and measured 60,
  // the limit is 62.5, so the row passes and shows 60.00 with a ratio of 1.200.
  if (atLeast) {
    row.target = Concat({">= ", Fixed(factor * 100.0, 0), " % of floor"});
    row.verdict = measured >= factor * floor ? FigureRow::Verdict::Pass : FigureRow::Verdict::Miss;
  } else {
    row.target = Concat({"<= ", Fixed(factor, 2), " x floor"});
    row.verdict = measured <= factor * floor ? FigureRow::Verdict::Pass : FigureRow::Verdict::Miss;
  }
  row.note = note;
  Add(std::move(row));
}

void FigureTable::AddNotMeasured(const std::string& figure, const std::string& floor, const std::string& target,
                                 const std::string& reason) {
  FigureRow row;
  row.figure = figure;
  row.floor = floor;
  row.measured = std::string(1, '-');
  row.target = target;
  row.verdict = FigureRow::Verdict::NotMeasured;
  row.note = reason;
  Add(std::move(row));
}

std::string FigureTable::Render() const {
  const std::array<std::string, 5> header = {"figure", "floor", "measured", "target", "result"};
  std::array<size_t, 5> width{};
  for (size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  for (const FigureRow& row : rows_) {
    width[0] = std::max(width[0], row.figure.size());
    width[1] = std::max(width[1], row.floor.size());
    width[2] = std::max(width[2], row.measured.size());
    width[3] = std::max(width[3], row.target.size());
    width[4] = std::max(width[4], std::string(VerdictText(row.verdict)).size());
  }
  // The padding is an unsigned subtraction, so width must already cover each cell passed in. A
  // cell left out of the measuring loop above could wrap the count round to a huge value.
  auto line = [&](const std::array<std::string, 5>& cells) {
    std::string text = "|";
    for (size_t c = 0; c < cells.size(); ++c) {
      text += Concat({" ", cells[c], std::string(width[c] - cells[c].size(), ' '), " |"});
    }
    text += '\n';
    return text;
  };
  std::string text = line(header);
  std::array<std::string, 5> rule;
  for (size_t c = 0; c < rule.size(); ++c) rule[c] = std::string(width[c], '-');
  text += line(rule);
  for (const FigureRow& row : rows_) {
    text += line({row.figure, row.floor, row.measured, row.target, VerdictText(row.verdict)});
  }
  // Notes stay outside the columns, so a long reason does not widen the table.
  for (const FigureRow& row : rows_) {
    if (!row.note.empty()) text += Concat({"  ", row.figure, ": ", row.note, "\n"});
  }
  return text;
}

// NotMeasured rows do not count as a miss and an empty table gives false, so false alone does not
// mean that the figures passed.
bool FigureTable::AnyMiss() const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [](const FigureRow& row) { return row.verdict == FigureRow::Verdict::Miss; });
}

bool FigureTable::AnyNotMeasured() const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [](const FigureRow& row) { return row.verdict == FigureRow::Verdict::NotMeasured; });
}

}  // namespace bench
