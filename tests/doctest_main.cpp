// A test run that selects no test case fails: a misspelt suite name must not pass silently.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>

#include "silent_listener.h"

namespace {

int casesStarted = 0;

struct CaseCounter : Brindle::Tests::SilentListener {
    explicit CaseCounter(const doctest::ContextOptions&) {}
    void test_case_start(const doctest::TestCaseData&) override { ++casesStarted; }
};

DOCTEST_REGISTER_LISTENER("case_counter", 1, CaseCounter);

} // namespace

int main(int argc, char** argv) {
    doctest::Context context(argc, argv);
    int result = context.run();
    if (context.shouldExit()) {
        return result;
    }
    if (result == 0 && casesStarted == 0) {
        return 1;
    }
    return result;
}
