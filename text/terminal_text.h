// Text that strangers chose (a customer's file, its name, a report, an argument) made fit for one
// line of a terminal: nothing in it can move the cursor, clear the screen, set the window title,
// reorder what follows or start a new line. Every human-readable line our programs write passes here.
#pragma once

#include <string>
#include <string_view>

// Appends `text` with C0 controls, DEL and bytes that are not UTF-8 as \xNN, and C1 controls, the
// bidi and invisible formatting characters and the line and paragraph separators as \uNNNN. All
// else, a backslash included, is copied as it is.
void AppendShownText(std::string& out, std::string_view text);

std::string ShownText(std::string_view text);
