// The one summary table the whole-process run ends with, and the reading of Google Benchmark's
// JSON results so the key micro figures stand in the same table.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A benchmark's figures as its JSON reports them: time per iteration in nanoseconds (real
// time) and, where counted, bytes per second.
struct MicroResult {
  double ns_per_iteration = 0;
  double bytes_per_second = 0;
  std::map<std::string, double> counters;
};
// Keyed by benchmark name ("BM_FormatUsingCell"); empty when the file cannot be read.
std::map<std::string, MicroResult> ReadMicroResults(const std::string& json_path);

// Median and worst of a sample set; nullopt when empty.
struct Spread {
  double median = 0;
  double worst = 0;
};
std::optional<Spread> SpreadOf(std::vector<double> samples);

class Table {
 public:
  explicit Table(std::vector<std::string> headings) : headings_(std::move(headings)) {}
  void AddSection(const std::string& title);
  void AddRow(std::vector<std::string> cells);
  std::string Render() const;

 private:
  std::vector<std::string> headings_;
  std::vector<std::vector<std::string>> rows_;  // a one-cell row is a section title
};

// "12.3" with `decimals` places; "n/a" for nullopt.
std::string Fixed(std::optional<double> value, int decimals);

}  // namespace bench
