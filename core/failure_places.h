// The addresses of the unhandled failures users meet: a level over one of
// the classic limits, the file system refusing a step, memory running out.
// Map authors quote these reports and compare them from one release to the
// next, so each address is fixed here, by what failed, and moving the code
// that meets it changes nothing. Every other failure is a fault of the
// program and is named by its place in the sources (FailurePlace::Here).
// tests/core/failure_places_test.cpp holds every entry.
#pragma once

#include "core/failure.h"

namespace failure_places {

// An array over its size limit, by the array and the step that fills it.
// The loader's places also report a lump too short for one record.
inline constexpr FailurePlace kDirectoryRead{0x0336, 0x004F};
inline constexpr FailurePlace kThingsLoaded{0x0C8A, 0x00A8};
inline constexpr FailurePlace kLinedefsLoaded{0x0C8A, 0x00AB};
inline constexpr FailurePlace kVertexesLoaded{0x0C8A, 0x00AE};
inline constexpr FailurePlace kSectorsLoaded{0x0C8A, 0x00B1};
inline constexpr FailurePlace kSidedefsLoaded{0x0C8A, 0x00B4};
inline constexpr FailurePlace kSegsListed{0x7E44, 0x0018};   // the level's segs, before the tree
inline constexpr FailurePlace kSideListed{0x1666, 0x001D};   // a seg put on one side of a partition
inline constexpr FailurePlace kVertexOfCut{0x1666, 0x0021};  // the vertex a cut adds
inline constexpr FailurePlace kSubsectorSeg{0x57EE, 0x0039};
inline constexpr FailurePlace kSubsectorMade{0x57EE, 0x003A};
inline constexpr FailurePlace kNodeMade{0xF6A0, 0x00F8};
inline constexpr FailurePlace kBlockmapGrid{0x6A70, 0x004B};

// The file system, by the step it refused.
inline constexpr FailurePlace kOpening{0xC4FC, 0x0068};
inline constexpr FailurePlace kOpenedFileSize{0xC4FC, 0x006A};
inline constexpr FailurePlace kReading{0xC4FC, 0x007A};
inline constexpr FailurePlace kReadingShrunkFile{0xC4FC, 0x007D};
inline constexpr FailurePlace kCreatingTemporary{0xC4FC, 0x0099};
inline constexpr FailurePlace kWriting{0xC4FC, 0x004C};
inline constexpr FailurePlace kCuttingOutput{0xC4FC, 0x00CC};
inline constexpr FailurePlace kFlushingReplacement{0xC4FC, 0x00D6};
inline constexpr FailurePlace kSettingPermissions{0xC4FC, 0x00D8};
inline constexpr FailurePlace kClosingOutput{0xC4FC, 0x00DA};
inline constexpr FailurePlace kReplacing{0xC4FC, 0x00DC};

// Memory, and the resources the library asks the system for; a fault the
// program met in itself.
inline constexpr FailurePlace kOutOfMemory{0x0BAD, 0x0A11};
inline constexpr FailurePlace kSystemRefused{0x0BAD, 0x0E11};
inline constexpr FailurePlace kInternalError{0x0BAD, 0x0E12};

}  // namespace failure_places
