# Judges a subset against its source face: python3 subset_check.py SOURCE SUBSET TEXTFILE
# Every glyph index keeps its outline when it is needed for the text (directly or as a
# component) and is empty otherwise; the metrics and glyph count are the source's; the new
# character map maps exactly the text's characters that the source maps, to the same glyphs;
# the other tables are copies and the post table describes the same style.
import sys
from fontTools.ttLib import TTFont

src, sub = TTFont(sys.argv[1]), TTFont(sys.argv[2])
text = open(sys.argv[3], encoding="utf-8").read()
n = src["maxp"].numGlyphs
assert sub["maxp"].numGlyphs == n, "numGlyphs %d != %d" % (sub["maxp"].numGlyphs, n)
so, do = src.getGlyphOrder(), sub.getGlyphOrder()
sg, dg = src["glyf"], sub["glyf"]
scm, dcm = src.getBestCmap(), sub.getBestCmap()

kept = {0}
for ch in set(text):
    cp = ord(ch)
    if cp in scm:
        gid = src.getGlyphID(scm[cp])
        kept.add(gid)
        assert cp in dcm and sub.getGlyphID(dcm[cp]) == gid, "cmap U+%04X" % cp
for cp in dcm:
    assert chr(cp) in text and cp in scm, "unexpected mapping U+%04X" % cp

stack = list(kept)
while stack:
    glyph = sg[so[stack.pop()]]
    if glyph.isComposite():
        for c in glyph.components:
            gid = src.getGlyphID(c.glyphName)
            if gid not in kept:
                kept.add(gid)
                stack.append(gid)

for i in range(n):
    a, b = sg[so[i]], dg[do[i]]
    if i in kept:
        assert a.compile(sg) == b.compile(dg), "outline of glyph %d differs" % i
    else:
        assert b.numberOfContours == 0, "glyph %d should be empty" % i
    assert src["hmtx"][so[i]] == sub["hmtx"][do[i]], "advance of glyph %d" % i
for tag in ("maxp", "hhea", "hmtx", "name", "OS/2"):
    assert src.reader[tag] == sub.reader[tag], "%s is not a copy" % tag
assert sorted(sub.reader.keys()) == sorted(
    ["OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"]), sub.reader.keys()
sp, dp = src["post"], sub["post"]
assert dp.formatType == 3.0, dp.formatType
for field in ("italicAngle", "underlinePosition", "underlineThickness", "isFixedPitch"):
    assert getattr(sp, field) == getattr(dp, field), field
print("kept", len(kept), "of", n)
