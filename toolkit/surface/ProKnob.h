#pragma once

#include "toolkit/surface/AltReset.h"
#include "toolkit/ui/Knob.h"

namespace oruvan::surface
{
// The editor's knob: the kit knob with a machined face (well, ticks, socket, grained cap),
// Alt-click reset, Shift for a fine velocity drag, and no keyboard focus.
class ProKnob : public AltReset<oruvan::ui::Knob>
{
public:
    explicit ProKnob (juce::Colour accent);

    void paint (juce::Graphics&) override;
};
} // namespace oruvan::surface
