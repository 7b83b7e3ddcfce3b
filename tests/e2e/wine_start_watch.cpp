// Under Wine a new process now and then dies in Wine's own start-up, and whoever started it sees
// error 1359. The shell logs what its starts met, and only the running test writes the prefix's
// log; a failed run whose log shows that error is told to the test bed, which runs it once more.
#include "harness.h"

#include "silent_listener.h"
#include "support/wine_start.h"

#include "platform/text.h"
#include "platform/win32.h"

#include <doctest.h>

namespace {

bool SaysWineLostAStart(const std::wstring& message) {
    static const std::wstring internalError =
        Brindle::Shell::Win32::SystemMessage(ERROR_INTERNAL_ERROR);
    return message.find(L"(error 1359)") != std::wstring::npos ||
           (!internalError.empty() && message.find(internalError) != std::wstring::npos);
}

struct WineStartWatch : Brindle::Tests::SilentListener {
    explicit WineStartWatch(const doctest::ContextOptions&) {}
    void test_run_end(const doctest::TestRunStats& stats) override {
        if (stats.numTestCasesFailed == 0) {
            return;
        }
        for (const std::wstring& message : log_.Messages()) {
            if (SaysWineLostAStart(message)) {
                Brindle::Tests::ReportWineStartFailure("the shell logged " +
                                                       Brindle::Shell::Text::Utf8Lenient(message));
                return;
            }
        }
    }

    // From the size the log had when the run began.
    Brindle::Tests::LogTail log_;
};

DOCTEST_REGISTER_LISTENER("wine_start_watch", 2, WineStartWatch);

} // namespace
