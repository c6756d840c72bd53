#include "engine/errors.h"
#include "ui/result_file.h"
#include "window_test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using rubricon::ui::SaveResultFile;
using rubricon::ui::WithTextExtension;
using namespace rubricon::test;

class ResultFileTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_folder.isValid()); }

    void textExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension: .txt added") << QStringLiteral("/home/u/risultati") << QStringLiteral("/home/u/risultati.txt");
        QTest::newRow("own extension kept") << QStringLiteral("/home/u/risultati.csv") << QStringLiteral("/home/u/risultati.csv");
        QTest::newRow(".txt kept") << QStringLiteral("/home/u/a.txt") << QStringLiteral("/home/u/a.txt");
        QTest::newRow("dot in a folder name only") << QStringLiteral("/home/u.v/lista") << QStringLiteral("/home/u.v/lista.txt");
    }

    void textExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QCOMPARE(WithTextExtension(chosen), saved);
    }

    void writesTheBytesExactly_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty list: empty file") << QByteArray();
        QTest::newRow("CR LF between entries, none at the end") << QByteArray("A\r\nB\r\nC");
        QTest::newRow("final line break kept") << QByteArray("A\r\nB\r\n");
        QTest::newRow("accented letters as single bytes") << QByteArray("Citt\xE0 \xE8 \xF2 \xF9");
    }

    void writesTheBytesExactly()
    {
        QFETCH(QByteArray, text);
        const QString path = m_folder.filePath(QStringLiteral("lista.txt"));
        SaveResultFile(path, text.toStdString());
        QCOMPARE(ReadWholeFile(path), text);
    }

    void replacesAnExistingFileWhole()
    {
        const QString path = m_folder.filePath(QStringLiteral("lista.txt"));
        WriteWholeFile(path, QByteArray(1000, 'x'));
        SaveResultFile(path, "nuovo");
        QCOMPARE(ReadWholeFile(path), QByteArray("nuovo"));
    }

    void missingFolderCannotBeCreated()
    {
        const QString path = m_folder.filePath(QStringLiteral("manca/lista.txt"));
        try {
            SaveResultFile(path, "x");
            QFAIL("no error");
        } catch (const rubricon::Error& error) {
            QCOMPARE(QString::fromLatin1(error.what()),
                     QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
        }
        QVERIFY(!QFile::exists(path));
    }

    // A write that fails half-way leaves the earlier file exactly as it was.
    void failedWriteKeepsTheEarlierFile()
    {
        const QString path = m_folder.filePath(QStringLiteral("lista.txt"));
        WriteWholeFile(path, "versione precedente");

        struct rlimit previous {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        small.rlim_cur = 8;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            SaveResultFile(path, std::string(4096, 'y'));
        } catch (const rubricon::Error& error) {
            message = QString::fromLatin1(error.what());
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(message, QStringLiteral("Stream write error"));
        QCOMPARE(ReadWholeFile(path), QByteArray("versione precedente"));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList {QStringLiteral("lista.txt")});
    }

    // A disk that fills up part-way through the save: a 64 KiB tmpfs of the test's own.
    void fullDiskKeepsTheEarlierFile()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root; failedWriteKeepsTheEarlierFile covers the same path");
        const QString disk = m_folder.filePath(QStringLiteral("disco"));
        QVERIFY(QDir().mkdir(disk));
        if (mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        struct Unmount {
            QByteArray path;
            ~Unmount() { umount2(path.constData(), MNT_DETACH); }
        } unmount {disk.toLocal8Bit()};

        const QString path = disk + QStringLiteral("/lista.txt");
        WriteWholeFile(path, "versione precedente");
        QString message;
        try {
            SaveResultFile(path, std::string(1 << 20, 'y'));
        } catch (const rubricon::Error& error) {
            message = QString::fromLatin1(error.what());
        }

        QCOMPARE(message, QStringLiteral("Stream write error"));
        QCOMPARE(ReadWholeFile(path), QByteArray("versione precedente"));
        QCOMPARE(QDir(disk).entryList(QDir::Files), QStringList {QStringLiteral("lista.txt")});
    }

private:
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(ResultFileTest)
#include "result_file_test.moc"
