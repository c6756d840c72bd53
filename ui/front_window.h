#pragma once

class QWidget;

namespace rubricon::ui {

// Notes that window was just brought in front of the program's other windows;
// activating it later, as a click does, notes it again.
void NoteInFront(QWidget* window);

// The window that a box or dialog of owner is made transient for, so that
// the window manager stacks it above every window of the program: the
// stay-on-top window brought in front last and still shown, which stands
// above owner too; else owner itself.
QWidget* FrontWindow(QWidget* owner);

} // namespace rubricon::ui
