// Process entry. Replaced by the start-up sequence once the framework lands.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QLabel window("Gleanmaster");
  window.setWindowTitle("Gleanmaster");
  window.resize(640, 400);
  window.show();
  return qapp.exec();
}
