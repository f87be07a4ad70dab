#pragma once
#include <QString>

// The texts of the four sub-pages of the help page "ЧТО и КАК !". Each text begins with its
// heading line; lines are separated by '\n'.

QString helpMainPage();    // sub-page "О Главной"
QString helpItemEditor();  // sub-page "О Редакторе шмота"
QString helpBuffTable();   // sub-page "О Порохах и мантрах"
QString helpAbout();       // sub-page "О программе"
