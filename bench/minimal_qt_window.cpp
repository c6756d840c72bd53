#include <QApplication>
#include <QLabel>

// The least a Qt Widgets program does to show a window: the yardstick for the program's start-up.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Rubricon"));
    label.resize(640, 480);
    label.show();
    return QApplication::exec();
}
