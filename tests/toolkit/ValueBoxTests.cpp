/*
 * Drives ProValueBox, the numeric box shown with a ProKnob, through drags, typed entry and
 * painting. The knob is bound to a real parameter by a SliderAttachment, so results are read back
 * from the host. A double-click opens a TextEditor, filtered to number characters, which commits
 * on Return; Escape, focus loss, text without digits or an unchanged value leave the parameter
 * alone. Removing the editor is posted to the message loop, so tests dispatch pending messages
 * before checking isTyping. The lifetime cases check that the editor still exists inside its own
 * Return callback and that deleting the box first leaves the value intact.
 */
#include "tests/support/GestureCounter.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/PaintFixture.h"
#include "tests/toolkit/ControlTestSupport.h"
#include "toolkit/surface/ProKnob.h"
#include "toolkit/surface/ProValueBox.h"

#include <gtest/gtest.h>

using namespace velto::test;

namespace
{
// The stage panels' reading of a typed frequency: the leading number, in kHz when a "k" is in it.
double frequencyFromText (const juce::String& text)
{
    // getDoubleValue reads the leading number and stops at the first character it cannot parse, so
    // "9.5K" gives 9.5, which the k check scales to 9500.
    const auto v = text.getDoubleValue();
    return text.containsAnyOf ("kK") ? v * 1000.0 : v;
}

// A knob with its value box, bound to a real parameter the way a stage panel binds them.
struct BoundBox
{
    // Members are built in declaration order: host and knob exist before the attachment binds
    // them, and the box wraps a knob that is already bound.
    BoundProcessor host;
    oruvan::surface::ProKnob knob { testAccent };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    std::unique_ptr<oruvan::surface::ProValueBox> box;
    GestureCounter gestures;

    // Ids ending in "_freq" get the kHz-aware parser and the frequency character set; other ids
    // keep the knob's own text conversion and the number-only set.
    BoundBox (const juce::String& id, const juce::String& unit)
        : attachment (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (host.processor.apvts, id, knob)),
          box (std::make_unique<oruvan::surface::ProValueBox> (knob, unit, true)),
          gestures (host.parameter (id))
    {
        if (id.endsWith ("_freq"))
        {
            knob.valueFromTextFunction = frequencyFromText;
            box->setAllowedCharacters (oruvan::surface::ProValueBox::frequencyCharacters);
        }
        // 62 by 22, so the point (31, 11) that type clicks is the centre.
        box->setSize (62, 22);
    }

    juce::TextEditor& editor()
    {
        // The test fails here if no editor is open.
        auto* e = box->getTypingEditor();
        EXPECT_NE (e, nullptr);
        return *e;
    }

    // Double-click, replace the text the way typing does (through the editor's input filter).
    void type (const juce::String& text)
    {
        // A double-click, click count 2, at the centre opens the typing editor.
        box->mouseDoubleClick (MouseGesture { *box, { 31.0f, 11.0f }, withMouse(), 2 }.event ({ 31.0f, 11.0f }, false));
        editor().selectAll();
        // insertTextAtCaret goes through the editor's input filter, so disallowed characters and
        // excess length are dropped as they would be when typed.
        editor().insertTextAtCaret (text);
    }

    // Sends the key straight to the editor's keyPressed, with no focus or message-loop routing.
    void press (int keyCode) { editor().keyPressed (juce::KeyPress (keyCode)); }
};
} // namespace

TEST (ValueBox, DragSpans190PixelsForTheWholeRangeAnd760WithShift)
{
    struct Case
    {
        int shift;
        float pixelsUp;
        float expected;   // sat_mix, 0..100, from 0
    };
    // 190 pixels cover the whole 0..100 range, so 95 gives 50 and 400 stops at 100. Shift makes
    // the drag four times finer, 760 pixels for the range, so 190 gives 25.
    const Case cases[] = { { 0, 190.0f, 100.0f }, { 0, 95.0f, 50.0f }, { 0, 400.0f, 100.0f },
                           { juce::ModifierKeys::shiftModifier, 190.0f, 25.0f },
                           { juce::ModifierKeys::shiftModifier, 760.0f, 100.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shift != 0 ? "shift " : "") + juce::String (c.pixelsUp));
        BoundBox bound ("sat_mix", "%");
        bound.host.set ("sat_mix", 0.0f);
        bound.gestures.reset();
        // A negative y moves upwards, which raises the value.
        drag (*bound.box, { 30.0f, 11.0f }, 0.0f, -c.pixelsUp, withMouse (c.shift));
        EXPECT_NEAR (bound.host.value ("sat_mix"), c.expected, 0.01f);
        EXPECT_EQ (bound.gestures.begins, 1);
        EXPECT_EQ (bound.gestures.ends, 1);
        EXPECT_TRUE (bound.gestures.wellFormed()) << bound.gestures.sequence;
    }
}

TEST (ValueBox, DragDownLowersAndAClickOrAStuckDragSendsNoGesture)
{
    BoundBox bound ("sat_mix", "%");
    bound.host.set ("sat_mix", 50.0f);
    bound.gestures.reset();
    // 19 pixels down is 19/190 of the range, 10 units, so 50 falls to 40.
    drag (*bound.box, { 30.0f, 11.0f }, 0.0f, 19.0f);
    EXPECT_NEAR (bound.host.value ("sat_mix"), 40.0f, 0.01f);
    EXPECT_EQ (bound.gestures.begins, 1);

    bound.gestures.reset();
    click (*bound.box, { 30.0f, 11.0f });
    bound.host.set ("sat_mix", 100.0f);
    bound.gestures.reset();
    // At 100 a further upward drag cannot change the value, and the box sends no begin or end.
    drag (*bound.box, { 30.0f, 11.0f }, 0.0f, -50.0f);   // already at the top
    EXPECT_EQ (bound.gestures.begins, 0);
    EXPECT_EQ (bound.gestures.ends, 0);
}

TEST (ValueBox, TypedValueCommitsOnReturnAsOneGestureThroughTheOwnersConversion)
{
    struct Case
    {
        const char* id;
        const char* unit;
        const char* typed;
        float expected;
    };
    // ds_freq clamps to 3000..12000 in these cases. A comma reads as a decimal point: "1,5" gives
    // 1.5, and "2,5k" gives 2500, below ds_freq's range. A leading plus sign is accepted.
    const Case cases[] = {
        { "eq_harsh_freq", "Hz", "3k", 3000.0f },
        { "ds_freq", "Hz", "9k", 9000.0f },
        { "ds_freq", "Hz", "9.5K", 9500.0f },
        { "ds_freq", "Hz", "7250", 7250.0f },
        { "ds_freq", "Hz", "2,5k", 3000.0f },     // 2500 clamped to the bottom of the range
        { "ds_freq", "Hz", "40k", 12000.0f },     // clamped to the top
        { "sat_mix", "%", "1,5", 1.5f },
        { "sat_tone", "%", "-42", -42.0f },
        { "out_gain", "dB", "+3.5", 3.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.typed);
        BoundBox bound (c.id, c.unit);
        bound.gestures.reset();
        bound.type (c.typed);
        bound.press (juce::KeyPress::returnKey);
        // Return posts the editor's removal, so messages are dispatched before isTyping is
        // checked.
        dispatchPendingMessages();
        EXPECT_NEAR (bound.host.value (c.id), c.expected, 0.5f);
        EXPECT_EQ (bound.gestures.begins, 1);
        EXPECT_EQ (bound.gestures.ends, 1);
        EXPECT_TRUE (bound.gestures.wellFormed()) << bound.gestures.sequence;
        EXPECT_FALSE (bound.box->isTyping());
    }
}

TEST (ValueBox, ANumberBoxTakesOnlyNumberCharactersAndTwelveOfThem)
{
    BoundBox bound ("sat_mix", "%");
    // sat_mix is not a frequency, so "k" is rejected and only "3" remains.
    bound.type ("3k");
    EXPECT_EQ (bound.editor().getText(), "3");
    bound.editor().selectAll();
    bound.editor().insertTextAtCaret ("12.5abc%");
    EXPECT_EQ (bound.editor().getText(), "12.5");
    bound.editor().selectAll();
    bound.editor().insertTextAtCaret ("1234567890123456");
    // 16 digits are cut to the first 12.
    EXPECT_EQ (bound.editor().getText(), "123456789012");
    // Escape closes the editor without committing, and dispatching runs the posted removal.
    bound.press (juce::KeyPress::escapeKey);
    dispatchPendingMessages();
}

TEST (ValueBox, NothingIsChangedByEscapeFocusLossTextWithoutDigitsOrTheSameValue)
{
    struct Case
    {
        const char* what;
        const char* typed;
        int key;   // 0: focus loss
    };
    // Typing 55 over a shown 55 counts as no change.
    const Case cases[] = { { "escape", "80", juce::KeyPress::escapeKey },
                           { "focus loss", "80", 0 },
                           { "a minus alone", "-", juce::KeyPress::returnKey },
                           { "a point alone", ".", juce::KeyPress::returnKey },
                           { "the shown value", "55", juce::KeyPress::returnKey } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BoundBox bound ("sat_mix", "%");
        bound.host.set ("sat_mix", 55.0f);
        bound.gestures.reset();
        bound.type (c.typed);
        if (c.key != 0)
            bound.press (c.key);
        else
            bound.editor().focusLost (juce::Component::focusChangedByMouseClick);
        dispatchPendingMessages();
        // Each way of ending the typing leaves 55 in place and sends no begin and no change.
        EXPECT_EQ (bound.host.value ("sat_mix"), 55.0f);
        EXPECT_EQ (bound.gestures.begins, 0);
        EXPECT_EQ (bound.gestures.changes, 0);
        EXPECT_FALSE (bound.box->isTyping());
    }
}

TEST (ValueBox, TheEditorOutlivesItsCallbackAndAFocusLossAfterReturnAppliesOnce)
{
    BoundBox bound ("sat_mix", "%");
    bound.host.set ("sat_mix", 10.0f);
    bound.gestures.reset();
    bound.type ("70");
    auto* typingEditor = bound.box->getTypingEditor();
    // Look at the box right after its Return callback has committed, still inside the callback.
    bool editorAliveInCallback = false;
    // Keeps the box's own Return callback and wraps it, so the check runs inside the handler
    // straight after the commit.
    auto commit = typingEditor->onReturnKey;
    typingEditor->onReturnKey = [&] {
        commit();
        editorAliveInCallback = bound.box->getTypingEditor() == typingEditor && bound.gestures.ends == 1;
    };

    // Return, focus loss and a second Return all arrive before any message is dispatched, and the
    // editor stays open until its posted removal runs.
    bound.press (juce::KeyPress::returnKey);
    // Return is delivered through the message loop; so is the focus loss that follows it.
    bound.editor().focusLost (juce::Component::focusChangedByMouseClick);
    bound.press (juce::KeyPress::returnKey);
    EXPECT_TRUE (bound.box->isTyping());
    dispatchPendingMessages();

    EXPECT_TRUE (editorAliveInCallback);
    EXPECT_FALSE (bound.box->isTyping());
    EXPECT_EQ (bound.host.value ("sat_mix"), 70.0f);
    EXPECT_EQ (bound.gestures.begins, 1);
    EXPECT_EQ (bound.gestures.ends, 1);
    // Three ending events make one commit: one begin, one change, one end.
    EXPECT_EQ (bound.gestures.changes, 1);

    // A double-click opens a fresh editor once the old one is gone.
    bound.type ("20");
    // The earlier editor has been removed, so a new one opens.
    EXPECT_TRUE (bound.box->isTyping());
    bound.press (juce::KeyPress::returnKey);
    dispatchPendingMessages();
    EXPECT_EQ (bound.host.value ("sat_mix"), 20.0f);
}

TEST (ValueBox, ADoubleClickWhileTypingKeepsTheEditor)
{
    BoundBox bound ("sat_mix", "%");
    bound.type ("33");
    auto* first = bound.box->getTypingEditor();
    // beginTyping while already typing keeps the same editor and its text.
    bound.box->beginTyping();
    EXPECT_EQ (bound.box->getTypingEditor(), first);
    EXPECT_EQ (first->getText(), "33");
    bound.press (juce::KeyPress::escapeKey);
    dispatchPendingMessages();
}

TEST (ValueBox, ABoxDeletedBeforeItsEditorIsRemovedLeavesNothingBehind)
{
    BoundBox bound ("sat_mix", "%");
    bound.type ("42");
    // What Return does; the removal it posts is still pending when the box goes.
    bound.box->finishTyping (true);
    EXPECT_EQ (bound.host.value ("sat_mix"), 42.0f);
    // finishTyping commits the value at once, but the editor stays until the posted removal runs.
    EXPECT_TRUE (bound.box->isTyping());
    bound.box.reset();
    // The pending removal runs after the box is gone, and the value stays at 42.
    dispatchPendingMessages();
    EXPECT_EQ (bound.host.value ("sat_mix"), 42.0f);
}

TEST (ValueBox, ValueTextLosesTheUnitAndTextsWithoutDigitsShowNone)
{
    oruvan::ui::Knob knob (testAccent);
    knob.setRange (0.0, 100.0);
    struct Case
    {
        const char* slidersText;
        const char* suffix;
        const char* shown;
    };
    // The suffix is matched regardless of case, so "12.0 DB" drops "DB". "Off" has no digits and
    // is shown as it is, and with an empty suffix the whole text stays.
    const Case cases[] = { { "12.0 dB", "dB", "12.0" }, { "12.0 DB", "dB", "12.0" }, { "Off", "dB", "Off" },
                           { "6500 Hz", "", "6500 Hz" }, { "45", "%", "45" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slidersText);
        // A fixed text means valueText works from a known string whatever the value.
        knob.textFromValueFunction = [&c] (double) { return juce::String (c.slidersText); };
        oruvan::surface::ProValueBox box (knob, c.suffix, true);
        EXPECT_EQ (box.valueText(), c.shown);
    }
}

TEST (ValueBox, FacesMatchTheirGoldens)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* suffix;
        bool framed, alignRight, kit;
    };
    const Case cases[] = {
        { "toolkit/valuebox-framed-unit", "12.0 dB", "dB", true, false, false },
        { "toolkit/valuebox-framed-off", "Off", "dB", true, false, false },
        { "toolkit/valuebox-framed-nounit", "250", "", true, false, false },
        { "toolkit/valuebox-right-unit", "-3.5", "dB", false, true, false },
        { "toolkit/valuebox-left-unit", "70", "%", false, false, false },
        { "toolkit/valuebox-kit", "4.2 kHz", "", true, false, true },
    };
    oruvan::ui::Knob knob (testAccent);
    knob.setRange (0.0, 100.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob.textFromValueFunction = [&c] (double) { return juce::String (c.text); };
        std::unique_ptr<oruvan::ui::ValueBox> box;
        // The kit case uses the base oruvan::ui::ValueBox; a ProValueBox is held through the same
        // pointer type, so it derives from that base.
        if (c.kit)
            box = std::make_unique<oruvan::ui::ValueBox> (knob);
        else
        {
            auto pro = std::make_unique<oruvan::surface::ProValueBox> (knob, c.suffix, c.framed);
            pro->setAlignRight (c.alignRight);
            box = std::move (pro);
        }
        box->setSize (62, 22);
        EXPECT_TRUE (matchesGolden (paintComponent (*box, 3.0f, juce::Colour (0xFF1B1F25)), c.name));
    }
}

TEST (ValueBox, TheTypingEditorReplacesTheTextInTheAccent)
{
    BoundBox bound ("sat_mix", "%");
    // The accent is set before typing, so the editor is created with it.
    bound.box->setAccent (juce::Colour (0xFF57D97A));
    bound.type ("12");
    auto& e = bound.editor();
    EXPECT_EQ (e.getBounds(), bound.box->getLocalBounds());
    EXPECT_EQ (e.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xFF57D97A));
    // The unfocused outline is the accent at alpha 0xCC.
    EXPECT_EQ (e.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xFF57D97A).withAlpha ((juce::uint8) 0xCC));
    bound.box->setSize (80, 30);
    // Resizing the box resizes the open editor with it.
    EXPECT_EQ (e.getBounds(), bound.box->getLocalBounds());
    bound.press (juce::KeyPress::escapeKey);
    dispatchPendingMessages();
}
