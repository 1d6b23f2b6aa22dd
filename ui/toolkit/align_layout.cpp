// SPDX-License-Identifier: GPL-3.0-or-later
// Placement: a container's controls laid out by their docking and anchors.
#include "align_layout.h"

namespace glyphary {

// Keeps a list of controls with their designed rectangles and computes their places from it
// whenever the container's size changes. AddControl fills the list, and setGeometry first lets
// docked controls cut strips off the free area, then places the undocked ones against the whole
// area. Designed sizes are never overwritten, so repeated resizing adds up no error.
TAlignLayout::TAlignLayout(QWidget* container, QSize designedClient)
    : QLayout(container), DesignedClient(designedClient) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

// The layout owns its items, but deleting a widget item leaves its widget alone; that belongs to
// its parent.
TAlignLayout::~TAlignLayout() {
    for (const Placed& placed : Controls) {
        delete placed.Item;
    }
}

// The control gets its geometry after addChildWidget, since a change of parent moves a widget to
// (0, 0).
void TAlignLayout::AddControl(QWidget* control, TAlign align, QRect designed, TAnchors anchors) {
    addChildWidget(control);
    control->setGeometry(designed.translated(contentsRect().topLeft()));
    Controls.push_back({new QWidgetItem(control), align, designed, anchors});
    invalidate();
}

void TAlignLayout::addItem(QLayoutItem* item) {
    Controls.push_back({item, TAlign::alNone, {}, akLeft | akTop});
}

// Qt walks a layout until it gets nullptr, so an index out of range has to give that.
QLayoutItem* TAlignLayout::itemAt(int index) const {
    return index >= 0 && index < Controls.size() ? Controls[index].Item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    if (index < 0 || index >= Controls.size()) {
        return nullptr;
    }
    // The item passes to the caller, and the destructor no longer deletes it.
    QLayoutItem* item = Controls[index].Item;
    Controls.removeAt(index);
    return item;
}

int TAlignLayout::count() const {
    return static_cast<int>(Controls.size());
}

QSize TAlignLayout::sizeHint() const {
    return DesignedClient;
}

QSize TAlignLayout::minimumSize() const {
    return {0, 0};
}

void TAlignLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect free = rect;
    auto place = [](const Placed& placed, const QRect& where) {
        // Visibility is not checked, so a hidden docked control still takes up its strip.
        if (QWidget* widget = placed.Item->widget()) {
            widget->setGeometry(where);
        }
    };
    // Each side takes its controls in the order they were added, as the form builds them.
    for (TAlign side : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (const Placed& placed : Controls) {
            if (placed.Align != side) {
                continue;
            }
            const int width = placed.Designed.width();
            const int height = placed.Designed.height();
            switch (side) {
                case TAlign::alTop:
                    place(placed, QRect(free.left(), free.top(), free.width(), height));
                    free.setTop(free.top() + height);
                    break;
                case TAlign::alBottom:
                    // QRect's bottom() is the last row inside, hence the + 1. In a free area of
                    // rows 30 to 299, a control 20 high starts at 280 and leaves rows 30 to 279.
                    place(placed, QRect(free.left(), free.bottom() + 1 - height, free.width(), height));
                    free.setBottom(free.bottom() - height);
                    break;
                case TAlign::alLeft:
                    place(placed, QRect(free.left(), free.top(), width, free.height()));
                    free.setLeft(free.left() + width);
                    break;
                case TAlign::alRight:
                    place(placed, QRect(free.right() + 1 - width, free.top(), width, free.height()));
                    free.setRight(free.right() - width);
                    break;
                case TAlign::alClient:
                    // The free area is not reduced here, so several client controls would all get
                    // the same rectangle.
                    place(placed, free);
                    break;
                case TAlign::alNone:
                    break;
            }
        }
    }
    for (const Placed& placed : Controls) {
        if (placed.Align != TAlign::alNone) {
            continue;
        }
        const QRect& designed = placed.Designed;
        // With a designed height of 300, a control at y 250 and 25 high has a gap of 25; in a
        // container 400 high it moves to y 350.
        const int bottomGap = DesignedClient.height() - (designed.y() + designed.height());
        const int y =
            (placed.Anchors & akBottom) != 0 ? rect.height() - bottomGap - designed.height() : designed.y();
        place(placed, QRect(rect.x() + designed.x(), rect.y() + y, designed.width(), designed.height()));
    }
}

}  // namespace glyphary
