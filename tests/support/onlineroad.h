#pragma once

#include "installrun.h"
#include "testrepository.h"

// The start-up state of an installer without offline payload or existing
// installation, with recognisable compiled-in agreements.
StartupState onlineOnlyStartup();

// A test repository served on loopback, on a free port.
struct LoopbackRepository
{
    TestHttpServer server;
    const bool listening = server.listenPlain();
    TestRepository repository { server };
};

// The online road's set-up: a loopback repository, and a run whose wizard
// reads it. The server goes after the wizard. By default the wizard's
// privileged runs cannot start, so a road that goes on to the installation
// stops there.
class OnlineRoad : public LoopbackRepository, public InstallRun
{
public:
    explicit OnlineRoad(const StartupState &startup = onlineOnlyStartup(),
                        RecordingSystemActions::Runner runner = RecordingSystemActions::CannotStart,
                        QMessageBox::StandardButton answer = QMessageBox::Ok);
};
