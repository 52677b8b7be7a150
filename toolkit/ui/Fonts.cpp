#include "toolkit/ui/Fonts.h"
#include "OruvanFontData.h"

namespace oruvan::ui
{
namespace
{
// The typeface is held through a pointer that is never freed, so it outlives every font and
// component that refers to it, static destructors included, while the library unloads.
juce::Typeface::Ptr* leakedTypeface (const char* data, int size)
{
    return new juce::Typeface::Ptr (juce::Typeface::createSystemTypefaceFor (data, (size_t) size));
}

juce::Typeface::Ptr plexSansSemiBold()
{
    static juce::Typeface::Ptr* face = leakedTypeface (OruvanFontData::IBMPlexSans_600SemiBold_ttf,
                                                       OruvanFontData::IBMPlexSans_600SemiBold_ttfSize);
    return *face;
}

juce::Typeface::Ptr plexMonoRegular()
{
    static juce::Typeface::Ptr* face = leakedTypeface (OruvanFontData::IBMPlexMono_400Regular_ttf,
                                                       OruvanFontData::IBMPlexMono_400Regular_ttfSize);
    return *face;
}

// Sizes are em sizes. A font's point height would say the same on macOS, but a typeface loaded
// from memory on Linux turns points into height by ascent/(ascent - descent) instead of per em,
// which comes out 2.5 % small; the framework height is right on every platform.
juce::Font fontOn (const juce::Typeface::Ptr& face, float size)
{
    return juce::Font (face).withHeight (fontHeightPerPoint * size);
}
} // namespace

juce::Font sansFont (float size) { return fontOn (plexSansSemiBold(), size); }
juce::Font monoFont (float size) { return fontOn (plexMonoRegular(), size); }
} // namespace oruvan::ui
