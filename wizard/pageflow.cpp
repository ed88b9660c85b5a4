/*
 * Picks the wizard's next page from the current page and the offline flag alone, so an offline run
 * skips the proxy, both preparing pages and the download.
 */
#include "pageflow.h"

#include "pageid.h"

int nextPageId(int current, bool offlineInstallation)
{
    switch (current) {
    case WelcomePage:
        return SourcePage;
    case SourcePage:
        return offlineInstallation ? EulaPage : ProxyPage;
    case ProxyPage:
        return PreparingPage;
    case PreparingPage:
        return EulaPage;
    case EulaPage:
    case NdaPage:
        return offlineInstallation ? SelectVersionPage : PreparingSelectionPage;
    case PreparingSelectionPage:
        return SelectVersionPage;
    case SelectVersionPage:
        return offlineInstallation ? InstallingPage : DownloadingPage;
    case DownloadingPage:
        return InstallingPage;
    case InstallingPage:
        return FinishedPage;
    // FinishedPage ends up here, as does an unknown id.
    default:
        return -1;
    }
}
