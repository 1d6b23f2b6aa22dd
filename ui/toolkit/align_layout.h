// SPDX-License-Identifier: GPL-3.0-or-later
// Placement: a container's controls laid out by their docking and anchors.
#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>
#include <QVector>
#include <QWidget>

namespace glyphary {

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akBottom = 8 };
using TAnchors = unsigned;

// Lays out a container's controls by their docking, in the order they were added within each
// side (top, bottom, left, right, then client); undocked controls keep their designed place, and
// those anchored at the bottom their designed distance to the bottom edge.
class TAlignLayout : public QLayout {
public:
    TAlignLayout(QWidget* container, QSize designedClient);
    ~TAlignLayout() override;

    void AddControl(QWidget* control, TAlign align, QRect designed, TAnchors anchors = akLeft | akTop);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Placed {
        QLayoutItem* Item;
        TAlign Align;
        QRect Designed;
        TAnchors Anchors;
    };
    QVector<Placed> Controls;
    QSize DesignedClient;
};

}  // namespace glyphary
