#pragma once
#include <QIcon>

class QPainter;

// The program's own icon: a shield with the letter З, drawn at the usual icon sizes.
QIcon programIcon();

// The drawing itself on a square of that side, for the icon files of the installed program.
void paintProgramIcon(QPainter& p, int size);
