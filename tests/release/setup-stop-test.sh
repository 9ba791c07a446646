#!/usr/bin/env bash
# Setup as its journal keeps the install whole, under Wine, with the test
# build of the setup program (releases/test-b), whose plug-in can end a run
# dead at any change it makes, or hold the files it puts in place. Every
# sequence of stops is the simulation's to check (tests/simulation); here,
# what the Win32 edge adds:
#  - each primitive call of the plug-in does, under Wine, what the engine
#    and the simulated machine take it to do (tests/e2e/helpers/system_calls);
#  - an update of release a by it, and its uninstall, make the very calls
#    into Windows that the engine makes on the simulated machine
#    (TARSEL_SETUP_CHANGES lists those);
#  - stopped after a change of each kind they make
#    (tests/e2e/helpers/setup_stops): the game at its name is always the old
#    file or the new one, whole; the next run ends with 0 and leaves the
#    install an update never stopped leaves; the uninstall then leaves
#    nothing;
#  - an update that fails (the Start menu's folder is a file) while another
#    program holds the new game open, letting others delete it and not: its
#    exit status and its words match the state it leaves, and the next run
#    puts back what it could not;
#  - the old game started again as an update ends: its old file waits, in
#    the journal, for the next run, which deletes it;
#  - each new file is flushed to disk before it takes its name, as Wine's
#    relay trace of the calls to kernel32 shows (TARSEL_RELAY_RENAMES).
#   setup-stop-test.sh <scratch folder> <releases folder> <Windows build folder>
set -euo pipefail
scratch=$1 releases=$2 windows_build=$3
here=$(cd "$(dirname "$0")" && pwd)
# Runs this script again inside Wine's virtual display, the first time.
# shellcheck source=setup-session.sh
. "$here/setup-session.sh"

install_unix=$(unix "$default_install")
# Whether the player's journal is there: a run left something to finish.
has_journal() {
  "$wine" reg query 'HKCU\Software\TarselOduvan\Setup' >/dev/null 2>&1
}
left_aside() { # folder: the files of setup's own temporary names in it
  find "$1" -maxdepth 1 -name 'tar*.tmp' -printf '%f\n'
}

echo "== each primitive call of the plug-in, as Windows answers it"
status=0
# A link to a folder outside the player's data, as Wine makes one of a Unix
# symbolic link.
links=$(unix 'C:\system-calls-links')
mkdir -p "$links/outside"
echo kept >"$links/outside/kept.txt"
ln -sfn "$links/outside" "$links/to-folder"
# And the player's lock's name, a link to a file of theirs.
lock_link="$(unix "$(folder local-app-data)")/Tarsel Oduvan setup.lock"
ln -sfn "$links/outside/kept.txt" "$lock_link"
"$wine" "$helpers/system_calls.exe" 'C:\system-calls' 'C:\system-calls-links' | tr -d '\r' >"$scratch/calls.txt" || status=$?
rm -f "$lock_link"
[ "$status" -eq 0 ] || { cat "$scratch/calls.txt" >&2; fail "the primitive calls' checks ended with $status"; }
tail -n 1 "$scratch/calls.txt"

echo "== stopped dead after a change of each kind"
status=0
"$wine" "$helpers/setup_stops.exe" "$(windows_path "$releases/a/Tarsel-Oduvan-Setup.exe")" \
  "$(windows_path "$releases/test-b/Tarsel-Oduvan-Setup.exe")" "$(windows_path "$scratch")" |
  tr -d '\r' >"$scratch/stops.txt" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/stops.txt" >&2; fail "the stop test ended with $status"; }
head -n 1 "$scratch/stops.txt"
grep -c 'stopped after change' "$scratch/stops.txt" | sed 's/$/ stops, each recovered/'

echo "== the plug-in makes the calls the engine makes on the simulated machine"
for run in update uninstall; do
  sed -E 's/^(setup|hand-over) [0-9]+ /\1 /; s/tar[0-9a-f]{6}\.tmp/tar*.tmp/g' \
    "$scratch/$run-points.txt" | tr -d '\r' >"$scratch/$run.under-wine"
  "$TARSEL_SETUP_CHANGES" "$run" >"$scratch/$run.simulated"
  diff "$scratch/$run.simulated" "$scratch/$run.under-wine" >&2 ||
    fail "the $run under Wine made other calls than on the simulated machine (< simulated, > Wine)"
  echo "  $run: $(wc -l <"$scratch/$run.simulated") calls, the same"
done

echo "== an update that fails while another program holds the new game open"
programs_unix=$(readlink -f "$(unix "$(folder programs)")")
for hold in Tarsel-PC.exe Tarsel-PC.exe:delete; do
  install_setup a
  old_sha=$(entry_value LauncherSHA256)
  # The Start menu's folder is a file: the update fails at its shortcut, once
  # the new game has its name.
  rm "$(unix "$start_menu_shortcut")"
  mv "$programs_unix" "$programs_unix.saved"
  : >"$programs_unix"
  before=$(snapshot)
  status=0
  TARSEL_SETUP_HOLD=$hold run_setup test-b || status=$?
  case $status in
    11)
      # All put back, and said so.
      grep -qF "đã trả lại mọi thứ như cũ" "$said" || { cat "$said" >&2; fail "a full put-back said otherwise"; }
      expect_unchanged "$before" "an update put back whole"
      ;;
    21)
      # The new game stays whole at its name, the old one under its second
      # name, and the words say which and where.
      cmp -s "$install_unix/Tarsel-PC.exe" "$releases/test-b/Tarsel-PC.exe" ||
        fail "held ($hold): Tarsel-PC.exe is not the new game, whole"
      aside=$(left_aside "$install_unix")
      [ -n "$aside" ] || fail "held ($hold): the old game's second name is gone"
      grep -qF "chưa trả lại được mọi thứ như cũ" "$said" && grep -qF "vẫn là bản mới" "$said" &&
        grep -qF "$aside" "$said" || { cat "$said" >&2; fail "held ($hold): the words do not match the state"; }
      grep -qF "đã trả lại mọi thứ như cũ" "$said" && fail "held ($hold): it said all was put back"
      [ "$(entry_value LauncherSHA256)" = "$old_sha" ] || fail "held ($hold): the entry was not put back"
      has_journal || fail "held ($hold): no journal is left for the next run"
      ;;
    *) cat "$said" >&2; fail "held ($hold): the failed update ended with $status" ;;
  esac
  echo "  held ($hold): exit $status: $(head -c 200 "$said")"
  rm "$programs_unix"
  mv "$programs_unix.saved" "$programs_unix"
  # The holder has ended with the run: the next run puts the old game back
  # first, then does its own work.
  install_setup a
  cmp -s "$install_unix/Tarsel-PC.exe" "$releases/a/Tarsel-PC.exe" || fail "the next run did not put the old game back"
  [ -z "$(left_aside "$install_unix")" ] || fail "the next run left $(left_aside "$install_unix")"
  ! has_journal || fail "the next run left its journal"
  quiet_uninstall
  wait_until_gone "$install_unix"
done

echo "== the old game started again as an update ends"
install_setup a
TARSEL_SETUP_HOLD_OLD=Tarsel-PC.exe install_setup test-b
aside=$(left_aside "$install_unix")
[ -n "$aside" ] || fail "the old game, held open, was deleted all the same"
has_journal || fail "the old game's file waits for no run"
install_setup test-b
[ -z "$(left_aside "$install_unix")" ] || fail "the next run left the old game's file: $(left_aside "$install_unix")"
! has_journal || fail "the next run left its journal"
quiet_uninstall
wait_until_gone "$install_unix"

echo "== each new file is flushed before it takes its name"
"$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'kernel32.CreateFileW;kernel32.FlushFileBuffers;kernel32.CloseHandle;kernel32.MoveFileExW' /f >/dev/null 2>&1
for release in a b; do
  WINEDEBUG=+pid,+relay "$wine" "$helpers/installed_app.exe" --run \
    "\"$(windows_path "$releases/$release/Tarsel-Oduvan-Setup.exe")\" /S" 2>"$scratch/relay-$release.txt" ||
    fail "setup $release, traced, ended with $?"
done
"$wine" reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1
cat "$scratch"/relay-*.txt | "$TARSEL_RELAY_RENAMES" /dev/stdin >"$scratch/renames.txt"
# A new install's five files and shortcuts, and an update's three files.
for name in Tarsel-PC.exe Uninstall.exe server.txt; do
  [ "$(grep -c -- "-> .*\\\\$name flushed\$" "$scratch/renames.txt")" = 2 ] ||
    { cat "$scratch/renames.txt" >&2; fail "$name did not take its name flushed, twice"; }
done
[ "$(grep -c -- '-> .*\\Tarsel Oduvan.lnk flushed$' "$scratch/renames.txt")" = 2 ] ||
  { cat "$scratch/renames.txt" >&2; fail "the shortcuts did not take their names flushed"; }
# Folders are made under names of setup's own and renamed too: they have no
# bytes to flush.
while IFS= read -r line; do
  target=${line#* -> }
  target=${target% not-flushed}
  [ -d "$(unix "$target")" ] || fail "a new file took its name unflushed: $line"
done < <(grep -- 'not-flushed' "$scratch/renames.txt" | grep -- '\.tmp -> ' || true)
quiet_uninstall
wait_until_gone "$install_unix"
echo "setup stops: all checks passed"
