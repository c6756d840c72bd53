/*
 * Checks the conversion between Windows-1252 bytes and QString in both directions. A round trip
 * shows that no byte is lost, a table fixes the results for unusual characters and broken
 * surrogate pairs, and Qt's codec then serves as reference for single bytes and single characters.
 * What has no byte in the code page is expected as "?".
 */
#include "ui/windows1252.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using rubricon::ui::FromWindows1252;
using rubricon::ui::ToWindows1252;

class Windows1252Test : public QObject {
    Q_OBJECT

private slots:
    void everyByteSurvivesTheRoundTrip()
    {
        std::string all;
        for (int byte = 0; byte < 256; ++byte) {
            all += static_cast<char>(byte);
        }
        const QString text = FromWindows1252(all);
        // Exactly one character for each byte, the zero byte included.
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
        // The capital and the last letter have no byte and become "?", while the second letter is
        // 0xF3. The literal is split because "\xF3d" would be read as one longer hexadecimal
        // escape.
        QTest::newRow("letter outside the code page") << QStringLiteral("Łódź")
                                                      << QByteArray(
                                                             "?\xF3"
                                                             "d?");
        // The character takes two QChars in the string but must yield one "?", not two.
        QTest::newRow("character outside the BMP is one question mark")
            << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
        // The high surrogate claims the following QChar as its other half: 0xD83D and "a" together
        // give "?", and "b" is left.
        QTest::newRow("high surrogate takes the next letter with it")
            << (QString(QChar(0xD83D)) + QStringLiteral("ab")) << QByteArray("?b");
        QTest::newRow("high surrogate at the end is dropped")
            << (QStringLiteral("a") + QChar(0xD83D)) << QByteArray("a");
        QTest::newRow("lone low surrogate") << (QChar(0xDE00) + QStringLiteral("a")) << QByteArray("?a");
        // These five bytes have no printable character and map to the control with the same
        // number, which the round trip above relies on.
        QTest::newRow("the five free bytes' controls")
            << QStringLiteral("\u0081\u008D\u008F\u0090\u009D") << QByteArray("\x81\x8D\x8F\x90\x9D");
        // Bytes 0x80 and 0x9F are taken by the euro sign and the capital Y with diaeresis, so the
        // controls with those numbers have no byte.
        QTest::newRow("Latin-1 controls the code page lacks") << QStringLiteral("\u0080\u009F") << QByteArray("??");
    }

    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(QByteArray::fromStdString(ToWindows1252(text)), bytes);
    }

    // Qt's own codec is the reference for every byte and every character of the Basic Multilingual Plane.
    void agreesWithQtsCodecEverywhere()
    {
        QStringDecoder decoder("windows-1252");
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            QVERIFY2(FromWindows1252(std::string_view(&c, 1)) == decoder(QByteArrayView(&c, 1)),
                     qPrintable(QString::number(byte, 16)));
        }
        // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
        for (char32_t code = 0; code <= 0xFFFF; ++code) {
            // Half a surrogate pair is not a character by itself; such strings are covered by the
            // table above.
            if (code >= 0xD800 && code <= 0xDFFF) {
                continue;
            }
            const QChar character(static_cast<char16_t>(code));
            // A new encoder for each character, because an error stays set in the encoder and
            // would spoil the results that follow.
            QStringEncoder encoder("windows-1252");
            const QByteArray reference = encoder(QStringView(&character, 1));
            const std::string expected = encoder.hasError() || reference.size() != 1 ? "?" : reference.toStdString();
            QVERIFY2(ToWindows1252(QString(character)) == expected, qPrintable(QString::number(code, 16)));
        }
    }

    void decodesThePlatformsLetters()
    {
        QCOMPARE(FromWindows1252("Il campo Localit\xE0 non pu\xF2 essere vuoto"),
                 QStringLiteral("Il campo Località non può essere vuoto"));
    }
};

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(Windows1252Test)
#include "windows1252_test.moc"
