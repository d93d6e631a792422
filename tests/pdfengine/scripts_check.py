# Judges a rendered document's non-Latin text with outside readers: qpdf for the objects,
# fontTools for the embedded faces, mutool for where characters are drawn. Prints one JSON object.
#
#   scripts_check.py fonts PDF                      every font: name, size, glyph count, how often
#                                                   glyph 0 is drawn, the glyphs drawn that its
#                                                   ToUnicode map lacks, and entries mapping to 0
#   scripts_check.py shaped PDF FAMILY SOURCE TEXT  glyphs drawn in FAMILY and how many of them
#                                                   are the nominal glyph of a letter of TEXT in
#                                                   the face file SOURCE (compared by outline)
#   scripts_check.py order PDF TEXT                 x and baseline y of each character of TEXT as
#                                                   mutool places it, in the order of TEXT
import base64
import io
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

from fontTools.ttLib import TTFont


def objects(pdf):
    run = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline",
                          "--decode-level=generalized", pdf], check=True, capture_output=True)
    return json.loads(run.stdout)["qpdf"][1]


def value(objs, ref):
    return objs["obj:" + ref]


def fonts(objs):
    """Type0 fonts by object: name, descendant and embedded file bytes."""
    out = {}
    for key, entry in objs.items():
        d = entry.get("value")
        if not isinstance(d, dict) or d.get("/Subtype") != "/Type0":
            continue
        cid = value(objs, d["/DescendantFonts"][0])["value"]
        desc = value(objs, cid["/FontDescriptor"])["value"]
        stream = value(objs, desc["/FontFile2"])["stream"]
        cmap = base64.b64decode(value(objs, d["/ToUnicode"])["stream"]["data"]).decode("latin-1")
        # The family behind the six-letter subset tag.
        out[key[4:]] = {"name": d["/BaseFont"][1:].split("+")[-1],
                        "file": base64.b64decode(stream["data"]),
                        "tounicode": cmap}
    return out


def shown(objs, faces):
    """Glyph ids drawn, by font name, from every page's content."""
    drawn = {f["name"]: [] for f in faces.values()}
    for entry in objs.values():
        d = entry.get("value")
        if not isinstance(d, dict) or d.get("/Type") != "/Page":
            continue
        tags = {t: r for t, r in d["/Resources"].get("/Font", {}).items()}
        content = base64.b64decode(value(objs, d["/Contents"])["stream"]["data"]).decode("latin-1")
        current = None
        for tok in re.finditer(r"(/\w+)\s+[\d.]+\s+Tf|<([0-9A-Fa-f]*)>", content):
            if tok.group(1):
                current = faces.get(tags[tok.group(1)])
            elif current is not None:
                h = tok.group(2)
                drawn[current["name"]] += [int(h[i:i + 4], 16) for i in range(0, len(h), 4)]
    return drawn


def mapped(cmap):
    """The glyphs a ToUnicode map gives characters to."""
    return {int(g, 16) for g in re.findall(r"^<([0-9A-F]{4})> <[0-9A-F]+>$", cmap, re.M)}


def outline(face, gid):
    glyf = face["glyf"]
    g = glyf[face.getGlyphName(gid)]
    coords, ends, _ = g.getCoordinates(glyf)
    return (tuple(coords), tuple(ends))


def main():
    mode, pdf = sys.argv[1], sys.argv[2]
    if mode == "order":
        text = sys.argv[3]
        run = subprocess.run(["mutool", "draw", "-F", "stext", "-o", "-", pdf, "1"],
                             check=True, capture_output=True)
        chars = [(c.get("c"), (float(c.get("x")), float(c.get("y"))))
                 for c in ET.fromstring(run.stdout).iter("char")]
        xs, ys = [], []
        for i in range(len(chars) - len(text) + 1):
            window = chars[i:i + len(text)]
            if sorted(c for c, _ in window) == sorted(text):
                # The window holds the text's characters in drawing order; give each character of
                # the text, in its own order, the x where it was drawn.
                left = list(window)
                for ch in text:
                    k = next(k for k, (c, _) in enumerate(left) if c == ch)
                    x, y = left.pop(k)[1]
                    xs.append(x)
                    ys.append(y)
                break
        print(json.dumps({"x": xs, "y": ys}))
        return
    objs = objects(pdf)
    faces = fonts(objs)
    drawn = shown(objs, faces)
    if mode == "fonts":
        out = []
        for f in faces.values():
            face = TTFont(io.BytesIO(f["file"]))
            out.append({"name": f["name"], "bytes": len(f["file"]),
                        "glyphs": face["maxp"].numGlyphs,
                        "zeros": drawn[f["name"]].count(0),
                        "unmapped": sorted(set(drawn[f["name"]]) - mapped(f["tounicode"])),
                        "nulls": len(re.findall(r"> <0000>", f["tounicode"]))})
        print(json.dumps(out))
    elif mode == "shaped":
        family, source, text = sys.argv[3], sys.argv[4], sys.argv[5]
        f = next(f for f in faces.values() if f["name"] == family)
        embedded = TTFont(io.BytesIO(f["file"]))
        src = TTFont(source)
        cmap = src.getBestCmap()
        nominal = {outline(src, src.getGlyphID(cmap[ord(c)])) for c in text if ord(c) in cmap
                   and not c.isspace()}
        gids = drawn[family]
        same = sum(1 for g in gids if outline(embedded, g) in nominal)
        print(json.dumps({"drawn": len(gids), "nominal": same}))


main()
