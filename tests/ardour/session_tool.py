#!/usr/bin/env python3
"""Helpers for the Ardour session test: put the phrase on the tracks of a saved session, check the export.

  session_tool.py place SESSION_DIR SNAPSHOT LAYOUT MONO.wav STEREO.wav
      Puts the mono or the stereo phrase on each track of LAYOUT at its start, one mono source per
      channel, as Ardour 7 saves an imported file. Ardour's headless Lua cannot import audio, so the
      session file is written while the session is closed, and reopened afterwards.
  session_tool.py check EXPORT.wav LAYOUT
      Cuts the export into the tracks' slots and checks each against its dry track's slot: no NaN
      or infinity, no silent channel, aligned to the sample, and the expected level change (or,
      for "changed", a different sound).

LAYOUT holds "slot SECONDS" (each track's share of the timeline), then one line per track: name, channels, start of the phrase in seconds, dry track,
expectation (a level change in dB, or "changed").
"""
import math
import os
import struct
import sys
import uuid
import xml.etree.ElementTree as ET

SUPERCLOCK_PER_SECOND = 282240000   # Ardour 7's time unit in saved positions ("a" prefix)


def read_wav(path):
    """Channels of a PCM (16/24/32 bit) or float (32/64 bit) WAV as lists of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:                      # WAVE_FORMAT_EXTENSIBLE: the sub-format decides
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    width = bits // 8
    n = len(frames) // (width * channels)
    if tag == 3 and bits == 32:
        values = struct.unpack_from(f"<{n * channels}f", frames)
    elif tag == 3 and bits == 64:
        values = struct.unpack_from(f"<{n * channels}d", frames)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack_from(f"<{n * channels}h", frames)]
    elif tag == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack_from(f"<{n * channels}i", frames)]
    elif tag == 1 and bits == 24:
        values = []
        for i in range(n * channels):
            b = frames[3 * i:3 * i + 3]
            values.append(int.from_bytes(b, "little", signed=True) / 8388608.0)
    else:
        raise ValueError(f"{path}: unsupported WAV format {tag}/{bits} bit")
    return rate, [list(values[c::channels]) for c in range(channels)]


def write_mono_wav(path, rate, samples):
    """A 32-bit float mono WAV."""
    body = struct.pack(f"<{len(samples)}f", *samples)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, rate, rate * 4, 4, 32))
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def read_layout(path):
    """The slot length in seconds and the tracks."""
    slot, tracks = None, []
    for line in open(path):
        fields = line.split()
        if len(fields) == 2 and fields[0] == "slot":
            slot = float(fields[1])
        elif fields:
            name, channels, start, dry, expect = fields
            tracks.append({"name": name, "channels": int(channels), "start": float(start),
                           "dry": dry, "expect": expect})
    return slot, tracks


def place(session_dir, snapshot, layout, mono_wav, stereo_wav):
    state_path = os.path.join(session_dir, snapshot + ".ardour")
    tree = ET.parse(state_path)
    root = tree.getroot()
    rate = int(root.get("sample-rate"))
    counter = int(root.get("id-counter"))

    def next_id():
        nonlocal counter
        counter += 1
        return str(counter)

    # Ardour keeps one interchange folder, named after the session (not the snapshot).
    interchange = os.path.join(session_dir, "interchange")
    folders = os.listdir(interchange) if os.path.isdir(interchange) else []
    audio_dir = os.path.join(interchange, folders[0] if len(folders) == 1 else snapshot, "audiofiles")
    os.makedirs(audio_dir, exist_ok=True)
    sources = root.find("Sources")
    regions = root.find("Regions")
    playlists = {p.get("name"): p for p in root.find("Playlists").findall("Playlist")}
    phrases = {1: read_wav(mono_wav), 2: read_wav(stereo_wav)}

    for track in layout:
        name = track["name"]
        if name not in playlists:
            raise SystemExit(f"no playlist for track {name!r} in {state_path}")
        file_rate, channels = phrases[track["channels"]]
        if file_rate != rate:
            raise SystemExit(f"the phrase is at {file_rate} Hz, the session at {rate} Hz")
        source_ids = []
        for c, samples in enumerate(channels):
            file_name = f"{name}-{c + 1}.wav"
            write_mono_wav(os.path.join(audio_dir, file_name), rate, samples)
            sid = next_id()
            ET.SubElement(sources, "Source", {
                "name": file_name, "type": "audio", "flags": "", "id": sid, "captured-for": name,
                "channel": "0", "origin": "", "gain": "1"})
            source_ids.append(sid)
        length = round(len(channels[0]) * SUPERCLOCK_PER_SECOND / rate)
        position = round(track["start"] * SUPERCLOCK_PER_SECOND)
        common = {
            "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0",
            "import": "0", "external": "0", "sync-marked": "0", "left-of-split": "0",
            "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0",
            "start": "a0", "sync-position": "a0", "ancestral-start": "a0",
            "ancestral-length": "a0@a0", "stretch": "1", "shift": "1", "layering-index": "0",
            "tags": "", "contents": "0", "rgroup": "0", "envelope-active": "0",
            "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "1",
            "fade-out-active": "1", "fade-before-fx": "0", "scale-amplitude": "1", "type": "audio",
            "first-edit": "nothing", "channels": str(len(channels))}
        for i, sid in enumerate(source_ids):
            common[f"source-{i}"] = sid
            common[f"master-source-{i}"] = sid
        whole = dict(common, name=name, id=next_id(), **{"whole-file": "1", "length": f"a{length}@a0"})
        ET.SubElement(regions, "Region", whole)
        used = dict(common, name=f"{name}.1", id=next_id(),
                    **{"whole-file": "0", "length": f"a{length}@a{position}"})
        ET.SubElement(playlists[name], "Region", used)

    root.set("id-counter", str(counter + 1))
    tree.write(state_path, encoding="UTF-8", xml_declaration=True)


def db(x):
    return 20.0 * math.log10(x) if x > 0 else -400.0


def rms(x):
    return math.sqrt(sum(v * v for v in x) / len(x)) if x else 0.0


def best_lag(ref, sig, centre, window=2400, span=400):
    """Lag (in samples) of sig against ref with the highest normalised correlation, around centre."""
    a = ref[centre:centre + window]
    ea = math.sqrt(sum(v * v for v in a)) or 1.0
    best, best_score = 0, -2.0
    for lag in range(-span, span + 1):
        start = centre + lag
        if start < 0 or start + window > len(sig):
            continue
        b = sig[start:start + window]
        eb = math.sqrt(sum(v * v for v in b)) or 1.0
        score = sum(x * y for x, y in zip(a, b)) / (ea * eb)
        if score > best_score:
            best, best_score = lag, score
    return best, best_score


def loudest_window(x, window=2400):
    best, best_e = 0, -1.0
    for start in range(0, len(x) - window, window // 2):
        e = sum(v * v for v in x[start:start + window])
        if e > best_e:
            best, best_e = start, e
    return best


# A factory program filters the voice; its phase moves the peak of the correlation a little, while
# a latency left uncompensated would move it by the plug-in's whole latency (169 samples).
CHANGED_SOUND_MAX_OFFSET = 8


def check(export_wav, layout, slot_seconds):
    rate, mix = read_wav(export_wav)
    slot = int(round(slot_seconds * rate))
    starts = {t["name"]: int(round(t["start"] * rate)) for t in layout}
    lead = min(starts.values())

    def cut(name):
        begin = starts[name] - lead
        return [channel[begin:begin + slot] for channel in mix]

    failures = 0
    for track in layout:
        name, dry_name, expect = track["name"], track["dry"], track["expect"]
        if name == dry_name:
            continue
        problems = []
        wet, dry = cut(name), cut(dry_name)
        for c, (w, d) in enumerate(zip(wet, dry)):
            bad = sum(1 for v in w if not math.isfinite(v))
            if bad:
                problems.append(f"channel {c + 1}: {bad} samples are NaN or infinite")
                continue
            if max(abs(v) for v in w) == 0.0:
                problems.append(f"channel {c + 1} is digital silence")
                continue
            centre = loudest_window(d)
            lag, score = best_lag(d, w, centre)
            level = db(rms(w)) - db(rms(d))
            print(f"  {name}: channel {c + 1}: {level:+.2f} dB against {dry_name}, "
                  f"offset {lag} samples (correlation {score:.3f})")
            if expect == "changed":
                if abs(lag) > CHANGED_SOUND_MAX_OFFSET:
                    problems.append(f"channel {c + 1} is {lag} samples off the dry track")
                residual = db(rms([a - b for a, b in zip(w, d)])) - db(rms(d))
                if residual < -30.0:
                    problems.append(f"channel {c + 1} sounds like the dry track (difference {residual:.1f} dB)")
            else:
                if lag != 0:
                    problems.append(f"channel {c + 1} is {lag} samples off the dry track")
                if abs(level - float(expect)) > 0.1:
                    problems.append(f"channel {c + 1} changed the level by {level:+.2f} dB, not {float(expect):+.2f} dB")
        for p in problems:
            print(f"FAIL {name}: {p}")
        failures += len(problems)
    return failures


def main(argv):
    if len(argv) == 7 and argv[1] == "place":
        place(argv[2], argv[3], read_layout(argv[4])[1], argv[5], argv[6])
        return 0
    if len(argv) == 4 and argv[1] == "check":
        slot, tracks = read_layout(argv[3])
        return 1 if check(argv[2], tracks, slot) else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
