#!/usr/bin/env python3
"""Writes the sample metafiles the tests, benchmarks, fuzz corpus and example problem use.

The pictures are built record by record the way office and equation tools write them: a
placeable WMF of an equation (fonts, Symbol characters, character advances, a fraction bar and
a radical), a placeable WMF of shapes (every kind of shape, hatched and bitmap brushes, a
stretched bitmap, dashed pens, clipping, saved states) and an EMF chart (mapping mode, window
and viewport, world transform, Bezier paths, region clipping, text and a stretched bitmap).

    scripts/make-metafile-samples.py   # writes tests/data/metafile/, fuzz/corpus/metafile/ and
                                       # examples/metafile-pictures.xml
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def rgb(r, g, b):
    return struct.pack('<BBBB', r, g, b, 0)


# ---------------------------------------------------------------- bitmaps

def dib24(w, h, pixel):
    """A bottom-up 24-bit DIB (header and bits) of w x h, pixel(x, y) -> (r, g, b), y from the top."""
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, 0, 2835, 2835, 0, 0)
    rows = []
    stride = (w * 3 + 3) & ~3
    for y in range(h - 1, -1, -1):
        row = b''.join(struct.pack('<BBB', *reversed(pixel(x, y))) for x in range(w))
        rows.append(row + b'\0' * (stride - len(row)))
    return header, b''.join(rows)


def dib8(w, h, palette, index):
    """A bottom-up 8-bit DIB with a colour table."""
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, 0, 2835, 2835, len(palette), 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    stride = (w + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytes(index(x, y) for x in range(w))
        rows.append(row + b'\0' * (stride - len(row)))
    return header + table, b''.join(rows)


# ---------------------------------------------------------------- WMF

class Wmf:
    def __init__(self):
        self.records = []
        self.objects = 0
        self.free = []

    def rec(self, function, *words, data=b''):
        params = b''.join(struct.pack('<h' if w < 0 else '<H', w) for w in words) + data
        if len(params) % 2:
            params += b'\0'
        self.records.append(struct.pack('<IH', 3 + len(params) // 2, function) + params)

    def create(self, function, *words, data=b''):
        self.rec(function, *words, data=data)
        if self.free:
            return self.free.pop(0)
        self.objects += 1
        return self.objects - 1

    def delete(self, index):
        self.rec(0x01F0, index)
        self.free.append(index)
        self.free.sort()

    def pen(self, style, width, color):
        return self.create(0x02FA, style, width, 0, data=color)

    def brush(self, style, color, hatch=0):
        return self.create(0x02FC, style, data=color + struct.pack('<H', hatch))

    def font(self, height, face, weight=400, italic=0, charset=0, escapement=0):
        name = face.encode('cp1252')[:31].ljust(32, b'\0')
        data = struct.pack('<hhhhhBBBBBBBB', height, 0, escapement, escapement, weight, italic, 0, 0, charset, 0, 0, 2, 0) + name
        return self.create(0x02FB, data=data)

    def select(self, index):
        self.rec(0x012D, index)

    def text(self, x, y, s, dx=None):
        b = s.encode('cp1252') if isinstance(s, str) else s
        data = struct.pack('<hhHH', y, x, len(b), 0) + b + (b'\0' if len(b) % 2 else b'')
        if dx:
            data += struct.pack('<%dh' % len(dx), *dx)
        self.rec(0x0A32, data=data)

    def points(self, pts):
        return b''.join(struct.pack('<hh', x, y) for x, y in pts)

    def bytes(self, bbox=None, inch=1440):
        body = b''.join(self.records) + struct.pack('<IH', 3, 0)
        max_record = max(len(r) // 2 for r in self.records + [b'\0' * 6])
        header = struct.pack('<HHHIHIH', 1, 9, 0x300, (18 + len(body)) // 2, self.objects, max_record, 0)
        if bbox is None:
            return header + body
        key = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, *bbox, inch, 0)
        checksum = 0
        for i in range(0, 20, 2):
            checksum ^= struct.unpack_from('<H', key, i)[0]
        return key + struct.pack('<H', checksum) + header + body


def equation_wmf():
    """x = (-b ± sqrt(b² - 4ac)) / 2a as an equation tool writes it, 1440 units per inch."""
    w = Wmf()
    w.rec(0x020B, 0, 0)              # window origin
    w.rec(0x020C, 1080, 3600)        # window extent (y, x)
    w.rec(0x0107, 3)                 # colour-on-colour stretching
    w.rec(0x0103, 8)                 # anisotropic
    w.rec(0x0102, 1)                 # transparent background
    w.rec(0x012E, 24)                # baseline alignment
    w.rec(0x0209, data=rgb(0, 0, 0))
    w.rec(0x001E)                    # save
    w.rec(0x0416, 1080, 3600, 0, 0)  # clip to the picture
    times = w.font(-260, 'Times New Roman', italic=1)
    upright = w.font(-260, 'Times New Roman')
    symbol = w.font(-260, 'Symbol', charset=2)
    small = w.font(-170, 'Times New Roman')
    w.select(times)
    w.text(60, 610, 'x')
    w.select(symbol)
    w.text(300, 610, b'=')            # the Symbol font's equals sign
    w.select(upright)
    w.text(680, 400, '-b', dx=[150, 140])
    w.select(symbol)
    w.text(990, 400, b'\xb1')        # plus-minus
    # the radical: a tick and the bar over b^2 - 4ac
    pen = w.pen(0, 15, rgb(0, 0, 0))
    w.select(pen)
    w.rec(0x0325, 4, data=w.points([(1230, 300), (1290, 270), (1370, 440), (1450, 120)]))
    w.rec(0x0214, 120, 1450)
    w.rec(0x0213, 120, 2550)
    w.select(times)
    w.text(1480, 400, 'b')
    w.select(small)
    w.text(1640, 250, '2')
    w.select(symbol)
    w.text(1790, 400, b'-')
    w.select(upright)
    w.text(1990, 400, '4', dx=[140])
    w.select(times)
    w.text(2150, 400, 'ac', dx=[130, 130])
    # fraction bar as a thin filled rectangle, and the denominator
    bar = w.brush(0, rgb(0, 0, 0))
    nopen = w.pen(5, 0, rgb(0, 0, 0))
    w.select(bar)
    w.select(nopen)
    w.rec(0x041B, 580, 2600, 560, 680)   # rectangle bottom, right, top, left
    w.select(upright)
    w.text(1450, 880, '2')
    w.select(times)
    w.text(1600, 880, 'a')
    # Greek pi in a box at the end, from the Symbol font, with a red arrowhead polygon
    w.select(pen)
    w.select(w.brush(0, rgb(200, 0, 0)))
    w.rec(0x0324, 3, data=w.points([(2750, 560), (2950, 480), (2950, 640)]))
    w.select(symbol)
    w.rec(0x0209, data=rgb(0, 0, 160))
    w.text(3050, 650, b'p')
    w.rec(0x0127, 0xFFFF)            # restore (-1)
    for i in (times, upright, symbol, small):
        w.delete(i)
    return w.bytes(bbox=(0, 0, 3600, 1080), inch=1440)


def shapes_wmf():
    """Shapes of a drawing tool: 100 units per inch scaled to 2.4 x 1.6 inches."""
    w = Wmf()
    w.rec(0x020B, 0, 0)
    w.rec(0x020C, 800, 1200)
    w.rec(0x0103, 8)
    w.rec(0x0201, data=rgb(255, 255, 200))   # background colour for hatches
    w.rec(0x0102, 2)                         # opaque
    # background: a light rectangle with a frame
    frame = w.pen(0, 8, rgb(40, 40, 40))
    paper = w.brush(0, rgb(235, 245, 255))
    w.select(frame)
    w.select(paper)
    w.rec(0x041B, 796, 1196, 4, 4)
    # hatched rectangle
    w.select(w.brush(2, rgb(0, 120, 0), 4))  # cross hatch
    w.rec(0x041B, 300, 300, 60, 60)
    # filled ellipse, blue
    blue = w.brush(0, rgb(30, 90, 220))
    w.select(blue)
    w.rec(0x0418, 300, 620, 60, 360)
    # round rect, yellow
    w.select(w.brush(0, rgb(250, 210, 40)))
    w.rec(0x061C, 60, 60, 300, 980, 60, 680)
    # pie (orange) and chord (purple)
    w.select(w.brush(0, rgb(250, 130, 20)))
    w.rec(0x081A, 560, 340, 400, 120, 740, 300, 380, 60)   # end y,x start y,x box b,r,t,l
    w.select(w.brush(0, rgb(150, 60, 190)))
    w.rec(0x0830, 740, 460, 420, 660, 740, 660, 380, 360)
    # arc, dashed red pen
    w.select(w.pen(1, 0, rgb(220, 0, 0)))
    w.rec(0x0817, 560, 720, 560, 1000, 740, 1000, 380, 720)
    # polypolygon with a hole (alternate fill)
    w.select(w.pen(0, 4, rgb(0, 0, 0)))
    w.select(w.brush(0, rgb(0, 170, 170)))
    w.rec(0x0106, 1)
    pts = [(1040, 60), (1160, 60), (1160, 300), (1040, 300), (1070, 120), (1130, 120), (1130, 240), (1070, 240)]
    w.rec(0x0538, 2, 4, 4, data=w.points(pts))
    # a stretched bitmap (8-bit checker) and a 24-bit gradient, the second clipped by a saved exclusion
    hdr, bits = dib8(8, 8, [(255, 255, 255), (200, 0, 0)], lambda x, y: (x + y) % 2)
    w.rec(0x0F43, 0x0020, 0x00CC, 0, 8, 8, 0, 0, 120, 160, 620, 1000, data=hdr + bits)   # STRETCHDIB
    w.rec(0x001E)
    w.rec(0x0415, 560, 1140, 480, 1060)   # exclude a corner
    h24, b24 = dib24(16, 16, lambda x, y: (x * 16, y * 16, 160))
    w.rec(0x0B41, 0x0020, 0x00CC, 16, 16, 0, 0, 180, 160, 440, 1000, data=h24 + b24)   # DIBSTRETCHBLT
    w.rec(0x0127, 0xFFFF)
    # a pattern brush from a bitmap filling a polygon
    ph, pb = dib8(8, 8, [(255, 255, 255), (0, 0, 200)], lambda x, y: 1 if x == y or x == 7 - y else 0)
    pat = w.create(0x0142, 5, 0, data=ph + pb)
    w.select(pat)
    w.rec(0x0324, 5, data=w.points([(40, 330), (160, 330), (175, 360), (100, 375), (25, 360)]))
    # a polyline zigzag with a thick pen, and a caption
    w.select(w.pen(0, 12, rgb(0, 100, 0)))
    w.rec(0x0325, 6, data=w.points([(360, 770), (420, 700), (480, 770), (540, 700), (600, 770), (660, 700)]))
    w.rec(0x0102, 1)
    w.select(w.font(-70, 'Arial', weight=700))
    w.rec(0x012E, 0)
    w.rec(0x0209, data=rgb(0, 0, 0))
    w.text(700, 700, 'Shapes')
    return w.bytes(bbox=(0, 0, 1200, 800), inch=500)


# ---------------------------------------------------------------- EMF

class Emf:
    def __init__(self):
        self.records = []
        self.handles = 1

    def rec(self, rtype, data=b''):
        if len(data) % 4:
            data += b'\0' * (4 - len(data) % 4)
        self.records.append(struct.pack('<II', rtype, 8 + len(data)) + data)

    def obj(self, rtype, data):
        h = self.handles
        self.handles += 1
        self.rec(rtype, struct.pack('<I', h) + data)
        return h

    def select(self, h):
        self.rec(37, struct.pack('<I', h))

    def bytes(self, frame_mm100, device=(1920, 1080), mm=(508, 286)):
        self.rec(14, struct.pack('<III', 0, 16, 20))
        body = b''.join(self.records)
        w = frame_mm100[2] * device[0] // (mm[0] * 100)
        h = frame_mm100[3] * device[1] // (mm[1] * 100)
        desc = 'Chart\0sample\0\0'.encode('utf-16-le')
        header_size = 108 + len(desc)
        total = header_size + len(body)
        header = struct.pack('<II', 1, header_size)
        header += struct.pack('<iiii', 0, 0, w, h)
        header += struct.pack('<iiii', *frame_mm100)
        header += struct.pack('<IIIIHHIII', 0x464D4520, 0x10000, total, len(self.records) + 1, self.handles, 0,
                              len(desc) // 2, 108, 0)
        header += struct.pack('<iiii', device[0], device[1], mm[0], mm[1])
        header += struct.pack('<III', 0, 0, 0)   # pixel format, OpenGL
        header += struct.pack('<ii', mm[0] * 1000, mm[1] * 1000)
        header += desc
        return header + body


def emf_chart():
    """A bar chart with a curve, a pie, a rotated label and a picture, in logical units of 0.1 mm."""
    e = Emf()
    e.rec(17, struct.pack('<I', 8))                        # anisotropic
    e.rec(9, struct.pack('<ii', 800, 500))                 # window extent
    e.rec(11, struct.pack('<ii', 302, 189))                # viewport extent: 80 x 50 mm at 96 dpi
    e.rec(18, struct.pack('<I', 1))                        # transparent
    e.rec(33)                                              # save
    # frame and grid lines
    e.select(e.obj(38, struct.pack('<Iii', 0, 3, 0) + rgb(60, 60, 60)))
    e.select(e.obj(39, struct.pack('<I', 0) + rgb(255, 255, 255) + struct.pack('<I', 0)))
    e.rec(43, struct.pack('<iiii', 5, 5, 795, 495))
    dash = e.obj(95, struct.pack('<IIII', 0, 0, 0, 0) + struct.pack('<III', 0x10001, 2, 0) + rgb(150, 150, 150) + struct.pack('<II', 0, 0))
    e.select(dash)
    for y in (120, 220, 320, 420):
        e.rec(27, struct.pack('<ii', 40, y))
        e.rec(54, struct.pack('<ii', 460, y))
    # bars with a hatched one
    e.select(e.obj(38, struct.pack('<Iii', 0, 2, 0) + rgb(0, 0, 0)))
    colours = [(220, 60, 60), (60, 160, 60), (60, 90, 220)]
    heights = [300, 180, 360]
    for i, (c, hgt) in enumerate(zip(colours, heights)):
        style = 2 if i == 1 else 0
        b = e.obj(39, struct.pack('<I', style) + rgb(*c) + struct.pack('<I', 3))
        e.select(b)
        x = 70 + i * 130
        e.rec(43, struct.pack('<iiii', x, 460 - hgt, x + 90, 460))
        e.rec(40, struct.pack('<I', b))
    # a Bezier curve through a path, stroked with a thick round pen
    e.select(e.obj(95, struct.pack('<IIII', 0, 0, 0, 0) + struct.pack('<III', 0x10000, 8, 0) + rgb(230, 140, 0) + struct.pack('<II', 0, 0)))
    e.rec(59)
    e.rec(27, struct.pack('<ii', 60, 400))
    pts = [(150, 100), (250, 450), (350, 150), (400, 80), (440, 200), (460, 160)]
    e.rec(88, struct.pack('<iiiiI', 0, 0, 0, 0, len(pts)) + b''.join(struct.pack('<hh', *p) for p in pts))
    e.rec(60)
    e.rec(64, struct.pack('<iiii', 0, 0, 0, 0))
    e.select(e.obj(38, struct.pack('<Iii', 0, 2, 0) + rgb(0, 0, 0)))
    # a pie chart clipped by a region (the reference device's pixels)
    e.rec(33)
    rgn = struct.pack('<IIII', 32, 1, 1, 16) + struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<iiii', 190, 10, 290, 180)
    e.rec(75, struct.pack('<II', len(rgn), 5) + rgn)
    e.select(e.obj(39, struct.pack('<I', 0) + rgb(120, 200, 240) + struct.pack('<I', 0)))
    e.rec(42, struct.pack('<iiii', 520, 60, 760, 300))
    e.select(e.obj(39, struct.pack('<I', 0) + rgb(240, 100, 160) + struct.pack('<I', 0)))
    e.rec(47, struct.pack('<iiiiiiii', 520, 60, 760, 300, 760, 180, 640, 60))
    e.rec(34, struct.pack('<i', -1))
    # a triangle and a polypolygon from 16-bit points
    e.select(e.obj(39, struct.pack('<I', 0) + rgb(90, 50, 140) + struct.pack('<I', 0)))
    tri = [(540, 460), (600, 340), (660, 460)]
    e.rec(86, struct.pack('<iiiiI', 0, 0, 0, 0, 3) + b''.join(struct.pack('<hh', *p) for p in tri))
    sq = [(680, 340), (780, 340), (780, 460), (680, 460), (700, 360), (760, 360), (760, 440), (700, 440)]
    e.rec(91, struct.pack('<iiiiIIII', 0, 0, 0, 0, 2, 8, 4, 4) + b''.join(struct.pack('<hh', *p) for p in sq))
    # a rotated label through the world transform, and an upright title with advances
    font = e.obj(82, struct.pack('<iiiiiBBBBBBBB', -36, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 4, 0)
                 + 'Arial'.encode('utf-16-le').ljust(64, b'\0'))
    e.select(font)
    e.rec(24, rgb(0, 0, 0))
    e.rec(22, struct.pack('<I', 24))
    title = 'Sales 2024'
    widths = {'S': 24, 'a': 20, 'l': 8, 'e': 20, 's': 18, ' ': 10}
    dx = [widths.get(c, 20) for c in title]
    off_string = 76
    off_dx = off_string + ((len(title) * 2 + 3) & ~3)
    text = struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<Iff', 1, 1.0, 1.0)
    text += struct.pack('<iiIIIiiiiI', 60, 40, len(title), off_string, 0, 0, 0, 0, 0, off_dx)
    text += title.encode('utf-16-le').ljust(off_dx - off_string, b'\0') + struct.pack('<%di' % len(dx), *dx)
    e.rec(84, text)
    e.rec(33)
    import math
    a = math.radians(-90)
    xf = struct.pack('<ffffff', math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 30, 330)
    e.rec(36, xf + struct.pack('<I', 2))   # left multiply: rotate about (30, 330)
    label = 'units'
    off_dx = off_string + ((len(label) * 2 + 3) & ~3)
    text = struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<Iff', 2, 1.0, 1.0)
    text += struct.pack('<iiIIIiiiiI', 0, 0, len(label), off_string, 0, 0, 0, 0, 0, 0)
    text += label.encode('utf-16-le').ljust(off_dx - off_string, b'\0')
    e.rec(84, text)
    e.rec(34, struct.pack('<i', -1))
    # a small picture stretched into the corner
    hdr, bits = dib24(12, 12, lambda x, y: (255 - x * 20, 100 + y * 12, 60 + x * 10))
    off_bmi = 80
    off_bits = off_bmi + len(hdr)
    sdib = struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<iiiiii', 470, 420, 0, 0, 12, 12)
    sdib += struct.pack('<IIIIII', off_bmi, len(hdr), off_bits, len(bits), 0, 0x00CC0020) + struct.pack('<ii', 50, 50)
    e.rec(81, sdib + hdr + bits)
    e.rec(34, struct.pack('<i', -1))
    return e.bytes((0, 0, 8000, 5000))


EXAMPLE = """<?xml version="1.0" encoding="UTF-8"?>
<!-- Pictures made by office and equation tools, stored as Windows metafiles in the rich text:
     an equation (WMF), a drawing of shapes (WMF) and a chart (EMF). Written by
     scripts/make-metafile-samples.py. -->
<rir version="4.0">
  <meta name="problemtype" value="exercise"/>
  <meta name="atversion" value="4.0.0.0"/>
  <windows>
    <window name="statement">
      <step name="pictures">
        <rvxml><document>
          <text textstyle="Bold">The quadratic formula</text>
          <text>The solutions of a x&#178; + b x + c = 0 are</text>
          <image class="TMetafile" img="%(equation)s" alt="quadratic formula">equation</image>
          <text>A drawing with shapes, hatches and bitmaps:</text>
          <image class="TMetafile" img="%(shapes)s" alt="shapes">shapes</image><text br="0"> and a chart: </text><image br="0" class="TMetafile" img="%(chart)s" alt="chart">chart</image>
        </document></rvxml>
      </step>
    </window>
  </windows>
  <layout type="topbottom">
    <frame window="statement" minlines="16"/>
  </layout>
  <controller>
    <display step="pictures"/>
  </controller>
</rir>
"""


def main():
    data = os.path.join(ROOT, 'tests', 'data', 'metafile')
    corpus = os.path.join(ROOT, 'fuzz', 'corpus', 'metafile')
    os.makedirs(data, exist_ok=True)
    os.makedirs(corpus, exist_ok=True)
    files = {'equation.wmf': equation_wmf(), 'shapes.wmf': shapes_wmf(), 'chart.emf': emf_chart()}
    for name, b in files.items():
        for folder in (data, corpus):
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(b)
    with open(os.path.join(ROOT, 'examples', 'metafile-pictures.xml'), 'w') as f:
        f.write(EXAMPLE % {'equation': files['equation.wmf'].hex().upper(), 'shapes': files['shapes.wmf'].hex().upper(),
                           'chart': files['chart.emf'].hex().upper()})
    # A standard WMF without the placeable header, and cut pictures, for the fuzzer's start.
    standard = files['equation.wmf'][22:]
    extra = {'standard.wmf': standard, 'equation-cut.wmf': files['equation.wmf'][:300],
             'chart-cut.emf': files['chart.emf'][:900], 'shapes-cut.wmf': files['shapes.wmf'][:1500]}
    for name, b in extra.items():
        with open(os.path.join(corpus, name), 'wb') as f:
            f.write(b)


if __name__ == '__main__':
    main()
