#!/usr/bin/env python3
"""Makes the game's data folder from the editable sources beside this script.

    generate.py --out FOLDER --font-tool PATH --synth-tool PATH [--jobs N] [--record FILE]

Writes into FOLDER (the folder the program runs in):
  xml/        the language id, manifest, levels, common properties, and per
              language the skin, texts, properties and default scores (copied)
  config/     the application settings and the new player's settings, in the
              form the program's settings store writes them
  publisher/  the publisher configuration, in the form the program writes it,
              and the (empty) publisher logo folder
  fsdata/     the start-up splash pictures
  data/       the pictures (SVG rasterised with rsvg-convert), the image fonts
              (content_font over the font files), the sounds (synthesised by sox), the
              music (content_synth, encoded by sox as Ogg Vorbis) and the first
              tutorial's board (data/tutorial/board.dat, from board.txt), the
              motion paths (paths.txt, pictures whose pixels are the points in
              order), the particle effects (particles.txt, ".psi" records) and the
              find-pairs card layouts (find_pairs.txt, data/find_pairs/boards/)
Nothing else in FOLDER is touched; the folders above are made anew each run.
The output depends only on the sources, the installed tools and the font files
fonts.txt names: two runs give the same bytes, on any machine with the same
packages. The tools see those font files only (a private font configuration
over copies of them), and a missing one stops the run with its package's name.

With --record FILE the run writes the outside files it used, a line each: the
file, a tab and the source here that used it. A font file is listed when a tool
actually opened it (seen through inotify on the copies), a program when it was
started. content/LICENSES lists the same files.
"""
import argparse
import concurrent.futures
import ctypes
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

# The build's sanitizers must not fail a tool over what the font library keeps at exit. The font
# configuration is set to the private one once the font files are in place.
TOOL_ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", LC_ALL="C")
SVG = "{http://www.w3.org/2000/svg}"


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

class Face:
    """A font file of fonts.txt: its path, package, and the face pictures ask for it by."""
    def __init__(self, path, package, weight, style, family):
        self.path, self.package, self.weight, self.style, self.family = path, package, weight, style, family


def font_list(path):
    """The faces and the image fonts of fonts.txt. Every file must be there: a missing one stops
    the run with the package that installs it."""
    faces, images = [], []
    for line in records(path):
        words = line.split()
        if words[0] == "face" and len(words) >= 6:
            faces.append(Face(words[1], words[2], words[3], words[4], " ".join(words[5:])))
        elif words[0] == "image" and len(words) == 4:
            images.append((words[1], words[2], words[3]))
        else:
            raise SystemExit("generate.py: %s: cannot read the line: %s" % (path, line))
    files = {face.path: face.package for face in faces}
    for name, path_, _ in images:
        if path_ not in files:
            raise SystemExit("generate.py: the image font %s names %s, which is not a face of fonts.txt"
                             % (name, path_))
    for face in faces:
        if not os.path.isfile(face.path):
            raise SystemExit("generate.py: the font file %s is missing: install the Debian package %s "
                             "(scripts/deps installs it)" % (face.path, face.package))
    return faces, images


def css_declarations(style):
    """The property: value pairs of an SVG style attribute."""
    pairs = {}
    for part in style.split(";"):
        if ":" in part:
            key, value = part.split(":", 1)
            pairs[key.strip()] = value.strip()
    return pairs


def text_faces(source):
    """The (family, weight, style) of every text of an SVG picture, each normalised to "normal"
    or "bold" and "normal" or "italic", with what the text inherits from its groups."""
    found = set()

    def walk(element, inherited):
        font = dict(inherited)
        for key in ("font-family", "font-weight", "font-style"):
            if element.get(key) is not None:
                font[key] = element.get(key)
        for key, value in css_declarations(element.get("style", "")).items():
            if key in ("font-family", "font-weight", "font-style"):
                font[key] = value
        if element.tag in (SVG + "text", SVG + "tspan", SVG + "textPath") and (element.text or "").strip():
            weight = font.get("font-weight", "normal")
            bold = weight in ("bold", "bolder") or (weight.isdigit() and int(weight) >= 600)
            slanted = font.get("font-style", "normal") in ("italic", "oblique")
            found.add((font.get("font-family", "").strip().strip("'\""), "bold" if bold else "normal",
                       "italic" if slanted else "normal"))
        for child in element:
            walk(child, font)

    walk(ET.parse(source).getroot(), {})
    return found


# inotify(7): the event of a file opened in the watched folder.
IN_OPEN = 0x20
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000


class OpenWatch:
    """The names of the files opened in a folder, by any process, since the last take()."""
    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(folder), IN_OPEN) < 0:
            raise SystemExit("generate.py: cannot watch %s: %s" % (folder, os.strerror(ctypes.get_errno())))

    def take(self):
        names = set()
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return names
            at = 0
            while at + 16 <= len(data):
                length = struct.unpack_from("iIII", data, at)[3]
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                if name:
                    names.add(name)
                at += 16 + length

    def close(self):
        os.close(self.fd)


FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>%s</dir>
  <cachedir>%s</cachedir>
</fontconfig>
"""


def private_fonts(work, faces):
    """Copies of the font files in a folder of their own, and a font configuration that sees that
    folder only (no system folders, no rules), set for every tool. Returns the folder and the
    original file of each copy's name."""
    folder = os.path.join(work, "fonts")
    os.makedirs(folder)
    originals = {}
    for face in faces:
        name = os.path.basename(face.path)
        if name in originals:
            raise SystemExit("generate.py: two font files are named %s" % name)
        originals[name] = face.path
        shutil.copyfile(face.path, os.path.join(folder, name))
    conf = os.path.join(work, "fonts.conf")
    with open(conf, "w", encoding="utf-8") as f:
        f.write(FONTS_CONF % (escape(folder), escape(os.path.join(work, "font-cache"))))
    TOOL_ENV["FONTCONFIG_FILE"] = conf
    TOOL_ENV.pop("FONTCONFIG_PATH", None)
    TOOL_ENV.pop("FONTCONFIG_SYSROOT", None)
    return folder, originals


def program(name):
    """The program started for a tool's name, by its full path (links resolved)."""
    path = shutil.which(name)
    if not path:
        raise SystemExit("generate.py: %s is not installed (scripts/deps installs it)" % name)
    return os.path.realpath(path)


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
    parser.add_argument("--record")
    args = parser.parse_args()
    # The fonts and the tools first: a missing one stops the run before anything is made.
    faces, image_fonts = font_list(os.path.join(HERE, "fonts.txt"))
    rsvg, sox = program("rsvg-convert"), program("sox")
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

    work = tempfile.mkdtemp(prefix="corva-content-")
    try:
        used = set()  # (outside file, source here)
        font_folder, originals = private_fonts(work, faces)
        listed = {(face.family, face.weight, face.style) for face in faces}

        # Pictures with texts draw with the fonts, one at a time so that what each opens is known;
        # the others are drawn with the sounds and the music.
        text_pictures, jobs = [], []
        pictures = os.path.join(HERE, "pictures")
        for folder, _, files in sorted(os.walk(pictures)):
            for name in sorted(files):
                if name.endswith(".svg"):
                    source = os.path.join(folder, name)
                    relative = os.path.relpath(source, HERE)
                    target = os.path.join(out, picture_target(os.path.relpath(source, pictures)))
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    job = [rsvg, "--format", "png", "--output", target, source]
                    used.add((rsvg, relative))
                    asked = text_faces(source)
                    for family, weight, style in sorted(asked - listed):
                        raise SystemExit("generate.py: %s asks for %s %s %s, which fonts.txt does not name"
                                         % (relative, family or "(no family)", weight, style))
                    if asked:
                        text_pictures.append((relative, job))
                    else:
                        jobs.append(job)

        fonts = os.path.join(out, "data", "fonts")
        os.makedirs(fonts, exist_ok=True)
        font_jobs = [[args.font_tool, os.path.join(font_folder, os.path.basename(path)), size, fonts, name]
                     for name, path, size in image_fonts]

        for line in records(os.path.join(HERE, "sounds", "sounds.txt")):
            words = line.split()
            target = os.path.join(out, "data", "sounds", words[0])
            os.makedirs(os.path.dirname(target), exist_ok=True)
            jobs.append([sox, "-R", "-n", "-r", "44100", "-c", "2", "-C", "4", target] + words[1:])
            used.add((sox, "sounds/sounds.txt"))

        music = os.path.join(out, "data", "music")
        os.makedirs(music, exist_ok=True)
        scores = sorted(n for n in os.listdir(os.path.join(HERE, "music")) if n.endswith(".score"))
        waves = []
        for score in scores:
            wave = os.path.join(work, score[:-len(".score")] + ".wav")
            waves.append((wave, os.path.join(music, score[:-len(".score")] + ".ogg")))
            jobs.insert(0, [args.synth_tool, os.path.join(HERE, "music", score), wave])
            used.add((sox, "music/" + score))

        # The font configuration's cache is made before the watch starts: making it opens every
        # font file, drawing opens only the ones drawn with.
        subprocess.run([rsvg, "--format", "png"], env=TOOL_ENV, check=True, stdout=subprocess.DEVNULL,
                       input=b'<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">'
                             b'<text y="8" font-size="8">.</text></svg>')
        watch = OpenWatch(font_folder)
        try:
            opened = []
            with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
                for future in [pool.submit(run, job) for job in font_jobs]:
                    future.result()
                opened += [(name, "fonts.txt") for name in watch.take()]
                for relative, job in text_pictures:
                    run(job)
                    opened += [(name, relative) for name in watch.take()]
                for future in [pool.submit(run, job) for job in jobs]:
                    future.result()
                for future in [pool.submit(run, [sox, "-R", wave, "-C", "3", ogg]) for wave, ogg in waves]:
                    future.result()
                stray = watch.take()
                if stray:
                    raise SystemExit("generate.py: %s opened by a tool that draws no text"
                                     % ", ".join(sorted(stray)))
        finally:
            watch.close()
        used |= {(originals.get(name, os.path.join(font_folder, name)), source) for name, source in opened}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(HERE, "music", "play_list.txt"), "rb") as f:
        write_bytes(os.path.join(music, "play_list.txt"), f.read())
    if args.record:
        with open(args.record, "w", encoding="utf-8") as f:
            f.writelines("%s\t%s\n" % pair for pair in sorted(used))


if __name__ == "__main__":
    main()
