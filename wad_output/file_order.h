// The order the node lumps hold a tree in, whatever their format. The tree
// numbers its nodes and subsectors in creation order, the root first; the
// lumps hold both last to first, so that the root is the last node and a
// node's children come before it.
#pragma once

#include <cstdint>

#include "core/records.h"

// Of `total` records written last to first, the one at `index` in one
// order stands at this index in the other (both ways, so a reader can go
// back).
constexpr std::int32_t ReversedIndex(std::int32_t index, std::int32_t total) {
    return (total - 1) - index;
}

// A child reference in file order: which kind of record, and its number
// among the records of that kind in the file.
struct FileOrderChild {
    bool isSubsector;
    std::int32_t index;
};

// A node's child reference `child`, in creation order with the subsector
// bit, in file order for `subsectorTotal` subsectors and `nodeTotal` nodes.
constexpr FileOrderChild ChildInFileOrder(std::int32_t child, std::int32_t subsectorTotal,
                                          std::int32_t nodeTotal) {
    if (IsSubsectorChild(child)) {
        return {true, ReversedIndex(SubsectorOfChild(child), subsectorTotal)};
    }
    return {false, ReversedIndex(child, nodeTotal)};
}
