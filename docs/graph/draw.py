#!/usr/bin/env python3
"""Turns the library graph that `cmake --graphviz` wrote into the picture of
docs/ARCHITECTURE.md: every library, coloured by the folder it lives in, and
an arrow from a library to one it links unless that link already follows from
others (Graphviz's `tred` leaves out such links). The game stands at the top,
the platform layers at the bottom; the text is sorted, so it repeats.

    draw.py CMAKE_DOT OUT_DOT [OUT_SVG]

OUT_SVG is drawn from OUT_DOT with Graphviz's `dot` when it is given."""
import re
import subprocess
import sys

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"\s*,\s*shape\s*=\s*(\w+)')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
TRED_EDGE = re.compile(r'^\s*"?([\w]+)"?\s*->\s*"?([\w]+)"?')

# The folders of docs/ARCHITECTURE.md's table, from the ground up, which
# library names belong to each (first match wins) and their colour.
GROUPS = [
    ("platform/", lambda n: n.startswith("platform"), "#dfe7f2"),
    ("image/", lambda n: n == "image", "#e4f0dc"),
    ("src/corva/ (core), src/crypt/", lambda n: n in ("corva", "crypt"), "#f2e3d5"),
    ("src/d3d/", lambda n: n == "d3d", "#efe0ef"),
    ("src/resources/", lambda n: n == "resources", "#f5efcf"),
    ("framework/", lambda n: n.startswith("framework"), "#f4f1e8"),
    ("animation/", lambda n: n.startswith("animation"), "#dcefee"),
    ("src/corva/fw/", lambda n: n.startswith("corva_"), "#f2dcdc"),
    ("game/", lambda n: n == "game", "#e8e8e8"),
]
OTHER = ("other", None, "#ffffff")


def read(path):
    names, edges = {}, set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = NODE.match(line)
            if m:
                names[m.group(1)] = m.group(2)
                continue
            m = EDGE.match(line)
            if m:
                edges.add((m.group(1), m.group(2)))
    # Nodes of the legend are "legendNodeN" and never match.
    links = sorted({(names[a], names[b]) for a, b in edges if a in names and b in names})
    return sorted(set(names.values())), links


def reduced(libraries, links):
    """The links that no path through other links implies, as `tred` finds them."""
    text = "digraph g {\n" + "".join(f'  "{n}";\n' for n in libraries)
    text += "".join(f'  "{a}" -> "{b}";\n' for a, b in links) + "}\n"
    run = subprocess.run(["tred"], input=text, check=True, capture_output=True, text=True)
    if run.stderr.strip():
        # tred warns of a cycle; the build has none, and a picture of one would mislead.
        sys.exit("tred: " + run.stderr.strip())
    kept = set()
    for line in run.stdout.splitlines():
        m = TRED_EDGE.match(line)
        if m:
            kept.add((m.group(1), m.group(2)))
    if not kept <= set(links):
        sys.exit("tred returned links that were not given")
    return sorted(kept)


def group_of(name):
    for i, group in enumerate(GROUPS):
        if group[1](name):
            return i
    return len(GROUPS)


def write(path, libraries, links):
    groups = GROUPS + [OTHER]
    out = ['digraph "libraries" {',
           '  newrank = true; ranksep = 0.45; nodesep = 0.25;',
           '  node [ shape = box, style = "rounded,filled", fontname = "DejaVu Sans", fontsize = 11 ];',
           '  edge [ color = "#7a7a7a", arrowsize = 0.6 ];']
    for n in libraries:
        out.append(f'  "{n}" [ fillcolor = "{groups[group_of(n)][2]}" ];')
    # A link inside one folder pulls harder, so that a folder's libraries
    # stand close together.
    for a, b in links:
        weight = " [ weight = 10 ]" if group_of(a) == group_of(b) else ""
        out.append(f'  "{a}" -> "{b}"{weight};')
    used = sorted({group_of(n) for n in libraries})
    cells = "".join(f'<td bgcolor="{groups[i][2]}" border="1">{groups[i][0]}</td>' for i in used)
    out.append('  "legend" [ shape = plaintext, style = "", fontsize = 10, label = '
               f'<<table border="0" cellspacing="6" cellpadding="4"><tr><td>folders, from the ground up:</td>{cells}</tr></table>> ];')
    out.append('  { rank = min; "legend"; }')
    out.append('}')
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    libraries, links = read(sys.argv[1])
    if not libraries:
        sys.exit(f"{sys.argv[1]}: no libraries in the graph")
    write(sys.argv[2], libraries, reduced(libraries, links))
    if len(sys.argv) == 4:
        svg = subprocess.run(["dot", "-Tsvg", sys.argv[2]], check=True, capture_output=True).stdout
        with open(sys.argv[3], "wb") as f:
            f.write(svg)


if __name__ == "__main__":
    main()
