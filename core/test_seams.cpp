/*
 * Both accessors share one function-local static, built on the first call.
 */
#include "core/test_seams.h"

namespace {

TestSeams& Settings() {
    static TestSeams settings;
    return settings;
}

}  // namespace

const TestSeams& Seams() { return Settings(); }

TestSeams& SeamsForTests() { return Settings(); }
