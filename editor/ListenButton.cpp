/*
 * The LISTEN pill and its status lines. A click inside the pill starts a listening pass, but only
 * when the engine is not already listening or analysing. A 30 Hz timer reads the engine's state
 * and its no-voice flag. It eases a glow toward full while the state is adapted, and it starts a
 * flash when it sees analysing turn into adapted. It repaints only while something is changing.
 * paint reads the same atomics again and draws, in order: the state fill, the flash, the outline,
 * the dot, the label and the two status lines.
 */
#include "editor/ListenButton.h"

#include <cmath>
#include "analysis/AdaptEngine.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace
{
constexpr int timerHz = 30;
// The glow covers 15 % of the remaining distance each tick. Within 0.004 of its target it snaps
// there.
constexpr float glowRate = 0.15f;
constexpr float glowSnap = 0.004f;
constexpr juce::uint32 flashMs = 350;
constexpr juce::uint32 sweepMs = 1100;
const juce::Colour accent (0xFFF0A63C);
const juce::Colour mainText (0xFFC9CED6);
const juce::Colour dimText (0xFF6D7683);

// While either of these states holds, clicks are ignored and the pill draws as active.
bool isBusy (ListenState s) noexcept { return s == ListenState::Listening || s == ListenState::Analysing; }
} // namespace

ListenButton::ListenButton (AdaptEngine& e)
    : clock ([&e] { return e.clock(); }),
      engine (e)
{
    startTimerHz (timerHz);
}

ListenButton::~ListenButton()
{
    stopTimer();
}

bool ListenButton::hitTest (int x, int y)
{
    const float top = pillTop();
    // Only the pill itself catches the mouse. Points over the status text beside it fall through.
    return x >= 1 && (float) x <= pillWidth && (float) y >= top && (float) y < top + pillHeight;
}

void ListenButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ListenButton::mouseExit (const juce::MouseEvent&) { repaint(); }

void ListenButton::mouseUp (const juce::MouseEvent& e)
{
    const float top = pillTop();
    const auto p = e.position;
    // The release must still be inside the pill. Pressing and then sliding off before letting go
    // cancels the click.
    if (! (p.x >= 0.5f && p.x < 0.5f + pillWidth && p.y >= top && p.y < top + pillHeight))
        return;
    if (isBusy (engine.state.load()))
        return;
    engine.startListening();
    repaint();
}

float ListenButton::progress() const
{
    if (engine.state.load() != ListenState::Listening)
        return 0.0f;
    // Unsigned subtraction keeps the elapsed time right even when the 32-bit millisecond clock
    // wraps. The result is clamped to 1 once the pass time has elapsed.
    const juce::uint32 elapsed = clock() - engine.listenStartMs.load();
    return std::min (1.0f, (float) ((double) elapsed * 0.001 / AdaptEngine::listenSeconds));
}

ListenButton::Status ListenButton::status() const
{
    const auto s = engine.state.load();
    switch (s)
    {
        case ListenState::Listening:
            return { "LISTENING  " + juce::String (juce::roundToInt (progress() * 100.0f)) + " %", "SING A FULL PHRASE", accent };
        case ListenState::Analysing:
            return { "ANALYZING YOUR VOICE", "ONE MOMENT", accent };
        case ListenState::Adapted:
            return { "ADAPTED TO YOUR VOICE", "CLICK LISTEN TO ANALYZE AGAIN", mainText };
        case ListenState::Idle:
        default:
            // Idle with the no-voice flag set is the failed pass. The same flag turns the label
            // into RETRY.
            if (engine.noVoiceHeard.load())
                return { "NO CLEAR VOICE HEARD", "PLAY THE VOCAL AND TRY AGAIN", dimText };
            return { "CLICK, THEN PLAY THE VOCAL", "VELTO SETS THE WHOLE CHAIN", dimText };
    }
}

void ListenButton::timerCallback()
{
    const auto s = engine.state.load();
    const bool nv = engine.noVoiceHeard.load();
    const juce::uint32 now = clock();
    // The state and flag are compared with what the previous tick saw, so any change triggers at
    // least one repaint.
    const bool changed = (int) s != lastState || nv != lastNoVoice;

    float target = 0.0f;
    if (s == ListenState::Adapted)
    {
        target = 1.0f;
        // Only a pass seen finishing flashes: a state restored as adapted just glows.
        if (lastState == (int) ListenState::Analysing)
            flashStartMs = now;
    }
    lastState = (int) s;
    lastNoVoice = nv;

    const float d = std::abs (target - glow);
    // Starting from 0 toward 1, the glow goes 0.15, then 0.2775, and so on. When the state is not
    // adapted it eases back toward 0 the same way.
    glow = d > glowSnap ? glow + (target - glow) * glowRate : target;

    // The flash window is extended by 100 ms, so a repaint still happens after the flash ends and
    // clears its last frame.
    if (changed || d > glowSnap || isBusy (s) || (flashStartMs != 0 && now - flashStartMs < flashMs + 100))
    {
        ++repaintsRequested;
        repaint();
    }
}

void ListenButton::paint (juce::Graphics& g)
{
    const auto s = engine.state.load();
    const bool nv = engine.noVoiceHeard.load();
    const juce::uint32 now = clock();
    const bool busy = isBusy (s);
    const bool failed = s == ListenState::Idle && nv;
    const bool hovered = isMouseOver();
    const float top = pillTop();
    const juce::Rectangle<float> pill (0.5f, top, pillWidth, pillHeight);
    const float radius = 14.0f;

    g.setColour (juce::Colour (0xFF0F1216));
    g.fillRoundedRectangle (pill, radius);

    juce::Path outline;
    outline.addRoundedRectangle (pill, radius);
    if (s == ListenState::Analysing)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outline);
        // The sweep's leading edge crosses 198 units every 1100 ms. At 550 ms into the cycle it
        // sits at 99.5, the band spans 39.5 to 99.5, and the band peaks in its middle at 69.5.
        const float s0 = (float) (now % sweepMs) / (float) sweepMs * 198.0f + 0.5f;
        juce::ColourGradient sweep (accent.withAlpha ((juce::uint8) 0), s0 - 60.0f, 0.0f, accent.withAlpha ((juce::uint8) 0), s0, 0.0f, false);
        sweep.addColour (0.5, accent.withAlpha ((juce::uint8) 0x59));
        g.setGradientFill (sweep);
        g.fillRect (pill);
    }
    else if (s == ListenState::Listening)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outline);
        g.setColour (juce::Colour (0x4CF0A63C));
        // The fill grows from the left, proportional to how much of the pass has elapsed, and is
        // clipped to the rounded outline.
        g.fillRect (juce::Rectangle<float> (0.5f, top, std::max (0.0f, pillWidth * progress()), pillHeight));
    }
    else if (glow > 0.02f)
    {
        g.setColour (accent.withAlpha (0.16f * glow));
        g.fillRoundedRectangle (pill, radius);
    }

    if (flashStartMs != 0 && now - flashStartMs < flashMs)
    {
        // The flash's opacity falls linearly from 0.35 to 0 over 350 ms.
        g.setColour (accent.withAlpha (0.35f * (1.0f - (float) (now - flashStartMs) / (float) flashMs)));
        g.fillRoundedRectangle (pill, radius);
    }

    g.setColour (accent.withAlpha (busy || hovered ? 1.0f : 0.5f));
    g.drawRoundedRectangle (1.0f, top + 0.5f, pillWidth - 1.0f, pillHeight - 1.0f, radius, 1.0f);

    const juce::Point<float> dotCentre (18.5f, top + 14.0f);
    // While busy, the halo pulses: 0.6 + 0.4·sin stays within 0.2..1, so the alpha stays within
    // 0.06..0.3.
    g.setColour (accent.withAlpha (busy ? 0.3f * (0.6f + 0.4f * std::sin (0.009f * (float) now)) : 0.3f));
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (dotCentre));
    g.setColour (failed ? dimText : accent);
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (dotCentre));

    g.setFont (oruvan::ui::sansFont (11.0f));
    g.setColour (busy ? accent : mainText);
    oruvan::ui::drawTracked (g, failed ? "RETRY" : "LISTEN", { 16.5f, top, 122.0f, pillHeight }, juce::Justification::centred, 2.2f);

    const auto st = status();
    const float w = (float) getWidth();
    g.setFont (oruvan::ui::sansFont (8.5f));
    g.setColour (st.colour1);
    // The status lines start at x 152.5, to the right of the pill, and fill the rest of the
    // component's width.
    oruvan::ui::drawTracked (g, st.line1, { 152.5f, top - 1.0f, w - 152.5f, 14.0f }, juce::Justification::centredLeft, 1.1f);
    g.setColour (dimText);
    oruvan::ui::drawTracked (g, st.line2, { 152.5f, top + 13.0f, w - 152.5f, 14.0f }, juce::Justification::centredLeft, 1.1f);
}
