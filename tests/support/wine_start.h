// Under Wine a new process sometimes dies in Wine's own start-up, before its entry point runs,
// more often on a busy machine. Its CreateProcessW then fails with ERROR_INTERNAL_ERROR, or a
// console host that Wine should have started for it is missing. That says nothing about the
// code under test, and the test wrapper runs a test once more when it reads the line below.
#pragma once

#include <string_view>

namespace Brindle::Tests {

// The start of the line on the error output; nothing else prints it.
inline constexpr std::string_view WineStartFailureMark = "wine-start-failure: ";

void ReportWineStartFailure(std::string_view what);

} // namespace Brindle::Tests
