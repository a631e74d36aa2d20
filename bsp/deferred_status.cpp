/*
 * Keeps report calls as events in the order they came and plays them back in that order on another
 * build's report. A node's line is kept as a bare number, since its text depends on the
 * `firstNode` known only at playback.
 */
#include "bsp/deferred_status.h"

void DeferredReport::Status(const std::string& text) {
    events_.push_back({Kind::kStatus, 0, 0, text});
}

// The length is dropped because ShowIn works it out again: a renumbered node may have more digits.
void DeferredReport::Spinner(int, char glyph) { events_.push_back({Kind::kSpinner, 0, glyph, {}}); }

void DeferredReport::Line(const std::string& text) { events_.push_back({Kind::kLine, 0, 0, text}); }

void DeferredReport::Warning(const std::string& text) {
    events_.push_back({Kind::kWarning, 0, 0, text});
}

void DeferredReport::NodeStatus(std::int32_t node) {
    events_.push_back({Kind::kNodeStatus, node, 0, {}});
}

void DeferredReport::ShowIn(TreeBuild& build, std::int32_t firstNode) const {
    int statusLength = 0;
    for (const Event& event : events_) {
        switch (event.kind) {
            case Kind::kNodeStatus:
                // With `firstNode` 100, node 7 shows as "Creating Node #107...", 21 characters
                // instead of 19, and the spinners that follow turn after that length.
                statusLength = ShowNodeStatus(build, firstNode + event.node);
                break;
            case Kind::kStatus:
                build.report.Status(event.text);
                statusLength = static_cast<int>(event.text.size());
                break;
            case Kind::kSpinner:
                build.report.Spinner(statusLength, event.glyph);
                break;
            case Kind::kLine:
                build.report.Line(event.text);
                break;
            case Kind::kWarning:
                build.report.Warning(event.text);
                break;
        }
    }
}

int ShowNodeStatus(TreeBuild& build, std::int32_t node) {
    if (!build.report.ShowsStatus()) return 0;
    // Replaying into a build that is itself deferred lands here, so the shifted number is kept
    // again and shifted once more later. The 0 does no harm to a DeferredReport, whose Spinner
    // ignores the length.
    if (build.deferred != nullptr) {
        build.deferred->NodeStatus(node);
        return 0;
    }
    const std::string status = "Creating Node #" + std::to_string(node) + "...";
    build.report.Status(status);
    return static_cast<int>(status.size());
}
