// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that pick from rows: the pick-only list and the single-selection list.
#pragma once

#include <string>

#include <QComboBox>
#include <QListWidget>

namespace glyphary {

// A pick-only list; `activated` is its change event, raised for the user's picks alone.
class TComboBox : public QComboBox {
public:
    TComboBox(QWidget* parent, int itemHeight);
    void AddItem(const std::string& text);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
};

// A single-selection list. `Click` is raised when the user changes the selected row, never when
// code sets the row or clears the list.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    TListBox(QWidget* parent, int itemHeight);
    void AddItem(const std::string& text);
    void Clear();
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);

signals:
    void Click();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    bool CodeChanging = false;
};

}  // namespace glyphary
