// The system's own splitter, CommandLineToArgvW, as the referee of our
// quoting and splitting: thousands of random argument lists, composed by
// us, must come back exactly from both.

#include "tools/wine/record.hpp"
#include "scenario.hpp"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> runReferee(const std::string& name,
                                              const std::vector<std::string>& arguments) {
    const e2e::Scenario scenario(name);
    const fs::path result = scenario.root() / "out" / "referee.txt";
    std::vector<std::string> all = {
        (e2e::windowsBuild() / "tests/e2e/helpers/argv_referee.exe").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(e2e::Scenario::windowsPath(result));
    EXPECT_EQ(e2e::runUnderWine(all, scenario.root() / "out" / "wine.log"), 0);
    std::map<std::string, std::string> fields;
    for (const auto& [field, value] : record::parse(e2e::readAll(result)))
        fields.emplace(field, value); // the first example of each kind
    return fields;
}

TEST(CommandLineReferee, SystemAndWeGiveBackEveryComposedList) {
    constexpr unsigned kSeed = 20261216;
    const auto result = runReferee("referee", {std::to_string(kSeed), "5000"});
    EXPECT_EQ(result.at("lists"), "5000");
    EXPECT_EQ(result.at("disagreements"), "0")
        << "seed " << kSeed << ", first disagreement:\n  line " << result.at("line")
        << "\n  expected " << result.at("expected") << "\n  system   " << result.at("system")
        << "\n  ours     " << result.at("ours");
}

// By design the two differ in the program name: the system reads it up to
// the next quote or blank with no escapes, we read it by the rules of every
// other element. A Windows file name holds no quote, so the difference only
// shows for lines no program was started with.
TEST(CommandLineReferee, SystemReadsTheProgramNameWithoutEscapes) {
    const auto quoteInName = runReferee("referee-name", {"--split", R"(C:\dir\x.exe" "y)"});
    EXPECT_EQ(quoteInName.at("system"), R"([C:\dir\x.exe"][y])");
    EXPECT_EQ(quoteInName.at("ours"), R"([C:\dir\x.exe y])");

    const auto backslashes = runReferee("referee-backslash", {"--split", R"("C:\dir\\" x)"});
    EXPECT_EQ(backslashes.at("system"), R"([C:\dir\\][x])");
    EXPECT_EQ(backslashes.at("ours"), R"([C:\dir\][x])");
}

} // namespace
