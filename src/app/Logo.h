#pragma once

#include <wx/iconbndl.h>
#include <wx/image.h>

// The program's icon "logo": a grass block seen from above a corner, drawn at 48, 32 and 16
// pixels.
wxIconBundle LogoIcons();
// The logo alone at `size` x `size` (transparent around the cube).
wxImage DrawLogo(int size);
