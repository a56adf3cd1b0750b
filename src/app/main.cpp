#include "app/TarvexController.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    Tarvex controller(&window);
    window.show();
    window.setWindowTitle(QStringLiteral("Tarvex"));
    return app.exec();
}
