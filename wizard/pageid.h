#pragma once

// Identifiers under which the pages are registered with the wizard.
enum PageId {
    WelcomePage = 0,
    SourcePage = 1,
    ProxyPage = 2,
    PreparingPage = 3,
    EulaPage = 4,
    NdaPage = 5,
    PreparingSelectionPage = 6,
    SelectVersionPage = 7,
    DownloadingPage = 8,
    InstallingPage = 9,
    FinishedPage = 10,
};
