#pragma once

// The plug-in's window. Every view lives on one content component in the 1180 x 766 design
// space, which the window scales by a single transform. The editor reads what the processor
// publishes (levels, flags, raw parameter values) from its timers and changes parameters only
// through attachments and gestures; it never waits on the audio thread.

#include <atomic>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorLayout.h"
#include "editor/ListenButton.h"
#include "editor/ModuleStrip.h"
#include "editor/ProDrawer.h"
#include "editor/ReductionMeters.h"
#include "editor/ReferenceDropZone.h"
#include "editor/SpectrumDisplay.h"
#include "editor/TopBarActions.h"
#include "toolkit/OruvanLookAndFeel.h"
#include "toolkit/surface/SRGBLayer.h"
#include "toolkit/surface/WindowSize.h"
#include "toolkit/surface/AltReset.h"
#include "toolkit/surface/InOutPanel.h"
#include "toolkit/surface/ProTopBar.h"
#include "toolkit/surface/ProValueBox.h"
#include "toolkit/surface/SegmentTips.h"
#include "toolkit/ui/Fader.h"
#include "toolkit/ui/LedButton.h"
#include "toolkit/ui/SegmentedControl.h"

class VeltoAudioProcessor;

class VeltoAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // `screens` stands in for the machine's displays when given (tests); the framework's otherwise.
    explicit VeltoAudioProcessorEditor (VeltoAudioProcessor&, std::function<oruvan::WindowSize::Screens()> screens = {});
    ~VeltoAudioProcessorEditor() override;

    void resized() override;
    void timerCallback() override;

    void setTooltipsEnabled (bool on);
    bool tooltipsEnabled() const noexcept { return tooltipWindow != nullptr; }
    void updateTopBar();
    void selectSection (int section);

    void showPresetMenu();
    void showHelpMenu();
    void handleHelpResult (int result);
    void resetClip();

    // The house look-and-feel with the editor's own tooltip placement: tips over the chain strip
    // sit above it, so they never hide the cell under the mouse.
    class VeltoLookAndFeel : public OruvanLookAndFeel
    {
    public:
        juce::Rectangle<int> getTooltipBounds (const juce::String& tip, juce::Point<int> mousePos, juce::Rectangle<int> parentArea) override;
        juce::Rectangle<int> chainBounds;
    };

    // Everything the views lie on: the backdrop and plates (painted once per pixel scale into an
    // image) and the few live marks no view owns.
    class ContentComponent : public juce::Component
    {
    public:
        explicit ContentComponent (VeltoAudioProcessorEditor&);
        ~ContentComponent() override;
        void paint (juce::Graphics&) override;

        VeltoAudioProcessorEditor& editor;
        juce::Image background;
        float backgroundScale = 0.0f;
    };

    // Seams for tests and hosts without a screen: how menus are shown, and how the manual opens.
    using MenuLauncher = std::function<void (const juce::PopupMenu&, juce::PopupMenu::Options, std::function<void (int)>)>;
    MenuLauncher menuLauncher;
    velto::ManualOpener manualOpener;

    VeltoAudioProcessor& audioProcessor;
    VeltoLookAndFeel lookAndFeel;
    ContentComponent content;
    oruvan::surface::ProTopBar topBar;
    SpectrumDisplay spectrum;
    velto::ReductionMeters reductionMeters;
    ListenButton listenButton;
    std::unique_ptr<oruvan::surface::SegmentTips<oruvan::ui::SegmentedControl>> modeSelector;
    ReferenceDropZone dropZone;
    oruvan::surface::AltReset<oruvan::ui::Fader> matchFader;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> matchAttachment;
    oruvan::surface::ProValueBox matchValueBox;
    velto::ModuleStrip moduleStrip;
    velto::ProDrawer drawer;
    oruvan::ui::LedButton limitButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> limitAttachment;
    oruvan::surface::InOutPanel ioPanel;
    oruvan::ui::LedButton clipButton;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    oruvan::SRGBLayer srgbLayer;
    oruvan::WindowSize windowSize;
    std::atomic<int> instanceWidth { 0 };
    std::atomic<float>* modeValue = nullptr;
    juce::Rectangle<int> analyzerPlate, displayArea, chainPlate, outputPlate, matchLabelArea;
    juce::String latencyText { "0" };
    float matchStripHeight = 0.0f;
    bool clipLatched = false;
    int lastProgram = -1;

    // The meters' column and scale widths, measured once (their caption is measured per layout).
    int meterColumnWidth = 0, meterScaleWidth = 0;
    static constexpr int meterSources = 4;

private:
    void startSize();
    int fallbackWidth() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltoAudioProcessorEditor)
};
