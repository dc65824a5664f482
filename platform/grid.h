// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture of the multiplication table: rows and columns 1 to 9 with
// their numbers at the edges, each cell coloured by its kind, and under
// it a legend of the kinds in words.  A screen reader hears each cell by
// the name the window gives it, and each legend entry by its word.

#include <cstdint>
#include <vector>

#include "platform/controls.h"

class QLabel;

namespace platform {

struct TGridKind {
    UnicodeString word;    // the legend's word
    std::uint32_t colour;  // 0xRRGGBB
};

class TFactGrid : public TControl {
public:
    static constexpr int kSide = 9;

    // Builds the picture inside `widget`, an empty box of the layout.
    explicit TFactGrid(QWidget* widget);

    // The kinds, in the order the legend lists them; the cells start as the
    // first.
    void SetKinds(std::vector<TGridKind> kinds);
    // Row and column from 1 to 9.
    void SetCell(int row, int column, int kind, const UnicodeString& name);
    int CellKind(int row, int column) const;

    // The cell's and the legend entries' widgets, for tests.
    QWidget* Cell(int row, int column) const;
    std::vector<QWidget*> LegendEntries() const;

private:
    std::vector<TGridKind> kinds_;
    std::vector<QLabel*> cells_;  // row by row
    std::vector<int> cellKinds_;
    std::vector<QWidget*> legend_;
    QWidget* legendBox_ = nullptr;
};

}  // namespace platform
