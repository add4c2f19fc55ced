#!/usr/bin/env python3
"""Writes the seed inputs of the frame reader fuzz target (committed beside this script)."""
import os
import struct

out = os.path.join(os.path.dirname(__file__), "corpus", "android_frame_reader_fuzz")

def frame(ftype, payload, more=False, node=1, total=None):
    total = len(payload) if total is None else total
    h = struct.pack("<IHHIIQII", 0x46425748, ftype, 1 if more else 0, 1, 0, node, total,
                    len(payload))
    d = h + payload
    return struct.pack("<H", len(d)) + d

def pad(b, n):
    return b + b"\0" * ((-len(b)) % n)

def parcel(data, objects, payloads, fds=0):
    head = struct.pack("<IIII", 0x4c435250, len(data), len(objects), fds)
    table = b"".join(struct.pack("<8I", *o) for o in objects)
    return head + pad(data, 8) + table + b"".join(payloads)

token = pad(b"a.b@1.0::IFoo\0", 4)
# A string: 16-byte header buffer, characters embedded at offset 0.
data = token + struct.pack("<II", 0, 0) + struct.pack("<II", 0, 1)
p1 = parcel(data,
            [(0, 0, len(token), 0, 0, 16, 0, 0), (0, 1, len(token) + 8, 0, 0, 4, 0, 0)],
            [struct.pack("<QIB3x", 0, 3, 0), pad(b"abc\0", 8)])
# A binder and a native handle with two integers.
data2 = struct.pack("<i", 7) + struct.pack("<II", 2, 0) + struct.pack("<II", 1, 1)
p2 = parcel(data2, [(2, 0, 4, 0, 0, 1, 0, 0), (1, 0, 12, 0, 0, 0, 0, 2)],
            [struct.pack("<Q", 1) + pad(b"x", 8), pad(struct.pack("<ii", 5, 6), 8)])
seeds = {
    "string": frame(2, p1),
    "binder_handle": frame(2, p2),
    "chunked": frame(3, p1[:40], more=True, total=len(p1)) + frame(3, p1[40:], total=len(p1)),
    "hello": frame(1, b"hwb.1.0000000000000000"),
}
os.makedirs(out, exist_ok=True)
for name, blob in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(blob)
