// Who made the game and where players learn more, as the build was configured (the CMake
// settings ZARVOK_AUTHOR, ZARVOK_CONTACT and ZARVOK_HOMEPAGE): the title screen names them, and
// the package, its metadata and the manual page name the same.
#pragma once

extern const char AUTHOR[];   // a name, as "Done by " introduces it
extern const char CONTACT[];  // the author's e-mail address
extern const char HOMEPAGE[]; // the game's web address
