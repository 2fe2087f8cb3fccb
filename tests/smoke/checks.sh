# Sourced by the end-to-end tests: how they report. The sourcing script sets test_name, and keeps
# the step under way in step and its temporary folder (holding the program's log) in work.

step="start-up"
work=""
faults=()

note() {
    echo "$test_name: $*"
}

show_log() {
    if [ -n "$work" ] && [ -s "$work/vastro.log" ]; then
        echo "---- program output ----" >&2
        cat "$work/vastro.log" >&2
        echo "------------------------" >&2
    fi
}

# A fault that ends the test at once: what follows could not be checked.
fail() {
    echo "$test_name: FAIL ($step): $*" >&2
    for fault in "${faults[@]}"; do echo "$test_name: FAIL $fault" >&2; done
    show_log
    exit 1
}

# A fault after which the test can go on; the test fails at its end.
fault() {
    echo "$test_name: FAIL ($step): $*" >&2
    faults+=("($step): $*")
}

# Ends the test: it fails when any fault was found, else it passes with a note of its screenshots.
finish() {
    if [ ${#faults[@]} -gt 0 ]; then
        echo "$test_name: ${#faults[@]} check(s) failed:" >&2
        for fault in "${faults[@]}"; do echo "$test_name: FAIL $fault" >&2; done
        show_log
        exit 1
    fi
    note "PASS (screenshots: $1)"
}
