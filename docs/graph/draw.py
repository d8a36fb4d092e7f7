#!/usr/bin/env python3
"""Turns the library graph that `cmake --graphviz` wrote into the picture of
docs/ARCHITECTURE.md: the same nodes and edges, sorted so the text repeats,
grouped by the folder each library lives in: the game at the top, the
platform layers at the bottom, every arrow from a library to one it links.

    draw.py CMAKE_DOT OUT_DOT [OUT_SVG]

OUT_SVG is drawn from OUT_DOT with Graphviz's `dot` when it is given."""
import re
import subprocess
import sys

NODE = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"\s*,\s*shape\s*=\s*(\w+)')
EDGE = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')

# The folders of the layout, from the ground up, and which library names
# belong to each (first match wins).
GROUPS = [
    ("platform/", lambda n: n.startswith("platform")),
    ("image/", lambda n: n == "image"),
    ("src/corva/ (core), src/crypt/", lambda n: n in ("corva", "crypt")),
    ("src/d3d/", lambda n: n == "d3d"),
    ("src/resources/", lambda n: n == "resources"),
    ("framework/", lambda n: n.startswith("framework")),
    ("animation/", lambda n: n.startswith("animation")),
    ("src/corva/fw/", lambda n: n.startswith("corva_")),
    ("game/", lambda n: n == "game"),
]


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


def group_of(name):
    for i, (_, test) in enumerate(GROUPS):
        if test(name):
            return i
    return len(GROUPS)


def write(path, libraries, links):
    out = ['digraph "libraries" {',
           '  newrank = true;',
           '  node [ shape = box, style = "rounded,filled", fillcolor = "#f4f1e8", fontname = "DejaVu Sans", fontsize = 11 ];',
           '  edge [ color = "#7a7a7a", arrowsize = 0.6 ];']
    for i, (label, _) in enumerate(GROUPS + [("other", None)]):
        members = [n for n in libraries if group_of(n) == i]
        if not members:
            continue
        out.append(f'  subgraph "cluster_{i}" {{')
        out.append(f'    label = "{label}"; fontname = "DejaVu Sans"; fontsize = 11; color = "#b0a890";')
        for n in members:
            out.append(f'    "{n}";')
        out.append('  }')
    for a, b in links:
        out.append(f'  "{a}" -> "{b}";')
    out.append('}')
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    libraries, links = read(sys.argv[1])
    if not libraries:
        sys.exit(f"{sys.argv[1]}: no libraries in the graph")
    write(sys.argv[2], libraries, links)
    if len(sys.argv) == 4:
        svg = subprocess.run(["dot", "-Tsvg", sys.argv[2]], check=True, capture_output=True).stdout
        with open(sys.argv[3], "wb") as f:
            f.write(svg)


if __name__ == "__main__":
    main()
