// Writes the program's logo as a PNG for the desktop: make-icon OUT.png SIZE.
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

#include "app/Logo.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-icon OUT.png SIZE\n");
        return 2;
    }
    wxInitializer toolkit;
    wxImage::AddHandler(new wxPNGHandler);
    const int size = std::atoi(argv[2]);
    if (!toolkit.IsOk() || size < 16 || size > 1024 || !DrawLogo(size).SaveFile(argv[1], wxBITMAP_TYPE_PNG)) {
        std::fprintf(stderr, "make-icon: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
