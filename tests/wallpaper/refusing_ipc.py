# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for sway's IPC socket that refuses the commands it is told to.

  /usr/bin/python3 refusing_ipc.py SOCKET LOG CONFIG REFUSED OUTPUT...

Real sway accepts every command the wallpaper program sends; this one
answers GET_OUTPUTS with the OUTPUTs named (each at scale 1), GET_VERSION
and GET_CONFIG with the file CONFIG (its path and its text), and each
RUN_COMMAND with a success, or a failure for the commands REFUSED names:
their numbers counted from 1 over the socket's life, separated by commas,
"all" or "none". Each command it gets goes to LOG, one a line, so that a
test sees what the program does with a refusal and the exact commands it
sent. Messages are in sway's framing: "i3-ipc", the payload's length and
its type, 32 bits each in the machine's order.
"""
import json
import os
import socket
import struct
import sys

MAGIC = b"i3-ipc"


def read_exactly(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def reply(connection, kind, value):
    payload = json.dumps(value).encode()
    connection.sendall(MAGIC + struct.pack("=II", len(payload), kind) + payload)


def main():
    path, log, config, refused, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
    outputs = [{"name": name, "active": True, "scale": 1.0, "make": "stand-in", "model": "output", "serial": name,
                "rect": {"x": 0, "y": 0, "width": 1, "height": 1}} for name in names]
    with open(config) as text:
        config_text = text.read()
    count = 0
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path + ".part")
    os.rename(path + ".part", path)
    server.listen(4)
    while True:
        connection, _ = server.accept()
        with connection:
            while True:
                header = read_exactly(connection, 14)
                if not header or header[:6] != MAGIC:
                    break
                size, kind = struct.unpack("=II", header[6:])
                payload = read_exactly(connection, size)
                if payload is None:
                    break
                if kind == 3:
                    reply(connection, 3, outputs)
                elif kind == 7:
                    reply(connection, 7, {"major": 1, "minor": 7, "patch": 0, "human_readable": "1.7",
                                          "loaded_config_file_name": config})
                elif kind == 9:
                    reply(connection, 9, {"config": config_text})
                elif kind == 0:
                    count += 1
                    with open(log, "a") as out:
                        out.write(payload.decode() + "\n")
                    if refused == "all" or str(count) in refused.split(","):
                        reply(connection, 0, [{"success": False, "parse_error": False, "error": "refused by the test"}])
                    else:
                        reply(connection, 0, [{"success": True}])
                else:
                    break


if __name__ == "__main__":
    main()
