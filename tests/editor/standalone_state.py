#!/usr/bin/env python3
"""The plug-in state that JUCE's Standalone keeps in its settings file ("filterState").

  standalone_state.py show SETTINGS              prints the state's XML
  standalone_state.py match SETTINGS REFERENCE   rewrites it in MATCH mode with a reference at
                                                 REFERENCE whose profile is the voice's, tilted
                                                 brighter, so the next start restores a match
"""
import struct
import sys
import xml.etree.ElementTree as ET

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC = 0x21324356   # JUCE's copyXmlToBinary


def decode(blob: str) -> bytes:
    # JUCE's own base64: "size." then six bits per character, bit i from byte i // 8.
    size, text = blob.split(".", 1)
    bits = 0
    for i, ch in enumerate(text):
        bits |= TABLE.index(ch) << (6 * i)
    n = int(size)
    return (bits & ((1 << (8 * n)) - 1)).to_bytes(n, "little")


def encode(data: bytes) -> str:
    bits = int.from_bytes(data, "little")
    n = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(TABLE[(bits >> (6 * i)) & 63] for i in range(n))


def read_state(settings_path):
    settings = ET.parse(settings_path)
    value = next(v for v in settings.getroot().iter("VALUE") if v.get("name") == "filterState")
    data = decode(value.get("val"))
    magic, length = struct.unpack("<II", data[:8])
    if magic != MAGIC:
        raise SystemExit("filterState is not a JUCE XML state")
    return settings, value, data[8:8 + length].decode("utf-8")


def main():
    command, settings_path = sys.argv[1], sys.argv[2]
    settings, value, text = read_state(settings_path)
    if command == "show":
        print(text)
        return
    if command != "match":
        raise SystemExit(__doc__)
    state = ET.fromstring(text)
    for param in state.iter("PARAM"):
        if param.get("id") == "mode":
            param.set("value", "1.0")
    adapt = state.find("AdaptState")
    for key, v in list(adapt.attrib.items()):
        if key.startswith("profile"):
            adapt.set("ref" + key[len("profile"):], v)
    bands = [float(b) for b in adapt.get("profileBandsDb").split(",")]
    adapt.set("refBandsDb", ",".join(f"{b + max(0, i - 12) * 0.8:.3f}" for i, b in enumerate(bands)))
    adapt.set("refPath", sys.argv[3])
    body = ET.tostring(state, encoding="unicode").encode("utf-8") + b"\0"
    value.set("val", encode(struct.pack("<II", MAGIC, len(body) - 1) + body))
    settings.write(settings_path, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main()
