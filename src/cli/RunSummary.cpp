/*
 * Builds a run's summary from its counters and disk usage in two forms: aligned text lines for the
 * terminal and the log, and a single JSON object. Dry runs change the labels to "Would ..." and
 * "Estimated after". The ratio of after to before bytes feeds both forms.
 */
#include "cli/RunSummary.h"

#include "cli/Figures.h"

#include <cstdio>

namespace tavelin::cli {

namespace {

// A label padded so that the figures after it line up.
std::string labelled(std::string_view label, std::string_view figure) {
    std::string line(label);
    // Labels are padded to 18 columns, with at least one space: "Files checked:" has 14
    // characters, so it gets 4 spaces.
    line.append(label.size() < 18 ? 18 - label.size() : 1, ' ');
    return line.append(figure);
}

std::string filesAndBytes(std::int64_t files, std::int64_t bytes) {
    return Grouped(files) + (files == 1 ? " file, " : " files, ") +
           ShortBytes(static_cast<std::uint64_t>(bytes));
}

std::string diskBytes(std::uint64_t bytes) {
    return ShortBytes(bytes) + " (" + Grouped(static_cast<std::int64_t>(bytes)) + " bytes)";
}

std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", share * 100.0);
    return text;
}

// After over before; 1 when nothing was counted.
double ratio(const RunSummary& summary) {
    // When nothing was on disk before, the ratio is 1, so there is no division by zero and JSON
    // shows 1.0000.
    return summary.before.diskBytes == 0 ? 1.0
                                         : static_cast<double>(summary.after.diskBytes) /
                                               static_cast<double>(summary.before.diskBytes);
}

std::string jsonText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted.append(escaped);
        } else {
            quoted.push_back(c);
        }
    }
    return quoted + "\"";
}

const char* jsonBool(bool value) {
    return value ? "true" : "false";
}

std::string jsonUsage(const DiskUsage& usage) {
    return "{\"disk\":" + std::to_string(usage.diskBytes) +
           ",\"uncompressed\":" + std::to_string(usage.uncompressedBytes) +
           ",\"referenced\":" + std::to_string(usage.logicalBytes) + "}";
}

} // namespace

std::vector<std::string> SummaryLines(const RunSummary& summary) {
    const RunCounters& counters = summary.counters;
    const bool dry = summary.dryRun;
    std::vector<std::string> lines;
    // The dry-run and stop notices come first, ahead of the figures they qualify.
    if (dry)
        lines.emplace_back("Dry run: nothing was changed.");
    if (summary.stopped)
        lines.emplace_back("Stopped before the end: the files not reached were left as they are.");
    lines.push_back(labelled("Files checked:", Grouped(counters.FilesChecked)));
    lines.push_back(
        labelled(dry ? "Would compress:" : "Compressed:",
                 filesAndBytes(counters.FilesCompressed, counters.NewlyCompressedBytes)));
    lines.push_back(
        labelled(dry ? "Would decompress:" : "Decompressed:",
                 filesAndBytes(counters.FilesDecompressed, counters.NewlyDecompressedBytes)));
    lines.push_back(labelled("Skipped:", Grouped(counters.FilesSkipped)));
    lines.push_back(labelled("Failed:", Grouped(counters.FilesFailed)));
    const std::string approximate =
        summary.before.approximate || summary.after.approximate
            ? " (approximate: read from allocated blocks, not from extents)"
            : "";
    lines.push_back(labelled("On disk before:", diskBytes(summary.before.diskBytes)) + approximate);
    std::string after = diskBytes(summary.after.diskBytes);
    // With nothing before, there is no share or saving to show, so only the bytes are listed.
    if (summary.before.diskBytes != 0) {
        // The difference is signed, since a run can also grow the disk use. Before 2,000,000 and
        // after 1,500,000 gives "75.0 % of before, 500.0 kB saved".
        const std::int64_t saved = static_cast<std::int64_t>(summary.before.diskBytes) -
                                   static_cast<std::int64_t>(summary.after.diskBytes);
        after += ", " + percent(ratio(summary)) + " of before, " +
                 (saved >= 0 ? ShortBytes(static_cast<std::uint64_t>(saved)) + " saved"
                             : ShortBytes(static_cast<std::uint64_t>(-saved)) + " more");
    }
    lines.push_back(labelled(dry ? "Estimated after:" : "On disk after:", after));
    if (dry && counters.EstimateSampled)
        lines.emplace_back("(Large files were estimated from samples spread over them.)");
    lines.push_back(labelled("Time taken:", Duration(summary.seconds)));
    lines.push_back(labelled("Log:", summary.logPath));
    return lines;
}

std::string SummaryJson(const RunSummary& summary) {
    const RunCounters& counters = summary.counters;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", summary.seconds);
    char share[32];
    std::snprintf(share, sizeof share, "%.4f", ratio(summary));
    // exit_status is whatever the caller set last; the field names and their nesting are the JSON
    // output's whole shape.
    return std::string("{\"dry_run\":") + jsonBool(summary.dryRun) +
           ",\"stopped\":" + jsonBool(summary.stopped) +
           ",\"exit_status\":" + std::to_string(summary.exitStatus) +
           ",\"files\":{\"checked\":" + std::to_string(counters.FilesChecked) +
           ",\"compressed\":" + std::to_string(counters.FilesCompressed) +
           ",\"decompressed\":" + std::to_string(counters.FilesDecompressed) +
           ",\"skipped\":" + std::to_string(counters.FilesSkipped) +
           ",\"failed\":" + std::to_string(counters.FilesFailed) +
           "},\"logical_bytes\":{\"compressed\":" + std::to_string(counters.NewlyCompressedBytes) +
           ",\"decompressed\":" + std::to_string(counters.NewlyDecompressedBytes) +
           "},\"disk_bytes_before\":" + jsonUsage(summary.before) +
           ",\"disk_bytes_after\":" + jsonUsage(summary.after) + ",\"ratio\":" + share +
           ",\"approximate\":" + jsonBool(summary.before.approximate || summary.after.approximate) +
           ",\"estimate_sampled\":" + jsonBool(counters.EstimateSampled) +
           ",\"seconds\":" + seconds + ",\"log\":" + jsonText(summary.logPath) + "}";
}

} // namespace tavelin::cli
