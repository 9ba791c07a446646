/*
 * Builds a fresh folder tree for one test, runs the launcher in it through a helper program under
 * Wine, and turns the record files left behind into a Result. The constructor wipes and refills
 * the folder, so a test adds files, variables and settings after it and calls run() last. run()
 * passes the settings in out/job.txt and reads back out/result.txt, out/starts.txt and
 * out/stderr.txt. The order of the records matters, since later ones complete or extend what
 * earlier ones began.
 */
#include "scenario.hpp"

#include "tools/wine/record.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

std::string wineLoader() {
    const char* wine = std::getenv("TARSEL_WINE");
    return wine != nullptr ? wine : "/usr/lib/wine/wine64";
}

// Fields gather in one Start until an "end" record stores and resets it, so a start without its
// "end" is dropped. Repeated "arg" and "env" records add up in order; the other fields keep their
// last value.
std::vector<Start> readStarts(const fs::path& path) {
    std::vector<Start> starts;
    Start start;
    for (const auto& [name, value] : record::parse(readAll(path))) {
        if (name == "program")
            start.program = value;
        else if (name == "cwd")
            start.cwd = value;
        else if (name == "line")
            start.line = value;
        else if (name == "arg")
            start.args.push_back(value);
        else if (name == "env")
            start.environment.push_back(value);
        else if (name == "stdin")
            start.stdinKind = value;
        else if (name == "stdout")
            start.stdoutKind = value;
        else if (name == "stderr")
            start.stderrKind = value;
        else if (name == "end")
            starts.push_back(std::exchange(start, {}));
    }
    return starts;
}

} // namespace

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

fs::path windowsBuild() {
    return TARSEL_WINDOWS_BUILD;
}

fs::path launcherUnderTest() {
    const char* launcher = std::getenv("TARSEL_LAUNCHER");
    return launcher != nullptr ? fs::path(launcher) : windowsBuild() / "Tarsel-PC.exe";
}

int runUnderWine(const std::vector<std::string>& arguments, const fs::path& log) {
    std::vector<std::string> all = {wineLoader()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of `all`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in order: output is already on the log here, so errors join it in the same
    // file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // No PATH search takes place, so TARSEL_WINE must hold a path, not a bare program name.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Scenario::Scenario(const std::string& name) {
    const char* base = std::getenv("TARSEL_E2E_ROOT");
    root_ = fs::path(base != nullptr ? base : "/tmp/tarsel-e2e") / name;
    // Two scenarios of the same name share a folder, and the later one erases the earlier one's
    // files. The launcher copy below also needs this, as it refuses to overwrite.
    fs::remove_all(root_);
    for (const char* folder : {"launcher", "Program Files (x86)", "Program Files", "Local AppData",
                               "cwd", "bin", "out"}) {
        fs::create_directories(root_ / folder);
    }
    fs::copy_file(launcherUnderTest(), root_ / "launcher" / launcherName);
    installFake("bin/rundll32.exe");
    currentFolder = root_ / "cwd";
    if (const char* folder = std::getenv("TARSEL_SCREENSHOTS")) {
        screenshotFolder = folder;
    }
    environment = {
        "ProgramFiles(x86)=" + programFilesX86(),
        "ProgramFiles=" + programFiles(),
        "LOCALAPPDATA=" + localAppData(),
        "PATH=" + windowsPath("bin"),
        "TARSEL_TEST_RECORDS=" + windowsPath("out/starts.txt"),
    };
}

// Wine maps Z: to the Unix root by default, so /tmp/x/cwd becomes Z:\tmp\x\cwd. The path must be
// absolute for this to hold.
std::string Scenario::windowsPath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text;
}

void Scenario::installFake(const fs::path& relative) const {
    fs::create_directories((root_ / relative).parent_path());
    fs::copy_file(windowsBuild() / "tools/wine/stand_in.exe", root_ / relative,
                  fs::copy_options::overwrite_existing);
}

void Scenario::writeFile(const fs::path& relative, const std::string& content) const {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
}

void Scenario::setVariable(const std::string& name, std::optional<std::string> value) {
    // The "=" in the prefix keeps longer names apart: replacing ProgramFiles leaves
    // ProgramFiles(x86) alone. A replaced variable moves to the end of the list.
    std::erase_if(environment,
                  [&](const std::string& entry) { return entry.starts_with(name + "="); });
    if (value) {
        environment.push_back(name + "=" + *value);
    }
}

Result Scenario::run() const {
    const fs::path launcher = root_ / "launcher" / launcherName;
    // A test may rename the launcher after construction; the copy under the new name is then made
    // from the constructor's, unless the test put a file there itself.
    if (!fs::exists(launcher)) {
        fs::copy_file(root_ / "launcher" / "Tarsel-PC.exe", launcher);
    }
    std::string job;
    record::append(job, "program", windowsPath(launcher));
    record::append(job, "line", commandLine);
    record::append(job, "cwd", windowsPath(currentFolder));
    record::append(job, "stderr", windowsPath(root_ / "out" / "stderr.txt"));
    for (const auto& entry : environment) {
        record::append(job, "env", entry);
    }
    if (!screenshotFolder.empty() && !screenshotName.empty()) {
        record::append(job, "screenshot", windowsPath(screenshotFolder / screenshotName));
    }
    record::append(job, "boxes", leaveBoxes ? "leave" : "close");
    record::append(job, "timeout-ms", std::to_string(timeoutMs));
    // The temporary stream closes at the end of this statement, so the job is fully written before
    // the runner starts.
    std::ofstream(root_ / "out" / "job.txt", std::ios::binary) << job;

    const int status = runUnderWine(
        {(windowsBuild() / "tools/wine/run_launcher.exe").string(),
         windowsPath(root_ / "out" / "job.txt"), windowsPath(root_ / "out" / "result.txt")},
        root_ / "out" / "wine.log");
    // A failure is noted but does not stop the function, so whatever records exist are still
    // returned.
    EXPECT_EQ(status, 0) << "the runner failed; see " << (root_ / "out" / "wine.log");

    Result result;
    Box box;
    for (const auto& [name, value] : record::parse(readAll(root_ / "out" / "result.txt"))) {
        if (name == "exit") {
            result.exitStatus = std::stoi(value);
        } else if (name == "box-caption") {
            // Starting afresh keeps an earlier box's text and icon out of this one.
            box = Box{value, {}, {}, {}};
        } else if (name == "box-text") {
            box.text = value;
        } else if (name == "box-icon") {
            box.icon = value;
            // The icon record completes a box and stores a copy of it.
            result.boxes.push_back(box);
        } else if (name == "box-button") {
            // Buttons go to the stored copy, so their records must come after the box's icon
            // record.
            result.boxes.back().buttons.push_back(value);
        } else if (name == "box-screenshot" && value != "saved") {
            ADD_FAILURE() << "the notice box's screenshot was not saved";
        } else if (name == "timeout") {
            ADD_FAILURE() << "the launcher did not end within the runner's time limit";
        } else if (name == "error") {
            ADD_FAILURE() << "runner: " << value;
        }
    }
    result.starts = readStarts(root_ / "out" / "starts.txt");
    result.standardError = readAll(root_ / "out" / "stderr.txt");
    return result;
}

} // namespace e2e
