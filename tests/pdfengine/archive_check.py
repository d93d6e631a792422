#!/usr/bin/env python3
"""The PDF/A-3 level B clauses the documents rely on, checked on the finished file as an outside
reader sees it: the objects as qpdf reads them (qpdf --json) and the XMP packet parsed as XML.

    archive_check.py FILE.pdf [EXPECTED-PDF-DATE]
    archive_check.py --glyphs FILE.pdf   (only: no text shows glyph 0, the missing glyph)

Prints one line per clause checked ("ok CLAUSE" or "FAIL CLAUSE: why") and exits 1 when any
failed. No validator is at hand; this is the list of what the declaration promises."""
import base64
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = {
    "x": "adobe:ns:meta/",
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "pdf": "http://ns.adobe.com/pdf/1.3/",
    "pdfaid": "http://www.aiim.org/pdfa/ns/id/",
}
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"

failures = []


def check(clause, ok, why=""):
    print(("ok " if ok else "FAIL ") + clause + ("" if ok else ": " + why))
    if not ok:
        failures.append(clause)


args = sys.argv[1:]
glyphs_only = args[0] == "--glyphs"
if glyphs_only:
    args = args[1:]
path = args[0]
expected_date = args[1] if len(args) > 1 else None
raw = open(path, "rb").read()
run = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                      "--decode-level=generalized", path], capture_output=True)
check("qpdf reads the file without a warning", run.returncode == 0, run.stderr.decode())
header, objects = json.loads(run.stdout)["qpdf"]


def obj(ref):
    return objects.get("obj:" + ref) if isinstance(ref, str) else None


def value(ref):
    o = obj(ref)
    if o is None:
        return ref  # a direct object
    return o.get("value", o.get("stream", {}).get("dict"))


def stream(ref):
    o = obj(ref)
    return o.get("stream") if o else None


def data(ref):
    s = stream(ref)
    return base64.b64decode(s.get("data", "")) if s else b""


def text(v):
    """A string as qpdf spells it: u: for text, b: for bytes in hex."""
    if not isinstance(v, str):
        return None
    if v.startswith("u:"):
        return v[2:]
    if v.startswith("b:"):
        return bytes.fromhex(v[2:]).decode("latin-1")
    return v


page_tree = value(value(objects["trailer"]["value"]["/Root"])["/Pages"])
pages = [value(r) for r in page_tree["/Kids"]]

# Text in the composite fonts is shown as two-byte glyph identifiers in hex strings; 0000 is the
# missing glyph, which the archival form forbids showing.
shown = 0
for i, p in enumerate(pages):
    content = data(p.get("/Contents")).decode("latin-1")
    # A string shown alone (Tj) or in an array with its adjustments (TJ), as shaped text is.
    strings = [m.group(1) for m in re.finditer(r"<([0-9A-Fa-f]*)>\s*Tj", content)]
    for m in re.finditer(r"\[([^\]]*)\]\s*TJ", content):
        strings += re.findall(r"<([0-9A-Fa-f]*)>", m.group(1))
    for hexed in strings:
        codes = [hexed[k:k + 4] for k in range(0, len(hexed), 4)]
        shown += len(codes)
        if "0000" in codes:
            check(f"page {i + 1} shows no glyph 0", False, f"<{hexed}>")
            break
check("text was found", shown > 0)
if glyphs_only:
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)

# The file's own form.
lines = raw.split(b"\n", 2)
check("header %PDF-1.n", re.fullmatch(rb"%PDF-1\.[0-7]", lines[0]) is not None, repr(lines[0]))
check("binary comment after the header",
      len(lines) > 1 and len(lines[1]) >= 5 and lines[1][:1] == b"%" and
      all(b >= 128 for b in lines[1][1:5]), repr(lines[1][:8]))
check("nothing after the last %%EOF but a line end", raw.rstrip(b"\r\n").endswith(b"%%EOF"))
trailer = objects["trailer"]["value"]
ids = trailer.get("/ID")
check("trailer has a file identifier", isinstance(ids, list) and len(ids) == 2, repr(ids))
check("not encrypted", "/Encrypt" not in trailer)

catalog = value(trailer["/Root"])
info = value(trailer.get("/Info")) or {}

# Metadata: present, unfiltered, well-formed, declaring the part and level.
meta_ref = catalog.get("/Metadata")
meta_dict = (stream(meta_ref) or {}).get("dict", {})
check("catalog names an XMP metadata stream",
      meta_dict.get("/Type") == "/Metadata" and meta_dict.get("/Subtype") == "/XML")
check("metadata stream is not filtered", "/Filter" not in meta_dict, repr(meta_dict.get("/Filter")))
packet = data(meta_ref)
check("XMP packet wrapper", packet.startswith(b"<?xpacket begin=") and
      packet.rstrip().endswith(b"<?xpacket end=\"w\"?>"))
try:
    root = ET.fromstring(packet)
except ET.ParseError as err:
    root = None
    check("XMP is well-formed XML", False, str(err))
if root is not None:
    check("XMP is well-formed XML", True)
    desc = root.find("rdf:RDF/rdf:Description", NS)

    def prop(name):
        e = desc.find(name, NS) if desc is not None else None
        return e.text if e is not None else None

    def alt(name):
        e = desc.find(name + "/rdf:Alt/rdf:li", NS) if desc is not None else None
        return (e.text or "", e.get(XML_LANG)) if e is not None else None

    check("pdfaid:part is 3", prop("pdfaid:part") == "3", repr(prop("pdfaid:part")))
    check("pdfaid:conformance is B", prop("pdfaid:conformance") == "B",
          repr(prop("pdfaid:conformance")))
    check("dc:title agrees with /Title",
          alt("dc:title") == (text(info.get("/Title")), "x-default"),
          f"{alt('dc:title')} vs {text(info.get('/Title'))}")
    check("xmp:CreatorTool agrees with /Creator",
          prop("xmp:CreatorTool") == text(info.get("/Creator")))
    check("pdf:Producer agrees with /Producer", prop("pdf:Producer") == text(info.get("/Producer")))

    def xmp_of(pdf_date):
        m = re.fullmatch(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)([+-])(\d\d)'(\d\d)'",
                         pdf_date or "")
        if not m:
            return None
        y, mo, d, h, mi, s, sign, zh, zm = m.groups()
        return f"{y}-{mo}-{d}T{h}:{mi}:{s}{sign}{zh}:{zm}"

    for key, name in (("/CreationDate", "xmp:CreateDate"), ("/ModDate", "xmp:ModifyDate")):
        check(f"{name} agrees with {key}",
              xmp_of(text(info.get(key))) is not None and xmp_of(text(info.get(key))) ==
              prop(name), f"{text(info.get(key))} vs {prop(name)}")
    for key in info:
        check(f"information key {key} has an XMP equivalent",
              key in ("/Title", "/Author", "/Subject", "/Creator", "/Producer", "/CreationDate",
                      "/ModDate"))
    if "/Author" in info:
        e = desc.find("dc:creator/rdf:Seq/rdf:li", NS)
        check("dc:creator agrees with /Author",
              e is not None and e.text == text(info["/Author"]))
    if "/Subject" in info:
        check("dc:description agrees with /Subject",
              (alt("dc:description") or ("",))[0] == text(info["/Subject"]))
if expected_date:
    check("dates come from the given clock",
          text(info.get("/CreationDate")) == expected_date and
          text(info.get("/ModDate")) == expected_date, repr(info.get("/CreationDate")))

# Output intent: the sRGB profile, which all the device RGB colour is taken to be.
intents = catalog.get("/OutputIntents") or []
pdfa = [value(i) for i in intents if value(i).get("/S") == "/GTS_PDFA1"]
check("one PDF/A output intent", len(pdfa) == 1, repr(intents))
if pdfa:
    prof_ref = pdfa[0].get("/DestOutputProfile")
    prof = data(prof_ref)
    check("output intent carries an ICC profile",
          len(prof) > 128 and prof[36:40] == b"acsp", f"{len(prof)} bytes")
    check("profile is RGB with /N 3",
          prof[16:20] == b"RGB " and stream(prof_ref)["dict"].get("/N") == 3)
    check("profile version at most 4", 0 < prof[8] <= 4, repr(prof[8:10]))
    check("output condition named", text(pdfa[0].get("/OutputConditionIdentifier")) != "")


def walk(v):
    if isinstance(v, dict):
        yield v
        for x in v.values():
            yield from walk(x)
    elif isinstance(v, list):
        for x in v:
            yield from walk(x)


dicts = []
for key, o in objects.items():
    if key.startswith("obj:"):
        dicts.extend(walk(o.get("value", o.get("stream", {}).get("dict"))))

# Colour: nothing device-dependent but RGB and grey, which the RGB intent covers.
spaces = {d.get("/ColorSpace") for d in dicts if isinstance(d.get("/ColorSpace"), str)}
check("no CMYK colour, which the RGB intent does not cover",
      not any(s.startswith("/DeviceCMYK") for s in spaces), repr(spaces))

# Fonts: all embedded, subsets tagged, names agreeing.
fonts = [d for d in dicts if d.get("/Type") == "/Font"]
check("the document has fonts", len(fonts) > 0)
for f in fonts:
    name = f.get("/BaseFont", "")
    if f.get("/Subtype") == "/Type0":
        check(f"subset {name} carries a six-letter tag", re.fullmatch(r"/[A-Z]{6}\+.+", name)
              is not None, name)
        continue
    fd = value(f.get("/FontDescriptor"))
    check(f"font {name} is embedded",
          isinstance(fd, dict) and any(k in fd for k in ("/FontFile", "/FontFile2", "/FontFile3")))
    if isinstance(fd, dict):
        check(f"descriptor names {name}", fd.get("/FontName") == name, repr(fd.get("/FontName")))
    check(f"subset {name} carries a six-letter tag", re.fullmatch(r"/[A-Z]{6}\+.+", name)
          is not None, name)

# Annotations: printed, never hidden, links only to URIs; others need an appearance.
actions = [d for d in dicts if "/S" in d and d.get("/Type") in (None, "/Action")]
check("no JavaScript or launch actions",
      not any(a.get("/S") in ("/JavaScript", "/Launch", "/ImportData", "/ResetForm") for a in
              actions))
annots = [value(a) for p in pages for a in (value(p.get("/Annots")) or [])]
for a in annots:
    flags = a.get("/F", 0)
    check(f"{a.get('/Subtype')} annotation is printed and shown",
          flags & 4 and not flags & (1 | 2 | 32), f"/F {flags}")
    if a.get("/Subtype") == "/Link":
        act = value(a.get("/A")) or {}
        check("link opens a URI", act.get("/S") == "/URI", repr(act))
    else:
        check(f"{a.get('/Subtype')} annotation has an appearance", "/AP" in a)

print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
