/*
 * Checks upper-casing of Windows-1252 text, first on chosen strings and then on each of the 256
 * single bytes. The second test computes its own expectation: it decodes the byte, takes Qt's
 * Unicode capital and encodes that again. Where this gives no single character of the code page,
 * the byte must come back unchanged.
 */
#include "ui/upper_case_1252.h"
#include "ui/windows1252.h"

#include <QTest>

using rubricon::ui::UpperCase1252;

class UpperCase1252Test : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("upper");
        QTest::newRow("mixed-case name keeps apostrophe and blanks")
            << QByteArray("D'Amico Nicola") << QByteArray("D'AMICO NICOLA");
        QTest::newRow("a grave") << QByteArray("citt\xE0") << QByteArray("CITT\xC0");
        QTest::newRow("s caron") << QByteArray("\x9A") << QByteArray("\x8A");
        QTest::newRow("z caron and oe") << QByteArray("\x9E\x9C") << QByteArray("\x8E\x8C");
        // This pair does not follow the distance of 0x20 seen in 0xE0 and 0xC0: 0xFF less 0x20 is
        // 0xDF, the sharp s.
        QTest::newRow("y diaeresis") << QByteArray("\xFF") << QByteArray("\x9F");
        // Unicode's capital of sharp s is the two letters SS, and that of the micro sign is a
        // Greek letter the code page lacks.
        QTest::newRow("sharp s and micro sign stay") << QByteArray("\xDF\xB5") << QByteArray("\xDF\xB5");
        // 0xF7 lies among the small accented letters; subtracting 0x20 would turn it into 0xD7,
        // the multiplication sign.
        QTest::newRow("division sign stays") << QByteArray("\xF7") << QByteArray("\xF7");
        QTest::newRow("digits and punctuation stay")
            << QByteArray("Via Roma, 12/b - 20121") << QByteArray("VIA ROMA, 12/B - 20121");
        QTest::newRow("already upper case") << QByteArray("N.D.") << QByteArray("N.D.");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void texts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, upper);
        QCOMPARE(QByteArray::fromStdString(UpperCase1252(text.toStdString())), upper);
    }

    // Every byte agrees with Unicode's own capital wherever the code page has that capital.
    void everyByteAgreesWithUnicode()
    {
        using rubricon::ui::FromWindows1252;
        using rubricon::ui::ToWindows1252;
        for (int byte = 0; byte < 256; ++byte) {
            const std::string one(1, static_cast<char>(byte));
            const QString capital = FromWindows1252(one).toUpper();
            const std::string encoded = ToWindows1252(capital);
            // ToWindows1252 answers "?" for what it cannot encode. The real question mark, byte
            // 0x3F, is also counted as having no capital, which does no harm: the expected result
            // is then the byte itself.
            const bool hasCapital = capital.size() == 1 && encoded != "?";
            const std::string expected = hasCapital ? encoded : one;
            QVERIFY2(UpperCase1252(one) == expected,
                     qPrintable(QStringLiteral("byte 0x%1").arg(byte, 2, 16, QLatin1Char('0'))));
        }
    }
};

QTEST_GUILESS_MAIN(UpperCase1252Test)
#include "upper_case_1252_test.moc"
