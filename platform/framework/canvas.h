#pragma once
// A canvas: the owner (or a subclass) paints it and handles the mouse.
// MouseDown returning true makes the canvas receive MouseDrag and MouseUp for
// that press; a press for which it returns false goes on to the window's
// MouseDown. The canvas is transparent: what lies under it shows where Paint
// draws nothing (EraseBackground is kept for layouts and changes nothing).

#include <functional>
#include <memory>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class Graphics;
class Picture;

class Canvas : public RectControl {
 public:
  Canvas();
  ~Canvas() override;

  bool EraseBackground() const { return erase_; }
  void EraseBackground(bool v) {
    Live();
    erase_ = v;
  }
  bool AcceptFocus() const { return acceptFocus_; }
  void AcceptFocus(bool v);
  bool AcceptTabs() const { return acceptTabs_; }
  void AcceptTabs(bool v) {
    Live();
    acceptTabs_ = v;
  }
  // A picture drawn under Paint (optional).
  std::shared_ptr<Picture> Backdrop() const { return backdrop_; }
  void Backdrop(std::shared_ptr<Picture> p);

  virtual void Event_Paint(Graphics& g) { RaiseHandler(onPaint, *this, g); }
  virtual bool Event_MouseDown(int x, int y) { return RaiseHandler(onMouseDown, *this, x, y); }
  virtual void Event_MouseUp(int x, int y) { RaiseHandler(onMouseUp, *this, x, y); }
  virtual void Event_MouseDrag(int x, int y) { RaiseHandler(onMouseDrag, *this, x, y); }
  virtual void Event_MouseMove(int x, int y) { RaiseHandler(onMouseMove, *this, x, y); }
  virtual void Event_MouseEnter() { RaiseHandler(onMouseEnter, *this); }
  virtual void Event_MouseExit() { RaiseHandler(onMouseExit, *this); }
  virtual bool Event_KeyDown(const std::string& key) { return RaiseHandler(onKeyDown, *this, key); }
  virtual void Event_GotFocus() { RaiseHandler(onGotFocus, *this); }
  virtual void Event_LostFocus() { RaiseHandler(onLostFocus, *this); }
  void Event_Open() override { RaiseHandler(onOpen, *this); }

  std::function<void(Canvas&, Graphics&)> onPaint;
  std::function<bool(Canvas&, int, int)> onMouseDown;
  std::function<void(Canvas&, int, int)> onMouseUp, onMouseDrag, onMouseMove;
  std::function<void(Canvas&)> onMouseEnter, onMouseExit, onGotFocus, onLostFocus, onOpen;
  std::function<bool(Canvas&, const std::string&)> onKeyDown;

  void CreateWidget(QWidget* parent) override;
  bool RaiseKeyDown(const std::string& key) override { return Event_KeyDown(key); }

 private:
  bool erase_ = true;
  bool acceptFocus_ = false;
  bool acceptTabs_ = false;
  std::shared_ptr<Picture> backdrop_;
};

}  // namespace fw
