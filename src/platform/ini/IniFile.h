#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

// The preset file: an INI file in Windows-1251, or in UTF-8 when it starts with the UTF-8 byte
// order mark. Every call opens the file anew and lets it go
// when done, so a change made by hand between two calls is seen by the next one.
//
// How the file is read:
// - Lines end at CR LF, LF or a lone CR.
// - A line whose first non-blank character is "[" and which has a "]" after it is a section
//   header; the name is what stands between "[" and the first "]", without surrounding blanks.
//   Anything after that "]" is ignored. A "[" line without "]" is not a header.
// - A line whose first non-blank character is ";" or "#" is a comment.
// - Any other line with "=" is a key: the name is the text before the first "=", the value the
//   text after it, both without surrounding blanks (spaces, tabs and other white space).
//   Quotes are not special. A key line with an empty name is ignored.
// - Everything else (blank lines, garbage, keys before the first header) is ignored when
//   reading and kept byte for byte when writing.
// - Section and key names are compared without regard to letter case, Cyrillic included.
// - When a section name appears more than once, the first occurrence is the section: reading and
//   writing use it alone. Within a section, the first line of a key is the key.
// - A file larger than maxFileSize is read only up to that size (whole lines) and is not written.
// - A file that cannot be read (missing, a folder, no permission) reads as empty.
//
// How the file is written: the new content is built in memory and replaces the file whole and
// atomically (a temporary file beside it, renamed over it), so a crash, a full disk or a refused
// write leaves the old file as it was: byte for byte the old file or the new one. Temporary files
// a killed program left beside the file are removed by a later write once they are old. Lines
// the call does not touch keep their bytes, the byte order mark included; new lines take the
// line ending of the file's first line, CRLF for a file that has none. A write that fails throws
// Failure with a Russian message saying why.
class IniFile {
public:
    explicit IniFile(QString path);
    const QString& path() const { return path_; }

    // All section names in file order, each once (in the spelling of its first occurrence);
    // none when the file does not exist. A header with an empty name is not listed.
    QStringList ReadSections() const;

    // The value as a whole number: decimal with an optional sign, or hexadecimal after "0x",
    // "0X" or "$" (no sign). A missing section or key, an empty value, anything else or a number
    // outside the signed 32-bit range gives the default.
    int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const;

    // The value as text, or the default when the section or key is missing. A key that is
    // present with nothing after "=" reads as an empty text.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

    // Writes the decimal value: an existing key (in any letter case) gets it in place, a missing
    // key is added after the last key of its section, a missing section is added at the end, a
    // missing file is created. Names the file cannot hold unchanged are refused with a Failure
    // rather than written in a form that would read back as another name.
    void WriteInteger(const QString& section, const QString& key, int32_t value);
    // Writes the keys in order as WriteInteger does, all in one replacement of the file.
    void WriteIntegers(const QString& section, const std::vector<std::pair<QString, int32_t>>& values);

    // Removes every section of that name with all its lines, up to the next other header.
    // Nothing is written when there is no such section (a missing file stays missing).
    void EraseSection(const QString& section);

    // Whether a name can be a section of the file and read back unchanged: not empty, no "[",
    // "]" or line break, no blank at either end, every character in Windows-1251.
    static bool canHoldSectionName(const QString& name);

    static constexpr qint64 maxFileSize = 4 * 1024 * 1024;

private:
    QString path_;
};
