// Subtrees built side by side on several threads give what one thread
// gives: the same tree, the same status lines, spinner glyphs and warnings
// in the same order, the same report of an array over its limit, and of
// two stops the one a single thread meets first.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bsp/node_builder.h"
#include "bsp/seg_generation.h"
#include "bsp/subtree_tasks.h"
#include "core/build_report.h"
#include "core/failure.h"
#include "core/records.h"
#include "core/test_seams.h"
#include "core/worker_pool.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

// Everything a build shows, in order, spinner columns included.
struct RecordingReport final : BuildReport {
    std::vector<std::string> shown;

    bool ShowsStatus() const override { return true; }
    void Status(const std::string& text) override { shown.push_back("status " + text); }
    void Spinner(int statusLength, char glyph) override {
        shown.push_back("spinner " + std::to_string(statusLength) + " " + glyph);
    }
    void Line(const std::string& text) override { shown.push_back("line " + text); }
    void Warning(const std::string& text) override { shown.push_back("warning " + text); }
    void Stop(const std::string& text) override { shown.push_back("stop " + text); }
};

// Every field of every record of the tree, in order.
std::vector<std::int32_t> RecordsOf(const Tree& tree) {
    std::vector<std::int32_t> fields;
    const auto add = [&](std::initializer_list<std::int32_t> values) {
        fields.insert(fields.end(), values);
    };
    add({tree.vertexes.Count(), tree.segs.Count(), tree.subsectors.Count(), tree.nodes.Count()});
    for (std::int32_t i = 0; i < tree.vertexes.Count(); ++i)
        add({tree.vertexes[i].x, tree.vertexes[i].y});
    for (std::int32_t i = 0; i < tree.segs.Count(); ++i) {
        const SegRecord& s = tree.segs[i];
        add({s.startVertex, s.endVertex, s.angle, s.linedef, s.side, s.offset});
    }
    for (std::int32_t i = 0; i < tree.subsectors.Count(); ++i)
        add({tree.subsectors[i].numSegs, tree.subsectors[i].firstSeg});
    for (std::int32_t i = 0; i < tree.nodes.Count(); ++i) {
        const NodeRecord& n = tree.nodes[i];
        add({n.x, n.y, n.dx, n.dy, n.rightBox.top, n.rightBox.bottom, n.rightBox.left,
             n.rightBox.right, n.leftBox.top, n.leftBox.bottom, n.leftBox.left, n.leftBox.right,
             n.rightChild, n.leftChild});
    }
    return fields;
}

struct Outcome {
    std::vector<std::string> shown;
    std::string end;  // the failure's report line, the input error, or "built"
    std::vector<std::int32_t> records;

    bool operator==(const Outcome&) const = default;
};

using Padding = std::function<void(Tree&)>;

// Waits a while for a worker to wait for work, so that the first node
// can offer its right subtree.
void WaitForAnIdleWorker(const WorkerTeam& team) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (team.Count() > 1 && !team.AnyIdle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The tree of `level` built on `threads` threads into a tree first given
// `padding`, with the subtrees of every node with `apartFrom` segs or more
// on both sides offered to the workers.
Outcome BuildOn(int threads, const ::Level& level, const Padding& padding = {},
                std::int32_t apartFrom = 16) {
    SeamsForTests().buildApartFrom = apartFrom;
    Tree tree{level.vertexes, {}, {}, {}, {}};
    if (padding) padding(tree);
    RecordingReport report;
    TreeBuild build(level, tree, kClassicRules, report);
    SegList initial;
    MakeSegs(level, initial);
    Outcome outcome;
    WorkerTeam team(threads);
    build.team = &team;
    WaitForAnIdleWorker(team);
    try {
        CreateNode(build, initial);
        outcome.end = "built";
    } catch (const UnhandledFailure& failure) {
        outcome.end = FailureReportLine(failure);
    } catch (const InputError& error) {
        outcome.end = "error: " + error.reason;
    } catch (const RunStop& stop) {
        outcome.end = "stop " + std::to_string(stop.exitStatus);
    }
    SeamsForTests().buildApartFrom = 0;
    outcome.shown = std::move(report.shown);
    outcome.records = RecordsOf(tree);
    return outcome;
}

// Builds on 2, 3 and 8 threads, twice each so that the threads meet in
// other orders, and expects what one thread gives.
void ExpectAsOnOneThread(const ::Level& level, const Padding& padding = {},
                         std::int32_t apartFrom = 16) {
    const Outcome oneThread = BuildOn(1, level, padding, apartFrom);
    for (const int threads : {2, 3, 8}) {
        for (int build = 0; build < 2; ++build) {
            const Outcome outcome = BuildOn(threads, level, padding, apartFrom);
            EXPECT_EQ(outcome.end, oneThread.end) << threads << " threads";
            EXPECT_EQ(outcome.shown, oneThread.shown) << threads << " threads";
            EXPECT_EQ(outcome.records, oneThread.records) << threads << " threads";
        }
    }
}

// A grid of 12 by 12 rooms with a zero-length line of another sector in
// every seventh room: no line divides such a room, and each one is kept
// whole with the warning, all over the tree.
::Level GridWithDots() {
    constexpr std::int16_t kRooms = 12;
    wad_builder::Level drawn = wad_builder::RoomGrid(kRooms);
    const std::int16_t dot = wad_builder::AddSector(drawn);
    for (int room = 3; room < kRooms * kRooms; room += 7) {
        const auto x = static_cast<std::int16_t>(room % kRooms * 64 + 32);
        const auto y = static_cast<std::int16_t>(room / kRooms * 64 + 32);
        wad_builder::AddTwoSidedLine(drawn, x, y, x, y, dot, dot);
    }
    return test_support::LevelOf(drawn);
}

class SubtreesOnThreads : public testing::Test {};

TEST_F(SubtreesOnThreads, ShowTheStatusSpinnerAndWarningsOfOneThread) {
    const ::Level level = GridWithDots();
    const Outcome oneThread = BuildOn(1, level);
    ASSERT_EQ(oneThread.end, "built");
    const auto count = [&](const std::string& prefix) {
        return std::count_if(oneThread.shown.begin(), oneThread.shown.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("warning "), 21) << "one for each room with a dot";
    EXPECT_GT(count("spinner 20 "), 0) << "nodes numbered from 100 have a longer status text";
    ExpectAsOnOneThread(level);
}

// Pads an array of the tree with `count` unused records.
struct ArrayPadding {
    const char* name;
    std::int32_t limit;
    std::function<std::int32_t(const Tree&)> built;  // records the build adds
    std::function<void(Tree&, std::int32_t)> pad;
};

const ArrayPadding kArrayPaddings[] = {
    {"segs", SegArray::kLimit, [](const Tree& t) { return t.segs.Count(); },
     [](Tree& t, std::int32_t count) { t.segs.Create(count); }},
    {"subsectors", SubsectorArray::kLimit, [](const Tree& t) { return t.subsectors.Count(); },
     [](Tree& t, std::int32_t count) { t.subsectors.Create(count); }},
    {"nodes", NodeArray::kLimit, [](const Tree& t) { return t.nodes.Count(); },
     [](Tree& t, std::int32_t count) { t.nodes.Create(count); }},
    {"vertexes", VertexArray::kLimit, [](const Tree& t) { return t.vertexes.Count(); },
     [](Tree& t, std::int32_t count) {
         const std::int32_t loaded = t.vertexes.Count();
         for (std::int32_t i = 0; i < count - loaded; ++i) t.vertexes.Grow();
     }},
};

// The limit met at the build's very last record (deep in the right
// subtrees), halfway through, and missed by one, as one thread meets it.
TEST_F(SubtreesOnThreads, MeetALimitWhereOneThreadMeetsIt) {
    const ::Level level = GridWithDots();
    for (const ArrayPadding& array : kArrayPaddings) {
        Tree unpadded;
        CollectedReport quiet;
        BuildTree(level, unpadded, kClassicRules, quiet);
        // Vertices are padded to a total, the others by a count.
        const std::int32_t built =
            array.built(unpadded) -
            (array.limit == VertexArray::kLimit ? level.vertexes.Count() : 0);
        for (const std::int32_t over : {1, built / 2, 0}) {
            SCOPED_TRACE(std::string(array.name) + ", " + std::to_string(over) + " over");
            const std::int32_t padding = array.limit - built + over;
            const auto pad = [&](Tree& tree) { array.pad(tree, padding); };
            if (over > 0) {
                EXPECT_NE(BuildOn(1, level, pad).end, "built") << "the limit is met";
            }
            ExpectAsOnOneThread(level, pad);
        }
    }
}

// A thin room 40,000 units long, divided along its length by a two-sided
// line, which is the room's only partition and too long for a node; the
// room lies along x at the bottom of the map, or along y at its right.
void AddLongDividedRoom(wad_builder::Level& level, bool alongX) {
    const std::int16_t first = wad_builder::AddSector(level);
    const std::int16_t second = wad_builder::AddSector(level);
    const auto at = [&](int along, int across) {
        return alongX ? VertexRecord{static_cast<std::int16_t>(along),
                                     static_cast<std::int16_t>(across - 30000)}
                      : VertexRecord{static_cast<std::int16_t>(30000 - across),
                                     static_cast<std::int16_t>(along - 12000)};
    };
    const auto walls = [&](std::vector<VertexRecord> path, std::int16_t sector) {
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            wad_builder::AddWall(level, path[i].x, path[i].y, path[i + 1].x, path[i + 1].y, sector);
    };
    walls({at(-20000, 0), at(-20000, 64), at(20000, 64), at(20000, 0)}, first);
    const VertexRecord from = at(20000, 0), to = at(-20000, 0);
    wad_builder::AddTwoSidedLine(level, from.x, from.y, to.x, to.y, first, second);
    walls({at(20000, 0), at(20000, -64), at(-20000, -64), at(-20000, 0)}, second);
}

// A grid of rooms beside the long room, which is reached late, deep in the
// right subtrees.
::Level GridBesideLongRoom() {
    wad_builder::Level drawn = wad_builder::RoomGrid(12);
    for (VertexRecord& vertex : drawn.vertexes)
        vertex.x = static_cast<std::int16_t>(vertex.x + 21000);
    AddLongDividedRoom(drawn, true);
    return test_support::LevelOf(drawn);
}

std::string StopOf(const ::Level& level) { return BuildOn(1, level).end; }

// Both subtrees of the root stop, each at its own long line: on any number
// of threads the left one's stop is the one reported.
TEST_F(SubtreesOnThreads, StopAtTheLeftSubtreesStopBeforeTheRights) {
    wad_builder::Level alongX, alongY, both;
    AddLongDividedRoom(alongX, true);
    AddLongDividedRoom(alongY, false);
    AddLongDividedRoom(both, true);
    AddLongDividedRoom(both, false);
    const std::string stopX = StopOf(test_support::LevelOf(alongX));
    const std::string stopY = StopOf(test_support::LevelOf(alongY));
    ASSERT_EQ(stopX.rfind("error: linedef 3 ", 0), 0u) << stopX;
    ASSERT_EQ(stopY.rfind("error: linedef 3 ", 0), 0u) << stopY;
    const ::Level level = test_support::LevelOf(both);
    const Outcome oneThread = BuildOn(1, level);
    EXPECT_EQ(oneThread.end.rfind("error: linedef 10 ", 0), 0u) << "the room along y, on the left";
    ExpectAsOnOneThread(level, {}, 1);
}

// The long room stops the build deep in the right subtrees while the left
// ones may still be built, and its stop comes after everything they show.
TEST_F(SubtreesOnThreads, StopInTheRightSubtreeAfterAllOfTheLeft) {
    const ::Level level = GridBesideLongRoom();
    const Outcome oneThread = BuildOn(1, level);
    EXPECT_EQ(oneThread.end.rfind("error: linedef 625 is too long", 0), 0u) << oneThread.end;
    EXPECT_GT(std::count_if(oneThread.shown.begin(), oneThread.shown.end(),
                            [](const std::string& line) { return line.rfind("status ", 0) == 0; }),
              250)
        << "most of the grid is built before the room is reached";
    ExpectAsOnOneThread(level);
}

// Every worker a build started has ended when BuildTree returns, built or
// stopped: the next build, or the run's exit, finds none.
TEST_F(SubtreesOnThreads, HaveEndedWhenTheBuildReturns) {
    std::atomic<int> ended{0};
    SeamsForTests().threads = 3;
    SeamsForTests().buildApartFrom = 16;
    SeamsForTests().workerEnds = [&] { ++ended; };
    for (int build = 0; build < 40; ++build) {
        const ::Level level = build % 2 == 0 ? GridWithDots() : GridBesideLongRoom();
        Tree tree;
        CollectedReport quiet;
        bool stopped = false;
        try {
            BuildTree(level, tree, kClassicRules, quiet);
        } catch (const InputError&) {
            stopped = true;
        }
        EXPECT_EQ(stopped, build % 2 == 1);
        ASSERT_EQ(ended.load(), 2 * (build + 1)) << "build " << build;
    }
    SeamsForTests() = {};
}

// A chain built apart: the worker's stack, one mebibyte like the caller's,
// holds it as one thread's does, and it joins the tree as one thread
// builds it. 1,024 walls, which the recursion this replaced could not
// build on such a stack (tests/bsp/node_builder_test builds the deepest).
TEST_F(SubtreesOnThreads, BuildAChainApartOnAStackOfOneMebibyte) {
    const ::Level level = test_support::LevelOf(test_support::OutwardPolygon(20));
    Tree alone;
    CollectedReport quiet;
    SeamsForTests().threads = 1;
    BuildTree(level, alone, kExtendedRules, quiet);
    SeamsForTests().threads = 0;
    Tree tree = TreeToBuild(level, kExtendedRules);
    bool builtApart = false;
    test_support::RunOnStackOf(std::size_t{1} << 20, [&] {
        WorkerTeam team(2);
        TreeBuild build(level, tree, kExtendedRules, quiet);
        build.team = &team;
        SegList initial(ArrayLimits::kFormat);
        MakeSegs(level, initial);
        WaitForAnIdleWorker(team);
        SubtreeTask chain(build, initial, CreateNode);
        // The worker leaves the idle ones as it takes the chain.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (team.AnyIdle() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::optional<std::int16_t> root = chain.Finish();
        builtApart = root.has_value();
        if (!root) CreateNode(build, initial);
    });
    EXPECT_TRUE(builtApart) << "the worker took the chain";
    EXPECT_EQ(RecordsOf(tree), RecordsOf(alone));
    EXPECT_GT(test_support::TreeDepth(tree), 1000);
}

}  // namespace
