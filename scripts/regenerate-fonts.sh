#!/usr/bin/env bash
# Rebuilds the two embedded typefaces in resources/ from the IBM Plex releases on the npm registry.
# Only needed to change the character set: the subset files are committed, and the build never
# downloads. Needs npm and pyftsubset (Debian: fonttools).
set -euo pipefail
cd "$(dirname "$0")/.."
dest=resources
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

( cd "$tmp" && npm pack --silent @expo-google-fonts/ibm-plex-sans@0.4.1 @expo-google-fonts/ibm-plex-mono@0.4.1 > /dev/null )
mkdir "$tmp/sans" "$tmp/mono"
tar -xzf "$tmp/expo-google-fonts-ibm-plex-sans-0.4.1.tgz" -C "$tmp/sans" \
    package/600SemiBold/IBMPlexSans_600SemiBold.ttf package/LICENSE_FONT
tar -xzf "$tmp/expo-google-fonts-ibm-plex-mono-0.4.1.tgz" -C "$tmp/mono" \
    package/400Regular/IBMPlexMono_400Regular.ttf
sans="$tmp/sans/package/600SemiBold/IBMPlexSans_600SemiBold.ttf"
mono="$tmp/mono/package/400Regular/IBMPlexMono_400Regular.ttf"
sha256sum -c - <<SUMS
659f916ce1922bd4fecac7cd5f26018817a2946327a5dd00169c8bab14ae2c58  $sans
ab08018ccd276b79fb2c636bb95b9c543598f9d50505fe92506fcb4dae7810cd  $mono
SUMS

# Every text the editor draws stays within these 178 characters: printable ASCII, the Latin-1
# letters, a few signs (no-break space, guillemets, degree, plus-minus, micro, middle dot), dashes,
# quotes, the arrow and the minus sign.
unicodes="U+0020-007E,U+00A0,U+00AB,U+00B0,U+00B1,U+00B5,U+00B7,U+00BB,U+00C0-00FF,U+2013,U+2014,U+2018-201A,U+201C-201E,U+2039,U+203A,U+2192,U+2212"

mkdir -p "$dest"
for f in "$sans" "$mono"; do
    # Kerning pairs only: plain text (menus) keeps its kerning where the platform applies it;
    # ligatures, fractions and other substitutions would only reach glyphs outside the set.
    pyftsubset "$f" --unicodes="$unicodes" --layout-features=kern \
        --output-file="$dest/$(basename "$f")"
done
cp "$tmp/sans/package/LICENSE_FONT" "$dest/OFL.txt"
ls -l "$dest"
