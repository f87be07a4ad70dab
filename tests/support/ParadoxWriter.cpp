/*
 * Writes Paradox tables through pxlib from field definitions and a callback that supplies each
 * row. The field lists come from the program's own TableSchema, so they follow its columns.
 * writeParadoxTable packs each row into one fixed-size record, lets pxlib build the table in a
 * memory stream and copies the finished bytes to disk. Failures on the way end the process with
 * qFatal, so callers get no error to check.
 */
#include "support/ParadoxWriter.h"
#include "paradox-reader/Pxlib.h"
#include "platform/table/Table.h"
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

QByteArray encoded(const QString& text, int codePage) {
    const QByteArray name = codePage == 866    ? QByteArrayLiteral("IBM866")
                            : codePage == 1252 ? QByteArrayLiteral("windows-1252")
                                               : QByteArrayLiteral("windows-1251");
    QStringEncoder encoder(name.constData());
    if (!encoder.isValid()) qFatal("no encoder for code page %d", codePage);
    return encoder.encode(text);
}

// A BCD field takes 17 bytes in the record whatever its length says, since length there counts
// decimals. Record size and cell offsets both rely on this.
int fieldBytes(const ParadoxField& f) { return f.type == pxfBCD ? 17 : f.length; }

}

std::vector<ParadoxField> paradoxItemFields(int nameWidth, int numberType) {
    std::vector<ParadoxField> fields;
    // For BCD the 2 is the number of decimals, not a size in bytes.
    const int bytes = numberType == pxfShort ? 2 : numberType == pxfLong ? 4 : numberType == pxfBCD ? 2 : 8;
    for (const TableColumn& c : TableSchema::items().columns)
        fields.push_back(c.text ? ParadoxField{c.name, pxfAlpha, nameWidth} : ParadoxField{c.name, numberType, bytes});
    return fields;
}

std::vector<ParadoxField> paradoxBuffFields() {
    std::vector<ParadoxField> fields;
    for (const TableColumn& c : TableSchema::buffs().columns)
        fields.push_back(c.text ? ParadoxField{c.name, pxfAlpha, c.width} : ParadoxField{c.name, pxfNumber, 8});
    return fields;
}

void writeParadoxTable(const QString& path, const std::vector<ParadoxField>& fields, int count,
                       const std::function<ParadoxRow(int)>& row, int codePage) {
    QFile::remove(path);
    pxdoc_t* doc = PX_new();
    // pxlib keeps the field array and frees it with the document.
    auto* defs = static_cast<pxfield_t*>(doc->malloc(doc, fields.size() * sizeof(pxfield_t), "fields"));
    int recordSize = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QByteArray name = fields[i].name.toLatin1();
        defs[i].px_fname = PX_strdup(doc, name.constData());
        defs[i].px_ftype = char(fields[i].type);
        defs[i].px_flen = fieldBytes(fields[i]);
        defs[i].px_fdc = fields[i].type == pxfBCD ? fields[i].length : 0;
        recordSize += defs[i].px_flen;
    }
    // pxlib rewrites the header after every record, so the table is made in memory and written
    // out at the end: 100,000 records take seconds instead of a minute. The buffer has room for
    // the largest blocks pxlib makes.
    const int perBlock = std::max(1, (16 * 1024 - 6) / std::max(1, recordSize));
    std::vector<char> memory(size_t(64 * 1024) + size_t(count / perBlock + 2) * 32 * 1024);
    FILE* fp = fmemopen(memory.data(), memory.size(), "w+");
    if (!fp || PX_create_fp(doc, defs, int(fields.size()), fp, pxfFileTypNonIndexDB) < 0)
        qFatal("pxlib cannot create %s", qPrintable(path));
    const QByteArray tableName = QFileInfo(path).fileName().toLatin1();
    PX_set_tablename(doc, tableName.constData());
    doc->px_head->px_doscodepage = codePage;
    std::vector<char> record(static_cast<size_t>(recordSize));
    for (int r = 0; r < count; ++r) {
        const ParadoxRow cells = row(r);
        // Zero bytes stand for a blank. A blank cell, or one past the end of a short row, writes
        // nothing and leaves them, so the previous record must be wiped first.
        std::memset(record.data(), 0, record.size());
        char* at = record.data();
        for (size_t i = 0; i < fields.size(); ++i) {
            const ParadoxField& f = fields[i];
            const ParadoxValue& v = i < cells.size() ? cells[i] : ParadoxValue{};
            if (const QString* text = std::get_if<QString>(&v)) {
                QByteArray bytes = encoded(*text, codePage);
                if (f.type == pxfAlpha) PX_put_data_alpha(doc, at, f.length, bytes.data());
                if (f.type == pxfBCD) PX_put_data_bcd(doc, at, f.length, bytes.data());
            } else if (const double* n = std::get_if<double>(&v)) {
                switch (f.type) {
                case pxfShort: PX_put_data_short(doc, at, 2, short(*n)); break;
                case pxfLong: PX_put_data_long(doc, at, 4, int(*n)); break;
                case pxfBCD: {
                    // BCD is put from decimal text, so 1.5 with two decimals goes in as "1.50".
                    QByteArray text = QByteArray::number(*n, 'f', f.length);
                    PX_put_data_bcd(doc, at, f.length, text.data());
                    break;
                }
                default: PX_put_data_double(doc, at, 8, *n);
                }
            }
            at += fieldBytes(f);
        }
        if (PX_put_record(doc, record.data()) < 0) qFatal("pxlib cannot write record %d", r);
    }
    PX_close(doc);
    PX_delete(doc);
    // The end of the stream gives the table's true length; the buffer is larger, and its unused
    // rest must not reach the file.
    std::fseek(fp, 0, SEEK_END);
    const long size = std::ftell(fp);
    std::fclose(fp);
    QFile out(path);
    if (size <= 0 || !out.open(QIODevice::WriteOnly) || out.write(memory.data(), size) != size)
        qFatal("cannot write %s", qPrintable(path));
}

void writeParadoxTable(const QString& path, const std::vector<ParadoxField>& fields,
                       const std::vector<ParadoxRow>& rows, int codePage) {
    // The lambda may hold rows by reference because it is called only before this call returns.
    writeParadoxTable(
        path, fields, int(rows.size()), [&](int r) { return rows[size_t(r)]; }, codePage);
}

ParadoxRow paradoxItem(const QString& name, std::initializer_list<std::pair<const char*, double>> numbers) {
    const auto& columns = TableSchema::items().columns;
    ParadoxRow row(columns.size());
    row[0] = name;
    for (const auto& [column, value] : numbers) {
        // The search starts at 1 so that a number cannot replace the name in cell 0. A column name
        // that matches nothing is dropped silently, and a repeated one keeps its last value.
        for (size_t i = 1; i < columns.size(); ++i)
            if (columns[i].name == QLatin1String(column)) row[i] = value;
    }
    return row;
}

void patchFile(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile f(path);
    // ReadWrite keeps the rest of the file, where WriteOnly alone would empty it.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset) || f.write(bytes) != bytes.size())
        qFatal("cannot patch %s", qPrintable(path));
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
