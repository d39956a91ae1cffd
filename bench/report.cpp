/*
 * Derives the benchmark's report from result rows and measured figures: throughputs and ratios are
 * computed on demand from bytes and seconds, never stored. AddTotals appends the per-codec "total"
 * rows that CheckTargets and FormatLevels look up by class name, so it must run before them.
 * ReadFigures parses the figures file that CheckTargets and FormatFigures consume. CheckTargets
 * turns totals and figures into TargetCheck entries against fixed limits. The Format functions
 * render rows, figures and checks as markdown tables or one JSON array. A zero time or a missing
 * reference shows as 0 or "-" rather than as a division by zero.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Sizes and throughputs in the tables use decimal megabytes; the memory and size limits below use
// kMiB and kKiB instead.
constexpr double kMega = 1e6;  // MB and MB/s are 10^6 bytes
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kKiB = 1024.0;

// Output longer than 63 characters is cut off by snprintf; the formats used here stay far below
// that.
std::string Format(const char *format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Example: 50,000,000 bytes in 0.5 s gives 100.0; zero seconds (not measured) gives 0, which Ratio
// and Compare then treat as not measured.
double Mbps(uint64_t bytes, double seconds) {
  return seconds > 0 ? bytes / seconds / kMega : 0;
}
double EncodeMbps(const ResultRow &row) {
  return Mbps(row.input_bytes, row.encode_seconds);
}
double DecodeMbps(const ResultRow &row) {
  return Mbps(row.input_bytes, row.decode_seconds);
}

// Returns the first matching row, so a duplicate of the same class, codec and level is never seen.
const ResultRow *Find(const std::vector<ResultRow> &rows, const std::string &cls,
                      const std::string &codec, const std::string &level) {
  for (const ResultRow &row : rows)
    if (row.cls == cls && row.codec == codec && row.level == level) return &row;
  return nullptr;
}

// The fastest decode of one peer in a class: the reference a decode target
// is held against, so the ratio never flatters ours.
double FastestDecode(const std::vector<ResultRow> &rows, const std::string &cls,
                     const std::string &family) {
  // The family is matched as a prefix of the codec, so "lz4" also takes "lz4hc" rows and "zlib"
  // takes every zlib level; rows left out of the table are ignored, and 0 comes back when no row
  // matches.
  double best = 0;
  for (const ResultRow &row : rows)
    if (row.cls == cls && row.in_table &&
        row.codec.compare(0, family.size(), family) == 0)
      best = std::max(best, DecodeMbps(row));
  return best;
}

// Example: 750 against 300 gives "2.50"; a zero or negative on either side gives "-".
std::string Ratio(double value, double reference) {
  return reference > 0 && value > 0 ? Format("%.2f", value / reference) : "-";
}

const Figure *FindFigure(const std::vector<Figure> &figures, const std::string &name) {
  for (const Figure &figure : figures)
    if (figure.name == name) return &figure;
  return nullptr;
}

// "met" or how far off, for a measured/limit pair where higher is better
// (at_least) or lower is better.
TargetCheck Compare(const std::string &what, double measured, double limit, bool at_least,
                    const std::string &shown, const std::string &required) {
  TargetCheck check;
  check.what = what;
  // A zero measurement or limit means the figure or row was absent or untimed, so a real value of
  // exactly 0 cannot be checked.
  check.measured = measured > 0 && limit > 0;
  if (!check.measured) {
    check.detail = "not measured";
    return check;
  }
  check.met = at_least ? measured >= limit : measured <= limit;
  check.detail = shown + " (target " + required + ")";
  if (!check.met) {
    // The miss is relative to the limit: at_least with limit 2.5 and measured 2.0 gives 0.2, shown
    // as "missed by 20.0%"; lower-is-better with limit 1.0 and measured 1.05 gives 5.0%.
    double off = at_least ? (limit - measured) / limit : (measured - limit) / limit;
    check.detail += ", missed by " + Format("%.1f%%", off * 100);
  }
  return check;
}

// A figure that must stay at or under limit, shown in units of scale named
// unit; "not measured" when the run has no such figure.
TargetCheck FigureAtMost(const std::vector<Figure> &figures, const char *name,
                         const std::string &what, double limit, double scale,
                         const char *unit, const std::string &required) {
  const Figure *figure = FindFigure(figures, name);
  // Fields in TargetCheck order: what, measured, met, detail.
  if (!figure) return {what, false, false, "not measured"};
  return Compare(what, figure->value, limit, false,
                 Format("%.1f ", figure->value / scale) + unit, required);
}

// The ratio of two figures of the run (a time against its peer's) that
// must stay at or under limit; "not measured" when either is missing.
TargetCheck FigureRatioAtMost(const std::vector<Figure> &figures, const char *name,
                              const char *peer, const std::string &what, double limit) {
  const Figure *figure = FindFigure(figures, name);
  const Figure *against = FindFigure(figures, peer);
  // A zero or negative peer is treated as missing so the division below cannot blow up.
  if (!figure || !against || against->value <= 0)
    return {what, false, false, "not measured"};
  double ratio = figure->value / against->value;
  return Compare(what, ratio, limit, false, Format("%.2fx", ratio),
                 Format("<= %.2fx", limit));
}

// Whole numbers (byte counts) in full, others with four decimals.
std::string FigureValue(double value) {
  // The round trip through long long keeps only whole numbers unchanged: 4096 prints as "4096",
  // 1.23456 as "1.2346".
  if (value == (double)(long long)value) return Format("%.0f", value);
  return Format("%.4f", value);
}

// Only quote and backslash get a preceding backslash; every other character is copied as it is.
std::string JsonString(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Rows are grouped by codec and level in first-seen order; the first row of a group is copied,
// keeping its level and in_table, and later ones are added into it. Existing "total" rows would be
// summed again, so this runs once per row set.
void AddTotals(std::vector<ResultRow> *rows) {
  std::vector<ResultRow> totals;
  for (const ResultRow &row : *rows) {
    auto it = std::find_if(totals.begin(), totals.end(), [&](const ResultRow &t) {
      return t.codec == row.codec && t.level == row.level;
    });
    if (it == totals.end()) {
      ResultRow total = row;
      total.cls = "total";
      totals.push_back(total);
      continue;
    }
    // Summing seconds makes a total throughput the whole corpus over one pass: 10 MB in 0.1 s plus
    // 30 MB in 0.5 s gives 40 MB / 0.6 s, about 66.7 MB/s, not the mean of 100 and 60.
    it->input_bytes += row.input_bytes;
    it->output_bytes += row.output_bytes;
    it->encode_seconds += row.encode_seconds;
    it->decode_seconds += row.decode_seconds;
  }
  // Totals go after every class row, which is why the main table lists them last.
  rows->insert(rows->end(), totals.begin(), totals.end());
}

std::vector<Figure> ReadFigures(const std::string &path) {
  std::vector<Figure> figures;
  // A file that cannot be opened reads as empty, giving no figures rather than an error.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    // Lines with fewer than three fields, an empty key or a key starting with '#' are skipped; the
    // description is optional.
    if (fields.size() < 3 || fields[0].empty() || fields[0][0] == '#') continue;
    Figure figure;
    figure.name = fields[0];
    // An unparsable value becomes 0, which the checks report as "not measured".
    figure.value = std::strtod(fields[1].c_str(), nullptr);
    figure.unit = fields[2];
    if (fields.size() > 3) figure.description = fields[3];
    figures.push_back(figure);
  }
  return figures;
}

std::vector<TargetCheck> CheckTargets(const std::vector<ResultRow> &rows,
                                      const std::vector<Figure> &figures) {
  std::vector<TargetCheck> checks;
  // The codec targets are judged on the corpus totals only, so AddTotals must already have run.
  const ResultRow *fast = Find(rows, "total", "qpk", "1");
  const ResultRow *best = Find(rows, "total", "qpk", "9");
  const ResultRow *zlib1 = Find(rows, "total", "zlib", "1");
  const ResultRow *zlib9 = Find(rows, "total", "zlib", "9");
  const ResultRow *lz4 = Find(rows, "total", "lz4", "fast");
  const ResultRow *lz4hc = Find(rows, "total", "lz4hc", "12");
  // If any of the six reference totals is missing, no target at all is returned, not even the
  // figure-based ones further down.
  if (!fast || !best || !zlib1 || !zlib9 || !lz4 || !lz4hc) return checks;

  double zlib_decode = FastestDecode(rows, "total", "zlib");
  double lz4_decode = FastestDecode(rows, "total", "lz4");
  // Our best level is held against the fastest decode of any tabled level of each peer: 900 MB/s
  // against a zlib best of 300 MB/s gives 3.00x, which meets 2.50x.
  double decode = DecodeMbps(*best);
  checks.push_back(Compare("best-level decode vs zlib inflate (fastest zlib decode)",
                           decode / zlib_decode, 2.5, true,
                           Format("%.2fx", decode / zlib_decode), ">= 2.50x"));
  checks.push_back(Compare("best-level decode vs LZ4 decompress (fastest LZ4 decode)",
                           decode / lz4_decode, 0.40, true,
                           Format("%.2fx", decode / lz4_decode), ">= 0.40x"));
  /* Against the decoder this one replaced, decoding the same streams in
   * the same run. */
  for (const ResultRow *ours : {best, fast}) {
    // The previous decoder's row is matched by the same level string as ours, so each of the two
    // levels is compared with its own streams.
    const ResultRow *old = Find(rows, "total", "qpk-prev", ours->level);
    std::string what = std::string(ours == best ? "best" : "fast") +
                       "-level decode vs the previous decoder (same streams)";
    if (!old) {
      checks.push_back({what, false, false, "not measured"});
      continue;
    }
    double gain = DecodeMbps(*ours) / DecodeMbps(*old);
    checks.push_back(Compare(what, gain, 1.25, true, Format("%.2fx", gain), ">= 1.25x"));
  }
  // Size targets are lower-is-better ratios of output bytes: a limit of 1.000x means the best
  // level may be no larger than LZ4HC 12.
  double best_vs_hc = (double)best->output_bytes / lz4hc->output_bytes;
  checks.push_back(Compare("best-level size vs LZ4HC 12", best_vs_hc, 1.0, false,
                           Format("%.3fx", best_vs_hc), "<= 1.000x"));
  double best_vs_zlib = (double)best->output_bytes / zlib9->output_bytes;
  checks.push_back(Compare("best-level size vs zlib 9", best_vs_zlib, 1.25, false,
                           Format("%.3fx", best_vs_zlib), "<= 1.250x"));
  double fast_speed = EncodeMbps(*fast) / EncodeMbps(*zlib1);
  checks.push_back(Compare("fast-level encode speed vs zlib 1", fast_speed, 1.0, true,
                           Format("%.2fx", fast_speed), ">= 1.00x"));
  double fast_vs_lz4 = (double)fast->output_bytes / lz4->output_bytes;
  checks.push_back(Compare("fast-level size vs LZ4 fast", fast_vs_lz4, 1.0, false,
                           Format("%.3fx", fast_vs_lz4), "<= 1.000x"));

  const Figure *rss = FindFigure(figures, "extract_peak_rss");
  const Figure *archive = FindFigure(figures, "extract_archive_size");
  const Figure *member = FindFigure(figures, "extract_member_size");
  if (rss && archive && member) {
    // The limit grows with the inputs: a 100 MiB archive and a 50 MiB member allow 158 MiB.
    double limit = archive->value + member->value + 8 * kMiB;
    checks.push_back(Compare(
        "qpk extract peak memory vs archive + member + 8 MiB", rss->value, limit, false,
        Format("%.1f MiB", rss->value / kMiB), "<= " + Format("%.1f MiB", limit / kMiB)));
  } else {
    checks.push_back({"qpk extract peak memory vs archive + member + 8 MiB", false, false,
                      "not measured"});
  }
  checks.push_back(
      FigureAtMost(figures, "extract_large_private_peak",
                   "private memory extracting a member far larger than a piece",
                   16 * kMiB, kMiB, "MiB", "< 16 MiB"));
  // Under Wine the figure counts Wine's own heaps as well: stricter.
  checks.push_back(FigureAtMost(figures, "wine_large_private_peak",
                                "updater under Wine, private memory writing a member of "
                                "10^9 bytes (Wine's own included)",
                                16 * kMiB, kMiB, "MiB", "< 16 MiB"));
  // The 16 members: here the next member's start is decoded ahead too.
  checks.push_back(FigureAtMost(figures, "wine_e2e_private_peak",
                                "updater under Wine, private memory writing the 16 "
                                "end-to-end members (Wine's own included)",
                                16 * kMiB, kMiB, "MiB", "< 16 MiB"));
  // Example: a 6 s update run against 2.5 s of cp is 2.40x, within the 3.0x limit.
  checks.push_back(FigureRatioAtMost(figures, "update_run_seconds", "cp_seconds",
                                     "update run vs cp of the same files", 3.0));
  // qpk pack: the largest peak of every level, size and thread count.
  double pack_rss = 0;
  // Any figure named "pack_..._peak_rss" counts and the largest wins; the length test keeps the
  // suffix comparison inside the name. With none found the value stays 0 and the check reads "not
  // measured".
  for (const Figure &figure : figures)
    if (figure.name.compare(0, 5, "pack_") == 0 && figure.name.size() > 9 &&
        figure.name.compare(figure.name.size() - 9, 9, "_peak_rss") == 0)
      pack_rss = std::max(pack_rss, figure.value);
  checks.push_back(Compare("qpk pack peak memory, every level, size and thread count",
                           pack_rss, 256 * kMega, false,
                           Format("%.1f MB", pack_rss / kMega), "< 256 MB"));
  // The figure counts as measured whenever present; a value of exactly 1 means identical, any
  // other value different.
  for (const char *level : {"1", "9"}) {
    std::string what =
        std::string("qpk pack -") + level + ": the same archive on one thread and on all";
    const Figure *same =
        FindFigure(figures, std::string("pack_l") + level + "_threads_same_bytes");
    if (same)
      checks.push_back(
          {what, true, same->value == 1, same->value == 1 ? "identical" : "different"});
    else
      checks.push_back({what, false, false, "not measured"});
  }
  // Strictly under 96 KiB: the limit itself does not pass.
  checks.push_back(FigureAtMost(figures, "updater_stub_size",
                                "updater.exe without payload", 96 * kKiB - 1, kKiB, "KiB",
                                "< 96 KiB"));
  checks.push_back(FigureRatioAtMost(
      figures, "diff_seconds", "diff_cat_seconds",
      "qpk diff of two installations over 10^9 bytes vs cat of both", 1.3));
  // Same one-byte-under form, making 64 MiB itself a miss.
  checks.push_back(
      FigureAtMost(figures, "diff_peak_rss",
                   "qpk diff of two installations over 10^9 bytes, peak memory",
                   64 * kMiB - 1, kMiB, "MiB", "< 64 MiB"));
  // qpk try decodes the member whatever it decides; "same" also reads the
  // installed file whole.  The peer decodes it once, writing it to tmpfs.
  checks.push_back(FigureRatioAtMost(
      figures, "try_write_seconds", "try_extract_seconds",
      "qpk try of a member of 10^9 bytes, write, vs qpk extract of it", 1.0));
  checks.push_back(FigureRatioAtMost(
      figures, "try_same_seconds", "try_extract_seconds",
      "qpk try of a member of 10^9 bytes, same, vs qpk extract of it", 1.0));
  for (const char *action : {"write", "same"})
    checks.push_back(FigureAtMost(
        figures, (std::string("try_") + action + "_peak_rss").c_str(),
        std::string("qpk try of a member of 10^9 bytes, ") + action + ", peak memory",
        64 * kMiB - 1, kMiB, "MiB", "< 64 MiB"));
  // This limit is inclusive, so exactly 256 MiB passes.
  checks.push_back(FigureAtMost(figures, "build_300mb_peak_rss",
                                "qpk build of a 300 MB update, peak memory", 256 * kMiB,
                                kMiB, "MiB", "<= 256 MiB"));
  return checks;
}

// Rows with in_table false are left out, and each row's ratio columns use the references of its
// own class, so total rows are compared with total references.
std::string FormatTable(const std::vector<ResultRow> &rows) {
  std::string out =
      "| class | codec | level | input MB | output MB | out/in | size / zlib 9 | encode "
      "MB/s | encode / zlib 1 "
      "| decode MB/s | decode / zlib | decode / LZ4 | decode / memcpy |\n"
      "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const ResultRow &row : rows) {
    if (!row.in_table) continue;
    const ResultRow *zlib9 = Find(rows, row.cls, "zlib", "9");
    const ResultRow *zlib1 = Find(rows, row.cls, "zlib", "1");
    const ResultRow *copy = Find(rows, row.cls, "memcpy", "-");
    bool is_copy = row.codec == "memcpy";
    // A row with no encode time is decode-only and shows "-" for encode speed; memcpy rows show
    // "-" for both ratios against zlib.
    bool decode_only = row.encode_seconds == 0;
    out += "| " + row.cls + " | " + row.codec + " | " + row.level + " | " +
           Format("%.2f", row.input_bytes / kMega) + " | " +
           Format("%.2f", row.output_bytes / kMega) + " | " +
           Format("%.3f", (double)row.output_bytes / row.input_bytes) + " | " +
           (is_copy || !zlib9
                ? "-"
                : Ratio((double)row.output_bytes, (double)zlib9->output_bytes)) +
           " | " + (decode_only ? "-" : Format("%.1f", EncodeMbps(row))) + " | " +
           (is_copy || !zlib1 ? "-" : Ratio(EncodeMbps(row), EncodeMbps(*zlib1))) +
           " | " + Format("%.1f", DecodeMbps(row)) + " | " +
           Ratio(DecodeMbps(row), FastestDecode(rows, row.cls, "zlib")) + " | " +
           Ratio(DecodeMbps(row), FastestDecode(rows, row.cls, "lz4")) + " | " +
           (copy ? Ratio(DecodeMbps(row), DecodeMbps(*copy)) : "-") + " |\n";
  }
  return out;
}

// Every qpk total row is listed, including those kept out of the main table.
std::string FormatLevels(const std::vector<ResultRow> &rows) {
  std::string out =
      "| level | output MB | out/in | size / zlib 9 | encode MB/s | decode MB/s |\n"
      "|---:|---:|---:|---:|---:|---:|\n";
  const ResultRow *zlib9 = Find(rows, "total", "zlib", "9");
  std::vector<const ResultRow *> levels;
  for (const ResultRow &row : rows)
    if (row.cls == "total" && row.codec == "qpk") levels.push_back(&row);
  // Levels sort numerically so "10" follows "9"; std::stoi throws on a level that is not a number,
  // so every qpk level must be numeric.
  std::sort(levels.begin(), levels.end(), [](const ResultRow *a, const ResultRow *b) {
    return std::stoi(a->level) < std::stoi(b->level);
  });
  for (const ResultRow *row : levels)
    out += "| " + row->level + " | " + Format("%.2f", row->output_bytes / kMega) + " | " +
           Format("%.3f", (double)row->output_bytes / row->input_bytes) + " | " +
           (zlib9 ? Ratio((double)row->output_bytes, (double)zlib9->output_bytes) : "-") +
           " | " + Format("%.1f", EncodeMbps(*row)) + " | " +
           Format("%.1f", DecodeMbps(*row)) + " |\n";
  return out;
}

std::string FormatFigures(const std::vector<Figure> &figures) {
  // The placeholder keeps the report's figure section from being an empty table.
  if (figures.empty()) return "(none measured)\n";
  std::string out = "| figure | value | unit | what |\n|---|---:|---|---|\n";
  for (const Figure &figure : figures)
    out += "| " + figure.name + " | " + FigureValue(figure.value) + " | " + figure.unit +
           " | " + figure.description + " |\n";
  return out;
}

std::string FormatTargets(const std::vector<TargetCheck> &targets) {
  std::string out = "| target | result | measured |\n|---|---|---|\n";
  for (const TargetCheck &target : targets)
    out += "| " + target.what + " | " +
           (!target.measured ? "not measured"
            : target.met     ? "met"
                             : "missed") +
           " | " + target.detail + " |\n";
  return out;
}

// One flat array: every row first, then every figure, each as its own object.
std::string FormatJson(const std::vector<ResultRow> &rows,
                       const std::vector<Figure> &figures) {
  std::string out = "[\n";
  bool first = true;
  // Puts ",\n" before every element except the first; with no rows and no figures the output is
  // "[\n\n]\n".
  auto separate = [&] {
    if (!first) out += ",\n";
    first = false;
  };
  for (const ResultRow &row : rows) {
    separate();
    out += "  {\"codec\": " + JsonString(row.codec) +
           ", \"level\": " + JsonString(row.level) +
           ", \"class\": " + JsonString(row.cls) +
           ", \"input_bytes\": " + std::to_string(row.input_bytes) +
           ", \"output_bytes\": " + std::to_string(row.output_bytes) +
           ", \"encode_mbps\": " + Format("%.3f", EncodeMbps(row)) +
           ", \"decode_mbps\": " + Format("%.3f", DecodeMbps(row)) + "}";
  }
  for (const Figure &figure : figures) {
    separate();
    // The value is written bare through FigureValue, so whole counts appear without decimals.
    out += "  {\"figure\": " + JsonString(figure.name) +
           ", \"value\": " + FigureValue(figure.value) +
           ", \"unit\": " + JsonString(figure.unit) + "}";
  }
  return out + "\n]\n";
}
