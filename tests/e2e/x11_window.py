"""A small helper over libX11 (ctypes) for the end-to-end tests: read a window's pixels, and ask it
to close or ping it as a window manager would.

    python3 x11_window.py find NAME             prints the top-level windows titled NAME
    python3 x11_window.py pixel WINDOW X Y      prints "R G B"
    python3 x11_window.py close WINDOW          sends WM_DELETE_WINDOW
    python3 x11_window.py shot WINDOW W H FILE  writes the window's top-left W x H pixels as a PNG
    python3 x11_window.py damage WINDOW SECONDS prints how often the window's pixels were replaced
    python3 x11_window.py ping WINDOW SECONDS   prints the seconds until the window answered the
                                                desktop's ping, or "none"
"""

import ctypes
import ctypes.util
import struct
import sys
import time
import zlib

_X11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
Z_PIXMAP = 2
CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class _ImageFunctions(ctypes.Structure):
    _fields_ = [("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
                ("get_pixel", ctypes.CFUNCTYPE(ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int)),
                ("put_pixel", ctypes.c_void_p),
                ("sub_image", ctypes.c_void_p),
                ("add_pixel", ctypes.c_void_p)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", _ImageFunctions)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X11.XGetImage.restype = ctypes.POINTER(_Image)
_X11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_X11.XInternAtom.restype = Atom
_X11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_X11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
_X11.XFlush.argtypes = [ctypes.c_void_p]
_X11.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
_X11.XDefaultRootWindow.restype = Window
_X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_X11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_X11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                    Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_void_p)]
ANY_PROPERTY_TYPE = 0
_X11.XFree.argtypes = [ctypes.c_void_p]
KeySym = ctypes.c_ulong
_X11.XStringToKeysym.restype = KeySym
_X11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_X11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_X11.XGetKeyboardMapping.restype = ctypes.POINTER(KeySym)
_X11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
_X11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(KeySym),
                                        ctypes.c_int]
_X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_X11.XPending.argtypes = [ctypes.c_void_p]
_X11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_X11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
_X11.XCreateSimpleWindow.restype = Window
_X11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_X11.XMapRaised.argtypes = [ctypes.c_void_p, Window]
_X11.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]
_X11.XGetGeometry.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int),
                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint),
                              ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                              ctypes.POINTER(ctypes.c_uint)]

# A window can go away between being found and being asked about (a box closing, a program
# ending); Xlib's own handler would end this script for that. The failed call answers its failure.
_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_IGNORE_ERRORS = _ErrorHandler(lambda display, event: 0)
_X11.XSetErrorHandler.restype = ctypes.c_void_p
_X11.XSetErrorHandler.argtypes = [_ErrorHandler]
_X11.XSetErrorHandler(_IGNORE_ERRORS)

_XDAMAGE = None
# Damage reports once each time the window's damage goes from empty to not empty.
DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0


def _damage_library():
    global _XDAMAGE
    if _XDAMAGE is None:
        _XDAMAGE = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        _XDAMAGE.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int)]
        _XDAMAGE.XDamageCreate.restype = ctypes.c_ulong
        _XDAMAGE.XDamageCreate.argtypes = [ctypes.c_void_p, Window, ctypes.c_int]
        _XDAMAGE.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        _XDAMAGE.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return _XDAMAGE


class Display:
    def __init__(self):
        self.handle = _X11.XOpenDisplay(None)
        if not self.handle:
            raise RuntimeError("cannot open the X display")

    def close(self):
        _X11.XCloseDisplay(self.handle)

    def find(self, name):
        """The top-level windows whose WM_NAME is exactly name. xdotool cannot match names stored
        as UTF8_STRING, which SDL's message boxes use."""
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _X11.XQueryTree(self.handle, _X11.XDefaultRootWindow(self.handle), ctypes.byref(root),
                               ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value) if self.title(children[i]) == name]
        if children:
            _X11.XFree(children)
        return found

    def title(self, window):
        """WM_NAME as text, whatever its encoding type; None without one."""
        value = self.property(window, "WM_NAME")
        return None if value is None else value.decode("utf-8", "replace")

    def property(self, window, name):
        """A window property's bytes (32-bit items as C longs); None when the window has none."""
        kind, size, items, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        atom = _X11.XInternAtom(self.handle, name.encode("ascii"), 0)
        if _X11.XGetWindowProperty(self.handle, window, atom, 0, 1024, 0, ANY_PROPERTY_TYPE, ctypes.byref(kind),
                                   ctypes.byref(size), ctypes.byref(items), ctypes.byref(after),
                                   ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            unit = ctypes.sizeof(ctypes.c_long) if size.value == 32 else size.value // 8
            return ctypes.string_at(data.value, items.value * unit)
        finally:
            _X11.XFree(data)

    def window_class(self, window):
        """WM_CLASS as its two texts, instance and class; None without one."""
        value = self.property(window, "WM_CLASS")
        return None if value is None else tuple(part.decode("latin-1") for part in value.split(b"\0")[:2])

    def process_id(self, window):
        """The process that made the window, from _NET_WM_PID; None without one."""
        value = self.property(window, "_NET_WM_PID")
        return None if value is None else ctypes.c_long.from_buffer_copy(value).value

    def size(self, window):
        """The window's (width, height)."""
        root, x, y = Window(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not _X11.XGetGeometry(self.handle, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                 ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                 ctypes.byref(depth)):
            raise RuntimeError("XGetGeometry failed for window %#x" % window)
        return width.value, height.value

    def pixel(self, window, x, y):
        """The (red, green, blue) of one pixel of the window, 8 bits each."""
        return self.pixels(window, x, y, 1, 1)[0][0]

    def pixels(self, window, x, y, width, height):
        """Rows of (red, green, blue) of a rectangle of the window, 8 bits each."""
        image = _X11.XGetImage(self.handle, window, x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed for window %#x" % window)
        address = ctypes.cast(image, ctypes.c_void_p)
        try:
            masks = []
            for mask in (image.contents.red_mask, image.contents.green_mask, image.contents.blue_mask):
                shift = (mask & -mask).bit_length() - 1
                masks.append((mask, shift, mask >> shift))
            get_pixel = image.contents.f.get_pixel
            rows = []
            for row in range(height):
                values = (get_pixel(address, column, row) for column in range(width))
                rows.append([tuple(((value & mask) >> shift) * 255 // top for mask, shift, top in masks)
                             for value in values])
            return rows
        finally:
            image.contents.f.destroy_image(address)

    def screenshot(self, window, width, height, path):
        """Writes the window's top-left width x height pixels as an RGB PNG file."""
        raw = bytearray()
        for row in self.pixels(window, 0, 0, width, height):
            raw.append(0)
            for rgb in row:
                raw.extend(rgb)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw)))
                       + chunk(b"IEND", b""))

    def map_keysyms(self, names):
        """Binds each keysym name to a key without symbols, so that xdotool types it as a plain key
        press. Otherwise xdotool maps a key for each such character and undoes it at once, and a
        program that looks the key up after the undo reads nothing."""
        low, high = ctypes.c_int(), ctypes.c_int()
        _X11.XDisplayKeycodes(self.handle, ctypes.byref(low), ctypes.byref(high))
        per_code = ctypes.c_int()
        count = high.value - low.value + 1
        mapping = _X11.XGetKeyboardMapping(self.handle, low.value, count, ctypes.byref(per_code))
        try:
            free = [low.value + code for code in range(count)
                    if all(mapping[code * per_code.value + i] == 0 for i in range(per_code.value))]
        finally:
            _X11.XFree(mapping)
        if len(free) < len(names):
            raise RuntimeError("not enough free key codes for %r" % names)
        for code, name in zip(free, names):
            keysym = (KeySym * 1)(_X11.XStringToKeysym(name.encode("ascii")))
            _X11.XChangeKeyboardMapping(self.handle, code, 1, keysym, 1)
        _X11.XSync(self.handle, 0)

    def count_damage(self, window, seconds):
        """How many times the window's pixels were drawn over during the seconds: each present of
        the program's frame replaces them once."""
        damage_library = _damage_library()
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage_library.XDamageQueryExtension(self.handle, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        damage = damage_library.XDamageCreate(self.handle, window, DAMAGE_REPORT_NON_EMPTY)
        _X11.XSync(self.handle, 0)
        # Creating the damage object reports the window once as it stands.
        self._take_damage(damage, event_base.value)
        count = 0
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            count += self._take_damage(damage, event_base.value)
            time.sleep(0.005)
        damage_library.XDamageDestroy(self.handle, damage)
        _X11.XSync(self.handle, 0)
        return count

    def _take_damage(self, damage, event_base):
        event = _Event()
        count = 0
        while _X11.XPending(self.handle):
            _X11.XNextEvent(self.handle, ctypes.byref(event))
            if event.xclient.type == event_base + DAMAGE_NOTIFY:
                count += 1
                _damage_library().XDamageSubtract(self.handle, damage, 0, 0)
                _X11.XSync(self.handle, 0)
        return count

    def cover(self, window, width, height):
        """Maps a black window over the window's top-left width x height pixels; returns it."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        root = _X11.XDefaultRootWindow(self.handle)
        _X11.XTranslateCoordinates(self.handle, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(child))
        cover = _X11.XCreateSimpleWindow(self.handle, root, x.value, y.value, width, height, 0, 0, 0)
        _X11.XMapRaised(self.handle, cover)
        _X11.XSync(self.handle, 0)
        return cover

    def uncover(self, cover):
        _X11.XDestroyWindow(self.handle, cover)
        _X11.XSync(self.handle, 0)

    def ping(self, window, seconds):
        """Sends the window the desktop's _NET_WM_PING, as a window manager does to find hung
        programs; the seconds until the answer came back on the root window, or None when none came
        within the seconds."""
        root = _X11.XDefaultRootWindow(self.handle)
        # The answer goes to the root window, to whoever listens for its children's changes.
        _X11.XSelectInput(self.handle, root, SUBSTRUCTURE_NOTIFY_MASK)
        protocols = _X11.XInternAtom(self.handle, b"WM_PROTOCOLS", 0)
        ping = _X11.XInternAtom(self.handle, b"_NET_WM_PING", 0)
        # The time stamp tells this ping's answer from an earlier one's.
        self._pings = getattr(self, "_pings", 0) + 1
        event = _Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = ping
        event.xclient.data[1] = self._pings
        event.xclient.data[2] = window
        if not _X11.XSendEvent(self.handle, window, 0, NO_EVENT_MASK, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        _X11.XFlush(self.handle)
        sent = time.monotonic()
        answer = _Event()
        while time.monotonic() < sent + seconds:
            while _X11.XPending(self.handle):
                _X11.XNextEvent(self.handle, ctypes.byref(answer))
                message = answer.xclient
                if (message.type == CLIENT_MESSAGE and message.window == root and message.message_type == protocols
                        and message.data[0] == ping and message.data[1] == self._pings
                        and message.data[2] == window):
                    return time.monotonic() - sent
            time.sleep(0.005)
        return None

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as the window manager does for the close button."""
        event = _Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = _X11.XInternAtom(self.handle, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = _X11.XInternAtom(self.handle, b"WM_DELETE_WINDOW", 0)
        if not _X11.XSendEvent(self.handle, window, 0, NO_EVENT_MASK, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        _X11.XFlush(self.handle)


def main(arguments):
    display = Display()
    try:
        if arguments[0] == "find":
            for window in display.find(arguments[1]):
                print(window)
            return
        window = int(arguments[1], 0)
        if arguments[0] == "pixel":
            print("%d %d %d" % display.pixel(window, int(arguments[2]), int(arguments[3])))
        elif arguments[0] == "close":
            display.request_close(window)
        elif arguments[0] == "shot":
            display.screenshot(window, int(arguments[2]), int(arguments[3]), arguments[4])
        elif arguments[0] == "damage":
            print(display.count_damage(window, float(arguments[2])))
        elif arguments[0] == "ping":
            answered = display.ping(window, float(arguments[2]))
            print("none" if answered is None else "%.3f" % answered)
        else:
            raise SystemExit(__doc__)
    finally:
        display.close()


if __name__ == "__main__":
    main(sys.argv[1:])
