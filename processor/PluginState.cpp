#include <set>
#include "processor/Presets.h"
#include "processor/VeltoAudioProcessor.h"

// The saved state comes from a host's project file: every value in it is outside input. Values
// that are not finite fall back to the parameter's default and all values are held to their
// ranges, so a damaged project can never push NaN or an out-of-range value into the chain.

namespace
{
const juce::Identifier fullStateType ("VeltoFullState");
const juce::Identifier adaptStateType ("AdaptState");
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
} // namespace

juce::ValueTree VeltoAudioProcessor::sanitisedParameterState (const juce::ValueTree& saved, bool fillMissingWithDefaults) const
{
    // Stored under the exact type, whatever letter case the document used, so that the next
    // full restore finds it.
    juce::ValueTree state (apvts.state.getType());
    state.copyPropertiesFrom (saved, nullptr);

    std::set<juce::String> seen;
    for (const auto& child : saved)
    {
        auto copy = child.createCopy();
        if (child.hasType (paramType))
        {
            const auto id = child.getProperty (idProperty).toString();
            if (auto* param = apvts.getParameter (id))
            {
                const auto& range = param->getNormalisableRange();
                const auto fallback = (double) param->convertFrom0to1 (param->getDefaultValue());
                double value = fallback;
                if (child.hasProperty (valueProperty))
                {
                    const auto& v = child.getProperty (valueProperty);
                    value = v.isString() ? v.toString().getDoubleValue() : (double) v;
                }
                if (! std::isfinite (value))
                    value = fallback;
                value = juce::jlimit ((double) range.start, (double) range.end, value);
                copy.setProperty (valueProperty, value, nullptr);
                seen.insert (id);
            }
        }
        state.appendChild (copy, nullptr);
    }

    if (fillMissingWithDefaults)
        for (auto* p : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (seen.count (ranged->getParameterID()) == 0)
                {
                    juce::ValueTree child (paramType);
                    child.setProperty (idProperty, ranged->getParameterID(), nullptr);
                    child.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
                    state.appendChild (child, nullptr);
                }
    return state;
}

void VeltoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (fullStateType);
    root.setProperty ("stateVersion", 1, nullptr);
    root.setProperty ("currentProgram", currentProgram.load(), nullptr);
    root.appendChild (apvts.copyState(), nullptr);
    root.appendChild (adaptEngine.saveState(), nullptr);

    destData.reset();
    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

void VeltoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;
    // Our own blobs are valid UTF-8. Anything else is damaged, and the framework's string
    // functions are not safe on it (its tokeniser can write past its buffer on a stray byte).
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length > 0 && ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, std::min (length, sizeInBytes - 8)))
        return;
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto tag = xml->getTagName();
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A running glide (or one frozen by a listening pass) would overwrite the restored values.
    const bool restores = tag.equalsIgnoreCase (fullStateType.toString()) || tag.equalsIgnoreCase (apvts.state.getType().toString());
    if (restores)
        adaptEngine.cancelGlides();

    if (tag.equalsIgnoreCase (fullStateType.toString()))
    {
        const auto params = tree.getChildWithName (apvts.state.getType());
        if (params.isValid())
            apvts.replaceState (sanitisedParameterState (params, true));

        // After the parameters: their listeners would otherwise turn the restored values into
        // offsets against the old baselines.
        const auto adapt = tree.getChildWithName (adaptStateType);
        if (adapt.isValid())
            adaptEngine.restoreState (adapt);

        const auto program = (int) tree.getProperty ("currentProgram", 0);
        currentProgram = (unsigned) program < velto::presets::all().size() ? program : 0;
    }
    else if (tag.equalsIgnoreCase (apvts.state.getType().toString()))
    {
        apvts.replaceState (sanitisedParameterState (tree, false));
    }

    if (restores)
        reportParametersToLv2Host();
}

// JUCE's LV2 wrapper tells the host a parameter's value (a patch:Set on the notify port) only
// after that parameter changes, so an LV2 host's controls would read 0 until something moved them
// while the plug-in sounds its own values. Announcing every parameter unchanged makes the wrapper
// send them all with the next block. Other formats' hosts read the values themselves and would
// take an announcement for an edit.
void VeltoAudioProcessor::reportParametersToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
