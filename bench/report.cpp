/*
 * Pulls a few figures out of benchmark JSON by text search, without a parser, and lays out a plain
 * text table. Each lookup is confined to the stretch between one "name" field and the next, so a
 * field missing from one benchmark is not taken from its neighbour. Table only stores rows as they
 * are added; Render measures them all first, so a late wide cell still widens its whole column.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// The number after `"key":` at or after `from` and before `end`, if there is one.
std::optional<double> NumberField(const std::string& json, const std::string& key, size_t from,
                                  size_t end) {
  const size_t at = json.find("\"" + key + "\":", from);
  if (at == std::string::npos || at >= end) return std::nullopt;
  // The 3 covers the two quotes and the colon around the key; strtod skips the space that follows.
  return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

double ToNanos(double value, const std::string& unit) {
  if (unit == "us") return value * 1e3;
  if (unit == "ms") return value * 1e6;
  if (unit == "s") return value * 1e9;
  return value;
}

// Counts code points, not bytes: "é" is 0xC3 0xA9, and only the first byte adds to the width.
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;  // UTF-8 lead bytes
  return width;
}

std::string Pad(const std::string& text, size_t width) {
  // The min keeps the unsigned subtraction from wrapping when the text is wider than the column.
  return text + std::string(width - std::min(width, DisplayWidth(text)), ' ');
}

}  // namespace

std::map<std::string, MicroResult> ReadMicroResults(const std::string& json_path) {
  std::ifstream file(json_path);
  std::stringstream content;
  content << file.rdbuf();
  const std::string json = content.str();
  std::map<std::string, MicroResult> results;
  // The opening quote is part of the search text, so "run_name" does not start a new entry.
  for (size_t at = json.find("\"name\": \""); at != std::string::npos;) {
    const size_t name_begin = at + 9;
    const size_t name_end = json.find('"', name_begin);
    const size_t next = json.find("\"name\": \"", name_end);
    const size_t end = next == std::string::npos ? json.size() : next;
    // "BM_X/min_time:0.200" is filed as "BM_X".
    std::string name = json.substr(name_begin, name_end - name_begin);
    name = name.substr(0, name.find('/'));
    const size_t unit_at = json.find("\"time_unit\": \"", name_end);
    std::string unit = "ns";
    // A missing unit gives npos, which is not below `end`, so the default of nanoseconds stays.
    if (unit_at < end)
      unit = json.substr(unit_at + 14, json.find('"', unit_at + 14) - unit_at - 14);
    MicroResult result;
    result.ns_per_iteration =
        ToNanos(NumberField(json, "real_time", name_end, end).value_or(0), unit);
    result.bytes_per_second = NumberField(json, "bytes_per_second", name_end, end).value_or(0);
    for (const char* counter : {"frame_bytes", "keys_per_iteration"}) {
      // An absent counter gets no map entry, which keeps it distinct from a counter of 0; a
      // missing time or byte rate does become 0.
      if (auto value = NumberField(json, counter, name_end, end)) result.counters[counter] = *value;
    }
    // Names that differ only after the slash share one key, and the last one in the file wins:
    // "BM_X/8" then "BM_X/64" leaves the figures of the second.
    results[name] = result;
    at = next;
  }
  return results;
}

// Worst means largest, which suits samples where less is better. For {4, 1, 3, 2} the median is (2
// + 3) / 2 = 2.5 and the worst is 4.
std::optional<Spread> SpreadOf(std::vector<double> samples) {
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return Spread{median, samples.back()};
}

void Table::AddSection(const std::string& title) {
  rows_.push_back({title});
}

void Table::AddRow(std::vector<std::string> cells) {
  // Short rows gain empty cells and extra cells are dropped, so Render can index the widths by
  // cell. Rows are told from section titles by their size, which takes at least two headings.
  cells.resize(headings_.size());
  rows_.push_back(std::move(cells));
}

std::string Table::Render() const {
  std::vector<size_t> widths(headings_.size());
  for (size_t c = 0; c < headings_.size(); ++c) widths[c] = DisplayWidth(headings_[c]);
  for (const auto& row : rows_) {
    if (row.size() == 1) continue;
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  size_t total = 0;
  for (size_t width : widths) total += width + 3;
  const std::string rule(total, '-');
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) text += Pad(cells[c], widths[c]) + " | ";
    return text.substr(0, text.size() - 3) + "\n";
  };
  std::string out = rule + "\n" + line(headings_) + rule + "\n";
  for (const auto& row : rows_) out += row.size() == 1 ? "[" + row[0] + "]\n" : line(row);
  return out + rule + "\n";
}

std::string Fixed(std::optional<double> value, int decimals) {
  if (!value) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, *value);
  return text;
}

}  // namespace bench
