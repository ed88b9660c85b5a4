#pragma once

// The compiled-in documents and logo live in a static library, whose resource
// initialiser the linker would drop: call this before opening any ":/..." path.
void initInstallerResources();
