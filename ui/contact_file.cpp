/*
 * Proposes the contact's name as the file name in the home folder, then writes the card to the
 * path the user settles on.
 */
#include "ui/contact_file.h"

#include "engine/contacts/vcard.h"
#include "ui/message_box.h"
#include "ui/save_dialog.h"
#include "ui/windows1252.h"

#include <QDir>
#include <QSaveFile>

namespace rubricon::ui {

void SaveContactFile(QWidget* parent, const Contact& contact)
{
    if (contact.name.empty()) {
        return;
    }
    // A name is no path: a slash in it would name a folder.
    QString name = FromWindows1252(contact.name);
    // "Rossi/Bianchi" is proposed as "Rossi-Bianchi.vcf".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const auto path = SaveDialog::Ask(parent, QDir::homePath(), name + ".vcf");
    if (!path) {
        return;
    }
    const std::string card = ContactVCard(contact);
    // The bytes go to a temporary file that commit() moves over the target, so a failed write
    // leaves an earlier file there as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(card.data(), static_cast<qint64>(card.size())) != static_cast<qint64>(card.size()) ||
        !file.commit()) {
        MessageBox::ShowError(parent, QStringLiteral("Impossibile salvare il contatto in %1: %2")
                                          .arg(QDir::toNativeSeparators(*path), file.errorString()));
    }
}

} // namespace rubricon::ui
