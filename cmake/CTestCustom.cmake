# Read by ctest from the top of the build tree. A failing test's whole output is kept in ctest's
# records of the run (its JUnit file, Test.xml), however long: 0 lifts the limit, which is 300 KiB
# otherwise, and what a hanging or crashing test printed last is often what tells.
set(CTEST_CUSTOM_MAXIMUM_FAILED_TEST_OUTPUT_SIZE 0)
