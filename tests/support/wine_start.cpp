/*
 * Prints one marked line on the error output and flushes it at once for the test wrapper.
 */
#include "support/wine_start.h"

#include <cstdio>
#include <string>

namespace Brindle::Tests {

void ReportWineStartFailure(std::string_view what) {
    std::string line = std::string(WineStartFailureMark) + std::string(what) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace Brindle::Tests
