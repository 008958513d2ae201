#!/usr/bin/env python3
"""Writes the seeds of the reader_answers target: a worker's answer to each kind of request, as
the target reads it (a byte naming the request: 0 a load, 1 a workbook, 2 a page, 3 a site map,
4 list metadata, 5 a font; then frames, each a 32-bit length, a kind byte and its payload). A
reading's process sends Started before its answer, and the template Ended once it has ended."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "reader_answers")

LINES, LOAD_RESULT, METADATA, PAGE_RESULT, SHEET, SHEETS_END, FAILURE = 16, 17, 18, 19, 20, 21, 22
SITEMAP_RESULT, FONT_REQUEST, FONT, STARTED, ENDED = 24, 25, 7, 27, 28


def u8(v): return struct.pack("<B", v)
def u32(v): return struct.pack("<I", v)
def i64(v): return struct.pack("<q", v)
def text(s): return u32(len(s.encode("utf-16-le")) // 2) + s.encode("utf-16-le")
def data(b): return u32(len(b)) + b


def frame(kind, payload=b""):
    return u32(1 + len(payload)) + u8(kind) + payload


def lines(*texts):
    return frame(LINES, u32(len(texts)) + b"".join(text(t) for t in texts))


def cell(kind, index, number=0, comment="", color=0):
    return u8(kind) + u32(index) + i64(number) + text(comment) + u32(color)


def sheet(name, texts, rows):
    payload = text(name) + u32(len(texts)) + b"".join(text(t) for t in texts) + u32(len(rows))
    for row in rows:
        payload += u32(len(row)) + b"".join(row)
    return frame(SHEET, payload)


def write(name, request, *frames):
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(u8(request) + b"".join(frames))


write("load", 0, lines("First line", "", "a longer second line of the document"),
      lines("\u00e9t\u00e9"),
      frame(LOAD_RESULT, u8(1) + u8(1) + text("report") + text("") + text("") + text("") + u8(0)))
write("load-failed", 0, lines("kept"), frame(FAILURE, text("The file is damaged")))
write("load-font", 0, frame(FONT_REQUEST, text("DejaVu Sans")), lines("text"),
      frame(LOAD_RESULT, u8(1) + u8(1) + text("a") + text("") + text("") + text("") + u8(0)))
write("workbook", 1,
      sheet("Sheet1", ["Title", "Author"],
            [[cell(1, 1), cell(1, 2)], [], [cell(2, 0, 0x4045000000000000, "a note"), cell(3, 0)]]),
      sheet("Empty", [], []), frame(SHEETS_END))
write("page", 2, lines("A heading", "A paragraph"),
      frame(PAGE_RESULT, text("Title") + text("Author") + text("")))
write("site-map", 3, lines("https://example.org/a", "https://example.org/b",
                           "https://example.org/sitemap2.xml"),
      frame(SITEMAP_RESULT, u32(2) + data(b"") + i64(0)))
write("metadata", 4, frame(METADATA, text("Title") + text("Author")))
write("font", 5, frame(FONT, u8(1) + data(b"OTTO" + bytes(60))))
write("load-ended", 0, frame(STARTED), lines("a line before the end"),
      frame(ENDED, u32(9) + u32(0)))
write("no-process", 0, frame(ENDED, u32(0) + u32(11)))
