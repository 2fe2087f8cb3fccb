"""Looks at a window on an X server as the end-to-end tests need: reads its pixels, and closes it.

A few lines of Python over Xlib read pixels of the window, and send WM_DELETE_WINDOW the way a
window manager does when the user closes a window (xdotool cannot send it).
  look.py WINDOW hash X,Y,W,H           prints a digest of that part of the window, once still
  look.py WINDOW wait SECONDS [--any] COND... [--ready FILE]
      waits until every COND holds (with --any: one of them), creating FILE once it has looked
      the first time; COND is flat:X,Y,W,H  notflat:X,Y,W,H  differs:X,Y,W,H:DIGEST
      exit status 1 on time-out (it prints what it saw), 3 when the window is gone
  look.py WINDOW close
"""

import ctypes, hashlib, sys, time

xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XGetImage.restype = ctypes.c_void_p
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XDestroyImage.argtypes = [ctypes.c_void_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
xlib.XSetErrorHandler.argtypes = [ErrorHandler]

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

# A window that is gone answers with an error; the default handler would end this script.
ignore_errors = ErrorHandler(lambda display, error: 0)
xlib.XSetErrorHandler(ignore_errors)
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open display")
window = int(sys.argv[1], 0)

class Gone(Exception):
    pass

def grab(x, y, w, h):
    """The pixel rows of that part of the window, without padding bytes."""
    pointer = xlib.XGetImage(display, window, x, y, w, h, 0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
    if not pointer:
        raise Gone()
    image = XImage.from_address(pointer)
    size = image.bits_per_pixel // 8
    rows = []
    for row in range(h):
        line = ctypes.string_at(image.data + row * image.bytes_per_line, w * size)
        rows.append(b"".join(line[i:i + 3] for i in range(0, len(line), size)) if size == 4 else line)
    xlib.XDestroyImage(pointer)
    return rows

def digest(rows):
    return hashlib.sha1(b"".join(rows)).hexdigest()[:16]

def colours(rows):
    return len({row[i:i + 3] for row in rows for i in range(0, len(row), 3)})

def holds(condition):
    kind, _, rest = condition.partition(":")
    box, _, wanted = rest.partition(":")
    rows = grab(*map(int, box.split(",")))
    if kind == "flat":
        return colours(rows) == 1, "%s: %d colours, not one" % (box, colours(rows))
    if kind == "notflat":
        return colours(rows) > 1, "%s: one colour" % box
    if kind == "differs":
        return digest(rows) != wanted, "%s: unchanged" % box
    sys.exit("unknown condition " + condition)

command = sys.argv[2]
try:
    if command == "hash":
        # Once two looks a moment apart agree, so that a repaint under way is not taken for the look.
        box = [int(n) for n in sys.argv[3].split(",")]
        last, deadline = digest(grab(*box)), time.monotonic() + 2
        while True:
            time.sleep(0.1)
            now = digest(grab(*box))
            if now == last or time.monotonic() > deadline:
                break
            last = now
        print(now)
    elif command == "wait":
        deadline = time.monotonic() + float(sys.argv[3])
        conditions = sys.argv[4:]
        combine = all
        if "--any" in conditions:
            conditions.remove("--any")
            combine = any
        ready = None
        if "--ready" in conditions:
            at = conditions.index("--ready")
            ready, conditions = conditions[at + 1], conditions[:at] + conditions[at + 2:]
        while True:
            seen = [holds(condition) for condition in conditions]
            if ready:
                open(ready, "w").close()
                ready = None
            if combine(ok for ok, _ in seen):
                sys.exit(0)
            if time.monotonic() > deadline:
                print("; ".join(what for _, what in seen))
                sys.exit(1)
            time.sleep(0.01)
    elif command == "close":
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]
        class XEvent(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            sys.exit("XSendEvent failed")
        # Waits until the server has taken the event: a connection that ends right after a flush may
        # end before the server reads it, on a busy machine, and the window never hears of it.
        xlib.XSync(display, 0)
    else:
        sys.exit("unknown command " + command)
except Gone:
    print("the window is gone")
    sys.exit(3)
