/*
 * Finds the level that a plain run takes and explains why another level is passed over.
 * ClassicRunOf reads the directory with korvane's own reader and stores either the failure text or
 * the first level marker. ClassicRunSkips then holds one entry against that result.
 */
#include "inspect/classic_run.h"

#include "core/failure.h"
#include "core/records.h"
#include "inspect/korvane_build.h"
#include "wad_input/level_loader.h"
#include "wad_input/wad_directory.h"

ClassicRun ClassicRunOf(const WadFile& wad) {
    ClassicRun run;
    const WadReader reader(wad.bytes);
    Directory directory;
    try {
        ReadDirectory(reader, directory);
    } catch (const UnhandledFailure& failure) {
        run.unreadable = FailureText(failure);
        return run;
    } catch (const InputError& error) {
        run.unreadable = error.reason;
        return run;
    }
    run.entriesRead = static_cast<std::size_t>(directory.Count());
    for (std::int32_t i = 0; i < directory.Count(); ++i) {
        if (IsLevelMarker(directory[i].name)) {
            run.marker = i;
            run.levelName = TrimBlanks(directory[i].name);
            break;
        }
    }
    return run;
}

// The unreadable case comes first: a failed read leaves `entriesRead` at 0, so each level marker
// would otherwise be blamed on TEXTURE1.
std::string ClassicRunSkips(const ClassicRun& run, const LevelEntries& entry) {
    if (!run.unreadable.empty())
        return "korvane cannot read the file's directory: " + run.unreadable;
    if (!IsLevelMarker(entry.name))
        return "a plain korvane run builds only a level whose marker is MAP and two characters";
    if (static_cast<std::size_t>(entry.marker) >= run.entriesRead)
        return "a plain korvane run reads the directory only up to TEXTURE1, which comes before "
               "this level";
    if (static_cast<std::int64_t>(entry.marker) != run.marker)
        return "a plain korvane run builds only the first level of the file, " + run.levelName;
    return "";
}
