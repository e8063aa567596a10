#include <QApplication>
#include <QMainWindow>

#include <clocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Numbers and dates in cells follow the user's locale.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("TALVER 2007"));
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
