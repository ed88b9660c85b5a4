#pragma once

// The page after `current` for the chosen installation source; -1 after the
// last page. No route leads to the NDA page.
int nextPageId(int current, bool offlineInstallation);
