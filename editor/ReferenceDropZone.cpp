/*
 * Lets the user hand the adaptation engine a reference file, and mirrors the engine's reference
 * state. A drop and the file chooser both end in engine.loadReference, and a click on the clear
 * mark while Loaded calls clearReference. The 20 Hz timer compares refState and, when Loaded, the
 * reference path with what it last acted on. On a change it forgets the old name, file and peaks,
 * and for a loaded file that exists it asks the previewer for a waveform, which returns through
 * previewArrived. paint draws from that state: a prompt, a pulsing line, the name with peaks and a
 * cross, or an error prompt.
 */
#include "editor/ReferenceDropZone.h"

#include <cmath>
#include "analysis/AdaptEngine.h"
#include "analysis/ReferenceLoader.h"
#include "toolkit/ui/Fonts.h"
#include "toolkit/ui/TrackedText.h"

namespace
{
// Poll rate for the engine's state; while analysing it is also the frame rate of the pulse.
constexpr int timerHz = 20;
const juce::Colour background (0xFF101317);
const juce::Colour dragBackground (0xFF1E2228);
const juce::Colour outlineColour (0xFF2E343C);
const juce::Colour accent (0xFFF0A63C);
const juce::Colour mainText (0xFFC9CED6);
const juce::Colour dimText (0xFF6D7683);
const juce::Colour errorText (0xFFFF4530);
const juce::Colour waveformColour (0xCC5FA8D3);
} // namespace

ReferenceDropZone::ReferenceDropZone (AdaptEngine& e, velto::WaveformPreviewer::Reader previewReader)
    : engine (e), previewer (std::move (previewReader))
{
    // The default opens the real dialog; a test can put its own function here.
    openChooser = [this] { launchChooser(); };
    startTimerHz (timerHz);
}

ReferenceDropZone::~ReferenceDropZone()
{
    stopTimer();
    // An open dialog no longer reports back, and a running preview is stopped and waited for.
    chooser.reset();
    previewer.cancel();
}

bool ReferenceDropZone::hasAudioExtension (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    // Matching is case-insensitive. The chooser's pattern lists the same four extensions, so the
    // two lists have to change together.
    return lower.endsWith (".wav") || lower.endsWith (".aif") || lower.endsWith (".aiff") || lower.endsWith (".mp3");
}

bool ReferenceDropZone::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One audio file among several is enough for the drag to be accepted and highlighted.
    for (const auto& f : files)
        if (hasAudioExtension (f))
            return true;
    return false;
}

void ReferenceDropZone::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void ReferenceDropZone::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void ReferenceDropZone::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    for (const auto& f : files)
        if (hasAudioExtension (f))
        {
            // Only the first audio file is loaded and the rest are ignored. An absolute path
            // stands as it is; a relative one is taken from the working directory.
            engine.loadReference (juce::File::getCurrentWorkingDirectory().getChildFile (f));
            break;
        }
    // The repaint removes the drag highlight; the new state itself appears when the timer next
    // polls.
    repaint();
}

void ReferenceDropZone::mouseUp (const juce::MouseEvent& e)
{
    const auto s = engine.refState.load();
    // While Loaded, only the 26-by-26 box around the clear mark reacts, and any other click is
    // swallowed. While Analysing, nothing reacts. In None or Failed, a click anywhere opens the
    // chooser.
    if (s == ReferenceState::Loaded)
    {
        const int w = getWidth(), half = getHeight() / 2;
        // The box runs from w − 30 to w − 4 and 13 pixels either side of the middle. With w = 600
        // it covers x 570 to 595, around the cross drawn from 579 to 587.
        if (e.x >= w - 30 && e.x < w - 4 && e.y >= half - 13 && e.y < half + 13)
            engine.clearReference();
        return;
    }
    if (s == ReferenceState::Analysing)
        return;
    if (openChooser)
        openChooser();
}

void ReferenceDropZone::launchChooser()
{
    chooser = std::make_unique<juce::FileChooser> ("Choose a reference vocal",
                                                   juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                   "*.wav;*.aif;*.aiff;*.mp3", true);
    // The dialog can answer after the zone is gone; the SafePointer then reads null and the result
    // is dropped. A cancel gives no results and is dropped too.
    juce::Component::SafePointer<ReferenceDropZone> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc)
                          {
                              const auto results = fc.getResults();
                              if (safe != nullptr && ! results.isEmpty())
                                  safe->fileChosen (results.getFirst());
                          });
}

void ReferenceDropZone::fileChosen (const juce::File& file)
{
    // An empty path or anything that is not an existing regular file is ignored.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        engine.loadReference (file);
}

void ReferenceDropZone::previewArrived (const juce::File& file, std::vector<float> newPeaks)
{
    // A result is dropped if the shown file changed while it was being built, or if the reference
    // was cleared meanwhile.
    if (file != shownFile || fileName.isEmpty())
        return;
    peaks = std::move (newPeaks);
    repaint();
}

void ReferenceDropZone::timerCallback()
{
    const auto s = engine.refState.load();
    // A reference replaced by one analysed between two polls goes Loaded to Loaded: its path tells.
    const auto path = s == ReferenceState::Loaded ? engine.getReferencePath() : juce::String();
    const bool replaced = s == ReferenceState::Loaded && path != shownPath;
    if ((int) s != shownState || replaced)
    {
        shownState = (int) s;
        shownPath = path;
        // Moving to None or to a new Loaded cancels any preview in flight and forgets the last
        // file, so a late result has nothing to match. Analysing and Failed keep them, but paint
        // shows neither in those states.
        if (s == ReferenceState::None || s == ReferenceState::Loaded)
        {
            previewer.cancel();
            fileName.clear();
            shownFile = juce::File();
            peaks.clear();
        }
        if (s == ReferenceState::Loaded)
        {
            // A path restored from a project is only a name by now: show it only while it is a file.
            shownFile = engine.getReferenceFile();
            // With no file there is no name and no preview, so the Loaded view shows an empty name
            // and no waveform.
            if (shownFile != juce::File())
            {
                fileName = shownFile.getFileName();
                // The previewer may answer after this zone has gone; the weak reference then
                // yields null and the result is dropped.
                juce::WeakReference<ReferenceDropZone> weak (this);
                previewer.request (shownFile, [weak] (const juce::File& f, std::vector<float> p)
                {
                    if (auto* zone = weak.get())
                        zone->previewArrived (f, std::move (p));
                });
            }
        }
        repaint();
    }
    else if (s == ReferenceState::Analysing)
    {
        // The state is unchanged, but the pulse depends on the clock, so every tick repaints while
        // analysing.
        repaint();
    }
}

// ---- painting ---------------------------------------------------------------------------------

float ReferenceDropZone::paintLine (juce::Graphics& g, const juce::String& text, float x, float y, float height, float tracking, juce::Colour colour)
{
    g.setFont (oruvan::ui::sansFont (height));
    // The tracked width is returned so that a caller can place the next text after it, as the
    // full-mix warning does.
    const float width = oruvan::ui::trackedWidth (g.getCurrentFont(), text, tracking);
    g.setColour (colour);
    // The 14-pixel box is centred on y, and 4 extra pixels keep the last tracked glyph from being
    // clipped.
    oruvan::ui::drawTracked (g, text, { x, y - 7.0f, width + 4.0f, 14.0f }, juce::Justification::centredLeft, tracking);
    return width;
}

void ReferenceDropZone::paintPrompt (juce::Graphics& g, const juce::String& text, juce::Colour colour)
{
    const float cy = (float) getHeight() * 0.5f;
    g.setColour (dimText);
    // Seven fixed bars form a small waveform glyph from x 24 to 50; the two text lines start at
    // 60.
    const float heights[] = { 5.5f, 12.1f, 19.8f, 14.3f, 22.0f, 9.9f, 4.4f };
    for (int i = 0; i < 7; ++i)
        g.fillRoundedRectangle (24.0f + 4.0f * (float) i, cy - heights[i] * 0.5f, 2.2f, heights[i], 1.0f);
    paintLine (g, text, 60.0f, cy - 6.5f, 9.0f, 1.4f, colour);
    paintLine (g, "BEST RESULTS: A CAPPELLA OR VOCAL-DOMINANT REFERENCES", 60.0f, cy + 7.5f, 8.5f, 1.1f, dimText);
}

void ReferenceDropZone::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cy = h * 0.5f;
    const juce::Rectangle<float> body (1.0f, 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f));

    g.setColour (dragOver ? dragBackground : background);
    g.fillRoundedRectangle (body, 4.0f);
    if (dragOver)
    {
        juce::Path outline, dashed;
        outline.addRoundedRectangle (juce::Rectangle<float> (2.0f, 2.0f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 4.0f)), 4.0f);
        const float dashes[] = { 5.0f, 4.0f };
        juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (accent);
        g.fillPath (dashed);
    }
    else
    {
        g.setColour (outlineColour);
        g.drawRoundedRectangle (body, 4.0f, 1.0f);
    }

    switch (engine.refState.load())
    {
        case ReferenceState::None:
            paintPrompt (g, "DROP REFERENCE VOCAL", mainText);
            break;
        case ReferenceState::Analysing:
        {
            // The alpha swings between 0.1 and 1.0. At 0.006 radians per millisecond, one pulse
            // lasts about 1047 ms.
            const float a = 0.55f + 0.45f * std::sin (0.006f * (float) clock());
            g.setFont (oruvan::ui::sansFont (9.0f));
            g.setColour (accent.withAlpha (juce::jlimit (0.0f, 1.0f, a)));
            oruvan::ui::drawTracked (g, "ANALYZING REFERENCE...", { 0.0f, 0.0f, w, h }, juce::Justification::centred, 1.4f);
            break;
        }
        case ReferenceState::Loaded:
        {
            const float width = paintLine (g, "REFERENCE", 16.0f, cy - 6.5f, 8.5f, 1.1f, dimText);
            if (engine.refLooksLikeFullMix.load())
                paintLine (g, "FULL MIX? A SOLO VOCAL MATCHES BETTER", 16.0f + width + 14.0f, cy - 6.5f, 8.5f, 1.1f, accent);
            g.setFont (oruvan::ui::monoFont (11.0f));
            g.setColour (mainText);
            // The name is limited to 372 pixels and ends in an ellipsis when longer, leaving room
            // for the waveform that starts at 400.
            g.drawText (fileName, juce::Rectangle<float> (16.0f, cy, 372.0f, 14.0f), juce::Justification::centredLeft, true);
            if (! peaks.empty())
            {
                // The bars fill from x 400 to w − 31. With w = 815 and 96 peaks, the step is 4 and
                // each bar is 3 pixels wide. Bars are never narrower than one pixel.
                const float step = (w - 431.0f) / (float) peaks.size();
                const float barWidth = std::max (step - 1.0f, 1.0f);
                g.setColour (waveformColour);
                for (size_t i = 0; i < peaks.size(); ++i)
                {
                    // Each bar reaches 13 × peak above and below the middle, with at least one
                    // pixel, so a full-scale peak spans 26 pixels.
                    const float hh = std::max (13.0f * peaks[i], 1.0f);
                    g.fillRect (juce::Rectangle<float> (400.0f + (float) i * step, cy - hh, barWidth, 2.0f * hh));
                }
            }
            // The middle is taken from the integer half height, the same value mouseUp uses, so
            // the cross sits centred in its hit box.
            const float x0 = w - 21.0f, y0 = (float) (getHeight() / 2) - 4.0f;
            juce::Path cross;
            cross.startNewSubPath (x0, y0);
            cross.lineTo (x0 + 8.0f, y0 + 8.0f);
            cross.startNewSubPath (x0 + 8.0f, y0);
            cross.lineTo (x0, y0 + 8.0f);
            g.setColour (dimText);
            g.strokePath (cross, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
            break;
        }
        case ReferenceState::Failed:
            paintPrompt (g, "COULD NOT ANALYZE - TRY ANOTHER FILE", errorText);
            break;
    }
}
