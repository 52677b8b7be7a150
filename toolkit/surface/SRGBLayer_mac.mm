#include "toolkit/surface/SRGBLayer.h"

#if JUCE_MAC
#import <Cocoa/Cocoa.h>
#import <QuartzCore/QuartzCore.h>
#import <QuartzCore/CAMetalLayer.h>

namespace oruvan
{
void SRGBLayer::declare()
{
    auto* watched = getComponent();
    if (watched == nullptr)
        return;

    // The first component up the chain that sits on the desktop in a native window of its own.
    juce::Component* top = watched;
    while (top != nullptr && ! top->isOnDesktop())
        top = top->getParentComponent();
    if (top == nullptr)
        return;

    juce::ComponentPeer* peer = nullptr;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* p = juce::ComponentPeer::getPeer (i); p != nullptr && &p->getComponent() == top)
            peer = p;
    if (peer == nullptr)
        return;

    auto* view = (NSView*) peer->getNativeHandle();
    if (view == nil)
        return;

    CALayer* layer = [view layer];
    if (layer != nil && [layer isKindOfClass: [CAMetalLayer class]])
    {
        CGColorSpaceRef sRGB = CGColorSpaceCreateWithName (kCGColorSpaceSRGB);
        [(CAMetalLayer*) layer setColorspace: sRGB];
        CGColorSpaceRelease (sRGB);
    }
}
} // namespace oruvan
#endif
