#include <gtest/gtest.h>
#include "toolkit/surface/SRGBLayer.h"

TEST (SRGBLayer, DoesNothingWhileTheComponentHasNoNativeWindow)
{
    juce::Component editor;
    editor.setSize (100, 60);
    auto layer = std::make_unique<oruvan::SRGBLayer> (editor);
    layer->declare();

    // Moving into a parent that is not on the desktop gives no window either.
    juce::Component parent;
    parent.addAndMakeVisible (editor);
    layer->declare();
    parent.removeChildComponent (&editor);
    layer.reset();
    EXPECT_FALSE (editor.isOnDesktop());
}
