#!/usr/bin/env bash
# The program's command line, run as a user runs it: --help and --version print and end with
# status 0 without any display; a wrong command line and a missing display end with a line that
# starts "vastro: " and status 1, with or without a display (an empty FOLDER is one, and an unknown
# option is named as given); --print searches a small tree without any display and prints what it
# finds byte for byte, names on standard error the folders it could not read and then ends with
# status 1, and says so when its results cannot be written (standard output closed, a full disk)
# while it writes nothing astray with any standard descriptor closed; a window started on a folder
# that does not exist names it on standard error.
#
# Usage: command_line.sh PATH_TO_VASTRO
set -uo pipefail

program=$1
faults=0

# What the program wrote, without the note AddressSanitizer makes of the walk's own stack in a
# sanitizer build: that note is the sanitizer's, not the program's.
program_said() {
    grep -v "^==[0-9]*==WARNING: ASan doesn't fully support makecontext/swapcontext" || true
}

# expect NAME STATUS PATTERN -- COMMAND...: COMMAND ends with STATUS and prints a line matching PATTERN.
expect() {
    local name=$1 status=$2 pattern=$3
    shift 4
    local output actual
    output=$("$@" 2>&1)
    actual=$?
    output=$(program_said <<<"$output")
    # Whatever the program says when it fails starts with its name.
    if [ "$actual" -ne "$status" ] || ! grep -Eq -- "$pattern" <<<"$output" ||
        { [ "$status" -ne 0 ] && grep -vq '^vastro: ' <<<"$output"; }; then
        echo "command_line: FAIL ($name): status $actual (wanted $status), output:" >&2
        echo "$output" >&2
        faults=$((faults + 1))
    fi
}

no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
expect "version" 0 '^Vastro 1\.00$' -- "${no_display[@]}" "$program" --version
expect "help" 0 '^Usage: .*vastro \[options\] \[FOLDER \[PATTERN\]\]$' -- "${no_display[@]}" "$program" --help
expect "help names the folder" 0 'folder +The folder to start in' -- "${no_display[@]}" "$program" -h
expect "help names the pattern" 0 'pattern +The pattern to search for' -- "${no_display[@]}" "$program" -h
for option in hidden search print null size changed-within changed-before; do
    expect "help names --$option" 0 "^ +--$option " -- "${no_display[@]}" "$program" -h
done
if "${no_display[@]}" "$program" --help | grep -q -- '--help-all'; then
    echo "command_line: FAIL (help): it offers --help-all" >&2
    faults=$((faults + 1))
fi

# refused NAME LINE -- COMMAND...: COMMAND ends with status 1, writes LINE alone to standard error and
# nothing to standard output.
refused() {
    local name=$1 line=$2
    shift 3
    local out err actual
    out=$(mktemp) err=$(mktemp)
    "$@" >"$out" 2>"$err"
    actual=$?
    if [ "$actual" -ne 1 ] || [ -s "$out" ] || [ "$(program_said <"$err")" != "$line" ]; then
        echo "command_line: FAIL ($name): status $actual (wanted 1), standard output:" >&2
        od -c "$out" | head -5 >&2
        echo "standard error:" >&2
        cat "$err" >&2
        faults=$((faults + 1))
    fi
    rm -f "$out" "$err"
}

# An empty FOLDER, as an unset variable leaves it, searched the current folder; an unknown option
# was named without its dashes. Each form that takes a folder refuses an empty one without a display,
# and the window's forms do with one too.
empty_folder="vastro: an empty argument names no folder (the current one is '.'); see vastro --help"
dash_hint="(a folder or pattern that starts with '-' goes after '--'); see vastro --help"
refused "print an empty folder" "$empty_folder" -- "${no_display[@]}" "$program" --print ""
refused "print an empty folder and a pattern" "$empty_folder" -- "${no_display[@]}" "$program" --print "" '*.txt'
refused "print with NUL bytes an empty folder" "$empty_folder" -- "${no_display[@]}" "$program" --print --null ""
refused "an empty folder" "$empty_folder" -- "${no_display[@]}" "$program" ""
refused "search an empty folder" "$empty_folder" -- "${no_display[@]}" "$program" --search ""
refused "search an empty folder, Hidden ticked" "$empty_folder" -- "${no_display[@]}" "$program" --hidden --search "" '*.c'
refused "an empty folder after --" "$empty_folder" -- "${no_display[@]}" "$program" -- ""
# Bounded: a window that opens waits for its user.
refused "search an empty folder with a display" "$empty_folder" -- \
    timeout 20 env QT_QPA_PLATFORM=offscreen "$program" --search ""
refused "a pattern that starts with a dash" "vastro: unknown option '-dash.txt' $dash_hint" -- \
    "${no_display[@]}" "$program" --print . -dash.txt
refused "unknown option" "vastro: unknown option '--bogus' $dash_hint" -- "${no_display[@]}" "$program" --bogus
refused "help-all is unknown" "vastro: unknown option '--help-all' $dash_hint" -- "${no_display[@]}" "$program" --help-all
refused "two unknown options" "vastro: unknown options '-x', '--why=1' $dash_hint" -- \
    "${no_display[@]}" "$program" -x --why=1 /tmp
expect "three arguments" 1 '^vastro: give at most a folder and a pattern; see vastro --help$' -- \
    env QT_QPA_PLATFORM=offscreen "$program" /tmp '*' /srv
expect "three arguments without a display" 1 '^vastro: give at most a folder and a pattern; see vastro --help$' -- \
    "${no_display[@]}" "$program" a b c
expect "null without print, without a display" 1 '^vastro: --null goes with --print; see vastro --help$' -- \
    "${no_display[@]}" "$program" --null /tmp
expect "no display" 1 '^vastro: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set' -- \
    "${no_display[@]}" "$program" a b
# Display numbers stop well below this one, so no server answers on it.
expect "a display that does not answer" 1 '^vastro: cannot open the display :59999$' -- \
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:59999 "$program" /tmp
expect "a size without its unit" 1 "^vastro: --size takes .*, not '10'; see vastro --help$" -- \
    "${no_display[@]}" "$program" --print --size 10 /tmp
expect "a filter without print" 1 '^vastro: --changed-within goes with --print; see vastro --help$' -- \
    "${no_display[@]}" "$program" --changed-within 2d /tmp
expect "print without a folder" 1 'needs the folder' -- "${no_display[@]}" "$program" --print
expect "missing folder" 1 '^vastro: No such file or directory: /nonexistent/folder$' -- \
    "${no_display[@]}" "$program" --print /nonexistent/folder

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/Sub" "$tree/.cache"
touch "$tree/a.c" "$tree/.dot.c" "$tree/caf"$'\xe9'".c" "$tree/Sub/b.c" "$tree/notes.txt" "$tree/.cache/kept.c"

# print NAME STATUS ERRORS -- ARGUMENTS...: a printed search without any display ends with STATUS, writes
# to standard error ERRORS and to standard output exactly what "$work/expected" holds.
print() {
    local name=$1 status=$2 errors=$3
    shift 4
    "${no_display[@]}" "$program" --print "$@" >"$work/out" 2>"$work/err"
    local actual=$?
    if [ "$actual" -ne "$status" ] || ! cmp -s "$work/out" "$work/expected" ||
        [ "$(program_said <"$work/err")" != "$errors" ]; then
        echo "command_line: FAIL ($name): status $actual (wanted $status), output:" >&2
        od -c "$work/out" | head -20 >&2
        echo "errors:" >&2
        cat "$work/err" >&2
        faults=$((faults + 1))
    fi
}

# A window started on a folder that does not exist says so on standard error as its message box
# shows, and waits there with the folder's parent open; it is ended once it has spoken.
"${no_display[@]}" QT_QPA_PLATFORM=offscreen "$program" --search "$work/typo/deeper" >/dev/null 2>"$work/err" &
window=$!
said="vastro: The folder $work/typo/deeper does not exist; showing $work instead."
for _ in $(seq 100); do
    grep -Fxq -- "$said" "$work/err" && break
    sleep 0.1
done
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
if ! grep -Fxq -- "$said" "$work/err"; then
    echo "command_line: FAIL (missing start folder): standard error held:" >&2
    cat "$work/err" >&2
    faults=$((faults + 1))
fi

# The walk lists a folder's subfolders, last first, before its own files, which are in name order.
printf '%s\n' "$tree/Sub/b.c" "$tree/a.c" "$tree/caf"$'\xe9'".c" >"$work/expected"
print "print" 0 "" -- "$tree" '*.c'
printf '%s\n' "$tree/Sub/b.c" "$tree/.cache/kept.c" "$tree/.dot.c" "$tree/a.c" "$tree/caf"$'\xe9'".c" >"$work/expected"
print "print hidden" 0 "" -- --hidden "$tree" '*.c'
printf '%s\0' "$tree/Sub/b.c" "$tree/a.c" "$tree/caf"$'\xe9'".c" "$tree/notes.txt" >"$work/expected"
print "print with NUL bytes, every file by default" 0 "" -- --null "$tree"
touch "$tree/-dash.txt"
printf '%s\n' "$tree/-dash.txt" >"$work/expected"
print "a pattern that starts with a dash after --" 0 "" -- -- "$tree" -dash.txt
rm "$tree/-dash.txt"
head -c 2000 /dev/zero >"$tree/Sub/big.c"
printf '%s\n' "$tree/Sub/big.c" >"$work/expected"
print "a size filter, its value starting with a dash" 0 "" -- --size=+1k --size -2k "$tree" '*.c'
rm "$tree/Sub/big.c"

# print_closed NAME DESCRIPTOR STATUS ERRORS -- ARGUMENTS...: as print, with DESCRIPTOR (0, 1 or 2) closed as the
# program starts; what goes to a closed one is not compared, and ERRORS is then "".
print_closed() {
    local name=$1 descriptor=$2 status=$3 errors=$4
    shift 5
    : >"$work/out"
    : >"$work/err"
    case $descriptor in
    0) "${no_display[@]}" "$program" --print "$@" <&- >"$work/out" 2>"$work/err" ;;
    1) "${no_display[@]}" "$program" --print "$@" >&- 2>"$work/err" ;;
    2) "${no_display[@]}" "$program" --print "$@" >"$work/out" 2>&- ;;
    esac
    local actual=$?
    if [ "$actual" -ne "$status" ] || { [ "$descriptor" -ne 1 ] && ! cmp -s "$work/out" "$work/expected"; } ||
        [ "$(program_said <"$work/err")" != "$errors" ]; then
        echo "command_line: FAIL ($name): status $actual (wanted $status), output:" >&2
        od -c "$work/out" | head -20 >&2
        echo "errors:" >&2
        cat "$work/err" >&2
        faults=$((faults + 1))
    fi
}

# With standard output closed, the results went into a descriptor the program had opened for itself
# under that number, and a single result of eight bytes was taken without a word.
printf '%s\n' "$tree/Sub/b.c" "$tree/a.c" "$tree/caf"$'\xe9'".c" >"$work/expected"
print_closed "standard output closed" 1 1 "vastro: the results could not be written: Bad file descriptor" -- "$tree" '*.c'
print_closed "standard input closed" 0 0 "" -- "$tree" '*.c'
print_closed "standard error closed" 2 0 "" -- "$tree" '*.c'
: >"$work/expected"
print_closed "standard error closed, a folder missing" 2 1 "" -- "$work/missing"
# On a full disk, both where the results fit in one buffer written at the end and where one write
# among many fails.
mkdir "$work/many"
for ((i = 0; i < 500; i++)); do
    : >"$work/many/a file with a name long enough to fill buffers $i.txt"
done
if [ -w /dev/full ]; then
    for folder in "$tree" "$work/many"; do
        for separator in "" --null; do
            "${no_display[@]}" "$program" --print $separator "$folder" '*' >/dev/full 2>"$work/err"
            status=$?
            if [ "$status" -ne 1 ] ||
                [ "$(program_said <"$work/err")" != "vastro: the results could not be written: No space left on device" ]; then
                echo "command_line: FAIL (a full disk, $folder ${separator:-with line breaks}): status $status (wanted 1), errors:" >&2
                cat "$work/err" >&2
                faults=$((faults + 1))
            fi
        done
    done
fi

# A reader that has gone ends a printed search as it ends find: by SIGPIPE, saying nothing; where
# SIGPIPE is ignored, the write's failure is named instead.
mkfifo "$work/pipe"
if (( 0x$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status) & 0x1000 )); then
    wanted_status=1 wanted_errors="vastro: the results could not be written: Broken pipe"
else
    wanted_status=$((128 + 13)) wanted_errors=""
fi
for folder in "$tree" "$work/many"; do
    for separator in "" --null; do
        exec {reader}<>"$work/pipe" {writer}>"$work/pipe"
        exec {reader}<&-
        "${no_display[@]}" "$program" --print $separator "$folder" >&"$writer" 2>"$work/err"
        status=$?
        exec {writer}>&-
        if [ "$status" -ne "$wanted_status" ] || [ "$(program_said <"$work/err")" != "$wanted_errors" ]; then
            echo "command_line: FAIL (a reader that has gone, $folder ${separator:-with line breaks}): status $status (wanted $wanted_status), errors:" >&2
            cat "$work/err" >&2
            faults=$((faults + 1))
        fi
    done
done

if [ "$(id -u)" -ne 0 ]; then
    mkdir "$tree/Locked"
    touch "$tree/Locked/inside.c"
    chmod 000 "$tree/Locked"
    printf '%s\n' "$tree/Sub/b.c" "$tree/a.c" "$tree/caf"$'\xe9'".c" >"$work/expected"
    print "unreadable folder" 1 "vastro: Permission denied: $tree/Locked" -- "$tree" '*.c'
    : >"$work/expected"
    print "unreadable start folder" 1 "vastro: Permission denied: $tree/Locked" -- "$tree/Locked"
    chmod 755 "$tree/Locked"
else
    echo "command_line: unreadable folders skipped: running as root reads every folder"
fi

if [ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>/dev/null)" != "Vastro 1.00" ]; then
    echo "command_line: FAIL (version): the version is not printed alone" >&2
    faults=$((faults + 1))
fi
[ "$faults" -eq 0 ] && echo "command_line: all cases passed"
exit $((faults > 0))
