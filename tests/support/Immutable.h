#pragma once
#include <QString>

// Sets or clears a file's immutable flag, the one thing that keeps root from writing a file.
// False where the file system or the process's rights do not allow it.
bool setImmutable(const QString& path, bool on);
