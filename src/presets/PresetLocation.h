#pragma once
#include <QString>

// Where the preset file lives. Beside the executable while that folder takes new files (a
// program folder of the player's own, as scripts/run.sh lays out); otherwise, as for an
// installed program whose folder belongs to the system, in the player's configuration folder,
// which is made when missing.
QString presetFilePath(const QString& programFolder);
