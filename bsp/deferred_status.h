// The status of a tree being built: the line each node shows, and what a
// subtree built apart shows, kept until it joins the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bsp/tree_build.h"
#include "core/build_report.h"

// What a subtree built apart shows while it is built, kept to be shown in
// its place once the subtree joins the tree, with the node numbers it has
// there. A stop is not kept: a subtree that stops is built again in place,
// where it stops once more.
class DeferredReport final : public BuildReport {
  public:
    explicit DeferredReport(bool showsStatus) : showsStatus_(showsStatus) {}

    bool ShowsStatus() const override { return showsStatus_; }
    void Status(const std::string& text) override;
    void Spinner(int statusLength, char glyph) override;
    void Line(const std::string& text) override;
    void Warning(const std::string& text) override;
    void Stop(const std::string&) override {}

    // The status line of node `node`, numbered as in the subtree.
    void NodeStatus(std::int32_t node);

    // Shows all that was kept on `build`'s report, the subtree's node k
    // numbered `firstNode` + k.
    void ShowIn(TreeBuild& build, std::int32_t firstNode) const;

  private:
    enum class Kind { kNodeStatus, kStatus, kSpinner, kLine, kWarning };
    struct Event {
        Kind kind;
        std::int32_t node;
        char glyph;
        std::string text;
    };

    bool showsStatus_;
    std::vector<Event> events_;
};

// Shows "Creating Node #n..." for node `node` of `build`'s tree, or keeps
// it for later in a subtree built apart; returns the length of the text
// shown, after which its spinner turns.
int ShowNodeStatus(TreeBuild& build, std::int32_t node);
