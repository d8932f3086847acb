#!/usr/bin/env python3
"""Writes the tree file fixtures of this folder, each named after what it shows.

Records follow the tree file layout: 128-byte slots, the first 96 bytes
    0-3 count (int32 LE), 4-23 owner, 24-43 parent key, 44-73 text,
    74-93 key, 94 image, 95 selected image
fields in code page 932, blank-padded. The last 32 bytes of a slot are zero.
"""
import struct


def field(text, width):
    data = text.encode("cp932") if isinstance(text, str) else text
    assert len(data) <= width
    return data + b" " * (width - len(data))


def record(count, parent, text, key, image, selected, owner="tanaka"):
    rec = (struct.pack("<i", count) + field(owner, 20) + field(parent, 20)
           + field(text, 30) + field(key, 20) + bytes([image, selected]))
    assert len(rec) == 96
    return rec + b"\0" * 32


def write(name, data):
    with open(name, "wb") as out:
        out.write(data)


root = lambda n: record(n, "OYA", "tanaka", "A1", 4, 4)

# A parent key that names no loaded node stops the load after two nodes.
write("tree-parent-missing.kvr",
      root(3) + record(3, "A1", "Docs", "B0000001", 1, 2)
      + record(3, "B0000009", "Orphan", "C0000002", 1, 2))
# Count 0: no node, and the load fails.
write("tree-count-zero.kvr", record(0, "OYA", "tanaka", "A1", 4, 4))
# Counts a 16-bit signed number cannot hold.
write("tree-count-overflow.kvr", record(32768, "OYA", "tanaka", "A1", 4, 4))
write("tree-count-negative.kvr", record(-1, "OYA", "tanaka", "A1", 4, 4))
# Three records announced, two present.
write("tree-truncated.kvr", root(3) + record(3, "A1", "Docs", "B0000001", 1, 2))
# The third record repeats the second one's key.
write("tree-duplicate-key.kvr",
      root(3) + record(3, "A1", "Docs", "B0000001", 1, 2)
      + record(3, "A1", "Again", "B0000001", 1, 2))
# Fifteen kanji fill the 30-byte text field without a blank.
write("tree-15-kanji.kvr",
      root(2) + record(2, "A1", "一二三四五六七八九十百千万億兆", "B0000001", 1, 2))
# Kavrun for Windows may end the file right after the last record's 96 bytes;
# the root's stored images (9/9) are not used.
write("tree-last-slot-short.kvr",
      record(2, "OYA", "tanaka", "A1", 9, 9)
      + record(2, "A1", "新規ﾌｫﾙﾀﾞｰ", "B0000001", 1, 2)[:96])
# Bytes that are not code page 932 in a text (0x80, 0xFD, a lone lead byte):
# loaded and saved again unchanged.
write("tree-garbled-text.kvr",
      root(2) + record(2, "A1", b"\x80ab\xfd\x81", "B0000001", 1, 2))
