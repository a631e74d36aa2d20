#include "wad_output/node_lumps.h"

#include "core/record_fields.h"
#include "wad_output/file_order.h"
#include "wad_output/record_writer.h"

namespace {

void WriteSegs(OutputFile& file, const SegArray& segs, BuildReport& report) {
    report.Status("Writing Segs");
    WriteEachRecord<kSegSize>(
        file, segs, [](FieldWriter& f, const SegRecord& s) { WriteFields(f, s, kSegFields); });
}

void WriteSubsectors(OutputFile& file, const SubsectorArray& subsectors, BuildReport& report) {
    report.Status("Writing SSectors");
    const std::int32_t total = subsectors.Count();
    WriteRecords<kSubsectorSize>(file, total, [&](FieldWriter& f, std::int32_t k) {
        WriteFields(f, subsectors[ReversedIndex(k, total)], kSubsectorFields);
    });
}

void WriteNodes(OutputFile& file, const NodeArray& nodes, std::int32_t subsectorTotal,
                BuildReport& report) {
    report.Status("Writing Nodes");
    const std::int32_t nodeTotal = nodes.Count();
    WriteRecords<kNodeSize>(file, nodeTotal, [&](FieldWriter& f, std::int32_t k) {
        NodeRecord n = nodes[ReversedIndex(k, nodeTotal)];
        n.rightChild = FileChild(n.rightChild, subsectorTotal, nodeTotal);
        n.leftChild = FileChild(n.leftChild, subsectorTotal, nodeTotal);
        WriteFields(f, n, kNodeFields);
    });
}

}  // namespace

void WriteVertexes(OutputFile& file, const VertexArray& vertexes, std::int32_t count,
                   BuildReport& report) {
    report.Status("Writing Vertices");
    WriteRecords<kVertexSize>(file, count, [&](FieldWriter& f, std::int32_t k) {
        WriteFields(f, vertexes[k], kVertexFields);
    });
}

std::int16_t FileChild(std::int16_t child, std::int32_t subsectorTotal, std::int32_t nodeTotal) {
    const FileOrderChild inFile = ChildInFileOrder(child, subsectorTotal, nodeTotal);
    return inFile.isSubsector ? SubsectorChild(inFile.index)
                              : static_cast<std::int16_t>(inFile.index);
}

void WriteNodeLumps(LevelOutput& output, const Tree& tree, BuildReport& report) {
    WriteVertexes(output.file, tree.vertexes, tree.vertexes.Count(), report);
    WriteSegs(output.file, tree.segs, report);
    WriteSubsectors(output.file, tree.subsectors, report);
    WriteNodes(output.file, tree.nodes, tree.subsectors.Count(), report);
    output.sizes.vertexes = tree.vertexes.Count() * kVertexSize;
    output.sizes.segs = tree.segs.Count() * kSegSize;
    output.sizes.subsectors = tree.subsectors.Count() * kSubsectorSize;
    output.sizes.nodes = tree.nodes.Count() * kNodeSize;
}
