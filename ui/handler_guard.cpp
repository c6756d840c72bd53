/*
 * Calls a handler on the caller's thread and turns a std::exception it throws into an error box,
 * then returns normally.
 */
#include "ui/handler_guard.h"

#include "engine/text/errors.h"
#include "ui/message_box.h"
#include "ui/windows1252.h"

#include <exception>

namespace rubricon::ui {

void RunHandler(QWidget* window, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        MessageBox::ShowError(window, FromWindows1252(ErrorBoxText(error.what())));
    }
}

} // namespace rubricon::ui
