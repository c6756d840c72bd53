/*
 * Compares what the program's picture helpers load with what a plain QPixmap loads from the same
 * resource path. One test runs the helpers over a table of five paths; the other builds the three
 * windows and reads back the icon and pictures they carry. An icon is asked for at the reference
 * image's own size, so that no scaled copy enters the comparison.
 */
#include "ui/UnitResults.h"
#include "ui/UnitResults2.h"
#include "ui/UnitRubricon.h"
#include "ui/pictures.h"
#include "window_test_support.h"

#include <QLabel>
#include <QTest>

#include <memory>

using namespace rubricon::test;
using rubricon::ui::Picture;

// Each window's icon and pictures, read as PNG without the format guess,
// against the same files as Qt reads them on its own.
class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void readsEachPictureAsQtDoes_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* name : {"logo", "coins", "map", "rubricon", "list"}) {
            QTest::newRow(name) << QStringLiteral(":/artwork/%1.png").arg(QLatin1String(name));
        }
    }

    void readsEachPictureAsQtDoes()
    {
        QFETCH(QString, path);
        const QImage expected = QPixmap(path).toImage();
        // A path that fails to load gives a null image, and two null images compare equal, so the
        // reference has to be shown to be real first.
        QVERIFY(!expected.isNull());
        QCOMPARE(Picture(path).toImage(), expected);
        QCOMPARE(rubricon::ui::PictureIcon(path).pixmap(expected.size()).toImage(), expected);
    }

    void everyWindowShowsItsIconAndPictures()
    {
        // Declared before the windows so that it is destroyed after them: the main window is given
        // this scope's folder.
        const WindowTestScope scope;
        const auto main = std::make_unique<TForm1>(rubricon::Hosts {"127.0.0.1:9", "127.0.0.1:9"}, scope.TempFolder());
        const auto card = std::make_unique<TForm2>();
        const auto list = std::make_unique<TForm3>();
        const struct {
            QWidget* window;
            const char* icon;
        } icons[] = {{main.get(), "rubricon"}, {card.get(), "rubricon"}, {list.get(), "list"}};
        for (const auto& entry : icons) {
            const QImage expected =
                QPixmap(QStringLiteral(":/artwork/%1.png").arg(QLatin1String(entry.icon))).toImage();
            QCOMPARE(entry.window->windowIcon().pixmap(expected.size()).toImage(), expected);
        }
        const struct {
            QWidget* window;
            const char* label;
            const char* picture;
        } pictures[] = {{main.get(), "Image3", "logo"}, {main.get(), "Image2", "coins"}, {card.get(), "imgMap", "map"}};
        for (const auto& entry : pictures) {
            const QImage expected =
                QPixmap(QStringLiteral(":/artwork/%1.png").arg(QLatin1String(entry.picture))).toImage();
            // The cast is unchecked, so the names in the table must belong to labels. Child ends
            // the program on a missing name and so returns no null here.
            QCOMPARE(static_cast<QLabel*>(Child(entry.window, entry.label))->pixmap().toImage(), expected);
        }
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
