// The stop test's build of the plug-in (TARSEL_SETUP_TEST_BUILD, the Windows
// build's stop-test/TarselSetup.dll): what the tests under Wine need of
// setup that Wine cannot give. It ends a run dead at any change it makes,
// holds files open as other programs would, and stands in for what Windows
// would show where Wine shows something else. Each is asked for through an
// environment variable, and the release's plug-in is built without any of
// it: there, each of these functions does nothing, or says so.
#pragma once

#include "installer/engine/facts.hpp"

#include <string>
#include <string_view>

namespace plugin {

// A point where a change has just been made, named for what it was.
void faultPoint(std::string_view change);

// The run is about to write its journal.
void beforeFirstJournal();

// A file has just taken the name `path`, or the file `existing` a second
// name `name`: either may be held open, as a scanner, an indexer or the
// game itself would.
void renamed(const std::wstring& path);
void linked(const std::wstring& existing, const std::wstring& name);

// The run is the copy that finishes an uninstall run in place, whose points
// are counted apart.
void countingHandOver();

// Wine reports the account running it as the owner of every file of the
// prefix: a folder an elevated administrator made, Program Files among
// them, reads as one that administrator's own unelevated programs could
// change. The facts of an install for every user may read such files as
// Windows shows them, owned by Administrators. (A player's own folders,
// which setup makes owned by the player, read as they are.)
void asWindowsShowsOwners(setup::Place& place, setup::Scope scope, const std::string& account);

// Wine gives every program administrator rights: a run may be shown
// without them unless it was started for them.
bool rightsWithheld();

// Wine deletes a file another program runs from; Windows refuses to, but
// lets it be renamed. A deletion may be refused so.
bool deletionRefused(const std::wstring& path);

} // namespace plugin
