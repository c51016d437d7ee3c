// Helpers of the animation-state tests: state blocks built as the .gui reader hands them over, and
// a recording audio event that tells what was played and stopped.
#pragma once

#include <string>
#include <vector>

#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_audio2/vlm_audio2_null.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_state.h"
#include "vlm_gui/vlm_gui_state_registry.h"

// A nested description with the name and properties, as the reader makes a block.
inline SVlmGuiOptimizedDesc GuiBlock(const char* name, std::initializer_list<SVlmGuiProperty> properties)
{
    SVlmGuiOptimizedDesc block;
    block.name = name;
    block.debugData = MakeDebugData("gui/t.gui", 7);
    for (const SVlmGuiProperty& property : properties)
        block.properties.Add(property);
    return block;
}

inline CVlmGuiPercentValue<2> Pixels(float x, float y)
{
    CVlmGuiPercentValue<2> value;
    value.values[0] = x;
    value.values[1] = y;
    return value;
}

inline CColor Curve(float a, float b, float c, float d)
{
    return {a, b, c, d};
}

// Reads the block for the widget, as the `state` property does before registering.
inline SVlmGuiWidgetStateDesc ReadGuiState(CVlmGuiWidget* widget, const char* name,
                                           std::initializer_list<SVlmGuiProperty> properties,
                                           bool* ok = nullptr)
{
    SVlmGuiWidgetStateDesc description;
    const bool read = ReadWidgetStateBlock(widget, GuiBlock(name, properties), description);
    if (ok)
        *ok = read;
    return description;
}

// Registers the block through the widget's AddState; the state's index.
inline int32_t AddGuiState(CVlmGuiWidget* widget, const char* name,
                           std::initializer_list<SVlmGuiProperty> properties)
{
    SVlmGuiWidgetStateDesc description = ReadGuiState(widget, name, properties);
    widget->AddState(description);
    return FindWidgetStateByName(widget, name);
}

// Journals "start <path> <params>", "stop <path>" and "release <path>"; plays until stopped.
class CRecordingAudioEvent : public NAudio2Null::CNullEvent
{
public:
    CRecordingAudioEvent(std::vector<std::string>& journal, std::string path)
        : m_journal(journal), m_path(path)
    {
    }

    void Start() override
    {
        m_journal.push_back("start " + m_path + m_params);
        m_playing = true;
    }
    void Stop(bool) override
    {
        m_journal.push_back("stop " + m_path);
        m_playing = false;
    }
    void Release() override
    {
        m_journal.push_back("release " + m_path);
        delete this;
    }
    bool IsPlaying() override { return m_playing; }
    void SetParameter(const char* name, float value) override
    {
        m_params += " " + std::string(name) + "=" + std::to_string(static_cast<int>(value));
    }

private:
    std::vector<std::string>& m_journal;
    std::string m_path;
    std::string m_params;
    bool m_playing = false;
};

class CRecordingAudioEventInfo : public NAudio2Null::CNullEventInfo
{
public:
    CRecordingAudioEventInfo(std::vector<std::string>& journal, const char* path)
        : m_journal(journal), m_path(path)
    {
    }

    CVlmAudio2Event* CreateInstance() override { return new CRecordingAudioEvent(m_journal, m_path); }

private:
    std::vector<std::string>& m_journal;
    std::string m_path;
};
