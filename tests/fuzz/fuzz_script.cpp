// Any bytes as a script text file, read by one of the readers built on the script format: a reader of
// any statement with the typed value readers, or the settings, paths, font, layout or shortcut file.
#include "fuzz_support.h"

#include "vlm_core/vlm_paths.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gui/dockables/vlm_gui_dockable_layout.h"
#include "vlm_gui/vlm_gui_shortcut.h"

namespace
{

// Every statement is read with one of the typed readers chosen by its key, and a block as a block
// of the same kind, so that each reader meets every kind of value.
class CAnyStatements : public CPersistent
{
public:
    void ReadStatement(CReader& reader, int keyId) override
    {
        switch (static_cast<unsigned>(keyId) % 9)
        {
        case 0:
        {
            CString text;
            reader.ReadString(text);
            break;
        }
        case 1:
        {
            bool flag = false;
            reader.ReadBool(flag);
            break;
        }
        case 2:
        {
            int32_t number = 0;
            reader.ReadInt(number);
            break;
        }
        case 3:
        {
            uint32_t number = 0;
            reader.ReadUint(number);
            break;
        }
        case 4:
        {
            float number = 0;
            reader.ReadFloat(number);
            break;
        }
        case 5:
        {
            float color[4] = {};
            reader.ReadColor(color[0], color[1], color[2], color[3]);
            break;
        }
        case 6:
        {
            int32_t numbers[3] = {};
            reader.ReadFixedArray(numbers);
            break;
        }
        case 7:
        {
            float numbers[4] = {};
            reader.ReadFixedArray(numbers);
            break;
        }
        default:
            if (reader.GetValueToken().m_Id == TOKEN_OPEN_BRACE)
            {
                CAnyStatements block;
                block.ReadBlock(reader);
            }
            else
                reader.ReadValueWithVariables();
            break;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    // The settings file is the one file every reader below reads.
    StartFuzzVfs({std::string("-settings=") + kPathsFileName});
    CreateSettingsManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One reader an input, chosen by its first byte, so that an input costs one read; the whole
    // input, that byte included, is the text.
    switch (size ? data[0] % 6 : 0)
    {
    case 0:
    {
        CAnyStatements statements;
        ReadScriptBytes(data, size, "fuzz.txt", statements);
        break;
    }
    case 1:
        // The readers that take a file by its path find the bytes in the user folder.
        WriteFuzzFile(kPathsFileName, data, size);
        g_settingsManager->Load();
        break;
    case 2:
        WriteFuzzFile(kPathsFileName, data, size);
        GetPathTable().Clear();
        ReadPathsSettings();
        break;
    case 3:
    {
        WriteFuzzFile(kPathsFileName, data, size);
        CAssetFactoryFont fonts;
        ReadFontDescriptionFile(fonts, kPathsFileName);
        for (const SFontFilesReader& files : fonts.fontFiles)
            MakeFontFilesDesc(files);
        break;
    }
    case 4:
    {
        CVlmLayoutReader layouts;
        ReadScriptBytes(data, size, "gui/fuzz.layout", layouts);
        break;
    }
    default:
    {
        SVlmGuiShortcutReader shortcuts;
        ReadScriptBytes(data, size, "gui/fuzz.shortcuts", shortcuts);
        break;
    }
    }
    return 0;
}
