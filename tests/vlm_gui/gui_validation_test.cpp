// Description validation over a fixture of the rules' cases, with and without the command-line
// option.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_core/log_capture.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_validation.h"

namespace
{

// Descriptions as a file would give them, each construct on its own line of gui/layout.gui.
class ValidationFixture
{
public:
    // The record is shared by the source data of the descriptions and properties made below, so
    // naming it once names the file in their messages.
    ValidationFixture() { m_file->fileName = "gui/layout.gui"; }

    // Children are added as copies, so one description can be placed under several parents, as
    // File does with its button.
    SVlmGuiOptimizedDesc Desc(const char* type, int line,
                              std::initializer_list<SVlmGuiOptimizedDesc> children = {})
    {
        SVlmGuiOptimizedDesc description;
        description.widgetTypeId = LookupToken(type);
        description.debugData = SVlmGuiDebugData::Create(line, m_file.Get());
        for (const SVlmGuiOptimizedDesc& child : children)
            description.children.Add(child);
        return description;
    }

    // The vector only fills the value; PropertyWidget replaces it with a nested description.
    SVlmGuiProperty Property(const char* name, int line) const
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken(name);
        property.value.Set(CVector2f(10.0f, 10.0f));
        property.debugData = SVlmGuiDebugData::Create(line, m_file.Get());
        return property;
    }

    // A property widget holding these widgets.
    SVlmGuiProperty PropertyWidget(const char* name, int line,
                                   std::initializer_list<SVlmGuiOptimizedDesc> widgets,
                                   bool recursive = false)
    {
        // The nested description gets no widget type and no source record of its own, so a message
        // about it has to take its place from the property that holds it.
        SVlmGuiOptimizedDesc nested;
        for (const SVlmGuiOptimizedDesc& widget : widgets)
            nested.children.Add(widget);
        if (recursive)
            nested.properties.Add(Property("recursive_desc", line));
        SVlmGuiProperty property = Property(name, line);
        property.value.Set(nested);
        return property;
    }

    // Every case of the rules, top-level descriptions in file order.
    CVlmArray<SVlmGuiOptimizedDesc> File()
    {
        CVlmArray<SVlmGuiOptimizedDesc> file;

        SVlmGuiOptimizedDesc sized = Desc("container", 1);
        sized.properties.Add(Property("size", 2));
        file.Add(sized);

        SVlmGuiOptimizedDesc placed = Desc("button", 11);
        placed.properties.Add(Property("position", 12));
        file.Add(Desc("flowcontainer", 10, {placed}));
        file.Add(Desc("container", 20, {placed}));

        file.Add(Desc("container", 30, {Desc("vbox", 31)}));
        file.Add(Desc("container", 40, {Desc("widget", 41, {Desc("vbox", 42)})}));

        // Here size comes from a data statement, which lives in dataProperties rather than
        // properties, and it must be reported just the same.
        SVlmGuiOptimizedDesc statement = Desc("flowcontainer", 50);
        SVlmGuiDataProperty size;
        size.tokenId = LookupToken("size");
        size.debugData = SVlmGuiDebugData::Create(51, m_file.Get());
        statement.dataProperties.Add(size);
        file.Add(statement);

        // Property widgets: two, none, one, and none but recursive; the hbox inside the first
        // counts as a direct child of the container.
        SVlmGuiOptimizedDesc scroll = Desc("container", 60);
        scroll.properties.Add(PropertyWidget("scrollwidget", 61, {Desc("hbox", 62), Desc("widget", 63)}));
        scroll.properties.Add(PropertyWidget("item", 64, {}));
        scroll.properties.Add(PropertyWidget("zoomwidget", 65, {Desc("widget", 66)}));
        scroll.properties.Add(PropertyWidget("viewportwidget", 67, {}, true));
        file.Add(scroll);

        // Without a source record the place is Unknown, 0.
        SVlmGuiOptimizedDesc unplaced;
        unplaced.widgetTypeId = LookupToken("container");
        SVlmGuiProperty unplacedSize = Property("size", 0);
        // Property always attaches a source record, so it has to be dropped again here; the
        // description itself never had one.
        unplacedSize.debugData.Reset();
        unplaced.properties.Add(unplacedSize);
        file.Add(unplaced);
        return file;
    }

private:
    CVlmPtr<SVlmGuiFileRecord> m_file{new SVlmGuiFileRecord};
};

std::vector<std::string> Validate(const char* option)
{
    // The program name takes slot 0, so the option, when there is one, becomes the first real
    // argument.
    std::vector<char*> argv = {const_cast<char*>("tollbeck")};
    // A writable copy is needed because argv holds char pointers; it stays alive until the command
    // line has been deleted.
    std::string text = option ? option : "";
    if (option)
        argv.push_back(text.data());
    CreateCommandLine(static_cast<int>(argv.size()), argv.data());
    ValidationFixture fixture;
    // The fixture is built before the capture starts, so only messages from validation are
    // collected.
    const CVlmArray<SVlmGuiOptimizedDesc> file = fixture.File();
    std::vector<std::string> lines;
    {
        // The inner scope ends the capture before the command line is torn down.
        CLogCapture log;
        ValidateGuiFileDescs(file);
        for (const CLogCapture::SMessage& message : log.GetMessages())
        {
            EXPECT_EQ(message.channel, LOG_CHANNEL_ERROR);
            std::string line = message.text;
            // Trailing line breaks are removed so that the expected texts can be written without
            // them.
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
    }
    // The command line is global, and one test calls Validate twice, so each call must remove what
    // it created.
    DeleteCommandLine();
    return lines;
}

TEST(GuiValidationTest, OptionLogsEachViolationWithBothPlaces)
{
    const std::vector<std::string> expected = {
        "gui/layout.gui:2 from gui/layout.gui:1 - Unsupported property: size on a (flow) container. "
        "Containers "
        "grow to contain all of their children.",
        "gui/layout.gui:12 from gui/layout.gui:11 - Unsupported property: position on widgets that are a "
        "child of "
        "a flow container. Flow containers arrange their children automatically.",
        "gui/layout.gui:31 - vbox|hbox cannot be a direct child of containers",
        "gui/layout.gui:51 from gui/layout.gui:50 - Unsupported property: size on a (flow) container. "
        "Containers "
        "grow to contain all of their children.",
        "gui/layout.gui:61 - Too many widget entries: Property widgets must specify exactly one widget",
        "gui/layout.gui:64 - Too many widget entries: Property widgets must specify exactly one widget",
        "gui/layout.gui:62 - vbox|hbox cannot be a direct child of containers",
        "Unknown:0 from Unknown:0 - Unsupported property: size on a (flow) container. Containers grow to "
        "contain "
        "all of their children.",
    };
    EXPECT_EQ(Validate("-gui_validation"), expected);
}

TEST(GuiValidationTest, WithoutTheOptionNothingIsChecked)
{
    EXPECT_TRUE(Validate(nullptr).empty());
    // Having some option is not enough; validation runs only for its own.
    EXPECT_TRUE(Validate("-other").empty());
}

TEST(GuiValidationTest, PropertyErrorNeedsThePropertyOrAStatementOfIt)
{
    ValidationFixture fixture;
    CLogCapture log;
    SVlmGuiOptimizedDesc description = fixture.Desc("widget", 5);
    // The description has no size yet, neither as a property nor as a statement, so the call must
    // stay silent.
    ReportGuiPropertyError(description, LookupToken("size"), "message");
    EXPECT_TRUE(log.GetMessages().empty());
    // A record without a file name gives an empty name.
    SVlmGuiProperty size = fixture.Property("size", 7);
    // A source record without a file still gives its line, hence ":7"; only a missing record reads
    // as "Unknown:0".
    size.debugData = SVlmGuiDebugData::Create(7, nullptr);
    description.properties.Add(size);
    ReportGuiPropertyError(description, LookupToken("size"), "message");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ":7 from gui/layout.gui:5 - message"), 1);
}

} // namespace
