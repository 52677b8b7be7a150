/*
 * Writes WAV and AIFF containers byte by byte around a generated tone, letting any chunk state a
 * size other than its payload's, and builds particular malformed files and state texts from these
 * writers. le and be append an integer's low bytes in either order, setLe32 and setBe32 overwrite
 * four bytes in place, and chunk emits the id, the stated size, the whole payload and a pad byte.
 * mutateAudio and mutateStateText each apply one randomly chosen damage. They draw every choice
 * from the given juce::Random, so one seed gives one case.
 */
#include "tests/support/UntrustedFiles.h"

#include <cctype>
#include <cmath>
#include "tests/support/AudioFiles.h"

namespace velto::test
{
namespace
{
void put (juce::MemoryBlock& b, const void* data, size_t n) { b.append (data, n); }
// Copies exactly four bytes from the id, with no length field or terminator.
void putId (juce::MemoryBlock& b, const std::string& id) { put (b, id.data(), 4); }

// Writes the low byte first: 0x0102 in two bytes gives 02 01.
void le (juce::MemoryBlock& b, juce::uint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        const char c = (char) ((v >> (8 * i)) & 0xff);
        put (b, &c, 1);
    }
}

// Writes the high byte first: 0x0102 in two bytes gives 01 02.
void be (juce::MemoryBlock& b, juce::uint64 v, int bytes)
{
    for (int i = bytes; --i >= 0;)
    {
        const char c = (char) ((v >> (8 * i)) & 0xff);
        put (b, &c, 1);
    }
}

// Overwrites rather than appends, so at + 4 must not exceed the block's size. Every caller in this
// file keeps to that.
void setLe32 (juce::MemoryBlock& b, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
}

void setBe32 (juce::MemoryBlock& b, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (char) ((v >> (8 * (3 - i))) & 0xff);
}

juce::int16 toPcm16 (float v)
{
    // Clamps to ±1, scales by 32767 and rounds. 0.3 becomes 9830 and −1 becomes −32767, so −32768
    // is never written.
    return (juce::int16) std::lround (juce::jlimit (-1.0f, 1.0f, v) * 32767.0f);
}

void chunk (juce::MemoryBlock& b, const Chunk& c, bool littleEndian)
{
    putId (b, c.id);
    // The stated size can differ from the payload, but the payload is written whole either way.
    // The pad byte follows the payload's real length, not the stated one, and the size always
    // takes four bytes.
    const auto size = (juce::uint64) (c.declaredSize >= 0 ? c.declaredSize : (juce::int64) c.payload.getSize());
    littleEndian ? le (b, size, 4) : be (b, size, 4);
    b.append (c.payload.getData(), c.payload.getSize());
    if (c.payload.getSize() % 2 != 0)
        b.append ("", 1);
}

std::vector<float> tone (int frames, int channels)
{
    std::vector<float> x ((size_t) frames * (size_t) channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            x[(size_t) i * (size_t) channels + (size_t) c] = 0.3f * (float) std::sin (0.05 * i + c);
    return x;
}

juce::MemoryBlock bytesOf (std::initializer_list<juce::uint32> littleEndianWords)
{
    juce::MemoryBlock b;
    // Each word becomes four little-endian bytes, so twelve words make 48 bytes.
    for (auto w : littleEndianWords)
        le (b, w, 4);
    return b;
}
} // namespace

juce::MemoryBlock wavBytes (const std::vector<float>& interleaved, int rate, int channels,
                            const std::vector<Chunk>& before, const std::vector<Chunk>& after)
{
    juce::MemoryBlock body;
    putId (body, "WAVE");
    juce::MemoryBlock fmt;
    // Writes the PCM format tag, channels, rate, bytes per second and block alignment for 16-bit
    // samples. For 48 kHz mono, the last two are 96000 and 2.
    le (fmt, 1, 2);
    le (fmt, (juce::uint64) channels, 2);
    le (fmt, (juce::uint64) rate, 4);
    le (fmt, (juce::uint64) rate * (juce::uint64) channels * 2, 4);
    le (fmt, (juce::uint64) channels * 2, 2);
    le (fmt, 16, 2);
    chunk (body, { "fmt ", fmt }, true);
    for (const auto& c : before)
        chunk (body, c, true);
    // Each sample is stored low byte first, as the two's-complement pattern of its 16-bit value.
    juce::MemoryBlock data (interleaved.size() * 2);
    for (size_t i = 0; i < interleaved.size(); ++i)
    {
        const auto v = (juce::uint16) toPcm16 (interleaved[i]);
        data[2 * i] = (char) (v & 0xff);
        data[2 * i + 1] = (char) (v >> 8);
    }
    chunk (body, { "data", data }, true);
    for (const auto& c : after)
        chunk (body, c, true);

    juce::MemoryBlock file;
    putId (file, "RIFF");
    // The RIFF size counts the bytes actually written after it, pad bytes included. A chunk whose
    // stated size is larger therefore runs past the end that this header states.
    le (file, body.getSize(), 4);
    file.append (body.getData(), body.getSize());
    return file;
}

juce::MemoryBlock aiffBytes (const std::vector<float>& interleaved, int rate, int channels,
                             const std::vector<Chunk>& before, int sampleSize)
{
    juce::MemoryBlock body;
    putId (body, "AIFF");
    juce::MemoryBlock comm;
    be (comm, (juce::uint64) channels, 2);
    // The frame count is the sample count divided by channels. The samples are always written as
    // 16-bit, whatever sampleSize states.
    be (comm, interleaved.size() / (size_t) channels, 4);
    be (comm, (juce::uint64) sampleSize, 2);
    // The rate as an 80-bit extended float: exponent, then the integer mantissa shifted to bit 63.
    const int e = (int) std::floor (std::log2 ((double) rate));
    be (comm, (juce::uint64) (16383 + e), 2);
    be (comm, (juce::uint64) rate << (63 - e), 8);
    chunk (body, { "COMM", comm }, false);
    for (const auto& c : before)
        chunk (body, c, false);
    // The block is zero-filled, which is what leaves its first eight bytes at zero.
    juce::MemoryBlock ssnd (8 + interleaved.size() * 2, true);   // offset and block size 0, then the samples
    for (size_t i = 0; i < interleaved.size(); ++i)
    {
        const auto v = (juce::uint16) toPcm16 (interleaved[i]);
        ssnd[8 + 2 * i] = (char) (v >> 8);
        ssnd[8 + 2 * i + 1] = (char) (v & 0xff);
    }
    chunk (body, { "SSND", ssnd }, false);

    juce::MemoryBlock file;
    putId (file, "FORM");
    be (file, body.getSize(), 4);
    file.append (body.getData(), body.getSize());
    return file;
}

juce::MemoryBlock wavWithCutMarkers()
{
    // Cue points with their labels, as editors write them after the samples.
    juce::MemoryBlock adtl;
    putId (adtl, "adtl");
    for (juce::uint32 id = 1; id <= 8; ++id)
    {
        juce::MemoryBlock label;
        le (label, id, 4);
        const std::string text = "Marker " + std::to_string (id);
        label.append (text.c_str(), text.size() + 1);
        // Each label payload is a 4-byte id plus "Marker n" and its terminator, 13 bytes, padded
        // to 14. With its 8-byte header that makes 22, so adtl holds 4 + 8 × 22 = 180 bytes.
        chunk (adtl, { "labl", label }, true);
    }
    const auto whole = wavBytes (tone (24000, 1), 48000, 1, {}, { { "LIST", adtl } });
    auto cut = whole;
    // Dropping half of adtl, 90 bytes, from the end keeps the LIST header. Both that header and
    // the RIFF size still count the whole chunk.
    cut.setSize (whole.getSize() - adtl.getSize() / 2);
    return cut;
}

juce::MemoryBlock aiffWithHugeSampleSize()
{
    // Only the stated sample size changes; the data still holds 16-bit samples.
    return aiffBytes (tone (24000, 1), 48000, 1, {}, 0x7fff);
}

juce::MemoryBlock wavWithHugeChunk (const char* id)
{
    // The chunk's first bytes as its reader expects them; its stated size is 2 GB.
    juce::MemoryBlock start = bytesOf ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0 });
    // The chunk goes before "data" with 48 bytes of payload but a stated size of 0x7FFFFFFF. Its
    // stated end therefore lies far beyond the 8000 bytes of samples.
    return wavBytes (tone (4000, 1), 48000, 1, { { id, start, 0x7fffffff } });
}

juce::MemoryBlock aiffWithHugeInstrument()
{
    juce::MemoryBlock start;
    for (int i = 0; i < 20; ++i)
        start.append ("\x01", 1);
    return aiffBytes (tone (4000, 1), 48000, 1, { { "INST", start, 0x7fffffff } });
}

juce::MemoryBlock aiffWithMissingMarkers()
{
    juce::MemoryBlock mark;
    // The count field states 65535, yet the payload is only 12 bytes: the count, a two-byte id, a
    // four-byte position and the four-byte counted string "abc". Its stated size is 786420 bytes.
    be (mark, 65535, 2);
    be (mark, 1, 2);
    be (mark, 0, 4);
    mark.append ("\x03" "abc", 4);
    // The chunk's size also runs past the end of the file.
    return aiffBytes (tone (4000, 1), 48000, 1, { { "MARK", mark, 65535 * 12 } });
}

juce::MemoryBlock splice (const juce::MemoryBlock& mp3, juce::Random& random)
{
    juce::MemoryBlock out;
    const int size = (int) mp3.getSize();
    // A stream of under two bytes comes back unchanged.
    if (size < 2)
        return mp3;
    // The stream's start stays, so that it is still taken for MP3; the rest is pieces from anywhere.
    for (int piece = 2 + random.nextInt (6); --piece >= 0;)
    {
        // The first piece always starts at byte 0; later pieces start anywhere. Two to seven
        // pieces are taken, so the result may be longer than the input.
        const int from = out.getSize() == 0 ? 0 : random.nextInt (size);
        // Each piece is 200 to 4199 bytes, clipped at the end of the stream. Since from is below
        // size, at least one byte is always taken.
        const int len = std::min (size - from, 200 + random.nextInt (4000));
        out.append (static_cast<const char*> (mp3.getData()) + from, (size_t) len);
    }
    return out;
}

juce::MemoryBlock mutateAudio (const juce::MemoryBlock& good, juce::Random& random)
{
    auto b = good;
    const auto size = b.getSize();
    // Blocks of under 16 bytes come back undamaged.
    if (size < 16)
        return b;
    // nextInt (n) gives 0 to n − 1. The cap keeps n within int range, and headerOffset only
    // reaches the first 256 bytes.
    auto anyOffset = [&] { return (size_t) random.nextInt ((int) std::min<size_t> (size, 1 << 30)); };
    auto headerOffset = [&] { return (size_t) random.nextInt ((int) std::min<size_t> (size, 256)); };
    static const juce::uint32 oddValues[] = { 0, 1, 2, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000u, 0xfffffff0u, 0xffffffffu };
    switch (random.nextInt (6))
    {
        case 0:   // a header field (sizes, counts, rates, bit depths) set to an edge value
        {
            // Clamping to size − 4 keeps the four-byte write inside the block.
            const auto at = std::min (headerOffset(), size - 4);
            const auto v = oddValues[random.nextInt ((int) std::size (oddValues))];
            random.nextBool() ? setLe32 (b, at, v) : setBe32 (b, at, v);
            return b;
        }
        case 1:   // a chunk's size field, wherever a chunk begins
        {
            // The scan starts after the 12-byte outer header (id, size, form type). Each stretch
            // that looks like a chunk id has a one-in-three chance of being taken, so earlier ones
            // are likelier, and a match inside sample data counts too. When none is taken, the
            // copy is returned undamaged.
            for (size_t i = 12; i + 8 <= size; ++i)
            {
                const auto* p = static_cast<const unsigned char*> (b.getData()) + i;
                const bool looksLikeId = std::isalpha (p[0]) && std::isalnum (p[1]) && std::isalnum (p[2]) && (std::isalnum (p[3]) || p[3] == ' ');
                if (looksLikeId && random.nextInt (3) == 0)
                {
                    const auto v = oddValues[random.nextInt ((int) std::size (oddValues))];
                    random.nextBool() ? setLe32 (b, i + 4, v) : setBe32 (b, i + 4, v);
                    return b;
                }
            }
            return b;
        }
        case 2:   // cut short
            // The new length is 0 to size − 1, so at least one byte is always lost.
            b.setSize ((size_t) random.nextInt ((int) size));
            return b;
        case 3:   // bytes flipped in the header
            for (int i = 1 + random.nextInt (6); --i >= 0;)
                b[headerOffset()] ^= (char) (1 + random.nextInt (255));
            return b;
        case 4:   // bytes flipped anywhere
            for (int i = 1 + random.nextInt (16); --i >= 0;)
                b[anyOffset()] ^= (char) (1 + random.nextInt (255));
            return b;
        default:   // a stretch repeated or dropped
        {
            const auto from = anyOffset();
            // from is below size. len runs from 0 to 511, clipped at the end, and a length of 0
            // leaves the block as it was.
            const auto len = std::min (size - from, (size_t) random.nextInt (512));
            juce::MemoryBlock piece (static_cast<const char*> (b.getData()) + from, len);
            if (random.nextBool())
                b.insert (piece.getData(), piece.getSize(), from);
            else
                b.removeSection (from, len);
            return b;
        }
    }
}

std::string selfReferencingEntityState()
{
    // The entity's value names the entity itself, and the root's attribute uses it.
    return "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><VeltoFullState a=\"&a;\"/>";
}

std::string nestedState (int levels)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VeltoFullState><VeltoState>";
    // Each level adds "<a>" and "</a>", seven characters in all. Zero levels give an empty
    // VeltoState.
    text.reserve (text.size() + (size_t) levels * 7 + 64);
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    text += "</VeltoState></VeltoFullState>";
    return text;
}

juce::MemoryBlock wrapText (const std::string& text)
{
    juce::MemoryBlock block;
    // A fixed first word comes first, then the text's length. That length does not count the
    // terminating zero appended after the text.
    le (block, 0x21324356, 4);
    le (block, text.size(), 4);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

std::string mutateStateText (const std::string& good, juce::Random& random)
{
    auto text = good;
    // A position from 0 to size − 1, or 0 for empty text.
    auto anywhere = [&] { return (size_t) random.nextInt ((int) std::max<size_t> (1, text.size())); };
    // The start of a whole element ("<NAME ... />") at or after a random place.
    auto element = [&] (size_t& from, size_t& to)
    {
        // Only "<PARAM" elements are found. When none lies after the random place, the search
        // restarts from the top, and to ends just past the next "/>".
        from = text.find ("<PARAM", anywhere());
        if (from == std::string::npos)
            from = text.find ("<PARAM");
        if (from == std::string::npos)
            return false;
        to = text.find ("/>", from);
        if (to == std::string::npos)
            return false;
        to += 2;
        return true;
    };
    static const char* const oddNumbers[] = { "nan", "-nan", "inf", "-inf", "1e309", "-1e39", "", "abc", "1e-320", "99999999999", "0x10", "NaN" };
    size_t from = 0, to = 0;
    switch (random.nextInt (8))
    {
        case 0:   // a value swapped for something that is not a finite number
        {
            const auto at = text.find ("value=\"", anywhere());
            if (at == std::string::npos)
                return text;
            // When no closing quote follows, end is npos and the replace runs to the end of the
            // text.
            const auto end = text.find ('"', at + 7);
            return text.replace (at + 7, end - at - 7, oddNumbers[random.nextInt ((int) std::size (oddNumbers))]);
        }
        case 1:   // an element repeated with an odd value
            if (! element (from, to))
                return text;
            {
                auto copy = text.substr (from, to - from);
                const auto at = copy.find ("value=\"");
                if (at != std::string::npos)
                    copy.replace (at + 7, copy.find ('"', at + 7) - at - 7, oddNumbers[random.nextInt ((int) std::size (oddNumbers))]);
                return text.insert (to, copy);
            }
        case 2:   // an element of another type carrying a parameter's ID
            if (! element (from, to))
                return text;
            {
                auto copy = text.substr (from, to - from);
                // Characters 1 to 5 are "PARAM", so the copy keeps every attribute, the id among
                // them, under the name "X" or "Param". It lands either before or after the
                // original.
                copy.replace (1, 5, random.nextBool() ? "X" : "Param");
                return text.insert (random.nextBool() ? to : from, copy);
            }
        case 3:   // nesting, within and beyond what a state holds
        {
            if (! element (from, to))
                return text;
            // Either 1 to 40 levels or 1000 to 30999.
            const int levels = random.nextBool() ? 1 + random.nextInt (40) : 1000 + random.nextInt (30000);
            const std::string tag = random.nextBool() ? "VeltoState" : "AdaptState";
            std::string nest;
            for (int i = 0; i < levels; ++i)
                nest += "<" + tag + ">";
            for (int i = 0; i < levels; ++i)
                nest += "</" + tag + ">";
            return text.insert (to, nest);
        }
        case 4:   // a long string
        {
            const auto at = text.find ("=\"", anywhere());
            if (at == std::string::npos)
                return text;
            // Inserts 1000 to 200999 copies of one lowercase letter right after an opening quote.
            return text.insert (at + 2, std::string ((size_t) (1000 + random.nextInt (200000)), (char) ('a' + random.nextInt (26))));
        }
        case 5:   // an element dropped
            if (! element (from, to))
                return text;
            return text.erase (from, to - from);
        case 6:   // a declaration or instruction slipped in
        {
            static const char* const insertions[] = { "<!DOCTYPE x>", "<!ENTITY a \"b\">", "<?php x ?>", "<!-- note -->", "<![CDATA[x]]>", "&amp;", "&a;" };
            // The insertion point can fall inside a tag, an attribute or a value.
            return text.insert (anywhere(), insertions[random.nextInt ((int) std::size (insertions))]);
        }
        default:   // cut short
            // Keeps 0 to size − 1 characters, so non-empty text always loses at least its last
            // one.
            return text.substr (0, anywhere());
    }
}
} // namespace velto::test
