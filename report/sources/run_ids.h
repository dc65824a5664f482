// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Run identifiers and times as the journals write them, and the merge of
// several journals: each run taken from the first journal that holds it.

#include "report/sources/runs.h"
#include "report/sources/source.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace report {

// The journal keeps times as 'YYYY-MM-DDTHH:MM:SS.zzzZ': read here without
// the general parser, which other forms fall back to.
std::int64_t UtcMs(const QString& text);
QDateTime UtcTime(std::int64_t ms);

// The runs of one source that a later source holds again are taken from the
// first: which source each identifier was taken from, kept compactly (a
// UUID as the journal writes it in 16 bytes).
class RunIds {
public:
    // The source a run was taken from, or -1.
    std::int64_t TakenFrom(const QString& id) const {
        Key key;
        if (AsKey(id, key)) {
            const auto found = std::lower_bound(sealed_.begin(), sealed_.end(), key);
            return found != sealed_.end() && found->hi == key.hi && found->lo == key.lo ? std::int64_t(found->source) : -1;
        }
        const auto found = others_.constFind(id);
        return found != others_.cend() ? std::int64_t(*found) : -1;
    }
    // A run taken from this source; seen by TakenFrom once sealed.
    void Take(const QString& id, std::uint32_t source) {
        Key key;
        if (AsKey(id, key)) {
            key.source = source;
            pending_.push_back(key);
        } else if (!others_.contains(id)) {
            others_.insert(id, source);
        }
    }
    void Seal() {
        std::sort(pending_.begin(), pending_.end());
        const auto middle = sealed_.insert(sealed_.end(), pending_.begin(), pending_.end());
        std::inplace_merge(sealed_.begin(), middle, sealed_.end());
        // The first source's stays first where one came twice.
        sealed_.erase(std::unique(sealed_.begin(), sealed_.end(),
                                  [](const Key& a, const Key& b) { return a.hi == b.hi && a.lo == b.lo; }),
                      sealed_.end());
        pending_.clear();
        pending_.shrink_to_fit();
    }

private:
    struct Key {
        std::uint64_t hi = 0, lo = 0;
        std::uint32_t source = 0;
        friend bool operator<(const Key& a, const Key& b) {
            if (a.hi != b.hi) return a.hi < b.hi;
            if (a.lo != b.lo) return a.lo < b.lo;
            return a.source < b.source;
        }
    };
    // Lower-case hexadecimal digits in groups of 8-4-4-4-12: one text per key.
    static bool AsKey(const QString& id, Key& key) {
        if (id.size() != 36) return false;
        std::uint64_t half[2] = {0, 0};
        int nibbles = 0;
        for (int i = 0; i < 36; ++i) {
            const char16_t c = id[i].unicode();
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (c != u'-') return false;
                continue;
            }
            int value;
            if (c >= u'0' && c <= u'9')
                value = c - u'0';
            else if (c >= u'a' && c <= u'f')
                value = c - u'a' + 10;
            else
                return false;
            std::uint64_t& part = half[nibbles / 16];
            part = part << 4 | std::uint64_t(value);
            ++nibbles;
        }
        key.hi = half[0];
        key.lo = half[1];
        return true;
    }
    std::vector<Key> sealed_;  // by key, then source
    std::vector<Key> pending_;
    QHash<QString, std::uint32_t> others_;
};

class Connection;
// The runs of one source marked as taken from an earlier one, in a table of
// the connection's own, so that the counting leaves them out.
std::optional<SourceError> MarkSkipped(const Connection& connection, const std::vector<QString>& skipped);

}  // namespace report
