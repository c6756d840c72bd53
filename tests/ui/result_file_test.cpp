/*
 * Saves result files through SaveResultFile and checks the bytes on disk, the error text and that
 * no extra file stays in the folder. The failure cases are real ones: a missing folder, closed
 * permissions, a file size limit and a full disk. Permissions do not stop root, so under root
 * those saves run in a forked child with another user id, which sends its error text back through
 * a pipe. Helpers prepare the folders for either kind of user, and cleanup reopens what they
 * closed.
 */
#include "engine/text/errors.h"
#include "ui/qt_translations.h"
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using rubricon::ui::SaveResultFile;
using rubricon::ui::WithTextExtension;
using namespace rubricon::test;

// One object runs all the tests, so m_folder and the name lista.txt in it are shared between them.
// Each test that expects earlier content writes it first, and the listings count files but not the
// subfolders other tests have made.
class ResultFileTest : public QObject {
    Q_OBJECT

private slots:
    // As the program runs: Qt's own texts in Italian, the system's reasons in messages still English.
    void initTestCase() { QVERIFY2(rubricon::ui::InstallItalianQtTexts(), "qtbase_it.qm is not installed"); }

    void init() { QVERIFY(m_folder.isValid()); }

    void textExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension: .txt added")
            << QStringLiteral("/home/u/risultati") << QStringLiteral("/home/u/risultati.txt");
        QTest::newRow("own extension kept")
            << QStringLiteral("/home/u/risultati.csv") << QStringLiteral("/home/u/risultati.csv");
        QTest::newRow(".txt kept") << QStringLiteral("/home/u/a.txt") << QStringLiteral("/home/u/a.txt");
        // The dot in "u.v" belongs to the folder. A search for a dot over the whole path would
        // take ".v/lista" for an extension and add nothing.
        QTest::newRow("dot in a folder name only")
            << QStringLiteral("/home/u.v/lista") << QStringLiteral("/home/u.v/lista.txt");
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
        // A save that translated line ends would show here as a doubled CR or a missing one.
        QTest::newRow("CR LF between entries, none at the end") << QByteArray("A\r\nB\r\nC");
        QTest::newRow("final line break kept") << QByteArray("A\r\nB\r\n");
        QTest::newRow("accented letters as single bytes") << QByteArray("Citt\xE0 \xE8 \xF2 \xF9");
    }

    void writesTheBytesExactly()
    {
        QFETCH(QByteArray, text);
        const QString path = m_folder.filePath(QStringLiteral("lista.txt"));
        SaveResultFile(path, text.toStdString());
        // For the empty row the file must exist, since ReadWholeFile ends the program when it
        // cannot open it; the null array in the table equals the empty one read back.
        QCOMPARE(ReadWholeFile(path), text);
    }

    void replacesAnExistingFileWhole()
    {
        const QString path = m_folder.filePath(QStringLiteral("lista.txt"));
        // The old content is longer than the new on purpose: without truncation or replacement,
        // 995 of the 1000 old bytes would remain after "nuovo".
        WriteWholeFile(path, QByteArray(1000, 'x'));
        SaveResultFile(path, "nuovo");
        QCOMPARE(ReadWholeFile(path), QByteArray("nuovo"));
    }

    void missingFolderCannotBeCreated()
    {
        const QString path = m_folder.filePath(QStringLiteral("manca/lista.txt"));
        try {
            SaveResultFile(path, "x");
            // Reached if the save returns normally, so a silent failure does not pass as success.
            QFAIL("no error");
        } catch (const rubricon::Error& error) {
            QCOMPARE(QString::fromLatin1(error.what()),
                     QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
        }
        QVERIFY(!QFile::exists(path));
    }

    // A file the user may write to, in a folder the user may not write to:
    // nothing can be put beside it, so it is written in place.
    void writableFileInAFolderClosedToTheUser()
    {
        const QString folder = UnprivilegedFolder(QStringLiteral("chiusa"));
        const QString path = folder + QStringLiteral("/lista.txt");
        WriteWholeFile(path, "versione precedente, piu lunga");
        // The file has to be written and handed over before the folder is closed, because
        // afterwards a user without privileges could not create it there.
        GiveToTheUnprivilegedUser(path);
        CloseToTheUnprivilegedUser(folder);

        // An empty string means that the save succeeded. The earlier text is longer than "nuovo",
        // so the next check also shows that writing in place cuts off the old tail.
        QCOMPARE(SaveUnprivileged(path, "nuovo"), QString());
        QCOMPARE(ReadWholeFile(path), QByteArray("nuovo"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("lista.txt")});
    }

    // A new file in a folder the user may not write to: the system's reason, and nothing left behind.
    void newFileInAFolderClosedToTheUser()
    {
        const QString folder = UnprivilegedFolder(QStringLiteral("sbarrata"));
        CloseToTheUnprivilegedUser(folder);
        const QString path = folder + QStringLiteral("/lista.txt");

        QCOMPARE(SaveUnprivileged(path, "nuovo"),
                 QStringLiteral("Cannot create file \"%1\". Permission denied").arg(path));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    }

    // A file the user may not write to keeps its content, and the message
    // gives the system's reason, the path once.
    void readOnlyFileGivesTheSystemsReason()
    {
        const QString folder = UnprivilegedFolder(QStringLiteral("aperta"));
        const QString path = folder + QStringLiteral("/lista.txt");
        WriteWholeFile(path, "da non toccare");
        // In both branches the folder is writable and the file is not. Root opens the folder to
        // everybody and keeps the file as its own; an ordinary user already owns the folder and
        // takes the write permission off the file. A save that simply swapped in a new file
        // through the folder would succeed, which is what this test rules out.
        if (geteuid() == 0) {
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0777), 0);
        } else {
            QCOMPARE(chmod(QFile::encodeName(path).constData(), 0444), 0);
        }

        QCOMPARE(SaveUnprivileged(path, "nuovo"),
                 QStringLiteral("Cannot create file \"%1\". Permission denied").arg(path));
        QCOMPARE(ReadWholeFile(path), QByteArray("da non toccare"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("lista.txt")});
    }

    // A write that fails half-way leaves the earlier file exactly as it was.
    void failedWriteKeepsTheEarlierFile()
    {
        const QString path = m_folder.filePath(QStringLiteral("lista.txt"));
        WriteWholeFile(path, "versione precedente");

        struct rlimit previous {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Going over the size limit raises SIGXFSZ, which would end the process by default. With
        // the signal ignored, the write fails with an error that the save can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        // Just the soft limit is lowered, so an ordinary user can raise it back afterwards. The
        // save asks for 4096 bytes and the limit lets a file grow to 8.
        small.rlim_cur = 8;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            SaveResultFile(path, std::string(4096, 'y'));
        } catch (const rubricon::Error& error) {
            message = QString::fromLatin1(error.what());
        }
        // Limit and handler are put back before the checks, since a failed check returns at once
        // and would leave the limit on for the rest of the run.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(message, QStringLiteral("Stream write error"));
        QCOMPARE(ReadWholeFile(path), QByteArray("versione precedente"));
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList {QStringLiteral("lista.txt")});
    }

    // A disk that fills up part-way through the save: a 64 KiB tmpfs of the test's own.
    void fullDiskKeepsTheEarlierFile()
    {
        if (geteuid() != 0) {
            QSKIP("mounting a small file system needs root; failedWriteKeepsTheEarlierFile covers the same path");
        }
        const QString disk = m_folder.filePath(QStringLiteral("disco"));
        QVERIFY(QDir().mkdir(disk));
        if (mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0) {
            QSKIP(qPrintable(
                QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        }
        // The destructor unmounts on each way out of the test, failed checks included, and before
        // the temporary folder around the mount is removed. MNT_DETACH takes the mount away even
        // if something in it is still in use.
        struct Unmount {
            QByteArray path;
            ~Unmount() { umount2(path.constData(), MNT_DETACH); }
        } unmount {disk.toLocal8Bit()};

        const QString path = disk + QStringLiteral("/lista.txt");
        WriteWholeFile(path, "versione precedente");
        QString message;
        try {
            // 1 << 20 is 1,048,576 bytes, sixteen times the 65,536 the disk holds, so the space
            // runs out during the save whatever small file is there already.
            SaveResultFile(path, std::string(1 << 20, 'y'));
        } catch (const rubricon::Error& error) {
            message = QString::fromLatin1(error.what());
        }

        QCOMPARE(message, QStringLiteral("Stream write error"));
        QCOMPARE(ReadWholeFile(path), QByteArray("versione precedente"));
        QCOMPARE(QDir(disk).entryList(QDir::Files), QStringList {QStringLiteral("lista.txt")});
    }

private:
    // A folder that the unprivileged user below can reach; root makes the test's own folder passable.
    QString UnprivilegedFolder(const QString& name)
    {
        const QString folder = m_folder.filePath(name);
        if (!QDir().mkdir(folder)) {
            // QVERIFY returns without a value and cannot be used in a function that returns a
            // QString, so the failure is recorded directly.
            QTest::qFail("cannot make a folder", __FILE__, __LINE__);
        }
        if (geteuid() == 0) {
            // QTemporaryDir makes its folder accessible to the owner alone. Without this the other
            // user could not even reach the subfolder, and the tests would see the wrong refusal.
            chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
        }
        // Set explicitly so that the mode does not depend on the umask of the run.
        chmod(QFile::encodeName(folder).constData(), 0755);
        return folder;
    }

    static void GiveToTheUnprivilegedUser(const QString& path)
    {
        if (geteuid() == 0) {
            QVERIFY(chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        }
    }

    // Root's folder is closed to nobody already; a user's own is made read-only, and opened again at cleanup.
    void CloseToTheUnprivilegedUser(const QString& folder)
    {
        if (geteuid() != 0) {
            QVERIFY(chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            // cleanup needs the path: files in a folder without write permission cannot be
            // deleted, and the temporary folder could not be removed at the end.
            m_reopen = folder;
        }
    }

    // Saves as a user without privileges: nobody, in a child, when the tests
    // run as root (root writes anywhere); else here. The error text, or empty.
    static QString SaveUnprivileged(const QString& path, const std::string& bytes)
    {
        const auto attempt = [&]() -> QString {
            try {
                SaveResultFile(path, bytes);
                return {};
            } catch (const rubricon::Error& error) {
                return QString::fromLatin1(error.what());
            }
        };
        if (geteuid() != 0) {
            return attempt();
        }
        // The child has its own copy of memory, so a pipe carries the error text back to the
        // parent.
        int channel[2];
        if (pipe(channel) != 0) {
            return QStringLiteral("no pipe");
        }
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            // The group is changed first, because a process that has given up root's user id may
            // no longer change its group.
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(100);
            }
            const QByteArray message = attempt().toUtf8();
            const bool written =
                write(channel[1], message.constData(), static_cast<size_t>(message.size())) == message.size();
            // _exit skips exit handlers and the flushing of output buffers, both copied from the
            // parent, which will run them itself. The status tells a failed change of user (100)
            // from a message that was not fully sent (101).
            _exit(written ? 0 : 101);
        }
        // The parent must close its own copy of the writing end, or read would never report the
        // end of the data and the loop below would wait for ever.
        close(channel[1]);
        QByteArray message;
        char buffer[512];
        // Longer messages arrive in pieces of up to 512 bytes; the loop ends when read returns 0
        // at the end of the data, or a negative value on error. It runs before waitpid so that a
        // child blocked on a full pipe can finish.
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
            message.append(buffer, n);
        }
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed also sends no text, which would look like a successful save, so its
        // exit status is checked before the message is believed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return QStringLiteral("the child failed: %1").arg(status);
        }
        return QString::fromUtf8(message);
    }

    static constexpr uid_t kNobody = 65534;
    QTemporaryDir m_folder;
    QString m_reopen;

private slots:
    void cleanup()
    {
        // Runs after each test, also a failed one. The path is set only when an ordinary user
        // closed a folder, so under root there is nothing to reopen.
        if (!m_reopen.isEmpty()) {
            chmod(QFile::encodeName(m_reopen).constData(), 0755);
        }
        m_reopen.clear();
    }
};

QTEST_GUILESS_MAIN(ResultFileTest)
#include "result_file_test.moc"
