#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus/ (run from anywhere: python3 fuzz/make_corpus.py).

The SPE and TIFF targets read their choices with libFuzzer's FuzzedDataProvider, which takes whole
numbers from the end of the input and byte strings from its front; Input below lays out a seed so that
the target reads back exactly the choices written here.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Input:
    """Choices in the order the target consumes them, and the byte strings it takes from the front."""

    def __init__(self):
        self.tail = []  # groups of bytes, in consumption order
        self.front = b""

    def integral(self, value, lo, hi):
        span = hi - lo
        n = 0
        while n < 8 and (span >> (8 * n)) > 0:
            n += 1
        v = value - lo
        assert 0 <= v <= span
        # The first byte taken is the most significant one; it is taken from the very end.
        self.tail.append(v.to_bytes(n, "big") if n else b"")
        return self

    def boolean(self, value):
        return self.integral(1 if value else 0, 0, 255)

    def pick(self, index, length):
        return self.integral(index, 0, length - 1)

    def bytes_(self, data):
        self.front += data
        return self

    def build(self):
        tail = b"".join(self.tail)
        return self.front + tail[::-1]


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- stack source files ----

write("stack", "two_layers.py", b"stack = [[[1, 2], [3, 4]], [[5, 6], [7, 8]]]\n")
write("stack", "comments.py", b"# two layers\nstack = [\n    [[1, 2, 3]],  # first\n    [[-4, +5, 06,]],\n]\n")
write("stack", "limits.py", b"stack=[[[9223372036854775807,-9223372036854775808],[0,-0]]]")
write("stack", "bom_crlf.py", b"\xef\xbb\xbfstack = [[[1]],\r\n[[2]]]\r\n")
write("stack", "ragged.py", b"stack = [[[1, 2], [3]]]")


# ---- ROI files ----

write("roi", "rectangle.txt", b"Rectangle\n3 , 4\n10 , 12\n")
write("roi", "polygon.txt", b"Polygon\n1,2\n5,2\n5,9\n")
write("roi", "crlf_blanks.txt", b"Rectangle\r\n\t3,4 \r\n -10 ,+12\r\nignored\r\n")
write("roi", "cr_limits.txt", b"Polygon\r2147483647,-2147483648\r0,0")
write("roi", "other_kind.txt", b"Rectangle \n1 , 2\n3 , 4\n")
write("roi", "refused.txt", b"Polygon\n1,2\n3;4\n")

# ---- SPE files ----

SPE_TYPES = [0, 1, 2, 3, 5, 6, 8]  # the order of the target's table


def spe_header(xdim, ydim, dtype):
    h = bytearray(4100)
    struct.pack_into("<h", h, 42, xdim)
    struct.pack_into("<h", h, 108, dtype)
    struct.pack_into("<h", h, 656, ydim)
    return bytes(h)


def spe_fields(xdim, ydim, dtype, frame):
    i = Input().boolean(False)
    for side in (xdim, ydim):
        i.boolean(True).integral(side, -2, 64)
    i.boolean(True).pick(SPE_TYPES.index(dtype), len(SPE_TYPES))
    return i.bytes_(frame).build()


write("spe", "uint16_file.spe", Input().boolean(True).bytes_(spe_header(3, 2, 3) + struct.pack("<6H", 0, 1, 2, 40000, 65535, 7)).build())
write("spe", "int32.bin", spe_fields(3, 2, 1, struct.pack("<6i", -2147483648, -1, 0, 3533, 175297, 2147483647)))
write("spe", "float32.bin", spe_fields(2, 2, 0, struct.pack("<4f", 1.9, -1.9, float("nan"), -0.0)))
write("spe", "float64.bin", spe_fields(2, 1, 5, struct.pack("<2d", 1e300, -2.5)))
write("spe", "uint32.bin", spe_fields(2, 2, 8, struct.pack("<4I", 0, 2147483648, 4294967295, 12)))
write("spe", "uint8_short.bin", spe_fields(4, 4, 6, bytes(range(15))))
write("spe", "int16.bin", spe_fields(2, 2, 2, struct.pack("<4h", -32768, -1, 0, 32767)))

# ---- SPE 3.0 XML footers ----


def spe_footer(frames=2, fmt="MonochromeUnsigned16", width=4, height=2, meta=(), regions=1, calibration=None,
               exposure=None):
    value_bytes = 2 if fmt == "MonochromeUnsigned16" else 4
    size = width * height * value_bytes
    stride = size + 8 * len(meta)
    x = '<?xml version="1.0" encoding="utf-8"?>\n<SpeFormat version="3.0" xmlns="http://example.org/spe/format">'
    x += '<DataFormat><DataBlock type="Frame" count="%d" pixelFormat="%s" size="%d" stride="%d">' % (
        frames, fmt, size, stride)
    for _ in range(regions):
        x += '<DataBlock type="Region" count="1" pixelFormat="%s" size="%d" stride="%d" width="%d" height="%d"/>' % (
            fmt, size, size, width, height)
    x += "</DataBlock></DataFormat>"
    if meta:
        x += '<MetaFormat><MetaBlock id="1">' + "".join(meta) + "</MetaBlock></MetaFormat>"
    if calibration is not None:
        x += "<Calibrations><WavelengthMapping id=\"1\"><Wavelength xml:space=\"preserve\">%s</Wavelength>" \
             "</WavelengthMapping></Calibrations>" % calibration
    if exposure is not None:
        x += "<DataHistories><DataHistory><Origin><Experiment><Devices><Cameras><Camera><ShutterTiming>" \
             "<ExposureTime>%s</ExposureTime></ShutterTiming></Camera></Cameras></Devices></Experiment></Origin>" \
             "</DataHistory></DataHistories>" % exposure
    return (x + "</SpeFormat>\n").encode()


STARTED = '<TimeStamp event="ExposureStarted" type="Int64" bitDepth="64" resolution="1000000"/>'
ENDED = '<TimeStamp event="ExposureEnded" type="Int64" bitDepth="64" resolution="1000000"/>'
TRACKING = '<FrameTrackingNumber type="Int64" bitDepth="64"/>'
GATE = '<GateTracking component="Delay" type="Double" bitDepth="64"/>'

write("spe_footer", "plain.xml", spe_footer())
write("spe_footer", "stamps16.xml", spe_footer(meta=(STARTED, ENDED)))
write("spe_footer", "stamps24_uint32.xml", spe_footer(3, "MonochromeUnsigned32", meta=(STARTED, ENDED, TRACKING)))
write("spe_footer", "gate_float32.xml", spe_footer(1, "MonochromeFloating32", meta=(STARTED, GATE)))
write("spe_footer", "spectrum_calibrated.xml",
      spe_footer(2, "MonochromeUnsigned16", 8, 1, calibration=",".join("%.2f" % (500 + 0.25 * i) for i in range(8)),
                 exposure="100"))
write("spe_footer", "two_regions.xml", spe_footer(regions=2))
write("spe_footer", "truncated.xml", spe_footer(meta=(STARTED,))[:300])

# ---- TIFF files ----

NONE, LZW, ADOBE_DEFLATE, PACKBITS, JPEG, ZSTD, LZMA, LERC, WEBP = 1, 5, 8, 32773, 7, 50000, 34925, 34887, 50001
WRITTEN_COMPRESSIONS = [NONE, LZW, ADOBE_DEFLATE, PACKBITS, JPEG, ZSTD, LZMA, LERC, WEBP]


def tiff_file(entries, data):
    """A little-endian file: header, directory, values beyond 4 bytes, then the data. Entries are
    (tag, type, values) with type 3 (SHORT) or 4 (LONG); offsets in tag 273 or 324 count from the data."""
    entries = sorted(entries)
    ifd_size = 2 + 12 * len(entries) + 4
    values = b""
    raw_entries = []
    extra_start = 8 + ifd_size
    sized = {3: "H", 4: "I"}
    extra_total = sum(len(v) * struct.calcsize(sized[t]) for _, t, v in entries if len(v) * struct.calcsize(sized[t]) > 4)
    data_start = extra_start + extra_total
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, typ, vals in entries:
        if tag in (273, 324):
            vals = [v + data_start for v in vals]
        raw = struct.pack("<%d%s" % (len(vals), sized[typ]), *vals)
        if len(raw) <= 4:
            out += struct.pack("<HHI", tag, typ, len(vals)) + raw.ljust(4, b"\0")
        else:
            out += struct.pack("<HHII", tag, typ, len(vals), extra_start + len(values))
            values += raw
    out += struct.pack("<I", 0)
    return out + values + data


grey16 = tiff_file(
    [(256, 4, [4]), (257, 4, [3]), (258, 3, [16]), (259, 3, [1]), (262, 3, [1]), (273, 4, [0]), (277, 3, [1]),
     (278, 4, [3]), (279, 4, [24])],
    struct.pack("<12H", *range(0, 60000, 5000)))
write("tiff", "grey16_file.tif", Input().integral(0, 0, 2).bytes_(grey16).build())
tiled8 = tiff_file(
    [(256, 4, [20]), (257, 4, [10]), (258, 3, [8]), (259, 3, [1]), (262, 3, [1]), (277, 3, [1]),
     (322, 4, [16]), (323, 4, [16]), (324, 4, [0, 256]), (325, 4, [256, 256])],
    bytes(range(256)) * 2)
write("tiff", "tiled8_file.tif", Input().integral(0, 0, 2).bytes_(tiled8).build())

# Mode 1: a directory from fields. side(): 0 any 32-bit, 1 up to 100000, 2-3 up to 64.
fields = Input().integral(1, 0, 2)
fields.integral(2, 0, 3).integral(4, 1, 64)  # width 4
fields.integral(2, 0, 3).integral(4, 1, 64)  # height 4
fields.boolean(True).integral(1, 1, 5)  # samples
fields.integral(1, 0, 7).pick(0, 8)  # bits 8
fields.boolean(True)  # contiguous
fields.integral(1, 0, 7).pick(1, 12)  # min-is-black
fields.integral(1, 0, 7).pick(0, 20)  # no compression
fields.boolean(False)  # no sample format
fields.integral(1, 0, 3).integral(1, 0, 3).integral(1, 0, 3)  # no predictor, orientation, extra samples
fields.boolean(False)  # strips
fields.boolean(True).boolean(True).integral(2, 1, 4)  # 2 rows per strip
fields.boolean(True)  # as many table entries as strips (2)
fields.boolean(True)  # data split evenly
write("tiff", "fields_grey8.bin", fields.bytes_(bytes(range(16))).build())

huge = Input().integral(1, 0, 2)
huge.integral(1, 0, 3).integral(32768, 1, 100000)
huge.integral(1, 0, 3).integral(32768, 1, 100000)
huge.boolean(True).integral(4, 1, 5)
huge.integral(1, 0, 7).pick(0, 8)
huge.boolean(True)
huge.integral(1, 0, 7).pick(5, 12)  # CMYK
huge.integral(1, 0, 7).pick(0, 20)
huge.boolean(False)
huge.integral(1, 0, 3).integral(1, 0, 3).integral(1, 0, 3)
huge.boolean(False).boolean(False).boolean(True).boolean(True)  # one strip, one table entry, even split
write("tiff", "fields_cmyk_promise.bin", huge.bytes_(b"\x20" * 4).build())


def written(width, height, bits, fmt, kind, kind_bools, compression, separate, tiled, tile, rows, predictor, pixels):
    i = Input().integral(2, 0, 2)
    i.integral(width, 1, 40).integral(height, 1, 40)
    i.pick([8, 16, 32, 64].index(bits), 4).pick(fmt, 3)
    i.integral(kind, 0, 6)
    for b in kind_bools:
        i.boolean(b)
    i.pick(WRITTEN_COMPRESSIONS.index(compression), len(WRITTEN_COMPRESSIONS))
    i.boolean(separate).boolean(tiled).integral(tile, 1, 2).integral(rows, 1, height).pick(predictor - 1, 3)
    i.bytes_(pixels)
    i.integral(0, 0, 4)  # no changes
    return i.build()


# kinds: 0 grey (bool: min-is-black), 1 grey + alpha, 2 RGB (bool: 3 samples), 3 palette, 4 CMYK, 5 YCbCr, 6 Lab
write("tiff", "written_grey16_lzw.bin", written(8, 6, 16, 0, 0, [True], LZW, False, False, 1, 2, 2, bytes(range(96))))
write("tiff", "written_rgb8_deflate_tiles.bin", written(20, 18, 8, 0, 2, [True], ADOBE_DEFLATE, False, True, 1, 1, 1, bytes(range(200))))
write("tiff", "written_ycbcr_jpeg.bin", written(16, 16, 8, 0, 5, [], JPEG, False, False, 1, 16, 1, bytes(range(256)) * 3))
write("tiff", "written_float32_zstd_planes.bin", written(5, 4, 32, 2, 1, [], ZSTD, True, False, 1, 3, 3, struct.pack("<40f", *[x * 1.5 - 7 for x in range(40)])))
write("tiff", "written_palette_packbits.bin", written(9, 3, 8, 0, 3, [], PACKBITS, False, False, 1, 1, 1, b"\x01\x01\x01\x02\x02\x09\xff\x00\x80" * 3))
write("tiff", "written_cmyk_lzma.bin", written(6, 5, 8, 0, 4, [], LZMA, False, True, 1, 1, 1, bytes(range(120))))


# ---- ROI sets ----

write("roiset", "every_kind.txt", b'Tarvex ROI set 1\nRectangle 10,10 20,20\nRectangle 0.0,0.0 1024.0,1.0 "whole spectrum"\n'
      b'Polygon 1,2 5,2 5,9 "cell \\"A\\""\nLine 3,4 50,60\n')
write("roiset", "crlf_blanks.txt", b"Tarvex ROI set 1\r\n  Polygon\t-5,-0 2147483647,-2147483648 \r\nLine 0,0 1,1\r\n")
write("roiset", "names.txt", b'Tarvex ROI set 1\nRectangle 0.5,1.25 3.0,4.0 "a\\\\b\\x09 \xc3\xa9\xf0\x9f\x98\x80"\nPolygon 7,7 ""\n')
write("roiset", "empty.txt", b"Tarvex ROI set 1\n")
write("roiset", "refused.txt", b"Tarvex ROI set 1\nRectangle 1.0,2 3,4\nCircle 1,1 5\n")
write("roiset", "later_version.txt", b"Tarvex ROI set 2\nEllipse 1,1 5,5\n")


# ---- ImageJ ROIs: the files ImageJ wrote for the tests ----

import zipfile

IMAGEJ = os.path.join(HERE, "..", "tests", "data", "imagej")
ONE_ROI, ZIP, PIECES = b"\x00", b"\x01", b"\x02"


def fdp_string(data):
    """A byte string as FuzzedDataProvider's ConsumeRandomLengthString reads it: backslashes doubled, then
    a backslash and another byte to end it."""
    return data.replace(b"\\", b"\\\\") + b"\\e"


with open(os.path.join(IMAGEJ, "RoiSet.zip"), "rb") as f:
    roiset = f.read()
with open(os.path.join(IMAGEJ, "subpixel_polygon.roi"), "rb") as f:
    write("imagej", "subpixel_polygon.roi", f.read() + ONE_ROI)
write("imagej", "roiset.zip", roiset + ZIP)
with zipfile.ZipFile(os.path.join(IMAGEJ, "RoiSet.zip")) as z:
    entries = {name: z.read(name) for name in z.namelist()}
for name, label in [("cell A.roi", "rectangle"), ("0195-0255.roi", "traced"), ("profile.roi", "line"),
                    ("0050-0225.roi", "oval"), ("0015-0165.roi", "composite")]:
    write("imagej", label + ".roi", entries[name] + ONE_ROI)
pieces = Input().integral(3, 1, 8)
for name, content in [(b"triangle", entries["triangle.roi"]), (b"notes.txt", b"text"), (b"line", entries["profile.roi"])]:
    pieces.bytes_(fdp_string(name)).boolean(name != b"notes.txt").bytes_(fdp_string(content))
write("imagej", "pieces.bin", pieces.build() + PIECES)
