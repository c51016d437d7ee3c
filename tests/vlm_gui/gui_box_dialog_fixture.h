// The box-layout dialog of the GUI tests: a window holding a column of a text box and a row of two
// push buttons, each labelled by a localisation key.
#pragma once

#include <string>

// The dialog's .gui text, the window of that size; the extras go into the send and the cancel
// button's bodies.
inline std::string BoxDialogText(const std::string& windowSize, const std::string& sendExtra = "",
                                 const std::string& cancelExtra = "")
{
    return R"(window = {
	name = "dialog"
	size = { )" +
           windowSize + R"( }
	vbox = {
		name = "column"
		margin = { 10 10 }
		spacing = 10
		textbox = {
			name = "description"
			size = { 200 100 }
			text = "TOLLBECK_DESCRIBE"
			layoutpolicy_horizontal = preferred
			layoutpolicy_vertical = expanding
		}
		hbox = {
			name = "buttons"
			spacing = 10
			button = { name = "send" size = { 100 30 } text = "TOLLBECK_SEND" )" +
           sendExtra + R"( }
			button = { name = "cancel" size = { 100 30 } text = "TOLLBECK_CANCEL" )" +
           cancelExtra + R"( }
		}
	}
}
)";
}
