#!/usr/bin/env python3
"""Leaves the plug-in's own "bypass" parameter out of the patch properties that LV2 hosts may write
and read in a built bundle's dsp.ttl, so that hosts see one bypass: the `enabled` port.

JUCE 7.0.5's LV2 wrapper drives "bypass" from the `enabled` port on every run, so a host that set
"bypass" itself would see it snap back, and the value would not survive saving and restoring.
The parameter stays in the plug-in (VST3 hosts use it as their bypass). Running the script again
changes nothing.

usage: lv2-one-bypass.py BUNDLE/dsp.ttl
"""
import re
import sys

HIDDEN = "bypass"


def main(argv):
    usage = __doc__.strip().splitlines()[-1]
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(usage)
        return 0
    if len(argv) != 2:
        print(usage, file=sys.stderr)
        return 2
    path = argv[1]
    with open(path, encoding="utf-8") as f:
        text = f.read()

    def without_hidden(match):
        items = [i.strip() for i in match.group(2).split(",")]
        kept = [i for i in items if i and i != "plug:" + HIDDEN]
        return match.group(1) + " ,".join("\n\t\t" + i for i in kept) + " ;"

    # "\tpatch:writable\n\t\tplug:a ,\n\t\tplug:b ;" (and the same for readable)
    fixed = re.sub(r"(patch:(?:writable|readable))((?:\s*plug:[^\s,;]+\s*,?)+?)\s*;", without_hidden, text)
    if fixed != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(fixed)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
