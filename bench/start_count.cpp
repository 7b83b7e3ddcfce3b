// Counts how many process starts Wine loses: starts the trivial process (this program with the
// argument "trivial") again and again through CreateProcessW and counts each start that failed
// (CreateProcessW's error, 1359 for a start that died in Wine's own start-up) or whose process
// ended with another exit code than 0. Run several at once, next to other load, in the test bed:
//   bash cmake/wine-bed.sh display-up build/wine
//   bash cmake/wine-bed.sh prefix-up build/wine build/wine/prefix-bench 96
//   BRINDLE_WINE_PREFIX=bench build/wine/wine-run build/bin/start_count.exe [starts]
// It prints one line: "starts=N lost=N" followed by each failure.
#include "platform/prelude.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>

using Brindle::Shell::UniqueHandle;

namespace {

// What went wrong with one start, or nothing.
std::string StartOnce(const std::wstring& self) {
    std::wstring commandLine = L"\"" + self + L"\" trivial";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    // Detached: one Wine process per start, with no console host beside it.
    if (!CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &started)) {
        return "CreateProcessW error " + std::to_string(GetLastError());
    }
    UniqueHandle thread(started.hThread);
    UniqueHandle process(started.hProcess);
    if (WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        return "not ended within 60 s";
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) {
        return "GetExitCodeProcess error " + std::to_string(GetLastError());
    }
    return code == 0 ? std::string() : "exit code " + std::to_string(code);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"trivial") == 0) {
        return 0;
    }
    const long starts = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 1000;
    const std::wstring self = Brindle::Shell::Win32::ExecutableFolder() + L"start_count.exe";
    std::map<std::string, long> failures;
    long lost = 0;
    for (long i = 0; i < starts; ++i) {
        std::string failure = StartOnce(self);
        if (!failure.empty()) {
            ++lost;
            ++failures[failure];
        }
    }
    std::printf("starts=%ld lost=%ld", starts, lost);
    for (const auto& [failure, count] : failures) {
        std::printf(" [%s: %ld]", failure.c_str(), count);
    }
    std::printf("\n");
    return lost == 0 ? 0 : 1;
}
