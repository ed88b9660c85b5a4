#pragma once

// Asks the system for an orderly restart ("/usr/bin/systemctl reboot", which
// polkit authorises); does not wait for it. True when the request started.
[[nodiscard]] bool requestSystemRestart();
