#pragma once
// A pop-up menu of text rows. ListIndex is -1 for no selection; ListCount is
// the number of rows. Setting ListIndex from code raises Change.

#include <functional>
#include <string>
#include <vector>

#include "framework/control.h"
#include "framework/handler.h"

namespace fw {

class PopupMenu : public RectControl {
 public:
  PopupMenu();
  ~PopupMenu() override;

  void AddRow(const std::string& text);
  void AddSeparator();
  void DeleteAllRows();
  void RemoveRow(int row);
  int ListCount() const { return static_cast<int>(rows_.size()); }
  int ListIndex() const { return listIndex_; }
  // -1 clears; OutOfBoundsException outside -1..ListCount-1.
  void ListIndex(int i);
  // Row text; OutOfBoundsException outside the rows.
  const std::string& List(int row) const;
  std::string Text() const { return listIndex_ < 0 ? std::string() : rows_[listIndex_]; }
  // Rows from a text, one per line.
  void InitialValue(const std::string& lines);

  virtual void Event_Change() { RaiseHandler(onChange, *this); }
  void Event_Open() override { RaiseHandler(onOpen, *this); }
  std::function<void(PopupMenu&)> onChange, onOpen;

  void CreateWidget(QWidget* parent) override;
  void UserPicked(int i);

 private:
  void Rebuild();
  std::vector<std::string> rows_;
  int listIndex_ = -1;
};

}  // namespace fw
