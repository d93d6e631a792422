# Reads a PDF with qpdf and its embedded faces with fontTools, and checks every CID TrueType
# font: each width of its /W array is the face's advance in thousandths of an em to five
# decimals, and /DW is the advance of glyph 0. Prints what it checked; exits 1 on a mismatch.
import base64
import io
import json
import subprocess
import sys

from fontTools.ttLib import TTFont

run = subprocess.run(
    ["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", sys.argv[1]],
    check=True, capture_output=True)
objects = json.loads(run.stdout)["qpdf"][1]


def obj(ref):
    return objects["obj:" + ref]


def thousandths(face, glyph):
    return round(face["hmtx"].metrics[face.getGlyphName(glyph)][0] * 1000
                 / face["head"].unitsPerEm, 5)


bad = []
fonts = widths = 0
for key, entry in objects.items():
    d = entry.get("value")
    if not isinstance(d, dict) or d.get("/Subtype") != "/CIDFontType2":
        continue
    fonts += 1
    name = d["/BaseFont"]
    descriptor = obj(d["/FontDescriptor"])["value"]
    data = base64.b64decode(obj(descriptor["/FontFile2"])["stream"]["data"])
    face = TTFont(io.BytesIO(data))
    w = d.get("/W", [])
    for i in range(0, len(w), 2):
        first, run_widths = w[i], w[i + 1]
        for k, got in enumerate(run_widths):
            widths += 1
            want = thousandths(face, first + k)
            if abs(got - want) > 1e-6:
                bad.append(f"{name} glyph {first + k}: /W {got}, face {want}")
    want = thousandths(face, 0)
    if abs(d.get("/DW", -1) - want) > 1e-6:
        bad.append(f"{name}: /DW {d.get('/DW')}, glyph 0 {want}")

print(f"fonts {fonts} widths {widths}")
for line in bad[:20]:
    print(line)
sys.exit(1 if bad else 0)
