# Sourced by the shell scripts that drive the Wine toolkit's programs.
# shellcheck shell=bash

# A Unix path as Wine's Z: drive shows it.
windows_path() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# One field of the toolkit's record format (record.hpp): the name and the
# value's byte count on a line, then the value.
field() {
  local LC_ALL=C
  printf '%s %d\n%s\n' "$1" "${#2}" "$2"
}
