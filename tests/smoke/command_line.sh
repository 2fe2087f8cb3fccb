#!/usr/bin/env bash
# The program's command line, run as a user runs it: --help and --version print and end with
# status 0 without any display; an unknown option (also without a display) or two folders end
# with a message and status 1.
#
# Usage: command_line.sh PATH_TO_VASTRO
set -uo pipefail

program=$1
faults=0

# expect NAME STATUS PATTERN -- COMMAND...: COMMAND ends with STATUS and prints a line matching PATTERN.
expect() {
    local name=$1 status=$2 pattern=$3
    shift 4
    local output actual
    output=$("$@" 2>&1)
    actual=$?
    if [ "$actual" -ne "$status" ] || ! grep -Eq -- "$pattern" <<<"$output"; then
        echo "command_line: FAIL ($name): status $actual (wanted $status), output:" >&2
        echo "$output" >&2
        faults=$((faults + 1))
    fi
}

no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
expect "version" 0 '^Vastro 1\.00$' -- "${no_display[@]}" "$program" --version
expect "help" 0 '^Usage: .*vastro \[options\] \[FOLDER\]$' -- "${no_display[@]}" "$program" --help
expect "help names the folder" 0 'folder +The folder to start in' -- "${no_display[@]}" "$program" -h
expect "unknown option" 1 "Unknown option 'bogus'" -- "${no_display[@]}" "$program" --bogus
expect "two folders" 1 'give at most one folder' -- env QT_QPA_PLATFORM=offscreen "$program" /tmp /srv

if [ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>/dev/null)" != "Vastro 1.00" ]; then
    echo "command_line: FAIL (version): the version is not printed alone" >&2
    faults=$((faults + 1))
fi
[ "$faults" -eq 0 ] && echo "command_line: all cases passed"
exit $((faults > 0))
