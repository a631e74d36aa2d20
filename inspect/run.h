// The korvane-inspect run: command line, the levels chosen, the reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kExitClean = 0;
inline constexpr int kExitUnreadable = 1;
inline constexpr int kExitProblem = 2;

struct InspectOptions {
    std::string input;
    std::string map;      // empty: every level
    std::string svgPath;  // empty: no picture
    bool json = false;
    bool extended = false;  // the limits and the builds of `korvane --extended`
    std::int32_t step = 8;
    double maxWrongArea = 0.05;  // percent of the level's area
    bool showUsage = false;      // --help or -h: the usage text, exit status 0
};

// The options, or nothing after writing an "error:" line to `errors`.
std::optional<InspectOptions> ParseInspectArguments(const std::vector<std::string>& arguments,
                                                    std::string& errors);

// Runs the inspection; the report goes to `output`, error lines to
// `errors`. Returns the exit status.
int RunInspect(const InspectOptions& options, std::string& output, std::string& errors);

// The whole program: the command line, the inspection, then the report on
// standard output and error lines on standard error. Every failure, the
// report's own write and running out of memory included, is an "error:"
// line and kExitUnreadable.
int RunInspectCommand(const std::vector<std::string>& arguments);

// Inspects WAD bytes already in memory (the fuzz target's entry).
int InspectBytes(std::vector<std::uint8_t> bytes, const InspectOptions& options,
                 std::string& output, std::string& errors);

extern const char* const kInspectUsage;
