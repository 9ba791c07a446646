/*
 * Turns the journal of a run into text and back, so that a later run can undo or finish what one
 * began, and judges whether what was read may be acted on. writeJournal puts out a header, the run
 * record, then steps and leftovers; readJournal accepts that form and sorts the rest into newer or
 * damaged. committedJournal turns finished steps into cleanup, and recoveryOf picks what to undo
 * and what to finish. The checks after them build on each other: strayRecord binds paths to names
 * and to the install folder, and beyondEveryUsersInstall counts on that having been done.
 */
#include "installer/engine/journal.hpp"

#include "installer/engine/paths.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace setup {

namespace {

// The format's name and its version. Later releases keep version 1 while
// they only add fields and kinds.
constexpr std::string_view kFormat = "tarsel-oduvan-setup-journal ";
// Must begin with kFormat, since readJournal recognises another version by a text that starts with
// kFormat and not with this.
constexpr std::string_view kHeader = "tarsel-oduvan-setup-journal 1";

// A word in the journal and the enum value it stands for, held as an int so that one pair of
// lookups serves all three tables.
struct Named {
    std::string_view name;
    int value;
};
// These words, not the enum's numbers, are what a journal on disk holds. Reordering the enum does
// no harm to old journals, but a word changed or dropped here makes readStep report an unknown
// kind for those that have it.
constexpr Named kStepKinds[] = {
    {"make-folder", static_cast<int>(Step::Kind::makeFolder)},
    {"keep-entry", static_cast<int>(Step::Kind::keepEntry)},
    {"stage", static_cast<int>(Step::Kind::stage)},
    {"place", static_cast<int>(Step::Kind::place)},
    {"write-shortcut", static_cast<int>(Step::Kind::writeShortcut)},
    {"remove", static_cast<int>(Step::Kind::remove)},
    {"write-entry", static_cast<int>(Step::Kind::writeEntry)},
    {"remove-entry", static_cast<int>(Step::Kind::removeEntry)},
};
// A kind added here needs a case in JournalBounds::afterFits too, or strayRecord refuses it.
constexpr Named kAfterKinds[] = {
    {"delete-file", static_cast<int>(After::Kind::deleteFile)},
    {"delete-entry-copy", static_cast<int>(After::Kind::deleteEntryCopy)},
    {"delete-uninstaller", static_cast<int>(After::Kind::deleteUninstaller)},
    {"remove-folders", static_cast<int>(After::Kind::removeFolders)},
    {"remove-dead-entry", static_cast<int>(After::Kind::removeDeadEntry)},
    {"remove-old-entry-copy", static_cast<int>(After::Kind::removeOldEntryCopy)},
};
// The payload is written for every step, whatever its kind, and readStep treats a word missing
// from this table like an unknown kind.
constexpr Named kPayloads[] = {
    {"launcher", static_cast<int>(Payload::launcher)},
    {"uninstaller", static_cast<int>(Payload::uninstaller)},
    {"server-file", static_cast<int>(Payload::serverFile)},
};

template <std::size_t N> std::string_view nameOfValue(const Named (&table)[N], int value) {
    for (const Named& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    // No table has this word, so a value left out of its table is still written, but reads back as
    // an unknown kind instead of passing for another.
    return "?";
}

template <std::size_t N>
std::optional<int> valueOfName(const Named (&table)[N], std::string_view name) {
    for (const Named& entry : table) {
        if (entry.name == name) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// A tab ends a field and a newline ends a record, so neither may stand in a value as itself; the
// percent sign is escaped because it starts an escape. For example, 50%, a tab and A become
// 50%25%09A. An equals sign can stay, as readRecord splits a field at its first one.
std::string escaped(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\r':
            out += "%0D";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The inverse of escaped, and strict: only its four codes are known, with upper-case letters, so
// %0a or %41 gives nothing.
std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // At the end of the value this is shorter than two characters, or empty when the percent
        // sign is the last one, and so matches no code below.
        const std::string_view code = value.substr(i + 1, 2);
        if (code == "25") {
            out += '%';
        } else if (code == "09") {
            out += '\t';
        } else if (code == "0A") {
            out += '\n';
        } else if (code == "0D") {
            out += '\r';
        } else {
            return std::nullopt;
        }
        // Skips the two digits; the loop's own increment passes the percent sign.
        i += 2;
    }
    return out;
}

// A record: its kind, then name=value fields.
struct Record {
    std::string kind;
    // The transparent std::less<> lets find take a string_view without building a string for the
    // lookup.
    std::map<std::string, std::string, std::less<>> fields;
};

// Takes one line without its newline. A field with no equals sign, a bad escape or a name already
// seen spoils the whole record, so a record cannot say two things about one field. For example,
// "step", a tab and "path=a%25b" give the kind step and the path a%b.
std::optional<Record> readRecord(std::string_view line) {
    Record record;
    bool first = true;
    while (true) {
        const std::size_t tab = line.find('\t');
        // With no tab left, tab is npos and this takes the rest of the line, so the last field is
        // read before the loop ends.
        const std::string_view field = line.substr(0, tab);
        if (first) {
            record.kind = std::string(field);
            first = false;
        } else {
            const std::size_t equals = field.find('=');
            if (equals == std::string_view::npos) {
                return std::nullopt;
            }
            auto value = unescaped(field.substr(equals + 1));
            if (!value || !record.fields.emplace(field.substr(0, equals), *value).second) {
                return std::nullopt;
            }
        }
        if (tab == std::string_view::npos) {
            break;
        }
        line.remove_prefix(tab + 1);
    }
    return record;
}

// Only the value is escaped: a name must be free of tabs, newlines and equals signs, as the
// literal names in writeJournal are.
void writeField(std::string& out, std::string_view name, std::string_view value) {
    out += '\t';
    out += name;
    out += '=';
    out += escaped(value);
}

// Reads a whole decimal number or nothing: an empty text, a sign or a number above 4294967295 is
// refused. from_chars alone would accept 12x and stop at the x, hence the test of end.
std::optional<std::uint32_t> count(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// An absent field and an empty one look the same here. Either fails flag and count, but is an
// unknown ID to optionalId.
std::string field(const Record& record, std::string_view name) {
    const auto found = record.fields.find(name);
    return found == record.fields.end() ? std::string() : found->second;
}

// Gives nothing for a missing field too, so a flag has to be there; readAfter looks for at-restart
// first because that one may be absent.
std::optional<bool> flag(const Record& record, std::string_view name) {
    const std::string value = field(record, name);
    if (value != "0" && value != "1") {
        return std::nullopt;
    }
    return value == "1";
}

// A file ID as "volume:index", each in hexadecimal; "" when unknown.
std::string idText(const FileId& id) {
    if (!id.known()) {
        return {};
    }
    // Two numbers of up to 16 hexadecimal digits, the colon and the final zero take at most 34
    // characters.
    char text[40];
    std::snprintf(text, sizeof text, "%llx:%llx", static_cast<unsigned long long>(id.volume),
                  static_cast<unsigned long long>(id.index));
    return text;
}

// Like count, for 64 bits in base 16. from_chars takes no 0x prefix: in 0x1f it stops at the x, so
// the text is refused.
std::optional<std::uint64_t> hexNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// For example, 1a:2f gives volume 26 and index 47. A second colon falls into the index part, where
// hexNumber refuses it.
std::optional<FileId> readId(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto volume = hexNumber(text.substr(0, colon));
    const auto index = hexNumber(text.substr(colon + 1));
    if (!volume || !index) {
        return std::nullopt;
    }
    return FileId{*volume, *index};
}

// A field that holds a file ID, or nothing (the first release's records).
std::optional<FileId> optionalId(const Record& record, std::string_view name) {
    const std::string value = field(record, name);
    // Two different kinds of nothing: an empty field gives a default ID, while text that readId
    // cannot parse gives no value, which the readers take for damage.
    return value.empty() ? std::optional<FileId>(FileId{}) : readId(value);
}

// Walks up from the parent of `path` until samePath finds `folder` or parentOf has no more to
// give. A folder is therefore not inside itself; callers that allow that test for it separately.
// For example, C:\Games\Tarsel\Uninstall.exe is found inside C:\Games at the second step.
bool inside(std::string_view path, std::string_view folder, SamePath samePath) {
    for (std::string at = parentOf(path); !at.empty(); at = parentOf(at)) {
        if (samePath(at, folder)) {
            return true;
        }
    }
    return false;
}

// What setup may name in a journal: its files in the install folder, its
// shortcuts (wherever the scope's Start menu and desktop are), and the
// names it gives files beside them.
class JournalBounds {
  public:
    JournalBounds(const Journal& journal, SamePath samePath)
        : folder_(journal.folder), samePath_(samePath) {}

    // Directly in the install folder, not in one below it, and under one of three names.
    bool isSetupsFile(std::string_view path) const {
        if (!samePath_(parentOf(path), folder_)) {
            return false;
        }
        const std::string_view name = nameOf(path);
        return name == kGame || name == kUninstaller || name == kServerFile;
    }
    // The name alone decides, whatever the folder; for an install for every user,
    // beyondEveryUsersInstall then asks for the Start menu or the desktop.
    static bool isShortcut(std::string_view path) { return nameOf(path) == kShortcutName; }
    // Empty, or one of the plug-in's names beside `path`.
    bool isBeside(std::string_view temporary, std::string_view path) const {
        return temporary.empty() || (isTemporaryName(nameOf(temporary)) &&
                                     samePath_(parentOf(temporary), parentOf(path)));
    }
    // The install folder, or a folder above it.
    bool isOnTheWay(std::string_view path) const {
        // For an install in C:\Games\Tarsel, C:\Games fits, as a run may have to make it first,
        // and C:\Games\Tarsel\data does not.
        return samePath_(path, folder_) || inside(folder_, path, samePath_);
    }

    // Whether a step keeps to the paths its kind may name. They come from the journal's text and
    // are what an undo goes by, so strayRecord refuses the whole journal over one step that does
    // not fit.
    bool stepFits(const Step& step) const {
        switch (step.kind) {
        case Step::Kind::makeFolder:
            return isOnTheWay(step.path) && isBeside(step.temporary, step.path) &&
                   step.backup.empty();
        case Step::Kind::keepEntry:
        case Step::Kind::writeEntry:
        case Step::Kind::removeEntry:
            // These steps concern the entry and not a file, so a path has no place in them.
            return step.path.empty();
        case Step::Kind::stage:
        case Step::Kind::place:
            return isSetupsFile(step.path) && isBeside(step.temporary, step.path) &&
                   isBeside(step.backup, step.path) && isBeside(step.aside, step.path);
        case Step::Kind::writeShortcut:
            // The shortcut must also open the game in the install folder: a record whose target is
            // another program does not fit.
            return isShortcut(step.path) && isBeside(step.temporary, step.path) &&
                   isBeside(step.backup, step.path) && isBeside(step.aside, step.path) &&
                   samePath_(step.target, childOf(folder_, kGame));
        case Step::Kind::remove:
            // A removed file has its leftover in `temporary`, which committedJournal lists for
            // deletion, and not in `backup`.
            return (isSetupsFile(step.path) || isShortcut(step.path)) &&
                   isBeside(step.temporary, step.path) && step.backup.empty();
        }
        // Reached by a kind with no case above, which is thus refused until its rule is written.
        return false;
    }

    // What is left to do may come from earlier runs, in other folders.
    static bool afterFits(const After& item) {
        switch (item.kind) {
        case After::Kind::deleteFile:
            // The folder is left open, as it may be another install's, but the name has to be one
            // of setup's temporary ones.
            return isTemporaryName(nameOf(item.path));
        case After::Kind::deleteUninstaller:
            // The two parents are compared letter for letter, since a static function has no
            // samePath to ask.
            return nameOf(item.path) == kUninstaller &&
                   (item.aside.empty() || (isTemporaryName(nameOf(item.aside)) &&
                                           parentOf(item.aside) == parentOf(item.path)));
        case After::Kind::removeFolders:
            // The count must be smaller than the number of folders foldersUpToRoot gives, so that
            // at least one of them stays: if it gives 3, a count of 2 fits and 3 does not. Fewer
            // IDs than counted folders may be recorded, but not more.
            return !item.path.empty() && item.count < foldersUpToRoot(item.path).size() &&
                   item.folders.size() <= item.count;
        case After::Kind::removeDeadEntry:
            return nameOf(item.path) == kGame;
        case After::Kind::deleteEntryCopy:
        case After::Kind::removeOldEntryCopy:
            return item.path.empty();
        }
        return false;
    }

  private:
    std::string folder_;
    SamePath samePath_;
};

} // namespace

std::string_view kindName(Step::Kind kind) {
    return nameOfValue(kStepKinds, static_cast<int>(kind));
}

std::string_view kindName(After::Kind kind) {
    return nameOfValue(kAfterKinds, static_cast<int>(kind));
}

// Each record starts with the newline that ends the line before it, and one more ends the last.
// The run record has to come first, as readJournal refuses a step or leftover before it. A field
// added here needs a default in the reader for journals that lack it, as at-restart has.
std::string writeJournal(const Journal& journal) {
    std::string out(kHeader);
    out += "\nrun";
    writeField(out, "kind", journal.run == Journal::Run::install ? "install" : "uninstall");
    writeField(out, "scope", scopeName(journal.scope));
    writeField(out, "folder", journal.folder);
    writeField(out, "state", journal.committed ? "committed" : "doing");
    writeField(out, "release", journal.release);
    writeField(out, "sign-in", journal.signIn);
    for (const Step& step : journal.steps) {
        out += "\nstep";
        writeField(out, "kind", nameOfValue(kStepKinds, static_cast<int>(step.kind)));
        writeField(out, "path", step.path);
        writeField(out, "scope", scopeName(step.scope));
        writeField(out, "payload", nameOfValue(kPayloads, static_cast<int>(step.payload)));
        writeField(out, "temporary", step.temporary);
        writeField(out, "backup", step.backup);
        writeField(out, "target", step.target);
        writeField(out, "existed", step.existed ? "1" : "0");
        writeField(out, "whole", step.whole ? "1" : "0");
        writeField(out, "made", idText(step.made));
        writeField(out, "old", idText(step.old));
        writeField(out, "kept", idText(step.kept));
        writeField(out, "aside", step.aside);
    }
    for (const After& item : journal.after) {
        out += "\nafter";
        writeField(out, "kind", nameOfValue(kAfterKinds, static_cast<int>(item.kind)));
        writeField(out, "path", item.path);
        writeField(out, "scope", scopeName(item.scope));
        writeField(out, "count", std::to_string(item.count));
        writeField(out, "id", idText(item.id));
        writeField(out, "aside", item.aside);
        // A list in the order of item.folders. An unknown ID is written out and not left empty so
        // that it keeps its place: a known 1a:2f and an unknown one give 1a:2f,0:0.
        std::string folders;
        for (const FileId& id : item.folders) {
            if (!folders.empty()) {
                folders += ',';
            }
            // A folder that was not there when it was recorded.
            folders += id.known() ? idText(id) : "0:0";
        }
        writeField(out, "folders", folders);
        writeField(out, "at-restart", item.atRestart ? "1" : "0");
    }
    out += '\n';
    return out;
}

namespace {

// What a record says, or why it says nothing this setup can act on.
enum class Said { read, damaged, unknownKind };

// Fills `step` only when it returns Said::read. Kind and payload are looked at first, because a
// record of an unknown kind may lack fields that are required here and must not count as damaged
// for that.
Said readStep(const Record& record, Scope scope, Step& step) {
    const auto kind = valueOfName(kStepKinds, field(record, "kind"));
    const auto payload = valueOfName(kPayloads, field(record, "payload"));
    if (!kind || !payload) {
        return Said::unknownKind;
    }
    const auto existed = flag(record, "existed");
    const auto whole = flag(record, "whole");
    const auto made = optionalId(record, "made");
    const auto old = optionalId(record, "old");
    const auto kept = optionalId(record, "kept");
    // The two flags have to be there as 0 or 1, whereas an ID may be empty or absent and is then
    // unknown.
    if (!existed || !whole || !made || !old || !kept) {
        return Said::damaged;
    }
    step.kind = static_cast<Step::Kind>(*kind);
    step.path = field(record, "path");
    step.scope = scope;
    step.payload = static_cast<Payload>(*payload);
    step.temporary = field(record, "temporary");
    step.backup = field(record, "backup");
    step.target = field(record, "target");
    step.existed = *existed;
    step.whole = *whole;
    step.made = *made;
    step.old = *old;
    step.kept = *kept;
    step.aside = field(record, "aside");
    return Said::read;
}

// Works as readStep does, except that `item` may be partly filled when the result is damaged,
// since the folder IDs are read last.
Said readAfter(const Record& record, Scope scope, After& item) {
    const auto kind = valueOfName(kAfterKinds, field(record, "kind"));
    if (!kind) {
        return Said::unknownKind;
    }
    const auto number = count(field(record, "count"));
    const auto id = optionalId(record, "id");
    // Absent counts as false, but a value other than 0 or 1 is still damage.
    const auto atRestart = record.fields.contains("at-restart") ? flag(record, "at-restart")
                                                                : std::optional<bool>(false);
    if (!number || !id || !atRestart) {
        return Said::damaged;
    }
    item.kind = static_cast<After::Kind>(*kind);
    item.path = field(record, "path");
    item.scope = scope;
    item.count = *number;
    item.id = *id;
    item.aside = field(record, "aside");
    item.atRestart = *atRestart;
    // Kept in a string of its own because the views below point into it, and field returns a
    // temporary.
    const std::string listed = field(record, "folders");
    std::string_view folders = listed;
    while (!folders.empty()) {
        const std::size_t comma = folders.find(',');
        const auto folder = readId(folders.substr(0, comma));
        if (!folder) {
            return Said::damaged;
        }
        item.folders.push_back(*folder);
        folders = comma == std::string_view::npos ? std::string_view() : folders.substr(comma + 1);
    }
    return Said::read;
}

// The release named in a journal's run record, however little else of it
// can be read.
std::string releaseIn(std::string_view text) {
    // The leading tab makes this match a field and not text within a value, where escaped has
    // turned a tab into %09.
    constexpr std::string_view kField = "\trelease=";
    const std::size_t at = text.find(kField);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = text.substr(at + kField.size());
    const auto value = unescaped(rest.substr(0, rest.find_first_of("\t\n")));
    return value.value_or("");
}

} // namespace

// The journal in the result is complete only when the state is `read`; otherwise it may hold the
// records before the one that failed. `ownRelease` decides between the two failures, since a text
// that names another release is left to that release.
JournalReading readJournal(std::string_view text, std::string_view ownRelease) {
    JournalReading reading;
    // `text` is shortened record by record below, while releaseIn must still search from the
    // start.
    const std::string_view whole = text;
    const auto newer = [&] {
        reading.state = JournalReading::State::newer;
        reading.release = releaseIn(whole);
        return reading;
    };
    const auto damaged = [&] {
        // A record this setup cannot read, from another release than this
        // one, is that release's to act on.
        const std::string release = releaseIn(whole);
        if (!release.empty() && release != ownRelease) {
            return newer();
        }
        reading.state = JournalReading::State::damaged;
        return reading;
    };
    if (text.starts_with(kFormat) && !text.starts_with(kHeader)) {
        return newer();
    }
    // The newline right after the header tells version 1 from, say, 12, which the test above lets
    // through because it starts the same way. The newline at the end shows that the last record
    // was not cut short.
    if (!text.starts_with(kHeader) || !text.substr(kHeader.size()).starts_with('\n') ||
        !text.ends_with('\n')) {
        return damaged();
    }
    text.remove_prefix(kHeader.size() + 1);
    Journal& journal = reading.journal;
    bool runRead = false;
    bool unknownKind = false;
    while (!text.empty()) {
        // Found in each round: the text ends with a newline, as tested above, and whole lines are
        // cut from its front. So `end` is not npos and `end + 1` stays within the text.
        const std::size_t end = text.find('\n');
        const auto record = readRecord(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (!record) {
            return damaged();
        }
        // Asked for before the kind is looked at, so even a record of an unknown kind must name a
        // scope, or it is damage.
        const auto scope = scopeNamed(field(*record, "scope"));
        if (!scope) {
            return damaged();
        }
        Said said = Said::read;
        // A second run record, or another record before the first, falls through to the last
        // branch and is damage.
        if (record->kind == "run" && !runRead) {
            const std::string kind = field(*record, "kind");
            const std::string state = field(*record, "state");
            if ((kind != "install" && kind != "uninstall") ||
                (state != "doing" && state != "committed")) {
                return damaged();
            }
            journal.run = kind == "install" ? Journal::Run::install : Journal::Run::uninstall;
            journal.scope = *scope;
            journal.folder = field(*record, "folder");
            journal.committed = state == "committed";
            journal.release = field(*record, "release");
            journal.signIn = field(*record, "sign-in");
            runRead = true;
        } else if (record->kind == "step" && runRead) {
            said = readStep(*record, *scope, journal.steps.emplace_back());
        } else if (record->kind == "after" && runRead) {
            said = readAfter(*record, *scope, journal.after.emplace_back());
        } else if (runRead && record->kind != "run") {
            said = Said::unknownKind;
        } else {
            return damaged();
        }
        if (said == Said::damaged) {
            return damaged();
        }
        // Reading goes on after an unknown kind, so that damage further down is still found.
        unknownKind = unknownKind || said == Said::unknownKind;
    }
    if (!runRead) {
        return damaged();
    }
    if (unknownKind) {
        // This release knows the kinds it writes, so an unknown one in a journal under its own
        // name is damage.
        return journal.release != ownRelease ? newer() : damaged();
    }
    reading.state = JournalReading::State::read;
    return reading;
}

// Rewrites the journal for a run that has succeeded: the steps go, and what they set aside becomes
// work left to do. The order is the steps' leftovers, then `runAfter`, then what earlier runs
// left, less what this install has adopted.
Journal committedJournal(Journal journal, std::vector<After> runAfter, SamePath samePath) {
    std::vector<After> after;
    const auto deleteFile = [&](const std::string& path) {
        if (!path.empty()) {
            after.push_back({After::Kind::deleteFile, path, journal.scope, 0});
        }
    };
    for (const Step& step : journal.steps) {
        switch (step.kind) {
        case Step::Kind::place:
        case Step::Kind::writeShortcut:
            // The backup serves to undo the step, and a committed run is no longer undone.
            deleteFile(step.backup);
            break;
        case Step::Kind::remove:
            deleteFile(step.temporary);
            break;
        case Step::Kind::keepEntry:
            after.push_back({After::Kind::deleteEntryCopy, "", step.scope, 0});
            break;
        default:
            break;
        }
    }
    for (After& item : runAfter) {
        after.push_back(std::move(item));
    }
    // What earlier runs left that an install has made its own: the folders
    // it now counts, and a file it has put in place, whose earlier owner
    // (an uninstaller that could not delete itself, say) wanted the name
    // gone, not this run's new file.
    const auto placedByThisRun = [&](const After& item) {
        // For example, an earlier uninstall left Uninstall.exe to be deleted and this install has
        // placed a new one at that path: carried on, the old item would delete the new file.
        return (item.kind == After::Kind::deleteFile ||
                item.kind == After::Kind::deleteUninstaller) &&
               std::any_of(journal.steps.begin(), journal.steps.end(), [&](const Step& step) {
                   return (step.kind == Step::Kind::place ||
                           step.kind == Step::Kind::writeShortcut) &&
                          samePath(step.path, item.path);
               });
    };
    for (After& item : journal.after) {
        // Only an install adopts; an uninstall carries the earlier items on, even those for its
        // own folder.
        const bool adopted =
            journal.run == Journal::Run::install &&
            ((item.kind == After::Kind::removeFolders && samePath(item.path, journal.folder)) ||
             placedByThisRun(item));
        if (!adopted) {
            after.push_back(std::move(item));
        }
    }
    // Cleared only now, since placedByThisRun reads the steps in the loop above.
    journal.steps.clear();
    journal.after = std::move(after);
    journal.committed = true;
    return journal;
}

Recovery recoveryOf(const Journal& journal) {
    Recovery recovery;
    if (!journal.committed) {
        // Backwards, as later steps build on earlier ones: make-folder, stage, place is undone as
        // place, stage, make-folder. A committed journal leaves this empty and has only its
        // `after` items to finish.
        recovery.undo.assign(journal.steps.rbegin(), journal.steps.rend());
    }
    recovery.after = journal.after;
    return recovery;
}

// A folder can be removed only once it is empty, so its removal waits while a file under it, at
// any depth, is still left to delete. Other kinds do not wait.
bool mustWait(const After& item, const std::vector<After>& leftBefore, SamePath samePath) {
    if (item.kind != After::Kind::removeFolders) {
        return false;
    }
    return std::any_of(leftBefore.begin(), leftBefore.end(), [&](const After& left) {
        const bool isFile =
            left.kind == After::Kind::deleteFile || left.kind == After::Kind::deleteUninstaller;
        return isFile && inside(left.path, item.path, samePath);
    });
}

std::uint32_t foldersLeftToRemove(const std::vector<After>& after, std::string_view folder,
                                  SamePath samePath) {
    std::uint32_t folders = 0;
    for (const After& item : after) {
        if (item.kind == After::Kind::removeFolders && samePath(item.path, folder)) {
            // The largest count and not the sum: the counts start at the same folder and go up, so
            // 2 and 3 cover 3 folders, not 5.
            folders = std::max(folders, item.count);
        }
    }
    return folders;
}

// Checks the run itself, then its steps, then its leftovers, and words the first that does not
// fit; nothing means that all of them fit.
std::optional<Message> strayRecord(const Journal& journal, Scope store, SamePath samePath) {
    // A journal kept in one scope's store may not speak for the other. An empty folder is refused
    // here because JournalBounds measures the steps against it.
    if (journal.scope != store || journal.folder.empty() ||
        (!journal.signIn.empty() && !isTemporaryName(nameOf(journal.signIn)))) {
        return text("journal.strayRun", {journal.folder});
    }
    const JournalBounds bounds(journal, samePath);
    for (const Step& step : journal.steps) {
        if (step.scope != store || !bounds.stepFits(step)) {
            return text("journal.strayChange", {step.path.empty() ? journal.folder : step.path});
        }
    }
    for (const After& item : journal.after) {
        // Only a dead entry may belong to the other scope, as a run may clear that one away once
        // it has succeeded.
        const bool scopeFits = item.scope == store || item.kind == After::Kind::removeDeadEntry;
        if (!scopeFits || !JournalBounds::afterFits(item)) {
            return text("journal.strayChange", {item.path.empty() ? journal.folder : item.path});
        }
    }
    return std::nullopt;
}

namespace {

// An empty folder passes as well, since all_of holds for no names.
bool holdsOnlySetupsFiles(const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), [](const std::string& name) {
        return name == kGame || name == kUninstaller || name == kServerFile ||
               isTemporaryName(name);
    });
}

// Whether the install folder is the install's, by what names it for every
// user.
bool isEveryUsersFolder(const Journal& journal, const EveryUsersBounds& bounds, SamePath samePath) {
    // An entry settles the matter alone: if it names another folder, the grounds below are not
    // tried.
    if (bounds.entryFolder) {
        return samePath(*bounds.entryFolder, journal.folder);
    }
    // No entry: a first install stopped before it wrote one (its journal
    // still says it made the folder), or an uninstall after it removed it,
    // which leaves setup's uninstaller there, or at most setup's files.
    const bool madeIt =
        !journal.committed &&
        std::any_of(journal.steps.begin(), journal.steps.end(), [&](const Step& step) {
            return step.kind == Step::Kind::makeFolder && samePath(step.path, journal.folder);
        });
    // One ground is enough. Without a list of the names in the folder the last one does not count,
    // as nothing is known of what is there.
    return madeIt || bounds.uninstallerProduct == kProduct ||
           (bounds.namesInFolder && holdsOnlySetupsFiles(*bounds.namesInFolder));
}

} // namespace

std::optional<Message> beyondEveryUsersInstall(const Journal& journal,
                                               const EveryUsersBounds& bounds, SamePath samePath) {
    // Settled first, because the checks below accept leftovers anywhere under journal.folder.
    if (!isEveryUsersFolder(journal, bounds, samePath)) {
        return text("journal.strayRun", {journal.folder});
    }
    const auto within = [&](std::string_view path, std::string_view folder) {
        // An empty `folder` holds nothing, so a Start menu, desktop or temporary folder that is
        // not known allows no path.
        return !folder.empty() && (samePath(path, folder) || inside(path, folder, samePath));
    };
    const auto inInstallOrShortcuts = [&](std::string_view path) {
        return within(path, journal.folder) || within(path, bounds.startMenu) ||
               within(path, bounds.desktop);
    };
    for (const Step& step : journal.steps) {
        // The install folder's own steps are bound to it already
        // (strayRecord); a shortcut may be anywhere by its name alone.
        if (step.kind == Step::Kind::writeShortcut ||
            (step.kind == Step::Kind::remove && JournalBounds::isShortcut(step.path))) {
            if (!within(step.path, bounds.startMenu) && !within(step.path, bounds.desktop)) {
                return text("journal.strayChange", {step.path});
            }
        }
    }
    for (const After& item : journal.after) {
        // A dead entry's game is only looked at, never changed.
        if (item.kind == After::Kind::removeDeadEntry || item.path.empty()) {
            continue;
        }
        // The temporary folder is open to delete-file items only, not to uninstallers or folders
        // to remove.
        const bool fits =
            inInstallOrShortcuts(item.path) ||
            (item.kind == After::Kind::deleteFile && within(item.path, bounds.temporary));
        if (!fits) {
            return text("journal.strayChange", {item.path});
        }
    }
    if (!journal.signIn.empty() && !within(journal.signIn, bounds.temporary)) {
        return text("journal.strayChange", {journal.signIn});
    }
    return std::nullopt;
}

// Lists the folders that an undo or the cleanup may change, the install folder first. They are
// compared as text, so one folder in two spellings appears twice.
std::vector<std::string> foldersChangedBy(const Journal& journal) {
    std::vector<std::string> folders;
    const auto add = [&](const std::string& folder) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    };
    add(journal.folder);
    for (const Step& step : journal.steps) {
        // A folder to make counts itself and, through the loop below, its parent, in which it
        // appears.
        if (step.kind == Step::Kind::makeFolder) {
            add(step.path);
        }
        for (const std::string* path : {&step.path, &step.temporary, &step.backup, &step.aside}) {
            if (!path->empty()) {
                add(parentOf(*path));
            }
        }
    }
    for (const After& item : journal.after) {
        if (item.kind == After::Kind::removeFolders) {
            std::string folder = item.path;
            // Counts up from the deepest folder: C:\Games\Tarsel with a count of 2 adds that
            // folder and C:\Games. The test for empty ends the walk if the count goes past the
            // root.
            for (std::uint32_t left = item.count; left > 0 && !folder.empty(); --left) {
                add(folder);
                folder = parentOf(folder);
            }
        } else if (!item.path.empty() && item.kind != After::Kind::removeDeadEntry) {
            // A dead entry's game is only compared, never changed.
            add(parentOf(item.path));
        }
    }
    return folders;
}

std::optional<Message> journalBeyondAccount(const Machine& machine, Scope store,
                                            const std::vector<FolderOwner>& folders) {
    // Concerns just the player's own store in an elevated run that is not the system's; other runs
    // pass without a look at the owners.
    if (store != Scope::user || !machine.elevated || machine.system) {
        return std::nullopt;
    }
    for (const FolderOwner& folder : folders) {
        // One folder of another owner is enough to refuse. Where the owner could not be read, the
        // message says so instead of naming an account.
        if (folder.owner != machine.account) {
            return text(
                "journal.elevated",
                {folder.folder, folder.owner ? account(*folder.owner) : text("owner.unreadable")});
        }
    }
    return std::nullopt;
}

} // namespace setup
