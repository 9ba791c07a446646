#!/usr/bin/env bash
# The release command's folders are the folders their paths lead to, and a
# build folder serves one run at a time. Two runs for different hosts, each
# with --out a symbolic link to a web folder that holds an earlier release
# (one written with a trailing slash, one without) and with one build
# folder named in two ways (one through a link):
#  - while the build folder is locked, as a run in progress locks it, each
#    says that it waits, and waits; then each writes a release with its own
#    host's exe; while a web folder is locked, as a run with another build
#    folder locks it to replace what it holds, the run that writes there
#    says that it waits, and leaves it as it was until the lock goes;
#  - each release replaces what its web folder held, and the links stay as
#    they were, leading to the new releases; the build folder behind its
#    link is the one built in; the web folders themselves stay, one with
#    another owner and its own rights, one a file system mounted there;
#  - a run killed as it starts to build leaves its staging folder beside its
#    web folder; the next run to that folder removes it, and says so, and
#    leaves a folder of someone else's of a name like it;
#  - before anything is built or deleted, it refuses folders inside each
#    other, keys or a server file in the build folder, empty values, line
#    breaks, paths a signing shell would run, a server file that is a pipe,
#    and paths that lead to no folder, and never prints a secret.
#   release-folders-test.sh <scratch folder>
set -euo pipefail
scratch=$1
repository=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../common/say-what-failed.sh
. "$repository/tests/common/say-what-failed.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
scratch=$(pwd -P)

fail() { echo "FAILED: $*" >&2; exit 1; }
expect_release_of() { # folder, host: a whole release whose exe has that host built in
  local listing
  listing=$(cd "$1" && ls -A | paste -sd' ' -)
  [ "$listing" = "HUONG-DAN.txt SHA256SUMS SIGNATURE.txt Tarsel-Oduvan-Setup.exe Tarsel-PC.exe server.txt.example" ] ||
    fail "$1 holds: $listing"
  (cd "$1" && sha256sum --quiet -c SHA256SUMS) || fail "checksums of $1 do not match"
  grep -qa "https://$2/play" "$1/Tarsel-PC.exe" || fail "the exe in $1 is not built for $2"
  grep -qxF "https://$2/play" "$1/server.txt.example" || fail "$1 is not a release for $2"
}
# Waits for a run started in the background, and fails with its log unless
# it ended with 0.
expect_success() { # process id, log name
  local status=0
  wait "$1" || status=$?
  [ "$status" -eq 0 ] || { cat "$2.log" >&2; fail "$2 ended with $status"; }
}

echo "== refused before anything is built or deleted"
# Outside the repository, whose keys are refused for that reason first.
outside=$(mktemp -d /tmp/release-refusals.XXXXXX)
trap 'rm -rf "$outside"' EXIT
cd "$outside"
mkdir -p marked/earlier keys "web three"
echo "Made by scripts/release.sh" >marked/.tarsel-release-build
echo "kept" >marked/earlier/notes.txt
echo "not a key" >keys/publisher.p12
echo "not a key" >marked/publisher.p12
echo "https://a.example/" >marked/server.txt
echo "a file" >a-file
ln -s loop-b loop-a
ln -s loop-a loop-b
secret="-----BEGIN PRIVATE KEY----- secret-body-$RANDOM"
refuse() { # what the message says, options after --host...
  local says=$1 status=0
  shift
  printf 'https://b.example/\n' | "$repository/scripts/release.sh" --host x.example "$@" \
    >refused.log 2>&1 || status=$?
  [ "$status" -eq 2 ] || { cat refused.log >&2; fail "release.sh $* ended with $status, not 2"; }
  grep -qF -- "$says" refused.log || { cat refused.log >&2; fail "release.sh $* did not say '$says'"; }
  ! grep -qF "secret-body" refused.log || fail "release.sh printed the key it was given"
}
# Each row: what the message says, then the options after --host, split at ";".
refusals=(
  "neither inside the other;--build;marked;--out;marked/earlier"
  "neither inside the other;--out;web three;--build;web three/build"
  "neither inside the other;--out;marked;--build;marked"
  "inside the build folder;--build;marked;--pkcs12;marked/publisher.p12"
  "inside the build folder;--build;marked;--server-file;marked/server.txt"
  "inside the build folder;--build;marked;--cert;marked/server.txt;--key;keys/publisher.p12"
  "cannot be made with a path holding;--build;marked;--out;inj\`touch PWNED\`;--pkcs12;keys/publisher.p12"
  "cannot be made with a path holding;--build;marked;--out;web \${NSIS_VERSION}"
  "cannot be made with a path holding;--build;marked;--server-file;a \"quoted\" name.txt"
  "is not a file that can be read;--build;marked;--server-file;/dev/stdin"
  "leads to no folder;--build;marked;--out;loop-a"
  "cannot be made with a path holding;--build;marked;--out;web*"
  "cannot be made with a path holding;--build;marked;--out;O'Brien's release;--pkcs12;keys/publisher.p12"
  "which is not a folder;--build;marked;--out;a-file/release"
)
for row in "${refusals[@]}"; do
  IFS=';' read -r -a fields <<<"$row"
  refuse "${fields[@]}"
done
refuse "was given an empty value" --build marked --pkcs12 ""
refuse "holds a line break" --build marked --out "web three"$'\n'
refuse "cannot read the file given to --key" --build marked --cert a-file --key "$secret"
refuse "--timestamp must be the http:// or https:// URL" --build marked --pkcs12 keys/publisher.p12 \
  --timestamp "https://publisher:secret-body/and-more@ts.example/"
# The step that makes the setup program, called by hand: a name that makensis
# would expand, or that its signing shell would run.
for row in 'cannot make setup with;out/setup$(touch PWNED).exe' 'cannot sign with;out/setup`touch PWNED`.exe'; do
  status=0
  "$repository/scripts/make-setup.sh" --sign marked a-file "${row#*;}" >refused.log 2>&1 || status=$?
  [ "$status" -eq 2 ] && grep -qF -- "${row%%;*}" refused.log ||
    { cat refused.log >&2; fail "make-setup.sh ${row#*;} ended with $status"; }
done
[ "$(cat marked/earlier/notes.txt)" = kept ] || fail "a refused run deleted what the build folder held"
[ -f marked/publisher.p12 ] && [ -f marked/server.txt ] || fail "a refused run deleted a file it was given"
[ ! -e PWNED ] || fail "a path ran as a command"
[ "$(ls -A "web three")" = "" ] || fail "a refused run wrote into web three"
cd "$scratch"
rm -rf "$outside"
trap - EXIT

echo "== two runs, through links, waiting for one build folder"
mkdir build "web one" "web two"
# One web folder belongs to another account, with rights of its own; one
# is a file system mounted there. Each stays, and only what it holds is
# replaced.
chown nobody:nogroup "web one"
chmod 2750 "web one"
mount -t tmpfs -o size=16m tmpfs "web two" ||
  fail "cannot mount a tmpfs here, which this test needs for a web folder"
web_one_before=$(stat -c '%U:%G %a %i' "web one")
# An earlier release, exactly as the command lists and checks one: its own
# files, each with its checksum.
for web in "web one" "web two"; do
  for file in HUONG-DAN.txt SIGNATURE.txt Tarsel-Oduvan-Setup.exe Tarsel-PC.exe server.txt.example; do
    echo "an earlier release's $file" >"$web/$file"
  done
  (cd "$web" && sha256sum -- * >SHA256SUMS)
done
web_one_earlier=$(cd "web one" && sha256sum -- *)
ln -s "web one" "link one"
ln -s "$scratch/web two" "link two"
ln -s build "build link"
# A failed check ends the lock holders and the runs too.
running=()
trap 'kill ${running[@]+"${running[@]}"} 2>/dev/null || true; umount -l "$scratch/web two" 2>/dev/null || true' EXIT
# A folder locked, as a run in progress locks it, by a process of its own,
# so that the runs started here do not inherit the lock, until let_go.
hold() { # name, folder
  mkfifo "$1.unlock"
  (
    exec {held}<"$2"
    flock "$held"
    echo >"$1.locked"
    read -r _ <"$1.unlock"
  ) &
  running+=("$!")
  for _ in $(seq 100); do [ -e "$1.locked" ] && break; sleep 0.1; done
  [ -e "$1.locked" ] || fail "could not lock $2"
}
let_go() { # name
  echo >"$1.unlock"
  rm "$1.unlock" "$1.locked"
}
hold build-lock build
# And web one, as a run with another build folder locks it while it
# replaces what it holds.
hold web-lock "web one"
start() { # log name, release options...
  # At low priority: under ctest -j no other test waits for this build. In
  # a process group of its own, to be killed whole as a stopped run is.
  setsid nice -n 10 "$repository/scripts/release.sh" "${@:2}" >"$1.log" 2>&1 &
  started=$!
  running+=("$started")
  for _ in $(seq 3000); do
    grep -q "waiting" "$1.log" 2>/dev/null && return 0
    kill -0 "$started" 2>/dev/null || { cat "$1.log" >&2; fail "$1 did not wait for its locked build or web folder"; }
    sleep 0.1
  done
  fail "$1 said nothing of a lock in 5 minutes"
}
start one --host one.example --out "link one/" --build "build link/"
one=$started
start two --host two.example --out "link two" --build "$scratch/./build/"
two=$started
for name in one two; do
  grep -qxF "release.sh: another run of release.sh is using the build folder $scratch/build; waiting until it ends" \
    "$name.log" || { cat "$name.log" >&2; fail "$name did not say why it waits"; }
done
let_go build-lock

echo "== a run killed part way, and the next one"
# Killed dead as soon as its staging folder is there, whichever of the two
# builds first.
staging=""
for _ in $(seq 3000); do
  staging=$(compgen -G "$scratch/.web one.??????" || true)
  [ -z "$staging" ] || [ ! -f "$staging/.tarsel-release-staging" ] || break
  kill -0 "$one" 2>/dev/null || { cat one.log >&2; fail "one ended before it made its staging folder"; }
  sleep 0.1
done
[ -n "$staging" ] && [ -f "$staging/.tarsel-release-staging" ] ||
  fail "one made no marked staging folder beside web one: $(ls -A "$scratch")"
kill -KILL -- "-$one"
wait "$one" 2>/dev/null || true
[ -d "$staging" ] || fail "the killed run's staging folder went with it; this case shows nothing"
# A folder of someone else's, named as the command names its own.
mkdir "$scratch/.web one.backup"
echo "mine" >"$scratch/.web one.backup/Tarsel-PC.exe"
mv one.log killed.log
start one --host one.example --out "link one/" --build "build link/"
one=$started
# Built, one waits for its web folder, whichever of the two builds first.
wait_for_web_lock() {
  for _ in $(seq 3000); do
    grep -qxF "release.sh: another run of release.sh is writing to $scratch/web one; waiting until it ends" \
      one.log && break
    kill -0 "$one" 2>/dev/null || { cat one.log >&2; fail "one did not wait for its locked web folder"; }
    sleep 0.1
  done
  grep -q "writing to" one.log || { cat one.log >&2; fail "one said nothing of its locked web folder in 5 minutes"; }
}
wait_for_web_lock
[ "$(cd "web one" && sha256sum -- *)" = "$web_one_earlier" ] || fail "one changed its web folder while it was locked"
[ ! -e "$staging" ] || { cat one.log >&2; fail "the next run left the killed run's staging folder $staging"; }
grep -qxF "release.sh: removed $staging, which a run of release.sh that was stopped left" one.log ||
  { cat one.log >&2; fail "the next run did not say it removed the killed run's staging folder"; }
[ "$(cat "$scratch/.web one.backup/Tarsel-PC.exe")" = mine ] || fail "a folder not the command's was changed"
let_go web-lock
expect_success "$one" one
expect_success "$two" two

echo "== each release in its web folder, the links as they were"
for link in "link one|web one" "link two|$scratch/web two" "build link|build"; do
  [ "$(readlink "${link%%|*}")" = "${link#*|}" ] || fail "the link ${link%%|*} was replaced: $(ls -l)"
done
expect_release_of "web one" one.example
expect_release_of "web two" two.example
grep -qxF "release.sh: --out link one/ leads through a symbolic link to $scratch/web one" one.log ||
  { cat one.log >&2; fail "the command did not say where the link led"; }
[ -f build/Tarsel-PC.exe ] || fail "the build folder behind the link was not built in"
[ "$(stat -c '%U:%G %a %i' "web one")" = "$web_one_before" ] ||
  fail "web one was replaced: $web_one_before became $(stat -c '%U:%G %a %i' "web one")"
mountpoint -q "web two" || fail "web two is no longer the file system mounted there"
umount "web two"
rm ./*.log
listing=$(ls -A | paste -sd' ' -)
[ "$listing" = ".web one.backup build build link link one link two web one web two" ] ||
  fail "the runs left: $listing"
echo "release folders: all checks passed"
