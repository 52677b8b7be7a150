/*
 * Draws a named view as a faint rounded outline with its name in capitals at the top left. It
 * ignores clicks on itself but lets its children take them.
 */
#include "editor/Placeholders.h"

#include "toolkit/ui/Fonts.h"

namespace velto
{
PlaceholderView::PlaceholderView (const juce::String& name)
{
    setName (name);
    setInterceptsMouseClicks (false, true);
}

void PlaceholderView::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0x26C9CED6));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    g.setColour (juce::Colour (0xFF6D7683));
    g.setFont (oruvan::ui::sansFont (9.0f));
    g.drawText (getName().toUpperCase(), getLocalBounds().reduced (8, 4), juce::Justification::topLeft, false);
}

} // namespace velto
