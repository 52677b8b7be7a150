/*
 * Builds the plugin window: one content component laid out in design units and scaled to the
 * window width. It holds the top bar, analyzer display, match strip, reduction meters, chain
 * strip, stage drawer and output controls. The constructor wires every control to the processor's
 * parameter state and live feeds, then restores the window size and the open section; resized
 * recomputes the whole layout from the current match-strip height. A 30 Hz timer animates the
 * match strip, mirrors power, program and latency changes, and latches the clip light. Menus open
 * through a replaceable launcher and report back through SafePointers, because the editor can
 * close while a menu is up.
 */
#include "editor/VeltoAudioProcessorEditor.h"

#include "editor/EditorBackground.h"
#include "editor/StageModel.h"
#include "processing/DeEsserModule.h"
#include "processing/FXModule.h"
#include "processing/OutputModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "toolkit/surface/Prefs.h"
#include "toolkit/ui/Fonts.h"

namespace
{
const char* const prefsName = "Velto";
constexpr juce::uint32 accent = 0xFFF0A63C;
// Delay before a tooltip appears, passed to TooltipWindow.
constexpr int tooltipDelayMs = 700;

// The framework's one-line bounds of a text, whitespace included.
float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Passing true counts whitespace in the bounds, so spaces in a label add to its measured
    // width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::String wholeNumberText (double value)
{
    // For example, a match value of 69.5 shows as 70.
    return juce::String ((int) std::round (value));   // halves away from zero
}
} // namespace

VeltoAudioProcessorEditor::VeltoAudioProcessorEditor (VeltoAudioProcessor& p, std::function<oruvan::WindowSize::Screens()> screens)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      content (*this),
      topBar ("VELTO", "VOCAL CHAIN & SHAPER"),
      spectrum (p.analyzer, p.inputTap, p.outputTap, p.apvts),
      listenButton (p.adaptEngine),
      dropZone (p.adaptEngine),
      matchFader (juce::Colour (accent), juce::Array<float>()),
      matchValueBox (matchFader, "%", false),
      moduleStrip (p.apvts),
      drawer (p.apvts),
      limitButton ("LIMIT", oruvan::ui::LedButton::Role::limit, 8.0f, 1.4f, 3.0f),
      ioPanel (p.inputLevel, p.outputLevel),
      clipButton ("CLIP", oruvan::ui::LedButton::Role::clip, 8.0f, 1.4f, 3.0f),
      srgbLayer (*this)
{
    // Menus go through this member, so the rest of the editor never calls showMenuAsync itself;
    // the default shows a copy of the given menu.
    menuLauncher = [] (const juce::PopupMenu& menu, juce::PopupMenu::Options options, std::function<void (int)> done) {
        juce::PopupMenu (menu).showMenuAsync (options, std::move (done));
    };

    // WindowSize needs its target, base size and limits before startSize runs near the end of the
    // constructor.
    windowSize.target = this;
    windowSize.prefsName = prefsName;
    windowSize.baseWidth = velto::EditorLayout::designWidth;
    windowSize.baseHeight = velto::EditorLayout::designHeight;
    windowSize.minWidth = velto::EditorLayout::minWidth;
    windowSize.maxWidth = velto::EditorLayout::maxWidth;
    windowSize.screens = std::move (screens);

    auto& apvts = p.apvts;
    // The destructor clears the look and feel again before the lookAndFeel member is destroyed.
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (content);
    content.setOpaque (true);

    content.addAndMakeVisible (topBar);
    // Each top bar action calls updateTopBar at once, so the preset name and A/B lights change
    // without waiting for the timer.
    topBar.onPrev = [this] { velto::stepProgram (audioProcessor, -1); updateTopBar(); };
    topBar.onNext = [this] { velto::stepProgram (audioProcessor, 1); updateTopBar(); };
    topBar.onPresetMenu = [this] { showPresetMenu(); };
    topBar.onHelp = [this] { showHelpMenu(); };
    topBar.onAB = [this] (int target) { velto::switchAB (audioProcessor, target); updateTopBar(); };
    topBar.onPower = [this] (bool on) { velto::setPower (audioProcessor, on); };

    content.addAndMakeVisible (spectrum);
    // With no FX stage the duck feed reports unity gain, 1.0.
    spectrum.duckFeed = [this] { return audioProcessor.fxStage != nullptr ? audioProcessor.fxStage->duckGain.load() : 1.0f; };
    spectrum.deEssFeed = [this]
    {
        const auto* stage = audioProcessor.deEsserStage;
        const auto* bypass = audioProcessor.deEsserBypass;
        // A missing or bypassed de-esser reports 0 dB, so the display shows no reduction.
        return stage != nullptr && bypass != nullptr && bypass->load() < 0.5f ? stage->reductionDb.load() : 0.0f;
    };
    spectrum.referenceFeed = [this]
    {
        auto& engine = audioProcessor.adaptEngine;
        // The reference profile is copied out under the engine's lock, so it is never read while
        // the engine writes it.
        const juce::ScopedLock sl (engine.profileLock);
        return engine.reference;
    };
    spectrum.matchStage = audioProcessor.matchStage;
    // Both feeds compare sections, so every stage in the open section counts as open.
    spectrum.isOpenSection = [this] (int stage) { return velto::sectionOf (stage) == moduleStrip.openSection; };

    content.addAndMakeVisible (reductionMeters);
    reductionMeters.setSources (velto::reductionSources (audioProcessor));
    reductionMeters.isOpenSection = [this] (int stage) { return velto::sectionOf (stage) == moduleStrip.openSection; };
    {
        const auto labelFont = oruvan::ui::sansFont (8.5f);
        // The column width fits the widest of the source labels and the sample reading "88.8",
        // plus 6 units of padding. The scale width fits the scale label measured here plus 1 unit.
        float widest = stringWidth (labelFont, "88.8");
        for (const auto& source : reductionMeters.sources)
            widest = juce::jmax (widest, stringWidth (labelFont, source.label));
        meterColumnWidth = (int) std::ceil (widest + 6.0f);
        meterScaleWidth = (int) std::ceil (stringWidth (oruvan::ui::monoFont (9.0f), juce::String::fromUTF8 ("\xe2\x88\x92" "12"))) + 1;
        reductionMeters.columnWidth = (float) meterColumnWidth;
        reductionMeters.scaleWidth = (float) meterScaleWidth;
    }

    content.addAndMakeVisible (listenButton);

    // The mode selector exists only when "mode" is a choice parameter; resized checks for null
    // before placing it.
    if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter ("mode")))
    {
        modeSelector = std::make_unique<oruvan::surface::SegmentTips<oruvan::ui::SegmentedControl>> (*mode, mode->choices, juce::Colour (accent));
        modeSelector->tips = { "ADAPT: Velto sets the chain from your own voice (LISTEN)",
                               "MATCH: Velto moves your voice toward a reference vocal" };
        content.addAndMakeVisible (*modeSelector);
    }
    // Read on every timer tick: a value above 0.5 opens the match strip.
    modeValue = apvts.getRawParameterValue ("mode");

    // Added hidden; resized shows the match controls only when the layout reports the match strip
    // as visible.
    content.addChildComponent (dropZone);
    content.addChildComponent (matchFader);
    content.addChildComponent (matchValueBox);
    matchValueBox.setAlignRight (true);
    matchValueBox.repaint();
    matchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, "match_amount", matchFader);
    matchFader.textFromValueFunction = wholeNumberText;
    // Double-click returns the fader to 70, and updateText redraws the box with the whole-number
    // formatter just installed.
    matchFader.setDoubleClickReturnValue (true, 70.0);
    matchFader.updateText();

    content.addAndMakeVisible (moduleStrip);
    content.addAndMakeVisible (drawer);
    moduleStrip.onSectionClicked = [this] (int section) { selectSection (section); };

    limitButton.setClickingTogglesState (true);
    content.addAndMakeVisible (limitButton);
    limitAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, "out_limiter", limitButton);

    content.addAndMakeVisible (ioPanel);
    ioPanel.in.attach (apvts, "in_gain");
    ioPanel.out.attach (apvts, "out_gain");

    // The clip light never toggles on click: the timer lights it, and only resetClip clears it.
    clipButton.setClickingTogglesState (false);
    clipButton.onClick = [this] { resetClip(); };
    content.addAndMakeVisible (clipButton);

    listenButton.setTooltip ("LISTEN: play the vocal for a few seconds; Velto analyzes it and sets the whole chain");
    limitButton.setTooltip ("LIMIT: output limiter with look-ahead, so the vocal never goes over -0.3 dBFS");
    ioPanel.in.fader.setTooltip ("IN: level into the chain. Double-click for 0 dB");
    ioPanel.out.fader.setTooltip ("OUT: level out of the plug-in. Double-click for 0 dB");
    clipButton.setTooltip ("CLIP: lights when the output reaches 0 dBFS. Click to reset");

    // Tooltips default to on when no preference has been saved.
    setTooltipsEnabled (oruvan::surface::Prefs::open (prefsName)->getBoolValue ("tooltips", true));

    updateTopBar();
    startTimerHz (30);
    startSize();

    // A missing or out-of-range stored stage falls back to 2, so the section holding SCULPT opens.
    int stage = apvts.state.getProperty ("uiModule", 2);
    if (stage < 0 || stage >= velto::numStages)
        stage = 2;
    selectSection (velto::sectionOf (stage));

    sendLookAndFeelChange();
}

VeltoAudioProcessorEditor::~VeltoAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
}

//==============================================================================
void VeltoAudioProcessorEditor::startSize()
{
    using oruvan::surface::Prefs;
    // A width saved in the older scale-times-1000 form is converted once: 1250 becomes 1.25 times
    // the design width. The old key is then zeroed, so this never runs again.
    const int legacy = Prefs::getInt (prefsName, "windowScale1000", 0);
    if (legacy > 0)
    {
        Prefs::set (prefsName, "windowWidth", juce::roundToInt (legacy * 0.001 * velto::EditorLayout::designWidth));
        Prefs::set (prefsName, "windowScale1000", 0);
    }

    // A uiScale of 0 (the default) leaves this instance following the shared saved width; any
    // other value gives the instance its own width.
    const double scale = audioProcessor.apvts.state.getProperty ("uiScale", 0.0);
    instanceWidth = juce::roundToInt (scale * velto::EditorLayout::designWidth);
    windowSize.savedWidth = Prefs::getInt (prefsName, "windowWidth", 0);

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) velto::EditorLayout::designWidth / velto::EditorLayout::designHeight);
    setResizeLimits (windowSize.minWidth, windowSize.heightFor (windowSize.minWidth),
                     windowSize.maxWidth, windowSize.heightFor (windowSize.maxWidth));

    // Width precedence is this instance's own width, then the saved preference, then the default.
    // The first two are clamped to the limits.
    const int width = instanceWidth > 0 ? windowSize.clampWidth (instanceWidth)
                    : windowSize.savedWidth > 0 ? windowSize.clampWidth (windowSize.savedWidth)
                    : windowSize.defaultWidth();
    windowSize.applyWidth (width);
    // Until ready is set, resized does not recompute instanceWidth, so resizes during setup do not
    // replace the restored width.
    windowSize.ready = true;
}

int VeltoAudioProcessorEditor::fallbackWidth() const
{
    return windowSize.savedWidth > 0 ? windowSize.clampWidth (windowSize.savedWidth) : windowSize.defaultWidth();
}

void VeltoAudioProcessorEditor::resized()
{
    // The content is always laid out at the design size and scaled as a whole: a window 1.5 times
    // the design width draws everything at 1.5. s is 0 only for a zero-width window, and then the
    // transform is left as it was.
    const float s = (float) getWidth() / (float) velto::EditorLayout::designWidth;
    if (s > 0.0f)
        content.setTransform (juce::AffineTransform::scale (s));
    content.setBounds (0, 0, velto::EditorLayout::designWidth, velto::EditorLayout::designHeight);
    // The drawer gets the same scale, so a knob drag covers the same screen distance at any window
    // size.
    drawer.setScale (s);

    if (windowSize.ready)
        instanceWidth = getWidth() == fallbackWidth() ? 0 : getWidth();
    audioProcessor.apvts.state.setProperty ("uiScale", instanceWidth.load() / (double) velto::EditorLayout::designWidth, nullptr);

    const float captionWidth = stringWidth (oruvan::ui::sansFont (9.0f), "REDUCTION") + 12.6f;
    // The reduction block's share comes from the measured caption and the meter columns:
    // meterSources columns, a 4-unit gap and the scale.
    const float columnsWidth = (float) (meterSources * meterColumnWidth + 4 + meterScaleWidth);
    const auto l = velto::layoutEditor (matchStripHeight, velto::reductionShare (captionWidth, columnsWidth));

    topBar.setBounds (l.topBar);
    analyzerPlate = l.analyzerPlate;
    listenButton.setBounds (l.listenButton);
    if (modeSelector != nullptr)
        modeSelector->setBounds (l.modeSelector);
    displayArea = l.displayArea;

    dropZone.setVisible (l.matchVisible);
    matchFader.setVisible (l.matchVisible);
    matchValueBox.setVisible (l.matchVisible);
    // The match controls are positioned only while the strip is visible.
    if (l.matchVisible)
    {
        dropZone.setBounds (l.dropZone);
        matchLabelArea = l.matchLabelArea;
        matchFader.setBounds (l.matchFader);
        matchValueBox.setBounds (l.matchValueBox);
    }
    reductionMeters.setBounds (l.reductionMeters);
    spectrum.setBounds (l.spectrum);

    chainPlate = l.chainPlate;
    moduleStrip.setBounds (l.moduleStrip);
    // The chain plate is converted from the scaled content's coordinates to the editor's
    // coordinates for the look and feel's tooltip placement.
    lookAndFeel.chainBounds = getLocalArea (&content, chainPlate);
    drawer.setBounds (l.drawer);
    outputPlate = l.outputPlate;
    clipButton.setBounds (l.clipButton);
    limitButton.setBounds (l.limitButton);
    ioPanel.setBounds (l.ioPanel);
}

//==============================================================================
void VeltoAudioProcessorEditor::timerCallback()
{
    // The target height follows the mode. Until the strip reaches it, the strip moves one step per
    // tick and the whole layout is recomputed, so the strip animates over several frames.
    const float target = modeValue != nullptr && modeValue->load() > 0.5f ? velto::EditorLayout::matchStripOpen : 0.0f;
    if (! velto::matchStripAt (matchStripHeight, target))
    {
        matchStripHeight = velto::stepMatchStrip (matchStripHeight, target);
        resized();
        content.repaint();
    }

    if (auto* bypass = audioProcessor.getBypassParameter())
    {
        // Mirrors the global bypass into the power button without notification, so host automation
        // and A/B switching show up without writing anything back.
        const bool on = bypass->getValue() < 0.5f;
        if (topBar.powerButton.getToggleState() != on)
            topBar.powerButton.setToggleState (on, juce::dontSendNotification);
    }

    // Program changes made by the host are picked up here; updateTopBar stores lastProgram, so
    // this fires once per change.
    if (audioProcessor.getCurrentProgram() != lastProgram)
        updateTopBar();

    const auto text = velto::latencyText (audioProcessor.getLatencySamples(), audioProcessor.getSampleRate());
    if (text != latencyText)
    {
        latencyText = text;
        // Only the top 40 units of the analyzer plate, clipped to the content, are repainted when
        // the latency text changes.
        content.repaint (juce::Rectangle<int> (analyzerPlate.getX(), analyzerPlate.getY(), analyzerPlate.getWidth(), 40)
                             .getIntersection (content.getLocalBounds()));
    }

    // Once latched, the light stays on until resetClip. A held meter peak at or above 0 dBFS, or
    // the output stage's clip flag, lights it.
    if (! clipLatched)
    {
        const float heldPeak = juce::jmax (ioPanel.out.meterLeft.getPeakDb(), ioPanel.out.meterRight.getPeakDb());
        const bool clipped = audioProcessor.outputStage != nullptr && audioProcessor.outputStage->clipFlag.load();
        if (heldPeak >= 0.0f || clipped)
        {
            clipLatched = true;
            clipButton.setToggleState (true, juce::dontSendNotification);
        }
    }
}

void VeltoAudioProcessorEditor::resetClip()
{
    clipLatched = false;
    clipButton.setToggleState (false, juce::dontSendNotification);
    if (audioProcessor.outputStage != nullptr)
        audioProcessor.outputStage->clipFlag.exchange (false);
}

//==============================================================================
void VeltoAudioProcessorEditor::setTooltipsEnabled (bool on)
{
    oruvan::surface::Prefs::set (prefsName, "tooltips", on);
    // The TooltipWindow is created only when tooltips are turned on and none exists yet, and it is
    // destroyed when they are turned off.
    if (on && tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    else if (! on)
        tooltipWindow.reset();

    const std::pair<juce::Button*, const char*> tips[] {
        { &topBar.prevButton, "Previous preset" },
        { &topBar.nextButton, "Next preset" },
        { &topBar.presetButton, "Preset list" },
        { &topBar.aButton, "Setting A. Click to compare with B" },
        { &topBar.bButton, "Setting B. Click to compare with A" },
        { &topBar.helpButton, "Help and options" },
        { &topBar.powerButton, "Power. Off = bypass" },
    };
    // Only the top bar's texts are cleared; other controls keep their tooltips, and without a
    // TooltipWindow none of them shows.
    for (auto [button, text] : tips)
        button->setTooltip (on ? juce::String (text) : juce::String());
}

void VeltoAudioProcessorEditor::updateTopBar()
{
    lastProgram = audioProcessor.getCurrentProgram();
    const auto name = audioProcessor.getProgramName (lastProgram);
    // The text is set and repainted only when the name differs.
    if (topBar.presetButton.getButtonText() != name)
    {
        topBar.presetButton.setButtonText (name);
        topBar.presetButton.repaint();
    }
    topBar.aButton.setToggleState (audioProcessor.abSlot == 0, juce::dontSendNotification);
    topBar.bButton.setToggleState (audioProcessor.abSlot == 1, juce::dontSendNotification);
}

void VeltoAudioProcessorEditor::selectSection (int section)
{
    moduleStrip.setOpenSection (section);
    drawer.showSection (section);
    // The first stage of the section is stored rather than the section, so the constructor maps it
    // back with sectionOf.
    audioProcessor.apvts.state.setProperty ("uiModule", velto::sectionSpec (section).stages.front().stage, nullptr);
    content.repaint();
}

//==============================================================================
void VeltoAudioProcessorEditor::showPresetMenu()
{
    juce::Component::SafePointer<VeltoAudioProcessorEditor> self (this);
    menuLauncher (velto::programMenu (audioProcessor),
                  juce::PopupMenu::Options().withTargetComponent (&topBar.presetButton),
                  [self] (int result) {
                      // The result can arrive after the editor has closed. Result 0 means
                      // dismissed, and item IDs are program index + 1.
                      if (self == nullptr || result <= 0)
                          return;
                      self->audioProcessor.setCurrentProgram (result - 1);
                      self->updateTopBar();
                  });
}

void VeltoAudioProcessorEditor::showHelpMenu()
{
    velto::HelpMenuState state;
    state.tooltipsOn = tooltipsEnabled();
    // Both ticks compare exact widths, so a window one pixel off shows neither as current.
    state.atDefaultSize = getWidth() == windowSize.defaultWidth();
    state.atSavedSize = windowSize.savedWidth > 0 && windowSize.savedWidth == getWidth();
    state.buildDate = velto::buildDate();

    juce::Component::SafePointer<VeltoAudioProcessorEditor> self (this);
    menuLauncher (velto::helpMenu (state),
                  juce::PopupMenu::Options().withTargetComponent (&topBar.helpButton),
                  [self] (int result) {
                      if (self != nullptr)
                          self->handleHelpResult (result);
                  });
}

void VeltoAudioProcessorEditor::handleHelpResult (int result)
{
    switch (result)
    {
        case velto::helpMenuIds::manual:
            velto::openManual (manualOpener);
            break;
        case velto::helpMenuIds::tooltips:
            setTooltipsEnabled (! tooltipsEnabled());
            break;
        case velto::helpMenuIds::defaultSize:
            // Applying the default width leaves the saved preference unchanged.
            windowSize.applyWidth (windowSize.defaultWidth());
            break;
        case velto::helpMenuIds::saveSize:
            // Updating savedWidth here makes this width the fallback, so later resizes back to it
            // store 0 for the instance.
            windowSize.savedWidth = getWidth();
            oruvan::surface::Prefs::set (prefsName, "windowWidth", getWidth());
            break;
        default:
            break;
    }
}

//==============================================================================
juce::Rectangle<int> VeltoAudioProcessorEditor::VeltoLookAndFeel::getTooltipBounds (const juce::String& tip, juce::Point<int> mousePos,
                                                                                    juce::Rectangle<int> parentArea)
{
    auto r = OruvanLookAndFeel::getTooltipBounds (tip, mousePos, parentArea);
    // Tooltips over the chain strip are centred on the mouse, 4 pixels above the strip, and kept
    // inside the parent; elsewhere the default placement stays.
    if (! chainBounds.contains (mousePos))
        return r;
    r.setPosition (mousePos.x - r.getWidth() / 2, chainBounds.getY() - r.getHeight() - 4);
    return r.constrainedWithin (parentArea);
}

//==============================================================================
VeltoAudioProcessorEditor::ContentComponent::ContentComponent (VeltoAudioProcessorEditor& owner) : editor (owner) {}

VeltoAudioProcessorEditor::ContentComponent::~ContentComponent()
{
    background = {};
}

void VeltoAudioProcessorEditor::ContentComponent::paint (juce::Graphics& g)
{
    const float s = velto::background::pixelScale (g);
    // The background is rendered at device resolution and rebuilt only when the pixel scale
    // changes. Drawing it at 1 / scale maps it back onto design units, so at scale 2 the image is
    // twice the size and is drawn at half.
    if (velto::background::needsRebuild (background, backgroundScale, s))
    {
        backgroundScale = s;
        background = velto::background::render (s, editor.analyzerPlate, editor.displayArea, editor.chainPlate,
                                                editor.outputPlate, editor.drawer.getBounds());
    }
    // Skipped when the clip region is empty.
    if (! g.getClipBounds().isEmpty())
        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / backgroundScale));

    velto::background::LiveMarks marks;
    marks.analyzerPlate = editor.analyzerPlate;
    marks.displayArea = editor.displayArea;
    marks.chainPlate = editor.chainPlate;
    marks.latencyText = editor.latencyText;
    marks.metersLeft = editor.reductionMeters.getX();
    marks.spectrumBottom = editor.spectrum.getBottom();
    marks.showAmount = editor.matchFader.isVisible();
    marks.matchLabelArea = editor.matchLabelArea;
    marks.openSection = editor.moduleStrip.openSection;
    // openSection is clamped before indexing the tiles, and the size check covers a strip with
    // fewer tiles than sections.
    const int open = juce::jlimit (0, velto::numSections - 1, marks.openSection);
    if (open < (int) editor.moduleStrip.tiles.size())
        marks.openTile = editor.moduleStrip.tiles[(size_t) open]->getBounds() + editor.moduleStrip.getPosition();
    velto::background::paintLive (g, marks);
}
