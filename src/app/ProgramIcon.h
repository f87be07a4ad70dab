#pragma once
#include <QIcon>

// The program's own icon: a shield with the letter З, drawn at the usual icon sizes.
QIcon programIcon();
