/*
 * Runs the benchmark host through the shell and turns the text it prints into a HostReport.
 * RunHost quotes the command, collects whole lines from the pipe and passes them to ReadLine,
 * which uses the first word to pick the fields to fill.
 */
#include "bench/HostRun.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace bench {

namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

// Unknown keys are ignored. Colours and release times accumulate, while a repeated line of another
// kind overwrites the earlier values.
void ReadLine(const std::string& line, HostReport& report) {
  std::istringstream in(line);
  std::string key;
  in >> key;
  if (key == "colour") {
    HostReport::Colour colour;
    in >> colour.askedUs >> colour.red >> colour.green >> colour.blue;
    report.colours.push_back(colour);
  } else if (key == "custom_frame_us") {
    in >> report.customFrameMedianUs >> report.customFrameP99Us;
  } else if (key == "rss_start_kib") {
    in >> report.rssStartKib;
  } else if (key == "rss_kib") {
    in >> report.rssBeforeKib >> report.rssAfterKib >> report.rssPeakKib >> report.framesDriven;
  } else if (key == "release_ms") {
    double ms = 0.0;
    in >> ms;
    report.releaseMs.push_back(ms);
  } else if (key == "failed") {
    std::getline(in, report.failure);
  } else if (key == "done") {
    report.finished = true;
  }
}

}  // namespace

HostReport RunHost(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& commonDataFolder) {
  HostReport report;
  std::string command = "KVHUE_COMMON_APPDATA=";
  command += Quoted(commonDataFolder);
  command += ' ';
  command += Quoted(program);
  for (const std::string& argument : arguments) {
    command += ' ';
    command += Quoted(argument);
  }
  command += " 2>/dev/null";  // the library's own log lines
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    report.failure = "cannot start ";
    report.failure += program;
    return report;
  }
  std::string line;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    // fgets returns at most 511 characters, so a longer line arrives in pieces and is parsed only
    // once its newline is there.
    if (line.empty() || line.back() != '\n') continue;
    line.pop_back();
    ReadLine(line, report);
    line.clear();
  }
  const int status = pclose(pipe);
  report.exitCode = status;
  return report;
}

}  // namespace bench
