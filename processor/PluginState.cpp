#include <cstring>
#include <map>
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

// Our states are three levels deep and never hold a document type, an entity declaration or a
// processing instruction. The framework's parser recurses on each of those: an entity that names
// itself overflows the stack, and so does deep nesting (which is quadratic to restore long before
// that, on the host's thread). Such a text is refused before it is parsed.
constexpr int deepestNesting = 32;

bool startsWith (const char* text, size_t length, size_t at, const char* prefix)
{
    const size_t n = std::strlen (prefix);
    return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
}

// The position just past the first `end` from `at` on, or `length` when there is none.
size_t skipPast (const char* text, size_t length, size_t at, const char* end)
{
    const size_t n = std::strlen (end);
    for (size_t i = at; i + n <= length; ++i)
        if (std::memcmp (text + i, end, n) == 0)
            return i + n;
    return length;
}

bool isPlainStateText (const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) text[i]))
        ++i;
    // The XML declaration, at the start only.
    if (startsWith (text, length, i, "<?xml") && i + 5 < length
        && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) text[i + 5]))
        i = skipPast (text, length, i, "?>");

    int depth = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWith (text, length, i, "<!--"))
        {
            i = skipPast (text, length, i + 4, "-->");
            continue;
        }
        if (startsWith (text, length, i, "<![CDATA["))
        {
            i = skipPast (text, length, i + 9, "]]>");
            continue;
        }
        if (startsWith (text, length, i, "<!") || startsWith (text, length, i, "<?"))
            return false;   // a document type, an entity or another declaration, or an instruction
        if (startsWith (text, length, i, "</"))
        {
            --depth;
            i = skipPast (text, length, i + 2, ">");
            continue;
        }

        // An opening tag, to its '>' outside quoted attribute values.
        char quote = 0;
        size_t j = i + 1;
        for (; j < length; ++j)
        {
            const char c = text[j];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
            else if (c == '<')
            {
                return false;   // never part of a tag (an instruction here made the parser loop forever)
            }
        }
        if (j >= length)
            return true;   // an unclosed tag: the parser refuses it without recursing
        if (text[j - 1] != '/' && ++depth > deepestNesting)
            return false;
        i = j + 1;
    }
    return true;
}
} // namespace

juce::ValueTree VeltoAudioProcessor::sanitisedParameterState (const juce::ValueTree& saved, bool fillMissingWithDefaults) const
{
    // Stored under the exact type, whatever letter case the document used, so that the next
    // full restore finds it.
    juce::ValueTree state (apvts.state.getType());
    state.copyPropertiesFrom (saved, nullptr);

    // The framework gives a parameter the value of the last child that carries its ID, whatever
    // the child's type; so every such child is a candidate, and the last one decides here too.
    std::map<juce::String, juce::ValueTree> carriers;
    for (const auto& child : saved)
        if (child.hasProperty (idProperty))
            carriers[child.getProperty (idProperty).toString()] = child;

    // Rebuilt with exactly one PARAM per parameter and nothing else, so that a restored state
    // saves back the same and junk children never travel on; in the order of IDs, in which the
    // parameter state keeps them.
    std::map<juce::String, juce::RangedAudioParameter*> byId;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            byId[ranged->getParameterID()] = ranged;
    for (const auto& [id, param] : byId)
    {
        const auto& range = param->getNormalisableRange();
        const auto fallback = (double) param->convertFrom0to1 (param->getDefaultValue());
        double value = fallback;
        const auto found = carriers.find (id);
        if (found != carriers.end())
        {
            if (found->second.hasProperty (valueProperty))
            {
                const auto& v = found->second.getProperty (valueProperty);
                value = v.isString() ? v.toString().getDoubleValue() : (double) v;
            }
        }
        else if (! fillMissingWithDefaults)
        {
            // A bare state leaves a parameter it lacks where it is; said explicitly, so that
            // the next save holds it.
            value = (double) param->convertFrom0to1 (param->getValue());
        }
        if (! std::isfinite (value))
            value = fallback;
        value = juce::jlimit ((double) range.start, (double) range.end, value);

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, value, nullptr);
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
    const auto* text = static_cast<const char*> (data) + 8;
    const int textLength = std::min (length, sizeInBytes - 8);
    if (length > 0 && ! juce::CharPointer_UTF8::isValidString (text, textLength))
        return;
    if (length > 0 && ! isPlainStateText (text, (size_t) textLength))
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
