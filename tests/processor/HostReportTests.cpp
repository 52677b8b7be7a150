// What the plug-in tells its host about parameter values without being asked. JUCE's LV2 wrapper
// sends a host a parameter's value (a patch:Set on the notify port) only for parameters whose
// listeners were called since the last block; these tests count those calls, standing in for the
// wrapper's own listener.

#include <map>
#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"

namespace
{
struct ReportCounter : juce::AudioProcessorListener
{
    std::map<int, int> reports;   // parameter index -> calls
    std::map<int, float> values;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++reports[index];
        values[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

std::unique_ptr<VeltoAudioProcessor> makeFor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<VeltoAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

void expectEveryParameterReportedWithItsValue (VeltoAudioProcessor& p, const ReportCounter& counter)
{
    const auto& params = p.getParameters();
    ASSERT_EQ (counter.reports.size(), (size_t) params.size());
    for (auto* param : params)
    {
        SCOPED_TRACE (param->getName (64).toStdString());
        const auto i = param->getParameterIndex();
        ASSERT_EQ (counter.reports.count (i), 1u);
        EXPECT_EQ (counter.reports.at (i), 1);
        EXPECT_EQ (counter.values.at (i), param->getValue());
    }
}
} // namespace

TEST (HostReport, Lv2InstanceReportsEveryParameterOnceWhenPrepared)
{
    auto p = makeFor (juce::AudioProcessor::wrapperType_LV2);
    ReportCounter counter;
    p->addListener (&counter);
    p->prepareToPlay (48000.0, 512);
    expectEveryParameterReportedWithItsValue (*p, counter);
    p->removeListener (&counter);
}

TEST (HostReport, Lv2InstanceReportsEveryParameterAfterARestore)
{
    auto source = makeFor (juce::AudioProcessor::wrapperType_LV2);
    source->apvts.getParameter ("out_gain")->setValueNotifyingHost (source->apvts.getParameter ("out_gain")->convertTo0to1 (-6.0f));
    juce::MemoryBlock state;
    source->getStateInformation (state);

    // A restore that changes only the output gain still reports every parameter, with its value.
    auto p = makeFor (juce::AudioProcessor::wrapperType_LV2);
    ReportCounter counter;
    p->addListener (&counter);
    p->setStateInformation (state.getData(), (int) state.getSize());
    p->removeListener (&counter);

    const auto outGain = p->apvts.getParameter ("out_gain");
    EXPECT_NEAR (outGain->convertFrom0to1 (counter.values.at (outGain->getParameterIndex())), -6.0f, 1e-3f);
    for (auto* param : p->getParameters())
    {
        SCOPED_TRACE (param->getName (64).toStdString());
        ASSERT_EQ (counter.reports.count (param->getParameterIndex()), 1u);
        EXPECT_GE (counter.reports.at (param->getParameterIndex()), 1);
        EXPECT_EQ (counter.values.at (param->getParameterIndex()), param->getValue());
    }
}

TEST (HostReport, OtherFormatsAreNotToldOfEditsNobodyMade)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                             juce::AudioProcessor::wrapperType_Undefined })
    {
        SCOPED_TRACE ((int) type);
        auto p = makeFor (type);
        juce::MemoryBlock state;
        p->getStateInformation (state);
        ReportCounter counter;
        p->addListener (&counter);
        p->prepareToPlay (48000.0, 512);
        p->setStateInformation (state.getData(), (int) state.getSize());
        p->removeListener (&counter);
        EXPECT_TRUE (counter.reports.empty());
    }
}
