#pragma once
// Paradox tables for the tests, written with pxlib's own writer as another program would make
// them; no file comes from elsewhere.
#include <QString>
#include <functional>
#include <variant>
#include <vector>

struct ParadoxField {
    QString name;
    int type;    // pxlib's field type: 0x01 alpha, 0x03 short, 0x04 long, 0x06 number, 0x17 BCD, ...
    int length;  // bytes; for BCD the digits after the point
};

// A cell: blank, a number, or a text (encoded in the table's code page).
using ParadoxValue = std::variant<std::monostate, double, QString>;
using ParadoxRow = std::vector<ParadoxValue>;

// The item catalogue's 26 fields: Name as alpha of `nameWidth`, the numbers of `numberType`.
std::vector<ParadoxField> paradoxItemFields(int nameWidth = 50, int numberType = 0x06);
// The buff catalogue's 34 fields in their order.
std::vector<ParadoxField> paradoxBuffFields();

// Writes the table with `count` records, asking `row` for each (cells in field order).
void writeParadoxTable(const QString& path, const std::vector<ParadoxField>& fields, int count,
                       const std::function<ParadoxRow(int)>& row, int codePage = 1251);
void writeParadoxTable(const QString& path, const std::vector<ParadoxField>& fields,
                       const std::vector<ParadoxRow>& rows, int codePage = 1251);

// An item row: the name, then the numbers given by column name; every other number blank.
ParadoxRow paradoxItem(const QString& name, std::initializer_list<std::pair<const char*, double>> numbers);

// Byte surgery on a written table, for the damaged cases.
void patchFile(const QString& path, qint64 offset, const QByteArray& bytes);
QByteArray fileBytes(const QString& path);
