#include "ui/windows1252.h"

#include <QTest>

using rubricon::ui::FromWindows1252;
using rubricon::ui::ToWindows1252;

class Windows1252Test : public QObject {
    Q_OBJECT

private slots:
    void everyByteSurvivesTheRoundTrip()
    {
        std::string all;
        for (int byte = 0; byte < 256; ++byte)
            all += static_cast<char>(byte);
        const QString text = FromWindows1252(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(ToWindows1252(text), all);
    }

    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain ASCII") << QStringLiteral("Rossi Mario") << QByteArray("Rossi Mario");
        QTest::newRow("Italian accents") << QStringLiteral("àèéìòù") << QByteArray("\xE0\xE8\xE9\xEC\xF2\xF9");
        QTest::newRow("euro sign and quotes") << QStringLiteral("€ “x”") << QByteArray("\x80 \x93x\x94");
        QTest::newRow("letter outside the code page") << QStringLiteral("Łódź") << QByteArray("?\xF3" "d?");
        QTest::newRow("character outside the BMP is one question mark") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    }

    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(QByteArray::fromStdString(ToWindows1252(text)), bytes);
    }

    void decodesThePlatformsLetters()
    {
        QCOMPARE(FromWindows1252("Il campo Localit\xE0 non pu\xF2 essere vuoto"),
                 QStringLiteral("Il campo Località non può essere vuoto"));
    }
};

QTEST_GUILESS_MAIN(Windows1252Test)
#include "windows1252_test.moc"
