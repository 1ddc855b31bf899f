#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Support/CrashReport.h"

namespace {

// GoogleTest keeps a file at the path that TEST_PREMATURE_EXIT_FILE names while it runs, and the
// judge of a test program takes a file left there for an early end. A copy of the program that a
// test starts, a death test's among them, inherits the path, and its normal end would remove the
// file of a parent that then ends early. So each process keeps the file at the path it was given
// itself, and hands its own GoogleTest and its children another. Returns the path, or "" if none.
std::string MarkUnfinished() {
    const char* const given = std::getenv("TEST_PREMATURE_EXIT_FILE");
    if (!given || !*given)
        return {};
    const std::string path = given;
    if (FILE* const file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
    _putenv(("TEST_PREMATURE_EXIT_FILE=" + path + ".copy").c_str());
    return path;
}

void MarkFinished(const std::string& path) {
    if (!path.empty())
        std::remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Support::ReportCrashes();

    const std::string unfinished = MarkUnfinished();
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    MarkFinished(unfinished);

    // A mistyped filter must not look like success.
    return testing::UnitTest::GetInstance()->test_to_run_count() == 0 ? 1 : result;
}
