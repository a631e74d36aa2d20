#include "inspect/korvane_build.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>

#include "bsp/node_builder.h"
#include "bsp/seg_generation.h"
#include "core/binary_file.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/records.h"
#include "inspect/limits.h"
#include "wad_output/blockmap.h"

namespace {

constexpr const char* kPartitionWarning = "Partition Node not Found";

// The builder writes its warnings and stop lines to standard output; while
// it runs they go to a scratch file instead, to be read back and counted.
struct CapturedOutput {
    std::FILE* scratch = std::tmpfile();
    int saved = -1;

    CapturedOutput() {
        std::fflush(stdout);
        if (scratch == nullptr) return;
        saved = dup(STDOUT_FILENO);
        dup2(fileno(scratch), STDOUT_FILENO);
    }
    ~CapturedOutput() {
        Restore();
        if (scratch != nullptr) std::fclose(scratch);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    void Restore() {
        std::fflush(stdout);
        if (saved < 0) return;
        dup2(saved, STDOUT_FILENO);
        close(saved);
        saved = -1;
    }

    std::string Text() {
        Restore();
        std::string text;
        if (scratch == nullptr) return text;
        std::rewind(scratch);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, scratch)) > 0;)
            text.append(buffer, n);
        return text;
    }
};

void LoadArrays(const InspectedLevel& level) {
    ResetLevelData();
    quietMode = true;
    linedefs.elements = level.linedefs;
    sidedefs.elements = level.sidedefs;
    sectors.elements = level.sectors;
    vertexes.elements.assign(level.vertexes.begin(),
                             level.vertexes.begin() + LoadedVertexCount(level));
}

// The array that a "Subscript out of range" came from: the one that stands
// at its limit.
std::string FullArray() {
    if (nodes.Count() == decltype(nodes)::kLimit) return "nodes";
    if (subsectors.Count() == decltype(subsectors)::kLimit) return "subsectors";
    if (vertexes.Count() == decltype(vertexes)::kLimit) return "vertices";
    return "segs";
}

std::int32_t CountLines(const std::string& text, const std::string& line) {
    std::int32_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

std::string LastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

void BuildBlockmapToScratch() {
    OutputFile scratch;
    CreateOutput(
        scratch,
        (std::filesystem::temp_directory_path() / "korvane_inspect_blockmap.wad").string());
    std::int32_t size = 0;
    BuildBlockmap(scratch, size);
}

}  // namespace

KorvaneBuild BuildWithKorvane(const InspectedLevel& level) {
    KorvaneBuild build;
    CapturedOutput captured;
    try {
        LoadArrays(level);
        subsectors.Create(0);
        nodes.Create(0);
        segs.Create(0);
        SegList initial;
        MakeSegs(initial);
        if (initial.Count() > 0) CreateNode(initial);
        build.treeBuilt = true;
        BuildBlockmapToScratch();
        build.built = true;
    } catch (const UnhandledFailure& failure) {
        build.stoppedAtLimit = failure.what() == std::string(kSubscriptOutOfRange);
        if (!build.stoppedAtLimit) {
            build.stoppedAt = failure.what();
        } else {
            build.stoppedAt = build.treeBuilt ? "blockmap blocks" : FullArray();
        }
    } catch (const InputError& error) {
        // Korvane's error lines name the input; here that is the level.
        build.stoppedAt = InputErrorLine(level.name, error);
    } catch (const RunStop&) {
        build.stoppedAt = LastLine(captured.Text());
    } catch (const std::bad_alloc&) {
        build.stoppedAt = "Out of memory";
    }
    build.segs = segs.Count();
    build.subsectors = subsectors.Count();
    build.nodes = nodes.Count();
    build.vertices = vertexes.Count();
    build.partitionWarnings = CountLines(captured.Text(), kPartitionWarning);
    ResetLevelData();
    return build;
}
