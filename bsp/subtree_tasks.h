// The right subtree of a node built on another thread while this one builds
// the left, to the same tree, console output and failures as one thread
// builds. HACKING.md, "Thread rules", has the whole of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bsp/tree_build.h"
#include "core/build_report.h"
#include "core/records.h"
#include "core/worker_pool.h"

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

// The subtree of a side list, offered to the pool's free workers as soon as
// the list is known, and built apart into a tree of its own: its nodes,
// subsectors and segs numbered from 0, the vertices it adds numbered after
// those its parent had. Finish appends it to the parent's tree in the order
// one thread makes it, renumbering as it goes.
class SubtreeTask {
  public:
    // Whether a level whose first list is `initial` is long enough for the
    // workers to pay for themselves.
    static bool MayPay(const SegList& initial);

    // Whether building the subtree of `right` apart, while the one of `left`
    // is built here, may pay: both are long, and a worker waits for work.
    static bool Pays(const TreeBuild& build, const SegList& left, const SegList& right);

    // `list` needs a node, and lives until Finish returns.
    SubtreeTask(TreeBuild& parent, const SegList& list);

    // The child reference of the subtree in the parent's tree, once all
    // the parent builds before it has been built: the subtree appended,
    // with what it showed; or, when no worker had begun it, or when it met
    // a failure or a stop, or when the parent's tree has no room for it,
    // the subtree built here, in place, as one thread would build it, so
    // that the same failure is met at the same place.
    std::int16_t Finish();

    // For the tests: lists of `segs` segs or more on both sides of a node
    // are built side by side, and levels of twice that many start the
    // workers; 0 brings back the program's own choice.
    static void BuildApartFromForTests(std::int32_t segs);

  private:
    bool FitsParent() const;
    std::int16_t AppendToParent();

    TreeBuild& parent_;
    const SegList& list_;
    std::int32_t sharedVertices_;
    Tree tree_;
    DeferredReport report_;
    TreeBuild build_;
    std::int16_t root_ = 0;
    // Offered once all it uses is ready; last, so that a worker that runs
    // it is waited for before any of that goes.
    std::optional<SideJob> job_;
};
