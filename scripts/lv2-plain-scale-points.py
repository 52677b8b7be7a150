#!/usr/bin/env python3
"""Rewrites the scale points of the choice parameters in a built LV2 bundle's dsp.ttl in the
parameter's own units.

JUCE 7.0.5's LV2 export writes a choice's range in its own units (0..3 for four items) but each
scale point's rdf:value normalised (0, 0.333, 0.667, 1), so LV2 hosts show the wrong label for a
value and send the wrong value for a label. Choices of two items are unaffected. Running the
script again changes nothing.

usage: lv2-plain-scale-points.py BUNDLE/dsp.ttl
"""
import re
import sys

path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    text = f.read()


def fix_block(block: str) -> str:
    low = re.search(r"lv2:minimum\s+(-?[\d.eE+-]+)", block)
    high = re.search(r"lv2:maximum\s+(-?[\d.eE+-]+)", block)
    if "lv2:scalePoint" not in block or not low or not high:
        return block
    low, high = float(low.group(1)), float(high.group(1))
    values = [float(v) for v in re.findall(r"rdf:value\s+(-?[\d.eE+-]+)", block)]
    if high - low <= 1.0 or any(v > 1.0 or v < 0.0 for v in values):
        return block   # already in the parameter's units

    def plain(match):
        v = low + float(match.group(1)) * (high - low)
        return "rdf:value %s" % (int(round(v)) if abs(v - round(v)) < 1e-3 else repr(v))

    return re.sub(r"rdf:value\s+(-?[\d.eE+-]+)", plain, block)


# Parameter blocks end with " ." on a line of their own content; scale points sit inside one.
blocks = re.split(r"(?<=\s\.\n)", text)
fixed = "".join(fix_block(b) for b in blocks)
if fixed != text:
    with open(path, "w", encoding="utf-8") as f:
        f.write(fixed)
