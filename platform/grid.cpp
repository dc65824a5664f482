// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace platform {

namespace {

// Pads to six hex digits, as a style sheet colour needs: 0x80 becomes "#000080".
QString Colour(std::uint32_t rgb) { return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')); }

QString CellStyle(std::uint32_t rgb) {
    return QStringLiteral("background-color: %1; border: 1px solid #7f7f7f;").arg(Colour(rgb));
}

QLabel* EdgeNumber(QWidget* parent, int number) {
    auto* label = new QLabel(QString::number(number), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(QString::number(number));
    return label;
}

}  // namespace

// Row 0 and column 0 of the layout hold the edge numbers, so a cell's layout position is its own
// row and column, counted from 1. Every label is a child of `widget`, which deletes it; `cells_`
// only points at them.
TFactGrid::TFactGrid(QWidget* widget) : TControl(widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    auto* corner = new QLabel(QStringLiteral("×"), widget);
    corner->setAlignment(Qt::AlignCenter);
    corner->setAccessibleName(QStringLiteral("Знак умножения"));
    grid->addWidget(corner, 0, 0);
    for (int n = 1; n <= kSide; ++n) {
        grid->addWidget(EdgeNumber(widget, n), 0, n);
        grid->addWidget(EdgeNumber(widget, n), n, 0);
    }
    // Filled row by row, the order that the index computed in SetCell, CellKind and Cell relies
    // on.
    for (int row = 1; row <= kSide; ++row)
        for (int col = 1; col <= kSide; ++col) {
            auto* cell = new QLabel(widget);
            cell->setMinimumSize(18, 18);
            grid->addWidget(cell, row, col);
            cells_.push_back(cell);
        }
    // Every cell starts as kind 0, but gets no colour until SetKinds supplies one.
    cellKinds_.assign(cells_.size(), 0);
    column->addLayout(grid, 1);
    legendBox_ = new QWidget(widget);
    new QHBoxLayout(legendBox_);
    legendBox_->layout()->setContentsMargins(0, 4, 0, 0);
    column->addWidget(legendBox_);
}

// Rebuilds the legend and recolours the cells from the new list; the cells keep their kind
// numbers, names and tooltips.
void TFactGrid::SetKinds(std::vector<TGridKind> kinds) {
    kinds_ = std::move(kinds);
    // Deleting an entry also deletes its swatch and word and takes it out of the legend's layout.
    for (QWidget* entry : legend_) delete entry;
    legend_.clear();
    for (const TGridKind& kind : kinds_) {
        auto* entry = new QWidget(legendBox_);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 8, 0);
        auto* swatch = new QLabel(entry);
        swatch->setFixedSize(14, 14);
        swatch->setStyleSheet(CellStyle(kind.colour));
        swatch->setAccessibleName(ToQString(kind.word));
        auto* word = new QLabel(ToQString(kind.word), entry);
        row->addWidget(swatch);
        row->addWidget(word);
        entry->setAccessibleName(ToQString(kind.word));
        legendBox_->layout()->addWidget(entry);
        legend_.push_back(entry);
    }
    static_cast<QHBoxLayout*>(legendBox_->layout())->addStretch(1);
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (!kinds_.empty()) cells_[i]->setStyleSheet(CellStyle(kinds_[std::size_t(cellKinds_[i])].colour));
}

// A position outside the grid or an unknown kind changes nothing. SetKinds therefore has to come
// first: while the list is empty, every kind is refused.
void TFactGrid::SetCell(int row, int column, int kind, const UnicodeString& name) {
    if (row < 1 || row > kSide || column < 1 || column > kSide) return;
    if (kind < 0 || std::size_t(kind) >= kinds_.size()) return;
    // Row 2, column 3 gives kSide + 2.
    const auto at = std::size_t((row - 1) * kSide + column - 1);
    cellKinds_[at] = kind;
    cells_[at]->setStyleSheet(CellStyle(kinds_[std::size_t(kind)].colour));
    cells_[at]->setAccessibleName(ToQString(name));
    cells_[at]->setToolTip(ToQString(name));
}

// Row and column must lie within 1 to kSide; unlike SetCell, this does not check them.
int TFactGrid::CellKind(int row, int column) const { return cellKinds_[std::size_t((row - 1) * kSide + column - 1)]; }

QWidget* TFactGrid::Cell(int row, int column) const { return cells_[std::size_t((row - 1) * kSide + column - 1)]; }

// The pointers hold only until the next SetKinds, which deletes these widgets.
std::vector<QWidget*> TFactGrid::LegendEntries() const { return legend_; }

}  // namespace platform
