#include "editor/Placeholders.h"

#include "editor/StageModel.h"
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

namespace
{
class TilePlaceholder : public juce::Component
{
public:
    TilePlaceholder (int sectionIndex, ChainStripPlaceholder& owner) : section (sectionIndex), strip (owner) {}

    void paint (juce::Graphics& g) override
    {
        const bool open = strip.openSection == section;
        const auto& spec = sectionSpec (section);
        const auto colour = spec.stages.size() == 1 ? stageColour (spec.stages[0].stage) : juce::Colour (0xFFC9CED6);
        const auto r = getLocalBounds().toFloat().reduced (0.5f);
        g.setColour (open ? colour.withAlpha ((juce::uint8) 0x14) : juce::Colour (0xFF15181D));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (open ? colour.withAlpha ((juce::uint8) 0xA6) : juce::Colour (0xFF0A0C0F));
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
        g.setColour (open ? colour : juce::Colour (0xFF6D7683));
        g.setFont (oruvan::ui::sansFont (9.0f));
        g.drawText (spec.name, getLocalBounds().reduced (10, 8), juce::Justification::topLeft, false);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (getLocalBounds().contains (e.getPosition()) && strip.onSectionClicked)
            strip.onSectionClicked (section);
    }

private:
    int section;
    ChainStripPlaceholder& strip;
};
} // namespace

ChainStripPlaceholder::ChainStripPlaceholder() : PlaceholderView ("chain strip")
{
    for (int i = 0; i < numSections; ++i)
    {
        tiles.push_back (std::make_unique<TilePlaceholder> (i, *this));
        addAndMakeVisible (*tiles.back());
    }
}

void ChainStripPlaceholder::resized()
{
    // Six tiles with 14-unit gaps, as the strip itself lays them out.
    const float tileW = (float) (getWidth() - 70) / 6.0f;
    float x = 0.0f;
    for (auto& tile : tiles)
    {
        tile->setBounds ((int) x, 0, (int) (x + tileW) - (int) x, getHeight());
        x += 14.0f + tileW;
    }
}

void ChainStripPlaceholder::setOpenSection (int section)
{
    openSection = section;
    for (auto& tile : tiles)
        tile->repaint();
}

DrawerPlaceholder::DrawerPlaceholder() : PlaceholderView ("stage drawer") {}
} // namespace velto
