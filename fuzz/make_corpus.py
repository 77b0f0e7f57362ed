#!/usr/bin/env python3
"""Writes the fuzzer's seed files into fuzz/corpus: small block files, sound
and damaged, that reach every branch of the read side quickly."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")


def entry(name, type_, size, reserved=0):
    return name.encode()[:16].ljust(16, b"\0") + struct.pack("<HIH", type_, size, reserved)


def table(fields, records=b""):
    return struct.pack("<H", len(fields)) + b"".join(entry(n, c, s) for n, c, s in fields) + records


def image(entries, blocks, dir_size=None):
    """blocks: (name, type, data) or (name, type, data, claimed size)."""
    dir_size = 24 * entries if dir_size is None else dir_size
    head = b"\0\0" + entry("Directory", 1, dir_size)
    for b in blocks:
        head += entry(b[0], b[1], b[3] if len(b) > 3 else len(b[2]))
    head += entry("", 0, 0) * (entries - 1 - len(blocks))
    head = head.ljust(2 + dir_size, b"\0")
    return head + b"".join(b[2] for b in blocks)


track_fields = [("Active", 4, 1)] + [(n, 5, 4) for n in (
    "Groups", "Par_offset", "Par_size", "Ser_offset", "Ser_size", "Serial_bin", "Parallel_bin")]
track_record = b"\x01" + b"".join(struct.pack("<HH", v, 0) for v in (1, 0, 512, 0, 512, 1, 1))

seeds = {
    "example": image(3, [("Exposure", 8, struct.pack("<I", 250))]),
    "image_cfg": image(12, [
        ("Serial_size", 7, struct.pack("<H", 512)),
        ("Parallel_size", 7, struct.pack("<H", 512)),
        ("Frame_capable", 6, b"\x01"),
        ("Exposure", 8, struct.pack("<I", 20)),
        ("Cursor_x", 4, struct.pack("<h", -5)),
        ("Camera", 2, b"KV310\0\0\0"),
        ("Gain", 9, struct.pack("<f", 2.5)),
        ("Track", 11, table(track_fields, track_record * 2)),
    ]),
    "dir80": image(3, [("Exposure", 8, struct.pack("<I", 7))], dir_size=80),
    "dir_small": image(3, [], dir_size=10),
    "name16": image(3, [("ABCDEFGHIJKLMNOP", 7, b"\x01\x02")]),
    "table_sizes": image(3, [("T", 11, table([("z", 2, 0), ("a", 4, 1), ("b", 3, 4), ("c", 6, 4)], b"\x55" * 23))]),
    "table_empty": image(3, [("Track", 11, table(track_fields))]),
    "table_zero_record": image(3, [("T", 11, table([("z", 2, 0), ("w", 2, 0x10000)], b"abc"))]),
    "table_short": image(3, [("T", 11, table([("a", 2, 2)], b"\x01\x02"), 20)]),
    "table_big_record": image(3, [("T", 11, table([("a", 2, 0xFFFF), ("b", 2, 1)]))]),
    "table_followed": image(4, [("Track", 11, table([("a", 4, 1)], b"\x01\x02")), ("Exposure", 8, b"\0\0\0\0")]),
    "past_end": image(3, [("Big", 6, b"", 40000), ("X", 7, b"\x01\x02")]),
    "wrap": image(4, [("A", 6, b"", 0xFFFFFF00), ("B", 6, b"", 0xB8), ("X", 7, b"\x01\x02")]),
    "short_blocks": image(4, [("X", 8, b"\x01\x02"), ("Y", 7, b""), ("Z", 6, b"\x09")]),
    "bad_first": b"\0\0" + entry("Directory", 11, 72) + bytes(48),
    # Values across the end of the first 16 KiB page, where a pseudo-file's
    # typed reads continue on the next page.
    "page_cross": image(5, [("Pad", 6, b"\x01" * (16382 - 122)), ("Across", 8, b"\x44\x33\x22\x11"),
                            ("Next", 11, table([("a", 5, 2)], b"\x01\x02" * 8))]),
    "truncated": image(3, [("Exposure", 8, b"\x01\x02\x03\x04")])[:30],
}

os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
