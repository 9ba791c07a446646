// Times the launcher against the baseline, inside Wine, interleaved.
//
//   measure.exe <plan file> <report file>
//
// The plan (record format) gives the number of rounds, the baseline
// program, the file the stand-in browser records its starts in, and cases:
// a launcher with its current folder and exact environment. For each case
// the launcher runs once first; the program and command line it started,
// read back from the records, become the baseline's. Then every round runs
// each launcher and its baseline once, in alternating order, and times each
// from CreateProcessW to the process's exit, closing any notice box as soon
// as it shows. What the process started is left to finish, untimed, before
// the next run. The report gives the time, the peak working set and the
// process id (for Wine's traces) of every timed run.

#include "core/environment.hpp"
#include "tools/wine/record.hpp"
#include "tools/wine/windows_io.hpp"

#include <psapi.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct Variant {
    std::string name, program, line, cwd;
    std::vector<std::string> environment; // empty: inherit the measurer's
};

struct Plan {
    int rounds = 0;
    std::string baseline, records;
    std::vector<Variant> launchers;
};

Plan readPlan(const std::wstring& path) {
    Plan plan;
    for (const auto& [name, value] : record::parse(helper::readAll(path))) {
        if (name == "rounds")
            plan.rounds = std::stoi(value);
        else if (name == "baseline")
            plan.baseline = value;
        else if (name == "records")
            plan.records = value;
        else if (name == "case")
            plan.launchers.push_back({value, {}, {}, {}, {}});
        else if (name == "program")
            plan.launchers.back().program = value;
        else if (name == "line")
            plan.launchers.back().line = value;
        else if (name == "cwd")
            plan.launchers.back().cwd = value;
        else if (name == "env")
            plan.launchers.back().environment.push_back(value);
    }
    return plan;
}

struct Run {
    double milliseconds = 0;
    SIZE_T peakWorkingSet = 0;
    DWORD processId = 0;
};

BOOL CALLBACK closeBox(HWND window, LPARAM processId) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId) && IsWindowVisible(window))
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

std::optional<Run> runOnce(const Variant& variant) {
    auto environment = core::environmentBlock(variant.environment);
    if (!environment) {
        return std::nullopt;
    }
    std::wstring line = helper::wide(variant.line);
    const std::wstring program = helper::wide(variant.program);
    const std::wstring cwd = helper::wide(variant.cwd);
    helper::startDesktop();
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                        variant.environment.empty() ? nullptr : environment->data(),
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process)) {
        CloseHandle(job);
        return std::nullopt;
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    // The peak working set is read while the process lives (Wine forgets it
    // at the exit), so the last reading comes at most a millisecond early.
    Run run;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
        if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
            run.peakWorkingSet = std::max(run.peakWorkingSet, memory.PeakWorkingSetSize);
        EnumWindows(closeBox, static_cast<LPARAM>(process.dwProcessId));
    }
    QueryPerformanceCounter(&end);
    if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
        run.peakWorkingSet = std::max(run.peakWorkingSet, memory.PeakWorkingSetSize);

    run.milliseconds = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                       static_cast<double>(frequency.QuadPart);
    run.processId = process.dwProcessId;
    // Let what it started finish before the next run.
    for (int i = 0; i < 10000 && helper::activeProcesses(job) > 0; ++i)
        Sleep(1);
    TerminateJobObject(job, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return run;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The baseline that starts what the launcher started, as it started it.
std::optional<Variant> baselineFor(const Plan& plan, const Variant& launcher, std::string& report) {
    DeleteFileW(helper::wide(plan.records).c_str());
    if (!runOnce(launcher))
        return std::nullopt;
    std::string program, line;
    for (const auto& [name, value] : record::parse(helper::readAll(helper::wide(plan.records)))) {
        if (name == "program")
            program = value;
        else if (name == "line")
            line = value;
    }
    if (program.empty())
        return std::nullopt;
    record::append(report, "started " + launcher.name, program);
    record::append(report, "line " + launcher.name, line);
    return Variant{"baseline " + launcher.name,
                   plan.baseline,
                   quoted(plan.baseline) + " " + quoted(program) + " " + line,
                   launcher.cwd,
                   {}};
}

void appendRun(std::string& report, const std::string& name, const Run& run) {
    record::append(report, "time " + name, std::to_string(run.milliseconds));
    record::append(report, "peak-working-set " + name, std::to_string(run.peakWorkingSet));
    record::append(report, "pid " + name, std::to_string(run.processId));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    const Plan plan = readPlan(argv[1]);
    std::string report;
    std::vector<std::pair<Variant, Variant>> pairs;
    for (const Variant& launcher : plan.launchers) {
        const auto baseline = baselineFor(plan, launcher, report);
        if (!baseline) {
            record::append(report, "error", launcher.name + ": the launcher started nothing");
            helper::appendAll(argv[2], report);
            return 1;
        }
        pairs.emplace_back(launcher, *baseline);
    }
    for (int round = 0; round < plan.rounds; ++round) {
        for (const auto& [launcher, baseline] : pairs) {
            const Variant* order[] = {&launcher, &baseline};
            if (round % 2 == 1)
                std::swap(order[0], order[1]);
            for (const Variant* variant : order)
                if (const auto run = runOnce(*variant))
                    appendRun(report, variant == &launcher ? launcher.name : baseline.name, *run);
        }
    }
    helper::appendAll(argv[2], report);
    return 0;
}
