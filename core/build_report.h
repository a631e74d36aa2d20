// How the builders tell the run what they are doing and what they found:
// the status row and its spinner, ordinary lines, warnings, and the line
// of a stop. The run provides it: korvane's console shows it (ConsoleReport,
// core/console.h), korvane-inspect collects it. Nothing below the run
// writes to the console itself.
#pragma once

#include <string>
#include <vector>

#include "core/failure.h"

struct BuildReport {
    virtual ~BuildReport() = default;

    // Whether status lines and spinner glyphs are shown at all, so that a
    // builder makes a status text only when it will be seen.
    virtual bool ShowsStatus() const = 0;
    // The status row: "Creating Node #12...", "Writing Segs".
    virtual void Status(const std::string& text) = 0;
    // One spinner glyph just after a status text of `statusLength`
    // characters. May be called from any thread, one call at a time.
    virtual void Spinner(int statusLength, char glyph) = 0;
    // An ordinary line: "Vertexes: 1C4", "Level MAP01 built.".
    virtual void Line(const std::string& text) = 0;
    // A warning; the build goes on: "Partition Node not Found: ...".
    virtual void Warning(const std::string& text) = 0;
    // The line of a stop, just before the build ends (StopBuild).
    virtual void Stop(const std::string& text) = 0;
};

// Reports `line` as the build's stop and ends the run as an error stop.
[[noreturn]] inline void StopBuild(BuildReport& report, const std::string& line) {
    report.Stop(line);
    throw RunStop{kExitError};
}

// A report that shows nothing and keeps what the build found, for a build
// run in memory (korvane-inspect, the tests): the warnings and the line of
// the stop, if any.
struct CollectedReport final : BuildReport {
    std::vector<std::string> warnings;
    std::string stop;

    bool ShowsStatus() const override { return false; }
    void Status(const std::string&) override {}
    void Spinner(int, char) override {}
    void Line(const std::string&) override {}
    void Warning(const std::string& text) override { warnings.push_back(text); }
    void Stop(const std::string& text) override { stop = text; }
};
