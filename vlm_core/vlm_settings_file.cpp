// Loading and saving the settings file of the settings manager.
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_settings.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kTextMode = 1;

// The new text goes here first and replaces the settings file only once it is whole.
constexpr const char* kTemporarySuffix = ".tmp";

// Skips the value of a statement the readers do not want: a block whole, anything else is
// already consumed.
void SkipStatementValue(CReader& reader)
{
    if (reader.m_ValueToken.m_Id == TOKEN_OPEN_BRACE)
        reader.SkipBlock();
}

// What the statement's key names (find gives it, or null), when the key passes the filter and the
// value is a block to read into it; otherwise the value is skipped and the answer is null. A value
// that is no block is not read as one, or the statements after it would be taken for its contents.
template <typename Find>
auto FindBlockTarget(CReader& reader, const CString& filter, Find find)
{
    const CString key = reader.m_KeyToken.GetText();
    decltype(find(key)) target = nullptr;
    if (filter.empty() || filter == key)
        target = find(key);
    if (!target)
    {
        SkipStatementValue(reader);
        return target;
    }
    if (reader.m_ValueToken.m_Id != TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return decltype(target)(nullptr);
    }
    return target;
}
} // namespace

struct CVlmSettingsManager::SSettingsReader : CPersistent
{
    SSettingsReader(SVlmSettingCategory* category, const CString& settingFilter)
        : category(category), settingFilter(settingFilter)
    {
    }

    void ReadStatement(CReader& reader, int) override
    {
        CVlmSetting* setting = FindBlockTarget(
            reader, settingFilter, [this](const CString& key) { return category->FindSetting(key.c_str()); });
        if (setting)
            setting->ReadBlock(reader);
    }

    SVlmSettingCategory* category;
    CString settingFilter;
};

struct CVlmSettingsManager::SCategoriesReader : CPersistent
{
    SCategoriesReader(CVlmSettingsManager* manager, const CString& categoryFilter,
                      const CString& settingFilter)
        : manager(manager), categoryFilter(categoryFilter), settingFilter(settingFilter)
    {
    }

    void ReadStatement(CReader& reader, int) override
    {
        SVlmSettingCategory* category =
            FindBlockTarget(reader, categoryFilter,
                            [this](const CString& key) { return manager->FindCategory(key.c_str()); });
        if (!category)
            return;
        SSettingsReader settings(category, settingFilter);
        settings.ReadBlock(reader);
    }

    CVlmSettingsManager* manager;
    CString categoryFilter;
    CString settingFilter;
};

void CVlmSettingsManager::Load()
{
    m_beforeLoadCallbacks.Invoke();
    if (!m_fileName.empty() && VfsFileExists(m_fileName))
    {
        CVfsFile file(m_fileName, VFS_OPEN_READ);
        CVlmArray<char> text;
        if (!file.IsOpen())
            VLM_LOG_ERROR("Could not open the settings file %s; the settings keep their values",
                          m_fileName.c_str());
        else if (!file.ReadAll(text))
            VLM_LOG_ERROR("Could not read the whole settings file %s; the settings keep their values",
                          m_fileName.c_str());
        else
        {
            m_storedText.Clear();
            m_storedText.ShrinkToFit();
            m_storedText = std::move(text);
            ParseStoredText(CString(), CString());
        }
        file.Close();
    }
    m_afterLoadCallbacks.Invoke();
}

void CVlmSettingsManager::ParseStoredText(const CString& categoryFilter, const CString& settingFilter)
{
    CMemoryFile file(&m_storedText, kTextMode, VFS_OPEN_READ, false);
    CTextLexer lexer(file);
    CReader reader(lexer);
    SCategoriesReader categories(this, categoryFilter, settingFilter);
    categories.ReadBlock(reader);
}

void CVlmSettingsManager::WriteCategories(CWriter& writer)
{
    for (SVlmSettingCategory* category : m_categories)
    {
        writer.WriteQuotedString(category->name.c_str(), false);
        writer.WriteToken(TOKEN_EQUALS);
        if (writer.GetDepth() >= 0)
        {
            writer.WriteToken(TOKEN_OPEN_BRACE);
            writer.WriteToken(TOKEN_NEWLINE);
        }
        writer.SetDepth(writer.GetDepth() + 1);
        std::vector<CVlmSetting*> ordered;
        ordered.reserve(size_t(category->settings.GetSize()));
        for (const CVlmPtr<CVlmSetting>& setting : category->settings)
            ordered.push_back(setting.Get());
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const CVlmSetting* a, const CVlmSetting* b)
                         { return a->GetWriteRank() < b->GetWriteRank(); });
        for (CVlmSetting* setting : ordered)
        {
            writer.WriteIndent();
            writer.WriteQuotedString(setting->GetName().c_str(), false);
            writer.WriteToken(TOKEN_EQUALS);
            setting->WriteBlock(writer);
        }
        writer.SetDepth(writer.GetDepth() - 1);
        writer.WriteIndent();
        writer.WriteToken(TOKEN_CLOSE_BRACE);
        writer.WriteToken(TOKEN_NEWLINE);
    }
}

void CVlmSettingsManager::Save()
{
    if (m_fileName.empty())
    {
        VLM_LOG_ERROR("The settings are not saved: the settings file has no name");
        return;
    }
    const CString temporary = m_fileName + kTemporarySuffix;
    bool created = false;
    bool written = false;
    try
    {
        CArchiveFile file(temporary, kTextMode, VFS_OPEN_WRITE);
        created = true;
        if (file.IsGood())
        {
            CWriter writer(file, 0);
            WriteCategories(writer);
            // A flush that stores only part of the buffer still reports success (a full disk), so
            // the file's length is what tells whether the whole text arrived.
            const std::int64_t intended = file.GetPosition();
            const bool flushed = file.Flush();
            const std::int64_t length = file.GetSize();
            written = flushed && length == intended;
            if (!written)
                VLM_LOG_ERROR("Could not write the settings to %s: %lld of %lld bytes stored",
                              temporary.c_str(), static_cast<long long>(length),
                              static_cast<long long>(intended));
        }
    }
    catch (const CException& exception)
    {
        CString message;
        exception.GetMessage(message);
        VLM_LOG_ERROR("Could not write the settings to %s: %s", temporary.c_str(), message.c_str());
    }
    // The old file stays until the new one is complete; a broken new one is thrown away.
    if (!written)
    {
        if (created)
            DeleteVfsFile(temporary.c_str());
        VLM_LOG_ERROR("The settings were not saved; %s keeps its previous content", m_fileName.c_str());
        return;
    }
    if (!ReplaceVfsFile(temporary.c_str(), m_fileName.c_str()))
        VLM_LOG_ERROR("The settings were not saved; %s keeps its previous content", m_fileName.c_str());
}
