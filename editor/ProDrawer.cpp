/*
 * The stage drawer holds one StageBlock per stage of the section being shown. showSection rebuilds
 * the blocks only when the section changes, starts each block's own refresh timer, and lays the
 * blocks out left to right. setScale is passed on to the live blocks and kept for blocks built
 * later. paint draws an arrow and a dark-and-light divider pair at each boundary between blocks.
 */
#include "editor/ProDrawer.h"

namespace velto
{
namespace
{
// The panels' own timer: bypass fades and companion frequencies follow within a tenth of a second.
constexpr int panelRefreshHz = 10;
} // namespace

ProDrawer::ProDrawer (juce::AudioProcessorValueTreeState& p) : parameters (p) {}

ProDrawer::~ProDrawer()
{
    // Blocks are destroyed newest first.
    while (! blocks.empty())
        blocks.pop_back();
}

bool ProDrawer::showSection (int newSection)
{
    // Returns false when the section is already shown, so the caller can tell nothing was rebuilt.
    if (newSection == section)
        return false;
    section = newSection;
    while (! blocks.empty())
        blocks.pop_back();
    const auto& row = sectionSpec (section);
    for (const auto& place : row.stages)
    {
        blocks.push_back (std::make_unique<StageBlock> (parameters, place, scale, row.stages.size() == 1));
        blocks.back()->startTimerHz (panelRefreshHz);
        addAndMakeVisible (*blocks.back());
    }
    resized();
    repaint();
    return true;
}

void ProDrawer::setScale (float newScale)
{
    scale = newScale;
    for (auto& block : blocks)
        block->setScale (newScale);
}

void ProDrawer::resized()
{
    // A negative section lays nothing out.
    if (section < 0)
        return;
    const auto& row = sectionSpec (section);
    int x = 0;
    for (size_t i = 0; i < blocks.size() && i < row.stages.size(); ++i)
    {
        // Each block takes its stage's width share, cut to the width that remains. For example,
        // shares 400 and 500 in an 800-wide drawer give 400 and 400.
        const int width = juce::jmax (0, juce::jmin (row.stages[i].widthShare, getWidth() - x));
        blocks[i]->setBounds (x, 0, width, getHeight());
        x += width;
    }
}

void ProDrawer::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    for (size_t i = 1; i < blocks.size(); ++i)
    {
        const float x = (float) blocks[i]->getX();
        g.setColour (juce::Colour (0xFF8A94A2));
        drawChainArrow (g, { x, 20.0f }, 1.6f);
        g.setColour (juce::Colour (0xFF08090B));
        // The dark line just left of each boundary and the faint light line just right of it form
        // one groove.
        g.drawLine (x - 0.5f, 54.0f, x - 0.5f, h - 14.0f, 1.0f);
        g.setColour (juce::Colour (0x12FFFFFF));
        g.drawLine (x + 0.5f, 54.0f, x + 0.5f, h - 14.0f, 1.0f);
    }
}
} // namespace velto
