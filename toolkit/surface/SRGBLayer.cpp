#include "toolkit/surface/SRGBLayer.h"

namespace oruvan
{
SRGBLayer::SRGBLayer (juce::Component& component) : juce::ComponentMovementWatcher (&component)
{
    declare();
}

void SRGBLayer::componentMovedOrResized (bool, bool) {}
void SRGBLayer::componentPeerChanged() { declare(); }
void SRGBLayer::componentVisibilityChanged() {}

#if ! JUCE_MAC
// Only macOS views have the Metal layer to tag (SRGBLayer_mac.mm).
void SRGBLayer::declare() {}
#endif
} // namespace oruvan
