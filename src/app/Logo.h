#pragma once

#include <wx/iconbndl.h>

// The program's icon "logo": a grass block seen from above a corner, drawn at 48, 32 and 16
// pixels.
wxIconBundle LogoIcons();
