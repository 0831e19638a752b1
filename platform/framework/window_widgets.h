#pragma once
// Qt widgets behind a window (framework-internal).

#include <QPointer>
#include <QWidget>

class QMenuBar;

namespace fw {

class Window;

namespace detail {

class ContentWidget;

class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(Window* owner);
  Window* owner = nullptr;
  ContentWidget* content = nullptr;
  QPointer<QMenuBar> menuBar;
  unsigned menuVersion = ~0u;
  void LayoutChildren();
  int MenuBarHeight() const;
  // Drops the native window of a hidden widget; the next show makes a new one.
  void ReleaseNativeWindow() { destroy(); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

class ContentWidget : public QWidget {
 public:
  ContentWidget(QWidget* parent, Window* owner);
  Window* owner = nullptr;
  bool mouseCaptured = false;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

// Builds (or rebuilds) the Qt menu bar of a window from the shared model.
void SyncMenuBar(WindowWidget& w, Window& window);

}  // namespace detail
}  // namespace fw
