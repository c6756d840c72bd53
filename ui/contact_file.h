#pragma once

#include "engine/pages/contact.h"

class QWidget;

namespace rubricon::ui {

// Asks through the save dialog where the contact goes and writes it there as
// a vCard; a contact without a name is no contact and is not asked for. A
// file that cannot be written is told in an error box.
void SaveContactFile(QWidget* parent, const Contact& contact);

} // namespace rubricon::ui
