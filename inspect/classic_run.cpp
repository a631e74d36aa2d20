/*
 * Works out which level a plain run takes from a file, and explains why it passes over another
 * one. ClassicRunOf reads the directory and keeps either the failure's text or what the level
 * finding took; ClassicRunSkips then tests one level against that result, reporting the first
 * reason that applies.
 */
#include "inspect/classic_run.h"

#include "core/build_rules.h"
#include "core/failure.h"
#include "inspect/korvane_build.h"
#include "wad_input/wad_directory.h"

ClassicRun ClassicRunOf(const WadFile& wad) {
    ClassicRun run;
    const WadReader reader(wad.bytes);
    const LevelFinding finding = kClassicRules.levelFinding;
    WadDirectory directory;
    // Either kind of failure ends up as text in `unreadable`, with `entriesRead` left at 0 and
    // `place` empty.
    try {
        directory = ReadDirectory(reader, DirectoryExtentFor(finding));
    } catch (const UnhandledFailure& failure) {
        run.unreadable = FailureText(failure);
        return run;
    } catch (const InputError& error) {
        run.unreadable = error.reason;
        return run;
    }
    run.entriesRead = directory.entries.size();
    run.place = FindLevel(directory.entries, finding);
    return run;
}

std::string ClassicRunSkips(const ClassicRun& run, const LevelEntries& entry) {
    if (!run.unreadable.empty())
        return "korvane cannot read the file's directory: " + run.unreadable;
    if (!IsLevelMarker(entry.name))
        return "a plain korvane run builds only a level whose marker is MAP and two characters";
    // `marker` is an index and `entriesRead` a count: with 10 entries read, markers 0 to 9 are
    // within reach and 10 is not.
    if (static_cast<std::size_t>(entry.marker) >= run.entriesRead)
        return "a plain korvane run reads the directory only up to TEXTURE1, which comes before "
               "this level";
    if (!run.place || run.place->entries.marker != entry.marker)
        return "a plain korvane run builds only the first level of the file, " +
               (run.place ? run.place->entries.name : std::string());
    return "";
}
