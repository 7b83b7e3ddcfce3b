// Under Wine a new process now and then dies in Wine's own start-up, and whoever started it sees
// error 1359. The shell logs what its starts met, and only the running test writes the prefix's
// log; a failed run whose log shows that error is told to the test bed, which runs it once more.
#include "harness.h"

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

struct WineStartWatch : doctest::IReporter {
    explicit WineStartWatch(const doctest::ContextOptions&) {}
    void report_query(const doctest::QueryData&) override {}
    void test_run_start() override {}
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
    void test_case_start(const doctest::TestCaseData&) override {}
    void test_case_reenter(const doctest::TestCaseData&) override {}
    void test_case_end(const doctest::CurrentTestCaseStats&) override {}
    void test_case_exception(const doctest::TestCaseException&) override {}
    void subcase_start(const doctest::SubcaseSignature&) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData&) override {}
    void log_message(const doctest::MessageData&) override {}
    void test_case_skipped(const doctest::TestCaseData&) override {}

    // From the size the log had when the run began.
    Brindle::Tests::LogTail log_;
};

DOCTEST_REGISTER_LISTENER("wine_start_watch", 2, WineStartWatch);

} // namespace
