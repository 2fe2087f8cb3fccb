"""Reads Vastro's window as a screen reader does, through AT-SPI, and checks what it would say.

  accessible_window.py check START_FOLDER RESULT...   checks the controls at idle, presses Enter
      (the focus starts on Search), and checks the count announcement and the result list
  accessible_window.py dump                           prints the window's tree: role, name, text
Exit status 1 with the faults on stderr; 77 when pyatspi cannot be loaded or no program shows up.
"""

import subprocess, sys, time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print(f"SKIPPED: pyatspi cannot be loaded ({error})")
    sys.exit(77)

APP_TIMEOUT = 20     # seconds for the program to show up on the accessibility bus
SEARCH_TIMEOUT = 20  # seconds for the search's results and its count to be told
ANNOUNCE_GAP = 2.5   # seconds at least between two count announcements (the program waits 3)
FINAL_TOLD_WITHIN = 1.5  # seconds from Enter to the final count of a search of a few files

# What each control a user reaches with Tab is for: role and name, as a screen reader says them.
CONTROLS = {
    ("text", "File name pattern"),
    ("push button", "Search"),
    ("push button", "Stop"),
    ("check box", "Hidden"),
    ("combo box", "Drive"),
    ("list", "Found files"),
    ("tree", "Folders"),
    ("text", "Path of the selected file"),
}
# Roles whose children are the control's own items, not further controls.
CONTAINERS = {"combo box", "list", "tree", "table"}

faults = []


def fault(message):
    faults.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + APP_TIMEOUT
    while time.time() < deadline:
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Vastro" and app.childCount > 0:
                return app
        time.sleep(0.1)
    print("SKIPPED: the program did not show up on the accessibility bus")
    sys.exit(77)


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def controls(node):
    """The window's controls, depth first, without the items inside lists."""
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        yield child
        if child.getRoleName() not in CONTAINERS:
            yield from controls(child)


def named(app, role, name):
    found = [c for c in controls(app) if c.getRoleName() == role and c.name == name]
    if not found:
        fault(f"no {role} named {name!r}")
        return None
    return found[0]


def count_label(app):
    labels = [c for c in controls(app) if c.getRoleName() == "label" and c.name.startswith("Found:")]
    if len(labels) != 1:
        fault(f"{len(labels)} labels read 'Found: ...', not one")
        return None
    return labels[0]


def dump(node, depth, out, level=None):
    line = "  " * depth + f"{node.getRoleName()} name={node.name!r}"
    text = text_of(node)
    if text is not None and node.getRoleName() in ("label", "text"):
        line += f" text={text!r}"
    if level is not None:
        line += f" level={level}"
    out.append(line)
    role = node.getRoleName()
    for i in range(min(node.childCount, 50)):
        below = 1 if role == "tree" else (level + 1 if level is not None else None)
        dump(node.getChildAtIndex(i), depth + 1, out, below)


def check_controls(app, start_folder):
    seen = set()
    for control in controls(app):
        if control.getState().contains(pyatspi.STATE_FOCUSABLE):
            seen.add((control.getRoleName(), control.name))
    for missing in sorted(CONTROLS - seen):
        fault(f"no focusable {missing[0]} named {missing[1]!r}")
    for extra in sorted(seen - CONTROLS):
        fault(f"a focusable {extra[0]} named {extra[1]!r}, which says nothing of what it is for")

    # Each folder of the start folder's path lies one level below its parent, the start folder last.
    folders = named(app, "tree", "Folders")
    parts = ["/"] + [part for part in start_folder.split("/") if part]
    node, path = folders, []
    while node is not None and node.childCount > 0 and len(path) < len(parts):
        node = node.getChildAtIndex(0)
        path.append(node.name)
    if path != parts:
        fault(f"the folder tree leads down {path}, not {parts}")
    elif node.getRoleName() != "table cell" or not node.getState().contains(pyatspi.STATE_EXPANDED):
        fault(f"the start folder's row is a {node.getRoleName()} that is not told as open")


def check_search(app, results):
    label = count_label(app)
    found_files = named(app, "list", "Found files")
    if label is None or found_files is None:
        return
    told = []

    def on_name(event):
        if event.source == label:
            told.append((time.time(), event.source.name))

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    subprocess.run(["xdotool", "key", "Return"], check=True)
    pressed = time.time()
    expected = f"Found: {len(results)}"
    loop = GLib.MainLoop()
    deadline = time.time() + SEARCH_TIMEOUT

    def look():
        if (told and told[-1][1] == expected) or time.time() > deadline:
            loop.quit()
        return True

    GLib.timeout_add(100, look)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")

    names = [name for _, name in told]
    if not names or names[-1] != expected:
        fault(f"the count was told as {names}, not ending with {expected!r}")
    # The count is told at most once an interval while the search runs, and its final figure at once.
    during = told[:-1]
    for (before, _), (after, name) in zip(during, during[1:]):
        if after - before < ANNOUNCE_GAP:
            fault(f"the count was told again as {name!r} {after - before:.1f} s after the last time")
    if told and told[-1][0] - pressed > FINAL_TOLD_WITHIN:
        fault(f"the final count was told {told[-1][0] - pressed:.1f} s after Enter")
    if label.name != expected:
        fault(f"the count reads {label.name!r}, not {expected!r}")

    rows = [found_files.getChildAtIndex(i) for i in range(found_files.childCount)]
    roles = sorted({row.getRoleName() for row in rows})
    if roles != ["list item"]:
        fault(f"the result list holds {roles}, not only list items (no headers)")
    if [row.name for row in rows] != results:
        fault(f"the result list reads {[row.name for row in rows]}, not {results}")


def main():
    app = find_app()
    if sys.argv[1:2] == ["dump"]:
        out = []
        dump(app, 0, out)
        print("\n".join(out))
        return 0
    check_controls(app, sys.argv[2])
    check_search(app, sys.argv[3:])
    return 1 if faults else 0


sys.exit(main())
