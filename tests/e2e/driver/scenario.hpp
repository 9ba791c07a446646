// One run of the real launcher under Wine, in a folder of its own: fake
// browsers and a fake rundll32 where the test puts them, an exact
// environment, and a record of everything that was started and shown.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The folder of the cross-compiled launcher and its Windows helpers.
std::filesystem::path windowsBuild();

// The launcher the tests run: the Windows build's, or the one that
// TARSEL_LAUNCHER names (a signed release, for example).
std::filesystem::path launcherUnderTest();

std::string readAll(const std::filesystem::path& path);

// Runs a Windows program under Wine and waits for it; returns its exit
// status, or -1 when it could not be started or did not exit. Its output
// goes to a file: a pipe could be held open by Wine's own long-lived
// processes.
int runUnderWine(const std::vector<std::string>& arguments, const std::filesystem::path& log);

struct Start {
    std::string program, cwd, line;
    std::vector<std::string> args, environment;
    std::string stdinKind, stdoutKind, stderrKind;
};

struct Box {
    std::string caption, text, icon;
    std::vector<std::string> buttons; // "<control id> <label>"
};

struct Result {
    std::optional<int> exitStatus; // none when the launcher did not end in time
    std::vector<Start> starts;
    std::vector<Box> boxes;
    std::string standardError;
};

class Scenario {
  public:
    explicit Scenario(const std::string& name);

    std::filesystem::path root() const { return root_; }
    // A Unix path as the launcher sees it under Wine.
    static std::string windowsPath(const std::filesystem::path& path);
    std::string windowsPath(const char* relative) const { return windowsPath(root_ / relative); }

    // Puts the recording stand-in program at a path below the root.
    void installFake(const std::filesystem::path& relative) const;
    void writeFile(const std::filesystem::path& relative, const std::string& content) const;

    // Sets or replaces a variable (matched exactly, case included); unsets
    // it when `value` is nullopt.
    void setVariable(const std::string& name, std::optional<std::string> value);

    std::string launcherName = "Tarsel-PC.exe";
    std::string commandLine = "Tarsel-PC.exe";
    std::filesystem::path currentFolder;  // defaults to <root>/cwd
    std::vector<std::string> environment; // exact entries, in order
    // With a name, the notice box is saved under it in the screenshot
    // folder (TARSEL_SCREENSHOTS, when set) as it appeared on screen.
    std::string screenshotName;
    std::filesystem::path screenshotFolder;
    // Leave notice boxes open, as a player who walks away would; the runner
    // then gives up after its time limit.
    bool leaveBoxes = false;
    unsigned timeoutMs = 30000;

    Result run() const;

    // The program folders and profile base this scenario starts with.
    std::string programFilesX86() const { return windowsPath("Program Files (x86)"); }
    std::string programFiles() const { return windowsPath("Program Files"); }
    std::string localAppData() const { return windowsPath("Local AppData"); }

  private:
    std::filesystem::path root_;
};

// What the launcher is built to say and start, as the tests expect it: the
// built-in address, the browsers' places below a base folder, and the two
// notice texts.
inline const std::string kDefaultAddress = "https://" TARSEL_DEFAULT_HOST "/play";
inline const std::string kEdge = R"(Microsoft\Edge\Application\msedge.exe)";
inline const std::string kChrome = R"(Google\Chrome\Application\chrome.exe)";
inline const std::string kBrave = R"(BraveSoftware\Brave-Browser\Application\brave.exe)";
inline const std::string kOpenedByDefaultBrowser =
    "Kh\xC3\xB4ng t\xC3\xACm th\xE1\xBA\xA5y Microsoft Edge / Chrome \xE2\x80\x94 game \xC4\x91\xC3"
    "\xA3 \xC4\x91\xC6\xB0\xE1\xBB\xA3"
    "c m\xE1\xBB\x9F b\xE1\xBA\xB1ng tr\xC3\xACnh duy\xE1\xBB\x87t"
    " m\xE1\xBA\xB7"
    "c \xC4\x91\xE1\xBB\x8Bnh.\n\xC4\x90\xE1\xBB\x83 c\xC3\xB3 c\xE1\xBB\xAD"
    "a s"
    "\xE1\xBB\x95 game ri\xC3\xAAng, h\xC3\xA3y c\xC3\xA0i Microsoft Edge.";

inline std::string notOpened(const std::string& address) {
    return "Kh\xC3\xB4ng m\xE1\xBB\x9F \xC4\x91\xC6\xB0\xE1\xBB\xA3"
           "c tr\xC3\xACnh duy\xE1\xBB\x87t."
           " H\xC3\xA3y v\xC3\xA0o " +
           address + " \xC4\x91\xE1\xBB\x83 ch\xC6\xA1i.";
}

// The five fixed app-window arguments that end every browser command line.
inline const std::string kFixedArguments =
    " --window-size=1366,800 --no-first-run --no-default-browser-check"
    " --disable-features=Translate,msEdgeSidebarV2,msUndersideButton"
    " --autoplay-policy=no-user-gesture-required";

} // namespace e2e
