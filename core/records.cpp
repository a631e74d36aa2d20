/*
 * Defines the program-wide record arrays and level number, and clears them, along with quietMode,
 * in one call.
 */
#include "core/records.h"

#include "core/console.h"

RecordArray<ThingRecord, kThingSize> things;
RecordArray<LinedefRecord, kLinedefSize> linedefs;
RecordArray<SidedefRecord, kSidedefSize> sidedefs;
RecordArray<VertexRecord, kVertexSize> vertexes;
RecordArray<SectorRecord, kSectorSize> sectors;
BuildArray<SegRecord, kSegSize> segs;
BuildArray<SubsectorRecord, kSubsectorSize> subsectors;
BuildArray<NodeRecord, kNodeSize> nodes;

std::int16_t levelNumber = 0;

void ResetLevelData() {
    things.Create(0);
    linedefs.Create(0);
    sidedefs.Create(0);
    vertexes.Create(0);
    sectors.Create(0);
    // A build array emptied this way still holds its spare record, which the next Append writes
    // into.
    segs.Create(0);
    subsectors.Create(0);
    nodes.Create(0);
    quietMode = false;
    levelNumber = 0;
}
