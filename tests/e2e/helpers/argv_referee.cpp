// Lets the system's own splitter judge ours. For each of many random
// argument lists it composes one command line with our quoting, then splits
// it with CommandLineToArgvW and with our splitter, and records every list
// that either of them does not give back exactly.
//
//   argv_referee <seed> <lists> <result file>
//   argv_referee --split <line> <result file>
//
// The second form records how the system and we split one given line.
//
// The program name is drawn from what a Windows file name can hold: no
// double quote, and no trailing backslash. The system reads the program
// name by a rule of its own (up to the next quote, or the next blank, with
// no escapes), so a name outside that alphabet would be read differently
// by design; the driver shows that difference separately.

#include "core/command_line.hpp"
#include "tools/wine/record.hpp"
#include "tools/wine/windows_io.hpp"

#include <shellapi.h>

#include <random>

namespace {

std::vector<std::string> systemSplit(const std::string& line) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(helper::wide(line).c_str(), &count);
    std::vector<std::string> elements;
    for (int i = 0; arguments != nullptr && i < count; ++i)
        elements.push_back(helper::utf8(arguments[i]));
    LocalFree(arguments);
    return elements;
}

class ListMaker {
  public:
    explicit ListMaker(unsigned seed) : random_(seed) {}

    std::vector<std::string> next() {
        std::vector<std::string> list = {text(kNameAlphabet, 12)};
        while (list.front().ends_with('\\'))
            list.front().pop_back();
        for (std::size_t count = pick(7); count > 0; --count)
            list.push_back(text(kArgumentAlphabet, 10));
        return list;
    }

  private:
    // Pieces rather than bytes, so that multi-byte UTF-8 stays whole.
    static constexpr const char* kNameAlphabet[] = {"a", "B", " ",        "\\",
                                                    ".", ":", "\xC3\xAC", "\xF0\x9F\x8E\xAE"};
    static constexpr const char* kArgumentAlphabet[] = {
        "a", " ", "\t", "\"", "\\", "\\\\", "&", "^", "%", "=", "\xE1\xBB\x9F", "\xF0\x9F\x8E\xAE"};

    std::size_t pick(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }
    template <std::size_t N> std::string text(const char* const (&alphabet)[N], std::size_t most) {
        std::string out;
        for (std::size_t length = pick(most + 1); length > 0; --length)
            out += alphabet[pick(N)];
        return out;
    }

    std::mt19937 random_;
};

std::string shown(const std::vector<std::string>& elements) {
    std::string out;
    for (const std::string& element : elements)
        out += "[" + element + "]";
    return out;
}

} // namespace

int splitOne(const std::string& line, const std::wstring& resultFile) {
    std::string result;
    record::append(result, "system", shown(systemSplit(line)));
    record::append(result, "ours", shown(core::splitCommandLine(line)));
    helper::appendAll(resultFile, result);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 4)
        return 2;
    if (std::wstring(argv[1]) == L"--split")
        return splitOne(helper::utf8(argv[2]), argv[3]);
    const unsigned seed = static_cast<unsigned>(std::wcstoul(argv[1], nullptr, 10));
    const unsigned long lists = std::wcstoul(argv[2], nullptr, 10);
    ListMaker maker(seed);
    std::string result;
    unsigned long disagreements = 0;
    for (unsigned long i = 0; i < lists; ++i) {
        const std::vector<std::string> list = maker.next();
        const std::string line = core::composeCommandLine(list);
        const auto theirs = systemSplit(line);
        const auto ours = core::splitCommandLine(line);
        if (theirs == list && ours == list)
            continue;
        if (++disagreements <= 20) {
            record::append(result, "line", line);
            record::append(result, "expected", shown(list));
            record::append(result, "system", shown(theirs));
            record::append(result, "ours", shown(ours));
        }
    }
    record::append(result, "lists", std::to_string(lists));
    record::append(result, "disagreements", std::to_string(disagreements));
    helper::appendAll(argv[3], result);
    return 0;
}
