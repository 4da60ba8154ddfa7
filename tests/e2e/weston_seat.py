"""A seat for weston's headless backend, which has none: a relay between
the clients and weston, on a socket of its own, that passes every message
on and adds one wl_seat global of its own, with a keyboard (the us keymap)
and a pointer, answered by the relay itself. Keys and clicks go to the
clients as a physical keyboard's and mouse's would, from the thread of the
test; weston never hears of the seat.

Each object the relay makes for a client (the seat, its keyboards and
pointers) takes the client's next id; weston is given a wl_display.sync in
its place, so that its ids stay in step, and the callback's events are not
passed back.

Not a test itself; wayland_window_test.py imports it.
"""

import array
import os
import select
import socket
import struct
import threading

from wayland_session import KEY_LEFTALT, KEYMAP_FORMAT_XKB_V1, WireClient, us_keymap

SEAT_NAME = 0xFFFF_0000
SEAT_VERSION = 5
CAPABILITY_POINTER, CAPABILITY_KEYBOARD = 1, 2
ALT_MASK = 1 << 3
BUTTON_LEFT = 0x110
# The largest message, and the most descriptors one read may carry.
READ_BYTES = 1 << 16
MOST_FDS = 28


def message(object_id, opcode, arguments=b""):
    return struct.pack("<II", object_id, (8 + len(arguments)) << 16 | opcode) + arguments


def fixed(value):
    return struct.pack("<i", round(value * 256))


class Connection:
    """One client and its connection to weston."""

    def __init__(self, client, server):
        self.client, self.server = client, server
        self.from_client, self.from_server = b"", b""
        self.registries, self.keyboards = set(), set()
        # Each seat's and pointer's version, as bound: no event of a later
        # version may reach them.
        self.seats, self.pointers = {}, {}
        self.compositors, self.subcompositors = set(), set()
        self.surfaces, self.subsurfaces = [], {}
        # Title bars: the surfaces of subsurfaces placed right above the
        # parent's top edge.
        self.raised = {}
        self.stand_ins = set()
        self.lock = threading.Lock()

    def to_client(self, data, fds=()):
        """Sends data, unless the client has gone: a key's release may come
        after the press ended the viewer."""
        with self.lock:
            ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
            try:
                self.client.sendmsg([data], ancillary)
            except (BrokenPipeError, ConnectionResetError):
                pass

    def stand_in(self, new_id):
        """An object of ours at new_id: weston gets a sync there instead."""
        self.stand_ins.add(new_id)
        return message(1, 0, struct.pack("<I", new_id))

    def take_request(self, object_id, opcode, body, seat):
        """The bytes to send weston for one request of the client."""
        if object_id == 1 and opcode == 1:  # wl_display.get_registry
            new_id, = struct.unpack_from("<I", body)
            self.registries.add(new_id)
            self.to_client(message(new_id, 0, struct.pack("<I", SEAT_NAME) + WireClient.string("wl_seat")
                                   + struct.pack("<I", SEAT_VERSION)))
        elif object_id in self.registries and opcode == 0:  # bind
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            new_id, = struct.unpack_from("<I", body, len(body) - 4)
            if name == SEAT_NAME:
                self.seats[new_id], = struct.unpack_from("<I", body, len(body) - 8)
                self.to_client(message(new_id, 0, struct.pack("<I", CAPABILITY_POINTER | CAPABILITY_KEYBOARD)))
                return self.stand_in(new_id)
            if interface == "wl_compositor":
                self.compositors.add(new_id)
            elif interface == "wl_subcompositor":
                self.subcompositors.add(new_id)
        elif object_id in self.compositors and opcode == 0:  # create_surface
            self.surfaces.append(struct.unpack_from("<I", body)[0])
            if len(self.surfaces) == 1:
                for keyboard in self.keyboards:
                    seat.focus(self, keyboard)
        elif object_id in self.subcompositors and opcode == 1:  # get_subsurface
            new_id, surface, _ = struct.unpack_from("<III", body)
            self.subsurfaces[new_id] = surface
        elif object_id in self.subsurfaces and opcode == 1:  # set_position
            x, y = struct.unpack_from("<ii", body)
            self.raised[self.subsurfaces[object_id]] = x == 0 and y < 0
        elif object_id in self.seats:
            if opcode in (0, 1):  # get_pointer, get_keyboard
                new_id, = struct.unpack_from("<I", body)
                if opcode == 1:
                    self.keyboards.add(new_id)
                    seat.give_keymap(self, new_id)
                else:
                    self.pointers[new_id] = self.seats[object_id]
                return self.stand_in(new_id)
            return b""
        elif object_id in self.keyboards or object_id in self.pointers:
            return b""
        return message(object_id, opcode, body)

    def take_event(self, object_id, opcode, body):
        """The bytes to pass the client for one event of weston's."""
        if object_id in self.stand_ins:
            return b""
        if object_id == 1 and opcode == 1:  # delete_id
            deleted, = struct.unpack_from("<I", body)
            if deleted in self.stand_ins:
                self.stand_ins.discard(deleted)
                return b""
        return message(object_id, opcode, body)


def split_messages(data):
    """The whole messages at the start of data, and the rest."""
    messages = []
    while len(data) >= 8:
        object_id, size_opcode = struct.unpack_from("<II", data)
        size = size_opcode >> 16
        if len(data) < size:
            break
        messages.append((object_id, size_opcode & 0xFFFF, data[8:size]))
        data = data[size:]
    return messages, data


class WestonSeat:
    """The relay for the weston of wayland_session.Weston, in a thread;
    clients join it at display (in weston's runtime folder)."""

    def __init__(self, weston):
        self.weston = weston
        self.runtime_dir = weston.runtime_dir
        self.display = "wayland-seat"
        self.keymap = us_keymap()
        self.serial = 0
        self.time_ms = 0
        self.depressed = 0
        self.connections = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(os.path.join(self.runtime_dir, self.display))
        self.listener.listen()
        self.stopping = False
        self.thread = threading.Thread(target=self.relay, daemon=True)
        self.thread.start()

    def environment(self, base=None):
        environment = self.weston.environment(base)
        environment["WAYLAND_DISPLAY"] = self.display
        return environment

    def next_serial(self):
        self.serial += 1
        return self.serial

    def give_keymap(self, connection, keyboard):
        memory = os.memfd_create("keymap")
        os.write(memory, self.keymap)
        connection.to_client(message(keyboard, 0, struct.pack("<II", KEYMAP_FORMAT_XKB_V1, len(self.keymap))),
                             [memory])
        os.close(memory)
        connection.to_client(message(keyboard, 5, struct.pack("<ii", 25, 600)))  # repeat_info
        if connection.surfaces:
            self.focus(connection, keyboard)

    def focus(self, connection, keyboard):
        """The keyboard enters the client's first surface, its window."""
        connection.to_client(message(keyboard, 1, struct.pack("<III", self.next_serial(), connection.surfaces[0], 0)))
        connection.to_client(message(keyboard, 4, struct.pack("<IIIII", self.next_serial(), 0, 0, 0, 0)))

    def relay(self):
        while not self.stopping:
            sockets = [self.listener] + [end for c in self.connections for end in (c.client, c.server)]
            readable, _, _ = select.select(sockets, [], [], 0.1)
            for ready in readable:
                if ready is self.listener:
                    client = self.listener.accept()[0]
                    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    server.connect(os.path.join(self.runtime_dir, self.weston.display))
                    self.connections.append(Connection(client, server))
                    continue
                connection = next(c for c in self.connections if ready in (c.client, c.server))
                try:
                    data, ancillary, _, _ = ready.recvmsg(READ_BYTES, socket.CMSG_SPACE(MOST_FDS * 4))
                except ConnectionResetError:
                    data, ancillary = b"", []
                fds = [fd for _, _, raw in ancillary for fd in array.array("i", raw[:len(raw) - len(raw) % 4])]
                if not data:
                    self.connections.remove(connection)
                    connection.client.close()
                    connection.server.close()
                    continue
                if ready is connection.client:
                    messages, connection.from_client = split_messages(connection.from_client + data)
                    out = b"".join(connection.take_request(*m, self) for m in messages)
                    ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
                    try:
                        connection.server.sendmsg([out], ancillary)
                    except (BrokenPipeError, ConnectionResetError):
                        # weston gone: the client learns it at its next read.
                        pass
                else:
                    messages, connection.from_server = split_messages(connection.from_server + data)
                    connection.to_client(b"".join(connection.take_event(*m) for m in messages), fds)
                for fd in fds:
                    os.close(fd)

    def key(self, code, state):
        """A key pressed (1) or released (0) on every keyboard; Left Alt
        sets the Alt modifier as a keymap would."""
        self.time_ms += 10
        for connection in list(self.connections):
            for keyboard in connection.keyboards:
                connection.to_client(message(keyboard, 3, struct.pack("<IIII", self.next_serial(), self.time_ms,
                                                                      code, state)))
                if code == KEY_LEFTALT:
                    depressed = ALT_MASK if state else 0
                    connection.to_client(message(keyboard, 4, struct.pack("<IIIII", self.next_serial(), depressed,
                                                                          0, 0, 0)))

    def round_trip(self):
        """Every event is written to the client as it is sent."""

    def click_title_bar(self, x, y):
        """A left click at (x, y) in the title bar of every window: the
        pointer enters it there, presses and lets go."""
        for connection in list(self.connections):
            bars = [surface for surface, raised in connection.raised.items() if raised]
            for pointer, version in connection.pointers.items():
                # frame came with version 5.
                frame = message(pointer, 5) if version >= 5 else b""
                for bar in bars:
                    connection.to_client(message(pointer, 0, struct.pack("<II", self.next_serial(), bar)
                                                 + fixed(x) + fixed(y)) + frame)
                    for state in (1, 0):
                        self.time_ms += 10
                        connection.to_client(message(pointer, 3, struct.pack("<IIII", self.next_serial(),
                                                                             self.time_ms, BUTTON_LEFT, state))
                                             + frame)

    def close(self):
        self.stopping = True
        self.thread.join()
        for connection in self.connections:
            connection.client.close()
            connection.server.close()
        self.listener.close()
