// The engine names its texts; the setup program holds them, in Vietnamese
// (installer/include/texts.nsh), and hands them to the plug-in as it
// starts. These tests keep the two in step: every name the engine and the
// plug-in use has one text, every text is used, each reaches the plug-in
// as written, and real messages compose to the sentences the player reads.
#include "installer/engine/folders.hpp"
#include "installer/engine/install.hpp"
#include "installer/engine/options.hpp"
#include "installer/engine/report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using setup::Scope;
using setup::Step;

// TARSEL_SOURCE must expand to the root of the source tree, since texts.nsh and the engine's
// sources are read from below it while the tests run.
const std::filesystem::path kSource = TARSEL_SOURCE;

// A file that cannot be opened fails the running test but does not stop it: the caller gets an
// empty string. Binary mode hands over the bytes as stored, so lines may still end in '\r', which
// textLines() strips itself.
std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One "!insertmacro TEXT <name> `<words>`" line of texts.nsh.
struct TextLine {
    // Holds the words between the outer backticks, with neither backtick. The line number counts
    // from 1 and serves only the failure messages.
    std::string name;
    std::string words;
    int line = 0;
};

// Lines that do not start with the macro, after any indent, are passed over without a word; a
// macro line of the wrong shape is reported and left out. Duplicates are kept, because
// EveryNameUsedHasExactlyOneText has to see both.
std::vector<TextLine> textLines() {
    std::istringstream in(contentsOf(kSource / "installer/include/texts.nsh"));
    std::vector<TextLine> texts;
    constexpr std::string_view kMacro = "!insertmacro TEXT ";
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::string_view rest = line;
        // On an empty or blank line find_first_not_of gives npos, which remove_prefix must not
        // receive; the minimum turns it into "drop the whole line".
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' '))
            rest.remove_suffix(1);
        if (!rest.starts_with(kMacro))
            continue;
        rest.remove_prefix(kMacro.size());
        const std::size_t space = rest.find(" `");
        // The size test keeps one backtick from serving as both the opening and the closing one:
        // "a `" has its space at 1 and size 3, less than 4, and is refused. "a ``" has size 4 and
        // passes with empty words, which EachReachesThePluginAsWritten then reports.
        if (space == std::string_view::npos || space == 0 || !rest.ends_with('`') ||
            rest.size() < space + 3) {
            ADD_FAILURE() << "texts.nsh:" << number << " is not a name and words in backticks";
            continue;
        }
        // For "path.x `Hi`" the space is at 6 and the size is 11, so the words start at 8 and run
        // 11 - 6 - 3 = 2 characters: "Hi". The 3 stands for the space and the two backticks.
        texts.push_back({std::string(rest.substr(0, space)),
                         std::string(rest.substr(space + 2, rest.size() - space - 3)), number});
    }
    return texts;
}

// The table compose() reads from, built from the real texts.nsh. It does not report a name given
// twice; that check works on textLines() directly.
setup::Texts texts() {
    setup::Texts table;
    for (const TextLine& text : textLines())
        table.emplace(text.name, text.words);
    return table;
}

// The C++ source, as words, string literals and other characters, without
// its comments and character literals.
struct Token {
    // String tokens hold the literal without its quotes and with escapes left as written. An
    // "other" token is a single character, so "->" arrives as "-" and ">", and "::" as two colons;
    // namesUsed() relies on this.
    enum class Kind { word, string, other };
    Kind kind;
    std::string text;
};

// One pass from left to right, where each branch moves past what it recognised. Comments and
// literals must be recognised before words and single characters, or a text( call inside a comment
// would count as a use and a bracket inside a string would upset the depth count in namesUsed().
std::vector<Token> tokensOf(std::string_view source) {
    std::vector<Token> tokens;
    const auto isWordCharacter = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    // A literal's end, from just after its opening quote; escapes are skipped.
    const auto literalEnd = [&](std::size_t at, char quote) {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // literal. That step of two can pass the end of the source, hence the minimum below.
        while (at < source.size() && source[at] != quote)
            at += source[at] == '\\' ? 2 : 1;
        return std::min(at, source.size());
    };
    for (std::size_t at = 0; at < source.size();) {
        const char c = source[at];
        if (source.substr(at, 2) == "//") {
            // Stops at the newline, not after it; the last branch then drops it as white space.
            // With no newline left, the scan ends.
            at = std::min(source.find('\n', at), source.size());
        } else if (source.substr(at, 2) == "/*") {
            // In an unclosed comment this lands two past the end, which the loop condition takes
            // as finished.
            at = std::min(source.find("*/", at), source.size()) + 2;
        } else if (c == '"') {
            const std::size_t end = literalEnd(at + 1, '"');
            tokens.push_back(
                {Token::Kind::string, std::string(source.substr(at + 1, end - at - 1))});
            at = end + 1;
        } else if (c == '\'') {
            at = literalEnd(at + 1, '\'') + 1;
        } else if (isWordCharacter(c)) {
            // The quote joins the word only if the word began with a digit. So 1'000 stays one
            // word instead of opening a character literal, while in u'x' the word is just "u" and
            // the literal after it is skipped.
            std::size_t end = at;
            // A number may hold digit separators.
            while (end < source.size() &&
                   (isWordCharacter(source[end]) || (source[end] == '\'' && std::isdigit(c) != 0)))
                ++end;
            const std::string_view word = source.substr(at, end - at);
            // Endings are compared, so prefixed forms such as u8R are recognised too. Raw strings
            // need their own path because quotes and backslashes inside them do not end or escape
            // anything.
            if (word.ends_with('R') && end < source.size() && source[end] == '"') {
                // A raw string: R"delimiter(...)delimiter".
                const std::size_t open = source.find('(', end);
                // For R"x(a)x" the quote is at 1 and the parenthesis at 3, so the delimiter is "x"
                // and the closing text is )x". That is found at 5, the token is "a", and the scan
                // goes on at 5 + 3 = 8.
                const std::string close =
                    ")" + std::string(source.substr(end + 1, open - end - 1)) + "\"";
                const std::size_t closed = std::min(source.find(close, open), source.size());
                tokens.push_back(
                    {Token::Kind::string, std::string(source.substr(open + 1, closed - open - 1))});
                at = closed + close.size();
            } else {
                tokens.push_back({Token::Kind::word, std::string(word)});
                at = end;
            }
        } else {
            if (std::isspace(static_cast<unsigned char>(c)) == 0)
                tokens.push_back({Token::Kind::other, std::string(1, c)});
            ++at;
        }
    }
    return tokens;
}

// The text names the sources under installer/engine and installer/plugin
// use, and in which files: the string literals in the first argument of
// each call of text(), both of "text(failed ? "a" : "b", ...)" among them.
std::map<std::string, std::set<std::string>> namesUsed() {
    // Only files directly in the two folders are read, not those in subfolders. Names are found by
    // their spelling in the source, so each must be written as one whole literal: two adjacent
    // literals would count as two names.
    std::map<std::string, std::set<std::string>> names;
    for (const char* folder : {"installer/engine", "installer/plugin"}) {
        for (const auto& entry : std::filesystem::directory_iterator(kSource / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".hpp")
                continue;
            const std::string file = entry.path().filename().string();
            const std::vector<Token> tokens = tokensOf(contentsOf(entry.path()));
            for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
                // A call such as x.text( or x->text( is some object's own member and names no
                // text. The ">" is the second half of "->". A qualified call, ending in "::",
                // still counts.
                const bool member =
                    i > 0 && (tokens[i - 1].text == "." || tokens[i - 1].text == ">");
                if (tokens[i].kind != Token::Kind::word || tokens[i].text != "text" ||
                    tokens[i + 1].text != "(" || member)
                    continue;
                // Depth 0 is directly inside the parentheses of text(). A comma or closing
                // parenthesis there ends the first argument; one inside a nested bracket does not.
                // In text(f(a, b) ? "x" : "y", z) the first comma is at depth 1, so both "x" and
                // "y" are collected before the second comma stops the scan.
                int depth = 0;
                for (std::size_t j = i + 2; j < tokens.size(); ++j) {
                    const std::string& t = tokens[j].text;
                    if (tokens[j].kind == Token::Kind::string) {
                        names[t].insert(file);
                    } else if (tokens[j].kind == Token::Kind::other) {
                        // Must come before the depth is changed: the call's own closing
                        // parenthesis is met at depth 0 and would otherwise take it to -1.
                        if (depth == 0 && (t == "," || t == ")"))
                            break;
                        depth += t == "(" || t == "{" || t == "[" ? 1 : 0;
                        depth -= t == ")" || t == "}" || t == "]" ? 1 : 0;
                    }
                }
            }
        }
    }
    return names;
}

TEST(SetupTexts, EveryNameUsedHasExactlyOneText) {
    // Collects every line a name stands on, so that a duplicate can be reported with all its
    // places.
    std::map<std::string, std::vector<int>> lines;
    for (const TextLine& text : textLines())
        lines[text.name].push_back(text.line);
    const auto used = namesUsed();
    // Names from every kind of call: literal, chosen, and the plug-in's own.
    ASSERT_TRUE(used.contains("path.tooLong"));
    // These guard the scanner itself. If namesUsed() found nothing, the loop below would run over
    // nothing and pass.
    ASSERT_TRUE(used.contains("make.appeared") && used.contains("make.isFile"));
    ASSERT_TRUE(used.contains("reason.journal"));
    for (const auto& [name, files] : used) {
        const auto found = lines.find(name);
        EXPECT_TRUE(found != lines.end())
            << name << ", used in " << *files.begin() << ", has no text in texts.nsh";
        // EXPECT_TRUE does not leave the test, so the iterator has to be checked again before it
        // is used. In return one run lists all the missing names.
        if (found != lines.end()) {
            EXPECT_EQ(found->second.size(), 1u) << name << " has a text on each of lines "
                                                << ::testing::PrintToString(found->second);
        }
    }
}

// The reverse of the test above. A name put together at run time would not be found by
// namesUsed(), and its text would be reported here as unused.
TEST(SetupTexts, EveryTextIsUsed) {
    const auto used = namesUsed();
    for (const TextLine& text : textLines())
        EXPECT_TRUE(used.contains(text.name))
            << text.name << " (texts.nsh:" << text.line << ") is used nowhere";
}

// NSIS expands "$" in a string, and a backtick would end the string early.
TEST(SetupTexts, EachReachesThePluginAsWritten) {
    for (const TextLine& text : textLines()) {
        EXPECT_EQ(text.words.find('$'), std::string::npos) << text.name;
        // A backtick can get this far because textLines() takes the first one after a space and
        // the last one on the line as the delimiters, and leaves those between in the words.
        EXPECT_EQ(text.words.find('`'), std::string::npos) << text.name;
        EXPECT_FALSE(text.words.empty()) << text.name;
    }
}

// The parts fill {1} to {9}: a text that skips one, or counts past nine,
// drops words.
TEST(SetupTexts, PlaceholdersCountFromOneWithNoneSkipped) {
    for (const TextLine& text : textLines()) {
        // A set, because a text may repeat a placeholder: {1} {2} {1} gives the numbers 1 and 2.
        std::set<int> numbers;
        for (std::size_t open = text.words.find('{'); open != std::string::npos;
             open = text.words.find('{', open + 1)) {
            // Without a closing brace the substring runs to the end of the text, and the npos test
            // below then reports it. "{10}" is reported as well, having two characters inside.
            const std::size_t close = text.words.find('}', open);
            const std::string inside = text.words.substr(open + 1, close - open - 1);
            if (close == std::string::npos || inside.size() != 1 || inside[0] < '1' ||
                inside[0] > '9') {
                ADD_FAILURE() << text.name << " has a brace that is no placeholder {1} to {9}";
                continue;
            }
            numbers.insert(inside[0] - '0');
        }
        // Distinct numbers from 1 up have no gap exactly when the largest equals their count. {1}
        // and {3} give 3 against 2 and fail. A text with no placeholder passes.
        EXPECT_TRUE(numbers.empty() ||
                    static_cast<std::size_t>(*numbers.rbegin()) == numbers.size())
            << text.name << " skips a placeholder";
    }
}

// Compares byte for byte, so letter case counts. It is the path comparison settleTarget() is
// given.
bool samePath(std::string_view a, std::string_view b) {
    return a == b;
}

// Two different accounts: the player owns the folder in anotherAccountsFolder(), and the runner is
// the one setup runs as there.
const std::string kPlayer = "S-1-5-21-1-2-3-1001";
const std::string kRunner = "S-1-5-21-1-2-3-1000";

// Knows only the player; any other SID comes back unchanged.
std::string accountName(std::string_view sid) {
    return sid == kPlayer ? "PHONG-MAY\\Lan" : std::string(sid);
}

// A silent run's /D= that Windows would quietly change.
setup::Message folderRefused() {
    // Reading the line accepts the dot at the end of the folder; the refusal expected here comes
    // from settleTarget().
    const auto options = setup::readSetupOptions(
        u"\"D:\\T\u1EA3i v\u1EC1\\TarselOduvanSetup.exe\" /S /D=C:\\Games\\Tarsel Oduvan.");
    setup::Machine machine;
    machine.silent = true;
    const auto target = setup::settleTarget(Scope::user, false, options.value(), machine, samePath);
    EXPECT_FALSE(target.ok());
    // If the folder were accepted there would be no refusal to read, so an empty message goes back
    // and the sentence comparison fails too. The other helpers do the same.
    return target.ok() ? setup::Message() : target.refusal().message;
}

setup::Message lineTooLong() {
    // The start of the line has 19 characters, and 19 + 1081 = 1100 is the length the expected
    // sentence names.
    const std::u16string line = u"setup.exe /S /D=C:\\" + std::u16string(1081, u'x');
    const auto options = setup::readSetupOptions(line);
    EXPECT_FALSE(options.ok());
    return options.ok() ? setup::Message() : options.refusal().message;
}

// An install for every user below D:\Games, which another account owns.
setup::Message anotherAccountsFolder() {
    setup::Target target;
    target.scope = Scope::all;
    target.folder = "D:\\Games\\Tarsel Oduvan";
    setup::Machine machine;
    machine.account = kRunner;
    // The sentence offers this folder as an example of a place setup can create by itself.
    machine.everyUsersFolder = "C:\\Program Files\\Tarsel Oduvan";
    setup::Place place;
    place.drive.storage.queried = true;
    const setup::FolderSecurity theirs{
        kPlayer, true, {{setup::AceType::allowed, 3, 0x1f01ff, kPlayer}}};
    const setup::FolderSecurity root{std::string(setup::kAdministrators), true, {}};
    // From the install folder up to the drive's root. The install folder does not exist yet and so
    // has no security to give. The root belongs to the administrators, which leaves D:\Games as
    // the level the message names.
    place.levels = {{target.folder, setup::Level::Kind::missing, std::nullopt, 0},
                    {"D:\\Games", setup::Level::Kind::folder, theirs, 0},
                    {"D:\\", setup::Level::Kind::folder, root, 0}};
    const auto refusal = setup::folderNotSafe(target, machine, place,
                                              setup::countFolders(target, machine, place, 0));
    EXPECT_TRUE(refusal.has_value());
    return refusal ? refusal->message : setup::Message();
}

// An update that failed to replace Uninstall.exe, and could not put the
// game back, nor remove the folder it made.
setup::Message updateNotPutBack() {
    setup::Journal journal;
    journal.folder = "D:\\Games\\Tarsel Oduvan";
    Step made;
    made.kind = Step::Kind::makeFolder;
    made.path = journal.folder;
    Step game;
    game.kind = Step::Kind::place;
    game.path = journal.folder + "\\Tarsel-PC.exe";
    game.temporary = journal.folder + "\\tar0a1b2c.tmp";
    game.backup = journal.folder + "\\tar6a7b8c.tmp";
    // Copies the game's step, so only the path differs. The temporary and backup names it shares
    // do not matter to the sentence, which gives the backup of the game alone.
    Step uninstaller = game;
    uninstaller.path = journal.folder + "\\Uninstall.exe";
    journal.steps = {made, game, uninstaller};
    setup::Undone undone;
    // Latest step first, the reverse of the journal, and the sentence names the file and the
    // folder in this order. The uninstaller's step is absent because it is the one that failed;
    // its error, 5, reaches the message through reasonFor().
    undone.notUndone = {game, made};
    return setup::runFailed(journal, uninstaller, setup::reasonFor(uninstaller, {5, false}), undone)
        .message;
}

setup::Message gameNotReplaceable() {
    setup::Target target;
    target.folder = "C:\\Users\\Lan\\AppData\\Local\\Programs\\Tarsel Oduvan";
    setup::Place place;
    // The error number is quoted in the sentence as it stands.
    place.game = {setup::Replaceable::State::failed, 1920};
    const auto refusal = setup::gameNotReplaceable(target, place);
    EXPECT_TRUE(refusal.has_value());
    return refusal ? refusal->message : setup::Message();
}

TEST(SetupTexts, RealMessagesComposeToTheirSentences) {
    // Uses the real words, so rewording one of these texts in texts.nsh means changing the
    // expected sentence here as well.
    const setup::Texts table = texts();
    struct Case {
        const char* what;
        setup::Message message;
        std::string expected;
    };
    const Case cases[] = {
        {"a folder whose name ends in a dot", folderRefused(),
         "Không cài được vào thư mục \"C:\\Games\\Tarsel Oduvan.\": có tên thư mục kết thúc bằng "
         "dấu chấm hoặc khoảng trắng (\"Tarsel Oduvan.\"), mà Windows sẽ tự bỏ đi."},
        {"a line NSIS would cut short", lineTooLong(),
         "Dòng lệnh dài 1100 ký tự; trình cài đặt chỉ đọc được dòng lệnh ngắn hơn 1024 ký tự, nên "
         "không biết chắc thư mục cài đặt."},
        {"a folder above the install another account owns", anotherAccountsFolder(),
         "Không cài Tarsel Oduvan cho mọi người dùng vào D:\\Games\\Tarsel Oduvan được: tài khoản "
         "PHONG-MAY\\Lan có thể đổi tên, xoá hoặc đổi quyền của thư mục D:\\Games. Khi đó người "
         "dùng khác có thể thay Tarsel-PC.exe mà mọi người chơi mở. Hãy để trình cài đặt tự tạo "
         "thư mục, ví dụ C:\\Program Files\\Tarsel Oduvan hay D:\\Tarsel Oduvan ngay trong gốc ổ "
         "đĩa."},
        {"an update not put back", updateNotPutBack(),
         "Không cài được Tarsel Oduvan vào thư mục D:\\Games\\Tarsel Oduvan: không thay được tệp "
         "D:\\Games\\Tarsel Oduvan\\Uninstall.exe (lỗi Windows 5). Trình cài đặt chưa trả lại được "
         "mọi thứ như cũ: tệp D:\\Games\\Tarsel Oduvan\\Tarsel-PC.exe vẫn là bản mới, bản cũ được "
         "giữ trong D:\\Games\\Tarsel Oduvan\\tar6a7b8c.tmp; thư mục D:\\Games\\Tarsel Oduvan còn "
         "lại. Có lẽ một chương trình khác (như phần mềm diệt virus) đang giữ tệp; game vẫn chạy "
         "được, và lần chạy sau của trình cài đặt sẽ trả lại nốt trước khi làm gì khác."},
        {"a game that cannot be replaced", gameNotReplaceable(),
         "Không thay được tệp C:\\Users\\Lan\\AppData\\Local\\Programs\\Tarsel "
         "Oduvan\\Tarsel-PC.exe (lỗi Windows 1920). Trình cài đặt chưa thay đổi gì."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setup::compose(table, c.message, accountName), c.expected) << c.what;
    // Without names, an account is written as its SID.
    EXPECT_NE(setup::compose(table, anotherAccountsFolder()).find("tài khoản " + kPlayer + " có"),
              std::string::npos);
}

} // namespace
