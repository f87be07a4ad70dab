#pragma once
#include <QString>
#include <functional>

class Table;

// What one import did. `failure` is empty on success, else the reason (Russian).
struct ImportOutcome {
    int count = 0;    // rows of the foreign table
    int handled = 0;  // rows looked at before the end or the failure
    int added = 0;    // rows stored in the item catalogue
    QString failure;
};

// Told after each foreign row: its 1-based position, the row count and its name. Called once
// with position 0 after opening, so the count is known before the first row.
using ImportProgress = std::function<void(int recNo, int count, const QString& name)>;

// Adds to `items` every row of the foreign catalogue at `path` whose name (cut to the column's
// width, letters compared without regard to case) the catalogue does not have yet, in the
// foreign table's order; two foreign rows with one name add only the first. Rows already
// present keep their values. New rows are stored a batch at a time, each batch one transaction;
// a failure ends the import and keeps every row before it.
ImportOutcome importItems(Table& items, const QString& path, const ImportProgress& progress = {});
