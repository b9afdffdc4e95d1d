#pragma once

#include <QString>

// The desktop folder of the account the program runs under.
QString desktopFolder();
// The all-users Programs menu folder, else the current user's Programs folder.
QString programsFolder();
