#!/usr/bin/env python3
"""Writes an LV2 state folder (DIR/state.ttl) that a host restores into the plug-in, e.g.
`jalv -l DIR`, with the given parameters in their own units; the others keep their defaults.

JUCE keeps the plug-in's whole state as one string property <URI>:StateString: its own base64 form
of the processor's binary state, which wraps the parameter tree <VeltoState><PARAM id= value=/>.

usage: make-lv2-state.py URI DIR id=value [id=value ...]
"""
import argparse
import os
import struct
from xml.sax.saxutils import quoteattr


def juce_base64(data: bytes) -> str:
    # JUCE reads bit i from byte i // 8, bit i % 8, six bits to a character of its own table.
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    n = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range(n))


def xml_to_binary(xml: str) -> bytes:
    # The framework's binary form of an XML state: a magic number, the text size, the text.
    body = xml.encode() + b"\0"
    return struct.pack("<II", 0x21324356, len(body) - 1) + body


def assignment(text: str):
    key, sep, value = text.partition("=")
    if not sep or not key or not value:
        raise argparse.ArgumentTypeError(f"'{text}' is not id=value")
    return key, value


parser = argparse.ArgumentParser(
    description="Writes an LV2 state folder (DIR/state.ttl) that a host restores into the plug-in "
                "(e.g. jalv -l DIR), with the given parameters in their own units.")
parser.add_argument("uri", metavar="URI", help="the plug-in's URI (lv2ls lists it)")
parser.add_argument("outdir", metavar="DIR", help="the state folder to write")
parser.add_argument("params", metavar="id=value", nargs="+", type=assignment,
                    help="a parameter ID and its value in its own units, e.g. in_gain=-6")
args = parser.parse_args()
uri, outdir = args.uri, args.outdir
params = "".join(f"<PARAM id={quoteattr(k)} value={quoteattr(v)}/>" for k, v in args.params)
blob = juce_base64(xml_to_binary(f"<VeltoState>{params}</VeltoState>"))
os.makedirs(outdir, exist_ok=True)
with open(os.path.join(outdir, "state.ttl"), "w") as f:
    f.write(f"""@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
\ta pset:Preset ;
\tlv2:appliesTo <{uri}> ;
\tstate:state [
\t\t<{uri}:StateString> "{blob}"
\t] .
""")
