// How the program's dialogs look beyond their own layout: wide enough for
// their title, and read-only fields that look read-only.
//
// Main thread only.
#pragma once

class QWidget;

namespace silotherm {

// The width a window needs to show its title whole beside the title bar's
// icon and buttons (window managers cut a longer title: "Параметры с…а").
int TitleWidth(const QWidget* window);

// Makes the window at least TitleWidth wide (and no narrower than its
// layout needs); a window of fixed size keeps its height. Call it after the
// title and the size are set.
void FitTitle(QWidget* window);

// A field that shows a value the operator cannot change here, drawn on the
// window's background instead of the white of an editable field.
void ShowReadOnly(QWidget* field);

}  // namespace silotherm
