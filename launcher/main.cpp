// Tarsel Oduvan launcher: opens the game in an app window of an installed
// Chromium-family browser, with a profile folder of its own, and falls back
// to the system's URL handler when no such browser starts. One straight pass
// from start to exit; it never waits for what it starts.

#include "core/browsers.hpp"
#include "core/environment.hpp"
#include "core/game_address.hpp"
#include "core/path.hpp"
#include "core/utf.hpp"
#include "win/handle.hpp"
#include "win/process.hpp"
#include "win/system.hpp"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kDefaultAddress = "https://" TARSEL_DEFAULT_HOST "/play";
constexpr std::string_view kCaption = "Tarsel Oduvan";

constexpr std::string_view kNotOpenedBefore = "Không mở được trình duyệt. Hãy vào ";
constexpr std::string_view kNotOpenedAfter = " để chơi.";
constexpr std::string_view kOpenedByDefaultBrowser =
    "Không tìm thấy Microsoft Edge / Chrome — game đã được mở bằng trình duyệt mặc định.\n"
    "Để có cửa sổ game riêng, hãy cài Microsoft Edge.";
static_assert(kNotOpenedBefore.size() == 47 && kNotOpenedAfter.size() == 13 &&
                  kOpenedByDefaultBrowser.size() == 167,
              "the notice texts must be saved as UTF-8");

// The first argument when it is an address, else server.txt beside the
// executable, else the built-in address; an address that names no page then
// points at "/play".
std::string gameURL() {
    return core::gameAddress(
        win::commandLine(),
        []() -> std::optional<std::string> {
            const auto executable = win::executablePath();
            if (!executable) {
                return std::nullopt;
            }
            return win::readFile(core::joinPath({core::folderOf(*executable), "server.txt"}));
        },
        kDefaultAddress);
}

// Edge, Chrome and Brave under each base folder that is set, base by base.
std::vector<std::string> browsers() {
    return core::browserCandidates(win::environmentVariable);
}

std::vector<std::string> appWindowCommand(const std::string& browser, const std::string& address,
                                          const std::string& profile) {
    return {
        browser,
        "--app=" + address,
        "--user-data-dir=" + profile,
        "--window-size=1366,800",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-features=Translate,msEdgeSidebarV2,msUndersideButton",
        "--autoplay-policy=no-user-gesture-required",
    };
}

bool openWithDefaultHandler(const std::string& address,
                            const std::vector<std::string>& environment) {
    const auto rundll32 = win::findProgramOnPath("rundll32");
    return rundll32 &&
           win::startProcess(*rundll32, {"rundll32", "url.dll,FileProtocolHandler", address},
                             environment);
}

[[noreturn]] void failFatally(std::string_view what) {
    // Taken first: building the message allocates, and may change it.
    const DWORD error = GetLastError();
    win::writeStandardError("Tarsel-PC: " + std::string(what) + ": " + win::systemMessage(error) +
                            "\n");
    ExitProcess(2);
}

// The notice box. user32.dll is loaded only here, so a launch that starts a
// browser never maps it. A text that cannot be converted shows as no text.
void msgBox(std::string_view text) {
    using MessageBoxFunction = int(WINAPI*)(HWND, const wchar_t*, const wchar_t*, UINT);
    const auto wideText = core::toSystemUTF16(text);
    const auto wideCaption = core::toSystemUTF16(kCaption);
    const win::UniqueModule user32(LoadLibraryW(L"user32.dll"));
    if (!user32) {
        failFatally("cannot load user32.dll");
    }
    const FARPROC found = GetProcAddress(user32.get(), "MessageBoxW");
    if (found == nullptr) {
        failFatally("cannot find MessageBoxW in user32.dll");
    }
    // Through void(*)() so the compiler accepts the cast to the real signature.
    const auto messageBox =
        reinterpret_cast<MessageBoxFunction>(reinterpret_cast<void (*)()>(found));
    const auto* textPointer =
        wideText ? reinterpret_cast<const wchar_t*>(wideText->c_str()) : nullptr;
    messageBox(nullptr, textPointer, reinterpret_cast<const wchar_t*>(wideCaption->c_str()),
               MB_OK | MB_ICONINFORMATION);
}

} // namespace

int main() {
    win::silenceErrorDialogs();

    const std::string address = gameURL();
    const std::string profile = core::profileFolder(win::environmentVariable("LOCALAPPDATA"));
    win::ensureFolder(profile);

    const auto environment =
        core::childEnvironment(win::environmentEntries(), win::environmentVariable("SYSTEMROOT"));
    for (const auto& browser : browsers()) {
        if (win::pathKind(browser) != win::PathKind::File) {
            continue;
        }
        if (win::startProcess(browser, appWindowCommand(browser, address, profile), environment)) {
            return 0;
        }
    }

    if (openWithDefaultHandler(address, environment)) {
        msgBox(kOpenedByDefaultBrowser);
    } else {
        msgBox(std::string(kNotOpenedBefore) + address + std::string(kNotOpenedAfter));
    }
    return 0;
}
