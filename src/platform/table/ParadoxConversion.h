#pragma once
#include <QString>
#include <QStringList>
#include <vector>

struct TableSchema;

// A catalogue of the working folder that was a Paradox table, as players kept them, and is now
// an SQLite catalogue with its rows.
struct ParadoxConversion {
    QString file;         // the catalogue as the program opens it, "Shmot.db"
    QString keptAs;       // full path of the Paradox table, kept byte for byte
    int records = 0;      // records of the table
    int taken = 0;        // rows of the new catalogue
    QStringList refused;  // one line for each record not taken: its number, its name and why
};

struct CatalogueFile {
    QString path;
    const TableSchema* schema;
};

// Turns each of `files` that is a Paradox table into an SQLite catalogue: every record is read
// (through ParadoxCatalogue), in the table's own order, into a new file, the table is kept
// beside it under a name no file has yet (Shmot.paradox.db, Shmot.paradox-2.db, ...), and the
// new catalogue takes its place. A record is not taken when the item catalogue has its name
// already (letters compared without regard to case) or when a number of it does not fit in 32
// bits; it is listed. Files that are no Paradox table are left alone.
//
// The tables are all read and the new catalogues all written before any file is renamed; a
// table that cannot be read or lacks a column fails with a message naming the file, and then
// every file is left where it was.
std::vector<ParadoxConversion> convertParadoxCatalogues(const std::vector<CatalogueFile>& files);

// What the player is told, in one message. It lists the first records not taken; when there
// are more, `details` gets the whole list (else it is empty).
QString conversionMessage(const std::vector<ParadoxConversion>& done, QString* details);
