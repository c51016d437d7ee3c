/*
 * Shows live editors for the tweakables that match a search text, opened by a console command that
 * static initialisation registers. Each change of the text goes through Rebuild, which clears the
 * grid, refills the rows array and has BuildRows make one widget per supported row. Widgets read a
 * row through the data functions registered at the end and write back through the row's own
 * methods. Data contexts and drag filters hold the addresses of array elements, so widgets must go
 * before the array changes.
 */
#include "vlm_applicationutils/tweaker_window.h"

#include "vlm_core/console_command.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_colorpicker.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <cmath>
#include <limits>

namespace
{
constexpr const char* kTweakerWindowName = "tweakerwindow";
// A drag changes a number by this share of its value per pixel, and never by less than the floor.
constexpr double kDragShare = 0.01;
// Takes over below a magnitude of 0.1, where one percent is less than this, so a float at zero
// still moves by 0.001 per pixel.
constexpr double kFloatDragFloor = 0.001;
// Takes over below a magnitude of 100, where one percent is less than one.
constexpr double kWholeDragFloor = 1.0;
// Slows whole numbers down: at the floor, ten pixels make one unit, 1.0 * 10 * 0.1.
constexpr double kWholeDragScale = 0.1;

// Halves away from zero.
double Nearest(double value)
{
    // 2.5 gives floor(3.0) = 3 and -2.5 gives ceil(-3.0) = -3; a plain cast to an integer would
    // cut both towards zero.
    return value < 0.0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
}

template <typename T>
T Saturate(double value)
{
    // The limits are tested before the cast, since converting a double outside the range of T is
    // undefined. Saturate<unsigned int>(-3.0) gives 0.
    if (value <= double(std::numeric_limits<T>::lowest()))
        return std::numeric_limits<T>::lowest();
    if (value >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

std::vector<CString> SplitAtBlanks(const CString& text)
{
    // Starts with one empty word so that back() is valid from the first character. "a  b" with two
    // blanks gives "a", "" and "b", and an empty text gives one empty word.
    std::vector<CString> words(1);
    for (const char c : text)
    {
        if (c == ' ')
            words.emplace_back();
        else
            words.back() += c;
    }
    return words;
}

CString LowerCopy(const CString& text)
{
    CString lower(text);
    lower.ToLower();
    return lower;
}

SConsoleCommandResult OpenTweakerWindow(const ConsoleArguments& arguments)
{
    SConsoleCommandResult result;
    if (arguments.size() != 1)
    {
        result.output = "You need to provide one tweak string!";
        return result;
    }
    const CString tweakString = arguments[0];
    return OpenToolWindow([tweakString](CVlmGuiContext* context)
                          { return new CTweakerWindow(context, tweakString); },
                          "Created tweaker gui", "Failed creating tweaker gui");
}

const bool g_tweakCommandRegistered = []
{
    RegisterConsoleCommand(MakeConsoleCommandDesc("tweak", "Spawns a tweaker GUI", &OpenTweakerWindow));
    return true;
}();

// The row widget and its children of each kind.
struct SRowLayout
{
    const char* row;
    const char* editbox;
    const char* other;
};
} // namespace

// A press stores the pointer position and the value; each later move with the left button held
// computes the new value from that stored start, not from the last move. Rounding therefore does
// not build up over a drag, and the same pointer position gives the same result.
bool CGuiTweakable::Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t)
{
    const int32_t type = event.GetType();
    if (type != VlmGui::EVENT_MOUSE_PRESS && type != VlmGui::EVENT_MOUSE_MOVE)
        return false;
    const auto& mouse = static_cast<CVlmGuiMouseEvent&>(event);
    auto* real = m_tweakable->As<CTweakableNumber<float>>();
    auto* whole = m_tweakable->As<CTweakableNumber<int>>();
    auto* natural = m_tweakable->As<CTweakableNumber<unsigned int>>();
    if (type == VlmGui::EVENT_MOUSE_PRESS)
    {
        m_pressX = mouse.position.x;
        m_pressY = mouse.position.y;
        m_pressValue = real      ? real->GetValue()
                       : whole   ? float(whole->GetValue())
                       : natural ? float(natural->GetValue())
                                 : 0.0f;
        // A press only records the start, so a click without movement leaves the value alone.
        return false;
    }
    if (!(mouse.buttons & VlmGui::MOUSE_LEFT))
        return false;
    // A smaller y and a larger x both count as positive. From a press at (100, 50) to (110, 45)
    // this is 5 - (-10) = 15.
    const double pixels = double(m_pressY - mouse.position.y) - double(m_pressX - mouse.position.x);
    const double from = m_pressValue;
    // From 20, 15 pixels add 0.2 * 15 = 3 and give 23; from 0 the floor applies and they give
    // 0.015.
    if (real)
        real->SetValue(float(from + std::max(std::fabs(from) * kDragShare, kFloatDragFloor) * pixels));
    // The step is rounded after scaling, so small drags may give no change. From 500, 15 pixels
    // make 5 * 15 * 0.1 = 7.5, rounded to 8, and a signed number becomes 508; from 50 the floor
    // gives 1.5, rounded to 2, and 52.
    const double wholeStep =
        Nearest(std::max(std::fabs(from) * kDragShare, kWholeDragFloor) * pixels * kWholeDragScale);
    if (whole)
        whole->SetValue(Saturate<int>(wholeStep + Nearest(from)));
    if (natural)
        natural->SetValue(Saturate<unsigned int>(Nearest(from) + std::max(wholeStep, 0.0)));
    return false;
}

// Const because it changes the tweakable and not the row, which lets a copy of the row do the
// work. A widget that is no edit box is ignored.
void CGuiTweakable::SetFromText(CVlmGuiWidget* widget) const
{
    if (auto* box = dynamic_cast<CVlmGuiEditbox*>(widget))
        m_tweakable->SetFromText(box->GetText());
}

void CGuiTweakable::Toggle(CVlmGuiWidget* widget) const
{
    // Both the tweakable's kind and the widget's class must fit, else nothing changes.
    auto* flag = m_tweakable->As<CTweakableBool>();
    if (flag && dynamic_cast<CVlmGuiCheckButton*>(widget))
        flag->SetValue(!flag->GetValue());
}

void CGuiTweakable::SetFromColorPicker(CVlmGuiWidget* widget) const
{
    auto* color = m_tweakable->As<CTweakableColor>();
    auto* picker = dynamic_cast<CVlmGuiColorPicker*>(widget);
    if (color && picker)
        color->SetValue(picker->GetColor());
}

void CGuiTweakable::RunCallback(CVlmGuiWidget* editbox) const
{
    auto* callback = m_tweakable->As<CTweakableCallback>();
    // The cast of a null widget is null, so a row whose edit box was not found runs nothing when
    // its button is pressed.
    auto* box = dynamic_cast<CVlmGuiEditbox*>(editbox);
    if (callback && box)
        callback->Execute(SplitAtBlanks(box->GetText()));
}

CTweakerWindow::CTweakerWindow(CVlmGuiContext* context, const CString& tweakString)
    : CVlmGuiToolWindow(context, kTweakerGuiFile, kTweakerWindowName), m_tweakString(tweakString)
{
}

CTweakerWindow::~CTweakerWindow()
{
    // The widgets hold addresses of elements of m_rows as event filters and data contexts, so they
    // are destroyed while the array still exists. Leaving this to the base destructor would be too
    // late, as members of this class are gone by then.
    DestroyWidget();
    m_rows.Clear();
}

bool CTweakerWindow::CreateWidget()
{
    // Reset first, so that a failed creation leaves no pointer to a grid of an earlier widget.
    m_rowsGrid = nullptr;
    CVlmGuiWindow* window = CreateTypedWidget<CVlmGuiWindow>(GetContext()->GetFactory(), kTweakerGuiFile,
                                                             kTweakerWindowName, nullptr);
    SetWidget(window);
    if (!window)
        return false;
    m_rowsGrid = FindTypedWidget<CVlmGuiGridBox>(window, "tweakables");
    if (auto* search = FindTypedWidget<CVlmGuiEditbox>(window, "tweak_string"))
    {
        // The text is set before the change callback is added, so filling the box does not start a
        // rebuild of its own; the Rebuild below makes the first rows.
        search->SetText(m_tweakString);
        search->GetTextChangedCallbacks().Add(this,
                                              [this](CVlmGuiWidget* box) { OnTweakStringChanged(box); });
    }
    if (auto* close = FindTypedWidget<CVlmGuiPushButton>(window, "close"))
        close->GetClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { Close(); });
    Rebuild();
    return true;
}

void CTweakerWindow::OnTweakStringChanged(CVlmGuiWidget* widget)
{
    auto* box = dynamic_cast<CVlmGuiEditbox*>(widget);
    if (!box)
        return;
    m_tweakString = box->GetText();
    Rebuild();
}

void CTweakerWindow::Rebuild()
{
    // The rows' widgets go first: their filters and callbacks point into the rows array.
    if (m_rowsGrid)
        m_rowsGrid->ClearItems();
    m_rows.Clear();
    // An empty search shows no rows, not every tweakable.
    if (m_tweakString.empty())
        return;
    // Both sides are lowered, so case does not matter, and a match may lie anywhere in the name:
    // "VOL" finds "MasterVolume".
    const CString wanted = LowerCopy(m_tweakString);
    const TweakableList tweakables = GetTweakables();
    for (CTweakable* tweakable : tweakables)
        if (LowerCopy(tweakable->GetName()).find(wanted) != CString::npos)
            m_rows.Add(CGuiTweakable(tweakable));
    // Runs only after the last Add, because it hands out addresses of array elements and a growing
    // array may move them.
    BuildRows();
}

void CTweakerWindow::BuildRows()
{
    // Without a grid the matches stay in m_rows but get no widgets.
    if (!m_rowsGrid)
        return;
    CVlmGuiFactory& factory = GetContext()->GetFactory();
    int row = 0;
    for (CGuiTweakable& entry : m_rows)
    {
        CTweakable* tweakable = entry.GetTweakable();
        const bool number = tweakable->As<CTweakableNumber<float>>() ||
                            tweakable->As<CTweakableNumber<int>>() ||
                            tweakable->As<CTweakableNumber<unsigned int>>();
        // Picks the widget names by the tweakable's kind. A null editbox or other means that the
        // kind has no such child, and a null row means that the kind cannot be edited here.
        const SRowLayout layout =
            number ? SRowLayout{"tweakable_value", "tweakable_value_eb", "tweakable_value_button"}
            : tweakable->As<CTweakableBool>() ? SRowLayout{"tweakable_bool", nullptr, "tweakable_bool_cb"}
            : tweakable->As<CTweakableString>()
                ? SRowLayout{"tweakable_string", "tweakable_string_eb", nullptr}
            : tweakable->As<CTweakableColor>()
                ? SRowLayout{"tweakable_color", "tweakable_color_eb", "tweakable_color_picker"}
            : tweakable->As<CTweakableCallback>()
                ? SRowLayout{"tweakable_callback", "tweakable_callback_eb", "tweakable_callback_button"}
                : SRowLayout{nullptr, nullptr, nullptr};
        // Such an entry stays in the array, and the grid's row counter does not advance, so the
        // skip leaves no gap in the grid.
        if (!layout.row)
            continue;
        CVlmGuiWidget* widget = factory.CreateWidgetFromFile(kTweakerGuiFile, layout.row, nullptr);
        if (!widget)
            continue;
        // Gives the widget the array element itself as its object, which the data functions of
        // CGuiTweakable receive and read.
        SetWidgetDataContext(widget, &entry, nullptr, GetDataTypeId<CGuiTweakable>(), true);
        m_rowsGrid->AddItem(widget, CVector2i(0, row++));

        // The callbacks below capture this copy, which is enough because they use only the
        // tweakable pointer; they do not depend on the element's address.
        const CGuiTweakable copy = entry;
        auto* box = layout.editbox ? FindTypedWidget<CVlmGuiEditbox>(widget, layout.editbox) : nullptr;
        // A callback tweakable runs from the box's return callback, while the other kinds take
        // their text when editing finishes.
        if (box && tweakable->As<CTweakableCallback>())
            box->GetReturnCallbacks().Add(this, [copy](CVlmGuiWidget* edited) { copy.RunCallback(edited); });
        else if (box)
            box->GetEditingFinishedCallbacks().Add(this, [copy](CVlmGuiWidget* edited)
                                                   { copy.SetFromText(edited); });
        if (!layout.other)
            continue;
        if (number)
        {
            // The filter must be the element and not the copy: it keeps the press position and
            // value from one event to the next.
            if (auto* button = FindTypedWidget<CVlmGuiPushButton>(widget, layout.other))
                button->AddEventFilter(&entry);
        }
        else if (tweakable->As<CTweakableBool>())
        {
            if (auto* check = FindTypedWidget<CVlmGuiCheckButton>(widget, layout.other))
                check->GetClickedCallbacks().Add(this, [copy](CVlmGuiButtonBase* pressed)
                                                 { copy.Toggle(pressed); });
        }
        else if (tweakable->As<CTweakableColor>())
        {
            if (auto* picker = FindTypedWidget<CVlmGuiColorPicker>(widget, layout.other))
                picker->GetColorEditedCallbacks().Add(
                    this, [copy](const CVlmGuiColorPicker::SColorEditedCallbackData& edited)
                    { copy.SetFromColorPicker(edited.picker); });
        }
        else if (auto* button = FindTypedWidget<CVlmGuiPushButton>(widget, layout.other))
        {
            // The button runs what the row's edit box holds when it is pressed.
            button->GetClickedCallbacks().Add(this,
                                              [copy, box](CVlmGuiButtonBase*) { copy.RunCallback(box); });
        }
    }
}

void CTweakerWindow::Close()
{
    // May delete this window through the released self-reference, so nothing may use it
    // afterwards.
    CloseWindow();
}

namespace
{
const CTweakable* RowTweakable(const void* object)
{
    return object ? static_cast<const CGuiTweakable*>(object)->GetTweakable() : nullptr;
}

// Wraps a plain reader as a data function, chosen at compile time. A missing object or tweakable
// makes the call fail before Read runs, so readers can take a reference.
template <typename R, R (*Read)(CTweakable&)>
bool TweakerFunction(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    const CTweakable* tweakable = RowTweakable(object);
    if (!tweakable)
        return false;
    // The readers take a non-const reference, though those below only read.
    result.Set(Read(const_cast<CTweakable&>(*tweakable)));
    return true;
}

CString Title(CTweakable& tweakable)
{
    return tweakable.GetName();
}

CString Value(CTweakable& tweakable)
{
    return tweakable.GetValueText();
}

bool Flag(CTweakable& tweakable)
{
    auto* flag = tweakable.As<CTweakableBool>();
    // Other kinds answer false and still succeed, so a GUI file may ask any row; Color and GuiName
    // likewise fall back on a zero vector and an empty text.
    return flag ? flag->GetValue() : false;
}

CVector4f Color(CTweakable& tweakable)
{
    auto* color = tweakable.As<CTweakableColor>();
    return color ? color->GetValue() : CVector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// A callback tweakable is shown by its description, the only name it has for people.
CString GuiName(CTweakable& tweakable)
{
    return tweakable.As<CTweakableCallback>() ? tweakable.GetDescription() : CString();
}

bool RegisterTweakerDataType()
{
    // Each function fills only the getter slot; changes to a tweakable go through the widget
    // callbacks instead.
    bool ok = RegisterDataType<CGuiTweakable>("Tweaker");
    ok &= RegisterTypeDataFunction<CGuiTweakable, CString>("GetTitle", &TweakerFunction<CString, &Title>,
                                                           nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<CGuiTweakable, CString>("GetValue", &TweakerFunction<CString, &Value>,
                                                           nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<CGuiTweakable, bool>("GetBool", &TweakerFunction<bool, &Flag>, nullptr,
                                                        nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<CGuiTweakable, CVector4f>("GetColor", &TweakerFunction<CVector4f, &Color>,
                                                             nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<CGuiTweakable, CString>("GetGuiName", &TweakerFunction<CString, &GuiName>,
                                                           nullptr, nullptr, nullptr, 0);
    return ok;
}

[[maybe_unused]] const bool g_tweakerDataTypeRegistered = RegisterTweakerDataType();
} // namespace
