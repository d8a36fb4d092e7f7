#!/usr/bin/env python3
"""Makes the game's data folder from the editable sources beside this script.

    generate.py --out FOLDER --font-tool PATH --synth-tool PATH [--jobs N]

Writes into FOLDER (the folder the program runs in):
  xml/        the language id, manifest, levels, common properties, and per
              language the skin, texts, properties and default scores (copied)
  config/     the application settings and the new player's settings, in the
              form the program's settings store writes them
  publisher/  the publisher configuration, in the form the program writes it,
              and the (empty) publisher logo folder
  fsdata/     the start-up splash pictures
  data/       the pictures (SVG rasterised with rsvg-convert), the image fonts
              (content_font over DejaVu), the sounds (synthesised by sox), the
              music (content_synth, encoded by sox as Ogg Vorbis) and the first
              tutorial's board (data/tutorial/board.dat, from board.txt), the
              motion paths (paths.txt, pictures whose pixels are the points in
              order), the particle effects (particles.txt, ".psi" records) and the
              find-pairs card layouts (find_pairs.txt, data/find_pairs/boards/)
Nothing else in FOLDER is touched; the folders above are made anew each run.
The output depends only on the sources and the installed tools and fonts: two
runs give the same bytes.
"""
import argparse
import concurrent.futures
import os
import shutil
import struct
import zlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
MADE_FOLDERS = ("xml", "config", "publisher", "fsdata", "data")

# The build's sanitizers must not fail a tool over what the font library keeps at exit.
TOOL_ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", LC_ALL="C")


def run(command):
    result = subprocess.run(command, env=TOOL_ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))
        raise SystemExit("generate.py: failed: " + " ".join(command))


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def records(path):
    """The lines of a list file without comments and blank lines, split into words."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield line


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def settings_file(source):
    """The settings store's own form: sections and keys sorted, CR LF line ends."""
    root = ET.parse(source).getroot()
    out = '<?xml version="1.0" encoding="windows-1251"?>\r\n<root>\r\n'
    for section in sorted(root, key=lambda e: e.tag):
        out += "  <" + section.tag
        for key in sorted(section.attrib):
            out += '\r\n    %s="%s"' % (key, escape(section.attrib[key]))
        out += "/>\r\n"
    out += "</root>\r\n"
    return out.encode("cp1251")


def document_file(source):
    """The form the program's XML documents write: one element, its attributes a line each."""
    root = ET.parse(source).getroot()
    out = '<?xml version="1.0" encoding="windows-1251"?>\r\n\r\n<' + root.tag
    if root.attrib:
        out += "\r\n"
        for key, value in root.attrib.items():
            out += '  %s="%s"\r\n' % (key, escape(value))
    out += "/>"
    return out.encode("cp1251")


# The object-stream header: the signature and the options word (record bodies carry lengths).
STREAM_HEADER = b"corva::io::Stream" + struct.pack("<I", 2)


def board_file(source):
    """A board record in an object-stream file: version 0, the cell count and the cells row by
    row (version 1; type, state normal, no moves, no cover, a place of the field, no local
    bonus), then width and height; every number 32-bit little-endian."""
    rows = list(records(source))
    width, height = len(rows[0]), len(rows)
    if any(len(row) != width for row in rows):
        raise SystemExit("generate.py: %s: rows of different lengths" % source)
    out = STREAM_HEADER + struct.pack("<II", 0, width * height)
    for row in rows:
        for place in row:
            out += struct.pack("<IiiiiiI", 1, int(place), 0, 0, 0, 1, 0)
    return out + struct.pack("<II", width, height)


def layout_file(words):
    """A find-pairs card layout in an object-stream file: the number of cards, then for every
    card, by column and then by row, its grid place and its screen position; every number
    32-bit little-endian. Odd rows are shifted right by odd_shift."""
    values = dict(word.split("=", 1) for word in words)
    cols, rows = int(values["cols"]), int(values["rows"])
    left, top, dx, dy = (int(values[k]) for k in ("left", "top", "dx", "dy"))
    shift = int(values.get("odd_shift", "0"))
    out = STREAM_HEADER + struct.pack("<I", cols * rows)
    for x in range(cols):
        for y in range(rows):
            out += struct.pack("<iiii", x, y, left + x * dx + (shift if y % 2 else 0), top + y * dy)
    return out


def png_file(width, height, pixels):
    """A 32-bit RGBA PNG of ARGB pixel values, row by row, compressed the same way every run."""
    raw = b""
    for y in range(height):
        raw += b"\0" + b"".join(struct.pack(">I", ((p & 0xFFFFFF) << 8) | (p >> 24))
                                for p in pixels[y * width:(y + 1) * width])

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def path_picture(words):
    """A motion path through the listed points: the polyline is walked a pixel at a time and
    each pixel takes the next ARGB value (opaque, counting up from 1), so the path reads back
    in walking order. The points are moved so that the smallest coordinates are 0."""
    corners = [tuple(int(v) for v in word.split(",")) for word in words]
    walked = [corners[0]]
    for (x0, y0), (x1, y1) in zip(corners, corners[1:]):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(1, steps + 1):
            point = (x0 + round((x1 - x0) * i / steps), y0 + round((y1 - y0) * i / steps))
            if point != walked[-1]:
                walked.append(point)
    left, top = min(p[0] for p in walked), min(p[1] for p in walked)
    width = max(p[0] for p in walked) - left + 1
    height = max(p[1] for p in walked) - top + 1
    pixels = [0] * (width * height)
    for n, (x, y) in enumerate(walked):
        pixels[(y - top) * width + (x - left)] = 0xFF000000 | (n + 1)
    return png_file(width, height, pixels)


# The fields of a ".psi" record after its first word, in order; each is a 32-bit float but
# "emission" (an integer) and "relative" (0 or 1).
PARTICLE_FIELDS = ("emission", "lifetime", "life_min", "life_max", "direction", "spread", "relative",
                   "speed_min", "speed_max", "gravity_min", "gravity_max", "radial_min", "radial_max",
                   "tangential_min", "tangential_max", "size_start", "size_end", "size_variation",
                   "spin_start", "spin_end", "spin_variation", "red_start", "green_start", "blue_start",
                   "alpha_start", "red_end", "green_end", "blue_end", "alpha_end", "color_variation",
                   "alpha_variation")


def particle_record(words):
    """The 128-byte little-endian record of a particle effect from name=value words; fields not
    named are 0."""
    values = dict(word.split("=", 1) for word in words)
    unknown = set(values) - set(PARTICLE_FIELDS)
    if unknown:
        raise SystemExit("generate.py: unknown particle fields: " + " ".join(sorted(unknown)))
    out = struct.pack("<I", 0)
    for field in PARTICLE_FIELDS:
        value = values.get(field, "0")
        out += struct.pack("<I", int(value)) if field in ("emission", "relative") else struct.pack("<f", float(value))
    return out


def picture_target(relative):
    """Where a picture of pictures/ goes in the data folder."""
    stem = os.path.splitext(relative)[0]
    if stem.startswith("logo/"):
        return os.path.join("fsdata", stem[len("logo/"):] + ".png")
    if stem == "icon":
        return os.path.join("data", "icon.png")
    return os.path.join("data", "images", stem + ".png")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--font-tool", required=True)
    parser.add_argument("--synth-tool", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    for name in MADE_FOLDERS:
        shutil.rmtree(os.path.join(out, name), ignore_errors=True)

    # Texts, skins, properties, manifest, levels and scores, as written.
    xml_source = os.path.join(HERE, "xml")
    for folder, _, files in sorted(os.walk(xml_source)):
        for name in sorted(files):
            if name.endswith(".xml"):
                relative = os.path.relpath(os.path.join(folder, name), xml_source)
                with open(os.path.join(folder, name), "rb") as f:
                    write_bytes(os.path.join(out, "xml", relative), f.read())

    for name in ("config.cfg.xml", "config_user.cfg.xml"):
        write_bytes(os.path.join(out, "config", name), settings_file(os.path.join(HERE, "config", name)))
    write_bytes(os.path.join(out, "publisher", "app.xml"), document_file(os.path.join(HERE, "publisher", "app.xml")))
    os.makedirs(os.path.join(out, "publisher", "logo"), exist_ok=True)

    write_bytes(os.path.join(out, "data", "tutorial", "board.dat"),
                board_file(os.path.join(HERE, "data", "tutorial", "board.txt")))

    for line in records(os.path.join(HERE, "data", "paths.txt")):
        words = line.split()
        write_bytes(os.path.join(out, "data", "images", words[0] + ".png"), path_picture(words[1:]))
    for line in records(os.path.join(HERE, "data", "find_pairs.txt")):
        words = line.split()
        write_bytes(os.path.join(out, "data", "find_pairs", "boards", words[0]), layout_file(words[1:]))
    for line in records(os.path.join(HERE, "data", "particles.txt")):
        words = line.split()
        write_bytes(os.path.join(out, "data", "particles", words[0] + ".psi"), particle_record(words[1:]))

    jobs = []
    pictures = os.path.join(HERE, "pictures")
    for folder, _, files in sorted(os.walk(pictures)):
        for name in sorted(files):
            if name.endswith(".svg"):
                source = os.path.join(folder, name)
                target = os.path.join(out, picture_target(os.path.relpath(source, pictures)))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                jobs.append(["rsvg-convert", "--format", "png", "--output", target, source])

    fonts = os.path.join(out, "data", "fonts")
    os.makedirs(fonts, exist_ok=True)
    for line in records(os.path.join(HERE, "fonts.txt")):
        words = line.split()
        name, size, bold, family = words[0], words[-1], words[-2], " ".join(words[1:-2])
        jobs.append([args.font_tool, family, bold, size, fonts, name])

    for line in records(os.path.join(HERE, "sounds", "sounds.txt")):
        words = line.split()
        target = os.path.join(out, "data", "sounds", words[0])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        jobs.append(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-C", "4", target] + words[1:])

    music = os.path.join(out, "data", "music")
    os.makedirs(music, exist_ok=True)
    work = tempfile.mkdtemp(prefix="corva-content-")
    try:
        scores = sorted(n for n in os.listdir(os.path.join(HERE, "music")) if n.endswith(".score"))
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            waves = []
            for score in scores:
                wave = os.path.join(work, score[:-len(".score")] + ".wav")
                waves.append((wave, os.path.join(music, score[:-len(".score")] + ".ogg")))
                jobs.insert(0, [args.synth_tool, os.path.join(HERE, "music", score), wave])
            for future in [pool.submit(run, job) for job in jobs]:
                future.result()
            for future in [pool.submit(run, ["sox", "-R", wave, "-C", "3", ogg]) for wave, ogg in waves]:
                future.result()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(HERE, "music", "play_list.txt"), "rb") as f:
        write_bytes(os.path.join(music, "play_list.txt"), f.read())


if __name__ == "__main__":
    main()
