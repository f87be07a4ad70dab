#pragma once
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <vector>

// The collation keys of many texts, in their order. A key costs a few microseconds, which adds
// up to a noticeable pause at a catalogue's size, so large batches are keyed on several threads,
// each with a collator of its own made like `collator`.
std::vector<QCollatorSortKey> collationKeys(const QCollator& collator, const std::vector<QString>& texts);
