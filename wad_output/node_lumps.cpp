/*
 * Appends the finished tree's vertices, segs, subsectors and nodes, in that order, between
 * BeginLevel and FinishLevel. Vertices and segs keep their array order, while subsectors and nodes
 * are written last to first, so the child references in nodes pass through FileChild on the way
 * out. The tree itself stays unchanged, and the sizes go into the shared LevelOutput for the
 * directory.
 */
#include "wad_output/node_lumps.h"

#include "core/record_fields.h"
#include "wad_output/record_writer.h"

namespace {

void WriteVertexes(OutputFile& file, const VertexArray& vertexes, BuildReport& report) {
    report.Status("Writing Vertices");
    WriteEachRecord<kVertexSize>(file, vertexes, [](FieldWriter& f, const VertexRecord& v) {
        WriteFields(f, v, kVertexFields);
    });
}

void WriteSegs(OutputFile& file, const SegArray& segs, BuildReport& report) {
    report.Status("Writing Segs");
    WriteEachRecord<kSegSize>(
        file, segs, [](FieldWriter& f, const SegRecord& s) { WriteFields(f, s, kSegFields); });
}

void WriteSubsectors(OutputFile& file, const SubsectorArray& subsectors, BuildReport& report) {
    report.Status("Writing SSectors");
    const std::int32_t last = subsectors.Count() - 1;
    WriteRecords<kSubsectorSize>(file, subsectors.Count(), [&](FieldWriter& f, std::int32_t k) {
        // Of 5 subsectors, record 0 is element 4 and record 4 is element 0. This reversal and the
        // one in FileChild must agree.
        WriteFields(f, subsectors[last - k], kSubsectorFields);
    });
}

void WriteNodes(OutputFile& file, const NodeArray& nodes, std::int32_t subsectorTotal,
                BuildReport& report) {
    report.Status("Writing Nodes");
    const std::int32_t nodeTotal = nodes.Count();
    WriteRecords<kNodeSize>(file, nodeTotal, [&](FieldWriter& f, std::int32_t k) {
        // A copy, so that renumbering the children leaves the tree in creation order.
        NodeRecord n = nodes[(nodeTotal - 1) - k];
        n.rightChild = FileChild(n.rightChild, subsectorTotal, nodeTotal);
        n.leftChild = FileChild(n.leftChild, subsectorTotal, nodeTotal);
        WriteFields(f, n, kNodeFields);
    });
}

}  // namespace

std::int16_t FileChild(std::int16_t child, std::int32_t subsectorTotal, std::int32_t nodeTotal) {
    // A child with the subsector bit is negative as a signed number; the unsigned form lets the
    // bit be tested and the index be masked out.
    const auto value = static_cast<std::uint16_t>(child);
    if ((value & kSubsectorBit) != 0) {
        // With 5 subsectors, index 1 becomes 4 - 1 = 3, and the bit is put back afterwards. A node
        // child 1 of 4 nodes becomes 2 below.
        const std::int32_t index = (subsectorTotal - 1) - (value & 0x7FFF);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(index) | kSubsectorBit);
    }
    return static_cast<std::int16_t>((nodeTotal - 1) - value);
}

void WriteNodeLumps(LevelOutput& output, const Tree& tree, BuildReport& report) {
    WriteVertexes(output.file, tree.vertexes, report);
    WriteSegs(output.file, tree.segs, report);
    WriteSubsectors(output.file, tree.subsectors, report);
    WriteNodes(output.file, tree.nodes, tree.subsectors.Count(), report);
    // FinishLevel needs these for the positions of all later lumps; left at zero, they would make
    // those positions too low.
    output.sizes.vertexes = tree.vertexes.Count() * kVertexSize;
    output.sizes.segs = tree.segs.Count() * kSegSize;
    output.sizes.subsectors = tree.subsectors.Count() * kSubsectorSize;
    output.sizes.nodes = tree.nodes.Count() * kNodeSize;
}
