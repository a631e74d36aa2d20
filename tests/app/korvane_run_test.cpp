// The whole program run as a subprocess: small levels built in code checked
// lump by lump, the console, exit statuses, what happens to the files on
// success and on failure, and real freedoom2 levels held to the structural
// rules every built level must meet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/little_endian.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using test_support::LumpView;
using test_support::ProgramRun;
using test_support::TempDir;
using wad_builder::Level;

// Each test writes a level into a scratch folder as in.wad, runs the program there, and reads back
// the exit status, the console text and the files left behind. Workspace owns that folder and
// starts the runs; Wad splits an output into lumps, which Decode turns into arrays of signed
// 16-bit fields such as Vertex, Seg and Node. Those arrays are compared with values written out by
// hand, or walked by the Check functions, which CheckStructure calls in turn. The checkers address
// fields by position, so the field counts given here and the indexes used further down must agree.
// Tests that run twice in one Workspace share its files, and several depend on that order.
template <std::size_t Fields>
using Record = std::array<std::int16_t, Fields>;
using Vertex = Record<2>;
using Linedef = Record<7>;
using Seg = Record<6>;
using Subsector = Record<2>;
using Node = Record<14>;

// The top bit of a node's child field marks a subsector, and the low 15 bits are its number.
// 0x8000 is 32768, past the signed 16-bit range, so the cast gives -32768, the same value Decode
// yields for those two bytes.
constexpr std::int16_t kSubsectorBit = static_cast<std::int16_t>(0x8000);
// The child field for subsector 1: 0x8001 read as a signed word is -32767.
constexpr std::int16_t kSubsector1 = static_cast<std::int16_t>(0x8001);
// The ten lumps after the level marker, in file order. CheckLayout expects name i at directory
// entry i + 1, because entry 0 is the marker.
const std::array<const char*, 10> kLumpOrder{"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES",
                                             "SEGS",   "SSECTORS", "NODES",    "SECTORS",
                                             "REJECT", "BLOCKMAP"};
// Bytes per record, index for index with kLumpOrder, so the two arrays must change together.
// REJECT has no records, and its 1 lets any size pass; the 2 for BLOCKMAP demands whole words.
const std::array<int, 10> kRecordSizes{10, 14, 30, 4, 12, 4, 28, 26, 1, 2};

// Splits a lump into records of `Fields` little-endian words. With seven fields a record takes 14
// bytes, so field 2 of record 1 is read at byte 2 * (7 * 1 + 2) = 18. Fields come out signed: an
// index above 32767 appears negative.
template <std::size_t Fields>
std::vector<Record<Fields>> Decode(const std::vector<std::uint8_t>& data) {
    // The division drops a partial record at the end, and an empty lump gives no records.
    // CheckLayout is what tests that a lump's size is a whole number of records.
    std::vector<Record<Fields>> records(data.size() / (2 * Fields));
    for (std::size_t r = 0; r < records.size(); ++r) {
        for (std::size_t f = 0; f < Fields; ++f)
            records[r][f] = GetInt16(data.data() + 2 * (Fields * r + f));
    }
    return records;
}

std::vector<std::int16_t> Words(const std::vector<std::uint8_t>& data) {
    std::vector<std::int16_t> words;
    // Testing at + 1 keeps the two-byte read inside the data, leaves out an odd last byte, and
    // needs no size - 1, which would wrap for an empty lump.
    for (std::size_t at = 0; at + 1 < data.size(); at += 2)
        words.push_back(GetInt16(data.data() + at));
    return words;
}

// An output PWAD with its lumps found by name.
struct Wad {
    // Declared before `lumps` because members are initialised in declaration order, and `lumps` is
    // read from this vector.
    std::vector<std::uint8_t> bytes;
    std::vector<LumpView> lumps;

    // The parameter has been moved from by the time ReadLumps runs, so it is given the member
    // `bytes`.
    explicit Wad(std::vector<std::uint8_t> fileBytes)
        : bytes(std::move(fileBytes)), lumps(test_support::ReadLumps(bytes)) {}

    // Returns the first lump of that name, by reference into this Wad, so the reference must not
    // outlive it. A missing lump throws instead of returning something empty, since an empty lump
    // is a valid result for NODES or THINGS.
    const std::vector<std::uint8_t>& Data(const std::string& name) const {
        for (const LumpView& lump : lumps) {
            if (lump.name == name) return lump.data;
        }
        throw std::runtime_error("no lump " + name);
    }
    template <std::size_t Fields>
    std::vector<Record<Fields>> Records(const std::string& name) const {
        return Decode<Fields>(Data(name));
    }
};

// A scratch directory holding the input level as in.wad.
struct Workspace {
    TempDir dir;

    // Takes a finished file image, for inputs that hold more than one plain level.
    explicit Workspace(const std::vector<std::uint8_t>& input) {
        test_support::WriteFileBytes(dir.File("in.wad"), input);
    }
    explicit Workspace(const Level& level, const std::string& marker = "MAP01") {
        test_support::WriteLevelWad(dir.File("in.wad"), level, marker);
    }

    // Runs inside the folder, so the plain file names in the arguments resolve there. The folder
    // is not cleared between runs: a second run finds the files the first one left, which the
    // in-place and replacement tests use.
    ProgramRun Run(std::vector<std::string> arguments = {"in.wad", "out.wad"}) const {
        return test_support::RunProgram(arguments, dir.path);
    }
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        return test_support::ReadFileBytes(dir.File(name));
    }
    // The names of everything in the folder. Comparing the whole set catches a temporary file left
    // behind as well as an output that should not exist.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// Runs the program on `level` and returns the output, after checking that
// the run succeeded.
Wad Build(const Level& level) {
    const Workspace space(level);
    const ProgramRun run = space.Run();
    // An ASSERT here would not compile, because it returns without a value and this function
    // returns a Wad. A failed run is therefore recorded and the function carries on to read the
    // output.
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // The bytes are read into the Wad before `space` goes out of scope, so the result does not
    // depend on the folder.
    return Wad(space.Bytes("out.wad"));
}

// Every level needs a thing to load; where it stands does not matter here.
Level NewLevel() {
    Level level;
    wad_builder::AddThing(level, 32, 32, 1);
    return level;
}

// The corners run clockwise with y pointing up, which puts the inside on the right of each wall,
// the side a one-sided wall faces. Reversing them would turn the room inside out.
Level Rectangle(std::int16_t left, std::int16_t bottom, std::int16_t right, std::int16_t top) {
    Level level = NewLevel();
    wad_builder::AddRoom(level, {{left, bottom}, {left, top}, {right, top}, {right, bottom}},
                         wad_builder::AddSector(level));
    return level;
}

// `count` separate square rooms, each a sector of its own.
Level SeparateRooms(int count) {
    Level level = NewLevel();
    // Rooms are 64 units wide and start 100 apart, leaving a gap of 36, with 20 to a row. Room 21
    // starts at (100, 100). No two rooms share a wall, so `count` rooms give exactly 4 * count
    // sidedefs and `count` sectors, numbers that the limit and REJECT tests are built on.
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<std::int16_t>(100 * (i % 20));
        const auto y = static_cast<std::int16_t>(100 * (i / 20));
        wad_builder::AddRoom(
            level,
            {{x, y},
             {x, static_cast<std::int16_t>(y + 64)},
             {static_cast<std::int16_t>(x + 64), static_cast<std::int16_t>(y + 64)},
             {static_cast<std::int16_t>(x + 64), y}},
            wad_builder::AddSector(level));
    }
    return level;
}

// ---- Structural rules every built level meets ------------------------------

double Cross(const Node& node, const Vertex& point) {
    // Positive when the point lies to the right of the partition, which starts at (node[0],
    // node[1]) and runs by (node[2], node[3]). For the node 64, 128, 0, -64 and the point (0, 0)
    // it gives -64 * (0 - 64) = 4096. The size is the distance times the partition's length, here
    // 64 * 64. The products are taken in double because they can pass the 32-bit range.
    return static_cast<double>(node[3]) * (point[0] - node[0]) -
           static_cast<double>(node[2]) * (point[1] - node[1]);
}

// Projects p onto the line through a and b, holds the result between the two ends, and measures to
// that spot. For a = (0, 0), b = (128, 0) and p = (64, 1), t is 0.5 and the distance 1.
double DistanceToSegment(const Vertex& p, const Vertex& a, const Vertex& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length2 = dx * dx + dy * dy;
    // A segment of no length would divide by zero; with t = 0 the distance is simply that to a.
    double t = length2 == 0 ? 0 : ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

void CheckLayout(const Wad& input, const Wad& output, const std::string& levelName) {
    const std::vector<std::uint8_t>& file = output.bytes;
    // The header is 12 bytes: the four letters, the lump count at byte 4 and the directory's
    // offset at byte 8. Its presence is settled before any of them is read.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "PWAD");
    EXPECT_EQ(GetInt32(file.data() + 4), 11);
    const std::int32_t directory = GetInt32(file.data() + 8);
    // Eleven directory entries of 16 bytes make 176, and they must end the file exactly, with
    // nothing after them.
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), directory + 176);
    ASSERT_EQ(output.lumps.size(), 11u);
    // The marker's name sits 8 bytes into the first directory entry. It is taken raw, all 8 bytes,
    // so that the zero padding is compared too; `levelName` must therefore be at most 8
    // characters.
    const std::string marker(reinterpret_cast<const char*>(file.data() + directory + 8), 8);
    EXPECT_EQ(marker, levelName + std::string(8 - levelName.size(), '\0'));
    // The marker is an empty lump placed just after the header, at the same offset as THINGS, the
    // first lump with data.
    EXPECT_EQ(output.lumps[0].filePos, 12);
    EXPECT_EQ(output.lumps[0].size, 0);
    // Each lump must begin where the one before it ended, with no gaps or overlap, and the
    // directory must follow the last.
    std::int32_t position = 12;
    for (std::size_t i = 0; i < kLumpOrder.size(); ++i) {
        const LumpView& lump = output.lumps[i + 1];
        EXPECT_EQ(lump.name, kLumpOrder[i]);
        EXPECT_EQ(lump.filePos, position) << lump.name;
        EXPECT_EQ(lump.size % kRecordSizes[i], 0) << lump.name;
        position += lump.size;
    }
    EXPECT_EQ(position, directory);
    for (const char* unchanged : {"THINGS", "LINEDEFS", "SIDEDEFS", "SECTORS"}) {
        EXPECT_EQ(output.Data(unchanged), input.Data(unchanged)) << unchanged;
    }
    // The level's own vertices come first, up to the last one a linedef uses.
    std::int32_t used = 0;
    // One more than the highest vertex number in use: if the largest is 5, `used` is 6. Vertices
    // beyond that need not survive in the output, and the ones made by cuts may follow directly.
    for (const Linedef& line : input.Records<7>("LINEDEFS"))
        used = std::max<std::int32_t>({used, line[0] + 1, line[1] + 1});
    const std::vector<Vertex> before = input.Records<2>("VERTEXES");
    const std::vector<Vertex> after = output.Records<2>("VERTEXES");
    // std::equal reads `used` entries from the output without knowing its length, so the length
    // has to be established first.
    ASSERT_GE(after.size(), static_cast<std::size_t>(used));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + used, after.begin()));
}

// A seg's fields are start vertex, end vertex, angle, linedef, side and offset along the linedef.
// Angle and offset are not tested here; the small levels compare them exactly.
void CheckSegsOnTheirLinedefs(const Wad& output) {
    const std::vector<Vertex> vertexes = output.Records<2>("VERTEXES");
    const std::vector<Linedef> linedefs = output.Records<7>("LINEDEFS");
    for (const Seg& seg : output.Records<6>("SEGS")) {
        // The fields are signed, so an index must be tested for being negative as well as for
        // being too large before it is cast to an unsigned subscript.
        ASSERT_TRUE(seg[0] >= 0 && static_cast<std::size_t>(seg[0]) < vertexes.size());
        ASSERT_TRUE(seg[1] >= 0 && static_cast<std::size_t>(seg[1]) < vertexes.size());
        ASSERT_TRUE(seg[3] >= 0 && static_cast<std::size_t>(seg[3]) < linedefs.size());
        ASSERT_TRUE(seg[4] == 0 || seg[4] == 1);
        const Linedef& line = linedefs[static_cast<std::size_t>(seg[3])];
        const Vertex& a = vertexes[static_cast<std::size_t>(line[0])];
        const Vertex& b = vertexes[static_cast<std::size_t>(line[1])];
        const Vertex& start = vertexes[static_cast<std::size_t>(seg[0])];
        const Vertex& end = vertexes[static_cast<std::size_t>(seg[1])];
        // Cut points are rounded to whole units.
        ASSERT_LE(DistanceToSegment(start, a, b), 1.0) << "seg start off linedef " << seg[3];
        // Rounding moves a cut point at most half a unit in x and in y, about 0.71 in all, so a
        // tolerance of 1 covers it.
        ASSERT_LE(DistanceToSegment(end, a, b), 1.0) << "seg end off linedef " << seg[3];
        // The dot product of seg and linedef: positive when they run the same way, as side 0 must,
        // and negative for side 1. In TwoSquares, linedef 2 runs from (64, 64) to (64, 0) and its
        // side 1 seg goes back up, giving 64 * -64 = -4096. Zero passes for either side, so a seg
        // of no length is accepted.
        const double along = static_cast<double>(end[0] - start[0]) * (b[0] - a[0]) +
                             static_cast<double>(end[1] - start[1]) * (b[1] - a[1]);
        ASSERT_TRUE(seg[4] == 0 ? along >= 0 : along <= 0)
            << "seg runs the wrong way on " << seg[3];
    }
}

void CheckSubsectorsTileSegs(const Wad& output) {
    const std::vector<Subsector> subsectors = output.Records<2>("SSECTORS");
    ASSERT_FALSE(subsectors.empty());
    std::int32_t next = 0;
    // Seg numbers start from the last subsector and grow toward the first, hence the reverse walk.
    // For the L-shaped room's {4, 3}, {3, 0}, the last begins at 0 and has 3 segs, the first
    // begins at 3 and has 4, and the sum, 7, must be the number of segs. Anything but equality at
    // a step means a gap or an overlap.
    for (auto s = subsectors.rbegin(); s != subsectors.rend(); ++s) {
        EXPECT_GE((*s)[0], 1);
        ASSERT_EQ((*s)[1], next);
        next += (*s)[0];
    }
    EXPECT_EQ(static_cast<std::size_t>(next), output.Records<6>("SEGS").size());
}

struct Box {
    // Starts inside out, so the first point added sets all four edges. A box with nothing added
    // fits inside any node's box and changes nothing when added to another. The fields are in the
    // order a node stores them.
    std::int32_t top = -32768, bottom = 32767, left = 32767, right = -32768;

    void Add(const Vertex& v) {
        top = std::max<std::int32_t>(top, v[1]);
        bottom = std::min<std::int32_t>(bottom, v[1]);
        left = std::min<std::int32_t>(left, v[0]);
        right = std::max<std::int32_t>(right, v[0]);
    }
    void Add(const Box& other) {
        top = std::max(top, other.top);
        bottom = std::min(bottom, other.bottom);
        left = std::min(left, other.left);
        right = std::max(right, other.right);
    }
    // Whether this box lies within one of the node's two boxes; `at` is the word where that box
    // starts, 4 for the right child and 8 for the left. A node box larger than needed passes, a
    // smaller one does not.
    bool Inside(const Node& node, std::size_t at) const {
        return node[at] >= top && node[at + 1] <= bottom && node[at + 2] <= left &&
               node[at + 3] >= right;
    }
};

// Children in range and earlier in the file than their node (so no cycle),
// every node and subsector reached once from the root, the boxes holding
// every seg beneath, and each subsector's segs starting on its own side.
void CheckTree(const Wad& output) {
    const std::vector<Vertex> vertexes = output.Records<2>("VERTEXES");
    const std::vector<Seg> segs = output.Records<6>("SEGS");
    const std::vector<Subsector> subsectors = output.Records<2>("SSECTORS");
    const std::vector<Node> nodes = output.Records<14>("NODES");
    // A level that needed no partition has an empty NODES lump, and its single subsector is the
    // whole tree.
    if (nodes.empty()) {
        EXPECT_EQ(subsectors.size(), 1u);
        return;
    }
    std::vector<int> nodeReached(nodes.size()), subsectorReached(subsectors.size());
    std::vector<Box> nodeBoxes(nodes.size());
    // The root is the last node. No node points to it, so its one visit is entered by hand to let
    // the final count treat all nodes alike.
    nodeReached.back() = 1;
    // Covers both ends of each seg in the subsector. It takes seg and vertex numbers as the two
    // checks before this one require them, with no range tests of its own.
    const auto subsectorBox = [&](std::size_t s) {
        Box box;
        for (std::int32_t k = 0; k < subsectors[s][0]; ++k) {
            const Seg& seg = segs[static_cast<std::size_t>(subsectors[s][1] + k)];
            box.Add(vertexes[static_cast<std::size_t>(seg[0])]);
            box.Add(vertexes[static_cast<std::size_t>(seg[1])]);
        }
        return box;
    };
    // Going up from node 0 works because children come earlier in the file: by the time a node is
    // reached, nodeBoxes already holds the full extent of any child node.
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const Node& node = nodes[n];
        // Cross returns distance times this length, so comparing with -length below allows one
        // unit on the wrong side of the partition.
        const double length = std::hypot(node[2], node[3]);
        for (const bool right : {true, false}) {
            const std::int16_t child = node[right ? 12 : 13];
            Box beneath;
            // The field is negative exactly when the bit is set. -32767 has it, and masking with
            // 0x7FFF leaves subsector 1.
            if ((child & kSubsectorBit) != 0) {
                const auto s = static_cast<std::size_t>(child & 0x7FFF);
                ASSERT_LT(s, subsectors.size()) << "node " << n;
                ++subsectorReached[s];
                beneath = subsectorBox(s);
                int offSide = 0;
                for (std::int32_t k = 0; k < subsectors[s][0]; ++k) {
                    const Seg& seg = segs[static_cast<std::size_t>(subsectors[s][1] + k)];
                    const double side = Cross(node, vertexes[static_cast<std::size_t>(seg[0])]);
                    // Right children must have a non-negative Cross, left ones a non-positive one;
                    // flipping the sign lets one comparison serve both. The one-unit allowance is
                    // for cut points rounded to whole units. Only seg starts are tested.
                    if ((right ? side : -side) < -length) ++offSide;
                }
                EXPECT_EQ(offSide, 0) << "segs of subsector " << s << " start across node " << n;
            } else {
                ASSERT_GE(child, 0);
                // The child must be smaller than n, not merely in range. That rules out cycles and
                // ensures the child's box was finished in an earlier pass of this loop.
                ASSERT_LT(static_cast<std::size_t>(child), n)
                    << "node " << n << " child not earlier";
                ++nodeReached[static_cast<std::size_t>(child)];
                beneath = nodeBoxes[static_cast<std::size_t>(child)];
            }
            EXPECT_TRUE(beneath.Inside(node, right ? 4 : 8))
                << "node " << n << (right ? " right" : " left");
            // What lies beneath this node is the union of both children's contents. It is gathered
            // from the segs themselves, not from the boxes the node states, so a wrong box lower
            // down cannot hide one higher up.
            nodeBoxes[n].Add(beneath);
        }
    }
    // A count of 0 is a node nothing leads to, and 2 is one shared by two parents; both break the
    // tree.
    EXPECT_TRUE(std::all_of(nodeReached.begin(), nodeReached.end(), [](int k) { return k == 1; }));
    EXPECT_TRUE(std::all_of(subsectorReached.begin(), subsectorReached.end(),
                            [](int k) { return k == 1; }));
}

// How a blockmap lays out its lists: each block's own after the last, or,
// under the extended rules, each distinct list once, every offset within
// the signed reach of DOOM nodes' engines.
enum class BlockLists { kOwn, kShared };

void CheckBlockmap(const Wad& output, BlockLists layout) {
    const std::vector<Vertex> vertexes = output.Records<2>("VERTEXES");
    const std::vector<Linedef> linedefs = output.Records<7>("LINEDEFS");
    const std::vector<std::int16_t> words = Words(output.Data("BLOCKMAP"));
    // Origin x, origin y, columns and rows fill the first four words; the offset table follows,
    // one word per block, and then the lists.
    ASSERT_GE(words.size(), 4u);
    // Bounds are taken over the output's vertices, so points added by cuts count as well as the
    // level's own.
    Box bounds;
    for (const Vertex& v : vertexes) bounds.Add(v);
    // The grid starts 8 units left of and below the lowest vertex. Held in 32 bits, the
    // subtraction cannot wrap near the bottom of the coordinate range.
    const std::int32_t originX = bounds.left - 8, originY = bounds.bottom - 8;
    // Blocks are 128 units square, and the added 1 counts the block holding the far edge. The
    // L-shaped room reaches x = 128 from an origin of -8, so 136 / 128 + 1 gives 2 columns.
    const std::int32_t columns = (bounds.right - originX) / 128 + 1;
    const std::int32_t rows = (bounds.top - originY) / 128 + 1;
    ASSERT_EQ(words[0], originX);
    ASSERT_EQ(words[1], originY);
    ASSERT_EQ(words[2], columns);
    ASSERT_EQ(words[3], rows);
    const auto blocks = static_cast<std::size_t>(columns * rows);
    ASSERT_GE(words.size(), 4 + blocks);
    // The lists in the order they are written, by the word they begin at.
    std::map<std::size_t, std::set<std::int16_t>> written;
    // Lists already met, used for the shared layout alone, where two blocks with the same content
    // must point to one copy.
    std::set<std::set<std::int16_t>> distinct;
    for (std::size_t next = 4 + blocks; next < words.size(); ++next) {
        // Every list opens with a 0 that is not a linedef number. In 0, 0, 2, 3, 5, -1 the first 0
        // is that opening word and the second is linedef 0.
        ASSERT_EQ(words[next], 0) << "list at " << next;
        // The subscript makes the entry even if no linedef follows, so an empty list, 0 and -1, is
        // still on record for the blocks that point to it.
        std::set<std::int16_t>& list = written[next];
        // The inner loop stops on the -1, and the outer loop's increment steps over it to the next
        // list. In the L-shaped room the first list takes words 8 to 13, so the next starts at 14,
        // as the table says.
        for (++next; next < words.size() && words[next] != -1; ++next) {
            ASSERT_TRUE(words[next] >= 0 &&
                        static_cast<std::size_t>(words[next]) < linedefs.size());
            // Linedef numbers must strictly rise, which also excludes duplicates that the set
            // would silently swallow.
            ASSERT_TRUE(list.empty() || *list.rbegin() < words[next]) << "list at " << next;
            list.insert(words[next]);
        }
        ASSERT_LT(next, words.size()) << "a list has no end";
        if (layout == BlockLists::kShared) {
            // insert reports false if an equal list was seen before. The empty list falls under
            // this rule too, so it may be written once at most.
            EXPECT_TRUE(distinct.insert(list).second) << "list at " << next << " repeated";
        }
    }
    std::vector<std::set<std::int16_t>> lists(blocks);
    auto own = written.begin();
    for (std::size_t b = 0; b < blocks; ++b) {
        // Offsets are unsigned words, unlike the rest of the lump: offset 40000 appears as -25536
        // in `words` and needs this cast to be found in the map.
        const auto offset = static_cast<std::uint16_t>(words[4 + b]);
        if (layout == BlockLists::kOwn) {
            // With a list for each block, block b must point to the b-th list written, so the map,
            // ordered by position, is walked in step with the table.
            ASSERT_TRUE(own != written.end() && own->first == offset) << "block " << b;
            ++own;
        }
        if (layout == BlockLists::kShared) {
            ASSERT_LE(offset, 32767) << "block " << b;
        }
        const auto list = written.find(offset);
        ASSERT_TRUE(list != written.end()) << "block " << b;
        lists[b] = list->second;
    }
    // Blocks are numbered along x first, then up. With the origin at (-8, -8) and 2 columns, (128,
    // 64) is in column 136 / 128 = 1 and row 72 / 128 = 0, which is block 1. The origin is below
    // all vertices, so neither quotient is negative.
    const auto blockOf = [&](const Vertex& v) {
        return static_cast<std::size_t>((v[1] - originY) / 128 * columns + (v[0] - originX) / 128);
    };
    for (std::size_t i = 0; i < linedefs.size(); ++i) {
        for (const int end : {0, 1}) {
            // A linedef must be listed where each of its ends lies. The blocks it only passes
            // through are covered by the exact blockmaps of the small levels.
            const std::size_t block = blockOf(vertexes[static_cast<std::size_t>(linedefs[i][end])]);
            ASSERT_EQ(lists[block].count(static_cast<std::int16_t>(i)), 1u) << "linedef " << i;
        }
    }
}

void CheckReject(const Wad& output) {
    const std::size_t sectors = output.Data("SECTORS").size() / 26;
    const std::vector<std::uint8_t>& reject = output.Data("REJECT");
    // One bit per ordered pair of sectors, rounded up to whole bytes: 9 sectors give 81 bits and
    // (81 + 7) / 8 = 11 bytes.
    EXPECT_EQ(reject.size(), (sectors * sectors + 7) / 8);
    EXPECT_TRUE(std::all_of(reject.begin(), reject.end(), [](std::uint8_t b) { return b == 0; }));
}

// An ASSERT that fails inside one of these checks leaves that check alone, and the next still
// runs, so a single broken lump can produce several reports. `layout` must suit the rules the
// level was built under: kOwn for a classic run, kShared for an extended one.
void CheckStructure(const Wad& input, const Wad& output, const std::string& levelName,
                    BlockLists layout = BlockLists::kOwn) {
    CheckLayout(input, output, levelName);
    CheckSegsOnTheirLinedefs(output);
    CheckSubsectorsTileSegs(output);
    CheckTree(output);
    CheckBlockmap(output, layout);
    CheckReject(output);
}

// Makes the input image in memory, without a file. Its marker is MAP01 whatever the test calls its
// level, which does no harm because CheckLayout compares lumps by name and takes the expected
// marker separately.
Wad InputOf(const Level& level) {
    return Wad(wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level)));
}

// ---- Small levels, lump by lump ---------------------------------------------

struct Expected {
    // Exact contents in file order. A different choice of partition, or the same one written in
    // another order, shows up as a difference even where the structural rules still hold.
    std::vector<Vertex> vertexes;
    std::vector<Seg> segs;
    std::vector<Subsector> subsectors;
    std::vector<Node> nodes;
    std::vector<std::int16_t> blockmap;
};

void ExpectLumps(const Level& level, const Expected& expected) {
    const Wad output = Build(level);
    CheckStructure(InputOf(level), output, "MAP01");
    EXPECT_EQ(output.Records<2>("VERTEXES"), expected.vertexes);
    EXPECT_EQ(output.Records<6>("SEGS"), expected.segs);
    EXPECT_EQ(output.Records<2>("SSECTORS"), expected.subsectors);
    EXPECT_EQ(output.Records<14>("NODES"), expected.nodes);
    // A single zero byte is right for one sector (1 bit) or two (4 bits). Three would need 9 bits
    // and so 2 bytes, which limits this helper to levels of at most two sectors.
    EXPECT_EQ(output.Data("REJECT"), std::vector<std::uint8_t>{0});
    EXPECT_EQ(Words(output.Data("BLOCKMAP")), expected.blockmap);
}

// The partition extends the wall from (64, 128) to (64, 64) downward and meets the bottom wall at
// (64, 0), which becomes vertex 6. The bottom wall's second piece begins there, hence its offset
// of 64. Facing down, the right side is x < 64, so the right child is the subsector with segs 3 to
// 6. Angles are 16-bit fractions of a turn: 16384 is up, 0 is right, -16384 is down, and half a
// turn, 32768, reads as -32768.
TEST(BuiltLevel, LShapedRoomCutsTheBottomWall) {
    ExpectLumps(wad_builder::LShapedRoom(),
                {{{0, 0}, {0, 128}, {64, 128}, {64, 64}, {128, 64}, {128, 0}, {64, 0}},
                 // Subsector 0 (left of x = 64) first, then subsector 1; the
                 // bottom wall's tail piece starts 64 units along it.
                 {{3, 4, 0, 3, 0, 0},
                  {4, 5, -16384, 4, 0, 0},
                  {5, 6, -32768, 5, 0, 0},
                  {0, 1, 16384, 0, 0, 0},
                  {1, 2, 0, 1, 0, 0},
                  {2, 3, -16384, 2, 0, 0},
                  {6, 0, -32768, 5, 0, 64}},
                 {{4, 3}, {3, 0}},
                 {{64, 128, 0, -64, 128, 0, 0, 64, 64, 0, 64, 128, kSubsectorBit, kSubsector1}},
                 {-8, -8, 2, 2, 8,  14, 19, 24,  // header and table
                  0,  0,  2, 3, 5,  -1,          // block 0
                  0,  3,  4, 5, -1,              // block 1
                  0,  0,  1, 2, -1,              // block 2
                  0,  -1}});                     // block 3, touched by nothing
}

// The shared wall, linedef 2, gives a seg to each room: side 0 going down and side 1 going up. The
// partition lies on that wall, so nothing is cut and the six vertices stay as they were. At x = 64
// the wall is in column (64 + 8) / 128 = 0, which is why only the first block lists it.
TEST(BuiltLevel, TwoSquaresSplitOnTheirSharedWall) {
    ExpectLumps(wad_builder::TwoSquares(),
                {{{0, 0}, {0, 64}, {64, 64}, {64, 0}, {128, 64}, {128, 0}},
                 {{3, 2, 16384, 2, 1, 0},
                  {2, 4, 0, 4, 0, 0},
                  {4, 5, -16384, 5, 0, 0},
                  {5, 3, -32768, 6, 0, 0},
                  {0, 1, 16384, 0, 0, 0},
                  {1, 2, 0, 1, 0, 0},
                  {2, 3, -16384, 2, 0, 0},
                  {3, 0, -32768, 3, 0, 0}},
                 {{4, 4}, {4, 0}},
                 {{64, 64, 0, -64, 64, 0, 0, 64, 64, 0, 64, 128, kSubsectorBit, kSubsector1}},
                 {-8, -8, 2, 1, 6, 14, 0, 0, 1, 2, 3, 4, 6, -1, 0, 4, 5, 6, -1}});
}

// A convex room needs no partition. This is the case where NODES is empty and CheckTree ends at
// its early return.
TEST(BuiltLevel, ConvexRoomIsOneSubsectorWithNoNode) {
    const Wad output = Build(Rectangle(0, 0, 256, 128));
    CheckStructure(InputOf(Rectangle(0, 0, 256, 128)), output, "MAP01");
    EXPECT_EQ(output.Records<6>("SEGS").size(), 4u);
    EXPECT_EQ(output.Records<2>("SSECTORS"), (std::vector<Subsector>{{4, 0}}));
    EXPECT_TRUE(output.Data("NODES").empty());
}

// The two sizes cover both sides of the rounding: 9 sectors make 81 bits, which spill into an 11th
// byte, while 300 make 90,000 bits, exactly 11,250 bytes.
TEST(BuiltLevel, RejectHoldsOneZeroBitPerPairOfSectors) {
    for (const auto& [sectors, bytes] : {std::pair{9, 11u}, std::pair{300, 11250u}}) {
        const Level level = SeparateRooms(sectors);
        const Wad output = Build(level);
        CheckStructure(InputOf(level), output, "MAP01");
        EXPECT_EQ(output.Data("REJECT").size(), bytes) << sectors << " sectors";
    }
}

// ---- Console and exit statuses ----------------------------------------------

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Console, PipeAndQuietModeShowOrdinaryLinesOnly) {
    const Workspace space(wad_builder::LShapedRoom());
    for (const auto& arguments : {std::vector<std::string>{"in.wad", "out.wad"},
                                  std::vector<std::string>{"in.wad", "out.wad", "-Q"}}) {
        const ProgramRun run = space.Run(arguments);
        EXPECT_EQ(run.exitStatus, 0);
        const std::string ending = "\nVertexes: 1C\nLevel MAP01 built.\n";
        // If the output were shorter than the ending, the subtraction below would wrap and substr
        // would throw, so the length is asserted first.
        ASSERT_GE(run.output.size(), ending.size());
        EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending);
        // The escape and carriage return characters stand for cursor movement in general: on a
        // pipe the text must be plain lines.
        for (const char* hidden : {"Writing", "Creating", "\x1b", "\r"}) {
            EXPECT_FALSE(Contains(run.output, hidden)) << hidden;
        }
    }
}

TEST(Console, TerminalShowsStatusRowsUnlessQuiet) {
    const Workspace space(wad_builder::LShapedRoom());
    const ProgramRun shown =
        test_support::RunProgramOnTerminal({"in.wad", "out.wad"}, space.dir.path);
    EXPECT_EQ(shown.exitStatus, 0);
    std::size_t at = 0;
    for (const char* row :
         {"Writing Things", "Writing LineDefs", "Writing SideDefs", "Creating Node #0...",
          "Writing Vertices", "Writing Segs", "Writing SSectors", "Writing Nodes",
          "Writing Sectors", "Writing Reject", "Writing Blockmap", "Writing Directory",
          "Vertexes: 1C", "Level MAP01 built."}) {
        // Each search starts from the previous match, so a row that is present but printed too
        // early is not found. That makes this a test of order as well as of presence.
        at = shown.output.find(row, at);
        ASSERT_NE(at, std::string::npos) << row << " missing or out of order";
    }
    // Quiet mode hides the progress rows even on a terminal, but the two result lines remain.
    const ProgramRun quiet =
        test_support::RunProgramOnTerminal({"in.wad", "out.wad", "-Q"}, space.dir.path);
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_FALSE(Contains(quiet.output, "Writing"));
    EXPECT_FALSE(Contains(quiet.output, "Creating"));
    EXPECT_TRUE(Contains(quiet.output, "Vertexes: 1C"));
    EXPECT_TRUE(Contains(quiet.output, "Level MAP01 built."));
}

TEST(Console, LevelNumberNamesTheMarkerAndTheFinalLine) {
    const Workspace space(wad_builder::TwoSquares(), "MAP07");
    ProgramRun run = space.Run();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(Contains(run.output, "Level MAP07 built."));
    // Only the layout is checked, as the level number affects the marker and nothing else under
    // test. The second run below writes over the same out.wad.
    CheckLayout(InputOf(wad_builder::TwoSquares()), Wad(space.Bytes("out.wad")), "MAP07");
    run = space.Run({"in.wad", "out.wad", "-L", "5"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(Contains(run.output, "Level MAP05 built."));
    CheckLayout(InputOf(wad_builder::TwoSquares()), Wad(space.Bytes("out.wad")), "MAP05");
}

// ---- The files on success ---------------------------------------------------

// A file that holds just its level is rewritten in place, as "korvane E1
// -Q" always did; one that holds more is refused
// (tests/core/command_line_run_test.cpp).
TEST(OutputFile, InPlaceRunRebuildsAFileHoldingOnlyTheLevel) {
    const Workspace space(wad_builder::LShapedRoom());
    // The reference copy has to be built first, because the next run replaces in.wad, its only
    // source.
    ASSERT_EQ(space.Run({"in.wad", "separate.wad"}).exitStatus, 0);
    const ProgramRun run = space.Run({"in.wad"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(space.Bytes("in.wad"), space.Bytes("separate.wad"));
    EXPECT_EQ(Wad(space.Bytes("in.wad")).lumps.size(), 11u);
    // The in-place run must leave no extra file next to the two.
    EXPECT_EQ(space.Entries(), (std::set<std::string>{"in.wad", "separate.wad"}));
}

TEST(OutputFile, ReplacesALongerFileKeepingItsPermissions) {
    const Workspace space(wad_builder::LShapedRoom());
    ASSERT_EQ(space.Run({"in.wad", "fresh.wad"}).exitStatus, 0);
    // An earlier one-level output with a long REJECT lump.
    std::vector<wad_builder::Lump> earlier =
        wad_builder::LevelLumps("MAP01", wad_builder::LShapedRoom());
    // Entry 0 is the marker, so index 9 is REJECT. At 200,000 bytes it makes the old file far
    // longer than the new one, and any tail left over would show in the comparison with fresh.wad.
    earlier[9].data.assign(200000, 0xAA);
    test_support::WriteFileBytes(space.dir.File("out.wad"), wad_builder::WadBytes(earlier));
    // A mode that differs from the usual 0644 of a new file and from the 0600 of a private
    // temporary one, so keeping it cannot be an accident.
    ASSERT_EQ(chmod(space.dir.File("out.wad").c_str(), 0640), 0);
    EXPECT_EQ(space.Run().exitStatus, 0);
    EXPECT_EQ(space.Bytes("out.wad"), space.Bytes("fresh.wad"));
    struct stat status {};
    ASSERT_EQ(stat(space.dir.File("out.wad").c_str(), &status), 0);
    // The mask removes the file type and keeps the permission bits with setuid, setgid and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// ---- The files on failure ---------------------------------------------------

// Horizontal lines across a wide room, so many that the blockmap's lists
// run past what its 16-bit table can address.
Level CrowdedGrid() {
    Level level = Rectangle(0, 0, 16300, 15900);
    // The grid is 128 columns by 125 rows, 16,000 blocks, so it stays below the 16,384 of another
    // case. Each of the 140 lines crosses all 128 columns, adding 17,920 entries. With 4 header
    // words, 16,000 offsets, 32,000 opening and closing words and 506 entries for the outer walls,
    // the lump comes to 66,430 words, and its last lists start past 65,535.
    for (std::int16_t i = 0; i < 140; ++i) {
        const auto y = static_cast<std::int16_t>(10 + 100 * i);
        wad_builder::AddWall(level, 50, y, 16250, y, 0);
    }
    return level;
}

// One sector split by a two-sided line longer than a node can hold.
Level LongDividedRoom() {
    Level level = NewLevel();
    const std::int16_t south = wad_builder::AddSector(level);
    const std::int16_t north = wad_builder::AddSector(level);
    wad_builder::AddWall(level, -16400, 0, -16400, 64, south);
    // The line runs 32,800 units, over the 32,767 a signed 16-bit field can hold. It heads right,
    // so its right side is the south half. Both halves are convex, and this line is what divides
    // them.
    wad_builder::AddTwoSidedLine(level, -16400, 64, 16400, 64, south, north);
    wad_builder::AddWall(level, 16400, 64, 16400, 0, south);
    wad_builder::AddWall(level, 16400, 0, -16400, 0, south);
    wad_builder::AddWall(level, -16400, 64, -16400, 128, north);
    wad_builder::AddWall(level, -16400, 128, 16400, 128, north);
    wad_builder::AddWall(level, 16400, 128, 16400, 64, north);
    return level;
}

struct FailureCase {
    // Becomes the end of the test's name, so it must be made of letters, digits and underscores.
    const char* name;
    // A function, not a ready Level, so the level is built when its own test runs; it accepts both
    // the lambdas and the named functions in the list below.
    std::function<Level()> level;
    int exitStatus;
    const char* message;
};

class FailedRun : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedRun, LeavesInputAndExistingOutputUntouched) {
    const FailureCase& c = GetParam();
    const Workspace space(c.level());
    const std::vector<std::uint8_t> input = space.Bytes("in.wad");
    // A valid output of a different level, so that a replaced or partly written file cannot pass
    // for the old one.
    const std::vector<std::uint8_t> previous =
        wad_builder::WadBytes(wad_builder::LevelLumps("MAP02", wad_builder::TwoSquares()));
    test_support::WriteFileBytes(space.dir.File("out.wad"), previous);
    // The second form writes over its own input, so there in.wad is at stake as both source and
    // destination. Both runs use the same folder, and the first must leave it intact for the
    // second.
    for (const auto& arguments :
         {std::vector<std::string>{"in.wad", "out.wad"}, std::vector<std::string>{"in.wad"}}) {
        const ProgramRun run = space.Run(arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
        EXPECT_FALSE(Contains(run.output, "built."));
        EXPECT_EQ(space.Bytes("in.wad"), input);
        EXPECT_EQ(space.Bytes("out.wad"), previous);
        EXPECT_EQ(space.Entries(), (std::set<std::string>{"in.wad", "out.wad"}));
    }
}

// The first three sit on exact bounds, given the origin 8 below the lowest vertex. (16300 + 8) /
// 128 + 1 is 128 each way, so 16,384 blocks. -32761 - 8 is -32769, one below the 16-bit range.
// 16760 - (-16000 - 8) is 32,768, one above it. Expected statuses differ: 255 goes with the
// "Subscript out of range" message, 1 with an error line naming the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRun,
    testing::Values(FailureCase{"GridOf16384Blocks", [] { return Rectangle(0, 0, 16300, 16300); },
                                255, "Subscript out of range"},
                    FailureCase{"VertexBelowLowestCoordinate",
                                [] { return Rectangle(-32761, 0, -32000, 64); }, 1,
                                "error: IN.WAD: "},
                    FailureCase{"ExtentTooWide", [] { return Rectangle(-16000, 0, 16760, 64); }, 1,
                                "error: IN.WAD: "},
                    FailureCase{"BlockListsPastWord65535", CrowdedGrid, 1, "error: IN.WAD: "},
                    FailureCase{"PartitionTooLongForANode", LongDividedRoom, 1, "error: IN.WAD: "}),
    [](const testing::TestParamInfo<FailureCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// ---- The extended rules --------------------------------------------------------

ProgramRun RunExtended(const Workspace& space) {
    return space.Run({"in.wad", "out.wad", "--extended"});
}

// 600 rooms need 2,400 sidedefs, more than the classic 2,184.
TEST(Extended, BuildsALevelOverTheClassicLimits) {
    const Level level = SeparateRooms(600);
    const Workspace space(level);
    // The classic run comes first to show that this level really is over the limit; without it the
    // extended run would prove little.
    const ProgramRun classic = space.Run();
    EXPECT_EQ(classic.exitStatus, 255);
    EXPECT_TRUE(Contains(classic.output, "(SIDEDEFS: 2400 records, at most 2184)"))
        << classic.output;
    const ProgramRun extended = RunExtended(space);
    ASSERT_EQ(extended.exitStatus, 0) << extended.output;
    EXPECT_TRUE(Contains(extended.output, "\nLevel MAP01 built.\n")) << extended.output;
    CheckStructure(InputOf(level), Wad(space.Bytes("out.wad")), "MAP01", BlockLists::kShared);
}

// A zigzag of 16,385 two-sided lines: 32,770 segs before any cut.
Level Zigzag(std::int16_t lines) {
    Level level = NewLevel();
    const std::int16_t sector = wad_builder::AddSector(level);
    // One vertex more than there are lines, one unit apart in x and alternating between y = 0 and
    // y = 8, so neighbouring lines never lie on one straight line.
    for (std::int16_t i = 0; i <= lines; ++i)
        level.vertexes.push_back({i, static_cast<std::int16_t>(i % 2 * 8)});
    // Both sides of all the lines use this one sidedef, number 0. That keeps the sidedef count at
    // 1, so the segs, two for each line, are what pass the limit.
    level.sidedefs.push_back(SidedefRecord{0, 0, "-", "-", std::string(8, '\0'), sector});
    for (std::int16_t i = 0; i < lines; ++i)
        level.linedefs.push_back({i, static_cast<std::int16_t>(i + 1), 4, 0, 0, 0, 0});
    return level;
}

// One sector crossed by `count` upright and `count` level two-sided lines:
// 4 × `count` segs before any cut, and about 4 × `count`² once every
// crossing is cut, as convex subsectors need.
Level CrossedLines(std::int16_t count) {
    const auto far = static_cast<std::int16_t>(100 * count + 100);
    Level level = Rectangle(0, 0, far, far);
    // The lines take the room's own sector on both sides, so they divide it without adding
    // sectors.
    const std::int32_t sector = level.sidedefs[0].sector;
    level.sidedefs.push_back(SidedefRecord{0, 0, "-", "-", std::string(8, '\0'), sector});
    const auto side = static_cast<std::int32_t>(level.sidedefs.size() - 1);
    const auto addLine = [&](VertexRecord from, VertexRecord to) {
        // Noted before the two vertices are added, so that first and first + 1 are the ends of
        // this line.
        const auto first = static_cast<std::int32_t>(level.vertexes.size());
        level.vertexes.push_back(from);
        level.vertexes.push_back(to);
        level.linedefs.push_back({first, first + 1, 4, 0, 0, side, side});
    };
    // Lines stop 50 units short of the walls and cross each other but touch nothing else. For 92
    // there are 184 lines and 92 * 92 = 8,464 crossings. Uncut they give 368 segs, far below the
    // limit; cut at each crossing, a line falls into 93 pieces and all of them give 184 * 93 * 2 =
    // 34,224.
    for (std::int16_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::int16_t>(100 + 100 * i);
        addLine({at, 50}, {at, static_cast<std::int16_t>(far - 50)});
        addLine({50, at}, {static_cast<std::int16_t>(far - 50), at});
    }
    return level;
}

// Pads the list with copies of sidedef 0 that no linedef refers to. The geometry stays a plain
// square, so only the record count can cause a refusal. `count` must be at least 4, or the walls
// would lose their sidedefs.
Level WithSidedefs(std::size_t count) {
    Level level = Rectangle(0, 0, 64, 64);
    level.sidedefs.resize(count, level.sidedefs[0]);
    return level;
}

// One case for each way past 32,767: a count in the input (32,768), segs known before any cut (2 *
// 16,385 = 32,770), and a tree that grows too large while being cut. Only the last has a
// builtAgainLine, because the first two are known to be too large before a tree is built.
const struct {
    const char* name;
    Level (*level)();
    // Under --nodes classic, the error line.
    const char* doomNodesError;
    // Under auto, the line before the build for XNOD, if there is one.
    const char* builtAgainLine;
} kPastTheDoomFormat[] = {
    {"sidedefs", [] { return WithSidedefs(32768); },
     "error: IN.WAD: MAP01 needs 32768 sidedefs; the DOOM format holds 32767", nullptr},
    {"uncut segs", [] { return Zigzag(16385); },
     "error: IN.WAD: MAP01 needs more than 32767 segs; the DOOM format holds 32767", nullptr},
    {"cut segs", [] { return CrossedLines(92); },
     "error: IN.WAD: MAP01 needs more than 32767 vertices; the DOOM format holds 32767",
     "MAP01's tree needs more than 32767 vertices, the most DOOM nodes hold: it is built again "
     "for XNOD"},
};

// Past the DOOM format's limits, in its own records or in its tree's, a
// level is written as XNOD; a tree that its cuts take past them is built
// again for XNOD, with a line that says so.
TEST(Extended, ALevelPastTheDoomFormatIsWrittenAsXnod) {
    for (const auto& c : kPastTheDoomFormat) {
        SCOPED_TRACE(c.name);
        const Workspace space(c.level());
        const ProgramRun run = RunExtended(space);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nNodes written as XNOD: ")) << run.output;
        // Compares the two truths, so the line must appear for the cut case and must be absent for
        // the others.
        EXPECT_EQ(Contains(run.output, "it is built again for XNOD"), c.builtAgainLine != nullptr)
            << run.output;
        if (c.builtAgainLine) {
            // The newlines on both sides require the text to be a whole line of its own.
            EXPECT_TRUE(Contains(run.output, std::string("\n") + c.builtAgainLine + "\n"))
                << run.output;
        }
        const Wad out(space.Bytes("out.wad"));
        const std::vector<std::uint8_t>& nodes = out.Data("NODES");
        // Four bytes must exist before the signature is taken from them.
        ASSERT_GE(nodes.size(), 4u);
        EXPECT_EQ(std::string(nodes.begin(), nodes.begin() + 4), "XNOD");
    }
}

// `--nodes classic` holds the level to DOOM nodes: past them the level is
// refused with an error line that names it, what it needs and the limit, a
// note names --nodes xnod, and nothing is written.
TEST(Extended, DoomNodesAskedForStopPastTheirLimitsAndNameXnod) {
    for (const auto& c : kPastTheDoomFormat) {
        SCOPED_TRACE(c.name);
        const Workspace space(c.level());
        const ProgramRun run = space.Run({"in.wad", "out.wad", "--extended", "--nodes", "classic"});
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, std::string("\n") + c.doomNodesError + "\n"))
            << run.output;
        // ends_with makes the note the very last line, after the error.
        EXPECT_TRUE(run.output.ends_with(std::string("\n") + kExtendedNodesNote + "\n"))
            << run.output;
        EXPECT_EQ(space.Entries(), std::set<std::string>{"in.wad"});
    }
}

// The extended formats number the level's own records to 65,535: past them
// the level is refused, whatever the node format.
TEST(Extended, ALevelPastTheExtendedFormatsLimitsIsAnError) {
    const Workspace space(WithSidedefs(65536));
    // Both ways of reaching the larger format are tried, as 65,536 is one more than even that can
    // number.
    for (const char* nodes : {"auto", "xnod"}) {
        SCOPED_TRACE(nodes);
        const ProgramRun run = space.Run({"in.wad", "out.wad", "--extended", "--nodes", nodes});
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_TRUE(Contains(
            run.output,
            "\nerror: IN.WAD: MAP01 needs 65536 sidedefs; the extended node formats hold 65535\n"))
            << run.output;
        // The note recommends the larger format, which would not help here, so it must not be
        // printed.
        EXPECT_FALSE(Contains(run.output, kExtendedNodesNote)) << run.output;
        EXPECT_EQ(space.Entries(), std::set<std::string>{"in.wad"});
    }
}

TEST(Extended, ALevelWithNoThingsBuilds) {
    Level level = Rectangle(0, 0, 256, 128);
    // Removes the thing NewLevel put in, leaving a level that is otherwise ordinary.
    level.things.clear();
    const Workspace space(level);
    EXPECT_EQ(space.Run().exitStatus, 255) << "the classic rules need a thing";
    const ProgramRun run = RunExtended(space);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const Wad output(space.Bytes("out.wad"));
    EXPECT_TRUE(output.Data("THINGS").empty());
    CheckStructure(InputOf(level), output, "MAP01", BlockLists::kShared);
}

// The first level is found as a whole-WAD run finds levels: after
// TEXTURE1, whatever its marker's name; the output keeps that name unless
// -L gives another, and is what the level alone in a file builds to.
TEST(Extended, FindsTheFirstLevelOfAnyNameAndKeepsItsName) {
    const Level level = Rectangle(0, 0, 256, 128);
    std::vector<wad_builder::Lump> lumps{{"TEXTURE1", {1, 2, 3, 4}}};
    for (const wad_builder::Lump& lump : wad_builder::LevelLumps("E1M1", level))
        lumps.push_back(lump);
    const Workspace space(wad_builder::WadBytes(lumps));
    // The same file under the classic rules, where E1M1 is not found, shows that the any-name
    // search belongs to the extended ones.
    const ProgramRun classic = space.Run();
    EXPECT_TRUE(Contains(classic.output, "Error: Level data not found")) << classic.output;
    // The reference: the same level with nothing in front of it. Its own marker is E1M1, so only
    // lump contents can be compared with the renamed output.
    const Workspace alone(level, "E1M1");
    ASSERT_EQ(RunExtended(alone).exitStatus, 0);
    for (const auto& [extra, name] :
         {std::pair<std::vector<std::string>, std::string>{{}, "E1M1"}, {{"-L", "3"}, "MAP03"}}) {
        std::vector<std::string> arguments{"in.wad", "out.wad", "--extended"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramRun run = space.Run(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "\nLevel " + name + " built.\n")) << run.output;
        const Wad output(space.Bytes("out.wad"));
        EXPECT_EQ(output.lumps.front().name, name);
        const Wad expected(alone.Bytes("out.wad"));
        ASSERT_EQ(output.lumps.size(), expected.lumps.size());
        // Starts at 1 to skip the marker, whose name differs in the MAP03 run. Contents are
        // compared, not offsets.
        for (std::size_t i = 1; i < output.lumps.size(); ++i)
            EXPECT_EQ(output.lumps[i].data, expected.lumps[i].data) << output.lumps[i].name;
    }
}

// ---- freedoom2 --------------------------------------------------------------

class Freedoom2Level : public testing::TestWithParam<const char*> {};

TEST_P(Freedoom2Level, BuildsToAWellFormedLevel) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const std::string marker = GetParam();
    const Workspace space(test_support::ExtractLevel(test_support::Freedoom2Path(), marker));
    const ProgramRun run = space.Run();
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Level " + marker + " built."));
    // The input is read back from in.wad, so the comparison is with the very bytes the program was
    // given.
    CheckStructure(Wad(space.Bytes("in.wad")), Wad(space.Bytes("out.wad")), marker);
}

// The 14 levels that fit the classic limits; together with the 18 that exceed them they make up
// freedoom2's 32. The extended suite below runs them all.
INSTANTIATE_TEST_SUITE_P(WithinTheLimits, Freedoom2Level,
                         testing::Values("MAP01", "MAP02", "MAP04", "MAP05", "MAP06", "MAP07",
                                         "MAP13", "MAP14", "MAP17", "MAP21", "MAP29", "MAP30",
                                         "MAP31", "MAP32"),
                         [](const testing::TestParamInfo<const char*>& caseInfo) {
                             return std::string(caseInfo.param);
                         });

// Every level of freedoom2 builds under the extended rules, 18 of them
// over the classic limits.
class Freedoom2Extended : public testing::TestWithParam<int> {};

TEST_P(Freedoom2Extended, BuildsToAWellFormedLevel) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    // Markers have two digits, so 7 must become MAP07.
    const std::string marker = (GetParam() < 10 ? "MAP0" : "MAP") + std::to_string(GetParam());
    const Workspace space(test_support::ExtractLevel(test_support::Freedoom2Path(), marker));
    const ProgramRun run = RunExtended(space);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Level " + marker + " built.")) << run.output;
    CheckStructure(Wad(space.Bytes("in.wad")), Wad(space.Bytes("out.wad")), marker,
                   BlockLists::kShared);
}

// The upper end of Range is excluded, so this runs levels 1 to 32.
INSTANTIATE_TEST_SUITE_P(EveryLevel, Freedoom2Extended, testing::Range(1, 33),
                         [](const testing::TestParamInfo<int>& caseInfo) {
                             return "MAP" + std::to_string(caseInfo.param);
                         });

// MAP03 is absent from the list of levels within the limits. The folder must hold the input alone
// afterwards, with neither an output nor a temporary file.
TEST(Freedoom2, LevelOverTheLimitsFailsWithoutOutput) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const Workspace space(test_support::ExtractLevel(test_support::Freedoom2Path(), "MAP03"));
    const ProgramRun run = space.Run();
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_TRUE(Contains(run.output, "Subscript out of range")) << run.output;
    EXPECT_EQ(space.Entries(), std::set<std::string>{"in.wad"});
}

TEST(Freedoom2, WholeWadBuildsItsFirstLevel) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const Workspace space(test_support::ExtractLevel(test_support::Freedoom2Path(), "MAP01"));
    // Builds the first level from a file of its own to have a reference for the whole-WAD run.
    ASSERT_EQ(space.Run({"in.wad", "alone.wad"}).exitStatus, 0);
    const ProgramRun run = space.Run({test_support::Freedoom2Path(), "whole.wad"});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Level MAP01 built."));
    // Equal byte for byte, so the other levels and lumps in the WAD leave no trace in the output.
    EXPECT_EQ(space.Bytes("whole.wad"), space.Bytes("alone.wad"));
}

}  // namespace
