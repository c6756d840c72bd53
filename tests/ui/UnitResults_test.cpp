/*
 * Checks the contact-card window TForm2: its layout, the upper-cased fields, the map link, and how
 * keys, focus and closing behave. Qt Test runs init and cleanup around each data row, so a row
 * starts with a new card and a new scope. Tests fill the card through SetCardText, act on it with
 * simulated clicks and keys, and read the outcome from controls looked up by name, or from the
 * messages and opened addresses that m_scope collects.
 */
#include "ui/UnitResults.h"
#include "window_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using rubricon::ui::CardField;
using namespace rubricon::test;

// A fresh contact card per test, its boxes and opened addresses recorded.
class UnitResultsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_scope = std::make_unique<WindowTestScope>();
        m_card = std::make_unique<TForm2>();
    }
    void cleanup()
    {
        // The card is released before the scope it was created under, the reverse of init.
        m_card.reset();
        m_scope.reset();
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(248, 8, 197, 20)
                                << QStringLiteral("Risultati della ricerca");
        QTest::newRow("nominativo") << QStringLiteral("nominativo") << QRect(314, 69, 177, 21)
                                    << QStringLiteral("N.D.");
        QTest::newRow("numtel") << QStringLiteral("numtel") << QRect(314, 109, 177, 21) << QStringLiteral("N.D.");
        QTest::newRow("comune") << QStringLiteral("comune") << QRect(314, 160, 177, 21) << QStringLiteral("N.D.");
        QTest::newRow("CAP") << QStringLiteral("CAP") << QRect(314, 195, 177, 21) << QStringLiteral("N.D.");
        QTest::newRow("Indirizzo") << QStringLiteral("Indirizzo") << QRect(314, 229, 177, 21) << QStringLiteral("N.D.");
        QTest::newRow("Ritorna") << QStringLiteral("Ritorna") << QRect(280, 296, 177, 65)
                                 << QStringLiteral("Ritorna alla pagina di ricerca");
        // The picture has no text, and the empty string makes layout skip the text comparison for
        // it.
        QTest::newRow("imgMap") << QStringLiteral("imgMap") << QRect(545, 232, 110, 105) << QString();
        QTest::newRow("lblMappa") << QStringLiteral("lblMappa") << QRect(545, 343, 110, 16)
                                  << QStringLiteral("Visualizza mappa");
    }

    // One test serves controls of different classes: the casts pick the checks that suit the
    // control, while geometry is compared for each row.
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QWidget* control = Child(m_card.get(), qPrintable(name));
        QCOMPARE(control->geometry(), geometry);
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(field->text(), text);
            QVERIFY(field->isReadOnly());
            // QLineEdit puts the cursor at the end when its text is set, so position 0 has to be
            // set on purpose; it keeps the start of a long value in view.
            QCOMPARE(field->cursorPosition(), 0);
        } else if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
            QVERIFY(button->isDefault());
        }
        // Fields, the button and the clickable label and picture are named for screen readers.
        if (control->metaObject() != &QLabel::staticMetaObject) {
            // The class comparison is exact: a plain QLabel is passed over, but a class derived
            // from it must have an accessible name.
            QVERIFY2(!control->accessibleName().isEmpty(), "no accessible name");
        }
    }

    void window()
    {
        QCOMPARE(m_card->objectName(), QStringLiteral("Form2"));
        QCOMPARE(m_card->windowTitle(), QStringLiteral("Risultati della ricerca"));
        QCOMPARE(m_card->size(), QSize(683, 382));
        QVERIFY(m_card->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(m_card->isHidden());
        QCOMPARE(m_card->palette().color(QPalette::Window), QColor(0xFF, 0xFB, 0xF0));
    }

    // Each row asks for a size that differs from the designed one: smaller both ways, narrower but
    // taller, and larger both ways.
    void keepsItsDesignedSizeAndItsControlsPlaces_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("shrunk to a title bar") << QSize(191, 28);
        QTest::newRow("narrower") << QSize(300, 500);
        QTest::newRow("larger") << QSize(900, 700);
    }

    void keepsItsDesignedSizeAndItsControlsPlaces()
    {
        QFETCH(QSize, requested);
        const QSize designed(683, 382);
        QCOMPARE(m_card->minimumSize(), designed);
        // The places are taken before the card is first shown, so showing it must not shift a
        // control any more than resizing may.
        const QMap<QString, QRect> places = ControlPlaces(m_card.get());
        QVERIFY(places.contains(QStringLiteral("Ritorna")));
        m_card->ShowCard();
        QVERIFY(QTest::qWaitForWindowExposed(m_card.get()));
        m_card->resize(requested);
        // The minimum size wins per dimension: 191x28 ends as 683x382, 300x500 as 683x500, and
        // 900x700 is granted in full. The check is retried because a resize may take effect late.
        QTRY_COMPARE(m_card->size(), requested.expandedTo(designed));
        QCOMPARE(ControlPlaces(m_card.get()), places);
    }

    void fieldsShowUpperCase_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        // The input is single-byte text: \xF2 has to be decoded to ò before it can become Ò. The
        // apostrophe passes through unchanged.
        QTest::newRow("name with apostrophe")
            << int(CardField::nominativo) << QByteArray("D'Amico Nicol\xF2") << QStringLiteral("D'AMICO NICOLÒ");
        QTest::newRow("town with a grave")
            << int(CardField::comune) << QByteArray("Cant\xF9") << QStringLiteral("CANTÙ");
        QTest::newRow("phone as typed") << int(CardField::numtel) << QByteArray("02 1234567")
                                        << QStringLiteral("02 1234567");
        QTest::newRow("postal code") << int(CardField::CAP) << QByteArray("20121") << QStringLiteral("20121");
        // \x9A is š in Windows-1252 but a control character in Latin-1, so this row tells the two
        // apart. The sharp s must stay as it is, where QString::toUpper would make "SS" of it. The
        // literal is split because the "e" would otherwise be read as a further digit of the
        // escape \xDF.
        QTest::newRow("street with s caron and sharp s") << int(CardField::Indirizzo)
                                                         << QByteArray(
                                                                "Stra\xDF"
                                                                "e \x9A")
                                                         << QStringLiteral("STRAßE Š");
    }

    void fieldsShowUpperCase()
    {
        QFETCH(int, field);
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        // Indexed by the CardField value, so the order must match the enumeration. No row uses
        // "link", which is a label and would not fit the cast to QLineEdit below.
        const char* names[] = {"link", "nominativo", "numtel", "comune", "CAP", "Indirizzo"};
        m_card->SetCardText(static_cast<CardField>(field), text.toStdString());
        QCOMPARE(static_cast<QLineEdit*>(Child(m_card.get(), names[field]))->text(), shown);
    }

    // Unlike the other fields, the address must not be upper-cased, as the path and query of a URL
    // can depend on case. It is held in a label that stays hidden.
    void mapAddressIsKeptAsItCame()
    {
        m_card->SetCardText(CardField::link, "http://host/it/italy/map.aspx?id=42&z=15");
        QCOMPARE(static_cast<QLabel*>(Child(m_card.get(), "link"))->text(),
                 QStringLiteral("http://host/it/italy/map.aspx?id=42&z=15"));
        QVERIFY(Child(m_card.get(), "link")->isHidden());
    }

    // The limit lies between two and three characters: "Vi" is refused and "Via" opens the map.
    // Both the label and the picture are tried on each side of it.
    void mapNeedsAStreetAddress_data()
    {
        QTest::addColumn<QByteArray>("street");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("opens");
        QTest::newRow("empty street, label") << QByteArray() << QStringLiteral("lblMappa") << false;
        QTest::newRow("two characters, label") << QByteArray("Vi") << QStringLiteral("lblMappa") << false;
        QTest::newRow("three characters, label") << QByteArray("Via") << QStringLiteral("lblMappa") << true;
        QTest::newRow("two characters, picture") << QByteArray("Vi") << QStringLiteral("imgMap") << false;
        QTest::newRow("three characters, picture") << QByteArray("V\xE0z") << QStringLiteral("imgMap") << true;
    }

    void mapNeedsAStreetAddress()
    {
        QFETCH(QByteArray, street);
        QFETCH(QString, control);
        QFETCH(bool, opens);
        // The address is set in every row, so a refusal can only come from the street.
        m_card->SetCardText(CardField::link, "http://host/it/italy/map.aspx?id=7");
        m_card->SetCardText(CardField::Indirizzo, street.toStdString());
        m_card->show();
        QTest::mouseClick(Child(m_card.get(), qPrintable(control)), Qt::LeftButton);
        if (opens) {
            QVERIFY(m_scope->messages.isEmpty());
            // Comparing the whole list also shows that one click opens the address once, not
            // twice.
            QCOMPARE(m_scope->openedAddresses,
                     QList<QUrl> {QUrl(QStringLiteral("http://host/it/italy/map.aspx?id=7"))});
        } else {
            QVERIFY(m_scope->openedAddresses.isEmpty());
            // A refusal shows one message, opens nothing and leaves the card on the screen.
            QCOMPARE(m_scope->messages.size(), 1);
            QCOMPARE(m_scope->messages[0].text,
                     QStringLiteral("Impossibile visualizzare la mappa: indirizzo non conosciuto!"));
            QVERIFY(m_card->isVisible());
        }
    }

    void rightClickOpensNothing()
    {
        // This street is long enough to pass the limit tested in mapNeedsAStreetAddress, so its
        // length is not what keeps the map closed.
        m_card->SetCardText(CardField::Indirizzo, "Via Roma 1");
        m_card->show();
        QTest::mouseClick(Child(m_card.get(), "lblMappa"), Qt::RightButton);
        QVERIFY(m_scope->openedAddresses.isEmpty());
    }

    void enterInAnyFieldReturns_data()
    {
        QTest::addColumn<QString>("name");
        // The fields are read-only, so Return has no entry to confirm in them and may serve to
        // leave the card.
        for (const char* name : {"nominativo", "numtel", "comune", "CAP", "Indirizzo", "Ritorna"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void enterInAnyFieldReturns()
    {
        QFETCH(QString, name);
        m_card->ShowCard();
        // The key goes straight to the named control, whether or not the focus was there before.
        QTest::keyClick(Child(m_card.get(), qPrintable(name)), Qt::Key_Return);
        QVERIFY(m_card->isHidden());
    }

    // Return in this same field hides the card, but Escape must leave it visible.
    void escapeDoesNothing()
    {
        m_card->ShowCard();
        QTest::keyClick(Child(m_card.get(), "nominativo"), Qt::Key_Escape);
        QVERIFY(m_card->isVisible());
    }

    void closingHidesAndKeepsTheTexts()
    {
        m_card->SetCardText(CardField::nominativo, "Rossi");
        m_card->ShowCard();
        QVERIFY(m_card->close());
        QVERIFY(m_card->isHidden());
        // The card is hidden, not destroyed, so its controls can still be read; "Rossi" is there
        // in its upper-cased form.
        QCOMPARE(static_cast<QLineEdit*>(Child(m_card.get(), "nominativo"))->text(), QStringLiteral("ROSSI"));
        // Closing the card must not count as closing the application's last window.
        QVERIFY(!m_card->testAttribute(Qt::WA_QuitOnClose));
    }

    void tabOrderAndFirstFocus()
    {
        QStringList order;
        QWidget* widget = Child(m_card.get(), "nominativo");
        // Six steps cover the five fields and the button. The loop header moves on by one widget
        // after each step, so none is recorded twice in a row.
        for (int i = 0; i < 6; ++i, widget = widget->nextInFocusChain()) {
            // The focus chain also holds widgets that cannot take the focus, such as plain labels;
            // they are passed over. The loop ends because the starting field itself can take it.
            while (widget->focusPolicy() == Qt::NoFocus) {
                widget = widget->nextInFocusChain();
            }
            order << widget->objectName();
        }
        // The parentheses keep the preprocessor from splitting the braced list at its commas into
        // separate macro arguments.
        QCOMPARE(order, (QStringList {"nominativo", "numtel", "comune", "CAP", "Indirizzo", "Ritorna"}));
        m_card->ShowCard();
        QVERIFY(QTest::qWaitForWindowActive(m_card.get()));
        QCOMPARE(QApplication::focusWidget(), Child(m_card.get(), "nominativo"));
    }

    void fieldsDoNotSelectOnFocus()
    {
        m_card->SetCardText(CardField::nominativo, "Rossi");
        // The second field needs some text, since an empty one has nothing to select and the last
        // check would prove nothing.
        m_card->SetCardText(CardField::numtel, "02 1");
        m_card->ShowCard();
        QVERIFY(QTest::qWaitForWindowActive(m_card.get()));
        QTest::keyClick(Child(m_card.get(), "nominativo"), Qt::Key_Tab);
        auto* numtel = static_cast<QLineEdit*>(Child(m_card.get(), "numtel"));
        QCOMPARE(QApplication::focusWidget(), numtel);
        // A QLineEdit normally selects its whole text when Tab brings the focus to it; here that
        // must not happen.
        QVERIFY(!numtel->hasSelectedText());
    }

    void longValuesShowTheirBeginning_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("name") << int(CardField::nominativo) << QStringLiteral("nominativo")
                              << QByteArray("Pasticceria e Caff\xE8 della Stazione di Santa Maria");
        QTest::newRow("town with an apostrophe")
            << int(CardField::comune) << QStringLiteral("comune") << QByteArray("Sant'Agata di Militello (ME)");
        QTest::newRow("street") << int(CardField::Indirizzo) << QStringLiteral("Indirizzo")
                                << QByteArray("Strada Provinciale per San Giovanni in Persiceto 245/A");
    }

    void longValuesShowTheirBeginning()
    {
        QFETCH(int, field);
        QFETCH(QString, name);
        QFETCH(QByteArray, value);
        auto* edit = static_cast<QLineEdit*>(Child(m_card.get(), qPrintable(name)));
        m_card->SetCardText(CardField(field), value.toStdString());
        // Guards the test itself: if the value fitted the field, its beginning would be visible
        // wherever the cursor stood.
        QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) > edit->contentsRect().width(), "the value fits");
        QCOMPARE(edit->cursorPosition(), 0);

        // Tabbing through the card leaves the view on the beginning as well.
        m_card->ShowCard();
        QVERIFY(QTest::qWaitForWindowActive(m_card.get()));
        // One step back from nominativo, which has the first focus, lands on Ritorna. From there
        // one Tab reaches nominativo, three reach comune and five reach Indirizzo, so even the
        // first field is entered by Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        // The limit of six ends the loop if the field is never reached; the comparison after it
        // then reports the failure.
        for (int tabs = 0; tabs < 6 && QApplication::focusWidget() != edit; ++tabs) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(edit->cursorPosition(), 0);
        QVERIFY(!edit->hasSelectedText());
    }

    void showingAgainKeepsThePlaceTheUserChose()
    {
        m_card->ShowCard();
        m_card->move(10, 20);
        // The position is read back instead of assumed to be (10, 20), because the window system
        // may adjust a move.
        const QPoint moved = m_card->pos();
        m_card->hide();
        m_card->ShowCard();
        QCOMPARE(m_card->pos(), moved);
    }

private:
    // Declared before the card, so that the card is destroyed first even without cleanup.
    std::unique_ptr<WindowTestScope> m_scope;
    std::unique_ptr<TForm2> m_card;
};

// The generated main creates the application object that the widgets need, then runs the private
// slots as tests.
QTEST_MAIN(UnitResultsTest)
#include "UnitResults_test.moc"
