/*
 * Keeps a small Windows in memory for the setup engine to change: a tree of names, the file data
 * behind them, two registry hives, and the holds of running programs. Names lead to data through
 * an id, so hard links share their bytes and a hold follows a file through a rename. Data and
 * hives exist twice, live and on disk; flushing copies the first to the second, and a power cut
 * goes back to the second. An engine change opens with begin() and closes with made(), which
 * together count and log it, and can make it fail or kill the process there. Methods that set the
 * scene, such as putFile(), bypass this count.
 */
#include "tests/simulation/simulated_windows.hpp"

#include "installer/engine/paths.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace simulation {

namespace win32 = setup::win32;
using setup::FileStatus;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The cast to unsigned char is needed because std::tolower() is undefined for negative
        // values, which a plain char can hold for bytes above 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// A folder counts as under itself. The separator test keeps neighbours apart: "C:\Users\Player2"
// starts with "C:\Users\Player", but the next character is "2", so it is not under it. Pass the
// folder without an end separator, or the character tested is the one after it and what lies below
// is missed.
bool isUnder(std::string_view path, std::string_view folder) {
    const std::string p = lower(path);
    const std::string f = lower(folder);
    return p == f || (p.size() > f.size() && p.starts_with(f) && p[f.size()] == '\\');
}

namespace {

// One volume for the whole machine, so two file ids differ only by their index.
constexpr std::uint64_t kVolume = 0xC0FFEE;
constexpr std::string_view kProgramFiles = "C:\\Program Files";
constexpr std::string_view kPlayer = "C:\\Users\\Player";

setup::Ace allow(std::string_view sid, std::uint32_t mask) {
    return {setup::AceType::allowed, setup::kObjectInherit | setup::kContainerInherit, mask,
            std::string(sid)};
}

constexpr std::uint32_t kFullControl = 0x1F01FF;
constexpr std::uint32_t kReadAndExecute = 0x1200A9;
constexpr std::string_view kUsersGroup = "S-1-5-32-545";

} // namespace

SimulatedWindows::SimulatedWindows() {
    const std::string player(kPlayer);
    for (const std::string& folder :
         {std::string("C:\\"), std::string("C:\\Windows"), std::string(kProgramFiles),
          std::string("C:\\ProgramData\\Start Menu"), std::string("C:\\Users\\Public\\Desktop"),
          std::string(kLocal) + "\\Temp", player + "\\Desktop", player + "\\Start Menu"}) {
        putFolder(folder);
    }
    // The disk copies start equal to the live hives, so a power cut before the first flush returns
    // to this state.
    userDisk_ = userKeys_;
    machineDisk_ = machineKeys_;
}

// The form in which names are looked up and compared: lower case, no end separator. It follows no
// links; real() does that.
std::string SimulatedWindows::key(std::string_view path) {
    return lower(setup::withoutEndSeparator(path));
}

// Replaces links in a path by their targets, restarting from the front after each one because a
// target may itself pass through a link. With C:\A linked to D:\B, C:\A\x is cut at C:\A, found to
// be a link, and becomes D:\B\x. A link in last place is followed only with followLast, so that an
// operation can act on the link itself. Links that form a loop end after 32 passes with the name
// as it then stands.
std::string SimulatedWindows::real(std::string_view path, bool followLast) const {
    std::string named = setup::withoutEndSeparator(path);
    if (links_ == 0) {
        return named;
    }
    // Links to links are followed as far as Windows would (31 hops).
    for (int hops = 0; hops < 32; ++hops) {
        std::size_t end = named.find('\\');
        if (end == std::string::npos) {
            return named;
        }
        bool followed = false;
        while (end != std::string::npos && !followed) {
            const std::size_t next = named.find('\\', end + 1);
            const std::string prefix = named.substr(0, next);
            const auto found = nodes_.find(key(prefix));
            if (found != nodes_.end() && found->second.link &&
                (next != std::string::npos || followLast)) {
                named =
                    found->second.target + (next == std::string::npos ? "" : named.substr(next));
                followed = true;
            }
            end = next;
        }
        if (!followed) {
            return named;
        }
    }
    return named;
}

// Gives the callback, another program at work, its turn between two steps of the engine. acting_
// stops the recursion when the callback itself calls a method that comes through here. Callers do
// this before looking up a node, since the callback may erase it and leave the pointer dangling.
void SimulatedWindows::another() {
    if (between_ && !acting_) {
        acting_ = true;
        between_(*this);
        acting_ = false;
    }
}

const SimulatedWindows::Node* SimulatedWindows::find(const std::string& path) const {
    const auto found = nodes_.find(at(path));
    return found == nodes_.end() ? nullptr : &found->second;
}

bool SimulatedWindows::folderThere(const std::string& path) const {
    const Node* node = find(path);
    return node != nullptr && node->folder;
}

std::vector<const SimulatedWindows::Node*>
SimulatedWindows::children(const std::string& folder) const {
    std::vector<const Node*> found;
    // The last link is followed here, so listing a link gives what its target holds. Stored paths
    // are already resolved, which lets the parent of each node be compared directly.
    const std::string parent = at(folder, true);
    for (const auto& [name, node] : nodes_) {
        // Only direct children match. The second test keeps a folder from being listed as its own
        // child where parentOf() gives the folder back.
        if (key(setup::parentOf(node.path)) == parent && name != parent) {
            found.push_back(&node);
        }
    }
    return found;
}

std::uint64_t SimulatedWindows::newId() {
    return nextId_++;
}

// The id decides what the name stands for: a fresh one makes a new, empty file, while an existing
// one gives that file another name and keeps its data. The parent is neither checked nor made, so
// callers see to that first. An entry already at the name is overwritten.
SimulatedWindows::Node& SimulatedWindows::add(const std::string& path, bool folder,
                                              std::uint64_t id) {
    const std::string named = real(path);
    Node& node = nodes_[key(named)];
    node.path = named;
    node.folder = folder;
    node.id = id;
    if (!folder && !data_.contains(id)) {
        data_[id] = Data{};
    }
    return node;
}

// Removes one name. The data and the holds go only with the last name of the id, so after link(a,
// b) removing a leaves b with its bytes and its holds. Whether a folder is empty is for the caller
// to check.
void SimulatedWindows::unlink(const std::string& path) {
    const auto found = nodes_.find(at(path));
    if (found == nodes_.end()) {
        return;
    }
    const std::uint64_t id = found->second.id;
    links_ -= found->second.link ? 1 : 0;
    nodes_.erase(found);
    const bool linked = std::any_of(nodes_.begin(), nodes_.end(),
                                    [&](const auto& entry) { return entry.second.id == id; });
    if (!linked) {
        data_.erase(id);
        holds_.erase(id);
    }
}

// ---------------------------------------------------------------------------
// The machine around setup

void SimulatedWindows::putFolder(const std::string& path) {
    // The recursion climbs until it meets a folder that is there, or an empty path, and makes the
    // missing ones on the way back down, parents first.
    if (path.empty() || folderThere(path)) {
        return;
    }
    putFolder(setup::parentOf(path));
    add(path, true, newId());
}

void SimulatedWindows::putLink(const std::string& path, const std::string& target) {
    putFolder(setup::parentOf(path));
    // A link is also marked as a folder, so folderThere() accepts it; code that must tell the two
    // apart asks for link first. The target is not checked.
    Node& node = add(path, true, newId());
    node.link = true;
    node.target = target;
    // real() skips its search while this count is zero, so it must match the links in nodes_.
    ++links_;
}

// Plays another program swapping a folder for a link behind setup's back. The folder and what it
// holds move aside to the same name with ".moved", keeping their ids, and the link takes the old
// name. A folder held through holdFolder() refuses the swap, which is what holding it is for.
bool SimulatedWindows::replaceByLink(const std::string& path, const std::string& target) {
    const Node* node = find(path);
    if (node == nullptr || !node->folder || node->link || heldFolders_.contains(at(path))) {
        return false;
    }
    const std::string from = node->path;
    const std::string away = from + ".moved";
    // Copied out first, because the second loop erases and inserts in the map this one walks.
    std::vector<Node> moved;
    for (const auto& [name, each] : nodes_) {
        if (isUnder(each.path, from)) {
            moved.push_back(each);
        }
    }
    for (Node each : moved) {
        nodes_.erase(key(each.path));
        each.path = away + each.path.substr(from.size());
        nodes_[key(each.path)] = each;
    }
    putLink(from, target);
    return true;
}

void SimulatedWindows::putFile(const std::string& path, const std::string& data, bool foreign) {
    putFolder(setup::parentOf(path));
    const Node* existing = find(path);
    // An existing file keeps its id, so its other names see the new contents and its holds stay.
    const std::uint64_t id = existing != nullptr ? existing->id : newId();
    add(path, false, id);
    data_[id].now = data;
    // Written to the disk side as well: a file put here survives a power cut without a flush.
    data_[id].onDisk = data;
    if (foreign) {
        // Remembers the contents under the resolved path. removeData() takes the record away with
        // the file; deleteFile() does not touch it.
        foreign_[at(path)] = data;
    }
}

void SimulatedWindows::deleteTree(const std::string& path) {
    // The names are gathered before the first unlink(), which erases from the map being walked.
    // Holds are not asked, and stored paths are compared as they are, so a path that runs through
    // a link matches nothing.
    std::vector<std::string> gone;
    for (const auto& [name, node] : nodes_) {
        if (isUnder(node.path, path)) {
            gone.push_back(node.path);
        }
    }
    for (const std::string& name : gone) {
        unlink(name);
    }
}

void SimulatedWindows::setOwner(const std::string& path, const std::string& owner) {
    owners_[at(path)] = owner;
}

void SimulatedWindows::setReadOnly(const std::string& path, bool readOnly) {
    if (const Node* node = find(path); node != nullptr && !node->folder) {
        // The mark sits on the data, not the name, so hard links to the file share it.
        data_[node->id].readOnly = readOnly;
    }
}

void SimulatedWindows::hold(const std::string& path, Hold how) {
    if (const Node* node = find(path)) {
        // One file can have several holds at once, and each call adds one. A path that is not
        // there is ignored.
        holds_.emplace(node->id, how);
    }
}

// Ends the image holds of running processes too, not only those placed by hold(), and clears the
// read-only marks.
void SimulatedWindows::letGo() {
    holds_.clear();
    for (auto& [id, data] : data_) {
        data.readOnly = false;
    }
}

bool SimulatedWindows::exists(const std::string& path) const {
    return find(path) != nullptr;
}

std::optional<std::string> SimulatedWindows::contents(const std::string& path) const {
    const Node* node = find(path);
    if (node == nullptr || node->folder) {
        return std::nullopt;
    }
    return data_.at(node->id).now;
}

FileId SimulatedWindows::idOf(const std::string& path) const {
    const Node* node = find(path);
    return node == nullptr ? FileId{} : FileId{kVolume, node->id};
}

// Goes to the live hive and the disk at once, as a journal already flushed, and is not counted as
// a change.
void SimulatedWindows::writeJournalText(Scope scope, const std::string& text) {
    registry(scope).journal = text;
    onDisk(scope).journal = text;
}

// ---------------------------------------------------------------------------
// Processes

void SimulatedWindows::beginRun() {
    // Counting restarts with each run, so the planned failure and the planned kill are numbered
    // from 1 within it. A handed-over process does not come through here, and its changes continue
    // the numbers of the run before it.
    changes_ = 0;
    handOverAfter_ = -1;
    log_.clear();
}

void SimulatedWindows::startProcess(FileId image) {
    image_ = image;
    // A new process is alive even if the last one was killed.
    dead_ = false;
    if (image.known()) {
        holds_.emplace(image.index, Hold::image);
    }
}

// Removes a single image hold: two uninstallers may run from the same file, and the other one
// still needs its hold. The loop must stop after the erase, which invalidates its iterator. If the
// file is gone, its holds went with it and nothing is found.
void SimulatedWindows::endProcess() {
    if (image_.known()) {
        const auto [first, last] = holds_.equal_range(image_.index);
        for (auto hold = first; hold != last; ++hold) {
            if (hold->second == Hold::image) {
                holds_.erase(hold);
                break;
            }
        }
    }
    image_ = {};
}

std::optional<Scope> SimulatedWindows::takeHandOver() {
    auto due = handOver_;
    // Emptied as it is taken, so one request starts one process.
    handOver_.reset();
    return due;
}

std::optional<std::string> SimulatedWindows::signInDue() const {
    return userKeys_.signIn;
}

// Clears the value only for the request that was served. If the run began at generation 3 and
// asked again, finishAtSignIn() raised it to 4, and the value stays for the next sign-in.
void SimulatedWindows::signInRan(int generation) {
    // Asked again meanwhile: the new request stays.
    if (generation == signInGeneration_) {
        userKeys_.signIn.reset();
        userDisk_.signIn.reset();
    }
}

void SimulatedWindows::restart() {
    // No process outlives a restart, so the holds go before the queue is worked through, and a
    // hand-over that had not run yet is lost.
    holds_.clear();
    handOver_.reset();
    image_ = {};
    dead_ = false;
    for (const std::string& path : restartQueue_) {
        const Node* node = find(path);
        if (node == nullptr) {
            continue;
        }
        if (!node->folder) {
            unlink(path);
        } else if (children(path).empty()) {
            unlink(path);
        }
    }
    restartQueue_.clear();
}

// Contents that were not flushed are lost; names are not, so files made, renamed or deleted stay
// so. With "abc" written over an empty file and no flush, Loss::zeroed leaves three zero bytes and
// the other case an empty file. Both hives return to their last flush.
void SimulatedWindows::powerCut(Loss loss) {
    dead_ = true;
    for (auto& [id, data] : data_) {
        if (data.now != data.onDisk) {
            data.now = loss == Loss::zeroed ? std::string(data.now.size(), '\0') : data.onDisk;
            // What is left is now what the disk holds, so a second cut changes nothing more.
            data.onDisk = data.now;
        }
    }
    userKeys_ = userDisk_;
    machineKeys_ = machineDisk_;
    restart();
}

// ---------------------------------------------------------------------------
// Changes, counted

bool SimulatedWindows::begin(const char* what, const std::string& path, Error& error) {
    // A killed process changes nothing more, and its attempts are neither counted nor logged. On
    // false the caller returns the error at once without calling made(); on true it must call
    // made() once, also when the change fails.
    if (dead_) {
        error = win32::accessDenied;
        return false;
    }
    ++changes_;
    log_.push_back(std::string(what) + " " + std::string(setup::nameOf(path)));
    // Windows says a path is not found only where it is not: a delete of
    // what is there never fails so.
    const bool unlikely =
        setup::isGone(failWith_) && find(path) != nullptr &&
        (std::string_view(what) == "delete" || std::string_view(what) == "remove-folder");
    // The planned failure leaves the machine as it was, yet goes through made(), so the check and
    // a kill set for the same number still happen. Where the error would be an unlikely one, the
    // change is carried out instead.
    if (changes_ == failAt_ && !unlikely) {
        error = failWith_;
        made(error);
        return false;
    }
    return true;
}

void SimulatedWindows::made(Error error) {
    // As the plug-in names its changes: a failed one with its error.
    if (error != win32::ok) {
        log_.back() += " (error " + std::to_string(error) + ")";
    }
    // Both sides of each file are checked after each change, so contents that would come to light
    // only after a power cut are reported as well.
    if (check_ != nullptr) {
        for (const auto& [name, node] : nodes_) {
            if (node.folder) {
                continue;
            }
            const Data& data = data_.at(node.id);
            for (const std::string* view : {&data.now, &data.onDisk}) {
                std::string problem = check_(*this, node.path, *view);
                if (!problem.empty()) {
                    violations_.push_back(problem + " (after " + log_.back() + ")");
                }
            }
        }
    }
    // The kill follows the change: with stopAfter_ at 2, the second change is done in full and the
    // third is refused by begin().
    if (changes_ == stopAfter_) {
        dead_ = true;
    }
}

// Why another program's hold refuses a change to the file: deleting it or
// renaming it, or replacing it.
Error SimulatedWindows::refusedBy(const Node& node, bool deleting) const {
    if (held(node.id, Hold::noDelete) || held(node.id, Hold::exclusive)) {
        return win32::sharingViolation;
    }
    // The file of a running program cannot be deleted or replaced but can be renamed, which lets
    // an uninstaller running in place be set aside.
    if (deleting && held(node.id, Hold::image)) {
        return win32::accessDenied;
    }
    return win32::ok;
}

bool SimulatedWindows::held(std::uint64_t id, Hold how) const {
    const auto [first, last] = holds_.equal_range(id);
    return std::any_of(first, last, [how](const auto& hold) { return hold.second == how; });
}

Error SimulatedWindows::fill(const std::string& path, const std::string& data) {
    Error error = win32::ok;
    if (!begin("write", path, error)) {
        return error;
    }
    if (const Node* node = find(path); node != nullptr && !node->folder) {
        // Changes the live side only; until flushFile() a power cut can take these bytes back.
        data_[node->id].now = data;
    } else {
        error = win32::fileNotFound;
    }
    made(error);
    return error;
}

Error SimulatedWindows::makeFile(const std::string& path, Scope) {
    Error error = win32::ok;
    if (!begin("make-file", path, error)) {
        return error;
    }
    if (!folderThere(setup::parentOf(path))) {
        error = win32::pathNotFound;
    } else if (find(path) != nullptr) {
        // Anything at the name refuses the call, a folder included, so an existing file is not
        // emptied.
        error = win32::fileExists;
    } else {
        add(path, false, newId());
    }
    made(error);
    return error;
}

Error SimulatedWindows::writeShortcut(const std::string& path, const std::string& program) {
    Error error = win32::ok;
    if (!begin("write-shortcut", path, error)) {
        return error;
    }
    if (const Node* node = find(path); node != nullptr && !node->folder) {
        // The prefix must stay the same as the one shortcutTarget() takes off. The file has to be
        // there already, as this does not create it.
        data_[node->id].now = "shortcut to " + program;
    } else {
        error = win32::fileNotFound;
    }
    made(error);
    return error;
}

Error SimulatedWindows::flushFile(const std::string& path) {
    Error error = win32::ok;
    if (!begin("flush", path, error)) {
        return error;
    }
    if (const Node* node = find(path); node != nullptr && !node->folder) {
        data_[node->id].onDisk = data_[node->id].now;
    } else {
        error = win32::fileNotFound;
    }
    made(error);
    return error;
}

Error SimulatedWindows::rename(const std::string& from, const std::string& to, bool replace) {
    Error error = win32::ok;
    // Logged under the new name, unlike a delete, which is logged under the name that goes.
    if (!begin("rename", to, error)) {
        return error;
    }
    const Node* source = find(from);
    const Node* target = find(to);
    // The first refusal in this chain decides. The branch with an empty body has its error set by
    // its own condition, and the later tests are reached only while that error is ok.
    if (source == nullptr) {
        error = folderThere(setup::parentOf(from)) ? win32::fileNotFound : win32::pathNotFound;
    } else if (!folderThere(setup::parentOf(to))) {
        error = win32::pathNotFound;
    } else if ((error = refusedBy(*source, false)) != win32::ok) {
    } else if (wineRenames_ && held(source->id, Hold::image)) {
        // With wineRenames_ set, a running program's file cannot be renamed either.
        error = win32::sharingViolation;
    } else if (target != nullptr && target->id != source->id) {
        if (!replace) {
            error = win32::alreadyExists;
        } else if (target->folder || data_.at(target->id).readOnly) {
            // Even with replace, a folder or a read-only file is not given up for the new one.
            error = win32::accessDenied;
        } else {
            error = refusedBy(*target, true);
        }
    }
    if (error == win32::ok) {
        // A copy, because the erasing below would leave source dangling. The tests are over by
        // now, so a refused rename leaves both names as they were.
        const Node moved = *source;
        if (target != nullptr) {
            unlink(to);
        }
        // A folder takes what it holds with it.
        std::vector<Node> below;
        // Names below a folder are stored in full and must be rewritten: moving C:\A to C:\B turns
        // C:\A\x\y into C:\B\x\y. They are gathered first, since the map changes in the second
        // loop.
        for (const auto& [name, node] : nodes_) {
            if (node.path != moved.path && isUnder(node.path, moved.path)) {
                below.push_back(node);
            }
        }
        nodes_.erase(key(moved.path));
        // The id goes along, and with it the data and the holds. The new name survives a power cut
        // at once, but contents not yet flushed are still lost, so a file has to be flushed to be
        // whole under it.
        add(to, moved.folder, moved.id);
        for (const Node& node : below) {
            nodes_.erase(key(node.path));
            add(setup::withoutEndSeparator(to) + node.path.substr(moved.path.size()), node.folder,
                node.id);
        }
    }
    made(error);
    return error;
}

Error SimulatedWindows::link(const std::string& existing, const std::string& name) {
    Error error = win32::ok;
    if (!begin("link", name, error)) {
        return error;
    }
    const Node* source = find(existing);
    if (source == nullptr || source->folder) {
        error = win32::fileNotFound;
    } else if (find(name) != nullptr) {
        error = win32::alreadyExists;
    } else if (!folderThere(setup::parentOf(name))) {
        error = win32::pathNotFound;
    } else {
        // A second name for the same id: writing through one shows through the other, and the data
        // lasts until both are gone.
        add(name, false, source->id);
    }
    made(error);
    return error;
}

Error SimulatedWindows::copyFile(const std::string& from, const std::string& to) {
    Error error = win32::ok;
    if (!begin("copy", to, error)) {
        return error;
    }
    const Node* source = find(from);
    if (source == nullptr || source->folder) {
        error = win32::fileNotFound;
    } else if (find(to) != nullptr) {
        error = win32::fileExists;
    } else {
        const Data copied = data_.at(source->id);
        // A new id, so the copy is independent of its source. Only the live side gets the bytes;
        // the copy needs a flush of its own to outlast a power cut, and the read-only mark is not
        // taken over.
        Node& node = add(to, false, newId());
        data_[node.id].now = copied.now;
        data_[node.id].product = copied.product;
    }
    made(error);
    return error;
}

Error SimulatedWindows::deleteFile(const std::string& path) {
    Error error = win32::ok;
    if (!begin("delete", path, error)) {
        return error;
    }
    const Node* node = find(path);
    if (node == nullptr) {
        error = win32::fileNotFound;
    } else if (node->folder) {
        error = win32::accessDenied;
    } else if ((error = refusedBy(*node, true)) == win32::ok) {
        // Takes this name only; the bytes live on if a hard link still leads to them.
        unlink(path);
    }
    made(error);
    return error;
}

Error SimulatedWindows::deleteAtRestart(const std::string& path) {
    Error error = win32::ok;
    if (!begin("delete-at-restart", path, error)) {
        return error;
    }
    if (!administrator_) {
        error = win32::accessDenied;
    } else {
        // The name is kept, not the file: whatever lies there at the restart is deleted. A new
        // file put at a queued name needs cancelDeleteAtRestart() first. Without administrator
        // rights nothing is queued.
        restartQueue_.push_back(path);
    }
    made(error);
    return error;
}

Error SimulatedWindows::cancelDeleteAtRestart(const std::string& path) {
    Error error = win32::ok;
    if (!begin("cancel-delete-at-restart", path, error)) {
        return error;
    }
    // Drops repeated requests for the name in one go, whatever their letter case. Finding none is
    // no error.
    std::erase_if(restartQueue_,
                  [&](const std::string& queued) { return key(queued) == key(path); });
    made(error);
    return error;
}

Error SimulatedWindows::makeFolder(const std::string& path, Scope, bool) {
    Error error = win32::ok;
    if (!begin("make-folder", path, error)) {
        return error;
    }
    if (find(path) != nullptr) {
        error = win32::alreadyExists;
    } else if (!folderThere(setup::parentOf(path))) {
        // Makes a single level; unlike putFolder(), it does not make missing parents.
        error = win32::pathNotFound;
    } else {
        add(path, true, newId());
    }
    made(error);
    return error;
}

Error SimulatedWindows::removeFolder(const std::string& path) {
    Error error = win32::ok;
    if (!begin("remove-folder", path, error)) {
        return error;
    }
    const Node* node = find(path);
    if (node == nullptr) {
        error = win32::fileNotFound;
    } else if (!node->folder) {
        error = win32::accessDenied;
    } else if (!node->link && !children(path).empty()) {
        // A link is let through whatever its target holds, since children() would list the target
        // while only the link itself is removed.
        error = win32::dirNotEmpty;
    } else if (holds_.contains(node->id)) {
        error = win32::sharingViolation;
    } else {
        unlink(path);
    }
    made(error);
    return error;
}

// ---------------------------------------------------------------------------
// The player's data

Error SimulatedWindows::holdFolder(const std::string& path) {
    another();
    const Node* node = find(path);
    if (dead_) {
        return win32::accessDenied;
    }
    if (node == nullptr) {
        return folderThere(setup::parentOf(path)) ? win32::fileNotFound : win32::pathNotFound;
    }
    // Asked before the folder test, which a link would pass. Holding a link would let the work
    // that follows reach into another folder.
    if (node->link) {
        return win32::reparsePoint;
    }
    if (!node->folder) {
        return win32::notAFolder;
    }
    heldFolders_.insert(at(path));
    return win32::ok;
}

Error SimulatedWindows::removeHeldFolder(const std::string& path) {
    another();
    Error error = win32::ok;
    // The hold ends here whatever comes next: after a failed removal the folder is no longer held,
    // and another program may swap it.
    const bool held = heldFolders_.erase(at(path)) != 0;
    if (!begin("remove-folder", path, error)) {
        return error;
    }
    if (!held) {
        // Recorded as a violation besides the error, so the mistake shows even if the engine goes
        // on after it.
        violations_.push_back("removed a folder it did not hold: " + path);
        error = win32::invalidFunction;
    } else if (!children(path).empty()) {
        error = win32::dirNotEmpty;
    } else {
        unlink(path);
    }
    made(error);
    return error;
}

void SimulatedWindows::letGoOfFolder(const std::string& path) {
    another();
    heldFolders_.erase(at(path));
}

Error SimulatedWindows::removeData(const std::string& path) {
    another();
    Error error = win32::ok;
    if (!begin("remove-data", path, error)) {
        return error;
    }
    const Node* node = find(path);
    if (node == nullptr) {
        error = folderThere(setup::parentOf(path)) ? win32::fileNotFound : win32::pathNotFound;
    } else if (node->folder && !node->link) {
        error = win32::accessDenied;
    } else if (node->link || (error = refusedBy(*node, true)) == win32::ok) {
        // The record made by putFile() goes together with the file. For a link only the link is
        // removed, and what it leads to stays.
        foreign_.erase(at(path));
        unlink(path);
    }
    made(error);
    return error;
}

Error SimulatedWindows::writeJournal(Scope scope, std::string_view text) {
    Error error = win32::ok;
    if (!begin("write-journal", "", error)) {
        return error;
    }
    // Only the live hive changes. The journal counts on the disk after flushRegistry(), so that
    // must come before the steps the journal is meant to undo.
    registry(scope).journal = std::string(text);
    made(error);
    return error;
}

Error SimulatedWindows::flushRegistry(Scope scope) {
    Error error = win32::ok;
    if (!begin("flush-registry", "", error)) {
        return error;
    }
    // The whole hive of the scope is flushed, so entry changes made since the last flush reach the
    // disk together with the journal.
    onDisk(scope) = registry(scope);
    made(error);
    return error;
}

// As the plug-in does: the key goes, the hive is flushed.
Error SimulatedWindows::deleteJournal(Scope scope) {
    Error error = win32::ok;
    if (!begin("delete-journal", "", error)) {
        return error;
    }
    Registry& keys = registry(scope);
    keys.journal.reset();
    // The copy of the entry goes with the journal; after this restoreEntry() finds nothing to
    // restore and fails with fileNotFound.
    keys.entryCopy.reset();
    onDisk(scope) = keys;
    made(error);
    return error;
}

Error SimulatedWindows::copyEntry(Scope scope) {
    Error error = win32::ok;
    if (!begin("copy-entry", "", error)) {
        return error;
    }
    Registry& keys = registry(scope);
    if (!keys.entry) {
        error = win32::fileNotFound;
    } else {
        keys.entryCopy = keys.entry;
    }
    made(error);
    return error;
}

bool SimulatedWindows::hasEntryCopy(Scope scope) {
    return !dead_ && registry(scope).entryCopy.has_value();
}

Error SimulatedWindows::restoreEntry(Scope scope) {
    Error error = win32::ok;
    if (!begin("restore-entry", "", error)) {
        return error;
    }
    Registry& keys = registry(scope);
    if (!keys.entryCopy) {
        error = win32::fileNotFound;
    } else {
        // The copy stays, so a restore cut short can be done again.
        keys.entry = keys.entryCopy;
    }
    made(error);
    return error;
}

Error SimulatedWindows::deleteEntryCopy(Scope scope) {
    Error error = win32::ok;
    if (!begin("delete-entry-copy", "", error)) {
        return error;
    }
    registry(scope).entryCopy.reset();
    made(error);
    return error;
}

Error SimulatedWindows::writeEntry(Scope scope, const std::vector<setup::EntryValue>& values,
                                   bool whole) {
    Error error = win32::ok;
    if (!begin("write-entry", "", error)) {
        return error;
    }
    Registry& keys = registry(scope);
    // With whole set, values not in the list disappear; otherwise the list is merged into what is
    // there. Removing a value that is absent does nothing.
    if (whole || !keys.entry) {
        keys.entry = Values{};
    }
    for (const setup::EntryValue& value : values) {
        if (value.type == setup::EntryValue::Type::remove) {
            keys.entry->values.erase(value.name);
        } else {
            keys.entry->values[value.name] = value;
        }
    }
    made(error);
    return error;
}

Error SimulatedWindows::removeEntry(Scope scope) {
    Error error = win32::ok;
    if (!begin("remove-entry", "", error)) {
        return error;
    }
    registry(scope).entry.reset();
    made(error);
    return error;
}

Error SimulatedWindows::removeOldEntryCopy(Scope scope) {
    Error error = win32::ok;
    if (!begin("remove-old-entry-copy", "", error)) {
        return error;
    }
    registry(scope).oldEntryCopy = false;
    made(error);
    return error;
}

bool SimulatedWindows::takeLock(Scope) {
    // A living process gets the lock at once; nothing here competes for it.
    return !dead_;
}

bool SimulatedWindows::handOver(Scope scope, const std::string&) {
    Error error = win32::ok;
    if (!begin("hand-over", "", error)) {
        return false;
    }
    // Only noted here; the copy runs once this process has ended and the request is taken. A kill
    // planned for this very change still returns true and leaves the request standing.
    handOver_ = scope;
    made(error);
    return true;
}

// As the plug-in does: the copy is written and flushed, then the value
// that runs it at the next sign-in, and the hive is flushed.
Error SimulatedWindows::finishAtSignIn(Scope scope, const std::string& copy) {
    Error error = win32::ok;
    if (!begin("finish-at-sign-in", copy, error)) {
        return error;
    }
    // Only the player's own scope can ask for this; the other is refused before a file is written.
    if (scope != Scope::user) {
        error = win32::accessDenied;
    } else {
        if (find(copy) == nullptr) {
            if (!folderThere(setup::parentOf(copy))) {
                error = win32::pathNotFound;
            } else {
                Node& node = add(copy, false, newId());
                // Both sides are set, as for a flushed file. A copy already at the path is kept as
                // it is.
                data_[node.id].now = data_[node.id].onDisk = "the plug-in";
            }
        }
        if (error == win32::ok) {
            // Live and disk together, but only this value: other changes to the hive wait for
            // their own flush.
            userKeys_.signIn = copy;
            userDisk_.signIn = copy;
            ++signInGeneration_;
        }
    }
    made(error);
    return error;
}

std::optional<std::string> SimulatedWindows::runsAtSignIn(Scope scope) {
    return dead_ ? std::nullopt : registry(scope).signIn;
}

Error SimulatedWindows::forgetSignIn(Scope scope) {
    Error error = win32::ok;
    if (!begin("forget-sign-in", "", error)) {
        return error;
    }
    registry(scope).signIn.reset();
    onDisk(scope).signIn.reset();
    // Raised here too, so a sign-in run that began earlier does not clear a request made after
    // this.
    ++signInGeneration_;
    made(error);
    return error;
}

std::string SimulatedWindows::temporaryFolder() {
    return std::string(kLocal) + "\\Temp";
}

// ---------------------------------------------------------------------------
// The facts

std::string SimulatedWindows::hashOf(const std::string& data) {
    // A plain 64-bit hash that mixes in one byte at a time and wraps on overflow, written as 16
    // hex digits. It stands in for SHA-256 in sha256(), so both sides of a comparison must come
    // from here.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : data) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::uint32_t SimulatedWindows::randomNumber() {
    // The sequence depends only on the start value, so a run can be repeated exactly. The low
    // eight bits are dropped because they repeat soonest in a generator of this kind.
    random_ = random_ * 1103515245u + 12345u;
    return random_ >> 8;
}

std::string SimulatedWindows::startMenuOf(Scope scope) {
    return scope == Scope::all ? "C:\\ProgramData\\Start Menu"
                               : std::string(kPlayer) + "\\Start Menu";
}

std::string SimulatedWindows::desktopOf(Scope scope) {
    return scope == Scope::all ? "C:\\Users\\Public\\Desktop" : std::string(kPlayer) + "\\Desktop";
}

std::string SimulatedWindows::startMenuFolder(Scope scope) {
    return startMenuOf(scope);
}

std::string SimulatedWindows::desktopFolder(Scope scope) {
    return desktopOf(scope);
}

bool SimulatedWindows::samePath(std::string_view a, std::string_view b) {
    // Links are not followed, so a link and its target count as different paths.
    return key(a) == key(b);
}

FileStatus SimulatedWindows::status(const std::string& path) {
    another();
    FileStatus status;
    if (dead_) {
        // A killed process sees an unreadable file, not an absent one; an absent one gives the
        // default status below.
        status.kind = FileStatus::Kind::unreadable;
        status.error = win32::accessDenied;
        return status;
    }
    const Node* node = find(path);
    if (node == nullptr) {
        return status;
    }
    // The link is asked for first because it is marked as a folder too.
    status.kind = node->link     ? FileStatus::Kind::link
                  : node->folder ? FileStatus::Kind::folder
                                 : FileStatus::Kind::file;
    status.id = {kVolume, node->id};
    if (!node->folder) {
        status.size = data_.at(node->id).now.size();
        status.readOnly = data_.at(node->id).readOnly;
    }
    return status;
}

Error SimulatedWindows::listFolder(const std::string& folder, std::vector<std::string>& names) {
    another();
    // Cleared before the tests, so a failed call does not leave names from an earlier listing.
    names.clear();
    if (dead_) {
        return win32::accessDenied;
    }
    if (!folderThere(folder)) {
        return win32::pathNotFound;
    }
    for (const Node* node : children(folder)) {
        names.emplace_back(setup::nameOf(node->path));
    }
    return win32::ok;
}

std::string SimulatedWindows::sha256(const std::string& path) {
    const auto data = contents(path);
    return data && !dead_ ? hashOf(*data) : "";
}

std::optional<std::string> SimulatedWindows::readFile(const std::string& path, std::size_t largest,
                                                      Error& error) {
    error = win32::ok;
    const Node* node = find(path);
    if (dead_ || node == nullptr || node->folder) {
        error = win32::fileNotFound;
        return std::nullopt;
    }
    if (held(node->id, Hold::exclusive)) {
        error = win32::sharingViolation;
        return std::nullopt;
    }
    const std::string& data = data_.at(node->id).now;
    // Too large is told apart from a failure: there is no text, but the error stays ok.
    if (data.size() > largest) {
        return std::nullopt;
    }
    return data;
}

std::string SimulatedWindows::shortcutTarget(const std::string& path) {
    constexpr std::string_view kPrefix = "shortcut to ";
    const auto data = contents(path);
    if (!data || !data->starts_with(kPrefix)) {
        return {};
    }
    return data->substr(kPrefix.size());
}

std::string SimulatedWindows::productOf(const std::string& path) {
    const Node* node = find(path);
    if (node == nullptr || node->folder) {
        return {};
    }
    const std::string& data = data_.at(node->id).now;
    // The programs of a release say whose they are in their bytes here.
    return data.find("Tarsel Oduvan") != std::string::npos ? "Tarsel Oduvan" : "";
}

setup::Entry SimulatedWindows::readEntry(Scope scope) {
    setup::Entry entry;
    const auto& values = registry(scope).entry;
    if (!values) {
        return entry;
    }
    // Null for a value the entry does not have, which leaves that field of the result at its
    // default.
    const auto value = [&](const char* name) -> const setup::EntryValue* {
        const auto found = values->values.find(name);
        return found == values->values.end() ? nullptr : &found->second;
    };
    entry.exists = true;
    if (const auto* folder = value("InstallLocation")) {
        entry.folder = folder->text;
    }
    if (!entry.folder.empty()) {
        const Node* game = find(setup::childOf(entry.folder, setup::kGame));
        entry.gameExists = game != nullptr && !game->folder;
    }
    if (const auto* count = value("CreatedFolders")) {
        entry.createdFolders = count->number;
    }
    if (const auto* desktop = value("DesktopShortcut")) {
        entry.desktopShortcut = desktop->number;
    }
    if (const auto* written = value("ServerFileWritten")) {
        entry.serverFileWritten = written->text;
    }
    return entry;
}

setup::Machine SimulatedWindows::readMachine(bool silent) {
    setup::Machine machine;
    machine.silent = silent;
    machine.administrator = administrator_;
    machine.account = std::string(kAccount);
    machine.playerFolder = std::string(kLocal) + "\\Programs\\Tarsel Oduvan";
    machine.everyUsersFolder = std::string(kProgramFiles) + "\\Tarsel Oduvan";
    machine.user = readEntry(Scope::user);
    machine.all = readEntry(Scope::all);
    return machine;
}

// As Windows gives them: the player's profile is the player's, the rest
// the administrators', every user reading.
setup::FolderSecurity SimulatedWindows::securityOf(const std::string& path) const {
    setup::FolderSecurity security;
    // An owner set for a path replaces the whole default list there, and only at that exact path:
    // what lies below keeps the defaults.
    if (const auto owner = owners_.find(at(path)); owner != owners_.end()) {
        security.owner = owner->second;
        security.aces = {allow(setup::kSystem, kFullControl), allow(owner->second, kFullControl)};
        return security;
    }
    if (isUnder(path, kPlayer)) {
        security.owner = std::string(kAccount);
        security.aces = {allow(setup::kSystem, kFullControl),
                         allow(setup::kAdministrators, kFullControl),
                         allow(kAccount, kFullControl)};
    } else {
        security.owner = std::string(setup::kAdministrators);
        security.aces = {allow(setup::kSystem, kFullControl),
                         allow(setup::kAdministrators, kFullControl),
                         allow(kUsersGroup, kReadAndExecute)};
    }
    return security;
}

// Whether the file can be opened to be replaced, as the plug-in asks.
setup::Replaceable SimulatedWindows::replaceable(const std::string& path) const {
    using State = setup::Replaceable::State;
    const Node* node = find(path);
    if (node == nullptr) {
        return {State::absent, 0};
    }
    // Read-only is reported before a hold, so a file that is both shows as read-only until the
    // mark is cleared.
    if (data_.at(node->id).readOnly) {
        return {State::readOnly, win32::accessDenied};
    }
    if (held(node->id, Hold::image) || held(node->id, Hold::noDelete) ||
        held(node->id, Hold::exclusive)) {
        return {State::inUse, win32::sharingViolation};
    }
    return {State::replaceable, 0};
}

setup::Place SimulatedWindows::readPlace(Scope scope, const std::string& folder) {
    setup::Place place;
    // Levels that do not exist yet are listed as well, with their default kind and no security.
    for (const std::string& level : setup::foldersUpToRoot(folder)) {
        setup::Level& at = place.levels.emplace_back();
        at.path = level;
        if (const Node* node = find(level)) {
            at.kind = node->folder ? setup::Level::Kind::folder : setup::Level::Kind::file;
            at.security = securityOf(level);
        }
    }
    place.drive.storage.queried = true;
    place.drive.storage.busType = 0xB; // SATA
    if (folderThere(folder)) {
        for (const Node* node : children(folder)) {
            setup::Item& item = place.contents.emplace_back();
            item.name = std::string(setup::nameOf(node->path));
            item.folder = node->folder;
            item.security = securityOf(node->path);
        }
    }
    const std::string game = setup::childOf(folder, setup::kGame);
    const std::string uninstaller = setup::childOf(folder, setup::kUninstaller);
    const std::string serverFile = setup::childOf(folder, setup::kServerFile);
    const auto isFile = [&](const std::string& path) {
        const Node* node = find(path);
        return node != nullptr && !node->folder;
    };
    place.gameExists = isFile(game);
    place.uninstallerExists = isFile(uninstaller);
    if (place.uninstallerExists) {
        place.uninstallerProduct = productOf(uninstaller);
    }
    place.game = replaceable(game);
    place.uninstaller = replaceable(uninstaller);
    place.serverFileReplaceable = replaceable(serverFile);
    place.serverFileExists = isFile(serverFile);
    // A server file above the limit leaves serverFile empty with the error at ok, as readFile()
    // reports it.
    if (place.serverFileExists) {
        Error error = win32::ok;
        place.serverFile = readFile(serverFile, setup::kLargestServerFile, error);
        place.serverFileError = error;
    }
    for (auto [shortcut, where] : {std::pair{&place.startMenu, startMenuFolder(scope)},
                                   std::pair{&place.desktop, desktopFolder(scope)}}) {
        shortcut->path = setup::childOf(where, setup::kShortcutName);
        shortcut->exists = isFile(shortcut->path);
        if (shortcut->exists) {
            shortcut->target = shortcutTarget(shortcut->path);
        }
        shortcut->file = replaceable(shortcut->path);
        // The shortcut's folder may be missing, so the owner comes from the first folder on the
        // way up that is there.
        shortcut->folderOwner = ownerOfNearest(where);
    }
    return place;
}

std::optional<std::string> SimulatedWindows::ownerOfNearest(const std::string& folder) {
    another();
    for (const std::string& level : setup::foldersUpToRoot(folder)) {
        if (folderThere(level)) {
            return securityOf(level).owner;
        }
    }
    return std::nullopt;
}

std::optional<std::string> SimulatedWindows::readJournal(Scope scope, Error& error) {
    error = win32::ok;
    // A killed process reads no journal, and the error stays ok, just as when there is none.
    if (dead_) {
        return std::nullopt;
    }
    return registry(scope).journal;
}

// ---------------------------------------------------------------------------
// The machine as text

std::string SimulatedWindows::snapshot() const {
    // Describes the live state for comparison. Ids, holds and the disk side are left out, and a
    // journal or a copied entry shows only that it is there, so two machines can give the same
    // text and still differ in these.
    std::string out;
    for (const auto& [name, node] : nodes_) {
        if (node.link) {
            out += "link " + node.path + " -> " + node.target + "\n";
            continue;
        }
        if (node.folder) {
            out += "folder " + node.path + "\n";
            continue;
        }
        const Data& data = data_.at(node.id);
        out += "file " + node.path + "\t" + hashOf(data.now) + (data.readOnly ? " read-only" : "") +
               "\n";
    }
    for (const Scope scope : {Scope::user, Scope::all}) {
        const Registry& keys = registry(scope);
        const std::string root = scope == Scope::all ? "HKLM" : "HKCU";
        if (keys.entry) {
            for (const auto& [name, value] : keys.entry->values) {
                out += root + " entry " + name + "=" + value.text + "#" +
                       std::to_string(value.number) + "\n";
            }
        }
        if (keys.entryCopy) {
            out += root + " entry copy\n";
        }
        if (keys.journal) {
            out += root + " journal\n";
        }
        if (keys.signIn) {
            out += root + " at sign-in " + *keys.signIn + "\n";
        }
    }
    return out;
}

} // namespace simulation
