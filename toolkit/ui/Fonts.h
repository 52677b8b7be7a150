#pragma once

// The two typefaces compiled into the plug-in: IBM Plex Sans SemiBold for titles, labels and
// menus, IBM Plex Mono Regular for numbers. Both hold the same 178 characters (printable ASCII,
// the Latin-1 letters and signs, dashes, quotes, guillemets, the arrow U+2192 and the minus sign
// U+2212); every text the editor draws stays within them.

#include <juce_gui_basics/juce_gui_basics.h>

namespace oruvan::ui
{
// Framework height (ascent plus descent) of these faces per point of size: their ascender and
// descender are 1025 and -275 units on a 1000-unit em.
inline constexpr float fontHeightPerPoint = 1.3f;

// A font on the embedded sans face whose em is `size` design units tall (its point height, not its
// framework height, which is 1.3 times larger).
juce::Font sansFont (float size);
// The same on the embedded monospaced face.
juce::Font monoFont (float size);
} // namespace oruvan::ui
