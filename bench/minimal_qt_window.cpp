#include <QApplication>
#include <QLabel>

#include <cstring>

// The least a Qt Widgets program does to show a window: the yardstick for the
// program's start-up. With --measure-text the label's text is measured before
// the window is shown, as any window whose layout depends on its texts must,
// which brings the loading of the fonts before the window instead of after it.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Rubricon"));
    label.resize(640, 480);
    if (argc > 1 && std::strcmp(argv[1], "--measure-text") == 0) {
        label.setMinimumWidth(label.fontMetrics().horizontalAdvance(label.text()));
    }
    label.show();
    return QApplication::exec();
}
