#include "server_standin.h"

#include "support/files.h"
#include "support/scratch_folder.h"

#include "platform/text.h"
#include "platform/win32.h"
#include "server/process_tree.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace Brindle::Tests {

using Shell::UniqueHandle;
using Shell::Text::Decimal;

namespace {

constexpr DWORD TreeUpMilliseconds = 20000;
constexpr DWORD EndedMilliseconds = 5000;

std::optional<std::wstring> Variable(const std::wstring& name) {
    DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return value;
}

UniqueHandle StartTool() {
    std::wstring tool = Shell::Win32::ExecutableFolder() + L"kiv.exe";
    std::wstring commandLine = L"\"" + tool + L"\" ui --no-browser --port 1";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &started)) {
        throw std::runtime_error("cannot start the stand-in: CreateProcessW failed with error " +
                                 std::to_string(GetLastError()));
    }
    UniqueHandle thread(started.hThread);
    return UniqueHandle(started.hProcess);
}

// What a test shows when the tree did not come up: how the tool fared and what the tree recorded.
void ThrowNotUp(const std::wstring& path, std::size_t count, HANDLE tool) {
    std::wstring why = L"the stand-in's tree did not come up: ";
    DWORD code = 0;
    bool ended = WaitForSingleObject(tool, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(tool, &code);
    if (ended) {
        why += L"the tool ended with exit code " + Decimal(code);
    } else {
        why += L"not within " + Decimal(TreeUpMilliseconds) + L" ms";
    }
    // The tool records why before it ends.
    ToolRecords records = ReadToolRecords(path);
    why += L"; " + Decimal(records.processes.size()) + L" of " + Decimal(count) +
           L" processes recorded";
    for (const std::wstring& line : records.failures) {
        why += L"; " + line;
    }
    throw std::runtime_error(Shell::Text::Utf8Lenient(why));
}

std::vector<ToolRecord> WaitForRecord(const std::wstring& path, std::size_t count, HANDLE tool) {
    ULONGLONG deadline = GetTickCount64() + TreeUpMilliseconds;
    for (;;) {
        std::vector<ToolRecord> records = ReadToolRecords(path).processes;
        if (records.size() >= count) {
            return records;
        }
        if (GetTickCount64() > deadline || WaitForSingleObject(tool, 0) == WAIT_OBJECT_0) {
            ThrowNotUp(path, count, tool);
        }
        Sleep(20);
    }
}

} // namespace

ScopedVariable::ScopedVariable(std::wstring name, const std::wstring& value)
    : name_(std::move(name)), old_(Variable(name_)) {
    SetEnvironmentVariableW(name_.c_str(), value.c_str());
}

ScopedVariable::~ScopedVariable() {
    SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr);
}

Member::~Member() {
    if (!handle || WaitForSingleObject(handle.Get(), 0) != WAIT_TIMEOUT) {
        return;
    }
    if (!TerminateProcess(handle.Get(), 1)) {
        // A guarded stand-in cannot be ended; it ends itself once released.
        UniqueHandle release(OpenEventW(EVENT_MODIFY_STATE, FALSE,
                                        (L"Local\\kiv-standin-release-" + Decimal(pid)).c_str()));
        if (release) {
            SetEvent(release.Get());
        }
    }
    // Gone before the test's folders are removed, which a running member could keep.
    WaitForSingleObject(handle.Get(), EndedMilliseconds);
}

bool Member::EndsWithin(DWORD milliseconds) const {
    return WaitForSingleObject(handle.Get(), milliseconds) == WAIT_OBJECT_0;
}

std::optional<Member> Open(DWORD pid) {
    constexpr DWORD watch = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
    UniqueHandle process(OpenProcess(watch | PROCESS_TERMINATE, FALSE, pid));
    if (!process) {
        // A member that nobody may end is still watched.
        process.Reset(OpenProcess(watch, FALSE, pid));
    }
    if (!process) {
        return std::nullopt;
    }
    return Member(pid, std::move(process));
}

StandInTree::StandInTree(unsigned children, unsigned grandchildren, const Variables& more)
    : recordPath_(folder_ / L"record.txt") {
    try {
        Start(children, grandchildren, more);
        Follow(1 + children + children * grandchildren);
    } catch (...) {
        EndStarted();
        throw;
    }
}

void StandInTree::Start(unsigned children, unsigned grandchildren, const Variables& more) {
    ScopedVariable recording(L"KIV_STANDIN_RECORD", recordPath_);
    ScopedVariable quiet(L"KIV_STANDIN_NO_LISTEN", L"1");
    // Started without a window, the tool has a console host of its own.
    ScopedVariable host(L"KIV_STANDIN_HOST", L"1");
    ScopedVariable first(L"KIV_STANDIN_CHILDREN", Decimal(children));
    ScopedVariable second(L"KIV_STANDIN_GRANDCHILDREN", Decimal(grandchildren));
    std::vector<std::unique_ptr<ScopedVariable>> extra;
    for (const auto& [name, value] : more) {
        extra.push_back(std::make_unique<ScopedVariable>(name, value));
    }
    UniqueHandle tool = StartTool();
    members_.emplace_back(GetProcessId(tool.Get()), std::move(tool));
}

// Members that were not followed yet would outlive the test and write to its folder.
void StandInTree::EndStarted() {
    if (!members_.empty()) {
        static_cast<void>(
            Shell::ProcessTree::EndTree(Tool(), ToolPid(), &Shell::ProcessTree::EndProcess));
    }
    members_.clear();
}

void StandInTree::Follow(std::size_t processes) {
    records_ = WaitForRecord(recordPath_, processes, Tool());
    for (const ToolRecord& recorded : records_) {
        if (recorded.role == L"tool") {
            continue;
        }
        std::optional<Member> member = Open(recorded.pid);
        if (!member) {
            throw std::runtime_error("a recorded member of the stand-in's tree cannot be opened");
        }
        members_.push_back(std::move(*member));
    }
    // Each process names its own host, which was up before the process ran: a look at the
    // process list from here could be taken while Wine still starts or ends one.
    for (const ToolRecord& recorded : records_) {
        if (recorded.host == 0) {
            continue;
        }
        std::optional<Member> host = Open(recorded.host);
        if (!host) {
            throw std::runtime_error("the console host " + std::to_string(recorded.host) +
                                     " of process " + std::to_string(recorded.pid) +
                                     " of the stand-in's tree is gone");
        }
        members_.push_back(std::move(*host));
    }
}

} // namespace Brindle::Tests
