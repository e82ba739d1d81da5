#pragma once

namespace quarn
{
    /** Opens the framework's connection to the X display (Linux), if it is not open yet, with
        the atoms of the window-manager protocols created on the server first. Called before an
        editor is made, since the framework opens the display for the first window.
    */
    void openDisplayWithWindowManagerAtoms();
}
