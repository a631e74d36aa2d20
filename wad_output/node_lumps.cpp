/*
 * Appends a finished tree as the four classic node lumps and records their sizes for the
 * directory. Vertices and segs keep their order, while subsectors and nodes are turned last to
 * first as they are written, through FileSubsector and FileNode, which leave the tree itself
 * unchanged.
 */
#include "wad_output/node_lumps.h"

#include "core/record_fields.h"
#include "wad_output/file_order.h"
#include "wad_output/record_writer.h"

namespace {

// Segs are not reversed, so references to them by number stay valid in the subsector records,
// which are copied as they are.
void WriteSegs(OutputFile& file, const SegArray& segs, BuildReport& report) {
    report.Status("Writing Segs");
    WriteEachRecord<kSegSize>(
        file, segs, [](FieldWriter& f, const SegRecord& s) { WriteFields(f, s, kSegFields); });
}

void WriteSubsectors(OutputFile& file, const Tree& tree, BuildReport& report) {
    report.Status("Writing SSectors");
    WriteRecords<kSubsectorSize>(file, tree.subsectors.Count(),
                                 [&](FieldWriter& f, std::int32_t k) {
                                     WriteFields(f, FileSubsector(tree, k), kSubsectorFields);
                                 });
}

void WriteNodes(OutputFile& file, const Tree& tree, BuildReport& report) {
    report.Status("Writing Nodes");
    WriteRecords<kNodeSize>(file, tree.nodes.Count(), [&](FieldWriter& f, std::int32_t k) {
        WriteFields(f, FileNode(tree, k), kNodeFields);
    });
}

}  // namespace

// `count` must not exceed the vertices held. The lump's size is not recorded here; that is left to
// the caller.
void WriteVertexes(OutputFile& file, const VertexArray& vertexes, std::int32_t count,
                   BuildReport& report) {
    report.Status("Writing Vertices");
    WriteRecords<kVertexSize>(file, count, [&](FieldWriter& f, std::int32_t k) {
        WriteFields(f, vertexes[k], kVertexFields);
    });
}

// The subsector bit is taken off before reversing and put back after. With 4 nodes and 5
// subsectors, node 1 becomes 2, and subsector 0 becomes 4 with its bit set.
std::int32_t FileChild(std::int32_t child, std::int32_t subsectorTotal, std::int32_t nodeTotal) {
    const FileOrderChild inFile = ChildInFileOrder(child, subsectorTotal, nodeTotal);
    return inFile.isSubsector ? SubsectorChild(inFile.index) : inFile.index;
}

SubsectorRecord FileSubsector(const Tree& tree, std::int32_t k) {
    return tree.subsectors[ReversedIndex(k, tree.subsectors.Count())];
}

NodeRecord FileNode(const Tree& tree, std::int32_t k) {
    const std::int32_t nodeTotal = tree.nodes.Count();
    // A copy, so renumbering does not touch the tree. Of 4 nodes, k = 3 takes node 0, the root.
    NodeRecord node = tree.nodes[ReversedIndex(k, nodeTotal)];
    node.rightChild = FileChild(node.rightChild, tree.subsectors.Count(), nodeTotal);
    node.leftChild = FileChild(node.leftChild, tree.subsectors.Count(), nodeTotal);
    return node;
}

// The four calls must keep the order of LevelLumpList, from which the directory derives positions.
void WriteNodeLumps(LevelOutput& output, const Tree& tree, BuildReport& report) {
    WriteVertexes(output.file, tree.vertexes, tree.vertexes.Count(), report);
    WriteSegs(output.file, tree.segs, report);
    WriteSubsectors(output.file, tree, report);
    WriteNodes(output.file, tree, report);
    output.sizes.vertexes = tree.vertexes.Count() * kVertexSize;
    output.sizes.segs = tree.segs.Count() * kSegSize;
    output.sizes.subsectors = tree.subsectors.Count() * kSubsectorSize;
    output.sizes.nodes = tree.nodes.Count() * kNodeSize;
}
