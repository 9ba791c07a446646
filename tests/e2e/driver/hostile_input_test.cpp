// The real launcher against outside input at its limits: huge or broken
// server.txt files, a first argument as long as a command line can be, an
// address made of every character that quoting must get right, and an
// environment of thousands of variables. Each run must end with the
// expected start or notice and status 0, and start nothing with an extra or
// split argument.

#include "scenario.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

using e2e::Result;
using e2e::Scenario;

using e2e::kDefaultAddress;
using e2e::kEdge;
using e2e::kOpenedByDefaultBrowser;
using e2e::notOpened;

Scenario withEdge(const char* name) {
    Scenario scenario(name);
    scenario.installFake("Program Files/Microsoft/Edge/Application/msedge.exe");
    return scenario;
}

// The browser's one start: eight arguments, the second being the address.
void expectBrowserGets(const Result& result, const std::string& address) {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.boxes.empty());
    ASSERT_EQ(result.starts.size(), 1u);
    const auto& args = result.starts.front().args;
    ASSERT_EQ(args.size(), 8u) << result.starts.front().line;
    EXPECT_EQ(args[1], "--app=" + address);
}

TEST(HostileInput, ServerFilesAtTheirLimits) {
    struct Case {
        const char* what;
        std::string content;
        std::string address;
    };
    const std::string padding(4 << 20, ' ');
    const Case cases[] = {
        {"4 MiB of blanks around an address", padding + "https://file.example/x" + padding,
         "https://file.example/x"},
        {"4 MiB that is no address", std::string(4 << 20, '\xFF'), kDefaultAddress},
        {"a single NUL", std::string(1, '\0'), kDefaultAddress},
        {"only Unicode spaces", "\xE2\x80\x83\xE3\x80\x80\xC2\xA0\xE2\x80\xA8", kDefaultAddress},
        {"invalid UTF-8 after a valid start", "https://h/\xC0\xAF\xED\xA0\x80",
         "https://h/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"every character that quoting must get right",
         "https://h/\"a\\\"b\\\\\" c\td%41&e^f\"\\\\",
         "https://h/\"a\\\"b\\\\\" c\td%41&e^f\"\\\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario = withEdge("hostile-server-file");
        scenario.writeFile("launcher/server.txt", c.content);
        expectBrowserGets(scenario.run(), c.address);
    }
}

// A command line holds at most 32767 characters, its NUL included. A first
// argument of nearly 32 KiB reaches the launcher, but no browser command line can
// hold it (Wine would start the browser with the line cut short), so the
// shorter rundll32 line gets it; the longest argument the launcher can be
// given fits neither, so nothing starts and the notice names the address.
TEST(HostileInput, FirstArgumentOfThirtyTwoKilobytes) {
    const std::string launcher = "Tarsel-PC.exe ";
    const std::string handler = "url.dll,FileProtocolHandler";
    {
        Scenario scenario = withEdge("hostile-32k-argument");
        // 32 KiB less the room the rundll32 command line needs besides.
        const std::string address = "https://h/" + std::string(32 * 1024 - 64 - 10, 'a');
        scenario.commandLine = launcher + address;
        const Result result = scenario.run();
        EXPECT_EQ(result.exitStatus, 0);
        ASSERT_EQ(result.starts.size(), 1u);
        EXPECT_EQ(result.starts.front().args,
                  (std::vector<std::string>{"rundll32", handler, address}));
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes.front().text, kOpenedByDefaultBrowser);
    }
    {
        Scenario scenario = withEdge("hostile-longest-argument");
        const std::string address =
            "https://h/" + std::string(32767 - 1 - launcher.size() - 10, 'a');
        scenario.commandLine = launcher + address;
        const Result result = scenario.run();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(result.starts.empty());
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes.front().text, notOpened(address));
    }
}

// The longest address that still fits reaches the browser whole.
TEST(HostileInput, LongestAddressThatFitsReachesTheBrowserWhole) {
    Scenario scenario = withEdge("hostile-longest-address");
    const std::string browser = scenario.programFiles() + "\\" + kEdge;
    const std::string rest = " --user-data-dir=" + scenario.localAppData() +
                             "\\TarselOduvan\\WebData" + e2e::kFixedArguments;
    // Quotes around the browser, "--app=", the address and the rest, with the
    // NUL: 32767 characters in all. The profile path holds a space, so it is
    // quoted too.
    const std::size_t room = 32767 - 1 - (browser.size() + 2) - 7 - (rest.size() + 2);
    const std::string address = "https://h/" + std::string(room - 10, 'a');
    scenario.commandLine = "Tarsel-PC.exe " + address;
    expectBrowserGets(scenario.run(), address);
}

// Thousands of variables, each also set in other letter cases: the browser
// gets each name once, with the value of its last entry.
TEST(HostileInput, EnvironmentOfThousandsOfVariables) {
    Scenario scenario = withEdge("hostile-environment");
    constexpr int kNames = 3000;
    for (int i = 0; i < kNames; ++i) {
        const std::string n = std::to_string(i);
        scenario.environment.push_back("Game_Var_" + n + "=first");
        scenario.environment.push_back("GAME_VAR_" + n + "=second");
        scenario.environment.push_back("game_var_" + n + "=" + std::string(i % 50, 'v'));
    }
    const Result result = scenario.run();
    expectBrowserGets(result, kDefaultAddress);
    if (result.starts.empty())
        return;

    std::set<std::string> names;
    int gameVariables = 0;
    for (const std::string& entry : result.starts.front().environment) {
        std::string name = entry.substr(0, entry.find('=', 1));
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        if (name.starts_with("game_var_")) {
            ++gameVariables;
            const int i = std::stoi(name.substr(9));
            EXPECT_EQ(entry, "game_var_" + std::to_string(i) + "=" + std::string(i % 50, 'v'));
        }
    }
    EXPECT_EQ(gameVariables, kNames);
}

} // namespace
