// The smallest Qt Widgets program that shows a titled top-level window, started and timed the same way
// as the client, so that a start-up figure has a floor measured on the same machine in the same run.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(473, 338);
    window.show();
    return application.exec();
}
