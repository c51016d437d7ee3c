// The data handler of grid boxes: the list data handler placing its items in the box's cells, with
// the box's extent fixed to the model and its layout suspended while the items are rebuilt, resumed
// once at the end of the frame. Also the data functions that ask a `datamodel` value for its size.
#pragma once

#include "vlm_gui/data/vlm_gui_data_handler.h"

class CVlmGuiGridBox;

struct SGridBoxDataHandler : SVlmGuiDataHandler
{
    SGridBoxDataHandler(CVlmGuiGridBox* owner, CVlmGuiDataModel* model);

    // One data pass.
    void Update();
    void ResumeLayout();

    CVlmGuiGridBox* owner;
};

// The one update callback of every grid box handler: a counter, so that each evaluation yields a new
// value and the data pass applies `datahandler_update` every time.
class CGridBoxDataHandlerUpdateCallback : public CVlmGuiDataCallback
{
public:
    bool Execute(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& callStack,
                 CVlmDataValue& result) override;
    void GetDebugName(CString& text, bool heavy) override;

private:
    int32_t m_counter = 0;
};
