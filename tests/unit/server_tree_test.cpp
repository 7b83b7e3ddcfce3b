#include "server/process_tree.h"
#include "server_standin.h"

#include "platform/failure.h"
#include "platform/text.h"
#include "platform/win32.h"

#include <doctest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Brindle::Shell;
using Brindle::Tests::Member;
using Brindle::Tests::StandInTree;

namespace {

constexpr DWORD EndMilliseconds = 5000;

DWORD FirstChildOf(const StandInTree& tree) {
    for (const auto& recorded : tree.Records()) {
        if (recorded.role == L"child") {
            return recorded.pid;
        }
    }
    return 0;
}

} // namespace

TEST_SUITE("server_tree") {
    TEST_CASE("children are the processes that name the parent and are not older than it") {
        struct Case {
            ProcessTree::Facts candidate;
            bool child;
        };
        const ProcessTree::Facts parent{40, 7, 5000};
        const Case cases[] = {
            {{41, 40, 5001}, true},
            {{41, 40, 4999}, false}, // left by an earlier process with the same id
            {{41, 40, 5000}, true},  // started within the parent's clock tick
            {{41, 39, 9000}, false},
            {{40, 7, 5000}, false},  // the parent itself
            {{40, 40, 5000}, false}, // a process that names itself is never its own child
        };
        for (const auto& c : cases) {
            CAPTURE(c.candidate.created);
            CHECK(ProcessTree::IsChild(c.candidate, parent) == c.child);
        }
    }

    TEST_CASE("the kill ends three levels and their console hosts") {
        StandInTree tree(2, 2);
        REQUIRE(tree.Records().size() == 7);
        // Wine gives every console process a host of its own, which must go with it.
        for (const auto& recorded : tree.Records()) {
            CAPTURE(recorded.pid);
            CHECK(recorded.host != 0);
        }
        CHECK(tree.Members().size() == 14);

        CHECK_NOTHROW(ProcessTree::Kill(tree.Tool(), tree.ToolPid()));
        for (const Member& member : tree.Members()) {
            CAPTURE(member.pid);
            CHECK(member.EndsWithin(EndMilliseconds));
        }
        for (const auto& recorded : tree.Records()) {
            DWORD code = 0;
            const Member& member = *std::find_if(
                tree.Members().begin(), tree.Members().end(),
                [&](const Member& candidate) { return candidate.pid == recorded.pid; });
            REQUIRE(GetExitCodeProcess(member.handle.Get(), &code));
            CHECK(code == 0xFFFFFFFF);
        }
    }

    TEST_CASE("a kill that leaves members running throws one failure that names each of them") {
        // Two children that nobody may end, and no console hosts that would take them along.
        StandInTree tree(2, 0, {{L"KIV_STANDIN_GUARDED_CHILDREN", L"1"}});
        std::vector<DWORD> guarded;
        for (const auto& recorded : tree.Records()) {
            if (recorded.role == L"child") {
                guarded.push_back(recorded.pid);
            }
        }
        REQUIRE(guarded.size() == 2);

        std::optional<Failure> failure;
        try {
            ProcessTree::Kill(tree.Tool(), tree.ToolPid());
        } catch (const Failure& thrown) {
            failure = thrown;
        }
        REQUIRE(failure.has_value());
        CHECK(failure->Kind() == L"ProcessTreeError");
        auto step = [](DWORD pid) {
            return L"TerminateProcess for process " + Text::Decimal(pid) + L" failed: " +
                   Win32::SystemMessage(ERROR_ACCESS_DENIED) + L" (error 5)";
        };
        const std::wstring head = L"the process tree of process " + Text::Decimal(tree.ToolPid()) +
                                  L" was not ended entirely: ";
        // The walk meets the children in the order the system lists them.
        const std::wstring inOrder = head + step(guarded[0]) + L"; " + step(guarded[1]) + L".";
        const std::wstring reversed = head + step(guarded[1]) + L"; " + step(guarded[0]) + L".";
        INFO(Text::Utf8Lenient(failure->Message()));
        CHECK((failure->Message() == inOrder || failure->Message() == reversed));

        for (const Member& member : tree.Members()) {
            CAPTURE(member.pid);
            const bool spared =
                std::find(guarded.begin(), guarded.end(), member.pid) != guarded.end();
            CHECK(member.EndsWithin(spared ? 0 : EndMilliseconds) != spared);
        }
    }

    TEST_CASE("a child that an ended process was still starting is ended with the tree") {
        // The tool's child starts its own child once it is told, as if it were inside
        // CreateProcessW when it was ended; the walk opens it as it opens every member.
        StandInTree tree(1, 0, {{L"KIV_STANDIN_LATE_CHILD", L"1"}});
        DWORD toldPid = FirstChildOf(tree);
        std::wstring eventName = L"Local\\kiv-standin-late-" + std::to_wstring(toldPid);
        UniqueHandle told(OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str()));
        REQUIRE(told);
        // Ending only begins with the end step, as with TerminateProcess.
        auto tellToEnd = [&](HANDLE process, DWORD pid) -> DWORD {
            if (pid == toldPid) {
                return SetEvent(told.Get()) ? ERROR_SUCCESS : GetLastError();
            }
            return ProcessTree::EndProcess(process, pid);
        };

        CHECK(ProcessTree::EndTree(tree.Tool(), tree.ToolPid(), tellToEnd).empty());
        for (const Member& member : tree.Members()) {
            CAPTURE(member.pid);
            CHECK(member.EndsWithin(EndMilliseconds));
        }
        DWORD late = tree.ReadRecords().lateChild;
        REQUIRE(late != 0);
        std::optional<Member> child = Brindle::Tests::Open(late);
        CHECK((!child || child->EndsWithin(EndMilliseconds)));
    }

    TEST_CASE("a process that cannot be ended is reported once and the rest still ends") {
        StandInTree tree(2, 1);
        DWORD spared = FirstChildOf(tree);
        REQUIRE(spared != 0);
        auto refuseOne = [spared](HANDLE process, DWORD pid) -> DWORD {
            return pid == spared ? ERROR_ACCESS_DENIED : ProcessTree::EndProcess(process, pid);
        };

        auto failures = ProcessTree::EndTree(tree.Tool(), tree.ToolPid(), refuseOne);
        REQUIRE(failures.size() == 1);
        CHECK(failures.front().pid == spared);
        CHECK(failures.front().error == ERROR_ACCESS_DENIED);
        for (const Member& member : tree.Members()) {
            CAPTURE(member.pid);
            if (member.pid != spared) {
                // The spared child's own children are ended all the same.
                CHECK(member.EndsWithin(EndMilliseconds));
                continue;
            }
            // Under Wine a console process exits by itself, with 0, once its console host has
            // ended, and the walk ends that host as the spared child's child. Whether it still
            // runs thus depends on timing; what shows is that the walk did not end it.
            DWORD code = 0;
            REQUIRE(GetExitCodeProcess(member.handle.Get(), &code));
            CHECK(code != 0xFFFFFFFF);
        }
    }
}
