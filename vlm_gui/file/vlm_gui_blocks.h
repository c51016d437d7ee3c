// The readers of a GUI file's shared resources: `texticon` and `textformatting` blocks, which go to
// the text formatter of the context's drawer, and `widgetsettings` blocks, which go to the context's
// widget settings registry.
#pragma once

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/text/vlm_text_formatter.h"
#include "vlm_gui/vlm_gui_widget_settings.h"

class CReader;
class CVlmGuiContext;

struct SVlmGuiTextIconReader : CGuiPersistent
{
    // One size variant of the icon.
    struct SIconSizeReader : CPersistent
    {
        void ReadStatement(CReader& reader, int keyId) override;
        // x, y, width and height of the uv rectangle as written (left, top, right, bottom).
        void GetTextureRect(float rect[4]) const;

        // The uv values stay as written: the formatter takes them so.
        SVlmTextIconSizeEntry entry;
    };

    SVlmGuiTextIconReader(CVlmGuiContext* context, bool reload, GuiFile::SNode* group, int depth);
    void ReadKeyword(CReader& reader, int keyId) override;
    // Replaces any icon of the name by the variants read, in file order.
    void OnBlockRead() override;

    CString icon;
    CVlmArray<SIconSizeReader> sizes;
    CVlmGuiContext* context;
    bool reload;
    GuiFile::SNode* group;
};

struct SVlmGuiTextFormattingReader : CGuiPersistent
{
    struct SFormatReader : CPersistent
    {
        void ReadStatement(CReader& reader, int keyId) override;

        SVlmTextFormatEntry entry;
    };

    SVlmGuiTextFormattingReader(CVlmGuiContext* context, bool reload, int depth);
    void ReadKeyword(CReader& reader, int keyId) override;
    void OnBlockRead() override;

    CVlmArray<SVlmTextFormatEntry> formats;
    CVlmGuiContext* context;
    bool reload;
};

struct SVlmGuiWidgetSettingsReader : CGuiPersistent
{
    SVlmGuiWidgetSettingsReader(CVlmGuiContext* context, SVlmGuiSharedFilename* file, bool reload,
                                GuiFile::SNode* group, int depth);
    void ReadKeyword(CReader& reader, int keyId) override;
    void OnBlockRead() override;

    CString name;
    SVlmGuiWidgetSettingsEntries targets;
    CVlmGuiContext* context;
    CVlmPtr<SVlmGuiSharedFilename> file;
    bool reload;
    GuiFile::SNode* group;
};

// Reads the braced body of a top-level `texticon`, `textformatting` or `widgetsettings` statement,
// whose "{" is the reader's value, with the reader of its kind.
void ReadGuiResourceBlock(CReader& reader, int keyId, CVlmGuiContext* context, SVlmGuiSharedFilename* file,
                          bool reload, GuiFile::SNode* group, int depth);
